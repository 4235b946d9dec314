// The tilemap, tileset and tile builtins through their registered bindings, in an entered room whose
// tilemap layer sits at x 20: tile words, asset arguments, cells and masks, room positions to cells, size
// changes, tileset descriptions, and the depth single tiles are drawn at.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/log.h"
#include "draw/batch_recorder.h"  // the frame calls of the recording device
#include "gfx/fake_webgpu.h"
#include "gfx/gfx.h"
#include "gfx/render_batch.h"
#include "gfx/render_state.h"
#include "gfx/texture_table.h"
#include "rooms/room_world.h"
#include "rooms_test_support.h"
#include "sprites/sprites.h"
#include "support/builtin_calls.h"

namespace zt {
namespace {

using testing_support::RoomsTest;

// Lines of the default logger while a test runs: level-5 lines, and notices (level 1) apart.
class LineLog : public log::Sink {
 public:
  // The text is copied by its length into the test's own strings, so the lists stay valid after
  // the call.
  void Log(const log::Message& m) override {
    (m.level == static_cast<int32_t>(log::Level::Notice) ? notices : lines).emplace_back(m.text, m.length);
  }
  void Flush() override {}
  std::vector<std::string> lines, notices;
};
// The static is initialised once, so the sink joins the default logger a single time per process
// however many tests run. It stays attached between tests, which is why SetUp empties both lists.
LineLog& Lines() {
  static const std::shared_ptr<LineLog> sink = [] {
    auto s = std::make_shared<LineLog>();
    log::GetDefaultLogger()->AddSink(s);
    return s;
  }();
  return *sink;
}

ztval I(int32_t v) { return MakeInt32Value(v); }
ztval R(double v) { return MakeRealValue(v); }
ztval B(bool v) { return MakeBoolValue(v); }

// Fixture with an entered room and one layer, id 1, named "Tiles". Tilesets are made by the tests
// that need them, and the first one made has index 0.
class TilemapBuiltinsTest : public RoomsTest {
 protected:
  void SetUp() override {
    RoomsTest::SetUp();
    RegisterBuiltinFamily(kTilemapFamily);
    Lines().lines.clear();
    Lines().notices.clear();
    // Lets the level-5 lines through that the builtins write when they refuse a call. The
    // threshold belongs to the shared logger, so TearDown puts the default back.
    log::GetDefaultLogger()->set_threshold(5);
    EnterRoom(NewRoom(), false);
    // Read back after entering, because the room being run may be a working copy and not the
    // object passed in.
    room = GetCurrentRoom();
    layer = Layer(room, 1, 0);
    layer->name = "Tiles";
    // An offset that is not zero makes position tests fail if the layer's place is left out of the
    // sum.
    layer->x = 20;
  }
  void TearDown() override {
    log::GetDefaultLogger()->set_threshold(log::Logger::kDefaultThreshold);
    RoomsTest::TearDown();
  }

  // 16 x 16 tiles in 4 columns, 4 tiles of 3 frames; tile 1 animates 1, 2, 3.
  CBackgroundZT* Tileset() {
    auto* tileset = static_cast<CBackgroundZT*>(CBackgroundZT::Create());
    tileset->SetName("ts_test");
    tileset->tileWidth = tileset->tileHeight = 16;
    tileset->columns = 4;
    tileset->tileCount = 4;
    tileset->framesPerTile = 3;
    tileset->frameLength = 100000;
    // The tileset points into the static table and does not own it.
    tileset->frameData = kAnimation.data();
    return tileset;
  }
  // A map made by the builtin on the layer; its handle.
  static ztval Create(double x, int32_t tileset, int32_t width, int32_t height) {
    return Call("layer_tilemap_create", {MakeStringValueFromCString("Tiles"), R(x), R(0), I(tileset), I(width),
                                         I(height)});
  }
  static ztval Call(const char* name, std::vector<ztval> args) {
    return CallBuiltin(name, std::move(args));
  }
  static int32_t Int(const char* name, std::vector<ztval> args) { return ValueToInt32(Call(name, std::move(args))); }
  // The message a call threw, or none.
  static std::optional<std::string> Thrown(const char* name, std::vector<ztval> args) {
    // Empty when the call returned normally, so a test can also compare with nullopt to require
    // success.
    return testing::ThrownBy(name, std::move(args));
  }
  // Builtins take a map as a handle or as a plain element id; this gives the second form.
  static int32_t IdOf(ztval handle) { return ValueToInt32(handle); }

