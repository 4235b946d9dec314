// Gamepads on SDL's virtual joysticks (dummy video driver): slots and their reuse, the async events for
// controllers coming and going, axis values through the pump, names, GUIDs, mappings and rumble.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <deque>
#include <string>
#include <vector>

#include "core/boxes.h"
#include "core/conversions.h"
#include "input/gamepads.h"
#include "input_test_support.h"
#include "jobs/async_queue.h"
#include "stdlib/ds_structures.h"

namespace zt {
namespace {

struct FiredEvent {
  int32_t subtype;
  std::string event_type;
  double pad_index;
};
std::vector<FiredEvent>* g_fired = nullptr;

// What one virtual pad's rumble callback last got.
struct RumbleLog {
  int calls = 0;
  uint16_t low = 0, high = 0;
};

class GamepadsTest : public testing::InputWindowTest {
 protected:
  void SetUp() override {
    InputWindowTest::SetUp();
    // The dummy driver's window never has the focus, without which SDL drops controller input.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    g_fired = &fired_;
  }
  // Records every event the poll fires.
  static void RecordEvent(int32_t subtype) {
    const auto* map = static_cast<const CDS_Map*>(ValueAsTaggedNative(async_load()));
    FiredEvent event{subtype, "?", -99};
    if (const auto type = map->FindValue("event_type")) event.event_type = std::string(ValueToString(*type)->view());
    if (const auto pad = map->FindValue("pad_index")) event.pad_index = ValueToReal(*pad);
    EXPECT_EQ(map->Size(), 2);
    g_fired->push_back(event);
  }
  void TearDown() override {
    for (size_t i = 0; i < instance_ids_.size(); ++i) Detach(i);
    g_fired = nullptr;
    InputWindowTest::TearDown();
  }

  // Attaches a virtual game controller and returns its number in this test.
  size_t Attach(const char* name = "Virtual Pad") {
    rumbles_.emplace_back();
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    // Every control present, so that SDL maps them in the controller layout's order.
    desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    desc.name = name;
    desc.userdata = &rumbles_.back();
    desc.Rumble = [](void* userdata, Uint16 low, Uint16 high) {
      auto* log = static_cast<RumbleLog*>(userdata);
      ++log->calls;
      log->low = low;
      log->high = high;
      return 0;
    };
    const int device = SDL_JoystickAttachVirtualEx(&desc);
    EXPECT_GE(device, 0) << SDL_GetError();
    instance_ids_.push_back(SDL_JoystickGetDeviceInstanceID(device));
    return instance_ids_.size() - 1;
  }
  void Detach(size_t pad) {
    if (instance_ids_[pad] < 0) return;
    for (int device = 0; device < SDL_NumJoysticks(); ++device) {
      if (SDL_JoystickGetDeviceInstanceID(device) == instance_ids_[pad]) SDL_JoystickDetachVirtual(device);
    }
    instance_ids_[pad] = -1;
  }
  GamepadSlots& slots() { return GetInputWorld().gamepads; }
  SDL_Joystick* JoystickOfSlot(int32_t index) {
    return SDL_GameControllerGetJoystick(static_cast<SDL_GameController*>(slots().slots[index].controller));
  }
  // A frame, then the async poll of the step.
  void Step() {
    Frame();
    PollAsyncHandlers(RecordEvent);
  }

