// The window and display builtins over a recording window, and their answers without one.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "draw/draw_world.h"
#include "draw_test_support.h"
#include "gfx/gfx.h"
#include "gfx/render_state.h"
#include "gfx/surfaces.h"
#include "platform/platform_window.h"
#include "recording_window.h"
#include "window/runtime_framework.h"

namespace zt {
namespace {

using testing::RecordingWindow;

// Calls the window and display builtins against a RecordingWindow, and with no window at all, and
// checks return values, stored settings and what the window was told. SetUp makes the draw world
// before registering the families, and TearDown removes the window before the base fixture shuts
// down. A test gets a window only by calling UseWindow; otherwise it sees the windowless answers.
// Hooks placed in GetDrawServices can take over the cursor, mouse lock and mouse delta.
class WindowDisplayTest : public testing::DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    MakeDrawWorld();
    RegisterBuiltinFamily(kDisplayFamily);
    RegisterBuiltinFamily(kWindowFamily);
    RegisterBuiltinFamily(kWindowTailFamily);
  }
  void TearDown() override {
    SetPlatformWindowForTests(nullptr);
    DrawTest::TearDown();
  }
  RecordingWindow& UseWindow() {
    auto owned = std::make_unique<RecordingWindow>();
    // The reference is taken before ownership moves away. Moving the unique_ptr does not move the
    // window, so the reference stays good until SetPlatformWindowForTests replaces it in TearDown.
    RecordingWindow& window = *owned;
    SetPlatformWindowForTests(std::move(owned));
    return window;
  }
  static std::string Text(ztval v) { return ValueToString(v)->text(); }
};

using Limits = std::vector<std::pair<uint32_t, uint32_t>>;

TEST_F(WindowDisplayTest, SizeLimitsAreStoredAndAppliedAsPairs) {
  RecordingWindow& window = UseWindow();
  Call("window_set_min_width", Reals({-5}));   // stored -1: the window is given 0, its floor
  Call("window_set_min_height", Reals({0}));   // stored 0: also given 0
  Call("window_set_min_width", Reals({300.7}));
  Call("window_set_min_height", Reals({200}));  // the width goes again with it
  // Each setter sends the whole pair, so four calls leave four entries, and a side without a limit
  // goes out as 0. Fractions are cut: 300.7 becomes 300.
  EXPECT_EQ(window.minimum, (Limits{{0, 0}, {0, 0}, {300, 0}, {300, 200}}));
  EXPECT_EQ(GetDrawWorld().min_height, 200);

  Call("window_set_max_width", Reals({100000}));  // the window caps it
  Call("window_set_max_height", Reals({-1}));     // no limit
  Call("window_set_max_height", Reals({800}));
  EXPECT_EQ(window.maximum, (Limits{{100000, 0}, {100000, 0}, {100000, 800}}));
  // Setting limits must not by itself move or resize the window.
  EXPECT_TRUE(window.calls.empty());
}

TEST_F(WindowDisplayTest, WithoutAWindowTheLimitsAreOnlyStored) {
  Call("window_set_min_width", Reals({-5}));
  Call("window_set_max_height", Reals({640.9}));
  // The -5 is already turned into -1 when it is stored, not only when a window is given the limit.
  EXPECT_EQ(GetDrawWorld().min_width, -1);
  EXPECT_EQ(GetDrawWorld().max_height, 640);
}

