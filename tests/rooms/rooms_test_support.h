// A running VM with the objects and rooms subsystems, native handler scripts, and helpers that make rooms
// and enter them through the real room runtime.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "objects/object_test_support.h"
#include "rooms/layer.h"
#include "rooms/layer_manager.h"
#include "rooms/room.h"
#include "rooms/room_flow.h"
#include "rooms/room_runtime.h"
#include "rooms/room_world.h"
#include "rooms/rooms.h"
#include "jobs/async_queue.h"
#include "hooks/hook_lists.h"
#include "shell/shell.h"

namespace zt::testing_support {

// The room module's archive readers, registered once per process as the program does: a second chunk
// handler for one ID ends the process.
inline void RegisterRoomReadersOnce() {
  static const bool registered = (RegisterBuiltinFamily(kRoomResourceFamily), InitTextResourceModule(), true);
  (void)registered;
}

// The game size a project record gives, as if the archives had one.
inline void SetProjectGameSize(int32_t width, int32_t height) {
  ProjectInfo& project = GetRoomWorld().project;
  project.present = true;
  project.game_width = width;
  project.game_height = height;
}

// A new room of that size made current without entering it: the instances stay in the room the test keeps
// them in. Needs the room system (InitRoomSystem).
inline CRoomZT* CurrentRoomOfSize(int32_t width, int32_t height) {
  auto* room = static_cast<CRoomZT*>(CreateRoomResource());
  room->width = width;
  room->height = height;
  InstanceRoom* instances = GetCurrentInstanceRoom();
  SetCurrentRoom(room);
  SetCurrentInstanceRoom(instances);
  return room;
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
  // A visible view showing (x, y, w, h) in port (px, py, pw, ph).
  static RoomView View(float x, float y, float w, float h, int32_t px, int32_t py, int32_t pw, int32_t ph) {
    RoomView view;
    view.visible = true;
    view.view_x = x;
    view.view_y = y;
    view.view_w = w;
    view.view_h = h;
    view.port_x = px;
    view.port_y = py;
    view.port_w = pw;
    view.port_h = ph;
    return view;
  }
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
