// FONT records written byte by byte, read back through the loader, and damaged ones refused.
#include <unistd.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/wad_loader.h"
#include "archive/wad_writer.h"
#include "core/arrays.h"
#include "core/boxes.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/vm_state.h"
#include "font_test_support.h"
#include "script/vm.h"

namespace zt {
namespace {

using testing::GlyphSpec;

// One FONT record as Write puts it down, with no sorting or checking, so glyphs and their pairs
// must be listed in ascending code order unless a test wants them refused.
struct RecordSpec {
  std::string name;
  // The raw 32-bit word of the size field. The integer 14 and the bit pattern of the float -14.0
  // both read back as a size of 14.
  uint32_t size_bits = 14;
  // Holds first in the low 16 bits, charset in the next byte and antialias in the top byte. 32 | 1
  // << 16 | 2 << 24 reads back as 32, 1 and 1, while 32 alone gives 32, 0 and 1.
  uint32_t packed = 32;
  // Zero makes the loaded font take the height of its tallest glyph instead.
  int32_t line_height = 0;
  int32_t spread = 0;
  std::vector<GlyphSpec> glyphs;
};

// Where the writer put things, for the tests that damage them.
struct Layout {
  // Byte positions in the finished archive, one per record in the order written. A damage test
  // adds a field's offset within the record to reach the bytes it changes.
  std::vector<int64_t> records;
  std::vector<std::vector<int64_t>> glyphs;  // per record
};

// Write builds an archive and returns its bytes, a test may patch them through Put32 or Put16, and
// Load puts them back in the same path and runs the loader on it. Tests of the writers fill path_
// themselves and use Load alone.
class FontChunkTest : public testing::FontsTest {
 protected:
  void SetUp() override {
    FontsTest::SetUp();
    // The process id keeps test processes that run at the same time out of each other's folders,
    // since TearDown deletes the whole folder.
    folder_ = std::filesystem::temp_directory_path() / ("font_chunk_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    path_ = (folder_ / "fonts.wad").string();
  }
  void TearDown() override {
    std::filesystem::remove_all(folder_);
    FontsTest::TearDown();
  }

  // Positions are appended to the layout, so the caller passes a fresh one for each archive; a
  // reused one would still have the earlier archive's positions at index 0.
  std::vector<uint8_t> Write(const std::vector<RecordSpec>& records, Layout* layout) {
    {
      // The inner block ends the writer's life before the file is read back below.
      WAD wad(path_, false);
      wad.BeginChunk("FONT");
      // The slots are reserved before any record exists and filled one by one as each record's
      // position becomes known.
      const std::vector<int64_t> slots = wad.WriteOffsetTable(static_cast<int64_t>(records.size()));
      // One page entry, which the first record points at.
      const int64_t entry = wad.position();
      for (int16_t v : {4, 8, 64, 32, 0, 0, 64, 32, 64, 32}) wad.WriteInt16(v);
      wad.WriteInt32(9);
      for (size_t r = 0; r < records.size(); ++r) {
        const RecordSpec& wanted = records[r];
        // Must come right before the record's first byte, as the slot takes the current write
        // position. The same holds for the glyph slots further down.
        wad.FillOffsetSlot(slots[r]);
        layout->records.push_back(wad.position());
        wad.WriteStringRef(wanted.name);
        wad.WriteStringRef("Face " + wanted.name);
        wad.WriteInt32(static_cast<int32_t>(wanted.size_bits));
        wad.WriteInt32(1);
        wad.WriteInt32(0);
        wad.WriteInt32(static_cast<int32_t>(wanted.packed));
        wad.WriteInt32(127);
        // The first record gets the position of the page entry above, the others 0, which loads as
        // a font without a page entry.
        wad.WriteInt32(r == 0 ? static_cast<int32_t>(entry) : 0);
        wad.WriteFloat(1.0f);
        wad.WriteFloat(2.0f);
        wad.WriteInt32(3);
        wad.WriteInt32(4);
        wad.WriteInt32(wanted.spread);
        wad.WriteInt32(wanted.line_height);
        // Fourteen 4-byte fields come before this table, so its count lies at record + 0x38, the
        // offset of glyph 0 at + 0x3C and that of glyph 1 at + 0x40. The damage tests rely on
        // these numbers, so a field added or removed above shifts them.
        const std::vector<int64_t> glyph_slots = wad.WriteOffsetTable(static_cast<int64_t>(wanted.glyphs.size()));
        layout->glyphs.emplace_back();
        for (size_t g = 0; g < wanted.glyphs.size(); ++g) {
          const GlyphSpec& glyph = wanted.glyphs[g];
          wad.FillOffsetSlot(glyph_slots[g]);
          layout->glyphs.back().push_back(wad.position());
          // Nine 16-bit values make up the glyph's head: the code at + 0, w at + 6, h at + 8,
          // shift at + 10 and the pair count at + 16. Pairs follow from + 18, four bytes each, so
          // the second pair's code lies at + 22.
          for (int16_t v : {int16_t(glyph.code), int16_t(1), int16_t(2), int16_t(5), glyph.h, glyph.shift,
                            int16_t(0), int16_t(0), int16_t(glyph.pairs.size())}) {
            wad.WriteInt16(v);
          }
          for (const FontKerningPair& p : glyph.pairs) {
            wad.WriteInt16(static_cast<int16_t>(p.code));
            wad.WriteInt16(p.amount);
          }
        }
      }
      wad.WriteStringTable();
      EXPECT_TRUE(wad.Finish()) << wad.error();
    }
    std::ifstream in(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  bool Load(const std::vector<uint8_t>& bytes) {
    // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
    // before the loader opens the path.
    std::ofstream(path_, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return WADLoader::TryLoadAll(std::vector<std::string>{path_}, folder_);
  }
  // Copies in the host's byte order, and memcpy allows a position that is not aligned. The caller
  // must keep the position and the bytes after it inside the vector; nothing checks it.
  static void Put32(std::vector<uint8_t>& bytes, int64_t at, uint32_t v) { std::memcpy(&bytes[size_t(at)], &v, 4); }
  static void Put16(std::vector<uint8_t>& bytes, int64_t at, uint16_t v) { std::memcpy(&bytes[size_t(at)], &v, 2); }

  std::filesystem::path folder_;
  std::string path_;
};

TEST_F(FontChunkTest, RecordsReadBack) {
  Layout layout;
  const std::vector<RecordSpec> records = {
      {"fnt_int", 14, 32, 0, 0, {{32, 4, 17}, {65, 9, 20, {{32, -1}, {86, -2}}}, {86, 9, 15}}},
      {"fnt_float", std::bit_cast<uint32_t>(-14.0f), 32 | 1 << 16 | 2 << 24, 23, 6, {{65, 9, 20}}},
  };
  ASSERT_TRUE(Load(Write(records, &layout))) << sink_->lines.back();
  CFontZT* a = FindFont(0);
  CFontZT* b = FindFont(1);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->name(), "fnt_int");
  EXPECT_EQ(a->font_name, "Face fnt_int");
  EXPECT_FLOAT_EQ(a->size, 14.0f);
  EXPECT_FLOAT_EQ(b->size, 14.0f);
  // Packed: first alone keeps charset 0 and antialias 1; bytes 1 and 2 give 1 and 1.
  EXPECT_EQ(std::vector<int32_t>({a->first, a->charset, a->antialias}), std::vector<int32_t>({32, 0, 1}));
  EXPECT_EQ(std::vector<int32_t>({b->first, b->charset, b->antialias}), std::vector<int32_t>({32, 1, 1}));
  EXPECT_EQ(a->line_height, 20);  // the tallest of 17, 20, 15
  EXPECT_EQ(b->line_height, 23);
  EXPECT_TRUE(a->bold);
  EXPECT_FALSE(a->italic);
  EXPECT_EQ(a->last, 127);
  EXPECT_FLOAT_EQ(a->scale_y, 2.0f);
  EXPECT_EQ(a->ascender_offset, 3);
  EXPECT_EQ(a->ascender, 4);
  EXPECT_FALSE(a->IsSDF());
  EXPECT_TRUE(b->IsSDF());
  EXPECT_EQ(b->GetSDFSpread(), 6);
  ASSERT_NE(a->GetPageEntry(), nullptr);
  EXPECT_EQ(a->GetPageEntry()->texture_id, 9);
  EXPECT_EQ(a->texture_width, 64);
  EXPECT_EQ(a->texture_height, 32);
  EXPECT_EQ(b->GetPageEntry(), nullptr);
  // The glyphs are the archive's bytes, searched in place.
  ASSERT_EQ(a->GetGlyphList().size(), 3u);
  // The second argument is the glyph being shifted and the first the character before it: code 65
  // has shift 9 and the pair {86, -2}, which gives 7. The pair {32, -1} gives 8 on the next line.
  EXPECT_EQ(a->GetKernedShift(86, 65), 7);
  EXPECT_EQ(a->GetKernedShift(32, 65), 8);
  EXPECT_EQ(a->GetGlyph(65, true)->w, 5);
  EXPECT_EQ(ValueToFontResource(FontIndexToRef(1)), b);
}

TEST_F(FontChunkTest, AGlyphOffsetOfZeroIsSkipped) {
  Layout layout;
  std::vector<uint8_t> bytes = Write({{"fnt", 14, 32, 0, 0, {{32, 4, 17}, {65, 9, 20}}}}, &layout);
  // Clears the first entry of the glyph offset table, the one for code 32.
  Put32(bytes, layout.records[0] + 0x3C, 0);
  ASSERT_TRUE(Load(bytes));
  // The empty slot leaves no gap in the list: code 65, written second, is now at index 0, and the
  // load still succeeds.
  ASSERT_EQ(FindFont(0)->GetGlyphList().size(), 1u);
  EXPECT_EQ(FindFont(0)->GetGlyphList()[0]->code, 65);
  EXPECT_TRUE(sink_->Has("glyph 0 has no record"));
}

// Each case changes one number in the same valid archive. Codes must rise strictly, so after code
// 32 both 20 and a second 32 are refused, and so is a pair code of 31 after 32. A pair count of
// 60000 would need 240000 bytes, far more than the chunk has.
TEST_F(FontChunkTest, DamagedRecordsEndTheLoad) {
  struct Case {
    const char* what;
    void (*damage)(std::vector<uint8_t>&, const Layout&);
    const char* line;
  } cases[] = {
      {"glyph offset past the end",
       [](std::vector<uint8_t>& b, const Layout& l) { Put32(b, l.records[0] + 0x40, uint32_t(b.size() + 64)); },
       "an offset points outside the archive"},
      {"glyph count 2^31", [](std::vector<uint8_t>& b, const Layout& l) { Put32(b, l.records[0] + 0x38, 1u << 31); },
       "font glyph offsets lies outside its chunk"},
      {"pairs past the chunk", [](std::vector<uint8_t>& b, const Layout& l) { Put16(b, l.glyphs[0][1] + 16, 60000); },
       "font glyph lies outside its chunk"},
      {"unsorted codes", [](std::vector<uint8_t>& b, const Layout& l) { Put16(b, l.glyphs[0][1], 20); },
       "font glyph codes not ascending"},
      {"repeated codes", [](std::vector<uint8_t>& b, const Layout& l) { Put16(b, l.glyphs[0][1], 32); },
       "font glyph codes not ascending"},
      {"unsorted pairs", [](std::vector<uint8_t>& b, const Layout& l) { Put16(b, l.glyphs[0][1] + 22, 31); },
       "font kerning codes not ascending"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Layout layout;
    std::vector<uint8_t> bytes = Write({{"fnt", 14, 32, 0, 0, {{32, 4, 17}, {65, 9, 20, {{32, 1}, {86, 2}}}}}}, &layout);
    c.damage(bytes, layout);
    // Without this, a line logged by an earlier case could satisfy the checks below, as several
    // cases expect the same text.
    sink_->lines.clear();
    EXPECT_FALSE(Load(bytes));
    EXPECT_TRUE(sink_->Has(c.line)) << (sink_->lines.empty() ? "" : sink_->lines.front());
    EXPECT_TRUE(sink_->Has("chunk FONT"));
    RunCleanupCallbacks();
  }
}

ztval Object(std::initializer_list<std::pair<const char*, ztval>> fields) {
  QXObjectBase* object = NewPlainObject();
  for (const auto& [key, value] : fields) object->SetOwnValue(InternName(key), value);
  return MakeObjectValue(object);
}
ztval Array(std::vector<ztval> values) {
  return NewZTLArrayFromValues(values.data(), static_cast<int64_t>(values.size()))->ToValue();
}
ztval Int(int32_t v) { return MakeInt32Value(v); }
ztval Text(const char* text) { return MakeStringValueFromCString(text); }

// The fixed x, y, w and offset are the numbers TheWriterSortsAndTheReaderReadsBack expects back,
// so change both together.
ztval GlyphObject(int32_t code, int32_t shift, int32_t h, ztval kerning) {
  return Object({{"char", Int(code)}, {"x", Int(5)}, {"y", Int(6)}, {"w", Int(7)}, {"h", Int(h)},
                 {"shift", Int(shift)}, {"offset", Int(-1)}, {"kerning", kerning}});
}

// Some values are chosen to read back differently: antiAlias 2 becomes 1, sdfSpread 5 becomes 0
// because usesSDF is false, and lineHeight 0 becomes the tallest glyph's height.
ztval FontData(ztval groups, ztval glyphs) {
  return Object({{"name", Text("DejaVu Sans")}, {"size", Int(14)}, {"bold", MakeBoolValue(false)},
                 {"italic", MakeBoolValue(true)}, {"first", Int(32)}, {"charSet", Int(1)}, {"antiAlias", Int(2)},
                 {"last", Int(127)}, {"textureGroups", groups}, {"bitmapFileName", Text("fnt_ui.png")},
                 {"ascenderOffset", Int(1)}, {"ascender", Int(12)}, {"usesSDF", MakeBoolValue(false)},
                 {"sdfSpread", Int(5)}, {"lineHeight", Int(0)}, {"glyphs", glyphs}});
}

// Returns the message of the script error thrown while writing, an empty string when there was
// none, or "?" when the thrown value is not an exception object.
std::string WriteAndCatch(const std::string& path, ztval fonts) {
  WAD wad(path, false);
  std::string thrown;
  try {
    WriteFontsToWAD(wad, fonts);
  } catch (const ZTScriptException&) {
    // The message comes from the VM's pending thrown value, not from the C++ exception, which only
    // signals that something was thrown.
    const QXException* e = ValueAsQXException(GetVMErrorState().pending_thrown_value);
    thrown = e == nullptr ? "?" : e->message()->text();
  }
  // Runs after a refusal too, so the archive must still finish without an error when its fonts
  // were rejected halfway.
  wad.WriteStringTable();
  EXPECT_TRUE(wad.Finish()) << wad.error();
  return thrown;
}

TEST_F(FontChunkTest, TheWriterSortsAndTheReaderReadsBack) {
  // Glyphs and pairs out of order: the writer sorts both, or the reader would refuse them.
  const ztval glyphs = Array({GlyphObject(86, 11, 15, Array({})),
                              GlyphObject(65, 9, 20, Array({Object({{"other", Int(86)}, {"amount", Int(-2)}}),
                                                           Object({{"other", Int(32)}, {"amount", Int(1)}})})),
                              GlyphObject(32, 4, 17, Array({}))});
  ASSERT_EQ(WriteAndCatch(path_, Array({Object({{"name", Text("fnt_ui")}, {"data", FontData(Array({}), glyphs)}})})),
            "");
  std::ifstream in(path_, std::ios::binary);
  ASSERT_TRUE(Load({std::istreambuf_iterator<char>(in), {}}));
  CFontZT* font = FindFont(0);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->name(), "fnt_ui");
  EXPECT_EQ(font->font_name, "DejaVu Sans");
  EXPECT_FLOAT_EQ(font->size, 14.0f);  // written as the bits of -14.0
  EXPECT_TRUE(font->italic);
  EXPECT_EQ(std::vector<int32_t>({font->first, font->charset, font->antialias, font->last}),
            std::vector<int32_t>({32, 1, 1, 127}));
  EXPECT_FALSE(font->IsSDF());  // usesSDF false: spread 0 whatever sdfSpread says
  EXPECT_EQ(font->GetSDFSpread(), 0);
  EXPECT_EQ(font->line_height, 20);
  EXPECT_FLOAT_EQ(font->scale_x, 1.0f);
  ASSERT_EQ(font->GetGlyphList().size(), 3u);
  const FontGlyph* a = font->GetGlyph(65, false);
  EXPECT_EQ((std::vector<int32_t>{a->x, a->y, a->w, a->h, a->shift, a->offset}),
            (std::vector<int32_t>{5, 6, 7, 20, 9, -1}));  // scale 1: unchanged
  // Shift 9 with the pair amount -2 gives 7, and 9 with 1 gives 10 on the next line. Both pairs
  // are found although they were given in the order 86, 32.
  EXPECT_EQ(font->GetKernedShift(86, 65), 7);
  EXPECT_EQ(font->GetKernedShift(32, 65), 10);
}

TEST_F(FontChunkTest, TheWriterRefusesBadEntries) {
  struct Case {
    const char* what;
    ztval fonts;
    const char* thrown;
  } cases[] = {
      {"no such texture group",
       Array({Object({{"name", Text("fnt")}, {"data", FontData(Array({Int(3)}), Array({}))}})}),
       "wad_write_fonts: no texture group 3"},
      {"glyphs not an array", Array({Object({{"name", Text("fnt")}, {"data", FontData(Array({}), Int(1))}})}),
       "type error"},
      {"kerning not an array",
       Array({Object({{"name", Text("fnt")}, {"data", FontData(Array({}), Array({GlyphObject(65, 1, 1, Int(0))}))}})}),
       "type error"},
      {"entry not an object", Array({Int(4)}), "expected object"},
  };
  // Each bad entry must raise exactly this message, not merely contain it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(WriteAndCatch(path_, c.fonts), c.thrown);
  }
}

TEST_F(FontChunkTest, PlainDescriptionsReadBack) {
  // What ztpack writes: glyphs out of order, one rising above the line top, antialias level 0.
  FontDescription font;
  font.name = "fnt_plain";
  font.face_name = "Plain";
  font.size = 10.5f;
  // The stored level counts from one: 1 here reads back as antialias 0, just as the 2 in FontData
  // reads back as 1.
  font.antialias = 1;
  // In order: code, x, y, w, h, shift, offset, top correction and pairs. Code 197 comes before 65
  // on purpose, as the writer has to sort them.
  font.glyphs.push_back({197, 3, 4, 5, 6, 7, 1, -2, {{65, -1}}});
  font.glyphs.push_back({65, 10, 4, 5, 6, 7, 0, 0, {}});
  {
    WAD wad(path_, false);
    WriteFonts(wad, {&font, 1});
    wad.WriteStringTable();
    ASSERT_TRUE(wad.Finish()) << wad.error();
  }
  std::ifstream in(path_, std::ios::binary);
  ASSERT_TRUE(Load({std::istreambuf_iterator<char>(in), {}}));
  CFontZT* read = FindFont(0);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->name(), "fnt_plain");
  EXPECT_FLOAT_EQ(read->size, 10.5f);
  EXPECT_EQ(read->antialias, 0);
  ASSERT_EQ(read->GetGlyphList().size(), 2u);
  EXPECT_EQ(read->GetGlyphList()[0]->code, 65);
  const FontGlyph* ring = read->GetGlyph(197, false);
  EXPECT_EQ((std::vector<int32_t>{ring->x, ring->top_correction, ring->h}), (std::vector<int32_t>{3, -2, 6}));
  // Shift 7 and the pair amount -1 after code 65 give 6.
  EXPECT_EQ(read->GetKernedShift(65, 197), 6);

  // A texture group index that names no group (here: no texture pages at all).
  font.texture_groups = {0};
  WAD wad(path_, false);
  // This writer reports a bad group as a plain C++ exception, unlike WriteFontsToWAD, which raises
  // a script error for it.
  EXPECT_THROW(WriteFonts(wad, {&font, 1}), std::invalid_argument);
}

}  // namespace
}  // namespace zt
