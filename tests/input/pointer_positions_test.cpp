// The pointer positions and the window family's pointer rows over a real current room with views and
// cameras, the GUI transform and the input state's pointers.
#include "input/pointer_positions.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "draw/recording_window.h"
#include "gfx/gfx.h"
#include "gfx/surfaces.h"
#include "input/input.h"
#include "input/input_state.h"
#include "rooms/rooms_test_support.h"
#include "window/runtime_framework.h"
#include "shell/shell_test_support.h"
#include "support/builtin_calls.h"

namespace zt {

void PrintTo(const PointD& point, std::ostream* out) { *out << "(" << point.x << ", " << point.y << ")"; }

namespace {

using testing::CallBuiltin;
using testing_support::SetProjectGameSize;

class PointerPositionsTest : public testing_support::RoomsTest {
 protected:
  void SetUp() override {
    RoomsTest::SetUp();
    RegisterBuiltinFamily(kWindowPointerFamily);
    int32_t width = 0, height = 0;
    GetBackBufferSize(&width, &height);
    ASSERT_EQ(width, 960);  // the device's own size without a renderer, which the numbers below assume
    ASSERT_EQ(height, 640);
    for (int32_t device = 0; device < kMouseDeviceCount; ++device) Point(device, 100.0 * device + 50, 30);
  }
  void TearDown() override {
    GUITransform_Settings() = GuiSettings{};
    GetFrameworkOptions().keep_aspect = false;
    ApplicationSurface_Enable(true);
    SetPlatformWindowForTests(nullptr);
    ResetRuntimeFramework();
    SDL_Quit();
    RoomsTest::TearDown();
  }

  static void Point(int32_t device, double x, double y) {
    const auto wx = static_cast<int32_t>(x), wy = static_cast<int32_t>(y);
    InputState::Get().mice[static_cast<size_t>(device)].SetMotion(wx, wy, wx, wy, 0, 0);
  }
  // A visible view showing (x, y) at the size of its port (px, py, pw, ph), drawing into `surface`.
  static RoomView View(float x, float y, int32_t px, int32_t py, int32_t pw, int32_t ph, int32_t surface = -1) {
    RoomView view = RoomsTest::View(x, y, static_cast<float>(pw), static_cast<float>(ph), px, py, pw, ph);
    view.surface_id = surface;
    return view;
  }
  // A 960 x 640 game in the 960 x 640 window: view 0 shows (1000, 2000) over the whole window; views 1 and 2
  // show (100, 200) and (20, 20) into a surface, so that only view 0 lies under the pointer.
  CRoomZT* RoomWithViews() {
    SetProjectGameSize(960, 640);
    CRoomZT* room = NewRoom();
    room->width = room->height = 4000;
    EnterRoom(room, false);
    room = GetCurrentRoom();
    room->enable_views = true;
    room->views[0] = View(1000, 2000, 0, 0, 960, 640);
    room->views[1] = View(100, 200, 0, 0, 960, 640, 5);
    room->views[2] = View(20, 20, 0, 0, 960, 640, 5);
    Cameras(room);
    GetRuntimeViewTable().Refill(room, 960, 640);
    return room;
  }
  static void Cameras(CRoomZT* room) {
    for (RoomView& view : room->views) {
      if (view.visible) view.camera_id = GetCameraManager().CreateFromView(&view)->GetID();
    }
  }
  // GUI coordinates twice the window's: a 1920 x 1280 GUI over the 960 x 640 window.
  static void DoubleGUI() {
    GUITransform_Settings().width = 1920;
    GUITransform_Settings().height = 1280;
  }
  static double Real(const char* name, std::vector<double> args = {}) {
    std::vector<ztval> words;
    for (double v : args) words.push_back(MakeRealValue(v));
    return ValueToReal(CallBuiltin(name, std::move(words)));
  }
};

TEST_F(PointerPositionsTest, MousePositionsGoThroughTheCurrentRoom) {
  CRoomZT* room = RoomWithViews();
  DoubleGUI();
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
    SetCurrentRoom(room);
    EXPECT_EQ(row.query(), row.with_room);
    SetCurrentRoom(nullptr);
    EXPECT_EQ(row.query(), row.without_room);
  }
  SetCurrentRoom(room);  // the room system's reset discards the current room's run-time state
  EXPECT_EQ(GetPointerPosition(10), (PointD{0, 0}));
}

TEST_F(PointerPositionsTest, ViewMousePositionsFallBackToTheWindowPosition) {
  RoomWithViews();
  Point(0, 33, 44);
  EXPECT_EQ(Real("window_mouse_get_x"), 33);
  EXPECT_EQ(Real("window_mouse_get_y"), 44);
  EXPECT_EQ(Real("window_views_mouse_get_y"), 2044);
  EXPECT_EQ(Real("window_view_mouse_get_x", {1.9}), 133);
  EXPECT_EQ(Real("window_view_mouse_get_y", {1}), 244);
  EXPECT_EQ(Real("window_view_mouse_get_x", {40}), 33);
  EXPECT_EQ(Real("window_view_mouse_get_x", {1e300}), 33);
}

// The pointer is mapped into the application surface (a 640 x 480 game in a 640 x 480 window with 20-pixel
// bars left and right: a 920 x 640 project letterboxed in the 960 x 640 back buffer) and then into the
// highest view whose port holds it.
TEST_F(PointerPositionsTest, UILayerPositionIsRelativeToTheViewUnderThePointer) {
  testing::UseDummyVideo();
  FrameworkStart(640, 480, PlatformSettings{});
  ASSERT_EQ(GetWindowSizeAtStart().width, 640);
  SetProjectGameSize(920, 640);
  GetFrameworkOptions().keep_aspect = true;
  ApplicationSurface_Enable(true);
  CRoomZT* room = NewRoom();
  EnterRoom(room, false);
  room = GetCurrentRoom();
  room->enable_views = true;
  room->views[7] = View(0, 0, 0, 0, 100, 100);
  room->views[3] = View(0, 0, 300, 200, 100, 100);
  room->views[1] = View(0, 0, 0, 0, 640, 480);
  GetRuntimeViewTable().Refill(room, 640, 480);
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
    Point(0, row.pointer.x, row.pointer.y);
    const PointD got = GetMouseUILayerPosition(0);
    EXPECT_NEAR(got.x, row.expected.x, 1e-9);
    EXPECT_NEAR(got.y, row.expected.y, 1e-9);
  }
  EXPECT_EQ(GetMouseUILayerPosition(10), (PointD{0, 0}));
  room->enable_views = false;
  Point(0, 320, 240);
  EXPECT_EQ(GetDeviceMouseRoomPosition(), (PointD{320, 240}));
}

