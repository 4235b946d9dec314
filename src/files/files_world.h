// The files subsystem's state in the runtime: the file search list and the hooks a layer above fills.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/runtime.h"
#include "files/files.h"

namespace zt {

// One search at a time: the names found, the current index, and whether a search is under way.
struct FileFindList {
  std::vector<std::string> entries;
  int32_t index = 0;
  bool listing = false;

  // Skips "." and "..", and a name already listed.
  void Add(std::string_view name);
  void Clear();
};

struct FilesWorld : World {
  static constexpr WorldSlot kSlot = WorldSlot::Files;

  FileFindList find_list;
  FileHooks hooks;
};

FilesWorld& GetFilesWorld();

}  // namespace zt
