#include "hooks/platform_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform_window.h"
#include "sdl_test_support.h"
#include "shell_test_support.h"

namespace zt {
namespace {

// A dummy-driver window and a handler on every window signal, each recording what it got.
class WindowDispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::UseDummyVideo();
    platform::WindowDescription description;
    description.width = 320;
    description.height = 240;
    window_ = platform::CreatePlatformWindow(description);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  void TearDown() override {
    window_.reset();
    SDL_Quit();
  }

  std::unique_ptr<platform::PlatformWindow> window_;
  std::vector<std::string> calls_;
  EventHandlerNode<WindowCloseEvent> close_{GetPlatformEvents().window_close, 0, [this](WindowCloseEvent&) { calls_.push_back("close"); }};
  EventHandlerNode<WindowResizeEvent> resize_{GetPlatformEvents().window_resize, 0, [this](WindowResizeEvent& event) {
    calls_.push_back("resize " + std::to_string(event.width) + "x" + std::to_string(event.height));
  }};
  EventHandlerNode<WindowRestoreEvent> restore_{GetPlatformEvents().window_restore, 0,
                                                [this](WindowRestoreEvent&) { calls_.push_back("restore"); }};
};

TEST_F(WindowDispatchTest, RepeatedResizesInOneFrameMakeOneCallWithTheLatestSize) {
  testing::PushWindowEvent(SDL_WINDOWEVENT_RESIZED, 300, 200);
  testing::PushWindowEvent(SDL_WINDOWEVENT_RESIZED, 640, 360);
  DispatchWindowEvent(*window_);
  EXPECT_EQ(calls_, std::vector<std::string>{"resize 640x360"});
  calls_.clear();
  DispatchWindowEvent(*window_);
  EXPECT_TRUE(calls_.empty());
}

// Every window event of the frame is dispatched, not just the first; kinds without a signal are logged.
TEST_F(WindowDispatchTest, EveryQueuedWindowEventIsDispatchedInTheSameFrame) {
  testing::LogRecorder log;
  testing::PushWindowEvent(SDL_WINDOWEVENT_RESTORED);
  testing::PushWindowEvent(SDL_WINDOWEVENT_RESIZED, 800, 600);
  testing::PushWindowEvent(SDL_WINDOWEVENT_MOVED, 10, 20);
  testing::PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  testing::PushWindowEvent(SDL_WINDOWEVENT_EXPOSED);
  testing::PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
  testing::PushWindowEvent(SDL_WINDOWEVENT_RESTORED);
  testing::PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
  DispatchWindowEvent(*window_);
  EXPECT_EQ(calls_, (std::vector<std::string>{"restore", "restore", "close", "resize 800x600"}));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"5: Event not implemented 5\n", "5: Event not implemented 2\n",
                                                   "5: Event not implemented 6\n"}));
  EXPECT_EQ(testing::QueuedEvents(SDL_WINDOWEVENT, SDL_WINDOWEVENT), 0);
}

TEST_F(WindowDispatchTest, AMoveIsLoggedAtLevelFiveAndCallsNoHandler) {
  testing::LogRecorder log;
  testing::PushWindowEvent(SDL_WINDOWEVENT_MOVED, 5, 6);
  DispatchWindowEvent(*window_);
  EXPECT_TRUE(calls_.empty());
  EXPECT_EQ(log.lines(), std::vector<std::string>{"5: Event not implemented 5\n"});
}

// The quit request is a close, and stays queued for the input pump; the window events behind it still
// reach their handlers in the same frame.
TEST_F(WindowDispatchTest, AQuitRequestClosesAndStaysQueued) {
  testing::PushQuit();
  testing::PushWindowEvent(SDL_WINDOWEVENT_RESTORED);
  DispatchWindowEvent(*window_);
  EXPECT_EQ(calls_, (std::vector<std::string>{"close", "restore"}));
  EXPECT_EQ(testing::QueuedEvents(SDL_QUIT, SDL_QUIT), 1);
}

TEST_F(WindowDispatchTest, NoEventsNoCalls) {
  testing::LogRecorder log;
  DispatchWindowEvent(*window_);
  EXPECT_TRUE(calls_.empty());
  EXPECT_TRUE(log.lines().empty());
}

// The input layer registers with the lowest priority and runs before everyone; among equal priorities
// the newest handler runs first.
TEST(PlatformEvents, HandlersRunByPriorityThenNewestFirst) {
  std::vector<std::string> order;
  EventHandlerNode<KeyboardEvent> a(GetPlatformEvents().key_down, 0, [&](KeyboardEvent&) { order.push_back("a"); });
  EventHandlerNode<KeyboardEvent> b(GetPlatformEvents().key_down, 0, [&](KeyboardEvent&) { order.push_back("b"); });
  EventHandlerNode<KeyboardEvent> input(GetPlatformEvents().key_down, kFirstHookPriority, [&](KeyboardEvent& event) {
    order.push_back("input " + std::to_string(event.key));
  });
  KeyboardEvent event;
  event.key = 0x41;
  GetPlatformEvents().key_down.Run(event);
  EXPECT_EQ(order, (std::vector<std::string>{"input 65", "b", "a"}));
}

}  // namespace
}  // namespace zt
