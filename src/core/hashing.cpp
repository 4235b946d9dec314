// CRC-32 and MurmurHash3.
#include "core/hashing.h"

#include <array>
#include <cstring>

namespace zt {
namespace {

// Builds a 256-entry CRC table at compile time, folds bytes through it, and computes a 32-bit
// MurmurHash3. Both CRC entry points give the same start value to one shared loop and differ only
// in how they find the length. The Murmur function mixes four-byte blocks, then up to three
// leftover bytes, then the length. Nothing is kept between calls.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t r = i;
    for (int bit = 0; bit < 8; ++bit) r = (r & 1) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
    table[i] = r;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

uint32_t CrcUpdate(uint32_t r, const unsigned char* p, size_t n) {
  // The low byte of register xor input picks an entry that stands for eight single-bit steps, so
  // table and loop must keep the same reflected bit order.
  for (size_t i = 0; i < n; ++i) r = (r >> 8) ^ kCrcTable[(r ^ p[i]) & 0xFF];
  return r;
}

// r must stay within 1 to 31, because shifting a 32-bit value by 32 is undefined; the callers pass
// 13 and 15.
constexpr uint32_t Rotl32(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }

constexpr uint32_t FinalMix(uint32_t h) {
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  h ^= h >> 16;
  return h;
}

}  // namespace

uint32_t Crc32(const void* bytes, int32_t length) {
  if (length <= 0) return 0xFFFFFFFFu;
  return CrcUpdate(0xFFFFFFFFu, static_cast<const unsigned char*>(bytes), static_cast<size_t>(length));
}

uint32_t Crc32String(const char* text) {
  if (!text) return 0xFFFFFFFFu;
  return CrcUpdate(0xFFFFFFFFu, reinterpret_cast<const unsigned char*>(text), std::strlen(text));
}

uint32_t MurmurHash3_x86_32(const void* key, int32_t length, uint32_t seed) {
  constexpr uint32_t c1 = 0xCC9E2D51u;
  constexpr uint32_t c2 = 0x1B873593u;
  const auto* data = static_cast<const unsigned char*>(key);
  const size_t len = length > 0 ? static_cast<size_t>(length) : 0;
  const size_t blocks = len / 4;
  uint32_t h = seed;

  for (size_t i = 0; i < blocks; ++i) {
    uint32_t k;
    std::memcpy(&k, data + i * 4, 4);  // little-endian block, unaligned-safe
    k *= c1;
    k = Rotl32(k, 15);
    k *= c2;
    h ^= k;
    h = Rotl32(h, 13);
    h = h * 5 + 0xE6546B64u;
  }

  const unsigned char* tail = data + blocks * 4;
  uint32_t k = 0;
  // With a length of 7, one block is already mixed and the cases fall through to gather tail[2],
  // tail[1] and tail[0]; case 1 does the mixing for all three.
  switch (len & 3) {
    case 3: k ^= uint32_t{tail[2]} << 16; [[fallthrough]];
    case 2: k ^= uint32_t{tail[1]} << 8; [[fallthrough]];
    case 1:
      k ^= tail[0];
      k *= c1;
      k = Rotl32(k, 15);
      k *= c2;
      h ^= k;
  }

  h ^= static_cast<uint32_t>(len);
  return FinalMix(h);
}

}  // namespace zt
