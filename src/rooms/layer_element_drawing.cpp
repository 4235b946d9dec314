// The drawing of the layer element kinds built into the layer system (backgrounds, instances, sprites,
// tilemaps and legacy tiles), the once-a-frame scroll and animation of every layer, single tiles for
// draw_tile, and the map from texture groups to the tilesets they hold.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "draw/draw.h"
#include "gfx/render_batch.h"
#include "gfx/render_state.h"
#include "gfx/texture_table.h"
#include "objects/instance.h"
#include "objects/object_resource.h"
#include "rooms/layer_manager.h"
#include "rooms/room.h"
#include "rooms/room_drawing.h"
#include "rooms/room_world.h"
#include "timing/game_timer.h"
#include "sprites/sprites.h"

namespace zt {
namespace {

// Once a frame UpdateLayers scrolls the layers and advances animation, and the element functions
// later draw from those values. Sprite-based elements go through the DrawSprite functions, which
// forward to the backend that GetRoomDrawBackend returns. Tilemaps first turn their tileset into a
// TilesetLayout, then look up each cell's animated tile and either write quads into reserved
// vertices or draw tile by tile when the page image is trimmed. The tile mask and the
// texture-group map live in the shared room draw state, and the map is empty until
// BuildTextureGroupTilesetMap has filled it.
constexpr float kDegreesToRadians = static_cast<float>(std::numbers::pi / 180);


// Answers null for a negative index or one past the table, so an element whose tileset is unset
// can be passed straight in. The range test must come before the cast to unsigned.
CBackgroundZT* FindTileset(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= CBackgroundZT::Table().size()) return nullptr;
  return static_cast<CBackgroundZT*>(CBackgroundZT::Table().Get(static_cast<uint32_t>(index)));
}

// Without a game timer the rate is 0, which the animation code treats as "no rate" and tests for
// before dividing by it.
double TargetFPS() {
  const GameTimer* timer = GetGameTimer();
  return timer != nullptr ? timer->GetTargetFPS() : 0.0;
}

bool SpriteCulling() { return GetRoomDrawBackend().SpriteCulling(); }

// The first byte lands in the lowest bits: {0x10, 0x20, 0x30} becomes 0x302010. The top byte stays
// zero because alpha travels as a separate argument.
uint32_t BlendBytesToColour(const uint8_t* blend) {
  return blend[0] | static_cast<uint32_t>(blend[1]) << 8 | static_cast<uint32_t>(blend[2]) << 16;
}

// Tileset values the tile maths divides by or indexes with.
bool TilesetIsDrawable(const CBackgroundZT* tileset) {
  // GetTilesetLayout runs this test first, so the code after it can take remainders by columns and
  // framesPerTile and read frameData without testing again.
  return tileset->tileWidth > 0 && tileset->tileHeight > 0 && tileset->columns > 0 && tileset->framesPerTile > 0 &&
         tileset->tileCount > 0 && tileset->frameData != nullptr;
}

// The animation-table entry of a tile word at a frame; 0 (nothing) for the empty tile and past the table.
uint32_t AnimatedTile(const CBackgroundZT* tileset, uint32_t word, int32_t frame) {
  // The mask drops the mirror, flip and rotate bits, so a turned tile finds the same table entry
  // as a plain one.
  const uint32_t index = word & kTileIndexMask;
  if (index == 0 || index >= static_cast<uint32_t>(tileset->tileCount)) return 0;
  // The table holds framesPerTile entries in a row for each tile: tile 5 at frame 2 with 4 frames
  // per tile reads entry 5 * 4 + 2 = 22. The caller must pass a frame below framesPerTile, or the
  // entry belongs to another tile.
  const int64_t entry = int64_t{index} * tileset->framesPerTile + frame;
  return static_cast<uint32_t>(tileset->frameData[entry]);
}

// Drops the fraction and falls back to frame 0 outside the range, which keeps the AnimatedTile
// lookup inside the tile's own entries. With 4 frames, 3.9 gives 3 and 4.0 gives 0.
int32_t FrameOfTilemap(const CBackgroundZT* tileset, float frame) {
  const int32_t f = static_cast<int32_t>(frame);
  return f >= 0 && f < tileset->framesPerTile ? f : 0;
}

// Needs room for six vertices at v. The uv pairs come in the order top-left, top-right,
// bottom-left, bottom-right, the order TileCornerUVs returns them in.
void WriteTileQuad(DefaultVertex* v, float x1, float y1, float x2, float y2, float depth,
                   const std::array<float, 8>& uv, uint32_t colour) {
  // Two triangles: top-left, top-right, bottom-left, then bottom-left, top-right, bottom-right.
  const DefaultVertex tl{x1, y1, depth, uv[0], uv[1], colour}, tr{x2, y1, depth, uv[2], uv[3], colour};
  const DefaultVertex bl{x1, y2, depth, uv[4], uv[5], colour}, br{x2, y2, depth, uv[6], uv[7], colour};
  v[0] = tl;
  v[1] = tr;
  v[2] = bl;
  v[3] = bl;
  v[4] = tr;
  v[5] = br;
}

// The trimmed-page path: one tile through the page entry, mirrored, flipped and turned by its scale and angle.
void DrawTrimmedTile(const CBackgroundZT* tileset, const TilesetLayout& layout, uint32_t tile, uint32_t word, float x,
                     float y, uint32_t colour, float alpha) {
  // Only the entry and the r and s ratios of the layout are used here, since the texture
  // coordinate fields are filled for simple layouts alone.
  const DrawPageEntry entry = ReadDrawPageEntry(layout.entry);
  const int32_t column = static_cast<int32_t>(tile % static_cast<uint32_t>(tileset->columns));
  const int32_t row = static_cast<int32_t>(tile / static_cast<uint32_t>(tileset->columns));
  const float w = static_cast<float>(tileset->tileWidth), h = static_cast<float>(tileset->tileHeight);
  const float bx = static_cast<float>(tileset->tileBorderX), by = static_cast<float>(tileset->tileBorderY);
  const float m = (word & kTileMirror) != 0 ? -1.0f : 1.0f, f = (word & kTileFlip) != 0 ? -1.0f : 1.0f;
  const bool rotated = (word & kTileRotate) != 0;
  // Each cell on the page is the tile plus a border on both sides. With width 16, border 2 and r =
  // 1, column 3 starts at 3 * 20 + 2 = 62.
  const float left = static_cast<float>(column) * (w + 2 * bx) * layout.r + bx * layout.r;
  const float top = static_cast<float>(row) * (h + 2 * by) * layout.s + by * layout.s;
  float px = x, py = y;
  // A negative scale or a quarter turn makes the quad grow away from its anchor, so the anchor
  // moves to keep the tile in its cell. Unrotated and mirrored, px moves by w / 2 + w / 2 = w;
  // unmirrored it moves by 0. Rotated, px moves by the tile height unless flipped, and py by the
  // tile width only when mirrored.
  if (rotated) {
    px += h / 2 + h / 2 * f;
    py += w / 2 - w / 2 * m;
  } else {
    px += w / 2 - w / 2 * m;
    py += h / 2 - h / 2 * f;
  }
  // The source size was multiplied by r and s, so the scale is divided by them and the tile keeps
  // its full size on screen.
  DrawTPEGeneral(&entry, left, top, w * layout.r, h * layout.s, px, py, m / layout.r, f / layout.s,
                 rotated ? -90.0f * kDegreesToRadians : 0.0f, colour, colour, colour, colour, alpha);
}

// The default sprite-frame drawers: the frame's texture-page entry through the quad emitters.
bool FrameEntry(int32_t sprite_index, float frame, const CSpriteZT** sprite, DrawPageEntry* entry) {
  *sprite = FindSprite(sprite_index);
  // On a false answer the entry has not been written, so callers must stop there.
  if (*sprite == nullptr) return false;
  const uint8_t* record = (*sprite)->GetTexturePageEntry((*sprite)->WrapFrameIndex(frame));
  if (record == nullptr) return false;
  *entry = ReadDrawPageEntry(record);
  return true;
}

}  // namespace

