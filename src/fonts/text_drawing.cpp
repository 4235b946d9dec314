// Drawing text: the draw_text family (lines placed by the alignment, glyphs handed to the quad emitters),
// and text frames, whose glyph quads go straight into the batch with the spacing the layout computed.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "draw/draw.h"
#include "draw/texture_access.h"
#include "fonts/font_world.h"
#include "gfx/gfx.h"
#include "gfx/render_batch.h"
#include "gfx/render_state.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_buffers.h"
#include "window/runtime_framework.h"
#include "sprites/sprites.h"

namespace zt {
namespace {

constexpr uint32_t kSpace = 0x20;
constexpr double kDegreesToRadians = 0.017453292519943295;

struct Vec {
  float x, y;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator*(Vec a, float s) { return {a.x * s, a.y * s}; }

uint32_t Mix(uint32_t a, uint32_t b, uint8_t t) {
  const uint8_t ab[3] = {static_cast<uint8_t>(a), static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a >> 16)};
  const uint8_t bb[3] = {static_cast<uint8_t>(b), static_cast<uint8_t>(b >> 8), static_cast<uint8_t>(b >> 16)};
  uint8_t out[3];
  MixColoursRGB(out, ab, bb, t);
  return out[0] | uint32_t{out[1]} << 8 | uint32_t{out[2]} << 16;
}

// The gradient amount at a distance along a line: trunc(255 × along / width), at most 255.
uint8_t GradientAt(float along, float width) {
  if (width == 0) return 0;
  const float t = 255.0f * along / width;
  if (!(t < 255.0f)) return t >= 255.0f ? 255 : 0;
  return t > 0 ? static_cast<uint8_t>(t) : 0;
}

DrawPageEntry ToDrawEntry(const FontPageEntry& e) {
  return {e.x, e.y, e.width, e.height, e.x_offset, e.y_offset, e.crop_width, e.crop_height,
          e.source_width, e.source_height, e.texture_id};
}

// Two passes, the drop shadow first, when an SDF font's effects ask for one and no user shader is set.
bool HasShadowPass(const CFontZT& font, const FontEffectParams& effects) {
  return font.IsSDF() && GetUserShader() == nullptr && effects.enabled && effects.drop_shadow_enable;
}

// ---- Cached lines

constexpr size_t kRunCacheSize = 64;

uint64_t HashRun(std::span<const uint32_t> codes, const uint32_t c[4], float scale_x) {
  uint64_t h = HashBytes(codes.data(), codes.size() * sizeof(uint32_t));
  h = HashBytes(c, 4 * sizeof(uint32_t), h);
  return HashBytes(&scale_x, sizeof scale_x, h);
}

// What a texel of alpha 0 drawn through the default shader leaves as it was.
enum class ClearTexels { kChangeColour, kLeaveColour, kLeaveTarget };

// A clear texel leaves the colour as it was when it is blended in by its alpha and adds nothing, with no fog
// (which would give it alpha) and no stencil; it leaves the whole target, depth too, when no depth is written
// besides, or when the alpha test discards it.
ClearTexels WhatClearTexelsLeave() {
  const GPUState& s = GetGPUState();
  if (GetUserShader() != nullptr || (s.shader != nullptr && s.shader != GetDefaultShader())) {
    return ClearTexels::kChangeColour;
  }
  if (GetCornerIdMode() || GetBatchVertexTransform() != nullptr) return ClearTexels::kChangeColour;
  if (s.alpha_test_enable) return ClearTexels::kLeaveTarget;
  if (!s.blend_enable || s.fog_enable || s.stencil_enable) return ClearTexels::kChangeColour;
  constexpr int32_t kZero = 0, kOne = 1, kSourceAlpha = 4, kInverseSourceAlpha = 5;
  const auto source_ok = [](int32_t f) { return f == kZero || f == kSourceAlpha; };
  const auto dest_ok = [](int32_t f) { return f == kOne || f == kInverseSourceAlpha; };
  if (s.blend_equation != 0 || s.alpha_blend_equation != 0 || !source_ok(s.blend_src) ||
      !source_ok(s.alpha_blend_src) || !dest_ok(s.blend_dest) || !dest_ok(s.alpha_blend_dest)) {
    return ClearTexels::kChangeColour;
  }
  return s.z_write_enable ? ClearTexels::kLeaveColour : ClearTexels::kLeaveTarget;
}

// Whether quads placed at whole-pixel steps from (x, y) sample each pixel from the inside of a texel, well
// away from its edges: nearest sampling, one sample a pixel, a transform that only moves (by a fraction clear
// of a half pixel) or mirrors, and the viewport. Then each pixel a quad covers shows the texel under its
// centre, whatever the quad's extent, and a quad cut at texel edges covers exactly its pixels.
bool SamplesTexelInteriors(float x, float y) {
  if (GetAntialiasLevel() > 1) return false;
  const SamplerState& sampler = GetSamplerSlot(0);
  if (sampler.mip_enable != 0 && (sampler.mag_filter != 0 || sampler.min_filter != 0)) return false;
  const float* m = GetTransformMatrices().m[kMatrixWorldViewProjection].m.data();
  if (m[3] != 0 || m[7] != 0 || m[11] != 0 || m[15] != 1 || m[1] != 0 || m[4] != 0) return false;
  const ViewportRect viewport = GetViewport();
  const double scale_x = double{m[0]} * 0.5 * viewport.width, scale_y = double{m[5]} * 0.5 * viewport.height;
  constexpr double kScaleSlack = 1e-6, kEdgeClearance = 1.0 / 64;
  if (std::fabs(std::fabs(scale_x) - 1) > kScaleSlack || std::fabs(std::fabs(scale_y) - 1) > kScaleSlack) {
    return false;
  }
  const double z = GetDrawDepth();
  const double clip_x = x * double{m[0]} + z * m[8] + m[12], clip_y = y * double{m[5]} + z * m[9] + m[13];
  const double pixel_x = viewport.x + (clip_x * 0.5 + 0.5) * viewport.width;
  const double pixel_y = viewport.y + (0.5 - clip_y * 0.5) * viewport.height;
  // Texel edges fall at pixel_x + whole numbers, pixel centres at n + 0.5.
  const auto clear = [](double at) { return std::fabs(at - std::floor(at) - 0.5) > kEdgeClearance; };
  return clear(pixel_x) && clear(pixel_y);
}

// The part of a glyph quad DrawTPEGeneral draws at scale 1 and angle 0: the cut at the entry's trimmed margin
// and crop, as offsets of the anchor, the size and the top-left texel on the page.
struct PagePart {
  float crop_x = 0, crop_y = 0, width = 0, height = 0, texel_x = 0, texel_y = 0;
};
PagePart CutToPage(const FontPageEntry& entry, float left, float top, float width, float height) {
  // One axis: a quad starting before the entry's margin loses what lies before it (the crop); otherwise its
  // start moves into the entry's texels.
  const auto cut = [](float margin, float& start, float& size) {
    if (margin <= start) {
      start -= margin;
      return 0.0f;
    }
    const float d = margin - start;
    size -= d;
    start = 0;
    return d;
  };
  PagePart part;
  part.crop_x = cut(entry.x_offset, left, width);
  part.crop_y = cut(entry.y_offset, top, height);
  part.width = std::fmax(0.0f, std::fmin(entry.crop_width - left, width));
  part.height = std::fmax(0.0f, std::fmin(entry.crop_height - top, height));
  part.texel_x = entry.x + left;
  part.texel_y = entry.y + top;
  return part;
}

// Lays a line of a page font out as DrawGlyphRun does at scale 1 and angle 0.
void LayOutRun(CFontZT& font, std::span<const uint32_t> codes, const uint32_t c[4], CachedGlyphRun& run) {
  const FontPageEntry& entry = *font.page_entry;
  const auto line_width = static_cast<float>(font.TextWidth(codes, 0));
  float sum = 0;
  const FontGlyph* previous = nullptr;
  for (const uint32_t code : codes) {
    const FontGlyph* glyph = font.GetGlyph(code, true);
    if (glyph == nullptr) continue;
    CachedGlyphQuad& q = run.glyphs.emplace_back();
    if (previous != nullptr && glyph->kerning_count > 0) {
      if (const FontKerningPair* pair = FindKerningPair(font, previous->code, glyph)) {
        q.kerning = static_cast<float>(pair->amount);
      }
    }
    q.shift = static_cast<float>(glyph->shift);
    if (glyph->w * glyph->h > 0) {
      q.drawn = true;
      const float advance = static_cast<float>(glyph->shift) * font.scale_x;
      const uint8_t t0 = GradientAt(sum, line_width), t1 = GradientAt(sum + advance, line_width);
      q.colours[0] = Mix(c[0], c[1], t0);
      q.colours[1] = Mix(c[0], c[1], t1);
      q.colours[2] = Mix(c[3], c[2], t0);
      q.colours[3] = Mix(c[3], c[2], t1);
      q.at_x = static_cast<float>(glyph->offset) - 1.0f;
      q.at_y = static_cast<float>(glyph->top_correction) - 1.0f;
      const auto left = static_cast<float>(glyph->x - 1), top = static_cast<float>(glyph->y - 1);
      const auto width = static_cast<float>(glyph->w + 2), height = static_cast<float>(glyph->h + 2);
      const PagePart whole = CutToPage(entry, left, top, width, height);
      q.crop_x = whole.crop_x, q.crop_y = whole.crop_y;
      q.width = whole.width, q.height = whole.height, q.texel_x = whole.texel_x, q.texel_y = whole.texel_y;
      const int32_t index = font.GlyphIndex(glyph);
      const bool one_colour = std::all_of(q.colours, q.colours + 4, [&q](uint32_t k) { return k == q.colours[0]; });
      if (one_colour && index >= 0 && static_cast<size_t>(index) < font.glyph_ink.size()) {
        q.has_ink = true;
        const GlyphInkBox& box = font.glyph_ink[static_cast<size_t>(index)];
        if (box.right > box.left && box.bottom > box.top) {
          // The inked part cut the same way, placed by how far its cut start lies from the whole one's.
          const PagePart part = CutToPage(entry, left + box.left, top + box.top,
                                          static_cast<float>(box.right - box.left),
                                          static_cast<float>(box.bottom - box.top));
          if (part.width > 0 && part.height > 0) {
            q.ink_left = part.texel_x - whole.texel_x;
            q.ink_top = part.texel_y - whole.texel_y;
            q.ink_width = part.width;
            q.ink_height = part.height;
          }
        }
      }
    }
    sum += static_cast<float>(glyph->shift) * font.scale_x;
    previous = glyph;
  }
}

CachedGlyphRun* FindOrLayOutRun(CFontZT& font, std::span<const uint32_t> codes, const uint32_t c[4]) {
  const uint64_t hash = HashRun(codes, c, font.scale_x);
  for (CachedGlyphRun& run : font.run_cache) {
    if (run.hash == hash && std::equal(run.codes.begin(), run.codes.end(), codes.begin(), codes.end()) &&
        std::equal(c, c + 4, run.c)) {
      return &run;
    }
  }
  if (font.run_cache.size() >= kRunCacheSize) font.run_cache.clear();
  CachedGlyphRun& run = font.run_cache.emplace_back();
  run.hash = hash;
  run.codes.assign(codes.begin(), codes.end());
  std::copy(c, c + 4, run.c);
  LayOutRun(font, codes, c, run);
  return &run;
}

// draw_text's quads for a cached line of a page font, as DrawGlyphRun emits them at scale 1 and angle 0, in
// one batch allocation; with `trim`, each quad shrinks to its inked part.
void EmitCachedRun(CFontZT& font, float x, float y, const CachedGlyphRun& run, float alpha, const DrawTexture& texture,
                   const VertexFormat* format, bool trim) {
  const bool corner_ids = GetCornerIdMode();
  const float z = GetDrawDepth();
  const float tw = texture.texel_width, th = texture.texel_height;
  size_t quads = 0;
  for (const CachedGlyphQuad& q : run.glyphs) {
    if (q.drawn && !(trim && q.has_ink && q.ink_width <= 0)) ++quads;
  }
  constexpr size_t kQuadsPerAllocation = static_cast<size_t>(kMaxBatchVerts / 6);
  DefaultVertex* out = nullptr;
  size_t room = 0;
  size_t left_to_draw = quads;
  float pen_x = x;
  const float pen_y = y - static_cast<float>(font.ascender_offset);
  for (const CachedGlyphQuad& q : run.glyphs) {
    pen_x += q.kerning;
    const bool inked = trim && q.has_ink;
    if (q.drawn && !(inked && q.ink_width <= 0)) {
      if (room == 0) {
        room = std::min(left_to_draw, kQuadsPerAllocation);
        left_to_draw -= room;
        const auto count = static_cast<int32_t>(6 * room);
        out = reinterpret_cast<DefaultVertex*>(AllocVerts(kPrimitiveTriangleList, format, texture.batch_id, count));
      }
      float left = (pen_x + q.at_x) + q.crop_x, top = (pen_y + q.at_y) + q.crop_y;
      float width = q.width, height = q.height, texel_x = q.texel_x, texel_y = q.texel_y;
      if (inked) {
        left += q.ink_left, top += q.ink_top, texel_x += q.ink_left, texel_y += q.ink_top;
        width = q.ink_width, height = q.ink_height;
      }
      uint32_t colours[4];
      for (int k = 0; k < 4; ++k) colours[k] = MakeColourAlpha(q.colours[k], alpha);
      if (corner_ids) EncodeQuadCornerIds(colours);
      const float right = left + width, bottom = top + height;
      const float ul = texel_x * tw, vt = texel_y * th, ur = (texel_x + width) * tw, vb = (texel_y + height) * th;
      // The general path adds a rotated zero term to each corner; `+ 0.0f` gives its words exactly (-0 as +0).
      out[0] = {left + 0.0f, top + 0.0f, z, ul, vt, colours[0]};
      out[1] = {right, top + 0.0f, z, ur, vt, colours[1]};
      out[2] = {right, bottom, z, ur, vb, colours[3]};
      out[3] = out[2];
      out[4] = {left + 0.0f, bottom, z, ul, vb, colours[2]};
      out[5] = out[0];
      out += 6;
      --room;
    }
    pen_x += q.shift;
  }
}

// draw_text's quads for a cached line of a page font. Where a clear texel changes nothing, each quad shrinks to
// its inked part. Where it changes no colour but writes depth that the device writes only once something
// reads it, the colour goes on the inked parts without depth, and the depth on the whole quads without colour:
// the same pixels and depth, with the clear texels' colour left unshaded.
void DrawCachedRun(CFontZT& font, float x, float y, const CachedGlyphRun& run, float alpha) {
  // The page is asked for only when a glyph has a quad, as each quad asks for it.
  if (std::none_of(run.glyphs.begin(), run.glyphs.end(), [](const CachedGlyphQuad& q) { return q.drawn; })) return;
  const std::optional<DrawTexture> texture = AcquireDrawTexture(font.page_entry->texture_id);
  // As the quad emitters: nothing while rendering is off or before the default format exists.
  const VertexFormat* format = GetDefaultVertexFormat();
  if (!texture || IsRenderingDisabled() || format == nullptr) return;
  const TextureSlot* slot = Texture_Find(font.page_entry->texture_id);
  const bool whole_texels = slot != nullptr && slot->substituted == 0 && slot->texture != nullptr &&
                            slot->texture->mip_levels == 1 && slot->scale == 1 &&
                            SamplesTexelInteriors(x, y - static_cast<float>(font.ascender_offset));
  const ClearTexels clear = whole_texels ? WhatClearTexelsLeave() : ClearTexels::kChangeColour;
  if (clear == ClearTexels::kLeaveColour && DepthWritesCanWait()) {
    SetZWriteEnable(false);
    EmitCachedRun(font, x, y, run, alpha, *texture, format, true);
    SetZWriteEnable(true);
    const uint32_t mask = GetGPUState().colour_write_mask;
    SetColourWriteEnable(0);
    EmitCachedRun(font, x, y, run, alpha, *texture, format, false);
    SetColourWriteEnable(mask);
    return;
  }
  EmitCachedRun(font, x, y, run, alpha, *texture, format, clear == ClearTexels::kLeaveTarget);
}

// Text must not carry a NUL into the decoder as a terminator it did not have; callers pass C strings.
struct TextCall {
  float x, y;
  const char* text;
  int32_t separation, wrap_width;
  bool colour, transformed;
  float xscale = 1, yscale = 1, angle = 0;
  uint32_t c[4] = {0, 0, 0, 0};
  float alpha = 1;
};

void DrawTextCommon(const TextCall& call) {
  CFontZT& font = *SelectDrawFont();
  TextLineList lines;
  SplitTextLines(call.text, call.wrap_width, lines);
  const int64_t h = font.GetLineHeight();
  const int64_t sep = call.separation < 0 ? h : call.separation;
  const int64_t count = lines.count;
  const int32_t valign = GetTextVAlign(), halign = GetTextHAlign();

  const float a = static_cast<float>(call.angle * kDegreesToRadians);
  const float s = std::sin(a), c = std::cos(a);
  const Vec along{c, -s}, down{s, c};
  Vec start{call.x, call.y};
  Vec step{0, 0};
  if (call.transformed) {
    step = down * (static_cast<float>(sep) * call.yscale);
    if (valign == 1) start = start - step * (static_cast<float>(count) * 0.5f);
    if (valign == 2) start = start - step * static_cast<float>(count);
  } else if (!call.colour) {
    if (valign == 1) start.y -= static_cast<float>(h / 2 + (count - 1) * sep / 2);
    if (valign == 2) start.y -= static_cast<float>(h + (count - 1) * sep);
  } else {
    if (valign == 1) start.y -= static_cast<float>(count * sep / 2);
    if (valign == 2) start.y -= static_cast<float>(count * sep);
  }

  const FontEffectParams& effects = font.effects;
  const int passes = HasShadowPass(font, effects) ? 2 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    const bool shadow = passes == 2 && pass == 0;
    if (font.IsSDF()) SetupSDFShaderForFont(&font, shadow, nullptr);
    Vec origin = start;
    if (shadow) {
      if (call.transformed) {
        origin = origin + along * (effects.drop_shadow_offset_x * font.scale_x * call.xscale) +
                 down * (effects.drop_shadow_offset_y * call.yscale * font.scale_y);
      } else {
        origin = origin + Vec{effects.drop_shadow_offset_x, effects.drop_shadow_offset_y};
      }
    }
    int64_t i = 0;
    for (const TextLine* line = lines.head; line != nullptr; line = line->next, ++i) {
      if (line->text[0] == 0) continue;
      const std::span<const uint32_t> codes = lines.From(line->text);
      const int32_t w = halign == 1 || halign == 2 ? font.TextWidth(codes, 0) : 0;
      Vec position;
      if (call.transformed) {
        float dx = 0;
        if (halign == 1) dx = -static_cast<float>(w) * call.xscale * 0.5f;
        if (halign == 2) dx = -static_cast<float>(w) * call.xscale;
        position = origin + step * static_cast<float>(i) + along * dx;
        DrawGlyphRun(font, position.x, position.y, codes, font.scale_x * call.xscale, call.yscale * font.scale_y,
                     call.angle, call.c[0], call.c[1], call.c[2], call.c[3], call.alpha);
      } else {
        int64_t dx = 0;
        if (halign == 1) dx = -(int64_t{w} / 2);
        if (halign == 2) dx = -int64_t{w};
        position = {origin.x + static_cast<float>(dx), origin.y + static_cast<float>(i * sep)};
        DrawGlyphRun(font, position.x, position.y, codes, 1, 1, 0, call.c[0], call.c[1], call.c[2], call.c[3],
                     call.alpha);
      }
    }
    if (font.IsSDF()) ResetSDFDrawState();
  }
}

TextCall DrawColourCall(float x, float y, const char* text, int32_t separation, int32_t wrap_width) {
  TextCall call{x, y, text, separation, wrap_width, false, false};
  const uint32_t colour = GetDrawColourAlpha();
  std::fill(std::begin(call.c), std::end(call.c), colour);
  call.alpha = GetDrawAlpha();
  return call;
}

}  // namespace

