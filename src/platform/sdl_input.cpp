// The input side over SDL2: events read into InputEvent records, SDL's keys turned into virtual-key codes,
// the pointer, cursors, game controllers and Num Lock.
#include <SDL2/SDL.h>

#include <cstring>

#include "platform/input_backend.h"
#include "platform/platform_window_sdl2.h"

namespace zt::platform {
namespace {

// Turns SDL's input into the engine's own records and requests. PollEvent has SDL write its event
// into the record's native_event, then ReadEvent decodes it into plain fields, with KeyOf
// supplying virtual-key codes. The raw bytes stay in the record because ReleaseEvent and PushBack
// work from them, hence this size check. Synthesised keys take the same queue: PushSynthesisedKey
// posts a user event that ReadEvent recognises later. The backend object has no fields; the state
// lives in SDL.
static_assert(sizeof(SDL_Event) <= sizeof(InputEvent::native_event));
// Axis and button numbers are copied from SDL unconverted, and cursors are cast straight to SDL's
// enum, so the values must agree. Checking late members catches an insertion or removal that
// shifts them.
static_assert(static_cast<int>(ControllerAxis::TriggerRight) == SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
static_assert(static_cast<int>(ControllerButton::DpadRight) == SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
static_assert(static_cast<int>(SystemCursor::Hand) == SDL_SYSTEM_CURSOR_HAND &&
              static_cast<int>(SystemCursor::SizeNS) == SDL_SYSTEM_CURSOR_SIZENS);

// Synthesised keys travel as user events whose first data word names the direction.
constexpr char kSynthesisedDown = 'd';
// The addresses of these two constants are the markers, not their letters: ReadEvent compares
// pointers, so another user event cannot match by holding the same character.
constexpr char kSynthesisedUp = 'u';

// Pairs a physical key with its virtual-key code. Positions may share a code, as both Shift keys
// give 16 and both Enter keys 13, while left and right Ctrl stay apart as 162 and 163.
struct ScancodeKey {
  SDL_Scancode scancode;
  int32_t key;
};

// Keys named by their position; letters and digits go by the layout's symbol first (KeyOf).
constexpr ScancodeKey kScancodeKeys[] = {
    {SDL_SCANCODE_BACKSPACE, 8},     {SDL_SCANCODE_TAB, 9},           {SDL_SCANCODE_RETURN, 13},
    {SDL_SCANCODE_KP_ENTER, 13},     {SDL_SCANCODE_LSHIFT, 16},       {SDL_SCANCODE_RSHIFT, 16},
    {SDL_SCANCODE_PAUSE, 19},        {SDL_SCANCODE_CAPSLOCK, 20},     {SDL_SCANCODE_ESCAPE, 27},
    {SDL_SCANCODE_SPACE, 32},        {SDL_SCANCODE_PAGEUP, 33},       {SDL_SCANCODE_PAGEDOWN, 34},
    {SDL_SCANCODE_END, 35},          {SDL_SCANCODE_HOME, 36},         {SDL_SCANCODE_LEFT, 37},
    {SDL_SCANCODE_UP, 38},           {SDL_SCANCODE_RIGHT, 39},        {SDL_SCANCODE_DOWN, 40},
    {SDL_SCANCODE_PRINTSCREEN, 44},  {SDL_SCANCODE_INSERT, 45},       {SDL_SCANCODE_DELETE, 46},
    {SDL_SCANCODE_LGUI, 91},         {SDL_SCANCODE_RGUI, 92},         {SDL_SCANCODE_APPLICATION, 93},
    {SDL_SCANCODE_KP_MULTIPLY, 106}, {SDL_SCANCODE_KP_PLUS, 107},     {SDL_SCANCODE_KP_MINUS, 109},
    {SDL_SCANCODE_KP_DIVIDE, 111},   {SDL_SCANCODE_NUMLOCKCLEAR, 144}, {SDL_SCANCODE_SCROLLLOCK, 145},
    {SDL_SCANCODE_LCTRL, 162},       {SDL_SCANCODE_RCTRL, 163},       {SDL_SCANCODE_LALT, 164},
    {SDL_SCANCODE_RALT, 165},        {SDL_SCANCODE_SEMICOLON, 186},   {SDL_SCANCODE_EQUALS, 187},
    {SDL_SCANCODE_COMMA, 188},       {SDL_SCANCODE_MINUS, 189},       {SDL_SCANCODE_PERIOD, 190},
    {SDL_SCANCODE_SLASH, 191},       {SDL_SCANCODE_GRAVE, 192},       {SDL_SCANCODE_LEFTBRACKET, 219},
    {SDL_SCANCODE_BACKSLASH, 220},   {SDL_SCANCODE_RIGHTBRACKET, 221}, {SDL_SCANCODE_APOSTROPHE, 222},
};

// The keypad's digits and point: with Num Lock the numbers 96-105 and the decimal 110, without it the
// navigation keys printed under them (5 is Clear).
struct KeypadKey {
  SDL_Scancode scancode;
  int32_t with_num_lock;
  int32_t without;
};
constexpr KeypadKey kKeypadKeys[] = {
    {SDL_SCANCODE_KP_0, 96, 45},  {SDL_SCANCODE_KP_1, 97, 35},      {SDL_SCANCODE_KP_2, 98, 40},
    {SDL_SCANCODE_KP_3, 99, 34},  {SDL_SCANCODE_KP_4, 100, 37},     {SDL_SCANCODE_KP_5, 101, 12},
    {SDL_SCANCODE_KP_6, 102, 39}, {SDL_SCANCODE_KP_7, 103, 36},     {SDL_SCANCODE_KP_8, 104, 38},
    {SDL_SCANCODE_KP_9, 105, 33}, {SDL_SCANCODE_KP_PERIOD, 110, 46},
};

// The virtual-key code of a key; 0 when it has none.
int32_t KeyOf(const SDL_Keysym& keysym) {
  // The layout's symbol is tried before the position so that letters follow what is printed on the
  // key: on a French layout the key at the US Q position has the symbol 'a' and gives 65, not 81.
  const SDL_Keycode symbol = keysym.sym;
  if (symbol >= SDLK_a && symbol <= SDLK_z) return 'A' + (symbol - SDLK_a);
  // SDL's digit symbols are the ASCII codes 48 to 57, which are also the virtual-key codes, so no
  // conversion is needed.
  if (symbol >= SDLK_0 && symbol <= SDLK_9) return static_cast<int32_t>(symbol);
  const SDL_Scancode scancode = keysym.scancode;
  // SDL numbers F1-F12 and F13-F24 in two separate runs, while the virtual-key codes are
  // continuous from 112 to 135. F5 gives 112 + 4 = 116 and F13 gives 124.
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) return 112 + (scancode - SDL_SCANCODE_F1);
  if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24) return 124 + (scancode - SDL_SCANCODE_F13);
  for (const KeypadKey& keypad : kKeypadKeys) {
    // Num Lock is read from the modifiers stored with the event, not from the present state.
    // Keypad 7 gives 103 with it and 36 (Home) without.
    if (keypad.scancode == scancode) return (keysym.mod & KMOD_NUM) != 0 ? keypad.with_num_lock : keypad.without;
  }
  for (const ScancodeKey& entry : kScancodeKeys) {
    if (entry.scancode == scancode) return entry.key;
  }
  // A letter or digit key whose layout symbol is no ASCII letter or digit still has its position.
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return 'A' + (scancode - SDL_SCANCODE_A);
  // On a French layout the unshifted 1 key has the symbol '&', misses the digit test above and
  // gets '1' here. SDL places 0 after 9 in its scancodes, so 0 needs its own test.
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) return '1' + (scancode - SDL_SCANCODE_1);
  if (scancode == SDL_SCANCODE_0) return '0';
  return 0;
}

// Sets the kind and only the fields that kind uses; the others keep whatever the record held
// before. A caller must therefore look at the kind first and read no field that its case here does
// not set.
void ReadEvent(const SDL_Event& e, InputEvent* event) {
  using Kind = InputEventKind;
  event->type = e.type;
  switch (e.type) {
    case SDL_QUIT:
    case SDL_WINDOWEVENT:
      // Both share one kind and nothing more is decoded; event->type and the raw event tell them
      // apart.
      event->kind = Kind::WindowOrQuit;
      return;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      event->kind = e.type == SDL_KEYDOWN ? Kind::KeyDown : Kind::KeyUp;
      event->window_id = e.key.windowID;
      event->key = KeyOf(e.key.keysym);
      return;
    case SDL_KEYMAPCHANGED:
    case SDL_JOYAXISMOTION:
    case SDL_JOYBALLMOTION:
    case SDL_JOYHATMOTION:
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
      // A game controller raises raw joystick events beside its controller events. Marking these
      // Ignored keeps the same movement from counting twice, and keeps them distinct from Unknown.
      event->kind = Kind::Ignored;
      return;
    case SDL_TEXTEDITING:
      event->kind = Kind::TextEditing;
      // The text points into the event's own storage, so it lasts only as long as the raw event in
      // the record is left alone.
      event->text = e.edit.text;
      event->start = e.edit.start;
      event->length = e.edit.length;
      return;
    case SDL_TEXTEDITING_EXT:
      event->kind = Kind::TextEditing;
      // Here the text is a separate heap block allocated by SDL, which ReleaseEvent has to free.
      event->text = e.editExt.text;
      event->start = e.editExt.start;
      event->length = e.editExt.length;
      return;
    case SDL_TEXTINPUT:
      event->kind = Kind::TextInput;
      event->text = e.text.text;
      return;
    case SDL_MOUSEMOTION:
      event->kind = Kind::MouseMotion;
      event->window_id = e.motion.windowID;
      event->x = e.motion.x;
      event->y = e.motion.y;
      event->dx = e.motion.xrel;
      event->dy = e.motion.yrel;
      return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      event->kind = e.type == SDL_MOUSEBUTTONDOWN ? Kind::MouseButtonDown : Kind::MouseButtonUp;
      event->window_id = e.button.windowID;
      event->button = e.button.button;
      event->clicks = e.button.clicks;
      event->x = e.button.x;
      event->y = e.button.y;
      return;
    case SDL_MOUSEWHEEL:
      event->kind = Kind::MouseWheel;
      // For the wheel, x and y are scroll amounts, not a pointer position.
      event->x = e.wheel.x;
      event->y = e.wheel.y;
      return;
    case SDL_CONTROLLERAXISMOTION:
      event->kind = Kind::ControllerAxis;
      event->which = e.caxis.which;
      // The axis number travels in the button field, and the position in value, from -32768 to
      // 32767.
      event->button = e.caxis.axis;
      event->value = e.caxis.value;
      return;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      event->kind = e.cbutton.state == SDL_PRESSED ? Kind::ControllerButtonDown : Kind::ControllerButtonUp;
      event->which = e.cbutton.which;
      event->button = e.cbutton.button;
      return;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
      event->kind = e.type == SDL_CONTROLLERDEVICEADDED ? Kind::ControllerAdded : Kind::ControllerRemoved;
      // SDL gives a device index for an added controller, which is what OpenController takes, but
      // an instance id for a removed one, to be matched with ControllerInfo's instance_id.
      event->which = e.cdevice.which;
      return;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
      event->kind = e.type == SDL_FINGERDOWN ? Kind::FingerDown
                    : e.type == SDL_FINGERUP ? Kind::FingerUp
                                             : Kind::FingerMotion;
      event->window_id = e.tfinger.windowID;
      event->finger = e.tfinger.fingerId;
      // Finger positions and movements are fractions of the window, not pixels: 0.5 across a
      // window 800 wide is 400. WindowSizeOf supplies the size for window_id.
      event->fx = e.tfinger.x;
      event->fy = e.tfinger.y;
      event->fdx = e.tfinger.dx;
      event->fdy = e.tfinger.dy;
      return;
    case SDL_AUDIODEVICEADDED:
    case SDL_AUDIODEVICEREMOVED:
      event->kind = e.type == SDL_AUDIODEVICEADDED ? Kind::AudioDeviceAdded : Kind::AudioDeviceRemoved;
      event->which = static_cast<int32_t>(e.adevice.which);
      event->capture = e.adevice.iscapture != 0;
      return;
    case SDL_USEREVENT:
      if (e.user.data1 == &kSynthesisedDown || e.user.data1 == &kSynthesisedUp) {
        event->kind = e.user.data1 == &kSynthesisedDown ? Kind::SynthesisedKeyDown : Kind::SynthesisedKeyUp;
        // The code is already a virtual key, stored by PushSynthesisedKey, so it does not pass
        // through KeyOf.
        event->key = e.user.code;
        return;
      }
      event->kind = Kind::Unknown;
      return;
    default:
      event->kind = Kind::Unknown;
      return;
  }
}

// Forwards each request to SDL. Cursors, controllers and haptic devices are handed out as untyped
// pointers that the caller owns and must return through FreeCursor, CloseController and
// CloseHaptic.
class SdlInputBackend final : public InputBackend {
 public:
  void SetHint(const char* name, const char* value) override { SDL_SetHint(name, value); }
  bool InitEvents() override { return SDL_InitSubSystem(SDL_INIT_EVENTS) == 0; }
  bool InitControllers() override { return SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) == 0; }
  bool InitHaptics() override { return SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0; }
  std::string LastError() override { return SDL_GetError(); }

