// Shapes against one tile of a tilemap. The tile's room rectangle maps onto its cell in the tileset's mask
// through the cell's corners, which the caller has already exchanged for the tile's mirror, flip and rotate
// bits; the mask tests sample the tileset there, the full-tile tests take the whole tile as solid. Each test
// walks pixel centres of the overlap and stops at the first hit. Room coordinates take their floor and
// ceiling with std::floor and std::ceil, so any finite coordinate works; non-finite input gives false.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

#include "sprites/collision_math.h"
#include "sprites/sprites.h"

namespace zt {

namespace {

// Angles this close to zero take the unrotated walk in PreciseCollideTile, where a column's sprite
// coordinate depends on px alone and a whole column can be rejected at once.
constexpr double kAngleTolerance = 0.00001;

// Room point to mask point, with the cell's range.
struct CellMapping {
  // Corner 0 of the tile, in the room and in the mask. Mx and My measure from here.
  float qx0, qy0, mx0, my0;
  // Mask pixels moved per room pixel. A plain 16 pixel tile with mask columns 32 to 48 has dmx_dx
  // 1 and dmx_dy 0; when the cell is turned a quarter, the cross terms dmx_dy and dmy_dx carry the
  // mapping instead.
  float dmx_dx, dmx_dy, dmy_dx, dmy_dy;
  float mx_min, mx_max, my_min, my_max;

  // Corners are x, y pairs: corner 1 differs from corner 0 along room x, corner 3 along room y,
  // and corner 2 is opposite. The mask range is a min and max over corners 0 to 2 because mirrored
  // or turned cells can list their mask corners in descending order.
  explicit CellMapping(const TileQuad& t)
      : qx0(t.room[0]),
        qy0(t.room[1]),
        mx0(t.mask[0]),
        my0(t.mask[1]),
        dmx_dx((t.mask[2] - t.mask[0]) / (t.room[2] - t.room[0])),
        dmx_dy((t.mask[6] - t.mask[0]) / (t.room[7] - t.room[1])),
        dmy_dx((t.mask[3] - t.mask[1]) / (t.room[2] - t.room[0])),
        dmy_dy((t.mask[7] - t.mask[1]) / (t.room[7] - t.room[1])),
        mx_min(std::min({t.mask[0], t.mask[2], t.mask[4]})),
        mx_max(std::max({t.mask[0], t.mask[2], t.mask[4]})),
        my_min(std::min({t.mask[1], t.mask[3], t.mask[5]})),
        my_max(std::max({t.mask[1], t.mask[3], t.mask[5]})) {}

