// A room-drawing backend for the suites: each entry a test fills stands in for that call, and an empty
// entry calls the system as the runtime's own backend does.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "rooms/room_drawing.h"
#include "rooms/room_world.h"

namespace zt::testing_support {

// Each override checks its entry when the call arrives, so a test may fill or clear one between
// two draws and the next call follows it. The entries are plain function pointers, so only free
// functions, static members and lambdas without captures fit, and whatever they record has to go
// to static storage. An entry keeps its value until something overwrites it or the recorder is
// replaced.
class RoomDrawRecorder final : public RoomDrawBackend {
 public:
  bool (*app_surface_upkeep)(bool was_active) = nullptr;
  void (*app_surface_end_views)(bool active) = nullptr;
  void (*app_surface_draw)(bool active) = nullptr;
  // A filled entry must write both outputs itself. The base method does not run after it, so
  // nothing else would set them.
  void (*app_surface_size)(int32_t* width, int32_t* height) = nullptr;
  bool (*surface_exists)(int32_t id) = nullptr;
  void (*surface_set_target)(int32_t id, int32_t depth_id) = nullptr;
  void (*surface_pop_target)() = nullptr;
  int32_t (*surface_texture)(int32_t id) = nullptr;
  void (*surface_size)(int32_t id, int32_t* width, int32_t* height) = nullptr;
  void (*build_gui_transform)(int32_t window_width, int32_t window_height, GUITransform* out) = nullptr;
  bool (*sprite_culling)() = nullptr;
  void (*draw_sprite_simple)(int32_t sprite, float x, float y, int32_t frame) = nullptr;
  void (*draw_sprite_ext)(int32_t sprite, float frame, float x, float y, float xscale, float yscale, float angle,
                          uint32_t colour, float alpha) = nullptr;
  void (*draw_sprite_tiled)(int32_t sprite, float frame, float x, float y, float xscale, float yscale, bool htile,
                            bool vtile, const std::array<float, 4>& area, uint32_t colour, float alpha) = nullptr;
  void (*draw_sprite_part)(int32_t sprite, float frame, float left, float top, float width, float height, float x,
                           float y, float xscale, float yscale, uint32_t colour, float alpha) = nullptr;
  void (*set_scissor)(int32_t x, int32_t y, int32_t width, int32_t height) = nullptr;
  uint8_t* (*reserve_tile_vertices)(int32_t texture_id, int32_t count) = nullptr;
  void (*window_size)(int32_t* width, int32_t* height) = nullptr;

