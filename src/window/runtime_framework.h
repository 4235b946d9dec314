// The runtime's own framework: the window, the halves of a frame around the game step, and the calls into
// the graphics device, input, audio and debug overlay. Those subsystems plug in through FrameworkServices; a
// service left empty is skipped, so a frame runs (and the loop ends) before they exist. The program's frame
// loop (app) calls the halves in the frame's order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform_window.h"
#include "window/framework.h"

namespace zt {

// Graphics back ends and power preferences, numbered as the device API numbers them.
enum class RenderBackend : int32_t {
  Undefined = 0, Null = 1, WebGPU = 2, D3D11 = 3, D3D12 = 4, Metal = 5, Vulkan = 6, OpenGL = 7, OpenGLES = 8
};
enum class RenderPower : int32_t { Undefined = 0, LowPower = 1, HighPerformance = 2 };
RenderBackend ParseRenderBackend(const std::string& text);   // "" and unknown texts: Undefined
RenderPower ParseRenderBackendPower(const std::string& text);  // "" and "high-perf": HighPerformance

// The settings the "ZT.Framework" archive component gives the framework; defaults until it is read.
struct FrameworkOptions {
  std::string display_name = "Made in Tessalune";  // the window caption
  bool fullscreen = false;
  bool borderless = false;
  bool stay_on_top = false;
  bool sizeable = true;
  bool show_cursor = true;
  bool keep_aspect = false;  // fitting the window to the monitor scales both sides alike
  // Kept for the renderer and 2D drawing: linear filtering in the default sampler state, the first draw
  // colour and the window clear colour, as stored.
  bool interpolate_pixels = false;
  uint32_t draw_colour = 0xFFFFFF;
  uint32_t window_colour = 0;
  // Stored with the settings; nothing reads them.
  bool screen_key = false;
  int32_t version[4] = {0, 0, 0, 0};  // major, minor, build, revision
};
FrameworkOptions& GetFrameworkOptions();

// Calls into subsystems built above the shell.
struct FrameworkServices {
  // Graphics device and renderer. The window stays the framework's; the renderer draws into it.
  void (*create_gpu_device)(RenderBackend backend, RenderPower power, bool dump_adapter_info) = nullptr;
  void (*init_surface)(platform::PlatformWindow& window, const platform::PlatformWindowSource& source,
                       platform::WindowSize window_size, platform::WindowSize game_size) = nullptr;
  // First half of the frame's end, before platform events: frame callbacks, texture loads, present, window
  // resizes. Returns whether the debug overlay draws this frame.
  bool (*finish_frame)() = nullptr;
  // Second half, after platform events: the overlay frame and the next swap-chain texture.
  void (*begin_next_frame)(bool draw_overlay) = nullptr;
  // Draws the application surface and the overlay, and submits; the frame's end-of-frame work runs after it,
  // then device_tick.
  void (*render_draw_data)(bool draw_overlay) = nullptr;
  void (*device_tick)() = nullptr;
  void (*render_shutdown)() = nullptr;

  // 2D drawing.
  void (*set_circle_precision)(int32_t segments) = nullptr;

  // Input: the back end's start, the cursor, and the per-frame pump of every platform event (with discard
  // set, events are dropped). Without a pump the queue is still drained onto the raw event signal.
  void (*init_input)() = nullptr;
  void (*set_cursor)(int32_t cursor) = nullptr;
  void (*pump_events)(bool discard) = nullptr;

  // Debug overlay: its context, event handlers and graphics back end.
  void (*start_debug_overlay)() = nullptr;

  // Audio: the audio system's start, run among the framework-start hooks.
  void (*start_audio)() = nullptr;
};
FrameworkServices& GetFrameworkServices();

// Registers the runtime framework during builtin registration, with the audio start among the
// framework-start hooks. Until it has run, the program starts no framework and runs bare steps.
void RegisterRuntimeFramework();
bool IsFrameworkRegistered();

// The window, the device, the overlay and input, at the game's size; the renderer's shutdown and the window.
void FrameworkStart(int32_t width, int32_t height, const PlatformSettings& settings);
void FrameworkShutdown();

// A frame is EndFrame, the game step, RenderDrawData, the end-of-frame work, TickDevice. Without rendering the
// last three of the framework's own do nothing.
bool EndFrame();  // returns whether the overlay draws
void RenderDrawData(bool draw_overlay);
void TickDevice();

// The quit flag: set by a window close; the frame loop ends after the frame that saw it.
bool IsQuitRequested();
void RequestQuit();

// What the framework start decided.
bool IsHeadless();
bool IsRenderingDisabled();
// A back end was named with --prefer-render-backend: a headless run then draws off-screen on it.
bool HasPreferredRenderBackend();
bool IsAudioDisabled();
uint32_t GetSupportedAntiAliasLevels();  // bit set: 2, 4, 8
platform::WindowSize GetWindowSizeAtStart();  // after fitting to the monitor
platform::WindowSize GetRequestedGameSize();

// The game window; none with --norendering or before the framework start.
platform::PlatformWindow* GetPlatformWindowOrNull();

// Forgets the registration, the window, the flags and the quit request (tests).
void ResetRuntimeFramework();
// Makes a window of the test's own the game window (tests).
void SetPlatformWindowForTests(std::unique_ptr<platform::PlatformWindow> window);

}  // namespace zt
