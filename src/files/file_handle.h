// The open file behind the script's text and binary files, and the number reader the text files and INI files
// share. A handle that writes back holds the whole file in a grow buffer between open and close; a read-only
// handle reads its file through a small window it refills as the position moves on.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "files/buffer.h"
#include "platform/os_files.h"

namespace zt {

// The longest prefix of text that reads as a number with '.' for the decimal point, whatever the locale: an
// optional sign, then a decimal number with optional fraction and exponent, a hexadecimal number ("0x", hex
// digits, optional fraction and 'p' exponent), "inf", "infinity" or "nan" (any case). Stores the value (0
// when nothing reads) and returns the bytes taken. Never reads outside text.
int32_t ParseRealPrefix(std::string_view text, double* out);

// Reads, writes and seeks move the buffer's cursor; nothing reaches the disk before Close.
//
// A read-only handle (a mode with 'r' and none of 'w', 'a' and '+') keeps the host file open instead of
// loading it: its length is the file's length at the open, and reads go through a window of window_bytes
// that is refilled from the file, so that reading a large file line by line never holds it whole. Before
// the runtime overwrites a file such a handle reads (ReadersOfFileLoadWhole), or when something is written
// to the handle, it loads its file whole and goes on as a loaded handle, so what it reads is the file as it
// was when opened. A file shortened behind the runtime's back ends the handle where its bytes stop.
class FileHandle {
 public:
  static constexpr int32_t kWindowBytes = 64 * 1024;

  // Only 't', 'r', 'w', 'a' and '+' in the mode count. 'r' or 'a' read the file (the bundle's copy first,
  // then the save area's); 'w', 'a' or '+' make the handle write back to the name at Close. Null when a
  // read-only mode finds nothing to read.
  static std::unique_ptr<FileHandle> Open(std::string_view name, std::string_view mode,
                                          int32_t window_bytes = kWindowBytes);
  // A read-only handle over a copy of the bytes; nothing is skipped or written back.
  static std::unique_ptr<FileHandle> FromBytes(std::string_view bytes);

  // Writes a writable handle's bytes up to the used size back to its name; false only when that write
  // failed. The handle stays open and writable.
  bool WriteBack();
  // The last write-back: the handle stays usable but writes back no more.
  bool Close();

  int32_t Position() const { return static_cast<int32_t>(buffer_.cursor); }
  // Base 0 from the start, 1 from the position, 2 back from the end; any other base moves nothing.
  int32_t Seek(int32_t offset, uint32_t base);
  bool IsEof() const { return buffer_.cursor >= buffer_.size; }
  // At the end, or on a '\r' or '\n'; the position stays.
  bool IsEoln();
  // The byte at the position, advancing; at or past the end 0xFF, still advancing.
  int32_t ReadChar();
  // Skips C-locale white space, then reads the longest number there (ParseRealPrefix); the bytes the number
  // took, which the position also moves by.
  int32_t ReadReal(double* out);
  int32_t ReadBytes(void* destination, int32_t element_size, int32_t count);
  // The text up to its first NUL, each '\n' not after a '\r' written as "\r\n"; the bytes written.
  int32_t WriteText(std::string_view text);
  int32_t WriteBytes(const void* source, int32_t element_size, int32_t count);

  // Up to and including the next '\n', or to the end; at the end the end marker is read, one past the data.
  // The view is into the handle's bytes or into spill, and lasts until the next call on either.
  std::string_view ReadLine(std::string& spill) {
    // A line whole within the bytes at hand is the common case, taken here; the rest is ReadUntil's.
    const std::string_view rest = Rest();
    const void* line_feed = rest.empty() ? nullptr : std::memchr(rest.data(), '\n', rest.size());
    if (line_feed == nullptr) return ReadUntil(spill, true, FindLineFeed);
    const size_t length = static_cast<size_t>(static_cast<const char*>(line_feed) - rest.data()) + 1;
    Advance(static_cast<uint32_t>(length));
    return rest.substr(0, length);
  }
  // Up to the next '\r' or '\n', which stays unread; at the end the end marker is read.
  std::string_view ReadToLineBreak(std::string& spill);

  // Bytes at hand from the position: all of them to the end for a loaded handle, up to the window's end
  // (refilled when the position has left it) for a read-only one. Empty only at or past the end.
  std::string_view Rest() {
    const uint32_t at = buffer_.cursor;
    if (at >= buffer_.size) return {};
    if (host_ < 0) return {reinterpret_cast<const char*>(buffer_.data) + at, buffer_.size - at};
    // A position before the window wraps to a large offset and misses too.
    const uint32_t offset = at - window_start_;
    if (offset >= window_length_) return RestAfterRefill();
    // Never past the length, which a file shortened in between may have brought below the window's end.
    const uint32_t length = std::min(window_length_ - offset, buffer_.size - at);
    return {reinterpret_cast<const char*>(window_.get()) + offset, length};
  }
  void Advance(uint32_t count) { buffer_.cursor += count; }
  // Whether the handle reads its host file through a window rather than holding it.
  bool streams() const { return host_ >= 0; }
  // Loads a streamed handle's whole file and reads on from it, at the same position, without the host file;
  // false when the file could not be read whole (the handle then ends where its bytes stop).
  bool LoadWhole();
  // Whether a streamed handle reads the file at this path (the same file, however named).
  bool Reads(const std::string& path) const;
  // Whether a streamed handle reads a file somewhere beneath this folder (a canonical path).
  bool ReadsUnder(const std::string& canonical_folder) const;
  int32_t Size() const { return static_cast<int32_t>(buffer_.size); }
  bool writes_back() const { return writes_back_; }
  const std::string& name() const { return name_; }

  ~FileHandle();
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

 private:
  // Over the loaded bytes, which the buffer reads in place until a write has to grow it.
  FileHandle(platform::FileBlock loaded, int32_t length);
  // Over an open host file of the given length, read through a window.
  FileHandle(int host, int32_t length, int32_t window_bytes);

  // The text from the position up to the first byte find_stop finds (taken too when take_stop), or to the
  // end with the end marker read.
  std::string_view ReadUntil(std::string& spill, bool take_stop, size_t (*find_stop)(std::string_view bytes));
  static size_t FindLineFeed(std::string_view bytes);
  // Reads the window from the position; false when the file gives nothing there (it ends the handle).
  bool Refill();
  // Rest() when the position has left the window.
  std::string_view RestAfterRefill();
  // Up to count bytes of the host file at offset, fewer only where the file ends.
  int64_t ReadHost(uint32_t offset, uint8_t* destination, uint32_t count) const;

  platform::FileBlock loaded_;  // the file as read, or nothing
  // Grow kind, alignment 1: the file's bytes, its length and the used extent. A streamed handle keeps its
  // position and length here with no bytes.
  Buffer_Standard buffer_;
  std::string name_;  // only for a handle that writes back
  bool writes_back_ = false;

  int host_ = -1;  // the host file a streamed handle reads
  uint64_t host_device_ = 0;
  uint64_t host_inode_ = 0;
  std::unique_ptr<uint8_t[]> window_;
  uint32_t window_capacity_ = 0;
  uint32_t window_start_ = 0;   // the file offset of the window's first byte
  uint32_t window_length_ = 0;  // bytes the window holds
};

}  // namespace zt
