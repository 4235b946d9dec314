// The grid: width × height cells, row-major, with rectangle operations clamped into the grid, disks, the
// grid-to-grid copy that reads every source cell before it is overwritten, and whole-row sorts.
#include <math.h>

#include <algorithm>
#include <numeric>

#include "core/boxes.h"
#include "core/conversions.h"
#include "core/log.h"
#include "core/script_errors.h"
#include "stdlib/ds_structures.h"
#include "stdlib/stdlib.h"
#include "stdlib/stdlib_world.h"

namespace zt {
namespace {

// The product is taken in 64 bits, since 65536 × 65536 would not fit in 32. The limit keeps every
// cell count within an int32: 46340 × 46340 passes and 46341 × 46341 is refused. A zero side is
// accepted and gives a grid without cells.
void CheckSize(int32_t width, int32_t height) {
  if (width < 0 || height < 0 || int64_t{width} * height > INT32_MAX) {
    RaiseErrorFormat("ds_grid :: invalid ds_grid size (%d, %d)", width, height);
  }
}

// The tolerance is read at each call, so a change to ds_epsilon applies from the next comparison
// on.
int32_t Compare(ztval a, ztval b) { return CompareValues(a, b, GetStdlibWorld().ds_epsilon, 0); }

bool IsString(ztval v) { return Is(v, ValueKind::String); }

}  // namespace

// The size is checked before the grid is made: a constructor that raised would leave the heap holding it.
CDS_Grid* NewDSGrid(int32_t width, int32_t height) {
  CheckSize(width, height);
  return new CDS_Grid(width, height);
}

// The size must already have passed CheckSize: a negative side would become a huge size_t here.
// Cells start as the real 0, so sums and additions work on a new grid.
CDS_Grid::CDS_Grid(int32_t width, int32_t height) {
  cells_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), MakeRealValue(0.0));
  width_ = width;
  height_ = height;
}

// The size comes along with the cells: assigning a 3 × 2 grid to a 10 × 10 one leaves the
// destination 3 × 2.
void CDS_Grid::Assign(const CDS_Grid* source) {
  if (source == this) return;
  // The vector assignment below bypasses ApplyOp, so the write barrier is run here for every value
  // this grid is about to hold.
  for (ztval v : source->cells_) WriteBarrierValue(this, v);
  cells_ = source->cells_;
  width_ = source->width_;
  height_ = source->height_;
}

// The check comes first, so a refused size leaves the grid unchanged. Cells in both the old and
// the new size keep their values, new ones are 0 and the rest are dropped.
void CDS_Grid::Resize(int32_t width, int32_t height) {
  CheckSize(width, height);
  std::vector<ztval> cells(static_cast<size_t>(width) * static_cast<size_t>(height), MakeRealValue(0.0));
  for (int32_t y = 0; y < std::min(height, height_); ++y) {
    for (int32_t x = 0; x < std::min(width, width_); ++x) {
      // The target index uses the new width while Get still reads by the old one, so width_ may
      // change only after this loop. Cell (1, 1) sits at index 4 when the width is 3, but at 6
      // when it is 5.
      cells[static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(width)] = Get(x, y);
    }
  }
  cells_.swap(cells);
  width_ = width;
  height_ = height;
}

void CDS_Grid::Clear(ztval value) {
  // One barrier covers the whole fill, because every cell receives the same value.
  WriteBarrierValue(this, value);
  std::fill(cells_.begin(), cells_.end(), value);
}

void CDS_Grid::Destroy() {
  // Swapping with an empty vector releases the storage, which clear() would keep as capacity. The
  // zero size then makes later region and disk walks visit nothing.
  std::vector<ztval>().swap(cells_);
  width_ = height_ = 0;
  destroyed_ = true;
}

