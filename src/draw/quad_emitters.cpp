// The quad emitters: a textured rectangle placed by origin, scale and angle, by a rectangle of texels, by
// four free corners, or repeated over an area. They compute corners, texture coordinates and colours and
// write them; they do not cull or sort.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "core/log.h"
#include "draw/draw.h"
#include "draw/draw_world.h"
#include "draw/texture_access.h"
#include "gfx/render_batch.h"
#include "gfx/render_state.h"
#include "gfx/surfaces.h"

namespace zt {

namespace {

// Top-left, top-right, bottom-right, bottom-left, named after the texture coordinates they carry.
struct Corners {
  float x[4];
  float y[4];
};

// The local rectangle (lx0, ly0) … (lx1, ly1) about the anchor, turned when |angle| reaches the threshold.
Corners Place(float x, float y, float lx0, float ly0, float lx1, float ly1, float angle, float threshold) {
  const float lx[4] = {lx0, lx1, lx1, lx0};
  const float ly[4] = {ly0, ly0, ly1, ly1};
  Corners out;
  if (std::fabs(angle) < threshold) {
    for (int i = 0; i < 4; ++i) {
      out.x[i] = x + lx[i];
      out.y[i] = y + ly[i];
    }
    return out;
  }
  const float s = std::sin(angle), c = std::cos(angle);
  for (int i = 0; i < 4; ++i) {
    out.x[i] = x + lx[i] * c + ly[i] * s;
    out.y[i] = y - lx[i] * s + ly[i] * c;
  }
  return out;
}

struct Colours {
  uint32_t word[4];  // top-left, top-right, bottom-left, bottom-right
};

// One colour, expanded by the render state into the four corner words.
Colours QuadColours(uint32_t colour, float alpha) {
  const uint32_t* words = GetQuadColours(colour, alpha);
  return {{words[0], words[1], words[2], words[3]}};
}

// Four colours, each with the alpha byte.
Colours PackedColours(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  return {{MakeColourAlpha(c1, alpha), MakeColourAlpha(c2, alpha), MakeColourAlpha(c3, alpha),
           MakeColourAlpha(c4, alpha)}};
}

struct TexCoords {
  float ul, vt, ur, vb;
};

// Six triangle-list vertices; the corner-id marks are applied there when the switch is on.
void Emit(int32_t batch_id, const Corners& p, const TexCoords& t, const Colours& c) {
  if (!CanDrawShapes()) return;
  EmitQuadCorners(batch_id, p.x[0], p.y[0], p.x[1], p.y[1], p.x[2], p.y[2], p.x[3], p.y[3], t.ul, t.vt, t.ur, t.vb,
                  c.word[0], c.word[1], c.word[2], c.word[3]);
}

TexCoords PageRegion(const DrawPageEntry& entry, const DrawTexture& texture) {
  return {entry.x * texture.texel_width, entry.y * texture.texel_height,
          (entry.x + entry.width) * texture.texel_width, (entry.y + entry.height) * texture.texel_height};
}

// The first column (or row) of a tiled area: the rounded anchor moved back by whole steps to the last
// position whose tile still reaches into the area. Doubles hold every float anchor and step exactly.
double FirstTile(double anchor, double step, double area_start, bool tiled) {
  if (!tiled) return anchor;
  const double r = std::fmod(anchor, step);
  double start = r > 0 ? r - step : r;
  if (start + step < area_start) start += (std::ceil((area_start - start) / step) - 1.0) * step;
  // One more step where rounding left the jump short (far from 0 a step may vanish in the sum).
  if (start + step < area_start) start += step;
  return start;
}

// How many tiles from `start` begin before `end`: one at most without tiling.
double TileCount(double start, double step, double end, bool tiled) {
  if (!(start < end)) return 0;
  return tiled ? std::ceil((end - start) / step) : 1;
}

}  // namespace

bool DrawTextureExt(const DrawTexture* slot, float xorig, float yorig, float x, float y, float xscale, float yscale,
                    float angle, uint32_t colour, float alpha) {
  if (slot == nullptr) return false;
  DrawTexture texture = *slot;
  if (texture.width == 0 || texture.height == 0) {
    texture.width = texture.height = 8;
    texture.texel_width = texture.texel_height = 0.125f;
  }
  const float w = static_cast<float>(texture.width), h = static_cast<float>(texture.height);
  const Corners corners =
      Place(x, y, -xorig * xscale, -yorig * yscale, (w - xorig) * xscale, (h - yorig) * yscale, angle, 0.001f);
  Emit(texture.batch_id, corners, {0, 0, w * texture.texel_width, h * texture.texel_height},
       QuadColours(colour, alpha));
  return true;
}

bool DrawTPEExt(const DrawPageEntry* entry, float xorig, float yorig, float x, float y, float xscale, float yscale,
                float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  if (entry == nullptr) return false;
  const std::optional<DrawTexture> texture = AcquireDrawTexture(entry->texture_id);
  if (!texture) return false;
  DrawPageEntry frame = *entry;
  if (frame.crop_width == 0) frame.crop_width = 1;
  if (frame.crop_height == 0) frame.crop_height = 1;
  const float lx0 = (frame.x_offset - xorig) * xscale, ly0 = (frame.y_offset - yorig) * yscale;
  const Corners corners = Place(x, y, lx0, ly0, lx0 + frame.crop_width * xscale, ly0 + frame.crop_height * yscale,
                                angle, 0.001f);
  Emit(texture->batch_id, corners, PageRegion(frame, *texture), PackedColours(c1, c2, c3, c4, alpha));
  return true;
}

bool DrawTPEExt(const DrawPageEntry* entry, float xorig, float yorig, float x, float y, float xscale, float yscale,
                float angle, uint32_t colour, float alpha) {
  const Colours c = QuadColours(colour, alpha);
  return DrawTPEExt(entry, xorig, yorig, x, y, xscale, yscale, angle, c.word[0], c.word[1], c.word[2], c.word[3],
                    alpha);
}

bool DrawTextureGeneral(int32_t texture_id, float left, float top, float width, float height, float x, float y,
                        float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                        float alpha) {
  const std::optional<DrawTexture> texture = AcquireDrawTexture(texture_id);
  if (!texture) return false;
  const Corners corners = Place(x, y, 0, 0, width * xscale, height * yscale, angle, 0.0001f);
  const TexCoords uv = {left * texture->texel_width, top * texture->texel_height,
                        (left + width) * texture->texel_width, (top + height) * texture->texel_height};
  Emit(texture->batch_id, corners, uv, PackedColours(c1, c2, c3, c4, alpha));
  return true;
}

bool DrawTextureGeneral(int32_t texture_id, float left, float top, float width, float height, float x, float y,
                        float xscale, float yscale, float angle, uint32_t colour, float alpha) {
  return DrawTextureGeneral(texture_id, left, top, width, height, x, y, xscale, yscale, angle, colour, colour, colour,
                            colour, alpha);
}

bool DrawTPEGeneral(const DrawPageEntry* entry, float left, float top, float width, float height, float x, float y,
                    float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                    float alpha) {
  if (entry == nullptr) return false;
  const std::optional<DrawTexture> texture = AcquireDrawTexture(entry->texture_id);
  if (!texture) return false;
  const float s = std::sin(angle), c = std::cos(angle);
  // A part that starts in the frame's trimmed margin starts at the crop instead, the anchor moving with it.
  if (entry->x_offset > left) {
    const float d = entry->x_offset - left;
    width -= d;
    x += d * xscale * c;
    y -= d * xscale * s;
    left = 0;
  } else {
    left -= entry->x_offset;
  }
  if (entry->y_offset > top) {
    const float d = entry->y_offset - top;
    height -= d;
    x += d * yscale * s;
    y += d * yscale * c;
    top = 0;
  } else {
    top -= entry->y_offset;
  }
  // Cut at the crop's far edges; a part that lies wholly outside the crop has no size and samples nothing.
  const float cw = std::fmax(0.0f, std::fmin(entry->crop_width - left, width));
  const float ch = std::fmax(0.0f, std::fmin(entry->crop_height - top, height));
  const TexCoords uv = {(entry->x + left) * texture->texel_width, (entry->y + top) * texture->texel_height,
                        (entry->x + left + cw) * texture->texel_width, (entry->y + top + ch) * texture->texel_height};
  const Corners corners = Place(x, y, 0, 0, cw * xscale, ch * yscale, angle, 0.0001f);
  Emit(texture->batch_id, corners, uv, PackedColours(c1, c2, c3, c4, alpha));
  return true;
}

bool DrawTPEPos(const DrawPageEntry* entry, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                float y4, uint32_t colour, float alpha) {
  if (entry == nullptr) return false;
  const std::optional<DrawTexture> texture = AcquireDrawTexture(entry->texture_id);
  if (!texture) return false;
  const Corners corners = {{x1, x2, x3, x4}, {y1, y2, y3, y4}};
  Emit(texture->batch_id, corners, PageRegion(*entry, *texture), QuadColours(colour, alpha));
  return true;
}

bool DrawTextureTiled(int32_t texture_id, float xorig, float yorig, float x, float y, float xscale, float yscale,
                      bool tile_x, bool tile_y, float area_left, float area_top, float area_width, float area_height,
                      uint32_t colour, float alpha) {
  const std::optional<DrawTexture> texture = AcquireDrawTexture(texture_id);
  if (!texture) return false;
  const float w = static_cast<float>(texture->width), h = static_cast<float>(texture->height);
  const float scaled_w = std::trunc(w * xscale), scaled_h = std::trunc(h * yscale);
  // Not above 0, NaN included; steps wider than any area are kept as they are.
  if (!(scaled_w > 0.0f) || !(scaled_h > 0.0f)) return false;
  if (!std::isfinite(x) || !std::isfinite(y)) return true;
  const double step_x = scaled_w, step_y = scaled_h;
  const double first_x = FirstTile(std::nearbyint(static_cast<double>(x)), step_x, area_left, tile_x);
  const double first_y = FirstTile(std::nearbyint(static_cast<double>(y)), step_y, area_top, tile_y);
  const double columns = TileCount(first_x, step_x, static_cast<double>(area_left) + area_width, tile_x);
  const double rows = TileCount(first_y, step_y, static_cast<double>(area_top) + area_height, tile_y);
  if (columns == 0 || rows == 0) return true;
  if (!(columns * rows <= static_cast<double>(kMaxTiledQuads))) {
    log::GetDefaultLogger()->Log(log::Level::Error,
                                 "DrawTextureTiled: {} x {} tiles over the area, more than the {} drawn at once\n",
                                 columns, rows, kMaxTiledQuads);
    return false;
  }
  const int64_t column_count = static_cast<int64_t>(columns), row_count = static_cast<int64_t>(rows);
  const int64_t total = column_count * row_count;
  if (!CanDrawShapes()) return true;
  const Colours c = QuadColours(colour, alpha);
  const uint32_t tl = c.word[0], tr = c.word[1], bl = c.word[2], br = c.word[3];
  const float ur = w * texture->texel_width, vb = h * texture->texel_height;
  const int64_t per_allocation = GetMaxBatchVerts() / 6;
  int64_t left_to_draw = 0;
  uint8_t* at = nullptr;
  VertexWriter out(nullptr);
  for (int64_t column = 0; column < column_count; ++column) {
    const float start = static_cast<float>(first_x + static_cast<double>(column) * step_x);
    const float left = start - xorig * xscale, right = start + (w - xorig) * xscale;
    for (int64_t row = 0; row < row_count; ++row) {
      if (left_to_draw == 0) {
        const int64_t index = column * row_count + row;
        left_to_draw = std::min(per_allocation, total - index);
        at = AllocVertsDefault(kPrimitiveTriangleList, texture->batch_id, static_cast<int32_t>(6 * left_to_draw));
        out = VertexWriter(at);
      }
      const float top_edge = static_cast<float>(first_y + static_cast<double>(row) * step_y);
      const float top = top_edge - yorig * yscale, bottom = top_edge + (h - yorig) * yscale;
      out.Put(left, top, tl, 0, 0);
      out.Put(right, top, tr, ur, 0);
      out.Put(right, bottom, br, ur, vb);
      out.Put(right, bottom, br, ur, vb);
      out.Put(left, bottom, bl, 0, vb);
      out.Put(left, top, tl, 0, 0);
      --left_to_draw;
    }
  }
  return true;
}

// The application surface and the other surfaces reach the back buffer through these.
void InstallSurfaceEmitters() {
  SurfaceEmitters& emitters = GetSurfaceEmitters();
  emitters.draw_texture_ext = [](int32_t texture, float xorig, float yorig, float x, float y, float xscale,
                                 float yscale, float angle, uint32_t colour, float alpha) {
    const std::optional<DrawTexture> slot = AcquireDrawTexture(texture);
    return slot.has_value() && DrawTextureExt(&*slot, xorig, yorig, x, y, xscale, yscale, angle, colour, alpha);
  };
  emitters.draw_texture_general = [](int32_t texture, float left, float top, float width, float height, float x,
                                     float y, float xscale, float yscale, float angle, uint32_t c1, uint32_t c2,
                                     uint32_t c3, uint32_t c4, float alpha) {
    return DrawTextureGeneral(texture, left, top, width, height, x, y, xscale, yscale, angle, c1, c2, c3, c4, alpha);
  };
  emitters.draw_texture_tiled = DrawTextureTiled;
}

}  // namespace zt
