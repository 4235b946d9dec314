// Vector sprites: blocks written by make_vector_block.py from scene descriptions, read into sprites (the
// header versions, bitmaps in every encoding, gradient textures, run-length masks, damage), then drawn on the
// recording device (frames, colours, fringes, clips through the stencil, large sets, saved state).
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "draw/draw.h"
#include "fonts/text.h"
#include "gfx/render_state.h"
#include "gfx/texture_table.h"
#include "images/image_test_support.h"
#include "sprite_test_support.h"
#include "sprites/sprites.h"
#include "sprites/vector_sprite.h"

namespace zt {
namespace {

using testing::RecordedDraw;

// Turns JSON scenes into binary blocks with an external script, loads them into sprites and checks
// either the loaded data or what drawing them records. Block writes the scene, runs the script and
// reads the bytes back; Load or LoadOk then makes a table sprite from them. Loading tests look at
// the sprite's swfData, masks and textures, while drawing tests look at recorded vertices or at
// the device's call log. Anti-aliasing, the log threshold and the render state outlive a single
// draw, so tests that change the first two put them back.
class VectorSpriteTest : public testing::SpriteBatchTest {
 protected:
  // The block the generator writes for a JSON scene.
  std::vector<uint8_t> Block(const std::string& json) {
    // Named by process too: ctest runs the tests of this suite side by side, each in its own process.
    const std::string base =
        ::testing::TempDir() + "vector_" + std::to_string(::getpid()) + "_" + std::to_string(serial_++);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the script opens it.
    std::ofstream(base + ".json") << json;
    const std::string command =
        std::string(ZT_PIL_PYTHON) + " " + ZT_VECTOR_BLOCK_SCRIPT + " " + base + ".json " + base + ".bin";
    // An EXPECT, because a gtest ASSERT cannot be used in a function that returns a value. If the
    // script wrote no file, the block comes back empty and the load fails next.
    EXPECT_EQ(std::system(command.c_str()), 0) << json;
    std::ifstream in(base + ".bin", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // A type-1 sprite in the sprite table loaded from the block; `frames` null page entries stand for the
  // sprite's own frame table.
  CSpriteZT* Load(const std::vector<uint8_t>& block, int32_t col_check = 0, int32_t frames = 0,
                  SWFLoadError* error = nullptr) {
    // The sprite belongs to the sprite table. After a refused load it stays there, unreachable
    // through the null result, until TearDown destroys the table's sprites.
    auto* sprite = static_cast<CSpriteZT*>(CSpriteZT::Create());
    sprite->SetName("vec" + std::to_string(serial_++));
    sprite->spriteType = 1;
    sprite->colCheck = col_check;
    // A non-zero origin lets a test see that loading leaves it alone. Drawing tests that check
    // positions set it to 0 first.
    sprite->xOrig = 3;
    sprite->yOrig = 4;
    // Bitmaps and gradients may refer to these entries by index, so their number sets which frame
    // indices a block may use.
    sprite->frames.assign(size_t(frames), nullptr);
    SWFLoadError ignored;
    return LoadVectorSprite(*sprite, block, error != nullptr ? error : &ignored) ? sprite : nullptr;
  }
  // Passes an error object along so that a failed load reports the loader's reason and byte
  // offset.
  CSpriteZT& LoadOk(const std::string& json, int32_t col_check = 0) {
    SWFLoadError error;
    CSpriteZT* sprite = Load(Block(json), col_check, 0, &error);
    EXPECT_NE(sprite, nullptr) << error.what << " at " << error.offset;
    return *sprite;
  }

  // The texture's CPU pixels as colour words (red in the low byte).
  static std::vector<uint32_t> Texels(int32_t id) {
    const TextureSlot* slot = Texture_Find(id);
    // A missing texture, or one without CPU pixels, gives an empty vector, so callers check the
    // size before they index.
    if (slot == nullptr || slot->own() == nullptr || slot->own()->image == nullptr) return {};
    const VexaImage& image = *slot->own()->image;
    std::vector<uint32_t> out(size_t(image.width()) * size_t(image.height()));
    // The bytes are R, G, B, A in memory, so on a little-endian machine opaque red reads as
    // 0xFF0000FF.
    std::memcpy(out.data(), image.pixels(), out.size() * 4);
    return out;
  }

  // Every draw of one frame as "<stencil> ref=<r> mask=<colour mask> n=<vertices>", the stencil being off,
  // incr, decr or equal.
  std::vector<std::string> StencilTrace(const std::function<void()>& draw) {
    // Remembers where the log ends now, so that only draws of this recording are reported.
    const size_t first = fake_.calls.size();
    Record(draw);
    std::map<unsigned long long, std::string> pipelines;
    // Searches the whole log, not just the new part, because a pipeline used now may have been
    // created by an earlier draw.
    for (const std::string& c : fake_.calls) {
      unsigned long long handle = 0;
      if (std::sscanf(c.c_str(), "CreateRenderPipeline %llx", &handle) == 1) pipelines[handle] = c;
    }
    std::vector<std::string> out;
    std::string pipeline;
    unsigned ref = 0;
    // Replays the new calls in order. Pipeline and reference carry over from call to call, and
    // each draw is described by the values last set before it.
    for (size_t i = first; i < fake_.calls.size(); ++i) {
      const std::string& c = fake_.calls[i];
      unsigned long long handle = 0;
      unsigned value = 0;
      if (std::sscanf(c.c_str(), "SetPipeline %llx", &handle) == 1) pipeline = pipelines[handle];
      if (std::sscanf(c.c_str(), "SetStencilReference %u", &value) == 1) ref = value;
      if (std::sscanf(c.c_str(), "Draw %u", &value) == 1) {
        // The values stay 0 when the creation text lacks a field, which makes the state "other"
        // and the mask 0.
        unsigned compare = 0, fail = 0, depth_fail = 0, pass = 0, mask = 0;
        const size_t s = pipeline.find(" stencil=");
        if (s != std::string::npos) std::sscanf(pipeline.c_str() + s, " stencil=%u,%u,%u,%u", &compare, &fail, &depth_fail, &pass);
        const size_t m = pipeline.find(" mask=");
        if (m != std::string::npos) std::sscanf(pipeline.c_str() + m, " mask=%u", &mask);
        // Both the compare code and the pass code are needed: compare 8 is shared by incr, decr
        // and off, and pass 1 by equal and off.
        const std::string state = compare == 3 && pass == 1   ? "equal"
                                  : compare == 8 && pass == 5 ? "incr"
                                  : compare == 8 && pass == 6 ? "decr"
                                  : compare == 8 && pass == 1 ? "off"
                                                              : "other";
        out.push_back(state + " ref=" + std::to_string(ref) + " mask=" + std::to_string(mask) + " n=" +
                      std::to_string(value));
      }
    }
    return out;
  }

  // Numbers both files and sprite names, so the first block is 0 and the sprite loaded from it
  // vec1. It restarts with each test, which is harmless because files are overwritten and TearDown
  // empties the sprite table.
  int32_t serial_ = 0;
};

// Joins the draws in order, so tests can index vertices without caring how they were split into
// batches.
std::vector<DefaultVertex> Vertices(const std::vector<RecordedDraw>& draws) {
  std::vector<DefaultVertex> out;
  for (const RecordedDraw& d : draws) out.insert(out.end(), d.vertices.begin(), d.vertices.end());
  return out;
}

// A rectangle shape in twips as a JSON item, with a fringe of one unit along both axes at each corner.
std::string Rect(int id, int x0, int y0, int x1, int y1, const std::string& fill) {
  // The text is cut at 511 characters, so a much longer fill description would leave broken JSON.
  // The corners run 0, 1, 2, 3 around the rectangle, and its triangles use them as 0, 1, 2 and 0,
  // 2, 3; the vertex indices in the drawing tests rely on that order.
  char text[512];
  std::snprintf(text, sizeof text,
                R"({"kind": "shape", "id": %d, "subshapes": [{"fills": [%s], "sets": [{"fill": 0,
                  "verts": [[%d, %d], [%d, %d], [%d, %d], [%d, %d]], "tris": [[0, 1, 2], [0, 2, 3]],
                  "fringe_edges": [[0, 1], [1, 2], [2, 3], [3, 0]],
                  "fringe_offsets": [[-1, -1], [1, -1], [1, 1], [-1, 1]]}]}]})",
                id, fill.c_str(), x0, y0, x1, y0, x1, y1, x0, y1);
  return text;
}