  // Three entries per tile, so tile t starts at 3 * t: tile 1 reads entries 3 to 5, which are 1,
  // 2, 3, while the others repeat one frame.
  static constexpr std::array<int32_t, 12> kAnimation = {0, 0, 0, 1, 2, 3, 2, 2, 2, 3, 3, 3};
  CRoomZT* room = nullptr;
  CLayer* layer = nullptr;
};

// The index is the low 19 bits; mirror, flip and rotate are bits 28, 29 and 30. Reading the index
// of -1 gives 0x7FFFF, or 524287, and emptying -1 clears those bits and leaves 0xFFF80000, or
// -524288. Rotating the word with just bit 31 set gives 0xC0000000, which reads as -1073741824.
TEST_F(TilemapBuiltinsTest, TileWordsAreComputedOnTheirThirtyTwoBits) {
  constexpr int32_t kFlip = 0x20000000;
  struct Case {
    const char* builtin;
    std::vector<ztval> args;
    ztval expected;
  };
  const Case cases[] = {
      // The new index is or-ed in whole: 0x80000 lies above the index field.
      {"tile_set_index", {I(0), I(0x80000)}, I(0x80000)},
      {"tile_get_index", {I(0x80000)}, I(0)},
      {"tile_set_index", {I(kFlip | 7), I(3)}, I(kFlip | 3)},
      {"tile_set_index", {I(kFlip | 7), I(3 | 1 << 19)}, I(kFlip | 1 << 19 | 3)},
      {"tile_set_rotate", {I(5), B(true)}, I(0x40000005)},
      {"tile_get_rotate", {I(0x40000005)}, B(true)},
      {"tile_get_index", {I(0x40000005)}, I(5)},
      // Reals above 0.5 are true.
      {"tile_set_mirror", {I(0), R(0.7)}, I(0x10000000)},
      {"tile_set_mirror", {I(0x10000001), R(0.5)}, I(1)},
      {"tile_set_flip", {I(0), R(0.7)}, I(kFlip)},
      {"tile_set_flip", {I(kFlip), R(0.5)}, I(0)},
      {"tile_get_flip", {I(kFlip)}, B(true)},
      {"tile_get_mirror", {I(kFlip)}, B(false)},
      {"tile_get_empty", {I(0x70000000)}, B(true)},
      {"tile_get_empty", {I(0x80001)}, B(false)},
      {"tile_get_index", {I(-1)}, I(524287)},
      {"tile_set_empty", {I(-1)}, I(-524288)},
      // Bit 31 stays: the result reads negative.
      {"tile_set_rotate", {I(std::numeric_limits<int32_t>::min()), B(true)}, I(-1073741824)},
  };
  for (const Case& c : cases) {
    // The word is printed as a real next to the builtin's name, since several cases share a
    // builtin.
    SCOPED_TRACE(c.builtin + std::string(" ") + std::to_string(ValueToReal(c.args[0])));
    EXPECT_EQ(Call(c.builtin, c.args), c.expected);
  }
  // The getter ignores surplus arguments. The expected value is the mask's default: all bits but
  // bit 31.
  EXPECT_EQ(Call("tilemap_get_global_mask", {I(1), I(2)}), I(0x7FFFFFFF));
}

TEST_F(TilemapBuiltinsTest, TilesetArgumentsFollowTheAssetRule) {
  // Gives the table indices 0 to 3, so that 3.9 below can be cut down to a tileset that exists.
  for (int i = 0; i < 4; ++i) Tileset();
  const ztval map = Create(0, -1, 2, 2);
  auto* element = static_cast<CLayerTilemapElement*>(CLayerManager::GetElementFromID(room, IdOf(map)));
  ASSERT_NE(element, nullptr);

  Lines().notices.clear();
  // -1 means no tileset and is no deprecated use, so it leaves no notice.
  Call("tilemap_tileset", {map, I(-1)});
  EXPECT_EQ(element->tileset_index, -1);
  EXPECT_TRUE(Lines().notices.empty()) << Lines().notices.front();

  Call("tilemap_tileset", {map, R(3.9)});
  EXPECT_EQ(element->tileset_index, 3);
  EXPECT_EQ(Lines().notices, std::vector<std::string>{
      "Deprecated: using a numeric id as a resource ref will no longer be possible in future updates\n"});

  // A struct that is no tileset is index -1, without an error.
  Call("tilemap_tileset", {map, MakeObjectValue(NewPlainObject())});
  EXPECT_EQ(element->tileset_index, -1);
  // The tileset's own script struct is accepted as an argument, and the getter returns that same
  // struct.
  Call("tilemap_tileset", {map, MakeObjectValue(CBackgroundZT::Table().Get(2)->GetScriptWrapper())});
  EXPECT_EQ(element->tileset_index, 2);
  EXPECT_EQ(Call("tilemap_get_tileset", {map}), MakeObjectValue(CBackgroundZT::Table().Get(2)->GetScriptWrapper()));

  // A number below -1 and a name given as text both fail the asset rule; the message also has to
  // say which argument was wrong.
  for (const ztval bad : {I(-2), MakeStringValueFromCString("ts_test")}) {
    const std::optional<std::string> thrown = Thrown("draw_tile", {bad, I(1), I(0), R(0), R(0)});
    ASSERT_TRUE(thrown.has_value());
    EXPECT_NE(thrown->find("tileset"), std::string::npos) << *thrown;
    EXPECT_NE(ThrownText().find("value was not an asset ref"), std::string::npos) << ThrownText();
  }
}

TEST_F(TilemapBuiltinsTest, CellsStoreWordsUnmaskedAndTestOnlyTheMaskedIndex) {
  Tileset();
  const ztval map = Create(0, 0, 3, 2);
  const ztval id = I(IdOf(map));
  // Cells of a new map start at 0.
  EXPECT_EQ(Int("tilemap_get", {map, I(2), I(1)}), 0);
  EXPECT_EQ(Int("tilemap_get_width", {id}), 3);
  EXPECT_EQ(Int("tilemap_get_width", {map}), 3);

  // Handle and plain id address the same element.
  EXPECT_EQ(Call("tilemap_set", {map, I(2), I(0), I(0)}), B(true));
  EXPECT_EQ(Call("tilemap_set", {id, I(3), I(1), I(0)}), B(true));
  EXPECT_EQ(Int("tilemap_get", {id, I(0), I(0)}), 2);
  EXPECT_EQ(Int("tilemap_get", {map, I(1), I(0)}), 3);

  // Index 4 of a 4-tile set: refused, the cell kept.
  EXPECT_EQ(Call("tilemap_set", {map, I(4), I(0), I(0)}), B(false));
  // The refused 4 must not have replaced the 2 written before.
  EXPECT_EQ(Int("tilemap_get", {map, I(0), I(0)}), 2);
  EXPECT_EQ(Lines().lines, std::vector<std::string>{"tilemap_set() - tile index outside tile set size\n"});
  // The transform bits and bit 31 read back; the index tested is the masked one.
  EXPECT_EQ(Call("tilemap_set", {map, I(0x40000001), I(2), I(0)}), B(true));
  EXPECT_EQ(Int("tilemap_get", {map, I(2), I(0)}), 0x40000001);
  // Masked, the word is index 2, which is below the tile count of 4, so bit 31 does not cause a
  // refusal.
  EXPECT_EQ(Call("tilemap_set", {map, I(static_cast<int32_t>(0x80000002u)), I(0), I(1)}), B(true));
  EXPECT_EQ(Int("tilemap_get", {map, I(0), I(1)}), static_cast<int32_t>(0x80000002u));
  // The element mask, then the global mask, narrow the tested index; the word is stored whole.
  Call("tilemap_set_mask", {map, I(0x3)});
  EXPECT_EQ(Int("tilemap_get_mask", {map}), 3);
  // 7 alone would be refused in a 4-tile set; 7 & 3 is 3, which passes.
  EXPECT_EQ(Call("tilemap_set", {map, I(0x7), I(1), I(1)}), B(true));
  // Opens the element mask again so that the next case depends on the global mask alone.
  Call("tilemap_set_mask", {map, I(0x7FFFFFFF)});
  Call("tilemap_set_global_mask", {I(0)});
  // With a global mask of 0 the tested index is 0, so even the largest index passes and is stored
  // unchanged.
  EXPECT_EQ(Call("tilemap_set", {map, I(0x7FFFF), I(2), I(1)}), B(true));
  EXPECT_EQ(Int("tilemap_get", {map, I(2), I(1)}), 0x7FFFF);
  EXPECT_EQ(Int("tilemap_get_global_mask", {}), 0);
  // The global mask is not part of the map, so it is put back before further calls.
  Call("tilemap_set_global_mask", {I(0x7FFFFFFF)});

  // Outside cells: false and -1, silently.
  Lines().lines.clear();
  // One step beyond each side of the 3 by 2 map: left, right, above and below.
  for (const auto& [x, y] : {std::pair{-1, 0}, {3, 0}, {0, -1}, {0, 2}}) {
    EXPECT_EQ(Call("tilemap_set", {map, I(1), I(x), I(y)}), B(false));
    EXPECT_EQ(Int("tilemap_get", {map, I(x), I(y)}), -1);
  }
  EXPECT_TRUE(Lines().lines.empty());

  // Returns -1 on success too, so the cells have to be read to see the effect.
  EXPECT_EQ(Int("tilemap_clear", {map, I(0x10000003)}), -1);
  // Walks the map row by row: cell 4 is column 1 of row 1.
  for (int32_t cell = 0; cell < 6; ++cell) EXPECT_EQ(Int("tilemap_get", {map, I(cell % 3), I(cell / 3)}), 0x10000003);
}

TEST_F(TilemapBuiltinsTest, MissingTilemapsAndMapsWithoutCells) {
  Tileset();
  // A negative width gives a map of 0 by 0; the height of 4 is not kept.
  const ztval empty = Create(0, 0, -5, 4);
  EXPECT_EQ(Int("tilemap_get_width", {empty}), 0);
  EXPECT_EQ(Int("tilemap_get_height", {empty}), 0);
  // Setting a cell on an empty map logs a line and returns false, while the other cell builtins in
  // the table below throw.
  EXPECT_EQ(Call("tilemap_set", {empty, I(1), I(0), I(0)}), B(false));
  EXPECT_EQ(Lines().lines, std::vector<std::string>{"tilemap_set() - tilemap is 0 by 0, not setting anything\n"});
  struct Thrower {
    const char* builtin;
    std::vector<ztval> args;
    const char* message;
  };
  // The messages are compared whole, and they differ in small ways: the one from
  // tilemap_set_at_pixel ends in a line break. The last row asks for 100000 by 100000 cells, a
  // product that does not fit in 32 bits.
  const Thrower throwers[] = {
      {"tilemap_get", {empty, I(0), I(0)}, "tilemap_get() - tilemap element corrupted"},
      {"tilemap_clear", {empty, I(1)}, "tilemap_clear() - tilemap element corrupted"},
      {"tilemap_get_at_pixel", {empty, R(20), R(0)}, "tilemap_get_at_pixel() - tilemap element corrupted"},
      {"tilemap_set_at_pixel", {empty, I(1), R(20), R(0)}, "tilemap_set_at_pixel() - tilemap element corrupted\n"},
      {"draw_tilemap", {empty, R(0), R(0)}, "draw_tilemap() - tilemap element corrupted"},
      {"layer_tilemap_create", {MakeStringValueFromCString("nope"), R(0), R(0), I(-1), I(1), I(1)},
       "layer_tilemap_create() - could not find specified layer in current room"},
      {"layer_tilemap_create", {I(1), R(0), R(0), I(-1), I(100000), I(100000)},
       "layer_tilemap_create() - tilemap too large"},
  };
  for (const Thrower& t : throwers) {
    SCOPED_TRACE(t.builtin);
    EXPECT_EQ(Thrown(t.builtin, t.args), t.message);
  }

  // An id that names no tilemap: a sprite element, then nothing at all.
  auto sprite = NewCLayerSpriteElement();
  const int32_t sprite_id = CLayerManager::AddElement(room, layer, std::move(sprite), true);
  Lines().lines.clear();
  // An element of another kind and an id that names nothing must give the same results.
  for (const int32_t id : {sprite_id, 999}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(Int("tilemap_get_width", {I(id)}), -1);
    EXPECT_EQ(ValueToReal(Call("tilemap_get_x", {I(id)})), -1);
    EXPECT_EQ(Int("tilemap_get_mask", {I(id)}), -1);
    EXPECT_EQ(Int("tilemap_get_tile_width", {I(id)}), -1);
    EXPECT_EQ(Call("tilemap_get_tileset", {I(id)}), I(-1));
    EXPECT_EQ(Int("tilemap_get", {I(id), I(0), I(0)}), -1);
    EXPECT_EQ(Int("tilemap_get_frame", {I(id)}), -1);
    EXPECT_EQ(Call("tilemap_set_at_pixel", {I(id), I(1), R(0), R(0)}), B(false));
  }
  // Three of the eight builtins log, once for each of the two ids; the plain getters return -1
  // without a line.
  EXPECT_EQ(Lines().lines.size(), 6u);
  EXPECT_EQ(Lines().lines[0], "tilemap_get() - couldn't find specified tilemap\n");
  EXPECT_EQ(Lines().lines[1], "tilemap_get_frame() - couldn't find specified tilemap\n");
  EXPECT_EQ(Lines().lines[2], "tilemap_set_at_pixel() - couldn't find specified tilemap\n");

  // A map whose tileset index names nothing: tile sizes and positions throw.
  const ztval orphan = Create(0, 7, 2, 2);
  // Making a map with an unknown tileset index succeeds; the error comes when a call needs the
  // tile size.
  EXPECT_EQ(Thrown("tilemap_get_tile_width", {orphan}), "tilemap_get_tile_width() - could not find tileset for this map");
  EXPECT_EQ(Thrown("tilemap_get_cell_x_at_pixel", {orphan, R(20), R(0)}),
            "tilemap_get_cell_x_at_pixel() - could not find tileset for this map");
  // Without a tileset no tile count is tested.
  EXPECT_EQ(Call("tilemap_set", {orphan, I(400), I(1), I(1)}), B(true));
}

// The map is at x 100 on a layer at x 20, so its corner is 120 and column 0 covers 120 up to, but
// not including, 136.
TEST_F(TilemapBuiltinsTest, PositionsMapToCellsFromTheMapsCornerOnItsLayer) {
  Tileset();
  const ztval map = Create(100, 0, 4, 2);
  // One marked cell, at column 1 of row 0, tells a correct read from one of an empty cell.
  Call("tilemap_set", {map, I(3), I(1), I(0)});
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double x, y;
    int32_t column, row, word;
  };
  // Positions round down: 183.99 is 63.99 from the corner and lands in column 3, while 119.5 is
  // half a pixel to the left and lands outside, not in column 0. The row column of the table still
  // holds 0 where just x is outside.
  const Case cases[] = {
      {120, 0, 0, 0, 0},   {135.9, 0, 0, 0, 0},  {136, 31.5, 1, 1, 0}, {136, 0, 1, 0, 3},
      {119.5, 0, -1, 0, -1}, {120 + 16 * 4, 0, -1, 0, -1}, {183.99, 0, 3, 0, 0},
      // y outside while x is inside: -1 for both.
      {136, -0.5, -1, -1, -1}, {136, 32, -1, -1, -1},
      {kNaN, 0, -1, 0, -1},  {136, kNaN, -1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
    // An x outside makes the row -1 as well, whatever the y; the line below applies the same rule
    // the other way round.
    const int32_t want_row = c.column < 0 ? -1 : c.row;
    EXPECT_EQ(Int("tilemap_get_cell_x_at_pixel", {map, R(c.x), R(c.y)}), c.row < 0 ? -1 : c.column);
    EXPECT_EQ(Int("tilemap_get_cell_y_at_pixel", {map, R(c.x), R(c.y)}), want_row);
    EXPECT_EQ(Int("tilemap_get_at_pixel", {map, R(c.x), R(c.y)}), c.word);
  }
  // 183 - 120 is 63, so column 3, and 17 is in row 1.
  EXPECT_EQ(Call("tilemap_set_at_pixel", {map, I(2), R(183), R(17)}), B(true));
  EXPECT_EQ(Int("tilemap_get", {map, I(3), I(1)}), 2);
  EXPECT_EQ(Call("tilemap_set_at_pixel", {map, I(4), R(183), R(17)}), B(false));
  EXPECT_EQ(Lines().lines, std::vector<std::string>{"tilemap_set_at_pixel() - tile index outside tile set count\n"});
  // One pixel further right is column 4, past the edge: false.
  EXPECT_EQ(Call("tilemap_set_at_pixel", {map, I(1), R(184), R(17)}), B(false));
  // Moving the map or its layer moves the corner.
  Call("tilemap_x", {map, R(0)});
  layer->x = 0;
  // With map and layer both at 0 the corner is 0, so 63 and 31 reach the same cell, column 3 of
  // row 1, and its word of 2.
  EXPECT_EQ(Int("tilemap_get_at_pixel", {map, R(63), R(31)}), 2);
  EXPECT_EQ(ValueToReal(Call("tilemap_get_x", {map})), 0);

  // A tileset whose tiles have no width puts every position outside.
  static_cast<CBackgroundZT*>(CBackgroundZT::Table().Get(0))->tileWidth = 0;
  // A tile width of 0 must be caught before the position is divided by it.
  EXPECT_EQ(Int("tilemap_get_cell_x_at_pixel", {map, R(1), R(1)}), -1);
  EXPECT_EQ(Int("tilemap_get_at_pixel", {map, R(1), R(1)}), -1);
}

TEST_F(TilemapBuiltinsTest, SizeChangesKeepCellsInsideBothSizes) {
  // No tileset: no tile count limits the words written.
  const ztval map = Create(0, -1, 2, 3);
  // Writes every cell with a word naming its place, then reads every cell back.
  const auto write_all = [&] {
    // The size is asked of the map on each call, so the same lambda works after every change of
    // size.
    const int32_t w = Int("tilemap_get_width", {map}), h = Int("tilemap_get_height", {map});
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) Call("tilemap_set", {map, I((0x100 * x + y) | 0x10000000), I(x), I(y)});
  };
  // The mask drops the mirror bit added when writing, leaving 256 * x + y: column 1 of row 2 reads
  // 258. Each row ends in a slash.
  const auto read_all = [&] {
    std::string text;
    const int32_t w = Int("tilemap_get_width", {map}), h = Int("tilemap_get_height", {map});
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) text += std::to_string(Int("tilemap_get", {map, I(x), I(y)}) & 0xFFFF) + " ";
      text += "/ ";
    }
    return text;
  };
  write_all();
  EXPECT_EQ(read_all(), "0 256 / 1 257 / 2 258 / ");
  // Widening changes where each row begins in memory, so the cells have to be moved and not just
  // extended. Old cells keep their column and row, and the new column reads 0.
  Call("tilemap_set_width", {map, I(3)});
  EXPECT_EQ(read_all(), "0 256 0 / 1 257 0 / 2 258 0 / ");
  write_all();
  Call("tilemap_set_height", {map, I(2)});
  EXPECT_EQ(read_all(), "0 256 512 / 1 257 513 / ");
  // A width of 0 discards the cells but not the height of 2, so widening to 5 afterwards gives two
  // rows of zeros.
  Call("tilemap_set_width", {map, I(0)});
  EXPECT_EQ(Thrown("tilemap_get", {map, I(0), I(0)}), "tilemap_get() - tilemap element corrupted");
  EXPECT_EQ(Call("tilemap_set", {map, I(1), I(0), I(0)}), B(false));
  Call("tilemap_set_width", {map, I(5)});
  EXPECT_EQ(read_all(), "0 0 0 0 0 / 0 0 0 0 0 / ");
  write_all();
  EXPECT_EQ(read_all(), "0 256 512 768 1024 / 1 257 513 769 1025 / ");
  Call("tilemap_set_height", {map, I(-5)});
  EXPECT_EQ(Int("tilemap_get_height", {map}), 0);
  // The limit is on the number of cells, and none exist at 5 by 100000 yet to exceed it: 500000
  // cells pass. Widening to 1000 would need 100 million and is refused, with the old width kept.
  EXPECT_EQ(Thrown("tilemap_set_height", {map, I(100000)}), std::nullopt);
  EXPECT_EQ(Thrown("tilemap_set_width", {map, I(1000)}), "tilemap_set_width() - tilemap too large");
  EXPECT_EQ(Int("tilemap_get_width", {map}), 5);

  // Cells a loaded room holds in its archive are copied before the first write.
  std::vector<uint32_t> archive = {7, 7};
  auto loaded = NewCLayerTilemapElement();
  loaded->tileset_index = -1;
  loaded->width = 2;
  loaded->height = 1;
  // The element borrows the vector's memory, as it would the archive's, and must not write to it.
  loaded->tiles = archive.data();
  const int32_t loaded_id = CLayerManager::AddElement(room, layer, std::move(loaded), true);
  EXPECT_EQ(Call("tilemap_set", {I(loaded_id), I(1), I(0), I(0)}), B(true));
  EXPECT_EQ(Int("tilemap_get", {I(loaded_id), I(0), I(0)}), 1);
  // The write went to the element's own copy. From then on the element no longer depends on this
  // local vector.
  EXPECT_EQ(archive[0], 7u);
  EXPECT_EQ(Int("tilemap_clear", {I(loaded_id), I(2)}), -1);
}

