// The window family: caption, position, size and its limits, full screen, border, cursor, clear colour,
// the pointer's lock and motion, focus, minimising, the native handle and the monitors a rectangle covers
// (the pointer's position rows are input's, between the two tables here). Each builtin that needs the game
// window does nothing, or answers its no-window value, when there is none (a run with --norendering, or
// before the framework start).
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/arrays.h"
#include "core/boxes.h"
#include "core/conversions.h"
#include "core/script_errors.h"
#include "core/ztval.h"
#include "draw/draw.h"
#include "draw/draw_world.h"
#include "gfx/render_state.h"
#include "platform/platform_window.h"
#include "script/binding.h"
#include "window/runtime_framework.h"
#include "window/window_queries.h"

namespace zt {
namespace {

using platform::PlatformWindow;

PlatformWindow* Window() { return GetPlatformWindowOrNull(); }

bool& MouseLock() {
  const auto hook = GetDrawServices().mouse_lock;
  return hook != nullptr ? hook() : GetDrawWorld().mouse_lock;
}

int32_t& WindowCursor() {
  const auto hook = GetDrawServices().window_cursor;
  return hook != nullptr ? hook() : GetDrawWorld().window_cursor;
}

// ---- The native window, focus, visibility and full screen

// The X11 window id as a pointer word; another kind of native window is a bad cast. Without a window, the
// null pointer.
ztval window_handle() {
  const PlatformWindow* window = Window();
  if (window == nullptr) return MakeRawPointerValue(nullptr);
  const platform::PlatformWindowSource source = window->GetNativeSource();
  const auto* x11 = std::get_if<platform::PlatformWindowSourceX11>(&source);
  if (x11 == nullptr) RaiseError("bad cast: the game window is not an X11 window");
  return MakeRawPointerValue(reinterpret_cast<const void*>(static_cast<uintptr_t>(x11->window)));
}

ztval window_device() { return MakeRawPointerValue(nullptr); }

bool window_has_focus() {
  const PlatformWindow* window = Window();
  return window != nullptr && window->HasFocus();
}

void window_set_visible(bool) {}
bool window_get_visible() { return IsWindowVisible(); }

void window_set_fullscreen(bool fullscreen) {
  if (PlatformWindow* window = Window()) window->SetFullscreen(fullscreen, GetDrawWorld().borderless_fullscreen);
}

bool window_get_fullscreen() {
  const PlatformWindow* window = Window();
  return window != nullptr && window->IsFullscreen();
}

void window_set_showborder(bool show) {
  if (PlatformWindow* window = Window()) window->SetBordered(show);
}

bool window_get_showborder() {
  const PlatformWindow* window = Window();
  return window != nullptr && window->IsBordered();
}

void window_enable_borderless_fullscreen(bool enable) { GetDrawWorld().borderless_fullscreen = enable; }
bool window_get_borderless_fullscreen() { return GetDrawWorld().borderless_fullscreen; }

// Accepted and ignored: icons, staying on top and sizing are the game settings'.
void window_set_showicons(bool) {}
void window_set_stayontop(bool) {}
void window_set_sizeable(bool) {}
bool window_get_showicons() { return false; }

// ---- Caption, cursor and colour

void window_set_caption(std::string_view caption) {
  if (PlatformWindow* window = Window()) window->SetCaption(std::string(caption));
}

QXString* window_get_caption() {
  const PlatformWindow* window = Window();
  const std::string caption = window != nullptr ? window->GetCaption() : std::string();
  return QXString::FromStringView(caption.data(), caption.size());
}

void window_set_cursor(int32_t cursor) { WindowCursor() = cursor; }
int32_t window_get_cursor() { return WindowCursor(); }

void window_set_colour(Colour col) { SetWindowColour(static_cast<uint32_t>(col.value), 1.0f); }
int32_t window_get_colour() { return static_cast<int32_t>(GetWindowColourWord()); }

// ---- Position, size and size limits

// Negative requests are stored as -1 (no limit); NaN as 0.
int32_t StoredLimit(double value) {
  if (value < 0) return -1;
  if (!(value == value)) return 0;
  return value >= 2147483647.0 ? INT32_MAX : static_cast<int32_t>(value);
}

// A stored value below 1 goes to the window as 0: a minimum of 1, or no maximum.
uint32_t AppliedLimit(int32_t stored) { return stored < 1 ? 0u : static_cast<uint32_t>(stored); }

void ApplyMinimumSize() {
  const DrawWorld& world = GetDrawWorld();
  if (PlatformWindow* window = Window()) {
    window->SetMinimumSize(AppliedLimit(world.min_width), AppliedLimit(world.min_height));
  }
}

void ApplyMaximumSize() {
  const DrawWorld& world = GetDrawWorld();
  if (PlatformWindow* window = Window()) {
    window->SetMaximumSize(AppliedLimit(world.max_width), AppliedLimit(world.max_height));
  }
}

void window_set_min_width(double w) {
  GetDrawWorld().min_width = StoredLimit(w);
  ApplyMinimumSize();
}
void window_set_min_height(double h) {
  GetDrawWorld().min_height = StoredLimit(h);
  ApplyMinimumSize();
}
void window_set_max_width(double w) {
  GetDrawWorld().max_width = StoredLimit(w);
  ApplyMaximumSize();
}
void window_set_max_height(double h) {
  GetDrawWorld().max_height = StoredLimit(h);
  ApplyMaximumSize();
}

void window_set_position(int32_t x, int32_t y) {
  if (PlatformWindow* window = Window()) window->SetPosition(x, y);
}

void window_set_size(int32_t w, int32_t h) {
  if (PlatformWindow* window = Window()) window->SetSize(w, h);
}

void window_set_rectangle(int32_t x, int32_t y, int32_t w, int32_t h) {
  if (PlatformWindow* window = Window()) {
    window->SetPosition(x, y);
    window->SetSize(w, h);
  }
}

void window_center() {
  if (PlatformWindow* window = Window()) window->Centre();
}

void window_default() {}

double window_get_x() { return Window() != nullptr ? Window()->GetPosition().x : 0; }
double window_get_y() { return Window() != nullptr ? Window()->GetPosition().y : 0; }
double window_get_width() { return Window() != nullptr ? Window()->GetSize().width : 0; }
double window_get_height() { return Window() != nullptr ? Window()->GetSize().height : 0; }

// Eight reals per monitor, in the desktop's order: the part of the rectangle on the monitor (four zeros
// when they do not meet), then the monitor's usable rectangle.
ztval window_get_visible_rects(double x1, double y1, double x2, double y2) {
  const PlatformWindow* window = Window();
  const std::vector<platform::MonitorRects> monitors =
      window != nullptr ? platform::EnumerateDisplays(*window) : platform::EnumerateDisplays();
  std::vector<double> values;
  values.reserve(monitors.size() * 8);
  for (const platform::MonitorRects& m : monitors) {
    const double left = m.usable_left, top = m.usable_top, right = m.usable_right, bottom = m.usable_bottom;
    if (x2 > left && x1 < right && y2 > top && y1 < bottom) {
      values.insert(values.end(), {std::max(x1, left), std::max(y1, top), std::min(x2, right), std::min(y2, bottom)});
    } else {
      values.insert(values.end(), {0.0, 0.0, 0.0, 0.0});
    }
    values.insert(values.end(), {left, top, right, bottom});
  }
  return NewZTLArrayFromDoubles(values)->ToValue();
}

// ---- The pointer's lock and motion

template <bool Horizontal>
int32_t window_mouse_get_delta() {
  int32_t dx = 0, dy = 0;
  if (const auto delta = GetDrawServices().mouse_delta) delta(&dx, &dy);
  return Horizontal ? dx : dy;
}

bool window_mouse_get_locked() { return MouseLock(); }
void window_mouse_set_locked(bool enabled) { MouseLock() = enabled; }

// ---- Minimising and messages

void window_minimise() {
  if (PlatformWindow* window = Window()) window->Minimize();
}

void window_restore() {
  if (PlatformWindow* window = Window()) window->Restore();
}

// The text is handed over and has no effect.
void window_post_message(std::string_view msg) {
  if (PlatformWindow* window = Window()) window->NoteText(msg);
}

// A row under another name with the same entry.
constexpr Builtin SameEntry(Builtin row, const char* name) {
  row.name = name;
  return row;
}

constexpr Builtin kGetShowIcons = Bind<window_get_showicons, "window_get_showicons">();
constexpr Builtin kGetColour = Bind<window_get_colour, "window_get_color">();
constexpr Builtin kMinimise = Bind<window_minimise, "window_minimise">();

constexpr Builtin kWindowBuiltins[] = {
    Bind<window_handle, "window_handle">(),
    Bind<window_mouse_get_delta<true>, "window_mouse_get_delta_x">(),
    Bind<window_mouse_get_delta<false>, "window_mouse_get_delta_y">(),
    Bind<window_mouse_get_locked, "window_mouse_get_locked">(),
    Bind<window_mouse_set_locked, "window_mouse_set_locked", "enabled">(),
    Bind<window_has_focus, "window_has_focus">(),
    Bind<window_set_visible, "window_set_visible", "visible">(),
    Bind<window_get_visible, "window_get_visible">(),
    Bind<window_set_fullscreen, "window_set_fullscreen", "fullscreen">(),
    Bind<window_get_fullscreen, "window_get_fullscreen">(),
    Bind<window_set_showborder, "window_set_showborder", "show">(),
    Bind<window_get_showborder, "window_get_showborder">(),
    Bind<window_enable_borderless_fullscreen, "window_enable_borderless_fullscreen", "enable">(),
    Bind<window_get_borderless_fullscreen, "window_get_borderless_fullscreen">(),
    Bind<window_set_showicons, "window_set_showicons", "show">(),
    kGetShowIcons,
    Bind<window_set_stayontop, "window_set_stayontop", "v">(),
    SameEntry(kGetShowIcons, "window_get_stayontop"),
    Bind<window_set_sizeable, "window_set_sizeable", "v">(),
    SameEntry(kGetShowIcons, "window_get_sizeable"),
    Bind<window_set_caption, "window_set_caption", "caption">(),
    Bind<window_get_caption, "window_get_caption">(),
    Bind<window_set_cursor, "window_set_cursor", "cursor">(),
    Bind<window_get_cursor, "window_get_cursor">(),
    Bind<window_set_colour, "window_set_color", "col">(),
    Bind<window_set_colour, "window_set_colour", "col">(),
    kGetColour,
    SameEntry(kGetColour, "window_get_colour"),
    Bind<window_set_min_width, "window_set_min_width", "w">(),
    Bind<window_set_max_width, "window_set_max_width", "w">(),
    Bind<window_set_min_height, "window_set_min_height", "h">(),
    Bind<window_set_max_height, "window_set_max_height", "h">(),
    Bind<window_set_position, "window_set_position", "x", "y">(),
    Bind<window_set_size, "window_set_size", "w", "h">(),
    Bind<window_set_rectangle, "window_set_rectangle", "x", "y", "w", "h">(),
    Bind<window_center, "window_center">(),
    Bind<window_default, "window_default">(),
    Bind<window_get_x, "window_get_x">(),
    Bind<window_get_y, "window_get_y">(),
    Bind<window_get_width, "window_get_width">(),
    Bind<window_get_height, "window_get_height">(),
    Bind<window_get_visible_rects, "window_get_visible_rects", "x1", "y1", "x2", "y2">(),
};
static_assert(std::size(kWindowBuiltins) == 42);

// After input's pointer rows.
constexpr Builtin kWindowTailBuiltins[] = {
    Bind<window_device, "window_device">(),
    kMinimise,
    SameEntry(kMinimise, "window_minimize"),
    Bind<window_restore, "window_restore">(),
    Bind<window_post_message, "window_post_message", "msg">(),
};
static_assert(std::size(kWindowTailBuiltins) == 5);

}  // namespace

extern const BuiltinFamily kWindowFamily = {"Window", FunctionLanguage::Script, nullptr, kWindowBuiltins};
extern const BuiltinFamily kWindowTailFamily = {"WindowTail", FunctionLanguage::Script, nullptr,
                                                kWindowTailBuiltins};

}  // namespace zt
