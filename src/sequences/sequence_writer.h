// Writing the sequence, curve and timeline records (SEQN, ACRV, TMLN and the sequence a sprite embeds) from
// plain descriptions. The archive-writing builtins fill the descriptions from a build script's objects and
// ztpack from a project file; both write through these functions, so both write the same bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sprites/image_speed_type.h"

namespace zt {

class WAD;

// ---- Curves

struct CurvePointDescription {
  float x = 0, value = 0, tx0 = 0, ty0 = 0, tx1 = 0, ty1 = 0;
};

struct CurveChannelDescription {
  std::optional<std::string> name;
  int32_t function = 0;  // animcurvetype_*
  int32_t iterations = 16;
  std::vector<CurvePointDescription> points;
};

struct CurveDescription {
  std::optional<std::string> name;  // ACRV records only; an embedded or owned curve has none
  int32_t graphType = 0;
  std::vector<CurveChannelDescription> channels;
};

// ---- Keyframes

// What a channel's "type" text selects to follow its channel number.
enum class KeyPayload : uint8_t {
  None,         // any text not listed: the channel number alone
  AssetIndex,   // "AssetSpriteKeyframe", "AssetInstanceKeyframe", "AssetSequenceKeyframe",
                // "AssetParticleSystemKeyframe", "CodeKeyframe"
  Audio,        // "AudioKeyframe"
  SpriteFrame,  // "SpriteFrameKeyframe"
  Text,         // "AssetTextKeyframe"
  Events,       // "MessageEventKeyframe", "MomentsEventKeyframe"
  String,       // "StringKeyframe"
  Bool,         // "BoolKeyframe"
  Colour,       // "ColourKeyframe"
  Real,         // "RealKeyframe", "AudioEffectKeyframe"
};
KeyPayload KeyPayloadOfType(std::string_view type);

// One channel of a keyframe; only the members of its payload are written.
struct KeyChannelDescription {
  int32_t key = 0;  // the channel number
  KeyPayload payload = KeyPayload::None;
  bool moment = false;                // "MomentsEventKeyframe": its events name one function at most
  int32_t assetIndex = -1;            // AssetIndex
  int32_t soundIndex = -1, emitterIndex = -1, mode = 0;  // Audio
  int32_t spriteFrameIndex = 0;       // SpriteFrame
  std::string text;                   // Text
  bool wrap = false;
  int32_t alignment = 0, fontIndex = -1, wrapMode = 0, origin = 0;
  std::vector<std::string> events;    // Events
  std::string string;                 // String
  bool value = false;                 // Bool
  int32_t colour = -1;                // Colour
  float realValue = 0;                // Real
  // The curve part of Colour and Real: an embedded curve when given, else the curve index.
  std::optional<CurveDescription> embeddedCurve;
  int32_t curveIndex = -1;
};

struct KeyframeDescription {
  float key = 0;  // the frame
  float length = 0;
  int32_t stretch = 0, disabled = 0;
  std::vector<KeyChannelDescription> channels;
};

// ---- Tracks and sequences

// What a track record's stored class name makes, told as the reader's factory tells it: by the name's length
// and the text after its first two characters ("xxRealTrack" is a real track).
struct TrackModel {
  bool known = false;          // the factory makes a track of it
  bool keyframes = false;      // a keyframe list ends the record
  bool interpolation = false;  // real, colour and audio-effect tracks: the list starts with the interpolation
};
TrackModel TrackModelOf(std::string_view model_name);

struct TrackTagDescription {
  int32_t type = 0;  // 0 link, 1 invisible, 2 disabled
  // A link's archive-local track number: tracks count from 0 in the order the chunk's records make them (a
  // track before its sub-tracks), across every record of the chunk; in a sprite's sequence, from that
  // sequence's first track.
  int32_t linkedTrack = -1;
};

struct TrackDescription {
  std::string modelName;  // the stored class name ("ZTRealTrack", ...)
  std::string name;
  int32_t builtinName = 0;  // the parameter kind
  int32_t traits = 0;
  bool isCreationTrack = false;
  std::vector<TrackTagDescription> tags;
  std::vector<CurveDescription> ownedCurves;
  std::vector<TrackDescription> tracks;
  int32_t interpolation = 0;
  // Empty: none given. A track whose model has keyframes gets an empty list then; one whose model has none
  // gets none (the describers refuse keyframes for those).
  std::optional<std::vector<KeyframeDescription>> keyframes;
};

struct SequenceDescription {
  std::optional<std::string> name;  // the record's resource name
  int32_t playback = 0;             // loopmode
  float playbackSpeed = 30;
  ImageSpeedType playbackSpeedType = ImageSpeedType::PerSecond;
  float length = 0;
  float xorigin = 0, yorigin = 0;  // written truncated toward zero
  float volume = 1, width = 0, height = 0;
  std::vector<KeyframeDescription> events;  // message events
  std::vector<TrackDescription> tracks;
  std::vector<std::pair<int32_t, int32_t>> eventToFunction;  // event id, archive-local script index
  std::vector<KeyframeDescription> moments;
};

// ---- Timelines

struct TimelineMomentDescription {
  int32_t moment = 0;  // the step
  int32_t scriptIndex = -1, eventType = 0, eventNum = 0;
  std::optional<std::string> name;  // the function's name
};

struct TimelineDescription {
  std::optional<std::string> name;
  std::vector<TimelineMomentDescription> moments;
};

// ---- What the describers refuse: a record the readers would not find the end of. Each answers the reason,
// or nothing when the description is sound.
std::optional<std::string> TrackTagProblem(int32_t type, bool has_linked_track);
std::optional<std::string> TrackKeyframesProblem(std::string_view model_name);
std::optional<std::string> MomentChannelProblem(size_t name_count);

// ---- Writers. Each writes at the writer's current position.

void WriteCurveRecord(WAD& wad, const CurveDescription& curve, bool named);
void WriteKeyframeList(WAD& wad, std::span<const KeyframeDescription> keyframes);
void WriteTrackRecord(WAD& wad, const TrackDescription& track);
void WriteSequenceRecord(WAD& wad, const SequenceDescription& sequence);
// A sprite's sequence: the record with the description's own name.
inline void WriteEmbeddedSequence(WAD& wad, const SequenceDescription& sequence) { WriteSequenceRecord(wad, sequence); }
void WriteTimelineRecord(WAD& wad, const TimelineDescription& timeline);

// The chunks: the ID, an offset table of the list's length and one record per entry.
void WriteSequencesChunk(WAD& wad, std::span<const SequenceDescription> sequences);
void WriteAnimCurvesChunk(WAD& wad, std::span<const CurveDescription> curves);
void WriteTimelinesChunk(WAD& wad, std::span<const TimelineDescription> timelines);

}  // namespace zt
