// The six quad emitters called directly, read back from what the recording device was sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "batch_recorder.h"
#include "draw/texture_access.h"
#include "gfx/texture_table.h"
#include "images/image_test_support.h"

namespace zt {
namespace {

using testing::BatchTest;
using testing::RecordedDraw;

// Draws through each emitter inside Record and inspects the vertices the recording device
// received. The fixture creates three textures: a 256 x 128 page holding a trimmed frame, a 32 x
// 32 tile and a single pixel. Quad is for calls that should give exactly one quad, six vertices in
// a triangle list, while the tiling tests read the raw draws. Together the tests cover placement,
// rotation, cropping, vertex colours, refusals and extreme numbers.
class QuadEmittersTest : public BatchTest {
 protected:
  QuadEmittersTest() {
    page_ = TextureFactory::CreateTarget(256, 128, true, 0, kTextureFormatRGBA8, -1);
    tile_ = TextureFactory::CreateTarget(32, 32, true, 0, kTextureFormatRGBA8, -1);
    pixel_ = TextureFactory::CreateTarget(1, 1, true, 0, kTextureFormatRGBA8, -1);
  }

  // A 10 x 12 crop at (4, 2) of a 16 x 16 frame, stored at (64, 32) on the page.
  DrawPageEntry Frame() const {
    DrawPageEntry e;
    e.x = 64, e.y = 32, e.width = 10, e.height = 12;
    e.x_offset = 4, e.y_offset = 2, e.crop_width = 10, e.crop_height = 12;
    e.untrimmed_width = 16, e.untrimmed_height = 16;
    e.texture_id = page_;
    return e;
  }

  // The one quad a call drew.
  std::vector<DefaultVertex> Quad(const std::function<void()>& draw) {
    const std::vector<RecordedDraw> draws = Record(draw);
    EXPECT_EQ(draws.size(), 1u);
    // EXPECT does not stop the test, so an empty recording has to return before draws[0] is read.
    if (draws.empty()) return {};
    EXPECT_EQ(draws[0].kind, kPrimitiveTriangleList);
    EXPECT_EQ(draws[0].vertices.size(), 6u);
    return draws[0].vertices;
  }

