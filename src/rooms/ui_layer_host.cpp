// The rooms side of UI layers: the current room, instance creation on a layer, the instance element map and
// the view data.
#include "rooms/ui_layer_host.h"

#include "objects/events.h"
#include "objects/instance.h"
#include "rooms/camera.h"
#include "rooms/room.h"
#include "rooms/room_runtime.h"

namespace zt {

CRoomZT* CurrentRoomForUILayers() { return GetCurrentRoom(); }

// A queued instance is built here too, but its codes and variables wait in the runtime. An
// immediate one is not queued.
CInstance* CreateInstanceForUILayer(const UILayerInstanceCreation& c) {
  CRoomRuntime* runtime = GetCurrentRoomRuntime();
  if (runtime == nullptr) return nullptr;
  // This record is local, so the pointer to it passed below is good only during the creation call.
  const InstanceInitRecord init{c.on_created};
  CScriptRef* pre_create = LookupScript(c.pre_create_code).function;
  CScriptRef* creation = LookupScript(c.creation_code).function;
  // Any negative id becomes -1, which asks for a fresh one.
  CInstance* instance =
      runtime->CreateInstanceOnLayer(c.object_index, c.id < 0 ? -1 : c.id, c.layer, c.order, c.x, c.y, c.xscale,
                                     c.yscale, c.angle, c.on_created ? &init : nullptr, c.immediate, c.variables,
                                     nullptr, nullptr);
  if (instance != nullptr && !c.immediate) runtime->QueueCreation(instance, pre_create, creation, c.variables);
  return instance;
}

CLayerInstanceElement* FindInstanceElement(CRoomZT* room, int32_t instance_id) {
  if (room == nullptr) return nullptr;
  // The map yields a pointer to its stored pointer, hence the second dereference. The cast is
  // unchecked and relies on the map holding only instance elements.
  CLayerElement** hit = room->instance_element_map.Get(instance_id);
  return hit != nullptr ? static_cast<CLayerInstanceElement*>(*hit) : nullptr;
}

bool GetCurrentRoomViewData(RoomViewData* out) {
  const CRoomZT* room = GetCurrentRoom();
  // On failure the caller's record is left untouched.
  if (room == nullptr) return false;
  out->views_enabled = room->enable_views;
  for (size_t i = 0; i < out->views.size() && i < room->views.size(); ++i) {
    const RoomView& view = room->views[i];
    // The values go in by position, so their order must match the members of RoomViewData::View.
    out->views[i] = {view.visible, view.surface_id, view.port_w, view.port_h, view.camera_id};
  }
  out->room_width = room->width;
  out->room_height = room->height;
  return true;
}

bool GetCameraViewSize(int32_t camera_id, float* width, float* height) {
  CCamera* camera = GetCameraManager().GetCamera(camera_id);
  if (camera == nullptr) return false;
  *width = camera->GetViewWidth();
  *height = camera->GetViewHeight();
  return true;
}

}  // namespace zt