// ---- Sprite frames

void DrawSpriteSimple(int32_t sprite_index, float x, float y, int32_t frame) {
  GetRoomDrawBackend().DrawSpriteSimple(sprite_index, x, y, frame);
}

void DrawSpriteExt(int32_t sprite_index, float frame, float x, float y, float xscale, float yscale, float angle,
                   uint32_t colour, float alpha) {
  GetRoomDrawBackend().DrawSpriteExt(sprite_index, frame, x, y, xscale, yscale, angle, colour, alpha);
}

void DrawSpriteTiled(int32_t sprite_index, float frame, float x, float y, float xscale, float yscale, bool htile,
                     bool vtile, const std::array<float, 4>& area, uint32_t colour, float alpha) {
  GetRoomDrawBackend().DrawSpriteTiled(sprite_index, frame, x, y, xscale, yscale, htile, vtile, area, colour, alpha);
}

void DrawSpritePart(int32_t sprite_index, float frame, float left, float top, float width, float height, float x,
                    float y, float xscale, float yscale, uint32_t colour, float alpha) {
  GetRoomDrawBackend().DrawSpritePart(sprite_index, frame, left, top, width, height, x, y, xscale, yscale, colour,
                                      alpha);
}

bool RoomDrawBackend::SpriteCulling() { return GetSpriteCull(); }

