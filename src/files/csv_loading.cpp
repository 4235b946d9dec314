// load_csv: a comma-separated file of the save area or the bundle into a new ds_grid of strings, one grid row
// per line, in three passes: count the lines, split them, split each line into fields.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/boxes.h"
#include "core/gc_heap.h"
#include "core/script_object.h"
#include "files/file_family.h"
#include "files/files.h"
#include "stdlib/ds_structures.h"

namespace zt {
namespace {

constexpr int64_t kMaxCount = 0x7FFFFFFF;

// A carriage return and the line feeds right after it end one line; the text's end ends the last line
// unless a carriage return just did.
int64_t CountLines(std::string_view text) {
  int64_t lines = 0;
  bool after_cr = false;
  for (const char c : text) {
    if (c == '\n') {
      if (!after_cr) ++lines;
    } else if (c == '\r') {
      if (!after_cr) ++lines;
      after_cr = true;
    } else {
      after_cr = false;
    }
  }
  return after_cr ? lines : lines + 1;
}

// The lines that hold text, each without its break; runs of breaks give no line of their own, but a text
// that ends in a break (or is nothing but breaks) ends with one empty line. At most `limit` lines.
std::vector<std::string_view> SplitLines(std::string_view text, int64_t limit) {
  std::vector<std::string_view> lines;
  bool at_line_start = true;
  bool after_cr = false;
  size_t start = 0;
  for (size_t p = 0; p < text.size() && static_cast<int64_t>(lines.size()) < limit; ++p) {
    const char c = text[p];
    if (c == '\n' || c == '\r') {
      if (!at_line_start && !after_cr) lines.push_back(text.substr(start, p - start));
      at_line_start = c == '\n';
      after_cr = c == '\r';
    } else if (at_line_start || after_cr) {
      start = p;
      at_line_start = after_cr = false;
    }
  }
  if (static_cast<int64_t>(lines.size()) < limit) {
    lines.push_back(at_line_start || after_cr ? std::string_view() : text.substr(start));
  }
  return lines;
}

// A quote opens a field only right after a separator or at the line's start, and closes it only before a
// separator or the line's end.
bool ClosesQuote(std::string_view line, size_t p) { return p + 1 == line.size() || line[p + 1] == ','; }

int64_t CountColumns(std::string_view line) {
  if (line.empty()) return 1;
  int64_t columns = line[0] == ',' ? 2 : 1;
  bool in_quote = line[0] == '"';
  bool previous_separator = line[0] == ',';
  for (size_t p = 1; p < line.size(); ++p) {
    const char c = line[p];
    const bool was_in_quote = in_quote;
    if (c == ',' && !in_quote) {
      ++columns;
    } else if (c == '"') {
      in_quote = in_quote && ClosesQuote(line, p) ? false : in_quote || previous_separator;
    }
    previous_separator = c == ',' && !was_in_quote;
  }
  return columns;
}

// Fields past the grid's width are dropped. A doubled quote inside a quoted field gives one; a pending lone
// quote carries over to the row's later fields.
void SplitFields(std::string_view line, int32_t row, CDS_Grid* grid) {
  std::string field;
  int32_t column = 0;
  bool in_quote = false;
  bool previous_separator = false;
  bool quote_pending = false;
  const auto store = [&] {
    if (column >= 0 && column < grid->width() && row < grid->height()) {
      grid->Put(column, row, MakeStringValueFromView(field.data(), field.size()));
    }
  };
  for (size_t p = 0; p < line.size(); ++p) {
    const char c = line[p];
    const bool was_in_quote = in_quote;
    if (c == ',' && !in_quote) {
      store();
      ++column;
      field.clear();
    } else if (c == '"') {
      if (in_quote && ClosesQuote(line, p)) {
        in_quote = false;
      } else if (previous_separator || p == 0) {
        in_quote = true;
      } else if (quote_pending) {
        field += '"';
        quote_pending = false;
      } else {
        quote_pending = true;
      }
    } else {
      field += c;
    }
    previous_separator = c == ',' && !was_in_quote;
  }
  store();
}

}  // namespace

// The grid has one row for each line the split finds, so a line count that runs ahead of the lines (empty
// lines, a leading break) never leaves a row without its text.
ztval load_csv(Self, std::string_view filename) {
  const ztval failed = MakeRealValue(-1);
  int32_t size = 0;
  platform::FileBlock block;
  if (LoadSave::SaveFileExists(filename)) {
    block = LoadSave::ReadSaveFile(filename, &size);
  } else if (LoadSave::BundleFileExists(filename)) {
    block = LoadSave::ReadBundleFile(filename, &size);
  }
  if (!block) return failed;
  const char* bytes = reinterpret_cast<const char*>(block.get());
  const std::string_view text(bytes, strnlen(bytes, static_cast<size_t>(size)));
  if (text.empty()) return failed;

  const int64_t counted = CountLines(text);
  if (counted <= 0 || counted > kMaxCount) return failed;
  const std::vector<std::string_view> lines = SplitLines(text, counted);
  const int64_t columns = CountColumns(lines.front());
  const auto rows = static_cast<int64_t>(lines.size());
  if (columns < 1 || columns > kMaxCount || columns * rows > kMaxCount) return failed;

  CDS_Grid* grid = NewDSGrid(static_cast<int32_t>(columns), static_cast<int32_t>(rows));
  const ztval result = MakeTaggedNativeValue(grid);
  // The strings are allocated while nothing else holds the grid.
  const ScopedValueRoot root(result);
  for (int32_t row = 0; row < static_cast<int32_t>(rows); ++row) SplitFields(lines[row], row, grid);
  return result;
}

}  // namespace zt
