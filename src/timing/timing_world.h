// The timing's state in the runtime: the scope profiler, the clocks and the game timer, the time-source
// roots and the dates' time zone. Private to timing/; other subsystems reach parts of it through the
// accessors of the public headers.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "core/runtime.h"
#include "hooks/hook_lists.h"
#include "platform/clock.h"
#include "timing/date_values.h"
#include "timing/game_timer.h"
#include "timing/profiler.h"
#include "timing/time_sources.h"

namespace zt {

// The three time-source roots own their trees; the index map owns nothing. Made by the start hook, freed by
// the shutdown hook, or with the runtime when a run ends without one (an exit from inside a step).
struct TimeSourceRoots {
  TimeSourceRoots() = default;
  TimeSourceRoots(const TimeSourceRoots&) = delete;
  TimeSourceRoots& operator=(const TimeSourceRoots&) = delete;
  ~TimeSourceRoots() { Destroy(); }
  // The three roots with their trees, then the index map.
  void Destroy();

  CTimeSource* global = nullptr;
  CStatefulTimeSource* game = nullptr;
  CTimeSource* call_later = nullptr;
  std::unordered_map<uint32_t, CTimeSource*>* index_map = nullptr;
  uint32_t next_index = 0;
};

// The clocks: the global one started by InitTiming, and the game timer on a clock of its own.
struct TimingState {
  PlatformClock global_clock;
  bool started = false;
  std::unique_ptr<PlatformTimerClock> timer_clock;
  std::unique_ptr<GameTimer> timer;
  // Set from the main thread by display and scheduler settings; atomic so any thread may read it.
  std::atomic<int32_t> sleep_margin_ms{0};
};

// Members are destroyed in the reverse of this order: the game timer, which reports to the profiler, goes
// before it.
struct TimingWorld : World {
  static constexpr WorldSlot kSlot = WorldSlot::Timing;
  TimingWorld();

  // The scope profiler of the runtime: every layer above may open scopes.
  Profiler profiler;
  // The time-source roots live from start-up to shutdown.
  HookNode create_time_sources_hook;
  HookNode destroy_time_sources_hook;
  TimeSourceRoots time_sources;
  TimeZoneMode time_zone_mode = TimeZoneMode::Local;
  TimingState timing;
};

inline TimingWorld& GetTimingWorld() { return GetWorld<TimingWorld>(); }

}  // namespace zt