// The count is in vertices, not quads: the tilemap drawing passes six for each quad.
uint8_t* RoomDrawBackend::ReserveTileVertices(int32_t texture_id, int32_t count) {
  return AllocVertsDefault(4, texture_id, count);
}

void RoomDrawBackend::DrawSpriteSimple(int32_t sprite_index, float x, float y, int32_t frame) {
  if (CSpriteZT* sprite = FindSprite(sprite_index)) sprite->DrawSimple(x, y, static_cast<float>(frame));
}

void RoomDrawBackend::DrawSpriteExt(int32_t sprite_index, float frame, float x, float y, float xscale, float yscale,
                                    float angle, uint32_t colour, float alpha) {
  if (CSpriteZT* sprite = FindSprite(sprite_index)) sprite->DrawExt(frame, x, y, xscale, yscale, angle, colour, alpha);
}

void RoomDrawBackend::DrawSpriteTiled(int32_t sprite_index, float frame, float x, float y, float xscale, float yscale,
                                      bool htile, bool vtile, const std::array<float, 4>& area, uint32_t colour,
                                      float alpha) {
  const CSpriteZT* sprite = nullptr;
  DrawPageEntry entry;
  if (!FrameEntry(sprite_index, frame, &sprite, &entry)) return;
  // The steps are the scaled size of one copy, and x0 and y0 are the top-left corner of the copy
  // at (x, y) once the scaled origin is taken off.
  const float step_x = static_cast<float>(sprite->width) * xscale, step_y = static_cast<float>(sprite->height) * yscale;
  const float x0 = x - static_cast<float>(sprite->xOrig) * xscale, y0 = y - static_cast<float>(sprite->yOrig) * yscale;
  // A step below one pixel would ask for more quads than the area has pixels: drawn once instead.
  const bool tile_x = htile && step_x >= 1, tile_y = vtile && step_y >= 1;
  // Moves by whole steps to the last copy that starts at or before the area's left edge, so the
  // pattern stays aligned with x0. With x0 = 10, a left edge of 100 and a step of 32, ceil(-2.81)
  // is -2 and the first copy starts at 74, covering 74 to 106.
  const float first_x = tile_x ? x0 - std::ceil((x0 - area[0]) / step_x) * step_x : x0;
  const float first_y = tile_y ? y0 - std::ceil((y0 - area[1]) / step_y) * step_y : y0;
  // The area is {left, top, width, height}. On an axis that is not tiled the end lies half a pixel
  // past the start and the loop steps by one, so a single copy is drawn.
  const float end_x = tile_x ? area[0] + area[2] : first_x + 0.5f, end_y = tile_y ? area[1] + area[3] : first_y + 0.5f;
  // Both loops test this one count, so kMaxTiledQuads limits the whole call and not each row.
  int64_t quads = 0;
  for (float ty = first_y; ty < end_y && quads < kMaxTiledQuads; ty += tile_y ? step_y : 1.0f) {
    for (float tx = first_x; tx < end_x && quads < kMaxTiledQuads; tx += tile_x ? step_x : 1.0f, ++quads) {
      DrawTPEExt(&entry, 0, 0, tx, ty, xscale, yscale, 0, colour, alpha);
    }
  }
}

void RoomDrawBackend::DrawSpritePart(int32_t sprite_index, float frame, float left, float top, float width,
                                     float height, float x, float y, float xscale, float yscale, uint32_t colour,
                                     float alpha) {
  if (CSpriteZT* sprite = FindSprite(sprite_index)) {
    sprite->DrawPart(frame, left, top, width, height, x, y, xscale, yscale, colour, alpha);
  }
}

// ---- Animation

int32_t GetSpriteFrameCount(int32_t sprite_index) {
  // A missing sprite counts as 0 frames, which WrapImageIndex turns into "leave the index as it
  // is".
  const CSpriteZT* sprite = FindSprite(sprite_index);
  if (sprite == nullptr) return 0;
  // Skeleton sprites count their animation's frames; without a skeleton runtime they count as one.
  if (sprite->spriteType == 2) return 1;
  return sprite->frameCount;
}

// Shifts by one animation length, keeping the fraction so that playback stays smooth: with 4
// frames, 4.5 becomes 0.5 and -0.5 becomes 3.5. With 0 frames nothing changes, as the shift is 0.
static void WrapImageIndex(float& image_index, int32_t frames) {
  const float n = static_cast<float>(frames);
  if (image_index >= n) {
    image_index -= n;
  } else if (image_index < 0) {
    image_index += n;
  }
}

