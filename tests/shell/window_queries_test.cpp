/*
 * Starts the framework on SDL's dummy video driver, with and without a window, and checks what the
 * window queries and the message box give back. The framework's state is global, so the fixture
 * resets it on both sides of a test and shuts SDL down last.
 */
#include "window/window_queries.h"

#include <gtest/gtest.h>

#include <string>

#include "window/runtime_framework.h"
#include "sdl_test_support.h"
#include "shell_test_support.h"

namespace zt {

// gtest finds this through the argument's namespace, so it stays outside the unnamed one.
void PrintTo(const PointD& point, std::ostream* out) { *out << "(" << point.x << ", " << point.y << ")"; }

namespace {

class WindowQueriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::UseDummyVideo();
    ResetRuntimeFramework();
  }
  void TearDown() override {
    ResetRuntimeFramework();
    SDL_Quit();
  }
};

// With --norendering there is no window: the window queries still answer.
TEST_F(WindowQueriesTest, WithoutAWindowTheQueriesHaveDefinedResults) {
  PlatformSettings settings;
  settings.platform_flags = kPlatformNoRendering;
  FrameworkStart(640, 480, settings);
  ASSERT_EQ(GetPlatformWindowOrNull(), nullptr);
  EXPECT_FALSE(IsWindowVisible());
  EXPECT_EQ(GetDisplaySize(), (PointD{0, 0}));
}

TEST_F(WindowQueriesTest, AWindowIsVisibleOnceShownAndReportsItsMonitor) {
  FrameworkStart(640, 480, PlatformSettings{});
  ASSERT_NE(GetPlatformWindowOrNull(), nullptr);
  // Starting the framework leaves the window hidden until Show is called.
  EXPECT_FALSE(IsWindowVisible());
  GetPlatformWindowOrNull()->Show();
  EXPECT_TRUE(IsWindowVisible());
  // The dummy video driver has one 1024 x 768 display.
  EXPECT_EQ(GetDisplaySize(), (PointD{1024, 768}));
}

TEST_F(WindowQueriesTest, AMessageWithoutADisplayIsWrittenUnderTheGamesName) {
  // With neither display variable set, the message goes to stderr, where the test can capture it.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  ::testing::internal::CaptureStderr();
  ShowMessageBox("hello");
  GetFrameworkOptions().display_name = "Demo";
  ShowMessageBox("again");
  GetFrameworkOptions() = FrameworkOptions{};
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Made in Tessalune: hello\nDemo: again\n");
}

}  // namespace
}  // namespace zt
