// File sources: the named roots game files are read from (1, the bundle's "assets" folder) and save data is
// read from and written to (0, the save area). Every name goes through its source's resolver, which keeps
// it inside the source's folder or the paths the player chose; the save area is searched first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os_files.h"
#include "sandbox/file_sandbox.h"

namespace zt::platform {

// Receives a finished asynchronous read on the job worker thread: the block (null when the read failed),
// its size and the caller's value. The callback owns the block and must hand results to the main thread.
using FileReadCallback = void (*)(FileBlock data, uint32_t size, uint64_t user_value);

struct AsyncFilePayload {
  std::string path;  // already resolved
  FileReadCallback callback = nullptr;
  uint64_t user_value = 0;
};

// The body of an asynchronous read job: reads the file whole and calls the callback with it.
void RunAsyncFileRead(AsyncFilePayload* payload);

}  // namespace zt::platform

namespace zt {

inline constexpr int32_t kSaveAreaSource = 0;
inline constexpr int32_t kBundleSource = 1;
// Resolvers write into buffers of this many bytes, terminating zero included.
inline constexpr size_t kResolvedPathSize = 2048;

class FileSource;

// Writes the absolute path for a script-visible UTF-8 name into out, zero-terminated, and returns 0, or -1
// when the path does not fit; a refused name leaves out empty. The save area's resolver is
// ResolveSavePath, the bundle's ResolveBundlePath (sandbox/file_sandbox.h).
using FileResolver = int32_t (*)(const FileSource& source, char* out, size_t out_size, std::string_view name);

class FileSource {
 public:
  FileSource(FileResolver resolver, std::filesystem::path root) : resolver_(resolver), root_(std::move(root)) {}

  // Paths the player chose; a directory entry admits everything beneath it, whole components only.
  void AllowPath(std::string_view path, bool is_directory) {
    allow_list_.AllowPath(path, is_directory ? AllowKind::Prefix : AllowKind::Exact);
  }
  bool IsPathAllowed(std::string_view path) const { return allow_list_.IsPathAllowed(path); }
  const PathAllowList& allow_list() const { return allow_list_; }

  bool Exists(std::string_view name) const;
  platform::FileBlock ReadFile(std::string_view name, uint32_t* size) const;
  bool WriteFile(std::string_view name, const void* data, size_t size) const;
  // True when a read job was queued on the job manager's worker; false for a null callback, an empty or
  // refused name, or before the job manager exists.
  bool ReadFileAsync(std::string_view name, platform::FileReadCallback callback, uint64_t user_value) const;

  const std::filesystem::path& root() const { return root_; }
  FileResolver resolver() const { return resolver_; }

 private:
  // The path the file-system calls use; false when the resolver refuses the name.
  bool Resolve(std::string_view name, std::string* path) const;

  PathAllowList allow_list_;
  FileResolver resolver_;
  std::filesystem::path root_;
};

// The sources by id. Registration and reads run on the main thread.
class FileSourceRegistry {
 public:
  // A second registration under an id in use is ignored.
  void Register(int32_t id, FileResolver resolver, std::filesystem::path root);
  FileSource* Get(int32_t id);

  // Over the sources: the save area when it has the name, else the bundle when it has it.
  bool FileExists(std::string_view name) const;
  platform::FileBlock ReadFile(std::string_view name, uint32_t* size) const;
  bool ReadFileAsync(std::string_view name, platform::FileReadCallback callback, uint64_t user_value) const;
  // The chosen source's resolution and the resolver's result; -1 when no source has the name.
  int32_t ResolvePath(char* out, size_t out_size, std::string_view name) const;

  bool WriteFile(int32_t id, std::string_view name, const void* data, size_t size) const;
  void ListFiles(int32_t id, std::string_view pattern, std::vector<std::string>* names) const;

 private:
  const FileSource* SourceWith(std::string_view name) const;

  std::map<int32_t, FileSource> sources_;
};

// The runtime's registry, and the operations on it by the names the rest of the runtime uses.
FileSourceRegistry& FileSources();
inline void RegisterFileSource(int32_t id, FileResolver resolver, std::filesystem::path root) {
  FileSources().Register(id, resolver, std::move(root));
}
inline FileSource* GetFileSource(int32_t id) { return FileSources().Get(id); }
inline bool FileExistsInSources(std::string_view name) { return FileSources().FileExists(name); }
inline platform::FileBlock ReadFileFromSources(std::string_view name, uint32_t* size) {
  return FileSources().ReadFile(name, size);
}
inline bool ReadFileAsyncFromSources(std::string_view name, platform::FileReadCallback callback, uint64_t user_value) {
  return FileSources().ReadFileAsync(name, callback, user_value);
}
inline int32_t ResolvePathInSources(char* out, size_t out_size, std::string_view name) {
  return FileSources().ResolvePath(out, out_size, name);
}
inline bool WriteFileToSource(int32_t id, std::string_view name, const void* data, size_t size) {
  return FileSources().WriteFile(id, name, data, size);
}
inline void ListFilesInSource(int32_t id, std::string_view pattern, std::vector<std::string>* names) {
  FileSources().ListFiles(id, pattern, names);
}

}  // namespace zt