// Makes one display object. A non-zero clip turns it into a mask for the depths after its own up
// to that value. The extra text lands inside the object, so it has to start with a comma.
std::string Object(int item, int depth, int clip = 0, const std::string& extra = "") {
  return R"({"type": 1, "item": )" + std::to_string(item) + R"(, "depth": )" + std::to_string(depth) +
         R"(, "clip": )" + std::to_string(clip) + extra + "}";
}

// ---- Loading

TEST_F(VectorSpriteTest, HeaderGivesVersionTablesAndSetHeads) {
  // The top bit of the first word announces a version word; 16 bytes of tables follow.
  const std::vector<uint8_t> v7 = Block(R"({"version": 7, "tables": "00112233445566778899aabbccddeeff",
      "bounds": [0, 640, 0, 320], "frames": [{}, {}]})");
  // Guards the byte reads below.
  ASSERT_GE(v7.size(), 8u);
  // Words are little-endian, so byte 3 holds the top bit of the first word and byte 0 its low
  // bits: 0x80000010 is the flag plus 16 bytes of tables.
  EXPECT_EQ(v7[3], 0x80);
  EXPECT_EQ(v7[0], 0x10);
  CSpriteZT* s7 = Load(v7);
  ASSERT_NE(s7, nullptr);
  EXPECT_EQ(s7->swfData->version, 7);
  EXPECT_EQ(s7->swfData->jpegTableBytes, 16);
  EXPECT_EQ(s7->frameCount, 2);
  // Twenty twips make a pixel: 640 / 20 = 32 and 320 / 20 = 16.
  EXPECT_EQ(s7->width, 32) << "timeline bounds in twips";
  EXPECT_EQ(s7->height, 16);
  EXPECT_EQ(s7->transparent, 1);

  // The same shape at each version: the head grows from 8 to 10 to 12 words and the fringe lists with it;
  // from 8 on, gradients carry a frame index.
  const std::string items = R"("items": [{"kind": "shape", "id": 1, "subshapes": [{"fills": [
      {"gradient": 0, "frame": 0, "stops": [[0, "0xFF0000FF"]]}], "lines": ["0xFF00FF00"], "sets": [{"fill": 0,
      "line": 0, "verts": [[0, 0], [20, 0], [0, 20]], "tris": [[0, 1, 2]], "fringe_edges": [[0, 1]],
      "fringe_offsets": [[0, -1], [1, 0], [0, 1]], "line_verts": [[0, 0], [1, 1], [2, 0]], "line_tris": [[0, 1, 2]],
      "line_fringe_edges": [[1, 2]], "line_fringe_offsets": [[0, 1], [0, 1], [0, 1]]}]}]}])";
  struct Case {
    int version;
    size_t fill_edges, line_edges;
    int frame_index;
  };
  // Version 4 has no fringes, 5 adds those of fills and 6 those of lines. The scene has one edge
  // on each side, stored as two vertex indices, hence the 2. Before version 8 the frame index
  // reads as -1.
  for (const Case c : {Case{4, 0, 0, -1}, Case{5, 2, 0, -1}, Case{6, 2, 2, -1}, Case{8, 2, 2, 0}}) {
    SWFLoadError error;
    // One page entry is supplied because the version 8 gradient names frame 0, which has to exist.
    CSpriteZT* s =
        Load(Block(R"({"version": )" + std::to_string(c.version) + ", " + items + R"(, "frames": [{}]})"), 0, 1, &error);
    ASSERT_NE(s, nullptr) << c.version << ": " << error.what;
    EXPECT_EQ(s->swfData->version, c.version);
    const SWFSubshape& sub = s->swfData->items[0]->subshapes[0];
    const SWFTriangleSet& set = sub.sets[0];
    EXPECT_EQ(set.fillTris.size(), 3u);
    EXPECT_EQ(set.lineTris.size(), 3u);
    EXPECT_EQ(set.fillAAEdges.size(), c.fill_edges) << c.version;
    EXPECT_EQ(set.lineAAEdges.size(), c.line_edges) << c.version;
    EXPECT_EQ(sub.fills[0].frameIndex, c.frame_index) << c.version;
    EXPECT_EQ(sub.lineColours[0], 0xFF00FF00u);
  }
}

