/*
 * Runs platform windows on two SDL video drivers: x11 against a private Xvfb server, where Xlib
 * calls confirm what the window reports, and dummy, where the tests push SDL events by hand and
 * read them back translated. Both fixtures choose the driver through SDL_VIDEODRIVER before
 * SDL_Init and shut SDL down after each test, once the test's windows are gone. The tests without
 * a fixture cover calls made while no video system is running, so they depend on that shutdown.
 */
#include "platform/platform_window.h"
#include "platform/platform_window_sdl2.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/xvfb_server.h"

// Last: Xlib defines macros (None, Bool) that clash with the test framework's names.
#include <X11/Xlib.h>

namespace zt::platform {
namespace {

std::unique_ptr<PlatformWindow> MakeWindow(int32_t width = 640, int32_t height = 480) {
  WindowDescription description;
  description.width = width;
  description.height = height;
  description.caption = "Window test";
  return CreatePlatformWindow(description);
}

// Gives tests the SDL handle behind the interface. The cast is to a reference, so a window of
// another implementation throws std::bad_cast instead of yielding null.
SDL_Window* SdlWindowOf(const PlatformWindow& window) {
  return dynamic_cast<const PlatformWindow_SDL2&>(window).sdl_window();
}

// Windows on a real X server: one Xvfb per test suite, the SDL video system per test.
class XWindowTest : public ::testing::Test {
 protected:
  // The server is shared by the whole suite, so its screen size, 1280x1024, is what the display
  // and centring tests below calculate with.
  static void SetUpTestSuite() { server_ = new testing::XvfbServer(1280, 1024); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    // A server that failed to start is reported here, for each test, because a fatal failure in
    // SetUp keeps the test body from running.
    ASSERT_TRUE(server_->ok()) << server_->error();
    // SDL reads the variable while it starts the video system, so it must be set before SDL_Init.
    setenv("SDL_VIDEODRIVER", "x11", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  }
  // Windows here are locals of the test body, so they are already destroyed when SDL quits.
  void TearDown() override { SDL_Quit(); }

  static testing::XvfbServer* server_;
};
testing::XvfbServer* XWindowTest::server_ = nullptr;

TEST_F(XWindowTest, StartsHiddenShowsHidesAndKeepsItsCaption) {
  auto window = MakeWindow();
  EXPECT_TRUE(window->IsHidden());
  EXPECT_FALSE(window->IsFullscreen());
  EXPECT_EQ(window->GetCaption(), "Window test");
  window->Show();
  EXPECT_FALSE(window->IsHidden());
  window->Hide();
  EXPECT_TRUE(window->IsHidden());
  // Multi-byte UTF-8 has to come back byte for byte.
  window->SetCaption("Caf\xC3\xA9 \xE2\x9C\x93");
  EXPECT_EQ(window->GetCaption(), "Caf\xC3\xA9 \xE2\x9C\x93");
  EXPECT_EQ(window->GetSize().width, 640);
  EXPECT_EQ(window->GetSize().height, 480);
}

// The limits the window manager is told, as SDL reports them back.
TEST_F(XWindowTest, SizeLimitsAreClampedToSixteenBits) {
  struct Row {
    bool minimum;
    uint32_t width, height;
    int expected_width, expected_height;
  };
  // Zero means a different thing on each side: as a minimum it becomes 1, as a maximum 65535.
  // Larger values stop at 65535, so 70000 gives 65535, and 4294967295 does too instead of turning
  // into -1 as a signed int.
  const Row rows[] = {
      {true, 0, 70000, 1, 65535},     {true, 0, 0, 1, 1},           {true, 320, 65535, 320, 65535},
      {false, 0, 0, 65535, 65535},    {false, 65534, 1, 65534, 1},  {false, 65533, 100000, 65533, 65535},
      {false, 4294967295u, 7, 65535, 7},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.minimum ? "minimum " : "maximum ") + std::to_string(row.width) + "x" +
                 std::to_string(row.height));
    // A new window for each row, so that the limits of one row can't affect the next.
    auto window = MakeWindow();
    // No row expects -1, so a query that leaves the outputs untouched fails.
    int width = -1, height = -1;
    if (row.minimum) {
      window->SetMinimumSize(row.width, row.height);
      SDL_GetWindowMinimumSize(SdlWindowOf(*window), &width, &height);
    } else {
      window->SetMaximumSize(row.width, row.height);
      SDL_GetWindowMaximumSize(SdlWindowOf(*window), &width, &height);
    }
    EXPECT_EQ(width, row.expected_width);
    EXPECT_EQ(height, row.expected_height);
  }
}

// The X server itself, asked through Xlib, confirms that the source names the window.
TEST_F(XWindowTest, NativeSourceNamesTheXWindow) {
  auto window = MakeWindow(320, 200);
  const PlatformWindowSource source = window->GetNativeSource();
  // The pointer refers into source, which therefore has to stay a named variable; it is null if
  // the source holds another kind of window.
  const auto* x11 = std::get_if<PlatformWindowSourceX11>(&source);
  ASSERT_NE(x11, nullptr);
  ASSERT_NE(x11->display, nullptr);
  ASSERT_NE(x11->window, 0u);
  XWindowAttributes attributes;
  ASSERT_NE(XGetWindowAttributes(static_cast<Display*>(x11->display), x11->window, &attributes), 0);
  EXPECT_EQ(attributes.width, 320);
  EXPECT_EQ(attributes.height, 200);
}

TEST_F(XWindowTest, DisplaysAndTheWindowMonitorComeFromTheServer) {
  // Without a window manager there is no frame, so the usable area is the whole screen.
  const MonitorRects screen{0, 0, 1280, 1024, 0, 0, 1280, 1024};
  const auto displays = EnumerateDisplays();
  ASSERT_EQ(displays.size(), 1u);
  EXPECT_EQ(displays[0], screen);
  auto window = MakeWindow();
  EXPECT_EQ(GetWindowMonitorRects(*window), screen);
  EXPECT_GT(window->GetRefreshRate(), 0);
}

TEST_F(XWindowTest, WarpMouseNeedsFocus) {
  auto window = MakeWindow();
  int x_before, y_before, x_after, y_after;
  SDL_GetGlobalMouseState(&x_before, &y_before);
  ASSERT_FALSE(window->HasFocus());
  // The offset makes an unwanted warp visible in the position read afterwards. The window was
  // never shown and has no focus, so the call must return false and leave the pointer alone.
  EXPECT_FALSE(window->WarpMouse(x_before + 37, y_before + 23));
  SDL_GetGlobalMouseState(&x_after, &y_after);
  EXPECT_EQ(x_after, x_before);
  EXPECT_EQ(y_after, y_before);
}

// Whether another X client may grab the pointer: not while our window holds it.
bool PointerGrabbableByAnotherClient() {
  // A separate connection makes this a different client to the server; a grab by the client that
  // already holds the pointer would succeed and prove nothing.
  Display* other = XOpenDisplay(nullptr);
  if (!other) return false;
  const int status = XGrabPointer(other, DefaultRootWindow(other), 0, ButtonPressMask, GrabModeAsync, GrabModeAsync,
                                  0, 0, CurrentTime);
  // Gives the pointer back at once, so that the probe doesn't block the next capture.
  if (status == GrabSuccess) XUngrabPointer(other, CurrentTime);
  XCloseDisplay(other);
  return status == GrabSuccess;
}

// The X server, asked by a second client, sees the capture and its release.
TEST_F(XWindowTest, CaptureMouseGrabsThePointerOfTheFocusedWindow) {
  auto window = MakeWindow(320, 200);
  EXPECT_FALSE(CaptureMouse(true));  // no window has focus yet: refused
  window->Show();
  const PlatformWindowSource source = window->GetNativeSource();
  const auto* x11 = std::get_if<PlatformWindowSourceX11>(&source);
  ASSERT_NE(x11, nullptr);
  auto* display = static_cast<Display*>(x11->display);
  // No window manager is there to hand out focus, so the test sets it directly. X refuses focus
  // for a window that isn't viewable, which is why Show comes first.
  XSetInputFocus(display, x11->window, RevertToParent, CurrentTime);
  XSync(display, 0);
  // SDL learns of the focus change only by processing events. The wait ends as soon as focus
  // arrives, or after about a second (200 rounds of 5 ms).
  for (int i = 0; i < 200 && !window->HasFocus(); ++i) {
    SDL_PumpEvents();
    SDL_Delay(5);
  }
  ASSERT_TRUE(window->HasFocus());
  // Also proves that the second client can connect: the helper returns false without a connection,
  // which would otherwise look like a successful capture below.
  ASSERT_TRUE(PointerGrabbableByAnotherClient());
  EXPECT_TRUE(CaptureMouse(true));
  XSync(display, 0);
  EXPECT_FALSE(PointerGrabbableByAnotherClient());
  EXPECT_TRUE(CaptureMouse(false));
  // Sends what is buffered on this connection and waits for the server, so that the second client
  // doesn't ask before the release has arrived.
  XSync(display, 0);
  EXPECT_TRUE(PointerGrabbableByAnotherClient());
}

TEST_F(XWindowTest, LeavingFullScreenWithoutASavedRectangleCentres) {
  auto window = MakeWindow(640, 480);
  window->Show();
  // Away from the centre, so that the move to (320, 272) shows.
  window->SetPosition(10, 20);
  window->SetFullscreen(false, true);
  const WindowPoint position = window->GetPosition();
  EXPECT_EQ(position.x, (1280 - 640) / 2);
  EXPECT_EQ(position.y, (1024 - 480) / 2);
}

TEST_F(XWindowTest, DesktopFullScreenAndBackRestoresTheWindowedRectangle) {
  auto window = MakeWindow(500, 400);
  window->Show();
  // Centring a 500x400 window would give (390, 312), so this position tells a restored rectangle
  // from the centred fallback.
  window->SetPosition(100, 120);
  window->SetFullscreen(true, true);
  EXPECT_TRUE(window->IsFullscreen());
  window->SetFullscreen(false, true);
  EXPECT_FALSE(window->IsFullscreen());
  const WindowRect rect = window->GetRect();
  EXPECT_EQ(rect.x, 100);
  EXPECT_EQ(rect.y, 120);
  EXPECT_EQ(rect.width, 500);
  EXPECT_EQ(rect.height, 400);
}

// Windows without a display: SDL's dummy driver.
class DummyVideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window_ = MakeWindow();
  }
  void TearDown() override {
    // The fixture object outlives TearDown, so the window has to be released by hand before SDL
    // quits.
    window_.reset();
    SDL_Quit();
  }

  // Queues a window event as SDL would. The window id stays zero, so tests that use this expect
  // window_ to return events that don't carry its id.
  static void PushWindowEvent(uint8_t id, int32_t data1 = 0, int32_t data2 = 0) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = id;
    event.window.data1 = data1;
    event.window.data2 = data2;
    // SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a negative
    // value on error.
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }

  std::unique_ptr<PlatformWindow> window_;
};

