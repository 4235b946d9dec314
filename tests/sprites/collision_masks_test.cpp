// Collision masks and the precise tests: random poses against a numpy brute force, and the cases where
// one rule decides (corner pixels, mask choice for negative frames, mirrored scales, tolerance bytes,
// degenerate segments, missing masks, non-finite poses).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "sprites/sprites.h"

namespace zt {
namespace {

// A sprite outside the table with run-time masks given as rows of '#' and '.', one list per mask.
std::unique_ptr<CSpriteZT> MaskSprite(int32_t w, int32_t h, const std::vector<std::vector<std::string>>& masks,
                                      int32_t frames = 1, int32_t xo = 0, int32_t yo = 0) {
  auto s = std::make_unique<CSpriteZT>();
  s->width = w;
  s->height = h;
  s->frameCount = frames;
  s->xOrig = xo;
  s->yOrig = yo;
  s->colCheck = 1;
  s->bBoxRight = static_cast<float>(w - 1);
  s->bBoxBottom = static_cast<float>(h - 1);
  for (const auto& rows : masks) {
    std::vector<uint8_t> mask;
    for (const std::string& row : rows) {
      for (char c : row) mask.push_back(c == '#' ? 1 : 0);
    }
    s->runtimeMasks.push_back(mask);
  }
  s->masksBuilt = !masks.empty();
  s->masksPerFrame = static_cast<int32_t>(masks.size()) == frames;
  return s;
}

// The box of an unscaled, unrotated frame at (x, y) with origin (0, 0).
MaskPlacement At(float x, float y, int32_t w, int32_t h, int32_t frame = 0) {
  return {frame, x, y, x + static_cast<float>(w), y + static_cast<float>(h), x, y, 1, 1, 0};
}

MaskPosition Pos(int32_t x, int32_t y, int32_t w, int32_t h, int32_t frame = 0) {
  return {frame, static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + w), static_cast<float>(y + h),
          x, y, 1, 1, 0};
}

// ---- The numpy oracle

std::unique_ptr<CSpriteZT> ReadSprite(std::istringstream& in) {
  int32_t w, h, xo, yo, frames, n;
  std::string bits;
  in >> w >> h >> xo >> yo >> frames >> n >> bits;
  auto s = std::make_unique<CSpriteZT>();
  s->width = w;
  s->height = h;
  s->xOrig = xo;
  s->yOrig = yo;
  s->frameCount = frames;
  s->colCheck = 1;
  const size_t size = static_cast<size_t>(w) * static_cast<size_t>(h);
  for (int32_t k = 0; k < n; ++k) {
    std::vector<uint8_t> mask(size);
    for (size_t i = 0; i < size; ++i) mask[i] = bits[k * size + i] == '1' ? 1 : 0;
    s->runtimeMasks.push_back(std::move(mask));
  }
  s->masksBuilt = n > 0;
  s->masksPerFrame = n == frames;
  return s;
}

template <class Pose>
void ReadPose(std::istringstream& in, Pose* p) {
  double left, top, right, bottom, x, y, sx, sy, angle;
  in >> p->frame >> left >> top >> right >> bottom >> x >> y >> sx >> sy >> angle;
  p->left = static_cast<float>(left);
  p->top = static_cast<float>(top);
  p->right = static_cast<float>(right);
  p->bottom = static_cast<float>(bottom);
  if constexpr (std::is_same_v<decltype(p->x), float>) {
    p->x = static_cast<float>(x);
    p->y = static_cast<float>(y);
  } else {
    p->x = static_cast<int32_t>(x);
    p->y = static_cast<int32_t>(y);
  }
  p->xscale = static_cast<float>(sx);
  p->yscale = static_cast<float>(sy);
  p->angle = static_cast<float>(angle);
}

TEST(PreciseCollision, MatchesTheNumpyBruteForceOnRandomPoses) {
  std::ifstream file(ZT_PRECISE_CASES);
  ASSERT_TRUE(file) << ZT_PRECISE_CASES;
  int compared[2] = {0, 0}, hits[2] = {0, 0}, fragile_mismatches = 0;
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    bool got = false;
    if (kind == "S") {
      std::unique_ptr<CSpriteZT> a = ReadSprite(in);
      MaskPlacement pa;
      ReadPose(in, &pa);
      std::unique_ptr<CSpriteZT> b = ReadSprite(in);
      MaskPlacement pb;
      ReadPose(in, &pb);
      got = CSpriteZT::PreciseCollideSprite(a.get(), pa, b.get(), pb);
    } else {
      std::unique_ptr<CSpriteZT> s = ReadSprite(in);
      MaskPosition p;
      ReadPose(in, &p);
      int32_t px, py;
      in >> px >> py;
      got = s->PreciseCollidePoint(p, px, py);
    }
    int expected, fragile;
    in >> expected >> fragile;
    const int k = kind == "S" ? 0 : 1;
    if (fragile) {
      fragile_mismatches += got != (expected != 0);
      continue;
    }
    ++compared[k];
    hits[k] += expected;
    ASSERT_EQ(got, expected != 0) << line;
  }
  RecordProperty("fragile_mismatches", fragile_mismatches);
  RecordProperty("compared_pairs", compared[0]);
  // Enough cases of both answers reached the comparison.
  EXPECT_GT(compared[0], 8000);
  EXPECT_GT(hits[0], 3000);
  EXPECT_GT(compared[1], 9000);
  EXPECT_GT(hits[1], 200);
}

