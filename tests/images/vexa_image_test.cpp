#include "images/vexa_image.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace zt {
namespace {

// An image whose pixel (x, y) is (1 + x + 10y, 0, 0, 255): a blit or copy shows where each pixel came from.
std::shared_ptr<VexaImage> Numbered(int w, int h) {
  auto image = std::make_shared<VexaImage>(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = image->pixels() + (y * w + x) * 4;
      p[0] = static_cast<uint8_t>(1 + x + 10 * y), p[3] = 255;
    }
  }
  return image;
}

// The red bytes row by row, 0 for untouched pixels.
std::vector<int> Reds(const uint8_t* pixels, int w, int h) {
  std::vector<int> out;
  for (int i = 0; i < w * h; ++i) out.push_back(pixels[i * 4]);
  return out;
}
std::vector<int> Reds(const VexaImage& image) { return Reds(image.pixels(), image.width(), image.height()); }

TEST(VexaImage, NewImagesAreZeroFilledAndFromPixelsCopies) {
  VexaImage image(3, 2);
  EXPECT_EQ(std::vector<uint8_t>(image.pixels(), image.pixels() + image.byte_size()), std::vector<uint8_t>(24, 0));
  std::vector<uint8_t> source(8, 7);
  auto copy = VexaImage::FromPixels(source.data(), 2, 1);
  source[0] = 9;
  EXPECT_EQ(copy->pixels()[0], 7);
  EXPECT_EQ(VexaImage(-3, 4).width(), 0);
  EXPECT_EQ(VexaImage(0, 4).pixels(), nullptr);
}

TEST(VexaImage, CopyRegion) {
  auto image = Numbered(4, 3);
  const struct {
    int x, y, w, h;
    std::vector<int> reds;
  } cases[] = {
      {1, 1, 2, 2, {12, 13, 22, 23}},
      {2, 1, 3, 3, {13, 14, 0, 23, 24, 0, 0, 0, 0}},  // runs past the right and bottom edges
      {-1, 0, 2, 1, {0, 0}},                          // a negative corner gives a zero block
      {4, 0, 1, 1, {0}},
      {0, 3, 1, 1, {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h);
    ByteBlock block = image->CopyRegion(c.x, c.y, c.w, c.h);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Reds(block.get(), c.w, c.h), c.reds);
  }
  EXPECT_EQ(image->CopyRegion(0, 0, 0, 3), nullptr);
  EXPECT_EQ(image->CopyRegion(0, 0, 2, -1), nullptr);
}

TEST(VexaImage, ResizeToSameSizeIsTheSameObject) {
  auto image = Numbered(3, 2);
  EXPECT_EQ(image->Resize(3, 2, false), image);
  EXPECT_EQ(image->Resize(3, 2, true), image);
  EXPECT_NE(image->Resize(3, 3, false), image);
}

TEST(VexaImage, ResizeNearestPicksSourcePixelByIntegerScaling) {
  const struct {
    int sw, sh, nw, nh;
    std::vector<int> reds;
  } cases[] = {
      {2, 2, 4, 4, {1, 1, 2, 2, 1, 1, 2, 2, 11, 11, 12, 12, 11, 11, 12, 12}},
      {4, 3, 2, 2, {1, 3, 11, 13}},  // columns 4j/2, rows 3i/2
      {3, 1, 2, 1, {1, 2}},
      {2, 1, 5, 1, {1, 1, 1, 2, 2}},  // 2j/5 = 0 0 0 1 1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " -> " << c.nw << "x" << c.nh);
    auto out = Numbered(c.sw, c.sh)->Resize(c.nw, c.nh, false);
    ASSERT_EQ(out->width(), c.nw);
    ASSERT_EQ(out->height(), c.nh);
    EXPECT_EQ(Reds(*out), c.reds);
  }
  EXPECT_EQ(Numbered(2, 2)->Resize(0, 5, false)->byte_size(), 0u);
}

// Bicubic doubling of an 8-pixel line. At whole source positions the output is the sample itself; halfway,
// the cubic through four samples is exact for a straight line (so red 11(k+1) gives 11(k+1) + 5.5, truncated)
// and, past the ends, samples count as 0. Worked by hand:
//   left end, samples (0, 3, 10, 17) at t = 1/2 -> 6.25; (0, v, v, v) -> 1.0625 v (clamped when above 255);
//   right end (66, 77, 88, 0) -> 88.6875, (38, 45, 52, 0) -> 52.1875, (v, v, v, 0) -> 1.0625 v;
//   last (77, 88, 0, 0) -> 44.6875, (45, 52, 0, 0) -> 26.4375, (v, v, 0, 0) -> v / 2.
// Green is 7x + 3, blue 251 and alpha 255 throughout.
struct Expected {
  int r, g, b, a;
};
const Expected kDoubled[16] = {
    {11, 3, 251, 255},  {16, 6, 255, 255},  {22, 10, 251, 255}, {27, 13, -1, -1},  {33, 17, 251, 255},
    {38, 20, -1, -1},   {44, 24, 251, 255}, {49, 27, -1, -1},   {55, 31, 251, 255}, {60, 34, -1, -1},
    {66, 38, 251, 255}, {71, 41, -1, -1},   {77, 45, 251, 255}, {88, 52, 255, 255}, {88, 52, 251, 255},
    {44, 26, 125, 127},
};

