// The debug overlay's settings, kept by the script layer so that every layer's builtins can write them
// (show_debug_overlay, show_debug_log, audio_debug, the view builtins); the overlay reads them each frame.
#pragma once

#include <cstdint>

namespace zt {

// The debug overlay's state: written by scripts (show_debug_overlay, show_debug_log, audio_debug, the
// view builtins) and the overlay's menu, read by the overlay each frame.
struct DebugOverlaySettings {
  uint8_t visible = 0;  // shown: the overlay takes part in frames
  float scale = 1.0f;
  float alpha = 0.8f;
  uint8_t gamepad_enable = 1;
  int32_t gamepad_device = -1;
  // The frame-rate view's minimised flag, kept for the view.
  uint8_t minimised = 0;
  // The script-made views are listed and drawn (the menu's "DebugViews").
  bool show_script_views = true;
  // Dear ImGui's mouse and keyboard capture at the end of the last overlay pass.
  bool mouse_captured = false;
  bool keyboard_captured = false;
  // Requests to show the built-in views, taken by each view when it exists: performance, log, audio
  // (the audio view's flag is its visible flag, shown or hidden by audio_debug).
  bool show_performance_view = false;
  bool show_log_view = false;
  bool audio_view_visible = false;
};

// The runtime's overlay settings.
DebugOverlaySettings& GetDebugOverlaySettings();

}  // namespace zt
