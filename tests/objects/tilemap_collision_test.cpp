// Tilemaps as collision targets, over a fake tilemap lookup, a real tileset and real masks: which cells count as
// solid, how a tile's transform bits move its mask area, the instance trial and its put-back, the shape
// tests' cell filters (watched through a probe that records each tile tried), and tilemaps inside target
// arrays of the query builtins.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "collision_test_support.h"
#include "core/arrays.h"
#include "stdlib/ds_structures.h"

namespace zt {
namespace tilemap_collision_test {
namespace {

using testing_support::CollisionTest;

constexpr double kMapHandle = 9001.5;  // the value the fake lookup takes for the tilemap
constexpr uint32_t kMirror = 1u << 28, kFlip = 1u << 29, kRotate = 1u << 30;

ztval Real(double v) { return MakeRealValue(v); }
ztval Bool(bool v) { return MakeBoolValue(v); }

class TilemapCollisionTest : public CollisionTest {
 protected:
  void SetUp() override {
    CollisionTest::SetUp();
    current_ = this;
    // 4 × 4 tiles; tile 1 shows in frame 0 only, tiles 2 and 3 in both frames.
    animation_ = {0, 0, 1, 0, 2, 2, 3, 3};
    map_.hit_value = Real(kMapHandle);
    map_.x = 100;
    map_.y = 50;
    map_.on_layer = true;
    map_.origin_x = 100;
    map_.origin_y = 50;
    map_.width = 3;
    map_.height = 2;
    map_.tile_mask = 0x7FFFFFFF;
    tileset_ = static_cast<CBackgroundZT*>(CBackgroundZT::Create());
    tileset_->tileWidth = tileset_->tileHeight = 4;
    tileset_->framesPerTile = 2;
    tileset_->tileCount = 4;
    tileset_->frameData = animation_.data();
    tileset_->spriteIndex = Sprite(8, 8);
    map_.tileset = tileset_->index();
    cells_.assign(6, 0);
    map_.cells = cells_.data();
    SetTilemapTargetLookup([](ztval v, CollisionTilemap* out) {
      if (!IsNumberValue(v) || ValueToReal(v) != kMapHandle) return false;
      *out = current_->map_;
      return true;
    });
    obj_ = ObjectWithSprite("obj_box", Sprite(4, 4));
    Loaded();
  }
  void TearDown() override {
    current_ = nullptr;
    CBackgroundZT::Table().DestroyAll();
    CollisionTest::TearDown();
  }

  uint32_t& Cell(int col, int row) { return cells_[static_cast<size_t>(row * map_.width + col)]; }
  // A precise mask image with the given rows of '#'.
  void PreciseMask(const std::vector<std::string>& rows) {
    const auto w = static_cast<int32_t>(rows[0].size()), h = static_cast<int32_t>(rows.size());
    tileset_->spriteIndex = Sprite(w, h, 0, 0, kCollisionPrecise, rows);
  }
  // Records each tile a query tries and answers answer_.
  TileProbe Probe() {
    return [this](const TileTrial& trial) {
      tested_.push_back(trial.tile);
      used_mask_.push_back(trial.use_mask);
      return answer_;
    };
  }
  ztval Call(const char* name, std::vector<ztval> args, CInstance* self) {
    return CallBuiltin(self->GetScriptValue(), name, std::move(args));
  }
  std::string Thrown(const std::function<void()>& fn) {
    try {
      fn();
    } catch (const ZTScriptException&) {
      return ThrownText();
    }
    return "no error";
  }

