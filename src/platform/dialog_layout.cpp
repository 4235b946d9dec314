// The dialogs' layouts in dialog units and their sizing to the text they show.
#include <algorithm>

#include "platform/dialogs.h"

namespace zt::platform {
namespace {

// In dialog units an average character is 4 wide and 8 tall, whatever the font.
constexpr int32_t kCharacterWidth = 4;
constexpr int32_t kLineHeight = 8;

// Each list holds the controls that lie below the kind's text, which must follow its bottom edge;
// the text control itself is absent because only its height changes.
constexpr int32_t kMessageMoved[] = {1};
constexpr int32_t kQuestionMoved[] = {1066, 1067};
constexpr int32_t kInputMoved[] = {1, 2, 1061};

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Counts every byte that does not continue a UTF-8 sequence, so "é", two bytes long, fills one
// column.
int32_t CodePoints(std::string_view text) {
  return static_cast<int32_t>(std::count_if(text.begin(), text.end(), [](char c) { return !IsContinuationByte(c); }));
}

// Lines of one paragraph (no line feed inside) wrapped greedily at word boundaries; a word wider than
// the row takes as many rows as it needs. An empty paragraph is one line.
int32_t WrappedLines(std::string_view paragraph, int32_t columns) {
  int32_t lines = 1;
  int32_t used = 0;
  size_t start = 0;
  // The "<=" lets an empty paragraph, or the end after a trailing space, pass once more as an
  // empty word; start then becomes size + 1 and the loop ends.
  while (start <= paragraph.size()) {
    size_t end = paragraph.find(' ', start);
    if (end == std::string_view::npos) end = paragraph.size();
    const int32_t word = CodePoints(paragraph.substr(start, end - start));
    // used is the columns filled on the last line; a word that joins others there also pays for
    // the space before it.
    const int32_t needed = used == 0 ? word : used + 1 + word;
    if (needed <= columns) {
      used = needed;
    } else if (used == 0) {
      // With 10 columns, a word of 25 adds 24 / 10 = 2 lines and leaves 5 columns used. The "- 1"
      // keeps a word of exactly 20 at two full rows instead of opening an empty third.
      lines += (word - 1) / columns;
      used = (word - 1) % columns + 1;
    } else {
      ++lines;
      // A second space in a row gives an empty word, which can still overflow a full line. It is
      // handled apart because with one column (0 - 1) / 1 would take back the line just added.
      lines += word == 0 ? 0 : (word - 1) / columns;
      used = word == 0 ? 0 : (word - 1) % columns + 1;
    }
    start = end + 1;
  }
  return lines;
}

int32_t TextLines(std::string_view text, int32_t width) {
  if (text.empty()) return 0;
  // A width of 279 units gives 69 columns; the minimum of 1 keeps WrappedLines from dividing by
  // zero.
  const int32_t columns = std::max(1, width / kCharacterWidth);
  int32_t lines = 0;
  size_t start = 0;
  // Unlike the word loop this one stops at the end, so a final line feed adds no line: "a\n" is
  // one line, "a\n\nb" three.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view paragraph = text.substr(start, end - start);
    if (!paragraph.empty() && paragraph.back() == '\r') paragraph.remove_suffix(1);
    lines += WrappedLines(paragraph, columns);
    start = end + 1;
  }
  return lines;
}

DialogControl* FindControl(DialogLayout& layout, int32_t id) {
  for (DialogControl& control : layout.controls) {
    if (control.id == id) return &control;
  }
  return nullptr;
}

}  // namespace

const DialogControl* DialogLayout::Find(int32_t id) const {
  for (const DialogControl& control : controls) {
    if (control.id == id) return &control;
  }
  return nullptr;
}

DialogLayout DefaultDialogLayout(DialogKind kind) {
  switch (kind) {
    case DialogKind::Message:
      return {316, 92, {{1, {259, 71, 50, 14}}, {1084, {17, 14, 279, 51}}}};
    case DialogKind::Question:
      return {319, 74, {{1066, {60, 53, 50, 14}}, {1067, {211, 53, 50, 14}}, {1068, {17, 16, 286, 30}}}};
    case DialogKind::Input:
      return {319, 74,
              {{1, {205, 53, 50, 14}}, {2, {262, 53, 50, 14}}, {1061, {17, 27, 282, 14}}, {1055, {17, 16, 248, 8}}}};
    case DialogKind::Login:
      return {197, 82,
              {{1, {7, 61, 50, 14}},
               {2, {140, 61, 50, 14}},
               {1070, {55, 20, 124, 14}},
               {1062, {55, 38, 123, 14}},
               {1068, {14, 20, 38, 12}},
               {1069, {15, 39, 38, 12}}}};
  }
  return {};
}

int32_t DialogTextControl(DialogKind kind) {
  switch (kind) {
    case DialogKind::Message: return 1084;
    case DialogKind::Question: return 1068;
    case DialogKind::Input: return 1055;
    // No control in the login layout has id 0, so FitDialogToText leaves that layout as it is.
    case DialogKind::Login: return 0;
  }
  return 0;
}

std::span<const int32_t> DialogMovedControls(DialogKind kind) {
  switch (kind) {
    case DialogKind::Message: return kMessageMoved;
    case DialogKind::Question: return kQuestionMoved;
    case DialogKind::Input: return kInputMoved;
    case DialogKind::Login: return {};
  }
  return {};
}

void FitDialogToText(DialogLayout& layout, std::string_view text, int32_t text_control_id,
                     std::span<const int32_t> moved_ids) {
  DialogControl* text_control = FindControl(layout, text_control_id);
  if (text_control == nullptr) return;
  // Three lines in the message layout need 24 units instead of 51: delta is -27, the dialog
  // shrinks from 92 to 65 and the button rises from y 71 to 44.
  const int32_t height = TextLines(text, text_control->rect.width) * kLineHeight;
  const int32_t delta = height - text_control->rect.height;
  text_control->rect.height = height;
  layout.height += delta;
  for (const int32_t id : moved_ids) {
    if (DialogControl* control = FindControl(layout, id)) control->rect.y += delta;
  }
}

DialogPixels DialogSizeInPixels(const DialogLayout& layout) {
  // The dialog unit of an 8-point interface font at 96 dots per inch: 6 / 4 pixels across, 13 / 8 down.
  return {layout.width * 6 / 4, layout.height * 13 / 8};
}

}  // namespace zt::platform
