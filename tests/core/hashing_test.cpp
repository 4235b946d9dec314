/*
 * Pins the exact 32-bit results of the CRC and MurmurHash3 functions to known answers. The table
 * tests hash each input by pointer and explicit length, so zero bytes count as data. The CRC is
 * also taken through its C-string form, which must agree wherever the input holds no NUL.
 */
#include "core/hashing.h"

#include <gtest/gtest.h>

#include <string>

namespace zt {
namespace {

// Expected values: the complement of Python's zlib.crc32 over the same bytes.
TEST(Crc32, IsComplementOfStandardCrc) {
  // Three rounds of the 256 byte values and one more byte make 769 bytes, so each possible byte
  // value goes through the CRC.
  std::string all_bytes;
  for (int r = 0; r < 3; ++r) {
    for (int b = 0; b < 256; ++b) all_bytes.push_back(static_cast<char>(b));
  }
  all_bytes.push_back('x');  // odd length: the last byte is handled on its own
  const struct {
    std::string bytes;
    uint32_t expected;
  } cases[] = {
      {"a", 0x174841BC},
      {"abc", 0xCADBBE3D},
      {"123456789", 0x340BC6D9},
      {"The quick brown fox jumps over the lazy dog", 0xBEB05CC6},
      {all_bytes, 0xA828E075},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.size());
    EXPECT_EQ(Crc32(c.bytes.data(), static_cast<int32_t>(c.bytes.size())), c.expected);
    // The C-string form ends at the first NUL. all_bytes begins with byte 0, so here it must give
    // the result of an empty string.
    EXPECT_EQ(Crc32String(c.bytes.c_str()), c.bytes.find('\0') == std::string::npos ? c.expected
                                                                                        : Crc32String(""));
  }
}

TEST(Crc32, EmptyAndNegativeLengthsGiveInitialRegister) {
  EXPECT_EQ(Crc32("abc", 0), 0xFFFFFFFFu);
  EXPECT_EQ(Crc32("abc", -5), 0xFFFFFFFFu);
  EXPECT_EQ(Crc32String(""), 0xFFFFFFFFu);
  EXPECT_EQ(Crc32String(nullptr), 0xFFFFFFFFu);
}

// Published MurmurHash3_x86_32 vectors (SMHasher's verification set and its widely quoted examples).
TEST(MurmurHash3, PublishedVectors) {
  // MurmurHash3 reads blocks of 4 bytes: "aaaa" leaves no tail, while "aaa", "aa" and "a" leave
  // tails of 3, 2 and 1.
  const struct {
    std::string bytes;
    uint32_t seed;
    uint32_t expected;
  } cases[] = {
      {"", 0, 0x00000000},
      {"", 1, 0x514E28B7},
      {"", 0xFFFFFFFF, 0x81F16F39},
      {std::string(4, '\0'), 0, 0x2362F9DE},
      {"aaaa", 0x9747B28C, 0x5A97808A},
      {"aaa", 0x9747B28C, 0x283E0130},
      {"aa", 0x9747B28C, 0x5D211726},
      {"a", 0x9747B28C, 0x7FA09EA6},
      {"abcd", 0x9747B28C, 0xF0478627},
      {"abc", 0x9747B28C, 0xC84A62DD},
      {"ab", 0x9747B28C, 0x74875592},
      {"Hello, world!", 0x9747B28C, 0x24884CBA},
      {"The quick brown fox jumps over the lazy dog", 0x9747B28C, 0x2FA826CD},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(MurmurHash3_x86_32(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), c.seed), c.expected);
  }
}

}  // namespace
}  // namespace zt
