// Bodies of the window and display builtins. Each has a defined result when no window exists
// (--norendering, or before the framework start): the window builtins never need one.
#pragma once

#include <string>

namespace zt {

struct PointD {
  double x = 0;
  double y = 0;
  bool operator==(const PointD&) const = default;
};

// False with --norendering or without a window.
bool IsWindowVisible();
// The message box of show_message, captioned with the game's display name; on standard error without a
// display.
void ShowMessageBox(const std::string& text);
// The script alert shows its text in that message box.
void ConnectAlertToMessageBox();

// The width and height of the window's monitor; without a window, of the first display; else 0 x 0.
PointD GetDisplaySize();

}  // namespace zt
