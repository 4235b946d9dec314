// The open-file builtins: text files read and written line by line, binary files byte by byte, each kind in
// its own table of 31 ids; the request settings kept for the network layer; and the family's last
// registration step with the write-back of files left open at shutdown.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "core/boxes.h"
#include "core/log.h"
#include "core/script_errors.h"
#include "files/file_family.h"
#include "files/file_handle.h"
#include "files/files.h"
#include "files/files_world.h"
#include "platform/browser.h"
#include "platform/os_files.h"
#include "sandbox/file_sandbox.h"
#include "sandbox/file_sources.h"
#include "sandbox/filesystem.h"

namespace zt {
namespace {

constexpr size_t kPathBufferSize = 1024;
constexpr char kFromString[] = "FileFromString";

QXString* NewText(std::string_view text) { return QXString::FromStringView(text.data(), text.size()); }

OpenFiles& Files() { return GetFilesWorld().open_files; }

bool InRange(int32_t id) { return id >= 1 && id < kOpenFileSlots; }

template <class Slots, class IsFree>
int32_t TakeLowestFreeSlot(Slots& slots, IsFree&& is_free) {
  for (int32_t id = 1; id < kOpenFileSlots; ++id) {
    if (!is_free(slots[id])) continue;
    slots[id].name.clear();
    return id;
  }
  RaiseErrorFormat("Cannot open another file (maximum exceeded).");
}

int32_t TakeTextSlot() {
  return TakeLowestFreeSlot(Files().text, [](const TextFileSlot& s) { return s.state == TextFileState::Free; });
}

int32_t TakeBinarySlot() {
  return TakeLowestFreeSlot(Files().binary, [](const BinaryFileSlot& s) { return !s.in_use; });
}

using Resolver = int32_t (*)(char* out, size_t out_size, std::string_view name);

// Paths that do not fit the buffer resolve to nothing, as a refusal does.
std::string Resolve(Resolver resolver, std::string_view name) {
  char path[kPathBufferSize];
  return resolver(path, sizeof path, name) == 0 ? std::string(path) : std::string();
}

std::string ResolveSave(std::string_view name) { return Resolve(LoadSave::MakeSavePath, name); }
std::string ResolveBundle(std::string_view name) { return Resolve(LoadSave::MakeBundlePath, name); }

// Where a name is read from: the save area first, then the bundle; nothing when neither has it.
std::optional<std::string> ReadablePath(std::string_view name) {
  if (LoadSave::SaveFileExists(name)) return ResolveSave(name);
  if (LoadSave::BundleFileExists(name)) return ResolveBundle(name);
  return std::nullopt;
}

void CreateParentFolders(const std::string& path) {
  if (!path.empty()) CreateMissingParents(path);
}

// Writes a writable handle back and frees it; a write that fails has logged its path and the system's
// message, and the old file is left as it was.
void CloseHandle(std::unique_ptr<FileHandle>& handle) {
  if (handle) handle->Close();
  handle.reset();
}

FileHandle& TextReader(int32_t id) {
  if (!InRange(id) || Files().text[id].state != TextFileState::Reading) {
    RaiseErrorFormat("File is not opened for reading.");
  }
  return *Files().text[id].handle;
}

FileHandle& TextWriter(int32_t id) {
  if (!InRange(id) || Files().text[id].state != TextFileState::Writing) RaiseErrorFormat("File not opened for writing.");
  return *Files().text[id].handle;
}

BinaryFileSlot& OpenBinary(int32_t id, const char* message = "File is not opened.") {
  if (!InRange(id) || !Files().binary[id].in_use) RaiseErrorFormat("%s", message);
  return Files().binary[id];
}

double OpenTextSlot(std::string path, std::string_view mode, TextFileState state) {
  const int32_t id = TakeTextSlot();
  TextFileSlot& slot = Files().text[id];
  slot.handle = FileHandle::Open(path, mode);
  slot.name = std::move(path);
  if (!slot.handle) {
    log::GetDefaultLogger()->Log(log::Level::Error, "Failed to open file: {}\n", slot.name);
    return -1;
  }
  slot.state = state;
  return id;
}

}  // namespace

// ---- Binary files

double file_bin_open(std::string_view filename, int32_t mode) {
  const int32_t id = TakeBinarySlot();
  BinaryFileSlot& slot = Files().binary[id];
  const std::optional<std::string> existing = ReadablePath(filename);
  slot.name = existing ? *existing : ResolveSave(filename);
  if (mode != 0) CreateParentFolders(slot.name);
  slot.handle = FileHandle::Open(slot.name, mode == 0 ? "rb" : mode == 1 ? "wb" : "rw");
  if (!slot.handle) {
    log::GetDefaultLogger()->Log(log::Level::Error, "Error opening binary file {}\n", filename);
    return -1;
  }
  slot.mode = mode;
  slot.in_use = true;
  return id;
}

void file_bin_rewrite(int32_t ind) {
  BinaryFileSlot& slot = OpenBinary(ind, "Trying to rewrite unopened file.");
  CloseHandle(slot.handle);
  slot.handle = FileHandle::Open(slot.name, "wb+");
  slot.handle->Seek(0, 0);
  slot.mode = 1;
}

void file_bin_close(int32_t ind) {
  BinaryFileSlot& slot = OpenBinary(ind, "Trying to close unopened file.");
  CloseHandle(slot.handle);
  slot.name.clear();
  slot.in_use = false;
}

double file_bin_position(int32_t ind) { return OpenBinary(ind).handle->Position(); }

double file_bin_size(int32_t ind) {
  FileHandle& handle = *OpenBinary(ind).handle;
  const int32_t position = handle.Position();
  const int32_t size = handle.Seek(0, 2);
  handle.Seek(position, 0);
  return size;
}

void file_bin_seek(int32_t ind, int32_t offset) { OpenBinary(ind).handle->Seek(offset, 0); }

double file_bin_read_byte(int32_t ind) {
  BinaryFileSlot& slot = OpenBinary(ind);
  uint8_t byte = 0;
  if ((slot.mode != 0 && slot.mode != 2) || slot.handle->ReadBytes(&byte, 1, 1) != 1) {
    RaiseErrorFormat("Error reading byte.");
  }
  return byte;
}

void file_bin_write_byte(int32_t ind, int32_t byte) {
  BinaryFileSlot& slot = OpenBinary(ind);
  if (slot.mode != 1 && slot.mode != 2) return;
  const auto low = static_cast<uint8_t>(byte);
  slot.handle->WriteBytes(&low, 1, 1);
}

// ---- Text files

double file_text_open_from_string(std::string_view filename) {
  const int32_t id = TakeTextSlot();
  TextFileSlot& slot = Files().text[id];
  slot.handle = FileHandle::FromBytes(filename);
  slot.name = kFromString;
  slot.state = TextFileState::Reading;
  return id;
}

double file_text_open_read(std::string_view filename) {
  std::optional<std::string> path = ReadablePath(filename);
  if (!path) {
    log::GetDefaultLogger()->Log(log::Level::Error, "Failed to open file: {}\n", filename);
    return -1;
  }
  return OpenTextSlot(std::move(*path), "rt", TextFileState::Reading);
}

double file_text_open_write(std::string_view filename) {
  std::string path = ResolveSave(filename);
  CreateParentFolders(path);
  return OpenTextSlot(std::move(path), "w", TextFileState::Writing);
}

double file_text_open_append(std::string_view originalName) {
  std::string path = ResolveSave(originalName);
  // A file only the bundle has is copied into the save area first, then appended to there.
  if (!LoadSave::SaveFileExists(originalName) && LoadSave::BundleFileExists(originalName)) {
    std::unique_ptr<FileHandle> source = FileHandle::Open(originalName, "rb");
    std::unique_ptr<FileHandle> copy = FileHandle::Open(path, "wb");
    if (source && copy) {
      for (std::string_view bytes = source->Rest(); !bytes.empty(); bytes = source->Rest()) {
        copy->WriteBytes(bytes.data(), 1, static_cast<int32_t>(bytes.size()));
        source->Advance(static_cast<uint32_t>(bytes.size()));
      }
    }
    CloseHandle(copy);
  }
  CreateParentFolders(path);
  return OpenTextSlot(std::move(path), "a+", TextFileState::Writing);
}

void file_text_close(int32_t n) {
  if (!InRange(n)) RaiseErrorFormat("Trying to close text file that has not been opened.");
  TextFileSlot& slot = Files().text[n];
  if (slot.state == TextFileState::Free) return;
  CloseHandle(slot.handle);
  slot.name.clear();
  slot.state = TextFileState::Free;
}

// Up to the line break, which stays unread; the break characters and 0xFF bytes are not part of the text.
QXString* file_text_read_string(int32_t ind) {
  std::string spill;
  const std::string_view line = TextReader(ind).ReadToLineBreak(spill);
  if (line.find('\xFF') == std::string_view::npos) return NewText(line);
  std::string kept;
  for (const char c : line) {
    if (c != '\xFF') kept += c;
  }
  return NewText(kept);
}

double file_text_read_real(int32_t ind) {
  double value = 0;
  TextReader(ind).ReadReal(&value);
  return value;
}

// Up to and including the next '\n'; the empty text at the end.
QXString* file_text_readln(int32_t ind) {
  std::string spill;
  return NewText(TextReader(ind).ReadLine(spill));
}

bool file_text_eof(int32_t ind) { return TextReader(ind).IsEof(); }

bool file_text_eoln(int32_t ind) { return TextReader(ind).IsEoln(); }

void file_text_write_string(int32_t ind, std::string_view str) { TextWriter(ind).WriteText(str); }

void file_text_write_real(int32_t ind, double db) {
  FileHandle& handle = TextWriter(ind);
  char text[kPathBufferSize];
  std::snprintf(text, sizeof text, "%g ", db);
  handle.WriteText(text);
}

void file_text_writeln(int32_t ind) { TextWriter(ind).WriteText("\n"); }

// ---- Open readers of a file about to be overwritten

namespace {

bool AnyFileStreams() {
  if (!HasRuntime()) return false;
  const auto streams = [](const std::unique_ptr<FileHandle>& handle) { return handle && handle->streams(); };
  for (const TextFileSlot& slot : Files().text) {
    if (streams(slot.handle)) return true;
  }
  for (const BinaryFileSlot& slot : Files().binary) {
    if (streams(slot.handle)) return true;
  }
  return false;
}

}  // namespace

void ReadersOfFileLoadWhole(const std::string& path) {
  if (path.empty() || !AnyFileStreams()) return;
  const auto load = [&](const std::unique_ptr<FileHandle>& handle) {
    if (handle && handle->Reads(path)) handle->LoadWhole();
  };
  for (const TextFileSlot& slot : Files().text) load(slot.handle);
  for (const BinaryFileSlot& slot : Files().binary) load(slot.handle);
}

void ReadersOfSaveFileLoadWhole(std::string_view name) {
  // Resolved only while some handle streams, as the save area's own write will resolve it.
  if (name.empty() || !AnyFileStreams()) return;
  const FileSource* source = GetFileSource(kSaveAreaSource);
  if (source == nullptr) return;
  if (source->resolver() == nullptr) {
    ReadersOfFileLoadWhole(std::string(name));
    return;
  }
  char path[kResolvedPathSize] = {};
  if (source->resolver()(*source, path, sizeof path, name) == 0) ReadersOfFileLoadWhole(path);
}

void ReadersUnderFolderLoadWhole(std::string_view folder) {
  if (folder.empty() || !AnyFileStreams()) return;
  std::error_code error;
  const std::string canonical = std::filesystem::weakly_canonical(std::filesystem::path(folder), error).string();
  if (error) return;
  const auto load = [&](const std::unique_ptr<FileHandle>& handle) {
    if (handle && handle->ReadsUnder(canonical)) handle->LoadWhole();
  };
  for (const TextFileSlot& slot : Files().text) load(slot.handle);
  for (const BinaryFileSlot& slot : Files().binary) load(slot.handle);
}

// ---- Request settings

// ---- Opening URLs

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// "file://" and the absolute path of a saved or bundled file of that name, the save area first; empty when
// neither has it.
std::string FileUrl(std::string_view name) {
  std::string path;
  if (LoadSave::SaveFileExists(name)) {
    path = LoadSave::MakeSavePath(name);
  } else if (LoadSave::BundleFileExists(name)) {
    path = LoadSave::MakeBundlePath(name);
  }
  if (path.empty()) return {};
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return "file://" + (error ? path : absolute.string());
}

}  // namespace

