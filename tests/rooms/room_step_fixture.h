// The fixture the room step tests share: rooms placing one instance of each object, logging handlers and
// the step itself. Included by room_step_test.cpp and room_step_instances_test.cpp.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "files/buffer.h"
#include "rooms/room_world.h"
#include "rooms_test_support.h"

// A named namespace with inline definitions: both files' tests run on one fixture class, as one suite.
namespace zt::room_step {

using testing_support::RoomsTest;

class RoomStepTest : public RoomsTest {
 protected:
  // A room placing one instance of each object, ids from 100001.
  CRoomZT* RoomWith(std::vector<CObjectZT*> objects) {
    CRoomZT* room = NewRoom();
    int32_t id = 100001 + static_cast<int32_t>(placed_);
    for (CObjectZT* o : objects) {
      InstanceDefinition d;
      d.object_index = o->index();
      d.id = id++;
      room->instance_definitions.push_back(d);
      ++placed_;
    }
    return room;
  }
  // Handlers that log "<name> <id>" for the given events.
  void LogEvents(CObjectZT* o, std::vector<std::pair<int32_t, int32_t>> events, const std::string& prefix) {
    for (const auto& [type, subtype] : events) {
      Handle(o, type, subtype, Logging(prefix + std::to_string(type) + "." + std::to_string(subtype)));
    }
  }
  static void Step() { RoomStepHook(); }
  // A goto applied by the next step.
  static void EnterRoomVia(CRoomZT* room) {
    RoomGoto(room->index());
    Step();
  }
  size_t placed_ = 0;
};

}  // namespace zt::room_step
