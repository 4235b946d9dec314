// Tilemaps and single tiles on the recording device: the batch reservations a map is drawn in, the cells
// culling keeps, the animation frame a tile is drawn at, and tilesets whose values would divide by zero.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "draw/batch_recorder.h"
#include "gfx/texture_table.h"
#include "rooms/layer.h"
#include "room_draw_recorder.h"
#include "rooms/room_drawing.h"
#include "rooms/room_world.h"
#include "sprites/sprites.h"

namespace zt {
namespace {

class TilemapDrawingTest : public testing::BatchTest {
 protected:
  void SetUp() override {
    BatchTest::SetUp();
    page_ = TextureFactory::CreateTarget(64, 64, true, 0, kTextureFormatRGBA8, -1);
    // The whole page as the tileset's image: 64 x 64 at (0, 0), untrimmed.
    const int16_t fields[10] = {0, 0, 64, 64, 0, 0, 64, 64, 64, 64};
    std::memcpy(entry_.data(), fields, sizeof fields);
    std::memcpy(entry_.data() + 20, &page_, 4);
  }
  // The tilesets point into this fixture's tables: they go with it, and later tests of the process count
  // their own tilesets from index 0.
  void TearDown() override {
    CBackgroundZT::Table().DestroyAll();
    BatchTest::TearDown();
  }
  // 16 x 16 tiles in 4 columns, three tiles of `frames` animation frames each.
  CBackgroundZT* Tileset(int32_t frames, std::vector<int32_t> table) {
    auto* tileset = static_cast<CBackgroundZT*>(CBackgroundZT::Create());
    table_ = std::move(table);
    tileset->tileWidth = tileset->tileHeight = 16;
    tileset->columns = 4;
    tileset->tileCount = 3;
    tileset->framesPerTile = frames;
    tileset->frameLength = 100000;
    tileset->frameData = table_.data();
    tileset->frames = {entry_.data()};
    return tileset;
  }
  // A map of width x height cells, every one holding `word`.
  std::unique_ptr<CLayerTilemapElement> Map(const CBackgroundZT* tileset, int32_t width, int32_t height,
                                            uint32_t word) {
    cells_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), word);
    auto map = NewCLayerTilemapElement();
    map->tileset_index = tileset->index();
    map->width = width;
    map->height = height;
    map->tiles = cells_.data();  // not owned
    return map;
  }

  int32_t page_ = 0;
  std::array<uint8_t, 24> entry_{};
  std::vector<int32_t> table_;
  std::vector<uint32_t> cells_;
};

// The batch joins the map's reservations into one draw, so a draw shows the quads a map wrote in all.
TEST_F(TilemapDrawingTest, MapsDrawTheirVisibleCellsOnly) {
  CBackgroundZT* tileset = Tileset(1, {0, 1, 2});
  struct Case {
    const char* name;
    DrawRect rect;
    bool culling;
    std::vector<std::string> draws;
  };
  const Case cases[] = {
      // 200 x 150 = 30,000 cells, more than one reservation holds, of six vertices each.
      {"every cell in view", {0, 0, 3200, 2400}, true, {"4:180000"}},
      // Columns 0 to (640 + 16) / 16 = 41, rows 0 to (480 + 16) / 16 = 31.
      {"culled to a 640 x 480 view", {0, 0, 640, 480}, true, {"4:7626"}},
      {"culling off draws every cell", {0, 0, 640, 480}, false, {"4:180000"}},
      {"a view past the map's end", {3300, 0, 3940, 480}, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto map = Map(tileset, 200, 150, 1);
    static bool culling = true;
    culling = c.culling;
    testing_support::RecordRoomDraws().sprite_culling = [] { return culling; };
    EXPECT_EQ(Shapes([&] { DrawTilemapElement(c.rect, nullptr, map.get(), 0, 0, 0); }), c.draws);
  }
}

// Each reservation, recorded where the map makes it: at most 10,922 quads of six vertices, as many as the
// cells left when fewer remain.
TEST_F(TilemapDrawingTest, MapsReserveTheirQuadsInBoundedParts) {
  CBackgroundZT* tileset = Tileset(1, {0, 1, 2});
  struct Case {
    const char* name;
    DrawRect rect;
    std::vector<int32_t> quads;
  };
  const Case cases[] = {
      {"200 x 150 cells in view", {0, 0, 3200, 2400}, {10922, 10922, 8156}},
      {"culled to 41 x 31 cells", {0, 0, 640, 480}, {1271}},
  };
  static std::vector<int32_t>* reserved = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int32_t> seen;
    reserved = &seen;
    testing_support::RecordRoomDraws().sprite_culling = [] { return true; };
    testing_support::RecordRoomDraws().reserve_tile_vertices = [](int32_t texture, int32_t count) {
      reserved->push_back(count % 6 == 0 ? count / 6 : -count);
      return AllocVertsDefault(4, texture, count);
    };
    auto map = Map(tileset, 200, 150, 1);
    Shapes([&] { DrawTilemapElement(c.rect, nullptr, map.get(), 0, 0, 0); });
    EXPECT_EQ(seen, c.quads);
  }
  testing_support::RecordRoomDraws().reserve_tile_vertices = nullptr;
  reserved = nullptr;
}

