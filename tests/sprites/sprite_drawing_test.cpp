// The drawing forms of sprites and the frustum test, read back from what the recording device was sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gfx/render_state.h"
#include "gfx/texture_table.h"
#include "images/image_test_support.h"
#include "sprite_test_support.h"
#include "sprites/sprites.h"

namespace zt {
namespace {

using testing::RecordedDraw;

using testing::Entry;

// Draws sprites inside Record, which returns the vertices the device was sent, and checks
// positions, colours and counts against figures worked out by hand. Quads boils the vertices down
// to one rectangle per quad, VertexCount adds them up, and LinesStartingWith empties the log for
// tests that expect messages. The draws depend on shared state such as the room's visible area,
// the view, the matrices and the culling switch, so a test sets what it needs before it records
// and the order of its steps matters. The last test draws nothing and reads the sprite map of the
// texture groups.
class SpriteDrawTest : public testing::SpriteBatchTest {};

// Every quad's (left, top, right, bottom) over the draws of one frame.
struct Rect {
  float left, top, right, bottom;
  // Equality is exact, so expected corners must be values a float holds without rounding.
  bool operator==(const Rect&) const = default;
};
std::vector<Rect> Quads(const std::vector<RecordedDraw>& draws) {
  std::vector<Rect> out;
  for (const RecordedDraw& d : draws) {
    // A quad is six vertices, two triangles; an incomplete group at the end is left out.
    for (size_t i = 0; i + 6 <= d.vertices.size(); i += 6) {
      // Starts inside out so that the first vertex replaces all four sides. Taking extremes also
      // gives mirrored quads a left below their right.
      Rect r{INFINITY, INFINITY, -INFINITY, -INFINITY};
      for (size_t k = i; k < i + 6; ++k) {
        r.left = std::min(r.left, d.vertices[k].x), r.right = std::max(r.right, d.vertices[k].x);
        r.top = std::min(r.top, d.vertices[k].y), r.bottom = std::max(r.bottom, d.vertices[k].y);
      }
      out.push_back(r);
    }
  }
  return out;
}

size_t VertexCount(const std::vector<RecordedDraw>& draws) {
  size_t n = 0;
  for (const RecordedDraw& d : draws) n += d.vertices.size();
  return n;
}

// Takes the whole log, so lines that do not match are lost too and the next call sees only what
// was logged since. An empty prefix matches every line, which makes a bare call a way to clear the
// log.
std::vector<std::string> LinesStartingWith(const std::string& prefix) {
  std::vector<std::string> lines;
  for (std::string& line : test::LogCapture::Get().Take()) {
    if (line.rfind(prefix, 0) == 0) lines.push_back(std::move(line));
  }
  return lines;
}

TEST_F(SpriteDrawTest, PartsStartAtTheCropAndStretchesIgnoreTheOrigin) {
  // A 20 x 20 frame whose crop is 10 x 20 at x offset 5, stored at (0, 0) of its page.
  CSpriteZT& part = AddSprite("part", 20, 20, {Entry(0, 0, 10, 20, 5, 0, 10, 20, 20, 20)});
  // The part asks for the whole frame, but only the crop has pixels: left is 100 + 5 * 2 = 110,
  // right is 110 + 10 * 2 = 130, and the height stays 20.
  const auto drawn = Quads(Record([&] { part.DrawPart(0, 0, 0, 20, 20, 100, 50, 2, 1, 0xFFFFFF, 1); }));
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0], (Rect{110, 50, 130, 70})) << "10 pixels from x + 5 * xscale";
  // A part wholly right of the crop draws nothing.
  EXPECT_TRUE(Record([&] { part.DrawPart(0, 16, 0, 4, 4, 100, 50, 1, 1, 0xFFFFFF, 1); }).empty());

  CSpriteZT& square = AddSprite("square", 32, 32, {Entry(0, 0, 32, 32, 0, 0, 32, 32, 32, 32)});
  square.xOrig = square.yOrig = 16;
  // The scale works out as 2 by 1, so an origin of 16 that was applied would move the corner to
  // (168, 84).
  const auto stretched = Quads(Record([&] { square.DrawStretched(0, 200, 100, 64, 32, 0xFFFFFF, 1); }));
  ASSERT_EQ(stretched.size(), 1u);
  EXPECT_EQ(stretched[0], (Rect{200, 100, 264, 132}));
  EXPECT_EQ(square.xOrig, 16) << "the origin is put back";
}