  float Mx(float px, float py) const { return mx0 + (px - qx0) * dmx_dx + (py - qy0) * dmx_dy; }
  float My(float px, float py) const { return my0 + (px - qx0) * dmy_dx + (py - qy0) * dmy_dy; }
  // The far edge is left out, so a cell covering 32 to 48 takes 32 and refuses 48. NaN fails the
  // comparisons here and in InsideClosed, so it counts as outside.
  bool InsideOpen(float mx, float my) const { return mx_min <= mx && mx < mx_max && my_min <= my && my < my_max; }
  // Takes both edges. The rectangle, ellipse and line tests use this one; PreciseCollideTile uses
  // the half-open form.
  bool InsideClosed(float mx, float my) const {
    return mx_min <= mx && mx <= mx_max && my_min <= my && my <= my_max;
  }
};

// The tile's room rectangle: left, top, right, bottom.
float TileLeft(const TileQuad& t) { return t.room[0]; }
float TileTop(const TileQuad& t) { return t.room[1]; }
float TileRight(const TileQuad& t) { return t.room[4]; }
float TileBottom(const TileQuad& t) { return t.room[5]; }

// The next pixel centre; past the range where a float can step by 1, the walk ends.
float NextCentre(float v) {
  // From 16777216 up, adding 1 to a float can round back to the same value and a walk would stand
  // still. Infinity fails the loops' comparison with their finite end instead.
  const float next = v + 1;
  return next == v ? std::numeric_limits<float>::infinity() : next;
}

// A tileset pixel at a mask point; outside the tileset's frame counts as clear.
bool TilesetPixel(const MaskView& tileset, float mx, float my) {
  return tileset.Solid(TruncSaturate(mx), TruncSaturate(my));
}

// Each test calls this before any arithmetic, so the loop bounds come from finite numbers.
bool AllFinite(std::initializer_list<float> values) {
  return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

// Both corner sets are checked because CellMapping divides differences of one by differences of
// the other.
bool FiniteTile(const TileQuad& t) {
  for (float v : t.room) {
    if (!std::isfinite(v)) return false;
  }
  for (float v : t.mask) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

}  // namespace

// Maps each pixel centre of the overlap two ways: back through position, rotation, scale and
// origin into the sprite's frame, and through the cell into the tileset. A hit needs both to be
// solid. Without a sprite mask the collision range counts as solid; without a tileset mask the
// whole cell does.
bool CSpriteZT::PreciseCollideTile(const MaskPlacement& p, const TileQuad& tile, const MaskView& tileset) {
  if (!FiniteTile(tile) || !AllFinite({p.left, p.top, p.right, p.bottom, p.x, p.y, p.xscale, p.yscale, p.angle})) {
    return false;
  }
  const CellMapping cell(tile);
  const float L = std::max(p.left, TileLeft(tile)), T = std::max(p.top, TileTop(tile));
  const float R = std::min(p.right, TileRight(tile)), B = std::min(p.bottom, TileBottom(tile));
  // Centres lie at half coordinates. An overlap from 10.2 to 12.7 starts at 10.5 and ends before
  // 13, so it visits 10.5, 11.5 and 12.5.
  const float px_end = std::ceil(R), py_start = std::floor(T) + 0.5f, py_end = std::ceil(B);

  // The box's right and bottom are inclusive pixels, so 1 is added to make half-open ranges: left
  // 2 and right 5 accept 2 <= su < 6.
  float range_l = bBoxLeft, range_t = bBoxTop, range_r = bBoxRight + 1, range_b = bBoxBottom + 1;
  if (colCheck == 1) {
    range_l = std::max(range_l, 0.0f);
    range_t = std::max(range_t, 0.0f);
    range_r = std::min(range_r, static_cast<float>(width));
    range_b = std::min(range_b, static_cast<float>(height));
  }
  const MaskView mask = GetMaskData(p.frame);
  // A zero xscale makes inv_x infinite; su is then infinite or NaN, fails the range test and gives
  // no hit.
  const float inv_x = 1.0f / p.xscale, inv_y = 1.0f / p.yscale;
  const auto xo = static_cast<float>(xOrig), yo = static_cast<float>(yOrig);
  auto in_range = [&](float su, float sv) { return range_l <= su && su < range_r && range_t <= sv && sv < range_b; };
  auto tile_hit = [&](float px, float py) {
    const float mx = cell.Mx(px, py), my = cell.My(px, py);
    return cell.InsideOpen(mx, my) && (!tileset || TilesetPixel(tileset, mx, my));
  };

  if (std::fabs(static_cast<double>(p.angle)) <= kAngleTolerance) {
    // Must come before the column loop: with neither mask present, that loop returns true on a
    // column without visiting a row.
    if (!(py_start < py_end)) return false;
    for (float px = std::floor(L) + 0.5f; px < px_end; px = NextCentre(px)) {
      const float su = (px - p.x) * inv_x + xo;
      // Skips instead of stopping, since columns outside the range can come before those inside
      // it, and su falls as px grows when xscale is negative.
      if (!(range_l <= su && su < range_r)) continue;
      // Without a sprite mask only su is tested; the rows are bounded by the placement's top and
      // bottom through py_start and py_end.
      if (!mask) {
        if (!tileset) return true;
        for (float py = py_start; py < py_end; py = NextCentre(py)) {
          if (tile_hit(px, py)) return true;
        }
        continue;
      }
      const int64_t iu = TruncSaturate(su);
      // The range is limited to the frame only when colCheck is 1, so the index is checked again
      // before the mask is read.
      if (iu < 0 || iu >= width) continue;
      for (float py = py_start; py < py_end; py = NextCentre(py)) {
        const float sv = (py - p.y) * inv_y + yo;
        if (!(range_t <= sv && sv < range_b)) continue;
        const int64_t iv = TruncSaturate(sv);
        if (iv < 0 || iv >= height || !mask.Solid(iu, iv)) continue;
        if (!tileset || tile_hit(px, py)) return true;
      }
    }
    return false;
  }

  // Undoes the rotation first and the scale second, the reverse of how the sprite is placed. With
  // s 1, c 0 and unit scale, an offset of dx 4, dy 3 becomes 3 across and -4 down from the origin.
  const float r = RadiansOf(p.angle), s = std::sin(r), c = std::cos(r);
  for (float px = std::floor(L) + 0.5f; px < px_end; px = NextCentre(px)) {
    for (float py = py_start; py < py_end; py = NextCentre(py)) {
      const float dx = px - p.x, dy = py - p.y;
      const float su = (s * dy + c * dx) * inv_x + xo, sv = (c * dy - s * dx) * inv_y + yo;
      // Under rotation su and sv both depend on px and py, so the range is tested for each pixel
      // and not once per column.
      if (!in_range(su, sv)) continue;
      if (mask) {
        const int64_t iu = TruncSaturate(su), iv = TruncSaturate(sv);
        if (iu < 0 || iu >= width || iv < 0 || iv >= height || !mask.Solid(iu, iv)) continue;
      }
      if (tile_hit(px, py)) return true;
    }
  }
  return false;
}

// Walks the centres shared by the rectangle and the tile. Corners must come in order: left 20 with
// right 10 starts at 20.5 or later, past its end, and finds nothing.
bool CSpriteZT::TileMaskCollideRectangle(const MaskView& tileset, const TileQuad& tile, float left, float top,
                                         float right, float bottom) {
  if (!FiniteTile(tile) || !AllFinite({left, top, right, bottom})) return false;
  const CellMapping cell(tile);
  const float px_end = std::ceil(std::min(right, TileRight(tile)));
  const float py_start = std::floor(std::max(top, TileTop(tile))) + 0.5f;
  const float py_end = std::ceil(std::min(bottom, TileBottom(tile)));
  for (float px = std::floor(std::max(left, TileLeft(tile))) + 0.5f; px < px_end; px = NextCentre(px)) {
    for (float py = py_start; py < py_end; py = NextCentre(py)) {
      const float mx = cell.Mx(px, py), my = cell.My(px, py);
      if (cell.InsideClosed(mx, my) && (!tileset || TilesetPixel(tileset, mx, my))) return true;
    }
  }
  return false;
}

// Needs no cell mapping, as the whole tile is solid: any visited pixel centre inside the ellipse
// is a hit.
bool CSpriteZT::TileCollideEllipse(const TileQuad& tile, float left, float top, float right, float bottom) {
  if (!FiniteTile(tile) || !AllFinite({left, top, right, bottom})) return false;
  // Centre and half extents. A zero extent makes the quotient below infinite or NaN, which fails
  // the <= 1 test, so a flat ellipse does not hit.
  const float cx = (left + right) * 0.5f, rx = (right - left) * 0.5f;
  const float cy = (top + bottom) * 0.5f, ry = (bottom - top) * 0.5f;
  const float px_end = std::ceil(std::min(right, TileRight(tile)));
  const float py_start = std::floor(std::max(top, TileTop(tile))) + 0.5f;
  const float py_end = std::ceil(std::min(bottom, TileBottom(tile)));
  // The centres are half values and the ends are whole, so <= visits the same centres as < would
  // while floats can still hold halves.
  for (float px = std::floor(std::max(left, TileLeft(tile))) + 0.5f; px <= px_end; px = NextCentre(px)) {
    for (float py = py_start; py <= py_end; py = NextCentre(py)) {
      const float ex = (px - cx) / rx, ey = (py - cy) / ry;
      // For an ellipse spanning 0 to 10 by 0 to 6, the centre (1.5, 1.5) gives 0.49 + 0.25 = 0.74
      // and hits, while (0.5, 0.5) gives about 1.5 and misses.
      if (ex * ex + ey * ey <= 1.0f) return true;
    }
  }
  return false;
}

bool CSpriteZT::TileMaskCollideEllipse(const MaskView& tileset, const TileQuad& tile, float left, float top,
                                       float right, float bottom) {
  if (!FiniteTile(tile) || !AllFinite({left, top, right, bottom})) return false;
  const CellMapping cell(tile);
  const float cx = (left + right) * 0.5f, rx = (right - left) * 0.5f;
  const float cy = (top + bottom) * 0.5f, ry = (bottom - top) * 0.5f;
  // The ellipse is tested at whole x and y, but the mask is sampled on the row's centre. With top
  // 20.3, row_centre is 20.5 and y0 is 20, so y 22 samples at py 22.5.
  const float row_centre = std::floor(std::max(top, TileTop(tile))) + 0.5f;
  const int64_t x0 = TruncSaturate(std::floor(std::max(left, TileLeft(tile))) + 0.5f);
  const int64_t y0 = TruncSaturate(row_centre);
  const float x_end = std::ceil(std::min(right, TileRight(tile)));
  const float y_end = std::ceil(std::min(bottom, TileBottom(tile)));
  // Integer counters keep advancing where a float could no longer step by 1.
  for (int64_t x = x0; static_cast<float>(x) <= x_end; ++x) {
    for (int64_t y = y0; static_cast<float>(y) <= y_end; ++y) {
      const float ex = (static_cast<float>(x) - cx) / rx, ey = (static_cast<float>(y) - cy) / ry;
      if (ex * ex + ey * ey > 1.0f) continue;
      const float py = row_centre + static_cast<float>(y - y0);
      const float mx = cell.Mx(static_cast<float>(x), py), my = cell.My(static_cast<float>(x), py);
      if (!cell.InsideClosed(mx, my)) continue;
      if (!tileset || TilesetPixel(tileset, mx, my)) return true;
    }
  }
  return false;
}

// Steps along the line's longer axis one unit at a time and checks whether the other coordinate
// lies within the tile.
bool CSpriteZT::TileCollideLine(const TileQuad& tile, float ax, float ay, float bx, float by) {
  if (!FiniteTile(tile) || !AllFinite({ax, ay, bx, by})) return false;
  const float tl = TileLeft(tile), tt = TileTop(tile), tr = TileRight(tile), tb = TileBottom(tile);
  // A single point is settled here because the slopes below would divide zero by zero.
  if (ax == bx && ay == by) return tl <= ax && ax < tr && tt <= by && by < tb;
  // Mostly horizontal lines, ties included. The walk runs upward from ax to bx without exchanging
  // ends, so it expects the left end first.
  if (std::fabs(bx - ax) >= std::fabs(by - ay)) {
    const int64_t s = TruncSaturate(std::max(tl, ax)), e = TruncSaturate(std::min(tr, bx));
    if (s > e) return false;
    const auto fs = static_cast<float>(s);
    if (!(tl <= fs && fs <= tr)) return false;
    // Interpolates once at the first column, then adds the slope. A line from (0, 0) to (10, 5)
    // entering a tile at x 4 starts with y 2 and gains 0.5 per column.
    float y = ay + (fs - ax) / (bx - ax) * (by - ay);
    const float step = (ay - by) / (ax - bx);
    for (int64_t k = 0; k <= e - s; ++k, y += step) {
      if (tt <= y && y <= tb) return true;
    }
    return false;
  }
  // Puts the upper end first so the walk goes down. Both coordinates move together, which leaves
  // the line unchanged.
  if (ay > by) {
    std::swap(ax, bx);
    std::swap(ay, by);
  }
  const int64_t s = TruncSaturate(std::max(tt, ay)), e = TruncSaturate(std::min(tb, by));
  if (s > e) return false;
  const auto fs = static_cast<float>(s);
  if (!(tt <= fs && fs <= tb)) return false;
  float x = ax + (fs - ay) / (by - ay) * (bx - ax);
  const float step = (bx - ax) / (by - ay);
  for (int64_t k = 0; k <= e - s; ++k, x += step) {
    if (tl <= x && x <= tr) return true;
  }
  return false;
}

// Walks like TileCollideLine, but each step must also land on a solid tileset pixel. Steps outside
// the tile are refused by the cell test inside hit.
bool CSpriteZT::TileMaskCollideLine(const MaskView& tileset, const TileQuad& tile, float ax, float ay, float bx,
                                    float by) {
  if (!FiniteTile(tile) || !AllFinite({ax, ay, bx, by})) return false;
  const CellMapping cell(tile);
  auto hit = [&](float px, float py) {
    const float mx = cell.Mx(px, py), my = cell.My(px, py);
    if (!cell.InsideClosed(mx, my)) return false;
    if (!tileset) return true;
    // A point on the cell's far edge samples the last column or row inside it.
    int64_t iu = TruncSaturate(mx), iv = TruncSaturate(my);
    // With mx_max 48, a point at 48 reads column 47 and not the first column of the next cell.
    if (iu == TruncSaturate(cell.mx_max)) iu = TruncSaturate(cell.mx_max - 1);
    if (iv == TruncSaturate(cell.my_max)) iv = TruncSaturate(cell.my_max - 1);
    return tileset.Solid(iu, iv);
  };
  const float tl = TileLeft(tile), tt = TileTop(tile), tr = TileRight(tile), tb = TileBottom(tile);
  if (ax == bx && ay == by) return hit(bx, by);
  if (std::fabs(by - ay) <= std::fabs(bx - ax)) {
    const int64_t s = TruncSaturate(std::max(tl, ax)), e = TruncSaturate(std::min(tr, bx));
    if (s > e) return false;
    float py = ay + (static_cast<float>(s) - ax) / (bx - ax) * (by - ay);
    const float step = (ay - by) / (ax - bx);
    for (int64_t px = s; px <= e; ++px, py += step) {
      if (hit(static_cast<float>(px), py)) return true;
    }
    return false;
  }
  if (ay > by) {
    std::swap(ax, bx);
    std::swap(ay, by);
  }
  const float end = std::min(tb, by);
  float px = 0;
  bool first = true;
  const float step = (bx - ax) / (by - ay);
  // Starts at the exact entry height, not a whole row: a line entering at 22.3 visits 22.3, 23.3
  // and so on.
  for (float py = std::max(tt, ay); py <= end; py = NextCentre(py)) {
    // The first row is interpolated and later ones add the slope, which stays on the line because
    // py also moves by exactly 1. The division is sound, as this branch has a height greater than
    // its width.
    px = first ? ax + (py - ay) / (by - ay) * (bx - ax) : px + step;
    first = false;
    if (hit(px, py)) return true;
  }
  return false;
}

}  // namespace zt