// With --norendering there is no window, and so no surface coordinates: the window position.
TEST_F(PointerPositionsTest, WithoutAWindowTheUILayerPositionIsTheWindowPosition) {
  PlatformSettings settings;
  settings.platform_flags = kPlatformNoRendering;
  FrameworkStart(640, 480, settings);
  ASSERT_EQ(GetPlatformWindowOrNull(), nullptr);
  CRoomZT* room = NewRoom();
  EnterRoom(room, false);
  room = GetCurrentRoom();
  room->enable_views = true;
  room->views[0] = View(0, 0, 0, 0, 1000000, 1000000);
  GetRuntimeViewTable().Refill(room, 640, 480);
  EXPECT_EQ(GetMouseUILayerPosition(0), (PointD{50, 30}));
}

TEST_F(PointerPositionsTest, TheWindowPointerMovesOnlyThroughAWindow) {
  CallBuiltin("window_mouse_set", {MakeRealValue(1), MakeRealValue(2)});  // no window: no effect, no error
  auto owned = std::make_unique<testing::RecordingWindow>();
  testing::RecordingWindow& window = *owned;
  SetPlatformWindowForTests(std::move(owned));
  CallBuiltin("window_mouse_set", {MakeRealValue(3), MakeRealValue(4)});
  EXPECT_EQ(window.warps, (std::vector<std::pair<int32_t, int32_t>>{{3, 4}}));
}

// Non-finite and huge numbers where positions and view ids go: no error, and the sanitizers stay quiet.
TEST_F(PointerPositionsTest, HostileNumbersAreAbsorbed) {
  SetPlatformWindowForTests(std::make_unique<testing::RecordingWindow>());
  RoomWithViews();
  for (double v : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300, -1e300, 4294967296.5}) {
    for (const char* builtin : {"window_view_mouse_get_x", "window_mouse_set"}) {
      SCOPED_TRACE(std::string(builtin) + " " + std::to_string(v));
      EXPECT_EQ(testing::ThrownBy(builtin, {MakeRealValue(v), MakeRealValue(v), MakeRealValue(v),
                                            MakeRealValue(v)}),
                std::nullopt);
    }
  }
}

}  // namespace
}  // namespace zt