  std::vector<FiredEvent> fired_;
  std::deque<RumbleLog> rumbles_;  // the callbacks keep pointers into it
  std::vector<SDL_JoystickID> instance_ids_;
};

TEST_F(GamepadsTest, ConnectAndRemoveTakeSlotsAndPostSystemEvents) {
  Attach();
  Step();
  ASSERT_EQ(slots().slots.size(), 1u);
  EXPECT_EQ(slots().IndexIfConnected(0), 0);
  ASSERT_EQ(fired_.size(), 1u);
  EXPECT_EQ(fired_[0].subtype, kAsyncSystemEvent);
  EXPECT_EQ(fired_[0].event_type, "gamepad discovered");
  EXPECT_EQ(fired_[0].pad_index, 0);

  Detach(0);
  Step();
  EXPECT_EQ(slots().IndexIfConnected(0), -1);
  ASSERT_EQ(fired_.size(), 2u);
  EXPECT_EQ(fired_[1].event_type, "gamepad lost");
  EXPECT_EQ(fired_[1].pad_index, 0);
  EXPECT_EQ(GetGamepadDescription(0), "");
  EXPECT_EQ(GetGamepadGUIDString(0), "");
  EXPECT_EQ(GetGamepadMappingString(0), "");
  EXPECT_FALSE(SetGamepadVibration(0, 1, 1));
}

TEST_F(GamepadsTest, FreedSlotsAreReusedMostRecentFirstAndAFifthPadHasNoState) {
  for (int i = 0; i < 2; ++i) Attach();
  Step();
  Detach(1);
  Step();
  Detach(0);
  Step();
  Attach();
  Step();
  // Slot 0 was freed last, so the new pad takes it; slot 1 waits.
  EXPECT_EQ(slots().IndexIfConnected(0), 0);
  EXPECT_EQ(slots().IndexIfConnected(1), -1);
  EXPECT_EQ(slots().free_indices, std::vector<int32_t>{1});

  for (int i = 0; i < 4; ++i) Attach();
  Step();
  ASSERT_EQ(slots().slots.size(), 5u);
  EXPECT_EQ(slots().IndexIfConnected(4), 4);
  EXPECT_EQ(GetGamepadDescription(4), "Virtual Pad");
  EXPECT_TRUE(SetGamepadVibration(4, 1, 0.5));
  // The fifth pad's buttons reach no state record.
  ASSERT_EQ(SDL_JoystickSetVirtualButton(JoystickOfSlot(4), SDL_CONTROLLER_BUTTON_A, 1), 0);
  Step();
  for (const GamepadState& pad : state().gamepads) EXPECT_FALSE(pad.CheckButton(1));
}

TEST_F(GamepadsTest, AxesAndButtonsReachTheStateRecord) {
  Attach();
  Step();
  ASSERT_EQ(SDL_JoystickSetVirtualAxis(JoystickOfSlot(0), SDL_CONTROLLER_AXIS_LEFTX, -32768), 0);
  ASSERT_EQ(SDL_JoystickSetVirtualButton(JoystickOfSlot(0), SDL_CONTROLLER_BUTTON_A, 1), 0);
  Step();
  EXPECT_EQ(state().gamepads[0].GetValue(32785), -1.0);
  EXPECT_TRUE(state().gamepads[0].CheckButtonPressed(32769));
}

TEST_F(GamepadsTest, RumbleIsClampedThenScaled) {
  Attach();
  Step();
  struct Case {
    double left, right;
    uint16_t low, high;
  } cases[] = {{1, 0.5, 65535, 32767}, {1.5, -1, 65535, 0}, {0.25, 2, 16383, 65535}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.left) + " " + std::to_string(c.right));
    EXPECT_TRUE(SetGamepadVibration(0, c.left, c.right));
    EXPECT_EQ(rumbles_[0].low, c.low);
    EXPECT_EQ(rumbles_[0].high, c.high);
  }
  EXPECT_EQ(rumbles_[0].calls, 3);
}

TEST_F(GamepadsTest, MappingsReachTheDatabaseOnlyWithTheSlotsGuid) {
  Attach("Mapped Pad");
  Step();
  const std::string guid = GetGamepadGUIDString(0);
  ASSERT_EQ(guid.size(), 32u);
  EXPECT_TRUE(std::all_of(guid.begin(), guid.end(), [](char c) { return std::isxdigit(c) && !std::isupper(c); }));
  const std::string original = GetGamepadMappingString(0);
  ASSERT_FALSE(original.empty());

  std::string upper = guid;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return std::toupper(c); });
  const std::string renamed = upper + ",Renamed Pad,a:b1,b:b0,leftx:a0,lefty:a1,";
  EXPECT_TRUE(TestGamepadMapping(0, renamed));
  EXPECT_EQ(backend_->mappings_added, std::vector<std::string>{renamed});

  // Another GUID, a GUID not at the front, and an empty text never reach the database.
  backend_->mappings_added.clear();
  const std::string other = std::string(32, '0') + ",Other,a:b0,";
  for (const std::string& mapping : {other, "Name," + guid + ",a:b0,", std::string()}) {
    EXPECT_FALSE(TestGamepadMapping(0, mapping)) << mapping;
  }
  EXPECT_TRUE(backend_->mappings_added.empty());
  EXPECT_FALSE(TestGamepadMapping(3, renamed));

  // The mapping the slot was opened with goes back, GUID first.
  EXPECT_TRUE(RestoreGamepadMapping(0));
  EXPECT_EQ(backend_->mappings_added, std::vector<std::string>{original});
  EXPECT_EQ(original.rfind(guid + ",", 0), 0u) << original;
}

}  // namespace
}  // namespace zt
