// Splitting, measuring and frame layout with a font of known advances: every glyph 10 wide, lines 20 high.
#include <cstdint>
#include <string>
#include <vector>

#include "font_test_support.h"
#include "fonts/text.h"

namespace zt {
namespace {

class TextLayoutTest : public testing::FontsTest {
 protected:
  void SetUp() override {
    FontsTest::SetUp();
    font_ = MakeFont({{' ', 10, 20}, {'A', 10, 20}, {'B', 10, 20}, {'C', 10, 20}, {'D', 10, 20}, {'E', 10, 20},
                      {'F', 10, 20}, {'G', 10, 20}, {'H', 10, 20}, {'I', 10, 20}, {'J', 10, 20}});
    font_->line_height = 20;
    SetCurrentFont(font_->index());
    SelectDrawFont();
  }

  // Line texts as ASCII (other code points as '?').
  static std::vector<std::string> Texts(const TextLineList& lines) {
    std::vector<std::string> out;
    for (const TextLine* line = lines.head; line != nullptr; line = line->next) {
      std::string s;
      for (const uint32_t* c = line->text; *c != 0; ++c) s += *c < 128 ? static_cast<char>(*c) : '?';
      out.push_back(s);
    }
    return out;
  }
  static std::vector<std::string> Split(const char* text, int32_t wrap) {
    TextLineList lines;
    SplitTextLines(text, wrap, lines);
    EXPECT_EQ(lines.count, static_cast<int32_t>(Texts(lines).size()));
    return Texts(lines);
  }

