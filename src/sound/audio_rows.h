// The bodies of the audio builtins that live outside audio_builtins.cpp, which holds the one table of the
// audio family's rows in registration order. Private to sound/.
#pragma once

#include <cstdint>
#include <optional>

#include "archive/resource.h"
#include "core/conversions.h"
#include "core/ztval.h"
#include "script/forward.h"

namespace zt {

class QXObjectBase;
class QXString;

namespace audio_rows {

// A raw id word: a resource reference (or its wrapper) gives its index; anything else converts with
// ValueToInt64, low 32 bits used.
inline int32_t RawId(ztval v) {
  // Tried first, because a reference must give its index and not go through the numeric
  // conversion. The kind of resource is not checked here, so a row that needs one particular kind
  // has to check that itself.
  if (const ZTResource* resource = ValueToResource(v)) return resource->index();
  // The casts keep the low 32 bits, and bit 31 becomes the sign: a converted 4294967301 gives 5,
  // 4294967295 gives -1, and -1 stays -1. Distinct large numbers can therefore give the same id.
  return static_cast<int32_t>(static_cast<uint64_t>(ValueToInt64(v)));
}

// ---- Buffer sounds, play queues and streams
double audio_create_buffer_sound(ztval buffer, int32_t format, int32_t rate, int32_t offset, int32_t length,
                                 int32_t channels);
double audio_free_buffer_sound(ztval id);
double audio_create_play_queue(int32_t format, int32_t rate, int32_t channels);
double audio_free_play_queue(ztval queue);
double audio_queue_sound(ztval queue, ztval buffer, int32_t offset, int32_t length);
double audio_create_stream(QXString* filename);
double audio_destroy_stream(ztval id);

// ---- Recording
double audio_get_recorder_count();
ztval audio_get_recorder_info(ztval device);
double audio_start_recording(ztval device);
double audio_stop_recording(ztval handle);

// ---- Sync groups
double audio_create_sync_group(bool looping);
void audio_destroy_sync_group(ztval group);
double audio_play_in_sync_group(ztval group, ztval sound);
void audio_start_sync_group(ztval group);
void audio_stop_sync_group(ztval group);
void audio_pause_sync_group(ztval group);
void audio_resume_sync_group(ztval group);
double audio_sync_group_get_track_pos(ztval group);
bool audio_sync_group_is_playing(ztval group);
bool audio_sync_group_is_paused(ztval group);
void audio_sync_group_debug(ztval group);

// ---- Emitters and the listener
double audio_emitter_create();
void audio_emitter_free(ztval emitter);
bool audio_emitter_exists(ztval emitter);
void audio_emitter_position(ztval emitter, double x, double y, double z);
void audio_emitter_velocity(ztval emitter, double vx, double vy, double vz);
ztval audio_emitter_gain(int32_t argc, const ztval* argv);
void audio_emitter_pitch(ztval emitter, double pitch);
void audio_emitter_falloff(ztval emitter, double falloff_ref, double falloff_max, double falloff_factor);
double audio_emitter_get_gain(ztval emitter);
double audio_emitter_get_pitch(ztval emitter);
// Axis is fixed at compile time, so each row names its own instantiation. As only the declaration
// is visible here, the source file with the body must explicitly instantiate every Axis that other
// files use.
template <int Axis>
double audio_emitter_get_position(ztval emitter);
template <int Axis>
double audio_emitter_get_velocity(ztval emitter);
double audio_emitter_get_listener_mask(ztval emitter);
void audio_emitter_set_listener_mask(ztval emitter, int32_t mask);
void audio_listener_position(double x, double y, double z);
void audio_listener_velocity(double vx, double vy, double vz);
void audio_listener_orientation(double lookat_x, double lookat_y, double lookat_z, double up_x, double up_y,
                                double up_z);
void audio_listener_set_position(ztval listener, double x, double y, double z);
void audio_listener_set_velocity(ztval listener, double vx, double vy, double vz);
void audio_listener_set_orientation(ztval listener, double lookat_x, double lookat_y, double lookat_z,
                                    double up_x, double up_y, double up_z);
ztval audio_listener_get_data(ztval listener);
ztval audio_get_listener_info(ztval listener);
double audio_get_listener_mask();
void audio_set_listener_mask(int32_t mask);
double audio_get_listener_count();
void audio_falloff_set_model(int32_t model);

// ---- Buses and effects
ztval audio_bus_main_get(This self);
ztval audio_bus_create(int32_t argc, const ztval* argv);
// An empty optional and a present null pointer are different states, so the body has to tell them
// apart before it uses the object.
ztval audio_effect_create(int32_t type, std::optional<QXObjectBase*> params);
void audio_emitter_bus(int32_t emitter, QXObjectBase* bus);
ztval audio_emitter_get_bus(int32_t emitter);
ztval audio_bus_get_emitters(QXObjectBase* bus);
void audio_bus_clear_emitters(QXObjectBase* bus);

}  // namespace audio_rows
}  // namespace zt
