// The seven drawing forms of a sprite: the frame choice, the sequence rule, culling, the dispatch by sprite
// kind, and the geometry handed to the quad emitters; also the sprites of each texture group.
#include <algorithm>
#include <cmath>
#include <optional>

#include "core/log.h"
#include "draw/draw.h"
#include "draw/texture_access.h"
#include "gfx/render_batch.h"
#include "gfx/render_state.h"
#include "gfx/texture_table.h"
#include "window/runtime_framework.h"
#include "sprites/skeletal_sprites.h"
#include "sprites/sprites.h"
#include "sprites/sprites_world.h"
#include "sprites/vector_sprite.h"

namespace zt {
namespace {

constexpr double kDegreesToRadians = 0.017453292519943295;

// The product is taken in double and rounded to float once, at the end.
float Radians(float degrees) { return static_cast<float>(degrees * kDegreesToRadians); }
bool Finite(float x, float y) { return std::isfinite(x) && std::isfinite(y); }
// Asked by the forms that emit their own quads, after their cheaper rejections and just before the
// geometry is worked out.
bool CanEmit() { return !IsRenderingDisabled() && GetDefaultVertexFormat() != nullptr; }

void LogMissingPage(const CSpriteZT& sprite) {
  log::GetDefaultLogger()->Log(log::Level::Error, "Error: Texture page for {} is not loaded\n", sprite.name());
}
void LogRefused(const CSpriteZT& sprite) {
  log::GetDefaultLogger()->Log(log::Level::Error, "Error attempting to draw sprite {}\n", sprite.name());
}

// The render state's sprite-culling switch (gpu_set_sprite_cull).
bool CullingOn() { return GetSpriteCull(); }

// A negative frame asks for the sequence's frame: a sequence-driven sprite then draws nothing here.
bool SequenceRuleSkips(const CSpriteZT& sprite, float frame) {
  // All four conditions must hold. Frame -1 with a live sequence draws nothing, but if the hook is
  // missing or the sequence is no longer live, drawing goes on and the frame is wrapped like any
  // other.
  const SpriteDrawHooks& hooks = GetSpriteDrawHooks();
  return frame < 0 && sprite.sequenceId >= 0 && hooks.sequence_is_live != nullptr &&
         hooks.sequence_is_live(sprite.sequenceId);
}

// The result is 16 bits wide, so a longer side is capped at 32767 instead of wrapping to a
// negative number.
int16_t Side(int32_t size) { return static_cast<int16_t>(std::min(size, 32767)); }

// The wrapped frame's page entry; for a sprite without entries, its own texture as an uncropped frame.
std::optional<DrawPageEntry> FrameEntry(const CSpriteZT& sprite, int32_t frame) {
  if (!sprite.frames.empty()) {
    // A negative index turns into a huge unsigned value, so the one comparison rejects both ends.
    // A null entry counts as missing too.
    if (static_cast<size_t>(frame) >= sprite.frames.size() || sprite.frames[static_cast<size_t>(frame)] == nullptr) {
      return std::nullopt;
    }
    return ReadDrawPageEntry(sprite.frames[static_cast<size_t>(frame)]);
  }
  // Reached by sprites without page entries. The whole texture serves as the frame, so the stored,
  // cropped and untrimmed sizes are set equal.
  const int32_t id = sprite.GetFrameTexture(frame);
  const TextureSlot* slot = id < 0 ? nullptr : Texture_Find(id);
  if (slot == nullptr) return std::nullopt;
  DrawPageEntry e;
  e.width = e.crop_width = e.untrimmed_width = Side(slot->width);
  e.height = e.crop_height = e.untrimmed_height = Side(slot->height);
  e.texture_id = id;
  return e;
}

// Puts the origin back when the call that borrowed the sprite returns.
class OriginOverride {
 public:
  // The initialisers save the old origin before the body overwrites it. The sprite is altered in
  // place, so whatever reads its origin during the override sees the borrowed one.
  OriginOverride(CSpriteZT& sprite, int32_t x, int32_t y) : sprite_(sprite), x_(sprite.xOrig), y_(sprite.yOrig) {
    sprite.xOrig = x;
    sprite.yOrig = y;
  }
  ~OriginOverride() {
    sprite_.xOrig = x_;
    sprite_.yOrig = y_;
  }
  // Copying is barred because a second object would put the origin back a second time, possibly
  // over a newer value.
  OriginOverride(const OriginOverride&) = delete;
  OriginOverride& operator=(const OriginOverride&) = delete;

