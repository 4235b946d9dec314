// Platform events into Dear ImGui's IO.
#include "debugger/overlay/input_glue.h"

#include <algorithm>
#include <cmath>

#include "debugger/debug_world.h"
#include "debugger/overlay/imgui_compat.h"
#include "input/input.h"
#include "input/input_state.h"
#include "script/overlay_settings.h"
#include "hooks/hook_lists.h"
#include "hooks/platform_events.h"

namespace zt {
namespace {

using K = OverlayKey;
// The run arithmetic in KeyMap and the offsets in Slot rely on these numbers. Inserting a name
// into the enum shifts those after it, and these anchors stop the build when that happens.
static_assert(static_cast<int32_t>(K::Escape) == 526 && static_cast<int32_t>(K::Key9) == 545);
static_assert(static_cast<int32_t>(K::Z) == 571 && static_cast<int32_t>(K::F12) == 583);
static_assert(static_cast<int32_t>(K::Pause) == 611 && static_cast<int32_t>(K::KeypadAdd) == 626);
static_assert(static_cast<int32_t>(K::GamepadFaceDown) == 637 && static_cast<int32_t>(K::GamepadRStickDown) == 655);

struct KeyRow {
  int32_t code;
  K key;
};
// Virtual-key codes with a key of their own; the digit, letter, keypad and function-key runs are below.
constexpr KeyRow kKeyRows[] = {
    {8, K::Backspace},     {9, K::Tab},           {13, K::Enter},         {19, K::Pause},
    {27, K::Escape},       {32, K::Space},        {33, K::PageUp},        {34, K::PageDown},
    {35, K::End},          {36, K::Home},         {37, K::LeftArrow},     {38, K::UpArrow},
    {39, K::RightArrow},   {40, K::DownArrow},    {44, K::PrintScreen},   {45, K::Insert},
    {46, K::Delete},       {91, K::LeftSuper},    {92, K::RightSuper},    {106, K::KeypadMultiply},
    {107, K::KeypadAdd},   {109, K::KeypadSubtract}, {110, K::KeypadDecimal}, {111, K::KeypadDivide},
    {144, K::NumLock},     {145, K::ScrollLock},  {160, K::LeftShift},    {161, K::RightShift},
    {162, K::LeftCtrl},    {163, K::RightCtrl},   {164, K::LeftAlt},      {165, K::RightAlt},
    {186, K::Semicolon},   {187, K::Equal},       {188, K::Comma},        {189, K::Minus},
    {190, K::Period},      {191, K::Slash},       {192, K::GraveAccent},  {219, K::LeftBracket},
    {220, K::Backslash},   {221, K::RightBracket}, {222, K::Apostrophe},
};
// A block of consecutive codes, both ends included, that maps onto equally consecutive overlay
// keys starting at first_key.
struct KeyRun {
  int32_t first_code, last_code;
  K first_key;
};
constexpr KeyRun kKeyRuns[] = {{48, 57, K::Key0}, {65, 90, K::A}, {96, 105, K::Keypad0}, {112, 123, K::F1}};

// Buttons 32769-32784 in order; the triggers (32775, 32776) are None: the axis rule sends them.
constexpr K kPadKeys[16] = {
    K::GamepadFaceDown, K::GamepadFaceRight, K::GamepadFaceLeft, K::GamepadFaceUp,  K::GamepadL1,
    K::GamepadR1,       K::None,             K::None,            K::GamepadBack,    K::GamepadStart,
    K::GamepadL3,       K::GamepadR3,        K::GamepadDpadUp,   K::GamepadDpadDown, K::GamepadDpadLeft,
    K::GamepadDpadRight};
// Bit n stands for button 32769 + n. Bits 6 and 7 are clear, matching the two None entries of
// kPadKeys, so the table and the mask must change together.
constexpr uint32_t kPadMask = 0xFF3F;

// The overlay keys 1.86 navigates by, as its navigation entries.
struct NavRow {
  ImGuiKey entry;
  K key;
};
// Dear ImGui looks these entries up through io.KeyMap, which holds indices into KeysDown;
// ApplyOverlayInput fills it with each key's slot.
constexpr NavRow kNavKeys[] = {
    {ImGuiKey_Tab, K::Tab},         {ImGuiKey_LeftArrow, K::LeftArrow}, {ImGuiKey_RightArrow, K::RightArrow},
    {ImGuiKey_UpArrow, K::UpArrow}, {ImGuiKey_DownArrow, K::DownArrow}, {ImGuiKey_PageUp, K::PageUp},
    {ImGuiKey_PageDown, K::PageDown}, {ImGuiKey_Home, K::Home},         {ImGuiKey_End, K::End},
    {ImGuiKey_Insert, K::Insert},   {ImGuiKey_Delete, K::Delete},       {ImGuiKey_Backspace, K::Backspace},
    {ImGuiKey_Space, K::Space},     {ImGuiKey_Enter, K::Enter},         {ImGuiKey_Escape, K::Escape},
    {ImGuiKey_KeyPadEnter, K::KeypadEnter}, {ImGuiKey_A, K::A},          {ImGuiKey_C, K::C},
    {ImGuiKey_V, K::V},             {ImGuiKey_X, K::X},                 {ImGuiKey_Y, K::Y},
    {ImGuiKey_Z, K::Z}};
// The gamepad keys 1.86's navigation reads, as its NavInputs.
struct PadNavRow {
  int nav_input;
  K key;
};
// Only keys listed here reach Dear ImGui from the gamepad. The right stick has no row, so its
// values stay in OverlayInput.
constexpr PadNavRow kPadNav[] = {
    {ImGuiNavInput_Activate, K::GamepadFaceDown}, {ImGuiNavInput_Cancel, K::GamepadFaceRight},
    {ImGuiNavInput_Input, K::GamepadFaceUp},      {ImGuiNavInput_Menu, K::GamepadFaceLeft},
    {ImGuiNavInput_DpadLeft, K::GamepadDpadLeft}, {ImGuiNavInput_DpadRight, K::GamepadDpadRight},
    {ImGuiNavInput_DpadUp, K::GamepadDpadUp},     {ImGuiNavInput_DpadDown, K::GamepadDpadDown},
    {ImGuiNavInput_FocusPrev, K::GamepadL1},      {ImGuiNavInput_FocusNext, K::GamepadR1},
    {ImGuiNavInput_TweakSlow, K::GamepadL2},      {ImGuiNavInput_TweakFast, K::GamepadR2},
    {ImGuiNavInput_LStickLeft, K::GamepadLStickLeft}, {ImGuiNavInput_LStickRight, K::GamepadLStickRight},
    {ImGuiNavInput_LStickUp, K::GamepadLStickUp}, {ImGuiNavInput_LStickDown, K::GamepadLStickDown}};

struct StickRow {
  int32_t axis;
  K negative, positive;
};
// Negative travel is left or up, positive is right or down. Each axis drives two keys, since a
// navigation input holds a magnitude and no sign.
constexpr StickRow kSticks[] = {{32785, K::GamepadLStickLeft, K::GamepadLStickRight},
                                {32786, K::GamepadLStickUp, K::GamepadLStickDown},
                                {32787, K::GamepadRStickLeft, K::GamepadRStickRight},
                                {32788, K::GamepadRStickUp, K::GamepadRStickDown}};

OverlayInput& Input() { return GetDebugWorld().overlay_input; }
bool HasContext() { return ImGui::GetCurrentContext() != nullptr; }
// Index into the OverlayInput arrays and io.KeysDown: Tab (512) is slot 0 and the last gamepad key
// (655) is slot 143. None would give -512, so callers must rule it out first.
int32_t Slot(K key) { return static_cast<int32_t>(key) - kFirstOverlayKey; }

// Events of another device than the one the overlay listens to, or any while its gamepad is off, are not its.
bool GamepadFilter(int32_t pad) {
  const DebugOverlaySettings& settings = GetDebugOverlaySettings();
  return settings.gamepad_enable && (settings.gamepad_device == -1 || settings.gamepad_device == pad);
}

// At least 0.1, raised to the pad's own threshold for the axis when that is larger. A pad index
// outside the known list keeps 0.1.
double DeadZone(int32_t pad, int32_t axis) {
  double dead = 0.1;
  InputState& state = InputState::Get();
  if (pad >= 0 && static_cast<size_t>(pad) < state.gamepads.size()) {
    dead = std::max(dead, state.gamepads[static_cast<size_t>(pad)].GetThreshold(axis));
  }
  return dead;
}

// Turns one axis reading into analog key values. The value isn't rescaled past the dead zone: with
// a dead zone of 0.1, 0.05 gives 0 and 0.3 stays 0.3.
void OnAxis(int32_t pad, int32_t axis, double v) {
  const double dead = DeadZone(pad, axis);
  // NaN reads as 0; values past the axis's range as its ends.
  const float e = !(std::fabs(v) >= dead) ? 0.0f : static_cast<float>(std::clamp(v, -1.0, 1.0));
  if (axis == 32775 || axis == 32776) {
    SendOverlayKey(axis == 32775 ? K::GamepadL2 : K::GamepadR2, e > 0, e);
    return;
  }
  for (const StickRow& row : kSticks) {
    if (row.axis != axis) continue;
    // Both directions are sent for each reading, so a stick that swings across or returns to the
    // centre releases the opposite key. For axis 32785 at -0.5, LStickLeft goes down with 0.5 and
    // LStickRight goes up with 0.
    SendOverlayKey(row.negative, e < 0, e > 0 ? 0.0f : std::fabs(e));
    SendOverlayKey(row.positive, e > 0, e < 0 ? 0.0f : e);
    return;
  }
}

// Subscribes a handler and stores its node in OverlayInput, which shares ownership of it. The
// wrapper tests for a context at each event, because the handlers call ImGui::GetIO, which needs
// one.
template <class Event, class Handler>
void Register(EventSignal<Event>& signal, Handler handler) {
  Input().handlers.push_back(std::make_shared<EventHandlerNode<Event>>(signal, kFirstHookPriority,
                                                                        [handler](Event& e) {
                                                                          if (HasContext()) handler(e);
                                                                        }));
}

}  // namespace

OverlayInput::OverlayInput() = default;
OverlayInput::~OverlayInput() = default;

// Looks through the single codes, then the runs; the two don't overlap, so their order doesn't
// affect the result. Code 67 lies in the run from 65, giving A + 2, which is C. Shift, Ctrl and
// Alt are recognised by their left and right codes, 160-165.
OverlayKey KeyMap(int32_t code) {
  for (const KeyRow& row : kKeyRows) {
    if (row.code == code) return row.key;
  }
  for (const KeyRun& run : kKeyRuns) {
    if (code >= run.first_code && code <= run.last_code) {
      return static_cast<K>(static_cast<int32_t>(run.first_key) + (code - run.first_code));
    }
  }
  return K::None;
}

OverlayKey PadMap(int32_t button) {
  // Widened to 64 bits so that a very low button code can't overflow the subtraction. The range
  // test must precede the shift and the table access. Button 32773 gives index 4, GamepadL1.
  const int64_t index = int64_t{button} - 32769;
  if (index < 0 || index >= 16 || !(kPadMask & (1u << index))) return K::None;
  return kPadKeys[index];
}

// Records the key's state first, even without a context, since ApplyOverlayInput and the modifier
// test below read it from there. Gamepad keys stop after that: they reach Dear ImGui as NavInputs
// instead of KeysDown.
void SendOverlayKey(OverlayKey key, bool down, float value) {
  if (key == K::None) return;
  OverlayInput& input = Input();
  const int32_t slot = Slot(key);
  input.down[static_cast<size_t>(slot)] = down;
  input.value[static_cast<size_t>(slot)] = value;
  if (!HasContext() || static_cast<int32_t>(key) >= kFirstGamepadKey) return;
  ImGuiIO& io = ImGui::GetIO();
  const auto index = static_cast<size_t>(slot);
  // A new press cancels a release still waiting from an earlier one; otherwise ApplyOverlayInput
  // would later lift a key that is held again.
  if (down) {
    input.key_unseen[index] = true;
    input.key_release_pending[index] = false;
    io.KeysDown[slot] = true;
  } else if (input.key_unseen[index]) {
    input.key_release_pending[index] = true;
  } else {
    io.KeysDown[slot] = false;
  }
  // Modifiers are recomputed from the recorded event state, not from KeysDown, so a postponed
  // release doesn't hold them. Letting go of left Ctrl while right Ctrl is down keeps KeyCtrl set.
  const auto held = [&](K a, K b) { return input.down[Slot(a)] || input.down[Slot(b)]; };
  io.KeyCtrl = held(K::LeftCtrl, K::RightCtrl);
  io.KeyShift = held(K::LeftShift, K::RightShift);
  io.KeyAlt = held(K::LeftAlt, K::RightAlt);
  io.KeySuper = held(K::LeftSuper, K::RightSuper);
}

// Follows the same press and release scheme as SendOverlayKey. The range check also guards the
// three-element arrays.
void SendOverlayButton(int32_t button, bool down) {
  if (button < 0 || button > 2 || !HasContext()) return;
  OverlayInput& input = Input();
  ImGuiIO& io = ImGui::GetIO();
  const auto b = static_cast<size_t>(button);
  if (down) {
    input.button_unseen[b] = true;
    input.button_release_pending[b] = false;
    io.MouseDown[b] = true;
  } else if (input.button_unseen[b]) {
    input.button_release_pending[b] = true;
  } else {
    io.MouseDown[b] = false;
  }
}

// Must run once before each overlay frame: a second call in between would count as a frame and
// could drop a press before Dear ImGui reads it.
void ApplyOverlayInput() {
  if (!HasContext()) return;
  ImGuiIO& io = ImGui::GetIO();
  OverlayInput& state = Input();
  for (size_t b = 0; b < state.button_unseen.size(); ++b) {
    // The release test has to come before the unseen flag is cleared. For a press and release
    // between two frames, the first call finds unseen set, keeps the button down and clears the
    // flag; the second call applies the release. The button is thus down for exactly one frame.
    // The key loop below works the same way.
    if (state.button_release_pending[b] && !state.button_unseen[b]) {
      io.MouseDown[b] = false;
      state.button_release_pending[b] = false;
    }
    state.button_unseen[b] = false;
  }
  for (size_t k = 0; k < state.key_unseen.size(); ++k) {
    if (state.key_release_pending[k] && !state.key_unseen[k]) {
      io.KeysDown[k] = false;
      state.key_release_pending[k] = false;
    }
    state.key_unseen[k] = false;
  }
  // Written each frame, so a newly created context, whose map starts out with no keys assigned,
  // gets its navigation keys without a separate setup step.
  for (const NavRow& row : kNavKeys) io.KeyMap[row.entry] = Slot(row.key);
  const OverlayInput& input = Input();
  // Dear ImGui zeroes NavInputs at the end of a frame, so a button or stick that is merely held,
  // and sends no new event, has to be written again from the stored values.
  for (const PadNavRow& row : kPadNav) io.NavInputs[row.nav_input] = input.value[Slot(row.key)];
}

void RegisterImGUIEventHandlers() {
  OverlayInput& input = Input();
  // The handler list doubles as the registered flag, so a repeated call adds nothing.
  if (!input.handlers.empty()) return;
  PlatformEventSignals& s = GetPlatformEvents();
  Register(s.window_resize, [](WindowResizeEvent& e) {
    ImGui::GetIO().DisplaySize = ImVec2(static_cast<float>(e.width), static_cast<float>(e.height));
  });
  Register(s.key_down, [](KeyboardEvent& e) { SendOverlayKey(KeyMap(e.key), true, 1.0f); });
  Register(s.key_up, [](KeyboardEvent& e) { SendOverlayKey(KeyMap(e.key), false, 0.0f); });
  // Typed characters take their own path: the key slots carry navigation and shortcuts, while text
  // fields read this queue.
  Register(s.text_input, [](TextInputEvent& e) { ImGui::GetIO().AddInputCharactersUTF8(e.text.c_str()); });
  const auto button = [](MouseButtonEvent& e, bool down) {
    // Platform buttons count from 1 and Dear ImGui's from 0, so 3 becomes 2, the middle button.
    // Other numbers are ignored.
    if (e.button >= 1 && e.button <= 3) SendOverlayButton(e.button - 1, down);
  };
  Register(s.mouse_button_down, [button](MouseButtonEvent& e) { button(e, true); });
  Register(s.mouse_button_up, [button](MouseButtonEvent& e) { button(e, false); });
  Register(s.mouse_motion, [](MouseMotionEvent& e) {
    const ImDrawData* data = ImGui::GetDrawData();
    // Draw data is null until a frame has been rendered, in which case the scale is taken as 1.
    // Otherwise the position is divided by the framebuffer scale: x 300 at scale 2 becomes 150.
    const ImVec2 scale = data != nullptr ? data->FramebufferScale : ImVec2(1, 1);
    ImGui::GetIO().MousePos = ImVec2(static_cast<float>(e.x) / scale.x, static_cast<float>(e.y) / scale.y);
  });
  Register(s.mouse_wheel, [](MouseWheelEvent& e) {
    // Added rather than assigned, so several wheel events before one frame sum up; Dear ImGui
    // resets both totals when the frame ends.
    ImGui::GetIO().MouseWheelH += e.x;
    ImGui::GetIO().MouseWheel += e.y;
  });
  Register(s.touch_down, [](TouchEvent&) {});
  Register(s.touch_up, [](TouchEvent&) {});
  Register(s.touch_motion, [](TouchMotionEvent&) {});
  Register(s.gamepad_connect, [](GamepadConnectEvent&) {
    // The flag tells Dear ImGui that a gamepad is present. It is changed here only while the
    // overlay's gamepad setting is on.
    if (GetDebugOverlaySettings().gamepad_enable) ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_HasGamepad;
  });
  Register(s.gamepad_disconnect, [](GamepadDisconnectEvent&) {
    if (GetDebugOverlaySettings().gamepad_enable) ImGui::GetIO().BackendFlags &= ~ImGuiBackendFlags_HasGamepad;
  });
  Register(s.gamepad_button_down, [](GamepadButtonEvent& e) {
    // Trigger buttons map to None, which SendOverlayKey drops; L2 and R2 are set by the axis
    // handler alone, so a button event can't overwrite their analog value.
    if (GamepadFilter(e.pad)) SendOverlayKey(PadMap(e.button), true, 1.0f);
  });
  Register(s.gamepad_button_up, [](GamepadButtonEvent& e) {
    if (GamepadFilter(e.pad)) SendOverlayKey(PadMap(e.button), false, 0.0f);
  });
  Register(s.gamepad_axis_motion, [](GamepadAxisMotionEvent& e) {
    if (GamepadFilter(e.pad)) OnAxis(e.pad, e.axis, e.value);
  });
  // The step's mouse events skip the instances while the pointer is over the overlay. A hidden overlay keeps
  // its last answer in Dear ImGui, so it is asked only while shown.
  input.handlers.push_back(std::make_shared<InputCaptureNode>(InputCapture::InstanceMouseEvents, [] {
    // The context test must stay first, as GetIO can't be called without one.
    return HasContext() && GetDebugOverlaySettings().visible && ImGui::GetIO().WantCaptureMouse;
  }));
}

}  // namespace zt
