// The debug subsystem's state in the runtime: the window-closed flag and the handler that sets it, and
// the debug overlay's registry and Dear ImGui context. Private to debugger/.
#pragma once

#include "core/runtime.h"
#include <memory>

#include "debugger/overlay/builtin_views.h"
#include "debugger/overlay/input_glue.h"
#include "debugger/overlay/overlay_model.h"
#include "debugger/overlay/plot.h"
#include "hooks/platform_events.h"

namespace zt {

struct DebugWorld : World {
  static constexpr WorldSlot kSlot = WorldSlot::Debug;
  DebugWorld();
  ~DebugWorld() override;

  // Set when the window was asked to close; the link's next idle step then resumes the game and stops
  // debugging instead of waiting for the IDE.
  bool window_closed = false;
  EventHandlerNode<WindowCloseEvent> close_handler;

  // The overlay's views, its Dear ImGui context and the input glue's handlers and key state.
  OverlayRegistry overlay;
  OverlayContext overlay_context;
  OverlayInput overlay_input;
  // The log view's sink (also held by the default logger), the plot widget's state, and the audio view's
  // flag in the overlay settings as of the last pass.
  std::shared_ptr<ImGuiLogSink> log_sink;
  plot::PlotContext plot;
  bool audio_flag_seen = false;
};

inline DebugWorld& GetDebugWorld() { return GetWorld<DebugWorld>(); }

}  // namespace zt