TEST_F(SpriteDrawTest, TilesCoverTheVisibleArea) {
  CSpriteZT& tile = AddSprite("tile", 32, 32, {Entry(0, 0, 28, 30, 2, 1, 28, 30, 32, 32)});
  EXPECT_TRUE(Record([&] { tile.DrawTiled(0, 0, 0, 1, 1, true, true, 0xFFFFFF, 1); }).empty()) << "no room";
  SetRoomVisibleArea(0, 0, 640, 32);
  const auto row = Quads(Record([&] { tile.DrawTiled(0, 5, 0, 1, 1, true, false, 0xFFFFFF, 1); }));
  // The 640 / 32 = 20 columns that fit, plus three; the last starts at -27 + 22 * 32 = 677, past
  // the right edge.
  ASSERT_EQ(row.size(), 23u);
  // fmod(5, 32) - 32 puts the first column at -27; each tile sits at its frame's crop offset.
  EXPECT_EQ(row[0], (Rect{-25, 1, 3, 31}));
  // Columns step by the full frame width of 32, not by the 28 pixels of the crop.
  EXPECT_EQ(row[22].left, -25 + 22 * 32);
  const auto one = Quads(Record([&] { tile.DrawTiled(0, 100, 60, 2, 3, false, false, 0xFFFFFF, 1); }));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0], (Rect{104, 63, 160, 153})) << "one tile at (x + x offset * xscale, y + y offset * yscale)";
  // Negative scales step by the absolute size and mirror each tile about its anchor.
  const auto mirrored = Quads(Record([&] { tile.DrawTiled(0, 100, 60, -1, 1, false, false, 0xFFFFFF, 1); }));
  ASSERT_EQ(mirrored.size(), 1u);
  // At scale -1 the crop offset runs leftwards: the right edge is 100 - 2 = 98 and the left edge
  // 98 - 28 = 70.
  EXPECT_EQ(mirrored[0], (Rect{70, 61, 98, 91}));
}

TEST_F(SpriteDrawTest, HostileTilingsAndPositionsDrawNothing) {
  CSpriteZT& tile = AddSprite("tile", 32, 32, {Entry(0, 0, 32, 32, 0, 0, 32, 32, 32, 32)});
  // Has page pixels but a frame size of 0 x 0, so its tiles would have a step of zero.
  CSpriteZT& flat = AddSprite("flat", 0, 0, {Entry(0, 0, 32, 32, 0, 0, 32, 32, 0, 0)});
  SetRoomVisibleArea(0, 0, 640, 480);
  // Clears the log so that the count below covers only these draws.
  LinesStartingWith("");
  const auto draws = Record([&] {
    tile.DrawTiled(0, 0, 0, 0, 1, true, true, 0xFFFFFF, 1);
    tile.DrawTiled(0, 0, 0, 1, NAN, true, true, 0xFFFFFF, 1);
    tile.DrawTiled(0, NAN, 0, 1, 1, true, true, 0xFFFFFF, 1);
    tile.DrawTiled(0, 0, INFINITY, 1, 1, true, true, 0xFFFFFF, 1);
    tile.DrawTiled(NAN, 0, 0, INFINITY, 1, true, true, 0xFFFFFF, 1);
    flat.DrawTiled(0, 0, 0, 1, 1, true, true, 0xFFFFFF, 1);
    // Finite but tiny: a step of 32 * 0.0001 = 0.0032 pixels means about 200000 columns by 150000
    // rows, far over the limit.
    tile.DrawTiled(0, 0, 0, 0.0001f, 0.0001f, true, true, 0xFFFFFF, 1);
    tile.DrawExt(0, NAN, 10, 1, 1, 0, 0xFFFFFF, 1);
    tile.DrawSimple(10, INFINITY, 0);
    tile.DrawPart(0, 0, 0, 8, 8, NAN, 0, 1, 1, 0xFFFFFF, 1);
    tile.DrawGeneral(0, 0, 0, 8, 8, 0, -INFINITY, 1, 1, 0, 0, 0, 0, 0, 1);
    // One bad coordinate among the four corners is enough to drop the quad.
    tile.DrawPos(0, 0, 0, NAN, 0, 1, 1, 0, 1, 0xFFFFFF, 1);
    tile.DrawStretched(0, NAN, 0, 10, 10, 0xFFFFFF, 1);
  });
  EXPECT_TRUE(draws.empty());
  const auto lines = LinesStartingWith("DrawTiled: ");
  ASSERT_EQ(lines.size(), 1u) << "one line for the 0.0001-scale tiling";
  EXPECT_NE(lines[0].find(" tiles of sprite tile over the area, more than the 1048576 drawn at once\n"), std::string::npos)
      << lines[0];
}

