#include "archive/rect_packer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <random>
#include <tuple>
#include <vector>

#include "archive/archive.h"
#include "archive/asset_tags.h"
#include "archive/component_records.h"
#include "archive/extension_chunk.h"
#include "archive/options_record.h"
#include "archive/registries.h"
#include "archive/resource.h"
#include "archive/texture_chunks.h"
#include "archive/texture_pages.h"
#include "archive/wad_image.h"
#include "archive/wad_loader.h"
#include "archive/wad_writer.h"

namespace zt {
namespace {

using Rects = std::vector<PackRect>;

Rects FreeList(const FreeRectPacker& packer) { return Rects(packer.free_rects().begin(), packer.free_rects().end()); }

}  // namespace

// Readable failure messages; found by GoogleTest through the argument's namespace.
void PrintTo(const PackRect& r, std::ostream* os) {
  *os << "(" << r.x << "," << r.y << "," << r.width << "," << r.height << ")";
}

namespace {

struct Step {
  int32_t width, height;
  std::optional<PackRect> placed;
  Rects free_after;
};

// Places and free lists worked out by hand from the choice, split and pruning rules.
TEST(FreeRectPacker, WorkedSequences) {
  const struct {
    const char* name;
    int32_t bin_width, bin_height;
    std::vector<Step> steps;
  } cases[] = {
      {"a whole rectangle beats a cut one",
       100,
       100,
       {{60, 40, PackRect{0, 0, 60, 40}, {{60, 0, 40, 100}, {0, 40, 100, 60}}},
        {30, 30, PackRect{60, 0, 30, 30}, {{0, 40, 100, 60}, {90, 0, 10, 100}, {60, 30, 40, 70}}},
        // Cuts all three free rectangles; one new piece lies inside another new one, and one duplicates
        // a piece of the chosen rectangle.
        {40, 20, PackRect{60, 30, 40, 20}, {{0, 40, 60, 60}, {0, 50, 100, 50}, {90, 0, 10, 30}}}}},
      {"only one rectangle holds the request",
       100,
       100,
       {{60, 40, PackRect{0, 0, 60, 40}, {{60, 0, 40, 100}, {0, 40, 100, 60}}},
        {50, 50, PackRect{0, 40, 50, 50}, {{60, 0, 40, 100}, {50, 40, 50, 60}, {0, 90, 100, 10}}}}},
      {"a piece cut from two rectangles is listed once",
       12,
       11,
       {{2, 2, PackRect{0, 0, 2, 2}, {{2, 0, 10, 11}, {0, 2, 12, 9}}},
        {5, 7, PackRect{0, 2, 5, 7}, {{0, 9, 12, 2}, {5, 0, 7, 11}, {2, 0, 10, 2}}}}},
      // The second request scores 49 at (7, 0) and again at (0, 3); the pair met first keeps it.
      {"equal scores go to the pair met first",
       10,
       10,
       {{7, 3, PackRect{0, 0, 7, 3}, {{7, 0, 3, 10}, {0, 3, 10, 7}}},
        {3, 6, PackRect{7, 0, 3, 6}, {{0, 3, 7, 7}, {0, 6, 10, 4}}}}},
      // The last request would leave 35 whole at (0, 6), but the exact fit at (3, 0) is met after it.
      {"an exact fit wins over any score before it",
       10,
       7,
       {{3, 1, PackRect{0, 0, 3, 1}, {{3, 0, 7, 7}, {0, 1, 10, 6}}},
        {4, 5, PackRect{0, 1, 4, 5}, {{0, 6, 10, 1}, {4, 0, 6, 7}, {3, 0, 7, 1}}},
        {1, 7, PackRect{4, 0, 1, 7}, {{5, 0, 5, 7}, {0, 6, 4, 1}, {3, 0, 1, 1}}},
        {1, 1, PackRect{3, 0, 1, 1}, {{5, 0, 5, 7}, {0, 6, 4, 1}}}}},
      {"exact fits empty the bin",
       100,
       100,
       {{100, 40, PackRect{0, 0, 100, 40}, {{0, 40, 100, 60}}},
        {100, 60, PackRect{0, 40, 100, 60}, {}},
        {1, 1, std::nullopt, {}}}},
      {"too wide or too tall",
       64,
       64,
       {{65, 1, std::nullopt, {{0, 0, 64, 64}}}, {1, 65, std::nullopt, {{0, 0, 64, 64}}}}},
      {"sizes of 0 or less are refused",
       64,
       64,
       {{0, 5, std::nullopt, {{0, 0, 64, 64}}},
        {5, 0, std::nullopt, {{0, 0, 64, 64}}},
        {-1, 5, std::nullopt, {{0, 0, 64, 64}}},
        {5, -3, std::nullopt, {{0, 0, 64, 64}}},
        {0, 0, std::nullopt, {{0, 0, 64, 64}}}}},
      {"an empty bin holds nothing", 0, 0, {{1, 1, std::nullopt, {{0, 0, 0, 0}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FreeRectPacker packer(c.bin_width, c.bin_height);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(i);
      const Step& step = c.steps[i];
      EXPECT_EQ(packer.Insert(step.width, step.height), step.placed);
      EXPECT_EQ(FreeList(packer), step.free_after);
    }
  }
}

TEST(FreeRectPacker, ResetEmptiesTheBin) {
  FreeRectPacker packer(32, 32);
  ASSERT_TRUE(packer.Insert(20, 20));
  packer.Reset(16, 8);
  EXPECT_EQ(packer.bin(), (PackRect{0, 0, 16, 8}));
  EXPECT_EQ(FreeList(packer), (Rects{{0, 0, 16, 8}}));
  EXPECT_EQ(packer.Insert(16, 8), (PackRect{0, 0, 16, 8}));
}

TEST(SplitFreeRect, PiecesOutsideThePlacedRectangle) {
  const PackRect f{10, 10, 20, 20};
  const struct {
    const char* name;
    PackRect placed;
    Rects pieces;
    bool equal;
  } cases[] = {
      {"apart", {40, 40, 5, 5}, {}, false},
      {"touching along an edge", {30, 10, 5, 20}, {}, false},
      {"equal", {10, 10, 20, 20}, {}, true},
      {"in the middle",
       {15, 20, 5, 3},
       {{10, 10, 5, 20}, {20, 10, 10, 20}, {10, 10, 20, 10}, {10, 23, 20, 7}},
       false},
      {"over the top-left corner", {5, 5, 10, 10}, {{15, 10, 15, 20}, {10, 15, 20, 15}}, false},
      {"covering it", {0, 0, 50, 50}, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SplitPieces split = SplitFreeRect(f, c.placed);
    EXPECT_EQ(Rects(split.begin(), split.end()), c.pieces);
    EXPECT_EQ(split.equal, c.equal);
  }
}

// A pixel grid of what has been handed out: the oracle for the random test.
class Grid {
 public:
  Grid(int32_t width, int32_t height) : w_(width), h_(height), sum_((width + 1) * (height + 1), 0) {}
  bool Mark(const PackRect& r) {
    bool clean = true;
    for (int32_t y = r.y; y < r.y + r.height; ++y) {
      for (int32_t x = r.x; x < r.x + r.width; ++x) {
        clean &= !cells_[y * w_ + x];
        cells_[y * w_ + x] = true;
      }
    }
    Rebuild();
    return clean;
  }
  bool Empty(int32_t x, int32_t y, int32_t w, int32_t h) const {
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > w_ || y + h > h_) return false;
    return At(x + w, y + h) - At(x, y + h) - At(x + w, y) + At(x, y) == 0;
  }
  bool FitsSomewhere(int32_t w, int32_t h) const {
    for (int32_t y = 0; y + h <= h_; ++y) {
      for (int32_t x = 0; x + w <= w_; ++x) {
        if (Empty(x, y, w, h)) return true;
      }
    }
    return false;
  }
  // Every empty rectangle that cannot grow by a column or a row in any direction.
  Rects MaximalEmpty() const {
    Rects out;
    for (int32_t y = 0; y < h_; ++y) {
      for (int32_t x = 0; x < w_; ++x) {
        for (int32_t h = 1; y + h <= h_; ++h) {
          for (int32_t w = 1; x + w <= w_; ++w) {
            if (!Empty(x, y, w, h)) break;
            if (Empty(x - 1, y, 1, h) || Empty(x + w, y, 1, h) || Empty(x, y - 1, w, 1) || Empty(x, y + h, w, 1)) {
              continue;
            }
            out.push_back({x, y, w, h});
          }
        }
      }
    }
    return out;
  }

 private:
  int32_t At(int32_t x, int32_t y) const { return sum_[y * (w_ + 1) + x]; }
  void Rebuild() {
    for (int32_t y = 0; y < h_; ++y) {
      for (int32_t x = 0; x < w_; ++x) {
        sum_[(y + 1) * (w_ + 1) + x + 1] =
            cells_[y * w_ + x] + At(x, y + 1) + At(x + 1, y) - At(x, y);
      }
    }
  }
  int32_t w_, h_;
  std::vector<int32_t> sum_;
  std::vector<bool> cells_ = std::vector<bool>(static_cast<size_t>(w_ * h_), false);
};

bool ByPosition(const PackRect& a, const PackRect& b) {
  return std::tie(a.y, a.x, a.height, a.width) < std::tie(b.y, b.x, b.height, b.width);
}

// Random bins and requests against the pixel grid: places never overlap and stay in the bin, the free list
// is exactly the set of maximal empty rectangles, and a request is refused exactly when no free rectangle
// holds it, which is exactly when no empty place of that size exists.
TEST(FreeRectPacker, RandomRequestsKeepTheFreeListExact) {
  std::mt19937 rng(1234);
  auto uniform = [&rng](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
  int refused = 0, placed_count = 0;
  for (int trial = 0; trial < 150; ++trial) {
    const int32_t bin_w = uniform(1, 14), bin_h = uniform(1, 14);
    FreeRectPacker packer(bin_w, bin_h);
    Grid grid(bin_w, bin_h);
    for (int i = 0; i < 30; ++i) {
      const int32_t w = uniform(1, 7), h = uniform(1, 7);
      SCOPED_TRACE(::testing::Message() << "trial " << trial << " bin " << bin_w << "x" << bin_h << " step " << i
                                        << " request " << w << "x" << h);
      const Rects before = FreeList(packer);
      const bool held = std::any_of(before.begin(), before.end(),
                                    [&](const PackRect& f) { return f.width >= w && f.height >= h; });
      ASSERT_EQ(held, grid.FitsSomewhere(w, h));
      const std::optional<PackRect> placed = packer.Insert(w, h);
      ASSERT_EQ(placed.has_value(), held);
      if (!placed) {
        ++refused;
        ASSERT_EQ(FreeList(packer), before);
        continue;
      }
      ++placed_count;
      ASSERT_EQ(placed->width, w);
      ASSERT_EQ(placed->height, h);
      ASSERT_TRUE(placed->x >= 0 && placed->y >= 0 && placed->x + w <= bin_w && placed->y + h <= bin_h);
      ASSERT_TRUE(grid.Mark(*placed)) << "overlaps an earlier place";
      Rects got = FreeList(packer), want = grid.MaximalEmpty();
      std::sort(got.begin(), got.end(), ByPosition);
      std::sort(want.begin(), want.end(), ByPosition);
      ASSERT_EQ(got, want);  // also rules out duplicates and rectangles inside others
    }
  }
  // Both outcomes were exercised.
  EXPECT_GT(refused, 100);
  EXPECT_GT(placed_count, 500);
}

}  // namespace
}  // namespace zt
