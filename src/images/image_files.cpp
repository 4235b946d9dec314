// File helpers of the image writers.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "images/image_support.h"
#include "platform/os_files.h"

namespace zt::image {

// Gives the image writers their file steps, creating missing directories and replacing a file,
// with failure returned as false.
bool CreateParentDirectories(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (parent.empty()) return true;
  std::error_code error;
  std::filesystem::create_directories(parent, error);
  return !error;
}

bool WriteWholeFile(const std::string& path, const void* data, size_t size) {
  // ReplaceWholeFile's result converts to true on failure, hence the negation.
  return !platform::ReplaceWholeFile(path, data, size);
}

}  // namespace zt::image
