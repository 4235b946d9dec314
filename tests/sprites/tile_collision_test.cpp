// Shapes against tiles: edges that touch without covering a pixel centre, mirrored cells, segments across
// full tiles, the angle that picks the rotated path, and a tileset whose masks were unpacked by a precise
// test in between.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "sprites/sprites.h"

namespace zt {
namespace {

// A 16 x 16 tile at (x, y) showing the cell at (cx, cy) of the tileset image, optionally mirrored.
TileQuad Tile(float x, float y, float cx = 0, float cy = 0, bool mirror = false, float size = 16) {
  TileQuad t{{x, y, x + size, y, x + size, y + size, x, y + size},
             {cx, cy, cx + size, cy, cx + size, cy + size, cx, cy + size}};
  if (mirror) {
    // The left and right corners trade places.
    std::swap(t.mask[0], t.mask[2]);
    std::swap(t.mask[4], t.mask[6]);
  }
  return t;
}

// A tileset sprite of 32 x 16 (two cells) with packed archive bits: cell 0 solid in its leftmost column
// only, cell 1 solid everywhere.
struct Tileset {
  Tileset() {
    for (int y = 0; y < 16; ++y) {
      bits[y * 4 + 0] = 0x80;
      bits[y * 4 + 2] = 0xFF;
      bits[y * 4 + 3] = 0xFF;
    }
    sprite.width = 32;
    sprite.height = 16;
    sprite.frameCount = 1;
    sprite.maskCount = 1;
    sprite.colCheck = 1;
    sprite.archiveMasks = bits;
  }
  uint8_t bits[64] = {};
  CSpriteZT sprite;
};

TEST(TileCollision, RectanglesSampleCellsThroughTheMirror) {
  Tileset set;
  const MaskView mask = set.sprite.GetMaskData(0);
  const TileQuad plain = Tile(16, 16), mirrored = Tile(16, 16, 0, 0, true);
  // Right edge on the tile's left edge: no pixel centre of the tile is covered.
  EXPECT_FALSE(CSpriteZT::TileMaskCollideRectangle({}, plain, 0, 16, 16, 32));
  EXPECT_TRUE(CSpriteZT::TileMaskCollideRectangle({}, plain, 0, 16, 16.5f, 32));
  struct Case {
    float left, right;
    bool plain, mirrored;
  };
  // The leftmost room column, the rightmost one, and the middle.
  for (const Case c : {Case{16, 17, true, false}, Case{31, 32, false, true}, Case{20, 28, false, false}}) {
    EXPECT_EQ(CSpriteZT::TileMaskCollideRectangle(mask, plain, c.left, 16, c.right, 32), c.plain) << c.left;
    EXPECT_EQ(CSpriteZT::TileMaskCollideRectangle(mask, mirrored, c.left, 16, c.right, 32), c.mirrored) << c.left;
  }
  // The solid cell is hit anywhere.
  EXPECT_TRUE(CSpriteZT::TileMaskCollideRectangle(mask, Tile(16, 16, 16, 0), 20, 20, 21, 21));
}

TEST(TileCollision, SegmentsAndEllipsesAgainstFullTiles) {
  const TileQuad t = Tile(16, 16);
  EXPECT_TRUE(CSpriteZT::TileCollideLine(t, 5, 20, 40, 20));
  EXPECT_FALSE(CSpriteZT::TileCollideLine(t, 5, 40, 40, 40));
  EXPECT_TRUE(CSpriteZT::TileCollideLine(t, 20, 20, 20, 20));
  EXPECT_FALSE(CSpriteZT::TileCollideLine(t, 32, 20, 32, 20));  // a point on the right edge is outside
  // A steep segment gives the same answer either way round.
  for (const auto& [ax, ay, bx, by] : std::vector<std::array<float, 4>>{{18, 40, 22, 0}, {0, 60, 14, 0}, {30, 2, 31, 31}}) {
    EXPECT_EQ(CSpriteZT::TileCollideLine(t, ax, ay, bx, by), CSpriteZT::TileCollideLine(t, bx, by, ax, ay))
        << ax << "," << ay;
    EXPECT_EQ(CSpriteZT::TileMaskCollideLine({}, t, ax, ay, bx, by), CSpriteZT::TileMaskCollideLine({}, t, bx, by, ax, ay));
  }
  EXPECT_TRUE(CSpriteZT::TileCollideLine(t, 18, 40, 22, 0));
  EXPECT_FALSE(CSpriteZT::TileCollideLine(t, 0, 60, 14, 0));
  // An ellipse whose rectangle is the tile, one beside it, one whose corner region only overlaps it.
  EXPECT_TRUE(CSpriteZT::TileCollideEllipse(t, 16, 16, 32, 32));
  EXPECT_FALSE(CSpriteZT::TileCollideEllipse(t, 40, 16, 56, 32));
  EXPECT_FALSE(CSpriteZT::TileCollideEllipse(t, 0, 0, 17, 17));
}

TEST(TileCollision, MaskSegmentsAndEllipsesReadTheCell) {
  Tileset set;
  const MaskView mask = set.sprite.GetMaskData(0);
  const TileQuad t = Tile(16, 16);  // only room column 16 is solid
  EXPECT_TRUE(CSpriteZT::TileMaskCollideLine(mask, t, 5, 20, 40, 20));
  EXPECT_FALSE(CSpriteZT::TileMaskCollideLine(mask, t, 18, 20, 40, 20));
  EXPECT_TRUE(CSpriteZT::TileMaskCollideLine(mask, t, 16, 17, 16, 30));
  EXPECT_FALSE(CSpriteZT::TileMaskCollideLine(mask, t, 20, 17, 21, 30));
  // A point on the cell's bottom edge samples the cell's last row.
  EXPECT_TRUE(CSpriteZT::TileMaskCollideLine(mask, t, 16, 32, 16, 32));
  EXPECT_TRUE(CSpriteZT::TileMaskCollideEllipse(mask, t, 10, 18, 22, 30));
  EXPECT_FALSE(CSpriteZT::TileMaskCollideEllipse(mask, t, 18, 18, 30, 30));
  EXPECT_TRUE(CSpriteZT::TileMaskCollideEllipse({}, t, 18, 18, 30, 30));
}

// An 8 x 8 instance sprite without masks, origin (0, 0), against a tile whose cell corners all coincide:
// the cell has no inside, so only the unrotated path without masks (which does not map into the cell)
// reports the hit.
TEST(TileCollision, TheFixedAngleToleranceChoosesThePath) {
  CSpriteZT s;
  s.width = s.height = 8;
  s.frameCount = 1;
  s.bBoxRight = s.bBoxBottom = 7;
  TileQuad degenerate = Tile(16, 16);
  for (int k = 0; k < 8; k += 2) {
    degenerate.mask[k] = 4;
    degenerate.mask[k + 1] = 4;
  }
  for (const auto& [angle, hit] : std::vector<std::pair<float, bool>>{{0.000001f, true}, {0.0001f, false}, {0, true}}) {
    const MaskPlacement p{0, 16, 16, 24, 24, 16, 16, 1, 1, angle};
    EXPECT_EQ(s.PreciseCollideTile(p, degenerate, {}), hit) << angle;
  }
}

TEST(TileCollision, InstancesHitSolidTilePixelsThroughTheirOwnMasks) {
  Tileset set;
  const MaskView mask = set.sprite.GetMaskData(0);
  CSpriteZT s;  // 4 x 4, solid in its right column only
  s.width = s.height = 4;
  s.frameCount = 1;
  s.colCheck = 1;
  s.bBoxRight = s.bBoxBottom = 3;
  s.runtimeMasks.push_back({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1});
  s.masksBuilt = true;
  const TileQuad t = Tile(16, 16);
  // Its right column over room column 16 (the cell's solid column), then one pixel further right.
  EXPECT_TRUE(s.PreciseCollideTile({0, 13, 18, 17, 22, 13, 18, 1, 1, 0}, t, mask));
  EXPECT_FALSE(s.PreciseCollideTile({0, 14, 18, 18, 22, 14, 18, 1, 1, 0}, t, mask));
  // Turned a half turn about (20, 20), the solid column comes out on the left, over room column 16.
  EXPECT_TRUE(s.PreciseCollideTile({0, 16, 16, 20, 20, 20, 20, 1, 1, 180}, t, mask));
  EXPECT_FALSE(s.PreciseCollideTile({0, 17, 16, 21, 20, 21, 20, 1, 1, 180}, t, mask));
  // Non-finite poses and tiles never collide.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(s.PreciseCollideTile({0, 13, 18, 17, 22, nan, 18, 1, 1, 0}, t, mask));
  TileQuad bad = t;
  bad.room[4] = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(CSpriteZT::TileMaskCollideRectangle(mask, bad, 0, 0, 40, 40));
  EXPECT_FALSE(CSpriteZT::TileCollideLine(bad, 0, 20, 40, 20));
  // Far from the origin the floors and ceilings still hold (no offset trick), and the walk ends.
  const TileQuad far = Tile(40000, 16);
  EXPECT_FALSE(CSpriteZT::TileMaskCollideRectangle({}, far, 0, 16, 40000, 32));
  EXPECT_TRUE(CSpriteZT::TileMaskCollideRectangle({}, far, 40015.5f, 16, 40016, 32));
  EXPECT_TRUE(CSpriteZT::TileMaskCollideRectangle({}, Tile(1e9f, 16, 0, 0, false, 1024), 0, 16, 2e9f, 32));
}

TEST(TileCollision, ATilesetReadsTheSamePixelsAfterAPreciseTestUnpackedIt) {
  Tileset set;
  auto answers = [&] {
    std::vector<bool> out;
    const MaskView mask = set.sprite.GetMaskData(0);
    for (const TileQuad& t : {Tile(16, 16), Tile(16, 16, 0, 0, true), Tile(16, 16, 16, 0)}) {
      for (float x = 16; x < 32; ++x) {
        out.push_back(CSpriteZT::TileMaskCollideRectangle(mask, t, x, 16, x + 1, 32));
        out.push_back(CSpriteZT::TileMaskCollideLine(mask, t, x, 16, x, 31));
      }
    }
    return out;
  };
  const std::vector<bool> before = answers();
  ASSERT_TRUE(set.sprite.GetMaskData(0).packed);
  set.sprite.PreciseCollidePoint({0, 0, 0, 32, 16, 0, 0, 1, 1, 0}, 0, 0);
  ASSERT_TRUE(set.sprite.masksBuilt);
  ASSERT_FALSE(set.sprite.GetMaskData(0).packed);
  EXPECT_EQ(answers(), before);
  // Plain cell: its left column by rectangle and by segment; mirrored: the rightmost column by rectangle
  // (the segment on x 32 is not walked); the solid cell: everything.
  EXPECT_EQ(std::count(before.begin(), before.end(), true), 2 + 1 + 32);
}

}  // namespace
}  // namespace zt
