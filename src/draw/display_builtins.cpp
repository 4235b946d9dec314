// The display family: the GUI layer's size and scaling, the monitor under the window, multisampling and
// vertical sync, and the two timing settings. Without a window the monitor queries answer for display 0.
#include <cmath>
#include <cstdint>
#include <iterator>

#include "core/ztval.h"
#include "draw/draw.h"
#include "draw/draw_world.h"
#include "gfx/gfx.h"
#include "gfx/surfaces.h"
#include "platform/platform_window.h"
#include "script/binding.h"
#include "timing/game_timer.h"
#include "window/runtime_framework.h"
#include "window/window_queries.h"

namespace zt {
namespace {

// trunc(value), saturating at the int32 bounds; NaN gives 0.
int32_t TruncSaturated(double value) {
  if (!(value == value)) return 0;
  if (value <= -2147483648.0) return INT32_MIN;
  if (value >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(value);
}

void RefreshGUI() {
  if (const auto refresh = GetDrawServices().refresh_gui_transform) refresh();
}

// An unset side follows the application surface, or the back buffer when there is none or the GUI is
// maximised; the result is divided by the side's scale (0 reads as 1).
double GuiExtent(bool horizontal) {
  const GuiSettings& gui = GUITransform_Settings();
  int32_t extent = horizontal ? gui.width : gui.height;
  if (extent < 0) {
    const int32_t surface = GetApplicationSurface();
    if (surface == kNoApplicationSurface || !Surface_Exists(surface) || gui.maximise) {
      int32_t width = 0, height = 0;
      GetBackBufferSize(&width, &height);
      extent = horizontal ? width : height;
    } else {
      extent = horizontal ? Surface_GetWidth(surface) : Surface_GetHeight(surface);
    }
  }
  const float scale = horizontal ? gui.maximise_scale_x : gui.maximise_scale_y;
  return std::trunc(static_cast<double>(extent) / (scale == 0.0f ? 1.0 : static_cast<double>(scale)));
}

double display_get_gui_width() { return GuiExtent(true); }
double display_get_gui_height() { return GuiExtent(false); }

void display_set_gui_size(double w, double h) {
  GuiSettings& gui = GUITransform_Settings();
  gui = GuiSettings{};
  gui.width = TruncSaturated(w);
  gui.height = TruncSaturated(h);
  RefreshGUI();
}

// Converted here, not by the binding: a bad argument raises the converter's own error. Up to four reals by
// position: x scale, y scale, x offset, y offset; exactly (-1, -1) only switches maximising on.
void display_set_gui_maximise(int32_t argc, const ztval* argv) {
  GuiSettings& gui = GUITransform_Settings();
  gui = GuiSettings{};
  gui.maximise = true;
  const bool reset_only = argc == 2 && ValueToReal(argv[0]) == -1.0 && ValueToReal(argv[1]) == -1.0;
  if (!reset_only) {
    float* const fields[] = {&gui.maximise_scale_x, &gui.maximise_scale_y, &gui.maximise_offset_x,
                             &gui.maximise_offset_y};
    for (int32_t i = 0; i < argc && i < static_cast<int32_t>(std::size(fields)); ++i) {
      *fields[i] = static_cast<float>(ValueToReal(argv[i]));
    }
  }
  RefreshGUI();
}

// The monitor under the window; without a window, display 0.
double display_get_width() { return GetDisplaySize().x; }
double display_get_height() { return GetDisplaySize().y; }

platform::DisplayDPI WindowDPI() {
  const platform::PlatformWindow* window = GetPlatformWindowOrNull();
  return window != nullptr ? window->GetDPI() : platform::GetDisplayDPI(0);
}

double display_get_dpi_x() { return WindowDPI().horizontal; }
double display_get_dpi_y() { return WindowDPI().vertical; }

double display_get_frequency() {
  const platform::PlatformWindow* window = GetPlatformWindowOrNull();
  return window != nullptr ? window->GetRefreshRate() : platform::GetDisplayRefreshRate(0);
}

int32_t display_get_orientation() { return 0; }  // display_landscape

int32_t display_get_sleep_margin() { return GetSleepMargin(); }
void display_set_sleep_margin(int32_t value) { SetSleepMargin(value); }

int32_t display_get_timing_method() { return GetDrawWorld().timing_method_sleep ? 0 : 1; }

// tm_sleep and tm_countvsyncs are kept; tm_systemtiming, tm_countvsyncs_winalt and the rest are ignored.
void display_set_timing_method(int32_t method) {
  if (method == 0 || method == 1) GetDrawWorld().timing_method_sleep = method == 0;
}

void display_reset(int32_t multisample, bool vsync) {
  SetAntialiasLevel(multisample & 0xFF);
  SetVSync(vsync);
}

void display_set_ui_visibility(int32_t) {}

// A row under another name with the same entry.
constexpr Builtin SameEntry(Builtin row, const char* name) {
  row.name = name;
  return row;
}

constexpr Builtin kGuiMaximise = Bind<display_set_gui_maximise, "display_set_gui_maximise", "[xscale]", "[yscale]",
                                      "[xoffset]", "[yoffset]">();

constexpr Builtin kDisplayBuiltins[] = {
    Bind<display_get_gui_width, "display_get_gui_width">(),
    Bind<display_get_gui_height, "display_get_gui_height">(),
    Bind<display_set_gui_size, "display_set_gui_size", "w", "h">(),
    kGuiMaximise,
    SameEntry(kGuiMaximise, "display_set_gui_maximize"),
    Bind<display_get_width, "display_get_width">(),
    Bind<display_get_height, "display_get_height">(),
    Bind<display_get_dpi_x, "display_get_dpi_x">(),
    Bind<display_get_dpi_y, "display_get_dpi_y">(),
    Bind<display_get_frequency, "display_get_frequency">(),
    Bind<display_get_orientation, "display_get_orientation">(),
    Bind<display_get_sleep_margin, "display_get_sleep_margin">(),
    Bind<display_get_timing_method, "display_get_timing_method">(),
    Bind<display_reset, "display_reset", "multisample", "vsync">(),
    Bind<display_set_sleep_margin, "display_set_sleep_margin", "value">(),
    Bind<display_set_timing_method, "display_set_timing_method", "method">(),
    Bind<display_set_ui_visibility, "display_set_ui_visibility", "flags">(),
};
static_assert(std::size(kDisplayBuiltins) == 17);

}  // namespace

extern const BuiltinFamily kDisplayFamily = {"Display", FunctionLanguage::Script, nullptr, kDisplayBuiltins};

}  // namespace zt
