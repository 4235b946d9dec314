// Drawing vector sprites: a timeline frame's display objects as triangle lists through the batcher, with
// colour transforms, fringes whose width is worked out in screen pixels, gradient and bitmap textures with
// their texture matrices, and clip objects realised with the stencil buffer.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>

#include "archive/texture_chunks.h"
#include "core/log.h"
#include "draw/draw.h"
#include "gfx/render_batch.h"
#include "gfx/render_state.h"
#include "gfx/texture_table.h"
#include "sprites/sprites.h"
#include "sprites/sprites_world.h"
#include "sprites/vector_sprite.h"

namespace zt {

namespace {

constexpr int32_t kTriangleList = 4;
constexpr int32_t kCompareEqual = 3, kCompareAlways = 8;
constexpr int32_t kStencilKeep = 1, kStencilIncrement = 7, kStencilDecrement = 8;
constexpr int32_t kAddressWrap = 0, kAddressClamp = 1;
// Two floats, x and y, for each position.
constexpr size_t kBufferFloats = size_t{kSWFMaxSetVerts} * 2;

// The four working buffers (fill, fill fringe, line, line fringe), each 65,536 positions.
float* WorkingBuffer(int32_t which) {
  // The first call grows the store to hold all four buffers, so later calls do not reallocate and
  // the pointers DrawShape takes together stay valid. The contents are overwritten by each
  // triangle set and must not be kept.
  std::vector<float>& scratch = GetSpritesWorld().vector_scratch;
  if (scratch.size() < 4 * kBufferFloats) scratch.resize(4 * kBufferFloats);
  return scratch.data() + size_t(which) * kBufferFloats;
}

// Channel 0 is the lowest byte: word 0x00332211 with k 1 gives 0x22.
uint32_t Channel(uint32_t word, int32_t k) { return (word >> (8 * k)) & 0xFF; }

// Per channel min(255, (((c × (inst + 1)) >> 8) × (mul + 1) >> 8) + add), low 8 bits kept.
uint32_t SolidColour(uint32_t c, uint32_t inst, const int32_t* mul, const int32_t* add) {
  uint32_t out = 0;
  for (int32_t k = 0; k < 4; ++k) {
    // Adding 1 to the factor makes 255 an exact identity, since c × 256 >> 8 is c. With c 200,
    // inst 255 and mul 127, scaled stays 200 and the next step gives 200 × 128 >> 8 = 100 before
    // the add.
    const int64_t scaled = (Channel(c, k) * (Channel(inst, k) + 1)) >> 8;
    // The add is any word the block holds: summed wide, so only the low byte of the limited sum matters.
    const int64_t v = std::min<int64_t>(255, ((scaled * ((mul[k] & 0xFF) + 1)) >> 8) + add[k]);
    out |= (static_cast<uint32_t>(v) & 0xFF) << (8 * k);
  }
  return out;
}
// Per channel min(255, ((inst × (mul + 1)) >> 8) + add), low 8 bits kept.
uint32_t TexturedColour(uint32_t inst, const int32_t* mul, const int32_t* add) {
  uint32_t out = 0;
  for (int32_t k = 0; k < 4; ++k) {
    // The product is unsigned, so it is widened to int64_t before the signed add; a negative add
    // then lowers it instead of wrapping round.
    const int64_t v = std::min<int64_t>(255, int64_t{(Channel(inst, k) * ((mul[k] & 0xFF) + 1u)) >> 8} + add[k]);
    out |= (static_cast<uint32_t>(v) & 0xFF) << (8 * k);
  }
  return out;
}

// Run-time textures made before the device existed still hold only their CPU image.
void EnsureUploaded(int32_t id) {
  // Ids without a slot, slots without data of their own, resident textures and those without a CPU
  // image are left alone, so this can be called before every textured fill.
  const TextureSlot* slot = Texture_Find(id);
  if (slot != nullptr && slot->own() != nullptr && (slot->own()->flags & kTextureResident) == 0 &&
      slot->own()->image != nullptr) {
    Texture_Upload(id, false);
  }
}

// The page entry of a sprite frame whose texture is usable now, with its slot.
struct FramePage {
  TexturePageEntryRecord entry;
  int32_t texture = -1;
  // Borrowed from the texture table, not owned.
  TextureSlot* slot = nullptr;
};
// Returns false for a frame out of range or null, a refused request, or a slot without a size.
// Callers divide by the slot's width and height, and the last check is what permits that. On
// failure `out` may be partly filled, so read it only after true.
bool RequestFramePage(const CSpriteZT& sprite, int32_t frame, FramePage* out) {
  if (frame < 0 || static_cast<size_t>(frame) >= sprite.frames.size() || sprite.frames[size_t(frame)] == nullptr) {
    return false;
  }
  out->entry = ReadTexturePageEntry(sprite.frames[size_t(frame)]);
  out->texture = static_cast<int32_t>(out->entry.page_key);
  if (!Texture_Request(out->texture, false, false, false, true, &out->slot)) return false;
  // The request can succeed and still leave the slot null, so it is looked up by id.
  if (out->slot == nullptr) out->slot = Texture_Find(out->texture);
  return out->slot != nullptr && out->slot->width > 0 && out->slot->height > 0;
}

// What one part (fill or line) of a triangle set is drawn with.
struct PartStyle {
  int32_t texture = -1;
  // Vertices on the shape take `inner` and those on the fringe's outer edge take `fringe`;
  // interpolation between them makes the soft edge.
  uint32_t inner = 0, fringe = 0;
  bool textured = false;  // texture coordinates from `uv`
  // Applied to the shape's local positions, not to the transformed ones.
  Matrix44 uv;
  bool fixed_uv = false;  // every vertex at (u0, v0)
  float u0 = 0, v0 = 0;
};

// How a part's vertices get their texture coordinates: none, one fixed point, or the texture matrix.
enum class UV { kNone, kFixed, kMatrix };

// The choice of coordinates is a template argument, so it is settled at compile time and not for
// each vertex.
template <UV kUV>
void Put(DefaultVertex& out, const float* pos, float z, uint32_t colour, const PartStyle& style, float lx, float ly) {
  out.x = pos[0];
  out.y = pos[1];
  out.z = z;
  out.colour = colour;
  if constexpr (kUV == UV::kMatrix) {
    const float* t = style.uv.m.data();
    out.u = t[0] * lx + t[4] * ly + t[12];
    out.v = t[1] * lx + t[5] * ly + t[13];
  } else if constexpr (kUV == UV::kFixed) {
    out.u = style.u0;
    out.v = style.v0;
  } else {
    out.u = 0;
    out.v = 0;
  }
}

// Emits fringe quads (inner i0, inner i1, outer i0), (outer i0, inner i1, outer i1) and then the triangles.
// `local` and `offsets` give the untransformed positions for texture coordinates.
template <UV kUV>
void EmitPartAs(const PartStyle& style, const float* inner, const float* outer, const float* local,
                const float* offsets, float w, std::span<const uint16_t> edges, std::span<const uint16_t> tris,
                bool fringes) {
  const float z = GetDrawDepth();
  // Moves the local position by the same offset FringeInto uses for the drawn one, so a texture
  // continues across the fringe without stretching.
  const auto outer_local = [&](uint16_t i, float* lx, float* ly) {
    *lx = local[2 * i] + offsets[2 * i] * w;
    *ly = local[2 * i + 1] + offsets[2 * i + 1] * w;
  };
  if (fringes && !edges.empty()) {
    const size_t edge_count = edges.size() / 2;
    // Each quad takes 6 vertices, and a run holds only whole quads: a limit of 1000 gives 166
    // quads, or 996 vertices. The limit must be at least 6, because a run of zero would not
    // advance the loop.
    const size_t run_max = size_t(GetMaxBatchVerts()) / 6;
    for (size_t first = 0; first < edge_count; first += run_max) {
      const size_t run = std::min(run_max, edge_count - first);
      auto* v = reinterpret_cast<DefaultVertex*>(AllocVertsDefault(kTriangleList, style.texture, int32_t(run * 6)));
      // A failed allocation abandons the rest of this part; runs already written stay in the
      // batch.
      if (v == nullptr) return;
      for (size_t e = first; e < first + run; ++e) {
        const uint16_t i0 = edges[2 * e], i1 = edges[2 * e + 1];
        float ox0, oy0, ox1, oy1;
        outer_local(i0, &ox0, &oy0);
        outer_local(i1, &ox1, &oy1);
        Put<kUV>(*v++, inner + 2 * i0, z, style.inner, style, local[2 * i0], local[2 * i0 + 1]);
        Put<kUV>(*v++, inner + 2 * i1, z, style.inner, style, local[2 * i1], local[2 * i1 + 1]);
        Put<kUV>(*v++, outer + 2 * i0, z, style.fringe, style, ox0, oy0);
        Put<kUV>(*v++, outer + 2 * i0, z, style.fringe, style, ox0, oy0);
        Put<kUV>(*v++, inner + 2 * i1, z, style.inner, style, local[2 * i1], local[2 * i1 + 1]);
        Put<kUV>(*v++, outer + 2 * i1, z, style.fringe, style, ox1, oy1);
      }
    }
  }
  // Whole triangles only: the division drops a trailing index or two. Runs are split as for the
  // fringe, with 3 vertices each.
  const size_t tri_count = tris.size() / 3;
  const size_t run_max = size_t(GetMaxBatchVerts()) / 3;
  for (size_t first = 0; first < tri_count; first += run_max) {
    const size_t run = std::min(run_max, tri_count - first);
    auto* v = reinterpret_cast<DefaultVertex*>(AllocVertsDefault(kTriangleList, style.texture, int32_t(run * 3)));
    if (v == nullptr) return;
    for (size_t k = 3 * first; k < 3 * (first + run); ++k) {
      const uint16_t i = tris[k];
      Put<kUV>(*v++, inner + 2 * i, z, style.inner, style, local[2 * i], local[2 * i + 1]);
    }
  }
}

void EmitPart(const PartStyle& style, const float* inner, const float* outer, const float* local,
              const float* offsets, float w, std::span<const uint16_t> edges, std::span<const uint16_t> tris,
              bool fringes) {
  // A texture matrix takes precedence over a fixed point.
  if (style.textured) {
    EmitPartAs<UV::kMatrix>(style, inner, outer, local, offsets, w, edges, tris, fringes);
  } else if (style.fixed_uv) {
    EmitPartAs<UV::kFixed>(style, inner, outer, local, offsets, w, edges, tris, fringes);
  } else {
    EmitPartAs<UV::kNone>(style, inner, outer, local, offsets, w, edges, tris, fringes);
  }
}

// x' = m00 x + m10 y + m30, y' = m01 x + m11 y + m31 for the first `count` positions.
void TransformInto(float* out, const float* in, size_t count, const Matrix44& m) {
  const float* t = m.m.data();
  for (size_t i = 0; i < count; ++i) {
    const float x = in[2 * i], y = in[2 * i + 1];
    out[2 * i] = t[0] * x + t[4] * y + t[12];
    out[2 * i + 1] = t[1] * x + t[5] * y + t[13];
  }
}
// Transformed positions moved by their offsets scaled by w, turned by the matrix's linear part.
void FringeInto(float* out, const float* inner, const float* offsets, size_t count, const Matrix44& m, float w) {
  // Only the linear part is applied, as `inner` already includes the translation. With t[0] 0.05,
  // t[1] 0 and w 40, an offset of (1, 0) moves the point 2 along x.
  const float* t = m.m.data();
  for (size_t i = 0; i < count; ++i) {
    const float ox = offsets[2 * i] * w, oy = offsets[2 * i + 1] * w;
    out[2 * i] = inner[2 * i] + t[0] * ox + t[4] * oy;
    out[2 * i + 1] = inner[2 * i + 1] + t[1] * ox + t[5] * oy;
  }
}

// The text is passed as an argument, not as the format, so braces in it are not interpreted.
void LogSkipped(const char* text) { log::GetDefaultLogger()->Log(log::Level::Verbose, "{}", text); }

}  // namespace

// Draws the sets in order, each set's fill before its line, so lines lie on top. Positions are
// transformed here into the working buffers by `m`, while the untransformed ones still supply
// texture coordinates. `w` is the fringe width in local units.
void SWFData::DrawShape(const SWFItem& shape, const Matrix44& m, float w, bool aa, bool user_shader,
                        const Matrix44& gradient_base, uint32_t instance_colour, uint32_t fringe_colour,
                        const int32_t* mul, const int32_t* add, const int32_t* fringe_add, int32_t first_texture,
                        float first_u, float first_v) {
  if (shape.kind != kSWFItemShape) return;
  float* fill_buf = WorkingBuffer(0);
  float* fill_fringe = WorkingBuffer(1);
  float* line_buf = WorkingBuffer(2);
  float* line_fringe = WorkingBuffer(3);
  const int32_t white = WhiteTextureId();
  // Solid fills and lines: white, or the first frame's texture at one point when a user shader draws.
  const auto solid_style = [&](uint32_t colour) {
    PartStyle style;
    style.inner = SolidColour(colour, instance_colour, mul, add);
    // The fringe shares the multiply but has its own base colour and its own add.
    style.fringe = SolidColour(colour, fringe_colour, mul, fringe_add);
    if (user_shader) {
      style.texture = first_texture;
      style.fixed_uv = true;
      style.u0 = first_u;
      style.v0 = first_v;
    } else {
      style.texture = white;
    }
    return style;
  };
  for (const SWFSubshape& sub : shape.subshapes) {
    for (const SWFTriangleSet& set : sub.sets) {
      if (set.fillStyle >= 0 && !set.fillTris.empty()) {
        const int32_t n = set.FillVertCount();
        // The buffers hold kSWFMaxSetVerts positions. An oversized set is skipped whole, its line
        // included, because `continue` leaves the set.
        if (n > kSWFMaxSetVerts) {
          LogSkipped("SWF subshape has too many verts!!\n");
          continue;
        }
        TransformInto(fill_buf, set.fillVerts.data(), size_t(n), m);
        const bool fringes = aa && !set.fillAAOffsets.empty();
        if (fringes) {
          // Checked apart from the vertex count because FringeInto writes one position per offset.
          if (set.fillAAOffsets.size() / 2 > size_t{kSWFMaxSetVerts}) {
            LogSkipped("SWF subshape has too many aa verts!!\n");
            continue;
          }
          FringeInto(fill_fringe, fill_buf, set.fillAAOffsets.data(), set.fillAAOffsets.size() / 2, m, w);
        }
        // A style index past the fills gives null, and the set is then drawn without a fill.
        const SWFFill* fill =
            size_t(set.fillStyle) < sub.fills.size() ? &sub.fills[size_t(set.fillStyle)] : nullptr;
        // Stays empty when no usable fill is found, which skips the fill but not the line below.
        std::optional<PartStyle> style;
        if (fill != nullptr && fill->kind == kSWFFillSolid) {
          style = solid_style(fill->colour);
        } else if (fill != nullptr && (fill->kind == kSWFFillGradient || fill->kind == kSWFFillBitmap)) {
          PartStyle s;
          s.textured = true;
          bool usable = false;
          bool clamp = true;
          if (fill->kind == kSWFFillGradient) {
            // At -1 the gradient has a texture of its own covering 0 to 1; otherwise it is a frame
            // on a texture page and its coordinates must be moved into that frame's area.
            if (fill->frameIndex == -1) {
              usable = fill->textureId >= 0;
              s.texture = fill->textureId;
              s.uv = fill->matrix * gradient_base;
            } else {
              FramePage page;
              if (owner_ != nullptr && RequestFramePage(*owner_, fill->frameIndex, &page)) {
                usable = true;
                s.texture = page.texture;
                const float tw = page.slot->width, th = page.slot->height;
                // Squeezes 0 to 1 into the page entry. With x 64 and w 256 on a page 1024 wide, u
                // runs from 64/1024 to 319/1024; using w - 1 keeps the far end inside the entry.
                s.uv = fill->matrix * gradient_base *
                       ScaleMatrix(float(page.entry.w - 1) / tw, float(page.entry.h - 1) / th) *
                       TranslationMatrix(float(page.entry.x) / tw, float(page.entry.y) / th);
              }
            }
          } else if (fill->bitmapItem >= 0 && size_t(fill->bitmapItem) < items.size()) {
            const SWFItem& bitmap = *items[size_t(fill->bitmapItem)];
            // Fill types 1 and 3 clamp at the bitmap's edge; the others repeat.
            clamp = fill->bitmapFillType == 1 || fill->bitmapFillType == 3;
            if (bitmap.kind == kSWFItemBitmap && bitmap.frameIndex < 0) {
              const TextureSlot* slot = bitmap.textureId >= 0 ? Texture_Find(bitmap.textureId) : nullptr;
              if (slot != nullptr && slot->width > 0 && slot->height > 0) {
                usable = true;
                s.texture = bitmap.textureId;
                // The fill's matrix yields bitmap pixels, so dividing by the texture size gives 0
                // to 1.
                s.uv = fill->matrix * ScaleMatrix(1.0f / slot->width, 1.0f / slot->height);
              }
            } else if (bitmap.kind == kSWFItemBitmap) {
              FramePage page;
              // The original sizes are divisors just below, so zero is refused here.
              if (owner_ != nullptr && RequestFramePage(*owner_, bitmap.frameIndex, &page) && page.entry.ow > 0 &&
                  page.entry.oh > 0) {
                usable = true;
                s.texture = page.texture;
                const float tw = page.slot->width, th = page.slot->height;
                // The stored size may differ from the original, and these are the ratios. With w
                // 64, ow 128 and x 32, rx is 0.5; bitmap pixel 100 maps to (100 + 64) × 0.5 = 82
                // on the page, then is divided by the page width.
                const float rx = float(page.entry.w) / page.entry.ow, ry = float(page.entry.h) / page.entry.oh;
                s.uv = fill->matrix * TranslationMatrix(float(page.entry.x) / rx, float(page.entry.y) / ry) *
                       ScaleMatrix(rx / tw, ry / th);
              }
            }
          }
          if (usable) {
            // The texture must be on the device before the vertices that use it are emitted.
            EnsureUploaded(s.texture);
            const int32_t mode = clamp ? kAddressClamp : kAddressWrap;
            // Solid parts leave the address mode as it is; DrawFrame puts the caller's mode back
            // at the end.
            SetSamplerAddressU(0, mode);
            SetSamplerAddressV(0, mode);
            // The texture supplies the colour here, so only the instance colour and the transform
            // are combined.
            s.inner = TexturedColour(instance_colour, mul, add);
            s.fringe = TexturedColour(fringe_colour, mul, fringe_add);
            style = s;
          }
        }
        if (style) {
          const std::span<const uint16_t> edges = set.fillAAEdges;
          EmitPart(*style, fill_buf, fill_fringe, set.fillVerts.data(), set.fillAAOffsets.data(), w,
                   fringes ? edges : std::span<const uint16_t>(), set.fillTris, fringes);
        }
      }
      if (set.lineStyle >= 0 && !set.lineTris.empty() && size_t(set.lineStyle) < sub.lineColours.size()) {
        // Limits the count to what the line buffer can hold.
        const size_t n = std::min<size_t>(set.LineVertCount(), kSWFMaxSetVerts);
        TransformInto(line_buf, set.lineVerts.data(), n, m);
        const bool fringes = aa && !set.lineAAOffsets.empty() && !set.lineAAEdges.empty();
        if (fringes) {
          FringeInto(line_fringe, line_buf, set.lineAAOffsets.data(), std::min(n, set.lineAAOffsets.size() / 2), m, w);
        }
        // Lines take a plain colour, with no gradient or bitmap.
        const PartStyle style = solid_style(sub.lineColours[size_t(set.lineStyle)]);
        EmitPart(style, line_buf, line_fringe, set.lineVerts.data(), set.lineAAOffsets.data(), w, set.lineAAEdges,
                 set.lineTris, fringes);
      }
    }
  }
}

// Combines the object's matrix with the instance's, works out the fringe width for the current
// view and passes the object's shape and colour transform to DrawShape. DrawFrame also calls it
// without fringes to write clip shapes into the stencil.
void SWFData::DrawDisplayObject(const SWFDisplayObject& object, const Matrix44& instance, const Matrix44& gradient_base,
                                uint32_t instance_colour, uint32_t fringe_colour, bool aa) {
  // Vectors multiply from the left, so the object's own matrix applies first and the instance
  // placement second.
  const Matrix44 m = object.matrix * instance;
  float w = 1.0f;
  if (aa) {
    // Pixels per local unit along both axes, from the projections of (0, 0), (1, 0) and (0, 1).
    Matrix44 wvp;
    GetMatrix(kMatrixWorldViewProjection, &wvp);
    const Matrix44 full = m * wvp;
    const ViewportRect viewport = GetViewport();
    const float z = GetDrawDepth();
    const auto project = [&](float x, float y, float* px, float* py) {
      const float* t = full.m.data();
      const float cx = t[0] * x + t[4] * y + t[8] * z + t[12];
      const float cy = t[1] * x + t[5] * y + t[9] * z + t[13];
      const float cw = t[3] * x + t[7] * y + t[11] * z + t[15];
      // A zero w projects to the viewport's centre instead of dividing by zero.
      const float inv = cw != 0.0f ? 1.0f / cw : 0.0f;
      *px = (cx * inv * 0.5f + 0.5f) * viewport.width;
      *py = (cy * inv * 0.5f + 0.5f) * viewport.height;
    };
    float x0, y0, x1, y1, x2, y2;
    project(0, 0, &x0, &y0);
    project(1, 0, &x1, &y1);
    project(0, 1, &x2, &y2);
    const float d1 = std::hypot(x1 - x0, y1 - y0), d2 = std::hypot(x2 - x0, y2 - y0);
    // Half the longer axis, in pixels. If one local unit covers 0.05 pixels, s is 0.025 and w is
    // 40 units at level 1, so an offset of length 1 becomes 2 pixels. A shape projected to nothing
    // falls back to 1.
    const float s = 0.5f * std::max(d1, d2);
    w = (s > 0.0f ? 1.0f / s : 1.0f) * GetSwfAntiAliasLevel();
  }
  bool user_shader = false;
  int32_t first_texture = -1;
  float first_u = 0, first_v = 0;
  FramePage page;
  // Frame 0 supplies the texture and the fixed point that solid parts use under a user shader.
  // Without a usable frame 0, user_shader stays false and they use the white texture.
  if (owner_ != nullptr && RequestFramePage(*owner_, 0, &page)) {
    first_texture = page.slot->own() != nullptr ? page.texture : -1;
    first_u = float(page.entry.x) / page.slot->width;
    first_v = float(page.entry.y) / page.slot->height;
    user_shader = GetUserShader() != nullptr;
  }
  if (!user_shader) first_u = first_v = 0;
  // Type 0 and item indices outside the list draw nothing.
  if (object.type == 0 || object.itemIndex < 0 || size_t(object.itemIndex) >= items.size()) return;
  DrawShape(*items[size_t(object.itemIndex)], m, w, aa, user_shader, gradient_base, instance_colour, fringe_colour,
            object.colourMul, object.colourAdd, object.fringeColourAdd, first_texture, first_u, first_v);
}

// Draws one timeline frame's objects in list order, keeping a list of open clips. Each open clip
// adds one to the stencil where its shape covers, and content is drawn only where the stencil
// equals the number of open clips. The render state changed on the way is restored at the end.
void SWFData::DrawFrame(int32_t frame, float xorig, float yorig, float x, float y, float xscale, float yscale,
                        float angle, uint32_t colour, float alpha) {
  // Returns before any state is changed, so there is nothing to restore.
  if (timeline == nullptr || timeline->frames.empty()) return;
  GPUState& state = GetGPUState();
  const int32_t saved_u = GetSamplerSlot(0).address_u, saved_v = GetSamplerSlot(0).address_v;
  const int32_t saved_ref = state.stencil_ref, saved_func = state.stencil_func, saved_pass = state.stencil_pass;
  const bool saved_enable = state.stencil_enable, saved_zwrite = state.z_write_enable;
  const uint32_t saved_mask = state.colour_write_mask;

  const int64_t count = static_cast<int64_t>(timeline->frames.size());
  // Wraps in both directions: with 10 frames, 23 shows frame 3 and -3 shows frame 7. The 64-bit
  // arithmetic keeps the sum from overflowing.
  const SWFFrame& shown = timeline->frames[size_t(((int64_t{frame} % count) + count) % count)];
  const uint32_t instance_colour = MakeColourAlpha(colour & 0xFFFFFF, alpha);
  // The same colour with a zero alpha byte, so fringes fade towards transparent unless
  // fringeColourAdd raises it.
  const uint32_t fringe_colour = colour & 0xFFFFFF;

  Matrix44 rotation;
  rotation.SetRotationZ(angle * 0.017453292f);
  // Local units are twentieths of a pixel. With xorig 8 and xscale 2, local x 200 becomes (200 -
  // 160) × 0.1 = 4 to the right of x, before rotation. The origin moves first so that scale and
  // rotation act around it.
  const Matrix44 instance = TranslationMatrix(-xorig / 0.05f, -yorig / 0.05f) *
                            ScaleMatrix(xscale * 0.05f, yscale * 0.05f) * rotation * TranslationMatrix(x, y);
  // Maps gradient space from -16384 to 16384 onto 0 to 1: 16384 / 32768 + 0.5 is 1.
  const Matrix44 gradient_base = ScaleMatrix(1.0f / 32768.0f, 1.0f / 32768.0f) * TranslationMatrix(0.5f, 0.5f);
  const bool aa_on = IsSwfAntiAliasEnabled();

  // Points into the shown frame's objects, which must stay in place while it is drawn.
  std::vector<const SWFDisplayObject*> clips;
  clips.reserve(shown.objects.size());
  // Clip shapes must change only the stencil, so colour and depth writes are off while they are
  // drawn.
  const auto draw_off = [&] {
    SetColourWriteEnable(0);
    SetZWriteEnable(false);
  };
  const auto restore_writes = [&] {
    SetColourWriteEnable(saved_mask);
    SetZWriteEnable(saved_zwrite);
  };
  for (const SWFDisplayObject& object : shown.objects) {
    // Closes each clip whose clipDepth lies below this object's depth. This has to happen before
    // the object is drawn, or it would still be cut by a clip that has ended.
    for (size_t i = 0; i < clips.size();) {
      if (clips[i]->clipDepth >= object.depth) {
        ++i;
        continue;
      }
      SetStencilFunc(kCompareAlways);
      SetStencilPass(kStencilDecrement);
      draw_off();
      // Drawn again with decrement, without fringes and with the same matrices, so it covers the
      // pixels it incremented and cancels them.
      DrawDisplayObject(*clips[i], instance, gradient_base, instance_colour, fringe_colour, false);
      // The clip is still in the list, so the count that remains is size - 1: with two open,
      // closing one sets the reference to 1.
      SetStencilRef(static_cast<int32_t>(clips.size() - 1));
      SetStencilFunc(kCompareEqual);
      SetStencilPass(kStencilKeep);
      restore_writes();
      // The index stays put, because erasing moves the next clip into this place.
      clips.erase(clips.begin() + static_cast<std::ptrdiff_t>(i));
    }
    const bool clip = object.clipDepth > 0;
    if (clip) {
      // Added before the emptiness test below, which would otherwise switch the stencil off for
      // the clip's own drawing.
      clips.push_back(&object);
      SetStencilEnable(true);
      SetStencilFunc(kCompareAlways);
      SetStencilPass(kStencilIncrement);
      draw_off();
    }
    if (clips.empty()) SetStencilEnable(false);
    // A clip is drawn without its fringe, as a soft edge would enlarge the stencil area.
    DrawDisplayObject(object, instance, gradient_base, instance_colour, fringe_colour, aa_on && !clip);
    if (clip) {
      // From here on a pixel passes only when its stencil value equals the number of open clips,
      // as inside two nested clips with a reference of 2. This relies on the stencil being zero in
      // the area beforehand.
      SetStencilRef(static_cast<int32_t>(clips.size()));
      SetStencilFunc(kCompareEqual);
      SetStencilPass(kStencilKeep);
      restore_writes();
    }
  }
  // Clips still open after the last object are taken back out of the stencil, so that the next
  // sprite does not start with their counts.
  if (!clips.empty()) {
    SetStencilFunc(kCompareAlways);
    SetStencilPass(kStencilDecrement);
    draw_off();
    for (const SWFDisplayObject* clip : clips) {
      DrawDisplayObject(*clip, instance, gradient_base, instance_colour, fringe_colour, false);
    }
  }
  SetSamplerAddressU(0, saved_u);
  SetSamplerAddressV(0, saved_v);
  SetStencilRef(saved_ref);
  SetStencilEnable(saved_enable);
  SetStencilFunc(saved_func);
  SetStencilPass(saved_pass);
  // The write masks come back last, after the final clip drawing above has finished with them off.
  restore_writes();
}

void DrawVectorSprite(CSpriteZT& sprite, int32_t frame, float xorig, float yorig, float x, float y, float xscale,
                      float yscale, float angle, uint32_t colour, float alpha) {
  // A sprite without vector data draws nothing.
  if (sprite.swfData != nullptr) sprite.swfData->DrawFrame(frame, xorig, yorig, x, y, xscale, yscale, angle, colour, alpha);
}

}  // namespace zt
