#include "shell/window_queries.h"

#include <gtest/gtest.h>

#include <string>

#include "shell/runtime_framework.h"
#include "sdl_test_support.h"
#include "shell_test_support.h"

namespace zt {

void PrintTo(const PointD& point, std::ostream* out) { *out << "(" << point.x << ", " << point.y << ")"; }

namespace {

// Pointer of device d at (100 d + 50, 30); rooms move by (1000, 2000), views by 10 per view number, and
// GUI coordinates are twice the window's.
PointerServices OffsetServices() {
  PointerServices s;
  s.pointer_position = [](int32_t device) { return PointD{100.0 * device + 50, 30}; };
  s.has_current_room = [] { return true; };
  s.window_to_room = [](PointD p) { return PointD{p.x + 1000, p.y + 2000}; };
  s.window_to_view_room = [](int32_t view, PointD p) { return PointD{p.x + 10 * view, p.y + 10 * view}; };
  s.window_to_gui = [](PointD p) { return PointD{p.x * 2, p.y * 2}; };
  return s;
}

class WindowQueriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::UseDummyVideo();
    ResetRuntimeFramework();
    GetPointerServices() = OffsetServices();
  }
  void TearDown() override {
    GetPointerServices() = PointerServices{};
    ResetRuntimeFramework();
    SDL_Quit();
  }
};

TEST_F(WindowQueriesTest, MousePositionsGoThroughTheCurrentRoom) {
  struct Row {
    const char* name;
    PointD (*query)();
    PointD with_room, without_room;
  };
  const Row rows[] = {
      {"views", [] { return GetWindowViewsMousePosition(); }, {1050, 2030}, {50, 30}},
      {"device 3 views", [] { return GetDeviceViewsMousePosition(3); }, {1350, 2030}, {350, 30}},
      {"device 10 views", [] { return GetDeviceViewsMousePosition(10); }, {0, 0}, {0, 0}},
      {"device -1 views", [] { return GetDeviceViewsMousePosition(-1); }, {0, 0}, {0, 0}},
      {"view 2", [] { return GetViewMousePosition(2); }, {70, 50}, {50, 30}},
      {"camera", [] { return GetMouseCameraPosition(); }, {100, 60}, {50, 30}},
      {"device 1 gui", [] { return GetDeviceMouseGUIPosition(1); }, {300, 60}, {150, 30}},
      {"device 12 gui", [] { return GetDeviceMouseGUIPosition(12); }, {0, 0}, {0, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    GetPointerServices().has_current_room = [] { return true; };
    EXPECT_EQ(row.query(), row.with_room);
    GetPointerServices().has_current_room = [] { return false; };
    EXPECT_EQ(row.query(), row.without_room);
  }
}

// The pointer is mapped into the application surface (640 x 480 game in a 640 x 480 window with 20-pixel
// bars left and right) and then into the highest view whose port holds it.
TEST_F(WindowQueriesTest, UILayerPositionIsRelativeToTheViewUnderThePointer) {
  FrameworkStart(nullptr, nullptr, 640, 480, PlatformSettings{});
  static PointD pointer;
  PointerServices& s = GetPointerServices();
  s.pointer_position = [](int32_t) { return pointer; };
  s.views_enabled = [] { return true; };
  s.display_letterbox_rect = [] { return RectD{20, 0, 600, 480}; };
  s.view_port = [](int32_t view, RectD* port) {
    if (view == 7) *port = RectD{0, 0, 100, 100};
    if (view == 3) *port = RectD{300, 200, 100, 100};
    if (view == 1) *port = RectD{0, 0, 640, 480};
    return view == 7 || view == 3 || view == 1;
  };
  struct Row {
    PointD pointer, expected;
  };
  const Row rows[] = {
      {{320, 240}, {20, 40}},     // x' = 640 / 600 * 300 = 320, inside view 3
      {{50, 60}, {32, 60}},       // x' = 32, inside view 7, which is tried first
      {{620, 470}, {620, 470}},   // x' = 640 is past every port's right edge: the window position
      {{500, 100}, {512, 100}},   // only view 1 holds it
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.pointer.x) + "," + std::to_string(row.pointer.y));
    pointer = row.pointer;
    const PointD got = GetMouseUILayerPosition(0);
    EXPECT_NEAR(got.x, row.expected.x, 1e-9);
    EXPECT_NEAR(got.y, row.expected.y, 1e-9);
  }
  EXPECT_EQ(GetMouseUILayerPosition(10), (PointD{0, 0}));
  s.views_enabled = [] { return false; };
  pointer = {320, 240};
  EXPECT_EQ(GetDeviceMouseRoomPosition(), (PointD{320, 240}));
}

// With --norendering there is no window: the window queries still answer.
TEST_F(WindowQueriesTest, WithoutAWindowTheQueriesHaveDefinedResults) {
  PlatformSettings settings;
  settings.platform_flags = kPlatformNoRendering;
  FrameworkStart(nullptr, nullptr, 640, 480, settings);
  ASSERT_EQ(GetPlatformWindowOrNull(), nullptr);
  EXPECT_FALSE(IsWindowVisible());
  EXPECT_EQ(GetDisplaySize(), (PointD{0, 0}));
  GetPointerServices().views_enabled = [] { return true; };
  GetPointerServices().display_letterbox_rect = [] { return RectD{}; };
  GetPointerServices().view_port = [](int32_t, RectD* port) {
    *port = RectD{0, 0, 1e9, 1e9};
    return true;
  };
  EXPECT_EQ(GetMouseUILayerPosition(0), (PointD{50, 30}));
}

TEST_F(WindowQueriesTest, AWindowIsVisibleOnceShownAndReportsItsMonitor) {
  FrameworkStart(nullptr, nullptr, 640, 480, PlatformSettings{});
  ASSERT_NE(GetPlatformWindowOrNull(), nullptr);
  EXPECT_FALSE(IsWindowVisible());
  GetPlatformWindowOrNull()->Show();
  EXPECT_TRUE(IsWindowVisible());
  // The dummy video driver has one 1024 x 768 display.
  EXPECT_EQ(GetDisplaySize(), (PointD{1024, 768}));
}

TEST_F(WindowQueriesTest, AMessageWithoutADisplayIsWrittenUnderTheGamesName) {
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