// Works out the new content of one cell and stores it. When adding, two strings are joined ("ab"
// and "cd" give "abcd") and two non-strings are summed as reals. If just one side is a string, the
// new value replaces the cell: "ab" plus 3 leaves 3.
void CDS_Grid::ApplyOp(ztval& cell, int32_t op, ztval value) {
  ztval result;
  switch (op) {
    case kSet: result = value; break;
    case kAdd:
      if (IsString(cell) && IsString(value)) {
        // The joined text is built in a copy, so the string object the cell held is not altered
        // for others that refer to it.
        std::string text(ValueAsString(cell)->view());
        text += ValueAsString(value)->view();
        result = MakeStringValueFromStdString(std::move(text));
      } else if (IsString(cell) || IsString(value)) {
        result = value;
      } else {
        result = MakeRealValue(ValueToReal(cell) + ValueToReal(value));
      }
      break;
    case kMultiply:
      // A string on either side leaves the cell untouched, as does an unknown operation.
      if (IsString(cell) || IsString(value)) return;
      result = MakeRealValue(ValueToReal(cell) * ValueToReal(value));
      break;
    default: return;
  }
  WriteBarrierValue(this, result);
  cell = result;
}

// Applies any of the operations, not just addition. A position outside the grid is logged and
// dropped without a script error.
void CDS_Grid::AddCell(int32_t op, int32_t x, int32_t y, ztval value) {
  if (!Contains(x, y)) {
    log::GetDefaultLogger()->Log(log::Level::Info, "Grid index out of bounds writing [{},{}] - size is [{},{}]\n", x,
                                 y, width_, height_);
    return;
  }
  ApplyOp(cells_[Index(x, y)], op, value);
}

// Corners ordered and clamped into the grid, so any rectangle covers at least one cell of a grid that has
// cells; column by column.
template <class Visit>
void CDS_Grid::ForRegion(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Visit&& visit) const {
  // Without cells the upper bound below would be -1, and std::clamp requires it not to be under
  // the lower bound.
  if (width_ == 0 || height_ == 0) return;
  // With width 10, corners 12 and -3 cover columns 0 to 9, while 15 and 20 both clamp to 9 and
  // cover that column alone.
  const int32_t xlo = std::clamp(std::min(x1, x2), 0, width_ - 1);
  const int32_t xhi = std::max(std::clamp(std::max(x1, x2), 0, width_ - 1), xlo);
  const int32_t ylo = std::clamp(std::min(y1, y2), 0, height_ - 1);
  const int32_t yhi = std::max(std::clamp(std::max(y1, y2), 0, height_ - 1), ylo);
  for (int32_t x = xlo; x <= xhi; ++x) {
    for (int32_t y = ylo; y <= yhi; ++y) visit(x, y);
  }
}

// Walks the disk's bounding box cut to the grid and visits the cells whose coordinates lie within
// r of the centre. Unlike ForRegion, it visits nothing when the disk misses the grid. Centre (2,
// 2) with r = 1 in a 5 × 5 grid visits (1, 2), (2, 1), (2, 2), (2, 3) and (3, 2).
template <class Visit>
void CDS_Grid::ForDisk(double xm, double ym, double r, Visit&& visit) const {
  // Bounds are worked out in doubles so that huge or NaN centres never overflow an int.
  const double xlo = std::max(floor(xm - r), 0.0);
  const double xhi = std::min(ceil(xm + r), static_cast<double>(width_) - 1);
  const double ylo = std::max(floor(ym - r), 0.0);
  const double yhi = std::min(ceil(ym + r), static_cast<double>(height_) - 1);
  // The negated comparisons also return for NaN bounds, which xlo > xhi would let through to the
  // integer casts. An empty grid ends here too, its upper bound being -1.
  if (!(xlo <= xhi) || !(ylo <= yhi)) return;
  for (auto x = static_cast<int32_t>(xlo); x <= static_cast<int32_t>(xhi); ++x) {
    for (auto y = static_cast<int32_t>(ylo); y <= static_cast<int32_t>(yhi); ++y) {
      const double dx = x - xm;
      const double dy = y - ym;
      // Cells exactly on the edge count, so a radius of 0 still visits the cell at a
      // whole-numbered centre.
      if (r * r >= dy * dy + dx * dx) visit(x, y);
    }
  }
}

void CDS_Grid::SetRegion(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, ztval value) {
  ForRegion(x1, y1, x2, y2, [&](int32_t x, int32_t y) { ApplyOp(cells_[Index(x, y)], op, value); });
}

void CDS_Grid::SetDisk(int32_t op, double xm, double ym, double r, ztval value) {
  ForDisk(xm, ym, r, [&](int32_t x, int32_t y) { ApplyOp(cells_[Index(x, y)], op, value); });
}

