// Surfaces: off-screen render targets by id that scripts create, draw into through the surface target
// stack, draw with, read back and fill from memory; the application surface the room is drawn into; the
// GUI transform from GUI coordinates to the window.
#pragma once

#include <array>
#include <cstdint>

#include "maths3d/matrix44.h"

namespace zt {

// ---- Records

struct Surface {
  int32_t id = -1;
  int32_t colour_texture = -1;
  int32_t depth_texture = -1;  // -1: the surface has none
  int32_t width = 0;
  int32_t height = 0;
};

// The application surface's id while there is none: 0xFEEEDEAD, negative as an int32.
inline constexpr int32_t kNoApplicationSurface = static_cast<int32_t>(0xFEEEDEADu);
// Pushes are refused with 17 entries on the stack (17, not 16).
inline constexpr int32_t kSurfaceStackSize = 17;

// What an index-0 push saves and its pop restores.
struct SurfaceStackEntry {
  std::array<int32_t, 4> viewport{};  // x, y, width, height, truncated toward zero
  float view_x = 0, view_y = 0, view_width = 0, view_height = 0, view_angle = 0;
  Matrix44 view_matrix;
  Matrix44 projection_matrix;
  bool sprite_cull = true;
  std::array<int32_t, 4> targets{-1, -1, -1, -1};
  int32_t depth_surface = -1;
  int32_t camera_id = -1;
};

// The GUI size and maximise settings of display_set_gui_size and display_set_gui_maximise.
struct GuiSettings {
  int32_t width = -1, height = -1;  // -1: unset
  bool maximise = false;
  float maximise_offset_x = 2147483648.0f, maximise_offset_y = 2147483648.0f;  // 2147483648: unset
  float maximise_scale_x = 1.0f, maximise_scale_y = 1.0f;
};

// ---- What surfaces need of later layers, filled in by the program. Null entries fall back as noted.

struct SurfaceHooks {
  // Fills the entry's view area, matrices and camera id from the active camera; false when none is active.
  // Null: no camera is ever active.
  bool (*read_active_camera)(SurfaceStackEntry* entry) = nullptr;
  // The camera manager's current view area {x, y, width, height, angle}. Null: the area last given to
  // apply_default_camera.
  std::array<float, 5> (*current_view_area)() = nullptr;
  // Makes the default camera show the area and become active. Null: SetOrthoView over the area.
  void (*apply_default_camera)(float x, float y, float width, float height, float angle) = nullptr;
  // The camera part of a pop. Null: the entry's view and projection matrices go back on the render state.
  void (*restore_camera)(const SurfaceStackEntry& entry) = nullptr;
  // {left, top, right, bottom} of the window area that shows the application surface. Null: the back buffer.
  std::array<int32_t, 4> (*letterbox_rect)() = nullptr;
  // The current room's size; false without a current room. Null: never a room.
  bool (*current_room_size)(int32_t* width, int32_t* height) = nullptr;
};

// The 2D emitters the drawing cores draw with (angles in radians, colours 24-bit BGR with -1 for white).
// Null entries draw nothing.
struct SurfaceEmitters {
  bool (*draw_texture_ext)(int32_t texture, float xorig, float yorig, float x, float y, float xscale, float yscale,
                           float angle, uint32_t colour, float alpha) = nullptr;
  bool (*draw_texture_general)(int32_t texture, float left, float top, float width, float height, float x, float y,
                               float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                               uint32_t c4, float alpha) = nullptr;
  bool (*draw_texture_tiled)(int32_t texture, float xorig, float yorig, float x, float y, float xscale, float yscale,
                             bool tile_x, bool tile_y, float area_left, float area_top, float area_width,
                             float area_height, uint32_t colour, float alpha) = nullptr;
};

SurfaceHooks& GetSurfaceHooks();
SurfaceEmitters& GetSurfaceEmitters();

// ---- The table

bool Surface_Exists(int32_t id);
Surface* Surface_Get(int32_t id);
// For the application surface id its stored size (whether or not it exists); -1 when absent.
int32_t Surface_GetWidth(int32_t id);
int32_t Surface_GetHeight(int32_t id);
// The colour texture's format code; 0 when absent.
int32_t Surface_GetFormat(int32_t id);
int32_t Surface_GetTexture(int32_t id);
int32_t Surface_GetDepthTexture(int32_t id);
bool Surface_HasDepth(int32_t id);
// "surface_rgba8unorm" ... "surface_unknown", and whether surfaces may be made in the format.
const char* SurfaceFormatName(int32_t code);
bool SurfaceFormatSupported(int32_t code);
int32_t SurfaceBytesPerTexel(int32_t code);
// New surfaces get a depth texture while this is on (surface_depth_disable).
bool Surface_DepthEnabled();
void Surface_SetDepthEnabled(bool on);
// How many surfaces the table holds.
int32_t Surface_Count();

// ---- Life

// A negative id makes a new surface, a record's id re-creates its textures. The id, or -1.
int32_t Surface_Create(int32_t width, int32_t height, int32_t id, int32_t format);
// Pops once if the surface is a current target, then frees both textures; the record stays.
Surface* Surface_FreeTextures(int32_t id);
// The application surface only with force.
void Surface_Free(int32_t id, bool force);
// Raises the in-use error for a targeted or stacked surface; keeps the id and the format.
bool Surface_Resize(int32_t id, int32_t width, int32_t height);
// Frees every surface and forgets the application surface (an antialiasing change).
void Surface_FreeAll();

// ---- Targets

bool Surface_SetTargetExt(int32_t index, int32_t id, int32_t depth_id);
bool Surface_SetTarget(int32_t id, int32_t depth_id);
bool Surface_PopTarget();
bool Surface_IsTarget(int32_t id);
int32_t Surface_GetTarget();
int32_t Surface_GetTargetDepth();
int32_t Surface_GetTargetExt(int32_t index);
int32_t Surface_StackDepth();

// ---- Pixels: whole surfaces, rows top first, tightly packed at the format's bytes per texel

bool Surface_SetPixels(int32_t id, const uint8_t* memory, uint64_t size);
bool Surface_SetDepthPixels(int32_t id, const uint8_t* memory, uint64_t size);

// ---- Drawing with the current render state into the current target; angles in degrees

void Surface_Draw(int32_t id, float x, float y);
void Surface_DrawExt(int32_t id, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                     float alpha);
void Surface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha);
// Raises "Trying to use non-existing surface." for an absent id.
bool Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xscale,
                      float yscale, uint32_t colour, float alpha);
void Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                         float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                         float alpha);
void Surface_DrawTiled(int32_t id, float x, float y, float xscale, float yscale, bool tile_horizontal,
                       bool tile_vertical, float region_left, float region_top, float region_width,
                       float region_height, uint32_t colour, float alpha);

// ---- The application surface

int32_t GetApplicationSurface();
void ApplicationSurface_Enable(bool on);
bool ApplicationSurface_IsEnabled();
void ApplicationSurface_DrawEnable(bool on);
bool ApplicationSurface_IsDrawEnabled();
// The size it takes when enabled again; the framework start gives it the window's size.
void ApplicationSurface_SetSavedSize(int32_t width, int32_t height);
// surface_resize of the application surface: applied by the next drawn frame.
void ApplicationSurface_RequestResize(int32_t width, int32_t height);
// True while the room drawing creates it.
bool ApplicationSurface_IsBeingCreated();

// The room drawing's rules, once per drawn frame. Upkeep runs before the views: it creates, resizes or
// frees the surface and, when enabled, pushes it as the target; the result is the new "was active" flag
// the next frame passes in. EndViews pops it after the views; DrawToWindow draws it stretched over the
// letterbox rectangle at draw depth 0 (the caller sets the blend state around it).
bool ApplicationSurface_Upkeep(bool was_active);
void ApplicationSurface_EndViews(bool was_active);
void ApplicationSurface_DrawToWindow(bool was_active);

// {left, top, right, bottom} of the window area that shows the application surface.
std::array<int32_t, 4> Application_GetPosition();

// ---- The GUI transform

// The settings the display builtins make (every one unset at start) and the transform builds on.
GuiSettings& GUITransform_Settings();
// GUI to window coordinates centred on the window (m), and window pixels to GUI coordinates (inverse).
void GUITransform_Build(Matrix44* m, Matrix44* inverse, float* scale_x, float* scale_y, float* offset_x,
                        float* offset_y);
std::array<float, 2> WindowToGUI(float x, float y);

// ---- Builtins

struct BuiltinFamily;
extern const BuiltinFamily kSurfaceFamily;

}  // namespace zt
