// The text state (current font, alignment), line lists, splitting strings into lines for draw_text and
// measuring, and the frame layout of text elements.
#include <algorithm>
#include <cstring>

#include "core/utf8.h"
#include "fonts/font_world.h"

namespace zt {
namespace {

// Turns UTF-8 text into lines and measures or places them with a font taken from the shared
// FontWorld. Text is decoded into a code buffer owned by a TextLineList, and a line is a pointer
// into that buffer, ended by a zero written over the break or space behind it, so lines are lost
// when the list is cleared or destroyed. SplitTextLines serves StringWidth and StringHeight with a
// simple wrap by summed shifts; LayoutTextFrame does paragraphs, spacing and alignment. Both take
// their font from GetDrawFont, so a change of the current font reaches them only after
// SelectDrawFont has run.
constexpr uint32_t kSpace = 0x20;
constexpr uint32_t kCR = 13, kLF = 10;
// A wrap width of exactly this value means the same as a negative one: break only at CR and LF.
constexpr int32_t kNoWrapWidth = 10000000;

bool IsBreak(uint32_t c) { return c == kCR || c == kLF; }
// The other half of a CR LF or LF CR pair.
bool IsPairedBreak(uint32_t first, uint32_t second) {
  return (first == kCR && second == kLF) || (first == kLF && second == kCR);
}

// Decodes into a buffer of `capacity` entries; the count of code points. The lenient decoder may make a
// code point of every byte, so a capacity of one per byte plus the terminator always holds the text.
size_t Decode(const char* text, uint32_t* out) {
  size_t n = 0;
  const char* p = text;
  while (*p != 0) out[n++] = Utf8NextCodepoint(&p);
  out[n] = 0;
  return n;
}

}  // namespace

// ---- Text state

CFontZT* GetDefaultFont() {
  FontWorld& world = GetFontWorld();
  // A script may delete the built-in font through its index; it is made again rather than used freed.
  if (world.default_font == nullptr || FindFont(world.default_font_index) != world.default_font) {
    // The test above compares the stored pointer without reading through it, since the font may
    // already be gone. Pointer and index must be replaced together or the next check compares a
    // mismatched pair.
    world.default_font = CreateDefaultFont();
    world.default_font_index = world.default_font->index();
  }
  return world.default_font;
}

void SetCurrentFont(int32_t index) {
  FontWorld& world = GetFontWorld();
  if (FindFont(index) != nullptr) {
    world.current_font = index;
  } else {
    // An unknown index is stored as -1 instead of being kept, so a font that later takes that
    // index does not become current by accident.
    GetDefaultFont();
    world.current_font = -1;
  }
}

int32_t GetCurrentFont() { return GetFontWorld().current_font; }

CFontZT* SelectDrawFont() {
  FontWorld& world = GetFontWorld();
  CFontZT* font = FindFont(world.current_font);
  // The lookup is repeated here because the current font can leave the table after SetCurrentFont
  // accepted it.
  world.draw_font = font != nullptr ? font : GetDefaultFont();
  world.draw_font_index = world.draw_font->index();
  return world.draw_font;
}

CFontZT* GetDrawFont() {
  FontWorld& world = GetFontWorld();
  // The font selected last, unless it has left the table since.
  if (world.draw_font != nullptr && FindFont(world.draw_font_index) == world.draw_font) return world.draw_font;
  return SelectDrawFont();
}

// Values other than 1 and 2 fall back to 0, so 3 or -1 gives 0.
void SetTextHAlign(int32_t value) { GetFontWorld().halign = value == 1 || value == 2 ? value : 0; }
void SetTextVAlign(int32_t value) { GetFontWorld().valign = value == 1 || value == 2 ? value : 0; }
int32_t GetTextHAlign() { return GetFontWorld().halign; }
int32_t GetTextVAlign() { return GetFontWorld().valign; }

// ---- Line lists

void TextLineList::Clear() {
  // Frees the line records, so pointers handed out by AddLine or GetLine dangle after this, as do
  // text pointers once the codes are reset.
  owned_.clear();
  head = tail = nullptr;
  count = 0;
  codes.reset();
  code_capacity = 0;
}

// Appends in order and borrows `text`, which has to point into a buffer that outlives the line.
TextLine* TextLineList::AddLine(uint32_t* text, float x, float y, float width, float extra_space,
                                uint8_t paragraph_end, int32_t word_count) {
  auto line = std::make_unique<TextLine>();
  line->text = text;
  line->x = x;
  line->y = y;
  line->width = width;
  line->extra_space = extra_space;
  line->paragraph_end = paragraph_end;
  line->word_count = word_count;
  // Taken before the move empties `line`. The address stays good while owned_ grows, because the
  // records are allocated one by one and only their owners move.
  TextLine* added = line.get();
  owned_.push_back(std::move(line));
  if (tail != nullptr) tail->next = added;
  if (head == nullptr) head = added;
  tail = added;
  ++count;
  return added;
}

TextLine* TextLineList::GetLine(int32_t i) const {
  if (i < 0) return nullptr;
  TextLine* line = head;
  // Walks from the head, so reading a whole list by index is quadratic; an index past the end
  // comes out as null.
  for (; line != nullptr && i > 0; --i) line = line->next;
  return line;
}

const uint32_t* TextLineList::GetLineText(int32_t i) const {
  const TextLine* line = GetLine(i);
  return line != nullptr ? line->text : nullptr;
}

uint32_t* TextLineList::ResetCodes(size_t size) {
  // Replaces the buffer that existing lines point into, which is why the callers here clear the
  // list first.
  codes = std::make_unique<uint32_t[]>(size);
  std::fill_n(codes.get(), size, 0u);
  code_capacity = size;
  return codes.get();
}

std::span<const uint32_t> TextLineList::From(const uint32_t* at) const {
  if (at == nullptr || codes == nullptr) return {};
  // The span runs to the end of the whole buffer, not of the line, so a reader has to stop at the
  // zero or be given a count. `at` must lie inside this list's buffer.
  return {at, static_cast<size_t>(codes.get() + code_capacity - at)};
}

// ---- Splitting

bool IsTextWhitespace(uint32_t c) {
  // Zero and the line breaks count as whitespace too. The ranges leave out 0xA0 and 0x2007, the
  // no-break and figure spaces, so a line is not broken there.
  if (c == 0 || (c >= 9 && c <= 13) || c == 32 || c == 0x85 || c == 0x1680 || c == 0x180E) return true;
  if ((c >= 0x2000 && c <= 0x2006) || (c >= 0x2008 && c <= 0x200D)) return true;
  return c == 0x2028 || c == 0x2029 || c == 0x205F || c == 0x3000;
}

void SplitTextLines(const char* text, int32_t wrap_width, TextLineList& lines) {
  // Null text leaves the list as it was, while empty text clears it and adds no line.
  if (text == nullptr) return;
  lines.Clear();
  uint32_t* b = lines.ResetCodes(std::strlen(text) + 1);
  const size_t end = Decode(text, b);
  if (end == 0) return;

  if (wrap_width < 0 || wrap_width == kNoWrapWidth) {
    size_t start = 0;
    for (size_t i = 0; i < end; ++i) {
      if (!IsBreak(b[i])) continue;
      const uint32_t c = b[i];
      b[i] = 0;
      lines.AddLine(b + start, 0, 0, 0, 0, 0, 0);
      // The second half of a pair is cleared with the first, so a CR LF between "a" and "b" gives
      // two lines, not three with an empty one between.
      if (i + 1 < end && IsPairedBreak(c, b[i + 1])) b[++i] = 0;
      start = i + 1;
    }
    // A break at the very end opens no further line: "a" plus LF is one line, and two LFs alone
    // are two empty lines.
    if (start < end) lines.AddLine(b + start, 0, 0, 0, 0, 0, 0);
    return;
  }

  CFontZT* font = GetDrawFont();
  const int64_t w = wrap_width;
  size_t i = 0;
  // The break character that ended the previous line and where it stood, for skipping its pair.
  uint32_t last_break = 0;
  size_t last_break_at = SIZE_MAX;
  while (i < end) {
    // `f` scans ahead from the line start `i`. Leading spaces stay in the line but are not counted
    // in its width.
    size_t f = i;
    while (f < end && b[f] == kSpace) ++f;
    int64_t sum = 0;
    // A width of 0 skips measuring and leaves the break to the word search below, so "ab cd"
    // becomes "ab" and "cd".
    if (w != 0 && f < end) {
      while (f < end && !IsBreak(b[f])) {
        sum += font->GetShift(b[f]);
        ++f;
        if (sum >= w) break;
      }
    }
    // The previous line ended at one half of a CR LF or LF CR pair and this is the other half, so
    // it is swallowed without adding a line.
    if (f < end && f == last_break_at + 1 && IsPairedBreak(last_break, b[f])) {
      b[f] = 0;
      i = f + 1;
      // Forgetting the position keeps a third break from pairing again: in LF CR LF the last LF
      // ends an empty line of its own.
      last_break_at = SIZE_MAX;
      continue;
    }
    // The scan stops one past the character that reached the width. With shifts of 10 and a width
    // of 25 it stops at f = 3 with a sum of 30, and stepping back leaves the two that fit; at a
    // width of 30 the sum is equal and all three stay.
    if (sum > w) --f;
    if (f < end && IsBreak(b[f])) {
      last_break = b[f];
      last_break_at = f;
      b[f] = 0;
      // A line ended by a real break keeps its trailing spaces, unlike a wrapped one.
      lines.AddLine(b + i, 0, 0, 0, 0, 0, 0);
      i = f + 1;
      continue;
    }
    // Not one character fits: the line keeps its first word whole instead of dropping the rest.
    if (f == i) ++f;
    size_t e;
    if (f >= end) {
      e = end;
    } else if (IsTextWhitespace(b[f])) {
      e = f;
    } else {
      e = SIZE_MAX;
      // The overflow lies inside a word, so the line goes back to the last space. With shifts of
      // 10 and a width of 45, "ab cdef" overflows at "d" and breaks at index 2. The space at `i`
      // itself is not considered, as it would give an empty line.
      for (size_t k = f - 1; k >= i + 1 && k != SIZE_MAX; --k) {
        if (b[k] == kSpace) {
          e = k;
          break;
        }
      }
      // No space to go back to: the word is not cut but runs to its end, wider than the wrap
      // width.
      if (e == SIZE_MAX) {
        e = f;
        while (e < end && !IsTextWhitespace(b[e])) ++e;
      }
    }
    // Trailing whitespace leaves the line; a line of whitespace only keeps it.
    size_t last = e;
    while (last > i && IsTextWhitespace(b[last - 1])) --last;
    if (last > i) std::fill(b + last, b + e, 0u);
    // Must be read before b[e] is zeroed below, or a pair that starts at this break would yield an
    // extra empty line.
    if (e < end && IsBreak(b[e])) {
      last_break = b[e];
      last_break_at = e;
    } else {
      last_break_at = SIZE_MAX;
    }
    b[e] = 0;
    lines.AddLine(b + i, 0, 0, 0, 0, 0, 0);
    i = e + 1;
  }
}

int32_t StringWidth(const char* text, int32_t wrap_width, float spacing) {
  // Selected first so that splitting and measuring use the same, current font.
  CFontZT* font = SelectDrawFont();
  TextLineList lines;
  SplitTextLines(text, wrap_width, lines);
  int32_t widest = 0;
  for (const TextLine* line = lines.head; line != nullptr; line = line->next) {
    widest = std::max(widest, font->TextWidth(lines.From(line->text), spacing));
  }
  return widest;
}

int64_t StringHeight(const char* text, int32_t separation, int32_t wrap_width) {
  CFontZT* font = SelectDrawFont();
  TextLineList lines;
  SplitTextLines(text, wrap_width, lines);
  if (lines.count == 0) return 0;
  const int64_t h = font->GetLineHeight();
  const int64_t sep = separation < 0 ? h : separation;
  // The separation counts between line tops and the last line adds its full height: three lines of
  // height 20 with separation 15 give 20 + 2 * 15 = 50.
  return h + sep * (lines.count - 1);
}

// ---- Frame layout

namespace {

// A range of the code buffer without its line break. An inserted terminator moves the start of
// later paragraphs.
struct Paragraph {
  size_t start;
  size_t length;
};

// The state of one frame layout over its code buffer. `used` is the length of the text in the buffer,
// inserted terminators included.
struct FrameLayout {
  CFontZT& font;
  TextLineList& lines;
  uint32_t* b;
  size_t used;
  std::vector<Paragraph> paragraphs;
  float frame_width;
  float char_spacing, line_spacing, paragraph_spacing;
  float lh;
  // `y` is the top of the next line, so after the last line it holds spacing that the final height
  // takes off again.
  float y = 0, max_width = 0;