TEST_F(WindowDisplayTest, TheWindowsStateRoundTrips) {
  RecordingWindow& window = UseWindow();
  // The tick takes several bytes in UTF-8, so a conversion by single bytes would spoil the
  // caption.
  Call("window_set_caption", {MakeStringValueFromCString("Caption ✓")});
  EXPECT_EQ(window.caption, "Caption ✓");
  EXPECT_EQ(Text(Call("window_get_caption")), "Caption ✓");

  Call("window_set_showborder", {MakeBoolValue(false)});
  EXPECT_FALSE(window.bordered);
  EXPECT_EQ(Int("window_get_showborder"), 0);
  Call("window_set_showborder", {MakeBoolValue(true)});
  EXPECT_EQ(Int("window_get_showborder"), 1);

  Call("window_set_fullscreen", {MakeBoolValue(true)});
  EXPECT_TRUE(window.fullscreen);
  EXPECT_FALSE(window.fullscreen_desktop);
  // The borderless setting picks the kind of fullscreen, so fullscreen is requested again before
  // the desktop flag is checked. The first request, made without it, must leave that flag false.
  Call("window_enable_borderless_fullscreen", {MakeBoolValue(true)});
  EXPECT_EQ(Int("window_get_borderless_fullscreen"), 1);
  Call("window_set_fullscreen", {MakeBoolValue(true)});
  EXPECT_TRUE(window.fullscreen_desktop);
  EXPECT_EQ(Int("window_get_fullscreen"), 1);

  Call("window_set_rectangle", Reals({5, 6, 70, 80}));
  EXPECT_EQ((std::vector<double>{Real("window_get_x"), Real("window_get_y"), Real("window_get_width"),
                                 Real("window_get_height")}),
            (std::vector<double>{5, 6, 70, 80}));
  // One rectangle call reaches the window as two, position first and then size.
  EXPECT_EQ(window.calls, (std::vector<std::string>{"position", "size"}));

  Call("window_minimise");
  Call("window_minimize");
  Call("window_restore");
  Call("window_center");
  Call("window_post_message", {MakeStringValueFromCString("hi")});
  // Both spellings of minimise arrive as the same call, and the posted message goes to the notes
  // instead of this list.
  EXPECT_EQ(window.calls, (std::vector<std::string>{"position", "size", "minimise", "minimise", "restore", "centre"}));
  EXPECT_EQ(window.notes, (std::vector<std::string>{"hi"}));

  EXPECT_EQ(Int("window_has_focus"), 0);
  window.focus = true;
  EXPECT_EQ(Int("window_has_focus"), 1);

  // These values differ from the windowless 96 and 60 checked further down, so a fallback used by
  // mistake would show.
  EXPECT_EQ(Real("display_get_dpi_x"), 120);
  EXPECT_EQ(Real("display_get_dpi_y"), 144);
  EXPECT_EQ(Real("display_get_frequency"), 75);
}

TEST_F(WindowDisplayTest, TheHandleIsTheX11WindowIdAndAnyOtherSourceIsABadCast) {
  RecordingWindow& window = UseWindow();
  window.source = platform::PlatformWindowSourceX11{nullptr, 0x2a00007};
  const ztval handle = Call("window_handle");
  ASSERT_TRUE(Is(handle, ValueKind::Pointer));
  // The X11 id travels as the pointer's numeric value; it is not an address to read through.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(GetValuePointer(handle)), 0x2a00007u);
  window.source = {};
  EXPECT_EQ(Thrown("window_handle", {}), "bad cast: the game window is not an X11 window");
}

TEST_F(WindowDisplayTest, WithoutAWindowEachQueryHasItsAnswer) {
  // A window left over from elsewhere would hide every fallback below, so the test stops here if
  // there is one.
  ASSERT_EQ(GetPlatformWindowOrNull(), nullptr);
  const ztval handle = Call("window_handle");
  ASSERT_TRUE(Is(handle, ValueKind::Pointer));
  // The handle keeps its pointer kind and is merely null, so scripts get one type in both cases.
  EXPECT_EQ(GetValuePointer(handle), nullptr);
  EXPECT_EQ(Text(Call("window_get_caption")), "");
  for (const char* zero : {"window_get_x", "window_get_y", "window_get_width", "window_get_height",
                           "window_has_focus", "window_get_fullscreen", "window_get_showborder",
                           "window_get_visible", "display_get_orientation"}) {
    SCOPED_TRACE(zero);
    EXPECT_EQ(Real(zero), 0);
  }
  // Display 0 of a video system that is not running.
  EXPECT_EQ(Real("display_get_dpi_x"), 96);
  EXPECT_EQ(Real("display_get_frequency"), 60);
  EXPECT_EQ(Real("display_get_width"), 0);
  EXPECT_TRUE(RealArray(Call("window_get_visible_rects", Reals({0, 0, 10, 10}))).empty());
  // Nothing to act on: no effect, no error.
  for (const char* call : {"window_center", "window_minimise", "window_restore"}) Call(call);
  Call("window_set_caption", {MakeStringValueFromCString("x")});
}