  bool AppSurfaceUpkeep(bool was_active) override {
    // The qualified name calls the base method directly. Without it the call would be virtual,
    // land in this override again and recurse without end.
    return app_surface_upkeep ? app_surface_upkeep(was_active) : RoomDrawBackend::AppSurfaceUpkeep(was_active);
  }
  void AppSurfaceEndViews(bool active) override {
    // Both arms have type void, which lets the conditional stand as a statement. Giving the entry
    // a return type while the base method stays void would not compile.
    app_surface_end_views ? app_surface_end_views(active) : RoomDrawBackend::AppSurfaceEndViews(active);
  }
  void AppSurfaceDraw(bool active) override {
    app_surface_draw ? app_surface_draw(active) : RoomDrawBackend::AppSurfaceDraw(active);
  }
  void AppSurfaceSize(int32_t* width, int32_t* height) override {
    app_surface_size ? app_surface_size(width, height) : RoomDrawBackend::AppSurfaceSize(width, height);
  }
  bool SurfaceExists(int32_t id) override {
    return surface_exists ? surface_exists(id) : RoomDrawBackend::SurfaceExists(id);
  }
  void SurfaceSetTarget(int32_t id, int32_t depth_id) override {
    surface_set_target ? surface_set_target(id, depth_id) : RoomDrawBackend::SurfaceSetTarget(id, depth_id);
  }
  void SurfacePopTarget() override { surface_pop_target ? surface_pop_target() : RoomDrawBackend::SurfacePopTarget(); }
  int32_t SurfaceTexture(int32_t id) override {
    return surface_texture ? surface_texture(id) : RoomDrawBackend::SurfaceTexture(id);
  }
  void SurfaceSize(int32_t id, int32_t* width, int32_t* height) override {
    surface_size ? surface_size(id, width, height) : RoomDrawBackend::SurfaceSize(id, width, height);
  }
  void BuildGUITransform(int32_t window_width, int32_t window_height, GUITransform* out) override {
    build_gui_transform ? build_gui_transform(window_width, window_height, out)
                        : RoomDrawBackend::BuildGUITransform(window_width, window_height, out);
  }
  bool SpriteCulling() override { return sprite_culling ? sprite_culling() : RoomDrawBackend::SpriteCulling(); }
  void DrawSpriteSimple(int32_t sprite, float x, float y, int32_t frame) override {
    // The frame is an integer in last place here, while the other sprite calls take it as a float
    // right after the sprite. Both kinds convert to each other silently, so a swapped argument
    // would still compile.
    draw_sprite_simple ? draw_sprite_simple(sprite, x, y, frame) : RoomDrawBackend::DrawSpriteSimple(sprite, x, y, frame);
  }
  void DrawSpriteExt(int32_t sprite, float frame, float x, float y, float xscale, float yscale, float angle,
                     uint32_t colour, float alpha) override {
    draw_sprite_ext ? draw_sprite_ext(sprite, frame, x, y, xscale, yscale, angle, colour, alpha)
                    : RoomDrawBackend::DrawSpriteExt(sprite, frame, x, y, xscale, yscale, angle, colour, alpha);
  }
  void DrawSpriteTiled(int32_t sprite, float frame, float x, float y, float xscale, float yscale, bool htile, bool vtile,
                       const std::array<float, 4>& area, uint32_t colour, float alpha) override {
    draw_sprite_tiled
        ? draw_sprite_tiled(sprite, frame, x, y, xscale, yscale, htile, vtile, area, colour, alpha)
        : RoomDrawBackend::DrawSpriteTiled(sprite, frame, x, y, xscale, yscale, htile, vtile, area, colour, alpha);
  }
  void DrawSpritePart(int32_t sprite, float frame, float left, float top, float width, float height, float x, float y,
                      float xscale, float yscale, uint32_t colour, float alpha) override {
    draw_sprite_part ? draw_sprite_part(sprite, frame, left, top, width, height, x, y, xscale, yscale, colour, alpha)
                     : RoomDrawBackend::DrawSpritePart(sprite, frame, left, top, width, height, x, y, xscale, yscale,
                                                       colour, alpha);
  }
  void SetScissor(int32_t x, int32_t y, int32_t width, int32_t height) override {
    set_scissor ? set_scissor(x, y, width, height) : RoomDrawBackend::SetScissor(x, y, width, height);
  }
  uint8_t* ReserveTileVertices(int32_t texture_id, int32_t count) override {
    return reserve_tile_vertices ? reserve_tile_vertices(texture_id, count)
                                 : RoomDrawBackend::ReserveTileVertices(texture_id, count);
  }
  void WindowSize(int32_t* width, int32_t* height) override {
    window_size ? window_size(width, height) : RoomDrawBackend::WindowSize(width, height);
  }
};

// The recorder in place of the room's drawing backend, put there on first use (until room shutdown).
inline RoomDrawRecorder& RecordRoomDraws() {
  // The pointer form of dynamic_cast gives null for a backend of another type, and only then is a
  // recorder made. Later calls return the same object with the entries filled so far, so helpers
  // can add theirs to those of a fixture.
  if (auto* recorder = dynamic_cast<RoomDrawRecorder*>(&GetRoomDrawBackend())) return *recorder;
  auto made = std::make_unique<RoomDrawRecorder>();
  // The reference is taken before the move, because made is null afterwards. The object itself
  // stays at its address and now belongs to the room code, so the reference is good for as long as
  // this backend is installed.
  RoomDrawRecorder& recorder = *made;
  SetRoomDrawBackendForTest(std::move(made));
  return recorder;
}

}  // namespace zt::testing_support