  std::span<const uint32_t> At(size_t i) const { return lines.From(b + i); }
  // Takes a count because a word inside a line has no zero behind it yet.
  float WidthN(size_t at, size_t n) { return font.TextWidthN(At(at), static_cast<int32_t>(n), char_spacing); }
  TextLine* Add(size_t at, float width, int32_t words) {
    TextLine* line = lines.AddLine(b + at, 0, y, width, 0, 0, words);
    y += lh + line_spacing;
    return line;
  }

  // Moves everything from `at` one place right and writes 0 at `at`; later paragraphs move with it.
  void InsertTerminator(size_t at, size_t paragraph) {
    // The count includes the final zero: with used = 5 and at = 2, the four entries 2 to 5 move to
    // 3 to 6.
    std::memmove(b + at + 1, b + at, (used - at + 1) * sizeof(uint32_t));
    b[at] = 0;
    ++used;
    for (size_t k = paragraph + 1; k < paragraphs.size(); ++k) ++paragraphs[k].start;
  }

  void Wrapped(size_t k, int32_t wrap_mode);
};

// Fills lines word by word. `ls` is the start of the open line, `ws` and `we` bound the current
// word, `le` is the end of the last word taken, and `lw` and `wc` are the open line's width and
// word count. `end` is a local copy that must follow each insertion and removal in the buffer.
void FrameLayout::Wrapped(size_t k, int32_t wrap_mode) {
  const size_t start = paragraphs[k].start;
  size_t end = start + paragraphs[k].length;
  size_t first = start;
  while (first < end && b[first] == kSpace) ++first;
  if (first == end) {
    // An empty or all-space paragraph adds no line but still takes up the height of one.
    y += lh + line_spacing + paragraph_spacing;
    return;
  }
  size_t ls = first, ws = first, le = first;
  int32_t wc = 0;
  float lw = 0;
  TextLine* last_added = nullptr;
  const float space_width = static_cast<float>(font.GetShift(kSpace)) * font.scale_x;
  while (true) {
    size_t we = ws;
    while (we < end && b[we] != kSpace) ++we;
    if (we == end) we = std::max(end, ws + 1);
    const size_t n = we - ws;
    const float ww = WidthN(ws, n);
    size_t p;
    if (lw + ww + (wc > 0 ? space_width : 0) <= frame_width) {
      lw += ww + (wc > 0 ? space_width + char_spacing : 0);
      ++wc;
      le = we;
      p = we;
    } else if (wrap_mode == kTextWrapSplitWords && ww > frame_width) {
      // The open line is closed before the long word is cut, so the word's first piece starts on a
      // line of its own.
      if (wc > 0) {
        b[le] = 0;
        last_added = Add(ls, lw, wc);
        max_width = std::max(max_width, lw);
      }
      ls = ws;
      size_t m = n;
      while (true) {
        // The longest prefix that fits, at least one code point.
        size_t piece = 0;
        int64_t total = 0;
        uint32_t previous = 0;
        for (size_t j = 0; j < m; ++j) {
          const uint32_t c = b[ls + j];
          const auto cw = static_cast<int64_t>(static_cast<float>(font.GetKernedShift(previous, c)) * font.scale_x +
                                               (c != 0 ? char_spacing : 0.0f));
          // The j > 0 test lets the first code point through however wide it is, otherwise a
          // narrow frame would loop forever. With a frame of 25 and advances of 10, five code
          // points split into 2, 2 and 1.
          if (j > 0 && static_cast<float>(total + cw) > frame_width) break;
          total += cw;
          previous = c;
          piece = j + 1;
        }
        // The last piece stays open as a line of one word, so following words can still join it.
        if (piece == m) {
          lw = static_cast<float>(total);
          wc = 1;
          le = we;
          break;
        }
        // The word has no space to overwrite here, so room for a zero is made. Everything behind
        // shifts by one, hence the steps of `end`, `we` and `ls`.
        InsertTerminator(ls + piece, k);
        ++end;
        ++we;
        last_added = Add(ls, static_cast<float>(total), 1);
        ls += piece + 1;
        m -= piece;
      }
      p = we;
    } else if (wc == 0) {
      // A word wider than the frame with no line open gets a line to itself, uncut.
      last_added = Add(ls, ww, 1);
      max_width = std::max(max_width, ww);
      b[we] = 0;
      lw = 0;
      ls = we + 1;
      p = we + 1;
    } else {
      // The word does not fit: the open line ends after its last word, and this word starts the
      // next one.
      b[le] = 0;
      last_added = Add(ls, lw, wc);
      max_width = std::max(max_width, lw);
      ls = ws;
      wc = 1;
      lw = ww;
      le = we;
      p = we;
    }
    if (p >= end) break;
    size_t q = p;
    while (q < end && b[q] == kSpace) ++q;
    if (q > p + 1) {
      // A run of spaces collapses to one; the paragraph ends earlier and its old tail is cleared.
      std::memmove(b + p + 1, b + q, (end - q) * sizeof(uint32_t));
      const size_t removed = q - p - 1;
      // In "a   b" p is 1 and q is 4, so "b" moves to 2, two entries are cleared and `end` drops
      // from 5 to 3. Clearing the tail in place means later paragraphs keep their starts.
      std::fill(b + end - removed, b + end, 0u);
      end -= removed;
      paragraphs[k].length = end - start;
      ws = p + 1;
    } else {
      ws = q;
    }
    if (ws >= end) break;
  }
  // Whatever is still open becomes the last line; it needs no new terminator, as a zero already
  // stands at `end`.
  if (ls < end) {
    const float width = WidthN(ls, end - ls);
    max_width = std::max(max_width, width);
    last_added = Add(ls, width, wc);
  }
  if (last_added != nullptr) {
    // Marks the line that justification must leave alone.
    last_added->paragraph_end = 1;
    y += paragraph_spacing;
  }
}

}  // namespace

// Cuts the text into paragraphs, lays out their lines from the top left, then shifts the lines by
// alignment. Null text returns before the list or the outputs are touched.
void LayoutTextFrame(const char* text, TextLineList& lines, int32_t frame_width, int32_t frame_height,
                     int32_t alignment, bool wrap, int32_t wrap_mode, float char_spacing, float line_spacing,
                     float paragraph_spacing, float* out_width, float* out_height) {
  if (text == nullptr) return;
  lines.Clear();
  CFontZT& font = *GetDrawFont();
  // Sized by bytes: stray continuation bytes decode to code points of their own.
  const size_t bytes = std::strlen(text);
  const bool split_words = wrap && wrap_mode == kTextWrapSplitWords;
  // Splitting words inserts at most one zero per code point, so twice the size leaves room for
  // them all.
  uint32_t* b = lines.ResetCodes((split_words ? 2 * bytes : bytes) + 1);
  const size_t n = Decode(text, b);

  FrameLayout layout{font, lines, b, n, {}, static_cast<float>(frame_width), char_spacing, line_spacing,
                     paragraph_spacing, static_cast<float>(font.line_height)};
  size_t start = 0;
  for (size_t i = 0; i < n; ++i) {
    if (!IsBreak(b[i])) continue;
    const uint32_t c = b[i];
    b[i] = 0;
    // Empty paragraphs are recorded too, so blank lines keep their height.
    layout.paragraphs.push_back({start, i - start});
    if (i + 1 < n && IsPairedBreak(c, b[i + 1])) b[++i] = 0;
    start = i + 1;
  }
  if (start < n) layout.paragraphs.push_back({start, n - start});

  if (!wrap) {
    TextLine* last = nullptr;
    for (const Paragraph& paragraph : layout.paragraphs) {
      const auto width = static_cast<float>(font.TextWidth(layout.At(paragraph.start), char_spacing));
      last = layout.Add(paragraph.start, width, 0);
      layout.max_width = std::max(layout.max_width, width);
    }
    if (last != nullptr) {
      last->paragraph_end = 1;
      // Without wrapping, paragraph spacing is added once only to cancel the subtraction below; it
      // does not separate lines.
      layout.y += paragraph_spacing;
    }
  } else {
    // Runs in order and by index, since wrapping one paragraph can move the starts of those after
    // it.
    for (size_t k = 0; k < layout.paragraphs.size(); ++k) layout.Wrapped(k, wrap_mode);
  }

  // Two lines of height 20 with line spacing 4 and paragraph spacing 10 leave y at 58, and the
  // height is 44.
  const float height = layout.y - line_spacing - paragraph_spacing;
  // The low byte is the horizontal mode and the next one the vertical: 0x0201 means horizontal 1,
  // vertical 2. Text taller than the frame gets a negative shift and starts above it.
  const int32_t vertical = (alignment >> 8) & 0xFF;
  if (wrap && (vertical == 1 || vertical == 2)) {
    const float dy = vertical == 2 ? static_cast<float>(frame_height) - height
                                   : (static_cast<float>(frame_height) - height) * 0.5f;
    for (TextLine* line = lines.head; line != nullptr; line = line->next) line->y += dy;
  }
  const int32_t horizontal = alignment & 0xFF;
  if (horizontal != 0) {
    // Without wrapping, lines are aligned against the widest one instead of the frame.
    const float ref = wrap ? static_cast<float>(frame_width) : layout.max_width;
    for (TextLine* line = lines.head; line != nullptr; line = line->next) {
      if (horizontal == 1) {
        line->x = (ref - line->width) * 0.5f;
      } else if (horizontal == 2) {
        line->x = ref - line->width;
      } else if (horizontal == kTextAlignJustify && line->paragraph_end == 0 && line->word_count >= 2) {
        // The free width is shared among the gaps: 20 left over three words adds 10 to both.
        // Requiring two words avoids a division by zero, and unwrapped lines, stored with a count
        // of 0, never get here.
        line->extra_space = (ref - line->width) / static_cast<float>(line->word_count - 1);
      }
    }
  }
  if (out_width != nullptr) *out_width = layout.max_width;
  if (out_height != nullptr) *out_height = height;
}

void MeasureTextWithFont(const char* text, int32_t font_index, float char_spacing, float line_spacing,
                         float paragraph_spacing, float* out_width, float* out_height) {
  const int32_t remembered = GetCurrentFont();
  SetCurrentFont(font_index);
  SelectDrawFont();
  {
    TextLineList lines;
    // With wrapping off and alignment 0 the huge frame size has no effect on the result.
    LayoutTextFrame(text, lines, 2147483647, 2147483647, 0, false, 0, char_spacing, line_spacing, paragraph_spacing,
                    out_width, out_height);
  }
  // Restores the current font only; the draw font remains the measured one until SelectDrawFont
  // runs again.
  SetCurrentFont(remembered);
}

}  // namespace zt
