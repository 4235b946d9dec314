// The game window over SDL2: creation, the window operations, window events, displays and the message box.
#include "platform/platform_window_sdl2.h"

#include <SDL2/SDL_syswm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "platform/dialogs.h"

namespace zt::platform {
namespace {

// Shared ceiling for SetMinimumSize and SetMaximumSize. It fits easily in an int, so the casts
// there cannot turn a huge unsigned side negative.
constexpr uint32_t kLargestSide = 65535;

// Kinds not listed, such as SDL_WINDOWEVENT_EXPOSED, become kWindowEventNone. NextWindowEvent has
// already taken such an event off the queue by then, so it is consumed rather than kept for later.
WindowEventKind KindOfWindowEvent(uint8_t sdl_event) {
  switch (sdl_event) {
    case SDL_WINDOWEVENT_CLOSE: return kWindowEventClose;
    case SDL_WINDOWEVENT_FOCUS_GAINED: return kWindowEventFocusGained;
    case SDL_WINDOWEVENT_FOCUS_LOST: return kWindowEventFocusLost;
    case SDL_WINDOWEVENT_RESIZED: return kWindowEventResized;
    case SDL_WINDOWEVENT_MOVED: return kWindowEventMoved;
    case SDL_WINDOWEVENT_MINIMIZED: return kWindowEventMinimized;
    case SDL_WINDOWEVENT_RESTORED: return kWindowEventRestored;
    default: return kWindowEventNone;
  }
}

// The frame a decorated window has around its client area; zero without a window manager to draw one.
SDL_Rect FrameOf(SDL_Window* window) {
  int top = 0, left = 0, bottom = 0, right = 0;
  // SDL answers 0 for success. A null window is a valid request here: it is how ReadMonitors asks
  // for work areas with no frame taken off.
  if (window == nullptr || SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) return {};
  // The rectangle carries thicknesses, not a position: x and y are the left and top edges, w and h
  // the sums of opposite edges. Edges of 4 left, 4 right, 30 top and 4 bottom give {4, 30, 8, 34}.
  return SDL_Rect{left, top, left + right, top + bottom};
}

bool ReadMonitor(int display, SDL_Window* window, MonitorRects* rects) {
  SDL_Rect bounds, work;
  if (SDL_GetDisplayBounds(display, &bounds) != 0) return false;
  // Without a work area the whole monitor counts as usable, so only a failed bounds query makes
  // the monitor unreadable.
  if (SDL_GetDisplayUsableBounds(display, &work) != 0) work = bounds;
  // Only the frame's sums are used, and they come off the right and bottom edges; left and top
  // stay those of the work area. A 1920x1040 work area at 0,0 with frame sums 8 and 34 gives a
  // usable right of 1912 and bottom of 1006.
  const SDL_Rect frame = FrameOf(window);
  *rects = MonitorRects{work.x, work.y, work.x + work.w - frame.w, work.y + work.h - frame.h,
                        bounds.x, bounds.y, bounds.w, bounds.h};
  return true;
}

}  // namespace

// The object owns the SDL window it was constructed with. Only the window goes here; the video
// subsystem that CreatePlatformWindow may have started keeps running.
PlatformWindow_SDL2::~PlatformWindow_SDL2() {
  if (window_ != nullptr) SDL_DestroyWindow(window_);
}

void PlatformWindow_SDL2::Show() { SDL_ShowWindow(window_); }
void PlatformWindow_SDL2::Hide() { SDL_HideWindow(window_); }

bool PlatformWindow_SDL2::IsFullscreen() const { return (SDL_GetWindowFlags(window_) & kFullscreenFlags) != 0; }

void PlatformWindow_SDL2::SetFullscreen(bool on, bool desktop) {
  // The rectangle is saved only on the step from windowed to full screen. Switching between the
  // desktop and exclusive kinds must not overwrite it with the full-screen size, or leaving would
  // restore that size instead.
  if (on && !IsFullscreen()) {
    saved_ = GetRect();
    saved_valid_ = true;
  }
  if (desktop) {
    SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  } else {
    SDL_DisplayMode mode;
    // SDL uses the window's display mode for exclusive full screen only, so the mode is set to the
    // monitor's own width and height before the switch; refresh rate and pixel format stay as SDL
    // reported them.
    if (SDL_GetWindowDisplayMode(window_, &mode) == 0) {
      const MonitorRects monitor = GetWindowMonitorRects(*this);
      mode.w = monitor.width;
      mode.h = monitor.height;
      SDL_SetWindowDisplayMode(window_, &mode);
    }
    SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN : 0);
    if (!on) SDL_SetWindowBordered(window_, SDL_TRUE);
  }
  if (on) return;
  // The saved rectangle serves once. A window created full screen never had one, and a second call
  // with on false finds it already used; both are centred.
  if (saved_valid_) {
    SetSize(saved_.width, saved_.height);
    SetPosition(saved_.x, saved_.y);
    saved_valid_ = false;
  } else {
    Centre();
  }
}

