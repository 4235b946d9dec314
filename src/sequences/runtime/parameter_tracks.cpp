// Parameter tracks: their per-channel sample tables built from keyframes, lookups and integrals, the parameter
// kinds of track names, linked evaluation and colour packing.
#include "sequences/runtime/parameter_tracks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#include "core/log.h"
#include "core/script_errors.h"
#include "sequences/error_texts.h"
#include "sequences/model/keyframes.h"
#include "sequences/model/tracks.h"
#include "sequences/resources/anim_curve.h"
#include "sequences/resources/sequence_resource.h"

namespace zt {
namespace {

// Evaluation runs from EvaluateLinkedChannel, which finds the track at the end of the links,
// through EvaluateIfEnabled and EvaluateChannel to a table lookup. Each channel has a table of
// time and value samples; RefreshTables has RebuildFromKeys fill it from the keyframes when the
// stamps show a change. Lookups and IntegrateChannel read only these samples, so a refresh has to
// come before either. The rows below turn track names into the kinds kept in subType, and several
// names can give one kind.
struct KindRow {
  std::string_view name;
  int32_t kind;
  int32_t effect_type;  // the audio effect type code of kinds 35..45, else -1
};

// The first row whose name matches wins.
constexpr KindRow kKinds[] = {
    {"position", kParamPosition, -1},
    {"scale", kParamScale, -1},
    {"gain", kParamGain, -1},
    {"pitch", kParamPitch, -1},
    {"falloff", kParamFalloff, -1},
    {"rotation", kParamRotation, -1},
    {"blend_add", kParamBlendAdd, -1},
    {"blend_multiply", kParamBlendMultiply, -1},
    {"mask", kParamMask, -1},
    {"subject", kParamSubject, -1},
    {"origin", kParamOrigin, -1},
    {"image_speed", kParamImageSpeed, -1},
    {"image_index", kParamImageIndex, -1},
    {"image_angle", kParamRotation, -1},
    {"image_blend", kParamBlendMultiply, -1},
    {"frameSize", kParamFrameSize, -1},
    {"frame_size", kParamFrameSize, -1},
    {"characterSpacing", kParamCharacterSpacing, -1},
    {"character_spacing", kParamCharacterSpacing, -1},
    {"lineSpacing", kParamLineSpacing, -1},
    {"line_spacing", kParamLineSpacing, -1},
    {"paragraphSpacing", kParamParagraphSpacing, -1},
    {"paragraph_spacing", kParamParagraphSpacing, -1},
    {"audioEffect_bus", kParamAudioBus, -1},
    {"audioEffect_bitcrusher", 35, 0},
    {"audioEffect_compressor", 36, 11},
    {"audioEffect_delay", 37, 1},
    {"audioEffect_gain", 38, 2},
    {"audioEffect_hishelf", 39, 8},
    {"audioEffect_hpf2", 40, 3},
    {"audioEffect_loshelf", 41, 9},
    {"audioEffect_lpf2", 42, 4},
    {"audioEffect_peakeq", 43, 7},
    {"audioEffect_reverb1", 44, 5},
    {"audioEffect_tremolo", 45, 6},
};

// Bytes outside A to Z, among them those of UTF-8 sequences, pass unchanged whatever the locale.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  // Equal sizes keep b[i] in range below.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// The byte of a packed colour that a colour channel holds: 0 alpha, 1 red, 2 green, 3 blue.
float ColourChannelValue(uint32_t colour, int32_t channel) {
  int32_t shift;
  switch (channel) {
    case 0: shift = 24; break;
    case 1: shift = 0; break;
    case 2: shift = 8; break;
    case 3: shift = 16; break;
    default: return 0.0f;
  }
  // 0x80FF0000 gives about 0.502 (128 / 255) for channel 0 and 1 for channel 3.
  return static_cast<float>((colour >> shift) & 0xFFu) / 255.0f;
}

uint32_t ColourByte(float component) {
  const float scaled = component * 255.0f;
  // The clamps on both sides keep the cast below in range. The fraction is cut, not rounded, so
  // 0.5 becomes 127.
  if (!(scaled > 0.0f)) return 0;  // negative, zero or NaN
  if (scaled >= 255.0f) return 255;
  return static_cast<uint32_t>(scaled);
}

// Fills table m of a parameter track from the keys of the store it plays. Value keys hold their value over
// their span (a colour key's hold ends one frame earlier); curve keys stretch their curve's channel over it.
// A keyframe without a payload of its own for m lends its first payload: colour tracks take any, the others
// only a curve key.
template <class Key>
void RebuildFromKeys(CSequenceParameterTrack& track, int32_t m, float length) {
  constexpr bool kColour = std::is_same_v<Key, CColorTrackKey>;
  // TableAt makes the table even when the store has no keys, which lets callers index it after a
  // refresh.
  CSequenceParameterTrack::ChannelTable& table = track.TableAt(m);
  // The filled flag is left alone: a table that once had samples stays among those RefreshTables
  // rebuilds, even after its keys are gone.
  table.pairs.clear();
  // The keys walked are those of the store counted: a linked track plays its link's keys.
  IKeyframeStore* store = track.GetKeyframeStore();
  const int32_t n = store != nullptr ? store->GetKeyframeCount() : 0;
  for (int32_t i = 0; i < n; ++i) {
    const KeyframeBase* keyframe = store->KeyframeAt(i);
    const float t = keyframe->frame;
    const bool last = i == n - 1;
    CTrackKeyBase* payload = keyframe->PayloadOfChannel(m);
    const bool lent = payload == nullptr;
    if (lent) {
      if (keyframe->channels.empty()) continue;
      payload = keyframe->channels.front();
    }
    const Key* key = TaggedCast<Key>(payload);
    // The class is checked before a lent payload is judged, so a first payload of another class
    // raises as well.
    if (key == nullptr) RaiseScriptError(ErrorKind::TypeError, kTypeError);
    const bool curve_key = key->curveIndex >= 0 || key->embeddedCurveIndex >= 0;
    // One colour key packs all four components, so each channel can read the first payload; a
    // plain value belongs to its own channel only.
    if (lent && !curve_key && !kColour) continue;
    const float next = last ? 0.0f : store->KeyframeAt(i + 1)->frame;

    if (curve_key) {
      // The key's own length is the starting span, and it stays so when a stretched key shares its
      // frame with the next one.
      float span = std::trunc(keyframe->length);
      if (keyframe->stretch) {
        if (last) {
          if (length + 1.0f <= 0.0f) continue;
          // The last key runs to one past the length: length 60 and a key at 40 give a span of 21.
          span = std::trunc(length + 1.0f - t);
        } else if (next > t) {
          span = std::trunc(next - t);
        }
      }
      CAnimCurve* curve = ParameterKey::GetCurve(*key);
      if (curve == nullptr) {
        log::GetDefaultLogger()->Log(log::Level::Verbose, "Could not find anim curve.\n");
        continue;
      }
      const std::vector<CAnimCurveChannel*>& channels = curve->channels();
      if (channels.empty()) continue;
      // A curve with fewer channels repeats its last one: a single-channel curve drives all four
      // colour components, and with two channels m = 3 reads channel 1.
      CAnimCurveChannel* channel = channels[std::min(static_cast<size_t>(m), channels.size() - 1)];
      if (channel == nullptr) continue;
      channel->AppendScaledTo(&track, m, t, span, kColour ? 1.0f / 255.0f : 1.0f);
      continue;
    }

    float value;
    if constexpr (kColour) {
      value = ColourChannelValue(key->colour, m);
    } else {
      value = key->value;
    }
    const float hold_end = kColour ? 1.0f : 0.0f;  // a colour hold ends a frame before the next key
    // A held value gets a second, equal sample at the end of its hold, which keeps an interpolated
    // lookup flat in between. Stretched keys at 10 and 20 give a plain track samples at 10, 20 and
    // 20, a jump at 20; a colour track gets 10, 19 and 20 and blends over the last frame.
    track.AppendSample(m, t, value);
    if (keyframe->stretch) {
      if (last) {
        // With length 60, a key at 40 is held to 61, while one at 60 gets no second sample.
        if ((length + 1.0f) - t > 1.0f) track.AppendSample(m, length + 1.0f, value);
      } else if (next > t + 1.0f) {
        track.AppendSample(m, next - hold_end, value);
      }
    } else if (keyframe->length > 1.0f) {
      // A key at 10 with length 5 holds to 15, or to 14 for colours; from there an interpolating
      // track blends toward the next key.
      track.AppendSample(m, t + keyframe->length - hold_end, value);
    }
  }
}

bool HasKeys(CSequenceBaseTrack& track) {
  const IKeyframeStore* store = track.GetKeyframeStore();
  return store != nullptr && store->GetKeyframeCount() > 0;
}

}  // namespace

// ---- Parameter kinds

int32_t ParameterKindOfName(std::string_view name) {
  for (const KindRow& row : kKinds) {
    if (EqualsIgnoringCase(row.name, name)) return row.kind;
  }
  return kParamNone;
}

// Has to run again after a rename: the parameter pass and the effect creation read subType, not
// the name.
void UpdateSubTypeFromName(CSequenceBaseTrack& track) { track.subType = ParameterKindOfName(track.name); }

// The type codes do not follow the order of the kinds: 36 gives 11 and 43 gives 7. The bus kind
// gives -1.
int32_t AudioEffectTypeOfKind(int32_t kind) {
  for (const KindRow& row : kKinds) {
    if (row.kind == kind && row.effect_type >= 0) return row.effect_type;
  }
  return -1;
}

// ---- Shared helpers

CAnimCurve* ParameterKey::GetCurve(int32_t curve_index, int32_t embedded_curve_index) {
  // The embedded curve wins when both indices find one.
  if (CAnimCurve* embedded = FindAnimCurve(embedded_curve_index)) return embedded;
  return FindAnimCurve(curve_index);
}

// Opaque red, (1, 0, 0, 1), packs to 0xFF0000FF.
uint32_t PackColour(float r, float g, float b, float a) {
  return ColourByte(r) | (ColourByte(g) << 8) | (ColourByte(b) << 16) | (ColourByte(a) << 24);
}

// The track reached last supplies the enabled state, the tables and the interpolation. When the
// result is false, out has not been written, so callers can preset it with a fallback.
bool EvaluateLinkedChannel(CSequenceBaseTrack* track, int32_t channel, float position, float length, void* out) {
  auto* reached = TaggedCast<CSequenceParameterTrack>(track);
  if (reached == nullptr) return false;
  // Fast path: most tracks play their own keys.
  if (reached->GetLinkedTrack() == nullptr) return reached->EvaluateIfEnabled(channel, position, length, out);
  std::vector<const CSequenceBaseTrack*> met{reached};
  for (CSequenceBaseTrack* next = reached->GetLinkedTrack(); next != nullptr; next = reached->GetLinkedTrack()) {
    auto* parameter = TaggedCast<CSequenceParameterTrack>(next);
    // The list of tracks met ends a ring of links: with A linked to B and B to A, the walk stops
    // at B and evaluates it. A link to something other than a parameter track ends the walk too.
    if (parameter == nullptr || std::find(met.begin(), met.end(), next) != met.end()) break;
    met.push_back(next);
    reached = parameter;
  }
  return reached->EvaluateIfEnabled(channel, position, length, out);
}

bool CollectPassedKeys(CSequenceBaseTrack* track, float head, float previous_head, float direction, float delta,
                       const CSequence* sequence, int32_t first_indices[2], int32_t last_indices[2]) {
  if (track == nullptr || sequence == nullptr) return false;
  IKeyframeStore* store = track->GetKeyframeStore();
  if (store == nullptr) return false;
  // The store takes the size of the step and its direction separately: delta 1 at speed -2 with
  // direction 1 becomes size 2 and direction -1.
  const float step = delta * sequence->playbackSpeed;
  if (step < 0.0f) direction = -direction;
  return store->GetKeyframesBetween(sequence->loopmode, std::fabs(step), sequence->length, previous_head, head, direction,
                                    first_indices, last_indices, false, false);
}

// ---- Parameter tracks

CSequenceParameterTrack::ChannelTable& CSequenceParameterTrack::TableAt(int32_t channel) {
  // The channel must not be negative, as the cast would turn -1 into a huge index. Growing the
  // vector invalidates references returned earlier.
  const auto index = static_cast<size_t>(channel);
  if (index >= channelTables.size()) channelTables.resize(index + 1);
  return channelTables[index];
}

// Samples have to arrive in ascending time, since LastSampleAtOrBefore finds its place by binary
// search.
void CSequenceParameterTrack::AppendSample(int32_t channel, float time, float value) {
  ChannelTable& table = TableAt(channel);
  table.pairs.push_back({time, value});
  table.filled = true;
}

bool CSequenceParameterTrack::KeysChangedSince(int64_t stamp) {
  IKeyframeStore* store = GetKeyframeStore();
  return store != nullptr && store->HasChangedSince(stamp);
}

int64_t CSequenceParameterTrack::KeysStamp() {
  const IKeyframeStore* store = GetKeyframeStore();
  return store != nullptr ? store->modifiedStamp : -1;
}

void CSequenceParameterTrack::RefreshTables(int32_t channel, float length, bool every_table) {
  const auto index = static_cast<size_t>(channel);
  if (index < channelTables.size() && !channelTables[index].pairs.empty()) {
    // The first test compares two stamps and settles the common case; the store is asked only
    // after something in the sequences has changed.
    if (checkedStamp >= GetSequenceChangeStamp()) return;
    const bool changed = KeysChangedSince(modifiedStamp);
    // Noting the stamp even when these keys did not change spares the next evaluations the same
    // question to the store.
    checkedStamp = GetSequenceChangeStamp();
    if (!changed) return;
  }
  // One modifiedStamp serves the whole track, so the other filled tables are rebuilt together with
  // the requested one; otherwise they would pass as current while holding old samples.
  const size_t count = std::max(index + 1, channelTables.size());
  for (size_t i = 0; i < count; ++i) {
    if (every_table || i >= channelTables.size() || channelTables[i].filled) {
      RebuildChannel(static_cast<int32_t>(i), length);
    }
  }
  // A curve baked for the first time during the rebuild took a new stamp; refreshing the store now lets the
  // track count it as seen, instead of rebuilding again at the next evaluation.
  KeysChangedSince(modifiedStamp);
  modifiedStamp = std::max(modifiedStamp, KeysStamp());
  checkedStamp = GetSequenceChangeStamp();
}

// With samples at 0, 10, 10 and 20, position 10 gives index 2, the later of the equal pair, so a
// jump takes effect on its own frame. A position before the first sample gives -1.
int32_t CSequenceParameterTrack::LastSampleAtOrBefore(int32_t channel, float position) const {
  const std::vector<Sample>& pairs = channelTables[static_cast<size_t>(channel)].pairs;
  const auto after = std::upper_bound(pairs.begin(), pairs.end(), position,
                                      [](float p, const Sample& s) { return p < s.time; });
  return static_cast<int32_t>(after - pairs.begin()) - 1;
}

// Outside the samples the nearest end value holds. Inside, samples of 2 at time 0 and 4 at time 10
// give 3 at position 5, or 2 when interpolation is 0.
bool CSequenceParameterTrack::LookUp(int32_t channel, float position, float* out) const {
  const std::vector<Sample>& pairs = channelTables[static_cast<size_t>(channel)].pairs;
  if (pairs.empty()) return false;
  if (position < pairs.front().time) {
    *out = pairs.front().value;
    return true;
  }
  if (position > pairs.back().time) {
    *out = pairs.back().value;
    return true;
  }
  const auto i = static_cast<size_t>(std::max(LastSampleAtOrBefore(channel, position), 0));
  if (i + 1 < pairs.size() && interpolation != 0) {
    const float span = pairs[i + 1].time - pairs[i].time;
    const float f = span > 0.0f ? (position - pairs[i].time) / span : 0.0f;
    *out = pairs[i + 1].value * f + pairs[i].value * (1.0f - f);
  } else {
    *out = pairs[i].value;
  }
  return true;
}

bool CSequenceParameterTrack::EvaluateChannel(int32_t channel, float position, float length, float* out) {
  if (out == nullptr || channel < 0) return false;
  RefreshTables(channel, length, false);
  return LookUp(channel, position, out);
}

bool CSequenceRealTrack::EvaluateIfEnabled(int32_t channel, float position, float length, void* out) {
  if (!IsEnabled() || !HasKeys(*this)) return false;
  return EvaluateChannel(channel, position, length, static_cast<float*>(out));
}

void CSequenceRealTrack::RebuildChannel(int32_t channel, float length) {
  RebuildFromKeys<CRealTrackKey>(*this, channel, length);
}

// The area under the value curve between two times, read from the table as last built. False
// leaves out unwritten. Samples of 1 at 0 and 3 at 10, interpolated, give 12.5 from 5 to 10 (2 to
// 3 over 5 frames), and 18.5 from 5 to 12, as the last value adds 2 * 3.
bool CSequenceRealTrack::IntegrateChannel(int32_t channel, float from, float to, float* out) {
  if (out == nullptr || !IsEnabled() || !HasKeys(*this) || channel < 0) return false;
  if (static_cast<size_t>(channel) >= channelTables.size()) return false;
  const std::vector<Sample>& pairs = channelTables[static_cast<size_t>(channel)].pairs;
  if (pairs.empty()) return false;
  // An empty or backward range counts as zero time and still succeeds.
  if (to <= from) {
    *out = 0.0f;
    return true;
  }
  if (pairs.size() == 1) {
    *out = (to - from) * pairs[0].value;
    return true;
  }
  // The first value holds before the first sample and the last after the last; between samples the value is
  // linear or held, as the track interpolates.
  double sum = 0.0;
  // Covers the part ahead of the first sample, cut at to when the whole range lies there.
  if (from < pairs.front().time) sum += double(std::min(to, pairs.front().time) - from) * pairs.front().value;
  for (size_t i = 0; i + 1 < pairs.size() && pairs[i].time < to; ++i) {
    const Sample& s0 = pairs[i];
    const Sample& s1 = pairs[i + 1];
    const float a = std::max(from, s0.time);
    const float b = std::min(to, s1.time);
    // Skips segments that end before from, and also pairs at one time, whose zero span would
    // otherwise be a divisor below.
    if (!(b > a)) continue;
    if (interpolation != 0) {
      const double span = double(s1.time) - s0.time;
      const auto at = [&](float x) { return s0.value + (double(s1.value) - s0.value) * ((x - s0.time) / span); };
      // The mean of the two end values times the width is exact for a straight line.
      sum += (at(a) + at(b)) * 0.5 * (double(b) - a);
    } else {
      sum += double(s0.value) * (double(b) - a);
    }
  }
  // The max keeps a range that starts beyond the last sample from counting the time before from.
  // The total is then raised to 0 if it is negative.
  if (to > pairs.back().time) sum += (double(to) - std::max(from, pairs.back().time)) * pairs.back().value;
  *out = static_cast<float>(std::max(0.0, sum));
  return true;
}

// The channel argument is ignored: a colour is evaluated whole, from its four channels, into one
// packed value.
bool CSequenceColorTrack::EvaluateIfEnabled(int32_t, float position, float length, void* out) {
  if (out == nullptr || !IsEnabled() || !HasKeys(*this)) return false;
  float components[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // alpha, red, green, blue
  for (int32_t c = 0; c < 4; ++c) {
    // One channel without samples fails the whole colour, and out keeps what the caller put there.
    if (!EvaluateChannel(c, position, length, &components[c])) return false;
  }
  const uint32_t packed = PackColour(components[1], components[2], components[3], components[0]);
  // Here out receives the four bytes of a packed colour, not a float as the real and audio-effect
  // tracks write.
  std::memcpy(out, &packed, sizeof packed);
  return true;
}

void CSequenceColorTrack::RebuildChannel(int32_t channel, float length) {
  RebuildFromKeys<CColorTrackKey>(*this, channel, length);
}

// The plain value rules apply: a stretched hold reaches the next key's frame, and a first payload
// is lent only if it is a curve key.
void CSequenceAudioEffectTrack::RebuildChannel(int32_t channel, float length) {
  RebuildFromKeys<CAudioEffectTrackKey>(*this, channel, length);
}

}  // namespace zt
