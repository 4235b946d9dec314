// load_csv into a ds_grid: lines, quoted fields, the first line's width, and hostile texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/script_object.h"
#include "files_test_support.h"
#include "stdlib/ds_structures.h"
#include "stdlib/stdlib.h"

namespace zt::testing_files {
namespace {

// Writes a text into the save area, loads it with the load_csv builtin and compares the resulting
// grid, cell by cell, with an expected table. Load does this round trip for the table-driven
// tests, and turns a call that gave no grid into a one-cell marker row, so that a failed load
// shows up as an ordinary mismatch. Load reuses one file name, so each call replaces the text of
// the call before.
class CsvLoadingTest : public FilesTest {
 protected:
  // Each row's cells, strings as they are and numbers as "#<value>".
  std::vector<std::vector<std::string>> Load(const std::string& bytes) {
    Write(Save("t.csv"), bytes);
    const ztval grid = Call("load_csv", {Str("t.csv")});
    // A plain number, such as the -1 of a failed load, comes out as null here, and its value goes
    // into the marker row.
    const auto* g = static_cast<const CDS_Grid*>(ValueAsTaggedNative(grid));
    if (g == nullptr) return {{"<no grid: " + std::to_string(Number(grid)) + ">"}};
    std::vector<std::vector<std::string>> rows(static_cast<size_t>(g->height()));
    for (int32_t y = 0; y < g->height(); ++y) {
      for (int32_t x = 0; x < g->width(); ++x) {
        const ztval cell = g->Get(x, y);
        // The "#" keeps a cell nobody wrote, the number 0, apart from a cell holding the text "0".
        // The cast drops any fraction.
        rows[y].push_back(Is(cell, ValueKind::String) ? Text(cell) : "#" + std::to_string(static_cast<int>(Number(cell))));
      }
    }
    return rows;
  }
  using Rows = std::vector<std::vector<std::string>>;
};

TEST_F(CsvLoadingTest, LinesAndFields) {
  struct Case {
    std::string text;
    Rows rows;
  };
  // The first line fixes the width: the e of "c,d,e" has no column and is dropped, while a short
  // line leaves number 0 in the cells it doesn't reach. A final "\n" adds a row with an empty text
  // in its first cell, a final "\r\n" doesn't.
  const Case cases[] = {
      {"a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
      {"a,b\nc,d\n", {{"a", "b"}, {"c", "d"}, {"", "#0"}}},
      {"a,b\rc,d", {{"a", "b"}, {"c", "d"}}},
      {"x,\"1,2\",\"say \"\"hi\"\"\"", {{"x", "1,2", "say \"hi\""}}},
      {",a", {{"", "a"}}},
      {"a,b\nc,d,e\n", {{"a", "b"}, {"c", "d"}, {"", "#0"}}},
      {"a,b,c\nd\r\n", {{"a", "b", "c"}, {"d", "#0", "#0"}}},
      {"1.5,2", {{"1.5", "2"}}},
      {"a, \"b\"", {{"a", " b\""}}},
      {"a\"b\"c,d", {{"ab\"c", "d"}}},
      {"\"a,b\"x,c", {{"a,bx,c"}}},
      {"a,,b", {{"a", "", "b"}}},
      {"a,b\0c,d\n", {{"a", "b"}}},
      {"only", {{"only"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Load(c.text), c.rows);
  }
}

// The line count runs ahead of the lines that hold text: the grid has only the lines found.
TEST_F(CsvLoadingTest, EmptyLinesGiveNoRows) {
  const std::pair<std::string, Rows> cases[] = {
      {"a\n\n\nb\n", {{"a"}, {"b"}, {""}}},
      {"\n\na,b", {{"a", "b"}}},
      {"a\n\rb", {{"a"}, {"b"}}},
      {"a\r\n\r\nb\r\n", {{"a"}, {"b"}}},
      {"\n", {{""}}},
  };
  for (const auto& [text, rows] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Load(text), rows);
  }
}

TEST_F(CsvLoadingTest, MissingOrEmptyFilesGiveMinusOne) {
  EXPECT_EQ(Number(Call("load_csv", {Str("missing.csv")})), -1);
  Write(Save("empty.csv"), "");
  EXPECT_EQ(Number(Call("load_csv", {Str("empty.csv")})), -1);
  // The explicit length keeps the leading NUL in the file. The text ends there, so the file counts
  // as empty.
  Write(Save("nul.csv"), std::string("\0a,b", 4));
  EXPECT_EQ(Number(Call("load_csv", {Str("nul.csv")})), -1);
  Write(Bundle("b.csv"), "from,bundle");
  EXPECT_EQ(Load(""), Rows{{"<no grid: -1.000000>"}});
  const ztval grid = Call("load_csv", {Str("b.csv")});
  EXPECT_EQ(Text(static_cast<const CDS_Grid*>(ValueAsTaggedNative(grid))->Get(1, 0)), "bundle");
}

TEST_F(CsvLoadingTest, HostileTextsGiveDefinedGrids) {
  // The first quote opens the field, the next 99,998 make 49,999 escaped quotes, and the last one
  // closes it.
  EXPECT_EQ(Load(std::string(100000, '"')), Rows{{std::string(49999, '"')}});
  EXPECT_EQ(Load(std::string(100000, '\r')), Rows{{""}});
  EXPECT_EQ(Load(std::string(100001, '"')), Rows{{std::string(49999, '"')}});
  // The comma at index 10 puts 11 characters ahead of the second field, and the final line feed
  // gives the second row.
  std::string long_line(50 << 20, 'x');
  long_line[10] = ',';
  const Rows rows = Load(long_line + "\n");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][1].size(), long_line.size() - 11);
}

}  // namespace
}  // namespace zt::testing_files
