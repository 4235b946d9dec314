// File helpers of the image writers.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "gfx/image_support.h"

namespace zt::image {

bool CreateParentDirectories(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (parent.empty()) return true;
  std::error_code error;
  std::filesystem::create_directories(parent, error);
  // create_directories returns false when the directory already exists, so success is read from
  // the error code instead.
  return !error;
}

bool WriteWholeFile(const std::string& path, const void* data, size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool ok = std::fwrite(data, 1, size, file) == size;
  ok = std::fflush(file) == 0 && ok;
  // The call stands left of && so that the file is closed even after a failed write.
  ok = std::fclose(file) == 0 && ok;
  if (!ok) std::remove(path.c_str());
  return ok;
}

}  // namespace zt::image