TEST_F(TilemapBuiltinsTest, ElementsAreFoundDestroyedAndCheckedForACollisionMask) {
  CBackgroundZT* tileset = Tileset();
  // The layer exists but holds no map yet.
  EXPECT_EQ(Call("layer_tilemap_get_id", {MakeStringValueFromCString("Tiles")}), I(-1));
  const ztval first = Create(0, 0, 1, 1);
  const ztval second = Create(0, 0, 1, 1);
  // New elements go to the head of the layer's list: the tail holds the first map.
  EXPECT_EQ(Call("layer_tilemap_get_id", {MakeStringValueFromCString("tiles")}), first);
  // The layer can be given by id here; the call above finds it by name in a different letter case.
  EXPECT_EQ(Call("layer_tilemap_exists", {I(1), first}), B(true));
  EXPECT_EQ(Call("layer_tilemap_get_id", {I(42)}), I(-1));
  // Two lookups have returned -1 so far, but just one line is expected in the log.
  EXPECT_EQ(Lines().lines, std::vector<std::string>{"layer_tilemap_get_id() - specified tilemap not found\n"});

  // The plus sign turns the lambda, which captures nothing, into a plain function pointer.
  auto* make_sprite = +[](int32_t w, int32_t h, int32_t col_check) {
    auto* s = static_cast<CSpriteZT*>(CSpriteZT::Create());
    s->width = w;
    s->height = h;
    s->colCheck = col_check;
    return s->index();
  };
  // One sprite that fits, one of the wrong size, and one of the right size without the precise
  // collision check, so each refusal has a single cause.
  const int32_t precise = make_sprite(16, 16, 1), small = make_sprite(8, 8, 1), boxed = make_sprite(16, 16, 0);
  const auto sprite_ref = [](int32_t index) { return SpriteIndexToRef(index); };
  // The tileset has no sprite yet: nothing to compare with.
  EXPECT_EQ(Int("layer_tilemap_set_colmask", {first, sprite_ref(precise)}), -1);
  tileset->spriteIndex = make_sprite(16, 16, 1);
  // The size is compared with the tileset's sprite, not with its tiles.
  EXPECT_EQ(Thrown("layer_tilemap_set_colmask", {first, sprite_ref(small)}),
            "layer_tilemap_set_colmask size mismatch, expecting 16 by 16 and received 8 by 8\n");
  EXPECT_EQ(Thrown("layer_tilemap_set_colmask", {first, sprite_ref(boxed)}),
            "layer_tilemap_set_colmask expecting precise collision");
  // Only a handle names the map here.
  EXPECT_EQ(Int("layer_tilemap_set_colmask", {I(IdOf(first)), sprite_ref(precise)}), -1);
  // None of the refused calls may have left a mask behind.
  EXPECT_EQ(Call("layer_tilemap_get_colmask", {first}), I(-1));
  EXPECT_EQ(Int("layer_tilemap_set_colmask", {first, sprite_ref(precise)}), 0);
  EXPECT_EQ(Call("layer_tilemap_get_colmask", {first}), sprite_ref(precise));
  EXPECT_EQ(Call("layer_tilemap_get_colmask", {I(IdOf(first))}), I(-1));
  // A struct holding the handle as its internal value converts like the handle.
  QXObjectBase* holder = NewPlainObject();
  holder->SetInternalValue(first);
  EXPECT_EQ(Call("layer_tilemap_get_colmask", {MakeObjectValue(holder)}), sprite_ref(precise));

  Call("layer_tilemap_destroy", {first});
  EXPECT_EQ(Call("layer_tilemap_exists", {I(1), first}), B(false));
  EXPECT_EQ(Int("tilemap_get_width", {first}), -1);
  // With the first map gone, the second is the one found.
  EXPECT_EQ(Call("layer_tilemap_get_id", {I(1)}), second);
  Call("layer_tilemap_destroy", {I(IdOf(second))});
  EXPECT_EQ(Call("layer_tilemap_get_id", {I(1)}), I(-1));
  Call("layer_tilemap_destroy", {I(IdOf(second))});  // gone already: nothing
}

