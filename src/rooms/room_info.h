// The script struct that describes a room (room_get_info): its settings, views, layers with their elements,
// and the instances placed in it.
#pragma once

#include "rooms/room.h"

namespace zt {

// Which parts the description holds; the leading settings are always there.
struct RoomInfoParts {
  bool views = true;
  bool instances = true;
  bool layers = true;
  bool layer_elements = true;
  bool tilemap_data = true;
};

// A new struct describing the room. Raises "asset not found" when an instance definition names no object.
QXObjectBase* DescribeRoom(CRoomZT* room, const RoomInfoParts& parts);


}  // namespace zt
