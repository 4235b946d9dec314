// Shapes, primitives and figures called as scripts call them, read back from what the recording device
// was sent: kinds, vertex counts, positions, texture coordinates and colours.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "batch_recorder.h"
#include "gfx/texture_table.h"

namespace zt {
namespace {

using testing::BatchTest;
using testing::RecordedDraw;
using Strings = std::vector<std::string>;

// Calls the drawing builtins and checks the vertices they send, using Record for the full draws
// and Shapes for short "kind:vertices" strings. Neighbouring draws of a compatible kind can join
// into one, so the expected counts describe what arrives after joining, not one draw per call.
// Circle precision, draw colour, alpha and the primitive's vertex store persist between calls, so
// tests set them before recording and the order of calls matters.
class ShapesTest : public BatchTest {};

TEST_F(ShapesTest, KindsAndCountsAtPrecision24) {
  // The circle, ellipse and rounded rectangle counts below all follow from this 24, so it has to
  // be set first.
  Call("draw_set_circle_precision", {24});
  struct Case {
    const char* builtin;
    std::vector<double> args;
    Strings draws;  // kind:vertices
  };
  // A circle outline has 24 points plus a closing one, 25; a filled circle is 24 separate
  // triangles, 72 vertices. A rounded rectangle has four arcs of 24 / 4 + 1 = 7 points, 28, plus a
  // first and a closing vertex, 30. A rectangle outline is a closed strip of five and four corner
  // points. A wide line of zero length has no direction to widen across and draws nothing, while a
  // plain line still sends its two vertices.
  const Case cases[] = {
      {"draw_point", {3, 4}, {"1:1"}},
      {"draw_line", {5, 5, 5, 5}, {"2:2"}},
      {"draw_line_width", {5, 5, 5, 5, 3}, {}},
      {"draw_line_width_colour", {5, 5, 5, 5, 3, 255, 255}, {}},
      {"draw_line_width", {0, 0, 10, 0, 4}, {"6:4"}},
      {"draw_triangle", {0, 0, 10, 0, 0, 10, 0}, {"4:3"}},
      {"draw_triangle", {0, 0, 10, 0, 0, 10, 1}, {"3:4"}},
      {"draw_rectangle", {10, 10, 20, 20, 0}, {"6:5"}},
      {"draw_rectangle", {10, 10, 20, 20, 1}, {"3:5", "1:4"}},
      {"draw_circle", {32, 32, 20, 1}, {"3:25"}},
      {"draw_circle", {32, 32, 20, 0}, {"4:72"}},
      {"draw_ellipse_colour", {0, 0, 30, 10, 255, 65280, 0}, {"4:72"}},
      {"draw_roundrect", {0, 0, 40, 30, 0}, {"6:30"}},
      {"draw_roundrect_ext", {0, 0, 40, 30, 8, 8, 1}, {"3:30"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Shapes([&] { Call(c.builtin, c.args); }), c.draws) << c.builtin;
  }
}

TEST_F(ShapesTest, RectanglesCoverAWholeRightAndBottomEdge) {
  const auto filled = Record([] { Call("draw_rectangle", {10, 10, 20, 20, 0}); });
  ASSERT_EQ(filled.size(), 1u);
  const std::vector<DefaultVertex>& v = filled[0].vertices;
  // The corners run from the upper left through upper right and lower right to lower left, and the
  // fifth vertex repeats the first to close the fan. The right and bottom edges gain 0.01, so 20
  // becomes 20.01 and the pixels at 20 are covered. The values are compared exactly, hence the
  // float literals.
  const float xs[5] = {10, 20.01f, 20.01f, 10, 10}, ys[5] = {10, 10, 20.01f, 20.01f, 10};
  const float us[5] = {0, 1, 1, 0, 0}, vs[5] = {0, 0, 1, 1, 0};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(v[i].x, xs[i]) << i;
    EXPECT_EQ(v[i].y, ys[i]) << i;
    EXPECT_EQ(v[i].u, us[i]) << i;
    EXPECT_EQ(v[i].v, vs[i]) << i;
    EXPECT_EQ(v[i].colour, 0xFFFFFFFFu) << i;
  }
  // Corners given the other way round and off the whole numbers are neither swapped back nor moved.
  const auto half = Record([] { Call("draw_rectangle", {20.5, 20.5, 10.5, 10.5, 1}); });
  // The outline arrives as a strip and a separate draw of corner points. Its first vertex has the
  // smaller x, 10.5, though 20.5 was passed first, and 20.5 comes back without the 0.01 that
  // whole-number corners gained above.
  ASSERT_EQ(half.size(), 2u);
  EXPECT_EQ(half[0].vertices[0].x, 10.5f);
  EXPECT_EQ(half[0].vertices[2].x, 20.5f);
  EXPECT_EQ(half[0].vertices[2].y, 20.5f);
  EXPECT_EQ(half[1].vertices[2].x, 20.5f) << "the corner points";
}

TEST_F(ShapesTest, CircleTablePrecisionAndTheUnsetTable) {
  // Needs a precision that has not been set yet, so this check and the two draws after it must
  // come before the loop that sets one.
  EXPECT_EQ(ValueToInt32(Call("draw_get_circle_precision")), 0);
  // Before any precision is set an outline is one point and a fill nothing.
  EXPECT_EQ(Shapes([] { Call("draw_circle", {10, 10, 5, 1}); }), Strings{"3:1"});
  EXPECT_EQ(Shapes([] { Call("draw_circle", {10, 10, 5, 0}); }), Strings{});
  // Each pair is the value passed and the value kept: limited to 4 … 64 and rounded down to a
  // multiple of 4. So 30 gives 28 and 63 gives 60, while -9 and 0 are raised to 4 and 1000 is cut
  // to 64.
  const int32_t cases[][2] = {{3, 4}, {5, 4}, {7, 4}, {0, 4}, {-9, 4}, {30, 28}, {63, 60}, {64, 64}, {1000, 64}};
  for (const auto& c : cases) {
    Call("draw_set_circle_precision", {static_cast<double>(c[0])});
    EXPECT_EQ(ValueToInt32(Call("draw_get_circle_precision")), c[1]) << c[0];
  }
}

TEST_F(ShapesTest, CircleRunsFromAngleZeroToTwoPiAndIgnoresTheSignOfR) {
  Call("draw_set_circle_precision", {24});
  Call("draw_set_colour", {255});
  const auto outline = Record([] { Call("draw_circle_colour", {32, 32, -20, 0xFF, 0xFF00, 1}); });
  ASSERT_EQ(outline.size(), 1u);
  const std::vector<DefaultVertex>& v = outline[0].vertices;
  ASSERT_EQ(v.size(), 25u);
  // The radius passed was -20, yet the first point lies at 32 + 20 = 52; using the sign would have
  // put it at 12.
  EXPECT_EQ(v[0].x, 52.0f);
  EXPECT_EQ(v[0].y, 32.0f);
  EXPECT_EQ(v[24].x, 52.0f);
  // The last point is computed at two pi instead of copied from the first, so its y may miss 32 by
  // a rounding error and needs a tolerance.
  EXPECT_NEAR(v[24].y, 32.0f, 1e-5);
  // Clockwise on a y-down screen: a quarter on is the bottom point.
  EXPECT_NEAR(v[6].x, 32.0f, 1e-5);
  // Six of 24 steps make a quarter turn, which lands on y = 32 + 20 = 52.
  EXPECT_EQ(v[6].y, 52.0f);
  for (const DefaultVertex& vertex : v) EXPECT_EQ(vertex.colour, 0xFF00FF00u) << "the edge colour everywhere";

  const auto filled = Record([] { Call("draw_circle_colour", {32, 32, 20, 0xFF, 0xFF00, 0}); });
  ASSERT_EQ(filled.size(), 1u);
  // In the filled form each triangle starts at the centre, so vertex 0 carries the first colour
  // and vertex 1, on the rim, the second.
  EXPECT_EQ(filled[0].vertices[0].x, 32.0f);
  EXPECT_EQ(filled[0].vertices[0].colour, 0xFF0000FFu) << "the centre colour";
  EXPECT_EQ(filled[0].vertices[1].colour, 0xFF00FF00u);
}

TEST_F(ShapesTest, RoundRectCornersAndOutlineStartOnTheEdge) {
  Call("draw_set_circle_precision", {24});
  // draw_roundrect: 10 x 10 corner ellipses (radius 5) in the normalised box 0 … 40.01 x 0 … 30.01.
  const auto filled = Record([] { Call("draw_roundrect", {40, 30, 0, 0, 0}); });
  ASSERT_EQ(filled.size(), 1u);
  const std::vector<DefaultVertex>& v = filled[0].vertices;
  ASSERT_EQ(v.size(), 30u);
  // Vertex 0 is the centre of the box: 40.01 / 2 = 20.005. The corners were passed in reverse, so
  // this also depends on the box being normalised first.
  EXPECT_FLOAT_EQ(v[0].x, 20.005f);
  EXPECT_FLOAT_EQ(v[1].x, 40.01f) << "the lower-right arc starts at the right edge";
  // The arc begins one corner radius above the bottom edge: 30.01 - 5 = 25.01. It takes vertices 1
  // to 7.
  EXPECT_FLOAT_EQ(v[1].y, 25.01f);
  EXPECT_FLOAT_EQ(v[7].y, 30.01f) << "and ends on the bottom edge";
  // The last vertex repeats the first arc point; without it the fan would leave a gap between the
  // last arc and the first.
  EXPECT_EQ(v[29].x, v[1].x);
  EXPECT_EQ(v[29].y, v[1].y);
  const auto outline = Record([] { Call("draw_roundrect", {40, 30, 0, 0, 1}); });
  ASSERT_EQ(outline.size(), 1u);
  // An outline must not pass through the centre, so its vertex 0 is a second copy of the first
  // edge point.
  EXPECT_EQ(outline[0].vertices[0].x, outline[0].vertices[1].x);
  EXPECT_EQ(outline[0].vertices[0].y, outline[0].vertices[1].y);
  // Corner ellipses wider than the box meet in the middle.
  const auto wide = Record([] { Call("draw_roundrect_ext", {0, 0, 10, 10, 100, 4, 0}); });
  ASSERT_EQ(wide.size(), 1u);
  // The corner width of 100 is cut to the box: the horizontal radius becomes half of 10.01, 5.005,
  // so neighbouring arcs meet instead of crossing.
  EXPECT_FLOAT_EQ(wide[0].vertices[1].x, 10.01f);
  EXPECT_FLOAT_EQ(wide[0].vertices[7].x, 5.005f) << "the lower-right arc ends in the middle";
  EXPECT_FLOAT_EQ(wide[0].vertices[8].x, 5.005f) << "where the lower-left one starts";
}

TEST_F(ShapesTest, GivenColoursTakeTheDrawAlphaNotTheirTopByte) {
  // Alpha 0.5 becomes 127.5 on the byte scale and is cut to 127, the 0x7F at the top of each
  // colour expected below.
  Call("draw_set_alpha", {0.5});
  Call("draw_set_colour", {0x00FF00});
  const auto draws = Record([] {
    // The top byte 0xAB is discarded: the colour sent is 0x7F123456, with the draw alpha in its
    // place.
    Call("draw_line_colour", {0, 0, 5, 5, static_cast<double>(0xAB123456), 0x654321});
    Call("draw_line", {0, 0, 5, 5});
  });
  ASSERT_EQ(draws.size(), 1u) << "two line lists join";
  const std::vector<DefaultVertex>& v = draws[0].vertices;
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0].colour, 0x7F123456u);
  EXPECT_EQ(v[1].colour, 0x7F654321u);
  // The third vertex belongs to the plain line, which takes the draw colour 0x00FF00 with the same
  // alpha.
  EXPECT_EQ(v[2].colour, 0x7F00FF00u);
  EXPECT_EQ(v[0].u, 0.0f) << "unwritten texture coordinates are 0";
  // The wide line's first end takes colour 1 on vertices 1 and 4; (−a, b) is the normal times w/2.
  const auto wide = Record([] { Call("draw_line_width_colour", {0, 0, 10, 0, 4, 1, 2}); });
  ASSERT_EQ(wide.size(), 1u);
  const std::vector<DefaultVertex>& w = wide[0].vertices;
  // The line runs from x 0 to 10 with width 4, so its sides lie 2 away at y = 2 and y = -2. The
  // vertices go along one side and back along the other, which is why the colours read 1, 2, 2, 1.
  const float xs[4] = {0, 10, 10, 0}, ys[4] = {2, 2, -2, -2};
  const uint32_t colours[4] = {0x7F000001, 0x7F000002, 0x7F000002, 0x7F000001};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(w[i].x, xs[i]) << i;
    EXPECT_EQ(w[i].y, ys[i]) << i;
    EXPECT_EQ(w[i].colour, colours[i]) << i;
  }
}

