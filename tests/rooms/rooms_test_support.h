// A running VM with the objects and rooms subsystems, native handler scripts, and helpers that make rooms
// and enter them through the real room runtime.
#pragma once

#include <string>
#include <vector>

#include "objects/object_test_support.h"
#include "rooms/rooms.h"
#include "shell/shell.h"

namespace zt::testing_support {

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
  // A handler that appends "<name> <instance id>" to the log.
  int32_t Logging(const std::string& name) {
    return Script([this, name](ztval self) { log_.push_back(name + " " + std::to_string(IdOf(self))); });
  }
  std::vector<std::string> log_;
};

}  // namespace zt::testing_support
