// FreeRectPacker: places rectangles in a fixed bin by keeping its free space as a list of maximal free
// rectangles, which may overlap one another. Rectangles are never rotated and the bin never grows.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zt {

// x grows to the right and y downwards; a rectangle covers x <= px < x + width, y <= py < y + height.
struct PackRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const PackRect&) const = default;
};

// The pieces of a free rectangle left outside a placed one, in the order left, right, top, bottom; each
// only when its size is positive. `equal` is set, with no pieces, when the two are the same rectangle.
// Rectangles that do not overlap give no pieces.
struct SplitPieces {
  PackRect pieces[4];
  int32_t count = 0;
  bool equal = false;
  // Iterable directly, so that a range-for over a returned value keeps it alive.
  const PackRect* begin() const { return pieces; }
  const PackRect* end() const { return pieces + count; }
};
SplitPieces SplitFreeRect(const PackRect& free_rect, const PackRect& placed);

class FreeRectPacker {
 public:
  FreeRectPacker() { Reset(0, 0); }
  FreeRectPacker(int32_t width, int32_t height) { Reset(width, height); }

  // An empty bin of this size: the free list is the bin alone.
  void Reset(int32_t width, int32_t height);
  // Reserves a width x height place and returns it. Nothing changes when no free rectangle can hold the
  // request, or when width or height is not positive.
  std::optional<PackRect> Insert(int32_t width, int32_t height);

  const PackRect& bin() const { return bin_; }
  // In order: the order breaks ties between equally good places.
  std::span<const PackRect> free_rects() const { return free_; }

 private:
  PackRect bin_;
  std::vector<PackRect> free_;
};

}  // namespace zt