void UpdateSpriteElementAnimation(CLayerSpriteElement* element, double fps) {
  const CSpriteZT* sprite = FindSprite(element->sprite_index);
  if (sprite != nullptr && fps != 0) {
    // A per-second speed is spread over the frames of a second: speed 15 at 60 fps with
    // image_speed 1 adds 0.25 a frame. Other speed types add the playback speed in full, scaled by
    // image_speed.
    const float divisor = sprite->playbackSpeedType != ImageSpeedType::PerSecond ? 1.0f : static_cast<float>(fps);
    element->image_index += sprite->playbackSpeed / divisor * element->image_speed;
  }
  // Runs even when the index did not advance, so an index set from elsewhere is wrapped too.
  WrapImageIndex(element->image_index, sprite != nullptr ? GetSpriteFrameCount(element->sprite_index) : 0);
}

void UpdateLayers(CRoomZT* room) {
  const double fps = TargetFPS();
  LayerWalkScope scope;
  for (CLayer* layer = room->first_layer; layer != nullptr; layer = layer->next) {
    // The layer moves before its elements are updated, so an element's Update sees this frame's
    // layer position.
    layer->x += layer->hspeed;
    layer->y += layer->vspeed;
    for (CLayerElement* element = layer->first_element; element != nullptr; element = element->next) {
      switch (element->kind) {
        case LayerElementKind::Tilemap: {
          auto* tilemap = static_cast<CLayerTilemapElement*>(element);
          const CBackgroundZT* tileset = FindTileset(tilemap->tileset_index);
          // A tileset without frames or frame length, or a game without a rate, has no animation to run.
          if (tileset == nullptr || tileset->framesPerTile <= 0 || tileset->frameLength <= 0 || fps <= 0) break;
          // frameLength counts in millionths of a second: 100000 gives 10 tile frames a second, or
          // about 0.167 a game frame at 60 fps. The fmod keeps the fraction and drops however many
          // whole cycles have passed.
          tilemap->frame += static_cast<float>(1000000.0 / static_cast<double>(tileset->frameLength) / fps);
          tilemap->frame = std::fmod(tilemap->frame, static_cast<float>(tileset->framesPerTile));
          break;
        }
        case LayerElementKind::Sprite:
          UpdateSpriteElementAnimation(static_cast<CLayerSpriteElement*>(element), fps);
          break;
        case LayerElementKind::Background: {
          BackgroundSettings* background = static_cast<CLayerBackgroundElement*>(element)->settings.get();
          if (background == nullptr) break;
          // Unlike a sprite element, a background uses its own image_speed alone; the sprite's
          // playback speed is not multiplied in. A speed that is not per game frame needs a rate,
          // so at 0 fps it stands still.
          if (background->speed_type == ImageSpeedType::PerGameFrame) {
            background->image_index += background->image_speed;
          } else if (fps != 0) {
            background->image_index += background->image_speed / static_cast<float>(fps);
          }
          WrapImageIndex(background->image_index, GetSpriteFrameCount(background->sprite_index));
          break;
        }
        // The remaining kinds step themselves through the virtual Update, which does nothing
        // unless the kind's class overrides it.
        default:
          element->Update(static_cast<float>(fps));
          break;
      }
    }
  }
}

// ---- Elements

