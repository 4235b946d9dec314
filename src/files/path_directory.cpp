// The directory part of a path, and the folders made above a file about to be written.
#include <cstring>

#include "core/core.h"
#include "core/utf8.h"
#include "files/files.h"
#include "sandbox/filesystem.h"

namespace zt {

PathDirectoryText::~PathDirectoryText() {
  if (in_block()) MemoryManager::Free(data_);
}

PathDirectoryText& GetPathDirectory(PathDirectoryText& result, std::string_view path, bool keep_separator) {
  if (result.in_block()) MemoryManager::Free(result.data_);
  result.data_ = result.inline_;
  const size_t nul = path.find('\0');
  if (nul != std::string_view::npos) path = path.substr(0, nul);
  const uint64_t length = uint64_t{path.size()} + 1;
  if (length > PathDirectoryText::kInlineBytes) {
    result.data_ = static_cast<char*>(MemoryManager::Alloc(length, __FILE__, __LINE__, false));
  }
  std::memcpy(result.data_, path.data(), path.size());
  result.data_[path.size()] = '\0';
  result.length_ = length;

  const char* separator = Utf8FindLastOfEither(result.data_, '/', '\\');
  if (separator == nullptr) {
    result.data_[0] = '\0';
    result.length_ = 1;
    return result;
  }
  int64_t cut = (separator - result.data_) + (keep_separator ? 1 : 0);
  // A root's one separator stays: cutting it off would leave the file's own name as its directory.
  if (cut == 0) cut = 1;
  if (cut < static_cast<int64_t>(path.size())) {
    result.data_[cut] = '\0';
    result.length_ = static_cast<uint64_t>(cut) + 1;
  }
  return result;
}

bool CreateMissingParents(std::string_view path) {
  PathDirectoryText folder;
  GetPathDirectory(folder, path, false);
  return platform::Filesystem::CreateDirectories(folder.view());
}

}  // namespace zt
