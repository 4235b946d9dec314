// Files: whole files, directories, file search and path texts over the file sandbox, the file-system
// builtins, the base64, MD5 and SHA-1 encodings, and the buffer builtins (buffers themselves: files/buffer.h). Every name from a script goes through the LoadSave resolvers (sandbox/file_sandbox.h) first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/ztval.h"
#include "platform/os_files.h"
#include "sandbox/file_sandbox.h"

namespace zt {

struct BuiltinFamily;
class CDS_Map;

// ---- The subsystem's state

// Makes the files world in the installed runtime; the program makes the worlds in layer order.
void MakeFilesWorld();

// Milliseconds a network request may take to connect (http_set_connect_timeout), read when it starts.
int32_t GetConnectTimeout();

// ---- Open readers of a file about to be overwritten
// Read-only handles of the script's files read their host file as they go. Before the runtime overwrites a
// file (a save, a copy, an image written, an archive unpacked), every such handle reading it loads it whole
// and goes on reading the file as it was. Main thread only: a writer on another thread calls these when its
// work is queued.
void ReadersOfFileLoadWhole(const std::string& path);
// The same for the file a name resolves to in the save area.
void ReadersOfSaveFileLoadWhole(std::string_view name);
// The same for every file beneath a folder (a path on the host).
void ReadersUnderFolderLoadWhole(std::string_view folder);

// ---- Builtin families, for the program's registration order

// The file attribute constants, the path and name variables, the file-system builtins, the open text and
// binary files, INI files, CSV loading, the request settings and the file dialogs.
// The file-system rows up to url_get_domain, then (after the HTTP layer's request rows) the rest with the
// family's finish.
extern const BuiltinFamily kFileSystemFamily;
extern const BuiltinFamily kFileSystemTailFamily;
// The byte buffers: creation, typed access, files, async save and load groups, digests and compression; the
// used size after the graphics layer's vertex-buffer copies (kBufferVertexCopyFamily).
extern const BuiltinFamily kBufferFamily;
extern const BuiltinFamily kBufferTailFamily;
// base64 of strings, and MD5 and SHA-1 digests of strings and files.
extern const BuiltinFamily kHashFamily;
// The secured map builtins (ds_map_secure_*), placed after the map family: maps saved in the save area
// or a buffer, readable only on the machine that saved them.
extern const BuiltinFamily kSecureMapFamily;

// ---- Whole files through the resolvers. Blocks hold the bytes and one NUL after them.

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileStream = std::unique_ptr<std::FILE, FileCloser>;

// A regular file that opens for reading; a folder, a device or a missing file is not one.
bool IsReadableFile(std::string_view path);
FileStream OpenFileUtf8(std::string_view path, std::string_view mode);
bool DeleteFileUtf8(std::string_view path);

namespace LoadSave {
// Null, silently, when the path does not open as a regular file; size may be null.
platform::FileBlock ReadWholeFile(std::string_view path, int32_t* size);
platform::FileBlock ReadSaveFile(std::string_view name, int32_t* size);
platform::FileBlock ReadBundleFile(std::string_view name, int32_t* size);
// Writes through the save resolver, making the parent folders; false when refused or not written.
bool WriteFile(std::string_view name, const void* bytes, int32_t count);
bool SaveFileExists(std::string_view name);
bool BundleFileExists(std::string_view name);
bool DeleteSaveFile(std::string_view name);
FileStream OpenFile(std::string_view path, std::string_view mode);
// Writes every entry of the zip file into the folder (both paths resolved), creating subfolders; entries
// whose names would leave the folder are refused. The entry count when every entry was written, else 0.
int32_t UnzipToDirectory(std::string_view zip_path, std::string_view directory);
// The attribute bits (0x01 read-only, 0x02 hidden, 0x10 directory, 0x20 archive) of the first entry that
// matches the path, whose last component may hold wildcards; 0 when none does.
int32_t GetFileAttributes(std::string_view path);
}  // namespace LoadSave

// ---- Directories

bool DirectoryExists(std::string_view path);
// Creates the folder and its missing parents; drops one trailing separator from the caller's text.
bool CreateDirectoryTree(std::string& path);
// Deletes the folder with everything in it, never following a link out of it; a failure stops the walk.
void DeleteDirectoryTree(std::string_view path);

// ---- File search: the names of the save area's matches, then the bundle's, each once.

// Fills the search list from the two resolved patterns, keeping entries the attribute filter passes.
void CollectFileFindList(std::string_view save_pattern, std::string_view bundle_pattern, double filter);

// ---- Path texts ('/' and '\' both separate)

// The directory part of a path: the text with its NUL lies in the 512 inline bytes, or, when longer, in a
// MemoryManager block of exactly its length that the holder frees.
class PathDirectoryText {
 public:
  PathDirectoryText() = default;
  PathDirectoryText(const PathDirectoryText&) = delete;
  PathDirectoryText& operator=(const PathDirectoryText&) = delete;
  ~PathDirectoryText();