TEST_F(DummyVideoTest, PollEventTranslatesOneWindowEventAtATime) {
  struct Row {
    uint8_t sdl_event;
    int32_t data1, data2;
    PlatformWindowEvent expected;
  };
  // The expected kinds 1 to 7 are written as numbers, which pins the values as well as the
  // mapping. Four events map to kind 0 with their data cleared: the size change carries 300x200
  // but must read as {0, 0, 0}.
  const Row rows[] = {
      {SDL_WINDOWEVENT_CLOSE, 0, 0, {1, 0, 0}},         {SDL_WINDOWEVENT_FOCUS_GAINED, 0, 0, {2, 0, 0}},
      {SDL_WINDOWEVENT_FOCUS_LOST, 0, 0, {3, 0, 0}},    {SDL_WINDOWEVENT_RESIZED, 300, 200, {4, 300, 200}},
      {SDL_WINDOWEVENT_MOVED, -5, 40, {5, -5, 40}},     {SDL_WINDOWEVENT_MINIMIZED, 0, 0, {6, 0, 0}},
      {SDL_WINDOWEVENT_RESTORED, 0, 0, {7, 0, 0}},      {SDL_WINDOWEVENT_SIZE_CHANGED, 300, 200, {0, 0, 0}},
      {SDL_WINDOWEVENT_EXPOSED, 0, 0, {0, 0, 0}},       {SDL_WINDOWEVENT_MAXIMIZED, 0, 0, {0, 0, 0}},
  };
  // Removes whatever creating the window has queued, which would otherwise be read before the
  // rows. They are all pushed before the first read, so their order is checked too.
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  for (const Row& row : rows) PushWindowEvent(row.sdl_event, row.data1, row.data2);
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.sdl_event));
    const PlatformWindowEvent event = window_->PollEvent();
    EXPECT_EQ(event.kind, row.expected.kind);
    EXPECT_EQ(event.data1, row.expected.data1);
    EXPECT_EQ(event.data2, row.expected.data2);
  }
  EXPECT_EQ(window_->PollEvent().kind, kWindowEventNone);
  PlatformWindowEvent event;
  EXPECT_FALSE(window_->NextWindowEvent(&event));
}

