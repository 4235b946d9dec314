// The frame driver: the framework's start, the frame and the framework's shutdown, calling the systems down
// in the frame's order (the window and the platform events of the framework, the device, drawing, input,
// the debug overlay and audio).
#include <cstdint>
#include <string>

#include "app/app_world.h"
#include "app/program.h"
#include "audio_script/audio_script.h"
#include "core/gc_heap.h"
#include "core/script_errors.h"
#include "debugger/debugger.h"
#include "draw/draw.h"
#include "gfx/gfx.h"
#include "input/input.h"
#include "script/script.h"
#include "hooks/hook_lists.h"
#include "hooks/platform_events.h"
#include "jobs/job_manager.h"
#include "timing/game_timer.h"
#include "timing/time_sources.h"
#include "window/runtime_framework.h"

namespace zt {
namespace {

// Among the framework-start hooks, where registration put it. A hook left on the list by a registration
// that was reset since (a test's runtime) does nothing.
void StartAudioAmongStartHooks() {
  if (!IsFrameworkRegistered() || Traced("start_audio")) return;
  StartAudio();
}

// The game's end shuts the framework down before the run ends, as the end of the frame loop does.
void ShutDownAtGameOver() {
  if (IsFrameworkRegistered()) FrameworkShutdown();
}

}  // namespace

void RegisterRuntimeFramework() {
  HookLists& hooks = GetHookLists();
  if (!hooks.framework_start.Contains(StartAudioAmongStartHooks)) {
    hooks.framework_start.Append(StartAudioAmongStartHooks);
  }
  if (!hooks.game_over.Contains(ShutDownAtGameOver)) hooks.game_over.Append(ShutDownAtGameOver);
  MarkFrameworkRegistered();
}

void StartFramework(int32_t width, int32_t height, const PlatformSettings& settings) {
  FrameworkStart(width, height, settings);
  if (IsRenderingDisabled()) return;
  // The cursor and the circle precision are plain state of input and drawing: set traced or not.
  if (!GetFrameworkOptions().show_cursor) {
    TraceStep("set_cursor -1");
    CursorRequest() = -1;
  }
  TraceStep("set_circle_precision 24");
  SetCirclePrecision(24);
  const FrameworkDeviceChoice device = GetFrameworkDeviceChoice();
  if (Traced([&] {
        return "create_gpu_device " + std::to_string(static_cast<int>(device.backend)) + " " +
               std::to_string(static_cast<int>(device.power)) + (device.dump_adapter_info ? " dump" : "");
      })) {
    if (GetProgramTrace().device_script_failure) throw ZTScriptException();
  } else {
    CreateFrameworkDevice();
  }
  if (!Traced("init_surface")) CreateFrameworkSurface();
  if (!Traced("start_debug_overlay")) StartDebugOverlay();
  if (!Traced("init_input")) native::InitInputSubsystem();
}

void FrameworkShutdown() {
  if (!IsRenderingDisabled() && !Traced("render_shutdown")) ShutdownRenderer();
  ReleaseFrameworkWindow();
}

bool EndFrame() {
  bool draw_overlay = false;
  if (Traced("finish_frame")) {
    draw_overlay = GetProgramTrace().overlay_draws;
  } else {
    draw_overlay = Render_EndFrame();
  }
  // Without rendering there is no window and no queue, but the input frame still begins and ends, so that
  // input fed in by other means lasts one frame.
  const bool rendering = !IsRenderingDisabled();
  PlatformEventSignals& signals = GetPlatformEvents();
  signals.input_frame_start.Run();
  if (rendering) {
    DispatchFrameworkWindowEvents();
    // Traced, the pump's place drains the queue onto the raw event list, as a frame without input does.
    if (IsTracing()) {
      DrainPlatformEventsToRawList();
    } else {
      PumpFrameEvents();
    }
  }
  signals.input_frame_end.Run();
  if (!rendering) {
    DispatchQuitSignals();
    return draw_overlay;
  }
  if (!Traced(draw_overlay ? "begin_next_frame overlay" : "begin_next_frame")) Render_BeginNextFrame(draw_overlay);
  return draw_overlay;
}

void RenderDrawData(bool draw_overlay) {
  if (IsRenderingDisabled()) return;
  if (!Traced(draw_overlay ? "render_draw_data overlay" : "render_draw_data")) Render_RenderDrawData(draw_overlay);
}

void TickDevice() {
  if (!IsRenderingDisabled() && !Traced("device_tick")) Render_EndOfFrameTick();
}

void DoStep() {
  BeginProfilerScope("DoStep");
  GameTimer* timer = GetGameTimer();  // made by CoreInit, before any step
  if (timer) timer->Tick();
  const int64_t delta = timer ? timer->GetDelta() : 0;
  TraceStep("advance_time_sources");
  AdvanceTimeSourceRoots(delta);
  JobManager* jobs = JobManager::Get();
  const int64_t budget = jobs ? jobs->RunInlineJobs(delta) : delta;
  TraceStep("service_debugger");
  ServiceDebugger();
  // The time since the last wait ended, the step's work above included, counts against the frame period.
  if (timer) timer->WaitForFrame();
  if (IsTracing()) GetProgramTrace().time_source_budget = budget;
  TraceStep("time_source_step");
  TimeSourceStep(budget);
  GetHookLists().step_callbacks.Run();
  GetHookLists().step.Run();
  EndProfilerScope();
  EndProfilerFrame((GetAppWorld().launch_flags & kLaunchProfilingConsole) != 0);
}

void RunFrame() {
  const bool draw_overlay = EndFrame();
  DoStep();
  RenderDrawData(draw_overlay);
  EndOfFrame();
  TickDevice();
}

void RunFrameLoop(bool no_loop) {
  if (no_loop) {
    RunFrame();
  } else {
    while (!IsQuitRequested()) RunFrame();
  }
  FrameworkShutdown();
}

void EndOfFrame() {
  RunDeferredInstanceDeletes();
  TraceStep("run_frame_gc");
  RunFrameGC();
  RunDeferredInstanceDeletes();
  RunResourceReleases();
}

}  // namespace zt
