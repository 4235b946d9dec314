/*
 * Checks what the framework's start makes of its options and settings: the device choice, the
 * window with its fitted and requested sizes, and the error when no window can be had. Options,
 * window and registration are process-wide state, so the tests reset it around themselves and set
 * options before they start the framework. The first suite runs on SDL's dummy video driver, while
 * the derived one switches to a private X server whose monitor size is known.
 */
#include "window/runtime_framework.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/xvfb_server.h"
#include "hooks/platform_events.h"
#include "sdl_test_support.h"
#include "support/log_recorder.h"

namespace zt {
namespace {

class RuntimeFrameworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::UseDummyVideo();
    ResetRuntimeFramework();
    // A test may change these options before its start, so each one begins from the defaults.
    GetFrameworkOptions() = FrameworkOptions{};
  }
  void TearDown() override {
    ResetRuntimeFramework();
    // SDL goes down after the reset, which may still need it. SDL reads SDL_VIDEODRIVER when its
    // video part starts, so the shutdown also lets the next test run on another driver.
    SDL_Quit();
  }

  // Covers the tests that need only flags and a size; those that name a back end or a power fill
  // in PlatformSettings themselves.
  void Start(PlatformFlags flags = 0, int32_t width = 640, int32_t height = 480) {
    PlatformSettings settings;
    settings.platform_flags = flags;
    FrameworkStart(width, height, settings);
  }
};

// Joins the whole choice into one text, so that a failed comparison shows all of it: Vulkan with
// low power and no dump gives "6 1".
std::string DeviceChoiceText() {
  const FrameworkDeviceChoice choice = GetFrameworkDeviceChoice();
  return std::to_string(static_cast<int>(choice.backend)) + " " + std::to_string(static_cast<int>(choice.power)) +
         (choice.dump_adapter_info ? " dump" : "");
}

TEST_F(RuntimeFrameworkTest, StartMakesTheHiddenWindowAndChoosesTheDevice) {
  GetFrameworkOptions().display_name = "Demo";
  Start(0, 640, 480);
  // Nothing was preferred, so the back end stays undefined (0) and the power is high performance
  // (2), the same results as for empty texts in the parsing test below.
  EXPECT_EQ(DeviceChoiceText(), "0 2");
  platform::PlatformWindow* window = GetPlatformWindowOrNull();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->IsHidden());
  EXPECT_EQ(window->GetCaption(), "Demo");
  EXPECT_EQ(GetWindowSizeAtStart().width, 640);
  EXPECT_EQ(GetRequestedGameSize().height, 480);
  // Only the bit of value 4 is required; the others may be set or clear.
  EXPECT_EQ(GetSupportedAntiAliasLevels() & 4, 4u);
}

// Without rendering the start decides the flags and makes no window; the window's part of a frame then
// does nothing, and letting the window go is safe either way.
TEST_F(RuntimeFrameworkTest, NoRenderingMakesNoWindow) {
  for (const PlatformFlags flags : {PlatformFlags{0}, kPlatformNoRendering}) {
    SCOPED_TRACE(flags);
    // The second pass must not meet the state that the first one left.
    ResetRuntimeFramework();
    Start(flags);
    EXPECT_EQ(GetPlatformWindowOrNull() != nullptr, flags == 0);
    EXPECT_EQ(IsRenderingDisabled(), flags != 0);
    DispatchFrameworkWindowEvents();
    ReleaseFrameworkWindow();
    EXPECT_EQ(GetPlatformWindowOrNull(), nullptr);
  }
}

TEST_F(RuntimeFrameworkTest, TheDrainTakesTheQueueOntoTheRawList) {
  Start();
  int raw = 0;
  // The handler counts events for as long as this node lives, so it has to exist before the drain.
  EventHandlerNode<PlatformEvent> counter(GetPlatformEvents().raw, 0, [&](PlatformEvent& event) {
    EXPECT_NE(event.native, nullptr);
    ++raw;
  });
  SDL_Event user{};
  user.type = SDL_USEREVENT;
  // SDL copies the event into its queue, so one struct can be pushed twice. A result of 1 means
  // queued; 0 would mean filtered out.
  ASSERT_EQ(SDL_PushEvent(&user), 1);
  ASSERT_EQ(SDL_PushEvent(&user), 1);
  DispatchFrameworkWindowEvents();
  DrainPlatformEventsToRawList();
  // At least two rather than exactly two, because opening the window can queue events of its own.
  EXPECT_GE(raw, 2);
  EXPECT_EQ(testing::QueuedEvents(SDL_FIRSTEVENT, SDL_LASTEVENT), 0);
}

TEST_F(RuntimeFrameworkTest, HeadlessChoosesTheNullBackEndAndStillMakesAWindow) {
  testing::LogRecorder log;
  PlatformSettings settings;
  settings.platform_flags = kPlatformHeadless | kPlatformDumpAdapterInfo;
  FrameworkStart(320, 240, settings);
  EXPECT_NE(GetPlatformWindowOrNull(), nullptr);
  // The null back end is 1, and its power stays undefined (0) instead of the usual 2.
  EXPECT_EQ(DeviceChoiceText(), "1 0 dump");
  // The notice must be the first line logged; at() throws on an empty log, which fails the test.
  EXPECT_EQ(log.lines().at(0), "5: Headless run requested, using Null rendering API\n");
}

// Headless with an explicit back end draws on that back end, off-screen.
TEST_F(RuntimeFrameworkTest, HeadlessKeepsAnExplicitBackEnd) {
  testing::LogRecorder log;
  PlatformSettings settings;
  settings.platform_flags = kPlatformHeadless;
  settings.preferred_render_backend = "vulkan";
  FrameworkStart(320, 240, settings);
  EXPECT_EQ(DeviceChoiceText(), "6 2");
  for (const std::string& line : log.lines()) EXPECT_EQ(line.find("Headless run requested"), std::string::npos);
}

