// The listener record and its copies into the context.
#include "audio_engine/listener.h"

#include <algorithm>

#include "audio_engine/conventions.h"
#include "audio_engine/engine.h"

namespace zt {
// The record is written before the context is checked, so a gain set while there is no context is
// still remembered. Update does not copy the gain.
void AudioListener::SetGain(AudioEngine* engine, float value) {
  gain = value;
  if (!engine || !engine->context) return;
  engine->context->SetListenerGain(value);
  CheckALError(engine->hooks, "Setting listener gain", __FILE__, "SetGain", __LINE__);
}

// Each part is copied under its own hold of the context mutex, so a mix pass may meet the new
// position with the old velocity. The two orientation vectors share one hold and are never seen
// half updated.
void AudioListener::Update(AudioEngine* engine) {
  if (!engine || !engine->context) return;
  ALCcontext_struct& context = *engine->context;
  {
    HostLock lock(engine->hooks, context.mutex);
    std::copy_n(position, 3, context.listener_position);
  }
  CheckALError(engine->hooks, "Setting listener position", __FILE__, "Update", __LINE__);
  {
    HostLock lock(engine->hooks, context.mutex);
    std::copy_n(velocity, 3, context.listener_velocity);
  }
  CheckALError(engine->hooks, "Setting listener velocity", __FILE__, "Update", __LINE__);
  {
    HostLock lock(engine->hooks, context.mutex);
    std::copy_n(at, 3, context.listener_at);
    std::copy_n(up, 3, context.listener_up);
  }
  CheckALError(engine->hooks, "Setting listener orientation", __FILE__, "Update", __LINE__);
}

// Touches only the record; the context keeps its old values until the next Update.
void AudioListener::Reset() {
  std::fill_n(position, 3, 0.0f);
  at[0] = 0, at[1] = 0, at[2] = 1;
  up[0] = 0, up[1] = 1, up[2] = 0;
  changed = true;
}

}  // namespace zt