// The source rectangle is only cut to the source grid; the walk runs against the direction of the move,
// so a region moved over itself reads each cell before it is changed.
void CDS_Grid::SetGridRegion(int32_t op, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                             int32_t xpos, int32_t ypos) {
  // A rectangle wholly outside the source ends with its low bound above its high one and copies
  // nothing. The cut corner is what lands on (xpos, ypos): with x1 = -2 and xpos = 5, source
  // column 0 goes to column 5, not 7.
  const int32_t sxlo = std::max(std::min(x1, x2), 0);
  const int32_t sxhi = std::min(std::max(x1, x2), source->width_ - 1);
  const int32_t sylo = std::max(std::min(y1, y2), 0);
  const int32_t syhi = std::min(std::max(y1, y2), source->height_ - 1);
  if (sxlo > sxhi || sylo > syhi) return;
  // Moving columns 0 to 2 onto 1 to 3 within one grid must write column 3 first. Starting from
  // column 0 would overwrite column 1 before it is read.
  const bool x_down = xpos > sxlo;
  const bool y_down = ypos > sylo;
  for (int32_t i = 0; i <= sxhi - sxlo; ++i) {
    const int32_t x = x_down ? sxhi - i : sxlo + i;
    // The sum is 64-bit, so a large xpos cannot overflow. Columns off the destination are skipped
    // rather than ending the walk, since a descending walk may still come inside.
    const int64_t dx = int64_t{xpos} + x - sxlo;
    if (dx < 0 || dx >= width_) continue;
    for (int32_t j = 0; j <= syhi - sylo; ++j) {
      const int32_t y = y_down ? syhi - j : sylo + j;
      const int64_t dy = int64_t{ypos} + y - sylo;
      if (dy < 0 || dy >= height_) continue;
      ApplyOp(cells_[Index(static_cast<int32_t>(dx), static_cast<int32_t>(dy))], op, source->Get(x, y));
    }
  }
}

double CDS_Grid::GetSum(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  double sum = 0;
  ForRegion(x1, y1, x2, y2, [&](int32_t x, int32_t y) { sum += ValueToReal(Get(x, y)); });
  return sum;
}

double CDS_Grid::GetMean(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  double sum = 0;
  int64_t n = 0;
  // Cells are counted as they are visited because clamping changes the area: on a grid 10 wide,
  // one row from x = 8 to 12 is divided by 2, not 5.
  ForRegion(x1, y1, x2, y2, [&](int32_t x, int32_t y) {
    sum += ValueToReal(Get(x, y));
    ++n;
  });
  return n == 0 ? 0 : sum / static_cast<double>(n);
}

double CDS_Grid::GetDiskSum(double xm, double ym, double r) const {
  double sum = 0;
  ForDisk(xm, ym, r, [&](int32_t x, int32_t y) { sum += ValueToReal(Get(x, y)); });
  return sum;
}

double CDS_Grid::GetDiskMean(double xm, double ym, double r) const {
  double sum = 0;
  int64_t n = 0;
  ForDisk(xm, ym, r, [&](int32_t x, int32_t y) {
    sum += ValueToReal(Get(x, y));
    ++n;
  });
  // A disk that covers no cell has mean 0 instead of the NaN of 0 / 0.
  return n == 0 ? 0 : sum / static_cast<double>(n);
}

// The best so far is compared with each later cell; "unordered" (-2) counts as less, so for a maximum it
// replaces the best. A mix of strings and numbers met on the way is reported once the result is known.
ztval CDS_Grid::Extreme(bool disk, int32_t sign, const char* warning, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                        double xm, double ym, double r) const {
  ztval best = kUndefinedValue;
  // A separate flag is needed because a cell may itself hold undefined, the value best starts with
  // and keeps when nothing is visited.
  bool first = true;
  bool mixed = false;
  auto visit = [&](int32_t x, int32_t y) {
    const ztval cell = Get(x, y);
    if (first) {
      best = cell;
      first = false;
      return;
    }
    // Checking against the running best is enough: until a cell of the other kind turns up, best
    // is of the first cell's kind.
    if (IsString(best) != IsString(cell)) mixed = true;
    const int32_t c = Compare(best, cell);
    // A tie within the tolerance keeps the earlier cell. For a maximum over 3, 7, 5, the 7
    // replaces 3 and then stays.
    if (sign > 0 ? c < 0 : c > 0) best = cell;
  };
  if (disk) {
    ForDisk(xm, ym, r, visit);
  } else {
    ForRegion(x1, y1, x2, y2, visit);
  }
  if (mixed && !Is(best, ValueKind::Undefined)) log::GetDefaultLogger()->Log(log::Level::Warning, warning);
  return best;
}