  CFontZT* font_ = nullptr;
};

using Lines = std::vector<std::string>;

TEST_F(TextLayoutTest, SplittingAtBreaksAndWidths) {
  struct Case {
    const char* text;
    int32_t wrap;
    Lines lines;
  };
  const Case cases[] = {
      {"", -1, {}},
      {"A\n", -1, {"A"}},
      {"A\n\nB", -1, {"A", "", "B"}},
      {"A\r\nB", -1, {"A", "B"}},
      {"A\n\rB", -1, {"A", "B"}},
      {"A\r\rB", -1, {"A", "", "B"}},
      {"AB CD", 10000000, {"AB CD"}},
      // A word to a line when no character fits, the width 0 included: nothing is dropped.
      {"AB CD EF", 5, {"AB", "CD", "EF"}},
      {"AB", 0, {"AB"}},
      {"AB CD", 25, {"AB", "CD"}},
      // A word wider than the width stays whole.
      {"ABCDEFG", 25, {"ABCDEFG"}},
      {"AB  CD", 100, {"AB  CD"}},
      // The second half of a CR LF that ended a line is no line of its own.
      {"AB\r\nCD EF", 35, {"AB", "CD", "EF"}},
      // Spaces are skipped for measuring only: the next line keeps them.
      {"AB   CD", 25, {"AB", "  CD"}},
      // Trailing whitespace leaves a wrapped line.
      {"AB \t CD", 35, {"AB", "CD"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << '"' << c.text << "\" wrap " << c.wrap);
    EXPECT_EQ(Split(c.text, c.wrap), c.lines);
  }
}

TEST_F(TextLayoutTest, WhitespaceTableLeavesNoBreakSpacesOut) {
  for (const uint32_t c : {0u, 9u, 13u, 32u, 0x85u, 0x1680u, 0x180Eu, 0x2000u, 0x2006u, 0x2008u, 0x200Du, 0x2028u,
                           0x2029u, 0x205Fu, 0x3000u}) {
    EXPECT_TRUE(IsTextWhitespace(c)) << std::hex << c;
  }
  for (const uint32_t c : {8u, 14u, 0xA0u, 0x2007u, 0x202Fu, 0x200Eu, 0xFEFFu, 65u}) {
    EXPECT_FALSE(IsTextWhitespace(c)) << std::hex << c;
  }
}

TEST_F(TextLayoutTest, StringSizes) {
  EXPECT_EQ(StringHeight("A\nB\nC", 20, -1), 20 + 40);
  EXPECT_EQ(StringHeight("A\nB\nC", -1, -1), 60);
  EXPECT_EQ(StringHeight("", 20, -1), 0);
  EXPECT_EQ(StringWidth("", -1, 0), 0);
  // The separation and the sum are 64-bit.
  EXPECT_EQ(StringHeight("A\nB\nC", 2147483647, -1), 20 + 2 * int64_t{2147483647});
  EXPECT_EQ(StringWidth("AB\nABCD\nA", -1, 0), 40);
  EXPECT_EQ(StringWidth("AB\nABCD\nA", -1, 3), 49);

  // Wrapping measures the stored advances; the width of the lines is scaled and truncated per character.
  font_->scale_x = 1.55f;
  EXPECT_EQ(Split("AB CD", 25), (Lines{"AB", "CD"}));
  EXPECT_EQ(StringWidth("AB CD", 25, 0), 30);
  EXPECT_EQ(StringWidth("AAA", -1, 0), 45);
}

TEST_F(TextLayoutTest, StateSettersAndDeletedFonts) {
  SetTextHAlign(5);
  EXPECT_EQ(GetTextHAlign(), 0);
  SetTextVAlign(2);
  EXPECT_EQ(GetTextVAlign(), 2);

  CFontZT* other = MakeFont({{'A', 7, 20}});
  other->line_height = 20;
  float width = 0, height = 0;
  MeasureTextWithFont("AA", other->index(), 0, 0, 0, &width, &height);
  EXPECT_EQ(width, 14);
  EXPECT_EQ(GetCurrentFont(), font_->index());

  const int32_t deleted = font_->index();
  DeleteFont(deleted);
  SetCurrentFont(deleted);
  EXPECT_EQ(GetCurrentFont(), -1);
  // The built-in font draws in its place.
  EXPECT_EQ(SelectDrawFont()->font_name, "Roboto Mono");
  EXPECT_EQ(SelectDrawFont()->GetLineHeight(), 20);
}

struct Frame {
  Lines texts;
  std::vector<TextLine> lines;
  float width = -1, height = -1;
};

Frame Layout(const char* text, int32_t frame_width, int32_t frame_height, int32_t alignment, bool wrap,
             int32_t wrap_mode, float char_spacing, float line_spacing, float paragraph_spacing) {
  TextLineList list;
  Frame out;
  LayoutTextFrame(text, list, frame_width, frame_height, alignment, wrap, wrap_mode, char_spacing, line_spacing,
                  paragraph_spacing, &out.width, &out.height);
  for (const TextLine* line = list.head; line != nullptr; line = line->next) out.lines.push_back(*line);
  for (const TextLine* line = list.head; line != nullptr; line = line->next) {
    std::string s;
    for (const uint32_t* c = line->text; *c != 0; ++c) s += *c < 128 ? static_cast<char>(*c) : '?';
    out.texts.push_back(s);
  }
  return out;
}

TEST_F(TextLayoutTest, FrameHeightsAndParagraphs) {
  Frame empty = Layout("", 100, 100, 0, true, 0, 0, 3, 7);
  EXPECT_TRUE(empty.lines.empty());
  EXPECT_EQ(empty.width, 0);
  EXPECT_EQ(empty.height, -10);

  EXPECT_EQ(Layout("AB", 100, 100, 0, true, 0, 0, 3, 7).height, 20);

  Frame two = Layout("AB\nCD", 100, 100, 0, false, 0, 0, 3, 7);
  ASSERT_EQ(two.lines.size(), 2u);
  EXPECT_EQ(two.lines[0].y, 0);
  EXPECT_EQ(two.lines[1].y, 23);
  EXPECT_EQ(two.lines[0].paragraph_end, 0);
  EXPECT_EQ(two.lines[1].paragraph_end, 1);
  EXPECT_EQ(two.height, 2 * 20 + 3);

  // An all-space paragraph takes a line's room and a paragraph gap, and no line.
  Frame gap = Layout("AB\n   \nCD", 100, 100, 0, true, 0, 0, 3, 7);
  EXPECT_EQ(gap.texts, (Lines{"AB", "CD"}));
  EXPECT_EQ(gap.lines[1].y, 2 * (20 + 3 + 7));
  EXPECT_EQ(gap.height, 3 * (20 + 3 + 7) - 3 - 7);
}

TEST_F(TextLayoutTest, FrameWrappingAndSpaces) {
  Frame collapsed = Layout("AB  CD", 100, 100, 0, true, 0, 0, 0, 0);
  EXPECT_EQ(collapsed.texts, (Lines{"AB CD"}));
  EXPECT_EQ(collapsed.lines[0].width, 50);
  EXPECT_EQ(collapsed.lines[0].word_count, 2);

  Frame wrapped = Layout("AB CD EF", 55, 100, 0, true, 0, 0, 0, 0);
  EXPECT_EQ(wrapped.texts, (Lines{"AB CD", "EF"}));
  EXPECT_EQ(wrapped.width, 50);

  // Split mode cuts a word wider than the frame; a frame narrower than one character gives one per line.
  EXPECT_EQ(Layout("ABC", 5, 100, 0, true, kTextWrapSplitWords, 0, 0, 0).texts, (Lines{"A", "B", "C"}));
  EXPECT_EQ(Layout("AB ABCDEF", 35, 100, 0, true, kTextWrapSplitWords, 0, 0, 0).texts,
            (Lines{"AB", "ABC", "DEF"}));
  // Without it the word keeps a line of its own.
  EXPECT_EQ(Layout("AB ABCDEF", 35, 100, 0, true, 0, 0, 0, 0).texts, (Lines{"AB", "ABCDEF"}));

  // Stray continuation bytes decode one code point each: the buffer is sized by bytes, not code points.
  for (const bool split : {false, true}) {
    Frame stray = Layout("\x80\x80\x80", 5, 100, 0, true, split ? kTextWrapSplitWords : 0, 0, 0, 0);
    EXPECT_FALSE(stray.lines.empty());
  }
}

TEST_F(TextLayoutTest, FrameAlignment) {
  // Justify skips paragraph ends and one-word lines; the others share the room left between their words.
  Frame justified = Layout("AB CD EF\nGH IJ\nABCDEFGH IJ", 55, 100, kTextAlignJustify, true, 0, 0, 0, 0);
  ASSERT_EQ(justified.texts, (Lines{"AB CD", "EF", "GH IJ", "ABCDEFGH", "IJ"}));
  EXPECT_EQ(justified.lines[0].extra_space, 5);
  EXPECT_EQ(justified.lines[1].extra_space, 0);
  EXPECT_EQ(justified.lines[2].extra_space, 0);
  EXPECT_EQ(justified.lines[3].extra_space, 0);
  // Unwrapped lines count no words, so none is stretched.
  EXPECT_EQ(Layout("AB CD\nA", 100, 100, kTextAlignJustify, false, 0, 0, 0, 0).lines[0].extra_space, 0);

  Frame centred = Layout("AB\nABCD", 100, 100, 1, false, 0, 0, 0, 0);
  EXPECT_EQ(centred.lines[0].x, 10);
  EXPECT_EQ(centred.lines[1].x, 0);
  Frame right = Layout("AB", 100, 100, 2, true, 0, 0, 0, 0);
  EXPECT_EQ(right.lines[0].x, 80);

  EXPECT_EQ(Layout("AB", 100, 100, 2 << 8, true, 0, 0, 0, 0).lines[0].y, 80);
  EXPECT_EQ(Layout("AB", 100, 100, 1 << 8, true, 0, 0, 0, 0).lines[0].y, 40);
  // Vertical alignment needs wrapping.
  EXPECT_EQ(Layout("AB", 100, 100, 2 << 8, false, 0, 0, 0, 0).lines[0].y, 0);
}

}  // namespace
}  // namespace zt