  static inline TilemapCollisionTest* current_ = nullptr;
  CollisionTilemap map_;
  CBackgroundZT* tileset_ = nullptr;
  std::vector<uint32_t> cells_;
  std::vector<int32_t> animation_;
  std::vector<TileCorners> tested_;
  std::vector<bool> used_mask_;
  bool answer_ = true;
  CObjectZT* obj_ = nullptr;
};

TEST_F(TilemapCollisionTest, PointHitsOnlyCellsThatShowATile) {
  Cell(0, 0) = kMirror | kFlip | kRotate;  // index 0 whatever its bits
  Cell(1, 0) = 1;                          // shown in frame 0 only
  Cell(2, 0) = 2;
  Cell(0, 1) = 0xFFFFFFFF;                 // index past the animation table
  Cell(1, 1) = 3 | 0x10000;                // index 0x10003 unless the mask clears bit 16
  struct Case {
    float x, y, frame;
    uint32_t mask;
    bool hit;
  } cases[] = {
      {101, 51, 0, 0x7FFFFFFF, false},   // empty index with transform bits
      {105, 51, 0, 0x7FFFFFFF, true},    // tile 1, frame 0
      {105, 51, 1, 0x7FFFFFFF, false},   // tile 1 hidden in frame 1
      {109, 51, 1, 0x7FFFFFFF, true},    // tile 2, frame 1
      {109, 51, 0, 0x7FFFFFFC, false},   // the mask clears index 2 to 0
      {101, 55, 0, 0x7FFFFFFF, false},   // 0xFFFFFFFF reads past the table
      {105, 55, 0, 0x7FFFFFFF, false},   // index 0x10003 also past it
      {105, 55, 0, 0x7FFEFFFF, true},    // masked down to tile 3
      {111.99f, 51, 0, 0x7FFFFFFF, true},
      {112, 51, 0, 0x7FFFFFFF, false},   // right edge of the map
      {109, 58, 0, 0x7FFFFFFF, false},   // bottom edge
      {99.9f, 51, 0, 0x7FFFFFFF, false},
      {std::numeric_limits<float>::quiet_NaN(), 51, 0, 0x7FFFFFFF, false},
      {std::numeric_limits<float>::infinity(), 51, 0, 0x7FFFFFFF, false},
  };
  for (const Case& c : cases) {
    map_.frame = c.frame;
    map_.tile_mask = c.mask;
    EXPECT_EQ(Tilemap_PointPlace(c.x, c.y, map_, nullptr), c.hit) << c.x << "," << c.y << " frame " << c.frame;
  }
  map_.frame = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(Tilemap_PointPlace(109, 51, map_, nullptr));
  map_.frame = 1e30f;
  EXPECT_FALSE(Tilemap_PointPlace(109, 51, map_, nullptr));
  map_.frame = 0;
  tileset_->tileWidth = 0;
  EXPECT_FALSE(Tilemap_PointPlace(109, 51, map_, nullptr));
}

TEST_F(TilemapCollisionTest, TransformBitsMoveThePreciseMaskArea) {
  // Two tiles per row of the mask image; tile 1's area (x 4-7) has only its top-left pixel set.
  PreciseMask({"....#...", "........", "........", "........"});
  animation_ = {0, 0, 1, 1};
  tileset_->tileCount = 2;
  struct Case {
    uint32_t bits;
    float hit_x, hit_y, miss_x, miss_y;
  } cases[] = {
      {0, 0.2f, 0.2f, 3.8f, 0.2f},
      {kMirror, 3.8f, 0.2f, 0.2f, 0.2f},
      {kFlip, 0.2f, 3.8f, 0.2f, 0.2f},
      {kRotate, 3.8f, 0.2f, 0.2f, 0.2f},
      {kMirror | kFlip, 3.8f, 3.8f, 0.2f, 0.2f},
  };
  for (const Case& c : cases) {
    Cell(1, 1) = 1 | c.bits;
    EXPECT_TRUE(Tilemap_PointPlace(104 + c.hit_x, 54 + c.hit_y, map_, nullptr)) << std::hex << c.bits;
    EXPECT_FALSE(Tilemap_PointPlace(104 + c.miss_x, 54 + c.miss_y, map_, nullptr)) << std::hex << c.bits;
  }
  // The quad handed to a mask test: corners in the room, the rotated tile's corners in the mask image.
  Cell(1, 1) = 1 | kRotate;
  tested_.clear();
  EXPECT_TRUE(Tilemap_CollisionRect(105, 55, 106, 56, map_, nullptr, true, Probe()));
  ASSERT_EQ(tested_.size(), 1u);
  const float room[8] = {104, 54, 108, 54, 108, 58, 104, 58};
  const float mask[8] = {4, 4, 4, 0, 8, 0, 8, 4};  // TL = old BL, TR = old TL, BR = old TR, BL = old BR
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(tested_[0].room[k], room[k]) << k;
    EXPECT_EQ(tested_[0].mask[k], mask[k]) << k;
  }
  // The sprites' own rectangle test over that quad finds the one set pixel where the point test does: the
  // rotated tile's top-right corner.
  EXPECT_TRUE(Tilemap_CollisionRect(107.2f, 54.2f, 107.8f, 54.8f, map_, nullptr, true));
  EXPECT_FALSE(Tilemap_CollisionRect(104.2f, 54.2f, 104.8f, 54.8f, map_, nullptr, true));
  EXPECT_FALSE(Tilemap_CollisionRect(107.2f, 57.2f, 107.8f, 57.8f, map_, nullptr, true));
}

TEST_F(TilemapCollisionTest, SeparationsSpaceTilesInTheMaskImage) {
  // Tile width 4 with a 2-pixel separation: an 8-wide image holds one tile per row, so tile 1 is the
  // area (0, 4)-(3, 7), not (4, 0)-(7, 3).
  PreciseMask({"........", "........", "........", "........", ".#......", "........", "........", "........"});
  tileset_->tileHSep = 2;
  animation_ = {0, 0, 1, 1};
  tileset_->tileCount = 2;
  Cell(0, 0) = 1;
  EXPECT_TRUE(Tilemap_PointPlace(101.2f, 50.2f, map_, nullptr));
  EXPECT_FALSE(Tilemap_PointPlace(103.9f, 50.2f, map_, nullptr));  // x 4 clamped back to 3, unset
}

TEST_F(TilemapCollisionTest, InstanceTrialTestsCellsUnderItsBoxAndPutsItBack) {
  Cell(0, 0) = 2;
  Cell(2, 1) = 2;
  CInstance* a = At(obj_, 0, 0);
  const BBox before = a->GetCollisionComponent()->GetBBox();
  struct Case {
    float x, y;
    bool hit;
  } cases[] = {
      {97, 50, true},     // partly left of the map, over cell (0, 0)
      {96, 50, false},    // touching the map's left edge only
      {104, 50, false},   // over the empty cells (1, 0) and (2, 0), touching (0, 0) and (2, 1)
      {110, 56, true},    // over (2, 1), partly past the map's right edge
      {112, 56, false},   // wholly right of the map
      {std::numeric_limits<float>::quiet_NaN(), 50, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Tilemap_InstancePlace(a, c.x, c.y, map_, nullptr, false, Probe()), c.hit) << c.x << "," << c.y;
    EXPECT_EQ(a->x(), 0);
    EXPECT_EQ(a->y(), 0);
    const BBox now = a->GetCollisionComponent()->bbox;
    EXPECT_EQ(now.left, before.left);
    EXPECT_EQ(now.bottom, before.bottom);
  }
  // Precise asked with a rectangle mask and a rectangle sprite stays a box test; with a precise mask the
  // mask test decides, once per solid cell under the box.
  answer_ = false;
  EXPECT_TRUE(Tilemap_InstancePlace(a, 97, 50, map_, nullptr, true, Probe()));
  PreciseMask({"........", "........", "........", "........"});
  EXPECT_FALSE(Tilemap_InstancePlace(a, 97, 50, map_, nullptr, true, Probe()));
  ASSERT_EQ(tested_.size(), 1u);
  EXPECT_EQ(tested_[0].room[0], 100);
  EXPECT_EQ(tested_[0].room[1], 50);
  CollisionResults results;
  answer_ = true;
  EXPECT_TRUE(Tilemap_InstancePlace(a, 97, 50, map_, &results, true, Probe()));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].instance, nullptr);
  EXPECT_EQ(ValueToReal(results[0].tilemap), kMapHandle);
}