TEST_F(VectorSpriteTest, BoxOriginAndFrameRectsFollowTheTimeline) {
  CSpriteZT& s = LoadOk(R"({"version": 6, "bounds": [-45, 650, 30, 410],
      "frames": [{"bounds": [0, 200, 0, 100]}, {"bounds": [20, 220, 40, 140]}]})", 1);
  // The box drops the fraction toward zero: -45 / 20 = -2.25 becomes -2, where rounding down would
  // give -3, and 650 / 20 = 32.5 becomes 32.
  EXPECT_EQ((std::array{s.bBoxLeft, s.bBoxTop, s.bBoxRight, s.bBoxBottom}), (std::array{-2.0f, 1.0f, 32.0f, 20.0f}));
  EXPECT_EQ(s.xOrig, 3);
  // Allows for float rounding in the division by 20.
  const auto near = [](std::array<float, 4> a, std::array<float, 4> b) {
    for (size_t i = 0; i < 4; ++i) {
      if (std::fabs(a[i] - b[i]) > 1e-4f) return false;
    }
    return true;
  };
  // Block bounds are ordered left, right, top, bottom, but the rectangle comes back as left, top,
  // right, bottom.
  EXPECT_TRUE(near(s.GetFrameRect(0), {-2.25f, 1.5f, 32.5f, 20.5f})) << "frame 0: the timeline's";
  // 20, 220, 40, 140 twips divided by 20 are left 1, right 11, top 2 and bottom 7.
  EXPECT_TRUE(near(s.GetFrameRect(1), {1.0f, 2.0f, 11.0f, 7.0f})) << "above 0: the frame's own";
  EXPECT_TRUE(near(s.GetFrameRect(2), {0, 0, 0, 0})) << "past the last frame";
}

// A vector sprite's font glyphs span each frame's own drawing, not the sprite's width.
TEST_F(VectorSpriteTest, FontFramesTakeTheFrameBounds) {
  CSpriteZT* s = Load(Block(R"({"version": 6, "bounds": [-45, 650, 30, 410],
      "frames": [{"bounds": [0, 200, 0, 100]}, {"bounds": [20, 220, 40, 140]}]})"), 0, 2);
  ASSERT_NE(s, nullptr);
  const std::optional<SpriteFontSource> font = DescribeSpriteForFont(s->index());
  ASSERT_TRUE(font.has_value());
  ASSERT_EQ(font->frames.size(), 2u);
  EXPECT_NEAR(font->frames[0].bounds_left, -2.25f, 1e-4f);
  // Frame 0 again reports the timeline's right edge, 650 / 20 = 32.5, and not its own 200 / 20 =
  // 10.
  EXPECT_NEAR(font->frames[0].bounds_right, 32.5f, 1e-4f);
  EXPECT_NEAR(font->frames[1].bounds_left, 1.0f, 1e-4f);
  EXPECT_NEAR(font->frames[1].bounds_right, 11.0f, 1e-4f);
}

TEST_F(VectorSpriteTest, GradientTextures) {
  // The fills cover a radial fade, a single stop in both gradient types, a black to white ramp, an
  // empty stop list and a type that is not supported. Stop positions run from 0 to 255.
  CSpriteZT& s = LoadOk(R"({"items": [{"kind": "shape", "id": 1, "subshapes": [{"fills": [
      {"gradient": 1, "frame": -1, "stops": [[0, "0xFF0000FF"], [255, "0x000000FF"]]},
      {"gradient": 0, "frame": -1, "stops": [[100, "0x80123456"]]},
      {"gradient": 1, "frame": -1, "stops": [[100, "0x80123456"]]},
      {"gradient": 0, "frame": -1, "stops": [[0, "0xFF000000"], [255, "0xFFFFFFFF"]]},
      {"gradient": 0, "frame": -1, "stops": []},
      {"gradient": 2, "frame": -1, "stops": [[0, "0xFF000000"]]}]}]}], "frames": [{}]})");
  const std::vector<SWFFill>& fills = s.swfData->items[0]->subshapes[0].fills;
  const std::vector<uint32_t> radial = Texels(fills[0].textureId);
  ASSERT_EQ(radial.size(), 64u * 64u);
  EXPECT_EQ(radial[31 * 64 + 31], 0xFF0000FFu) << "opaque red at the centre";
  for (int k = 0; k < 64; ++k) {
    for (int j = 0; j < 64; ++j) {
      const double d = std::hypot(j - 31, k - 31);
      const uint32_t alpha = radial[size_t(k * 64 + j)] >> 24;
      // Alpha reaches 0 exactly at distance 31 from (31, 31): texel (0, 31) is clear while (1,
      // 31), at distance 30, is not.
      EXPECT_EQ(alpha == 0, d >= 31.0) << j << "," << k << " alpha " << alpha;
      // The colour stays red even where alpha is 0, so the texels are not premultiplied.
      EXPECT_EQ(radial[size_t(k * 64 + j)] & 0xFFFFFF, 0x0000FFu);
    }
  }
  // Fill 1 is linear, with 256 texels, and fill 2 radial, with 64 * 64 = 4096. The lone stop at
  // 100 must fill the texels on both sides of it.
  for (int i : {1, 2}) {
    const std::vector<uint32_t> one = Texels(fills[size_t(i)].textureId);
    ASSERT_EQ(one.size(), i == 1 ? 256u : 4096u);
    // An ASSERT ends the test at the first wrong texel and spares the log up to 4096 failures.
    for (uint32_t t : one) ASSERT_EQ(t, 0x80123456u) << "one stop is one colour everywhere";
  }
  const std::vector<uint32_t> ramp = Texels(fills[3].textureId);
  ASSERT_EQ(ramp.size(), 256u);
  EXPECT_EQ(ramp[0], 0xFF000000u);
  EXPECT_EQ(ramp[255], 0xFFFFFFFFu);
  for (size_t i = 1; i < 256; ++i) EXPECT_GE(ramp[i] & 0xFF, ramp[i - 1] & 0xFF) << "rises with the ratio";
  // An empty stop list still makes a texture, unlike the unsupported type below, which leaves the
  // id at -1.
  EXPECT_EQ(Texels(fills[4].textureId), std::vector<uint32_t>(256, 0u)) << "no stops: transparent black";
  EXPECT_EQ(fills[5].textureId, -1) << "types above 1 make nothing";
}

