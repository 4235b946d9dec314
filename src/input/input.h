// Input: keys, pointers, touches and game controllers reach one input state each frame. What other
// subsystems may use of it stands here and in the public header beside it:
//
//   input_state.h   the input state with its keyboard, mouse, gamepad and touch records
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "input/input_state.h"

namespace zt {

struct BuiltinFamily;

// ---- Start-up

// Makes the subsystem's state in the installed runtime; the program makes every world at start-up,
// anything else gets it on first use.
void MakeInputWorld();

// Registers the input state's event handlers (first on their lists; the gamepad-disconnect handler last),
// the window services drawing asks of input and the room step's input events. Once per runtime; a second
// call does nothing.
void StartInput();

namespace native {
// Starts the event, controller and haptic systems; called by the framework once the window exists.
// Raises an Error with the platform's text when events or controllers cannot start.
void InitInputSubsystem();
}  // namespace native

// ---- The frame

// Runs the input-frame-start list (the input state's BeginFrame first), and the input-frame-end list.
void DispatchInputFrameBegin();
void DispatchInputFrameEnd();
// Takes every queued event and sends it as a platform event to its handler lists; with discard set the
// events are dropped and the mouse lock is released. Then applies the mouse lock and cursor requests.
void PumpSDLEvents(bool discard);
// The frame's pump: PumpSDLEvents, discarding while a recorded input playback runs.
void PumpFrameEvents();

// ---- Instance input events, in phase 0 of the room step

// What the dispatch reads of the room being stepped; the room system answers for the current room.
class InputEventRoom {
 public:
  virtual ~InputEventRoom() = default;
  // The indices of the objects that have had instances in the room, in the set's order.
  virtual std::vector<int32_t> ObjectSet() = 0;
  // Applies the pending activation and depth changes to the room's lists.
  virtual void UpdateActiveLists() = 0;
};
// Keyboard events for every key held, pressed or released this step (then no-key and any-key); unless a room
// change is pending, and only while the window is visible, the gesture step and the mouse events of device 0.
void DispatchInstanceInputEvents(InputEventRoom& room);
// The same over the current room; StartInput puts it into the room step.
void DispatchCurrentRoomInputEvents();

// ---- Script-facing: the input constants, variables and builtins

// The registration step of the input family: five groups of constants (ZTMouseButton gains the side
// buttons and pointer axes), eight variables and 99 builtins on the global object: keyboard, mouse, pointer
// devices, gamepads, clipboard, virtual keys, gesture settings, and input recording and playback.
extern const BuiltinFamily kInputFamily;
// The window family's pointer rows (window_mouse_get_x to window_views_mouse_set), registered between draw's
// window rows and its tail: the pointer in window coordinates, through one view or through the views.
extern const BuiltinFamily kWindowPointerFamily;

// The system clipboard's text, as the clipboard builtins see it; empty and false without an input backend.
bool HasClipboardText();
std::string GetClipboardText();
void SetClipboardText(const std::string& text);

// ---- Requests applied after each pump

// Whether the pointer is locked to the window (relative motion only).
bool& MouseLockRequest();
// The cursor by its script value: -1 hidden, 0 and -2 the arrow, other values the table's shapes.
int32_t& CursorRequest();
// Whether a left double click counts as the right button.
bool& DoubleClickAsRightButton();

// ---- The keyboard's lock state and keys the program sends itself

bool GetNumLockState();
// Changes the program's Num Lock state (the keyboard's light stays as it is) and sends a Num Lock key
// down and up when the state changes.
void SetNumLockState(bool enable);
// The key (its low 8 bits) goes down or up at the next pump.
void SynthesiseKeyDown(int32_t key);
void SynthesiseKeyUp(int32_t key);

// ---- Capture predicates: a module that wants some input for itself says so

enum class InputCapture : int32_t { KeyDown, MouseButtonDown, InstanceMouseEvents };

// A predicate registered for its lifetime; the node must not move.
class InputCaptureNode {
 public:
  InputCaptureNode(InputCapture list, std::function<bool()> predicate);
  ~InputCaptureNode();
  InputCaptureNode(const InputCaptureNode&) = delete;
  InputCaptureNode& operator=(const InputCaptureNode&) = delete;

  bool Test() const { return predicate_(); }

 private:
  InputCapture list_;
  std::function<bool()> predicate_;
};

// True as soon as one predicate of the list answers true; false for an empty list.
bool AnyInputCaptured(InputCapture list);

// ---- Audio devices coming and going, for the audio system

struct AudioDeviceChange {
  bool added = false;
  bool capture = false;
  int32_t device = 0;  // the device index when added, its id when removed
};
// StartInput forwards them to the audio engine; null drops them.
void SetAudioDeviceHandler(void (*handler)(const AudioDeviceChange& change));

}  // namespace zt
