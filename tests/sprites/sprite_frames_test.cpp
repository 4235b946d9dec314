// Sprites drawn on lavapipe through the emitters, the batcher and the default shader into a 64x64 target,
// read back and compared with ImageMagick against the frames sprite_frames.py works out per pixel
// (-metric AE -fuzz 1%: no pixel may differ by more than 1%). Textures are sampled at the nearest texel.
#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/runtime.h"
#include "draw/draw.h"
#include "gfx/golden_frame_fixture.h"
#include "gfx/render_batch.h"
#include "gfx/render_device.h"
#include "gfx/render_state.h"
#include "gfx/texture_table.h"
#include "sprites/sprites.h"

namespace zt {
namespace {

// Renders one sprite per test into a small target and compares the pixels with frames that a
// script makes once for the whole suite. A test uploads a generated texture with MakeTexture,
// wraps it in a sprite through AddSprite or Panel, and hands the draw call to Check, which paints
// the background, runs the call and compares the target. The sprites point into entry bytes held
// by the fixture, so TearDown must destroy them while the fixture still exists.
constexpr int32_t kSize = 64;

using Rgb = std::array<uint8_t, 3>;
constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};
constexpr Rgb kCyan{0, 255, 255}, kYellow{255, 255, 0};

// An opaque texture of w x h pixels coloured by colour(x, y), uploaded.
template <class F>
int32_t MakeTexture(int32_t w, int32_t h, F colour) {
  std::vector<uint8_t> pixels;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const Rgb c = colour(x, y);
      pixels.insert(pixels.end(), {c[0], c[1], c[2], 255});
    }
  }
  const int32_t id = NewRuntimeTextureId();
  // The id is reserved first and the creation must return that same id. This is an EXPECT because
  // a fatal assertion cannot be used in a function that returns a value.
  EXPECT_EQ(TextureFactory::CreateFromPixels(id, w, h, pixels.data(), pixels.size(), 0, kTextureFormatRGBA8), id);
  Texture_Upload(id, false);
  return id;
}

class SpriteFrames : public test::GoldenFrameTest {
 protected:
  static void SetUpTestSuite() { MakeExpected("zt_sprite_frames_", ZT_SPRITE_FRAMES_SCRIPT); }

  void SetUp() override {
    GoldenFrameTest::SetUp();
    // A skip or fatal failure in the base class only returns from its own SetUp, so it has to be
    // checked here before the target is touched.
    if (IsSkipped() || HasFatalFailure()) return;
    OpenTarget(kSize);
    UsePixelCoordinates(kSize);
    // Nearest sampling keeps the texture's colour edges hard when it is scaled; filtering would
    // mix neighbouring colours.
    SetSamplerMagFilter(0, 0);
    SetSamplerMinFilter(0, 0);
  }

  void TearDown() override {
    if (IsSkipped()) return;
    CSpriteZT::Table().DestroyAll();
    ProcessDeferredInstanceDeletes();
    GoldenFrameTest::TearDown();
  }

  // A sprite whose one frame is the whole texture.
  CSpriteZT& AddSprite(int32_t texture, int32_t w, int32_t h, int32_t xorig, int32_t yorig) {
    auto* sprite = static_cast<CSpriteZT*>(CSpriteZT::Create());
    sprite->SetName("spr");
    sprite->width = w;
    sprite->height = h;
    sprite->xOrig = xorig;
    sprite->yOrig = yorig;
    sprite->frameCount = 1;
    sprite->cullRadius = CSpriteZT::CullRadius(w, h, xorig, yorig);
    std::array<uint8_t, 24>& bytes = entries_.emplace_back();
    const int16_t fields[10] = {0, 0, static_cast<int16_t>(w), static_cast<int16_t>(h), 0, 0,
                                static_cast<int16_t>(w), static_cast<int16_t>(h), static_cast<int16_t>(w),
                                static_cast<int16_t>(h)};
    // Ten 16-bit fields, low byte first. The high byte is written as 0, so sizes must stay within
    // 0 to 255.
    for (int i = 0; i < 10; ++i) bytes[2 * i] = static_cast<uint8_t>(fields[i]), bytes[2 * i + 1] = 0;
    // The texture id fills bytes 20 to 23, lowest byte first: 0x0102 is stored as 02 01 00 00.
    for (int i = 0; i < 4; ++i) bytes[20 + i] = static_cast<uint8_t>(static_cast<uint32_t>(texture) >> (8 * i));
    sprite->frames.push_back(bytes.data());
    return *sprite;
  }

