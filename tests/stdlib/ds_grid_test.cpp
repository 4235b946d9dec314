// Grids through their builtins: clamped rectangles, disks, combining cells, grid-to-grid copies over
// themselves, resizing, sorting rows, the extremes' warning and the bounds message.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ds_test_support.h"
#include "support/log_recorder.h"

namespace zt {
namespace ds_grid_test {
namespace {

using testing::DSTest;
using testing::I;
using testing::R;
using testing::S;
using testing::Show;
using testing::Text;
using testing::LogRecorder;

// Row y of a grid as "a b c".
std::string Row(ztval grid, int32_t y) {
  const CDS_Grid* g = ValueToDSGrid(grid);
  std::string out;
  // The separator goes before every cell but the first, so a row has no trailing space, and a grid
  // of width 0 gives an empty string.
  for (int32_t x = 0; x < g->width(); ++x) out += (x ? " " : "") + Show(g->Get(x, y));
  return out;
}

// Each run builds its own structures and returns its results joined into one string, so a case
// depends on no other. Results often stand side by side without a separator: "77" is a sum of 7
// followed by a cell of 7.
struct Case {
  const char* name;
  std::function<std::string()> run;
  const char* expected;
};

TEST_F(DSTest, GridOperations) {
  auto grid = [](int32_t w, int32_t h) { return Call("ds_grid_create", {R(w), R(h)}); };
  const Case cases[] = {
      {"a region beyond a 10 x 10 grid acts on (9, 9) alone",
       [&] {
         const ztval g = grid(10, 10);
         // Both corners clamp to (9, 9), so one cell is written. The sum over the whole grid shows
         // that nothing else changed, and the get shows where the 7 went.
         Call("ds_grid_set_region", {g, R(20), R(20), R(30), R(30), R(7)});
         return Show(Call("ds_grid_get_sum", {g, R(0), R(0), R(9), R(9)})) + Show(Call("ds_grid_get", {g, R(9), R(9)}));
       },
       "77"},
      {"a disk at (20, 20) of radius 2 acts on nothing",
       [&] {
         const ztval g = grid(10, 10);
         // Unlike the rectangle above, a disk is not pulled back to the nearest cell. The search
         // afterwards looks for 0, which every cell holds, so its -1 means that no cell was
         // visited at all.
         Call("ds_grid_set_disk", {g, R(20), R(20), R(2), R(7)});
         return Show(Call("ds_grid_get_sum", {g, R(0), R(0), R(9), R(9)})) +
                Show(Call("ds_grid_get_disk_max", {g, R(20), R(20), R(2)})) +
                Show(Call("ds_grid_value_disk_y", {g, R(20), R(20), R(2), R(0)}));
       },
       "0undefined-1"},
      {"a disk of radius 1 at (1, 1) covers five cells",
       [&] {
         const ztval g = grid(3, 3);
         // Cells at a distance of exactly 1 belong to the disk. The corners, at about 1.41, do
         // not.
         Call("ds_grid_add_disk", {g, R(1), R(1), R(1), R(2)});
         return Row(g, 0) + "|" + Row(g, 1) + "|" + Row(g, 2);
       },
       "0 2 0|2 2 2|0 2 0"},
      {"combining cells",
       [&] {
         // One column for each pairing: string plus string joins them, a number added to a string
         // replaces it, a string multiplied by a number stays as it is, and 3 * 2 is plain
         // arithmetic.
         const ztval g = grid(4, 1);
         Call("ds_grid_set", {g, R(0), R(0), S("a")});
         Call("ds_grid_add", {g, R(0), R(0), S("b")});
         Call("ds_grid_set", {g, R(1), R(0), S("a")});
         Call("ds_grid_add", {g, R(1), R(0), R(5)});
         Call("ds_grid_set", {g, R(2), R(0), S("s")});
         Call("ds_grid_multiply", {g, R(2), R(0), R(2)});
         Call("ds_grid_set", {g, R(3), R(0), R(3)});
         Call("ds_grid_multiply", {g, R(3), R(0), R(2)});
         return Row(g, 0);
       },
       "\"ab\" 5 \"s\" 6"},
      {"columns 0-4 copied onto column 1 of the same grid",
       [&] {
         const ztval g = grid(8, 2);
         for (int x = 0; x < 8; ++x) {
           // The value x + 10 * y names the cell it came from, so a misplaced copy shows in the
           // result.
           for (int y = 0; y < 2; ++y) Call("ds_grid_set", {g, R(x), R(y), R(x + 10 * y)});
         }
         // Source columns 0-4 land on columns 1-5 and overlap them. Writing from left to right
         // straight out of the same cells would spread column 0 along the row (0 0 0 0 0 0 6 7);
         // the expected row needs each source value read before it is overwritten.
         Call("ds_grid_set_grid_region", {g, g, R(0), R(0), R(4), R(1), R(1), R(0)});
         return Row(g, 0) + "|" + Row(g, 1);
       },
       "0 0 1 2 3 4 6 7|10 10 11 12 13 14 16 17"},
      {"a region moved left and up over itself",
       [&] {
         const ztval g = grid(4, 2);
         for (int x = 0; x < 4; ++x) Call("ds_grid_set", {g, R(x), R(1), R(x + 1)});
         // Cells 2 3 4 of row 1 are added to the zeros in columns 0-2 of row 0. Row 1 is only
         // read, so it must come back unchanged.
         Call("ds_grid_add_grid_region", {g, g, R(1), R(1), R(3), R(1), R(0), R(0)});
         return Row(g, 0) + "|" + Row(g, 1);
       },
       "2 3 4 0|1 2 3 4"},
      {"3 x 2 resized to 2 x 3 keeps four cells",
       [&] {
         const ztval g = grid(3, 2);
         for (int x = 0; x < 3; ++x) {
           for (int y = 0; y < 2; ++y) Call("ds_grid_set", {g, R(x), R(y), R(1 + x + 3 * y)});
         }
         // Row 0 holds 1 2 3 and row 1 holds 4 5 6. Narrowing drops 3 and 6, and the new third row
         // is filled with 0. Cells keep their (x, y), not their place in a flat sequence, which
         // would give 1 2|3 4.
         Call("ds_grid_resize", {g, R(2), R(3)});
         return Row(g, 0) + "|" + Row(g, 1) + "|" + Row(g, 2) + " " + Show(Call("ds_grid_width", {g}));
       },
       "1 2|4 5|0 0 2"},
      {"sorting by column 0 carries whole rows, both ways",
       [&] {
         const ztval g = grid(2, 3);
         const double keys[] = {5, 1, 3};
         for (int y = 0; y < 3; ++y) {
           Call("ds_grid_set", {g, R(0), R(y), R(keys[y])});
           // Column 1 records the row's starting position, which shows whether the whole row moved
           // with its key.
           Call("ds_grid_set", {g, R(1), R(y), R(y)});
         }
         Call("ds_grid_sort", {g, R(0), MakeBoolValue(true)});
         std::string out = Row(g, 0) + "|" + Row(g, 1) + "|" + Row(g, 2);
         Call("ds_grid_sort", {g, R(0), MakeBoolValue(false)});
         // Column 2 does not exist in a grid two columns wide, so this sort must leave the
         // descending order alone. Clamping to column 1 would give 5 0|1 1|3 2 instead.
         Call("ds_grid_sort", {g, R(2), MakeBoolValue(true)});
         return out + " " + Row(g, 0) + "|" + Row(g, 1) + "|" + Row(g, 2);
       },
       "1 1|3 2|5 0 5 0|3 2|1 1"},
      {"statistics and searches over a clamped rectangle",
       [&] {
         const ztval g = grid(2, 2);
         Call("ds_grid_set", {g, R(0), R(0), R(1)});
         Call("ds_grid_set", {g, R(1), R(0), R(2)});
         Call("ds_grid_set", {g, R(0), R(1), R(3)});
         Call("ds_grid_set", {g, R(1), R(1), R(4)});
         // The corners -5 and 5 clamp to the whole grid: (1 + 2 + 3 + 4) / 4 = 2.5. The 3 sits at
         // (0, 1), and 3.000000001 still finds it because the search compares with a tolerance.
         return Show(Call("ds_grid_get_mean", {g, R(-5), R(-5), R(5), R(5)})) +
                Show(Call("ds_grid_get_min", {g, R(0), R(0), R(1), R(1)})) +
                Show(Call("ds_grid_value_x", {g, R(0), R(0), R(1), R(1), R(3.000000001)})) +
                Show(Call("ds_grid_value_y", {g, R(0), R(0), R(1), R(1), R(3)})) +
                Show(Call("ds_grid_value_exists", {g, R(0), R(0), R(1), R(1), R(9)}));
       },
       "2.5101false"},
      {"an empty grid gives the empty results",
       [&] {
         // With a width of 0 there is no cell to clamp to, so the region calls do nothing, yet the
         // height of 5 is kept.
         const ztval g = grid(0, 5);
         Call("ds_grid_set_region", {g, R(0), R(0), R(3), R(3), R(1)});
         return Show(Call("ds_grid_get_max", {g, R(0), R(0), R(3), R(3)})) +
                Show(Call("ds_grid_get_sum", {g, R(0), R(0), R(3), R(3)})) +
                Show(Call("ds_grid_height", {g}));
       },
       "undefined05"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.run(), c.expected);
  }
}

TEST_F(DSTest, GridLogsAndRefusals) {
  const ztval g = Call("ds_grid_create", {R(4), R(3)});
  {
    LogRecorder log;
    // Column 4 is one past the end of a grid of width 4, so the write is logged. The next write
    // goes to (3, 2), the last valid cell, and must log nothing.
    Call("ds_grid_set", {g, R(4), R(0), R(1)});
    Call("ds_grid_set", {g, R(3), R(2), R(9)});
    EXPECT_EQ(Show(Call("ds_grid_get", {g, R(-1), R(0)})), "undefined");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"4: Grid index out of bounds writing [4,0] - size is [4,3]\n",
                                                     "4: Grid index out of bounds writing [-1,0] - size is [4,3]\n"}));
    EXPECT_EQ(Show(Call("ds_grid_get", {g, R(3), R(2)})), "9");
  }
  {
    LogRecorder log;
    Call("ds_grid_set", {g, R(0), R(0), S("a")});
    Call("ds_grid_set", {g, R(1), R(0), R(3)});
    // The test fixes only that some extreme comes back from "a" and 3, not which one. The exact
    // part is the single warning.
    EXPECT_NE(Show(Call("ds_grid_get_max", {g, R(0), R(0), R(1), R(0)})), "undefined");
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"3: ds_grid_get_max called on grid with mix of strings and numerical values\n"}));
  }
  // A negative size on either axis is refused, and so is a pair whose product is too large: 65536
  // * 65536 is 2^32, which wraps to 0 in 32 bits.
  for (const auto& [w, h] : {std::pair{-1, 2}, {2, -3}, {65536, 65536}}) {
    EXPECT_EQ(Thrown("ds_grid_create", {R(w), R(h)}),
              "ds_grid :: invalid ds_grid size (" + std::to_string(w) + ", " + std::to_string(h) + ")");
  }
  EXPECT_EQ(Thrown("ds_grid_resize", {g, R(-1), R(1)}), "ds_grid :: invalid ds_grid size (-1, 1)");
  // The refused resize must leave the grid as it was, so the width is still 4.
  EXPECT_EQ(Show(Call("ds_grid_width", {g})), "4");
}

}  // namespace
}  // namespace ds_grid_test
}  // namespace zt