TEST_F(VectorSpriteTest, RunLengthMasks) {
  // 4 x 2 masks: 0x85 is six 1s, 0x00 one 0, 0xFF a run of 128 cut at the end.
  const std::string scene = R"({"bounds": [0, 200, 0, 200], "frames": [{}],
      "masks": {"width": 4, "height": 2, "codes": [[133, 0, 255], [1, 129], []]}})";
  CSpriteZT& s = LoadOk(scene, 1);
  // The bounds alone would give 200 / 20 = 10 by 10.
  EXPECT_EQ(s.width, 4) << "the mask's size, not the bounds";
  EXPECT_EQ(s.height, 2);
  ASSERT_TRUE(s.masksBuilt);
  // There is one mask per code list, even though the scene has a single frame.
  ASSERT_EQ(s.runtimeMasks.size(), 3u);
  EXPECT_EQ(s.runtimeMasks[0], (std::vector<uint8_t>{1, 1, 1, 1, 1, 1, 0, 1}));
  // The top bit of a code is the pixel value and the low seven bits are the run length minus one.
  // So 1 is two 0s and 129 (0x81) two 1s, and the four pixels without a code stay 0.
  EXPECT_EQ(s.runtimeMasks[1], (std::vector<uint8_t>{0, 0, 1, 1, 0, 0, 0, 0}));
  EXPECT_EQ(s.runtimeMasks[2], std::vector<uint8_t>(8, 0));
  // The same scene without per-pixel checks, so the masks in the block must leave no trace on the
  // sprite.
  CSpriteZT& unchecked = LoadOk(scene, 0);
  EXPECT_TRUE(unchecked.runtimeMasks.empty()) << "only per-pixel checks build masks";
  EXPECT_FALSE(unchecked.masksBuilt);
}

TEST_F(VectorSpriteTest, BitmapsDecodeInEveryEncoding) {
  // 5 x 3 pixels: the odd width pads the rows of the colour-mapped encodings.
  const std::vector<uint32_t> pixels = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0x80FFFFFF, 0x00000000,
                                        0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF000000, 0xFFFFFFFF,
                                        0x40102030, 0xFF0000FF, 0xFF0000FF, 0xFF00FF00, 0xFFFF0000};
  // Writes the pixels as JSON rows of [r, g, b, a], taking red from the low byte of each word to
  // match what Texels returns.
  std::string rows = "[";
  for (int y = 0; y < 3; ++y) {
    rows += y ? ", [" : "[";
    for (int x = 0; x < 5; ++x) {
      const uint32_t p = pixels[size_t(y * 5 + x)];
      rows += (x ? ", [" : "[") + std::to_string(p & 0xFF) + ", " + std::to_string(p >> 8 & 0xFF) + ", " +
              std::to_string(p >> 16 & 0xFF) + ", " + std::to_string(p >> 24) + "]";
    }
    rows += "]";
  }
  rows += "]";
  struct Case {
    int encoding;
    int tolerance;       // per channel
    bool opaque_colour;  // only opaque pixels keep their colour (lossy or palette-with-one-transparency)
  };
  // Encodings 1 and 2 are lossy, so their colours may be off by up to 24 per channel. The others
  // have to come back exactly.
  for (const Case c : {Case{5, 0, false}, Case{8, 0, false}, Case{6, 0, false}, Case{7, 0, false}, Case{9, 0, false},
                       Case{3, 0, false}, Case{1, 24, true}, Case{2, 24, true}}) {
    const std::string item = R"({"kind": "bitmap", "id": 4, "encoding": )" + std::to_string(c.encoding) +
                             R"(, "width": 5, "height": 3, "pixels": )" + rows + "}";
    CSpriteZT& s = LoadOk(R"({"version": 7, "items": [)" + item + R"(], "frames": [{}]})");
    const SWFItem& bitmap = *s.swfData->items[0];
    EXPECT_EQ(bitmap.width, 5);
    EXPECT_EQ(bitmap.height, 3);
    const std::vector<uint32_t> got = Texels(bitmap.textureId);
    ASSERT_EQ(got.size(), pixels.size()) << "encoding " << c.encoding;
    for (size_t i = 0; i < pixels.size(); ++i) {
      for (int k = 0; k < 4; ++k) {
        // Channel k sits at bit 8 * k, which makes k = 3 the alpha.
        const int want = int(pixels[i] >> (8 * k) & 0xFF), have = int(got[i] >> (8 * k) & 0xFF);
        if (k == 3) {
          // Alpha is exact where the encoding carries it; plain JPEG is opaque.
          EXPECT_EQ(have, c.encoding == 1 ? 255 : want) << "encoding " << c.encoding << " pixel " << i;
        } else if (!c.opaque_colour || pixels[i] >> 24 == 0xFF) {
          EXPECT_LE(std::abs(want - have), c.tolerance) << "encoding " << c.encoding << " pixel " << i << " ch " << k;
        }
      }
    }
  }
}

