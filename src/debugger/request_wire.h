// The byte level of the debugger protocol: the reader over a request's payload, the writer of a reply and
// the wire form of script values. Every number is little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "core/ztval.h"

namespace zt {

class InterpreterDebugState;

// A request that reads past the end of its payload, or one the protocol cannot hold (a batch inside a
// batch): the link drops the client as it does for a bad header.
class MalformedPayload : public std::runtime_error {
 public:
  MalformedPayload() : std::runtime_error("Malformed request payload") {}
};

class RequestReader {
 public:
  explicit RequestReader(std::span<const uint8_t> payload) : payload_(payload) {}
  uint32_t U32() { return static_cast<uint32_t>(Take(4)); }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  uint64_t U64() { return Take(8); }
  void Skip(uint64_t n) {
    Need(n);
    cursor_ += n;
  }
  // Skips up to and including the next NUL.
  void SkipText();
  size_t remaining() const { return payload_.size() - cursor_; }
  // Throws unless `count` items of at least `item_size` bytes each can still be read: a count is checked
  // against the payload before a reply is sized by it.
  void NeedItems(uint64_t count, uint64_t item_size) const {
    if (item_size != 0 && count > remaining() / item_size) throw MalformedPayload();
  }

 private:
  void Need(uint64_t n) const {
    if (n > remaining()) throw MalformedPayload();
  }
  uint64_t Take(size_t n);

  std::span<const uint8_t> payload_;
  size_t cursor_ = 0;
};

// Appends at a cursor that starts after the 8-byte reply header; the buffer grows as needed.
class ReplyWriter {
 public:
  static constexpr size_t kHeaderSize = 8;
  explicit ReplyWriter(std::vector<uint8_t>& buffer) : buffer_(buffer) { Rewind(kHeaderSize); }

  void U16(uint16_t v) { Put(v, 2); }
  void U32(uint32_t v) { Put(v, 4); }
  void U64(uint64_t v) { Put(v, 8); }
  void Bytes(const void* bytes, size_t length);
  // u32 (length + 1), the bytes, a NUL.
  void WireString(std::string_view text);
  // A u32 slot to fill in later; returns its position.
  size_t ReserveU32() {
    const size_t at = cursor_;
    U32(0);
    return at;
  }
  void PatchU32(size_t at, uint32_t v);
  size_t cursor() const { return cursor_; }
  // Drops everything written at and after the position.
  void Rewind(size_t at);

 private:
  void Put(uint64_t v, size_t n);

  std::vector<uint8_t>& buffer_;
  size_t cursor_ = 0;
};

// The wire form of a value: a u32 kind and its data. Objects and arrays are written by id, their address,
// and are registered with the debugger state, which keeps them alive until the pause ends.
void WriteWireValue(ReplyWriter& writer, InterpreterDebugState& state, ztval value);

}  // namespace zt