// ---- Rules

TEST(PreciseCollision, CornerPixelsDecideTwoSpritesSharingOnePixel) {
  // 8 x 8 sprites at (0, 0) and (7, 7) share room pixel (7, 7) only.
  for (const bool a_corner : {false, true}) {
    for (const bool b_corner : {false, true}) {
      std::vector<std::string> a(8, "########"), b(8, "########");
      if (!a_corner) a[7][7] = '.';
      if (!b_corner) b[0][0] = '.';
      auto sa = MaskSprite(8, 8, {a}), sb = MaskSprite(8, 8, {b});
      EXPECT_EQ(CSpriteZT::PreciseCollideSprite(sa.get(), At(0, 0, 8, 8), sb.get(), At(7, 7, 8, 8)),
                a_corner && b_corner)
          << a_corner << b_corner;
    }
  }
}

TEST(PreciseCollision, NegativeFramesChooseMasksByEachTestsRule) {
  // Three one-pixel masks: mask k is solid at column k only.
  auto s = MaskSprite(3, 1, {{"#.."}, {".#."}, {"..#"}}, 3);
  auto full = MaskSprite(3, 1, {{"###"}});
  // Sprite against sprite: -1 mod 3 = 2, solid at column 2.
  MaskPlacement other = At(2, 0, 1, 1);
  other.right = 3;
  EXPECT_TRUE(CSpriteZT::PreciseCollideSprite(s.get(), At(0, 0, 3, 1, -1), full.get(), other));
  other = At(0, 0, 1, 1);
  EXPECT_FALSE(CSpriteZT::PreciseCollideSprite(s.get(), At(0, 0, 3, 1, -1), full.get(), other));
  // Point: -1 taken as 2^64 - 1, which is 0 modulo 3.
  EXPECT_TRUE(s->PreciseCollidePoint(Pos(0, 0, 3, 1, -1), 0, 0));
  EXPECT_FALSE(s->PreciseCollidePoint(Pos(0, 0, 3, 1, -1), 2, 0));
  EXPECT_EQ(s->GetMaskData(-1).data, s->runtimeMasks[0].data());
}

TEST(PreciseCollision, MirroredScaleShiftsThePositionByOnePixel) {
  // A 2-pixel sprite whose left pixel only is solid, mirrored at x 10: its position moves to 9, so room
  // pixel 9 samples u 0 (solid) and room pixel 8 samples u 1 (clear).
  auto s = MaskSprite(2, 1, {{"#."}});
  auto dot = MaskSprite(1, 1, {{"#"}});
  MaskPlacement mirrored{0, 8, 0, 10, 1, 10, 0, -1, 1, 0};
  EXPECT_TRUE(CSpriteZT::PreciseCollideSprite(s.get(), mirrored, dot.get(), At(9, 0, 1, 1)));
  EXPECT_FALSE(CSpriteZT::PreciseCollideSprite(s.get(), mirrored, dot.get(), At(8, 0, 1, 1)));
}