TEST_F(VectorSpriteTest, JpegWithSharedTablesAndGif) {
  // Encoding 0 keeps its quantisation and Huffman tables in the block's header; GIF is a palette image.
  const std::string red = "[[[255, 0, 0, 255], [255, 0, 0, 255]], [[255, 0, 0, 255], [255, 0, 0, 255]]]";
  const std::string gif = "[[[255, 0, 0, 255], [0, 0, 255, 255]], [[0, 255, 0, 255], [255, 255, 255, 255]]]";
  CSpriteZT& s = LoadOk(R"({"version": 7, "tables": "auto", "items": [
      {"kind": "bitmap", "id": 1, "encoding": 0, "width": 2, "height": 2, "pixels": )" + red + R"(},
      {"kind": "bitmap", "id": 2, "encoding": 4, "width": 2, "height": 2, "pixels": )" + gif + R"(}],
      "frames": [{}]})");
  // "auto" leaves the tables to the script, so this confirms that the header really carries some.
  EXPECT_GT(s.swfData->jpegTableBytes, 0);
  const std::vector<uint32_t> jpeg = Texels(s.swfData->items[0]->textureId);
  ASSERT_EQ(jpeg.size(), 4u);
  for (uint32_t p : jpeg) {
    // JPEG is lossy, so red only has to come out close to 255 and green close to 0.
    EXPECT_GE(p & 0xFF, 230u);
    EXPECT_LE(p >> 8 & 0xFF, 25u);
    EXPECT_EQ(p >> 24, 255u);
  }
  // The palette image is exact, row by row: red, blue, then green, white.
  EXPECT_EQ(Texels(s.swfData->items[1]->textureId),
            (std::vector<uint32_t>{0xFF0000FF, 0xFFFF0000, 0xFF00FF00, 0xFFFFFFFF}));
}

TEST_F(VectorSpriteTest, BadBitmapsMakeNoTexture) {
  // Empties the capture, so the count of log lines below starts from nothing.
  test::LogCapture::Get().Take();
  struct Case {
    const char* what;
    const char* item;
  };
  // A bad bitmap does not refuse the block: each of these scenes loads, and only the texture is
  // missing. The direct pixels, for example, hold 12 bytes where 2 x 2 pixels of 4 bytes need 16.
  const Case cases[] = {
      {"indices shorter than the padded rows", R"({"kind": "bitmap", "id": 1, "encoding": 5, "width": 3, "height": 2,
          "data": "000000000000", "colours": "ff0000ff"})"},
      {"direct pixels shorter", R"({"kind": "bitmap", "id": 1, "encoding": 6, "width": 2, "height": 2,
          "data": "ff0000ffff0000ffff0000ff"})"},
      {"side 0", R"({"kind": "bitmap", "id": 1, "encoding": 6, "width": 0, "height": 2, "data": ""})"},
      {"side 65536", R"({"kind": "bitmap", "id": 1, "encoding": 9, "width": 65536, "height": 1, "data": ""})"},
      {"PNG that does not decode", R"({"kind": "bitmap", "id": 1, "encoding": 3, "width": 1, "height": 1,
          "data": "89504e470d0a1a0a0000"})"},
      {"alpha inflating short", R"({"kind": "bitmap", "id": 1, "encoding": 2, "width": 2, "height": 2,
          "pixels": [[[1, 2, 3, 4], [5, 6, 7, 8]], [[9, 10, 11, 12], [13, 14, 15, 16]]], "alpha_values": [1, 2, 3]})"},
  };
  for (const Case& c : cases) {
    CSpriteZT& s = LoadOk(std::string(R"({"version": 7, "items": [)") + c.item + R"(], "frames": [{}]})");
    EXPECT_EQ(s.swfData->items[0]->textureId, -1) << c.what;
    // Taking the lines also clears them, so each case must add exactly one of its own.
    const std::vector<std::string> lines = test::LogCapture::Get().Take();
    ASSERT_EQ(lines.size(), 1u) << c.what;
    EXPECT_NE(lines[0].find("makes no texture"), std::string::npos) << lines[0];
  }
  CSpriteZT& s = LoadOk(R"({"version": 7, "items": [{"kind": "bitmap", "id": 1, "encoding": 10, "width": 1,
      "height": 1, "data": "ff0000ff"}], "frames": [{}]})");
  EXPECT_EQ(s.swfData->items[0]->textureId, -1) << "encodings above 9 make nothing";
}

