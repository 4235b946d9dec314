// The window and display queries behind the builtins.
#include "window/window_queries.h"

#include "ecmascript/ecmascript.h"
#include "platform/platform_window.h"
#include "window/runtime_framework.h"

namespace zt {

bool IsWindowVisible() {
  if (IsRenderingDisabled()) return false;
  const platform::PlatformWindow* window = GetPlatformWindowOrNull();
  // The null test has to come first, since IsHidden is called through the pointer; a window that
  // exists but is hidden counts as not visible.
  return window != nullptr && !window->IsHidden();
}

void ShowMessageBox(const std::string& text) { platform::ShowMessageBox(GetFrameworkOptions().display_name, text); }

// Only the function is registered, so the caption is read from the framework options each time an
// alert is shown, not when this runs.
void ConnectAlertToMessageBox() { SetAlertMessageBox(&ShowMessageBox); }

PointD GetDisplaySize() {
  if (const platform::PlatformWindow* window = GetPlatformWindowOrNull()) {
    const platform::MonitorRects monitor = platform::GetWindowMonitorRects(*window);
    return PointD{static_cast<double>(monitor.width), static_cast<double>(monitor.height)};
  }
  const auto displays = platform::EnumerateDisplays();
  // Calling front() on an empty list is undefined, so this check must stay ahead of it.
  if (displays.empty()) return {};
  return PointD{static_cast<double>(displays.front().width), static_cast<double>(displays.front().height)};
}

}  // namespace zt