bool PlatformWindow_SDL2::IsHidden() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN) == 0; }
bool PlatformWindow_SDL2::HasFocus() const { return (SDL_GetWindowFlags(window_) & kFocusFlags) != 0; }

std::string PlatformWindow_SDL2::GetCaption() const { return SDL_GetWindowTitle(window_); }
void PlatformWindow_SDL2::SetCaption(const std::string& caption) { SDL_SetWindowTitle(window_, caption.c_str()); }

WindowPoint PlatformWindow_SDL2::GetPosition() const {
  WindowPoint point;
  SDL_GetWindowPosition(window_, &point.x, &point.y);
  return point;
}

void PlatformWindow_SDL2::SetPosition(int32_t x, int32_t y) { SDL_SetWindowPosition(window_, x, y); }

WindowRect PlatformWindow_SDL2::GetRect() const {
  const WindowPoint position = GetPosition();
  const WindowSize size = GetSize();
  return WindowRect{position.x, position.y, size.width, size.height};
}

WindowSize PlatformWindow_SDL2::GetSize() const {
  WindowSize size;
  SDL_GetWindowSize(window_, &size.width, &size.height);
  return size;
}

void PlatformWindow_SDL2::SetSize(int32_t width, int32_t height) { SDL_SetWindowSize(window_, width, height); }

void PlatformWindow_SDL2::SetMinimumSize(uint32_t width, uint32_t height) {
  // SDL refuses a minimum side of zero, hence the lower bound of 1. 70000 becomes 65535.
  const auto clamp = [](uint32_t side) { return static_cast<int>(std::clamp(side, 1u, kLargestSide)); };
  SDL_SetWindowMinimumSize(window_, clamp(width), clamp(height));
}

void PlatformWindow_SDL2::SetMaximumSize(uint32_t width, uint32_t height) {
  const auto clamp = [](uint32_t side) {
    // Zero has to be tested separately because here it means no limit, the opposite end from the
    // minimum's reading: 0 and 70000 both give 65535, while 800 stays 800.
    return static_cast<int>(side == 0 || side > kLargestSide - 1 ? kLargestSide : side);
  };
  SDL_SetWindowMaximumSize(window_, clamp(width), clamp(height));
}

void PlatformWindow_SDL2::Centre() { SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED); }

bool PlatformWindow_SDL2::IsBordered() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_BORDERLESS) == 0; }
void PlatformWindow_SDL2::SetBordered(bool bordered) { SDL_SetWindowBordered(window_, bordered ? SDL_TRUE : SDL_FALSE); }

PlatformWindowSource PlatformWindow_SDL2::GetNativeSource() const {
  SDL_SysWMinfo info;
  // SDL reads the version in the structure to learn which layout the caller was compiled with, and
  // the query fails if it is not filled in first.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window_, &info)) return {};
  // Each case exists only when the SDL headers were configured with that driver. The handles
  // returned still belong to SDL and must not be used after the window is destroyed.
  switch (info.subsystem) {
#if defined(SDL_VIDEO_DRIVER_X11)
    case SDL_SYSWM_X11:
      return PlatformWindowSourceX11{info.info.x11.display, static_cast<uint64_t>(info.info.x11.window)};
#endif
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
    case SDL_SYSWM_WAYLAND:
      return PlatformWindowSourceWayland{info.info.wl.display, info.info.wl.surface};
#endif
    default:
      return {};
  }
}