  int32_t page_ = 0, tile_ = 0, pixel_ = 0;
};

struct Bounds {
  float left, top, right, bottom;
};
Bounds BoundsOf(const std::vector<DefaultVertex>& v) {
  // Starts inside out, so the first vertex sets all four edges; an empty list leaves them
  // infinite.
  Bounds b{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (const DefaultVertex& p : v) {
    b.left = std::min(b.left, p.x), b.right = std::max(b.right, p.x);
    b.top = std::min(b.top, p.y), b.bottom = std::max(b.bottom, p.y);
  }
  return b;
}

TEST_F(QuadEmittersTest, PlacedFramesCoverTheirCropAndSampleThePageRegion) {
  const DrawPageEntry frame = Frame();
  // The origin and the trimmed margin both shift the quad: left is 100 - 8 + 4 = 96 and top is 50
  // - 8 + 2 = 44. The 10 x 12 crop then ends at 106 and 56.
  const auto v = Quad([&] { EXPECT_TRUE(DrawTPEExt(&frame, 8, 8, 100, 50, 1, 1, 0, 0xFFFFFF, 1)); });
  const Bounds b = BoundsOf(v);
  EXPECT_EQ(b.left, 96);
  EXPECT_EQ(b.right, 106);
  EXPECT_EQ(b.top, 44);
  EXPECT_EQ(b.bottom, 56);
  // Top-left, top-right, bottom-right twice, bottom-left, top-left, with the page region's coordinates.
  const float xs[6] = {96, 106, 106, 106, 96, 96}, us[6] = {64, 74, 74, 74, 64, 64};
  const float ys[6] = {44, 44, 56, 56, 56, 44}, vs[6] = {32, 32, 44, 44, 44, 32};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(v[i].x, xs[i]) << i;
    EXPECT_EQ(v[i].y, ys[i]) << i;
    EXPECT_EQ(v[i].u, us[i] / 256) << i;
    EXPECT_EQ(v[i].v, vs[i] / 128) << i;
  }
  // A whole texture by its origin; a negative scale mirrors the corners and keeps their coordinates.
  const std::optional<DrawTexture> tile = AcquireDrawTexture(tile_);
  ASSERT_TRUE(tile);
  // With origin 16 and x scale -1, the left corner lands at 50 + 16 = 66 and the right at 50 - 16
  // = 34; y scale 2 puts the bottom at 50 + 64 = 114.
  const auto mirrored = Quad([&] { EXPECT_TRUE(DrawTextureExt(&*tile, 16, 0, 50, 50, -1, 2, 0, 0xFFFFFF, 1)); });
  EXPECT_EQ(mirrored[0].x, 66);
  EXPECT_EQ(mirrored[1].x, 34);
  EXPECT_EQ(mirrored[2].y, 114);
  EXPECT_EQ(mirrored[0].u, 0);
  EXPECT_EQ(mirrored[1].u, 1);
}

TEST_F(QuadEmittersTest, TheRotationThresholdsDiffer) {
  const DrawPageEntry frame = Frame();
  const std::optional<DrawTexture> tile = AcquireDrawTexture(tile_);
  ASSERT_TRUE(tile);
  // Small enough that the first two emitters treat it as no rotation, while DrawTextureGeneral
  // still turns the quad and lifts its far corner by about 0.016.
  const float angle = 0.0005f;
  const auto ext = Quad([&] { DrawTextureExt(&*tile, 0, 0, 10, 10, 1, 1, angle, 0xFFFFFF, 1); });
  EXPECT_EQ(ext[1].y, 10.0f) << "unrotated";
  const auto tpe = Quad([&] { DrawTPEExt(&frame, 0, 0, 10, 10, 1, 1, angle, 0xFFFFFF, 1); });
  EXPECT_EQ(tpe[0].y, tpe[1].y) << "unrotated";
  const auto general = Quad([&] { DrawTextureGeneral(tile_, 0, 0, 32, 32, 10, 10, 1, 1, angle, 0xFFFFFF, 1); });
  EXPECT_LT(general[1].y, 10.0f) << "turned counter-clockwise";
  EXPECT_NEAR(general[1].y, 10.0f - 32 * std::sin(angle), 1e-4);
  // A quarter turn: the texture's top edge runs up the screen.
  const auto quarter = Quad([&] { DrawTextureExt(&*tile, 0, 0, 10, 10, 1, 1, 1.5707964f, 0xFFFFFF, 1); });
  // The top-right corner, 32 to the right of the anchor, moves to 32 above it: 10 - 32 = -22.
  EXPECT_NEAR(quarter[1].x, 10.0f, 1e-4);
  EXPECT_NEAR(quarter[1].y, -22.0f, 1e-4);
}

TEST_F(QuadEmittersTest, PartsOfAFrameAreCutToItsCrop) {
  const DrawPageEntry frame = Frame();
  struct Case {
    float left, top, width, height;
    float anchor_x, anchor_y;  // where the drawn part starts, the part being placed at (0, 0) scale 2
    float drawn_width, drawn_height;
  };
  // The frame's crop covers x 4 to 14 and y 2 to 14. A part is intersected with it and then scaled
  // by 2: the 5 x 5 part keeps 1 x 3 pixels and draws 2 x 6, and the part starting at (8, 6) keeps
  // 6 x 8 and draws 12 x 16.
  const Case cases[] = {
      {0, 0, 16, 16, 8, 4, 20, 24},  // the trimmed margins move the anchor; the crop limits the rest
      {0, 0, 5, 5, 8, 4, 2, 6},      // the 4 and 2 trimmed frame pixels come off the width and height
      {8, 6, 100, 100, 0, 0, 12, 16},  // starts inside the crop and is cut at its far edge
      {20, 2, 8, 8, 0, 0, 0, 16},      // wholly right of the crop: no width
  };
  for (const Case& c : cases) {
    const auto v = Quad([&] {
      EXPECT_TRUE(DrawTPEGeneral(&frame, c.left, c.top, c.width, c.height, 0, 0, 2, 2, 0, 0xFFFFFF, 0xFFFFFF,
                                 0xFFFFFF, 0xFFFFFF, 1));
    });
    // Quad has already reported the wrong count; skipping the row avoids reading vertices that are
    // not there.
    if (v.size() != 6) continue;
    const Bounds b = BoundsOf(v);
    EXPECT_EQ(b.left, c.anchor_x) << c.left;
    EXPECT_EQ(b.top, c.anchor_y) << c.left;
    EXPECT_EQ(b.right - b.left, c.drawn_width) << c.left;
    EXPECT_EQ(b.bottom - b.top, c.drawn_height) << c.left;
    // With no width there is no sampled region worth checking.
    if (c.drawn_width == 0) continue;
    for (const DefaultVertex& p : v) {
      // Coordinates must stay inside the frame's own region of the page, or pixels stored next to
      // it would show.
      EXPECT_GE(p.u * 256, 64.0f) << c.left;
      EXPECT_LE(p.u * 256, 74.0f) << c.left;
      EXPECT_GE(p.v * 128, 32.0f) << c.left;
      EXPECT_LE(p.v * 128, 44.0f) << c.left;
    }
  }
}

TEST_F(QuadEmittersTest, FreeCornersKeepTheirOrderEvenWhenNotConvex) {
  const DrawPageEntry frame = Frame();
  // The third corner, (2, 2), lies inside the triangle formed by the other three, so the shape is
  // concave. The split still runs from the first corner to the third.
  const auto v = Quad([&] { EXPECT_TRUE(DrawTPEPos(&frame, 0, 0, 10, 0, 2, 2, 0, 10, 0x123456, 1)); });
  const float xs[6] = {0, 10, 2, 2, 0, 0}, ys[6] = {0, 0, 2, 2, 10, 0};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(v[i].x, xs[i]) << i;
    EXPECT_EQ(v[i].y, ys[i]) << i;
    EXPECT_EQ(v[i].colour, 0xFF123456u) << i;
  }
}

TEST_F(QuadEmittersTest, AlphaBytesAndCornerIdsForEveryEmitter) {
  const DrawPageEntry frame = Frame();
  const std::optional<DrawTexture> tile = AcquireDrawTexture(tile_);
  ASSERT_TRUE(tile);
  const uint32_t c = 0x808080;
  // Each entry fixes everything but the alpha and draws exactly one quad; the tiled entry does so
  // by turning tiling off on both axes.
  struct Emitter {
    const char* name;
    std::function<void(float alpha)> draw;
  };
  const Emitter emitters[] = {
      {"ext", [&](float a) { DrawTextureExt(&*tile, 0, 0, 0, 0, 1, 1, 0, c, a); }},
      {"tpe ext 4", [&](float a) { DrawTPEExt(&frame, 0, 0, 0, 0, 1, 1, 0, c, c, c, c, a); }},
      {"tpe ext 1", [&](float a) { DrawTPEExt(&frame, 0, 0, 0, 0, 1, 1, 0, c, a); }},
      {"general", [&](float a) { DrawTextureGeneral(tile_, 0, 0, 8, 8, 0, 0, 1, 1, 0, c, a); }},
      {"tpe general", [&](float a) { DrawTPEGeneral(&frame, 0, 0, 16, 16, 0, 0, 1, 1, 0, c, c, c, c, a); }},
      {"tpe pos", [&](float a) { DrawTPEPos(&frame, 0, 0, 8, 0, 8, 8, 0, 8, c, a); }},
      {"tiled", [&](float a) { DrawTextureTiled(tile_, 0, 0, 0, 0, 1, 1, false, false, 0, 0, 64, 64, c, a); }},
  };
  for (const Emitter& e : emitters) {
    // Alpha is scaled by 255, truncated and limited only from above: -0.5 gives -127, whose low
    // byte is 129, while 2 gives 255.
    for (const auto& [alpha, byte] : {std::pair{-0.5f, 129u}, {2.0f, 255u}, {0.5f, 127u}}) {
      const float a = alpha;  // a structured binding cannot be captured before clang 16
      const auto v = Quad([&] { e.draw(a); });
      ASSERT_EQ(v.size(), 6u) << e.name;
      for (const DefaultVertex& p : v) EXPECT_EQ(p.colour, byte << 24 | c) << e.name << " " << alpha;
    }
    SetCornerIdMode(true);
    const auto v = Quad([&] { e.draw(1.0f); });
    // Switched off before the ASSERT, which could otherwise leave the test with the mode still on.
    SetCornerIdMode(false);
    ASSERT_EQ(v.size(), 6u) << e.name;
    // Top-left, top-right, bottom-right, bottom-left: (bit 0, bit 16) = (0, 0), (1, 0), (0, 1), (1, 1).
    const uint32_t marks[6] = {0, 1, 0x10000, 0x10000, 0x10001, 0};
    // The exclusive or removes the plain colour and leaves only the bits that the corner ids
    // changed.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(v[i].colour ^ (0xFF000000u | c), marks[i]) << e.name << " " << i;
  }
}

TEST_F(QuadEmittersTest, EmptySlotsAndCropsAreDrawnFromLocalCopies) {
  // A slot with zero sizes is drawn 8 pixels wide with the full texture range, and a zero crop
  // width is drawn as 1. In both cases the caller's struct must stay as it was.
  const DrawTexture empty{tile_, 0, 0, 0, 0};
  const auto v = Quad([&] { EXPECT_TRUE(DrawTextureExt(&empty, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1)); });
  EXPECT_EQ(BoundsOf(v).right, 8);
  EXPECT_EQ(v[2].u, 1.0f);
  EXPECT_EQ(empty.width, 0) << "the caller's slot is not written";
  DrawPageEntry frame = Frame();
  frame.crop_width = 0;
  const auto cropped = Quad([&] { EXPECT_TRUE(DrawTPEExt(&frame, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1)); });
  EXPECT_EQ(BoundsOf(cropped).right - BoundsOf(cropped).left, 1);
  EXPECT_EQ(frame.crop_width, 0);

  DrawPageEntry missing = Frame();
  missing.texture_id = 99999;
  // A null slot or frame and an unknown texture id return false and must send nothing to the
  // device.
  const auto none = Record([&] {
    EXPECT_FALSE(DrawTextureExt(nullptr, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
    EXPECT_FALSE(DrawTPEExt(nullptr, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
    EXPECT_FALSE(DrawTPEExt(&missing, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
    EXPECT_FALSE(DrawTextureGeneral(99999, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
    EXPECT_FALSE(DrawTPEGeneral(&missing, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1));
    EXPECT_FALSE(DrawTPEPos(nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1));
    EXPECT_FALSE(DrawTextureTiled(99999, 0, 0, 0, 0, 1, 1, true, true, 0, 0, 10, 10, 0, 1));
  });
  EXPECT_TRUE(none.empty());
}

// The left edges of the tiles, in drawing order, each once.
std::vector<float> Columns(const std::vector<RecordedDraw>& draws) {
  std::vector<float> out;
  for (const RecordedDraw& d : draws) {
    // Six vertices make one tile, and the first of them is its top-left corner.
    for (size_t i = 0; i < d.vertices.size(); i += 6) {
      if (std::find(out.begin(), out.end(), d.vertices[i].x) == out.end()) out.push_back(d.vertices[i].x);
    }
  }
  return out;
}

TEST_F(QuadEmittersTest, TiledColumnsStartLeftOfTheArea) {
  struct Case {
    float x;
    bool tile_x;
    std::vector<float> columns;
  };
  // Tiles are 32 wide over an area from 0 to 100. With tiling on, the columns step back from x
  // until one starts left of the area, so 5 gives -27 first, and they go on while they start
  // before 100.
  const Case cases[] = {
      {5, true, {-27, 5, 37, 69}},
      {-5, true, {-5, 27, 59, 91}},
      {2.5f, true, {-30, 2, 34, 66, 98}},  // the anchor rounds half to even
      {-50, false, {-50}},                   // one column at x, left of the area
      {100, false, {}},
  };
  for (const Case& c : cases) {
    bool drawn = false;
    const auto draws = Record([&] {
      drawn = DrawTextureTiled(tile_, 0, 0, c.x, 0, 1, 1, c.tile_x, false, 0, 0, 100, 10, 0xFFFFFF, 1);
    });
    // An anchor that leaves no column to draw still counts as success.
    EXPECT_TRUE(drawn) << c.x;
    EXPECT_EQ(Columns(draws), c.columns) << c.x;
  }
  // Rows follow the same rule; each tile is a whole quad with the whole texture on it.
  const auto grid = Record([&] { DrawTextureTiled(tile_, 0, 0, 0, 40, 1, 1, true, true, 0, 0, 64, 64, 0xFFFFFF, 1); });
  ASSERT_EQ(grid.size(), 1u);
  // The area takes two columns, at 0 and 32, and three rows, at -24, 8 and 40, stepped back from y
  // = 40.
  ASSERT_EQ(grid[0].vertices.size(), 6u * 2 * 3);
  EXPECT_EQ(grid[0].vertices[0].y, -24);
  EXPECT_EQ(grid[0].vertices[2].u, 1);
  EXPECT_EQ(grid[0].vertices[2].v, 1);
}

TEST_F(QuadEmittersTest, TiledRefusalsAndLargeGrids) {
  // Takes the captured log lines and keeps those that begin with the emitter's name, so other
  // logging cannot disturb the count.
  auto LogCaptured = [] {
    std::vector<std::string> lines;
    for (std::string& line : test::LogCapture::Get().Take()) {
      if (line.rfind("DrawTextureTiled", 0) == 0) lines.push_back(std::move(line));
    }
    return lines;
  };
  // Throws away lines logged before this point.
  LogCaptured();
  // Bad scales are refused: negative, NaN, or so small that a tile is under a pixel (32 * 0.01 =
  // 0.32). A NaN or infinite position returns true but draws nothing. The last two calls ask for
  // too many tiles.
  const auto nothing = Record([&] {
    EXPECT_FALSE(DrawTextureTiled(tile_, 0, 0, 0, 0, -1, 1, true, true, 0, 0, 64, 64, 0xFFFFFF, 1));
    EXPECT_FALSE(DrawTextureTiled(tile_, 0, 0, 0, 0, 0.01f, 1, true, true, 0, 0, 64, 64, 0xFFFFFF, 1));
    EXPECT_FALSE(DrawTextureTiled(tile_, 0, 0, 0, 0, NAN, 1, true, true, 0, 0, 64, 64, 0xFFFFFF, 1));
    EXPECT_TRUE(DrawTextureTiled(tile_, 0, 0, NAN, 0, 1, 1, true, true, 0, 0, 64, 64, 0xFFFFFF, 1));
    EXPECT_TRUE(DrawTextureTiled(tile_, 0, 0, 0, INFINITY, 1, 1, true, true, 0, 0, 64, 64, 0xFFFFFF, 1));
    EXPECT_FALSE(DrawTextureTiled(pixel_, 0, 0, 0, 0, 1, 1, true, true, 0, 0, 20000, 20000, 0xFFFFFF, 1));
    EXPECT_FALSE(DrawTextureTiled(pixel_, 0, 0, 0, 0, 1, 1, true, true, -1e30f, -1e30f, 2e30f, 2e30f, 0xFFFFFF, 1));
  });
  EXPECT_TRUE(nothing.empty());
  const std::vector<std::string> lines = LogCaptured();
  // Only the two oversized grids log; the refused scales stay silent.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "DrawTextureTiled: 20000 x 20000 tiles over the area, more than the 1048576 drawn at once\n");

  // 20,000 one-pixel tiles take two allocations; every tile lands where it belongs.
  const auto many = Record([&] { DrawTextureTiled(pixel_, 0, 0, 0, 0, 1, 1, true, true, 0, 0, 200, 100, 0xFFFFFF, 1); });
  size_t vertices = 0;
  // A set of corners exposes overlaps: with 20,000 quads sent, 20,000 distinct corners mean that
  // no tile was drawn twice.
  std::set<std::pair<float, float>> tiles;
  for (const RecordedDraw& d : many) {
    EXPECT_EQ(d.kind, kPrimitiveTriangleList);
    vertices += d.vertices.size();
    for (size_t i = 0; i < d.vertices.size(); i += 6) {
      tiles.insert({d.vertices[i].x, d.vertices[i].y});
      EXPECT_EQ(d.vertices[i + 2].x, d.vertices[i].x + 1);
      EXPECT_EQ(d.vertices[i + 2].y, d.vertices[i].y + 1);
    }
  }
  EXPECT_EQ(vertices, 6u * 20000);
  EXPECT_EQ(tiles.size(), 20000u);
  // The last tile of the 200 x 100 grid.
  EXPECT_TRUE(tiles.count({199, 99}));
}

TEST_F(QuadEmittersTest, HostileNumbersDrawWithoutFaults) {
  const DrawPageEntry frame = Frame();
  const std::optional<DrawTexture> tile = AcquireDrawTexture(tile_);
  ASSERT_TRUE(tile);
  const float hostile[] = {NAN, INFINITY, -INFINITY, 1e30f, -1e30f};
  // Nothing is compared here; the calls only have to return without a fault.
  Record([&] {
    for (const float h : hostile) {
      float a[13];
      for (int position = 0; position < 13; ++position) {
        // One slot takes the hostile number while the others hold distinct small values, so each
        // parameter is tried by itself.
        for (int i = 0; i < 13; ++i) a[i] = i == position ? h : 1.0f + i;
        DrawTextureExt(&*tile, a[0], a[1], a[2], a[3], a[4], a[5], a[6], 0, a[7]);
        DrawTPEExt(&frame, a[0], a[1], a[2], a[3], a[4], a[5], a[6], 0, a[7]);
        DrawTextureGeneral(tile_, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], 0, a[9]);
        DrawTPEGeneral(&frame, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], 0, 0, 0, 0, a[9]);
        DrawTPEPos(&frame, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], 0, a[8]);
        // The scaling keeps the ordinary case a modest grid: scales of 5/8 and 6/8 give tiles of
        // 20 x 24 pixels over an area of 36 x 40.
        DrawTextureTiled(tile_, a[0], a[1], a[2], a[3], a[4] / 8, a[5] / 8, true, true, a[6], a[7], a[8] * 4,
                         a[9] * 4, 0, a[10]);
      }
    }
  });
}

}  // namespace
}  // namespace zt
