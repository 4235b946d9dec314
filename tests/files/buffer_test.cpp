// The buffer kinds' cursor rules, typed values, the copy rule, and the file, digest and compression
// operations that need no save area. Digests and CRCs come from python3's hashlib and zlib.
#include "files/buffer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "core/boxes.h"
#include "core/conversions.h"
#include "files/buffer_inflate.h"
#include "support/log_recorder.h"

namespace zt {
namespace {

// The bits go in raw, with no conversion to the type, so a caller gives the exact pattern to be
// stored.
BufferValue Number(int32_t type, uint64_t bits) {
  BufferValue value;
  value.type = type;
  value.bits = bits;
  return value;
}

// The value borrows the string's characters, so the string must outlive it. The length leaves out
// the NUL; whether one is stored depends on the type written.
BufferValue Text(int32_t type, const std::string& text) {
  BufferValue value;
  value.type = type;
  value.text = text.data();
  value.length = static_cast<int32_t>(text.size());
  return value;
}

std::vector<uint8_t> Bytes(const IBuffer& buffer) { return {buffer.data, buffer.data + buffer.size}; }

// Pokes from offset 0 wherever the cursor stands. Poke's outcome isn't looked at, so bytes past
// the end of a fixed buffer would be dropped silently.
void Put(IBuffer& buffer, const std::vector<uint8_t>& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) buffer.Poke(static_cast<int32_t>(i), Number(kBufferU8, bytes[i]));
}

// 100 values of 4 bytes need 400, and doubling from 1 first covers that at 512. The size is
// therefore the capacity, while used_size and the cursor stop at 400.
TEST(BufferTest, GrowBuffersDoubleFromTheirSize) {
  Buffer_Standard buffer(1, kBufferGrow, 4);
  for (uint32_t i = 0; i < 100; ++i) ASSERT_EQ(buffer.Write(Number(kBufferU32, i)), 0);
  EXPECT_EQ(buffer.size, 512u);
  EXPECT_EQ(buffer.used_size, 400u);
  EXPECT_EQ(buffer.cursor, 400u);
  EXPECT_EQ(buffer.Peek(396, kBufferU32).bits, 99u);
}

TEST(BufferTest, WritesAlignWithoutZeroingThePadding) {
  Buffer_Standard buffer(8, kBufferFixed, 4);
  Put(buffer, {9, 9, 9, 9, 9, 9, 9, 9});
  buffer.Seek(kBufferSeekStart, 0);
  ASSERT_EQ(buffer.Write(Number(kBufferU8, 1)), 0);
  // The cursor stands at 1 and moves up to 4 before the write, so bytes 1 to 3 keep their 9s. The
  // low byte is stored first.
  ASSERT_EQ(buffer.Write(Number(kBufferU32, 0x04030201)), 0);
  EXPECT_EQ(Bytes(buffer), (std::vector<uint8_t>{1, 9, 9, 9, 1, 2, 3, 4}));
  EXPECT_EQ(buffer.Write(Number(kBufferU8, 1)), kBufferErrorOutOfSpace) << "a fixed buffer is full";
}

// Size 6, alignment 4: the second value splits over 4, 5, 0, 1 and the phase carries over the end.
TEST(BufferTest, WrapBuffersCarryTheirAlignmentPhase) {
  Buffer_Standard buffer(6, kBufferWrap, 4);
  // The cursor and wrap_offset expected just after each write; the rows build on one another, so
  // their order matters.
  struct Row {
    uint32_t value;
    uint32_t cursor;
    int32_t wrap_offset;
  };
  // Each pass over the end adds the size to the phase, modulo the alignment: 6 % 4 = 2, then (2 +
  // 6) % 4 = 0. Cursor plus phase is what gets aligned. In row three 2 + 2 is already a multiple
  // of 4, so the value goes to bytes 2 to 5. In row four 6 + 2 is one too, so the write starts at
  // byte 0 with no padding.
  const Row rows[] = {{0x11111111, 4, 0}, {0x04030201, 2, 2}, {0x22222222, 6, 2}, {0x33333333, 4, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    ASSERT_EQ(buffer.Write(Number(kBufferU32, row.value)), 0);
    EXPECT_EQ(buffer.cursor, row.cursor);
    EXPECT_EQ(buffer.wrap_offset, row.wrap_offset);
  }
  EXPECT_EQ(Bytes(buffer), (std::vector<uint8_t>{0x33, 0x33, 0x33, 0x33, 0x22, 0x22}));
  // Bytes 4, 5, 0 and 1 hold 22 22 33 33, which read low byte first as 0x33332222.
  buffer.Seek(kBufferSeekStart, 4);
  EXPECT_EQ(buffer.Read(kBufferU32).bits, 0x33332222u) << "reads run on from byte 0 too";
  EXPECT_EQ(buffer.cursor, 2u);
}

TEST(BufferTest, TextsStopAtTheirNulOrTheEnd) {
  Buffer_Standard buffer(5, kBufferFixed, 1);
  const std::string abc = "abc";
  ASSERT_EQ(buffer.Write(Text(kBufferString, abc)), 0);
  EXPECT_EQ(buffer.cursor, 4u) << "the NUL is written";
  // Three letters and a NUL need 4 bytes and only one is left.
  EXPECT_EQ(buffer.Write(Text(kBufferString, abc)), kBufferErrorOutOfSpace);
  // These two pokes replace the NUL and the last byte, so no terminator remains and the read has
  // to stop at the end of the buffer.
  buffer.Poke(3, Number(kBufferU8, 'd'));
  buffer.Poke(4, Number(kBufferU8, 'e'));
  buffer.Seek(kBufferSeekStart, 0);
  const BufferValue text = buffer.Read(kBufferString);
  EXPECT_EQ(std::string(text.text, text.length), "abcde");
  // The cursor moves by the length plus one even though no NUL was there: 5 + 1 = 6.
  EXPECT_EQ(buffer.cursor, 6u) << "one past the end without a NUL";
  const BufferValue next = buffer.Read(kBufferU8);
  ASSERT_TRUE(next.IsError());
  EXPECT_EQ(next.ErrorCode(), kBufferErrorPastEnd);
}

TEST(BufferTest, ValuesReadBackAsTheirScriptWords) {
  // A script value written as the given type, and the script value expected when the same bytes
  // are read back.
  struct Row {
    int32_t type;
    ztval written;
    ztval read;
  };
  // Integers are cut to the width of their type: 200 as a signed byte is 200 - 256 = -56. An
  // unsigned 32-bit value comes back as an int32 only below 2147483647; that number itself already
  // comes back as an int64. 0.1 through binary32 returns as the nearest float widened again, not
  // as 0.1.
  const Row rows[] = {
      {kBufferU32, MakeRealValue(-1), MakeInt64Value(4294967295)},
      {kBufferU32, MakeRealValue(2147483647), MakeInt64Value(2147483647)},
      {kBufferU32, MakeRealValue(2147483646), MakeInt32Value(2147483646)},
      {kBufferS8, MakeRealValue(200), MakeInt32Value(-56)},
      {kBufferU16, MakeRealValue(-1), MakeInt32Value(65535)},
      {kBufferS16, MakeRealValue(40000), MakeInt32Value(40000 - 65536)},
      {kBufferBool, MakeRealValue(7), MakeInt32Value(1)},
      {kBufferF32, MakeRealValue(0.1), MakeRealValue(static_cast<float>(0.1))},
      {kBufferF64, MakeRealValue(0.1), MakeRealValue(0.1)},
      {kBufferU64, MakeInt64Value(-2), MakeInt64Value(-2)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    Buffer_Standard buffer(8, kBufferFixed, 1);
    ASSERT_EQ(buffer.Write(BufferValue::FromValue(row.type, row.written)), 0);
    buffer.Seek(kBufferSeekStart, 0);
    const ztval got = BufferValue::ToValue(buffer.Read(row.type));
    EXPECT_EQ(got.bits, row.read.bits);
  }
  // An error code doesn't reach the script as a number; it turns into undefined.
  EXPECT_EQ(BufferValue::ToValue(BufferValue::Error(-3)).bits, kUndefinedValue.bits);
}

// Python's struct 'e' gives the same halves; 65520 (a tie) rounds away from zero to infinity here.
TEST(BufferTest, HalfFloatsRoundAwayFromZero) {
  // 65504 is the largest finite half, so 70000 becomes infinity. The smallest subnormal is 2^-24,
  // hence 0x0001 for it and 0x0003 for three times it, while 2^-50 is far too small and gives
  // zero.
  const std::pair<double, uint16_t> rows[] = {
      {1.0, 0x3C00},   {65504, 0x7BFF}, {65520, 0x7C00}, {70000, 0x7C00},   {std::ldexp(1.0, -50), 0},
      {-2.0, 0xC000},  {0.1, 0x2E66},   {std::ldexp(3.0, -24), 0x0003},  {std::ldexp(1.0, -24), 0x0001},
  };
  for (const auto& [value, half] : rows) {
    SCOPED_TRACE(value);
    EXPECT_EQ(FloatToHalf(static_cast<float>(value)), half);
  }
  // Every half that is a number comes back through binary32 unchanged.
  for (uint32_t h = 0; h < 0x10000; ++h) {
    // An exponent of all ones with a nonzero fraction is a NaN, whose payload isn't compared. The
    // two infinities have a zero fraction and stay in the loop.
    if ((h & 0x7C00) == 0x7C00 && (h & 0x3FF) != 0) continue;
    ASSERT_EQ(FloatToHalf(HalfToFloat(static_cast<uint16_t>(h))), h) << h;
  }
  EXPECT_TRUE(std::isnan(HalfToFloat(0x7E00)));
  // 0xFBFF is 0x7BFF with the sign bit set, the lowest finite half.
  EXPECT_EQ(HalfToFloat(0xFBFF), -65504.0f);
}

// Wrap buffers reduce the target modulo their size: -1 gives 9, then 9 + 25 = 34 gives 4. Fixed
// buffers clamp a negative target to 0 instead.
TEST(BufferTest, SeeksOfEachBase) {
  Buffer_Standard wrap(10, kBufferWrap, 1);
  EXPECT_EQ(wrap.Seek(kBufferSeekRelative, -1), 9);
  EXPECT_EQ(wrap.Seek(kBufferSeekRelative, 25), 4);
  Buffer_Standard fixed(10, kBufferFixed, 1);
  EXPECT_EQ(fixed.Seek(kBufferSeekRelative, -1), 0);
  EXPECT_EQ(fixed.Seek(kBufferSeekStart, 50), 50) << "no upper bound";
  // An offset from the end counts backwards: 10 - 3 = 7, while 10 - 11 is below zero and becomes
  // 0.
  EXPECT_EQ(fixed.Seek(kBufferSeekEnd, 3), 7);
  EXPECT_EQ(fixed.Seek(kBufferSeekEnd, 11), 0);
  EXPECT_EQ(fixed.Seek(7, 2), 0) << "an unknown base changes nothing";
  // Alignment 4 over a size of 6: going back over the start moves the phase back by 2.
  Buffer_Standard phased(6, kBufferWrap, 4);
  EXPECT_EQ(phased.Seek(kBufferSeekRelative, -1), 5);
  // Stepping back over the start takes a size of 6 off the phase, and -6 modulo 4 is 2.
  EXPECT_EQ(phased.wrap_offset, 2);
}

TEST(BufferTest, PeekAndPokeStayInsideAllButWrapBuffers) {
  Buffer_Standard fixed(4, kBufferFixed, 1);
  EXPECT_EQ(fixed.Peek(4, kBufferU8).ErrorCode(), kBufferErrorPastEnd);
  EXPECT_EQ(fixed.Peek(-1, kBufferU8).ErrorCode(), kBufferErrorGeneral);
  // Offset 2 is inside, but four bytes from there would reach offset 5, so the whole value has to
  // fit.
  EXPECT_EQ(fixed.Peek(2, kBufferU32).ErrorCode(), kBufferErrorPastEnd);
  // A poke that doesn't fit writes nothing at all, not even the two bytes there is room for, and
  // used_size stays as it was.
  fixed.Poke(2, Number(kBufferU32, 0xFFFFFFFF));
  fixed.Poke(9, Number(kBufferU8, 1));
  EXPECT_EQ(fixed.used_size, 0u);
  EXPECT_EQ(Bytes(fixed), (std::vector<uint8_t>{0, 0, 0, 0}));

  Buffer_Standard wrap(4, kBufferWrap, 1);
  // Offset 6 wraps to 2, so the bytes 1, 2, 3, 4 land at 2, 3, 0 and 1.
  wrap.Poke(6, Number(kBufferU32, 0x04030201));
  EXPECT_EQ(Bytes(wrap), (std::vector<uint8_t>{3, 4, 1, 2}));
  EXPECT_EQ(wrap.used_size, 4u);
  // 7 % 4 = 3: the low byte comes from offset 3, which holds 2, and the high byte from offset 0,
  // which holds 3.
  EXPECT_EQ(wrap.Peek(7, kBufferU16).bits, 0x0302u);
}

// The alignment of 8 given here has no effect, since two bytes fill the buffer side by side.
TEST(BufferTest, FastBuffersTakeSingleBytesOnly) {
  Buffer_Fast fast(2, kBufferFast, 8);
  EXPECT_EQ(fast.Write(Number(kBufferS8, 1)), kBufferErrorInvalidType);
  EXPECT_EQ(fast.Write(Number(kBufferU8, 7)), 0);
  EXPECT_EQ(fast.Write(Number(kBufferU8, 8)), 0);
  EXPECT_EQ(fast.Write(Number(kBufferU8, 9)), kBufferErrorOutOfSpace);
  EXPECT_EQ(fast.used_size, 2u);
  fast.Seek(kBufferSeekStart, 1);
  EXPECT_EQ(fast.Read(kBufferU8).bits, 8u);
  // Running off the end is reported as out of space here, where the other kinds report past end.
  EXPECT_EQ(fast.Read(kBufferU8).ErrorCode(), kBufferErrorOutOfSpace);
  // The cursor is still at the end, yet the answer is an invalid type, so the type is checked
  // before the room.
  EXPECT_EQ(fast.Read(kBufferU16).ErrorCode(), kBufferErrorInvalidType);
  // A peek outside a fast buffer gives the real number 0, not an error value, so IsError can't be
  // used to detect it.
  const BufferValue refused = fast.Peek(5, kBufferU8);
  EXPECT_EQ(refused.type, kBufferF64);
  EXPECT_EQ(refused.bits, 0u);
}

TEST(BufferTest, ResizeKeepsBytesAndResetsAnOutsideCursor) {
  Buffer_Standard buffer(4, kBufferWrap, 4);
  Put(buffer, {1, 2, 3, 4});
  buffer.Seek(kBufferSeekStart, 3);
  // Set by hand so that the reset below can be seen; the phase is only meaningful together with
  // the cursor.
  buffer.wrap_offset = 2;
  // Cursor 3 lies outside the new size of 2, so it returns to 0 and takes the phase with it.
  EXPECT_EQ(buffer.Resize(2), 2);
  EXPECT_EQ(buffer.cursor, 0u);
  EXPECT_EQ(buffer.wrap_offset, 0);
  EXPECT_EQ(buffer.Resize(5), 5);
  // Bytes 3 and 4 were lost in the shrink, and growing again fills with zeros. used_size was cut
  // to 2 and doesn't rise with the size.
  EXPECT_EQ(Bytes(buffer), (std::vector<uint8_t>{1, 2, 0, 0, 0}));
  EXPECT_EQ(buffer.used_size, 2u);
  // A refused size returns the current one, so callers tell success by comparing the result with
  // what they asked for.
  EXPECT_EQ(buffer.Resize(0), 5) << "a wrap buffer keeps at least one byte";
  EXPECT_EQ(buffer.Resize(-1), 5);
}

// A buffer over bytes it took over (a socket's data event) is a fixed buffer like any other, and its bytes
// survive the resizes that move them into blocks of its own.
TEST(BufferTest, ABufferOverTakenBytesIsFixedAndResizes) {
  Buffer_Bytes buffer(std::vector<uint8_t>{1, 2, 3, 4, 5});
  EXPECT_EQ(buffer.type, kBufferFixed);
  EXPECT_EQ(buffer.size, 5u);
  EXPECT_EQ(buffer.used_size, 5u);
  EXPECT_EQ(buffer.Read(kBufferU32).bits, 0x04030201u);
  // The read left the cursor at 4, with one byte remaining for a two-byte value.
  EXPECT_EQ(buffer.Write(Number(kBufferU16, 0x0909)), kBufferErrorOutOfSpace) << "a fixed buffer is full";
  Put(buffer, {7});
  EXPECT_EQ(buffer.Resize(7), 7);
  EXPECT_EQ(Bytes(buffer), (std::vector<uint8_t>{7, 2, 3, 4, 5, 0, 0}));
  EXPECT_EQ(buffer.Resize(3), 3);
  EXPECT_EQ(Bytes(buffer), (std::vector<uint8_t>{7, 2, 3}));
}

TEST(BufferTest, FillPutsValuesAtAlignedOffsetsAndZeroesBetween) {
  Buffer_Standard buffer(12, kBufferFixed, 4);
  Put(buffer, std::vector<uint8_t>(12, 0xEE));
  // Sevens go to offsets 0, 4 and 8, and the gaps are zeroed, unlike the padding of Write. The
  // region ends at 10, so the last two bytes keep 0xEE.
  buffer.Fill(0, 10, Number(kBufferU8, 7), -1, true);
  EXPECT_EQ(Bytes(buffer), (std::vector<uint8_t>{7, 0, 0, 0, 7, 0, 0, 0, 7, 0, 0xEE, 0xEE}));
  // A wrapping fill many times the size keeps the pattern of its last pass.
  Buffer_Standard wrap(6, kBufferWrap, 4);
  wrap.Fill(2, 0x7FFFFFFF, Number(kBufferU16, 0x0201), -1, true);
  Buffer_Standard reference(6, kBufferWrap, 4);
  // Size 6 and alignment 4 line up again every 12 bytes, so lengths that differ by a multiple of
  // 12 end in the same pattern. 0x7FFFFFFF % 12 is 7; the added 12 makes it 19 bytes, enough to
  // cover the whole buffer.
  reference.Fill(2, 0x7FFFFFFF % 12 + 12, Number(kBufferU16, 0x0201), -1, true);
  EXPECT_EQ(Bytes(wrap), Bytes(reference));
}

TEST(BufferTest, CopyRuleCutsGrowsAndWraps) {
  const std::vector<uint8_t> source = {1, 2, 3, 4, 5};
  // The result is the destination offset just after the last byte copied, not the count, or -1
  // when nothing can be copied. For a wrapping destination it is reduced modulo the size.
  struct Row {
    const char* name;
    int32_t type;
    int32_t size;
    int32_t source_offset, count, dest_offset;
    bool source_wraps;
    int32_t result;
    std::vector<uint8_t> bytes;
  };
  // A count of -1 takes the rest of the source. In the last row the source runs 5, 1, 2, 3, 4, 5
  // and so on for 11 bytes into 3 places; the final three are 3, 4, 5 at offsets 2, 0 and 1, and
  // 11 % 3 = 2 is the result.
  const Row rows[] = {
      {"cut to the room", kBufferFixed, 3, 0, -1, 1, false, 3, {0, 1, 2}},
      {"offset past the source takes the last byte", kBufferFixed, 3, 9, 4, 0, false, 1, {5, 0, 0}},
      {"destination past the end", kBufferFixed, 3, 0, 2, 3, false, -1, {0, 0, 0}},
      {"grow to exactly the end", kBufferGrow, 1, 3, -1, 2, false, 4, {0, 0, 4, 5}},
      {"wrapping destination", kBufferWrap, 3, 0, 4, 2, false, 0, {2, 3, 4}},
      {"both wrap, many passes", kBufferWrap, 3, 4, 11, 0, true, 2, {4, 5, 3}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Buffer_Standard buffer(row.size, row.type, 1);
    EXPECT_EQ(CopyBytesIntoBuffer(&buffer, source.data(), 5, row.source_offset, row.count, row.dest_offset,
                                  row.type == kBufferGrow, row.type == kBufferWrap, row.source_wraps),
              row.result);
    EXPECT_EQ(Bytes(buffer), row.bytes);
  }
  EXPECT_EQ(CopyBytesIntoBuffer(nullptr, source.data(), 5, 0, 1, 0, false, false, false), -1);
  uint8_t block[4] = {};
  // A count of 9 from offset 1 is cut to the four bytes left, and the destination offset of -2 is
  // taken as 0.
  EXPECT_EQ(CopyBytesIntoMemory(block, 4, source.data(), 5, 1, 9, -2, false, false), 4);
  EXPECT_EQ(std::vector<uint8_t>(block, block + 4), (std::vector<uint8_t>{2, 3, 4, 5}));
}

TEST(BufferTest, BlockTransfersAndCStrings) {
  Buffer_Standard wrap(4, kBufferWrap, 1);
  const uint8_t bytes[] = {1, 2, 3, 4, 5, 6};
  // Two times three is six bytes, and the result counts bytes. The last two wrap round over the
  // first two, which leaves the cursor at 2.
  EXPECT_EQ(wrap.WriteBlock(bytes, 2, 3), 6);
  EXPECT_EQ(Bytes(wrap), (std::vector<uint8_t>{5, 6, 3, 4}));
  EXPECT_EQ(wrap.cursor, 2u);
  uint8_t out[5] = {};
  EXPECT_EQ(wrap.ReadBlock(out, 1, 5), 5);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 5), (std::vector<uint8_t>{3, 4, 5, 6, 3}));
  Buffer_Standard fixed(3, kBufferFixed, 1);
  EXPECT_EQ(fixed.WriteBlock(bytes, 1, 6), 3);
  Buffer_Standard grow(0, kBufferGrow, 1);
  // A null text is stored as a one-character string holding 0x04, so it reads back as that string
  // and not as null.
  ASSERT_EQ(grow.WriteCString(nullptr), 0);
  ASSERT_EQ(grow.WriteCString("hi"), 0);
  grow.Seek(kBufferSeekStart, 0);
  for (const char* want : {"\x04", "hi"}) {
    char* text = grow.ReadCString();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, want);
    // ReadCString hands out a block that the caller owns and must release through BufferBlockFree.
    BufferBlockFree()(reinterpret_cast<uint8_t*>(text));
  }
  // Seeking to size and not used_size matters, as a grow buffer can hold spare bytes after its
  // data.
  grow.Seek(kBufferSeekStart, static_cast<int32_t>(grow.size));
  EXPECT_EQ(grow.ReadCString(), nullptr);
}

TEST(BufferTest, DigestsTakeTheSizedRegion) {
  Buffer_Standard abc(3, kBufferFixed, 1);
  Put(abc, {'a', 'b', 'c'});
  // This is the common CRC-32 without its final inversion: zlib gives 0x352441C2 for abc, and the
  // complement 0xCADBBE3D is 3403398717. No input therefore leaves the starting value 0xFFFFFFFF.
  EXPECT_EQ(abc.Crc32(0, -1), 3403398717u);
  EXPECT_EQ(abc.Md5(0, -1), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(abc.Sha1(0, -1), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(abc.Md5(1, 0), "d41d8cd98f00b204e9800998ecf8427e") << "an empty region";
  EXPECT_EQ(abc.Crc32(1, 0), 0xFFFFFFFFu);
  EXPECT_EQ(abc.Md5(-5, 99), abc.Md5(0, -1)) << "start and size are kept inside";
  // Bytes 2, 3, 0, 1, 2, 3, 0, 1 of a wrap buffer holding 0 1 2 3.
  Buffer_Standard wrap(4, kBufferWrap, 1);
  Put(wrap, {0, 1, 2, 3});
  EXPECT_EQ(wrap.Md5(2, 8), "01e4a130b1e022590b38589bc3bd83f5");
  // Offsets -2, 2 and 6 all name byte 2 in a wrap buffer of 4, and a region may be longer than the
  // buffer. A fixed buffer clamps instead, as -5 became 0 above.
  EXPECT_EQ(wrap.Sha1(-2, 8), "368b11cd61182f12c8e84d6c73539a0bbbf7f25e");
  EXPECT_EQ(wrap.Crc32(6, 8), 188240514u);
  Buffer_Standard empty(0, kBufferGrow, 1);
  // With no bytes at all the digest is an empty text, unlike an empty region inside a filled
  // buffer, which gives the digest of no input.
  EXPECT_EQ(empty.Md5(0, -1), "");
  EXPECT_EQ(empty.Crc32(0, -1), 0xFFFFFFFFu);
}

TEST(BufferTest, Base64OfTheUsedRegion) {
  Buffer_Standard buffer(16, kBufferFixed, 1);
  EXPECT_EQ(buffer.Base64Encode(0, -1), "") << "nothing used yet";
  const std::string foobar = "foobar";
  // This text type stores no NUL, so six bytes are used and the encoding ends with the r.
  ASSERT_EQ(buffer.Write(Text(kBufferText, foobar)), 0);
  EXPECT_EQ(buffer.Base64Encode(0, -1), "Zm9vYmFy");
  EXPECT_EQ(buffer.Base64Encode(0, 4), "Zm9vYg==");
  // Offset 40 becomes 5, the last used byte, and the count of 9 is cut to one.
  EXPECT_EQ(buffer.Base64Encode(40, 9), "cg==") << "an offset past the data takes the last byte";
  Buffer_Standard grown;
  ASSERT_TRUE(grown.Base64Decode("QUJD", 0, -1));
  EXPECT_EQ(Bytes(grown), (std::vector<uint8_t>{'A', 'B', 'C'}));
  // Text that decodes to no bytes counts as a failure.
  EXPECT_FALSE(grown.Base64Decode("", 0, -1));
  EXPECT_FALSE(grown.Base64Decode("=", 0, -1));
}

TEST(BufferTest, CompressedRegionsInflateWithZlib) {
  Buffer_Standard buffer(0, kBufferGrow, 1);
  std::string text;
  for (int i = 0; i < 200; ++i) text += "buffer " + std::to_string(i % 7) + " ";
  ASSERT_EQ(buffer.Write(Text(kBufferText, text)), 0);
  // Offset 7 skips the first word and its space, and -1 runs to the end of the used bytes, not to
  // the end of the grown capacity.
  const SizedBlock packed = buffer.Compress(7, -1);
  ASSERT_TRUE(packed.block);
  std::vector<uint8_t> out(text.size());
  // uncompress reads this as the room available and overwrites it with the length produced, so it
  // has to be set first.
  uLongf out_length = out.size();
  ASSERT_EQ(uncompress(out.data(), &out_length, packed.block.get(), static_cast<uLong>(packed.length)), Z_OK);
  EXPECT_EQ(std::string(out.begin(), out.begin() + out_length), text.substr(7));

  Buffer_Standard zipped(packed.length, kBufferFixed, 1);
  ASSERT_EQ(zipped.WriteBytes(kBufferU8, packed.block.get(), packed.length), 0);
  const SizedBlock inflated = zipped.Decompress();
  ASSERT_TRUE(inflated.block);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(inflated.block.get()), inflated.length), text.substr(7));

  Buffer_Standard unused(4, kBufferFixed, 1);
  EXPECT_FALSE(unused.Compress(0, -1).block) << "nothing used";
  EXPECT_FALSE(unused.Decompress().block);
}

TEST(BufferTest, InflateRefusesGarbageAndOutputPastItsBound) {
  // Must exist before the first call, because the checks at the end index the recorded lines by
  // the order of the failures.
  testing::LogRecorder logs;
  const uint8_t garbage[] = {1, 2, 3, 4, 5, 6};
  // Every zlib header, read as a big-endian 16-bit number, is a multiple of 31. Here 0x0102 is
  // 258, which leaves 10, so inflate stops at the header.
  EXPECT_FALSE(InflateStream(garbage, sizeof garbage, kInflateLimit).block);
  // 1 MiB of zeros packs into about a kilobyte; bounded at 64 KiB of output, it is refused.
  std::vector<uint8_t> zeros(1 << 20), packed(compressBound(zeros.size()));
  uLongf packed_length = packed.size();
  ASSERT_EQ(compress(packed.data(), &packed_length, zeros.data(), zeros.size()), Z_OK);
  EXPECT_FALSE(InflateStream(packed.data(), static_cast<uint32_t>(packed_length), 1 << 16).block);
  const SizedBlock whole = InflateStream(packed.data(), static_cast<uint32_t>(packed_length), kInflateLimit);
  EXPECT_EQ(whole.length, 1 << 20);
  // A zlib stream ends in a four-byte checksum. Cutting three bytes leaves the data whole but the
  // stream unfinished, and that is refused too.
  EXPECT_FALSE(InflateStream(packed.data(), static_cast<uint32_t>(packed_length) - 3, kInflateLimit).block)
      << "a stream cut short";
  const std::vector<std::string>& lines = logs.lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "2: inflate failed with: -3, incorrect header check\n");
  EXPECT_EQ(lines[1], "2: inflate failed with: -5, output too large for a buffer\n");
  EXPECT_EQ(lines[2].substr(0, 26), "2: inflate failed with: -5");
}

}  // namespace
}  // namespace zt
