// The rooms subsystem's state in the runtime: the current room, the project record, persistent instances,
// the hook lists of room flow and the layer bookkeeping. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/registries.h"
#include "rooms/camera.h"
#include "rooms/layer_manager.h"
#include "rooms/room_drawing.h"
#include "rooms/room_flow.h"
#include "core/runtime.h"
#include "core/slab_pool.h"
#include "rooms/room_runtime.h"
#include "rooms/room_systems.h"
#include "rooms/text_element.h"
#include "hooks/hook_lists.h"

namespace zt {

class CInstance;
class QXObjectBase;

// What ShutdownRoomSystem puts back as it was when the runtime started.
struct RoomSystemState {
  int32_t current_room_index = -1;
  // The next new instance gets this + 1.
  int32_t instance_id_counter = 0;
  LayerGlobals layers;

  // Project record.
  ProjectInfo project;
  std::vector<int32_t> room_order;
  int32_t room_order_position = 0;

  bool ending = false;
  bool starting = false;

  // Instances whose persistent flag is set; each entry holds a reference.
  std::vector<CInstance*> persistent_instances;

  // The self of layer scripts, made by the first one; holds a reference.
  CInstance* layer_script_instance = nullptr;

  QXObjectBase* room_prototype = nullptr;  // "[[RoomResource]]", permanent
};

struct RoomWorld : World, RoomSystemState {
  static constexpr WorldSlot kSlot = WorldSlot::Rooms;
  RoomWorld() = default;
  // Frees the rooms, their run-time state and layers and releases the instances the rooms hold, without
  // touching script objects or running hooks: the heap has gone.
  ~RoomWorld() override;

  // Where instance elements live; kept through ShutdownRoomSystem, as elements may outlive a reset.
  SlabPool instance_element_pool{sizeof(CLayerInstanceElement), alignof(CLayerInstanceElement)};

  // Not assignable: ShutdownRoomSystem makes them anew.
  // The systems in the fan-outs' slots; an empty slot answers with no_room_system, whose hooks do nothing.
  std::array<std::unique_ptr<RoomSystem>, static_cast<size_t>(RoomSystemId::Count)> room_systems;
  RoomSystem no_room_system;
  // The layer element kinds' readers by layer component.
  ComponentRegistry<CRoomZT*, CLayer*> element_kinds;
  CCameraManager cameras;
  RuntimeViewTable view_table;
  RoomDrawState draw_state;
  // The backend room drawing calls: a test's, or the one that calls the systems.
  std::unique_ptr<RoomDrawBackend> test_draw_backend;
  RoomDrawBackend system_draw_backend;
  // Test seam: measures text elements in place of the font system.
  TextElementMeasurer text_measurer = nullptr;
  // What rooms ask of the systems above them, installed at their set-ups (text_element.h, layer.h).
  TextFrameDrawer text_frame_drawer = nullptr;
  SpriteFramesIndexer sprite_frames_indexer = nullptr;
  UILayerOwnerLookup ui_layer_owner_lookup = nullptr;
};

inline RoomWorld& GetRoomWorld() { return GetWorld<RoomWorld>(); }

}  // namespace zt
