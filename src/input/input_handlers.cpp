// The input state's sixteen event handlers, the gamepad async events, the capture predicate lists, and the
// input start that registers the handlers (then the recorder's) and hands the framework its input services.
#include <algorithm>
#include <memory>

#include "audio_engine/audio_engine.h"
#include "draw/draw.h"
#include "input/gamepads.h"
#include "input/input.h"
#include "input/input_world.h"
#include "rooms/room_system.h"
#include "rooms/rooms.h"
#include "script/script.h"

namespace zt {
namespace {

// Events name mouse devices and pads by index; those without a record are dropped.
MouseDevice* MouseOf(int32_t device) {
  if (device < 0 || device >= kMouseDeviceCount) return nullptr;
  return &InputState::Get().mice[static_cast<size_t>(device)];
}

GamepadState* PadOf(int32_t pad) {
  if (pad < 0 || pad >= kGamepadCount) return nullptr;
  return &InputState::Get().gamepads[static_cast<size_t>(pad)];
}

// Backspace edits the keyboard string before the key itself is applied, unless key-downs are captured.
void OnKeyDownEvent(KeyboardEvent& event) {
  if (AnyInputCaptured(InputCapture::KeyDown)) return;
  InputState& state = InputState::Get();
  if (event.key == kKeyBackspace) state.KeyboardBackspace();
  state.OnKeyDown(static_cast<uint32_t>(event.key));
}

void OnMouseButtonDownEvent(MouseButtonEvent& event) {
  if (AnyInputCaptured(InputCapture::MouseButtonDown)) return;
  MouseDevice* mouse = MouseOf(event.mouse);
  if (mouse == nullptr) return;
  mouse->OnButtonDown(event.button);
  InputState::Get().VirtualKeyPointerDown(mouse->x, mouse->y);
}

void OnMouseButtonUpEvent(MouseButtonEvent& event) {
  MouseDevice* mouse = MouseOf(event.mouse);
  if (mouse == nullptr) return;
  mouse->OnButtonUp(event.button);
  InputState::Get().VirtualKeyPointerUp();
}

std::unique_ptr<InputHandlers> MakeInputHandlers() {
  PlatformEventSignals& events = GetPlatformEvents();
  constexpr int32_t kFirst = kFirstHookPriority;
  return std::unique_ptr<InputHandlers>(new InputHandlers{
      {events.input_frame_start, kFirst, [] { InputState::Get().BeginFrame(); }},
      {events.key_down, kFirst, OnKeyDownEvent},
      {events.key_up, kFirst, [](KeyboardEvent& e) { InputState::Get().OnKeyUp(static_cast<uint32_t>(e.key)); }},
      {events.mouse_motion, kFirst,
       [](MouseMotionEvent& e) {
         if (MouseDevice* mouse = MouseOf(e.mouse)) {
           mouse->SetMotion(e.x, e.y, e.screen_x, e.screen_y, e.relative_x, e.relative_y);
           if (e.mouse == 0) SetRoomCursorPosition(e.x, e.y);
         }
       }},
      {events.mouse_button_down, kFirst, OnMouseButtonDownEvent},
      {events.mouse_button_up, kFirst, OnMouseButtonUpEvent},
      {events.mouse_wheel, kFirst,
       [](MouseWheelEvent& e) {
         if (MouseDevice* mouse = MouseOf(e.mouse)) mouse->SetWheel(e.x, e.y);
       }},
      {events.touch_down, kFirst, [](TouchEvent& e) { InputState::Get().OnTouchDown(e.touch, e.x, e.y); }},
      {events.touch_up, kFirst, [](TouchEvent& e) { InputState::Get().OnTouchUp(e.touch); }},
      {events.touch_motion, kFirst,
       [](TouchMotionEvent& e) { InputState::Get().OnTouchMotion(e.touch, e.x, e.y, e.dx, e.dy); }},
      {events.text_input, kFirst, [](TextInputEvent& e) { InputState::Get().AppendKeyboardText(e.text.c_str()); }},
      // A pad's record keeps what it held when its controller connects.
      {events.gamepad_connect, kFirst, [](GamepadConnectEvent&) { InputState::Get(); }},
      // Last of its list, after every other disconnect handler has read the record.
      {events.gamepad_disconnect, INT32_MAX,
       [](GamepadDisconnectEvent& e) {
         if (GamepadState* pad = PadOf(e.pad)) InputState::Get().ClearDevice(*pad);
       }},
      {events.gamepad_axis_motion, kFirst,
       [](GamepadAxisMotionEvent& e) {
         if (GamepadState* pad = PadOf(e.pad)) pad->SetAxis(e.axis, e.value);
       }},
      {events.gamepad_button_down, kFirst,
       [](GamepadButtonEvent& e) {
         if (GamepadState* pad = PadOf(e.pad)) pad->SetButton(e.button, 1.0);
       }},
      {events.gamepad_button_up, kFirst,
       [](GamepadButtonEvent& e) {
         if (GamepadState* pad = PadOf(e.pad)) pad->SetButton(e.button, 0.0);
       }},
      {events.gamepad_connect, 0, [](GamepadConnectEvent& e) { PostGamepadAsyncEvent(e.pad, "gamepad discovered"); }},
      {events.gamepad_disconnect, 0,
       [](GamepadDisconnectEvent& e) { PostGamepadAsyncEvent(e.pad, "gamepad lost"); }},
  });
}

std::vector<const InputCaptureNode*>& CaptureList(InputWorld& world, InputCapture list) {
  return world.capture_lists[static_cast<size_t>(list)];
}

// Phase 0 of the room step: the keyboard, mouse and gesture events of the current room's instances.
class RoomInputEvents final : public RoomSystem {
 public:
  void Step(CRoomZT*) override { DispatchCurrentRoomInputEvents(); }
};

}  // namespace

InputWorld::InputWorld() : backend(platform::MakeSdlInputBackend()) {}
InputWorld::~InputWorld() = default;

void MakeInputWorld() { GetInputWorld(); }

// Live input is dropped for every frame that starts with a playback running.
void PumpFrameEvents() { PumpSDLEvents(GetInputRecorder().playing()); }

void StartInput() {
  InputWorld& world = GetInputWorld();
  if (world.handlers) return;
  world.handlers = MakeInputHandlers();
  world.recorder_handlers = MakeInputRecorderHandlers();
  if (!world.audio_device_handler)
    world.audio_device_handler = [](const AudioDeviceChange& c) { qxalAudioDeviceEvent(c.added, c.capture, c.device); };
  // The debug overlay's gamepad input: a slot's index is the device number scripts use.
  SetGamepadSlotDeviceSource([](int32_t slot) { return GetInputWorld().gamepads.IndexIfConnected(slot); });
  DrawServices& window = GetDrawServices();
  window.mouse_lock = MouseLockRequest;
  window.window_cursor = CursorRequest;
  window.mouse_delta = [](int32_t* dx, int32_t* dy) {
    const MouseDevice& mouse = InputState::Get().mice[0];
    *dx = mouse.delta_x;
    *dy = mouse.delta_y;
  };
  InstallRoomSystem(RoomSystemId::Input, std::make_unique<RoomInputEvents>());
}

InputCaptureNode::InputCaptureNode(InputCapture list, std::function<bool()> predicate)
    : list_(list), predicate_(std::move(predicate)) {
  CaptureList(GetInputWorld(), list_).push_back(this);
}

InputCaptureNode::~InputCaptureNode() {
  if (!HasRuntime()) return;
  InputWorld* world = GetRuntime().Find<InputWorld>();
  if (world == nullptr) return;
  std::vector<const InputCaptureNode*>& nodes = CaptureList(*world, list_);
  nodes.erase(std::remove(nodes.begin(), nodes.end(), this), nodes.end());
}

bool AnyInputCaptured(InputCapture list) {
  for (const InputCaptureNode* node : CaptureList(GetInputWorld(), list)) {
    if (node->Test()) return true;
  }
  return false;
}

void SetAudioDeviceHandler(void (*handler)(const AudioDeviceChange& change)) {
  GetInputWorld().audio_device_handler = handler;
}

}  // namespace zt
