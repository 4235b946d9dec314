// NetBuffer: the byte buffer every piece of network data travels in, with the sender of a datagram and the
// kind of a WebSocket message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "net/address.h"

namespace zt::net {

class NetBuffer {
 public:
  NetBuffer() = default;
  // `size` zero bytes.
  explicit NetBuffer(size_t size) : data(size) {}
  // A copy of the bytes.
  NetBuffer(const void* bytes, size_t length);

  size_t size() const { return data.size(); }

  // Moves the first n bytes into a new buffer (empty peer, no message type); copies whichever part is
  // smaller. std::invalid_argument when n exceeds the size, the buffer unchanged.
  std::unique_ptr<NetBuffer> split_front(size_t n);
  // std::invalid_argument when n exceeds the size, the buffer unchanged.
  void discard_front(size_t n);
  void prepend(const void* bytes, size_t length);
  void append(const void* bytes, size_t length);
  // Takes the other buffer's bytes: into an empty buffer by exchanging storage, else by copying.
  void append(std::unique_ptr<NetBuffer> other);
  // The position of the first occurrence of the bytes at or after `start`, else the size.
  size_t find(const void* bytes, size_t length, size_t start) const;

  std::vector<uint8_t> data;
  Address peer;  // the sender of a received datagram
  std::optional<uint32_t> message_type;  // 1: text message; 0 or absent: binary
};

}  // namespace zt::net
