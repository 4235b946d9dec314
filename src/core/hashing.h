// Checksums and hashes that stored data and lookups depend on: their results are part of file formats and
// table layouts, so they never change.
#pragma once

#include <cstdint>

namespace zt {

// CRC-32 over the reflected polynomial 0xEDB88320, register starting at 0xFFFFFFFF, with no final
// inversion: the result is the complement of the usual IEEE 802.3 CRC. A length of 0 or less gives 0xFFFFFFFF.
uint32_t Crc32(const void* bytes, int32_t length);
// The same over the bytes before the NUL; null or empty text gives 0xFFFFFFFF.
uint32_t Crc32String(const char* text);

// The published MurmurHash3 x86 32-bit function. Name lookups use seed 1.
uint32_t MurmurHash3_x86_32(const void* key, int32_t length, uint32_t seed);

}  // namespace zt