  PointerPosition MouseState() override {
    PointerPosition p;
    SDL_GetMouseState(&p.x, &p.y);
    return p;
  }
  PointerPosition GlobalMouseState() override {
    PointerPosition p;
    SDL_GetGlobalMouseState(&p.x, &p.y);
    return p;
  }
  PointerPosition RelativeMouseState() override {
    PointerPosition p;
    // SDL reports the movement since the previous call and then resets it, so two readers would
    // each see only part of the motion.
    SDL_GetRelativeMouseState(&p.x, &p.y);
    return p;
  }

  bool PollEvent(InputEvent* event) override {
    // SDL writes directly into the record, which keeps the text pointers set by ReadEvent valid
    // after this method returns.
    SDL_Event* e = reinterpret_cast<SDL_Event*>(event->native_event);
    if (SDL_PollEvent(e) != 1) return false;
    ReadEvent(*e, event);
    return true;
  }
  void ReleaseEvent(InputEvent& event) override {
    const SDL_Event* e = reinterpret_cast<const SDL_Event*>(event.native_event);
    // Only extended text events own a heap block; other texts lie inside the event and must not be
    // freed.
    if (e->type == SDL_TEXTEDITING_EXT && e->editExt.text != nullptr) SDL_free(e->editExt.text);
    event.text = nullptr;
  }
  void PushBack(const InputEvent& event) override {
    SDL_Event copy;
    // The copy is shallow. A pushed-back extended text event shares its heap text with this
    // record, so releasing the record as well would leave the queued event with a freed pointer.
    std::memcpy(&copy, event.native_event, sizeof copy);
    SDL_PushEvent(&copy);
  }