constexpr const char* kMaxMixed = "ds_grid_get_max called on grid with mix of strings and numerical values\n";

ztval CDS_Grid::GetMax(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  return Extreme(false, 1, kMaxMixed, x1, y1, x2, y2, 0, 0, 0);
}
ztval CDS_Grid::GetMin(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  return Extreme(false, -1, "ds_grid_get_min called on grid with mix of strings and numerical values\n", x1, y1,
                 x2, y2, 0, 0, 0);
}
ztval CDS_Grid::GetDiskMax(double xm, double ym, double r) const {
  return Extreme(true, 1, kMaxMixed, 0, 0, 0, 0, xm, ym, r);
}
ztval CDS_Grid::GetDiskMin(double xm, double ym, double r) const {
  return Extreme(true, -1, "ds_grid_get_disk_min called on grid with mix of strings and numerical values\n", 0, 0,
                 0, 0, xm, ym, r);
}

// Returns the first match in column order: with matches at (1, 0) and (0, 3), the answer is (0,
// 3). The walk cannot stop early, so the test on found keeps later matches from replacing the
// first.
std::optional<std::pair<int32_t, int32_t>> CDS_Grid::FindValue(int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                                               ztval value) const {
  std::optional<std::pair<int32_t, int32_t>> found;
  ForRegion(x1, y1, x2, y2, [&](int32_t x, int32_t y) {
    if (!found && Compare(Get(x, y), value) == 0) found.emplace(x, y);
  });
  return found;
}

std::optional<std::pair<int32_t, int32_t>> CDS_Grid::FindValueDisk(double xm, double ym, double r,
                                                                   ztval value) const {
  std::optional<std::pair<int32_t, int32_t>> found;
  ForDisk(xm, ym, r, [&](int32_t x, int32_t y) {
    if (!found && Compare(Get(x, y), value) == 0) found.emplace(x, y);
  });
  return found;
}

void CDS_Grid::Shuffle() {
  if (cells_.empty()) return;
  // Eight random swaps per cell, so 96 for a 4 × 3 grid; the count is 64-bit because eight times
  // the largest grid exceeds an int32.
  const int64_t steps = int64_t{8} * width_ * height_;
  for (int64_t step = 0; step < steps; ++step) {
    // The four draws are separate statements in a fixed order; reordering them would change the
    // result for the same random sequence.
    const auto x1 = static_cast<int32_t>(RandomInt(width_));
    const auto x2 = static_cast<int32_t>(RandomInt(width_));
    const auto y1 = static_cast<int32_t>(RandomInt(height_));
    const auto y2 = static_cast<int32_t>(RandomInt(height_));
    if (x1 != x2 || y1 != y2) std::swap(cells_[Index(x1, y1)], cells_[Index(x2, y2)]);
  }
}

// Whole rows move; a merge sort, since the comparison need not be a strict weak order.
void CDS_Grid::Sort(int32_t column, int32_t direction) {
  if (column < 0 || column >= width_) return;
  std::vector<int32_t> rows(static_cast<size_t>(height_));
  // Row numbers are sorted first and the cells moved once afterwards. Column values 5, 1, 3 sorted
  // ascending give rows 1, 2, 0, so old row 1 becomes the new row 0.
  std::iota(rows.begin(), rows.end(), 0);
  std::stable_sort(rows.begin(), rows.end(), [&](int32_t a, int32_t b) {
    // A positive direction sorts ascending and a negative one descending. With 0 no row precedes
    // another, and the stable sort leaves the order alone.
    return Compare(Get(column, a), Get(column, b)) * direction < 0;
  });
  // Rows are gathered in a second buffer, as moving them in place would overwrite rows not yet
  // copied.
  std::vector<ztval> cells(cells_.size());
  for (int32_t y = 0; y < height_; ++y) {
    std::copy_n(cells_.begin() + static_cast<std::ptrdiff_t>(Index(0, rows[static_cast<size_t>(y)])), width_,
                cells.begin() + static_cast<std::ptrdiff_t>(Index(0, y)));
  }
  cells_.swap(cells);
}

}  // namespace zt
