// The SEQN, ACRV and TMLN record writers over plain descriptions.
#include "sequences/sequence_writer.h"

#include <array>

#include "archive/component_records.h"
#include "archive/wad_writer.h"

namespace zt {

namespace {

// One row of the lookup from a keyframe's type name to the payload its channels carry. Several
// types share a payload, so a payload does not lead back to one type.
struct PayloadName {
  std::string_view type;
  KeyPayload payload;
};
// Names are matched whole and are distinct, so the order of rows has no effect. A new row needs
// the array size raised with it.
constexpr std::array<PayloadName, 15> kPayloadNames{{
    {"AssetSpriteKeyframe", KeyPayload::AssetIndex},
    {"AssetInstanceKeyframe", KeyPayload::AssetIndex},
    {"AssetSequenceKeyframe", KeyPayload::AssetIndex},
    {"AssetParticleSystemKeyframe", KeyPayload::AssetIndex},
    {"CodeKeyframe", KeyPayload::AssetIndex},
    {"AudioKeyframe", KeyPayload::Audio},
    {"SpriteFrameKeyframe", KeyPayload::SpriteFrame},
    {"AssetTextKeyframe", KeyPayload::Text},
    {"MessageEventKeyframe", KeyPayload::Events},
    {"MomentsEventKeyframe", KeyPayload::Events},
    {"StringKeyframe", KeyPayload::String},
    {"BoolKeyframe", KeyPayload::Bool},
    {"ColourKeyframe", KeyPayload::Colour},
    {"RealKeyframe", KeyPayload::Real},
    {"AudioEffectKeyframe", KeyPayload::Real},
}};

// The factory's names: the text after the two-character prefix, whether the class has keyframes and whether
// its list starts with the interpolation.
struct ModelName {
  std::string_view rest;
  bool keyframes;
  bool interpolation;
};
// The rows with interpolation are the real, colour and audio effect tracks, the same three that
// WriteTrackRecord names for models it does not find here. A row's flags decide which parts of the
// record are written, so they must agree with what the reader of that model takes.
constexpr std::array<ModelName, 16> kModelNames{{
    {"RealTrack", true, true},          {"TextTrack", true, false},      {"BoolTrack", true, false},
    {"AudioTrack", true, false},        {"GroupTrack", false, false},    {"ColourTrack", true, true},
    {"StringTrack", true, false},       {"GraphicTrack", true, false},   {"InstanceTrack", true, false},
    {"SequenceTrack", true, false},     {"ParticleTrack", true, false},  {"ClipMaskTrack", false, false},
    {"ClipMask_Mask", false, false},    {"ClipMask_Subject", false, false},
    {"AudioEffectTrack", true, true},   {"SpriteFramesTrack", true, false},
}};

// Writes two words, a flag and a curve index, so an embedded curve is 1, -1 and then the curve
// itself, and a referenced one is 0 and its index. No size is written: a reader has to parse the
// embedded curve to find what follows it.
void WriteCurvePart(WAD& wad, const KeyChannelDescription& c) {
  if (c.embeddedCurve) {
    wad.WriteInt32(1);
    wad.WriteInt32(-1);
    WriteCurveRecord(wad, *c.embeddedCurve, false);
  } else {
    wad.WriteInt32(0);
    wad.WriteInt32(c.curveIndex);
  }
}

// The payload kind is not stored, so a reader must know it from the keyframe's type. A channel of
// kind None is its key alone, and a new kind needs its own case here or it would be written the
// same way.
void WriteChannel(WAD& wad, const KeyChannelDescription& c) {
  wad.WriteInt32(c.key);
  switch (c.payload) {
    case KeyPayload::None: break;
    case KeyPayload::AssetIndex: wad.WriteInt32(c.assetIndex); break;
    case KeyPayload::Audio:
      wad.WriteInt32(c.soundIndex);
      wad.WriteInt32(c.emitterIndex);
      wad.WriteInt32(c.mode);
      break;
    case KeyPayload::SpriteFrame: wad.WriteInt32(c.spriteFrameIndex); break;
    case KeyPayload::Text:
      wad.WriteStringRef(c.text);
      wad.WriteInt32(c.wrap ? 1 : 0);
      wad.WriteInt32(c.alignment);
      wad.WriteInt32(c.fontIndex);
      wad.WriteInt32(c.wrapMode);
      wad.WriteInt32(c.origin);
      break;
    case KeyPayload::Events:
      wad.WriteInt32(static_cast<int32_t>(c.events.size()));
      for (const std::string& event : c.events) wad.WriteStringRef(event);
      break;
    case KeyPayload::String: wad.WriteStringRef(c.string); break;
    // A single byte with no padding after it, unlike the text payload's wrap flag, which takes a
    // whole word. Such a channel is 5 bytes long, which can leave what follows off a 4-byte
    // boundary.
    case KeyPayload::Bool: {
      const uint8_t byte = c.value ? 1 : 0;
      wad.WriteBytes(&byte, 1);
      break;
    }
    case KeyPayload::Colour:
      wad.WriteInt32(c.colour);
      WriteCurvePart(wad, c);
      break;
    case KeyPayload::Real:
      wad.WriteFloat(c.realValue);
      WriteCurvePart(wad, c);
      break;
  }
}

// The records of a chunk: ID, offset table, then each record with its slot filled.
template <class Description, class WriteRecord>
void WriteChunk(WAD& wad, std::string_view id, std::span<const Description> list, WriteRecord write) {
  // The whole table is reserved before the first record, since the records' positions are not
  // known yet. FillOffsetSlot is given only the slot, so it has to run right before its record is
  // written. An empty list still opens the chunk and writes a table for no records.
  wad.BeginChunk(id);
  const std::vector<int64_t> slots = wad.WriteOffsetTable(static_cast<int64_t>(list.size()));
  for (size_t i = 0; i < list.size(); ++i) {
    wad.FillOffsetSlot(slots[i]);
    write(list[i]);
  }
}

}  // namespace

// An unlisted type gives None, with which WriteChannel writes only the channel's key.
KeyPayload KeyPayloadOfType(std::string_view type) {
  for (const PayloadName& entry : kPayloadNames) {
    if (entry.type == type) return entry.payload;
  }
  return KeyPayload::None;
}

// The first two characters are dropped without being compared, so "ZTRealTrack" and "XYRealTrack"
// both find "RealTrack". The length test comes first because substr(2) throws on a shorter text.
TrackModel TrackModelOf(std::string_view model_name) {
  if (model_name.size() < 2) return {};
  const std::string_view rest = model_name.substr(2);
  for (const ModelName& entry : kModelNames) {
    if (entry.rest == rest) return {true, entry.keyframes, entry.interpolation};
  }
  return {};
}

// Returns the complaint's text, or nothing when the tag is in order. Type 0 is the one tag type
// for which WriteTrackRecord also writes linkedTrack.
std::optional<std::string> TrackTagProblem(int32_t type, bool has_linked_track) {
  if (type == 0 && !has_linked_track) return "a link tag (uniqueTagTypeId 0) needs \"linkedTrack\", the number of the linked track";
  return std::nullopt;
}

// "ZTGroupTrack" gets the complaint, because WriteTrackRecord would leave out its keyframes
// without a word. An unknown model passes, since its keyframes are written as given.
std::optional<std::string> TrackKeyframesProblem(std::string_view model_name) {
  const TrackModel model = TrackModelOf(model_name);
  if (model.known && !model.keyframes) return "a " + std::string(model_name) + " track holds no keyframes";
  return std::nullopt;
}

// No name and one name both pass; two names give a text ending in 2.
std::optional<std::string> MomentChannelProblem(size_t name_count) {
  if (name_count > 1) {
    return "a moment keyframe channel names one function, this one names " + std::to_string(name_count);
  }
  return std::nullopt;
}

// No flag in the record tells whether the name is there. Records of the curve chunk have it, while
// curves inside a channel or owned by a track do not, so a reader must know which kind it is at.
void WriteCurveRecord(WAD& wad, const CurveDescription& curve, bool named) {
  if (named) wad.WriteStringRef(curve.name);
  wad.WriteInt32(curve.graphType);
  wad.WriteInt32(static_cast<int32_t>(curve.channels.size()));
  for (const CurveChannelDescription& channel : curve.channels) {
    wad.WriteStringRef(channel.name);
    wad.WriteInt32(channel.function);
    wad.WriteInt32(channel.iterations);
    wad.WriteInt32(static_cast<int32_t>(channel.points.size()));
    for (const CurvePointDescription& p : channel.points) {
      // Each point is six floats in this order, 24 bytes in all.
      for (const float v : {p.x, p.value, p.tx0, p.ty0, p.tx1, p.ty1}) wad.WriteFloat(v);
    }
  }
}

// The count comes first, so an empty list is a single 0. Tracks, message events and moments share
// this layout and differ only in their channels' payloads.
void WriteKeyframeList(WAD& wad, std::span<const KeyframeDescription> keyframes) {
  wad.WriteInt32(static_cast<int32_t>(keyframes.size()));
  for (const KeyframeDescription& k : keyframes) {
    wad.WriteFloat(k.key);
    wad.WriteFloat(k.length);
    wad.WriteInt32(k.stretch);
    wad.WriteInt32(k.disabled);
    wad.WriteInt32(static_cast<int32_t>(k.channels.size()));
    for (const KeyChannelDescription& channel : k.channels) WriteChannel(wad, channel);
  }
}

void WriteTrackRecord(WAD& wad, const TrackDescription& t) {
  wad.WriteStringRef(t.modelName);
  wad.WriteStringRef(t.name);
  wad.WriteInt32(t.builtinName);
  wad.WriteInt32(t.traits);
  wad.WriteInt32(t.isCreationTrack ? 1 : 0);
  // The three counts stand together, ahead of the lists they count, and the lists follow in the
  // same order.
  wad.WriteInt32(static_cast<int32_t>(t.tags.size()));
  wad.WriteInt32(static_cast<int32_t>(t.ownedCurves.size()));
  wad.WriteInt32(static_cast<int32_t>(t.tracks.size()));
  for (const TrackTagDescription& tag : t.tags) {
    wad.WriteInt32(tag.type);
    // Tags differ in size: a type 0 tag linked to track 7 followed by a tag of type 2 is written
    // as 0, 7, 2.
    if (tag.type == 0) wad.WriteInt32(tag.linkedTrack);
  }
  for (const CurveDescription& curve : t.ownedCurves) {
    // An owned curve is preceded by its type name, which a curve embedded in a channel does not
    // have.
    wad.WriteStringRef("ZTAnimCurve");
    WriteCurveRecord(wad, curve, false);
  }
  // Sub-tracks are written whole before the parent's own interpolation and keyframes: a parent
  // with children A and B gives the parent's head, all of A, all of B, then the parent's
  // keyframes.
  for (const TrackDescription& sub : t.tracks) WriteTrackRecord(wad, sub);
  // Needed after the sub-tracks, whose bool channels can end off a 4-byte boundary. It runs for
  // every track, even one that writes nothing after it.
  wad.AlignTo(4);
  // A known model writes what its reader reads; an unknown one, which no reader takes, writes what it is given.
  const TrackModel model = TrackModelOf(t.modelName);
  if (model.known ? model.interpolation
                  : t.modelName == "ZTRealTrack" || t.modelName == "ZTColourTrack" || t.modelName == "ZTAudioEffectTrack") {
    wad.WriteInt32(t.interpolation);
  }
  // A known model with keyframes but no list given still writes a count of 0, because its reader
  // expects one. An unknown model without a list writes nothing.
  if (model.known ? model.keyframes : t.keyframes.has_value()) {
    WriteKeyframeList(wad, t.keyframes ? std::span<const KeyframeDescription>(*t.keyframes)
                                       : std::span<const KeyframeDescription>());
  }
}

void WriteSequenceRecord(WAD& wad, const SequenceDescription& s) {
  wad.WriteStringRef(s.name);
  wad.WriteInt32(s.playback);
  wad.WriteFloat(s.playbackSpeed);
  wad.WriteInt32(static_cast<int32_t>(s.playbackSpeedType));
  wad.WriteFloat(s.length);
  // The origins are stored as integers, which ReadSequenceRecord reads back into floats, so a
  // fraction does not survive the round trip.
  wad.WriteInt32(TruncateToInt32(s.xorigin));
  wad.WriteInt32(TruncateToInt32(s.yorigin));
  wad.WriteFloat(s.volume);
  wad.WriteFloat(s.width);
  wad.WriteFloat(s.height);
  WriteKeyframeList(wad, s.events);
  wad.WriteInt32(static_cast<int32_t>(s.tracks.size()));
  for (const TrackDescription& track : s.tracks) WriteTrackRecord(wad, track);
  // Every pair is written and counted as given. It is ReadSequenceRecord that drops pairs with no
  // script found and keeps event -1 out of the map.
  wad.WriteInt32(static_cast<int32_t>(s.eventToFunction.size()));
  for (const auto& [event, script] : s.eventToFunction) {
    wad.WriteInt32(event);
    wad.WriteInt32(script);
  }
  WriteKeyframeList(wad, s.moments);
}

// A timeline has an offset table of its own inside the record, one slot per moment, and
// CTimelineZT::LoadFromWAD reads each moment through its offset.
void WriteTimelineRecord(WAD& wad, const TimelineDescription& timeline) {
  wad.WriteStringRef(timeline.name);
  const std::vector<int64_t> slots = wad.WriteOffsetTable(static_cast<int64_t>(timeline.moments.size()));
  for (size_t i = 0; i < timeline.moments.size(); ++i) {
    const TimelineMomentDescription& m = timeline.moments[i];
    wad.FillOffsetSlot(slots[i]);
    wad.WriteInt32(m.moment);
    wad.WriteInt32(m.scriptIndex);
    wad.WriteInt32(m.eventType);
    wad.WriteInt32(m.eventNum);
    wad.WriteStringRef(m.name);
  }
}

void WriteSequencesChunk(WAD& wad, std::span<const SequenceDescription> sequences) {
  WriteChunk(wad, "SEQN", sequences, [&](const SequenceDescription& s) { WriteSequenceRecord(wad, s); });
}

void WriteAnimCurvesChunk(WAD& wad, std::span<const CurveDescription> curves) {
  // Curves in this chunk are the ones written with their names.
  WriteChunk(wad, "ACRV", curves, [&](const CurveDescription& c) { WriteCurveRecord(wad, c, true); });
}

void WriteTimelinesChunk(WAD& wad, std::span<const TimelineDescription> timelines) {
  WriteChunk(wad, "TMLN", timelines, [&](const TimelineDescription& t) { WriteTimelineRecord(wad, t); });
}

}  // namespace zt