 private:
  CSpriteZT& sprite_;
  int32_t x_, y_;
};

// One axis of a tiling: where the first tile starts and how many there are.
struct TileAxis {
  // count stays a double so that an enormous or non-finite tiling can be turned away before it is
  // converted to an integer.
  float start;
  double count;
};

TileAxis TilesAlong(float position, float area_start, float area_end, float step, float scale, bool tiled) {
  // An untiled axis has a single tile at the given position: step / step is 1 for the positive,
  // finite steps that DrawTiled lets through.
  if (!tiled) return {position, std::ceil(static_cast<double>(step / step))};
  // The extent adds spare steps so that the area stays covered after the start is shifted. For
  // position 10, area 0 to 100 and step 32 it is 195, which gives 7 tiles; the first starts at 10
  // - 32 = -22 and the last ends at 202.
  const float extent = ((-1.0f + step + (area_end - area_start)) / step + 2.0f) * step;
  float start = std::fmod(position - area_start, step) + area_start;
  // A mirrored tile reaches left (or up) from its anchor.
  if (scale >= 0) start -= step;
  return {start, std::trunc(std::ceil(static_cast<double>(extent / step)))};
}

}  // namespace

// Handed out by mutable reference so that hooks can be installed later. An entry may be null, so
// test it before calling, as the sequence rule and the sprite builder do.
SpriteDrawHooks& GetSpriteDrawHooks() { return GetSpritesWorld().draw_hooks; }

// DrawTiled fills this area and draws nothing while it is unset, so it has to be set before tiled
// drawing and cleared when it no longer applies.
void SetRoomVisibleArea(float left, float top, float right, float bottom) {
  GetSpritesWorld().visible_area = VisibleArea{left, top, right, bottom};
}
void ClearRoomVisibleArea() { GetSpritesWorld().visible_area.reset(); }

void CSpriteZT::DrawExt(float frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                        float alpha) {
  if (!Finite(x, y)) return;
  // Types 2 and 1 pass everything to their own renderers and return, so the frame count, culling
  // and page lookup further down concern type 0 alone.
  if (spriteType == 2) {
    SkeletonDrawForSprite(*this, frame, x, y, xscale, yscale, angle, colour, alpha);
    return;
  }
  if (spriteType == 1) {
    DrawVectorSprite(*this, TruncToInt32(frame), static_cast<float>(xOrig), static_cast<float>(yOrig), x, y, xscale,
                     yscale, angle, colour, alpha);
    return;
  }
  if (spriteType != 0) return;
  // Nine-slice drawing takes a target size instead of a scale: a sprite 64 wide at xscale 2.5 is
  // laid out 160 wide. This branch returns before the culling test, so that test does not apply to
  // it.
  if (nineSlice != nullptr && nineSlice->enabled) {
    DrawNineSlice(x, y, static_cast<float>(width) * xscale, static_cast<float>(height) * yscale, angle, colour, alpha,
                  TruncToInt32(frame), this);
    return;
  }
  if (frameCount <= 0) return;
  const int32_t k = WrapFrameIndex(frame);
  if (CullingOn()) {
    const float r = static_cast<float>(cullRadius);
    // The radius grows with the larger scale, sign ignored: radius 20 at scales 2 and -3 is tested
    // as 60.
    if (!IsSphereInView(x, y, GetDrawDepth(), std::max(std::fabs(r * xscale), std::fabs(r * yscale)))) return;
  }
  const std::optional<DrawPageEntry> entry = FrameEntry(*this, k);
  if (!entry) {
    LogMissingPage(*this);
    return;
  }
  if (!DrawTPEExt(&*entry, static_cast<float>(xOrig), static_cast<float>(yOrig), x, y, xscale, yscale, Radians(angle),
                  colour, colour, colour, colour, alpha)) {
    LogRefused(*this);
  }
}

void CSpriteZT::DrawSimple(float x, float y, float frame) {
  if (!Finite(x, y)) return;
  // This form culls before it looks at the sprite type, so skeletal and vector sprites are subject
  // to the test as well, unlike in DrawExt. The radius needs no scaling because the sprite is
  // drawn at scale 1.
  if (CullingOn() && !IsSphereInView(x, y, GetDrawDepth(), static_cast<float>(cullRadius))) return;
  if (spriteType == 2) {
    SkeletonDrawForSprite(*this, frame, x, y, 1, 1, 0, 0xFFFFFFFF, 1);
    return;
  }
  if (spriteType == 1) {
    DrawVectorSprite(*this, WrapFrameIndex(frame), static_cast<float>(xOrig), static_cast<float>(yOrig), x, y, 1, 1, 0,
                     0xFFFFFFFF, 1);
    return;
  }
  if (spriteType != 0) return;
  const int32_t k = WrapFrameIndex(frame);
  const std::optional<DrawPageEntry> entry = FrameEntry(*this, k);
  if (!entry) return;
  const std::optional<DrawTexture> texture = AcquireDrawTexture(entry->texture_id);
  if (!texture) {
    log::GetDefaultLogger()->Log(log::Level::Verbose, "Texture {} not loaded!\n", entry->texture_id);
    return;
  }
  // Tested after the texture has been acquired, so a nine-slice sprite whose page is not loaded
  // also draws nothing in this form.
  if (nineSlice != nullptr && nineSlice->enabled) {
    DrawNineSlice(x, y, static_cast<float>(width), static_cast<float>(height), 0, 0xFFFFFF, GetDrawAlpha(), k, this);
    return;
  }
  if (!CanEmit()) return;
  // The trimmed margin moves the quad right and the origin moves it left: x 100 with an x_offset
  // of 3 and an origin of 16 starts at 87.
  const float left = x + entry->x_offset - static_cast<float>(xOrig);
  const float top = y + entry->y_offset - static_cast<float>(yOrig);
  // White whatever the current draw colour is; just the alpha byte of that colour is kept, so
  // 0x80123456 gives 0x80FFFFFF.
  const uint32_t c = 0xFFFFFF | (GetDrawColourAlpha() & 0xFF000000);
  // Page pixels become texture coordinates through the texel size: with a texel width of 1/1024,
  // page column 128 maps to 0.125.
  EmitQuad(texture->batch_id, left, top, left + entry->width, top + entry->height, entry->x * texture->texel_width,
           entry->y * texture->texel_height, (entry->x + entry->width) * texture->texel_width,
           (entry->y + entry->height) * texture->texel_height, c, c, c, c);
}

void CSpriteZT::DrawPos(float frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                        uint32_t colour, float alpha) {
  if (!Finite(x1, y1) || !Finite(x2, y2) || !Finite(x3, y3) || !Finite(x4, y4)) return;
  if (frameCount <= 0 || SequenceRuleSkips(*this, frame)) return;
  const int32_t k = WrapFrameIndex(frame);
  // Drawing to four corners requires a real page entry; the whole-texture fallback in FrameEntry
  // is not used by this form.
  if (frames.empty()) return;
  const std::optional<DrawPageEntry> entry = FrameEntry(*this, k);
  if (!entry) {
    LogMissingPage(*this);
    return;
  }
  if (!DrawTPEPos(&*entry, x1, y1, x2, y2, x3, y3, x4, y4, colour, alpha)) LogRefused(*this);
}

void CSpriteZT::DrawPart(float frame, float left, float top, float width_part, float height_part, float x, float y,
                         float xscale, float yscale, uint32_t colour, float alpha) {
  if (!Finite(x, y) || frameCount <= 0) return;
  const std::optional<DrawPageEntry> entry = FrameEntry(*this, WrapFrameIndex(frame));
  if (!entry) return;
  const std::optional<DrawTexture> texture = AcquireDrawTexture(entry->texture_id);
  if (!texture) return;
  // The part is given in pixels of the uncropped frame: what lies in the trimmed margin moves the anchor.
  if (entry->x_offset > left) {
    // With a margin of 4, a part starting at 1 and 10 wide loses the 3 empty columns: the width
    // becomes 7, the anchor moves by 3 times the scale, and reading starts at column 0 of the
    // cropped image.
    const float d = entry->x_offset - left;
    width_part -= d;
    x += d * xscale;
    left = 0;
  } else {
    // From here on left is relative to the cropped image: column 10 of the full frame is column 6
    // after a margin of 4.
    left -= entry->x_offset;
  }
  if (entry->y_offset > top) {
    const float d = entry->y_offset - top;
    height_part -= d;
    y += d * yscale;
    top = 0;
  } else {
    top -= entry->y_offset;
  }
  const float crop_w = entry->crop_width, crop_h = entry->crop_height;
  // The part is cut at the edge of the crop: from column 15 of a crop 20 wide, a width of 10
  // becomes 5.
  const float cw = crop_w < left + width_part ? crop_w - left : width_part;
  const float ch = crop_h < top + height_part ? crop_h - top : height_part;
  // A part lying wholly in the margin or past the crop ends up with a zero or negative size and
  // drops out here; the negated comparisons catch NaN as well.
  if (!(cw > 0) || !(ch > 0) || !CanEmit()) return;
  // Ratio of pixels stored on the page to pixels of the cropped frame. With 32 stored for 64
  // cropped it is 0.5, so column 10 is read 5 pixels into the entry.
  const float sx = static_cast<float>(entry->width) / crop_w, sy = static_cast<float>(entry->height) / crop_h;
  const float u0 = entry->x + left * sx, v0 = entry->y + top * sy;
  const uint32_t c = MakeColourAlpha(colour, alpha);
  EmitQuad(texture->batch_id, x, y, x + cw * sx * xscale, y + ch * sy * yscale, u0 * texture->texel_width,
           v0 * texture->texel_height, (u0 + cw * sx) * texture->texel_width, (v0 + ch * sy) * texture->texel_height, c,
           c, c, c);
}

void CSpriteZT::DrawTiled(float frame, float x, float y, float xscale, float yscale, bool tile_x, bool tile_y,
                          uint32_t colour, float alpha) {
  if (frameCount <= 0) return;
  const std::optional<DrawPageEntry> entry = FrameEntry(*this, WrapFrameIndex(frame));
  if (!entry) return;
  const std::optional<DrawTexture> texture = AcquireDrawTexture(entry->texture_id);
  // The area is required even when both tile flags are off; without one the call draws nothing.
  const std::optional<VisibleArea> area = GetSpritesWorld().visible_area;
  if (!texture || !area || !Finite(x, y)) return;
  const uint32_t c = MakeColourAlpha(colour, alpha);
  // Steps come from the untrimmed size, so trimmed margins survive as gaps between tiles. The sign
  // of the scale is dropped because mirroring does not change the spacing.
  const float tw = static_cast<float>(entry->untrimmed_width) * std::fabs(xscale);
  const float th = static_cast<float>(entry->untrimmed_height) * std::fabs(yscale);
  // A step of 0 (a scale or untrimmed size of 0) would never end; NaN and infinite steps have no grid.
  if (!(tw > 0) || !(th > 0) || !std::isfinite(tw) || !std::isfinite(th)) return;
  const TileAxis columns = TilesAlong(x, area->left, area->right, tw, xscale, tile_x);
  const TileAxis rows = TilesAlong(y, area->top, area->bottom, th, yscale, tile_y);
  if (!(columns.count > 0) || !(rows.count > 0)) return;
  // Compared as doubles, before the casts to integers below, and negated so that NaN is refused
  // too. A tiling over the limit is dropped whole, not cut down to it.
  if (!(columns.count * rows.count <= static_cast<double>(kMaxTiledQuads))) {
    log::GetDefaultLogger()->Log(log::Level::Error,
                                 "DrawTiled: {} x {} tiles of sprite {} over the area, more than the {} drawn at once\n",
                                 columns.count, rows.count, name(), kMaxTiledQuads);
    return;
  }
  if (!CanEmit()) return;
  const float ul = entry->x * texture->texel_width, vt = entry->y * texture->texel_height;
  const float ur = (entry->x + entry->width) * texture->texel_width;
  const float vb = (entry->y + entry->height) * texture->texel_height;
  // Here the scale keeps its sign: a negative xscale makes w negative, so the quad runs leftwards
  // from its anchor. TilesAlong picks the start to match.
  const float w = entry->crop_width * xscale, h = entry->crop_height * yscale;
  const float dx = entry->x_offset * xscale, dy = entry->y_offset * yscale;
  const int64_t n = static_cast<int64_t>(columns.count), m = static_cast<int64_t>(rows.count);
  for (int64_t i = 0; i < m; ++i) {
    // Each position is computed from its index instead of by repeated addition, so rounding errors
    // do not pile up across many tiles.
    const float top = static_cast<float>(rows.start + dy + static_cast<double>(i) * th);
    for (int64_t j = 0; j < n; ++j) {
      const float left = static_cast<float>(columns.start + dx + static_cast<double>(j) * tw);
      EmitQuad(texture->batch_id, left, top, left + w, top + h, ul, vt, ur, vb, c, c, c, c);
    }
  }
}

void CSpriteZT::DrawStretched(float frame, float x, float y, float width_to, float height_to, uint32_t colour,
                              float alpha) {
  // The size tests keep the divisions below from dividing by 0, and their negated form turns NaN
  // targets away as well.
  if (!(width_to > 0) || !(height_to > 0) || frameCount <= 0 || width <= 0 || height <= 0) return;
  if (SequenceRuleSkips(*this, frame)) return;
  // x and y name the top-left corner of the target, so the origin must be 0 while DrawExt runs.
  // The guard has to be a named local: a temporary would restore the origin before the call.
  const OriginOverride origin(*this, 0, 0);
  // The target size becomes a scale: 64 stretched to 160 gives 2.5. For a nine-slice sprite
  // DrawExt multiplies it by the width again, which brings back 160.
  DrawExt(frame, x, y, width_to / static_cast<float>(width), height_to / static_cast<float>(height), 0, colour, alpha);
}

void CSpriteZT::DrawGeneral(float frame, float left, float top, float width_part, float height_part, float x, float y,
                            float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                            float alpha) {
  if (!Finite(x, y) || frameCount <= 0 || SequenceRuleSkips(*this, frame)) return;
  const float a = Radians(angle);
  const float s = std::sin(a), c = std::cos(a);
  if (CullingOn()) {
    const float w = width_part * xscale, h = height_part * yscale;
    // The part turns about (x, y), so the sphere is centred on the middle of the turned rectangle,
    // with half its diagonal as radius. With w 10, h 0 and 90 degrees the centre is 5 above y,
    // since y grows downwards.
    if (!IsSphereInView(x + 0.5f * (c * w + s * h), y + 0.5f * (-s * w + c * h), GetDrawDepth(),
                        0.5f * std::sqrt(w * w + h * h))) {
      return;
    }
  }
  const std::optional<DrawPageEntry> entry = FrameEntry(*this, WrapFrameIndex(frame));
  if (!entry) {
    LogMissingPage(*this);
    return;
  }
  if (!DrawTPEGeneral(&*entry, left, top, width_part, height_part, x, y, xscale, yscale, a, c1, c2, c3, c4, alpha)) {
    LogRefused(*this);
  }
}

// ---- Sprites by texture group

namespace {

// Slots are scanned in order, empty ones skipped, and the first match on either name wins. Every
// lookup may walk the whole table, which suits building a map but not per-frame use.
CSpriteZT* FindSpriteByAssetName(const std::string& name) {
  const ResourceHandleTable& table = CSpriteZT::Table();
  for (size_t i = 0; i < table.size(); ++i) {
    auto* sprite = static_cast<CSpriteZT*>(table.Get(static_cast<uint32_t>(i)));
    if (sprite != nullptr && (sprite->name() == name || sprite->display_name() == name)) return sprite;
  }
  return nullptr;
}

}  // namespace

void BuildTextureGroupAssetMap(std::string_view kind, TextureGroupSpriteMap& map) {
  // Starting from an empty map lets a rebuild replace the old lists instead of adding the same
  // sprites again.
  map.clear();
  for (int32_t g = 0; g < TextureGroup_Count(); ++g) {
    const TextureGroupInfo* group = TextureGroup_Get(g);
    if (group == nullptr) continue;
    // Indexing creates the entry, so a group without matching sprites still appears with an empty
    // list, and groups that share a name add to the same one.
    std::vector<CSpriteZT*>& list = map[group->name];
    for (const TextureAssetList& assets : group->asset_lists) {
      if (assets.kind != kind) continue;
      for (const std::string& name : assets.names) {
        // Names with no sprite in the table are passed over. The list holds plain pointers taken
        // at this moment, so the map does not follow later changes to the table until it is built
        // again.
        if (CSpriteZT* sprite = FindSpriteByAssetName(name)) list.push_back(sprite);
      }
    }
  }
}

void BuildTextureGroupSpriteMap() { BuildTextureGroupAssetMap("sprite", GetSpritesWorld().texture_group_sprites); }

const TextureGroupSpriteMap& GetTextureGroupSpriteMap() { return GetSpritesWorld().texture_group_sprites; }

}  // namespace zt
