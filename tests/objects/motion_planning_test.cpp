// Motion planning: grid searches against NetworkX's shortest paths, the grid builtins and their edge cases,
// the ds_grid conversions, and the planners' settings and refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/boxes.h"
#include "core/function.h"
#include "collision_test_support.h"
#include "motion_test_support.h"
#include "objects/motion_planning.h"
#include "objects/path_resource.h"
#include "stdlib/ds_structures.h"
#include "stdlib/stdlib.h"
#include "support/builtin_calls.h"

namespace zt {
namespace motion_planning_test {
namespace {

// Drives grid searches and step planners mostly through their builtin names, then reads the
// results back from the path, grid and instance objects behind the returned values. One fixture
// registers the path and ds_grid families and supplies the call helpers; a second one adds sprites
// with collision boxes for marking instances into a grid. The recorded search cases go to CGrid
// directly, without builtins. Blocked cells read -1 and free ones 0 throughout. Within a test the
// steps build on each other: a path, grid or mover keeps what earlier calls left, so reordering
// calls changes the expected numbers.
ztval Real(double v) { return MakeRealValue(v); }
ztval Int(int32_t v) { return MakeInt32Value(v); }
ztval Bool(bool v) { return MakeBoolValue(v); }

class PlanningTest : public testing_support::MotionTest {
 protected:
  // The base fixture is set up first, then the families are registered, because the tests look
  // builtins up by name.
  void SetUp() override {
    MotionTest::SetUp();
    RegisterBuiltinFamily(kPathResourceFamily);
    RegisterBuiltinFamily(kPathFamily);
    RegisterBuiltinFamily(kDSGridFamily);
  }
  // Without an explicit self the call runs on the global object. The default argument is evaluated
  // at each call, so it is the global object of the current test. Planners that move or measure an
  // instance need that instance passed as self.
  static ztval Call(const char* name, std::vector<ztval> args, ztval self = MakeObjectValue(GetGlobalObject())) {
    return CallBuiltin(self, name, std::move(args));
  }
  // Gives the raised message, or "(no error)" when the call returns normally, so a missing error
  // shows up as a plain string mismatch.
  static std::string Failure(const char* name, std::vector<ztval> args, ztval self = MakeObjectValue(GetGlobalObject())) {
    return testing::ThrownBy(self, name, std::move(args)).value_or("(no error)");
  }
  // Returns a copy, so the points stay valid if the path is changed afterwards.
  static std::vector<PathPoint> Points(const CPathZT& path) { return path.points(); }
};

// Without diagonals the route is a shortest one. With them, a diagonal is taken only past orthogonal cells the
// search has not reached yet, so a route may be longer than the shortest with diagonals, never longer than the
// shortest without.
TEST_F(PlanningTest, SearchLengthsMatchNetworkX) {
  std::ifstream in(ZT_PATH_CASES);
  std::string line;
  int grids = 0, longer = 0;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string tag, cells;
    int32_t w, h, diag, xs, ys, xg, yg, orthogonal, diagonal;
    words >> tag;
    if (tag != "grid") continue;
    // One case per line: grid size, whether diagonals are allowed, start cell, goal cell, the
    // shortest move count without and with diagonals, then the cells. A negative count stands for
    // an unreachable goal.
    words >> w >> h >> diag >> xs >> ys >> xg >> yg >> orthogonal >> diagonal >> cells;
    const int32_t moves = diag ? diagonal : orthogonal;
    SCOPED_TRACE(line);
    ++grids;
    // Cells of 10 units at (-20, 30); start and goal somewhere inside their cells.
    CGrid grid(-20, 30, w, h, 10, 10);
    for (int32_t y = 0; y < h; ++y) {
      // The cells are stored row by row: in a grid 4 wide, cell (2, 1) is character 1 * 4 + 2 = 6.
      for (int32_t x = 0; x < w; ++x) grid.Set(x, y, cells[static_cast<size_t>(y * w + x)] == '1' ? -1 : 0);
    }
    CPathZT* path = NewCPathZT();
    // This point marks the path as already in use: a failed search must leave it alone, and a
    // successful one must replace it, which the check of the first point's x shows.
    path->AddPoint(1, 2, 3);
    // The offsets 3, 7, 9 and 0 lie off the cell centres, so the end checks can tell the exact
    // coordinates asked for from a centre. Start column 2 gives x = -20 + 20 + 3 = 3.
    const int32_t sx = -20 + xs * 10 + 3, sy = 30 + ys * 10 + 7, gx = -20 + xg * 10 + 9, gy = 30 + yg * 10;
    const bool found = grid.FindPath(*path, sx, sy, gx, gy, diag != 0);
    ASSERT_EQ(found, moves >= 0);
    // The search must leave the grid as it was, since scripts go on using the same grid for
    // further searches.
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) ASSERT_EQ(grid.Get(x, y), cells[static_cast<size_t>(y * w + x)] == '1' ? -1 : 0);
    }
    const std::vector<PathPoint> points = Points(*path);
    if (!found) {
      ASSERT_EQ(points.size(), 1u);  // untouched
      continue;
    }
    EXPECT_FALSE(path->GetClosed());
    EXPECT_EQ(path->GetKind(), 0);
    const auto taken = static_cast<int32_t>(points.size()) - 1;
    if (diag == 0 || moves == 0) {
      // A start and goal in the same cell need 0 moves but still give two points, the start and
      // the goal, hence one step at least.
      ASSERT_EQ(taken, std::max(moves, 1));
    } else {
      ASSERT_GE(taken, moves);
      ASSERT_LE(taken, orthogonal);
      // Longer routes are allowed here, so they are only counted and printed; the two bounds above
      // are what can fail.
      longer += taken > moves;
    }
    EXPECT_EQ(points.front().x, static_cast<float>(sx));
    // Maps a point back to its cell: x = 3 gives (3 + 20) / 10 = 2. Integer division rounds toward
    // zero, which equals rounding down here because points inside the grid give no negative
    // numerators.
    EXPECT_EQ(points.back().y, static_cast<float>(gy));
    // Every move goes to a free neighbour; a diagonal never cuts a blocked corner.
    auto cell = [](const PathPoint& p) { return std::pair<int, int>((static_cast<int>(p.x) + 20) / 10, (static_cast<int>(p.y) - 30) / 10); };
    for (size_t k = 1; k < points.size(); ++k) {
      const auto [ax, ay] = cell(points[k - 1]);
      const auto [bx, by] = cell(points[k]);
      const int dx = bx - ax, dy = by - ay;
      ASSERT_LE(std::abs(dx), 1);
      ASSERT_LE(std::abs(dy), 1);
      // Only a route within a single cell may have a step that stays in its cell.
      if (moves > 0) {
        ASSERT_FALSE(dx == 0 && dy == 0);
      }
      ASSERT_EQ(grid.Get(bx, by), 0);
      if (dx != 0 && dy != 0) {
        ASSERT_TRUE(diag);
        // A diagonal from (2, 3) to (3, 4) needs both (3, 3) and (2, 4) free.
        ASSERT_EQ(grid.Get(ax + dx, ay), 0);
        ASSERT_EQ(grid.Get(ax, ay + dy), 0);
      }
    }
  }
  // Guards against an unreadable or shortened case file, with which the loop would check little or
  // nothing and still pass.
  EXPECT_EQ(grids, 200);
  std::printf("grid searches with diagonals longer than the shortest: %d of 100\n", longer);
}