TEST_F(ShapesTest, PrimitivesHandOverWholePrimitivesOnly) {
  // Begins a primitive, adds vertices spread over rows of 50 and ends it the given number of
  // times; ending more than once is part of what is tested.
  auto build = [](int kind, int vertices, int ends) {
    Call("draw_primitive_begin", {static_cast<double>(kind)});
    for (int i = 0; i < vertices; ++i) Call("draw_vertex", {static_cast<double>(i % 50), static_cast<double>(i / 50)});
    for (int i = 0; i < ends; ++i) Call("draw_primitive_end");
  };
  struct Case {
    int kind, vertices, ends;
    Strings draws;
  };
  // Lists are cut to whole primitives: 1,001 stored vertices hold 333 triangles, 999 vertices, and
  // three line vertices make one line. A line strip needs two vertices, so one alone draws
  // nothing. Kinds 0 and 7 lie outside 1 … 6 and draw nothing however many vertices they have.
  const Case cases[] = {
      {4, 1011, 1, {"4:999"}},  // 1,001 stored, the trailing two of an incomplete triangle dropped
      {4, 3, 2, {"4:6"}},       // a second end draws it again (the two join)
      {2, 3, 1, {"2:2"}},
      {3, 1, 1, {}},
      {3, 2, 1, {"3:2"}},
      {5, 4, 1, {"5:4"}},
      {6, 5, 1, {"6:5"}},
      {1, 1, 1, {"1:1"}},
      {0, 6, 1, {}},
      {7, 6, 1, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Shapes([&] { build(c.kind, c.vertices, c.ends); }), c.draws) << c.kind << " x " << c.vertices;
  }
  // The store survives the end: vertices added after it extend the same primitive.
  const auto again = Record([] {
    Call("draw_primitive_begin", {2});
    Call("draw_vertex", {1, 2});
    Call("draw_primitive_end");
    Call("draw_vertex", {3, 4});
    Call("draw_primitive_end");
  });
  // The first end finds one vertex, half a line, and sends nothing; the second finds both, so a
  // single draw results.
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].vertices[1].x, 3.0f);
}