TEST_F(WindowDisplayTest, ColourCursorLockAndTheIgnoredSwitches) {
  // The getters return the colour as given, alpha 0x7F included, while the colour used for
  // clearing has its top byte forced to 0xFF.
  Call("window_set_colour", Reals({static_cast<double>(0x7F123456)}));
  EXPECT_EQ(Int("window_get_colour"), 0x7F123456);
  EXPECT_EQ(Int("window_get_color"), 0x7F123456);
  EXPECT_EQ(GetWindowColour(), 0xFF123456u);  // cleared opaque

  Call("window_set_cursor", Reals({-1}));
  EXPECT_EQ(Int("window_get_cursor"), -1);
  Call("window_mouse_set_locked", {MakeBoolValue(true)});
  EXPECT_EQ(Int("window_mouse_get_locked"), 1);
  // With an input subsystem the requests are its own.
  static bool lock = false;
  static int32_t cursor = 7;
  GetDrawServices().mouse_lock = [] () -> bool& { return lock; };
  GetDrawServices().window_cursor = [] () -> int32_t& { return cursor; };
  GetDrawServices().mouse_delta = [](int32_t* dx, int32_t* dy) { *dx = 5, *dy = -3; };
  // Once the hooks are set, the stored lock and cursor from above are no longer read: the getters
  // give the hook's false and 7, and the setter writes through the returned reference.
  EXPECT_EQ(Int("window_mouse_get_locked"), 0);
  EXPECT_EQ(Int("window_get_cursor"), 7);
  Call("window_set_cursor", Reals({-4}));
  EXPECT_EQ(cursor, -4);
  EXPECT_EQ(Int("window_mouse_get_delta_x"), 5);
  EXPECT_EQ(Int("window_mouse_get_delta_y"), -3);

  // These switches are accepted without error, but their getters go on answering 0.
  for (const char* setter : {"window_set_showicons", "window_set_stayontop", "window_set_sizeable"}) {
    Call(setter, {MakeBoolValue(true)});
  }
  for (const char* getter : {"window_get_showicons", "window_get_stayontop", "window_get_sizeable"}) {
    SCOPED_TRACE(getter);
    EXPECT_EQ(Int(getter), 0);
  }
}

