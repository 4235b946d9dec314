// Nine-slice drawing: a frame cut into a 3 x 3 grid whose corners keep their size while the edges and the
// centre fill the rest. Stretched grids are written straight into the batch; grids with tiled cells are
// built once into the settings' cache and transformed from there on every draw.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "core/log.h"
#include "draw/draw.h"
#include "draw/texture_access.h"
#include "gfx/render_batch.h"
#include "gfx/render_state.h"
#include "gfx/texture_table.h"
#include "window/runtime_framework.h"
#include "sprites/sprites.h"

namespace zt {
namespace {

constexpr double kDegreesToRadians = 0.017453292519943295;
// One allocation takes at most this many triangles.
constexpr int32_t kTrianglesPerAllocation = kMaxBatchVerts / 3;

bool CanEmit() { return !IsRenderingDisabled() && GetDefaultVertexFormat() != nullptr; }

// One axis of the grid: the source boundaries s0..s3 and the scale of the middle slice.
struct Axis {
  float s[4];
  float lead, trail;  // the first and last slice's size after narrowing
  float scale;
};

Axis MakeAxis(float frame_size, float first, float last, float target) {
  const float middle = frame_size - last - first;
  Axis a{};
  if (first + last <= target) {
    a.lead = first;
    a.trail = last;
    a.scale = std::max(target - first - last, 0.0f) / (middle > 0 ? middle : 1.0f);
  } else {
    // Narrower than both outer slices: the first shows what fits, the last the remainder, no middle.
    a.lead = std::min(first, target);
    a.trail = target < first ? 0.0f : target - first;
    a.scale = 0.0f;
  }
  a.s[0] = 0;
  a.s[1] = a.lead;
  a.s[2] = middle + a.lead;
  a.s[3] = a.s[2] + a.trail;
  return a;
}

// Where a grid point lands: moved by the scaled origin, then turned about (x, y) unless the angle is 0.
struct Placement {
  float x, y, ox, oy;
  bool rotate;
  float c, s;

