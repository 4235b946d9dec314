// What the systems above rooms read of rooms, layers and cameras: the room table, layer order, the room's
// size, the effect-layer and sequence-element lists and the cameras filters draw through.
#include "rooms/camera.h"
#include "rooms/room.h"
#include "rooms/rooms.h"

namespace zt {

// Hands other systems vectors of pointers, or pointers into room and camera state, so that they
// need not walk the room table or the linked layers. The vectors are fresh, but the rooms and
// layers in them are live. Lookups that can fail answer null, an empty vector or false.
std::vector<CRoomZT*> RoomTableRooms() {
  std::vector<CRoomZT*> rooms;
  for (int32_t i = 0; i < RoomCount(); ++i) {
    if (CRoomZT* room = GetRoom(i)) rooms.push_back(room);
  }
  return rooms;
}

std::vector<CLayer*> RoomLayers(CRoomZT* room) {
  std::vector<CLayer*> layers;
  if (room == nullptr) return layers;
  // Runs before first_layer is read, so the walk sees what it puts in place.
  room->EnsureContent();
  for (CLayer* layer = room->first_layer; layer != nullptr; layer = layer->next) layers.push_back(layer);
  return layers;
}

// The cast gives null for a null room and for one that is no CRoomZTImpl, so callers must expect
// null.
std::vector<int32_t>* RoomEffectLayerList(CRoomZT* room) {
  auto* impl = dynamic_cast<CRoomZTImpl*>(room);
  return impl != nullptr ? impl->GetEffectLayerList() : nullptr;
}

std::vector<int32_t>* RoomSequenceElementList(CRoomZT* room) {
  auto* impl = dynamic_cast<CRoomZTImpl*>(room);
  return impl != nullptr ? impl->GetSequenceInstanceList() : nullptr;
}

bool GetCurrentRoomSize(int32_t* width, int32_t* height) {
  const CRoomZT* room = GetCurrentRoom();
  // Both outputs stay untouched here; read them after true.
  if (room == nullptr) return false;
  *width = room->width;
  *height = room->height;
  return true;
}

CRoomZT* CurrentRoomForEffects() { return GetCurrentRoom(); }

// Writes both outputs even without a camera, as 0 and 0.
bool ActiveCameraViewPosition(float* x, float* y) {
  const CCamera* camera = GetCameraManager().GetActiveCamera();
  *x = camera != nullptr ? camera->GetViewX() : 0.0f;
  *y = camera != nullptr ? camera->GetViewY() : 0.0f;
  return camera != nullptr;
}

void ApplyCameraMatrices(bool default_camera, const Matrix44& view, const Matrix44& projection) {
  CCameraManager& manager = GetCameraManager();
  CCamera* camera = default_camera ? manager.GetDefaultCamera() : manager.GetActiveCamera();
  if (camera == nullptr) return;
  camera->SetViewMatrix(view);
  camera->SetProjectionMatrix(projection);
  camera->Apply();
}

}  // namespace zt
