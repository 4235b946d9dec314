// The bodies of the audio builtins that live outside audio_builtins.cpp, which holds the one table of the
// audio family's rows in registration order. Private to audio_script/.
#pragma once

#include <cstdint>
#include <optional>

#include "archive/resource.h"
#include "core/conversions.h"
#include "core/ztval.h"
#include "script/binding.h"

namespace zt {

class QXObjectBase;
class QXString;

// An id argument of the audio builtins (a sound asset or instance, an audio group, an emitter, a listener,
// a buffer, a queue, a stream, a sync group or a recording), read by RawId. Ids are the audio family's raw
// words: their conversion failures are the converter's own errors, never ones that name the argument.
struct AssetId {
  int32_t value;
};
// An id the builtin reads with RawId32.
struct AssetId32 {
  int32_t value;
};

namespace audio_rows {

// A raw id word: a resource reference (or its wrapper) gives its index; anything else converts with
// ValueToInt64, low 32 bits used.
inline int32_t RawId(ztval v) {
  if (const ZTResource* resource = ValueToResource(v)) return resource->index();
  return static_cast<int32_t>(static_cast<uint64_t>(ValueToInt64(v)));
}
// The same with ValueToInt32, for the builtins whose ids are int32.
inline int32_t RawId32(ztval v) {
  if (const ZTResource* resource = ValueToResource(v)) return resource->index();
  return ValueToInt32(v);
}

}  // namespace audio_rows

template <>
struct ArgTo<AssetId> {
  static constexpr bool kOwnErrors = true;
  static AssetId Convert(ztval v) { return AssetId{audio_rows::RawId(v)}; }
};
template <>
struct ArgTo<AssetId32> {
  static constexpr bool kOwnErrors = true;
  static AssetId32 Convert(ztval v) { return AssetId32{audio_rows::RawId32(v)}; }
};

namespace audio_rows {

// ---- Buffer sounds, play queues and streams
double audio_create_buffer_sound(AssetId buffer, int32_t format, int32_t rate, int32_t offset, int32_t length,
                                 int32_t channels);
double audio_free_buffer_sound(AssetId id);
double audio_create_play_queue(int32_t format, int32_t rate, int32_t channels);
double audio_free_play_queue(AssetId queue);
double audio_queue_sound(AssetId queue, AssetId buffer, int32_t offset, int32_t length);
double audio_create_stream(QXString* filename);
double audio_destroy_stream(AssetId id);

// ---- Recording
double audio_get_recorder_count();
ztval audio_get_recorder_info(AssetId device);
double audio_start_recording(AssetId device);
double audio_stop_recording(AssetId handle);

// ---- Sync groups
double audio_create_sync_group(bool looping);
void audio_destroy_sync_group(AssetId group);
double audio_play_in_sync_group(ztval group, ztval sound);
void audio_start_sync_group(AssetId group);
void audio_stop_sync_group(AssetId group);
void audio_pause_sync_group(AssetId group);
void audio_resume_sync_group(AssetId group);
double audio_sync_group_get_track_pos(AssetId group);
bool audio_sync_group_is_playing(AssetId group);
bool audio_sync_group_is_paused(AssetId group);
void audio_sync_group_debug(ztval group);

// ---- Emitters and the listener
double audio_emitter_create();
void audio_emitter_free(AssetId emitter);
bool audio_emitter_exists(AssetId emitter);
void audio_emitter_position(AssetId emitter, double x, double y, double z);
void audio_emitter_velocity(AssetId emitter, double vx, double vy, double vz);
ztval audio_emitter_gain(int32_t argc, const ztval* argv);
void audio_emitter_pitch(AssetId emitter, double pitch);
void audio_emitter_falloff(AssetId emitter, double falloff_ref, double falloff_max, double falloff_factor);
double audio_emitter_get_gain(AssetId emitter);
double audio_emitter_get_pitch(AssetId emitter);
template <int Axis>
double audio_emitter_get_position(AssetId emitter);
template <int Axis>
double audio_emitter_get_velocity(AssetId emitter);
double audio_emitter_get_listener_mask(AssetId emitter);
void audio_emitter_set_listener_mask(AssetId emitter, int32_t mask);
void audio_listener_position(double x, double y, double z);
void audio_listener_velocity(double vx, double vy, double vz);
void audio_listener_orientation(double lookat_x, double lookat_y, double lookat_z, double up_x, double up_y,
                                double up_z);
void audio_listener_set_position(AssetId listener, double x, double y, double z);
void audio_listener_set_velocity(AssetId listener, double vx, double vy, double vz);
void audio_listener_set_orientation(AssetId listener, double lookat_x, double lookat_y, double lookat_z,
                                    double up_x, double up_y, double up_z);
ztval audio_listener_get_data(AssetId listener);
ztval audio_get_listener_info(AssetId listener);
double audio_get_listener_mask();
void audio_set_listener_mask(int32_t mask);
double audio_get_listener_count();
void audio_falloff_set_model(int32_t model);

// ---- Buses and effects
ztval audio_bus_main_get(This self);
ztval audio_bus_create(int32_t argc, const ztval* argv);
ztval audio_effect_create(int32_t type, std::optional<QXObjectBase*> params);
void audio_emitter_bus(int32_t emitter, QXObjectBase* bus);
ztval audio_emitter_get_bus(int32_t emitter);
ztval audio_bus_get_emitters(QXObjectBase* bus);
void audio_bus_clear_emitters(QXObjectBase* bus);

}  // namespace audio_rows
}  // namespace zt
