/*
 * Checks the Base64 functions and the MD5 and SHA-1 classes against known answers. Base64 runs in
 * both directions over the same rows, then on odd lengths, foreign bytes and an output that is too
 * small. The digests follow one order of calls: Update any number of times, then Finish, then
 * HexDigest. Feeding a finished SHA-1 makes its next Finish fail.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "files/files.h"

namespace zt {
namespace {

// The vectors of RFC 4648 section 10.
TEST(CodecsTest, Base64RoundTripsThePublishedVectors) {
  const std::pair<std::string, std::string> rows[] = {
      {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [bytes, text] : rows) {
    SCOPED_TRACE(bytes);
    EXPECT_EQ(Base64Encode(bytes.data(), bytes.size()), text);
    // One byte more than the data, filled with 0xAA so that a terminating zero shows up as
    // written. The returned length doesn't count it.
    std::vector<uint8_t> out(bytes.size() + 1, 0xAA);
    EXPECT_EQ(Base64Decode(text, out.size(), out.data(), true), static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(std::string(out.begin(), out.begin() + bytes.size()), bytes);
    EXPECT_EQ(out[bytes.size()], 0) << "terminated";
  }
}

TEST(CodecsTest, Base64DecodingStopsAtTheFirstOutsider) {
  // Four characters carry three bytes, and each padding sign takes one away. A lone Q holds just
  // six bits, too few for a byte, so it gives 0.
  const std::pair<std::string, int32_t> lengths[] = {
      {"QUJD", 3}, {"QQ==", 1}, {"QUI=", 2}, {"QUJDRA==", 4}, {"", 0}, {"Q", 0},
  };
  for (const auto& [text, length] : lengths) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Base64DecodedLength(text), length);
  }
  uint8_t out[8] = {};
  EXPECT_EQ(Base64Decode("Zm9v\xC3\xA9Zm9v", sizeof out, out, false), 3) << "a byte above 127 ends the text";
  EXPECT_EQ(std::string(out, out + 3), "foo");
  uint8_t small[2] = {0xAA, 0xAA};
  // Both bytes go to data, so no terminator is written when the output is full; callers must go by
  // the returned length.
  EXPECT_EQ(Base64Decode("Zm9vYmFy", sizeof small, small, true), 2) << "never past the capacity";
  EXPECT_EQ(std::string(small, small + 2), "fo");
}

// RFC 1321 appendix A.5 and FIPS 180-1 appendices A and B, the same digests python's hashlib gives.
TEST(CodecsTest, DigestsOfThePublishedVectors) {
  const std::pair<std::string, std::string> md5_rows[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [text, digest] : md5_rows) {
    SCOPED_TRACE(text);
    Md5 md5;
    md5.Update(text.data(), text.size());
    md5.Finish();
    EXPECT_EQ(md5.HexDigest(), digest);
  }
  const std::pair<std::string, std::string> sha1_rows[] = {
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const auto& [text, digest] : sha1_rows) {
    SCOPED_TRACE(text.substr(0, 20));
    // Both digests work on 64-byte blocks, and pieces of 37 straddle their borders. The 56-byte
    // text arrives as 37 + 19 and needs a second block for its padding; the million letters end in
    // a piece of one byte.
    Sha1 sha1;
    // In uneven pieces, as a stream arrives.
    for (size_t at = 0; at < text.size(); at += 37) sha1.Update(text.data() + at, std::min<size_t>(37, text.size() - at));
    EXPECT_TRUE(sha1.Finish());
    EXPECT_EQ(sha1.HexDigest(), digest);
    // Finishing again must not pad and hash a second time, or the digest would change.
    EXPECT_TRUE(sha1.Finish()) << "a second finish changes nothing";
    EXPECT_EQ(sha1.HexDigest(), digest);
    sha1.Update("x", 1);
    EXPECT_FALSE(sha1.Finish()) << "fed after finishing";
  }
}

}  // namespace
}  // namespace zt
