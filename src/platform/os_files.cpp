// The file calls over POSIX descriptors and the standard file-system library.
#include "platform/os_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>

namespace zt::platform {
namespace fs = std::filesystem;
namespace {

// Closes a descriptor on every path out of a read.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Large blocks ask for huge pages over their 2 MiB-aligned interior: a whole file read into 4 KiB pages
// costs a fault per page on the read and a TLB miss per page on every later pass over it, which for
// tens of megabytes outweighs the read itself. Only a hint: the block works the same without it.
void PreferHugePages(uint8_t* block, size_t size) {
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  if (size < 2 * kHuge) return;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) & ~(kHuge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

bool IsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Temporaries of a replaced file are named ".<file name>.<writer's process id>-<16 hex digits>.tmp".
constexpr const char* kTemporarySuffix = ".tmp";
std::string TemporaryPrefix(const fs::path& path) { return "." + path.filename().string() + "."; }

std::string RandomHex() {
  uint64_t word = 0;
  if (::getrandom(&word, sizeof word, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof word)) {
    // No entropy yet (early in a boot): the clock and the thread still tell writers apart, and the exclusive
    // create retries on a clash.
    word = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
           (static_cast<uint64_t>(::gettid()) << 40);
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(word));
  return text;
}

// Whether the process whose id a temporary's name gives is gone. A name that gives none counts as gone.
bool WriterProcessGone(std::string_view name, size_t prefix_size) {
  const std::string_view rest = name.substr(prefix_size);
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
  if (error != std::errc() || end == rest.data() || pid <= 0) return true;
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Removes the temporaries of the path's earlier writers that died before they committed (killed, or the
// machine stopped). Such a temporary is one whose lock nobody holds, and whose writer process is gone or which
// has not changed for a minute: a live writer takes its lock right after making the file, so an unlocked
// temporary of a live process is either in that moment (and new) or a leftover of an earlier process that had
// the same id.
void RemoveLeftoverTemporaries(const fs::path& path, const std::string& own) {
  const std::string prefix = TemporaryPrefix(path);
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  const int dir_fd = ::dirfd(dir);
  const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(prefix) || !name.ends_with(kTemporarySuffix) || name == own) continue;
    const int fd = ::openat(dir_fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        (WriterProcessGone(name, prefix.size()) || now - info.st_mtime >= 60)) {
      ::unlinkat(dir_fd, entry->d_name, 0);
    }
    ::close(fd);
  }
  ::closedir(dir);
}

}  // namespace

int OpenRegularFile(const fs::path& path, std::string* reason) {
  const auto refuse = [reason](std::string text) {
    if (reason != nullptr) *reason = std::move(text);
    return -1;
  };
  if (path.empty()) return refuse("the name is empty");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT) return refuse("there is no such file");
    if (error == ENAMETOOLONG) return refuse("the name is too long");
    return refuse(std::generic_category().message(error));
  }
  struct stat info {};
  const bool got = ::fstat(fd, &info) == 0;
  const int error = errno;
  if (!got || !S_ISREG(info.st_mode)) {
    ::close(fd);
    if (!got) return refuse(std::generic_category().message(error));
    return refuse(S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a regular file (a pipe, socket or device)");
  }
  // Reads of a regular file never wait on a writer, but the flag is cleared all the same so the descriptor
  // behaves as a plain one for whoever takes it.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

std::FILE* OpenRegularFileStream(const fs::path& path, std::string* reason) {
  const int fd = OpenRegularFile(path, reason);
  if (fd < 0) return nullptr;
  std::FILE* stream = ::fdopen(fd, "rb");
  if (stream == nullptr) {
    if (reason != nullptr) *reason = std::generic_category().message(errno);
    ::close(fd);
  }
  return stream;
}

WholeFile ReadWholeFile(const fs::path& path) {
  WholeFile file;
  const Descriptor fd(OpenRegularFile(path, &file.reason));
  struct stat info {};
  if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0) {
    file.failure = ReadFailure::Open;
    return file;
  }
  if (info.st_size < 0 || static_cast<uint64_t>(info.st_size) > std::numeric_limits<uint32_t>::max()) {
    file.failure = ReadFailure::Size;
    file.reason = "it is 4 GiB or larger";
    return file;
  }
  const size_t size = static_cast<size_t>(info.st_size);
  FileBlock data(new uint8_t[size + 1]);
  PreferHugePages(data.get(), size + 1);
  size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(fd.get(), data.get() + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      file.failure = ReadFailure::Read;
      file.reason = got < 0 ? std::generic_category().message(errno) : "it ended early";
      return file;
    }
    done += static_cast<size_t>(got);
  }
  data[size] = 0;
  file.data = std::move(data);
  file.size = static_cast<uint32_t>(size);
  return file;
}

