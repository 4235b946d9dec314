// Tilemaps as collision targets: whether an instance moved to a place, a point, a rectangle, an ellipse or a
// segment meets a solid tile. A cell is solid when its masked tile word names a tile that its tileset's
// animation shows in the tilemap's current frame; with precise checking the tileset's collision mask
// decides pixel by pixel. Only the cells under the query's box are visited, column by column, and every
// test stops at its first hit.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "core/script_errors.h"
#include "objects/collision.h"
#include "objects/instance.h"
#include "objects/object_world.h"
#include "objects/sprite_collision.h"
#include "sprites/sprites.h"

namespace zt {
namespace {

// A tile word packs the tile index in its low 19 bits and three transform flags in bits 28 to 30;
// the tests here read no other bits. For example 0x10000005 is tile 5, mirrored.
constexpr uint32_t kTileIndexMask = 0x7FFFF;
constexpr uint32_t kTileMirror = 1u << 28;
constexpr uint32_t kTileFlip = 1u << 29;
constexpr uint32_t kTileRotate = 1u << 30;

// A tilemap ready for the tests: the description, its tileset, its mask sprite and the mask image's layout.
struct Prepared {
  // Borrowed from the caller's argument, not copied, so a Prepared is good only while that map
  // lives.
  const CollisionTilemap* map;
  const CBackgroundZT* tileset;
  int32_t mask_sprite;  // the element's collision mask, else the tileset's default one
  CollisionSprite mask;
  // Prepare keeps this at 1 or more, so the modulo and the division below never divide by zero.
  int64_t tiles_per_row;
  float tw, th;

