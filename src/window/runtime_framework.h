// The runtime's own framework: what its start decides (the flags, the back end, the sizes), the game window,
// the window's part of each frame and the quit flag. The program's frame driver (app) calls these in the
// frame's order between its calls into the graphics device, input, audio and the debug overlay, which sit
// above this layer and ask it only through the queries below.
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


// Set when the program registers the runtime framework during builtin registration. Until then the program
// starts no framework and runs bare steps.
void MarkFrameworkRegistered();
bool IsFrameworkRegistered();

// The framework's own part of the start: the flags, the back end chosen, the options' log line, then (with
// rendering) the game window at the game's size, fitted to its monitor. A window the desktop refuses ends
// the start with the reason (a std::runtime_error).
void FrameworkStart(int32_t width, int32_t height, const PlatformSettings& settings);
// Lets the window go; the renderer's shutdown before it is the program's.
void ReleaseFrameworkWindow();

// The window's part of a frame, after the input frame began: the window's events, and without an input
// pump every queued event onto the raw event list. Nothing without rendering.
void DispatchFrameworkWindowEvents();
void DrainPlatformEventsToRawList();
// Without rendering, SIGINT or SIGTERM ends the loop after this frame, as closing the window does.
void DispatchQuitSignals();

// The quit flag: set by a window close; the frame loop ends after the frame that saw it.
bool IsQuitRequested();
void RequestQuit();

// What the framework start decided.
bool IsHeadless();
bool IsRenderingDisabled();
// A back end was named with --prefer-render-backend: a headless run then draws off-screen on it.
bool HasPreferredRenderBackend();
bool IsAudioDisabled();
// The back end and power the start chose (Null for a headless run without a named back end), and whether
// the adapter's details are logged.
struct FrameworkDeviceChoice {
  RenderBackend backend = RenderBackend::Null;
  RenderPower power = RenderPower::Undefined;
  bool dump_adapter_info = false;
};
FrameworkDeviceChoice GetFrameworkDeviceChoice();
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