  void Place(float gx, float gy, float* px, float* py) const {
    if (!rotate) {
      *px = x - ox + gx;
      *py = y - oy + gy;
      return;
    }
    const float u = gx - ox, v = gy - oy;
    *px = x + u * c + v * s;
    *py = y - u * s + v * c;
  }
};

struct GridPoint {
  float x, y, u, v;
};

// The six corners of one cell in triangle order: (TL, TR, BL), (BL, TR, BR), or, when the grid is mirrored
// on one axis only, (BL, TR, TL), (BR, TR, BL) so that the winding stays the same on screen.
void CellOrder(const GridPoint& tl, const GridPoint& tr, const GridPoint& bl, const GridPoint& br, bool flipped,
               GridPoint out[6]) {
  if (!flipped) {
    out[0] = tl, out[1] = tr, out[2] = bl, out[3] = bl, out[4] = tr, out[5] = br;
  } else {
    out[0] = bl, out[1] = tr, out[2] = tl, out[3] = br, out[4] = tr, out[5] = bl;
  }
}

// What the common start of both paths works out.
struct Grid {
  Axis cols, rows;
  float sgn_x, sgn_y;
  bool flipped;
  float origin_x, origin_y;
  int32_t frame;
};

std::optional<Grid> MakeGrid(const CSpriteZT& sprite, const CNineSliceData& settings, float width, float height,
                             int32_t frame) {
  if (sprite.width <= 0 || sprite.height <= 0) return std::nullopt;
  Grid g{};
  const int64_t n = sprite.frameCount;
  g.frame = static_cast<int32_t>(((frame % n) + n) % n);
  g.sgn_x = width < 0 ? -1.0f : 1.0f;
  g.sgn_y = height < 0 ? -1.0f : 1.0f;
  g.flipped = (width < 0) != (height < 0);
  const float aw = std::fabs(width), ah = std::fabs(height);
  const float w = static_cast<float>(sprite.width), h = static_cast<float>(sprite.height);
  g.cols = MakeAxis(w, static_cast<float>(settings.left), static_cast<float>(settings.right), aw);
  g.rows = MakeAxis(h, static_cast<float>(settings.top), static_cast<float>(settings.bottom), ah);
  g.origin_x = aw * static_cast<float>(sprite.xOrig) / w * g.sgn_x;
  g.origin_y = ah * static_cast<float>(sprite.yOrig) / h * g.sgn_y;
  return g;
}

Placement MakePlacement(float x, float y, float ox, float oy, float angle) {
  Placement p{x, y, ox, oy, angle != 0.0f, 1.0f, 0.0f};
  if (p.rotate) {
    const float a = static_cast<float>(angle * kDegreesToRadians);
    p.c = std::cos(a);
    p.s = std::sin(a);
  }
  return p;
}

// The frame as the grid samples it: source position, crop offset and size, texture.
struct FrameRegion {
  float px = 0, py = 0, ox = 0, oy = 0, cw = 0, ch = 0;
  int32_t texture = -1;
};

FrameRegion RegionOf(const DrawPageEntry& e) {
  return {static_cast<float>(e.x),          static_cast<float>(e.y),          static_cast<float>(e.x_offset),
          static_cast<float>(e.y_offset),   static_cast<float>(e.crop_width), static_cast<float>(e.crop_height),
          e.texture_id};
}

// A texture usable now, acquired; none while it is still loading (the next draw tries again).
std::optional<DrawTexture> UsableTexture(int32_t id) {
  if (!Texture_Request(id, false, false, false, true)) return std::nullopt;
  std::optional<DrawTexture> texture = AcquireDrawTexture(id);
  if (!texture || texture->width <= 0 || texture->height <= 0) return std::nullopt;
  return texture;
}

// ---- Stretch path: nine quads, 54 vertices, every time

void DrawStretchedGrid(const Grid& g, const Placement& place, const CSpriteZT& sprite, uint32_t colour,
                       float alpha) {
  FrameRegion r;
  if (const uint8_t* at = sprite.GetTexturePageEntry(g.frame)) {
    r = RegionOf(ReadDrawPageEntry(at));
  } else {
    // Without a page entry the frame's own texture stands for the whole, uncropped frame.
    r.texture = sprite.GetFrameTexture(g.frame);
    if (r.texture < 0) return;
    r.cw = static_cast<float>(sprite.width);
    r.ch = static_cast<float>(sprite.height);
  }
  const std::optional<DrawTexture> texture = UsableTexture(r.texture);
  if (!texture || !CanEmit()) return;
  const float w = static_cast<float>(sprite.width), h = static_cast<float>(sprite.height);
  const float xe = std::min(w, r.ox + r.cw), ye = std::min(h, r.oy + r.ch);
  const float xs = std::max(0.0f, r.ox), ys = std::max(0.0f, r.oy);
  float c[4], d[4];
  for (int k = 0; k < 4; ++k) {
    c[k] = xe < g.cols.s[k] ? xe : std::max(xs, g.cols.s[k]);
    d[k] = ye < g.rows.s[k] ? ye : std::max(ys, g.rows.s[k]);
  }
  float X[4], Y[4], U[4], V[4];
  X[0] = c[0], X[1] = c[1], X[2] = c[1] + (c[2] - c[1]) * g.cols.scale, X[3] = X[2] + (c[3] - c[2]);
  Y[0] = d[0], Y[1] = d[1], Y[2] = d[1] + (d[2] - d[1]) * g.rows.scale, Y[3] = Y[2] + (d[3] - d[2]);
  const float tex_w = static_cast<float>(texture->width), tex_h = static_cast<float>(texture->height);
  for (int k = 0; k < 4; ++k) {
    X[k] *= g.sgn_x;
    Y[k] *= g.sgn_y;
    U[k] = (c[k] - r.ox + r.px) / tex_w;
    V[k] = (d[k] - r.oy + r.py) / tex_h;
  }
  const uint32_t word = MakeColourAlpha(colour, alpha);
  const float z = GetDrawDepth();
  auto* out = reinterpret_cast<DefaultVertex*>(AllocVertsDefault(kPrimitiveTriangleList, texture->batch_id, 54));
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      GridPoint corners[6];
      CellOrder({X[j], Y[i], U[j], V[i]}, {X[j + 1], Y[i], U[j + 1], V[i]}, {X[j], Y[i + 1], U[j], V[i + 1]},
                {X[j + 1], Y[i + 1], U[j + 1], V[i + 1]}, g.flipped, corners);
      for (const GridPoint& p : corners) {
        DefaultVertex v{0, 0, z, p.u, p.v, word};
        place.Place(p.x, p.y, &v.x, &v.y);
        std::memcpy(out++, &v, sizeof v);
      }
    }
  }
}

