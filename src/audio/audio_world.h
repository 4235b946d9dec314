// Everything the audio engine keeps for one runtime: the host hooks, the last-error text, the id counters
// and the engine object.
#pragma once

#include <memory>

#include "audio/engine.h"
#include "audio/hooks.h"
#include "core/runtime.h"

namespace zt {

struct AudioWorld : World {
  static constexpr WorldSlot kSlot = WorldSlot::Audio;
  AudioWorld();
  ~AudioWorld() override;

  HostHooks hooks;
  char last_error[1024] = {};
  AudioIdCounters counters;
  std::unique_ptr<AudioEngine> engine;
};

AudioWorld& GetAudioWorld();
// The engine object, or null when none runs.
AudioEngine* GetAudioEngine();
// Makes the engine object over the installed hooks (replacing one that runs) and ends it.
AudioEngine& StartAudioEngine(SteadyClockFn clock = SteadyClockNow);
void StopAudioEngine();

}  // namespace zt
