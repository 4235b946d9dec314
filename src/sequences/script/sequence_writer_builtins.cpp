// wad_write_sequences, wad_write_animcurves and wad_write_timelines: a build script's descriptions read
// through their own properties into the plain descriptions the record writers take, one list entry at a time,
// so an error leaves the records written before it in the writer's stream. The registration also gives the
// sprite writer the embedded-sequence writer.
#include <string>

#include "archive/archive.h"
#include "archive/registries.h"
#include "archive/wad_writer.h"
#include "core/arrays.h"
#include "core/conversions.h"
#include "core/error_texts.h"
#include "core/function.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "script/binding.h"
#include "sequences/sequence_writer.h"
#include "sequences/sequences.h"

namespace zt {

namespace {

// Turns the objects a build script passes in into plain C++ descriptions and hands those to the
// record writers. Each builtin obtains the writer and calls WriteEntries, which opens a chunk,
// lays out one offset slot per entry and walks the list. For each entry a Describe function builds
// the complete description first, recursing through nested tracks, keyframes and curves, and a
// record is written after that. The small accessors read an object's own property and convert it
// in one step. Embedded sequences take the same description path but use another record writer and
// no chunk.
ztval Own(QXObjectBase* object, const char* key) { return object->GetOwnValue(InternName(key)); }
int32_t Int(QXObjectBase* object, const char* key) { return ValueToInt32(Own(object, key)); }
float Real(QXObjectBase* object, const char* key) { return ValueToFloat(Own(object, key)); }
bool Bool(QXObjectBase* object, const char* key) { return RequireBool(Own(object, key)); }
std::string String(QXObjectBase* object, const char* key) { return std::string(RequireString(Own(object, key))->view()); }
QXObjectBase* Object(QXObjectBase* object, const char* key) { return RequireObject(Own(object, key)); }
// An index with no element reads as undefined, so a gap in a list reaches the caller's
// RequireObject or RequireString instead of being skipped.
ztval Element(QXArray* array, uint64_t i) { return array->TryGetElement(i).value_or(kUndefinedValue); }

// A list that need not be there: a value that is no array reads as empty.
QXArray* OptionalList(QXObjectBase* object, const char* key) { return ValueAsArray(Own(object, key)); }
// Counting null as zero keeps the loops over optional lists from ever passing a null array to
// Element.
uint64_t LengthOf(QXArray* list) { return list == nullptr ? 0 : list->length(); }
// A list that must be there.
QXArray* RequiredList(QXObjectBase* object, const char* key) {
  // ValueAsArray gives null for a value that is no array. OptionalList passes that null on, while
  // here it becomes a TypeError.
  QXArray* list = ValueAsArray(Own(object, key));
  if (list == nullptr) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  return list;
}

// The checks return a message or nothing, and a message is raised here, so code after the call may
// rely on the check having passed.
void RaiseIfProblem(const std::optional<std::string>& problem) {
  if (problem) RaiseError(*problem);
}

// The curve's name is not read here. wad_write_animcurves sets it from the list entry, while
// embedded curves and a track's owned curves keep the default name.
CurveDescription DescribeCurve(QXObjectBase* curve) {
  CurveDescription out;
  out.graphType = Int(curve, "graphType");
  QXArray* channels = RequiredList(curve, "channels");
  for (uint64_t i = 0; i < channels->length(); ++i) {
    QXObjectBase* c = RequireObject(Element(channels, i));
    // The reference stays valid because nothing else is added to out.channels until the next pass
    // of the loop.
    CurveChannelDescription& channel = out.channels.emplace_back();
    channel.name = String(c, "name");
    channel.function = Int(c, "function");
    channel.iterations = Int(c, "iterations");
    QXArray* points = RequiredList(c, "points");
    for (uint64_t j = 0; j < points->length(); ++j) {
      QXObjectBase* p = RequireObject(Element(points, j));
      // The values fill the point's members by position, so this order must match the order in
      // which the point type declares them.
      channel.points.push_back({Real(p, "x"), Real(p, "value"), Real(p, "tx0"), Real(p, "ty0"), Real(p, "tx1"),
                                Real(p, "ty1")});
    }
  }
  return out;
}

// "isCurveEmbedded" and "embeddedAnimCurve", else "curveIndex".
void DescribeCurvePart(QXObjectBase* c, KeyChannelDescription& out) {
  const bool embedded = Bool(c, "isCurveEmbedded");
  QXObjectBase* curve = ValueAsObject(Own(c, "embeddedAnimCurve"));
  // Both the flag and an object are needed. With the flag set but no object there, curveIndex is
  // read instead, so exactly one of the two members is filled and the other keeps its default.
  if (embedded && curve != nullptr) {
    out.embeddedCurve = DescribeCurve(curve);
  } else {
    out.curveIndex = Int(c, "curveIndex");
  }
}

KeyChannelDescription DescribeChannel(QXObjectBase* c) {
  KeyChannelDescription out;
  out.key = Int(c, "key");
  const std::string type = String(c, "type");
  // The type string selects the payload, and only that payload's properties are read below, so a
  // channel need not carry those of the other kinds. The string is kept because the events case
  // looks at it again.
  out.payload = KeyPayloadOfType(type);
  switch (out.payload) {
    case KeyPayload::None: break;
    case KeyPayload::AssetIndex: out.assetIndex = Int(c, "assetIndex"); break;
    case KeyPayload::Audio:
      out.soundIndex = Int(c, "soundIndex");
      out.emitterIndex = Int(c, "emitterIndex");
      out.mode = Int(c, "mode");
      break;
    case KeyPayload::SpriteFrame: out.spriteFrameIndex = Int(c, "spriteFrameIndex"); break;
    case KeyPayload::Text:
      out.text = String(c, "text");
      out.wrap = Bool(c, "wrap");
      out.alignment = Int(c, "alignment");
      out.fontIndex = Int(c, "fontIndex");
      out.wrapMode = Int(c, "wrapMode");
      out.origin = Int(c, "origin");
      break;
    case KeyPayload::Events: {
      QXArray* events = RequiredList(c, "events");
      for (uint64_t i = 0; i < events->length(); ++i) {
        out.events.emplace_back(RequireString(Element(events, i))->view());
      }
      // The payload alone does not tell moments from other events, so the type name decides. Only
      // moment channels have their number of events checked, which is why this follows the loop
      // that collects them.
      out.moment = type == "MomentsEventKeyframe";
      if (out.moment) RaiseIfProblem(MomentChannelProblem(out.events.size()));
      break;
    }
    case KeyPayload::String: out.string = String(c, "string"); break;
    case KeyPayload::Bool: out.value = Bool(c, "value"); break;
    case KeyPayload::Colour:
      out.colour = Int(c, "color");
      DescribeCurvePart(c, out);
      break;
    case KeyPayload::Real:
      out.realValue = Real(c, "realValue");
      DescribeCurvePart(c, out);
      break;
  }
  return out;
}

// The "keyframes" list of a keyframe-list object.
std::vector<KeyframeDescription> DescribeKeyframes(QXObjectBase* list_object) {
  std::vector<KeyframeDescription> out;
  // A missing list gives an empty result, but an entry that is present must be an object.
  QXArray* keyframes = OptionalList(list_object, "keyframes");
  for (uint64_t i = 0; i < LengthOf(keyframes); ++i) {
    QXObjectBase* k = RequireObject(Element(keyframes, i));
    KeyframeDescription& keyframe = out.emplace_back();
    keyframe.key = Real(k, "key");
    keyframe.length = Real(k, "length");
    // stretch and disabled are converted as integers, not required to be bools like a track's
    // isCreationTrack.
    keyframe.stretch = Int(k, "stretch");
    keyframe.disabled = Int(k, "disabled");
    QXArray* channels = OptionalList(k, "channels");
    for (uint64_t j = 0; j < LengthOf(channels); ++j) {
      keyframe.channels.push_back(DescribeChannel(RequireObject(Element(channels, j))));
    }
  }
  return out;
}

TrackDescription DescribeTrack(QXObjectBase* t) {
  TrackDescription out;
  out.modelName = String(t, "modelName");
  out.name = String(t, "name");
  out.builtinName = Int(t, "builtinName");
  out.traits = Int(t, "traits");
  out.isCreationTrack = Bool(t, "isCreationTrack");
  QXArray* tags = OptionalList(t, "tags");
  for (uint64_t i = 0; i < LengthOf(tags); ++i) {
    QXObjectBase* tag = RequireObject(Element(tags, i));
    TrackTagDescription& entry = out.tags.emplace_back();
    entry.type = Int(tag, "uniqueTagTypeId");
    const ztval linked = Own(tag, "linkedTrack");
    // Undefined and unset both count as no link. Any other value counts as one, so a linkedTrack
    // of 0 or -1 is still present for the check below.
    const bool has_linked = !Is(linked, ValueKind::Undefined) && !Is(linked, ValueKind::Unset);
    RaiseIfProblem(TrackTagProblem(entry.type, has_linked));
    // Only a tag of type 0 stores its link. For other types the value matters just through the
    // presence check above.
    if (entry.type == 0) entry.linkedTrack = ValueToInt32(linked);
  }
  QXArray* owned = OptionalList(t, "ownedResourceModels");
  for (uint64_t i = 0; i < LengthOf(owned); ++i) out.ownedCurves.push_back(DescribeCurve(RequireObject(Element(owned, i))));
  QXArray* tracks = OptionalList(t, "tracks");
  // Each sub-track is described with its whole subtree before the next one is read, and the
  // array's order is kept.
  for (uint64_t i = 0; i < LengthOf(tracks); ++i) out.tracks.push_back(DescribeTrack(RequireObject(Element(tracks, i))));
  const TrackModel model = TrackModelOf(out.modelName);
  // The model table decides for names it knows, and the three names listed here decide for the
  // rest. For other tracks the property is never read, so it may be absent and the member keeps
  // its default.
  const bool interpolated = model.known ? model.interpolation
                                        : out.modelName == "ZTRealTrack" || out.modelName == "ZTColourTrack" ||
                                              out.modelName == "ZTAudioEffectTrack";
  if (interpolated) out.interpolation = Int(t, "interpolation");
  // The track's "keyframes" is an object that holds the real list under its own "keyframes"
  // property. Anything but an object is skipped, and the model name is checked before the list is
  // read.
  if (QXObjectBase* keyframes = ValueAsObject(Own(t, "keyframes"))) {
    RaiseIfProblem(TrackKeyframesProblem(out.modelName));
    out.keyframes = DescribeKeyframes(keyframes);
  }
  return out;
}

SequenceDescription DescribeSequence(QXObjectBase* s) {
  SequenceDescription out;
  out.playback = Int(s, "playback");
  out.playbackSpeed = Real(s, "playbackSpeed");
  out.playbackSpeedType = static_cast<ImageSpeedType>(Int(s, "playbackSpeedType"));
  out.length = Real(s, "length");
  out.xorigin = Real(s, "xorigin");
  out.yorigin = Real(s, "yorigin");
  out.volume = Real(s, "volume");
  out.width = Real(s, "width");
  out.height = Real(s, "height");
  // The events and moments objects must be present, though the list inside each may be missing.
  // The tracks and eventToFunction lists may be missing altogether.
  out.events = DescribeKeyframes(Object(s, "events"));
  QXArray* tracks = OptionalList(s, "tracks");
  for (uint64_t i = 0; i < LengthOf(tracks); ++i) out.tracks.push_back(DescribeTrack(RequireObject(Element(tracks, i))));
  QXArray* pairs = OptionalList(s, "eventToFunction");
  for (uint64_t i = 0; i < LengthOf(pairs); ++i) {
    QXObjectBase* pair = RequireObject(Element(pairs, i));
    out.eventToFunction.emplace_back(Int(pair, "eventId"), Int(pair, "scriptIndex"));
  }
  out.moments = DescribeKeyframes(Object(s, "moments"));
  return out;
}

TimelineDescription DescribeTimeline(QXObjectBase* t) {
  TimelineDescription out;
  // The name comes from the data object, because wad_write_timelines ignores the entry name it is
  // handed. WriteEntries still requires that entry name to be a string.
  out.name = String(t, "name");
  QXArray* moments = RequiredList(t, "moments");
  for (uint64_t i = 0; i < moments->length(); ++i) {
    QXObjectBase* m = RequireObject(Element(moments, i));
    TimelineMomentDescription& moment = out.moments.emplace_back();
    moment.moment = Int(m, "moment");
    // The step is read from the moment itself, while the script index, event type, number and name
    // come from this nested object, which must exist.
    QXObjectBase* event = Object(m, "event");
    moment.scriptIndex = Int(event, "scriptIndex");
    moment.eventType = Int(event, "eventType");
    moment.eventNum = Int(event, "eventNum");
    moment.name = String(event, "name");
  }
  return out;
}

// A chunk of one record per list entry: each entry must be an object with a "name" and a "data" object.
template <class Write>
void WriteEntries(WAD& wad, const char* id, QXArray* list, Write write) {
  wad.BeginChunk(id);
  // The slots are made before any record, one per entry in list order, so slots[i] belongs to
  // entry i. An empty list still begins the chunk and writes a table of no entries.
  const std::vector<int64_t> slots = wad.WriteOffsetTable(static_cast<int64_t>(list->length()));
  for (uint64_t i = 0; i < list->length(); ++i) {
    QXObjectBase* entry = RequireObject(Element(list, i));
    wad.FillOffsetSlot(slots[i]);
    std::string name = String(entry, "name");
    write(std::move(name), Object(entry, "data"));
  }
}

void wad_write_sequences(QXObjectBase* wad, QXArray* sequenceList) {
  // The writer is obtained before the chunk begins, so a wad argument that is refused here leaves
  // nothing written by this call.
  WAD& writer = RequireLentWadWriter(wad, "wad_write_sequences");
  WriteEntries(writer, "SEQN", sequenceList, [&](std::string name, QXObjectBase* data) {
    SequenceDescription sequence = DescribeSequence(data);
    // The entry's name is the one used: with an entry named "a" whose data is named "b", the
    // record gets "a".
    sequence.name = std::move(name);
    WriteSequenceRecord(writer, sequence);
  });
}

void wad_write_animcurves(QXObjectBase* wad, QXArray* curvesList) {
  WAD& writer = RequireLentWadWriter(wad, "wad_write_animcurves");
  WriteEntries(writer, "ACRV", curvesList, [&](std::string name, QXObjectBase* data) {
    CurveDescription curve = DescribeCurve(data);
    curve.name = std::move(name);
    WriteCurveRecord(writer, curve, true);
  });
}

void wad_write_timelines(QXObjectBase* wad, QXArray* timelineList) {
  WAD& writer = RequireLentWadWriter(wad, "wad_write_timelines");
  WriteEntries(writer, "TMLN", timelineList,
               [&](std::string, QXObjectBase* data) { WriteTimelineRecord(writer, DescribeTimeline(data)); });
}

// A sprite's "sequence": the record with the description's own "name" (none when it has no string there).
void WriteEmbeddedSequenceFrom(WAD& writer, QXObjectBase* description) {
  SequenceDescription sequence = DescribeSequence(description);
  const ztval name = Own(description, "name");
  // Any value other than undefined or unset must be a string, so a number here is refused and not
  // converted to text.
  if (!Is(name, ValueKind::Undefined) && !Is(name, ValueKind::Unset)) sequence.name = std::string(RequireString(name)->view());
  WriteEmbeddedSequence(writer, sequence);
}

void RegisterSequenceWriters() { RegisterEmbeddedSequenceWriter(WriteEmbeddedSequenceFrom); }

// The strings after each function are the script name and then one name per C++ parameter, in the
// same order.
constexpr Builtin kWadWriteSequenceRows[] = {
    Bind<wad_write_sequences, "wad_write_sequences", "wad", "sequenceList">(),
    Bind<wad_write_animcurves, "wad_write_animcurves", "wad", "curvesList">(),
    Bind<wad_write_timelines, "wad_write_timelines", "wad", "timelineList">(),
};

}  // namespace

// A const object at namespace scope is private to its source file by default, so extern is needed
// for other files to link to it.
extern const BuiltinFamily kWadWriteSequenceFamily = {"RegisterWadWriteSequenceBuiltins", FunctionLanguage::Script,
                                                      nullptr, kWadWriteSequenceRows, RegisterSequenceWriters};

}  // namespace zt
