// The platform event signals and the once-per-frame dispatch of window events.
#include "shell/platform_events.h"

#include <optional>

#include "core/log.h"
#include "platform/platform_window.h"

namespace zt {

// Defines the signals that handlers link into and turns the window's queued events into runs of
// them. DispatchWindowEvent takes events until the queue is empty or its cap is reached, and hands
// all but resizes to SendWindowEvent, which picks a signal by kind and lets Raise run it. Resizes
// are held back and collapse into one run at the end. The constinit signals are initialized before
// any dynamic initializer runs, so static objects elsewhere can already use them.
constinit EventSignal<WindowCloseEvent> OnWindowClose;
constinit EventSignal<WindowResizeEvent> OnWindowResize;
constinit EventSignal<WindowPauseEvent> OnWindowPause;
constinit EventSignal<WindowResumeEvent> OnWindowResume;
constinit EventSignal<WindowRestoreEvent> OnWindowRestore;
constinit EventSignal<WindowKind12Event> OnWindowKind12;
constinit EventSignal<KeyboardEvent> OnKeyDown;
constinit EventSignal<KeyboardEvent> OnKeyUp;
constinit EventSignal<MouseMotionEvent> OnMouseMotion;
constinit EventSignal<MouseButtonEvent> OnMouseButtonDown;
constinit EventSignal<MouseButtonEvent> OnMouseButtonUp;
constinit EventSignal<MouseWheelEvent> OnMouseWheel;
constinit EventSignal<TouchEvent> OnTouchDown;
constinit EventSignal<TouchEvent> OnTouchUp;
constinit EventSignal<TouchMotionEvent> OnTouchMotion;
constinit EventSignal<TextInputEvent> OnTextInput;
constinit EventSignal<TextEditEvent> OnTextEdit;
constinit EventSignal<GamepadConnectEvent> OnGamepadConnect;
constinit EventSignal<GamepadDisconnectEvent> OnGamepadDisconnect;
constinit EventSignal<GamepadAxisMotionEvent> OnGamepadAxisMotion;
constinit EventSignal<GamepadButtonEvent> OnGamepadButtonDown;
constinit EventSignal<GamepadButtonEvent> OnGamepadButtonUp;
constinit EventSignal<PlatformEvent> OnRawPlatformEvent;
constinit OrderedHookList<> InputFrameStartHooks;
constinit OrderedHookList<> InputFrameEndHooks;

namespace {

// Handlers that queue window events themselves cannot keep a frame from ending.
constexpr int kMaxWindowEventsPerFrame = 4096;

// Serves the events that carry no data from the window: the handlers get a default-constructed
// value, which lasts only for this run.
template <class Event>
void Raise(EventSignal<Event>& signal) {
  Event event;
  signal.Run(event);
}

void SendWindowEvent(const platform::PlatformWindowEvent& event) {
  // Kinds listed without a signal leave a verbose log line, while a kind with no case at all is
  // dropped silently.
  switch (event.kind) {
    case platform::kWindowEventClose: return Raise(OnWindowClose);
    case platform::kWindowEventRestored: return Raise(OnWindowRestore);
    case platform::kWindowEventPause: return Raise(OnWindowPause);
    case platform::kWindowEventResume: return Raise(OnWindowResume);
    case platform::kWindowEventKind12: return Raise(OnWindowKind12);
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
  // Holds only the latest size. With resizes to 800x600 and 1024x768 followed by a close, the
  // close handlers run first and the resize handlers then run once, with 1024x768.
  std::optional<WindowResizeEvent> resize;
  for (int taken = 1;; ++taken) {
    if (event.kind == platform::kWindowEventResized) {
      resize.emplace();
      resize->width = event.data1;
      resize->height = event.data2;
    } else {
      SendWindowEvent(event);
    }
    // The cap is tested before the next event is taken, so an event beyond it stays in the queue
    // instead of being pulled and lost.
    if (taken == kMaxWindowEventsPerFrame || !window.NextWindowEvent(&event)) break;
  }
  if (resize) OnWindowResize.Run(*resize);
}

}  // namespace zt