// ---- Tiled path: geometry built into the cache

struct CellBuilder {
  NineSliceVertexCache& cache;
  const FrameRegion& r;
  float tex_w, tex_h;
  float sgn_x, sgn_y;
  bool flipped;

  void Quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) {
    GridPoint corners[6];
    CellOrder({x0 * sgn_x, y0 * sgn_y, u0, v0}, {x1 * sgn_x, y0 * sgn_y, u1, v0}, {x0 * sgn_x, y1 * sgn_y, u0, v1},
              {x1 * sgn_x, y1 * sgn_y, u1, v1}, flipped, corners);
    for (const GridPoint& p : corners) cache.AddVertex(p.x, p.y, p.u, p.v);
  }

  // One quad over the cell's target, its sides moved in where the source starts before or ends after the
  // crop.
  void Stretch(float sa, float sb, float ta, float tb, float xa, float xb, float ya, float yb) {
    if (sa < r.ox) {
      xa += (xb - xa) * (r.ox - sa) / (sb - sa);
      if (xb <= xa) return;
      sa = r.ox;
    }
    if (ta < r.oy) {
      ya += (yb - ya) * (r.oy - ta) / (tb - ta);
      if (yb <= ya) return;
      ta = r.oy;
    }
    const float a = sa - r.ox, b = ta - r.oy;
    float e = sb - r.ox, f = tb - r.oy;
    if (a > r.cw || b > r.ch) return;
    if (e > r.cw) {
      xb = xa + (xb - xa) * (r.cw - a) / (e - a);
      if (xa >= xb) return;
      e = r.cw;
    }
    if (f > r.ch) {
      yb = ya + (yb - ya) * (r.ch - b) / (f - b);
      if (ya >= yb) return;
      f = r.ch;
    }
    Quad(xa, ya, xb, yb, (a + r.px) / tex_w, (b + r.py) / tex_h, (e + r.px) / tex_w, (f + r.py) / tex_h);
  }

  // Tiles of the source cell's own size from the cell's top-left corner, cut at its far edges; blank
  // draws the first tile only. False when the cell would take more tiles than one draw may.
  bool Tiles(int32_t mode, float sa, float sb, float ta, float tb, float xa, float xb, float ya, float yb) {
    const float sw = sb - sa, sh = tb - ta;
    double columns = 1, rows = 1;
    if (mode != kNineSliceBlank) {
      columns = std::ceil(static_cast<double>(xb - xa) / sw);
      rows = std::ceil(static_cast<double>(yb - ya) / sh);
    }
    if (!(columns * rows <= static_cast<double>(kMaxTiledQuads))) return false;
    if (columns <= 0 || rows <= 0) return true;
    const float cut_l = sa < r.ox ? r.ox - sa : 0.0f, cut_t = ta < r.oy ? r.oy - ta : 0.0f;
    if (cut_l >= sw || cut_t >= sh) return true;
    const float a = std::max(sa, r.ox) - r.ox, b = std::max(ta, r.oy) - r.oy;
    if (a > r.cw || b > r.ch) return true;
    const float end_r = sb - r.ox > r.cw ? cut_l + (r.cw - a) : sw;
    const float end_b = tb - r.oy > r.ch ? cut_t + (r.ch - b) : sh;
    if (cut_l >= end_r || cut_t >= end_b) return true;
    const float u_a = (a + r.px) / tex_w, u_b = (std::min(sb - r.ox, r.cw) + r.px) / tex_w;
    const float v_a = (b + r.py) / tex_h, v_b = (std::min(tb - r.oy, r.ch) + r.py) / tex_h;
    const bool mirror = mode == kNineSliceMirror;
    const int64_t m = static_cast<int64_t>(rows), n = static_cast<int64_t>(columns);
    for (int64_t j = 0; j < m; ++j) {
      const float top = ya + static_cast<float>(j) * sh;
      const bool flip_v = mirror && (j & 1) != 0;
      float y0 = flip_v ? top + (sh - end_b) : top + cut_t, y1 = flip_v ? top + (sh - cut_t) : top + end_b;
      float v0 = flip_v ? v_b : v_a, v1 = flip_v ? v_a : v_b;
      if (y0 >= yb) continue;
      if (y1 > yb) {
        v1 = v0 + (v1 - v0) * (yb - y0) / (y1 - y0);
        y1 = yb;
      }
      for (int64_t k = 0; k < n; ++k) {
        const float left = xa + static_cast<float>(k) * sw;
        const bool flip_u = mirror && (k & 1) != 0;
        float x0 = flip_u ? left + (sw - end_r) : left + cut_l, x1 = flip_u ? left + (sw - cut_l) : left + end_r;
        float u0 = flip_u ? u_b : u_a, u1 = flip_u ? u_a : u_b;
        if (x0 >= xb) continue;
        if (x1 > xb) {
          u1 = u0 + (u1 - u0) * (xb - x0) / (x1 - x0);
          x1 = xb;
        }
        Quad(x0, y0, x1, y1, u0, v0, u1, v1);
      }
    }
    return true;
  }
};

