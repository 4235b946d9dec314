// Drawing the current room once a frame: the window-space passes, the application surface's upkeep, one
// pass per enabled view (or one over the whole room), the copy of the application surface to the window,
// the GUI pass and the cursor; the cameras made for the views at room start; the window services.
#include <algorithm>
#include <cmath>

#include "core/name_table.h"
#include "core/script_object.h"
#include "draw/draw.h"
#include "gfx/gfx.h"
#include "gfx/render_batch.h"
#include "gfx/render_state.h"
#include "gfx/surfaces.h"
#include "gfx/texture_table.h"
#include "platform/platform_window.h"
#include "rooms/camera.h"
#include "rooms/layer_manager.h"
#include "rooms/room.h"
#include "rooms/room_drawing.h"
#include "rooms/room_world.h"
#include "rooms/rooms.h"
#include "hooks/hook_lists.h"
#include "window/runtime_framework.h"
#include "window/window_queries.h"
#include "sprites/sprites.h"

namespace zt {
namespace {

// Draws one room per step through a chain of passes that share RoomDrawState and the device's
// matrices. CreateViewCameras gives the views their cameras at room start; from then on each step
// runs DrawRoom. UpdateViews refreshes the port scales, which ViewPass and WholeRoomPass multiply
// into their viewports, so it has to run before them. The window-space and GUI passes lend their
// matrices to one reused camera through ApplyMatricesAsCamera. Surface and window calls go through
// the current backend, so a test can replace them.
RoomDrawBackend& Backend() { return GetRoomDrawBackend(); }

// Negative ids are refused here and do not reach the backend.
bool SurfaceExists(int32_t id) { return id >= 0 && Backend().SurfaceExists(id); }
void PushSurfaceTarget(int32_t id) { Backend().SurfaceSetTarget(id, -1); }
void PopSurfaceTarget() { Backend().SurfacePopTarget(); }
void SurfaceSize(int32_t id, int32_t* width, int32_t* height) { Backend().SurfaceSize(id, width, height); }
int32_t SurfaceTexture(int32_t id) { return Backend().SurfaceTexture(id); }
void AppSurfaceSize(int32_t* width, int32_t* height) { Backend().AppSurfaceSize(width, height); }

DrawRect CurrentDrawRect() {
  const CRoomRuntime* runtime = GetCurrentRoomRuntime();
  // Without a runtime the rectangle is all zeros.
  if (runtime == nullptr) return {};
  // Read afresh at each call: a pass asks again before each event, so a draw_area changed by one
  // handler reaches the next.
  return {runtime->draw_area[0], runtime->draw_area[1], runtime->draw_area[2], runtime->draw_area[3]};
}

// The room area this pass draws, which tiled sprite drawing covers: whole pixels outward.
void ShowAreaToSprites(const DrawRect& rect) {
  // Left 10.4 and right 330.2 become 10 and 331, so partly covered pixels at the edges stay inside
  // the area.
  SetRoomVisibleArea(std::floor(rect[0]), std::floor(rect[1]), std::ceil(rect[2]), std::ceil(rect[3]));
}

// Takes the three matrices when constructed. Nothing is put back by a destructor, so a pass that
// leaves early must call Restore itself.
struct SavedMatrices {
  Matrix44 world, view, projection;
  SavedMatrices() {
    GetMatrix(kMatrixWorld, &world);
    GetMatrix(kMatrixView, &view);
    GetMatrix(kMatrixProjection, &projection);
  }
  void Restore() const { SetMatrices(&world, &view, &projection); }
};

// Whether the application surface is the target of this frame's views.
bool ApplicationSurfaceUpkeep(bool was_active) { return Backend().AppSurfaceUpkeep(was_active); }

// Draw-pre and draw-post: window pixels, whatever the views are.
void WindowSpacePass(int32_t subtype, int32_t width, int32_t height) {
  RoomDrawState& state = GetRoomDrawState();
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  const DrawRect rect{0, 0, w, h};
  const int32_t flip = GetProjectionFlip();
  // The flip is reversed just while the viewport and ortho view are set, and is back to its old
  // value before a handler runs.
  SetProjectionFlip(-flip);
  SetViewport(0, 0, w, h);
  SetOrthoView(0, 0, w, h, 0);
  SetProjectionFlip(flip);
  const float scale_x = state.port_scale_x, scale_y = state.port_scale_y;
  // Handlers of this pass work in window pixels, so the port scales read 1 until the event ends.
  // In draw-pre the saved values are still last frame's, since UpdateViews runs later.
  state.port_scale_x = state.port_scale_y = 1.0f;
  // Must follow SetOrthoView, because it copies the current view and projection into the camera it
  // makes active.
  ApplyMatricesAsCamera();
  PerformDrawEvent(rect, kEventDraw, subtype);
  GetCameraManager().SetActiveCamera(-1);
  state.port_scale_x = scale_x;
  state.port_scale_y = scale_y;
  SetDrawDepth(0);
}

void ViewPass(CRoomZT* room, int32_t slot) {
  const RoomDrawState& state = GetRoomDrawState();
  CCameraManager& cameras = GetCameraManager();
  const RoomView& view = room->views[static_cast<size_t>(slot)];
  // Decided once for the whole pass, so the pop at the end matches the push even if a handler
  // frees the surface. A view whose surface is gone falls back to its port.
  const bool own_surface = view.surface_id != -1 && SurfaceExists(view.surface_id);
  if (own_surface) {
    // Vertices queued so far belong to the earlier target and have to be drawn before it changes.
    FlushBatch(false);
    cameras.SetActiveCamera(view.camera_id);
    PushSurfaceTarget(view.surface_id);
    Texture_Acquire(SurfaceTexture(view.surface_id), true, false, false, true);
    int32_t sw = 0, sh = 0;
    SurfaceSize(view.surface_id, &sw, &sh);
    // The view fills its own surface, so neither its port nor the port scale counts here.
    SetViewport(0, 0, static_cast<float>(sw), static_cast<float>(sh));
  } else {
    // With a scale of 1.5, a port at x 640 that is 640 wide gives a viewport at 960 that is 960
    // wide.
    SetViewport(static_cast<float>(view.port_x) * state.port_scale_x, static_cast<float>(view.port_y) * state.port_scale_y,
                static_cast<float>(view.port_w) * state.port_scale_x, static_cast<float>(view.port_h) * state.port_scale_y);
  }
  // Taken before the camera applies its own matrices, so Restore brings back what was there before
  // the view.
  const SavedMatrices saved;
  cameras.SetActiveCamera(view.camera_id);
  if (CCamera* camera = cameras.GetActiveCamera()) camera->Apply();
  // Handlers see the slot being drawn, and the room-to-window service maps pixel reads through it.
  // It returns to 0 after the draw-end event.
  room->view_current = slot;
  if (room->clear_display_buffer) RequestClear(0xFF000000, 1.0f, 0, 6);
  ShowAreaToSprites(CurrentDrawRect());
  PerformDrawEvent(CurrentDrawRect(), kEventDraw, kDrawBegin);
  if (room->layer_count >= 1) DrawLayers(CurrentDrawRect(), room);
  PerformDrawEvent(CurrentDrawRect(), kEventDraw, kDrawEnd);
  room->view_current = 0;
  // Restored with or without a camera, so that a view without one leaves no matrices to the next.
  saved.Restore();
  cameras.SetActiveCamera(-1);
  if (own_surface) PopSurfaceTarget();
}

void WholeRoomPass(CRoomZT* room) {
  const RoomDrawState& state = GetRoomDrawState();
  int32_t sw = 0, sh = 0;
  // This is the window's size when there is no application surface, so the same viewport sum
  // serves both cases.
  AppSurfaceSize(&sw, &sh);
  SetViewport(0, 0, static_cast<float>(sw) * state.port_scale_x, static_cast<float>(sh) * state.port_scale_y);
  const SavedMatrices saved;
  CCameraManager& cameras = GetCameraManager();
  // The default camera spans the room from 0, 0 to its full width and height; the views' ports
  // play no part.
  cameras.ApplyDefaultCamera(0, 0, static_cast<float>(room->width), static_cast<float>(room->height), 0);
  if (room->clear_display_buffer) RequestClear(0xFF000000, 1.0f, 0, 6);
  ShowAreaToSprites(CurrentDrawRect());
  PerformDrawEvent(CurrentDrawRect(), kEventDraw, kDrawBegin);
  if (room->layer_count >= 1) DrawLayers(CurrentDrawRect(), room);
  PerformDrawEvent(CurrentDrawRect(), kEventDraw, kDrawEnd);
  saved.Restore();
  cameras.SetActiveCamera(-1);
}

// The application surface onto the window's letterbox, blending off.
void DrawApplicationSurface(bool active) {
  // A copy, not a reference: the setters below change the live state, and the blend values put
  // back at the end come from here.
  const GPUState saved = GetGPUState();
  SetBlendEnable(false);
  SetAlphaTestEnable(false);
  SetBlendEquationSepAlpha(0, 0);
  SetBlendSrcSepAlpha(1, 1);
  SetBlendDestSepAlpha(0, 0);
  Backend().AppSurfaceDraw(active);
  SetBlendEnable(saved.blend_enable);
  SetBlendEquationSepAlpha(saved.blend_equation, saved.alpha_blend_equation);
  SetBlendSrcSepAlpha(saved.blend_src, saved.alpha_blend_src);
  SetBlendDestSepAlpha(saved.blend_dest, saved.alpha_blend_dest);
}

void DrawCursorSprite(int32_t width, int32_t height) {
  RoomDrawState& state = GetRoomDrawState();
  const int32_t cursor = GetCursorSprite();
  // Without a cursor sprite nothing is set, and the frame counter stands still.
  if (FindSprite(cursor) == nullptr) return;
  Matrix44 view;
  // Shifts the origin from the window's centre to its corner: in a 1280 by 720 window the offsets
  // are -640 and -360, so a cursor at 640, 360 lands at 0, 0.
  view.m[12] = -static_cast<float>(width) / 2;
  view.m[13] = -static_cast<float>(height) / 2;
  view.m[14] = 16000.0f;
  SetMatrix(kMatrixView, &view);
  const int32_t cull = GetGPUState().cull_mode;
  SetCullMode(0);
  DrawSpriteSimple(cursor, static_cast<float>(state.cursor_x), static_cast<float>(state.cursor_y),
                   state.cursor_frame);
  SetCullMode(cull);
  // Counts drawn frames, not time, and is not wrapped here.
  state.cursor_frame += 1;
}

GUITransform BuildGUITransform(int32_t width, int32_t height) {
  GUITransform gui;
  Backend().BuildGUITransform(width, height, &gui);
  return gui;
}

// Inverts g * scale + offset at the window's edges, half a size either side of the centre. For
// 1280 by 720 with scale 2 and offsets -640 and -360, left is (-640 + 640) / 2 = 0, right is (640
// + 640) / 2 = 640 and bottom is 360. The scales are divisors and must not be zero.
DrawRect GUIRect(const GUITransform& gui, int32_t width, int32_t height) {
  const float hw = static_cast<float>(width) / 2, hh = static_cast<float>(height) / 2;
  auto whole = [](float v) { return static_cast<float>(static_cast<int32_t>(v)); };
  return {whole(std::floor((-hw - gui.offset_x) / gui.scale_x)), whole(std::floor((-hh - gui.offset_y) / gui.scale_y)),
          whole(std::ceil((hw - gui.offset_x) / gui.scale_x)), whole(std::ceil((hh - gui.offset_y) / gui.scale_y))};
}

}  // namespace

RoomDrawState& GetRoomDrawState() { return GetRoomWorld().draw_state; }

void SetRoomCursorPosition(int32_t x, int32_t y) {
  RoomDrawState& state = GetRoomDrawState();
  state.cursor_x = x;
  state.cursor_y = y;
}

void GetRoomWindowSize(int32_t* width, int32_t* height) { Backend().WindowSize(width, height); }

// Chosen anew at each call, so a swap takes effect at once. Don't keep the reference across
// SetRoomDrawBackendForTest, which destroys the test backend it replaces.
RoomDrawBackend& GetRoomDrawBackend() {
  RoomWorld& world = GetRoomWorld();
  return world.test_draw_backend != nullptr ? *world.test_draw_backend : world.system_draw_backend;
}

void SetRoomDrawBackendForTest(std::unique_ptr<RoomDrawBackend> backend) {
  GetRoomWorld().test_draw_backend = std::move(backend);
}

// ---- The systems' side

bool RoomDrawBackend::AppSurfaceUpkeep(bool was_active) { return ApplicationSurface_Upkeep(was_active); }
void RoomDrawBackend::AppSurfaceEndViews(bool active) { ApplicationSurface_EndViews(active); }
void RoomDrawBackend::AppSurfaceDraw(bool active) { ApplicationSurface_DrawToWindow(active); }

void RoomDrawBackend::AppSurfaceSize(int32_t* width, int32_t* height) {
  const int32_t id = GetApplicationSurface();
  if (const Surface* surface = id >= 0 ? Surface_Get(id) : nullptr) {
    *width = surface->width;
    *height = surface->height;
  } else {
    // Goes back through the current backend, so a test's window size is honoured here too.
    GetRoomWindowSize(width, height);
  }
}

bool RoomDrawBackend::SurfaceExists(int32_t id) { return Surface_Exists(id); }
void RoomDrawBackend::SurfaceSetTarget(int32_t id, int32_t depth_id) { Surface_SetTarget(id, depth_id); }
void RoomDrawBackend::SurfacePopTarget() { Surface_PopTarget(); }
int32_t RoomDrawBackend::SurfaceTexture(int32_t id) { return Surface_GetTexture(id); }

void RoomDrawBackend::SurfaceSize(int32_t id, int32_t* width, int32_t* height) {
  // An unknown id leaves the outputs as they were, so callers start them at a known value, as
  // ViewPass does with 0.
  if (const Surface* surface = Surface_Get(id)) {
    *width = surface->width;
    *height = surface->height;
  }
}

// The window size is not used: GUITransform_Build takes none. Its inverse matrix is dropped.
void RoomDrawBackend::BuildGUITransform(int32_t, int32_t, GUITransform* out) {
  Matrix44 matrix, inverse;
  GUITransform_Build(&matrix, &inverse, &out->scale_x, &out->scale_y, &out->offset_x, &out->offset_y);
  std::copy(std::begin(matrix.m), std::end(matrix.m), out->matrix.begin());
}

void RoomDrawBackend::SetScissor(int32_t x, int32_t y, int32_t width, int32_t height) {
  SetDeviceScissor(x, y, width, height);
}

void RoomDrawBackend::WindowSize(int32_t* width, int32_t* height) { GetBackBufferSize(width, height); }

// A headless run still draws when a render backend is preferred; the disabled switch wins in
// either case.
bool IsNullRendering() { return IsRenderingDisabled() || (IsHeadless() && !HasPreferredRenderBackend()); }

void DrawRoom(CRoomZT* room) {
  RoomDrawState& state = GetRoomDrawState();
  // Leaving here skips the layer and view updates too, and the window is not shown.
  if (room == nullptr || IsNullRendering() || !IsDrawEventEnabled()) return;
  int32_t width = 0, height = 0;
  GetRoomWindowSize(&width, &height);
  // Comes before the upkeep pushes the application surface, so draw-pre lands on the window.
  WindowSpacePass(kDrawPre, width, height);
  // Last frame's answer goes in and this frame's is kept for the next. The local copy below gives
  // the later steps the same answer.
  state.app_surface_was_active = ApplicationSurfaceUpkeep(state.app_surface_was_active);
  const bool surface_active = state.app_surface_was_active;
  UpdateLayers(room);
  // Needs the upkeep done first, since it reads the application surface's size, which the upkeep
  // may have changed.
  UpdateViews(room);
  if (room->enable_views) {
    if (room->clear_viewport_background) RequestClear(GetWindowColour(), 1.0f, 0, 7);
    for (int32_t slot = 0; slot < kRoomViewCount; ++slot) {
      if (room->views[static_cast<size_t>(slot)].visible) ViewPass(room, slot);
    }
    // Draws what the views queued before the application surface is popped.
    FlushBatch(false);
  } else {
    WholeRoomPass(room);
  }
  Backend().AppSurfaceEndViews(surface_active);
  // The surface is popped by now, so draw-post goes to the window, and the application surface is
  // then drawn over it.
  WindowSpacePass(kDrawPost, width, height);
  DrawApplicationSurface(surface_active);
  DrawGUI(room);
  DrawCursorSprite(width, height);
  // Checked after a full frame, so the window first appears with something drawn in it.
  if (!IsWindowVisible()) ShowPlatformWindow();
}

void UpdateViews(CRoomZT* room) {
  RoomDrawState& state = GetRoomDrawState();
  RuntimeViewTable& table = GetRuntimeViewTable();
  if (room->enable_views) {
    CCameraManager& cameras = GetCameraManager();
    for (const RoomView& view : room->views) {
      // A camera_id of -1 marks a view without a camera, as CreateViewCameras leaves it when none
      // could be made.
      if (!view.visible || view.camera_id == -1) continue;
      if (CCamera* camera = cameras.GetCamera(view.camera_id)) camera->Follow();
    }
  }
  // The ports' union scaled onto the application surface (or the window without one).
  int32_t sw = 0, sh = 0;
  AppSurfaceSize(&sw, &sh);
  // Runs with views off as well, because WholeRoomPass uses the scales too.
  table.Refill(room, sw, sh);
  state.port_scale_x = table.port_scale_x;
  state.port_scale_y = table.port_scale_y;
}

void DrawGUI(CRoomZT* room) {
  RoomDrawState& state = GetRoomDrawState();
  int32_t width = 0, height = 0;
  GetRoomWindowSize(&width, &height);
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  const SavedMatrices saved;
  SetViewport(0, 0, w, h);
  Matrix44 projection;
  projection.SetOrthographic(w, h, 1.0f, 32000.0f);
  const GUITransform gui = BuildGUITransform(width, height);
  const DrawRect rect = GUIRect(gui, width, height);
  Matrix44 gui_matrix;
  gui_matrix.m = gui.matrix;
  SetMatrices(nullptr, &gui_matrix, &projection);
  ApplyMatricesAsCamera();
  // Opens the span in which RefreshGUITransform has an effect; it closes after the GUI-end event.
  state.gui_pass_active = true;
  PerformDrawEvent(rect, kEventDraw, kDrawGUIBegin);
  {
    LayerWalkState walk{{0, 0, w, h}, nullptr, GetViewport()};
    LayerWalkScope scope;
    // Starts at the last layer, the other end from RoomLayers, and draws just the screen-space
    // ones. The braces end the walk's scope before the next event.
    LayerCursor layers(room->last_layer);
    while (CLayer* layer = layers.Take()) {
      if (layer->ui_kind == LayerUIKind::ScreenSpace) DrawLayer(rect, room, layer, walk);
    }
  }
  PerformDrawEvent(rect, kEventDraw, kDrawGUI);
  PerformDrawEvent(rect, kEventDraw, kDrawGUIEnd);
  state.gui_pass_active = false;
  GetCameraManager().SetActiveCamera(-1);
  saved.Restore();
}

void RefreshGUITransform() {
  // Outside the GUI pass the view matrix belongs to another pass and must not be overwritten.
  if (!GetRoomDrawState().gui_pass_active) return;
  int32_t width = 0, height = 0;
  GetRoomWindowSize(&width, &height);
  const GUITransform gui = BuildGUITransform(width, height);
  if (CRoomRuntime* runtime = GetCurrentRoomRuntime()) {
    const DrawRect rect = GUIRect(gui, width, height);
    // The runtime's draw area has to match the new transform, or code reading it would still see
    // the old GUI bounds.
    std::copy(rect.begin(), rect.end(), runtime->draw_area);
  }
  Matrix44 gui_matrix;
  gui_matrix.m = gui.matrix;
  // The projection can stay, since DrawGUI builds it from the window's size alone.
  SetMatrix(kMatrixView, &gui_matrix);
}

void ApplyMatricesAsCamera() {
  RoomDrawState& state = GetRoomDrawState();
  CCameraManager& cameras = GetCameraManager();
  CCamera* camera = cameras.GetCamera(state.matrices_camera_id);
  // The camera is kept by id, not by pointer: the first use (-1) and a camera destroyed since both
  // end here, and a new one takes its place.
  if (camera == nullptr) {
    camera = cameras.CreateCamera();
    state.matrices_camera_id = camera->GetID();
  }
  Matrix44 view, projection;
  GetMatrix(kMatrixView, &view);
  GetMatrix(kMatrixProjection, &projection);
  camera->SetViewMatrix(view);
  camera->SetProjectionMatrix(projection);
  camera->Apply();
  cameras.SetActiveCamera(camera->GetID());
}

void CreateViewCameras(CRoomZT* room) {
  if (room == nullptr || IsNullRendering()) return;
  RoomDrawState& state = GetRoomDrawState();
  CCameraManager& cameras = GetCameraManager();
  // The cameras of the previous start go, or every room change would leave eight behind.
  for (const int32_t id : state.view_cameras) {
    const CCamera* camera = cameras.GetCamera(id);
    // An id may by now be gone or name a camera that was not made for a view, so both are checked
    // before destroying.
    if (camera != nullptr && camera->made_for_view) cameras.DestroyCamera(id);
  }
  state.view_cameras.clear();
  for (RoomView& view : room->views) {
    CCamera* camera = cameras.CreateFromView(&view);
    view.camera_id = camera != nullptr ? camera->GetID() : -1;
    // Kept so that the next room start can release these cameras, whichever room it is for.
    if (camera != nullptr) state.view_cameras.push_back(view.camera_id);
  }
  cameras.EnsureScriptInstance();
  // The room starts from identity matrices, with nothing left over from the last one.
  const Matrix44 identity;
  SetMatrices(&identity, &identity, &identity);
}

void WriteRoomDrawSettings(CRoomZT* room, QXObjectBase* info) {
  if (room == nullptr || info == nullptr) return;
  info->SetOwnValue(InternName("clearViewportBackground"), MakeBoolValue(room->clear_viewport_background));
  info->SetOwnValue(InternName("clearDisplayBuffer"), MakeBoolValue(room->clear_display_buffer));
}

void ShowPlatformWindow() {
  // Does nothing when there is no platform window.
  if (platform::PlatformWindow* window = GetPlatformWindowOrNull()) window->Show();
}

int32_t GetDisplayFrequency() {
  const platform::PlatformWindow* window = GetPlatformWindowOrNull();
  // Without a window the answer is 60, so callers still get a usable rate.
  return window != nullptr ? window->GetRefreshRate() : 60;
}


namespace {

// Room drawing's part in the room's life: the views' cameras at room start, the room drawn in phase 2, the
// draw settings of room_get_info.
class RoomDrawingSystem final : public RoomSystem {
 public:
  void OnRoomStart(CRoomZT* room) override { CreateViewCameras(room); }
  void Step(CRoomZT* room) override { DrawRoom(room); }
  void WriteInfo(CRoomZT* room, QXObjectBase* info) override { WriteRoomDrawSettings(room, info); }
};

}  // namespace

// Sets up cameras first, then room drawing, whose hooks at room start create cameras.
void SetUpCameraModule() {
  InitCameraModule();
  HookRoomDrawingIntoRoomPhases();
}

void HookRoomDrawingIntoRoomPhases() {
  InstallRoomSystem(RoomSystemId::Drawing, std::make_unique<RoomDrawingSystem>());
  // Each call appends the map builder again, so this is meant to run once per set of hook lists.
  GetHookLists().after_load.Append(BuildTextureGroupTilesetMap);
}

}  // namespace zt