TEST_F(VectorSpriteTest, DamageIsRefusedWithItsOffset) {
  const std::string set_ok = R"("verts": [[0, 0], [20, 0], [0, 20]], "tris": [[0, 1, 2]])";
  struct Case {
    const char* what;
    std::string scene;
    int frames;
  };
  // Many indices here equal the count they index into, which is the smallest value out of range:
  // triangle index 3 with three vertices, or frame 2 with two page entries. For the mask planes,
  // 16384 x 16384 at a byte per pixel is already 256 MiB, so two masks pass the limit.
  const Case cases[] = {
      {"fill-style index", R"({"version": 6, "items": [{"kind": "shape", "id": 1, "subshapes": [{"fills":
          [{"solid": 1}], "sets": [{"fill": 1, )" + set_ok + "}]}]}], \"frames\": [{}]}", 0},
      {"line-colour index", R"({"version": 6, "items": [{"kind": "shape", "id": 1, "subshapes": [{"lines": [1],
          "sets": [{"line": 1, )" + set_ok + "}]}]}], \"frames\": [{}]}", 0},
      {"triangle index", R"({"version": 6, "items": [{"kind": "shape", "id": 1, "subshapes": [{"sets": [{
          "verts": [[0, 0], [1, 1], [2, 2]], "tris": [[0, 1, 3]]}]}]}], "frames": [{}]})", 0},
      {"line triangle index", R"({"version": 6, "items": [{"kind": "shape", "id": 1, "subshapes": [{"sets": [{
          "line_verts": [[0, 0]], "line_tris": [[0, 0, 1]]}]}]}], "frames": [{}]})", 0},
      {"fringe edge index", R"({"version": 6, "items": [{"kind": "shape", "id": 1, "subshapes": [{"sets": [{)" +
          set_ok + R"(, "fringe_edges": [[0, 3]], "fringe_offsets": [[0, 0], [0, 0], [0, 0]]}]}]}], "frames": [{}]})", 0},
      {"fringe offsets not one per vertex", R"({"version": 6, "items": [{"kind": "shape", "id": 1, "subshapes":
          [{"sets": [{)" + set_ok + R"(, "fringe_edges": [[0, 1]], "fringe_offsets": [[0, 0]]}]}]}], "frames": [{}]})", 0},
      {"line fringe offsets not one per vertex", R"({"version": 6, "items": [{"kind": "shape", "id": 1, "subshapes":
          [{"sets": [{"line_verts": [[0, 0], [1, 1]], "line_fringe_offsets": [[0, 0]]}]}]}], "frames": [{}]})", 0},
      {"display object item index", R"({"items": [], "frames": [{"objects": [{"type": 1, "item": 0}]}]})", 0},
      {"negative item index", R"({"items": [{"kind": 9}], "frames": [{"objects": [{"type": 1, "item": -1}]}]})", 0},
      {"bitmap frame index", R"({"version": 8, "items": [{"kind": "bitmap", "id": 1, "frame": 2}], "frames": [{}]})", 2},
      {"gradient frame index", R"({"version": 8, "items": [{"kind": "shape", "id": 1, "subshapes": [{"fills":
          [{"gradient": 0, "frame": 1, "stops": []}]}]}], "frames": [{}]})", 1},
      {"mask length past the end", R"({"frames": [{}], "masks": {"width": 2, "height": 2, "codes": ["01"]}})", 0},
      {"mask planes above 256 MiB", R"({"frames": [{}], "masks": {"width": 16384, "height": 16384, "codes":
          ["01", "01"]}})", 0},
      {"timeline bounds past the integers", R"({"bounds": [0, 1e12, 0, 20], "frames": [{}]})", 0},
      {"timeline bounds not a number", R"({"bounds": [0, NaN, 0, 20], "frames": [{}]})", 0},
      {"mask side above 65535", R"({"frames": [{}], "masks": {"width": 65536, "height": 1, "codes": ["01"]}})", 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> block = Block(c.scene);
    if (std::string(c.what) == "mask length past the end") {
      // The last word is the padded code; make its length word claim more than is left.
      block[block.size() - 8] = 9;
    }
    SWFLoadError error;
    // Per-pixel checks are switched on because masks are only built with them, and the mask cases
    // depend on that.
    EXPECT_EQ(Load(block, 1, c.frames, &error), nullptr) << c.what;
    // The offset must point inside the block and past its first byte.
    EXPECT_GT(error.offset, 0) << c.what;
    EXPECT_LT(error.offset, int64_t(block.size())) << c.what;
  }

  // Every cut of a whole block is refused without reading past the cut.
  const std::vector<uint8_t> whole = Block(R"({"version": 8, "tables": "0102", "items": [
      {"kind": "bitmap", "id": 1, "frame": 0},
      {"kind": "shape", "id": 2, "subshapes": [{"fills": [{"solid": 1}, {"bitmap": 1, "type": 1},
          {"gradient": 1, "frame": 0, "stops": [[0, 5]]}], "lines": [7], "sets": [{"fill": 0, "line": 0, )" +
                                            set_ok + R"(, "line_verts": [[0, 0], [1, 1], [2, 2]],
          "line_tris": [[0, 1, 2]]}]}]}],
      "frames": [{"objects": [{"type": 1, "item": 1, "depth": 1}]}],
      "masks": {"width": 2, "height": 1, "codes": ["81"]}})");
  // Shows first that the complete block loads, so that each refusal below is due to the cut alone.
  ASSERT_NE(Load(whole, 1, 1), nullptr);
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    // Copying the part gives the loader a buffer that really ends at the cut.
    const std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
    SWFLoadError error;
    // The offset is not checked here: for the empty cut at 0 no offset could be both above 0 and
    // below the size.
    EXPECT_EQ(Load(part, 1, 1, &error), nullptr) << "cut at " << cut;
  }
}

// ---- Drawing

TEST_F(VectorSpriteTest, FramesWrapAndAlphaIsLimited) {
  // Ten frames, frame k holding a 20-twip square at x = 20 k twips (k pixels).
  std::string items, frames;
  for (int k = 0; k < 10; ++k) {
    items += (k ? ", " : "") + Rect(k, 20 * k, 0, 20 * k + 20, 20, R"({"solid": "0xFF0000FF"})");
    frames += std::string(k ? ", " : "") + R"({"objects": [)" + Object(k, 1) + "]}";
  }
  CSpriteZT& s = LoadOk(R"({"version": 6, "items": [)" + items + R"(], "frames": [)" + frames + "]}");
  // Load set the origin to 3, 4, which would shift the expected positions.
  s.xOrig = s.yOrig = 0;
  const std::vector<DefaultVertex> v = Vertices(Record([&] { s.DrawExt(-1, 100, 50, 1, 1, 0, 0xFFFFFF, 1.5f); }));
  ASSERT_EQ(v.size(), 6u) << "anti-aliasing is off by default";
  float min_x = 1e9f, max_x = -1e9f;
  for (const DefaultVertex& p : v) {
    min_x = std::min(min_x, p.x), max_x = std::max(max_x, p.x);
    EXPECT_EQ(p.colour >> 24, 255u) << "alpha 1.5 is 255";
  }
  // Frame 9's square starts 9 pixels into the sprite, so 100 + 9 = 109.
  EXPECT_FLOAT_EQ(min_x, 109.0f) << "frame -1 draws frame 9";
  EXPECT_FLOAT_EQ(max_x, 110.0f);
}