TEST_F(RuntimeFrameworkTest, APreferredBackEndIsParsed) {
  PlatformSettings settings;
  settings.preferred_render_backend = "vulkan";
  settings.preferred_render_backend_power = "low-power";
  FrameworkStart(320, 240, settings);
  EXPECT_EQ(DeviceChoiceText(), "6 1");
}

TEST_F(RuntimeFrameworkTest, AWindowTheDesktopRefusesEndsTheStartWithTheReason) {
  // Replaces the fixture's driver before SDL's video starts. SDL has no driver of this name, so
  // the window cannot be made.
  setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
  try {
    Start();
    FAIL() << "the start went on without a window";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("no-such-driver"), std::string::npos) << error.what();
  }
  // A start that throws must leave no half-made window behind.
  EXPECT_EQ(GetPlatformWindowOrNull(), nullptr);
}

// Names match exactly: "Vulkan" with a capital and the short "gl" both give Undefined.
TEST(RenderBackendTexts, ParseAsTheDeviceNumbersThem) {
  const std::pair<const char*, RenderBackend> backends[] = {
      {"", RenderBackend::Undefined},       {"null", RenderBackend::Null},     {"webgpu", RenderBackend::WebGPU},
      {"d3d11", RenderBackend::D3D11},      {"d3d12", RenderBackend::D3D12},   {"metal", RenderBackend::Metal},
      {"vulkan", RenderBackend::Vulkan},    {"opengl", RenderBackend::OpenGL}, {"opengles", RenderBackend::OpenGLES},
      {"Vulkan", RenderBackend::Undefined}, {"gl", RenderBackend::Undefined},
  };
  for (const auto& [text, backend] : backends) EXPECT_EQ(ParseRenderBackend(text), backend) << text;
  // Empty and unknown texts differ here: an empty one means high performance, an unknown one such
  // as "fast" gives Undefined.
  const std::pair<const char*, RenderPower> powers[] = {
      {"", RenderPower::HighPerformance}, {"high-perf", RenderPower::HighPerformance},
      {"low-power", RenderPower::LowPower}, {"undefined", RenderPower::Undefined}, {"fast", RenderPower::Undefined},
  };
  for (const auto& [text, power] : powers) EXPECT_EQ(ParseRenderBackendPower(text), power) << text;
}

TEST(FrameworkRegistration, IsKeptUntilTheReset) {
  ResetRuntimeFramework();
  EXPECT_FALSE(IsFrameworkRegistered());
  MarkFrameworkRegistered();
  EXPECT_TRUE(IsFrameworkRegistered());
  ResetRuntimeFramework();
  EXPECT_FALSE(IsFrameworkRegistered());
}

// On a real X server: the window is fitted into the monitor, and its source for the surface is the X11
// window.
class RuntimeFrameworkOnXTest : public RuntimeFrameworkTest {
 protected:
  // One server serves the whole suite, and its 800 x 600 screen is the monitor that the fitted
  // sizes below are worked out from.
  static void SetUpTestSuite() { server_ = new testing::XvfbServer(800, 600); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    // The base runs first because it selects the dummy driver, which the x11 setting below then
    // replaces.
    RuntimeFrameworkTest::SetUp();
    ASSERT_TRUE(server_->ok()) << server_->error();
    setenv("SDL_VIDEODRIVER", "x11", 1);
  }
  static testing::XvfbServer* server_;
};
testing::XvfbServer* RuntimeFrameworkOnXTest::server_ = nullptr;

TEST_F(RuntimeFrameworkOnXTest, AWindowLargerThanTheMonitorIsFittedAndCentred) {
  struct Row {
    bool keep_aspect;
    int32_t width, height;
    int32_t fitted_width, fitted_height;
  };
  // Without keep_aspect each side is cut on its own: 1000 x 500 becomes 800 x 500. With it both
  // sides shrink by the smaller ratio: 800/1000 gives 800 x 400, and 600/900 turns 400 x 900 into
  // 266 x 600, the fraction dropped. A size that fits is unchanged.
  const Row rows[] = {{false, 1000, 500, 800, 500}, {true, 1000, 500, 800, 400}, {true, 400, 900, 266, 600},
                      {false, 640, 480, 640, 480}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height));
    GetFrameworkOptions().keep_aspect = row.keep_aspect;
    Start(0, row.width, row.height);
    EXPECT_EQ(GetWindowSizeAtStart().width, row.fitted_width);
    EXPECT_EQ(GetWindowSizeAtStart().height, row.fitted_height);
    // The game's requested size keeps the value from before the fitting.
    EXPECT_EQ(GetRequestedGameSize().width, row.width);
    const platform::WindowSize size = GetPlatformWindowOrNull()->GetSize();
    EXPECT_EQ(size.width, row.fitted_width);
    EXPECT_EQ(size.height, row.fitted_height);
    // The rows share one test without a reset, so each lets its window go before the next start.
    ReleaseFrameworkWindow();
  }
}

TEST_F(RuntimeFrameworkOnXTest, TheWindowsSourceIsTheXWindow) {
  Start();
  ASSERT_NE(GetPlatformWindowOrNull(), nullptr);
  EXPECT_TRUE(std::holds_alternative<platform::PlatformWindowSourceX11>(GetPlatformWindowOrNull()->GetNativeSource()));
  EXPECT_EQ(GetWindowSizeAtStart().width, 640);
  EXPECT_EQ(GetRequestedGameSize().width, 640);
}

}  // namespace
}  // namespace zt
