// The open file: a writable file loaded whole into a grow buffer, reads, writes and seeks on that buffer, and
// the write-back at close; a read-only file read through a window refilled from the host file; and the
// bounded number reader.
#include "files/file_handle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/files.h"
#include "sandbox/file_sandbox.h"

namespace zt {
namespace {

bool Has(std::string_view mode, char c) { return mode.find(c) != std::string_view::npos; }

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The C locale's isspace.
bool IsSpace(uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The bytes any number ParseRealPrefix reads is made of (signs, digits, points, exponents, hexadecimal
// digits, "inf", "nan" and the parenthesised text "nan" may carry): a number never reaches past a run of
// these, so the run plus the byte after it decide the number.
bool IsNumberByte(uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '+' ||
         c == '-' || c == '(' || c == ')' || c == '_';
}

size_t NumberRun(std::string_view text) {
  size_t run = 0;
  while (run < text.size() && IsNumberByte(static_cast<uint8_t>(text[run]))) ++run;
  return run;
}

// A read-only host file as the whole-file reader would take it: a regular file that opens (without blocking
// on a pipe) and is shorter than 2 GiB. The descriptor, or -1.
int OpenHostFile(const std::string& path, struct stat* info) {
  if (path.empty() || path.find('\0') != std::string::npos) return -1;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  if (::fstat(fd, info) != 0 || !S_ISREG(info->st_mode) || info->st_size < 0 || info->st_size > 0x7FFFFFFF) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int32_t ParseRealPrefix(std::string_view text, double* out) {
  *out = 0;
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* p = begin;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  // One sign only; from_chars would take a second '-'.
  if (p < end && (*p == '+' || *p == '-')) return 0;
  double value = 0;
  std::from_chars_result result{p, std::errc::invalid_argument};
  // "0x" counts as a prefix only when a hexadecimal digit or a point follows; "0x" alone reads as 0.
  if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
      (IsHexDigit(p[2]) || (p[2] == '.' && end - p > 3 && IsHexDigit(p[3])))) {
    result = std::from_chars(p + 2, end, value, std::chars_format::hex);
  }
  if (result.ec == std::errc::invalid_argument) result = std::from_chars(p, end, value, std::chars_format::general);
  if (result.ec == std::errc::invalid_argument) return 0;
  if (result.ec == std::errc::result_out_of_range) {
    // Overflow gives the infinity and underflow the nearest denormal or zero, as strtod does; the matched
    // bytes are copied first so that strtod cannot read past them.
    const std::string matched(p, result.ptr);
    value = std::strtod(matched.c_str(), nullptr);
  }
  *out = negative ? -value : value;
  return static_cast<int32_t>(result.ptr - begin);
}

FileHandle::FileHandle(platform::FileBlock loaded, int32_t length)
    : loaded_(std::move(loaded)), buffer_(loaded_.get(), loaded_ ? length : 0, kBufferGrow, 1, false) {
  buffer_.used_size = buffer_.size;
}

FileHandle::FileHandle(int host, int32_t length, int32_t window_bytes)
    : buffer_(nullptr, length, kBufferGrow, 1, false),
      host_(host),
      // A small file needs no more window than its length.
      window_capacity_(static_cast<uint32_t>(std::max(1, std::min(window_bytes, length)))) {
  buffer_.used_size = buffer_.size;
  window_.reset(new uint8_t[window_capacity_]);
}

FileHandle::~FileHandle() {
  if (host_ >= 0) ::close(host_);
}

std::unique_ptr<FileHandle> FileHandle::Open(std::string_view name, std::string_view mode, int32_t window_bytes) {
  // The empty path (what a refused name resolves to) opens nothing: a writing handle on it would take writes
  // that go nowhere and report their write-back as done.
  if (name.empty()) return nullptr;
  const bool writes = Has(mode, 'w') || Has(mode, 'a') || Has(mode, '+');
  if (!writes) {
    if (!Has(mode, 'r')) return nullptr;
    // Read-only: the host file stays open and is read through the window, the bundle's copy first. The save
    // area's name is resolved only when the bundle has none, as its resolver logs a refusal.
    using Resolve = std::string (*)(std::string_view);
    for (const Resolve resolve : {Resolve{&LoadSave::MakeBundlePath}, Resolve{&LoadSave::MakeSavePath}}) {
      struct stat info {};
      const int host = OpenHostFile(resolve(name), &info);
      if (host < 0) continue;
      std::unique_ptr<FileHandle> handle(
          new FileHandle(host, static_cast<int32_t>(info.st_size), std::max(window_bytes, 1)));
      handle->host_device_ = info.st_dev;
      handle->host_inode_ = info.st_ino;
      uint8_t head[3];
      if (Has(mode, 't') && handle->ReadHost(0, head, 3) == 3 && std::memcmp(head, "\xEF\xBB\xBF", 3) == 0) {
        handle->buffer_.cursor = 3;
      }
      return handle;
    }
    return nullptr;
  }
  int32_t length = 0;
  platform::FileBlock bytes;
  if (Has(mode, 'r') || Has(mode, 'a')) {
    bytes = LoadSave::ReadBundleFile(name, &length);
    if (!bytes) bytes = LoadSave::ReadSaveFile(name, &length);
  }
  const bool loaded = bytes != nullptr;
  const bool bom = loaded && length >= 3 && std::memcmp(bytes.get(), "\xEF\xBB\xBF", 3) == 0;
  std::unique_ptr<FileHandle> handle(new FileHandle(std::move(bytes), length));
  // The byte-order mark stays in the buffer, skipped.
  if (Has(mode, 't') && bom) handle->buffer_.cursor = 3;
  if (loaded && Has(mode, 'a')) handle->buffer_.cursor = handle->buffer_.size;
  // The used size is the loaded length, so that closing writes back at least everything loaded.
  handle->name_ = std::string(name);
  handle->writes_back_ = true;
  return handle;
}

std::unique_ptr<FileHandle> FileHandle::FromBytes(std::string_view bytes) {
  platform::FileBlock copy(new uint8_t[bytes.size() + 1]);
  std::memcpy(copy.get(), bytes.data(), bytes.size());
  copy[bytes.size()] = 0;
  return std::unique_ptr<FileHandle>(new FileHandle(std::move(copy), static_cast<int32_t>(bytes.size())));
}

bool FileHandle::WriteBack() {
  if (!writes_back_ || name_.empty()) return true;
  return buffer_.Save(name_, 0, static_cast<int32_t>(buffer_.used_size));
}

bool FileHandle::Close() {
  const bool written = WriteBack();
  writes_back_ = false;
  return written;
}

int32_t FileHandle::Seek(int32_t offset, uint32_t base) {
  if (base <= 2) buffer_.Seek(static_cast<int32_t>(base), offset);
  return Position();
}

int64_t FileHandle::ReadHost(uint32_t offset, uint8_t* destination, uint32_t count) const {
  uint32_t done = 0;
  while (done < count) {
    const ssize_t got = ::pread(host_, destination + done, count - done, static_cast<off_t>(offset) + done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<uint32_t>(got);
  }
  return done;
}

bool FileHandle::Refill() {
  const uint32_t at = buffer_.cursor;
  const uint32_t wanted = std::min(window_capacity_, buffer_.size - at);
  window_start_ = at;
  window_length_ = static_cast<uint32_t>(ReadHost(at, window_.get(), wanted));
  if (window_length_ > 0) return true;
  // The file has become shorter than it was at the open: the handle ends where its bytes stop.
  buffer_.size = at;
  return false;
}

std::string_view FileHandle::RestAfterRefill() {
  if (!Refill()) return {};
  return {reinterpret_cast<const char*>(window_.get()), std::min(window_length_, buffer_.size - buffer_.cursor)};
}

bool FileHandle::LoadWhole() {
  if (!streams()) return true;
  const uint32_t length = buffer_.size;
  platform::FileBlock block(new uint8_t[length + 1]);
  const auto kept = static_cast<uint32_t>(ReadHost(0, block.get(), length));
  block[kept] = 0;
  ::close(host_);
  host_ = -1;
  window_.reset();
  window_capacity_ = window_start_ = window_length_ = 0;
  loaded_ = std::move(block);
  buffer_.raw_block = buffer_.data = loaded_.get();
  buffer_.allocated_size = buffer_.size = buffer_.used_size = kept;
  return kept == length;
}

bool FileHandle::Reads(const std::string& path) const {
  struct stat info {};
  return streams() && ::stat(path.c_str(), &info) == 0 && static_cast<uint64_t>(info.st_dev) == host_device_ &&
         static_cast<uint64_t>(info.st_ino) == host_inode_;
}

bool FileHandle::ReadsUnder(const std::string& canonical_folder) const {
  if (!streams() || canonical_folder.empty()) return false;
  char path[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(host_);
  const ssize_t length = ::readlink(link.c_str(), path, sizeof path);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof path) return false;
  const std::string_view file(path, static_cast<size_t>(length));
  const std::string_view folder = canonical_folder.back() == '/'
                                      ? std::string_view(canonical_folder).substr(0, canonical_folder.size() - 1)
                                      : std::string_view(canonical_folder);
  return file.size() > folder.size() && file.starts_with(folder) && file[folder.size()] == '/';
}

bool FileHandle::IsEoln() {
  const std::string_view rest = Rest();
  return rest.empty() || rest[0] == '\r' || rest[0] == '\n';
}

int32_t FileHandle::ReadChar() {
  const std::string_view rest = Rest();
  ++buffer_.cursor;
  return rest.empty() ? 0xFF : static_cast<uint8_t>(rest[0]);
}

size_t FileHandle::FindLineFeed(std::string_view bytes) {
  const void* found = std::memchr(bytes.data(), '\n', bytes.size());
  return found ? static_cast<size_t>(static_cast<const char*>(found) - bytes.data()) : std::string_view::npos;
}

std::string_view FileHandle::ReadToLineBreak(std::string& spill) {
  return ReadUntil(spill, false, [](std::string_view bytes) { return bytes.find_first_of("\r\n"); });
}

std::string_view FileHandle::ReadUntil(std::string& spill, bool take_stop, size_t (*find_stop)(std::string_view)) {
  // Within the bytes at hand the text is returned in place; only one that crosses a window's edge is
  // gathered in spill.
  bool spilled = false;
  for (;;) {
    const std::string_view rest = Rest();
    if (rest.empty()) {
      ReadChar();
      return spilled ? std::string_view(spill) : std::string_view();
    }
    const size_t stop = find_stop(rest);
    if (stop != std::string_view::npos) {
      const size_t length = stop + (take_stop ? 1 : 0);
      Advance(static_cast<uint32_t>(length));
      if (!spilled) return rest.substr(0, length);
      spill.append(rest.substr(0, length));
      return spill;
    }
    const bool to_end = uint64_t{buffer_.cursor} + rest.size() >= buffer_.size;
    Advance(static_cast<uint32_t>(rest.size()));
    if (to_end) {
      // The end marker, read one past the data; at the end Rest() does not touch the window, so rest stays.
      ReadChar();
      if (!spilled) return rest;
      spill.append(rest);
      return spill;
    }
    if (!spilled) spill.clear();
    spill.append(rest);
    spilled = true;
  }
}

int32_t FileHandle::ReadReal(double* out) {
  for (;;) {
    const std::string_view rest = Rest();
    size_t skipped = 0;
    while (skipped < rest.size() && IsSpace(static_cast<uint8_t>(rest[skipped]))) ++skipped;
    Advance(static_cast<uint32_t>(skipped));
    if (skipped < rest.size() || rest.empty()) break;
  }
  std::string_view text = Rest();
  std::string gathered;
  if (streams() && !text.empty() && NumberRun(text) == text.size()) {
    // The number may go on past the window: gather its run from the file, and the byte that ends it.
    gathered.assign(text);
    uint32_t at = buffer_.cursor + static_cast<uint32_t>(text.size());
    uint8_t chunk[4096];
    while (at < buffer_.size) {
      const auto got = static_cast<uint32_t>(ReadHost(at, chunk, std::min<uint32_t>(sizeof chunk, buffer_.size - at)));
      if (got == 0) break;
      const std::string_view piece(reinterpret_cast<const char*>(chunk), got);
      gathered.append(piece);
      at += got;
      if (NumberRun(piece) < piece.size()) break;
    }
    text = gathered;
  }
  const int32_t taken = ParseRealPrefix(text, out);
  Advance(static_cast<uint32_t>(taken));
  return taken;
}

int32_t FileHandle::ReadBytes(void* destination, int32_t element_size, int32_t count) {
  if (!streams()) return buffer_.ReadBlock(destination, element_size, count);
  const int64_t wanted = int64_t{element_size} * count;
  if (destination == nullptr || wanted <= 0) return 0;
  auto* out = static_cast<uint8_t*>(destination);
  int64_t done = 0;
  while (done < wanted) {
    const std::string_view rest = Rest();
    if (rest.empty()) break;
    const auto piece = static_cast<size_t>(std::min<int64_t>(wanted - done, static_cast<int64_t>(rest.size())));
    std::memcpy(out + done, rest.data(), piece);
    Advance(static_cast<uint32_t>(piece));
    done += static_cast<int64_t>(piece);
  }
  return static_cast<int32_t>(done);
}

int32_t FileHandle::WriteBytes(const void* source, int32_t element_size, int32_t count) {
  // A read-only handle takes writes into its own copy, never back to the file.
  LoadWhole();
  return buffer_.WriteBlock(source, element_size, count);
}

int32_t FileHandle::WriteText(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  std::string converted;
  converted.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) converted += '\r';
    converted += text[i];
  }
  return WriteBytes(converted.data(), 1, static_cast<int32_t>(converted.size()));
}

}  // namespace zt
