// The byte stream: growth and the hexadecimal text, reads at and past the capacity or before byte 0,
// length-prefixed texts, and inflation of zlib records (zlib's own compress makes them).
#include "stdlib/support_stream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/runtime.h"

namespace zt {
namespace support_stream_test {
namespace {


std::vector<uint8_t> Bytes(const SupportStream& s) { return {s.data(), s.data() + s.capacity()}; }

// An int32 little-endian length, then one zlib stream of the text.
std::vector<uint8_t> Record(const std::string& text) {
  uLongf size = compressBound(text.size());
  std::vector<uint8_t> packed(size);
  EXPECT_EQ(compress(packed.data(), &size, reinterpret_cast<const Bytef*>(text.data()), text.size()), Z_OK);
  packed.resize(size);
  std::vector<uint8_t> record(4);
  for (int i = 0; i < 4; ++i) record[i] = static_cast<uint8_t>(size >> (8 * i));
  record.insert(record.end(), packed.begin(), packed.end());
  return record;
}

SupportStream StreamOf(const std::vector<uint8_t>& bytes) {
  SupportStream s;
  s.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  s.Seek(0, 0);
  return s;
}

std::string Inflated(SupportStream& s) {
  const std::unique_ptr<SupportStream> out = s.Inflate();
  if (!out) return "<null>";
  EXPECT_EQ(out->position(), 0);
  // The capacity may run past the inflated bytes; those read as 0 and the texts here hold none.
  const std::string all(reinterpret_cast<const char*>(out->data()), static_cast<size_t>(out->capacity()));
  return all.substr(0, all.find('\0'));
}

class SupportStreamTest : public ::testing::Test {
  RuntimeScope runtime_;
};

TEST_F(SupportStreamTest, TypedWritesGrowByTheRuleAndTheHexCoversWhatWasWritten) {
  SupportStream s(0);
  s.WriteInt32(1);
  EXPECT_EQ(s.capacity(), 4);
  s.WriteInt32(-2);
  EXPECT_EQ(s.capacity(), 8);
  EXPECT_EQ(s.ToHex(), "01000000FEFFFFFF");
  s.WriteDouble(-1.5);
  EXPECT_EQ(s.capacity(), 16);
  const char twenty[21] = "abcdefghijklmnopqrst";
  EXPECT_EQ(s.Write(twenty, 20), 20);
  EXPECT_EQ(s.capacity(), 36) << "max(2 x 16, 16 + 20)";
  s.WriteInt64(INT64_MIN + 5);
  EXPECT_EQ(s.capacity(), 72);
  s.Seek(0, 0);
  EXPECT_EQ(s.ReadInt32(), 1);
  EXPECT_EQ(s.ReadInt32(), -2);
  EXPECT_EQ(s.ReadDouble(), -1.5);
  s.Seek(20, 1);
  EXPECT_EQ(s.ReadInt64(), INT64_MIN + 5);
  EXPECT_EQ(s.ReadInt64(), 0) << "never written: the zero-filled growth";
  EXPECT_EQ(s.Write(nullptr, 4), 0);
  EXPECT_EQ(s.Write(twenty, 0), 0);

  SupportStream empty(16);
  EXPECT_EQ(empty.ToHex(), std::nullopt) << "position 0 gives null, not the empty text";
  empty.Seek(3, 0);
  EXPECT_EQ(empty.ToHex(), "000000");
}

TEST_F(SupportStreamTest, FromHexTakesTheLeadingPairs) {
  struct Case {
    const char* text;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"0aFF", {0x0A, 0xFF}}, {"0aF", {0x0A}}, {"0aZZ10", {0x0A}}, {"G0", {}}, {"deadBEEF00", {0xDE, 0xAD, 0xBE, 0xEF, 0}},
  };
  for (const Case& c : cases) {
    SupportStream s;
    s.WriteInt64(7);
    s.FromHex(c.text);
    EXPECT_EQ(Bytes(s), c.bytes) << c.text;
    EXPECT_EQ(s.position(), 0) << c.text;
  }
  SupportStream kept;
  kept.WriteInt32(9);
  kept.FromHex("");
  EXPECT_EQ(kept.capacity(), 4) << "the empty text changes nothing";
  EXPECT_EQ(kept.position(), 4);
}

TEST_F(SupportStreamTest, ReadsThatDoNotFitGiveNothingAndKeepThePosition) {
  SupportStream s;
  s.WriteInt32(0x01020304);
  s.WriteInt32(0x05060708);
  EXPECT_EQ(s.ReadInt32(), 0) << "at the capacity";
  EXPECT_EQ(s.position(), 8);
  s.Seek(6, 0);
  EXPECT_EQ(s.ReadInt32(), 0) << "straddling the capacity";
  EXPECT_EQ(s.ReadInt64(), 0);
  EXPECT_EQ(s.position(), 6);
  s.Seek(-2, 0);
  uint8_t into[4] = {9, 9, 9, 9};
  EXPECT_EQ(s.Read(into, 4), 0) << "before byte 0";
  EXPECT_EQ(into[0], 9);
  EXPECT_EQ(s.ReadInt32(), 0);
  EXPECT_EQ(s.ReadString(), std::nullopt);
  s.WriteInt32(77);
  EXPECT_EQ(s.capacity(), 8) << "a write before byte 0 writes nothing";
  EXPECT_EQ(s.position(), -2);
  s.Seek(2, 2);
  EXPECT_EQ(s.position(), 10) << "seeks are unbounded";
  EXPECT_EQ(s.ReadDouble(), 0);
  s.Seek(6, 0);
  EXPECT_EQ(s.Read(into, 4), 2) << "a plain read takes what is left";
  EXPECT_EQ(into[0], 6);
  EXPECT_EQ(into[1], 5);
}

TEST_F(SupportStreamTest, TextsCarryTheirLength) {
  SupportStream s;
  s.WriteString(nullptr);
  EXPECT_EQ(s.ToHex(), "00000000") << "a null text is a zero length alone";
  s.WriteString("h\xC3\xA9llo");
  s.Seek(0, 0);
  EXPECT_EQ(s.ReadString(), std::nullopt);
  EXPECT_EQ(s.ReadString(), "h\xC3\xA9llo");
  EXPECT_EQ(s.capacity(), 16);
  EXPECT_EQ(s.ReadString(), std::nullopt) << "two bytes left: a cut length field";
  EXPECT_EQ(s.position(), 14);
  s.Seek(0, 2);
  EXPECT_EQ(s.ReadString(), "") << "no byte left for the length";

  SupportStream odd;
  odd.WriteInt32(-3);
  odd.WriteInt32(100);  // more than is left: what is left
  odd.Write("ab", 2);
  odd.Write("\x01\x00", 2);
  odd.Seek(0, 0);
  EXPECT_EQ(odd.ReadString(), std::nullopt) << "negative length";
  EXPECT_EQ(odd.ReadString(), std::string("ab\x01")) << "up to its first NUL";
  EXPECT_EQ(odd.capacity(), 16);
  EXPECT_EQ(odd.position(), 16);
  odd.Seek(-2, 2);
  EXPECT_EQ(odd.ReadString(), std::nullopt) << "a cut length field";
  EXPECT_EQ(odd.position(), 14);
}

TEST_F(SupportStreamTest, InflatesRecordsAndFailsOnDamagedOnes) {
  std::string big;
  for (int i = 0; big.size() < 100000; ++i) big += std::to_string(i * 7919 % 10007) + ",";
  std::vector<uint8_t> two = Record("first record");
  const std::vector<uint8_t> second = Record(big);
  two.insert(two.end(), second.begin(), second.end());
  SupportStream s = StreamOf(two);
  EXPECT_EQ(Inflated(s), "first record");
  EXPECT_EQ(Inflated(s), big) << "more than one 16 KiB chunk of output";
  EXPECT_EQ(s.position(), s.capacity());

  std::vector<uint8_t> cut = Record(big);
  cut.resize(cut.size() - 10);
  SupportStream truncated = StreamOf(cut);
  EXPECT_EQ(Inflated(truncated), "<null>") << "input ends before the stream";

  std::vector<uint8_t> damaged = Record("damaged");
  damaged[6] ^= 0x55;
  SupportStream bad = StreamOf(damaged);
  EXPECT_EQ(Inflated(bad), "<null>");

  std::vector<uint8_t> zero_length = Record("x");
  std::memset(zero_length.data(), 0, 4);
  SupportStream whole = StreamOf(zero_length);
  EXPECT_EQ(Inflated(whole), "<null>") << "length 0 inflates the whole stream, the zero length included";
  EXPECT_EQ(whole.position(), whole.capacity());

  std::vector<uint8_t> bare = Record("bare stream");
  bare.erase(bare.begin(), bare.begin() + 4);
  SupportStream at_end = StreamOf(bare);
  at_end.Seek(0, 2);
  EXPECT_EQ(Inflated(at_end), "bare stream") << "at the capacity: the whole stream from byte 0";

  std::vector<uint8_t> negative = Record("n");
  negative[3] = 0x80;
  SupportStream neg = StreamOf(negative);
  EXPECT_EQ(Inflated(neg), "<null>");
}

TEST_F(SupportStreamTest, AViewCopiesOutBeforeItGrows) {
  std::vector<uint8_t> outside = {1, 2, 3, 4};
  SupportStream view = SupportStream::View(outside.data(), 4);
  EXPECT_EQ(view.ReadInt32(), 0x04030201);
  view.WriteInt32(-1);
  EXPECT_FALSE(view.external());
  EXPECT_EQ(outside, (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(view.ToHex(), "01020304FFFFFFFF");
}

}  // namespace
}  // namespace support_stream_test
}  // namespace zt