  void SetRelativeMouseMode(bool on) override { SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE); }
  void ForceRelativeModeWarp() override {
    // Override priority makes this win over an environment variable of the same name, to which a
    // plain SDL_SetHint gives way.
    SDL_SetHintWithPriority(SDL_HINT_MOUSE_RELATIVE_MODE_WARP, "1", SDL_HINT_OVERRIDE);
  }

  void ShowCursor(bool show) override { SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); }
  void* CreateSystemCursor(SystemCursor cursor) override {
    return SDL_CreateSystemCursor(static_cast<SDL_SystemCursor>(cursor));
  }
  void FreeCursor(void* cursor) override { SDL_FreeCursor(static_cast<SDL_Cursor*>(cursor)); }
  void SetCursor(void* cursor) override { SDL_SetCursor(static_cast<SDL_Cursor*>(cursor)); }

  bool WindowSizeOf(uint32_t window_id, WindowSize* size) override {
    SDL_Window* window = SDL_GetWindowFromID(window_id);
    // An id whose window is gone gives false and leaves the size untouched.
    if (window == nullptr) return false;
    SDL_GetWindowSize(window, &size->width, &size->height);
    return true;
  }

  bool OpenController(int32_t device_index, ControllerInfo* info) override {
    SDL_GameController* controller = SDL_GameControllerOpen(device_index);
    if (controller == nullptr) return false;
    SDL_Joystick* joystick = SDL_GameControllerGetJoystick(controller);
    info->controller = controller;
    // The device index serves only to open the controller; its later input events carry this
    // instance id.
    info->instance_id = SDL_JoystickInstanceID(joystick);
    info->buttons = SDL_JoystickNumButtons(joystick);
    info->axes = SDL_JoystickNumAxes(joystick);
    info->hats = SDL_JoystickNumHats(joystick);
    // A haptic device is kept only when it rumbles.
    info->haptic = nullptr;
    // SDL answers 1 for yes, 0 for no and -1 for an error, so an error counts as no haptics.
    if (SDL_JoystickIsHaptic(joystick) == 1) {
      SDL_Haptic* haptic = SDL_HapticOpenFromJoystick(joystick);
      // SDL requires rumble to be initialised before it is played, so a device that fails at that
      // step is closed too.
      if (haptic != nullptr && SDL_HapticRumbleSupported(haptic) == SDL_TRUE && SDL_HapticRumbleInit(haptic) == 0) {
        info->haptic = haptic;
      } else if (haptic != nullptr) {
        SDL_HapticClose(haptic);
      }
    }
    info->mapping = ControllerMapping(controller);
    const SDL_JoystickGUID guid = SDL_JoystickGetGUID(joystick);
    static_assert(sizeof guid.data == sizeof info->guid);
    std::memcpy(info->guid.data(), guid.data, sizeof guid.data);
    return true;
  }
  void CloseController(void* controller) override {
    SDL_GameControllerClose(static_cast<SDL_GameController*>(controller));
  }
  void CloseHaptic(void* haptic) override {
    // OpenController leaves the haptic pointer null for a controller without usable rumble, so
    // null is an ordinary value here.
    if (haptic != nullptr) SDL_HapticClose(static_cast<SDL_Haptic*>(haptic));
  }
  std::string ControllerName(void* controller) override {
    const char* name = SDL_JoystickName(SDL_GameControllerGetJoystick(static_cast<SDL_GameController*>(controller)));
    return name != nullptr ? name : "";
  }
  std::string ControllerMapping(void* controller) override {
    char* mapping = SDL_GameControllerMapping(static_cast<SDL_GameController*>(controller));
    if (mapping == nullptr) return {};
    std::string text = mapping;
    // SDL allocates the mapping for the caller, so it is copied into the string first and then
    // freed.
    SDL_free(mapping);
    return text;
  }
  std::string GuidString(const std::array<uint8_t, 16>& guid) override {
    SDL_JoystickGUID sdl_guid;
    std::memcpy(sdl_guid.data, guid.data(), sizeof sdl_guid.data);
    // Sixteen bytes at two hex digits each make 32 characters, plus the terminator.
    char text[33] = {};
    SDL_JoystickGetGUIDString(sdl_guid, text, sizeof text);
    return text;
  }
  bool AddControllerMapping(const std::string& mapping) override {
    // SDL returns 1 for a new mapping and 0 for an updated one; both count as success.
    return SDL_GameControllerAddMapping(mapping.c_str()) != -1;
  }
  bool Rumble(void* controller, uint16_t low, uint16_t high, uint32_t duration_ms) override {
    SDL_Joystick* joystick = SDL_GameControllerGetJoystick(static_cast<SDL_GameController*>(controller));
    // This drives the joystick's own rumble and does not use the haptic device from
    // OpenController. A new call replaces the running effect, and zero for both strengths stops
    // it.
    return SDL_JoystickRumble(joystick, low, high, duration_ms) != -1;
  }

  std::string ClipboardText() override {
    char* text = SDL_GetClipboardText();
    if (text == nullptr) return {};
    std::string copy = text;
    SDL_free(text);
    return copy;
  }
  bool HasClipboardText() override { return SDL_HasClipboardText() == SDL_TRUE; }
  void SetClipboardText(const std::string& text) override { SDL_SetClipboardText(text.c_str()); }
  void WarpMouseGlobal(int32_t x, int32_t y) override { SDL_WarpMouseGlobal(x, y); }

  bool NumLock() override { return (SDL_GetModState() & KMOD_NUM) != 0; }
  void SetNumLock(bool on) override {
    const int mod = SDL_GetModState();
    // Only the Num Lock bit changes; Shift, Ctrl and the rest keep their state. This sets SDL's
    // own modifier state and does not switch the keyboard's lock.
    SDL_SetModState(static_cast<SDL_Keymod>(on ? (mod | KMOD_NUM) : (mod & ~KMOD_NUM)));
  }
  bool PushSynthesisedKey(int32_t key, bool down) override {
    SDL_Event e{};
    e.type = SDL_USEREVENT;
    e.user.code = key;
    e.user.data1 = const_cast<char*>(down ? &kSynthesisedDown : &kSynthesisedUp);
    // SDL returns 0 when an event filter drops the event and a negative value on failure; both
    // come back as false.
    return SDL_PushEvent(&e) == 1;
  }
};

}  // namespace

std::unique_ptr<InputBackend> MakeSdlInputBackend() { return std::make_unique<SdlInputBackend>(); }

uint32_t WindowIdOf(const PlatformWindow& window) {
  const auto* sdl = dynamic_cast<const PlatformWindow_SDL2*>(&window);
  // A window of another kind gives 0, which SDL never uses as a window id.
  return sdl == nullptr ? 0 : SDL_GetWindowID(sdl->sdl_window());
}

}  // namespace zt::platform
