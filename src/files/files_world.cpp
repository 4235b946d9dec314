// The files world and the file search list.
#include "files/files_world.h"

#include <algorithm>
#include <string_view>

namespace zt {

FilesWorld& GetFilesWorld() { return GetWorld<FilesWorld>(); }

void MakeFilesWorld() { GetFilesWorld(); }

void FileFindList::Add(std::string_view name) {
  if (name == "." || name == "..") return;
  if (std::find(entries.begin(), entries.end(), name) != entries.end()) return;
  entries.emplace_back(name);
}

void FileFindList::Clear() {
  entries.clear();
  index = 0;
  listing = false;
}

}  // namespace zt
