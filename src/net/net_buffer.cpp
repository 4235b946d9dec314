// NetBuffer's byte operations.
#include "net/net_buffer.h"

#include <algorithm>
#include <stdexcept>

namespace zt::net {

// Edits a contiguous byte vector whose front is offset 0, so removing or inserting at the front
// shifts the bytes that stay. Size checks come before any change, and the sender and message type
// are left alone throughout.
NetBuffer::NetBuffer(const void* bytes, size_t length)
    : data(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + length) {}

std::unique_ptr<NetBuffer> NetBuffer::split_front(size_t n) {
  if (n > data.size())
    throw std::invalid_argument("Invalid size parameter passed to zt::net::NetBuffer::split_front (larger than buffer)");
  auto front = std::make_unique<NetBuffer>();
  // With 10 bytes and n = 8, 8 > 5, so only the 2-byte tail is copied; with n = 4 the 4 front
  // bytes are copied and 6 shift down.
  if (n > data.size() / 2) {
    // Fast path for a large front: copy the short tail out and hand the storage over.
    std::vector<uint8_t> rest(data.begin() + n, data.end());
    data.resize(n);
    front->data.swap(data);
    data.swap(rest);
  } else {
    front->data.assign(data.begin(), data.begin() + n);
    data.erase(data.begin(), data.begin() + n);
  }
  return front;
}

void NetBuffer::discard_front(size_t n) {
  if (n > data.size())
    throw std::invalid_argument(
        "Invalid size parameter passed to zt::net::NetBuffer::discard_front (larger than buffer)");
  data.erase(data.begin(), data.begin() + n);
}

void NetBuffer::prepend(const void* bytes, size_t length) {
  const auto* from = static_cast<const uint8_t*>(bytes);
  data.insert(data.begin(), from, from + length);
}

void NetBuffer::append(const void* bytes, size_t length) {
  const auto* from = static_cast<const uint8_t*>(bytes);
  data.insert(data.end(), from, from + length);
}

void NetBuffer::append(std::unique_ptr<NetBuffer> other) {
  if (data.empty()) {
    // Only the storage is exchanged; this buffer keeps its own peer and message type.
    data.swap(other->data);
  } else {
    data.insert(data.end(), other->data.begin(), other->data.end());
  }
}

size_t NetBuffer::find(const void* bytes, size_t length, size_t start) const {
  // Without this test, begin() + start could pass the end. The size means "not found", which
  // std::search also yields by returning end().
  if (start >= data.size()) return data.size();
  const auto* needle = static_cast<const uint8_t*>(bytes);
  const auto at = std::search(data.begin() + start, data.end(), needle, needle + length);
  return static_cast<size_t>(at - data.begin());
}

}  // namespace zt::net