TEST(VexaImage, ResizeBicubicAlongRowsAndColumns) {
  for (bool along_columns : {false, true}) {
    SCOPED_TRACE(along_columns ? "columns" : "rows");
    const int sw = along_columns ? 2 : 8, sh = along_columns ? 8 : 2;
    auto image = std::make_shared<VexaImage>(sw, sh);
    for (int y = 0; y < sh; ++y) {
      for (int x = 0; x < sw; ++x) {
        const int k = along_columns ? y : x;
        uint8_t* p = image->pixels() + (y * sw + x) * 4;
        p[0] = static_cast<uint8_t>(11 * (k + 1)), p[1] = static_cast<uint8_t>(7 * k + 3), p[2] = 251, p[3] = 255;
      }
    }
    auto out = image->Resize(along_columns ? 2 : 16, along_columns ? 16 : 2, true);
    for (int other = 0; other < 2; ++other) {
      for (int j = 0; j < 16; ++j) {
        SCOPED_TRACE(j);
        const int x = along_columns ? other : j, y = along_columns ? j : other;
        const uint8_t* p = out->pixels() + (y * out->width() + x) * 4;
        const Expected& e = kDoubled[j];
        EXPECT_EQ(p[0], e.r);
        EXPECT_EQ(p[1], e.g);
        // A constant channel halfway between inner samples is the constant, give or take the rounding of
        // the thirds and sixths in the cubic.
        if (e.b < 0) {
          EXPECT_NEAR(p[2], 251, 1);
          EXPECT_NEAR(p[3], 255, 1);
        } else {
          EXPECT_EQ(p[2], e.b);
          EXPECT_EQ(p[3], e.a);
        }
      }
    }
  }
}

TEST(VexaImage, BlitClipsToBothImages) {
  const struct {
    const char* what;
    int dx, dy, sx, sy, w, h;
    std::vector<int> reds;  // the 4 x 3 destination afterwards
  } cases[] = {
      {"inside", 1, 1, 0, 0, 2, 2, {0, 0, 0, 0, 0, 1, 2, 0, 0, 11, 12, 0}},
      {"past the destination's corner", 3, 2, 0, 0, 5, 5, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"past the source's corner", 0, 0, 1, 0, 9, 9, {2, 3, 0, 0, 12, 13, 0, 0, 0, 0, 0, 0}},
      {"negative destination corner", -1, -1, 0, 0, 3, 3, {12, 13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"negative source corner", 0, 0, -2, 0, 3, 1, {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"empty", 0, 0, 0, 0, 0, 2, std::vector<int>(12, 0)},
      {"entirely off", 4, 0, 0, 0, 2, 2, std::vector<int>(12, 0)},
  };
  auto source = Numbered(3, 2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VexaImage dest(4, 3);
    dest.Blit(*source, c.dx, c.dy, c.sx, c.sy, c.w, c.h);
    EXPECT_EQ(Reds(dest), c.reds);
  }
}

TEST(VexaImage, BlitWithinOneImageMovingDownCopiesTheOriginalRows) {
  auto image = Numbered(2, 3);
  image->Blit(*image, 0, 1, 0, 0, 2, 2);
  EXPECT_EQ(Reds(*image), (std::vector<int>{1, 2, 1, 2, 11, 12}));
}

TEST(VexaImage, GetOpaqueBounds) {
  const struct {
    int w, h;
    std::vector<std::array<int, 3>> pixels;  // x, y, alpha
    std::array<float, 4> bounds;
  } cases[] = {
      {4, 3, {{2, 1, 255}}, {2, 1, 2, 1}},
      {4, 3, {{0, 2, 1}, {3, 0, 200}}, {0, 0, 3, 2}},
      {4, 3, {}, {3, 2, 0, 0}},  // nothing opaque
      {0, 0, {}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    VexaImage image(c.w, c.h);
    for (const auto& [x, y, a] : c.pixels) image.pixels()[(y * c.w + x) * 4 + 3] = static_cast<uint8_t>(a);
    EXPECT_EQ(image.GetOpaqueBounds(), c.bounds);
  }
}

}  // namespace
}  // namespace zt