TEST_F(TilemapBuiltinsTest, TilesetsDescribeTheirGridPageAndAnimation) {
  CBackgroundZT* tileset = Tileset();
  // No page entry: the fallbacks.
  EXPECT_EQ(Int("tileset_get_texture", {I(0)}), -1);
  std::string text;
  AppendDisplayText(text, Call("tileset_get_uvs", {I(0)}));
  EXPECT_EQ(text, "[ 0,0,1,1,0,0,1,1 ]");

  // A 64 x 64 region at (32, 0) of a 256 x 256 page, untrimmed.
  TextureSlot slot;
  slot.SetSize(256, 256);
  // Places a page of 256 by 256 under id 77, so that the coordinates below have a page size to be
  // divided by.
  TextureTable_Insert(77, slot, std::make_unique<Texture>());
  // The entry is laid out by hand: ten 16-bit fields take bytes 0 to 19, and the 32-bit page id
  // follows at byte 20. It is a local, and the tileset keeps a pointer to it.
  std::array<uint8_t, 24> entry{};
  const int16_t fields[10] = {32, 0, 64, 64, 0, 0, 64, 64, 64, 64};
  std::memcpy(entry.data(), fields, sizeof fields);
  const int32_t page = 77;
  std::memcpy(entry.data() + 20, &page, 4);
  tileset->frames = {entry.data()};
  QXArray* uvs = ValueAsArray(Call("tileset_get_uvs", {I(0)}));
  ASSERT_NE(uvs, nullptr);
  // Left is 32 / 256 = 0.125, right 96 / 256 = 0.375 and bottom 64 / 256 = 0.25. The last four
  // values are 0, 0, 1, 1 because nothing is trimmed.
  const double want[8] = {0.125, 0, 0.375, 0.25, 0, 0, 1, 1};
  for (uint64_t i = 0; i < 8; ++i) EXPECT_EQ(ValueToReal(uvs->GetElement(i)), want[i]) << i;
  EXPECT_EQ(Int("tileset_get_texture", {I(0)}), 77);
  EXPECT_EQ(ValueToString(Call("tileset_get_name", {I(0)}))->text(), "ts_test");

  text.clear();
  // Just tile 1 appears under frames, since the other tiles repeat one frame. The frame length of
  // 100000 is reported as 100 milliseconds.
  AppendDisplayText(text, Call("tileset_get_info", {I(0)}));
  EXPECT_EQ(text,
            "{ width : 64, height : 64, texture : 77, tile_width : 16, tile_height : 16, "
            "tile_horizontal_separator : 0, tile_vertical_separator : 0, tile_border_x : 0, tile_border_y : 0, "
            "tile_columns : 4, tile_count : 4, frame_count : 3, frame_length_ms : 100, "
            "frames : { 1 : [ 1,2,3 ] }, sprite_index : -1 }");

  // The frames walk stops at the table's end and needs frames per tile.
  tileset->framesPerTile = 0;
  text.clear();
  AppendDisplayText(text, ValueAsObject(Call("tileset_get_info", {I(0)}))->GetOwnValue(InternName("frames")));
  EXPECT_EQ(text, "{  }");

  // An index that names no tileset gives null here, while the three getters below throw.
  EXPECT_EQ(Call("tileset_get_info", {I(5)}), kNullValue);
  for (const char* builtin : {"tileset_get_texture", "tileset_get_uvs", "tileset_get_name"}) {
    SCOPED_TRACE(builtin);
    // Cuts the 12 characters of "tileset_get_" off the name, leaving "texture", "uvs" or "name"
    // for the message.
    EXPECT_EQ(Thrown(builtin, {I(5)}), "Trying to get " + std::string(builtin).substr(12) + " from non-existing background");
  }
}