// The mode of cell (row, column): corners stretch, edges and centre take their slice's mode.
int32_t CellMode(const CNineSliceData& settings, int row, int column) {
  if (row != 1 && column != 1) return kNineSliceStretch;
  if (row == 0) return settings.tileMode[kNineSliceTop];
  if (row == 2) return settings.tileMode[kNineSliceBottom];
  if (column == 0) return settings.tileMode[kNineSliceLeft];
  if (column == 2) return settings.tileMode[kNineSliceRight];
  return settings.tileMode[kNineSliceCentre];
}

const uint8_t* PageEntryOf(const CSpriteZT& sprite, int32_t frame) {
  if (frame < 0 || static_cast<size_t>(frame) >= sprite.frames.size()) return nullptr;
  return sprite.frames[static_cast<size_t>(frame)];
}

// False, the cache left as it was, when the frame has no entry or its texture is not usable yet.
bool BuildNineSliceGeometry(float width, float height, const Grid& g, const CSpriteZT& sprite,
                            CNineSliceData& settings) {
  const uint8_t* at = PageEntryOf(sprite, g.frame);
  if (at == nullptr) return false;
  const FrameRegion r = RegionOf(ReadDrawPageEntry(at));
  const std::optional<DrawTexture> texture = UsableTexture(r.texture);
  if (!texture) return false;
  NineSliceVertexCache& cache = settings.cache;
  cache.Reset(width, height, sprite.index(), g.frame);
  cache.originX = g.origin_x;
  cache.originY = g.origin_y;
  const float xcol[4] = {0, g.cols.lead, g.cols.lead + (g.cols.s[2] - g.cols.lead) * g.cols.scale,
                         g.cols.lead + (g.cols.s[2] - g.cols.lead) * g.cols.scale + g.cols.trail};
  const float yrow[4] = {0, g.rows.lead, g.rows.lead + (g.rows.s[2] - g.rows.lead) * g.rows.scale,
                         g.rows.lead + (g.rows.s[2] - g.rows.lead) * g.rows.scale + g.rows.trail};
  CellBuilder builder{cache, r, static_cast<float>(texture->width), static_cast<float>(texture->height),
                      g.sgn_x, g.sgn_y, g.flipped};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      const int32_t mode = CellMode(settings, i, j);
      const float sa = g.cols.s[j], sb = g.cols.s[j + 1], ta = g.rows.s[i], tb = g.rows.s[i + 1];
      if (mode == kNineSliceHide || sa >= sb || ta >= tb || sb < r.ox || tb < r.oy) continue;
      const float xa = xcol[j], xb = xcol[j + 1], ya = yrow[i], yb = yrow[i + 1];
      if (mode == kNineSliceRepeat || mode == kNineSliceMirror || mode == kNineSliceBlank) {
        if (builder.Tiles(mode, sa, sb, ta, tb, xa, xb, ya, yb)) continue;
        log::GetDefaultLogger()->Log(log::Level::Error,
                                     "DrawNineSlice: a cell of sprite {} needs more than {} tiles: drawn stretched\n",
                                     sprite.name(), kMaxTiledQuads);
      }
      builder.Stretch(sa, sb, ta, tb, xa, xb, ya, yb);
    }
  }
  return true;
}

