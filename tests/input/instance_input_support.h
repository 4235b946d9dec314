// Instance input tests: a runtime of their own with the objects subsystem, bounding-box instances of sprites
// in the sprite table, a visible window stood in for, a room whose object set the test lists, handlers that
// log what they receive, and frames that apply input to the input state and then run the step's input
// dispatch.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "core/runtime.h"
#include "input/input.h"
#include "input/input_world.h"
#include "objects/collision_test_support.h"
#include "timing/scripted_clock.h"

namespace zt::testing_support {

// The room the dispatch walks: the objects the test adds, and list updates through the fake room.
class ListedRoom final : public InputEventRoom {
 public:
  explicit ListedRoom(FakeRoom& room) : room_(room) {}
  std::vector<int32_t> ObjectSet() override { return objects; }
  void UpdateActiveLists() override {
    ProcessActivationChanges();
    ProcessDepthChanges();
    ++updates;
  }
  std::vector<int32_t> objects;
  int32_t updates = 0;

 private:
  FakeRoom& room_;
};

class InstanceInputTest : public CollisionTest {
 protected:
  void SetUp() override {
    CollisionTest::SetUp();
    StartInput();  // the pointer position for the mouse functions, the room-step hook
    GetInputWorld().window_visible = [] { return window_shown_; };
    window_shown_ = true;
    GetInputWorld().gestures.clock = [this] { return clock_.NowMicros(); };
    box_ = Sprite(32, 32);
  }
  void TearDown() override {
    CollisionTest::TearDown();
  }

  // An object handling each (type, subtype) with a handler that logs "<label> <instance id>".
  CObjectZT* Handling(const std::string& name, std::vector<std::pair<int32_t, int32_t>> events,
                      std::vector<std::string> labels) {
    CObjectZT* object = ObjectWithSprite(name, box_);
    for (size_t i = 0; i < events.size(); ++i) {
      Handle(object, events[i].first, events[i].second, Logging(labels[i]));
    }
    return object;
  }
  int32_t Logging(const std::string& label) {
    return Script([this, label](ztval self) { log_.push_back(label + " " + std::to_string(IdOf(self))); });
  }
  // A 32 x 32 instance with its top-left corner at (x, y), its object listed in the room's set.
  CInstance* Place(CObjectZT* object, float x, float y) {
    if (std::find(room_set_.objects.begin(), room_set_.objects.end(), object->index()) == room_set_.objects.end()) {
      room_set_.objects.push_back(object->index());
    }
    return At(object, x, y);
  }

  // One frame: the per-frame step, the frame's input, the clock at `ms`, then the step's input dispatch.
  void Frame(int64_t ms, const std::function<void(InputState&)>& input = {}) {
    ++frame_;
    InputState& state = InputState::Get();
    state.BeginFrame();
    if (input) input(state);
    clock_.set_now(ms * 1000);
    DispatchInstanceInputEvents(room_set_);
  }
  static void MoveMouse(InputState& s, int32_t x, int32_t y) { s.mice[0].SetMotion(x, y, x, y, 0, 0); }

  std::vector<std::string> TakeLog() { return std::exchange(log_, {}); }

  RuntimeScope runtime_;  // fresh worlds for every test: the input state, the gestures, the objects
  ListedRoom room_set_{room_};
  ScriptedClock clock_;
  int32_t box_ = -1;
  int32_t frame_ = -1;  // the index of the latest frame
  std::vector<std::string> log_;
  static inline bool window_shown_ = true;
};

}  // namespace zt::testing_support
