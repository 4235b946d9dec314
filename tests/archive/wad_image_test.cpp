/*
 * Builds small archive images byte by byte and checks how WadChunkWalker and WadImage read them
 * back, refusals included. Image assembles the bytes: Done() fills in the length field, while
 * AsIs() leaves it as written so that header failures can be provoked. Walk() runs a walker to its
 * end and returns the chunks it saw together with the error it stopped on. Several WadImage tests
 * read from one shared image, kRecords, and repeat its absolute offsets, so a change to its layout
 * must be carried into them.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/asset_tags.h"
#include "archive/component_records.h"
#include "archive/extension_chunk.h"
#include "archive/options_record.h"
#include "archive/rect_packer.h"
#include "archive/registries.h"
#include "archive/resource.h"
#include "archive/texture_chunks.h"
#include "archive/texture_pages.h"
#include "archive/wad_image.h"
#include "archive/wad_loader.h"
#include "archive/wad_writer.h"

namespace zt {
namespace {

// Builds archive images by hand, little-endian.
class Image {
 public:
  // Takes 64 bits so that negative numbers and unsigned 32-bit patterns both fit. The low four
  // bytes are kept, lowest first: -8 and 0xFFFFFFF8 both give F8 FF FF FF.
  Image& I32(int64_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i)));
    return *this;
  }
  // A plain literal converts to a view that ends at its first NUL, so bytes that go on after a NUL
  // need an explicit length, as in std::string_view("c\0XX", 4) further down.
  Image& Raw(std::string_view s) {
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return *this;
  }
  Image& Zeros(size_t n) {
    bytes_.insert(bytes_.end(), n, 0);
    return *this;
  }
  // "FORM" and a length field that matches the final size.
  static Image WithHeader() { return Image().Raw("FORM").I32(0); }
  // Patches a copy, so the builder keeps its placeholder. The field counts what follows the first
  // eight bytes: an image of 20 bytes gets 12. Those eight bytes must have been added before,
  // because positions 4 to 7 are overwritten here.
  std::vector<uint8_t> Done() {
    std::vector<uint8_t> out = bytes_;
    const uint32_t length = static_cast<uint32_t>(out.size() - 8);
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(length >> (8 * i));
    return out;
  }
  // Leaves the length field as the test wrote it, for images whose header must not match their
  // size.
  std::vector<uint8_t> AsIs() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// The ID is kept as the four raw characters at the chunk's start, so a failed comparison prints
// something readable instead of a number.
struct Walked {
  std::string id;
  int32_t start;
  int32_t size;
  bool operator==(const Walked&) const = default;
};

// Next() returns false both at a proper end and at damage, so the error is read after the loop to
// tell the two apart. Chunks seen before the damage are still returned.
std::vector<Walked> Walk(const std::vector<uint8_t>& image, WadError* error) {
  WadChunkWalker walker{WadImage(image)};
  std::vector<Walked> out;
  WadChunk c;
  while (walker.Next(&c)) {
    // A chunk's header is its ID and its size, four bytes each, and start points at the ID.
    EXPECT_EQ(c.payload, c.start + 8);
    out.push_back({std::string(reinterpret_cast<const char*>(image.data() + c.start), 4), c.start, c.size});
  }
  *error = walker.error();
  return out;
}

// Expected starts are sums over the bytes before them. With "AAAA" at 8 and a size of 4, the
// payload runs from 16 to 20; the eight bytes there, an ID and a size of 0, form an empty chunk
// that is not returned, which puts "BBBB" at 28.
TEST(WadChunkWalker, WalksTheContainer) {
  const struct {
    const char* name;
    std::vector<uint8_t> image;
    std::vector<Walked> chunks;
    WadError error;
  } cases[] = {
      {"header only", Image::WithHeader().Done(), {}, WadError::None},
      {"first chunk right after the header", Image::WithHeader().Raw("GEN8").I32(4).I32(9).Done(),
       {{"GEN8", 8, 4}}, WadError::None},
      {"zero bytes before the first chunk are skipped",
       Image::WithHeader().Zeros(5).Raw("GEN8").I32(4).I32(9).Done(), {{"GEN8", 13, 4}}, WadError::None},
      {"only zero bytes after the header", Image::WithHeader().Zeros(21).Done(), {}, WadError::None},
      {"tag is not examined", Image().Raw("JUNK").I32(0).Raw("GEN8").I32(4).I32(9).Done(),
       {{"GEN8", 8, 4}}, WadError::None},
      {"empty chunk in the middle is passed over unread",
       Image::WithHeader().Raw("AAAA").I32(4).I32(1).Raw("\xFF\xFF\xFF\xFF").I32(0).Raw("BBBB").I32(4).I32(2)
           .Done(),
       {{"AAAA", 8, 4}, {"BBBB", 28, 4}}, WadError::None},
      {"trailing zeros inside a size lead to the next chunk",
       Image::WithHeader().Raw("AAAA").I32(12).I32(1).Zeros(8).Raw("BBBB").I32(4).I32(2).Done(),
       {{"AAAA", 8, 12}, {"BBBB", 28, 4}}, WadError::None},
      {"the same zeros outside the size read as an empty chunk",
       Image::WithHeader().Raw("AAAA").I32(4).I32(1).Zeros(8).Raw("BBBB").I32(4).I32(2).Done(),
       {{"AAAA", 8, 4}, {"BBBB", 28, 4}}, WadError::None},
      {"length field left at 0", Image::WithHeader().Raw("AAAA").I32(0).AsIs(), {}, WadError::BadHeader},
      {"length field too long", Image().Raw("FORM").I32(9).Zeros(8).AsIs(), {}, WadError::BadHeader},
      {"shorter than a header", Image().Raw("FORM").Zeros(3).AsIs(), {}, WadError::BadHeader},
      {"empty file", {}, {}, WadError::BadHeader},
      {"payload past the end is not visited",
       Image::WithHeader().Raw("AAAA").I32(4).I32(1).Raw("BBBB").I32(5).I32(2).Done(), {{"AAAA", 8, 4}},
       WadError::TruncatedChunk},
      {"size that would wrap the position",
       Image::WithHeader().Raw("AAAA").I32(0xFFFFFFF8).I32(1).Done(), {}, WadError::TruncatedChunk},
      {"chunk header cut short", Image::WithHeader().Raw("AAAA").I32(4).I32(1).Raw("BBB").Done(),
       {{"AAAA", 8, 4}}, WadError::TruncatedChunk},
  };
  // The two damaged sizes fail for different reasons. "BBBB" has its payload at 28 and a size of
  // 5, which ends at 33 in a file of 32 bytes. 0xFFFFFFF8 is -8 as a signed number: added to the
  // payload offset 16 it would lead back to 8, the same chunk again, and the walk would not end.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WadError error;
    EXPECT_EQ(Walk(c.image, &error), c.chunks);
    EXPECT_EQ(error, c.error);
  }
}

TEST(WadChunkWalker, RefusesImagesOf2GiB) {
  const size_t size = (size_t{1} << 31) + 8;
  // An anonymous mapping reads as zeros and takes memory for a page once it is touched, so the
  // test needs no 2 GiB of real memory.
  void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(block, MAP_FAILED);
  auto* bytes = static_cast<uint8_t*>(block);
  // The length field has to agree with the size, or the image would be refused as BadHeader and
  // not for being too large. The tag can stay zero, since the walker does not look at it.
  bytes[7] = 0x80;  // length field 2^31
  // A well-formed chunk of four bytes at offset 8 gives Next() something it could return, so false
  // must come from the size limit.
  bytes[8] = 'A';
  bytes[12] = 4;
  WadChunkWalker walker{WadImage({bytes, size})};
  WadChunk chunk;
  EXPECT_FALSE(walker.Next(&chunk));
  EXPECT_EQ(walker.error(), WadError::TooLarge);
  munmap(block, size);
}

// Layout of the fixture (offsets in the comments are absolute):
//   8: "abc"  record     20: "" record     25: three offsets table     41: string "x" missing its NUL
const std::vector<uint8_t> kRecords = Image::WithHeader()
                                          .I32(3).Raw("abc").Zeros(1)       // 8
                                          .Raw("pad.")                      // 16
                                          .I32(0).Zeros(1)                  // 20
                                          .I32(3).I32(8).I32(0).I32(20)     // 25
                                          .I32(1).Raw("xy")                 // 41
                                          .I32(3).Raw("a").Zeros(3)         // 47
                                          .I32(-1).Zeros(1)                 // 55
                                          .I32(1000).Raw("z").Zeros(1)      // 60
                                          .Done();                          // 66 bytes

TEST(WadImage, ReadsStringRecords) {
  const WadImage image(kRecords);
  // Guards the offsets used below: a fixture that gained or lost a byte stops here instead of
  // failing in many rows.
  ASSERT_EQ(kRecords.size(), 66u);
  ASSERT_TRUE(image.HasValidHeader());
  const struct {
    int64_t ref;
    WadError error;
    const char* text;  // expected text when read; null for an absent string
  } cases[] = {
      {0, WadError::None, nullptr},
      {8, WadError::None, "abc"},
      {20, WadError::None, ""},
      {41, WadError::BadString, nullptr},   // no NUL after the text
      {47, WadError::BadString, nullptr},   // a NUL inside the text
      {55, WadError::BadString, nullptr},   // negative length
      {60, WadError::BadString, nullptr},   // length past the end
      {64, WadError::BadString, nullptr},   // length field itself cut short
      {4, WadError::BadOffset, nullptr},    // inside the header
      {-8, WadError::BadOffset, nullptr},
      {66, WadError::BadOffset, nullptr},
      {int64_t{1} << 40, WadError::BadOffset, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ref);
    WadString s;
    // A value no row expects, so a present string whose offset was not filled in cannot pass by
    // accident.
    s.offset = -1;
    EXPECT_EQ(image.ReadString(c.ref, &s), c.error);
    if (c.error != WadError::None) continue;
    EXPECT_EQ(s.present(), c.text != nullptr);
    if (c.text != nullptr) {
      EXPECT_EQ(s.text, c.text);
      EXPECT_EQ(s.offset, c.ref);
      // Reads one byte past the view. A record that was accepted has its NUL there, so the text
      // can also be handed on as a C string.
      EXPECT_EQ(s.text.data()[s.text.size()], '\0');
    }
  }
}

TEST(WadImage, ReadsOffsetTablesAndFields) {
  const WadImage image(kRecords);
  WadOffsetTable table;
  // The count is at 25 and the entries at 29, 33 and 37.
  ASSERT_EQ(image.ReadOffsetTable(25, &table), WadError::None);
  ASSERT_EQ(table.count(), 3);
  EXPECT_EQ(table[0], 8);
  EXPECT_EQ(table[1], 0);
  EXPECT_EQ(table[2], 20);
  // An index outside the table gives 0, the same answer as an absent entry, on both sides of the
  // range.
  EXPECT_EQ(table[3], 0);
  EXPECT_EQ(table[-1], 0);

  WadString s;
  // Follows the reference stored at 29, which is the table's first entry: it holds 8, where "abc"
  // lies.
  ASSERT_EQ(image.ReadStringRef(29, &s), WadError::None);
  EXPECT_EQ(s.text, "abc");

  int32_t i32 = 0;
  uint16_t u16 = 0;
  float f = 0;
  EXPECT_EQ(image.Read(25, &i32), WadError::None);
  EXPECT_EQ(i32, 3);
  // Falls inside the -1 stored from 55 to 58, at an offset that is a multiple of neither 4 nor 8;
  // fields need no alignment.
  EXPECT_EQ(image.Read(56, &u16), WadError::None);
  EXPECT_EQ(u16, 0xFFFF);
  // Bytes 62 to 65 are the last four of the image; one offset further the float would need byte
  // 66.
  EXPECT_EQ(image.Read(62, &f), WadError::None);
  EXPECT_EQ(image.Read(63, &f), WadError::OutOfBounds);
  EXPECT_EQ(image.Read(65, &u16), WadError::OutOfBounds);
  EXPECT_EQ(image.Read(-1, &i32), WadError::OutOfBounds);
  // Adding the field's width to this offset would overflow, so the bounds check has to hold
  // without that sum.
  EXPECT_EQ(image.Read(INT64_MAX, &i32), WadError::OutOfBounds);
}

TEST(WadImage, RefusesDamagedOffsetTables) {
  const struct {
    const char* name;
    std::vector<uint8_t> image;
    WadError error;
  } cases[] = {
      {"all entries absent", Image::WithHeader().I32(3).I32(0).I32(0).I32(0).Done(), WadError::None},
      {"empty table", Image::WithHeader().I32(0).Done(), WadError::None},
      {"negative count", Image::WithHeader().I32(-1).I32(8).Done(), WadError::NegativeCount},
      {"count past the end", Image::WithHeader().I32(2).I32(8).Done(), WadError::OutOfBounds},
      {"largest count", Image::WithHeader().I32(INT32_MAX).I32(8).Done(), WadError::OutOfBounds},
      {"count cut short", Image::WithHeader().Raw("\x01\x00").Done(), WadError::OutOfBounds},
      {"entry past the end", Image::WithHeader().I32(1).I32(16).Done(), WadError::BadOffset},
      {"entry inside the header", Image::WithHeader().I32(1).I32(3).Done(), WadError::BadOffset},
      {"negative entry", Image::WithHeader().I32(1).I32(-8).Done(), WadError::BadOffset},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WadOffsetTable table;
    // The table starts right after the header. In the one-entry rows the image ends at 16, which
    // is why an entry of 16 is already outside.
    EXPECT_EQ(WadImage(c.image).ReadOffsetTable(8, &table), c.error);
    if (c.error == WadError::None) {
      for (int32_t i = 0; i < table.count(); ++i) EXPECT_EQ(table[i], 0);
    } else {
      EXPECT_EQ(table.count(), 0);  // nothing is taken from a bad table
    }
  }
}

// Sizes cover the count and the records: two empty strings take 4 + 2 * (4 + 1) = 14 bytes. The
// limit is the end of the chunk, not of the image.
TEST(WadImage, ReadsStringTablesInsideTheirChunk) {
  const struct {
    const char* name;
    std::vector<uint8_t> image;
    WadError error;
    size_t strings;
  } cases[] = {
      {"two records", Image::WithHeader().Raw("STRG").I32(14).I32(2).I32(0).Zeros(1).I32(0).Zeros(1).Done(),
       WadError::None, 2},
      {"no records", Image::WithHeader().Raw("STRG").I32(4).I32(0).Done(), WadError::None, 0},
      {"negative count", Image::WithHeader().Raw("STRG").I32(4).I32(-2).Done(), WadError::NegativeCount, 0},
      {"count larger than the chunk can hold",
       Image::WithHeader().Raw("STRG").I32(4).I32(INT32_MAX).Done(), WadError::BadString, 0},
      // The second record is whole in the image but runs past the chunk, into the next one.
      {"record past the chunk",
       Image::WithHeader().Raw("STRG").I32(10).I32(1).I32(3).Raw("ab").Raw(std::string_view("c\0XX", 4)).I32(4)
           .Zeros(4).Done(),
       WadError::BadString, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const WadImage image(c.image);
    WadChunkWalker walker(image);
    WadChunk strg;
    // The chunk comes from the walker because ReadStringTable takes its bounds from it.
    ASSERT_TRUE(walker.Next(&strg));
    std::vector<WadString> strings;
    EXPECT_EQ(image.ReadStringTable(strg, &strings), c.error);
    if (c.error == WadError::None) {
      EXPECT_EQ(strings.size(), c.strings);
    }
  }
}

// The first character lands in the lowest byte: 'S' is 0x53, the last two digits of the first
// constant. Short names are filled up with spaces (0x20) and characters after the fourth are
// ignored, so two long names with the same beginning are the same ID.
TEST(WadChunkId, IsTheLittleEndianWordOfItsCharacters) {
  EXPECT_EQ(WadChunkId("STRG"), 0x47525453);
  EXPECT_EQ(WadChunkId("AB"), 0x20204241);
  EXPECT_EQ(WadChunkId("TEXTURE"), WadChunkId("TEXT"));
  EXPECT_EQ(WadChunkId(""), 0x20202020);
}

}  // namespace
}  // namespace zt