void DrawBackgroundElement(CRoomZT* room, const DrawRect& rect, CLayer* layer, CLayerBackgroundElement* element) {
  const BackgroundSettings* background = element->settings.get();
  if (background == nullptr || background->visible != 1) return;
  const uint32_t blend = static_cast<uint32_t>(background->blend_colour) & 0xFFFFFF;
  if (CSpriteZT* sprite = FindSprite(background->sprite_index)) {
    float xscale = background->xscale, yscale = background->yscale;
    // Stretching replaces the element's own scale: a sprite 683 wide in a room 1366 wide is drawn
    // at xscale 2.
    if (background->stretch != 0) {
      xscale = static_cast<float>(room->width) / static_cast<float>(sprite->width);
      yscale = static_cast<float>(room->height) / static_cast<float>(sprite->height);
    }
    // DrawSpriteTiled takes the sprite's origin off the position, but a background is anchored by
    // its top-left corner. The origin is zeroed for this one call and must be put back, because
    // the sprite is shared with everything else that draws it.
    const int32_t xorig = sprite->xOrig, yorig = sprite->yOrig;
    sprite->xOrig = sprite->yOrig = 0;
    // The view rectangle holds edges while the tiling area wants a size: {100, 50, 740, 530}
    // becomes {100, 50, 640, 480}.
    DrawSpriteTiled(background->sprite_index, std::trunc(background->image_index), layer->x, layer->y, xscale, yscale,
                    background->htiled != 0, background->vtiled != 0,
                    {rect[0], rect[1], rect[2] - rect[0], rect[3] - rect[1]}, blend, background->blend_alpha);
    sprite->xOrig = xorig;
    sprite->yOrig = yorig;
    return;
  }
  // No sprite: the whole viewport in the blend colour, whatever the camera.
  const int32_t alpha_byte = std::min(static_cast<int32_t>(background->blend_alpha * 255), 255);
  // Alpha goes in the top byte above the 24-bit blend: 0.5 gives 127, so the colour starts with
  // 0x7F. Alpha above 1 is capped at 255.
  const uint32_t colour = static_cast<uint32_t>(alpha_byte) << 24 | blend;
  // With all three matrices set to identity, the corners -1 and 1 of the quad are the edges of the
  // viewport. The old ones are kept to be set again at the end.
  Matrix44 world, view, projection;
  GetMatrix(kMatrixWorld, &world);
  GetMatrix(kMatrixView, &view);
  GetMatrix(kMatrixProjection, &projection);
  const Matrix44 identity;
  SetMatrices(&identity, &identity, &identity);
  const float depth = GetDrawDepth();
  SetDrawDepth(1.0f);
  PushGPUState();
  SetCullMode(0);
  GPUState& state = GetGPUState();
  // Fog would tint the fill, so it is reset to its neutral values. The state is marked dirty and
  // its hash stale only when something differs, which spares a needless state change.
  if (state.fog_enable || state.fog_colour != 0 || state.fog_start != 0.0f || state.fog_end != 1.0f) {
    state.fog_enable = false;
    state.fog_colour = 0;
    state.fog_start = 0.0f;
    state.fog_end = 1.0f;
    state.dirty |= GPUStateBit::kFog;
    state.hash_stale = true;
  }
  // Over the whole target this is a clear of the target's next pass, not a quad.
  EmitColourQuad(colour, -1, -1, 1, 1);
  // Popping brings back cull mode and fog. Draw depth and matrices were changed before the push,
  // so they are restored by hand.
  PopGPUState();
  SetDrawDepth(depth);
  SetMatrices(&world, &view, &projection);
}

// Answers true when the object's Draw event ran or the instance is deactivated, and false when
// there is no instance, it was skipped for another reason or the default drawing was used.
bool DrawInstanceElement(CRoomZT*, const DrawRect&, CLayer*, CLayerInstanceElement* element) {
  CInstance* instance = element->instance;
  if (instance == nullptr) return false;
  const uint32_t flags = instance->flags();
  if ((flags & (kInstanceMarkedForRemoval | kInstanceDeactivated | kInstanceSequenceDriven)) != 0)
    return (flags & kInstanceDeactivated) != 0;
  if (!instance->IsVisible()) return false;
  // An object with a Draw event takes over its drawing completely: the sprite appears only if the
  // event draws it, for instance through DrawInstanceSelf.
  if (instance->object() != nullptr && instance->object()->HasEvent(kEventDraw, kDrawNormal, true)) {
    instance->PerformEvent(kEventDraw, kDrawNormal, nullptr);
    return true;
  }
  DrawInstanceDefault(instance);
  return false;
}

void DrawInstanceDefault(CInstance* instance) {
  InstanceSpriteState* sprite = instance->GetSpriteComponent();
  const CSpriteZT* found = FindSprite(sprite->sprite_index);
  if (found == nullptr) return;
  // A skeleton sprite draws through the instance's own skeleton, whose animation events reach the instance.
  struct CurrentSkeleton {
    // Setting the skeleton hands back the previous one, and the destructor restores it on leaving
    // the function, so nested drawing does not disturb an outer skeleton. For an ordinary sprite
    // the current skeleton is null meanwhile.
    CSkeletonInstance* previous;
    ~CurrentSkeleton() { SetCurrentSkeletonInstance(previous); }
  } current{SetCurrentSkeletonInstance(found->spriteType == 2 ? sprite->GetSkeleton() : nullptr)};
  const float frame = sprite->image_index;
  // The simple call carries no scale, angle, blend or alpha, so each must have its neutral value.
  // Only the low 24 bits of the blend are compared, as the top byte is no part of the colour.
  const bool untransformed = instance->image_xscale() == 1 && instance->image_yscale() == 1 &&
                             instance->image_angle() == 0 && (sprite->image_blend & 0xFFFFFF) == 0xFFFFFF &&
                             sprite->image_alpha == 1;
  if (untransformed) {
    DrawSpriteSimple(sprite->sprite_index, instance->x(), instance->y(), static_cast<int32_t>(frame));
  } else {
    DrawSpriteExt(sprite->sprite_index, frame, instance->x(), instance->y(), instance->image_xscale(),
                  instance->image_yscale(), instance->image_angle(), sprite->image_blend & 0xFFFFFF,
                  sprite->image_alpha);
  }
}

