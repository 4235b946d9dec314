// Zip archives over libzip: extraction into the save area (at once, or as a job on the worker thread), and
// archives that scripts fill with files of the save area and save as a job. Jobs report through the async
// list with subtype 72 and a map {"id", "status"}; status -1 says something failed.
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/gc_heap.h"
#include "core/log.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/type_tags.h"
#include "core/accessors.h"
#include "core/error_texts.h"
#include "files/buffer_async.h"
#include "files/file_family.h"
#include "files/files.h"
#include "platform/os_files.h"
#include "platform/library_loader.h"
#include "script/registry.h"
#include "jobs/async_queue.h"
#include "sandbox/file_sandbox.h"
#include "sandbox/filesystem.h"
#include "jobs/job_manager.h"
#include "stdlib/ds_structures.h"

namespace zt {

namespace {

// libzip, opened at the first archive read or written rather than linked: with it comes libcrypto, whose
// thousands of symbol bindings the dynamic loader would otherwise make at every start-up.
struct ZipApi {
  decltype(&zip_fdopen) fdopen = nullptr;
  decltype(&zip_open) open = nullptr;
  decltype(&zip_close) close = nullptr;
  decltype(&zip_discard) discard = nullptr;
  decltype(&zip_strerror) strerror = nullptr;
  decltype(&zip_error_init_with_code) error_init_with_code = nullptr;
  decltype(&zip_error_strerror) error_strerror = nullptr;
  decltype(&zip_error_fini) error_fini = nullptr;
  decltype(&zip_get_num_entries) get_num_entries = nullptr;
  decltype(&zip_get_name) get_name = nullptr;
  decltype(&zip_stat_init) stat_init = nullptr;
  decltype(&zip_stat_index) stat_index = nullptr;
  decltype(&zip_fopen_index) fopen_index = nullptr;
  decltype(&zip_fread) fread = nullptr;
  decltype(&zip_fclose) fclose = nullptr;
  decltype(&zip_file_strerror) file_strerror = nullptr;
  decltype(&zip_source_file) source_file = nullptr;
  decltype(&zip_source_free) source_free = nullptr;
  decltype(&zip_file_add) file_add = nullptr;
  std::string error;  // why the library could not be opened; empty when every entry point was found
};


// Opened once per process (from the main thread or a worker, whichever is first) and never closed.
const ZipApi& Zip() {
  static const ZipApi api = [] {
    ZipApi a;
    platform::DynamicLibraryLoader loader;
    void* library = loader.Load("libzip.so.4");
    const auto Find = [&loader](void* module, const char* name, auto& slot) {
      return platform::FindFunctionAs(loader, module, name, slot);
    };
    const bool found = library != nullptr &&
        Find(library, "zip_fdopen", a.fdopen) && Find(library, "zip_open", a.open) &&
        Find(library, "zip_close", a.close) && Find(library, "zip_discard", a.discard) &&
        Find(library, "zip_strerror", a.strerror) &&
        Find(library, "zip_error_init_with_code", a.error_init_with_code) &&
        Find(library, "zip_error_strerror", a.error_strerror) && Find(library, "zip_error_fini", a.error_fini) &&
        Find(library, "zip_get_num_entries", a.get_num_entries) && Find(library, "zip_get_name", a.get_name) &&
        Find(library, "zip_stat_init", a.stat_init) && Find(library, "zip_stat_index", a.stat_index) &&
        Find(library, "zip_fopen_index", a.fopen_index) && Find(library, "zip_fread", a.fread) &&
        Find(library, "zip_fclose", a.fclose) && Find(library, "zip_file_strerror", a.file_strerror) &&
        Find(library, "zip_source_file", a.source_file) && Find(library, "zip_source_free", a.source_free) &&
        Find(library, "zip_file_add", a.file_add);
    if (!found) a.error = loader.errors().empty() ? "libzip.so.4 could not be opened" : loader.errors().front();
    return a;
  }();
  return api;
}

}  // namespace

// What a save job shares with its archive: the worker writes the status, the main thread reads it once the
// job is finished. The saving flag is set by zip_save and cleared on the main thread when the handler sees
// the job finished, just before the event, so a script sees the save in progress until its event.
struct ZipSaveState {
  std::atomic<int32_t> status{0};
  std::atomic<int32_t> saving{0};
};

struct ZipEntry {
  std::string source_path;  // as the script gave it
  std::string name;         // in the archive
};

// The script object zip_create makes. Its tag is a child of the object tag under the same name.
class ZipArchive : public TaggedInherit<ZipArchive, QXObjectBase> {
 public:
  static constexpr const char* kTypeName = "Object";
  explicit ZipArchive(const ObjectMethodTable* methods) : TaggedInherit(methods) {}