TEST_F(ShapesTest, PrimitiveVertexColoursAndTextureCoordinates) {
  // The size matters below: 128 / 256 and 64 / 128 turn the pixel coordinates passed into 0.5 and
  // 0.5.
  const int32_t id = TextureFactory::CreateTarget(256, 128, true, 0, kTextureFormatRGBA8, -1);
  const auto draws = Record([id] {
    Call("draw_primitive_begin_texture", {4, static_cast<double>(id)});
    Call("draw_vertex_colour", {0, 0, 0x123456, 2});
    Call("draw_vertex_colour", {1, 0, 0x123456, 0.5});
    Call("draw_vertex_texture_colour", {1, 1, 128, 64, 0x123456, -0.5});
    Call("draw_primitive_end");
  });
  ASSERT_EQ(draws.size(), 1u);
  const std::vector<DefaultVertex>& v = draws[0].vertices;
  ASSERT_EQ(v.size(), 3u);
  // Alpha 2 is limited to 1 and gives 0xFF, while a negative alpha is not raised to 0, as the
  // third vertex shows.
  EXPECT_EQ(v[0].colour, 0xFF123456u);
  EXPECT_EQ(v[1].colour, 0x7F123456u);
  EXPECT_EQ(v[2].colour, 0x81123456u) << "-0.5 keeps the low byte of -127";
  EXPECT_EQ(v[2].u, 0.5f);
  EXPECT_EQ(v[2].v, 0.5f);

  // A page entry's region: xtex and ytex 0 … 1 span its crop on the page.
  uint8_t entry[24] = {};
  // The first four values are the crop's left, top, width and height on the page. Left 64 and top
  // 32 give 64 / 256 = 0.25 and 32 / 128 = 0.25; the far corner is at 64 + 16 = 80 and 32 + 16 =
  // 48.
  const int16_t fields[10] = {64, 32, 16, 16, 0, 0, 16, 16, 16, 16};
  for (int i = 0; i < 10; ++i) {
    // Writes each 16-bit value low byte first, so the ten fields fill bytes 0 to 19 whatever the
    // host's own byte order.
    entry[2 * i] = static_cast<uint8_t>(fields[i]);
    entry[2 * i + 1] = static_cast<uint8_t>(fields[i] >> 8);
  }
  // The texture id follows the ten fields as 32 bits at offset 20 and completes the 24-byte entry.
  std::memcpy(entry + 20, &id, 4);
  const auto page = Record([&entry] {
    CallWords("draw_primitive_begin_texture", {MakeRealValue(4), MakeRawPointerValue(entry)});
    Call("draw_vertex_texture", {0, 0, 0, 0});
    Call("draw_vertex_texture", {0, 0, 1, 1});
    // Completes the triangle: with two vertices the list would hold no whole primitive and the
    // recording would be empty.
    Call("draw_vertex_texture", {0, 0, 0.5, 0});
    Call("draw_primitive_end");
  });
  ASSERT_EQ(page.size(), 1u);
  EXPECT_EQ(page[0].vertices[0].u, 0.25f);
  EXPECT_EQ(page[0].vertices[0].v, 0.25f);
  EXPECT_EQ(page[0].vertices[1].u, 80.0f / 256);
  EXPECT_EQ(page[0].vertices[1].v, 48.0f / 128);

  // With no textures at all, no id is usable: what is not a page entry's pointer is refused.
  ClearTextureTable();
  EXPECT_EQ(Thrown("draw_primitive_begin_texture", {MakeRealValue(4), MakeRealValue(99999)}), "expected pointer");
  // These are pointer values by kind, yet both are refused, so the builtin looks at the address as
  // well as the kind.
  for (const uintptr_t address : {0, 1}) {
    EXPECT_EQ(Thrown("draw_primitive_begin_texture",
                     {MakeRealValue(4), MakeRawPointerValue(reinterpret_cast<const void*>(address))}),
              "expected pointer");
  }
  // -1 means no texture and stays valid even with an empty texture table.
  EXPECT_EQ(Thrown("draw_primitive_begin_texture", {MakeRealValue(4), MakeRealValue(-1)}), std::nullopt);
}

