// Rooms and layers: what other subsystems and the program may use of them.
#pragma once

// Layers and layer elements, and the layer manager's operations on them.
#include "rooms/layer.h"
#include "rooms/layer_manager.h"

// Room resources, the room table, the current room and working copies; the ROOM record.
#include "rooms/room.h"

// The room runtime and the room step, with the hooks through which other systems join its phases.
#include "rooms/room_runtime.h"

// Room flow (goto, restart, end game), the project record and the room system's registration.
#include "rooms/room_flow.h"
