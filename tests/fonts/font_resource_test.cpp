// Glyph lookups, advances, widths and the font table.
#include <cstdint>
#include <vector>

#include "core/script_object.h"
#include "font_test_support.h"

namespace zt {
namespace {

using testing::FontsTest;

TEST_F(FontsTest, LookupsFallBackToTheBoxGlyphOnce) {
  CFontZT* with_box = MakeFont({{65, 10}, {0x25AF, 5}, {0xF600, 7}});
  CFontZT* without_box = MakeFont({{65, 10}});
  struct Case {
    CFontZT* font;
    uint32_t code;
    int32_t expected;  // code of the glyph found, -1 for none
  } cases[] = {
      {with_box, 65, 65},
      {with_box, 66, 0x25AF},
      {with_box, 0x25AF, 0x25AF},
      {with_box, 0xF600, 0xF600},
      {with_box, 0x1F600, 0x25AF},  // above 16 bits: never the glyph of its low bits
      {without_box, 65, 65},        // one glyph: found
      {without_box, 64, -1},
      {without_box, 66, -1},
      {without_box, 0x25AF, -1},  // no recursion
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const FontGlyph* glyph = c.font->GetGlyph(c.code, true);
    EXPECT_EQ(glyph == nullptr ? -1 : int32_t{glyph->code}, c.expected);
  }
  EXPECT_EQ(MakeFont({})->GetGlyph(65, false), nullptr);
}

TEST_F(FontsTest, KernedShiftsAndWidths) {
  CFontZT* font = MakeFont({{65, 10, 0, {{32, 1}, {86, -3}}}, {66, 10}, {67, 10}, {86, 12, 0, {{65, -2}}}});
  EXPECT_EQ(font->GetKernedShift(86, 65), 7);
  EXPECT_EQ(font->GetKernedShift(32, 65), 11);
  EXPECT_EQ(font->GetKernedShift(66, 65), 10);  // no pair for B
  EXPECT_EQ(font->GetKernedShift(65, 66), 10);  // no pairs at all
  EXPECT_EQ(font->GetKernedShift(65, 90), 0);   // no glyph and no fallback
  EXPECT_EQ(font->GetKernedShift(0x10041, 86), 12);  // previous above 16 bits matches no pair

  const std::vector<uint32_t> abc = {65, 66, 67, 0};
  EXPECT_EQ(font->TextWidth(abc, 2.0f), 34);
  EXPECT_EQ(font->TextWidth(std::vector<uint32_t>{0}, 2.0f), 0);
  EXPECT_EQ(font->TextWidth({}, 2.0f), 0);
  // Counted: separation after the last counted code when the string goes on, not when it ends.
  EXPECT_FLOAT_EQ(font->TextWidthN(abc, 2, 2.0f), 24.0f);
  EXPECT_FLOAT_EQ(font->TextWidthN(abc, 3, 2.0f), 34.0f);
  EXPECT_FLOAT_EQ(font->TextWidthN(abc, 0, 2.0f), 0.0f);
  // A buffer without its terminator: nothing past it is read (ASan would tell).
  const std::vector<uint32_t> unterminated = {65, 66};
  EXPECT_FLOAT_EQ(font->TextWidthN(unterminated, 5, 2.0f), 22.0f);
  EXPECT_EQ(font->TextWidth(unterminated, 2.0f), 22);

  font->scale_x = 1.5f;
  EXPECT_EQ(font->TextWidth(abc, 0.0f), 45);
  font->line_height = 17;
  font->scale_y = 1.5f;
  EXPECT_EQ(font->GetLineHeight(), 25);
}

TEST_F(FontsTest, DeletedIndicesStayDeadAndReplacementsKeepTheirReferences) {
  CFontZT* a = MakeFont({{65, 1}});
  CFontZT* b = MakeFont({{65, 2}});
  const ztval a_ref = FontIndexToRef(a->index());
  ASSERT_EQ(ValueToFontResource(a_ref), a);
  EXPECT_EQ(ValueAsObject(a_ref)->extensible(), false);

  DeleteFont(0);
  EXPECT_EQ(FontIndexToRef(0), MakeInt32Value(-1));
  EXPECT_EQ(ValueToFontResource(a_ref), nullptr);
  EXPECT_EQ(NewFont()->index(), 2);
  EXPECT_EQ(CFontZT::Table().live_count(), 2);

  // b (index 1, with an object of its own) replaces c (index 2), whose object scripts hold.
  const ztval b_ref = FontIndexToRef(1);
  const ztval c_ref = FontIndexToRef(2);
  SetFontAt(2, b);
  EXPECT_EQ(b->index(), 2);
  EXPECT_EQ(FindFont(1), nullptr);
  EXPECT_EQ(ValueToFontResource(c_ref), b);
  EXPECT_EQ(ValueToFontResource(b_ref), nullptr);
  EXPECT_EQ(b->script_wrapper(), ValueAsObject(c_ref));
  EXPECT_EQ(CFontZT::Table().live_count(), 1);
  SetFontAt(2, b);  // already there
  EXPECT_EQ(FindFont(2), b);

  // Past the end of the table, with no object there: b's own object follows it.
  SetFontAt(5, b);
  EXPECT_EQ(CFontZT::Table().size(), 6u);
  EXPECT_EQ(ValueToFontResource(c_ref), b);
  EXPECT_EQ(CFontZT::Table().live_count(), 1);
  EXPECT_EQ(NewFont()->index(), 6);
}

}  // namespace
}  // namespace zt