TEST_F(ShapesTest, ArrowHeadIsNeverLongerThanTheLine) {
  // The shaft is a line and the head a triangle, drawn in that order. Size 30 on a line of length
  // 100 puts the head's base at 100 - 30 = 70 and its corners 30 / 3 = 10 to either side of the
  // shaft.
  const auto arrow = Record([] { Call("draw_arrow", {0, 0, 100, 0, 30}); });
  ASSERT_EQ(arrow.size(), 2u);
  EXPECT_EQ(arrow[0].kind, 2);
  ASSERT_EQ(arrow[1].vertices.size(), 3u);
  const float head[3][2] = {{70, 10}, {100, 0}, {70, -10}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(arrow[1].vertices[i].x, head[i][0]) << i;
    EXPECT_FLOAT_EQ(arrow[1].vertices[i].y, head[i][1]) << i;
  }
  const auto long_head = Record([] { Call("draw_arrow", {0, 0, 100, 0, 300}); });
  ASSERT_EQ(long_head.size(), 2u);
  // A head of 300 is cut to the line's length of 100, so its base lands on the start, x = 0.
  EXPECT_FLOAT_EQ(long_head[1].vertices[0].x, 0.0f);
  EXPECT_EQ(Shapes([] { Call("draw_arrow", {7, 7, 7, 7, 30}); }), Strings{}) << "not even the shaft";
}

