// The file-system calls the file sources make, with the failures they report in the log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace zt::platform {

struct Filesystem {
  // False for a missing path; a failed system query logs at level 2 and also answers false.
  static bool Exists(std::string_view path);
  // The whole file plus one zero byte; size is the file's length. Null (size 0) when it cannot be opened,
  // silently, or when its size or contents cannot be read, with a level-2 line.
  static FileBlock ReadFile(std::string_view path, uint32_t* size);
  // Creates the missing parent folders and replaces the file; true when every write succeeded.
  static bool WriteFile(std::string_view path, const void* data, size_t size);
  // Appends the names of the root's entries that end with the pattern's text after its leading "*".
  static void ListFiles(std::string_view root, std::string_view pattern, std::vector<std::string>* names);
  // Deletes a file; a missing one is no error. Failures log at level 2 and answer false.
  static bool Remove(std::string_view path);
};

}  // namespace zt::platform

namespace zt {

// The machine's identifier text, or none when the system does not give one.
std::optional<std::string> GetMachineGuid();

}  // namespace zt