  CSpriteZT& Panel(int32_t centre_mode) {
    // Corners, horizontal edges, vertical edges and the two halves of the centre each get their
    // own colour, so a slice drawn in the wrong place or mode shows.
    const int32_t texture = MakeTexture(32, 32, [](int32_t x, int32_t y) {
      const bool side_x = x < 8 || x >= 24, side_y = y < 8 || y >= 24;
      if (side_x && side_y) return kRed;
      if (side_y) return kGreen;
      if (side_x) return kCyan;
      return x < 16 ? kBlue : kYellow;
    });
    CSpriteZT& sprite = AddSprite(texture, 32, 32, 0, 0);
    auto* settings = new CNineSliceData;
    settings->left = settings->top = settings->right = settings->bottom = 8;
    settings->enabled = true;
    settings->tileMode[kNineSliceCentre] = centre_mode;
    sprite.SetNineSlice(settings);
    return sprite;
  }

  void Check(const std::string& name, const std::function<void()>& scene) {
    // With blending off the grey replaces whatever the target held; blending is back on before the
    // scene so that transparency mixes with a known colour.
    SetBlendEnable(false);
    const uint32_t grey = 40 | 40 << 8 | 40 << 16;
    DrawRectangleColour(-1, 0, 0, kSize, kSize, grey, grey, grey, grey, false);
    SetBlendEnable(true);
    scene();
    CompareTarget(name, kSize);
  }

  RuntimeScope scope_;
  // A deque, because adding at the end leaves existing elements where they are; the sprites keep
  // raw pointers to them.
  std::deque<std::array<uint8_t, 24>> entries_;
};

TEST_F(SpriteFrames, ScaledFrameKeepsItsQuadrants) {
  const int32_t texture = MakeTexture(16, 16, [](int32_t x, int32_t y) {
    return y < 8 ? (x < 8 ? kRed : kGreen) : (x < 8 ? kBlue : kWhite);
  });
  CSpriteZT& sprite = AddSprite(texture, 16, 16, 8, 8);
  // The 16 x 16 frame becomes 32 x 24 about its centre at (32, 32), so it covers 16 to 48 by 20 to
  // 44.
  Check("ext_scaled", [&] { sprite.DrawExt(0, 32, 32, 2, 1.5f, 0, 0xFFFFFF, 1); });
}

TEST_F(SpriteFrames, RotatedTintedHalfTransparent) {
  const int32_t texture = MakeTexture(8, 8, [](int32_t, int32_t) { return kWhite; });
  CSpriteZT& sprite = AddSprite(texture, 8, 8, 4, 4);
  Check("ext_rotated_tinted", [&] { sprite.DrawExt(0, 32.3f, 31.7f, 3, 2, 30, 0x00FF00, 0.5f); });
}

TEST_F(SpriteFrames, StretchedNineSlice) {
  CSpriteZT& sprite = Panel(kNineSliceStretch);
  Check("nine_stretch", [&] { sprite.DrawExt(0, 4, 12, 56.0f / 32, 40.0f / 32, 0, 0xFFFFFF, 1); });
}

TEST_F(SpriteFrames, RepeatedNineSliceCentre) {
  CSpriteZT& sprite = Panel(kNineSliceRepeat);
  // With 8 pixel borders kept, the centre is 56 - 16 = 40 wide, room for two and a half repeats of
  // its 16 pixels.
  Check("nine_repeat", [&] { sprite.DrawExt(0, 4, 12, 56.0f / 32, 40.0f / 32, 0, 0xFFFFFF, 1); });
}

}  // namespace
}  // namespace zt