bool WriteWholeFile(const fs::path& path, const void* data, size_t size) {
  return !ReplaceWholeFile(path, data, size);
}

std::error_code ReplaceWholeFile(const fs::path& path, const void* data, size_t size) {
  FileReplacement replacement(path);
  if (replacement.stream() == nullptr) return replacement.error();
  if (size > 0 && std::fwrite(data, 1, size, replacement.stream()) != size) {
    return std::error_code(errno != 0 ? errno : EIO, std::generic_category());
  }
  return replacement.Commit();
}

FileReplacement::FileReplacement(fs::path path) : path_(std::move(path)) {
  if (path_.has_parent_path()) fs::create_directories(path_.parent_path(), error_);
  if (error_) return;
  // Only a regular file (or nothing) is replaced: renamed over a device, a pipe or a socket, the temporary
  // would take that node's place in its folder (a program run by root would turn /dev/full into a file).
  struct stat existing {};
  if (::stat(path_.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
    error_ = std::make_error_code(S_ISDIR(existing.st_mode) ? std::errc::is_a_directory
                                                            : std::errc::operation_not_supported);
    return;
  }
  // The name holds 64 random bits, so two writers of one path (two threads, or two processes) never share a
  // temporary; a leading dot keeps it out of listings by extension.
  const std::string prefix = TemporaryPrefix(path_);
  int fd = -1;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    temporary_ = path_.parent_path() / (prefix + std::to_string(::getpid()) + "-" + RandomHex() + kTemporarySuffix);
    fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    error_ = std::error_code(errno, std::generic_category());
    return;
  }
  // The lock says a writer is alive: the system drops it when the process ends, however it ends.
  ::flock(fd, LOCK_EX);
  stream_ = ::fdopen(fd, "wb");
  if (stream_ == nullptr) {
    error_ = std::error_code(errno, std::generic_category());
    ::close(fd);
    ::unlink(temporary_.c_str());
    return;
  }
  // The stream's buffer is the writer's own and large: with the system's (two pages) a writer handed 16 KiB
  // at a time, as a download is, makes a system write every 8 KiB, which costs more than the copying.
  stream_buffer_ = std::make_unique_for_overwrite<char[]>(kStreamBufferBytes);
  std::setvbuf(stream_, stream_buffer_.get(), _IOFBF, kStreamBufferBytes);
  RemoveLeftoverTemporaries(path_, temporary_.filename().string());
}

// Syncs the file's bytes to the disk on its own thread whenever asked, while the writer goes on writing. A sync
// costs in proportion to what was written since the one before (on this machine's virtual disk the flush
// alone: 0.14 s for 256 MiB, 0.01 s for 16 MiB, even with every page already handed to the disk), so one
// sync at the end makes a large file's writer wait for all of it. The first error a sync meets is kept for
// Commit: the system reports a failed write-back to one sync only.
struct FileReplacement::BackgroundSync {
  explicit BackgroundSync(int descriptor) : fd(descriptor), thread([this] { Run(); }) {}
  ~BackgroundSync() { Stop(); }

  void Request(uint64_t bytes) {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      requested = bytes;
    }
    wake.notify_one();
  }

  // Waits for a sync under way; afterwards no sync runs. The first error met, or none.
  std::error_code Stop() {
    if (thread.joinable()) {
      {
        const std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
      }
      wake.notify_one();
      thread.join();
    }
    return error;
  }

  void Run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      wake.wait(lock, [this] { return stopping || requested != synced; });
      if (stopping) return;
      const uint64_t target = requested;
      lock.unlock();
      const int failed = ::fdatasync(fd) != 0 ? errno : 0;
      lock.lock();
      if (failed != 0 && !error) error = std::error_code(failed, std::generic_category());
      synced = target;
    }
  }

  const int fd;
  std::mutex mutex;
  std::condition_variable wake;
  uint64_t requested = 0;  // bytes the writer had flushed to the system when it last asked
  uint64_t synced = 0;     // bytes the last finished sync covered
  bool stopping = false;
  std::error_code error;
  std::thread thread;  // last: starts once the members above are made
};