TEST_F(VectorSpriteTest, SolidColoursAndFringes) {
  // Both transforms are arrays in the order red, green, blue, alpha. The multiplier is neutral at
  // 255, because a factor of (255 + 1) >> 8 is 1.
  const auto scene = [&](const std::string& mult, const std::string& add) {
    return R"({"version": 6, "items": [)" + Rect(0, 0, 0, 200, 100, R"({"solid": "0xFF0000FF"})") +
           R"(], "frames": [{"objects": [)" + Object(0, 1, 0, R"(, "mult": )" + mult + R"(, "add": )" + add) + "]}]}";
  };
  CSpriteZT& plain = LoadOk(scene("[255, 255, 255, 255]", "[0, 0, 0, 0]"));
  plain.xOrig = plain.yOrig = 0;
  SetSwfAntiAliasEnabled(true);
  const std::vector<DefaultVertex> v = Vertices(Record([&] { plain.DrawExt(0, 10, 20, 1, 1, 0, 0xFFFFFF, 1); }));
  // Each of the four edges becomes a quad of two triangles, so 4 * 6 + 6 = 30. The fringes come
  // first, which puts the solid fill at vertices 24 to 29.
  ASSERT_EQ(v.size(), 4u * 6 + 6) << "four fringe quads, then two triangles";
  // Fringe quads: (inner, inner, outer), (outer, inner, outer).
  for (size_t q = 0; q < 4; ++q) {
    for (size_t k : {0, 1, 4}) EXPECT_EQ(v[6 * q + k].colour, 0xFF0000FFu) << "inner keeps every channel";
    for (size_t k : {2, 3, 5}) EXPECT_EQ(v[6 * q + k].colour, 0x000000FFu) << "fringe alpha 0";
  }
  for (size_t k = 24; k < 30; ++k) EXPECT_EQ(v[k].colour, 0xFF0000FFu);
  // The 640 x 480 view maps one twip to 0.05 pixels; the fringe pushes a corner out along both axes.
  EXPECT_FLOAT_EQ(v[0].x, 10.0f);
  // An offset taken as one twip would move the corner by only 0.05 pixels, far below this limit.
  EXPECT_GT(std::fabs(v[2].x - v[0].x), 0.5f) << "the fringe is a pixel wide, not a twip";

  SetSwfAntiAliasLevel(0);
  const std::vector<DefaultVertex> flat = Vertices(Record([&] { plain.DrawExt(0, 10, 20, 1, 1, 0, 0xFFFFFF, 1); }));
  // Level 0 still emits the fringe quads; they just have no width.
  ASSERT_EQ(flat.size(), 30u);
  EXPECT_FLOAT_EQ(flat[2].x, flat[0].x) << "level 0: zero-width fringes";
  EXPECT_FLOAT_EQ(flat[2].y, flat[0].y);
  // Both settings go back to their defaults, since other tests count vertices with anti-aliasing
  // off.
  SetSwfAntiAliasLevel(1);
  SetSwfAntiAliasEnabled(false);
  EXPECT_EQ(Vertices(Record([&] { plain.DrawExt(0, 10, 20, 1, 1, 0, 0xFFFFFF, 1); })).size(), 6u) << "no fringes";

  // Colour transforms: ((c × (inst + 1)) >> 8) × (mul + 1) >> 8, plus the add, limited to 255, low byte kept.
  struct Case {
    const char* mult;
    const char* add;
    uint32_t blend;
    float alpha;
    uint32_t inner;
  };
  // Case 1: 255 * 128 >> 8 = 127 = 0x7F. Case 2: green 0 + 200 = 0xC8, and blue -300 keeps its low
  // byte, 212 = 0xD4. Case 3: alpha 0.5 is 127, 255 * 128 >> 8 = 127, then 127 * 128 >> 8 = 63 =
  // 0x3F. Case 4: 255 * 129 >> 8 = 128 = 0x80. Case 5: the red sum must not wrap before it is
  // limited to 255, and -2147483647 has the low byte 0x01.
  const Case cases[] = {
      {"[127, 255, 255, 255]", "[0, 0, 0, 0]", 0xFFFFFF, 1, 0xFF00007F},
      {"[255, 255, 255, 255]", "[0, 200, -300, 0]", 0xFFFFFF, 1, 0xFFD4C8FF},
      {"[255, 255, 255, 127]", "[0, 0, 0, 0]", 0x0000FF, 0.5f, 0x3F0000FF},
      {"[255, 255, 255, 255]", "[0, 0, 0, 0]", 0x000080, 1, 0xFF000080},
      {"[255, 255, 255, 255]", "[2147483647, 0, -2147483647, 0]", 0xFFFFFF, 1, 0xFF0100FF},
  };
  for (const Case& c : cases) {
    CSpriteZT& s = LoadOk(scene(c.mult, c.add));
    const std::vector<DefaultVertex> drawn = Vertices(Record([&] { s.DrawExt(0, 0, 0, 1, 1, 0, c.blend, c.alpha); }));
    ASSERT_EQ(drawn.size(), 6u);
    EXPECT_EQ(drawn[0].colour, c.inner) << c.mult << " " << c.add << std::hex << " got " << drawn[0].colour;
  }
}

TEST_F(VectorSpriteTest, ClipsMaskTheirDepthsThroughTheStencil) {
  // Depth 1 plain; depth 2 clips depths 3 and 4; depth 5 closes the clip first; depth 6 clips to the end.
  std::string items;
  // Every item has its own width, but each is one rectangle of two triangles, so it adds 6
  // vertices to a draw.
  for (int k = 0; k < 6; ++k) items += (k ? ", " : "") + Rect(k, 0, 0, 20 * (k + 1), 20, R"({"solid": "0xFF0000FF"})");
  CSpriteZT& s = LoadOk(R"({"version": 6, "items": [)" + items + R"(], "frames": [{"objects": [)" + Object(0, 1) +
                        ", " + Object(1, 2, 4) + ", " + Object(2, 3) + ", " + Object(3, 4) + ", " + Object(4, 5) +
                        ", " + Object(5, 6, 9) + "]}]}");
  const std::vector<std::string> trace = StencilTrace([&] { s.DrawExt(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1); });
  // A clip is opened by drawing its shape with incr and closed by drawing the same shape with
  // decr, both with colour writes off. Depths 3 and 4 share one state and merge into a single draw
  // of 12 vertices. The clip at depth 6 has nothing to mask and is still taken back out, so the
  // stencil ends as it began.
  const std::vector<std::string> want = {
      "off ref=0 mask=15 n=6",    // depth 1
      "incr ref=0 mask=0 n=6",    // the clip writes only the stencil
      "equal ref=1 mask=15 n=12",  // depths 3 and 4 inside it
      "decr ref=1 mask=0 n=6",    // depth 5 closes it first
      "off ref=0 mask=15 n=6",    // depth 5, nothing open
      "incr ref=0 mask=0 n=6",    // the second clip
      "decr ref=1 mask=0 n=6",    // taken back out after the last object
  };
  EXPECT_EQ(trace, want);
  // The clip passes change the stencil state and the colour mask, and either one left behind would
  // affect whatever is drawn next.
  const GPUState& state = GetGPUState();
  EXPECT_FALSE(state.stencil_enable) << "restored";
  EXPECT_EQ(state.colour_write_mask, 0xFu);
}