  std::string_view view() const { return length_ == 0 ? std::string_view() : std::string_view(data_, length_ - 1); }
  const char* c_str() const { return length_ == 0 ? "" : data_; }
  uint64_t length() const { return length_; }  // bytes with the NUL; 0 before anything is stored
  bool in_block() const { return data_ != inline_; }

 private:
  friend PathDirectoryText& GetPathDirectory(PathDirectoryText& result, std::string_view path, bool keep_separator);
  static constexpr uint64_t kInlineBytes = 512;
  char* data_ = inline_;
  uint64_t length_ = 0;
  char inline_[kInlineBytes];
};

// Cuts the path (up to its first NUL) at its last '/' or '\', read as UTF-8 so that no byte of a longer
// character counts: without the separator (keep_separator false) or with it. A path ending in its separator
// stays whole with keep_separator; a path whose one separator is its first byte gives "/"; a path without a
// separator gives "". Stores the result in `result` and returns it.
PathDirectoryText& GetPathDirectory(PathDirectoryText& result, std::string_view path, bool keep_separator);

// Creates the missing folders above a host path (its directory part and that one's parents).
bool CreateMissingParents(std::string_view path);

std::string GetPathDrive(std::string_view path);      // "C:" for "C:\x", else empty
std::string GetPathFileName(std::string_view path);   // after the last separator
std::string GetPathExtension(std::string_view path);  // from the last '.' anywhere, dot included
std::string GetEnvironmentVariableUtf8(std::string_view name);  // empty when unset

// ---- Encodings: base64 with the standard alphabet and padding, MD5 and SHA-1 digests.

// Writes the text and a NUL into output, which holds 4 * ceil(length / 3) + 1 bytes.
void Base64Encode(const void* bytes, size_t length, char* output);
std::string Base64Encode(const void* bytes, size_t length);
// Decodes up to the first '=' or character outside the alphabet, writing at most capacity bytes; with
// terminate, a NUL follows the bytes when there is room. The count of bytes written.
int32_t Base64Decode(std::string_view text, size_t capacity, uint8_t* output, bool terminate);
// 3 for each group of four before the last, plus the last group's characters from its second on.
int32_t Base64DecodedLength(std::string_view text);

class Md5 {
 public:
  Md5();
  ~Md5();
  void Init();
  void Update(const void* bytes, size_t length);
  void Finish();
  std::string HexDigest() const;  // 32 lower-case digits

  uint8_t digest[16] = {};

 private:
  struct State;
  std::unique_ptr<State> state_;
};

class Sha1 {
 public:
  Sha1();
  ~Sha1();
  void Init();
  // Feeding a finished context corrupts it.
  void Update(const void* bytes, size_t length);
  // False for a corrupted context; a second call changes nothing.
  bool Finish();
  std::string HexDigest() const;  // 40 lower-case digits

  uint8_t digest[20] = {};

 private:
  struct State;
  std::unique_ptr<State> state_;
  bool computed_ = false;
  bool corrupted_ = false;
};

// ---- Secured map files

// The 80 hexadecimal digits that secured map texts of this machine begin with, from the machine identity
// (none: a fixed substitute).
std::string BuildSecureMapHeader(std::optional<std::string_view> machine_id);
std::string BuildSecureMapHeader();
// Whether the text's first 80 bytes are this machine's header.
bool VerifySecureMapHeader(std::string_view text);

}  // namespace zt
