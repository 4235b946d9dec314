// What every track shares with parameter tracks: the parameter kind a track name gives, linked evaluation and
// the keys a linked track passes, the curve a parameter key follows, and colour packing.
#pragma once

#include <cstdint>
#include <string_view>

namespace zt {

class CAnimCurve;
class CSequence;
class CSequenceBaseTrack;

// Parameter kinds (a track's subType): which property of its parent a parameter track drives.
inline constexpr int32_t kParamNone = 0;
inline constexpr int32_t kParamGain = 5;
inline constexpr int32_t kParamPitch = 6;
inline constexpr int32_t kParamFalloff = 7;
inline constexpr int32_t kParamRotation = 8;
inline constexpr int32_t kParamBlendAdd = 9;
inline constexpr int32_t kParamBlendMultiply = 10;
inline constexpr int32_t kParamMask = 12;
inline constexpr int32_t kParamSubject = 13;
inline constexpr int32_t kParamPosition = 14;
inline constexpr int32_t kParamScale = 15;
inline constexpr int32_t kParamOrigin = 16;
inline constexpr int32_t kParamImageSpeed = 17;
inline constexpr int32_t kParamImageIndex = 18;
inline constexpr int32_t kParamFrameSize = 20;
inline constexpr int32_t kParamCharacterSpacing = 21;
inline constexpr int32_t kParamLineSpacing = 22;
inline constexpr int32_t kParamParagraphSpacing = 23;
inline constexpr int32_t kParamAudioBus = 34;
inline constexpr int32_t kParamFirstAudioEffect = 35;  // bitcrusher
inline constexpr int32_t kParamLastAudioEffect = 45;   // tremolo

// The kind a name gives, compared without regard to case; 0 for an empty or unknown name.
int32_t ParameterKindOfName(std::string_view name);
// Sets the track's subType from its name (after a script renames it).
void UpdateSubTypeFromName(CSequenceBaseTrack& track);
// The audio effect type code of an effect kind (35..45), or -1.
int32_t AudioEffectTypeOfKind(int32_t kind);

// The channel evaluated on the track at the end of its links, as long as they lead to parameter tracks (a
// walk stops before a track met twice); false when the track is no parameter track or cannot evaluate.
bool EvaluateLinkedChannel(CSequenceBaseTrack* track, int32_t channel, float position, float length, void* out);

// The keyframes of the store the track plays (links followed) that the head passed going from previous_head
// to head in the sequence's playback mode, as up to two index ranges (see KeyframeRanges); false when none, or
// without a track or sequence.
bool CollectPassedKeys(CSequenceBaseTrack* track, float head, float previous_head, float direction, float delta,
                       const CSequence* sequence, int32_t first_indices[2], int32_t last_indices[2]);

// The curve a real, colour or audio-effect key follows: its embedded curve while that lives, else the curve it
// refers to, else null.
struct ParameterKey {
  static CAnimCurve* GetCurve(int32_t curve_index, int32_t embedded_curve_index);
  template <class Key>
  static CAnimCurve* GetCurve(const Key& key) {
    return GetCurve(key.curveIndex, key.embeddedCurveIndex);
  }
};

// Components in [0, 1] scaled to bytes (truncated, held to 0..255): red in bits 0-7, green 8-15, blue 16-23,
// alpha 24-31.
uint32_t PackColour(float r, float g, float b, float a);

}  // namespace zt
