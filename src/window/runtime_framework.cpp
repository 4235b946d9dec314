// The runtime framework: its start (the flags, the back end and the window), the window's part of a frame
// and what the start decided.
#include "window/runtime_framework.h"

#include <stdexcept>
#include <string_view>
#include <utility>
#include <variant>

#include "core/log.h"
#include "timing/game_timer.h"
#include "hooks/platform_events.h"
#include "window/window_world.h"

namespace zt {
namespace {

// The flags, the device choice, the window and the quit flag live in the window world, so the
// functions below share them through this reference rather than through variables of this file.
FrameworkState& State() { return GetWindowWorld().framework; }

// Callback for DrainPlatformEventsToRawList. The event is a local that ends with the call and only
// carries the native pointer on, so a listener must not keep the event's address.
void RaiseRawEvent(const void* native) {
  PlatformEvent event;
  event.native = native;
  GetPlatformEvents().raw.Run(event);
}

// The window's size cut to the usable client area of its monitor; with aspect keeping the other side
// shrinks by the same factor. Unchanged when the monitor cannot be read.
platform::WindowSize FitWindowToMonitor(const platform::PlatformWindow& window, bool keep_aspect) {
  platform::WindowSize size = window.GetSize();
  const platform::MonitorRects monitor = platform::GetWindowMonitorRects(window);
  // Widened to 64 bits before subtracting, so that extreme monitor coordinates cannot overflow;
  // the products below need the same width.
  const int64_t usable_width = int64_t{monitor.usable_right} - monitor.usable_left;
  const int64_t usable_height = int64_t{monitor.usable_bottom} - monitor.usable_top;
  if (usable_width <= 0 || usable_height <= 0) return size;
  if (size.width > usable_width) {
    // The other side is scaled first, because the ratio needs the width before it is cut. With
    // aspect kept, 2560x1440 on a usable 1920x1040 becomes 1920x1080 here.
    if (keep_aspect) size.height = static_cast<int32_t>(int64_t{size.height} * usable_width / size.width);
    size.width = static_cast<int32_t>(usable_width);
  }
  // Tests the height the width step may already have reduced. Continuing the example, 1080 exceeds
  // 1040, so the width becomes 1920 * 1040 / 1080 = 1848, rounded down, and the result is
  // 1848x1040. Without aspect it would be 1920x1040.
  if (size.height > usable_height) {
    if (keep_aspect) size.width = static_cast<int32_t>(int64_t{size.width} * usable_height / size.height);
    size.height = static_cast<int32_t>(usable_height);
  }
  return size;
}

}  // namespace

RenderBackend ParseRenderBackend(const std::string& text) {
  constexpr std::pair<std::string_view, RenderBackend> kBackends[] = {
      {"null", RenderBackend::Null},     {"webgpu", RenderBackend::WebGPU}, {"d3d11", RenderBackend::D3D11},
      {"d3d12", RenderBackend::D3D12},   {"metal", RenderBackend::Metal},   {"vulkan", RenderBackend::Vulkan},
      {"opengl", RenderBackend::OpenGL}, {"opengles", RenderBackend::OpenGLES},
  };
  for (const auto& [name, backend] : kBackends) {
    // The match is exact and case-sensitive: "vulkan" is found, "Vulkan" ends as Undefined.
    if (text == name) return backend;
  }
  return RenderBackend::Undefined;
}

RenderPower ParseRenderBackendPower(const std::string& text) {
  if (text.empty() || text == "high-perf") return RenderPower::HighPerformance;
  if (text == "low-power") return RenderPower::LowPower;
  return RenderPower::Undefined;
}

FrameworkOptions& GetFrameworkOptions() { return GetWindowWorld().framework_options; }

void MarkFrameworkRegistered() { State().registered = true; }

bool IsFrameworkRegistered() { return State().registered; }

void FrameworkStart(int32_t width, int32_t height, const PlatformSettings& settings) {
  FrameworkState& state = State();
  const FrameworkOptions& options = GetFrameworkOptions();
  const PlatformFlags flags = settings.platform_flags;
  // Or-ed in, so levels already recorded in the state stay set.
  state.anti_alias_levels |= 4;
  state.headless = (flags & kPlatformHeadless) != 0;
  state.no_rendering = (flags & kPlatformNoRendering) != 0;
  // Records that a text was given, not that it was recognised: an unknown name sets this too,
  // while the parsed back end is Undefined.
  state.preferred_backend = !settings.preferred_render_backend.empty();
  state.no_audio = (flags & kPlatformNoAudio) != 0;

  FrameworkDeviceChoice& device = state.device;
  // Back to the defaults first: the headless branch below only logs and relies on the Null back
  // end set here.
  device = FrameworkDeviceChoice{};
  device.dump_adapter_info = (flags & kPlatformDumpAdapterInfo) != 0;
  if (state.headless && settings.preferred_render_backend.empty()) {
    log::GetDefaultLogger()->Log(log::Level::Verbose, "Headless run requested, using Null rendering API\n");
  } else {
    // A headless run with an explicit back end draws on it, into an off-screen swap-chain target.
    device.backend = ParseRenderBackend(settings.preferred_render_backend);
    device.power = ParseRenderBackendPower(settings.preferred_render_backend_power);
  }
  // What the archive's options gave the framework and the frame pacing.
  const GameTimer* timer = GetGameTimer();
  log::GetDefaultLogger()->Log(log::Level::Info, "Framework start: \"{}\", {} frames per second, sleep margin {} ms\n",
                               options.display_name, timer ? timer->target_rate() : 0.0, GetSleepMargin());
  // Leaves before any window exists, so the window and both sizes in the state stay as they were.
  // DispatchQuitSignals later polls for the signals watched from here.
  if (state.no_rendering) {
    platform::WatchQuitSignals();
    return;
  }

  // A window the desktop refuses ends the start with the reason (CreatePlatformWindow throws).
  platform::WindowDescription description;
  description.width = width;
  description.height = height;
  description.caption = options.display_name;
  description.fullscreen = options.fullscreen;
  description.borderless = options.borderless;
  description.stay_on_top = options.stay_on_top;
  description.sizeable = options.sizeable;
  description.offscreen = state.headless;
  state.window = platform::CreatePlatformWindow(description);
  platform::PlatformWindow& window = *state.window;
  // Read back from the window instead of taken from the arguments; this is the size
  // GetRequestedGameSize reports.
  const platform::WindowSize first = window.GetSize();
  const platform::WindowSize fitted = FitWindowToMonitor(window, options.keep_aspect);
  window.SetSize(fitted.width, fitted.height);
  // Only a windowed game whose size the fitting changed is moved; otherwise the window keeps the
  // position it was created with.
  if (!window.IsFullscreen() && (fitted.width != first.width || fitted.height != first.height)) window.Centre();

  state.window_size = fitted;
  state.requested_size = first;
}

void ReleaseFrameworkWindow() { State().window.reset(); }

void DispatchFrameworkWindowEvents() {
  if (State().window) DispatchWindowEvent(*State().window);
}

void DrainPlatformEventsToRawList() { platform::DrainEventQueue(RaiseRawEvent); }

// Raises the close event without setting the quit flag itself, so the loop ends only if a
// window_close listener calls RequestQuit.
void DispatchQuitSignals() {
  if (!platform::TakeQuitRequest()) return;
  WindowCloseEvent close;
  GetPlatformEvents().window_close.Run(close);
}

bool IsQuitRequested() { return State().quit; }
void RequestQuit() { State().quit = true; }

bool IsHeadless() { return State().headless; }
bool IsRenderingDisabled() { return State().no_rendering; }
bool HasPreferredRenderBackend() { return State().preferred_backend; }
bool IsAudioDisabled() { return State().no_audio; }
FrameworkDeviceChoice GetFrameworkDeviceChoice() { return State().device; }
uint32_t GetSupportedAntiAliasLevels() { return State().anti_alias_levels; }
platform::WindowSize GetWindowSizeAtStart() { return State().window_size; }
platform::WindowSize GetRequestedGameSize() { return State().requested_size; }

// The state keeps ownership. The pointer dangles once the window is released, replaced or reset,
// so fetch it again rather than store it.
platform::PlatformWindow* GetPlatformWindowOrNull() { return State().window.get(); }

void SetPlatformWindowForTests(std::unique_ptr<platform::PlatformWindow> window) {
  State().window = std::move(window);
}

// Assigning a fresh state also destroys the window it owned. The framework options sit beside this
// state in the window world and keep their values.
void ResetRuntimeFramework() { State() = FrameworkState{}; }

}  // namespace zt