// Goes straight to the default drawing and does not perform the Draw event, so a Draw event can
// call it without starting itself again.
void DrawInstanceSelf(CInstance* instance) {
  if (instance != nullptr) DrawInstanceDefault(instance);
}

void DrawSpriteElement(const DrawRect&, CLayer* layer, CLayerSpriteElement* element) {
  if (FindSprite(element->sprite_index) == nullptr) return;
  const float x = element->x + layer->x, y = element->y + layer->y;
  const uint32_t colour = BlendBytesToColour(element->image_blend);
  // Tiling on either axis takes the tiled path, which has no angle: image_angle counts only for an
  // untiled element. tiling_area is already in left, top, width, height order.
  if (element->htile != 0 || element->vtile != 0) {
    const float* a = element->tiling_area;
    DrawSpriteTiled(element->sprite_index, element->image_index, x, y, element->image_xscale, element->image_yscale,
                    element->htile != 0, element->vtile != 0, {a[0], a[1], a[2], a[3]}, colour, element->image_alpha);
  } else {
    DrawSpriteExt(element->sprite_index, element->image_index, x, y, element->image_xscale, element->image_yscale,
                  element->image_angle, colour, element->image_alpha);
  }
}

void DrawTileElement(CRoomZT*, const DrawRect& rect, CLayer* layer, CLayerTileElement* element) {
  if (element->visible != 1 || FindSprite(element->sprite_index) == nullptr) return;
  const float left = element->x + layer->x, top = element->y + layer->y;
  // The scaled size gives the tile's far edges for the view test. Tiles that just touch the view
  // are kept: with a view from 0 to 640, a left edge of 640 is drawn and 641 is skipped.
  const float right = left + static_cast<float>(element->width) * element->image_xscale;
  const float bottom = top + static_cast<float>(element->height) * element->image_yscale;
  if (right < rect[0] || left > rect[2] || bottom < rect[1] || top > rect[3]) return;
  DrawSpritePart(element->sprite_index, 0, static_cast<float>(element->xo), static_cast<float>(element->yo),
                 static_cast<float>(element->width), static_cast<float>(element->height), left, top,
                 element->image_xscale, element->image_yscale, BlendBytesToColour(element->image_blend),
                 element->image_alpha);
}

// ---- Tilemaps and tiles

bool GetTilesetLayout(const CBackgroundZT* tileset, TilesetLayout* out) {
  // The layout is built in a local and copied out at the end, so on false the caller's copy is
  // untouched.
  if (tileset == nullptr || !TilesetIsDrawable(tileset)) return false;
  const uint8_t* record = tileset->GetFirstFrame();
  if (record == nullptr) return false;
  const DrawPageEntry entry = ReadDrawPageEntry(record);
  if (entry.untrimmed_width <= 0 || entry.untrimmed_height <= 0) return false;
  // The texture is requested before its slot is acquired, because the texel sizes used below come
  // from the slot.
  if (!Texture_Request(entry.texture_id, false, false, false, true)) return false;
  const TextureSlot* slot = Texture_Acquire(entry.texture_id);
  if (slot == nullptr) return false;
  TilesetLayout layout;
  layout.entry = record;
  layout.texture_id = entry.texture_id;
  // The ratio of the size on the page to the original size: an image 1024 wide stored 512 wide
  // gives 0.5, and tile sizes and borders shrink with it.
  layout.r = static_cast<float>(entry.width) / static_cast<float>(entry.untrimmed_width);
  layout.s = static_cast<float>(entry.height) / static_cast<float>(entry.untrimmed_height);
  // Simple means nothing was trimmed away, so every tile is a plain rectangle at a regular step on
  // the page. Otherwise the fields below stay unset and DrawTrimmedTile draws instead.
  layout.simple = entry.x_offset == 0 && entry.y_offset == 0 && entry.crop_width == entry.untrimmed_width &&
                  entry.crop_height == entry.untrimmed_height;
  if (layout.simple) {
    const float tw = slot->texel_width, th = slot->texel_height;
    const float bx = static_cast<float>(tileset->tileBorderX), by = static_cast<float>(tileset->tileBorderY);
    layout.tile_u = static_cast<float>(tileset->tileWidth) * tw * layout.r;
    layout.tile_v = static_cast<float>(tileset->tileHeight) * th * layout.s;
    layout.u_base = static_cast<float>(entry.x) * tw + bx * tw * layout.r;
    layout.v_base = static_cast<float>(entry.y) * th + by * th * layout.s;
    // From one tile to the next lie the tile and two borders: 16 wide with border 2 steps by 20
    // texels at r = 1. The base already skips the first border.
    layout.u_step = layout.tile_u + 2 * bx * tw * layout.r;
    layout.v_step = layout.tile_v + 2 * by * th * layout.s;
  }
  *out = layout;
  return true;
}

