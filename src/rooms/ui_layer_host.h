// What rooms give the UI layers above them beyond the public layer headers: the current room, instance
// creation on a layer (at once or queued for the end of room start), the room's map from instance id to
// its layer element, and the room and view sizes a view-space UI layer is laid out in. The layers, their
// UI kind, carry-over flag and UI slot (layer.h), the elements with their clip rectangles and UI nodes
// (layer_element.h), the element kinds (layer.h, text_element.h) and the layer manager
// (layer_manager.h) are used directly. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "rooms/layer.h"
#include "rooms/layer_manager.h"
#include "rooms/text_element.h"

namespace zt {

class CInstance;
class CRoomZT;
class QXObjectBase;

// The current room (its working copy when it has one), or null.
CRoomZT* CurrentRoomForUILayers();

// An instance made on a layer of the current room. on_created runs on the new instance before any event.
// Immediate: the pre-create event, the variables and the create event run at once (the codes are not run);
// else the instance with its variables and both codes waits in the room's pending creations, which run when
// the room's start completes.
struct UILayerInstanceCreation {
  int32_t object_index = -1;
  int32_t id = -1;  // -1: a fresh id
  CLayer* layer = nullptr;
  int32_t order = 0;
  float x = 0, y = 0, xscale = 1, yscale = 1, angle = 0;
  std::function<void(CInstance*)> on_created;
  bool immediate = false;
  QXObjectBase* variables = nullptr;
  int32_t pre_create_code = -1, creation_code = -1;  // script table indexes; out of range or empty: none
};
// The new instance, or null without a current room or when the object refused it.
CInstance* CreateInstanceForUILayer(const UILayerInstanceCreation& creation);

// The instance layer element of the room listed for an instance id, or null.
CLayerInstanceElement* FindInstanceElement(CRoomZT* room, int32_t instance_id);

// The room data view-space layout reads: the views switch, the eight views and the room's size.
struct RoomViewData {
  struct View {
    bool enabled = false;
    int32_t surface_id = -1;
    int32_t port_width = 0, port_height = 0;
    int32_t camera_id = -1;
  };
  bool views_enabled = false;
  std::array<View, 8> views;
  int32_t room_width = 0, room_height = 0;
};
// False without a current room.
bool GetCurrentRoomViewData(RoomViewData* out);
// A camera's view width and height; false when the id names no camera.
bool GetCameraViewSize(int32_t camera_id, float* width, float* height);

}  // namespace zt
