// The game's one window, the displays, and the message box: what the runtime asks of the desktop.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zt::platform {

// What the window is made with. It always starts hidden.
struct WindowDescription {
  int32_t width = 0;
  int32_t height = 0;
  std::string caption;
  bool fullscreen = false;
  bool borderless = false;
  bool stay_on_top = false;
  bool sizeable = false;
  // Made by the video system's off-screen driver: no display server is needed, nothing is shown.
  bool offscreen = false;
};

struct WindowPoint {
  int32_t x = 0;
  int32_t y = 0;
};
struct WindowSize {
  int32_t width = 0;
  int32_t height = 0;
};
struct WindowRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};
struct DisplayDPI {
  float horizontal = 96.0f;
  float vertical = 96.0f;
};

// What a graphics surface needs to present into the window: the X11 connection and window, or the
// Wayland display and surface. Empty when the video driver has no native window (dummy, offscreen).
struct PlatformWindowSourceX11 {
  void* display = nullptr;  // Display*
  uint64_t window = 0;      // Window (XID)
};
struct PlatformWindowSourceWayland {
  void* display = nullptr;  // wl_display*
  void* surface = nullptr;  // wl_surface*
};
using PlatformWindowSource = std::variant<std::monostate, PlatformWindowSourceX11, PlatformWindowSourceWayland>;

// Window happenings as the frame sees them. Kinds 8 and 9 are unused; 10 to 12 are never produced by the
// window itself.
enum WindowEventKind : int32_t {
  kWindowEventNone = 0,
  kWindowEventClose = 1,
  kWindowEventFocusGained = 2,
  kWindowEventFocusLost = 3,
  kWindowEventResized = 4,  // data: width, height
  kWindowEventMoved = 5,    // data: x, y
  kWindowEventMinimized = 6,
  kWindowEventRestored = 7,
  kWindowEventPause = 10,
  kWindowEventResume = 11,
  kWindowEventKind12 = 12,
};

struct PlatformWindowEvent {
  int32_t kind = kWindowEventNone;
  int32_t data1 = 0;
  int32_t data2 = 0;
};

// Eight numbers per monitor. The usable rectangle is the work area (edges exclusive) less the frame a
// decorated window needs around its client area, so usable right - usable left is the widest client area
// a framed window can have there.
struct MonitorRects {
  int32_t usable_left = 0;
  int32_t usable_top = 0;
  int32_t usable_right = 0;
  int32_t usable_bottom = 0;
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const MonitorRects&) const = default;
};

class PlatformWindow {
 public:
  virtual ~PlatformWindow() = default;

  // Visibility, focus and full screen.
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual bool IsFullscreen() const = 0;
  // Entering keeps the windowed rectangle; leaving restores it, or centres the window when none was kept.
  virtual void SetFullscreen(bool on, bool desktop) = 0;
  virtual bool IsHidden() const = 0;
  virtual bool HasFocus() const = 0;  // input or mouse focus

  // Caption, position and size.
  virtual std::string GetCaption() const = 0;
  virtual void SetCaption(const std::string& caption) = 0;
  virtual WindowPoint GetPosition() const = 0;
  virtual void SetPosition(int32_t x, int32_t y) = 0;
  virtual WindowRect GetRect() const = 0;
  virtual WindowSize GetSize() const = 0;
  virtual void SetSize(int32_t width, int32_t height) = 0;
  // Each side clamped to 1..65535 (0 becomes 1).
  virtual void SetMinimumSize(uint32_t width, uint32_t height) = 0;
  // Each side clamped to 1..65535, with 0 meaning no limit (65535).
  virtual void SetMaximumSize(uint32_t width, uint32_t height) = 0;
  virtual void Centre() = 0;
  // The window manager's frame around the client area: on unless the window is borderless.
  virtual bool IsBordered() const = 0;
  virtual void SetBordered(bool bordered) = 0;

  // What a graphics surface is made from.
  virtual PlatformWindowSource GetNativeSource() const = 0;
  // The window's display: refresh rate (60 when unknown) and dots per inch (96 when unknown).
  virtual int32_t GetRefreshRate() const = 0;
  virtual DisplayDPI GetDPI() const = 0;

  // Events: a pending quit request (left queued) reads as a close, else one window event is taken from
  // the queue; kind 0 when there is none or it is of no kind above.
  virtual PlatformWindowEvent PollEvent() = 0;
  // Takes the next queued window event whatever the quit state; false when the queue holds none. Lets a
  // frame drain every window event while a quit request stays queued for the input pump.
  virtual bool NextWindowEvent(PlatformWindowEvent* event) = 0;

  virtual void Maximize() = 0;
  virtual void Minimize() = 0;
  virtual void Restore() = 0;
  // Accepts a text and has no effect on this platform.
  virtual void NoteText(std::string_view text) = 0;
  // Moves the pointer inside the window when the window has focus; false (and no move) otherwise.
  virtual bool WarpMouse(int32_t x, int32_t y) = 0;
};

// Starts the video subsystem when needed and makes the hidden window. Throws std::runtime_error with the
// reason when the desktop refuses the window.
std::unique_ptr<PlatformWindow> CreatePlatformWindow(const WindowDescription& description);

// The monitors in the desktop's order; empty when the video subsystem is not running. Given a window, the
// usable rectangles are less that window's frame.
std::vector<MonitorRects> EnumerateDisplays();
std::vector<MonitorRects> EnumerateDisplays(const PlatformWindow& framed);
// A display by its index: its current refresh rate (60 when unknown) and dots per inch (96 when unknown),
// also when the video subsystem is not running.
int32_t GetDisplayRefreshRate(int32_t display);
DisplayDPI GetDisplayDPI(int32_t display);
// The monitor that holds most of the window; eight zeros when it cannot be read.
MonitorRects GetWindowMonitorRects(const PlatformWindow& window);

// Takes every event off the platform's event queue, handing each one (the native event) to the sink in
// queue order. What the input layer's pump does when no input layer is running.
void DrainEventQueue(void (*sink)(const void* native_event));

// A run without a window still ends cleanly on SIGINT and SIGTERM: WatchQuitSignals starts the platform's
// event system, which turns those signals into a quit request, and TakeQuitRequest consumes one if it came.
// False from WatchQuitSignals when the event system cannot start; the signals then end the process as before.
bool WatchQuitSignals();
bool TakeQuitRequest();

// Whether NumLock is on, as the keyboard state last read from the platform's event queue has it.
bool IsNumLockOn();

// Captures the mouse (the focused window keeps receiving its events outside its bounds) or releases it.
// False when the desktop refuses: no video system, no focused window, or no capture on this driver.
bool CaptureMouse(bool enable);

// A modal message with an OK button, on top of everything. Without a display to show it on, the caption
// and text go to standard error instead.
void ShowMessageBox(const std::string& caption, const std::string& text);

}  // namespace zt::platform
