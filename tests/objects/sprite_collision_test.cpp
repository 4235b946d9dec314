// Instances over real sprites of the sprite table: the collision component asks the sprites' mask tests, so
// per-pixel sprites collide where their solid pixels meet, rotated or not, and tiles are tested against a
// tileset's mask the same way.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "collision_test_support.h"
#include "objects/sprite_collision.h"
#include "sprites/sprites.h"

namespace zt {
namespace {

class SpriteCollisionTest : public testing_support::CollisionTest {
 protected:
  // A per-pixel sprite in the table from rows of '#' and '.', its box the whole frame.
  static int32_t MaskSprite(const std::vector<std::string>& rows, int32_t xo = 0, int32_t yo = 0) {
    auto* s = static_cast<CSpriteZT*>(CSpriteZT::Create());
    s->width = static_cast<int32_t>(rows[0].size());
    s->height = static_cast<int32_t>(rows.size());
    s->frameCount = 1;
    s->frames.assign(1, nullptr);
    s->colCheck = 1;
    s->xOrig = xo;
    s->yOrig = yo;
    s->bBoxRight = static_cast<float>(s->width - 1);
    s->bBoxBottom = static_cast<float>(s->height - 1);
    std::vector<uint8_t> mask;
    for (const std::string& row : rows) {
      for (char c : row) mask.push_back(c == '#' ? 1 : 0);
    }
    s->runtimeMasks.push_back(mask);
    s->masksBuilt = true;
    return s->index();
  }
  CInstance* Place(int32_t sprite, float x, float y) {
    CInstance* i = At(ObjectWithSprite("o" + std::to_string(n_++), sprite), x, y);
    return i;
  }
  int n_ = 0;
};

// A ring: solid border, hollow inside.
const std::vector<std::string> kRing = {"######", "#....#", "#....#", "#....#", "#....#", "######"};

TEST_F(SpriteCollisionTest, InstancesMeetOnlyWhereSolidPixelsOverlap) {
  const int32_t ring = MaskSprite(kRing), dot = MaskSprite({"##", "##"});
  Loaded();
  CInstance* r = Place(ring, 10, 10);
  CInstance* inside = Place(dot, 12, 12);  // in the hole
  CInstance* edge = Place(dot, 9, 12);     // over the left border
  EXPECT_FALSE(r->GetCollisionComponent()->TestInstance(inside, true));
  EXPECT_TRUE(r->GetCollisionComponent()->TestInstance(edge, true));
  // Turned a quarter turn about its origin, the ring's frame column u lands on room row 10 - u (rows are
  // sampled at whole room coordinates): its right border column u 5 on row 5.
  r->SetImageAngle(90);
  CInstance* above = Place(dot, 11, 4);
  CInstance* higher = Place(dot, 11, 2);
  EXPECT_TRUE(r->GetCollisionComponent()->TestInstance(above, true));
  EXPECT_FALSE(r->GetCollisionComponent()->TestInstance(higher, true));
  EXPECT_FALSE(r->GetCollisionComponent()->TestInstance(inside, true));
}

TEST_F(SpriteCollisionTest, ShapeQueriesReadTheMask) {
  const int32_t ring = MaskSprite(kRing);
  Loaded();
  CInstance* r = Place(ring, 10, 10);
  CollisionComponent& c = *r->GetCollisionComponent();
  EXPECT_FALSE(c.TestPoint(12.5f, 12.5f, true));
  EXPECT_TRUE(c.TestPoint(10, 12, true));
  EXPECT_TRUE(c.TestPoint(12.5f, 12.5f, false));  // without precision the box decides
  EXPECT_FALSE(c.TestRectangle(12, 12, 13, 13, true));
  EXPECT_TRUE(c.TestRectangle(13, 13, 12, 20, true));  // corners in any order, reaching the bottom border
  EXPECT_FALSE(c.TestEllipse(11.5f, 11.5f, 14.5f, 14.5f, true));
  EXPECT_TRUE(c.TestEllipse(8, 11, 13, 14, true));
  EXPECT_FALSE(c.TestLine(11, 12, 14, 13, true));
  EXPECT_TRUE(c.TestLine(12, 12, 12, 30, true));
  // A pose that is not finite collides with nothing.
  r->SetImageXScale(std::numeric_limits<float>::quiet_NaN());
  EXPECT_FALSE(c.TestPoint(10, 12, true));
}

TEST_F(SpriteCollisionTest, TileTestsReadTheTilesetMask) {
  CSpriteZT* tileset = static_cast<CSpriteZT*>(CSpriteZT::Create());
  tileset->width = tileset->height = 16;
  tileset->frameCount = 1;
  tileset->colCheck = 1;
  std::vector<uint8_t> solid_left(256, 0);
  for (int y = 0; y < 16; ++y) solid_left[static_cast<size_t>(y) * 16] = 1;
  tileset->runtimeMasks.push_back(solid_left);
  tileset->masksBuilt = true;
  const int32_t dot = MaskSprite({"#"});
  const TileCorners tile{{16, 16, 32, 16, 32, 32, 16, 32}, {0, 0, 16, 0, 16, 16, 0, 16}};
  EXPECT_TRUE(TileCollideRectangle(tileset->index(), tile, 16, 20, 17, 21));
  EXPECT_FALSE(TileCollideRectangle(tileset->index(), tile, 18, 20, 30, 21));
  EXPECT_TRUE(TileCollideLine(tileset->index(), tile, 5, 20, 40, 20, true));
  EXPECT_FALSE(TileCollideLine(tileset->index(), tile, 17, 20, 40, 20, true));
  EXPECT_TRUE(TileCollideLine(tileset->index(), tile, 17, 20, 40, 20, false));
  EXPECT_TRUE(TileCollideEllipse(tileset->index(), tile, 18, 18, 30, 30, false));
  EXPECT_FALSE(TileCollideEllipse(tileset->index(), tile, 18, 18, 30, 30, true));
  EXPECT_TRUE(TileMaskBit(tileset->index(), 0, 3));
  EXPECT_FALSE(TileMaskBit(tileset->index(), 1, 3));
  MaskPose pose{dot, 0, {16, 20, 17, 21}, 16, 20, 1, 1, 0};
  EXPECT_TRUE(TileCollideInstance(pose, tile, tileset->index()));
  pose = {dot, 0, {17, 20, 18, 21}, 17, 20, 1, 1, 0};
  EXPECT_FALSE(TileCollideInstance(pose, tile, tileset->index()));
}

}  // namespace
}  // namespace zt