TEST_F(TilemapCollisionTest, ShapeTestsVisitOnlySolidCellsTheShapeCovers) {
  Cell(0, 0) = 2;
  Cell(1, 1) = 3;
  // Without precise any solid cell of the range hits; the ellipse and the line ask the unmasked tile test.
  EXPECT_TRUE(Tilemap_CollisionRect(107, 57, 102, 52, map_, nullptr, false, Probe()));
  EXPECT_FALSE(Tilemap_CollisionRect(108, 50, 111, 57, map_, nullptr, false, Probe()));
  tested_.clear();
  used_mask_.clear();
  answer_ = false;
  EXPECT_FALSE(Tilemap_CollisionEllipse(100, 50, 112, 58, map_, nullptr, true, Probe()));  // rectangle mask: unmasked
  EXPECT_EQ(tested_.size(), 2u);
  EXPECT_EQ(used_mask_, std::vector<bool>(2, false));
  // A precise mask: only cells overlapping the query box reach the mask test, in column order.
  PreciseMask({"........", "........", "........", "........"});
  tested_.clear();
  EXPECT_FALSE(Tilemap_CollisionRect(104, 54, 111, 57, map_, nullptr, true, Probe()));
  ASSERT_EQ(tested_.size(), 1u);
  EXPECT_EQ(tested_[0].room[0], 104);
  // A line is clipped to each column: in column 0 it stays in row 0, so the solid cell (0, 1) below it is
  // never tested, while (0, 0) and (1, 1) are.
  Cell(0, 1) = 2;
  tested_.clear();
  used_mask_.clear();
  EXPECT_FALSE(Tilemap_CollisionLine(111, 57, 101, 51, map_, nullptr, true, Probe()));
  ASSERT_EQ(tested_.size(), 2u);
  EXPECT_EQ(tested_[0].room[0], 100);
  EXPECT_EQ(tested_[0].room[1], 50);
  EXPECT_EQ(tested_[1].room[0], 104);
  EXPECT_EQ(tested_[1].room[1], 54);
  EXPECT_EQ(used_mask_, std::vector<bool>(2, true));
  tested_.clear();
  EXPECT_FALSE(Tilemap_CollisionLine(105, 50, 105, 60, map_, nullptr, true, Probe()));  // vertical through column 1
  ASSERT_EQ(tested_.size(), 1u);
  EXPECT_EQ(tested_[0].room[1], 54);
  answer_ = true;
  CollisionResults results;
  EXPECT_TRUE(Tilemap_CollisionLine(105, 50, 105, 60, map_, &results, true, Probe()));
  EXPECT_EQ(results.size(), 1u);
}