FileReplacement::~FileReplacement() {
  background_sync_.reset();
  if (stream_ == nullptr) return;
  std::fclose(stream_);
  ::unlink(temporary_.c_str());
}

size_t FileReplacement::Write(const void* bytes, size_t count) {
  if (stream_ == nullptr) return 0;
  const size_t written = std::fwrite(bytes, 1, count, stream_);
  written_ += written;
  constexpr uint64_t kSyncStep = uint64_t{8} << 20;
  if (written_ - synced_request_ >= kSyncStep && std::fflush(stream_) == 0) {
    synced_request_ = written_;
    if (!background_sync_) {
      try {
        background_sync_ = std::make_unique<BackgroundSync>(::fileno(stream_));
      } catch (const std::system_error&) {
        // No thread to spare: the sync at Commit does all of it.
        return written;
      }
    }
    background_sync_->Request(written_);
  }
  return written;
}

std::error_code FileReplacement::Commit() {
  if (stream_ == nullptr) return error_ ? error_ : std::make_error_code(std::errc::bad_file_descriptor);
  std::FILE* const stream = std::exchange(stream_, nullptr);
  const auto system_error = [] { return std::error_code(errno != 0 ? errno : EIO, std::generic_category()); };
  errno = 0;
  // The data must be on the disk before the rename makes it the file, or a crash of the machine could leave
  // the new name over empty blocks.
  if (std::fflush(stream) != 0 || std::ferror(stream) != 0) error_ = system_error();
  if (background_sync_) {
    const std::error_code sync_error = background_sync_->Stop();
    if (!error_) error_ = sync_error;
  }
  if (!error_ && ::fdatasync(::fileno(stream)) != 0) error_ = system_error();
  if (std::fclose(stream) != 0 && !error_) error_ = system_error();
  if (!error_ && ::rename(temporary_.c_str(), path_.c_str()) != 0) error_ = system_error();
  if (error_) {
    ::unlink(temporary_.c_str());
    return error_;
  }
  // The rename is an entry of the folder: until the folder is synced, a crash of the machine can bring back
  // the old file (or none). The new file is already in place, so a folder that cannot be synced is no error.
  const fs::path folder = path_.has_parent_path() ? path_.parent_path() : fs::path(".");
  const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd >= 0) {
    ::fsync(folder_fd);
    ::close(folder_fd);
  }
  return error_;
}

void FailWritesPastFileSizeLimit() { ::signal(SIGXFSZ, SIG_IGN); }

std::error_code RemoveFile(const fs::path& path) {
  std::error_code error;
  fs::remove(path, error);
  return error;
}

bool PathExists(const fs::path& path, std::error_code& error) {
  error.clear();
  return fs::exists(path, error);
}

std::vector<std::string> ListFolderNames(const fs::path& folder, std::string_view suffix) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    std::string name = entry->path().filename().string();
    if (name.ends_with(suffix)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

fs::path ProgramFilePath() {
  std::error_code error;
  fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return program;
}

std::optional<std::string> ReadMachineId(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  if (line.size() != 32 || !std::all_of(line.begin(), line.end(), IsLowerHex)) return std::nullopt;
  return line;
}

std::optional<std::string> MachineId() {
  if (auto id = ReadMachineId("/etc/machine-id")) return id;
  return ReadMachineId("/var/lib/dbus/machine-id");
}

fs::path UserDataFolder() {
  if (const char* data_home = std::getenv("XDG_DATA_HOME")) {
    const fs::path folder(data_home);
    if (folder.is_absolute()) return folder;
  }
  fs::path home;
  if (const char* home_text = std::getenv("HOME"); home_text != nullptr && fs::path(home_text).is_absolute()) {
    home = home_text;
  } else {
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::string buffer(16384, '\0');
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && fs::path(found->pw_dir).is_absolute()) {
      home = found->pw_dir;
    }
  }
  if (home.empty()) return {};
  return home / ".local" / "share";
}

}  // namespace zt::platform
