// The rooms subsystem's process state: one owner for the current room, the project record, the pending
// room change, persistent instances, the hook lists of room flow and the layer bookkeeping. Main thread
// only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rooms/layer_manager.h"
#include "rooms/room_flow.h"
#include "rooms/room_runtime.h"
#include "shell/hook_lists.h"

namespace zt {

class CInstance;
class QXObjectBase;

struct RoomSystemState {
  int32_t current_room_index = -1;
  // The next new instance gets this + 1.
  int32_t instance_id_counter = 0;
  LayerGlobals layers;

  // Project record.
  ProjectInfo project;
  std::vector<int32_t> room_order;
  int32_t room_order_position = 0;

  bool skip_next_present = false;
  bool ending = false;
  bool starting = false;

  // Instances whose persistent flag is set; each entry holds a reference.
  std::vector<CInstance*> persistent_instances;

  // The self of layer scripts, made by the first one; holds a reference.
  CInstance* layer_script_instance = nullptr;

  RoomPhaseHooks phase_hooks;
  QXObjectBase* room_prototype = nullptr;  // "[[RoomResource]]", permanent
};

RoomSystemState& RoomWorld();

}  // namespace zt
