// Real X input: xdotool types and clicks into the game window on a private X server, and the frames' pumps
// carry it into the input state. The window is shown by the test (the renderer shows it in the program).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "input_test_support.h"
#include "platform/xvfb_server.h"
#include "shell/hook_lists.h"
#include "shell/platform_events.h"

namespace zt {
namespace {

// What one frame's pump left in the state.
struct FrameRecord {
  std::set<int32_t> pressed;
  std::string keyboard_string;
  bool button_1_pressed = false;
};

class InputOnXTest : public testing::InputWindowTest {
 protected:
  static void SetUpTestSuite() { server_ = new testing::XvfbServer(800, 600); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  const char* VideoDriver() const override { return "x11"; }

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
    recorder_ = std::make_unique<HookNode>(GetPlatformEvents().input_frame_end, 0, [this] { Record(); });
  }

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

  // Runs frames, recording each, until the condition holds; gives up after a few seconds.
  template <class Condition>
  bool FramesUntil(Condition condition) {
    for (int attempt = 0; attempt < 500; ++attempt) {
      Frame();
      if (condition()) return true;
      usleep(10000);
    }
    return false;
  }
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
  ASSERT_TRUE(FramesUntil([&] { return state().keyboard_string() == "ab" && !state().CheckKey(kVkAnyKey); }))
      << state().keyboard_string();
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
  EXPECT_EQ(state().mice[0].button, 1);
  EXPECT_EQ(state().mice[0].x, 20);
}

}  // namespace
}  // namespace zt
