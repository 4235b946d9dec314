// Real X input: xdotool types and clicks into the game window on a private X server, and the frames' pumps
// carry it into the input state. The window is shown by the test (the renderer shows it in the program).
// Also the clipboard and the desktop pointer, and X input recorded then played back step for step while
// live input goes on.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "input/input_recorder.h"
#include "input_test_support.h"
#include "platform/xvfb_server.h"
#include "hooks/hook_lists.h"
#include "hooks/platform_events.h"
#include "sandbox/sandbox.h"

namespace zt {
namespace {

// What one frame's pump left in the state.
struct FrameRecord {
  // Holds key codes from 2 upward only, because Record() skips 0 and 1, which stand for no key and
  // any key.
  std::set<int32_t> pressed;
  std::string keyboard_string;
  bool button_1_pressed = false;
};

// Joins a live X window to the input state. SetUp gives the window focus and a known pointer
// position, then hooks Record() to the end of each frame's input. Tests send events with xdotool,
// spin FramesUntil() until the state shows the outcome, and search records_ for flags that an
// earlier frame may have held.
class InputOnXTest : public testing::InputWindowTest {
 protected:
  static void SetUpTestSuite() { server_ = new testing::XvfbServer(800, 600); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  const char* VideoDriver() const override { return "x11"; }

  // The server and the tool are checked before the base class makes its window, so a machine
  // lacking either fails with a plain message instead of a timeout. Pointer position (20, 30) is
  // relative to the window, and the click test relies on x still being 20.
  void SetUp() override {
    ASSERT_TRUE(server_->ok()) << server_->error();
    ASSERT_EQ(system("command -v xdotool > /dev/null"), 0) << "xdotool is not installed";
    InputWindowTest::SetUp();
    platform::PlatformWindow& window = *GetPlatformWindowOrNull();
    window.Show();
    const auto source = window.GetNativeSource();
    ASSERT_TRUE(std::holds_alternative<platform::PlatformWindowSourceX11>(source));
    x_window_ = std::to_string(std::get<platform::PlatformWindowSourceX11>(source).window);
    ASSERT_EQ(Xdotool("windowfocus --sync " + x_window_ + " mousemove --window " + x_window_ + " 20 30"), 0);
    // Until SDL has seen the focus and the pointer.
    ASSERT_TRUE(FramesUntil([&] { return window.HasFocus() && state().mice[0].x == 20; }));
    // Hooked up only after focus and pointer have settled, so records_ starts empty for the test's
    // own events. The callback uses records_, which is declared earlier and therefore outlives
    // this node.
    recorder_ = std::make_unique<HookNode>(GetPlatformEvents().input_frame_end, 0, [this] { Record(); });
  }

  // Pressed flags are read in every frame because a press and its release can land in different
  // frames, and a test waiting for the release would otherwise miss the press.
  void Record() {
    FrameRecord record;
    for (int32_t key = 2; key < kKeyCount; ++key) {
      if (state().CheckKeyPressed(static_cast<uint32_t>(key))) record.pressed.insert(key);
    }
    record.keyboard_string = state().keyboard_string();
    record.button_1_pressed = state().mice[0].CheckButtonPressed(1);
    records_.push_back(record);
  }

  static int Xdotool(const std::string& arguments) { return system(("xdotool " + arguments).c_str()); }
  static std::string XdotoolOutput(const std::string& arguments) {
    std::string text;
    // If the pipe can't be opened the result is an empty string, which then fails the caller's
    // comparison.
    if (FILE* out = popen(("xdotool " + arguments).c_str(), "r")) {
      char chunk[256];
      while (fgets(chunk, sizeof chunk, out) != nullptr) text += chunk;
      pclose(out);
    }
    return text;
  }

  // Runs frames, recording each, until the condition holds; gives up after a few seconds.
  template <class Condition>
  bool FramesUntil(Condition condition) {
    // At most 500 frames with 10 ms sleeps, so about five seconds. The condition is tested after a
    // frame, so at least one frame runs even if it already holds.
    for (int attempt = 0; attempt < 500; ++attempt) {
      Frame();
      if (condition()) return true;
      usleep(10000);
    }
    return false;
  }
  // Searches the whole test so far, not just the latest frame.
  bool AnyFramePressed(int32_t key) const {
    for (const FrameRecord& record : records_) {
      if (record.pressed.count(key) != 0) return true;
    }
    return false;
  }

  static testing::XvfbServer* server_;
  std::string x_window_;
  std::vector<FrameRecord> records_;
  std::unique_ptr<HookNode> recorder_;
};
testing::XvfbServer* InputOnXTest::server_ = nullptr;

TEST_F(InputOnXTest, TypedKeysBackspaceAndAClickReachTheState) {
  ASSERT_EQ(Xdotool("type ab"), 0);
  // Waiting for the text alone isn't enough: a character can arrive before its key's release, and
  // the next part should start with no key held.
  ASSERT_TRUE(FramesUntil([&] { return state().keyboard_string() == "ab" && !state().CheckKey(kVkAnyKey); }))
      << state().keyboard_string();
  // Key codes are those of the capital letters, 65 for A and 66 for B, although the typed text is
  // lower case.
  EXPECT_TRUE(AnyFramePressed(65));
  EXPECT_TRUE(AnyFramePressed(66));

  ASSERT_EQ(Xdotool("key BackSpace"), 0);
  ASSERT_TRUE(FramesUntil([&] { return state().CheckKeyReleased(kKeyBackspace); }));
  EXPECT_TRUE(AnyFramePressed(kKeyBackspace));
  EXPECT_EQ(state().keyboard_string(), "a");

  ASSERT_EQ(Xdotool("click 1"), 0);
  ASSERT_TRUE(FramesUntil([&] { return state().mice[0].CheckButtonReleased(1); }));
  bool pressed = false;
  for (const FrameRecord& record : records_) pressed = pressed || record.button_1_pressed;
  EXPECT_TRUE(pressed);
  // The device still names button 1 in the frame that reports its release.
  EXPECT_EQ(state().mice[0].button, 1);
  EXPECT_EQ(state().mice[0].x, 20);
}

TEST_F(InputOnXTest, TheClipboardAndTheDesktopPointerRoundTrip) {
  platform::InputBackend& backend = *GetInputWorld().backend;
  // The bytes C3 A9 are é in UTF-8, so this also shows that multi-byte text survives. The space
  // after them ends the hex escape; a letter c there would be read as part of it.
  backend.SetClipboardText("caf\xC3\xA9 clip");
  EXPECT_TRUE(backend.HasClipboardText());
  EXPECT_EQ(backend.ClipboardText(), "caf\xC3\xA9 clip");

  backend.WarpMouseGlobal(123, 145);
  // The warp comes back as an X motion event, so the state learns of it in a later pump.
  ASSERT_TRUE(FramesUntil([&] { return state().mice[0].display_x == 123 && state().mice[0].display_y == 145; }))
      << state().mice[0].display_x << " " << state().mice[0].display_y;
  // Twelve characters are exactly the two lines "X=123" and "Y=145" with their newlines; the
  // screen and window lines after them are cut off.
  EXPECT_EQ(XdotoolOutput("getmouselocation --shell").substr(0, 12), "X=123\nY=145\n");
}

// What the input state holds after one step's input, as text.
std::string Trace(const InputState& s) {
  std::ostringstream out;
  out << "keys";
  for (int32_t key = 2; key < kKeyCount; ++key) {
    const auto code = static_cast<uint32_t>(key);
    if (s.CheckKey(code) || s.CheckKeyPressed(code) || s.CheckKeyReleased(code)) {
      // A held key prints as its bare code; p and r mark a press or release in this step, so key
      // 65 going down gives " 65p".
      out << " " << key << (s.CheckKeyPressed(code) ? "p" : "") << (s.CheckKeyReleased(code) ? "r" : "");
    }
  }
  const MouseDevice& m = s.mice[0];
  out << " | \"" << s.keyboard_string() << "\" | " << m.x << "," << m.y << " " << m.display_x << ","
      << m.display_y << " wheel " << m.wheel_y << " buttons";
  for (int32_t b = 1; b <= kMouseButtonCount; ++b) {
    // Three digits per button: held, pressed, released. A button that has just gone down gives
    // 110.
    out << " " << m.CheckButton(b) << m.CheckButtonPressed(b) << m.CheckButtonReleased(b);
  }
  return out.str();
}

TEST_F(InputOnXTest, XInputRecordedThenPlayedBackGivesTheSameSteps) {
  const std::filesystem::path start = std::filesystem::current_path();
  std::string pattern = (std::filesystem::temp_directory_path() / "zt_replay_test_XXXXXX").string();
  // mkdtemp replaces the X's in place, so root may be taken from the string only after this call.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path root = pattern;
  std::filesystem::create_directories(root / "w/assets");
  SetWorkingDirectory(root / "w");
  SetSaveLocation(root / "d/Game");
  SetupSaveArea("Game");
  InputRecorder& recorder = GetInputRecorder();
  // Both runs must start from the same state, including the text and pointer position that Trace()
  // prints, or the first traces would already differ.
  const auto reset_state = [&] {
    state().Clear();
    state().SetKeyboardString("");
    state().mice[0] = MouseDevice{};
  };
  // One frame's input as the frame driver runs it, then the step hooks.
  const auto frame_and_step = [&](std::vector<std::string>* traces, bool trace_after_step) {
    DispatchInputFrameBegin();
    PumpFrameEvents();
    DispatchInputFrameEnd();
    // Recording is traced as the pump left the state, playback as the step callbacks left it,
    // after live input has been pumped too.
    if (!trace_after_step) traces->push_back(Trace(state()));
    GetHookLists().step_callbacks.Run();
    if (trace_after_step) traces->push_back(Trace(state()));
  };

  std::vector<std::string> recorded;
  reset_state();
  ASSERT_EQ(recorder.StartRecording(7), 0);
  const auto record_until = [&](auto condition) {
    for (int attempt = 0; attempt < 500; ++attempt) {
      // Every waiting frame adds a trace, so the number of steps varies from run to run and
      // playback takes its length from recorded.size().
      frame_and_step(&recorded, false);
      if (condition()) return true;
      usleep(10000);
    }
    return false;
  };
  ASSERT_EQ(Xdotool("key a type b"), 0);
  ASSERT_TRUE(record_until([&] { return state().keyboard_string() == "ab" && !state().CheckKey(kVkAnyKey); }));
  ASSERT_EQ(Xdotool("mousemove --window " + x_window_ + " 60 70"), 0);
  ASSERT_TRUE(record_until([&] { return state().mice[0].x == 60 && state().mice[0].y == 70; }));
  ASSERT_EQ(Xdotool("mousedown 1"), 0);
  ASSERT_TRUE(record_until([&] { return state().mice[0].CheckButton(1); }));
  // X reports a wheel notch upward as a click of button 4.
  ASSERT_EQ(Xdotool("mouseup 1 click 4"), 0);
  ASSERT_TRUE(record_until([&] { return state().mice[0].wheel_y > 0; }));
  for (int i = 0; i < 3; ++i) frame_and_step(&recorded, false);
  ASSERT_EQ(recorder.Save("x.rec"), 0);
  const std::string file = (root / "d/Game/x.rec").string();
  ASSERT_TRUE(std::filesystem::exists(file));

  // Playback, while X keeps sending keys, motion and clicks that must change nothing.
  reset_state();
  ASSERT_EQ(recorder.StartPlayback("x.rec"), 0);
  // If any of this leaked through, the traces would show key 67, the position 5,6 or another
  // button.
  ASSERT_EQ(Xdotool("key c mousemove --window " + x_window_ + " 5 6 click 3"), 0);
  std::vector<std::string> replayed;
  for (size_t i = 0; i < recorded.size(); ++i) {
    frame_and_step(&replayed, true);
    // A short sleep at steps 0, 8, 16 and so on gives the live events time to arrive during
    // playback.
    if (i % 8 == 0) usleep(10000);
  }
  EXPECT_EQ(replayed, recorded);
  // Playback is still on after the last recorded step and ends within the next three, whose traces
  // come after the comparison.
  EXPECT_EQ(recorder.state(), InputRecorder::kPlaying);
  for (int i = 0; i < 3; ++i) frame_and_step(&replayed, true);
  EXPECT_EQ(recorder.state(), InputRecorder::kIdle);
  // Leaves the temporary tree before deleting it.
  std::filesystem::current_path(start);
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace zt
