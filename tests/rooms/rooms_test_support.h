// A running VM with the objects and rooms subsystems, native handler scripts, and helpers that make rooms
// and enter them through the real room runtime.
#pragma once

#include <string>
#include <vector>

#include "objects/object_test_support.h"
#include "rooms/layer.h"
#include "rooms/layer_manager.h"
#include "rooms/room.h"
#include "rooms/room_flow.h"
#include "rooms/room_runtime.h"
#include "rooms/rooms.h"
#include "shell/async_queue.h"
#include "shell/hook_lists.h"
#include "shell/shell.h"

namespace zt::testing_support {

// The room module's archive readers, registered once per process as the program does: a second chunk
// handler for one ID ends the process.
inline void RegisterRoomReadersOnce() {
  static const bool registered = (RegisterBuiltinFamily(kRoomResourceFamily), InitTextResourceModule(), true);
  (void)registered;
}

class RoomsTest : public ObjectsTest {
 protected:
  void SetUp() override {
    ObjectsTest::SetUp();
    InitRoomSystem();
  }
  void TearDown() override {
    ShutdownRoomSystem();
    ObjectsTest::TearDown();
  }
  CRoomZT* NewRoom() { return static_cast<CRoomZT*>(CreateRoomResource()); }
  // A layer of the room with that id and depth; UI-owned when asked.
  static CLayerImpl* Layer(CRoomZT* room, int32_t id, int32_t depth, uint8_t ui_owned = 0) {
    auto* layer = new CLayerImpl();
    layer->id = id;
    layer->depth = depth;
    layer->ui_owned = ui_owned;
    CLayerManager::AddLayer(room, layer);
    return layer;
  }
  // A handler that appends "<name> <instance id>" to the log.
  int32_t Logging(const std::string& name) {
    return Script([this, name](ztval self) { log_.push_back(name + " " + std::to_string(IdOf(self))); });
  }
  std::vector<std::string> log_;
};

}  // namespace zt::testing_support
