// draw_path and mp_grid_draw on the recording device: the strip's vertex count, its positions along the path,
// and the grid's cells as filled rectangles in red and green.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "../draw/batch_recorder.h"
#include "objects/motion_planning.h"
#include "objects/objects.h"
#include "objects/path_resource.h"

namespace zt {
namespace {

using testing::RecordedDraw;

class PathDrawTest : public testing::BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    InitObjectSystem();
    RegisterBuiltinFamily(kPathFamily);
  }
  void TearDown() override {
    ShutdownObjectSystem();
    BatchTest::TearDown();
  }
  // A straight path through the points, its id.
  static double Path(std::vector<PathPoint> points, bool closed) {
    CPathZT* path = NewCPathZT();
    path->LoadFields(0, closed, 4, std::move(points));
    return path->index();
  }
};

TEST_F(PathDrawTest, StripCounts) {
  struct Case {
    std::vector<PathPoint> points;
    bool closed;
    std::vector<std::string> draws;
  } cases[] = {
      {{{0, 0, 100}, {100, 0, 100}}, false, {"3:25"}},               // length 100: 25 vertices
      {{{0, 0, 100}, {50, 0, 100}}, true, {"3:26"}},                 // closed, length 100: one more
      {{{0, 0, 100}, {2, 0, 100}}, false, {}},                       // 0.5 rounds to 0
      {{{0, 0, 100}, {10, 0, 100}}, false, {"3:2"}},                 // 2.5 rounds to 2
      {{{0, 0, 100}, {std::numeric_limits<float>::quiet_NaN(), 0, 100}}, false, {}},
  };
  for (const Case& c : cases) {
    const double id = Path(c.points, c.closed);
    EXPECT_EQ(Shapes([&] { Call("draw_path", {id, 0, 0, 1}); }), c.draws) << id;
  }
}

TEST_F(PathDrawTest, StripPositionsAndOffset) {
  const double id = Path({{10, 20, 100}, {110, 20, 100}}, false);
  const std::vector<RecordedDraw> draws = Record([&] { Call("draw_path", {id, 0, 0, 0}); });
  ASSERT_EQ(draws.size(), 1u);
  ASSERT_EQ(draws[0].vertices.size(), 25u);
  // Relative drawing puts the start at (0, 0); the last vertex lies at t = 24/25, not at the end.
  EXPECT_EQ(draws[0].vertices[0].x, 0);
  EXPECT_EQ(draws[0].vertices[0].y, 0);
  EXPECT_NEAR(draws[0].vertices[1].x, 4, 1e-4);
  EXPECT_NEAR(draws[0].vertices[24].x, 96, 1e-3);
}

TEST_F(PathDrawTest, GridCells) {
  const double g = ValueToReal(Call("mp_grid_create", {0, 0, 2, 1, 16, 16}));
  Call("mp_grid_add_cell", {g, 1, 0});
  const std::vector<RecordedDraw> draws = Record([&] { Call("mp_grid_draw", {g}); });
  std::vector<DefaultVertex> vertices;
  for (const RecordedDraw& d : draws) vertices.insert(vertices.end(), d.vertices.begin(), d.vertices.end());
  ASSERT_FALSE(vertices.empty());
  bool green = false, red = false;
  for (const DefaultVertex& v : vertices) {
    const uint32_t rgb = v.colour & 0xFFFFFF;
    if (v.x <= 16) green |= rgb == 32768;
    if (v.x >= 16) red |= rgb == 255;
    EXPECT_TRUE(rgb == 32768 || rgb == 255) << std::hex << v.colour;
  }
  EXPECT_TRUE(green);
  EXPECT_TRUE(red);
}

}  // namespace
}  // namespace zt