TEST_F(ShapesTest, ButtonFacesAndBevels) {
  const auto down = Record([] { Call("draw_button", {0, 0, 20, 10, 1}); });
  // The two bevel triangles join; the face is a fan of its own.
  ASSERT_EQ(down.size(), 2u);
  ASSERT_EQ(down[0].vertices.size(), 6u);
  EXPECT_EQ(down[0].vertices[0].colour, 0xFFFFFFFFu) << "white on the upper left";
  EXPECT_EQ(down[0].vertices[3].colour, 0xFF404040u);
  // The face is inset by 2 on each side: it starts at 0 + 2 and ends at 20.01 - 2 = 18.01.
  EXPECT_EQ(down[1].vertices[0].x, 2.0f);
  EXPECT_FLOAT_EQ(down[1].vertices[2].x, 18.01f);
  const auto up = Record([] { Call("draw_button", {0, 0, 20, 10, 0}); });
  // The raised button swaps the bevel: the upper left is now dark grey where the pressed one was
  // white.
  EXPECT_EQ(up[0].vertices[0].colour, 0xFF404040u);
}

TEST_F(ShapesTest, HealthBarColoursBoxesAndBorders) {
  // Fixes the box and the three colours, 0x111111 behind, 0x0000FF when empty and 0x00FF00 when
  // full, so that the cases vary amount, direction and the two flags.
  auto bar = [](double amount, double direction, bool back, bool border) {
    Call("draw_healthbar", {0, 0, 100, 10, amount, 0x111111, 0x0000FF, 0x00FF00, direction,
                            static_cast<double>(back), static_cast<double>(border)});
  };
  // The bar's colour is blended in two halves that meet here at amount 50. Amount 25 is halfway
  // from the empty colour to this one, 75 halfway from this one to the full colour, and 150 stops
  // at the full colour.
  const uint32_t middle = MergeColour(0x0000FF, 0x00FF00, 0.5f);
  const struct {
    double amount;
    uint32_t colour;
  } colours[] = {{25, MergeColour(0x0000FF, middle, 0.5f)},
                 {75, MergeColour(middle, 0x00FF00, 0.5f)},
                 {150, 0x00FF00}};
  for (const auto& c : colours) {
    const auto draws = Record([&] { bar(c.amount, 0, false, false); });
    ASSERT_EQ(draws.size(), 1u) << c.amount;
    EXPECT_EQ(draws[0].vertices[0].colour, 0xFF000000u | c.colour) << c.amount;
  }
  // At amount 0 the bar itself is left out, so just the background's fill, border strip and border
  // corner points remain.
  EXPECT_EQ(Shapes([&] { bar(0, 0, true, true); }), (Strings{"6:5", "3:5", "1:4"}));
  // A negative amount draws no bar and no border for it; with the background off nothing is sent.
  EXPECT_EQ(Shapes([&] { bar(-5, 0, false, true); }), Strings{});
  // Background and bar each get a border of their own, in black.
  const auto both = Record([&] { bar(50, 0, true, true); });
  // Fill, strip and corner points for the background, then the same three for the bar, make six.
  // Draw 1 is therefore the background's border.
  EXPECT_EQ(both.size(), 6u);
  EXPECT_EQ(both[1].vertices[0].colour, 0xFF000000u);
  // The box is 100 by 10 and the amount 40. Direction 0 keeps the left edge, so the bar ends at
  // 40, and 1 keeps the right edge and starts at 100 - 40 = 60. Direction 2 fills down from the
  // top to 4, and 3 up from the bottom, starting at 10 - 4 = 6. Unknown directions, 7 and -1,
  // behave like 0; right and bottom again gain 0.01.
  const struct {
    double direction;
    float left, top, right, bottom;
  } directions[] = {{0, 0, 0, 40.01f, 10.01f},      {7, 0, 0, 40.01f, 10.01f},     {-1, 0, 0, 40.01f, 10.01f},
                    {1, 60, 0, 100.01f, 10.01f},  {2, 0, 0, 100.01f, 4.01f},  {3, 0, 6, 100.01f, 10.01f}};
  for (const auto& d : directions) {
    const auto draws = Record([&] { bar(40, d.direction, false, false); });
    ASSERT_EQ(draws.size(), 1u);
    const std::vector<DefaultVertex>& v = draws[0].vertices;
    EXPECT_FLOAT_EQ(v[0].x, d.left) << d.direction;
    EXPECT_FLOAT_EQ(v[0].y, d.top) << d.direction;
    EXPECT_FLOAT_EQ(v[2].x, d.right) << d.direction;
    EXPECT_FLOAT_EQ(v[2].y, d.bottom) << d.direction;
  }
}

