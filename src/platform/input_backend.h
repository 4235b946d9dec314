// The input side of the desktop: the event queue as the input pump reads it, the pointer, cursors, game
// controllers and the keyboard's lock state. Keys arrive already as virtual-key codes (0 to 255).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform_window.h"

namespace zt::platform {

// What one queued event is, as far as the input pump cares.
enum class InputEventKind : int32_t {
  Unknown,       // none of the kinds below: the pump notes its type
  Ignored,       // known, of no use to the pump (key-map changes, joystick-level events)
  WindowOrQuit,  // window events and quit requests: they belong to the window step and go back on the queue
  KeyDown,       // key: virtual-key code, 0 for a key without one; window_id: the focused window
  KeyUp,
  SynthesisedKeyDown,  // key: a key the program asked for itself (PushSynthesisedKey)
  SynthesisedKeyUp,
  TextEditing,  // text, start, length
  TextInput,    // text
  MouseMotion,  // x, y, dx, dy (window pixels)
  MouseButtonDown,  // button (1 left, 2 middle, 3 right, 4 and 5 side), clicks
  MouseButtonUp,
  MouseWheel,           // x, y
  ControllerAxis,       // which: joystick instance; button: the ControllerAxis; value: -32768 to 32767
  ControllerButtonDown,  // which: joystick instance; button: the ControllerButton
  ControllerButtonUp,
  ControllerAdded,    // which: device index
  ControllerRemoved,  // which: joystick instance
  FingerDown,         // finger, fx, fy (0 to 1 over the window), window_id
  FingerUp,
  FingerMotion,  // also fdx, fdy
  AudioDeviceAdded,  // which: device index, capture
  AudioDeviceRemoved,  // which: device id, capture
};

// Controller axes and buttons, in the order of the platform's game-controller layout.
enum class ControllerAxis : int32_t { LeftX, LeftY, RightX, RightY, TriggerLeft, TriggerRight };
enum class ControllerButton : int32_t {
  A, B, X, Y, Back, Guide, Start, LeftStick, RightStick, LeftShoulder, RightShoulder, DpadUp, DpadDown, DpadLeft,
  DpadRight
};

// The desktop's own cursor shapes.
enum class SystemCursor : int32_t {
  Arrow, IBeam, Wait, Crosshair, WaitArrow, SizeNWSE, SizeNESW, SizeWE, SizeNS, SizeAll, No, Hand
};

// One event taken off the queue. The native event is kept inside, so the record does not move: text points
// into it (or into memory ReleaseEvent frees).
struct InputEvent {
  InputEvent() = default;
  InputEvent(const InputEvent&) = delete;
  InputEvent& operator=(const InputEvent&) = delete;

  const void* native() const { return native_event; }

  InputEventKind kind = InputEventKind::Unknown;
  uint32_t type = 0;  // the native event's type number
  uint32_t window_id = 0;
  int32_t key = 0;
  int32_t x = 0, y = 0, dx = 0, dy = 0;
  int32_t button = 0, clicks = 0;
  int32_t which = 0;
  int32_t value = 0;
  bool capture = false;
  int64_t finger = 0;
  float fx = 0, fy = 0, fdx = 0, fdy = 0;
  const char* text = nullptr;
  int32_t start = 0, length = 0;
  alignas(8) unsigned char native_event[64] = {};
};

struct PointerPosition {
  int32_t x = 0;
  int32_t y = 0;
};

// An opened game controller: its joystick's id, counts and GUID, the rumble device when the joystick has
// one that rumbles, and the mapping text the controller had when opened.
struct ControllerInfo {
  void* controller = nullptr;
  void* haptic = nullptr;
  int32_t instance_id = -1;
  int32_t buttons = 0, axes = 0, hats = 0;
  std::array<uint8_t, 16> guid{};
  std::string mapping;
};

// Every call is one call into the desktop's library, so that a test can count them. Main thread only.
class InputBackend {
 public:
  virtual ~InputBackend() = default;

  // Start-up: a hint, then the event and controller systems (false with the reason in LastError), then
  // rumble support.
  virtual void SetHint(const char* name, const char* value) = 0;
  virtual bool InitEvents() = 0;
  virtual bool InitControllers() = 0;
  virtual bool InitHaptics() = 0;
  virtual std::string LastError() = 0;

  // The pointer in the focused window, on the desktop, and the motion gathered since the last ask (reset).
  virtual PointerPosition MouseState() = 0;
  virtual PointerPosition GlobalMouseState() = 0;
  virtual PointerPosition RelativeMouseState() = 0;

  // The next queued event; false when the queue is empty. ReleaseEvent frees what the event owns.
  virtual bool PollEvent(InputEvent* event) = 0;
  virtual void ReleaseEvent(InputEvent& event) = 0;
  // Puts a polled event back at the end of the queue.
  virtual void PushBack(const InputEvent& event) = 0;

  // Relative mode keeps the pointer in the window and reports motion only; the warp variant is forced on.
  virtual void SetRelativeMouseMode(bool on) = 0;
  virtual void ForceRelativeModeWarp() = 0;

  virtual void ShowCursor(bool show) = 0;
  virtual void* CreateSystemCursor(SystemCursor cursor) = 0;
  virtual void FreeCursor(void* cursor) = 0;
  virtual void SetCursor(void* cursor) = 0;  // null: the default arrow

  // The size of the window with that id; false when there is none.
  virtual bool WindowSizeOf(uint32_t window_id, WindowSize* size) = 0;

  // Opens the controller at a device index; false when it cannot be opened.
  virtual bool OpenController(int32_t device_index, ControllerInfo* info) = 0;
  virtual void CloseController(void* controller) = 0;
  virtual void CloseHaptic(void* haptic) = 0;
  // The joystick's name; empty when it has none.
  virtual std::string ControllerName(void* controller) = 0;
  // The controller's current mapping text; empty when it has none.
  virtual std::string ControllerMapping(void* controller) = 0;
  // 32 lower-case hexadecimal digits.
  virtual std::string GuidString(const std::array<uint8_t, 16>& guid) = 0;
  // Adds or replaces a mapping in the controller database; false when refused.
  virtual bool AddControllerMapping(const std::string& mapping) = 0;
  // Rumbles the controller's joystick at 16-bit intensities for the time; false when refused.
  virtual bool Rumble(void* controller, uint16_t low, uint16_t high, uint32_t duration_ms) = 0;

  // The system clipboard's text (empty when none) and whether it holds any.
  virtual std::string ClipboardText() = 0;
  virtual bool HasClipboardText() = 0;
  virtual void SetClipboardText(const std::string& text) = 0;
  // Moves the pointer to a desktop position.
  virtual void WarpMouseGlobal(int32_t x, int32_t y) = 0;

  // Num Lock as the keyboard state has it; setting changes only the program's view of it.
  virtual bool NumLock() = 0;
  virtual void SetNumLock(bool on) = 0;
  // Queues a key going down or up, which the next poll returns as a synthesised key.
  virtual bool PushSynthesisedKey(int32_t key, bool down) = 0;
};

std::unique_ptr<InputBackend> MakeSdlInputBackend();

// The id the event queue gives the window; 0 when it has none.
uint32_t WindowIdOf(const PlatformWindow& window);

}  // namespace zt::platform