TEST_F(DummyVideoTest, AQuitRequestReadsAsCloseAndStaysQueued) {
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&quit), 1);
  PushWindowEvent(SDL_WINDOWEVENT_RESIZED, 800, 600);
  EXPECT_EQ(window_->PollEvent().kind, kWindowEventClose);
  // The second poll still reports close although a resize is waiting, because PollEvent leaves the
  // quit request at the front of the queue.
  EXPECT_EQ(window_->PollEvent().kind, kWindowEventClose);
  // The window events behind it are still reachable.
  PlatformWindowEvent event;
  ASSERT_TRUE(window_->NextWindowEvent(&event));
  EXPECT_EQ(event.kind, kWindowEventResized);
  EXPECT_EQ(event.data1, 800);
  EXPECT_FALSE(window_->NextWindowEvent(&event));
  SDL_Event peeked;
  // Peeking, limited to the quit type, shows that NextWindowEvent went past the request without
  // removing it.
  EXPECT_EQ(SDL_PeepEvents(&peeked, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT), 1);
}

TEST_F(DummyVideoTest, NoNativeSourceWithoutADisplay) {
  EXPECT_TRUE(std::holds_alternative<std::monostate>(window_->GetNativeSource()));
  EXPECT_FALSE(window_->HasFocus());
  EXPECT_FALSE(window_->WarpMouse(1, 1));
  EXPECT_FALSE(CaptureMouse(true));
}