// SDL gives a negative index when it cannot tell the display; GetDisplayRefreshRate and
// GetDisplayDPI both turn that into their defaults.
int32_t PlatformWindow_SDL2::GetRefreshRate() const { return GetDisplayRefreshRate(SDL_GetWindowDisplayIndex(window_)); }

DisplayDPI PlatformWindow_SDL2::GetDPI() const { return GetDisplayDPI(SDL_GetWindowDisplayIndex(window_)); }

int32_t GetDisplayRefreshRate(int32_t display) {
  SDL_DisplayMode mode;
  // The checks run in order, so SDL is asked about the display only while video is running. SDL
  // reports a rate of 0 for unspecified, which also ends as 60.
  if (display < 0 || SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0 ||
      mode.refresh_rate <= 0) {
    return 60;
  }
  return mode.refresh_rate;
}

DisplayDPI GetDisplayDPI(int32_t display) {
  DisplayDPI dpi;
  if (display < 0 || SDL_WasInit(SDL_INIT_VIDEO) == 0 ||
      SDL_GetDisplayDPI(display, nullptr, &dpi.horizontal, &dpi.vertical) != 0) {
    // A fresh value is returned instead of dpi, so the defaults hold even if the failed query had
    // written to one of the fields.
    return {};
  }
  return dpi;
}

// SDL counts subsystem starts, so this also succeeds when events are already running, and each
// call adds a reference.
bool WatchQuitSignals() { return SDL_InitSubSystem(SDL_INIT_EVENTS) == 0; }

bool TakeQuitRequest() {
  if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return false;
  // Pumping delivers a signal SDL's handler has noted as SDL_QUIT; other events stay queued.
  SDL_PumpEvents();
  SDL_Event event;
  // Removes a single quit event; if two are queued, the next call answers true again.
  return SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_QUIT, SDL_QUIT) > 0;
}

PlatformWindowEvent PlatformWindow_SDL2::PollEvent() {
  SDL_PumpEvents();
  SDL_PumpEvents();
  SDL_Event event;
  // Peeking leaves the quit in the queue, so each later poll reads as a close, and window events
  // wait, until something else such as TakeQuitRequest removes it.
  if (SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0) return {kWindowEventClose, 0, 0};
  PlatformWindowEvent result;
  // The return value can be ignored: NextWindowEvent clears the result first, so an empty queue
  // leaves kind 0.
  NextWindowEvent(&result);
  return result;
}

// Does not pump, so it sees only what is already queued. A draining loop must test the return
// value and not the kind, since an event of an unmapped kind gives true with kind 0.
bool PlatformWindow_SDL2::NextWindowEvent(PlatformWindowEvent* result) {
  SDL_Event event;
  *result = {};
  if (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT) <= 0) return false;
  result->kind = KindOfWindowEvent(event.window.event);
  if (result->kind == kWindowEventResized || result->kind == kWindowEventMoved) {
    result->data1 = event.window.data1;
    result->data2 = event.window.data2;
  }
  return true;
}

void PlatformWindow_SDL2::Maximize() { SDL_MaximizeWindow(window_); }
void PlatformWindow_SDL2::Minimize() { SDL_MinimizeWindow(window_); }
void PlatformWindow_SDL2::Restore() { SDL_RestoreWindow(window_); }
void PlatformWindow_SDL2::NoteText(std::string_view) {}

bool PlatformWindow_SDL2::WarpMouse(int32_t x, int32_t y) {
  if (!HasFocus()) return false;
  SDL_WarpMouseInWindow(window_, x, y);
  return true;
}

bool CaptureMouse(bool enable) {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
  return SDL_CaptureMouse(enable ? SDL_TRUE : SDL_FALSE) == 0;
}