  std::string save_path;
  std::vector<ZipEntry> entries;
  int32_t async_id = -1;
  std::shared_ptr<ZipSaveState> state = std::make_shared<ZipSaveState>();
};

namespace {

// The largest entry extracted: what a whole-file size of the file layer can hold.
constexpr int64_t kMaxEntryBytes = 0x7FFFFFFF;
constexpr size_t kReadPiece = 64 * 1024;

void Log(log::Level level, std::string_view format, auto... args) {
  log::GetDefaultLogger()->Log(level, format, args...);
}

// A name that is absolute (a leading separator or a drive) or that climbs with a ".." component would land
// outside the destination.
bool LeavesDestination(std::string_view name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') return true;
  if (name.size() >= 2 && name[1] == ':') return true;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

// Extraction as the synchronous call and the job each report it.
struct UnzipVoice {
  bool job;
};

void ReportUnderflow(UnzipVoice voice) {
  if (voice.job) {
    Log(log::Level::Verbose, "UNZIP: read underflow detected\n");
  } else {
    std::fputs("read underflow detected\n", stdout);
    std::fflush(stdout);
  }
}

void ReportWriteFailure(UnzipVoice voice) {
  Log(log::Level::Verbose, voice.job ? "UNZIP: Failed to write compressed file entry\n"
                                     : "UNZIP: Failed to write compressed file entry :o\n");
}

// Where an entry's extraction stopped.
enum class EntryOutcome : uint8_t { Written, Refused, WriteFailed };

// Inflates one entry straight into its file under the destination, a piece at a time, so memory stays at one
// piece whatever the entry holds. Its declared size is checked before anything is inflated, and inflation
// stops as soon as the data runs past that size: a zip bomb costs at most its declared bytes. The file is
// replaced only when the whole entry arrived; otherwise the old file (or none) stays.
EntryOutcome ExtractEntry(zip_t* archive, zip_uint64_t index, const std::string& name, const std::string& zip_path,
                          const std::string& target, UnzipVoice voice) {
  zip_stat_t stat;
  Zip().stat_init(&stat);
  if (Zip().stat_index(archive, index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0) {
    Log(log::Level::Error, "UNZIP: Refusing entry '{}' of {}: its size cannot be read\n", name, zip_path);
    return EntryOutcome::Refused;
  }
  if (stat.size > static_cast<zip_uint64_t>(kMaxEntryBytes)) {
    Log(log::Level::Error, "UNZIP: Refusing entry '{}' of {}: it declares {} bytes, more than the 2 GiB a file can hold\n",
        name, zip_path, stat.size);
    return EntryOutcome::Refused;
  }
  zip_file_t* file = Zip().fopen_index(archive, index, 0);
  if (file == nullptr) {
    Log(log::Level::Error, "UNZIP: Unable to read entry '{}' of {}: {}\n", name, zip_path, Zip().strerror(archive));
    return EntryOutcome::Refused;
  }
  const std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> closer(file, Zip().fclose);
  const std::string path = target.empty() ? std::string() : LoadSave::MakeSavePath(target);
  if (path.empty() || !CreateMissingParents(path)) {
    ReportWriteFailure(voice);
    return EntryOutcome::WriteFailed;
  }
  platform::FileReplacement out{std::filesystem::path(path)};
  if (out.stream() == nullptr) {
    Log(log::Level::Error, "Error: Failed to write '{}': {}\n", path, out.error().message());
    ReportWriteFailure(voice);
    return EntryOutcome::WriteFailed;
  }
  std::vector<uint8_t> piece(kReadPiece);
  uint64_t total = 0;
  for (;;) {
    // One byte past the declared size is enough to catch an entry that holds more than it says.
    const uint64_t wanted = std::min<uint64_t>(kReadPiece, stat.size + 1 - total);
    const zip_int64_t got = Zip().fread(file, piece.data(), wanted);
    if (got < 0) {
      Log(log::Level::Error, "UNZIP: Refusing entry '{}' of {}: reading it failed: {}\n", name, zip_path,
          Zip().file_strerror(file));
      return EntryOutcome::Refused;
    }
    if (got == 0) break;
    total += static_cast<uint64_t>(got);
    if (total > stat.size) {
      Log(log::Level::Error, "UNZIP: Refusing entry '{}' of {}: it inflates past its declared {} bytes\n", name,
          zip_path, stat.size);
      return EntryOutcome::Refused;
    }
    if (std::fwrite(piece.data(), 1, static_cast<size_t>(got), out.stream()) != static_cast<size_t>(got)) {
      Log(log::Level::Error, "Error: Failed to write '{}': {}\n", path, std::generic_category().message(errno));
      ReportWriteFailure(voice);
      return EntryOutcome::WriteFailed;
    }
  }
  if (total < stat.size) {
    ReportUnderflow(voice);
    Log(log::Level::Error, "UNZIP: Refusing entry '{}' of {}: it ends after {} of its {} bytes\n", name, zip_path,
        total, stat.size);
    return EntryOutcome::Refused;
  }
  if (const std::error_code error = out.Commit()) {
    Log(log::Level::Error, "Error: Failed to write '{}': {}\n", path, error.message());
    ReportWriteFailure(voice);
    return EntryOutcome::WriteFailed;
  }
  return EntryOutcome::Written;
}

// Opens a zip file read-only through a descriptor that is known to be a regular file, so a named pipe can
// neither block the open nor be read as an archive.
zip_t* OpenZipForReading(const std::string& zip_path) {
  std::string reason;
  const int fd = platform::OpenRegularFile(std::filesystem::path(zip_path), &reason);
  if (fd < 0) {
    Log(log::Level::Error, "Unable to open {} for decompression: {}\n", zip_path, reason);
    return nullptr;
  }
  if (!Zip().error.empty()) {
    ::close(fd);
    Log(log::Level::Error, "Unable to open {} for decompression: {}\n", zip_path, Zip().error);
    return nullptr;
  }
  int error = 0;
  zip_t* archive = Zip().fdopen(fd, ZIP_RDONLY, &error);  // takes the descriptor only on success
  if (archive == nullptr) {
    ::close(fd);
    zip_error_t details;
    Zip().error_init_with_code(&details, error);
    Log(log::Level::Error, "Unable to open {} for decompression: {}\n", zip_path, Zip().error_strerror(&details));
    Zip().error_fini(&details);
  }
  return archive;
}

// Writes every entry into the destination folder (a resolved save path): -1 when the archive does not
// open, else its entry count; every_entry tells whether each was handled. Failed entries do not stop the
// others; folder entries write nothing.
int64_t ExtractArchive(const std::string& zip_path, const std::string& destination, UnzipVoice voice,
                       bool* every_entry) {
  *every_entry = true;
  zip_t* archive = zip_path.empty() ? nullptr : OpenZipForReading(zip_path);
  if (archive == nullptr) {
    if (zip_path.empty()) Log(log::Level::Error, "Unable to open {} for decompression\n", zip_path);
    *every_entry = false;
    return -1;
  }
  const zip_int64_t count = Zip().get_num_entries(archive, ZIP_FL_UNCHANGED);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    const char* raw_name = Zip().get_name(archive, index, ZIP_FL_UNCHANGED);
    if (raw_name == nullptr) {
      *every_entry = false;
      continue;
    }
    const std::string name(raw_name);
    if (LeavesDestination(name)) {
      Log(log::Level::Error, "UNZIP: Refusing entry '{}': its name leaves the destination folder\n", name);
      *every_entry = false;
      continue;
    }
    if (name.back() == '/' || name.back() == '\\') continue;  // a folder: made by the files inside it
    const std::string target = destination.empty() ? std::string() : destination + "/" + name;
    if (ExtractEntry(archive, index, name, zip_path, target, voice) != EntryOutcome::Written) *every_entry = false;
  }
  Zip().discard(archive);  // opened read-only: nothing to write back
  return count;
}

bool JobDone(int64_t job_id) {
  JobManager* jobs = JobManager::Get();
  return jobs == nullptr || job_id < 0 || jobs->IsJobFinished(job_id);
}

// Queues the job on the worker; without a job manager (a program that never started one) it runs now.
int64_t SubmitJob(std::unique_ptr<ITaskFunction> task) {
  if (JobManager* jobs = JobManager::Get()) return jobs->Submit(std::move(task));
  task->Run();
  return -1;
}

CDS_Map* EventMap(uint32_t id, int32_t status) {
  CDS_Map* map = NewDSMapSized(2);
  const ScopedValueRoot keep(MakeTaggedNativeValue(map));  // filling the map allocates
  map->SetReal("id", id);
  map->SetReal("status", status);
  return map;
}

// The zip path: the save area's copy, else the bundle's, else the save area's path for the error line.
std::string ResolveZipPath(std::string_view name) {
  if (LoadSave::SaveFileExists(name)) return LoadSave::MakeSavePath(name);
  if (LoadSave::BundleFileExists(name)) return LoadSave::MakeBundlePath(name);
  return LoadSave::MakeSavePath(name);
}

// ---- Asynchronous extraction

struct ZipUnzipPayload {
  std::string zip_path;
  std::string destination;
  std::atomic<int32_t> status{0};
};

void RunUnzipJob(std::shared_ptr<ZipUnzipPayload>* payload) {
  bool every_entry = true;
  ExtractArchive((*payload)->zip_path, (*payload)->destination, UnzipVoice{true}, &every_entry);
  if (!every_entry) (*payload)->status.store(-1, std::memory_order_release);
}

class ZipUnzipHandler final : public AsyncHandler {
 public:
  explicit ZipUnzipHandler(std::shared_ptr<ZipUnzipPayload> payload) : payload_(std::move(payload)) {
    job_id_ = SubmitJob(std::make_unique<TaskFunction<std::shared_ptr<ZipUnzipPayload>>>(payload_, RunUnzipJob));
  }
  int32_t Process(uint32_t) override { return JobDone(job_id_) ? kAsyncFinished : kAsyncPending; }
  AsyncEventData GetEvent(uint32_t id) override {
    return {kSaveLoadAsyncSubtype, EventMap(id, payload_->status.load(std::memory_order_acquire)), true};
  }

 private:
  std::shared_ptr<ZipUnzipPayload> payload_;
  int64_t job_id_ = -1;
};

// ---- Saving

// What the worker needs, copied from the archive when the save starts: the job never touches script
// objects, so the archive's fate cannot reach it.
struct ZipSaveJob {
  std::shared_ptr<ZipSaveState> state;
  std::string path;                  // resolved; empty when refused
  std::vector<ZipEntry> entries;     // source paths resolved
};

void RunSaveJob(ZipSaveJob* job) {
  ZipSaveState& state = *job->state;
  int error = 0;
  zip_t* archive = nullptr;
  if (!job->path.empty() && Zip().error.empty() && CreateMissingParents(job->path)) {
    archive = Zip().open(job->path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  }
  if (archive == nullptr) {
    Log(log::Level::Error, "Unable to create the zip file {}\n", job->path);
    state.status.store(-1, std::memory_order_release);
    return;
  }
  for (const ZipEntry& entry : job->entries) {
    // A source that does not read as a file is left out.
    if (!IsReadableFile(entry.source_path)) continue;
    zip_source_t* source = Zip().source_file(archive, entry.source_path.c_str(), 0, 0);
    if (source == nullptr) continue;
    if (Zip().file_add(archive, entry.name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
      Zip().source_free(source);
    }
  }
  if (Zip().close(archive) != 0) {
    Log(log::Level::Error, "Unable to write the zip file {}: {}\n", job->path, Zip().strerror(archive));
    Zip().discard(archive);
    state.status.store(-1, std::memory_order_release);
  }
}

class ZipSaveHandler final : public AsyncHandler {
 public:
  ZipSaveHandler(ZipArchive* archive, ZipSaveJob job) : archive_(archive), state_(job.state) {
    job_id_ = SubmitJob(std::make_unique<TaskFunction<ZipSaveJob>>(std::move(job), RunSaveJob));
  }
  ~ZipSaveHandler() override { Unroot(); }
  int32_t Process(uint32_t) override {
    if (!JobDone(job_id_)) return kAsyncPending;
    state_->saving.exchange(0);
    Unroot();
    return kAsyncFinished;
  }
  AsyncEventData GetEvent(uint32_t id) override {
    return {kSaveLoadAsyncSubtype, EventMap(id, state_->status.load(std::memory_order_acquire)), true};
  }

 private:
  void Unroot() {
    if (archive_ != nullptr) RemoveGCRoot(archive_);
    archive_ = nullptr;
  }
  ZipArchive* archive_;  // rooted until the save has finished
  std::shared_ptr<ZipSaveState> state_;
  int64_t job_id_ = -1;
};

ZipArchive* RequireZipArchive(ztval zip) {
  ZipArchive* archive = TaggedCast<ZipArchive, NativeStep::TagMatch>(ValueAsObject(zip));
  if (archive == nullptr) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  return archive;
}

bool Saving(const ZipArchive& archive) { return (archive.state->saving.load(std::memory_order_acquire) & 1) != 0; }

}  // namespace

namespace LoadSave {

int32_t UnzipToDirectory(std::string_view zip_path, std::string_view directory) {
  bool every_entry = true;
  // The archive's entry count, also when some entries were refused: the others are extracted all the same.
  const int64_t count = ExtractArchive(std::string(zip_path), std::string(directory), UnzipVoice{false}, &every_entry);
  return count > 0 && count <= INT32_MAX ? static_cast<int32_t>(count) : 0;
}

}  // namespace LoadSave

int32_t zip_unzip(std::string_view zipFilename, std::string_view dest) {
  const std::string destination = LoadSave::MakeSavePath(dest);
  ReadersUnderFolderLoadWhole(destination);
  return LoadSave::UnzipToDirectory(ResolveZipPath(zipFilename), destination);
}

int32_t zip_unzip_async(std::string_view zipFilename, std::string_view dest) {
  auto payload = std::make_shared<ZipUnzipPayload>();
  payload->zip_path = ResolveZipPath(zipFilename);
  payload->destination = LoadSave::MakeSavePath(dest);
  // The worker writes the files: their readers load them now, on this thread.
  ReadersUnderFolderLoadWhole(payload->destination);
  return static_cast<int32_t>(AddAsyncHandler(std::make_unique<ZipUnzipHandler>(std::move(payload))));
}

QXObjectBase* zip_create() {
  auto* archive = new ZipArchive(&OrdinaryObjectMethods);
  archive->SetPrototype(GetObjectPrototype());
  return archive;
}

int32_t zip_add_file(ztval zip, std::string_view dst, std::string_view src) {
  ZipArchive* archive = RequireZipArchive(zip);
  if (Saving(*archive)) RaiseError("zip_add_file() - can't add new a file while given zip file is being saved");
  archive->entries.push_back({std::string(src), std::string(dst)});
  return 0;
}

int32_t zip_save(ztval zip, std::string_view path) {
  ZipArchive* archive = RequireZipArchive(zip);
  if (Saving(*archive)) {
    RaiseError("zip_save() - can't trigger another save while a save of the given zip file is in progress");
  }
  AddGCRoot(archive);
  archive->save_path = std::string(path);
  archive->state->status.store(0, std::memory_order_relaxed);
  archive->state->saving.exchange(1);
  ZipSaveJob job{archive->state, LoadSave::MakeSavePath(path), {}};
  job.entries.reserve(archive->entries.size());
  for (const ZipEntry& entry : archive->entries) job.entries.push_back({LoadSave::MakeSavePath(entry.source_path), entry.name});
  const auto id = static_cast<int32_t>(AddAsyncHandler(std::make_unique<ZipSaveHandler>(archive, std::move(job))));
  archive->async_id = id;
  return id;
}

}  // namespace zt
