// The script layer's world: what it keeps for one runtime whether or not a VM runs (the game's flow and
// values, the debug overlay's settings, the hooks higher layers fill in, the benchmark clocks). What lives
// only as long as one VM is in ScriptVMState (script/script_vm_state.h).
#pragma once

#include <cstdint>
#include <optional>

#include "core/runtime.h"
#include "script/benchmark_suite.h"
#include "script/overlay_settings.h"
#include "script/script.h"

namespace zt {

struct GameValues {
  int32_t score = 0;
  int32_t lives = 0;
  double health = 0.0;
};

struct ScriptWorld : World {
  static constexpr WorldSlot kSlot = WorldSlot::Script;

  // Written by scripts and the program's start-up, read by the room flow and the debug overlay.
  PendingRoomChange pending_room_change;
  bool frame_loop_active = false;
  DebugOverlaySettings overlay;
  GameValues game;
  // Filled by the game-object layer and the archive when they register; null without them.
  InstanceTargetSource instance_targets = nullptr;
  ScriptWrapperSource script_wrappers = nullptr;
  GamepadSlotDeviceSource gamepad_slot_device = nullptr;
  // The benchmark harness's clocks, and the processor facts once read.
  BenchmarkClocks benchmark_clocks{MonotonicSeconds, GetThreadCpuSeconds};
  std::optional<ProcessorInfo> processor;
  // Whether a native debugger is attached, and when that was last read (steady-clock ticks).
  bool debugger_checked = false;
  bool debugger_attached = false;
  int64_t debugger_checked_at = 0;
};

}  // namespace zt
