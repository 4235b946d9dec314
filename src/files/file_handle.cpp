// The open file: the whole file loaded into a grow buffer, reads, writes and seeks on that buffer, and the
// write-back at close; and the bounded number reader.
#include "files/file_handle.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/files.h"

namespace zt {
namespace {

bool Has(std::string_view mode, char c) { return mode.find(c) != std::string_view::npos; }

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The C locale's isspace.
bool IsSpace(uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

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

std::unique_ptr<FileHandle> FileHandle::Open(std::string_view name, std::string_view mode) {
  const bool writes = Has(mode, 'w') || Has(mode, 'a') || Has(mode, '+');
  int32_t length = 0;
  platform::FileBlock bytes;
  if (Has(mode, 'r') || Has(mode, 'a')) {
    bytes = LoadSave::ReadBundleFile(name, &length);
    if (!bytes) bytes = LoadSave::ReadSaveFile(name, &length);
  }
  // Nothing to read and nothing to write: no handle.
  if (!bytes && !writes) return nullptr;
  const bool loaded = bytes != nullptr;
  const bool bom = loaded && length >= 3 && std::memcmp(bytes.get(), "\xEF\xBB\xBF", 3) == 0;
  std::unique_ptr<FileHandle> handle(new FileHandle(std::move(bytes), length));
  // The byte-order mark stays in the buffer, skipped.
  if (Has(mode, 't') && bom) handle->buffer_.cursor = 3;
  if (!writes) return handle;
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

bool FileHandle::IsEoln() const {
  if (IsEof()) return true;
  const uint8_t c = buffer_.data[buffer_.cursor];
  return c == '\r' || c == '\n';
}

int32_t FileHandle::ReadChar() {
  if (IsEof()) {
    ++buffer_.cursor;
    return 0xFF;
  }
  return buffer_.data[buffer_.cursor++];
}

std::string_view FileHandle::Rest() const {
  if (IsEof()) return {};
  return {reinterpret_cast<const char*>(buffer_.data) + buffer_.cursor, buffer_.size - buffer_.cursor};
}

int32_t FileHandle::ReadReal(double* out) {
  std::string_view rest = Rest();
  size_t skipped = 0;
  while (skipped < rest.size() && IsSpace(static_cast<uint8_t>(rest[skipped]))) ++skipped;
  Advance(static_cast<uint32_t>(skipped));
  const int32_t taken = ParseRealPrefix(rest.substr(skipped), out);
  Advance(static_cast<uint32_t>(taken));
  return taken;
}

int32_t FileHandle::ReadBytes(void* destination, int32_t element_size, int32_t count) {
  return buffer_.ReadBlock(destination, element_size, count);
}

int32_t FileHandle::WriteBytes(const void* source, int32_t element_size, int32_t count) {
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
