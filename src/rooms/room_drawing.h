// Room drawing: the per-frame drawing of the current room through its views, the draw-event passes and the
// layer walk, and the drawing of the built-in layer element kinds (backgrounds, instances, sprites,
// tilemaps, tiles) with the once-per-frame layer animation.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gfx/render_state.h"
#include "objects/events.h"
#include "rooms/layer.h"
#include "rooms/rooms.h"

namespace zt {

class CBackgroundZT;
class CInstance;
class CRoomZT;
class QXObjectBase;

// {left, top, right, bottom} in the coordinates of the pass being drawn.
using DrawRect = std::array<float, 4>;

// The GUI matrix maps GUI coordinates to window coordinates about the window's centre: g -> g * scale + offset.
struct GUITransform {
  std::array<float, 16> matrix{};
  float scale_x = 1, scale_y = 1;
  float offset_x = 0, offset_y = 0;
};

// What room drawing uses of the systems that own surfaces, sprite drawing, the scissor and the window: the
// application surface's rules, view surfaces, the GUI transform, the sprite-culling switch and sprite
// frames of gfx and sprites, the device's scissor, the batcher's tile vertices and the back buffer's size.
// Each call goes to that system; a test puts a backend of its own in place (SetRoomDrawBackendForTest).
class RoomDrawBackend {
 public:
  virtual ~RoomDrawBackend() = default;
  // The application surface: upkeep before the views (creates, resizes or frees it and pushes it; answers
  // whether it is active this frame), the pop after them, the draw onto the window, and its size while it
  // exists (else the window's).
  virtual bool AppSurfaceUpkeep(bool was_active);
  virtual void AppSurfaceEndViews(bool active);
  virtual void AppSurfaceDraw(bool active);
  virtual void AppSurfaceSize(int32_t* width, int32_t* height);
  virtual bool SurfaceExists(int32_t id);
  // Pushes the surface as colour target 0; depth -1 uses the surface's own depth texture.
  virtual void SurfaceSetTarget(int32_t id, int32_t depth_id);
  virtual void SurfacePopTarget();
  virtual int32_t SurfaceTexture(int32_t id);
  virtual void SurfaceSize(int32_t id, int32_t* width, int32_t* height);
  virtual void BuildGUITransform(int32_t window_width, int32_t window_height, GUITransform* out);
  virtual bool SpriteCulling();
  // Sprite frames; colour is 24-bit BGR, angle in degrees.
  virtual void DrawSpriteSimple(int32_t sprite, float x, float y, int32_t frame);
  virtual void DrawSpriteExt(int32_t sprite, float frame, float x, float y, float xscale, float yscale, float angle,
                             uint32_t colour, float alpha);
  virtual void DrawSpriteTiled(int32_t sprite, float frame, float x, float y, float xscale, float yscale, bool htile,
                               bool vtile, const std::array<float, 4>& area, uint32_t colour, float alpha);
  virtual void DrawSpritePart(int32_t sprite, float frame, float left, float top, float width, float height, float x,
                              float y, float xscale, float yscale, uint32_t colour, float alpha);
  virtual void SetScissor(int32_t x, int32_t y, int32_t width, int32_t height);
  // One reservation of a tilemap's triangle-list vertices (the batcher's AllocVertsDefault).
  virtual uint8_t* ReserveTileVertices(int32_t texture_id, int32_t count);
  // The window's size in pixels: the back buffer's.
  virtual void WindowSize(int32_t* width, int32_t* height);
};
// The backend in use: the test's, else the one that calls the systems.
RoomDrawBackend& GetRoomDrawBackend();
// Test seam: puts a backend in place of the systems; null puts the systems back. Room shutdown does too.
void SetRoomDrawBackendForTest(std::unique_ptr<RoomDrawBackend> backend);

// Draw-event subtypes of event type 8.
inline constexpr int32_t kDrawNormal = 0;
inline constexpr int32_t kDrawGUI = 64;
inline constexpr int32_t kDrawBegin = 72;
inline constexpr int32_t kDrawEnd = 73;
inline constexpr int32_t kDrawGUIBegin = 74;
inline constexpr int32_t kDrawGUIEnd = 75;
inline constexpr int32_t kDrawPre = 76;
inline constexpr int32_t kDrawPost = 77;

inline constexpr uint32_t kTileIndexMask = 0x7FFFF;
inline constexpr uint32_t kTileMirror = 0x10000000;
inline constexpr uint32_t kTileFlip = 0x20000000;
inline constexpr uint32_t kTileRotate = 0x40000000;
// AllocVerts' limit over six vertices a quad.
inline constexpr int32_t kMaxTileQuadsPerReserve = 10922;

// Room drawing's state, one per runtime.
struct RoomDrawState {
  float port_scale_x = 1, port_scale_y = 1;
  bool app_surface_was_active = false;
  int32_t matrices_camera_id = -1;
  int32_t cursor_frame = 0;
  int32_t cursor_x = 0, cursor_y = 0;  // input device 0's pointer in window pixels
  bool gui_pass_active = false;
  uint32_t tilemap_global_mask = 0x7FFFFFFF;
  // What BeginViewportSpaceLayer saved for its EndViewportSpaceLayer.
  ViewportRect saved_viewport{0, 0, 0, 0};
  std::array<float, 4> saved_camera_view{};
  // Texture-group name -> indices of the tilesets its asset lists name.
  std::map<std::string, std::vector<int32_t>, std::less<>> tileset_group_map;
  // Cameras the last room start made for the views, released by the next.
  std::vector<int32_t> view_cameras;
};
RoomDrawState& GetRoomDrawState();

// ---- Passes

void DrawRoom(CRoomZT* room);
void DrawGUI(CRoomZT* room);
void UpdateViews(CRoomZT* room);
// Room start: one camera per view slot, written into the views.
void CreateViewCameras(CRoomZT* room);
void ApplyMatricesAsCamera();
// Sets "clearViewportBackground" and "clearDisplayBuffer" on a room_get_info struct.
void WriteRoomDrawSettings(CRoomZT* room, QXObjectBase* info);
void ShowPlatformWindow();
// True when the null-rendering switch is set: no device draws, so nothing of the room is drawn.
bool IsNullRendering();

// ---- Draw-event passes and the layer walk

struct LayerWalkState {
  DrawRect window{};
  const ElementClipRect* active_clip = nullptr;
  ViewportRect viewport{0, 0, 0, 0};
};
void PerformDrawEvent(const DrawRect& rect, int32_t type, int32_t subtype);
void DrawLayers(const DrawRect& rect, CRoomZT* room);
void DrawLayer(const DrawRect& rect, CRoomZT* room, CLayer* layer, LayerWalkState& walk);
void BeginViewportSpaceLayer(CRoomZT* room, CLayer* layer);
void EndViewportSpaceLayer(CRoomZT* room, CLayer* layer);
// Flushes the batch and sets the scissor.
void ApplyScissor(int32_t x, int32_t y, int32_t width, int32_t height);
// The window's size in pixels.
void GetRoomWindowSize(int32_t* width, int32_t* height);

// ---- Layer elements

void UpdateLayers(CRoomZT* room);
void UpdateSpriteElementAnimation(CLayerSpriteElement* element, double fps);
void DrawBackgroundElement(CRoomZT* room, const DrawRect& rect, CLayer* layer, CLayerBackgroundElement* element);
bool DrawInstanceElement(CRoomZT* room, const DrawRect& rect, CLayer* layer, CLayerInstanceElement* element);
void DrawInstanceDefault(CInstance* instance);
void DrawSpriteElement(const DrawRect& rect, CLayer* layer, CLayerSpriteElement* element);
void DrawTileElement(CRoomZT* room, const DrawRect& rect, CLayer* layer, CLayerTileElement* element);
void DrawTilemapElement(const DrawRect& rect, CLayer* layer, CLayerTilemapElement* element, float x, float y,
                        float depth);
void DrawTile(const DrawRect* rect, CBackgroundZT* tileset, uint32_t word, int32_t frame, float x, float y,
              float depth);
int32_t GetSpriteFrameCount(int32_t sprite_index);

// Where a tileset's tiles lie on its texture page.
struct TilesetLayout {
  const uint8_t* entry = nullptr;
  int32_t texture_id = -1;
  float u_base = 0, v_base = 0;
  float tile_u = 0, tile_v = 0;
  float u_step = 0, v_step = 0;
  float r = 1, s = 1;
  bool simple = false;
};
// False when the tileset cannot be drawn now: no page entry, a texture not usable yet, or tile sizes,
// columns or animation values that would divide by zero or read past its tables.
bool GetTilesetLayout(const CBackgroundZT* tileset, TilesetLayout* out);
// Texture coordinates of a tile's corners, top-left, top-right, bottom-left, bottom-right (u, v each).
std::array<float, 8> TileCornerUVs(const TilesetLayout& layout, int32_t columns, uint32_t tile, uint32_t word);

// After load: rebuilds the texture-group tileset map.
void BuildTextureGroupTilesetMap();
bool TextureGroupTilesetMap_Contains(std::string_view group);

// Sprite frames through the services, else from their page entries.
void DrawSpriteSimple(int32_t sprite, float x, float y, int32_t frame);
void DrawSpriteExt(int32_t sprite, float frame, float x, float y, float xscale, float yscale, float angle,
                   uint32_t colour, float alpha);
void DrawSpriteTiled(int32_t sprite, float frame, float x, float y, float xscale, float yscale, bool htile,
                     bool vtile, const std::array<float, 4>& area, uint32_t colour, float alpha);
void DrawSpritePart(int32_t sprite, float frame, float left, float top, float width, float height, float x, float y,
                    float xscale, float yscale, uint32_t colour, float alpha);

}  // namespace zt
