// The maximal-free-rectangles packer: place choice, split of the free rectangles a place cuts, pruning.
#include "archive/rect_packer.h"

namespace zt {

namespace {

int64_t Right(const PackRect& r) { return int64_t{r.x} + r.width; }
int64_t Bottom(const PackRect& r) { return int64_t{r.y} + r.height; }

// 64-bit, so that areas of bins past 65536 x 65536 do not wrap and mislead the choice.
uint64_t Area(const PackRect& r) { return static_cast<uint64_t>(r.width) * static_cast<uint64_t>(r.height); }

// Sharing at least one pixel; touching along an edge is not overlapping, and an empty rectangle has none.
bool Overlaps(const PackRect& a, const PackRect& b) {
  return a.width > 0 && a.height > 0 && b.width > 0 && b.height > 0 && a.x < Right(b) && b.x < Right(a) &&
         a.y < Bottom(b) && b.y < Bottom(a);
}

bool Inside(const PackRect& a, const PackRect& b) {
  return a.x >= b.x && a.y >= b.y && Right(a) <= Right(b) && Bottom(a) <= Bottom(b);
}

bool Contains(const std::vector<PackRect>& list, const PackRect& r) {
  for (const PackRect& other : list) {
    if (other == r) return true;
  }
  return false;
}

}  // namespace

SplitPieces SplitFreeRect(const PackRect& f, const PackRect& p) {
  SplitPieces out;
  if (!Overlaps(f, p)) return out;
  if (f == p) {
    out.equal = true;
    return out;
  }
  // Widths and heights below stay inside f, so they fit in int32.
  if (f.x < p.x) out.pieces[out.count++] = {f.x, f.y, p.x - f.x, f.height};
  if (Right(p) < Right(f)) {
    out.pieces[out.count++] = {p.x + p.width, f.y, static_cast<int32_t>(Right(f) - Right(p)), f.height};
  }
  if (f.y < p.y) out.pieces[out.count++] = {f.x, f.y, f.width, p.y - f.y};
  if (Bottom(p) < Bottom(f)) {
    out.pieces[out.count++] = {f.x, p.y + p.height, f.width, static_cast<int32_t>(Bottom(f) - Bottom(p))};
  }
  return out;
}

void FreeRectPacker::Reset(int32_t width, int32_t height) {
  bin_ = PackRect{0, 0, width, height};
  free_.clear();
  free_.reserve(8);
  free_.push_back(bin_);
}

std::optional<PackRect> FreeRectPacker::Insert(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return std::nullopt;
  std::vector<size_t> candidates;
  for (size_t i = 0; i < free_.size(); ++i) {
    if (free_[i].width >= width && free_[i].height >= height) candidates.push_back(i);
  }
  if (candidates.empty()) return std::nullopt;

  // Every pair (q, r): the request at r's corner, scored by the largest free piece it leaves of q. Only a
  // strictly better score replaces the best, so ties go to the pair met first; an exact fit always wins
  // the moment it is met.
  size_t best = candidates.front();
  uint64_t score = 0;
  for (size_t qi : candidates) {
    const PackRect& q = free_[qi];
    for (size_t ri : candidates) {
      const PackRect& r = free_[ri];
      const PackRect placed{r.x, r.y, width, height};
      if (!Overlaps(placed, q)) {
        if (Area(q) > score) best = ri, score = Area(q);
      } else if (q.width == width && q.height == height && r.x == q.x && r.y == q.y) {
        best = ri, score = Area(q);
      } else {
        for (const PackRect& piece : SplitFreeRect(q, placed)) {
          if (Area(piece) > score) best = ri, score = Area(piece);
        }
      }
    }
  }
  const PackRect placed{free_[best].x, free_[best].y, width, height};

  // The chosen rectangle's own pieces (right and bottom at most) go first, unless already listed.
  std::vector<PackRect> kept;
  for (const PackRect& piece : SplitFreeRect(free_[best], placed)) {
    if (!Contains(free_, piece)) kept.push_back(piece);
  }
  std::vector<PackRect> cut;
  std::vector<PackRect> next;
  next.reserve(free_.capacity());
  for (const PackRect& f : free_) {
    if (!Overlaps(f, placed)) {
      next.push_back(f);
      continue;
    }
    for (const PackRect& piece : SplitFreeRect(f, placed)) cut.push_back(piece);
  }
  const size_t first_new = next.size();
  next.insert(next.end(), kept.begin(), kept.end());
  for (const PackRect& piece : cut) {
    if (!Contains(next, piece)) next.push_back(piece);
  }

  // Pruning: each new rectangle against every one before it. A rectangle is only ever removed as the
  // earlier one of a pair, or as the new one during its own turn, so the new one is always still present.
  std::vector<bool> removed(next.size(), false);
  for (size_t b = first_new; b < next.size(); ++b) {
    for (size_t a = 0; a < b; ++a) {
      if (removed[a]) continue;
      if (Inside(next[a], next[b])) {
        removed[a] = true;
      } else if (Inside(next[b], next[a])) {
        removed[b] = true;
        break;
      }
    }
  }
  free_.clear();
  for (size_t i = 0; i < next.size(); ++i) {
    if (!removed[i]) free_.push_back(next[i]);
  }
  return placed;
}

}  // namespace zt