std::array<float, 8> TileCornerUVs(const TilesetLayout& layout, int32_t columns, uint32_t tile, uint32_t word) {
  // Tiles are numbered row by row: with 8 columns, tile 19 is column 3, row 2.
  const uint32_t column = tile % static_cast<uint32_t>(columns), row = tile / static_cast<uint32_t>(columns);
  const float u_left = static_cast<float>(column) * layout.u_step + layout.u_base;
  const float v_top = static_cast<float>(row) * layout.v_step + layout.v_base;
  const float u_right = u_left + layout.tile_u, v_bottom = v_top + layout.tile_v;
  const bool mirrored = (word & kTileMirror) != 0;
  const bool flipped = (word & kTileFlip) != 0;
  const float ul = mirrored ? u_right : u_left, ur = mirrored ? u_left : u_right;
  const float vt = flipped ? v_bottom : v_top, vb = flipped ? v_top : v_bottom;
  // Mirror and flip are applied first, then the quarter turn clockwise: the top-left corner on
  // screen shows the source's bottom-left, and the top-right shows its top-left.
  if ((word & kTileRotate) != 0) return {ul, vb, ul, vt, ur, vb, ur, vt};
  return {ul, vt, ur, vt, ul, vb, ur, vb};
}

void DrawTilemapElement(const DrawRect& rect, CLayer* layer, CLayerTilemapElement* element, float x, float y,
                        float depth) {
  const CBackgroundZT* tileset = FindTileset(element->tileset_index);
  TilesetLayout layout;
  if (tileset == nullptr || element->tiles == nullptr || !GetTilesetLayout(tileset, &layout)) return;
  // With a layer, position and depth come from the element, the layer and the current draw depth,
  // and the arguments are overwritten. Without one, the caller's x, y and depth are used.
  if (layer != nullptr) {
    x = element->x + layer->x;
    y = element->y + layer->y;
    depth = GetDrawDepth();
  }
  // A bit must be set in both masks to survive, so clearing the mirror bit in either one draws the
  // whole map unmirrored.
  const uint32_t mask = static_cast<uint32_t>(element->data_mask) & GetRoomDrawState().tilemap_global_mask;
  const int32_t frame = FrameOfTilemap(tileset, element->frame);
  const float tw = static_cast<float>(tileset->tileWidth), th = static_cast<float>(tileset->tileHeight);
  if (!layout.simple) {
    // This path visits every cell of the map whatever the view, and draws each filled one on its
    // own.
    for (int32_t row = 0; row < element->height; ++row) {
      for (int32_t column = 0; column < element->width; ++column) {
        const uint32_t word = element->tiles[row * element->width + column] & mask;
        const uint32_t tile = AnimatedTile(tileset, word, frame);
        if (tile == 0) continue;
        DrawTrimmedTile(tileset, layout, tile, word, static_cast<float>(column) * tw + x,
                        static_cast<float>(row) * th + y, 0xFFFFFF, 1.0f);
      }
    }
    return;
  }
  int32_t first_column = 0, first_row = 0, end_column = element->width, end_row = element->height;
  if (SpriteCulling()) {
    const float px = std::trunc(x), py = std::trunc(y);
    // The end gets one extra tile so that a partly visible one is kept. With tiles 16 wide, the
    // map at 0 and a view from 100 to 740, the columns run from 6 to 46 and cover 96 to 752.
    first_column = std::max(0, static_cast<int32_t>((rect[0] - px) / tw));
    first_row = std::max(0, static_cast<int32_t>((rect[1] - py) / th));
    end_column = std::min(element->width, static_cast<int32_t>((rect[2] - px + tw) / tw));
    end_row = std::min(element->height, static_cast<int32_t>((rect[3] - py + th) / th));
  }
  if (first_column >= end_column || first_row >= end_row) return;
  // Counts the cells not yet passed, including the current one and the empty ones, so a
  // reservation never asks for more quads than can still be written.
  int64_t remaining = int64_t{end_column - first_column} * (end_row - first_row);
  DefaultVertex* vertices = nullptr;
  int32_t reserved = 0;  // quads reserved and not yet written
  for (int32_t row = first_row; row < end_row; ++row) {
    for (int32_t column = first_column; column < end_column; ++column, --remaining) {
      const uint32_t word = element->tiles[row * element->width + column] & mask;
      const uint32_t tile = AnimatedTile(tileset, word, frame);
      if (tile == 0) continue;
      // Vertices are reserved only on reaching a filled cell, so a map with nothing in view
      // reserves none. A new block is taken whenever the last is used up.
      if (reserved == 0) {
        reserved = static_cast<int32_t>(std::min<int64_t>(kMaxTileQuadsPerReserve, remaining));
        vertices = reinterpret_cast<DefaultVertex*>(
            GetRoomDrawBackend().ReserveTileVertices(layout.texture_id, reserved * 6));
      }
      const float x1 = static_cast<float>(column) * tw + x, y1 = static_cast<float>(row) * th + y;
      WriteTileQuad(vertices, x1, y1, x1 + tw, y1 + th, depth, TileCornerUVs(layout, tileset->columns, tile, word),
                    0xFFFFFFFF);
      vertices += 6;
      reserved -= 1;
    }
  }
  // Empty cells were counted but wrote nothing, so the unused end is given back: 50 quads reserved
  // and 30 written return 20 * 6 = 120 vertices.
  if (reserved > 0) UnallocVerts(reserved * 6);
}