TEST_F(VectorSpriteTest, SavedRenderStateIsRestoredAndTexturesAddressed) {
  // A gradient over x -16384..16384 twips maps u onto 0..1; a bitmap with the identity maps one texel per
  // twip; both clamp.
  CSpriteZT& s = LoadOk(R"({"version": 7, "items": [
      {"kind": "bitmap", "id": 7, "encoding": 6, "width": 4, "height": 2,
       "pixels": [[[1, 1, 1, 255], [2, 2, 2, 255], [3, 3, 3, 255], [4, 4, 4, 255]],
                  [[1, 1, 1, 255], [2, 2, 2, 255], [3, 3, 3, 255], [4, 4, 4, 255]]]},
      )" + Rect(1, -16384, 0, 16384, 20, R"({"gradient": 0, "frame": -1, "stops": [[0, 1], [255, 2]]})") + ", " +
                        Rect(2, 0, 0, 4, 2, R"({"bitmap": 7, "type": 0})") + R"(],
      "frames": [{"objects": [)" + Object(1, 1) + ", " + Object(2, 2, 0, R"(, "mult": [255, 255, 255, 127])") + "]}]}");
  // Sets values the sprite's own drawing would not leave behind. Reference 5, function 4 and pass
  // 3 also differ from each other, so restoring one into another's place would show.
  SetSamplerAddressU(0, 0);
  SetSamplerAddressV(0, 0);
  SetStencilRef(5);
  SetStencilFunc(4);
  SetStencilPass(3);
  SetStencilEnable(true);
  SetColourWriteEnable(0x7);
  SetZWriteEnable(false);
  const std::vector<DefaultVertex> v = Vertices(Record([&] { s.DrawExt(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1); }));
  ASSERT_EQ(v.size(), 12u);
  // u is (x + 16384) / 32768, so the left corner gives 0 and the right one 1.
  EXPECT_FLOAT_EQ(v[0].u, 0.0f);
  EXPECT_FLOAT_EQ(v[1].u, 1.0f);
  // The same mapping applies to y: (0 + 16384) / 32768 = 0.5.
  EXPECT_FLOAT_EQ(v[0].v, 0.5f) << "the gradient square's middle";
  EXPECT_EQ(v[0].colour, 0xFFFFFFFFu) << "textured fills take the instance colour";
  // The bitmap rectangle starts at vertex 6. Vertex 7 is its corner (4, 0), giving u = 4 / 4, and
  // vertex 8 is (4, 2), giving v = 2 / 2.
  EXPECT_FLOAT_EQ(v[7].u, 1.0f) << "x 4 twips over a 4-texel bitmap";
  EXPECT_FLOAT_EQ(v[8].v, 1.0f);
  // 255 * (127 + 1) >> 8 = 127 = 0x7F in the alpha byte, with the colour channels untouched.
  EXPECT_EQ(v[6].colour, 0x7FFFFFFFu) << "the multiplier's alpha";
  EXPECT_EQ(GetSamplerSlot(0).address_u, 0);
  EXPECT_EQ(GetSamplerSlot(0).address_v, 0);
  const GPUState& state = GetGPUState();
  EXPECT_EQ(state.stencil_ref, 5);
  EXPECT_EQ(state.stencil_func, 4);
  EXPECT_EQ(state.stencil_pass, 3);
  EXPECT_TRUE(state.stencil_enable);
  EXPECT_EQ(state.colour_write_mask, 0x7u);
  EXPECT_FALSE(state.z_write_enable);
}

TEST_F(VectorSpriteTest, OversizedSetsAreSkippedWithTheirLines) {
  // 65,537 fill vertices: the set and its line part are skipped with the log line; the next set draws.
  std::string verts = "[";
  // One vertex more than 16-bit indices can address. The positions do not matter, so they are all
  // (0, 0), and a single triangle uses the first three.
  for (int i = 0; i < 65537; ++i) verts += (i ? ",[0,0]" : "[0,0]");
  verts += "]";
  CSpriteZT& s = LoadOk(R"({"version": 6, "items": [{"kind": "shape", "id": 1, "subshapes": [{"fills":
      [{"solid": 1}], "lines": [2], "sets": [{"fill": 0, "line": 0, "verts": )" + verts + R"(, "tris": [[0, 1, 2]],
      "line_verts": [[0, 0], [1, 0], [0, 1]], "line_tris": [[0, 1, 2]]},
      {"fill": 0, "verts": [[0, 0], [1, 0], [0, 1]], "tris": [[0, 1, 2]]}]}]}],
      "frames": [{"objects": [)" + Object(0, 1) + "]}]}");
  // Drops whatever loading logged, so the message found below comes from the draw.
  test::LogCapture::Get().Take();
  // The threshold is changed for this one draw and set back to 4 straight after it, before the
  // results are checked.
  log::GetDefaultLogger()->set_threshold(5);
  const std::vector<DefaultVertex> v = Vertices(Record([&] { s.DrawExt(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1); }));
  log::GetDefaultLogger()->set_threshold(4);
  // Drawing the large set as well would add 3 fill and 3 line vertices, for 9 in total.
  EXPECT_EQ(v.size(), 3u) << "only the second set";
  const std::vector<std::string> lines = test::LogCapture::Get().Take();
  // Searches the captured lines for the exact text, newline included, and allows other lines
  // beside it.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "SWF subshape has too many verts!!\n"), lines.end());
}

}  // namespace
}  // namespace zt
