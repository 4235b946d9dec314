// Track records, keyframe lists and key records of the sequence chunk.
#include "sequences/model/track_reader.h"

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "archive/wad_image.h"
#include "core/boxes.h"
#include "core/function.h"
#include "core/log.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "script/registry.h"
#include "sequences/error_texts.h"
#include "sequences/model/tracks.h"
#include "sequences/resources/anim_curve.h"

namespace zt {

namespace {

// The run-time index of the resource an archive id names in this archive's chunk of that kind, or -1.
int32_t Resolve(RecordReader& reader, const char* chunk, int32_t id) {
  return reader.wad().ResourceIndex(WadChunkId(chunk), id);
}

// The curve a key follows: -1 is none and not looked up.
int32_t ResolveCurve(RecordReader& reader, int32_t id) { return id == -1 ? -1 : Resolve(reader, "ACRV", id); }

// Absent and empty text both become nullopt, so a text or string key cannot tell them apart.
// Present text is copied into a string the key owns.
std::optional<std::string> OwnedText(const WadString& text) {
  if (!text.present() || text.text.empty()) return std::nullopt;
  return std::string(text.text);
}

// ---- Key payloads, after the channel number. kMinSize is the channel record's size without an embedded
// curve; counts of channels are checked against it.

template <class Key>
struct Payload;

template <>
struct Payload<CGraphicTrackKey> {
  // 4 bytes of channel number and 4 of id; the other single-id keys add up the same way.
  static constexpr int64_t kMinSize = 8;
  static void Read(RecordReader& r, CGraphicTrackKey* key) { key->spriteIndex = Resolve(r, "SPRT", r.Int("sprite id")); }
};
template <>
struct Payload<CInstanceTrackKey> {
  static constexpr int64_t kMinSize = 8;
  static void Read(RecordReader& r, CInstanceTrackKey* key) { key->objectIndex = Resolve(r, "OBJT", r.Int("object id")); }
};
template <>
struct Payload<CSequenceTrackKey> {
  static constexpr int64_t kMinSize = 8;
  static void Read(RecordReader& r, CSequenceTrackKey* key) { key->sequence = Resolve(r, "SEQN", r.Int("sequence id")); }
};
template <>
struct Payload<CParticleTrackKey> {
  static constexpr int64_t kMinSize = 8;
  static void Read(RecordReader& r, CParticleTrackKey* key) {
    key->particleSystemIndex = Resolve(r, "PSYS", r.Int("particle system id"));
  }
};
template <>
struct Payload<CSpriteFramesTrackKey> {
  static constexpr int64_t kMinSize = 8;
  // A frame number within a sprite, not a resource id, so it is stored without going through
  // Resolve.
  static void Read(RecordReader& r, CSpriteFramesTrackKey* key) { key->imageIndex = r.Int("image index"); }
};
template <>
struct Payload<CAudioTrackKey> {
  static constexpr int64_t kMinSize = 16;
  static void Read(RecordReader& r, CAudioTrackKey* key) {
    key->soundIndex = r.Int("sound index");
    key->emitterIndex = r.Int("emitter index");
    key->playbackMode = r.Int("playback mode");
  }
};
template <>
struct Payload<CTextTrackKey> {
  // Channel, text reference and five words: 7 * 4 = 28. The reads below must keep this order,
  // since each one moves the cursor.
  static constexpr int64_t kMinSize = 28;
  static void Read(RecordReader& r, CTextTrackKey* key) {
    key->text = OwnedText(r.String("text"));
    // Only the value 1 turns wrapping on, whereas the other flags in these records count any
    // nonzero word as set.
    key->wrap = r.Int("wrap") == 1;
    key->alignment = r.Int("alignment");
    key->fontIndex = Resolve(r, "FONT", r.Int("font id"));
    key->wrapMode = r.Int("wrap mode");
    key->origin = r.Int("origin");
  }
};
// One byte, and no padding after it.
template <>
struct Payload<CBoolTrackKey> {
  // 4 bytes of channel number and the single value byte. Rounding this up to 8 would overstate the
  // smallest record that Count checks against.
  static constexpr int64_t kMinSize = 5;
  static void Read(RecordReader& r, CBoolTrackKey* key) { key->value = r.Byte("bool value") != 0; }
};
template <>
struct Payload<CStringTrackKey> {
  static constexpr int64_t kMinSize = 8;
  static void Read(RecordReader& r, CStringTrackKey* key) { key->value = OwnedText(r.String("string value")); }
};

// Colour, real and audio-effect keys: the value, an embedded-curve flag and a curve id; a flagged record is
// followed by the embedded curve.
template <class Key>
void ReadCurveFollower(RecordReader& r, Key* key) {
  // The flag comes before the curve id, but the curve it announces comes after, so it is held
  // until the id has been read. The id is resolved either way, and a key can end up with both
  // indices set.
  const bool embedded = r.Int("embedded curve flag") != 0;
  key->curveIndex = ResolveCurve(r, r.Int("curve id"));
  if (embedded) {
    CAnimCurve* curve = ReadEmbeddedCurve(r);
    // The key refers to the embedded curve by its table index, as it does to a resolved one; a
    // null curve leaves -1, the same as no embedded curve.
    key->embeddedCurveIndex = curve != nullptr ? curve->index() : -1;
  }
}
template <>
struct Payload<CColorTrackKey> {
  // Channel, value, curve flag and curve id, 4 bytes each. An embedded curve comes on top of this,
  // so 16 stays the lower bound for all three curve-following keys.
  static constexpr int64_t kMinSize = 16;
  static void Read(RecordReader& r, CColorTrackKey* key) {
    key->colour = r.Word("colour");
    ReadCurveFollower(r, key);
  }
};
template <>
struct Payload<CRealTrackKey> {
  static constexpr int64_t kMinSize = 16;
  static void Read(RecordReader& r, CRealTrackKey* key) {
    key->value = r.Float("value");
    ReadCurveFollower(r, key);
  }
};
template <>
struct Payload<CAudioEffectTrackKey> {
  static constexpr int64_t kMinSize = 16;
  static void Read(RecordReader& r, CAudioEffectTrackKey* key) {
    key->value = r.Float("value");
    ReadCurveFollower(r, key);
  }
};
template <>
struct Payload<CMessageEventKey> {
  // Channel and message count; a key with no messages is just these 8 bytes.
  static constexpr int64_t kMinSize = 8;
  static void Read(RecordReader& r, CMessageEventKey* key) {
    // Each message takes at least its 4-byte string reference, which is the size the count is
    // checked against.
    const int32_t count = r.Count(4, "message count");
    key->events.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      const WadString text = r.String("message");
      // An absent string becomes a null entry rather than being skipped, so events keeps the
      // archive's count and positions. A present but empty string still becomes a string object,
      // unlike in OwnedText.
      key->AddEvent(text.present() ? QXString::FromStringView(text.text.data(), text.text.size()) : nullptr);
    }
  }
};
// Only one name is ever stored, whatever the count says.
template <>
struct Payload<CMomentEventKey> {
  // Channel and name count; the name follows only when the count is above zero, so it is not part
  // of the minimum.
  static constexpr int64_t kMinSize = 8;
  static void Read(RecordReader& r, CMomentEventKey* key) {
    // With a count of zero or less there is no name in the record, and reading one would take the
    // bytes of whatever comes next.
    if (r.Int("moment name count") <= 0) return;
    const WadString name = r.String("moment name");
    key->eventName = std::string(name.text);
    if (key->eventName.empty()) return;
    // The name is looked up among the global object's own values, so the function must already be
    // defined there when the sequence is read. On a miss the load goes on: eventName keeps the
    // name, event stays null and a warning is logged.
    CScriptRef* function = ValueAsFunction(GetGlobalObject()->GetOwnValue(r.wad().InternText(name)));
    if (function == nullptr) {
      log::GetDefaultLogger()->Log(log::Level::Warning, kMomentNotAFunction, key->eventName);
      return;
    }
    key->SetFunction(function);
  }
};

// N keyframe records into the store, all at once: inserting each in turn costs a pass over the store. A
// keyframe at a frame the store already holds is dropped.
template <class Key, class Adjust>
void ReadKeyframeRecords(RecordReader& r, CKeyFrameStore<Key>* store, Adjust adjust) {
  // Frame, length, stretch, disabled flag and channel count: five words, 20 bytes for a keyframe
  // without channels.
  const int32_t count = r.Count(20, "keyframe count");
  std::vector<KeyframeBase*> read;
  read.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    auto* keyframe = new Keyframe<Key>(GetKeyframePrototype());
    keyframe->frame = r.Float("keyframe frame");
    keyframe->length = r.Float("keyframe length");
    keyframe->stretch = r.Int("keyframe stretch") != 0;
    // The value is dropped, but the read has to stay: it moves the cursor on to the channel count.
    r.Int("keyframe disabled");  // a keyframe read from an archive is never disabled
    // Runs before the keyframe reaches the store, so an event frame moved to the sequence's end is
    // inserted at its final place.
    adjust(keyframe);
    const int32_t channels = r.Count(Payload<Key>::kMinSize, "channel count");
    for (int32_t c = 0; c < channels; ++c) {
      auto* key = new Key();
      key->channel = r.Int("channel");
      // The channel number is common to all key records and already consumed here; Payload reads
      // only what follows it.
      Payload<Key>::Read(r, key);
      keyframe->AddPayload(key);
    }
    read.push_back(keyframe);
  }
  store->InsertKeyframes(read);
}

