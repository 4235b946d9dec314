// Nine-slice grids read back from the recording device, the geometry cache, and the settings' script view.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/accessors.h"
#include "core/arrays.h"
#include "core/log.h"
#include "images/image_test_support.h"
#include "sprite_test_support.h"

namespace zt {
namespace {

using testing::Entry;
using testing::RecordedDraw;

// Tests draw through this fixture and compare the recorded vertices. The settings stay reachable
// through settings_, so a test can change a field after the sprite has them; such a direct write
// does not mark the geometry cache dirty.
class NineSliceTest : public testing::SpriteBatchTest {
 protected:
  // A 32 x 32 sprite with the given frame entry, slices of 8, nine-slice on.
  CSpriteZT& Sliced(const std::array<uint8_t, 24>& entry = Entry(0, 0, 32, 32, 0, 0, 32, 32, 32, 32)) {
    // Each call adds a new sprite with its own settings and points settings_ at them, so in a loop
    // it refers to the latest sprite's.
    CSpriteZT& sprite = AddSprite("panel", 32, 32, {entry});
    settings_ = new CNineSliceData;
    settings_->left = settings_->top = settings_->right = settings_->bottom = 8;
    settings_->enabled = true;
    sprite.SetNineSlice(settings_);
    return sprite;
  }

  // Joins the vertices of all recorded draws in order, so the checks do not depend on how many
  // draws the grid was split into.
  std::vector<DefaultVertex> Vertices(const std::function<void()>& draw) {
    std::vector<DefaultVertex> out;
    for (const RecordedDraw& d : Record(draw)) out.insert(out.end(), d.vertices.begin(), d.vertices.end());
    return out;
  }