TEST(PlatformWindow, CaptureMouseWithoutAVideoSystemIsRefused) {
  // The refusal below is meaningful only while video is down, so a test that left it running is
  // caught here.
  ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  EXPECT_FALSE(CaptureMouse(true));
  EXPECT_FALSE(CaptureMouse(false));
}

TEST(PlatformWindow, AnUnknownVideoDriverIsAClearError) {
  setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
  try {
    // No fixture has started SDL here, so making the window has to start the video system itself,
    // and the bad driver name surfaces as an exception from that step.
    MakeWindow();
    FAIL() << "the window was made";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("Could not start the video system"), std::string::npos)
        << error.what();
  }
  // The next test expects video to be down.
  SDL_Quit();
}

TEST(PlatformWindow, NoDisplaysWhileVideoIsDown) { EXPECT_TRUE(EnumerateDisplays().empty()); }

TEST(PlatformWindow, MessageBoxWithoutADisplayGoesToStandardError) {
  // With both variables gone, neither an X nor a Wayland display is named, and the message goes
  // out as caption, colon, text and a final newline; the line break inside the text is kept.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  ::testing::internal::CaptureStderr();
  ShowMessageBox("Made in Tessalune", "The game says hello\nover two lines");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Made in Tessalune: The game says hello\nover two lines\n");
}

}  // namespace
}  // namespace zt::platform
