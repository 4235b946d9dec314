// Shared by the codecs: the size limit for decoded images and the small file helpers of the writers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zt::image {

// The largest image any decoder makes (1.6 GB of RGBA). Sizes come from outside input, and the memory
// manager ends the process when an allocation fails, so a declared size is checked before anything is
// allocated for it.
inline constexpr uint64_t kMaxPixels = 400'000'000;

// Both sides at least 1 and height below kMaxPixels / width, so width × height × 4 fits in an int32.
inline bool SizeAllowed(uint64_t width, uint64_t height) {
  return width != 0 && height != 0 && height < kMaxPixels / width;
}

// Creates the directories above `path`; false when that fails.
bool CreateParentDirectories(const std::string& path);

// Replaces the file with the whole block, atomically; false (with the old file untouched and nothing else
// left behind) when any step fails.
bool WriteWholeFile(const std::string& path, const void* data, size_t size);

}  // namespace zt::image