  CNineSliceData* settings_ = nullptr;
};

// A grid is nine cells of two triangles, 9 * 6 = 54 vertices, row by row from the top left. Cell j
// of the top row therefore starts at vertex 6 * j.
TEST_F(NineSliceTest, StretchedColumnsAndTheirTextureColumns) {
  struct Case {
    const char* what;
    float width;
    std::array<uint8_t, 24> entry;
    float columns[4];
    float texture_columns[4];  // page pixels
  };
  // At width 64 the right slice starts at 64 - 8 = 56. At width 10 the left slice keeps its 8, the
  // right one gets the 2 that remain and the centre is empty. At width 6 the left slice takes
  // everything. In the cropped case the entry starts at sprite column 4, so texture columns are 4
  // less than sprite columns, and the right slice (24..32) has no pixels left: its cell is empty
  // at 56.
  const Case cases[] = {
      {"wider than the slices", 64, Entry(0, 0, 32, 32, 0, 0, 32, 32, 32, 32), {0, 8, 56, 64}, {0, 8, 24, 32}},
      {"narrower than both slices", 10, Entry(0, 0, 32, 32, 0, 0, 32, 32, 32, 32), {0, 8, 8, 10}, {0, 8, 24, 26}},
      {"narrower than the left slice", 6, Entry(0, 0, 32, 32, 0, 0, 32, 32, 32, 32), {0, 6, 6, 6}, {0, 6, 22, 22}},
      {"cropped to 4..24", 64, Entry(0, 0, 20, 32, 4, 0, 20, 32, 32, 32), {4, 8, 56, 56}, {0, 4, 20, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSpriteZT& sprite = Sliced(c.entry);
    const auto v = Vertices([&] { sprite.DrawExt(0, 100, 50, c.width / 32, 1, 0, 0x00FF00, 0.5f); });
    // An ASSERT, because the checks below index up to v[13] and would read past a shorter list.
    ASSERT_EQ(v.size(), 54u);
    // The top row's cells in order; each cell starts top-left, top-right.
    for (int j = 0; j < 3; ++j) {
      EXPECT_EQ(v[6 * j].x - 100, c.columns[j]) << j;
      // u runs from 0 to 1 over the page; times 256 it is in page pixels, the unit of
      // texture_columns.
      EXPECT_EQ(v[6 * j].u * 256, c.texture_columns[j]) << j;
    }
    // Vertex 13 is the second vertex of the third cell, its top-right corner, which gives the
    // grid's right edge.
    EXPECT_EQ(v[13].x - 100, c.columns[3]);
    EXPECT_EQ(v[13].u * 256, c.texture_columns[3]);
    // Alpha 0.5 becomes 0.5 * 255 = 127.5, cut to 0x7F in the top byte.
    EXPECT_EQ(v[0].colour, 0x7F00FF00u);
  }
}

TEST_F(NineSliceTest, MirroringOriginAndAngle) {
  CSpriteZT& sprite = Sliced();
  // One negative size mirrors about (x, y) and starts each cell bottom-left to keep the winding.
  const auto mirrored = Vertices([&] { sprite.DrawExt(0, 100, 50, -2, 1, 0, 0xFFFFFF, 1); });
  // The grid is 64 wide and runs left from x = 100. The first vertex is the corner cell's lower
  // one at y = 50 + 8, the second lies a slice away at 100 - 8 = 92, and vertex 13 reaches the far
  // edge at 100 - 64 = 36.
  ASSERT_EQ(mirrored.size(), 54u);
  EXPECT_EQ(mirrored[0].x, 100);
  EXPECT_EQ(mirrored[0].y, 58);
  EXPECT_EQ(mirrored[1].x, 92);
  EXPECT_EQ(mirrored[1].y, 50);
  EXPECT_EQ(mirrored[13].x, 36);
  const auto both = Vertices([&] { sprite.DrawExt(0, 100, 50, -2, -1, 0, 0xFFFFFF, 1); });
  EXPECT_EQ(both[0].y, 50) << "two negative sizes keep the plain order";
  EXPECT_EQ(both[2].y, 42);

  // The origin scales with the drawn size; any angle but exactly 0 turns the grid about (x, y).
  sprite.xOrig = 16;
  // The origin of 16 doubles to 32 with the scale, so the left edge is at 100 - 32 = 68.
  const auto placed = Vertices([&] { sprite.DrawExt(0, 100, 50, 2, 1, 0, 0xFFFFFF, 1); });
  EXPECT_EQ(placed[0].x, 68);
  // The top-left corner lies 32 to the left of (100, 50); a quarter turn puts it 32 below, at
  // (100, 82). The comparison allows a small error for the sine and cosine.
  const auto turned = Vertices([&] { sprite.DrawExt(0, 100, 50, 2, 1, 90, 0xFFFFFF, 1); });
  EXPECT_NEAR(turned[0].x, 100, 1e-4);
  EXPECT_NEAR(turned[0].y, 82, 1e-4);
  // Vertex 1 is 24 left of the origin, so 0.001 degrees moves it by about 0.0004, still visible in
  // a float near 50. Treating small angles as 0 would fail here.
  const auto nudged = Vertices([&] { sprite.DrawExt(0, 100, 50, 2, 1, 0.001f, 0xFFFFFF, 1); });
  EXPECT_NE(nudged[1].y, 50.0f);

  // No slices at all: still nine cells, eight of them empty.
  settings_->left = settings_->top = settings_->right = settings_->bottom = 0;
  EXPECT_EQ(Vertices([&] { sprite.DrawSimple(10, 10, 0); }).size(), 54u);
}

// The quads of the centre cell of a 66 x 32 draw at (0, 0): 50 wide over a 16-pixel source.
struct Tile {
  // x positions as drawn, and u in page pixels; a mirrored tile has u_left greater than u_right.
  float left, right, u_left, u_right;
  // Exact float equality works here because the expected values are whole numbers and the scale 66
  // / 32 has an exact binary form.
  bool operator==(const Tile&) const = default;
};
// Picks the centre cell's quads by position: rows 8..24 exclude the top and bottom cells, and x
// within 8..58 excludes the left cell (starts at 0) and the right one (ends at 66). A hidden
// centre gives an empty list.
std::vector<Tile> CentreTiles(const std::vector<DefaultVertex>& v) {
  std::vector<Tile> tiles;
  for (size_t i = 0; i + 6 <= v.size(); i += 6) {
    // Plain order: top-left, top-right, bottom-left ...
    if (v[i].y == 8 && v[i + 2].y == 24 && v[i].x >= 8 && v[i + 1].x <= 58) {
      tiles.push_back({v[i].x, v[i + 1].x, v[i].u * 256, v[i + 1].u * 256});
    }
  }
  return tiles;
}

TEST_F(NineSliceTest, TiledCentreModes) {
  CSpriteZT& sprite = Sliced();
  struct Case {
    int32_t mode;
    std::vector<Tile> tiles;
  };
  // 50 pixels over a 16-pixel source are three whole tiles and one of 2 pixels, which shows source
  // columns 8..10. Mirroring flips every second tile, so the fourth runs from 24 down to 22. Blank
  // draws one tile at its own size and leaves the rest empty; hide draws nothing.
  const Case cases[] = {
      {kNineSliceRepeat, {{8, 24, 8, 24}, {24, 40, 8, 24}, {40, 56, 8, 24}, {56, 58, 8, 10}}},
      {kNineSliceMirror, {{8, 24, 8, 24}, {24, 40, 24, 8}, {40, 56, 8, 24}, {56, 58, 24, 22}}},
      {kNineSliceBlank, {{8, 24, 8, 24}}},
      {kNineSliceHide, {}},
      {kNineSliceStretch + 7, {{8, 58, 8, 24}}},  // a mode stored past the range stretches
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    settings_->tileMode[kNineSliceCentre] = c.mode;
    // The mode was written directly, so without this mark the next draw would reuse the geometry
    // of the case before.
    settings_->cache.dirty = true;
    const auto v = Vertices([&] { sprite.DrawExt(0, 0, 0, 66.0f / 32, 1, 0, 0xFFFFFF, 1); });
    EXPECT_EQ(CentreTiles(v), c.tiles);
    EXPECT_EQ(v.size(), 6 * (8 + c.tiles.size())) << "the eight other cells stretch";
  }
}

// The tiled top edge can take more than one quad, so the vertex count is not fixed at 54 and can
// show whether the grid was built again.
TEST_F(NineSliceTest, TheCacheIsReusedUntilSizeFrameOrSettingsChange) {
  CSpriteZT& sprite = Sliced();
  settings_->tileMode[kNineSliceTop] = kNineSliceRepeat;
  const auto first = Vertices([&] { sprite.DrawExt(0, 0, 0, 2, 1, 0, 0xFFFFFF, 1); });
  // Drawing builds the cache, clears the mark and leaves exactly the drawn vertices in it.
  EXPECT_FALSE(settings_->cache.dirty);
  EXPECT_EQ(settings_->cache.count, static_cast<int32_t>(first.size()));
  // A field changed behind the settings' back is not seen until something marks them dirty.
  settings_->left = 0;
  EXPECT_EQ(Vertices([&] { sprite.DrawExt(0, 0, 0, 2, 1, 0, 0xFFFFFF, 1); }).size(), first.size());
  // Only the position differs from the first draw. It is applied when the cached grid is drawn and
  // is not part of what is cached.
  const auto moved = Vertices([&] { sprite.DrawExt(0, 10, 0, 2, 1, 0, 0xFFFFFF, 1); });
  EXPECT_EQ(moved[0].x, first[0].x + 10) << "a new position moves the cached geometry";
  settings_->cache.dirty = true;
  EXPECT_NE(Vertices([&] { sprite.DrawExt(0, 0, 0, 2, 1, 0, 0xFFFFFF, 1); }).size(), first.size());

  // Capacity counts vertices, not floats: 1 after the first vertex, 4 after the third. Positions
  // and uvs hold two floats per vertex, so the third vertex's x is positions[4] and its v is
  // uvs[5]; growing must keep the earlier values.
  NineSliceVertexCache cache;
  cache.AddVertex(1, 2, 3, 4);
  EXPECT_EQ(cache.capacity, 1);
  cache.AddVertex(1, 2, 3, 4);
  cache.AddVertex(5, 6, 7, 8);
  EXPECT_EQ(cache.capacity, 4);
  EXPECT_EQ(cache.positions[4], 5);
  EXPECT_EQ(cache.uvs[5], 8);
}

// Repeating is given up in two cases: when the cell would need too many tiles, and when the frame
// has no page entry.
TEST_F(NineSliceTest, HugeTiledCellsAndSpritesWithoutEntriesAreStretched) {
  CSpriteZT& sprite = Sliced();
  settings_->tileMode[kNineSliceCentre] = kNineSliceRepeat;
  // Empties the captured log so that the lines taken below come from this draw.
  test::LogCapture::Get().Take();
  // The draw is 32e9 wide, about 2e9 tiles of 16 pixels, far over the limit of 1048576.
  EXPECT_EQ(Vertices([&] { sprite.DrawExt(0, 0, 0, 1e9f, 1, 0, 0xFFFFFF, 1); }).size(), 54u);
  std::vector<std::string> lines;
  for (std::string& line : test::LogCapture::Get().Take()) {
    if (line.rfind("DrawNineSlice", 0) == 0) lines.push_back(line);
  }
  EXPECT_EQ(lines, std::vector<std::string>{
                       "DrawNineSlice: a cell of sprite panel needs more than 1048576 tiles: drawn stretched\n"});

  // The sprite gets no entries, so its frame count and its texture are set by hand. The shared
  // settings still ask for a repeated centre, which at 48 over 16 pixels would take three quads;
  // 54 vertices show that it was stretched.
  const int32_t own = TextureFactory::CreateTarget(32, 32, true, 0, kTextureFormatRGBA8, -1);
  CSpriteZT& made = AddSprite("made", 32, 32, {});
  made.frameCount = 1;
  made.ownedTextures = {own};
  made.SetNineSlice(settings_);
  const auto v = Vertices([&] { made.DrawExt(0, 0, 0, 2, 1, 0, 0xFFFFFF, 1); });
  ASSERT_EQ(v.size(), 54u);
  EXPECT_EQ(v[13].u, 1.0f) << "the whole texture, uncropped";
}

// ---- Script view

class NineSliceViewTest : public NineSliceTest {
 protected:
  // No sprite holds these settings, so the test takes its own reference with AddRef and gives it
  // back in TearDown before the base fixture ends.
  void SetUp() override {
    NineSliceTest::SetUp();
    settings_ = new CNineSliceData;
    settings_->AddRef();
    object_ = settings_->GetScriptObject();
  }
  void TearDown() override {
    settings_->Release();
    NineSliceTest::TearDown();
  }

  // Reads the accessor object itself from the property, so that the tests can call its getter and
  // setter with an index of their choice.
  QXIndexedAccessor* TileModes() { return ValueAsIndexedAccessor(object_->GetOwnValue(InternName("tilemode"))); }
  // The index INT32_MIN asks for the whole array. A result that is no array gives an empty list,
  // which fails the comparison instead of crashing.
  std::vector<double> Modes() {
    std::vector<double> out;
    QXArray* a = ValueAsArray(CallIndexedGetter(object_, INT32_MIN, TileModes()));
    for (uint64_t i = 0; a != nullptr && i < a->length(); ++i) out.push_back(ValueToReal(a->GetElement(i)));
    return out;
  }
  // Gives the message of a thrown exception object, the text of another thrown value, or nothing
  // if the call returned, so a missing error never equals an expected message.
  static std::optional<std::string> ThrownBy(const std::function<void()>& f) {
    try {
      f();
    } catch (const ZTScriptException&) {
      QXException* e = ValueAsQXException(GetVMErrorState().pending_thrown_value);
      return e ? e->message()->text() : GetThrownValueText();
    }
    return std::nullopt;
  }
  static ztval Array(std::vector<double> values) { return NewZTLArrayFromDoubles(values)->ToValue(); }

  QXObjectBase* object_ = nullptr;
};

TEST_F(NineSliceViewTest, FieldsReadAndWriteThroughTheAccessors) {
  EXPECT_EQ(Modes(), (std::vector<double>{0, 0, 0, 0, 0}));
  EXPECT_EQ(ValueToReal(object_->Get(InternName("left"))), 0);
  EXPECT_FALSE(ValueToBool(object_->Get(InternName("enabled"))));

  // Cleared by hand so that each write below shows by itself whether it marks the geometry.
  settings_->cache.dirty = false;
  object_->Set(InternName("enabled"), MakeBoolValue(true));
  EXPECT_TRUE(settings_->enabled);
  EXPECT_FALSE(settings_->cache.dirty) << "switching on keeps the geometry";
  // 12.9 is cut to 12, not rounded.
  object_->Set(InternName("left"), MakeRealValue(12.9));
  EXPECT_EQ(settings_->left, 12);
  EXPECT_TRUE(settings_->cache.dirty);
  EXPECT_EQ(ValueToReal(object_->Get(InternName("left"))), 12);

  // Whole arrays: out-of-range modes, negative ones included, become stretch with one verbose line each.
  log::GetDefaultLogger()->set_threshold(5);
  test::LogCapture::Get().Take();
  CallIndexedSetter(object_, INT32_MIN, Array({0, 1, 2, 3, 9}), TileModes());
  EXPECT_EQ(Modes(), (std::vector<double>{0, 1, 2, 3, 0}));
  std::vector<std::string> lines;
  for (std::string& line : test::LogCapture::Get().Take()) {
    if (line.rfind("Invalid mode", 0) == 0) lines.push_back(line);
  }
  EXPECT_EQ(lines, std::vector<std::string>{
                       "Invalid mode (9) passed to tilemode property in nineslice, defaulting to stretch mode\n"});
  // Mode 4 is the highest valid one and is kept, while -1 becomes 0, which is stretch.
  CallIndexedSetter(object_, INT32_MIN, Array({-1, 4, 4, 4, 4}), TileModes());
  EXPECT_EQ(Modes(), (std::vector<double>{0, 4, 4, 4, 4}));
  // The logger is shared by the whole program, so the usual threshold is put back for later tests.
  log::GetDefaultLogger()->set_threshold(log::Logger::kDefaultThreshold);
  CallIndexedSetter(object_, INT32_MIN, MakeRealValue(3), TileModes());
  EXPECT_EQ(Modes(), (std::vector<double>{0, 4, 4, 4, 4})) << "a number changes nothing";

  // One element: stored without a range check.
  CallIndexedSetter(object_, 2, MakeRealValue(7), TileModes());
  // The 7 reads back as written; drawing treats such a mode as stretch, as TiledCentreModes
  // checks.
  EXPECT_EQ(ValueToReal(CallIndexedGetter(object_, 2, TileModes())), 7);
}

TEST_F(NineSliceViewTest, Errors) {
  QXIndexedAccessor* modes = TileModes();
  struct Case {
    const char* what;
    std::function<void()> call;
    std::string message;
  };
  // Valid indices are 0 to 4, so 5 and -1 fall just outside. The last case takes the getter of
  // "left" and calls it on a plain object, which holds no settings to read.
  const Case cases[] = {
      {"short array", [&] { CallIndexedSetter(object_, INT32_MIN, Array({1, 1, 1, 1}), modes); },
       "Array passed to tilemode property is too small - should have 5 elements"},
      {"read past the end", [&] { CallIndexedGetter(object_, 5, modes); },
       "trying to access index 5 from an array with 5 elements"},
      {"negative write", [&] { CallIndexedSetter(object_, -1, MakeRealValue(1), modes); },
       "trying to access index -1 from an array with 5 elements"},
      {"another receiver",
       [&] {
         QXAccessor* left = ValueAsAccessor(object_->GetOwnValue(InternName("left")));
         JS_CallObject(NewPlainObject(), left->getter(), 0, nullptr);
       },
       "type error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ThrownBy(c.call), c.message);
  }
  // Each error is raised before anything is written, so a short array does not store its first
  // four modes either.
  EXPECT_EQ(Modes(), (std::vector<double>{0, 0, 0, 0, 0})) << "nothing stored";
}

}  // namespace
}  // namespace zt