  bool MaskIsPrecise() const { return mask.kind == kCollisionPrecise; }
  float CellLeft(int64_t col) const { return map->origin_x + static_cast<float>(col) * tw; }
  float CellTop(int64_t row) const { return map->origin_y + static_cast<float>(row) * th; }
  // Fractional cell coordinate whose whole part is the column: with origin 100 and tile width 32,
  // x = 180 gives 2.5, inside column 2. Prepare has already refused tile sizes of zero or less, so
  // the divisor is positive.
  float CellX(float x) const { return (x - map->origin_x) / tw; }
  float CellY(float y) const { return (y - map->origin_y) / th; }
  // Where tile `number` starts in the mask image.
  int64_t MaskLeft(int64_t number) const {
    // With 4 tiles per row, 32-pixel tiles and a separation of 2, tile 6 sits in mask column 2 and
    // row 1, so it starts at x = 68 and y = 34.
    return (number % tiles_per_row) * (int64_t{tileset->tileWidth} + tileset->tileHSep);
  }
  int64_t MaskTop(int64_t number) const {
    return (number / tiles_per_row) * (int64_t{tileset->tileHeight} + tileset->tileVSep);
  }
  // Entries in the tileset's animation table: tileCount × framesPerTile.
  int64_t AnimationLength() const {
    // Negative counts become 0, which leaves a table of length 0 in which SolidCell accepts no
    // frame. The product is taken in 64 bits so two large counts cannot overflow.
    return int64_t{std::max(tileset->tileCount, 0)} * std::max(tileset->framesPerTile, 0);
  }
};

// The common preparation; nothing (no hit) when a piece is missing, a script error without a tileset.
std::optional<Prepared> Prepare(const CollisionTilemap& map, const char* who) {
  // Tested before the tileset lookup, so an element that is off its layer or has no cells is a
  // quiet miss and never raises the tileset error.
  if (!map.on_layer || map.cells == nullptr || map.width <= 0 || map.height <= 0) return std::nullopt;
  const auto* tileset = map.tileset >= 0 ? static_cast<const CBackgroundZT*>(
                                               CBackgroundZT::Table().Get(static_cast<uint32_t>(map.tileset)))
                                         : nullptr;
  // A negative index and an empty table entry both end here. The lines below dereference the
  // tileset, so they rely on the raise leaving this function.
  if (tileset == nullptr) RaiseError(std::string(who) + "() - could not find tileset for this map");
  // A zero size would make CellX and CellY divide by zero.
  if (tileset->tileWidth <= 0 || tileset->tileHeight <= 0) return std::nullopt;
  Prepared p{&map,
             tileset,
             map.mask_sprite >= 0 ? map.mask_sprite : tileset->spriteIndex,
             {},
             1,
             static_cast<float>(tileset->tileWidth),
             static_cast<float>(tileset->tileHeight)};
  // The mask sprite is required even for queries that are not precise, so a tilemap without a
  // usable one cannot be hit. The short circuit matters: the lookup fills p.mask, and frame_count
  // means something only once it succeeds.
  if (p.mask_sprite < 0 || !FindCollisionSprite(p.mask_sprite, &p.mask) || p.mask.frame_count < 1) {
    return std::nullopt;
  }
  // Tiles sit tile width + separation apart in the mask image, the last one without a separation after it.
  const int64_t pitch = int64_t{tileset->tileWidth} + std::max(tileset->tileHSep, 0);
  // Adding one separation to the width makes up for the one the last tile lacks: a 134-pixel mask
  // with 32-pixel tiles and a separation of 2 gives 136 / 34 = 4, where 134 / 34 would lose the
  // last column. An image narrower than one tile still counts as one per row.
  p.tiles_per_row = std::max<int64_t>((int64_t{p.mask.width} + std::max(tileset->tileHSep, 0)) / pitch, 1);
  return p;
}

// The tile a cell shows (its displayed tile number and its transform bits), or nothing for an empty cell.
struct ShownTile {
  int64_t number;
  uint32_t word;
};

// The cell must lie inside the map, because the array is read without a bounds check; callers get
// there through CellRange or their own test. The tile mask is applied first, so bits it clears
// affect neither the index nor the transform.
std::optional<ShownTile> SolidCell(const Prepared& p, int64_t col, int64_t row) {
  const CollisionTilemap& m = *p.map;
  const uint32_t word = m.cells[row * m.width + col] & m.tile_mask;
  const uint32_t index = word & kTileIndexMask;
  const int32_t frames_per_tile = p.tileset->framesPerTile;
  const int32_t* animation = p.tileset->frameData;
  // Index 0 is the empty cell. A frame that is NaN or infinite is refused here, before it is
  // converted to an integer.
  if (index == 0 || frames_per_tile <= 0 || animation == nullptr || !std::isfinite(m.frame)) return std::nullopt;
  const int64_t length = p.AnimationLength();
  const double frame = std::trunc(static_cast<double>(m.frame));
  if (frame < 0 || frame >= static_cast<double>(length)) return std::nullopt;
  // The animation table holds framesPerTile consecutive entries for each tile index: index 3 with
  // 4 frames per tile at frame 2.7 reads entry 3 * 4 + 2 = 14.
  const int64_t entry = int64_t{index} * frames_per_tile + static_cast<int64_t>(frame);
  // The frame alone was in range, but adding the tile's own offset can still run past the table.
  if (entry >= length) return std::nullopt;
  const int32_t shown = animation[entry];
  if (shown <= 0) return std::nullopt;
  // The number comes from the animation table, while the transform bits still come from the cell's
  // word, so an animated tile keeps its orientation in every frame.
  return ShownTile{shown, word};
}

// The cell's corners in the room and the shown tile's area in the mask image, exchanged for the word's
// mirror, flip and rotate bits.
TileCorners CornersOf(const Prepared& p, int64_t col, int64_t row, const ShownTile& tile) {
  // The room corners stay fixed in the order top left, top right, bottom right, bottom left.
  // Mirror, flip and rotate only change which mask corner is paired with each of them, so the
  // collision tests need no knowledge of the bits.
  const float left = p.CellLeft(col), top = p.CellTop(row);
  TileCorners t{{left, top, left + p.tw, top, left + p.tw, top + p.th, left, top + p.th}, {}};
  const auto ml = static_cast<float>(p.MaskLeft(tile.number));
  const auto mt = static_cast<float>(p.MaskTop(tile.number));
  std::pair<float, float> tl{ml, mt}, tr{ml + p.tw, mt}, br{ml + p.tw, mt + p.th}, bl{ml, mt + p.th};
  if (tile.word & kTileMirror) {
    std::swap(tl, tr);
    std::swap(br, bl);
  }
  if (tile.word & kTileFlip) {
    std::swap(tl, bl);
    std::swap(tr, br);
  }
  // A quarter turn clockwise: the mask's bottom left corner moves to the top left. It must come
  // after mirror and flip, since rotating first and mirroring afterwards gives a different
  // pairing.
  if (tile.word & kTileRotate) {
    const auto old_tl = tl;
    tl = bl;
    bl = br;
    br = tr;
    tr = old_tl;
  }
  const std::pair<float, float> corners[4] = {tl, tr, br, bl};
  // Flattened to x, y pairs, so mask[0..1] is top left, [2..3] top right, [4..5] bottom right and
  // [6..7] bottom left; Tilemap_PointPlace reads them by these positions.
  for (int k = 0; k < 4; ++k) {
    t.mask[2 * k] = corners[k].first;
    t.mask[2 * k + 1] = corners[k].second;
  }
  return t;
}

// Cells [first, last] on one axis under a span of cell coordinates; first > last when none.
std::pair<int64_t, int64_t> CellRange(float low, float high, int32_t size) {
  // A value unequal to itself is NaN, which gives an empty range, as does a span that ends before
  // the first cell.
  if (!(low == low) || !(high == high) || high < 0) return {0, -1};
  const double first = std::max(std::trunc(static_cast<double>(low)), 0.0);
  // Both ends are inclusive: 1.8 to 4.0 over 10 cells gives 1 to 4, and over 4 cells gives 1 to 3.
  // Clamping in double before the conversion also tames infinite bounds.
  const double last = std::min(std::floor(static_cast<double>(high)), static_cast<double>(size) - 1);
  if (first > last) return {0, -1};
  return {static_cast<int64_t>(first), static_cast<int64_t>(last)};
}

// Visits the solid cells of a range, columns outer, until the test answers true.
template <class Test>
bool AnySolidCell(const Prepared& p, std::pair<int64_t, int64_t> cols, std::pair<int64_t, int64_t> rows, Test test) {
  // The empty range {0, -1} runs no iteration. The test is called for solid cells only and gets
  // the tile already resolved.
  for (int64_t col = cols.first; col <= cols.second; ++col) {
    for (int64_t row = rows.first; row <= rows.second; ++row) {
      const std::optional<ShownTile> tile = SolidCell(p, col, row);
      if (tile && test(col, row, *tile)) return true;
    }
  }
  return false;
}

// Results may be null when the caller only wants yes or no. Queries call this once, after their
// search has succeeded, so a tilemap adds at most one record however many cells it meets; the null
// instance marks the record as a tilemap's.
bool Hit(const CollisionTilemap& map, CollisionResults* results) {
  if (results != nullptr) results->push_back({nullptr, map.hit_value, map.x, map.y});
  return true;
}

// Two spans count as overlapping when their shared part still covers a pixel after rounding. If
// the larger low end is 20, a smaller high end of 20.4 rounds to 20 and misses, while 20.5 rounds
// to 21 and hits. The comparison is for inequality, so the spans must already meet or touch; spans
// far apart would also pass, and the cell range is what rules those out.
bool SpansPixel(float low_a, float low_b, float high_a, float high_b) {
  return std::floor(std::max(low_a, low_b) + 0.49999f) != std::floor(std::min(high_a, high_b) + 0.5f);
}

bool FiniteBox(const BBox& b) {
  return std::isfinite(b.left) && std::isfinite(b.top) && std::isfinite(b.right) && std::isfinite(b.bottom);
}

}  // namespace

// One lookup is held at a time in the object world, and a later call replaces it. Installing null
// makes ValueToCollisionTilemap answer nothing for every value.
void SetTilemapTargetLookup(TilemapTargetLookup lookup) { GetObjectWorld().tilemap_target_lookup = lookup; }

std::optional<CollisionTilemap> ValueToCollisionTilemap(ztval value) {
  const TilemapTargetLookup find = GetObjectWorld().tilemap_target_lookup;
  CollisionTilemap map;
  if (find == nullptr || !find(value, &map)) return std::nullopt;
  return map;
}

// Moves the instance to the place, tests its new box or mask against the solid cells, then moves
// it back. The instance must not be null and needs its collision and sprite components. A probe,
// when given, takes over the pixel test but not the plain box test.
bool Tilemap_InstancePlace(CInstance* instance, float x, float y, const CollisionTilemap& map,
                           CollisionResults* results, bool precise, const TileProbe& probe) {
  // Done before the instance is touched, so this early return has nothing to restore.
  const std::optional<Prepared> p = Prepare(map, "Tilemap_InstancePlace");
  if (!p) return false;
  CollisionComponent& component = *instance->GetCollisionComponent();
  const float old_x = instance->x(), old_y = instance->y();
  // Taken before the move, because it is the old position's box that has to be put back at the
  // end.
  const BBox saved = component.GetBBox();
  instance->SetPosition(x, y);
  if (instance->bbox_dirty()) component.ComputeBBox(false);
  const BBox b = component.bbox;
  bool hit = false;
  const InstanceSpriteState& sprite = *instance->GetSpriteComponent();
  // An instance's own mask sprite wins over the sprite it shows; with neither, or with one that
  // has no frames, nothing is hit.
  const int32_t own = sprite.mask_index >= 0 ? sprite.mask_index : sprite.sprite_index;
  CollisionSprite own_sprite;
  if (own >= 0 && FindCollisionSprite(own, &own_sprite) && own_sprite.frame_count >= 1 && FiniteBox(b)) {
    // One precise side is enough to need the pixel test, so a precise instance is tested by mask
    // even against a tilemap whose mask is not.
    const bool use_mask = precise && (p->MaskIsPrecise() || own_sprite.kind == kCollisionPrecise);
    const float map_right = map.origin_x + static_cast<float>(map.width) * p->tw;
    const float map_bottom = map.origin_y + static_cast<float>(map.height) * p->th;
    // The box is clipped to the map first. A box starting left of the map begins at cell
    // coordinate 0, and one wholly outside ends up as an empty range.
    const auto cols = CellRange(p->CellX(std::max(b.left, map.origin_x)), p->CellX(std::min(b.right, map_right)),
                                map.width);
    const auto rows = CellRange(p->CellY(std::max(b.top, map.origin_y)), p->CellY(std::min(b.bottom, map_bottom)),
                                map.height);
    const MaskPose pose{own, sprite.image_index, b, instance->x(), instance->y(), instance->image_xscale(),
                        instance->image_yscale(), instance->image_angle()};
    hit = AnySolidCell(*p, cols, rows, [&](int64_t col, int64_t row, const ShownTile& tile) {
      if (use_mask) {
        const TileCorners corners = CornersOf(*p, col, row, tile);
        if (probe) return probe({corners, b.left, b.top, b.right, b.bottom, true});
        return TileCollideInstance(pose, corners, p->mask_sprite);
      }
      const float left = p->CellLeft(col), top = p->CellTop(row);
      // Without masks the instance's box must share a rounded pixel with the cell on both axes;
      // merely touching an edge is no hit.
      return SpansPixel(b.left, left, b.right, left + p->tw) && SpansPixel(b.top, top, b.bottom, top + p->th);
    });
  }
  // Reached on hit and miss alike, since nothing returns between the move and here. A return added
  // above would leave the instance at the tested place.
  instance->SetPosition(old_x, old_y);
  component.bbox = saved;
  return hit && Hit(map, results);
}

bool Tilemap_PointPlace(float x, float y, const CollisionTilemap& map, CollisionResults* results) {
  const std::optional<Prepared> p = Prepare(map, "Tilemap_PointPlace");
  if (!p) return false;
  const float cx = p->CellX(x), cy = p->CellY(y);
  // Half-open on both axes: in a map 10 cells wide, 10.0 is already outside. Writing the test as a
  // negated conjunction also rejects NaN coordinates.
  if (!(cx >= 0 && cx < static_cast<float>(map.width) && cy >= 0 && cy < static_cast<float>(map.height))) {
    return false;
  }
  // A float cannot hold every large width exactly, so the comparison above may let through a
  // column equal to the width; the minimum keeps the index inside the array.
  const auto col = std::min<int64_t>(static_cast<int64_t>(cx), map.width - 1);
  const auto row = std::min<int64_t>(static_cast<int64_t>(cy), map.height - 1);
  const std::optional<ShownTile> tile = SolidCell(*p, col, row);
  if (!tile) return false;
  if (!p->MaskIsPrecise()) return Hit(map, results);
  const TileCorners t = CornersOf(*p, col, row, *tile);
  // Position within the cell as fractions from 0 to 1, carried into the mask image along its top
  // and left edges. Mirroring needs no special case: with top left at 96, top right at 64 and u =
  // 0.25, x becomes 96 - 8 = 88.
  const float u = (x - p->CellLeft(col)) / p->tw, v = (y - p->CellTop(row)) / p->th;
  const float tlx = t.mask[0], tly = t.mask[1], trx = t.mask[2], try_ = t.mask[3], blx = t.mask[6], bly = t.mask[7];
  double mx = std::rint(tlx + (trx - tlx) * u + (blx - tlx) * v);
  double my = std::rint(tly + (try_ - tly) * u + (bly - tly) * v);
  // Kept inside the shown tile's area of the mask image.
  const auto lo_x = static_cast<double>(p->MaskLeft(tile->number));
  const auto lo_y = static_cast<double>(p->MaskTop(tile->number));
  // Rounding can land one pixel past the tile: for an area from 64 to 96 the last pixel is 95, yet
  // a mirrored tile at u = 0 gives 96.
  mx = std::clamp(mx, lo_x, lo_x + p->tileset->tileWidth - 1);
  my = std::clamp(my, lo_y, lo_y + p->tileset->tileHeight - 1);
  if (mx > 2147483647.0 || my > 2147483647.0) return false;
  return TileMaskBit(p->mask_sprite, static_cast<int32_t>(mx), static_cast<int32_t>(my)) && Hit(map, results);
}

namespace {

// The rectangle and the ellipse share their cell range and their cell-overlap filter.
template <class MaskTest, class PlainTest>
bool BoxQuery(const Prepared& p, float x1, float y1, float x2, float y2, bool use_mask, MaskTest mask_test,
              PlainTest plain_test) {
  // The two corners may come in any order; the tests below get left, top, right, bottom.
  const float ql = std::min(x1, x2), qr = std::max(x1, x2), qt = std::min(y1, y2), qb = std::max(y1, y2);
  const auto cols = CellRange(p.CellX(ql), p.CellX(qr), p.map->width);
  const auto rows = CellRange(p.CellY(qt), p.CellY(qb), p.map->height);
  return AnySolidCell(p, cols, rows, [&](int64_t col, int64_t row, const ShownTile& tile) {
    if (!use_mask) return plain_test(col, row, tile, ql, qt, qr, qb);
    const float left = p.CellLeft(col), top = p.CellTop(row);
    // The cell range rests on rounded divisions, so the overlap is checked again in room units.
    // The query's far edge is inclusive and the cell's is not: a cell from 32 to 64 meets a query
    // ending at 32 but not one starting at 64.
    if (!(left <= qr && left + p.tw > ql && top <= qb && top + p.th > qt)) return false;
    return mask_test(CornersOf(p, col, row, tile), ql, qt, qr, qb);
  });
}

}  // namespace

bool Tilemap_CollisionRect(float x1, float y1, float x2, float y2, const CollisionTilemap& map,
                           CollisionResults* results, bool precise, const TileProbe& probe) {
  const std::optional<Prepared> p = Prepare(map, "Tilemap_CollisionRect");
  if (!p) return false;
  // The pixel test needs both the caller's request and a precise tileset mask. Otherwise the
  // second function accepts the first solid cell in the range, without a further look at the
  // overlap.
  const bool hit = BoxQuery(
      *p, x1, y1, x2, y2, precise && p->MaskIsPrecise(),
      [&](const TileCorners& t, float l, float tp, float r, float b) {
        return probe ? probe({t, l, tp, r, b, true}) : TileCollideRectangle(p->mask_sprite, t, l, tp, r, b);
      },
      [](int64_t, int64_t, const ShownTile&, float, float, float, float) { return true; });
  return hit && Hit(map, results);
}

bool Tilemap_CollisionEllipse(float x1, float y1, float x2, float y2, const CollisionTilemap& map,
                              CollisionResults* results, bool precise, const TileProbe& probe) {
  const std::optional<Prepared> p = Prepare(map, "Tilemap_CollisionRect");
  if (!p) return false;
  // Unlike the rectangle, the ellipse runs a shape test even without masks, because cells near the
  // corners of its box may lie outside the curve.
  auto test = [&](const TileCorners& t, float l, float tp, float r, float b, bool use_mask) {
    return probe ? probe({t, l, tp, r, b, use_mask}) : TileCollideEllipse(p->mask_sprite, t, l, tp, r, b, use_mask);
  };
  const bool hit = BoxQuery(
      *p, x1, y1, x2, y2, precise && p->MaskIsPrecise(),
      [&](const TileCorners& t, float l, float tp, float r, float b) {
        return test(t, l, tp, r, b, true);
      },
      [&](int64_t col, int64_t row, const ShownTile& tile, float l, float tp, float r, float b) {
        return test(CornersOf(*p, col, row, tile), l, tp, r, b, false);
      });
  return hit && Hit(map, results);
}

bool Tilemap_CollisionLine(float x1, float y1, float x2, float y2, const CollisionTilemap& map,
                           CollisionResults* results, bool precise, const TileProbe& probe) {
  const std::optional<Prepared> p = Prepare(map, "Tilemap_CollisionLine");
  if (!p) return false;
  auto test = [&](const TileCorners& t, float ax, float ay, float bx, float by, bool use_mask) {
    return probe ? probe({t, ax, ay, bx, by, use_mask}) : TileCollideLine(p->mask_sprite, t, ax, ay, bx, by, use_mask);
  };
  // Whole end points are swapped, so the segment stays the same while x1 becomes the left end, as
  // the column range and the clipping below expect. Y may still run either way, hence the minimum
  // and maximum for the rows.
  if (x2 < x1) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  const auto cols = CellRange(p->CellX(x1), p->CellX(x2), map.width);
  const auto rows = CellRange(p->CellY(std::min(y1, y2)), p->CellY(std::max(y1, y2)), map.height);
  bool hit;
  // Without masks the whole segment is tested against each solid cell under its box.
  if (!(precise && p->MaskIsPrecise())) {
    hit = AnySolidCell(*p, cols, rows, [&](int64_t col, int64_t row, const ShownTile& tile) {
      return test(CornersOf(*p, col, row, tile), x1, y1, x2, y2, false);
    });
  } else {
    // A vertical segment has no x extent to clip, and dividing by bx - ax would be a division by
    // zero.
    const bool vertical = x1 == x2;
    hit = false;
    for (int64_t col = cols.first; col <= cols.second && !hit; ++col) {
      // The segment clipped to the column's x range.
      float ax = x1, ay = y1, bx = x2, by = y2;
      if (!vertical) {
        // For a segment from (0, 0) to (100, 50) and a column from 32 to 64, the left cut gives
        // (32, 16) and the right cut (64, 32). The second cut starts from the already moved left
        // end, which keeps the slope.
        const float left = p->CellLeft(col), right = left + p->tw;
        if (ax < left) {
          ay += (by - ay) * (left - ax) / (bx - ax);
          ax = left;
        }
        if (bx > right) {
          by += (by - ay) * (right - bx) / (bx - ax);
          bx = right;
        }
      }
      const float low = std::min(ay, by), high = std::max(ay, by);
      hit = AnySolidCell(*p, {col, col}, rows, [&](int64_t c, int64_t row, const ShownTile& tile) {
        const float top = p->CellTop(row);
        // The row range covers the whole segment, so rows that this column's piece does not reach
        // are skipped. A vertical segment needs no such filter, since its rows already fit it
        // exactly.
        if (!vertical && !(low < top + p->th && high >= top)) return false;
        return test(CornersOf(*p, c, row, tile), ax, ay, bx, by, true);
      });
    }
  }
  return hit && Hit(map, results);
}

}  // namespace zt
