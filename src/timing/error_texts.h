// The shell's message texts that more than one site logs, each named once. A one-off text stays at its
// site; "{}" marks where the logger puts an argument.
#pragma once

#include <string_view>

namespace zt {

// Time sources
inline constexpr std::string_view kMissingTimeSource = "Index {} does not correspond to an existing time source\n";
inline constexpr std::string_view kCannotDestroyBuiltInSource = "Cannot destroy a built-in time source\n";
inline constexpr std::string_view kCannotResetBuiltInSource = "Cannot reset a built-in time source\n";
inline constexpr std::string_view kNoCallLaterRoot = "Error: Failed to find the self-destructing time source parent\n";
inline constexpr std::string_view kFailedToCreateSource = "Failed to create the time source\n";

}  // namespace zt
