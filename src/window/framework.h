// The platform part of the launch settings: the flags and back-end texts the framework start reads.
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

// Handed unchanged to the framework start.
struct PlatformSettings {
  PlatformFlags platform_flags = 0;
  std::string preferred_render_backend;
  std::string preferred_render_backend_power;
  std::string sdl_version;  // kept; nothing reads it
};

}  // namespace zt