TEST_F(PlanningTest, GridBuiltins) {
  const ztval g = Call("mp_grid_create", {Int(0), Int(0), Int(3), Int(1), Int(32), Int(32)});
  const ztval p = Call("path_add", {});
  ASSERT_TRUE(ValueToBool(Call("mp_grid_path", {g, p, Int(10), Int(10), Int(90), Int(20), Bool(false)})));
  const CPathZT* path = ValueToPathResource(p);
  // The ends keep the coordinates asked for, while the cell between them gives its centre: column
  // 1 is 32 + 16 = 48, row 0 is 16. Only x and y are compared below.
  const std::vector<PathPoint> expected = {{10, 10, 100}, {48, 16, 100}, {90, 20, 100}};
  ASSERT_EQ(path->points().size(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(path->GetPoint(static_cast<int32_t>(k)).x, expected[k].x);
    EXPECT_EQ(path->GetPoint(static_cast<int32_t>(k)).y, expected[k].y);
  }
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(ValueToReal(Call("mp_grid_get_cell", {g, Int(i), Int(0)})), 0);

  // Blocked or outside ends: false, path unchanged.
  Call("mp_grid_add_cell", {g, Int(2), Int(0)});
  // In turn: the goal x = 90 falls in column 90 / 32 = 2, just blocked; the start x = -40 is left
  // of the grid; the goal y = 40 is below its single row, 0 to 31.
  for (auto [xs, ys, xg, yg] : {std::array{10, 10, 90, 20}, std::array{-40, 10, 40, 10}, std::array{10, 10, 10, 40}}) {
    EXPECT_FALSE(ValueToBool(Call("mp_grid_path", {g, p, Int(xs), Int(ys), Int(xg), Int(yg), Bool(true)})));
    EXPECT_EQ(path->points().size(), 3u);
  }
  EXPECT_EQ(ValueToReal(Call("mp_grid_get_cell", {g, Int(2), Int(0)})), -1);
  EXPECT_EQ(ValueToReal(Call("mp_grid_get_cell", {g, Int(3), Int(0)})), -1);  // outside
  Call("mp_grid_clear_all", {g});

  // A rectangle reaching a little left of and above the grid still blocks cell (0, 0).
  Call("mp_grid_add_rectangle", {g, Int(-10), Int(-10), Int(5), Int(5)});
  EXPECT_EQ(ValueToReal(Call("mp_grid_get_cell", {g, Int(0), Int(0)})), -1);
  // The rectangle ends at x = 5, well before column 1 starts at 32.
  EXPECT_EQ(ValueToReal(Call("mp_grid_get_cell", {g, Int(1), Int(0)})), 0);
  Call("mp_grid_clear_rectangle", {g, Int(0), Int(0), Int(100), Int(100)});
  EXPECT_EQ(ValueToReal(Call("mp_grid_get_cell", {g, Int(0), Int(0)})), 0);

  // Destroyed ids are reused; a missing grid answers -1 and false, a missing path raises.
  Call("mp_grid_destroy", {g});
  EXPECT_EQ(ValueToReal(Call("mp_grid_get_cell", {g, Int(0), Int(0)})), -1);
  EXPECT_FALSE(ValueToBool(Call("mp_grid_path", {g, p, Int(10), Int(10), Int(20), Int(20), Bool(false)})));
  EXPECT_EQ(Failure("mp_grid_path", {g, Int(-1), Int(0), Int(0), Int(0), Int(0), Bool(false)}), "asset not found");
  // The new grid gets the id that g still holds, so a script keeping a destroyed id may reach a
  // different grid later.
  EXPECT_EQ(ValueToInt32(Call("mp_grid_create", {Int(0), Int(0), Int(1), Int(1), Int(1), Int(1)})), ValueToInt32(g));
}

TEST_F(PlanningTest, GridSizes) {
  // Counts of 0 make an empty grid whose searches fail.
  const ztval empty = Call("mp_grid_create", {Int(0), Int(0), Int(0), Int(5), Int(8), Int(8)});
  const ztval p = Call("path_add", {});
  EXPECT_FALSE(ValueToBool(Call("mp_grid_path", {empty, p, Int(1), Int(1), Int(2), Int(2), Bool(true)})));
  struct Case {
    int32_t h, v, w, c;
  } bad[] = {{-1, 5, 8, 8}, {5, -1, 8, 8}, {5, 5, 0, 8}, {5, 5, 8, -3}, {1 << 15, 1 << 14, 1, 1}, {0x7fffffff, 0x7fffffff, 1, 1}};
  for (const Case& c : bad) {
    EXPECT_EQ(Failure("mp_grid_create", {Int(0), Int(0), Int(c.h), Int(c.v), Int(c.w), Int(c.c)}),
              "mp_grid_create() - invalid grid size");
  }
  // Far-away coordinates reach no cell and overflow nothing.
  const ztval g = Call("mp_grid_create", {Int(-2147483647), Int(0), Int(4), Int(4), Int(0x40000000), Int(16)});
  Call("mp_grid_add_rectangle", {g, Int(2147483647), Int(-2147483647), Int(-2147483647), Int(2147483647)});
  EXPECT_FALSE(ValueToBool(Call("mp_grid_path", {g, p, Int(2147483647), Int(0), Int(-2147483647), Int(0), Bool(true)})));
}

TEST_F(PlanningTest, DsGridConversions) {
  const ztval g = Call("mp_grid_create", {Int(0), Int(0), Int(3), Int(2), Int(8), Int(8)});
  const ztval ds = Call("ds_grid_create", {Int(3), Int(2)});
  CDS_Grid* grid = ValueToDSGrid(ds);
  grid->Put(1, 0, Real(5));
  // Without a callback a NaN blocks its cell just as 5 does; the untouched cells count as 0 and
  // stay free.
  grid->Put(2, 1, Real(std::nan("")));
  Call("ds_grid_to_mp_grid", {ds, g, kUndefinedValue});
  const int32_t want[2][3] = {{0, -1, 0}, {0, 0, -1}};
  for (int32_t y = 0; y < 2; ++y) {
    for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(ValueToReal(Call("mp_grid_get_cell", {g, Int(x), Int(y)})), want[y][x]);
  }
  Call("mp_grid_to_ds_grid", {g, ds});
  // The trip back writes -1 or 0 over the old contents, so neither the NaN nor the 5 survives.
  EXPECT_EQ(ValueToReal(grid->Get(2, 1)), -1);
  EXPECT_EQ(ValueToReal(grid->Get(1, 0)), -1);
  EXPECT_EQ(ValueToReal(grid->Get(0, 0)), 0);

  const ztval small = Call("ds_grid_create", {Int(2), Int(2)});
  EXPECT_EQ(Failure("mp_grid_to_ds_grid", {g, small}), "Error, grid sizes do not match (mp_grid_to_ds_grid) ");
  EXPECT_EQ(Failure("mp_grid_to_ds_grid", {Int(9), ds}), "Invalid source or destination grid");
  EXPECT_EQ(Failure("ds_grid_to_mp_grid", {small, g, kUndefinedValue}), "ds_grid_to_mp_grid :: Error, grid sizes do not match");
  EXPECT_EQ(Failure("ds_grid_to_mp_grid", {ds, Int(9), kUndefinedValue}),
            "ds_grid_to_mp_grid :: Invalid source or destination grid");
  // A callback answering a number is refused; one answering bools decides each cell.
  auto one = [](ztval, ztval, int32_t, const ztval*) { return MakeRealValue(1); };
  auto diagonal = [](ztval, ztval, int32_t, const ztval* argv) { return MakeBoolValue(AsInt32(argv[1]) == AsInt32(argv[2])); };
  EXPECT_EQ(Failure("ds_grid_to_mp_grid", {ds, g, MakeObjectValue(make_native_function(one, 3, "one"))}), "expected bool");
  Call("ds_grid_to_mp_grid", {ds, g, MakeObjectValue(make_native_function(diagonal, 3, "diagonal"))});
  EXPECT_EQ(ValueToReal(Call("mp_grid_get_cell", {g, Int(1), Int(1)})), -1);
  // The ds_grid still holds -1 at (1, 0) from the conversion above, so a free cell here shows that
  // the callback's answer replaces the value test.
  EXPECT_EQ(ValueToReal(Call("mp_grid_get_cell", {g, Int(1), Int(0)})), 0);
}

TEST_F(PlanningTest, PlannersSettingsAndRefusals) {
  // Zeros are raised to 1 for the three numeric settings; the flag is stored as given.
  Call("mp_potential_settings", {Real(0), Real(0), Real(0), Bool(false)});
  const PotentialSettings& s = GetPlanningState().potential;
  EXPECT_EQ(s.max_rotation, 1);
  EXPECT_EQ(s.rotation_step, 1);
  EXPECT_EQ(s.ahead, 1);
  EXPECT_FALSE(s.on_spot);

  CInstance* mover = NewInstance(0, 0);
  const ztval self = mover->GetScriptValue();
  const ztval p = Call("path_add", {});
  Call("path_add_point", {p, Real(7), Real(7), Real(100)});
  // The factor of 0.5 goes with a refusal that leaves the path's single point in place.
  EXPECT_FALSE(ValueToBool(Call("mp_potential_path", {p, Real(100), Real(0), Real(4), Real(0.5), Bool(false)}, self)));
  EXPECT_EQ(ValueToPathResource(p)->GetNumPoints(), 1);
  EXPECT_EQ(Failure("mp_linear_path", {Int(-1), Real(1), Real(1), Real(1), Bool(false)}, self),
            "Trying to assign to a non-existing path.");
  // No self is passed, so the global object stands in, and it is not an instance that could be
  // moved.
  EXPECT_EQ(Failure("mp_linear_step", {Real(1), Real(1), Real(1), Bool(false)}), "type error");

  // Toward its own position: true, nothing changes; speed 0 elsewhere: false, direction 0.
  Motion(mover).SetDirection(45);
  EXPECT_TRUE(ValueToBool(Call("mp_linear_step", {Real(0), Real(0), Real(3), Bool(false)}, self)));
  EXPECT_EQ(Motion(mover).GetDirection(), 45);
  EXPECT_FALSE(ValueToBool(Call("mp_linear_step", {Real(10), Real(0), Real(0), Bool(false)}, self)));
  EXPECT_EQ(Motion(mover).GetDirection(), 0);
  EXPECT_EQ(mover->x(), 0);

  // A straight route around nothing reaches the goal in steps; the instance stays where it was.
  EXPECT_TRUE(ValueToBool(Call("mp_linear_path", {p, Real(10), Real(0), Real(4), Bool(false)}, self)));
  const std::vector<PathPoint> route = ValueToPathResource(p)->points();
  // Steps of 4 from x = 0 give 0, 4 and 8; the last step is cut to 2 so the route ends exactly on
  // 10. The earlier point (7, 7) is gone.
  ASSERT_EQ(route.size(), 4u);
  EXPECT_EQ(route[1].x, 4);
  EXPECT_EQ(route[2].x, 8);
  EXPECT_EQ(route[3].x, 10);
  EXPECT_EQ(mover->x(), 0);
  // A wall stops it: false, the points found so far.
  AddWall(20, -20, 30, 20);
  EXPECT_FALSE(ValueToBool(Call("mp_linear_path", {p, Real(40), Real(0), Real(5), Bool(false)}, self)));
  // Steps of 5 reach 0, 5 and 10; the next one, to 15, would bring the mover's box against the
  // wall that starts at 20.
  EXPECT_EQ(ValueToPathResource(p)->points().back().x, 10);
  // Goals that are not numbers end the search.
  EXPECT_FALSE(ValueToBool(Call("mp_linear_path", {p, Real(std::nan("")), Real(0), Real(5), Bool(false)}, self)));
  EXPECT_FALSE(ValueToBool(
      Call("mp_potential_path", {p, Real(std::nan("")), Real(0), Real(5), Real(4), Bool(false)}, self)));
}

// The test changes no settings: its numbers assume a maximum rotation of 30 degrees and turning on
// the spot enabled.
TEST_F(PlanningTest, PotentialStepTurnsWithinTheMaximumRotation) {
  CInstance* mover = NewInstance(0, 0);
  const ztval self = mover->GetScriptValue();
  Motion(mover).SetDirection(0);
  // Straight ahead: one step of 4 toward the goal.
  EXPECT_FALSE(ValueToBool(Call("mp_potential_step", {Real(100), Real(0), Real(4), Bool(false)}, self)));
  EXPECT_EQ(mover->x(), 4);
  EXPECT_EQ(mover->y(), 0);
  // A goal straight below (direction 270) is 90 degrees off: the nearest candidate within 30 degrees of the
  // current direction, 270 + 60 = 330, is taken.
  EXPECT_FALSE(ValueToBool(Call("mp_potential_step", {Real(4), Real(100), Real(4), Bool(false)}, self)));
  EXPECT_EQ(Motion(mover).GetDirection(), 330);
  EXPECT_NEAR(mover->x(), 4 + 4 * std::cos(330 * M_PI / 180), 1e-5);
  // y grows downward, so direction 330 moves by -4 * sin(330) = +2.
  EXPECT_NEAR(mover->y(), 2, 1e-5);
  // Walled in on every side: no candidate moves it, and it turns on the spot by the maximum rotation.
  AddWall(-100, -100, 200, -0.5f);
  AddWall(-100, 12, 200, 200);
  AddWall(-100, -100, 0, 200);
  AddWall(16, -100, 200, 200);
  const float x = mover->x(), y = mover->y();
  EXPECT_FALSE(ValueToBool(Call("mp_potential_step", {Real(100), Real(100), Real(4), Bool(false)}, self)));
  EXPECT_EQ(mover->x(), x);
  EXPECT_EQ(mover->y(), y);
  // The goal lies at about 313 degrees, only 17 away, yet the blocked turn adds the full 30.
  EXPECT_EQ(Motion(mover).GetDirection(), 0);  // 330 + 30, wrapped
}

class GridInstancesTest : public testing_support::CollisionTest {
 protected:
  void SetUp() override {
    CollisionTest::SetUp();
    RegisterBuiltinFamily(kPathFamily);
  }
};

TEST_F(GridInstancesTest, InstancesBlockTheCellsOfTheirBoxes) {
  CObjectZT* small = ObjectWithSprite("obj_small", Sprite(20, 20));
  CObjectZT* large = ObjectWithSprite("obj_large", Sprite(40, 40));
  Loaded();
  At(small, 10, 10);
  At(large, 40, 70);  // box 40..79 × 70..109: columns 1-2, rows 2-3
  CInstance* gone = At(small, 100, 10);
  // Its box would cover column 100 / 32 = 3 of row 0, so that cell staying free is what proves the
  // instance was skipped. The flag has to be set before the instances are added to the grid.
  gone->SetFlags(gone->flags() | kInstanceDeactivated);
  const ztval global = MakeObjectValue(GetGlobalObject());
  const ztval g = CallBuiltin(global, "mp_grid_create", {MakeInt32Value(0), MakeInt32Value(0), MakeInt32Value(4),
                                                         MakeInt32Value(4), MakeInt32Value(32), MakeInt32Value(32)});
  // The object value stands for all its active instances. The last argument differs between the
  // two calls, and both mark whole boxes here.
  CallBuiltin(global, "mp_grid_add_instances", {g, GetObjectAssetValue(small->index()), MakeBoolValue(false)});
  CallBuiltin(global, "mp_grid_add_instances", {g, GetObjectAssetValue(large->index()), MakeBoolValue(true)});
  const CGrid& grid = *GetPlanningState().FindGrid(ValueToInt32(g));
  // The small box spans 10 to 29 on both axes and so stays within cell (0, 0).
  const char* want[4] = {"X...", "....", ".XX.", ".XX."};  // rows; the deactivated instance blocks nothing
  for (int32_t j = 0; j < 4; ++j) {
    for (int32_t i = 0; i < 4; ++i) {
      EXPECT_EQ(grid.Get(i, j), want[j][i] == 'X' ? -1 : 0) << i << "," << j;
    }
  }
}

}  // namespace
}  // namespace motion_planning_test
}  // namespace zt