// A text without ':' (or with ':' as its second character, a drive letter) names a file of the save area or
// the bundle; a direct "file:" or "javascript:" URL is refused, and so is a text beginning with '-', which no
// URL does and the launcher would read as an option.
void url_open(std::string_view url) {
  const size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 1) {
    const std::string file_url = FileUrl(url);
    if (file_url.empty()) {
      RaiseErrorFormat(
          "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or "
          "included file.");
    }
    OpenUrlInBrowser(file_url);
    return;
  }
  if (StartsWithNoCase(url, "file:/") || StartsWithNoCase(url, "javascript:") || url.front() == '-') {
    RaiseErrorFormat("Requested URI protocol is not supported.");
  }
  OpenUrlInBrowser(url);
}

void url_open_ext(std::string_view url, std::string_view target) { url_open(url); }

void url_open_full(std::string_view url, std::string_view target, std::string_view options) { url_open(url); }

QXString* url_get_domain() { return NewText("localhost"); }

QXString* http_get_request_crossorigin() { return NewText(""); }

void http_set_request_crossorigin(std::string_view) {}

int32_t http_get_connect_timeout() { return GetConnectTimeout(); }

void http_set_connect_timeout(int32_t val) { GetFilesWorld().connect_timeout = std::clamp(val, 1, 600000); }

int32_t GetConnectTimeout() { return GetFilesWorld().connect_timeout; }

// ---- Registration's last step

void InitFileBuiltins() {
  LoadSave::Init();
  FilesWorld& world = GetFilesWorld();
  world.find_list.Clear();
  OpenFiles& files = world.open_files;
  for (TextFileSlot& slot : files.text) slot = TextFileSlot();
  for (BinaryFileSlot& slot : files.binary) slot = BinaryFileSlot();
}

}  // namespace zt