// ---- The draw_text family

void DrawText(float x, float y, const char* text, int32_t separation, int32_t wrap_width) {
  DrawTextCommon(DrawColourCall(x, y, text, separation, wrap_width));
}

void DrawTextColour(float x, float y, const char* text, int32_t separation, int32_t wrap_width, uint32_t c1,
                    uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  TextCall call{x, y, text, separation, wrap_width, true, false};
  call.c[0] = c1, call.c[1] = c2, call.c[2] = c3, call.c[3] = c4;
  call.alpha = alpha;
  DrawTextCommon(call);
}

void DrawTextTransformed(float x, float y, const char* text, int32_t separation, int32_t wrap_width, float xscale,
                         float yscale, float angle) {
  TextCall call = DrawColourCall(x, y, text, separation, wrap_width);
  call.transformed = true;
  call.xscale = xscale, call.yscale = yscale, call.angle = angle;
  DrawTextCommon(call);
}

void DrawTextTransformedColour(float x, float y, const char* text, int32_t separation, int32_t wrap_width,
                               float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                               uint32_t c4, float alpha) {
  TextCall call{x, y, text, separation, wrap_width, true, true, xscale, yscale, angle, {c1, c2, c3, c4}, alpha};
  DrawTextCommon(call);
}

void DrawGlyphRun(CFontZT& font, float x, float y, std::span<const uint32_t> codes, float xs, float ys, float angle,
                  uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  size_t n = 0;
  while (n < codes.size() && codes[n] != 0) ++n;
  if (xs == 1 && ys == 1 && angle == 0 && font.sprite_index < 0 && font.page_entry && !font.IsFreeType() &&
      !font.IsSDF()) {
    const uint32_t c[4] = {c1, c2, c3, c4};
    DrawCachedRun(font, x, y, *FindOrLayOutRun(font, codes.first(n), c), alpha);
    return;
  }
  const auto line_width = static_cast<float>(font.TextWidth(codes, 0));
  const auto a = static_cast<float>(angle * kDegreesToRadians);
  const float s = std::sin(a), c = std::cos(a);
  const Vec X{c, -s}, Y{s, c};
  Vec pen = Vec{x, y} - Y * (static_cast<float>(font.ascender_offset) * ys);
  float sum = 0;
  // Corner colours top-left, top-right, bottom-right, bottom-left of a glyph spanning [sum, sum + advance].
  const auto corners = [&](float advance, uint32_t out[4]) {
    const uint8_t t0 = GradientAt(sum, line_width), t1 = GradientAt(sum + advance, line_width);
    out[0] = Mix(c1, c2, t0);
    out[1] = Mix(c1, c2, t1);
    out[2] = Mix(c4, c3, t1);
    out[3] = Mix(c4, c3, t0);
  };

  if (font.sprite_index >= 0) {
    CSpriteZT* sprite = n == 0 ? nullptr : FindSprite(font.sprite_index);
    if (sprite == nullptr) return;
    pen = pen - X * (static_cast<float>(sprite->xOrig) * xs) - Y * (static_cast<float>(sprite->yOrig) * ys);
    for (size_t i = 0; i < n; ++i) {
      const FontGlyph* glyph = font.GetGlyph(codes[i], true);
      if (glyph == nullptr) continue;
      if (codes[i] == kSpace) {
        pen = pen + X * (static_cast<float>(glyph->shift) * xs);
        continue;
      }
      uint32_t k[4];
      corners(static_cast<float>(glyph->shift) * font.scale_x, k);
      const Vec at = pen + X * (static_cast<float>(glyph->offset) * xs) + Y * (static_cast<float>(glyph->top_correction) * ys);
      // The sprite takes the bottom row left to right.
      sprite->DrawGeneral(static_cast<float>(glyph->w), 0, 0, static_cast<float>(sprite->width),
                          static_cast<float>(sprite->height), at.x, at.y, xs, ys, angle, k[0], k[1], k[3], k[2], alpha);
      pen = pen + X * (static_cast<float>(glyph->shift) * xs);
      sum += static_cast<float>(glyph->shift) * font.scale_x;
    }
    return;
  }

  const float m = font.IsSDF() ? static_cast<float>(font.sdf_spread) + 1.0f : 1.0f;
  const std::optional<DrawPageEntry> entry =
      font.page_entry ? std::optional<DrawPageEntry>(ToDrawEntry(*font.page_entry)) : std::nullopt;
  const FontGlyph* previous = nullptr;
  for (size_t i = 0; i < n; ++i) {
    const FontGlyph* glyph = font.GetGlyph(codes[i], true);
    if (glyph == nullptr) continue;
    if (previous != nullptr && glyph->kerning_count > 0) {
      if (const FontKerningPair* pair = FindKerningPair(font, previous->code, glyph)) {
        pen = pen + X * (static_cast<float>(pair->amount) * xs);
      }
    }
    // A FreeType glyph the cache could not hold has no cell to sample.
    const bool placed = !(font.IsFreeType() && glyph->x < 0);
    if (glyph->w * glyph->h > 0 && placed) {
      uint32_t k[4];
      corners(static_cast<float>(glyph->shift) * font.scale_x, k);
      const Vec at = pen + X * ((static_cast<float>(glyph->offset) - m) * xs) +
                     Y * ((static_cast<float>(glyph->top_correction) - m) * ys);
      const auto left = static_cast<float>(glyph->x - 1), top = static_cast<float>(glyph->y - 1);
      const auto width = static_cast<float>(glyph->w + 2), height = static_cast<float>(glyph->h + 2);
      // The emitters take their corner colours top-left, top-right, bottom-left, bottom-right.
      if (entry) {
        DrawTPEGeneral(&*entry, left, top, width, height, at.x, at.y, xs, ys, a, k[0], k[1], k[3], k[2], alpha);
      } else {
        DrawTextureGeneral(font.texture_id, left, top, width, height, at.x, at.y, xs, ys, a, k[0], k[1], k[3], k[2],
                           alpha);
      }
    }
    pen = pen + X * (static_cast<float>(glyph->shift) * xs);
    sum += static_cast<float>(glyph->shift) * font.scale_x;
    previous = glyph;
  }
}

