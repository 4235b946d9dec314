// The file-source registry, its sources' reads and writes, and the asynchronous read job.
#include "sandbox/file_sources.h"

#include <cstring>
#include <utility>

#include "sandbox/file_sandbox.h"
#include "sandbox/filesystem.h"
#include "jobs/job_manager.h"
#include "shell/shell_world.h"

namespace zt::platform {

// The callback runs even when the read fails, with a null block, so a job that runs reports back
// either way.
void RunAsyncFileRead(AsyncFilePayload* payload) {
  uint32_t size = 0;
  FileBlock data = Filesystem::ReadFile(payload->path, &size);
  payload->callback(std::move(data), size, payload->user_value);
}

}  // namespace zt::platform

namespace zt {
namespace fs = std::filesystem;

FileSourceRegistry& FileSources() { return GetShellWorld().file_sources; }

bool FileSource::Resolve(std::string_view name, std::string* path) const {
  if (resolver_ == nullptr || name.empty()) {
    *path = name;
    return true;
  }
  // Zeroed first, since a refusal may return 0 and write nothing; an empty result counts as
  // refused, a negative one as not fitting.
  char buffer[kResolvedPathSize] = {};
  if (resolver_(*this, buffer, sizeof buffer, name) < 0 || buffer[0] == '\0') return false;
  *path = buffer;
  return true;
}

bool FileSource::Exists(std::string_view name) const {
  std::string path;
  return Resolve(name, &path) && platform::Filesystem::Exists(path);
}

platform::FileBlock FileSource::ReadFile(std::string_view name, uint32_t* size) const {
  *size = 0;
  std::string path;
  if (!Resolve(name, &path)) return nullptr;
  return platform::Filesystem::ReadFile(path, size);
}

bool FileSource::WriteFile(std::string_view name, const void* data, size_t size) const {
  std::string path;
  return Resolve(name, &path) && platform::Filesystem::WriteFile(path, data, size);
}

bool FileSource::ReadFileAsync(std::string_view name, platform::FileReadCallback callback,
                               uint64_t user_value) const {
  JobManager* jobs = JobManager::Get();
  if (callback == nullptr || name.empty() || jobs == nullptr) return false;
  platform::AsyncFilePayload payload;
  // Resolving here, on the calling thread, gives the job a finished path of its own; it needs
  // neither the source nor the caller's name text, which may be gone when it runs.
  if (!Resolve(name, &payload.path)) return false;
  payload.callback = callback;
  payload.user_value = user_value;
  using ReadTask = TaskFunction<platform::AsyncFilePayload>;
  return jobs->Submit(std::make_unique<ReadTask>(std::move(payload), platform::RunAsyncFileRead)) != -1;
}

void FileSourceRegistry::Register(int32_t id, FileResolver resolver, fs::path root) {
  // try_emplace leaves an existing entry as it is, its allow-list included. Map entries do not
  // move when others are added, so pointers handed out by Get stay valid across later
  // registrations.
  sources_.try_emplace(id, resolver, std::move(root));
}

FileSource* FileSourceRegistry::Get(int32_t id) {
  const auto found = sources_.find(id);
  return found == sources_.end() ? nullptr : &found->second;
}

const FileSource* FileSourceRegistry::SourceWith(std::string_view name) const {
  // The order is the precedence: a save-area file hides a bundle file of the same name. A source
  // registered under another id is not searched here and is reached by its id alone.
  for (const int32_t id : {kSaveAreaSource, kBundleSource}) {
    const auto found = sources_.find(id);
    if (found != sources_.end() && found->second.Exists(name)) return &found->second;
  }
  return nullptr;
}

bool FileSourceRegistry::FileExists(std::string_view name) const { return SourceWith(name) != nullptr; }

platform::FileBlock FileSourceRegistry::ReadFile(std::string_view name, uint32_t* size) const {
  *size = 0;
  const FileSource* source = SourceWith(name);
  // The source is settled by now: if this read fails, the result is null and the bundle is not
  // tried in the save area's place.
  return source != nullptr ? source->ReadFile(name, size) : nullptr;
}

bool FileSourceRegistry::ReadFileAsync(std::string_view name, platform::FileReadCallback callback,
                                       uint64_t user_value) const {
  const FileSource* source = SourceWith(name);
  return source != nullptr && source->ReadFileAsync(name, callback, user_value);
}

int32_t FileSourceRegistry::ResolvePath(char* out, size_t out_size, std::string_view name) const {
  if (out_size > 0) out[0] = '\0';
  if (name.empty()) return 0;
  const FileSource* source = SourceWith(name);
  if (source == nullptr) return -1;
  if (source->resolver() != nullptr) {
    const int32_t result = source->resolver()(*source, out, out_size, name);
    // out_size is tested before out[0], so a zero-length buffer is never read. A refusal, which
    // leaves out empty, becomes -1 here, while the empty name returned 0 above.
    return result < 0 || out_size == 0 || out[0] == '\0' ? -1 : result;
  }
  // A name that does not fit is refused rather than cut to a prefix that may name another file.
  if (name.size() >= out_size || name.find('\0') != std::string_view::npos) return -1;
  // Room for the zero is assured: a five-byte name gets here only when out_size is at least 6.
  std::memcpy(out, name.data(), name.size());
  out[name.size()] = '\0';
  return 0;
}

bool FileSourceRegistry::WriteFile(int32_t id, std::string_view name, const void* data, size_t size) const {
  // Looked up with find, so an unknown id gives false and adds no entry.
  const auto found = sources_.find(id);
  return found != sources_.end() && found->second.WriteFile(name, data, size);
}

void FileSourceRegistry::ListFiles(int32_t id, std::string_view pattern, std::vector<std::string>* names) const {
  const auto found = sources_.find(id);
  if (found != sources_.end()) platform::Filesystem::ListFiles(found->second.root().string(), pattern, names);
}

}  // namespace zt
