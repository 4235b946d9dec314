// The open file behind the script's text and binary files: the whole file held in a grow buffer between open
// and close, and the number reader the text files and INI files share.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "files/buffer.h"
#include "platform/files.h"

namespace zt {

// The longest prefix of text that reads as a number with '.' for the decimal point, whatever the locale: an
// optional sign, then a decimal number with optional fraction and exponent, a hexadecimal number ("0x", hex
// digits, optional fraction and 'p' exponent), "inf", "infinity" or "nan" (any case). Stores the value (0
// when nothing reads) and returns the bytes taken. Never reads outside text.
int32_t ParseRealPrefix(std::string_view text, double* out);

// Reads, writes and seeks move the buffer's cursor; nothing reaches the disk before Close.
class FileHandle {
 public:
  // Only 't', 'r', 'w', 'a' and '+' in the mode count. 'r' or 'a' load the file (the bundle's copy first,
  // then the save area's); 'w', 'a' or '+' make the handle write back to the name at Close. Null when a
  // read-only mode finds nothing to load.
  static std::unique_ptr<FileHandle> Open(std::string_view name, std::string_view mode);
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
  bool IsEoln() const;
  // The byte at the position, advancing; at or past the end 0xFF, still advancing.
  int32_t ReadChar();
  // Skips C-locale white space, then reads the longest number there (ParseRealPrefix); the bytes the number
  // took, which the position also moves by.
  int32_t ReadReal(double* out);
  int32_t ReadBytes(void* destination, int32_t element_size, int32_t count);
  // The text up to its first NUL, each '\n' not after a '\r' written as "\r\n"; the bytes written.
  int32_t WriteText(std::string_view text);
  int32_t WriteBytes(const void* source, int32_t element_size, int32_t count);

  // The bytes from the position to the end (empty at or past it); the line readers scan these directly.
  std::string_view Rest() const;
  void Advance(uint32_t count) { buffer_.cursor += count; }
  int32_t Size() const { return static_cast<int32_t>(buffer_.size); }
  bool writes_back() const { return writes_back_; }
  const std::string& name() const { return name_; }

 private:
  // Over the loaded bytes, which the buffer reads in place until a write has to grow it.
  FileHandle(platform::FileBlock loaded, int32_t length);

  platform::FileBlock loaded_;  // the file as read, or nothing
  Buffer_Standard buffer_;      // grow kind, alignment 1: the file's bytes, its length and the used extent
  std::string name_;            // only for a handle that writes back
  bool writes_back_ = false;
};

}  // namespace zt
