// The image codecs' message texts that more than one site raises or logs, each named once. A one-off text
// stays at its site. Every text is a literal, so data() is null-terminated for the C libraries; "{}" and
// "{0}" mark where the logger puts its arguments.
#pragma once

#include <string_view>

namespace zt {

// Causes, as the codecs' failure texts carry them
inline constexpr std::string_view kImageTooLarge = "image is too large";
inline constexpr std::string_view kOutOfMemory = "out of memory";
inline constexpr std::string_view kWriteError = "Write error";

// Log lines
inline constexpr std::string_view kFailedToOpen = "Failed to open {}\n";
inline constexpr std::string_view kErrorLoadingPng = "Error loading PNG from {0}: {1}\n";  // path, cause
inline constexpr std::string_view kErrorSavingPng = "Error saving PNG to {0}: {1}\n";      // path, cause

}  // namespace zt