TEST_F(SpriteDrawTest, FrameChoiceSequenceRuleAndMissingPages) {
  std::vector<std::array<uint8_t, 24>> frames;
  // The frames lie side by side on the page at x 0, 16, 32 and 48, so the u of a drawn vertex
  // tells which one was used.
  for (int16_t k = 0; k < 4; ++k) frames.push_back(Entry(static_cast<int16_t>(k * 16), 0, 16, 16, 0, 0, 16, 16, 16, 16));
  CSpriteZT& strip = AddSprite("strip", 16, 16, frames);
  const auto last = Record([&] { strip.DrawExt(-1, 0, 0, 1, 1, 0, 0xFFFFFF, 1); });
  ASSERT_EQ(VertexCount(last), 6u);
  EXPECT_EQ(last[0].vertices[0].u, 48.0f / 256) << "frame -1 of 4 is frame 3";
  EXPECT_EQ(Quads(Record([&] { strip.DrawStretched(-1, 0, 0, 8, 8, 0xFFFFFF, 1); })).size(), 1u);

  // Driven by a live sequence: the negative frame of the stretched, general and corner forms draws nothing.
  strip.sequenceId = 3;
  // The rule asks this hook whether the sprite's sequenceId is live, so here 3 is and any other id
  // is not.
  GetSpriteDrawHooks().sequence_is_live = [](int32_t id) { return id == 3; };
  EXPECT_TRUE(Record([&] {
    strip.DrawStretched(-1, 0, 0, 8, 8, 0xFFFFFF, 1);
    strip.DrawGeneral(-1, 0, 0, 16, 16, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1);
    strip.DrawPos(-1, 0, 0, 16, 0, 16, 16, 0, 16, 0xFFFFFF, 1);
  }).empty());
  // The rule concerns negative frames only; frame 2 still draws while the sequence is live.
  EXPECT_EQ(Quads(Record([&] { strip.DrawStretched(2, 0, 0, 8, 8, 0xFFFFFF, 1); })).size(), 1u);
  strip.sequenceId = 4;  // names no live sequence
  EXPECT_EQ(Quads(Record([&] { strip.DrawStretched(-1, 0, 0, 8, 8, 0xFFFFFF, 1); })).size(), 1u);

  CSpriteZT& holes = AddSprite("spr", 16, 16, {Entry(0, 0, 16, 16, 0, 0, 16, 16, 16, 16)});
  holes.frameCount = 2;  // frame 1 has no entry
  LinesStartingWith("");
  const auto none = Record([&] {
    holes.DrawExt(1, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    holes.DrawExt(1, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    holes.DrawGeneral(1, 0, 0, 4, 4, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1);
  });
  EXPECT_TRUE(none.empty());
  // Repeats are not merged: three failed draws leave three lines.
  EXPECT_EQ(LinesStartingWith("Error: Texture page").size(), 3u);
  holes.DrawExt(1, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
  EXPECT_EQ(LinesStartingWith("Error: Texture page"),
            std::vector<std::string>{"Error: Texture page for spr is not loaded\n"});
}

TEST_F(SpriteDrawTest, ColoursAlphaAndCorners) {
  CSpriteZT& square = AddSprite("square", 16, 16, {Entry(0, 0, 16, 16, 0, 0, 16, 16, 16, 16)});
  // A red draw colour that must not show up in DrawSimple's vertices, while the alpha must.
  SetDrawColour(0x0000FF);
  SetDrawAlpha(0.5f);
  const auto simple = Record([&] { square.DrawSimple(10, 10, 0); });
  ASSERT_EQ(VertexCount(simple), 6u);
  // Alpha sits in the top byte and is truncated: 0.5 * 255 = 127.5 gives 0x7F. The part below
  // likewise turns 63.75 into 0x3F, where rounding would give 0x40.
  EXPECT_EQ(simple[0].vertices[0].colour, 0x7FFFFFFFu) << "white with the draw alpha";
  const auto part = Record([&] { square.DrawPart(0, 0, 0, 8, 8, 0, 0, 1, 1, 0x00FF00, 0.25f); });
  ASSERT_EQ(VertexCount(part), 6u);
  EXPECT_EQ(part[0].vertices[0].colour, 0x3F00FF00u) << "its own colour and alpha";
  const auto general = Record([&] {
    square.DrawGeneral(0, 0, 0, 16, 16, 100, 100, 1, 1, 0, 0xFFFFFF, 0xFFFFFF, 0x0000FF, 0xFF0000, 1);
  });
  ASSERT_EQ(VertexCount(general), 6u);
  // The third colour argument comes out at vertex 4 and the fourth at vertex 2 of the six.
  const auto& v = general[0].vertices;
  EXPECT_EQ(v[4].colour, 0xFF0000FFu) << "bottom-left red";
  EXPECT_EQ(v[2].colour, 0xFFFF0000u) << "bottom-right blue";
}

TEST_F(SpriteDrawTest, SpritesWithoutPageEntriesDrawTheirOwnTextures) {
  const int32_t own = TextureFactory::CreateTarget(8, 4, true, 0, kTextureFormatRGBA8, -1);
  CSpriteZT& made = AddSprite("made", 8, 4, {});
  made.frameCount = 1;
  made.ownedTextures = {own};
  // Tells the forms apart: DrawExt and DrawSimple at x 10 start at 10 - 4 = 6, while the part at
  // 30 and the tiles from -8 ignore the origin.
  made.xOrig = 4;
  SetRoomVisibleArea(0, 0, 16, 4);
  const auto draws = Quads(Record([&] {
    made.DrawExt(0, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
    made.DrawSimple(10, 20, 0);
    made.DrawGeneral(0, 0, 0, 8, 4, 30, 30, 1, 1, 0, 0, 0, 0, 0, 1);
    made.DrawTiled(0, 0, 0, 1, 1, true, false, 0xFFFFFF, 1);
  }));
  // The tiles follow the same count as before: 16 / 8 = 2 that fit, plus three.
  ASSERT_EQ(draws.size(), 8u) << "three forms and five tiles over 16 pixels from -8";
  EXPECT_EQ(draws[0], (Rect{6, 10, 14, 14}));
  EXPECT_EQ(draws[1], (Rect{6, 20, 14, 24}));
  EXPECT_EQ(draws[2], (Rect{30, 30, 38, 34}));
  EXPECT_EQ(draws[3], (Rect{-8, 0, 0, 4}));
  // The corner form has no fallback.
  EXPECT_TRUE(Record([&] { made.DrawPos(0, 0, 0, 8, 0, 8, 4, 0, 4, 0xFFFFFF, 1); }).empty());
}

// ---- Culling

TEST_F(SpriteDrawTest, CullingUsesTheScaledRadiusAndTheWorldTransform) {
  CSpriteZT& ball = AddSprite("ball", 14, 14, {Entry(0, 0, 14, 14, 0, 0, 14, 14, 14, 14)});
  ball.xOrig = ball.yOrig = 7;
  ball.cullRadius = 10;
  SetOrthoView(0, 0, 640, 480, 0);
  // Scale 2 makes the radius 20, which reaches from -15 to 5 and so into the view. With radius 10
  // the two draws below end at -5 and are culled.
  EXPECT_EQ(VertexCount(Record([&] { ball.DrawExt(0, -15, 100, 2, 1, 0, 0xFFFFFF, 1); })), 6u);
  EXPECT_TRUE(Record([&] { ball.DrawSimple(-15, 100, 0); }).empty());
  EXPECT_TRUE(Record([&] { ball.DrawExt(0, -15, 100, 1, -1, 0, 0xFFFFFF, 1); }).empty());
  // With the switch off nothing is culled.
  SetSpriteCull(false);
  EXPECT_EQ(VertexCount(Record([&] { ball.DrawSimple(-15, 100, 0); })), 6u);
  SetSpriteCull(true);
  // A part's sphere is centred on the turned part.
  EXPECT_TRUE(Record([&] { ball.DrawGeneral(0, 0, 0, 14, 14, -3, 100, 1, 1, 180, 0, 0, 0, 0, 1); }).empty());
  EXPECT_EQ(VertexCount(Record([&] { ball.DrawGeneral(0, 0, 0, 14, 14, -3, 100, 1, 1, 0, 0, 0, 0, 0, 1); })), 6u);

  // Nine-slice sprites are not culled by DrawExt.
  auto* settings = new CNineSliceData;
  settings->enabled = true;
  ball.SetNineSlice(settings);
  // Nine slices of six vertices each, drawn although x -500 is far outside the view.
  EXPECT_EQ(VertexCount(Record([&] { ball.DrawExt(0, -500, 100, 1, 1, 0, 0xFFFFFF, 1); })), 54u);
}

TEST_F(SpriteDrawTest, SpheresAgainstTheViewFrustum) {
  SetOrthoView(0, 0, 640, 480, 0);
  struct Case {
    float x, radius;
    bool visible;
  };
  const Case cases[] = {{-100, 99, false}, {-100, 101, true}, {740, 99, false}, {320, 0, true}};
  for (const Case& c : cases) {
    // The sum labels a failing case; it differs for all four.
    SCOPED_TRACE(c.x + c.radius);
    EXPECT_EQ(IsSphereInView(c.x, 240, 0, c.radius), c.visible);
  }
  // The world transform moves the centre and scales the radius by its longest axis: -50 lands at -100.
  Matrix44 world;
  // Starts as the identity, so only x is doubled: radius 49.5 becomes 99 and stops at -1, while
  // 50.5 becomes 101 and reaches 1.
  world.m[0] = 2;
  SetMatrix(kMatrixWorld, &world);
  EXPECT_FALSE(IsSphereInView(-50, 240, 0, 49.5f));
  EXPECT_TRUE(IsSphereInView(-50, 240, 0, 50.5f));
  // A view change is picked up by the next test.
  SetOrthoView(-200, 0, 640, 480, 0);
  // With the previous view this sphere would still be outside, so a pass shows that the frustum
  // was worked out again.
  EXPECT_TRUE(IsSphereInView(-50, 240, 0, 1));

  // Identity transforms: the clip volume itself, whose planes are exact. Touching counts as inside.
  const Matrix44 identity;
  SetMatrices(&identity, &identity, &identity);
  // The left plane is at x -1: -3 + 2 touches it, and -3 + 1.9 = -1.1 does not.
  EXPECT_TRUE(IsSphereInView(-3, 0, 0, 2));
  EXPECT_FALSE(IsSphereInView(-3, 0, 0, 1.9f));
  // A degenerate projection leaves no plane that rejects.
  Matrix44 zero;
  // Every plane taken from a zero matrix has a zero normal and distance, so no point counts as
  // behind it.
  zero.m.fill(0);
  SetMatrix(kMatrixProjection, &zero);
  EXPECT_TRUE(IsSphereInView(1e9f, -1e9f, 5, 0));
}

// ---- Texture groups

TEST_F(SpriteDrawTest, TextureGroupListsFollowTheGroupTable) {
  CSpriteZT& a = AddSprite("hero", 4, 4, {});
  CSpriteZT& b = AddSprite("wall", 4, 4, {});
  int32_t first = -1, second = -1;
  TextureGroupInfo* g = TextureGroup_Alloc(&first);
  g->name = "level";
  // Order and duplicates must survive, a name without a sprite is skipped, and the font list adds
  // nothing even though it names a sprite.
  g->asset_lists = {{"sprite", {"wall", "hero", "nothing", "wall"}}, {"font", {"wall"}}};
  TextureGroup_Alloc(&second)->name = "empty";
  BuildTextureGroupSpriteMap();
  const TextureGroupSpriteMap& map = GetTextureGroupSpriteMap();
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map.at("level"), (std::vector<CSpriteZT*>{&b, &a, &b}));
  EXPECT_TRUE(map.at("empty").empty());
  TextureGroup_Delete(second);
  // Deleting a group changes the map only at the next build. The reference taken above is read
  // again, so the build must refill the same map object.
  BuildTextureGroupSpriteMap();
  EXPECT_EQ(map.count("empty"), 0u);
}

}  // namespace
}  // namespace zt