// The same room on the recording device: the depth of the quads single tiles and whole maps are drawn with.
class TileDrawingBuiltinsTest : public TilemapBuiltinsTest {
 protected:
  // The device is started in the constructor, before SetUp enters a room.
  TileDrawingBuiltinsTest() { testing_gfx::StartFakeHeadlessDevice(fake_); }
  void SetUp() override {
    TilemapBuiltinsTest::SetUp();
    // The tileset's image: the whole 64 x 64 page, untrimmed.
    const int32_t page = TextureFactory::CreateTarget(64, 64, true, 0, kTextureFormatRGBA8, -1);
    const int16_t fields[10] = {0, 0, 64, 64, 0, 0, 64, 64, 64, 64};
    std::memcpy(entry_.data(), fields, sizeof fields);
    std::memcpy(entry_.data() + 20, &page, 4);
    // The tileset points at the fixture's entry, a member, so it stays valid through the whole
    // test body.
    Tileset()->frames = {entry_.data()};
    // Maps are culled to the room's draw rectangle.
    CRoomRuntime* runtime = GetCurrentRoomRuntime();
    ASSERT_NE(runtime, nullptr);
    const float area[4] = {0, 0, 640, 480};
    std::copy(area, area + 4, runtime->draw_area);
  }
  void TearDown() override {
    // The flag is shared state outside the fixture, so a test that stops early must not leave it
    // on.
    Layers().forced_draw_depth = false;
    TilemapBuiltinsTest::TearDown();
  }
  // The z of every vertex the frame's draws sent to the device, in order.
  std::vector<float> DrawnDepths(const std::function<void()>& draw) {
    // Closes the running frame and opens a new one, so that draws still pending do not count as
    // the caller's.
    Render_EndFrame();
    Render_BeginNextFrame(false);
    const size_t first = fake_.calls.size();
    draw();
    SkipNextBackBufferPresent();
    // Drawing calls are batched: the batch is flushed first and the device is ticked after it, and
    // the recorded calls are read once both are done.
    Render_RenderDrawData(false);
    Render_DeviceTick();
    std::vector<float> depths;
    unsigned long long handle = 0, offset = 0, size = 0, h = 0, o = 0, n = 0;
    unsigned slot = 0, count = 0;
    // Starts at the first recorded call and not at the mark, because a vertex buffer bound earlier
    // may still be in use. Draws before the mark are skipped.
    for (size_t i = 0; i < fake_.calls.size(); ++i) {
      const char* call = fake_.calls[i].c_str();
      if (std::sscanf(call, "SetVertexBuffer %u %llx %llu %llu", &slot, &h, &o, &n) == 4 && slot == 0) {
        handle = h, offset = o, size = n;
      } else if (i >= first && std::sscanf(call, "Draw %u", &count) == 1) {
        // The number of vertices comes from the size of the bound range, not from the count in the
        // draw call, which is parsed just to recognise the line.
        std::vector<DefaultVertex> vertices(size / sizeof(DefaultVertex));
        std::memcpy(vertices.data(), fake_.Bytes(handle).data() + offset, size);
        for (const DefaultVertex& v : vertices) depths.push_back(v.z);
      }
    }
    return depths;
  }