void DrawNineSliceGeometry(float x, float y, float angle, uint32_t colour, float alpha, const CSpriteZT& sprite,
                           const NineSliceVertexCache& cache) {
  const uint8_t* at = PageEntryOf(sprite, cache.frameIndex);
  if (at == nullptr) return;
  const std::optional<DrawTexture> texture = UsableTexture(ReadDrawPageEntry(at).texture_id);
  if (!texture || cache.count < 3 || !CanEmit()) return;
  const uint32_t word = MakeColourAlpha(colour, alpha);
  const float z = GetDrawDepth();
  const Placement place = MakePlacement(x, y, cache.originX, cache.originY, angle);
  const int32_t total = cache.count - cache.count % 3;
  for (int32_t first = 0; first < total; first += 3 * kTrianglesPerAllocation) {
    const int32_t n = std::min(3 * kTrianglesPerAllocation, total - first);
    auto* out = reinterpret_cast<DefaultVertex*>(AllocVertsDefault(kPrimitiveTriangleList, texture->batch_id, n));
    for (int32_t i = first; i < first + n; ++i) {
      DefaultVertex v{0, 0, z, cache.uvs[2 * i], cache.uvs[2 * i + 1], word};
      place.Place(cache.positions[2 * i], cache.positions[2 * i + 1], &v.x, &v.y);
      std::memcpy(out++, &v, sizeof v);
    }
  }
}

}  // namespace

void DrawNineSlice(float x, float y, float width, float height, float angle, uint32_t colour, float alpha,
                   int32_t frame, CSpriteZT* sprite) {
  if (sprite == nullptr || sprite->spriteType != 0 || sprite->frameCount <= 0) return;
  CNineSliceData* settings = sprite->GetNineSlice();
  if (settings == nullptr) return;
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) || !std::isfinite(height) ||
      !std::isfinite(angle)) {
    return;
  }
  const std::optional<Grid> grid = MakeGrid(*sprite, *settings, width, height, frame);
  if (!grid) return;
  const bool tiled = std::any_of(settings->tileMode.begin(), settings->tileMode.end(),
                                 [](int32_t mode) { return mode != kNineSliceStretch; });
  // Tiled cells are cut from page entries; a sprite drawing its own textures is drawn stretched.
  if (!tiled || sprite->frames.empty()) {
    DrawStretchedGrid(*grid, MakePlacement(x, y, grid->origin_x, grid->origin_y, angle), *sprite, colour, alpha);
    return;
  }
  NineSliceVertexCache& cache = settings->cache;
  if (cache.dirty || cache.width != width || cache.height != height || cache.spriteIndex != sprite->index() ||
      cache.frameIndex != grid->frame) {
    // Geometry built for another size or frame is not drawn in this one's place.
    if (!BuildNineSliceGeometry(width, height, *grid, *sprite, *settings)) return;
  }
  DrawNineSliceGeometry(x, y, angle, colour, alpha, *sprite, cache);
}

}  // namespace zt
