// The framework slot: the one set of start, loop and shutdown callbacks that owns the window, the device
// and the frame loop. Without a framework, start-up skips the start and the main loop runs bare steps.
#pragma once

#include <cstdint>
#include <string>

namespace zt {

// Bits of PlatformSettings::platform_flags.
using PlatformFlags = uint32_t;
inline constexpr PlatformFlags kPlatformHeadless = 0x1;
inline constexpr PlatformFlags kPlatformNoRendering = 0x2;
inline constexpr PlatformFlags kPlatformNoAudio = 0x4;
inline constexpr PlatformFlags kPlatformDumpAdapterInfo = 0x8;

// The platform part of the launch settings, handed unchanged to the framework start.
struct PlatformSettings {
  PlatformFlags platform_flags = 0;
  std::string preferred_render_backend;
  std::string preferred_render_backend_power;
  std::string sdl_version;  // kept; nothing reads it
};

using StepFunction = void (*)();

struct FrameworkCallbacks {
  // Gets the step function, the end-of-frame function, the game's initial size and the platform settings.
  void (*start)(StepFunction step, StepFunction end_of_frame, int32_t width, int32_t height,
                const PlatformSettings& settings) = nullptr;
  void (*loop)(bool no_loop) = nullptr;
  void (*shutdown)() = nullptr;
};

// The registered framework (the runtime's; CoreInit clears its start and loop callbacks).
FrameworkCallbacks& GetFrameworkCallbacks();

// Stores the three callbacks when none of the slots is set; otherwise warns and keeps the first framework.
void RegisterFramework(decltype(FrameworkCallbacks::start) start, decltype(FrameworkCallbacks::loop) loop,
                       decltype(FrameworkCallbacks::shutdown) shutdown);

}  // namespace zt