// ---- Text frames

void DrawTextLines(float x, float y, const TextLineList* lines, float char_spacing, const FontEffectParams* effects,
                   bool baseline) {
  if (lines == nullptr) return;
  CFontZT* font = GetDrawFont();
  if (font == nullptr) return;
  const FontEffectParams& settings = effects != nullptr ? *effects : font->effects;
  const int passes = HasShadowPass(*font, settings) ? 2 : 1;
  const auto colour = static_cast<int32_t>(GetDrawColourAlpha());
  const float alpha = GetDrawAlpha();
  for (int pass = 0; pass < passes; ++pass) {
    const bool shadow = passes == 2 && pass == 0;
    if (font->IsSDF()) SetupSDFShaderForFont(font, shadow, effects);
    const float dx = shadow ? settings.drop_shadow_offset_x : 0.0f;
    const float dy = shadow ? settings.drop_shadow_offset_y : 0.0f;
    for (const TextLine* line = lines->head; line != nullptr; line = line->next) {
      if (line->text == nullptr || line->text[0] == 0) continue;
      DrawTextLineQuads(*font, x + line->x + dx, y + line->y + dy, lines->From(line->text), colour, alpha,
                        char_spacing, line->extra_space, baseline);
    }
    if (font->IsSDF()) ResetSDFDrawState();
  }
}

