// What the surface target stack needs of cameras, the letterbox and the current room, given to the graphics
// layer's surfaces: a push records the active camera, a pop puts it back.
#include <array>
#include <cstdint>

#include "gfx/render_state.h"
#include "gfx/surfaces.h"
#include "rooms/camera.h"
#include "rooms/room.h"
#include "rooms/rooms.h"

namespace zt {
namespace {

bool ReadActiveCamera(SurfaceStackEntry* entry) {
  const CCamera* camera = GetCameraManager().GetActiveCamera();
  if (camera == nullptr) return false;
  entry->view_x = camera->GetViewX();
  entry->view_y = camera->GetViewY();
  entry->view_width = camera->GetViewWidth();
  entry->view_height = camera->GetViewHeight();
  entry->view_angle = camera->GetViewAngle();
  entry->view_matrix = camera->GetViewMatrix();
  entry->projection_matrix = camera->GetProjectionMatrix();
  entry->camera_id = camera->GetID();
  return true;
}

std::array<float, 5> CurrentViewArea() {
  const ViewArea& area = GetCameraManager().current_view_area;
  return {area.x, area.y, area.w, area.h, area.angle};
}

void ApplyDefaultCamera(float x, float y, float width, float height, float angle) {
  GetCameraManager().ApplyDefaultCamera(x, y, width, height, angle);
}

// The camera of the push is made active again with the matrices it had. The default camera, or a camera that
// has gone, shows the recorded view area instead; a push made with no camera active recorded the renderer's
// own matrices, which go back as they were.
void RestoreCamera(const SurfaceStackEntry& entry) {
  CCameraManager& cameras = GetCameraManager();
  CCamera* camera = cameras.GetCamera(entry.camera_id);
  if (camera != nullptr) {
    cameras.SetActiveCamera(entry.camera_id);
    camera->SetViewMatrix(entry.view_matrix);
    camera->SetProjectionMatrix(entry.projection_matrix);
    camera->Apply();
    if (entry.camera_id != cameras.default_camera_id) return;
  }
  CCamera* active = cameras.GetActiveCamera();
  cameras.ApplyViewArea(entry.view_x, entry.view_y, entry.view_width, entry.view_height, entry.view_angle, active);
  if (entry.camera_id == -1) {
    SetMatrices(nullptr, &entry.view_matrix, &entry.projection_matrix);
  } else if (active != nullptr) {
    active->SetViewMatrix(entry.view_matrix);
    active->SetProjectionMatrix(entry.projection_matrix);
    active->Apply();
  }
}

std::array<int32_t, 4> LetterboxRect() {
  const IntRect rect = GetDisplayLetterboxRect(CurrentDisplayGeometry());
  return {rect.left, rect.top, rect.right, rect.bottom};
}

bool CurrentRoomSize(int32_t* width, int32_t* height) {
  const CRoomZT* room = GetCurrentRoom();
  if (room == nullptr) return false;
  *width = room->width;
  *height = room->height;
  return true;
}

}  // namespace

void InstallSurfaceCameraHooks() {
  SurfaceHooks& hooks = GetSurfaceHooks();
  hooks.read_active_camera = ReadActiveCamera;
  hooks.current_view_area = CurrentViewArea;
  hooks.apply_default_camera = ApplyDefaultCamera;
  hooks.restore_camera = RestoreCamera;
  hooks.letterbox_rect = LetterboxRect;
  hooks.current_room_size = CurrentRoomSize;
}

}  // namespace zt