TEST(PreciseCollision, ShapesAgainstMasks) {
  auto s = MaskSprite(12, 8, {{"............", "............", "............", "............",
                               "............", "...#........", "............", "............"}});
  const MaskPosition p = Pos(0, 0, 12, 8);
  // A horizontal line is the rectangle it spans, whichever end comes first.
  for (const auto& [x1, x2, hit] : std::vector<std::tuple<int, int, bool>>{{10, 2, true}, {2, 10, true}, {10, 4, false}}) {
    EXPECT_EQ(s->PreciseCollideLine(p, x1, 5, x2, 5), hit) << x1 << "-" << x2;
    EXPECT_EQ(s->PreciseCollideRectangle(p, static_cast<float>(std::min(x1, x2)), 5, static_cast<float>(std::max(x1, x2)), 5), hit);
  }
  // A diagonal through the solid pixel, and one beside it.
  EXPECT_TRUE(s->PreciseCollideLine(p, 0, 2, 6, 8));
  EXPECT_FALSE(s->PreciseCollideLine(p, 0, 0, 7, 7));
  EXPECT_TRUE(s->PreciseCollidePoint(p, 3, 5));
  EXPECT_FALSE(s->PreciseCollidePoint(p, 4, 5));
  // The ellipse inscribed in (1, 3)-(5, 7) covers (3, 5); the one in (4, 0)-(11, 7) does not reach it.
  EXPECT_TRUE(s->PreciseCollideEllipse(p, 1, 3, 5, 7));
  EXPECT_FALSE(s->PreciseCollideEllipse(p, 4, 0, 11, 7));
  // Rotated a half turn about the origin (0, 0): the pixel lands left of and above the position.
  MaskPosition turned = p;
  turned.x = 20;
  turned.y = 20;
  turned.angle = 180;
  turned.left = 8;
  turned.top = 12;
  turned.right = 21;
  turned.bottom = 21;
  EXPECT_TRUE(turned.angle != 0 && s->PreciseCollidePoint(turned, 16, 14));
  EXPECT_FALSE(s->PreciseCollidePoint(turned, 17, 14));
}

TEST(PreciseCollision, WithoutMasksTheBoxesDecideAndBadPosesNeverCollide) {
  auto bare = std::make_unique<CSpriteZT>();
  bare->width = bare->height = 4;
  bare->frameCount = 1;
  bare->colCheck = 1;
  const MaskPosition p = Pos(0, 0, 4, 4);
  EXPECT_TRUE(bare->PreciseCollidePoint(p, 100, 100));
  EXPECT_TRUE(bare->PreciseCollideRectangle(p, 0, 0, 1, 1));
  EXPECT_TRUE(bare->PreciseCollideEllipse(p, 0, 0, 1, 1));
  EXPECT_TRUE(bare->PreciseCollideLine(p, 0, 0, 3, 2));
  EXPECT_TRUE(CSpriteZT::TestMaskBit(-5, 99, bare->GetMaskData(0)));

  auto s = MaskSprite(4, 4, {{"####", "####", "####", "####"}});
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  for (const float bad : {nan, inf, -inf}) {
    for (int field = 0; field < 6; ++field) {
      MaskPlacement a = At(0, 0, 4, 4);
      float* slots[] = {&a.x, &a.y, &a.xscale, &a.yscale, &a.angle, &a.right};
      *slots[field] = bad;
      EXPECT_FALSE(CSpriteZT::PreciseCollideSprite(s.get(), a, s.get(), At(1, 1, 4, 4))) << field;
      MaskPosition q = Pos(0, 0, 4, 4);
      float* qslots[] = {&q.xscale, &q.yscale, &q.angle, &q.left, &q.bottom, &q.right};
      *qslots[field] = bad;
      EXPECT_FALSE(s->PreciseCollidePoint(q, 1, 1)) << field;
      EXPECT_FALSE(s->PreciseCollideRectangle(q, 0, 0, 3, 3)) << field;
      EXPECT_FALSE(s->PreciseCollideEllipse(q, 0, 0, 3, 3)) << field;
      EXPECT_FALSE(s->PreciseCollideLine(q, 0, 0, 3, 2)) << field;
    }
  }
  // Zero scales and a missing partner.
  MaskPlacement flat = At(0, 0, 4, 4);
  flat.yscale = 0;
  EXPECT_FALSE(CSpriteZT::PreciseCollideSprite(s.get(), flat, s.get(), At(0, 0, 4, 4)));
  EXPECT_FALSE(CSpriteZT::PreciseCollideSprite(s.get(), At(0, 0, 4, 4), nullptr, At(0, 0, 4, 4)));
}