template <class Key>
void ReadSequenceEvents(RecordReader& r, CKeyFrameStore<Key>* store, float sequence_length) {
  // With a length of 60, a frame of 59.9999 becomes 60, while 59.99 and anything at or past 60
  // stay as read.
  ReadKeyframeRecords(r, store, [sequence_length](KeyframeBase* keyframe) {
    // A frame a hair below the end lands on it, so that the event fires at the end of a one-shot play.
    if (sequence_length - 0.0002f < keyframe->frame && keyframe->frame < sequence_length) {
      keyframe->frame = sequence_length;
    }
    // The stored length is ignored: events and moments happen at a point and span no time.
    keyframe->length = 0.0f;
  });
}

// The factory's table: the class names by their stored length, compared after a two-character prefix.
struct StoredClass {
  // Length of the whole stored name, the two prefix characters included.
  size_t length;
  std::string_view rest;
  CSequenceBaseTrack* (*make)();
};

// Gives each track constructor the same plain function signature, so that a table row can hold it.
template <class Track>
CSequenceBaseTrack* Make() {
  return new Track();
}

// Each length must be the text's own length plus 2, as in "RealTrack" with 9 + 2 = 11; a row where
// they disagree can never match.
constexpr StoredClass kStoredClasses[] = {
    {11, "RealTrack", Make<CSequenceRealTrack>},
    {11, "TextTrack", Make<CSequenceTextTrack>},
    {11, "BoolTrack", Make<CSequenceBoolTrack>},
    {12, "AudioTrack", Make<CSequenceAudioTrack>},
    {12, "GroupTrack", Make<CSequenceGroupTrack>},
    {13, "ColourTrack", Make<CSequenceColorTrack>},
    {13, "StringTrack", Make<CSequenceStringTrack>},
    {14, "GraphicTrack", Make<CSequenceGraphicTrack>},
    {15, "InstanceTrack", Make<CSequenceInstanceTrack>},
    {15, "SequenceTrack", Make<CSequenceSequenceTrack>},
    {15, "ParticleTrack", Make<CSequenceParticleTrack>},
    {15, "ClipMaskTrack", Make<CSequenceClipMaskTrack>},
    {15, "ClipMask_Mask", Make<CSequenceClipMask_MaskTrack>},
    {18, "ClipMask_Subject", Make<CSequenceClipMask_SubjectTrack>},
    {18, "AudioEffectTrack", Make<CSequenceAudioEffectTrack>},
    {19, "SpriteFramesTrack", Make<CSequenceSpriteFramesTrack>},
};