  // Declared first, so it exists before the constructor body hands it to the device and outlives
  // the members below it.
  testing_gfx::FakeWebGpu fake_;
  RuntimeScope scope_;
  std::array<uint8_t, 24> entry_{};
};

TEST_F(TileDrawingBuiltinsTest, SingleTilesDrawAtTheCallersDepthUnlessADepthIsForced) {
  CObjectZT* object = Object("obj_drawer");
  CInstance* instance = room_.Create(object);
  instance->depth = 50;
  const auto draw_tile = [&](ztval self) {
    return DrawnDepths([&] { CallBuiltin(self, "draw_tile", {I(0), I(1), I(0), R(0), R(0)}); });
  };
  // A tile is two triangles, so six vertices, each at the instance's depth of 50.
  EXPECT_EQ(draw_tile(instance->GetScriptValue()), std::vector<float>(6, 50.0f));
  // The global object is no instance and has no depth, so the current draw depth of -30 applies.
  SetDrawDepth(-30);
  EXPECT_EQ(draw_tile(MakeObjectValue(GetGlobalObject())), std::vector<float>(6, -30.0f));
  // Forced depths are held inside the device's depth range as well.
  Layers().forced_draw_depth = true;
  // Beyond the range on purpose: 20000 is drawn at 16000, and the instance's 50 is ignored.
  Layers().forced_depth = 20000;
  EXPECT_EQ(draw_tile(instance->GetScriptValue()), std::vector<float>(6, 16000.0f));

  // A whole map uses the current draw depth, never the caller's.
  Layers().forced_draw_depth = false;
  const ztval map = Create(0, 0, 2, 1);
  // Fills both cells, since the expected twelve vertices are six for each tile.
  Call("tilemap_clear", {map, I(1)});
  EXPECT_EQ(DrawnDepths([&] { CallBuiltin(instance->GetScriptValue(), "draw_tilemap", {map, R(0), R(0)}); }),
            std::vector<float>(12, -30.0f));

  // Refusals are level-5 lines; nothing is drawn.
  Lines().lines.clear();
  EXPECT_TRUE(DrawnDepths([&] {
                Call("draw_tile", {I(3), I(1), I(0), R(0), R(0)});
                // The word has all three transform bits set, but its index is 4 in a set of 4
                // tiles, one past the last.
                Call("draw_tile", {I(0), I(0x70000004), I(0), R(0), R(0)});
                Call("draw_tilemap", {I(12345), R(0), R(0)});
              }).empty());
  EXPECT_EQ(Lines().lines, (std::vector<std::string>{"draw_tile() - couldn't find specified tilemap\n",
                                                      "draw_tile() - tile index outside tile set count\n",
                                                      "draw_tilemap() - couldn't find specified tilemap\n"}));
}

}  // namespace
}  // namespace zt