TEST(CollisionMasks, ArchiveBitmapsUnpackToTheSamePixelsTheViewShowed) {
  // Two 10 x 2 bitmaps, rows of 2 bytes: bit 7 of the first byte is pixel 0.
  const uint8_t bits[] = {0x80, 0x40, 0x00, 0x01, 0xFF, 0xC0, 0x01, 0x80};
  CSpriteZT s;
  s.width = 10;
  s.height = 2;
  s.frameCount = 2;
  s.maskCount = 2;
  s.colCheck = 1;
  s.archiveMasks = bits;
  s.masksPerFrame = true;  // as the record reader sets it for one bitmap per frame
  const MaskView packed = s.GetMaskData(1);
  ASSERT_TRUE(packed.packed);
  std::vector<bool> before;
  for (int32_t y = 0; y < 2; ++y) {
    for (int32_t x = -1; x <= 10; ++x) before.push_back(CSpriteZT::TestMaskBit(x, y, packed));
  }
  EXPECT_TRUE(CSpriteZT::TestMaskBit(9, 0, s.GetMaskData(0)));
  EXPECT_TRUE(CSpriteZT::TestMaskBit(0, 0, s.GetMaskData(0)));
  EXPECT_FALSE(CSpriteZT::TestMaskBit(1, 0, s.GetMaskData(0)));
  // Frame 3 wraps within the record's two bitmaps.
  EXPECT_EQ(s.GetMaskData(3).data, packed.data);

  s.UnpackArchiveMasks();
  ASSERT_TRUE(s.masksBuilt);
  EXPECT_TRUE(s.masksPerFrame);
  const MaskView bytes = s.GetMaskData(1);
  EXPECT_FALSE(bytes.packed);
  std::vector<bool> after;
  for (int32_t y = 0; y < 2; ++y) {
    for (int32_t x = -1; x <= 10; ++x) after.push_back(CSpriteZT::TestMaskBit(x, y, bytes));
  }
  EXPECT_EQ(before, after);
  EXPECT_EQ(std::count(after.begin(), after.end(), true), 12);

  s.FreeRunTimeMasks();
  EXPECT_FALSE(s.masksBuilt);
  EXPECT_TRUE(s.runtimeMasks.empty());
}

TEST(CollisionMasks, BuiltMasksKeepPixelsAboveTheToleranceByte) {
  CSpriteZT s;
  s.width = 3;
  s.height = 1;
  s.frameCount = 1;
  s.colCheck = 1;
  s.transparent = 1;
  s.bBoxMode = 2;  // keep the box: no frame pages to read back
  const uint8_t alpha[3] = {44, 45, 255};
  std::vector<uint8_t> rgba(12, 0);
  for (int i = 0; i < 3; ++i) rgba[i * 4 + 3] = alpha[i];
  s.frameImages.push_back(VexaImage::FromPixels(rgba.data(), 3, 1));
  for (const int32_t tolerance : {44, 300}) {
    s.BuildCollisionMasks(tolerance);
    ASSERT_TRUE(s.masksBuilt);
    EXPECT_EQ(s.runtimeMasks[0], (std::vector<uint8_t>{0, 1, 1})) << tolerance;
  }
  s.BuildCollisionMasks(255);
  EXPECT_EQ(s.runtimeMasks[0], (std::vector<uint8_t>{0, 0, 0}));
  // Only per-pixel, transparent bitmap sprites get masks.
  s.colCheck = 0;
  s.BuildCollisionMasks(0);
  EXPECT_FALSE(s.masksBuilt);
}

}  // namespace
}  // namespace zt