void DrawTile(const DrawRect* rect, CBackgroundZT* tileset, uint32_t word, int32_t frame, float x, float y,
              float depth) {
  TilesetLayout layout;
  // The rectangle is only tested for null; its values do not clip or skip the tile.
  if (rect == nullptr || tileset == nullptr || !GetTilesetLayout(tileset, &layout)) return;
  word &= GetRoomDrawState().tilemap_global_mask;
  const int32_t frames = tileset->framesPerTile;
  // The double remainder also wraps negative frames: with 4 frames, -1 gives 3 and 9 gives 1.
  const uint32_t tile = AnimatedTile(tileset, word, ((frame % frames) + frames) % frames);
  if (tile == 0) return;
  if (layout.simple) {
    auto* vertices = reinterpret_cast<DefaultVertex*>(AllocVertsDefault(4, layout.texture_id, 6));
    // A single tile takes the current draw colour and alpha, whereas tilemap elements are drawn in
    // opaque white.
    WriteTileQuad(vertices, x, y, x + static_cast<float>(tileset->tileWidth), y + static_cast<float>(tileset->tileHeight),
                  depth, TileCornerUVs(layout, tileset->columns, tile, word), GetDrawColourAlpha());
  } else {
    DrawTrimmedTile(tileset, layout, tile, word, x, y, GetDrawColourAlpha() & 0xFFFFFF, GetDrawAlpha());
  }
}

// ---- The texture-group tileset map

void BuildTextureGroupTilesetMap() {
  auto& map = GetRoomDrawState().tileset_group_map;
  // The map is rebuilt from nothing, so indices from an earlier build do not linger.
  map.clear();
  const ResourceHandleTable& tilesets = CBackgroundZT::Table();
  for (int32_t g = 0; g < TextureGroup_Count(); ++g) {
    const TextureGroupInfo* group = TextureGroup_Get(g);
    if (group == nullptr) continue;
    // The lookup creates the entry at once, so a group that holds no tilesets is still in the map,
    // with an empty list.
    std::vector<int32_t>& entry = map[group->name];
    for (const TextureAssetList& list : group->asset_lists) {
      if (list.kind != "tileset") continue;
      for (const std::string& name : list.names) {
        // The whole table is searched for each name, matching either of a tileset's two names.
        // Both are tested in one condition, so a tileset answering to both is added once per
        // listed name.
        for (size_t i = 0; i < tilesets.size(); ++i) {
          const auto* tileset = static_cast<const CBackgroundZT*>(tilesets.Get(static_cast<uint32_t>(i)));
          if (tileset != nullptr && (tileset->display_name() == name || tileset->name() == name))
            entry.push_back(static_cast<int32_t>(i));
        }
      }
    }
  }
}

// Tells whether the group was known when the map was built, not whether it has tilesets.
bool TextureGroupTilesetMap_Contains(std::string_view group) {
  const auto& map = GetRoomDrawState().tileset_group_map;
  return map.find(group) != map.end();
}

}  // namespace zt