// The keyframe list of a track of class Track: cast to its own class first.
template <class Track>
void ReadListOf(RecordReader& r, CSequenceBaseTrack* track) {
  // The caller picked Track from the numeric type; the cast checks that the object's real class
  // agrees before its members are used.
  Track* own = TaggedCast<Track>(track);
  if (own == nullptr) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  ReadKeyframeList<typename Track::KeyType>(r, own);
}

}  // namespace

template <class Key, class Track>
void ReadKeyframeList(RecordReader& r, Track* track) {
  // Bool keys end in a single byte, so sub-tracks read just before this list can leave the cursor
  // off a 4-byte boundary.
  r.AlignTo4();
  CKeyFrameStore<Key>* store = nullptr;
  if constexpr (std::is_same_v<Key, CGraphicTrackKey>) {
    // Graphic tracks read into their own store; evaluation still follows their links.
    store = static_cast<CKeyFrameStore<Key>*>(track->keyframeStore);
  } else {
    // A linked track may end at a track of another kind, whose store holds other keys; the cast
    // turns that into a TypeError instead of mixing key classes in one store.
    store = TaggedCast<CKeyFrameStore<Key>>(track->GetKeyframeStore());
    if (store == nullptr) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  }
  // Only lists of parameter tracks start with this word. Reading it for another kind, or skipping
  // it here, would shift the keyframe count and all that follows.
  if constexpr (std::is_base_of_v<CSequenceParameterTrack, Track>) track->interpolation = r.Int("interpolation");
  ReadKeyframeRecords(r, store, [](KeyframeBase*) {});
}

CSequenceBaseTrack* NewTrackOfStoredClass(std::string_view stored_name) {
  // substr(2) throws on a name shorter than two characters.
  if (stored_name.size() < 2) return nullptr;
  const std::string_view rest = stored_name.substr(2);
  for (const StoredClass& row : kStoredClasses) {
    // The prefix itself is not compared: "ZTRealTrack" is 11 long with the rest "RealTrack", and
    // any other two leading characters give the same track.
    if (row.length == stored_name.size() && row.rest == rest) return row.make();
  }
  return nullptr;
}