// Every shape, primitive and figure builtin with each real in turn NaN, an infinity or 1e30: drawing goes
// on without a sanitizer report.
TEST_F(ShapesTest, HostileCoordinatesDrawWithoutFaults) {
  // 64 is the highest precision that can be kept, so round shapes pass the bad values through as
  // many points as possible.
  Call("draw_set_circle_precision", {64});
  const struct {
    const char* builtin;
    int reals;
    int others;  // colours and flags after the reals, given as 1
  } shapes[] = {{"draw_point", 2, 0}, {"draw_point_colour", 2, 1}, {"draw_line", 4, 0}, {"draw_line_colour", 4, 2},
                {"draw_line_width", 5, 0}, {"draw_line_width_colour", 5, 2}, {"draw_triangle", 6, 1},
                {"draw_triangle_colour", 6, 4}, {"draw_rectangle", 4, 1}, {"draw_rectangle_colour", 4, 5},
                {"draw_circle", 3, 1}, {"draw_circle_colour", 3, 3}, {"draw_ellipse", 4, 1},
                {"draw_ellipse_colour", 4, 3}, {"draw_roundrect", 4, 1}, {"draw_roundrect_colour", 4, 3},
                {"draw_roundrect_ext", 6, 1}, {"draw_roundrect_colour_ext", 6, 3}, {"draw_arrow", 5, 0},
                {"draw_button", 4, 1}, {"draw_healthbar", 5, 6}, {"draw_vertex", 2, 0},
                {"draw_vertex_colour", 2, 2}, {"draw_vertex_texture", 4, 0}, {"draw_vertex_texture_colour", 4, 2}};
  // The draw_vertex builtins add to a primitive, so one is begun before the loops and ended after
  // them, inside the same recording.
  Call("draw_primitive_begin", {4});
  // 1e30 is finite and fits a float, but its square does not, and it lies far outside the range of
  // a 32-bit integer; it therefore reaches other limits than NaN and the infinities do.
  const double hostile[] = {std::nan(""), INFINITY, -INFINITY, 1e30, -1e30};
  // The recorded draws are not inspected: reaching the end without a fault is the result.
  Record([&] {
    for (const auto& s : shapes) {
      for (int position = 0; position < s.reals; ++position) {
        for (const double bad : hostile) {
          std::vector<double> args;
          // One real at a time is bad. The others are 10, 11, 12 and so on, distinct so that the
          // shape is not dropped early for having zero size.
          for (int i = 0; i < s.reals; ++i) args.push_back(i == position ? bad : 10.0 + i);
          for (int i = 0; i < s.others; ++i) args.push_back(1);
          Call(s.builtin, args);
        }
      }
    }
    Call("draw_primitive_end");
  });
}

}  // namespace
}  // namespace zt