void DrawTextLineQuads(CFontZT& font, float x, float y, std::span<const uint32_t> codes, int32_t colour, float alpha,
                       float char_spacing, float extra_per_space, bool baseline) {
  const float sx = font.scale_x, sy = font.scale_y;
  if (baseline) {
    y += static_cast<float>(int64_t{font.line_height} - font.ascender_offset - font.ascender) * sy;
  }
  size_t n = 0;
  while (n < codes.size() && codes[n] != 0) ++n;

  if (font.sprite_index >= 0) {
    CSpriteZT* sprite = n == 0 ? nullptr : FindSprite(font.sprite_index);
    if (sprite == nullptr) return;
    float pen_x = x + static_cast<float>(sprite->xOrig) * sx;
    const float pen_y = y + static_cast<float>(sprite->yOrig) * sy;
    for (size_t i = 0; i < n; ++i) {
      const FontGlyph* glyph = font.GetGlyph(codes[i], true);
      if (glyph == nullptr) continue;
      if (codes[i] != kSpace) {
        sprite->DrawExt(static_cast<float>(glyph->w), pen_x + static_cast<float>(glyph->offset) * sx,
                        pen_y + static_cast<float>(glyph->top_correction) * sy, sx, sy, 0,
                        static_cast<uint32_t>(colour), alpha);
      }
      pen_x += static_cast<float>(glyph->shift) * sx + char_spacing;
    }
    return;
  }

  const int32_t texture = font.page_entry ? font.page_entry->texture_id : font.texture_id;
  if (texture < 0) return;
  const TextureSlot* slot = Texture_Acquire(texture);
  if (slot == nullptr || slot->texture == nullptr) return;
  const int32_t batch_texture = slot->texture->id;

  // NaN and negative alphas give 0.
  const float scaled = alpha * 255.0f;
  const uint32_t a = scaled > 0 ? (scaled < 255.0f ? static_cast<uint32_t>(scaled) : 255u) : 0u;
  const uint32_t word = (a << 24) | (static_cast<uint32_t>(colour) & 0xFFFFFF);
  uint32_t corner[4] = {word, word, word, word};  // top-left, top-right, bottom-right, bottom-left
  if (GetCornerIdMode()) EncodeQuadCornerIds(corner);

  const float pad = font.IsSDF() ? static_cast<float>(font.sdf_spread) : 0.0f;
  const float row_top = y - 1.0f - pad;
  const float px = font.page_entry ? font.page_entry->x : 0, py = font.page_entry ? font.page_entry->y : 0;
  const float depth = GetDrawDepth();
  float pen = x;
  const FontGlyph* previous = nullptr;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t c = codes[i];
    const FontGlyph* glyph = font.GetGlyph(c, true);
    if (glyph != nullptr && previous != nullptr && glyph->kerning_count > 0) {
      if (const FontKerningPair* pair = FindKerningPair(font, previous->code, glyph)) {
        pen += static_cast<float>(pair->amount) * sx;
      }
    }
    if (glyph != nullptr && glyph->w * glyph->h > 0 && !(font.IsFreeType() && glyph->x < 0)) {
      auto* v = reinterpret_cast<DefaultVertex*>(AllocVertsDefault(kPrimitiveTriangleList, batch_texture, 6));
      if (v == nullptr) return;
      const float left = pen + (static_cast<float>(glyph->offset) - pad) * sx - 1.0f;
      const float top = row_top + static_cast<float>(glyph->top_correction);
      const float right = left + static_cast<float>(glyph->w + 2) * sx;
      const float bottom = top + static_cast<float>(glyph->h + 2) * sy;
      const float ul = (px + static_cast<float>(glyph->x) - 1) * slot->texel_width;
      const float vt = (py + static_cast<float>(glyph->y) - 1) * slot->texel_height;
      const float ur = (px + static_cast<float>(glyph->x + glyph->w) + 1) * slot->texel_width;
      const float vb = (py + static_cast<float>(glyph->y + glyph->h) + 1) * slot->texel_height;
      const DefaultVertex tl{left, top, depth, ul, vt, corner[0]}, tr{right, top, depth, ur, vt, corner[1]};
      const DefaultVertex br{right, bottom, depth, ur, vb, corner[2]}, bl{left, bottom, depth, ul, vb, corner[3]};
      v[0] = tl, v[1] = tr, v[2] = br, v[3] = br, v[4] = bl, v[5] = tl;
    }
    if (glyph != nullptr) pen += static_cast<float>(glyph->shift) * sx;
    pen += char_spacing;
    if (c == kSpace) pen += extra_per_space;
    previous = glyph;
  }
}

// ---- The highscore table's text

namespace {

class FontTextDrawer final : public TextDrawer {
 public:
  void DrawText(float x, float y, std::string_view text, float separation, float wrap_width) override {
    const std::string copy(text);
    zt::DrawText(x, y, copy.c_str(), ToInt(separation), ToInt(wrap_width));
  }
  float StringWidth(std::string_view text, float /*separation*/, float wrap_width) override {
    const std::string copy(text);
    return static_cast<float>(zt::StringWidth(copy.c_str(), ToInt(wrap_width), 0));
  }

 private:
  static int32_t ToInt(float v) { return v < 0 || !(v == v) ? -1 : static_cast<int32_t>(std::min(v, 2147483520.0f)); }
};

}  // namespace

void InstallTextDrawer() {
  FontWorld& world = GetFontWorld();
  if (world.text_drawer == nullptr) world.text_drawer = std::make_unique<FontTextDrawer>();
  SetTextDrawer(world.text_drawer.get());
}

}  // namespace zt