CSequenceBaseTrack* ReadTrackRecord(RecordReader& r, int32_t depth) {
  // Kept so that a refusal reports where the record begins, not where the cursor has got to.
  const int64_t start = r.pos();
  // A top-level track has depth 1, so depth 64 is still read and 65 is refused. This also bounds
  // the recursion below.
  if (depth > kMaxTrackNesting) r.Refuse("track records nested deeper than 64", start);
  const WadString stored_class = r.String("track class name");
  // The track takes its id on construction, before its sub-tracks are made, so ids run parent
  // first in reading order. Stored link ids rely on that; making another track during the load
  // would shift them.
  CSequenceBaseTrack* track = NewTrackOfStoredClass(stored_class.text);
  if (track == nullptr) r.Refuse("track record of no known class '" + std::string(stored_class.text) + "'", start);
  track->name = std::string(r.String("track name").text);
  track->subType = r.Int("track parameter kind");
  track->traits = r.Int("track traits");
  track->isCreationTrack = r.Int("creation-track flag") != 0;
  const int32_t tags = r.Count(4, "tag count");
  const int32_t owned = r.Count(4, "owned resource count");
  // Three string or count-free words aside, the smallest record is eight words: class, name, kind,
  // traits, creation flag and the three counts, 32 bytes.
  const int32_t sub_tracks = r.Count(32, "sub-track count");

  for (int32_t i = 0; i < tags; ++i) {
    // Tags are read before the keyframe list because a link decides which store that list goes
    // into. Only a link tag is followed by another word.
    switch (r.Int("tag type")) {
      case 0: {
        // Link ids count the tracks of this chunk in reading order.
        const int32_t local = r.Int("linked track id");
        track->flags |= kTrackLinked;
        // With a first track id of 100, local id 3 becomes 103. Only the number is kept, as the
        // target may not have been read yet; GetLinkedTrack looks it up later.
        track->linkedTrackId = local < 0 ? -1 : static_cast<int32_t>(int64_t{local} + r.first_track_id());
        break;
      }
      case 1:
        track->flags |= kTrackInvisible;
        break;
      case 2:
        track->flags |= kTrackDisabled;
        break;
      default:
        break;
    }
  }
  for (int32_t i = 0; i < owned; ++i) {
    if (r.String("owned resource model").text != "ZTAnimCurve") continue;
    CAnimCurve* curve = ReadEmbeddedCurve(r);
    // A null curve still adds an entry, -1, so the list keeps one entry for each curve record.
    track->ownedCurves.push_back(curve != nullptr ? curve->index() : -1);
  }
  for (int32_t i = 0; i < sub_tracks; ++i) track->AddSubTrack(ReadTrackRecord(r, depth + 1));

  // The type was set by the track's constructor, not read from the record, so it always matches
  // the class chosen by name. The keyframe list comes last, after all sub-tracks.
  switch (track->type) {
    case kTrackGraphic: ReadListOf<CSequenceGraphicTrack>(r, track); break;
    case kTrackAudio: ReadListOf<CSequenceAudioTrack>(r, track); break;
    case kTrackReal: ReadListOf<CSequenceRealTrack>(r, track); break;
    case kTrackColour: ReadListOf<CSequenceColorTrack>(r, track); break;
    case kTrackBool: ReadListOf<CSequenceBoolTrack>(r, track); break;
    case kTrackString: ReadListOf<CSequenceStringTrack>(r, track); break;
    case kTrackSequence: ReadListOf<CSequenceSequenceTrack>(r, track); break;
    case kTrackSpriteFrames: ReadListOf<CSequenceSpriteFramesTrack>(r, track); break;
    case kTrackInstance: ReadListOf<CSequenceInstanceTrack>(r, track); break;
    case kTrackText: ReadListOf<CSequenceTextTrack>(r, track); break;
    case kTrackParticleSystem: ReadListOf<CSequenceParticleTrack>(r, track); break;
    case kTrackAudioEffect: ReadListOf<CSequenceAudioEffectTrack>(r, track); break;
    default: break;  // clip-mask, mask, subject and group tracks have no keyframes
  }
  return track;
}

void ReadEventKeyframes(RecordReader& r, CKeyFrameStore<CMessageEventKey>* store, float sequence_length) {
  ReadSequenceEvents(r, store, sequence_length);
}

void ReadEventKeyframes(RecordReader& r, CKeyFrameStore<CMomentEventKey>* store, float sequence_length) {
  ReadSequenceEvents(r, store, sequence_length);
}

}  // namespace zt
