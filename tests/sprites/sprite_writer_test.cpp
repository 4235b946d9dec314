// Collision masks of the archive writer: the region rules and the shape kinds, the shapes against numpy.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sprites/sprites.h"

namespace zt {
namespace {

// Builds small RGBA images and sprite descriptions, runs the mask generator over them and compares
// the packed bytes with expected ones. Images go into a cache under a name, the description lists
// those names as frames, and the generator takes both. Expected masks are either written out by
// hand or read as hex from a case file. Rows start on a fresh byte with the leftmost pixel in the
// top bit, so a 10-pixel row takes two bytes.
std::shared_ptr<VexaImage> Filled(int32_t w, int32_t h, uint8_t alpha) {
  auto image = std::make_shared<VexaImage>(w, h);
  // Starting at byte 3 and stepping by 4 touches only the alpha bytes.
  for (size_t i = 3; i < image->byte_size(); i += 4) image->pixels()[i] = alpha;
  return image;
}

SpriteDescription Sprite(int32_t w, int32_t h, std::vector<std::string> frames) {
  SpriteDescription s;
  s.name = "spr";
  s.width = w;
  s.height = h;
  s.frames = std::move(frames);
  return s;
}

TEST(CollisionMasks, RectangleKindOnTheFullImageSetsEveryBitOfEachRow) {
  SpriteImageCache cache;
  cache.Put("a", {Filled(10, 4, 0), std::nullopt});  // transparent: the kind, not the pixels, decides
  SpriteDescription s = Sprite(10, 4, {"a"});
  s.colKind = 1;
  s.bBoxMode = 1;
  CollisionMaskGenerator generator(s, cache);
  ASSERT_EQ(generator.Generate().size(), 1u);
  // Ten set bits are 0xFF and then 0xC0, the last six bits being padding that stays 0.
  EXPECT_EQ(generator.Generate()[0], (std::vector<uint8_t>{0xFF, 0xC0, 0xFF, 0xC0, 0xFF, 0xC0, 0xFF, 0xC0}));
}

TEST(CollisionMasks, KindsAboveFiveTakenUnsignedSetNothing) {
  SpriteImageCache cache;
  cache.Put("a", {Filled(10, 4, 255), std::nullopt});
  // Taken unsigned, -1 is 4294967295 and so lies above 5 like 6 does. The image is opaque, so an
  // empty mask can only come from the kind.
  for (const int32_t kind : {6, -1}) {
    SpriteDescription s = Sprite(10, 4, {"a"});
    s.colKind = kind;
    s.bBoxMode = 1;
    CollisionMaskGenerator generator(s, cache);
    EXPECT_EQ(generator.Generate().at(0), std::vector<uint8_t>(8, 0)) << "kind " << kind;
  }
}

TEST(CollisionMasks, AutomaticRegionFollowsTheToleranceAndATransparentImageSetsNothing) {
  SpriteImageCache cache;
  auto image = Filled(9, 3, 0);
  const auto put = [&](int32_t x, int32_t y, uint8_t a) { image->pixels()[(y * 9 + x) * 4 + 3] = a; };
  put(2, 1, 200);
  put(8, 2, 40);  // at or below the tolerance: outside the region and not solid
  cache.Put("a", {image, std::nullopt});
  cache.Put("clear", {Filled(9, 3, 0), std::nullopt});
  SpriteDescription s = Sprite(9, 3, {"a"});
  s.colKind = 1;
  s.colTolerance = 40;
  // Pixel (2, 1) is bit 0x80 >> 2 = 0x20 in byte 1 * 2 + 0 = 2. Had alpha 40 counted, the region
  // would stretch to (8, 2).
  EXPECT_EQ(CollisionMaskGenerator(s, cache).Generate().at(0), (std::vector<uint8_t>{0, 0, 0x20, 0, 0, 0}));
  s.frames = {"clear"};
  EXPECT_EQ(CollisionMaskGenerator(s, cache).Generate().at(0), std::vector<uint8_t>(6, 0));
}

TEST(CollisionMasks, SeparateMasksPerFrameOrOneMergedMask) {
  SpriteImageCache cache;
  for (int32_t k = 0; k < 3; ++k) {
    auto image = Filled(8, 1, 0);
    image->pixels()[k * 4 + 3] = 255;
    cache.Put("f" + std::to_string(k), {image, std::nullopt});
  }
  SpriteDescription s = Sprite(8, 1, {"f0", "f1", "f2"});
  s.bBoxMode = 1;
  const std::vector<std::vector<uint8_t>> merged = CollisionMaskGenerator(s, cache).Generate();
  // The merged mask is the OR of the frames: 0x80 | 0x40 | 0x20 = 0xE0.
  EXPECT_EQ(merged, (std::vector<std::vector<uint8_t>>{{0xE0}}));
  s.sepMasks = true;
  const std::vector<std::vector<uint8_t>> separate = CollisionMaskGenerator(s, cache).Generate();
  EXPECT_EQ(separate, (std::vector<std::vector<uint8_t>>{{0x80}, {0x40}, {0x20}}));
}

std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  // Two digits make one byte, so "FFC0" gives 0xFF, 0xC0. An odd last digit is dropped.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

TEST(CollisionMasks, EllipseAndDiamondEqualTheNumpyShapes) {
  std::ifstream in(ZT_MASK_CASES);
  ASSERT_TRUE(in.is_open());
  std::string line;
  int32_t cases = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    SpriteDescription s;
    std::string hex;
    fields >> s.colKind >> s.width >> s.height >> s.bBoxLeft >> s.bBoxTop >> s.bBoxRight >> s.bBoxBottom >> hex;
    s.bBoxMode = 2;
    SpriteImageCache cache;
    // The cache stays empty because CreateMask gets its image directly.
    CollisionMaskGenerator generator(s, cache);
    EXPECT_EQ(generator.CreateMask(*Filled(s.width, s.height, 255)), FromHex(hex)) << line;
    ++cases;
  }
  // An empty case file would otherwise pass without comparing anything.
  EXPECT_GT(cases, 0);
}

}  // namespace
}  // namespace zt