TEST_F(TilemapCollisionTest, MissingTilesetIsAScriptErrorAndMissingPiecesAreMisses) {
  Cell(0, 0) = 2;
  map_.tileset = -1;
  EXPECT_NE(Thrown([&] { Tilemap_PointPlace(101, 51, map_, nullptr); })
                .find("Tilemap_PointPlace() - could not find tileset for this map"),
            std::string::npos);
  EXPECT_NE(Thrown([&] { Tilemap_CollisionEllipse(0, 0, 1, 1, map_, nullptr, false); })
                .find("Tilemap_CollisionRect() - could not find tileset for this map"),
            std::string::npos);
  CInstance* a = At(obj_, 3, 4);
  EXPECT_NE(Thrown([&] { Tilemap_InstancePlace(a, 100, 50, map_, nullptr, false); })
                .find("Tilemap_InstancePlace() - could not find tileset"),
            std::string::npos);
  EXPECT_EQ(a->x(), 3);
  map_.tileset = tileset_->index();
  map_.on_layer = false;
  EXPECT_FALSE(Tilemap_PointPlace(101, 51, map_, nullptr));
  map_.on_layer = true;
  tileset_->spriteIndex = -1;
  EXPECT_FALSE(Tilemap_PointPlace(101, 51, map_, nullptr));
  map_.mask_sprite = Sprite(8, 8);  // the element's own mask stands in for its tileset's
  EXPECT_TRUE(Tilemap_PointPlace(101, 51, map_, nullptr));
}

TEST_F(TilemapCollisionTest, BuiltinsTakeTilemapsInTargetArrays) {
  Cell(0, 0) = 2;
  CInstance* caller = At(obj_, 500, 500);
  CInstance* box = At(obj_, 100, 50);
  CInstance* far_box = At(obj_, 130, 80);
  const ztval map = Real(kMapHandle);
  const ztval obj = GetObjectAssetValue(obj_->index());
  auto array = [](std::vector<ztval> values) {
    QXArray* a = NewZTLArray(0);
    for (ztval v : values) a->Push(v);
    return a->ToValue();
  };
  // The first element that hits is the answer.
  EXPECT_EQ(ValueToReal(Call("collision_point", {Real(101), Real(51), array({map, obj}), Bool(false), Bool(false)},
                             caller)),
            kMapHandle);
  EXPECT_EQ(IdOf(Call("collision_point", {Real(101), Real(51), array({obj, map}), Bool(false), Bool(false)}, caller)),
            box->id);
  EXPECT_TRUE(ValueToBool(Call("place_meeting", {Real(99), Real(49), map}, caller)));
  EXPECT_FALSE(ValueToBool(Call("place_empty", {Real(99), Real(49), array({map})}, caller)));
  EXPECT_EQ(caller->x(), 500);
  EXPECT_TRUE(ValueToBool(Call("position_meeting", {Real(101), Real(51), map}, caller)));
  EXPECT_FALSE(ValueToBool(Call("position_meeting", {Real(105), Real(51), map}, caller)));
  // Array forms collect the tilemap beside instances, ordered by distance from the rectangle's centre
  // (120, 70): the box at (130, 80) first, then the map at its own position (100, 50), then the box there.
  QXArray* out = NewZTLArray(0);
  const ztval count = Call("collision_rectangle_array",
                           {Real(140), Real(90), Real(100), Real(50), array({map, obj}), Bool(false), Bool(false),
                            out->ToValue(), Bool(true)},
                           caller);
  EXPECT_EQ(ValueToInt32(count), 3);
  ASSERT_EQ(out->length(), 3u);
  EXPECT_EQ(ValueAsCInstance(out->GetElement(0)), far_box);
  EXPECT_TRUE(IsNumberValue(out->GetElement(1)) || ValueAsCInstance(out->GetElement(1)) == box);
  int maps = 0;
  for (uint64_t i = 0; i < 3; ++i) maps += IsNumberValue(out->GetElement(i)) ? 1 : 0;
  EXPECT_EQ(maps, 1);
}

}  // namespace
}  // namespace tilemap_collision_test
}  // namespace zt