std::unique_ptr<PlatformWindow> CreatePlatformWindow(const WindowDescription& description) {
  // SDL picks its video driver when video starts, so the hint has to come first. When video is
  // already running, the offscreen request changes nothing and the window uses the current driver.
  if (description.offscreen && SDL_WasInit(SDL_INIT_VIDEO) == 0) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_Init(SDL_INIT_VIDEO) != 0) {
    throw std::runtime_error(std::string("Could not start the video system: ") + SDL_GetError());
  }
  SDL_SetHint(SDL_HINT_ORIENTATIONS, "LandscapeLeft LandscapeRight Portrait PortraitUpsideDown");
  // Hidden is always set and the options are added as bits: borderless and sizeable give 0x8 |
  // 0x10 | 0x20 = 0x38. Full screen here is the exclusive kind.
  uint32_t flags = SDL_WINDOW_HIDDEN;
  if (description.fullscreen) flags |= SDL_WINDOW_FULLSCREEN;
  if (description.borderless) flags |= SDL_WINDOW_BORDERLESS;
  if (description.sizeable) flags |= SDL_WINDOW_RESIZABLE;
  if (description.stay_on_top) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  SDL_Window* window = SDL_CreateWindow(description.caption.c_str(), SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, description.width, description.height, flags);
  if (window == nullptr) {
    throw std::runtime_error(std::string("Could not create the game window: ") + SDL_GetError());
  }
  // Ownership of the SDL window passes to the new object, whose destructor destroys it.
  return std::make_unique<PlatformWindow_SDL2>(window);
}

namespace {

std::vector<MonitorRects> ReadMonitors(SDL_Window* framed) {
  std::vector<MonitorRects> displays;
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return displays;
  const int count = SDL_GetNumVideoDisplays();
  for (int i = 0; i < count; ++i) {
    MonitorRects rects;
    // Unreadable monitors are skipped, so a position in the list can differ from SDL's display
    // index: if display 1 of three fails, entry 1 describes display 2. A negative count from SDL
    // gives an empty list.
    if (ReadMonitor(i, framed, &rects)) displays.push_back(rects);
  }
  return displays;
}

}  // namespace

std::vector<MonitorRects> EnumerateDisplays() { return ReadMonitors(nullptr); }

std::vector<MonitorRects> EnumerateDisplays(const PlatformWindow& framed) {
  const auto* sdl = dynamic_cast<const PlatformWindow_SDL2*>(&framed);
  // A window of another implementation has no SDL window to measure, so its monitors are listed
  // with no frame taken off.
  return ReadMonitors(sdl != nullptr ? sdl->sdl_window() : nullptr);
}

MonitorRects GetWindowMonitorRects(const PlatformWindow& window) {
  const auto* sdl = dynamic_cast<const PlatformWindow_SDL2*>(&window);
  if (sdl == nullptr) return {};
  const int display = SDL_GetWindowDisplayIndex(sdl->sdl_window());
  MonitorRects rects;
  if (display < 0 || !ReadMonitor(display, sdl->sdl_window(), &rects)) return {};
  return rects;
}

// Takes quit and window events too, so PollEvent, NextWindowEvent and TakeQuitRequest no longer
// find them afterwards. The sink gets a pointer to one local event that is reused for each call,
// so it must copy whatever it wants to keep.
void DrainEventQueue(void (*sink)(const void* native_event)) {
  if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return;
  SDL_PumpEvents();
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) sink(&event);
}

bool IsNumLockOn() { return (SDL_GetModState() & KMOD_NUM) != 0; }

void ShowMessageBox(const std::string& caption, const std::string& text) {
  // The display check comes first, so SDL is not asked for a box without a desktop. A box that SDL
  // fails to show falls through to standard error as well.
  if (HasDesktopDisplay() &&
      SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption.c_str(), text.c_str(), nullptr) == 0) {
    return;
  }
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  std::fflush(stderr);
}

}  // namespace zt::platform