TEST_F(WindowDisplayTest, GuiSizeAndMaximiseSettings) {
  int32_t back_width = 0, back_height = 0;
  GetBackBufferSize(&back_width, &back_height);
  // The row widths below are worked out from this size; at 0 they would all agree and prove
  // nothing.
  ASSERT_GT(back_width, 0);
  // Without an application surface the GUI follows the back buffer.
  EXPECT_EQ(Real("display_get_gui_width"), back_width);

  static int refreshes = 0;
  GetDrawServices().refresh_gui_transform = [] { ++refreshes; };
  Call("display_set_gui_size", Reals({640.9, 480.2}));
  EXPECT_EQ(Real("display_get_gui_width"), 640);
  EXPECT_EQ(Real("display_get_gui_height"), 480);
  GuiSettings seen = GUITransform_Settings();
  EXPECT_EQ(seen.width, 640);
  EXPECT_FALSE(seen.maximise);

  struct Row {
    std::vector<double> args;
    double width;
    float scale_x, scale_y, offset_x;
  };
  // The offset read back in every row that passes no third argument.
  const float unset = 2147483648.0f;
  const double w = back_width;
  const Row rows[] = {
      {{}, w, 1, 1, unset},
      {{2, 3}, std::trunc(w / 2), 2, 3, unset},
      {{-1, -1}, w, 1, 1, unset},  // only maximising, with the scales reset
      {{-1, 2}, -w, -1, 2, unset},
      {{1, 1, 12.5, 7}, w, 1, 1, 12.5f},
      {{0, 0, 1, 2, 99}, w, 0, 0, 1},  // a scale of 0 divides by 1; a fifth argument is not read
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.args));
    // A fixed size first takes the settings out of maximising, so each row shows what its own call
    // did and nothing is carried over from the row before.
    Call("display_set_gui_size", Reals({10, 10}));
    Call("display_set_gui_maximize", Reals(row.args));
    seen = GUITransform_Settings();
    EXPECT_TRUE(seen.maximise);
    EXPECT_EQ(seen.width, -1);
    EXPECT_EQ(seen.maximise_scale_x, row.scale_x);
    EXPECT_EQ(seen.maximise_scale_y, row.scale_y);
    EXPECT_EQ(seen.maximise_offset_x, row.offset_x);
    EXPECT_EQ(Real("display_get_gui_width"), row.width);
  }
  // One refresh for the first size call and two for each of the six rows: 1 + 2 x 6 = 13.
  EXPECT_EQ(refreshes, 1 + 2 * static_cast<int>(std::size(rows)));
  // The arguments are converted in the body: the converter's own error, not the binding's.
  const std::optional<std::string> error = Thrown("display_set_gui_maximise", {MakeStringValueFromCString("x")});
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->find("argument"), std::string::npos) << *error;
}

TEST_F(WindowDisplayTest, TimingMethodSleepMarginAndMultisampling) {
  struct Row {
    double method;
    int64_t reads;
  };
  // Any method above 0 reads back as 1, and 0 or below as 0. The last row switches it on again
  // after it was off.
  const Row rows[] = {{1, 1}, {2, 1}, {3, 1}, {0, 0}, {-1, 0}, {1, 1}};
  EXPECT_EQ(Int("display_get_timing_method"), 0);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.method);
    Call("display_set_timing_method", Reals({row.method}));
    EXPECT_EQ(Int("display_get_timing_method"), row.reads);
  }
  Call("display_set_sleep_margin", Reals({7}));
  EXPECT_EQ(Int("display_get_sleep_margin"), 7);

  // A level of 260 acts as 4, since only its low byte counts: 260 - 256 = 4. The requests for 2, 6
  // and 8 end at 0 and are not moved to a nearby level.
  const std::pair<double, int32_t> levels[] = {{4, 4}, {6, 0}, {8, 0}, {4 + 256, 4}, {2, 0}, {0, 0}};
  for (const auto& [requested, used] : levels) {
    SCOPED_TRACE(requested);
    Call("display_reset", {MakeRealValue(requested), MakeBoolValue(true)});
    EXPECT_EQ(GetAntialiasLevel(), used);
  }
}

// Non-finite and huge numbers where sizes, ids and scales go: no error, and the sanitizers stay quiet.
TEST_F(WindowDisplayTest, HostileNumbersAreAbsorbed) {
  UseWindow();
  const char* builtins[] = {"window_set_min_width",     "window_set_max_height",   "window_set_rectangle",
                            "window_get_visible_rects", "display_set_gui_size",    "display_set_gui_maximise",
                            "display_set_timing_method", "display_set_sleep_margin"};
  for (double v : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300, -1e300, 4294967296.5}) {
    for (const char* builtin : builtins) {
      SCOPED_TRACE(std::string(builtin) + " " + std::to_string(v));
      // The same value fills four arguments for every builtin, including those that read fewer.
      // Reading the GUI width afterwards runs the size arithmetic on whatever was stored.
      EXPECT_EQ(Thrown(builtin, Reals({v, v, v, v})), std::nullopt);
      Real("display_get_gui_width");
    }
  }
  // The minimum width keeps the last value of the list, so the list's order matters here. A
  // conversion that wrapped would have given 0, as 4294967296 is 2^32.
  EXPECT_EQ(GetDrawWorld().min_width, INT32_MAX);  // 4294967296.5, saturated
}

}  // namespace
}  // namespace zt