TEST_F(TilemapDrawingTest, EmptyCellsGiveTheirReservedQuadsBack) {
  CBackgroundZT* tileset = Tileset(1, {0, 1, 2});
  auto map = Map(tileset, 4, 1, 0);
  cells_[1] = 2;
  cells_[3] = 0x70000000;  // only the mirror, flip and rotate bits: the empty tile
  EXPECT_EQ(Shapes([&] { DrawTilemapElement({0, 0, 640, 480}, nullptr, map.get(), 0, 0, 0); }),
            (std::vector<std::string>{"4:6"}));
}

TEST_F(TilemapDrawingTest, SingleTilesUseTheFrameModuloTheFramesPerTile) {
  // Tile 1 shows only in its animation frame 1.
  CBackgroundZT* tileset = Tileset(3, {0, 0, 0, 0, 2, 0, 0, 0, 0});
  const DrawRect rect{0, 0, 64, 64};
  struct Case {
    int32_t frame;
    size_t draws;
  };
  for (const Case c : {Case{7, 1}, Case{6, 0}, Case{1, 1}, Case{2, 0}}) {
    SCOPED_TRACE(c.frame);
    EXPECT_EQ(Shapes([&] { DrawTile(&rect, tileset, 1, c.frame, 0, 0, 0); }).size(), c.draws);
  }
  EXPECT_TRUE(Shapes([&] { DrawTile(nullptr, tileset, 1, 1, 0, 0, 0); }).empty());
}

TEST_F(TilemapDrawingTest, TilesetValuesThatWouldDivideByZeroDrawNothingAndStopTheAnimation) {
  const DrawRect rect{0, 0, 64, 64};
  struct Case {
    const char* name;
    void (*spoil)(CBackgroundZT*);
  };
  const Case cases[] = {
      {"tile width 0", [](CBackgroundZT* t) { t->tileWidth = 0; }},
      {"tile height -1", [](CBackgroundZT* t) { t->tileHeight = -1; }},
      {"no columns", [](CBackgroundZT* t) { t->columns = 0; }},
      {"no frames per tile", [](CBackgroundZT* t) { t->framesPerTile = 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CBackgroundZT* tileset = Tileset(1, {0, 1, 2});
    c.spoil(tileset);
    auto map = Map(tileset, 2, 2, 1);
    EXPECT_TRUE(Shapes([&] {
                  DrawTilemapElement(rect, nullptr, map.get(), 0, 0, 0);
                  DrawTile(&rect, tileset, 1, 0, 0, 0, 0);
                }).empty());
  }
  // A word past the animation table (tile 3 of 3) draws nothing either.
  CBackgroundZT* tileset = Tileset(1, {0, 1, 2});
  EXPECT_TRUE(Shapes([&] { DrawTile(&rect, tileset, 3, 0, 0, 0, 0); }).empty());
}

}  // namespace
}  // namespace zt
