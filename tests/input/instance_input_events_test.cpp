// The instance input events of a step: keyboard events in key order with the no-key and any-key pass, and
// the mouse events of device 0 with their hit tests, hover changes and wheel, over bounding-box instances.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instance_input_support.h"
#include "script/script.h"

namespace zt {
namespace {

using testing_support::InstanceInputTest;
using Log = std::vector<std::string>;

// Event types. With the three key types the subtype is a key code, where 0 means no key and 1 any
// key; with kMouse it is one of the values below.
constexpr int32_t kKeyboard = 5, kMouse = 6, kKeyPress = 9, kKeyRelease = 10;
constexpr int32_t kLeftButton = 0, kNoButton = 3, kLeftPress = 4, kRightPress = 5, kLeftRelease = 7;
constexpr int32_t kEnter = 10, kLeave = 11, kGlobalPress = 12, kGlobalLeftPress = 53, kWheelUp = 60,
                  kWheelDown = 61;

class InstanceInputEventsTest : public InstanceInputTest {};

// Events go by type first (held, pressed, released), then by object in the order placed, and the
// any-key handlers run last. Object b lists its handlers the other way round to show that their
// order of definition doesn't matter. Code 3 is both held and pressed, yet its handler never logs.
TEST_F(InstanceInputEventsTest, KeysGoInCodeOrderThenTheAnyKeyPassAndLowCodesNever) {
  CObjectZT* a = Handling("a",
                          {{kKeyboard, 65}, {kKeyPress, 66}, {kKeyRelease, 67}, {kKeyPress, 3}, {kKeyboard, 1},
                           {kKeyPress, 1}, {kKeyRelease, 1}},
                          {"a held 65", "a pressed 66", "a released 67", "a pressed 3", "a any held",
                           "a any pressed", "a any released"});
  CObjectZT* b = Handling("b", {{kKeyPress, 66}, {kKeyboard, 65}}, {"b pressed 66", "b held 65"});
  Loaded();
  const int32_t ia = Place(a, 0, 0)->id, ib = Place(b, 100, 0)->id;
  // The arrays are set directly to get exact combinations: 65 is held without a press, as in the
  // later steps of a long hold, and 67 is released without being held.
  Frame(0, [](InputState& s) {
    s.key_held[65] = 1;
    s.key_held[66] = s.key_pressed[66] = 1;
    s.key_released[67] = 1;
    s.key_held[3] = s.key_pressed[3] = 1;
  });
  const std::string A = " " + std::to_string(ia), B = " " + std::to_string(ib);
  EXPECT_EQ(TakeLog(), (Log{"a held 65" + A, "b held 65" + B, "a pressed 66" + A, "b pressed 66" + B,
                            "a released 67" + A, "a any held" + A, "a any pressed" + A, "a any released" + A}));
}

TEST_F(InstanceInputEventsTest, NoKeyPressRunsInEveryStepWithoutAKeyGoingDown) {
  CObjectZT* watcher = Handling("watcher", {{kKeyPress, 0}}, {"no key"});
  Loaded();
  Place(watcher, 0, 0);
  // The frames share one input state, so key 70 from the third is still down in the fourth.
  const std::vector<std::pair<std::string, std::function<void(InputState&)>>> frames = {
      {"nothing", {}},
      {"only a mouse-button code", [](InputState& s) { s.key_pressed[3] = 1; }},
      {"a key goes down", [](InputState& s) { s.OnKeyDown(70); }},
      {"the key stays down", {}},
  };
  std::vector<size_t> counts;
  int64_t ms = 0;
  for (const auto& [name, input] : frames) {
    Frame(ms += 16, input);
    counts.push_back(TakeLog().size());
  }
  // The mouse-button code doesn't count as a key, so the no-key handler still runs in the second
  // frame. Only the frame where 70 goes down silences it; merely holding the key lets it run
  // again.
  EXPECT_EQ(counts, (std::vector<size_t>{1, 1, 0, 1}));
}

TEST_F(InstanceInputEventsTest, APendingRoomChangeStopsTheStepBeforeTheMouse) {
  CObjectZT* o = Handling("o", {{kKeyPress, 1}, {kMouse, kGlobalPress}}, {"key", "mouse"});
  Loaded();
  Place(o, 0, 0);
  // Set before the frame, so the change is already pending when the key handlers run. They still
  // log, but the mouse handler doesn't, although the button is pressed in the same frame.
  GetPendingRoomChange() = PendingRoomChange{RoomChangeKind::Goto, 0, 0};
  Frame(0, [](InputState& s) {
    s.OnKeyDown(65);
    s.mice[0].OnButtonDown(1);
  });
  GetPendingRoomChange() = PendingRoomChange{};
  EXPECT_EQ(TakeLog().size(), 1u);
  // The active lists are updated once, even though the step stops early.
  EXPECT_EQ(room_set_.updates, 1);
}

class MouseEventsTest : public InstanceInputTest {
 protected:
  // Two objects with the same handlers: one instance under the pointer at (40, 40), one away from it.
  void TwoInstances(std::vector<std::pair<int32_t, int32_t>> events, std::vector<std::string> labels) {
    // Labels pair with events by position, so there must be at least one label for each event.
    CObjectZT* o = Handling("o", events, labels);
    Loaded();
    // A placed box spans 32 pixels from its corner: this one covers 32 to 64 and holds (40, 40),
    // while the other starts at 200 and holds (210, 210). It is placed first, so it logs first
    // when both receive an event.
    hit_ = Place(o, 32, 32)->id;
    miss_ = Place(o, 200, 200)->id;
  }
  std::string Hit(const std::string& label) const { return label + " " + std::to_string(hit_); }
  std::string Miss(const std::string& label) const { return label + " " + std::to_string(miss_); }
  int32_t hit_ = 0, miss_ = 0;
};

// Buttons are handled one after the other, each with its local event, then the global press, then
// its own global event. The left button thus logs 1 + 2 + 2 lines and the right 1 + 2, with the
// global press running once per button for both instances.
TEST_F(MouseEventsTest, TwoButtonsPressedInOneStep) {
  TwoInstances({{kMouse, kLeftPress}, {kMouse, kRightPress}, {kMouse, kGlobalPress}, {kMouse, kGlobalLeftPress}},
               {"left press", "right press", "global press", "global left press"});
  Frame(0, [](InputState& s) {
    MoveMouse(s, 40, 40);
    s.mice[0].OnButtonDown(1);
    s.mice[0].OnButtonDown(2);
  });
  EXPECT_EQ(TakeLog(), (Log{Hit("left press"), Hit("global press"), Miss("global press"),
                            Hit("global left press"), Miss("global left press"), Hit("right press"),
                            Hit("global press"), Miss("global press")}));
}

// The held event still runs once between press and release, although the button is already up when
// the step is dispatched. The no-button event waits for the next step.
TEST_F(MouseEventsTest, PressAndReleaseInOneStepGivePressButtonRelease) {
  TwoInstances({{kMouse, kLeftPress}, {kMouse, kLeftButton}, {kMouse, kLeftRelease}, {kMouse, kNoButton}},
               {"press", "button", "release", "no button"});
  Frame(0, [](InputState& s) {
    MoveMouse(s, 40, 40);
    s.mice[0].OnButtonDown(1);
    s.mice[0].OnButtonUp(1);
  });
  EXPECT_EQ(TakeLog(), (Log{Hit("press"), Hit("button"), Hit("release")}));
  Frame(16);
  EXPECT_EQ(TakeLog(), (Log{Hit("no button")}));
}

// The instance away from the pointer gets no leave event, since the pointer was never inside it.
// When the pointer jumps from one box to the other in a single step, the enter is logged before
// the leave, even though the instance being left was placed first.
TEST_F(MouseEventsTest, EnterOnTheFirstStepUnderThePointerAndLeaveOnlyAfterBeingInside) {
  TwoInstances({{kMouse, kEnter}, {kMouse, kLeave}}, {"enter", "leave"});
  Frame(0, [](InputState& s) { MoveMouse(s, 40, 40); });
  EXPECT_EQ(TakeLog(), (Log{Hit("enter")}));
  Frame(16);
  EXPECT_EQ(TakeLog(), Log{});
  Frame(32, [](InputState& s) { MoveMouse(s, 210, 210); });
  EXPECT_EQ(TakeLog(), (Log{Miss("enter"), Hit("leave")}));
}

TEST_F(MouseEventsTest, AnInstanceMadeByAPressIsHitTestedFromTheNextStep) {
  CObjectZT* spawned = Handling("spawned", {{kMouse, kEnter}}, {"enter"});
  int32_t made = 0;
  CObjectZT* spawner = ObjectWithSprite("spawner", box_);
  // Runs in the middle of the dispatch and adds both an instance and its object to the room. The
  // spawner is away from the pointer, so it listens for the global press, which needs no hit.
  Handle(spawner, kMouse, kGlobalPress, Script([&](ztval) { made = Place(spawned, 32, 32)->id; }));
  Loaded();
  Place(spawner, 200, 200);
  Frame(0, [](InputState& s) {
    MoveMouse(s, 40, 40);
    s.mice[0].OnButtonDown(1);
  });
  ASSERT_NE(made, 0);
  // The pointer is already inside the new instance's box, but its enter event comes only one step
  // later.
  EXPECT_EQ(TakeLog(), Log{});
  Frame(16);
  EXPECT_EQ(TakeLog(), (Log{"enter " + std::to_string(made)}));
}

TEST_F(MouseEventsTest, TheWheelReachesEveryInstanceOfAMouseEventObject) {
  TwoInstances({{kMouse, kWheelUp}, {kMouse, kWheelDown}}, {"up", "down"});
  Frame(0, [](InputState& s) {
    MoveMouse(s, 40, 40);
    s.mice[0].SetWheel(0, 1);
  });
  EXPECT_EQ(TakeLog(), (Log{Hit("up"), Miss("up")}));
  // A wheel value of -2 still gives one down event per instance, not two.
  Frame(16, [](InputState& s) { s.mice[0].SetWheel(0, -2); });
  EXPECT_EQ(TakeLog(), (Log{Hit("down"), Miss("down")}));
}

TEST_F(MouseEventsTest, AHiddenWindowOrACaptureKeepsTheMouseEventsAndOnlyThem) {
  CObjectZT* o = Handling("o", {{kKeyPress, 65}, {kMouse, kGlobalPress}}, {"key", "mouse"});
  Loaded();
  const int32_t id = Place(o, 32, 32)->id;
  // Nothing is released between the frames, yet each call counts as a new press, as the repeated
  // "key" entries show.
  const auto press_both = [](InputState& s) {
    s.OnKeyDown(65);
    s.mice[0].OnButtonDown(1);
  };
  window_shown_ = false;
  Frame(0, press_both);
  window_shown_ = true;
  EXPECT_EQ(TakeLog(), (Log{"key " + std::to_string(id)}));
  {
    // The capture lasts as long as this node, so the inner block ends it before the third frame,
    // where the mouse event returns.
    InputCaptureNode overlay(InputCapture::InstanceMouseEvents, [] { return true; });
    Frame(16, press_both);
  }
  EXPECT_EQ(TakeLog(), (Log{"key " + std::to_string(id)}));
  Frame(32, press_both);
  EXPECT_EQ(TakeLog(), (Log{"key " + std::to_string(id), "mouse " + std::to_string(id)}));
}

}  // namespace
}  // namespace zt
