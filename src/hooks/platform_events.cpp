// The platform event signals and the once-per-frame dispatch of window events.
#include "hooks/platform_events.h"

#include <optional>

#include "core/log.h"
#include "platform/platform_window.h"
#include "shell/shell_world.h"

namespace zt {

PlatformEventSignals& GetPlatformEvents() { return GetShellWorld().events; }

namespace {

// Handlers that queue window events themselves cannot keep a frame from ending.
constexpr int kMaxWindowEventsPerFrame = 4096;

template <class Event>
void Raise(EventSignal<Event>& signal) {
  Event event;
  signal.Run(event);
}

void SendWindowEvent(const platform::PlatformWindowEvent& event) {
  PlatformEventSignals& signals = GetPlatformEvents();
  switch (event.kind) {
    case platform::kWindowEventClose: return Raise(signals.window_close);
    case platform::kWindowEventRestored: return Raise(signals.window_restore);
    case platform::kWindowEventPause: return Raise(signals.window_pause);
    case platform::kWindowEventResume: return Raise(signals.window_resume);
    case platform::kWindowEventKind12: return Raise(signals.window_kind12);
    case platform::kWindowEventFocusGained:
    case platform::kWindowEventFocusLost:
    case platform::kWindowEventMoved:
    case platform::kWindowEventMinimized:
    case 8:
    case 9:
      log::GetDefaultLogger()->Log(log::Level::Verbose, "Event not implemented {}\n", event.kind);
      return;
    default:
      return;
  }
}

}  // namespace

void DispatchWindowEvent(platform::PlatformWindow& window) {
  platform::PlatformWindowEvent event = window.PollEvent();
  std::optional<WindowResizeEvent> resize;
  for (int taken = 1;; ++taken) {
    if (event.kind == platform::kWindowEventResized) {
      resize.emplace();
      resize->width = event.data1;
      resize->height = event.data2;
    } else {
      SendWindowEvent(event);
    }
    if (taken == kMaxWindowEventsPerFrame || !window.NextWindowEvent(&event)) break;
  }
  if (resize) GetPlatformEvents().window_resize.Run(*resize);
}

}  // namespace zt
