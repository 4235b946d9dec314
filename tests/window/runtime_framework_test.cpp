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

std::vector<std::string>* g_trace = nullptr;

void Trace(std::string what) {
  if (g_trace) g_trace->push_back(std::move(what));
}

// Every service records its call.
FrameworkServices RecordingServices() {
  FrameworkServices s;
  s.create_gpu_device = [](RenderBackend backend, RenderPower power, bool dump) {
    Trace("create_gpu_device " + std::to_string(static_cast<int>(backend)) + " " +
          std::to_string(static_cast<int>(power)) + (dump ? " dump" : ""));
  };
  s.finish_frame = [] {
    Trace("finish_frame");
    return true;
  };
  s.begin_next_frame = [](bool overlay) { Trace(overlay ? "begin_next_frame overlay" : "begin_next_frame"); };
  s.render_draw_data = [](bool overlay) { Trace(overlay ? "render_draw_data overlay" : "render_draw_data"); };
  s.device_tick = [] { Trace("device_tick"); };
  s.render_shutdown = [] { Trace("render_shutdown"); };
  s.set_circle_precision = [](int32_t segments) { Trace("set_circle_precision " + std::to_string(segments)); };
  s.init_input = [] { Trace("init_input"); };
  s.set_cursor = [](int32_t cursor) { Trace("set_cursor " + std::to_string(cursor)); };
  s.start_debug_overlay = [] { Trace("start_debug_overlay"); };
  return s;
}

class RuntimeFrameworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::UseDummyVideo();
    ResetRuntimeFramework();
    GetFrameworkOptions() = FrameworkOptions{};
    GetFrameworkServices() = RecordingServices();
    g_trace = &trace_;
  }
  void TearDown() override {
    g_trace = nullptr;
    GetFrameworkServices() = FrameworkServices{};
    ResetRuntimeFramework();
    SDL_Quit();
  }

  void Start(PlatformFlags flags = 0, int32_t width = 640, int32_t height = 480) {
    PlatformSettings settings;
    settings.platform_flags = flags;
    FrameworkStart(width, height, settings);
  }

  std::vector<std::string> trace_;
  HookNode input_start_{GetPlatformEvents().input_frame_start, 0, [] { Trace("input_frame_start"); }};
  HookNode input_end_{GetPlatformEvents().input_frame_end, 0, [] { Trace("input_frame_end"); }};
};

TEST_F(RuntimeFrameworkTest, StartMakesTheHiddenWindowAndTheDevice) {
  GetFrameworkOptions().display_name = "Demo";
  GetFrameworkOptions().show_cursor = false;
  Start(0, 640, 480);
  EXPECT_EQ(trace_, (std::vector<std::string>{"set_cursor -1", "set_circle_precision 24", "create_gpu_device 0 2",
                                              "start_debug_overlay", "init_input"}));
  platform::PlatformWindow* window = GetPlatformWindowOrNull();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->IsHidden());
  EXPECT_EQ(window->GetCaption(), "Demo");
  EXPECT_EQ(GetWindowSizeAtStart().width, 640);
  EXPECT_EQ(GetRequestedGameSize().height, 480);
  EXPECT_EQ(GetSupportedAntiAliasLevels() & 4, 4u);
}

// The framework's parts of a frame around the program's step and end-of-frame work: without rendering only
// the renderer's finish and the input frame run, and no window is made.
TEST_F(RuntimeFrameworkTest, TheFramesHalvesCallTheRendererAndTheInputFrameInOrder) {
  struct Case {
    PlatformFlags flags;
    std::vector<std::string> frame;
  };
  const Case cases[] = {
      {0,
       {"finish_frame", "input_frame_start", "input_frame_end", "begin_next_frame overlay", "render_draw_data overlay",
        "device_tick", "render_shutdown"}},
      {kPlatformNoRendering, {"finish_frame", "input_frame_start", "input_frame_end"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    ResetRuntimeFramework();
    Start(c.flags);
    EXPECT_EQ(GetPlatformWindowOrNull() != nullptr, c.flags == 0);
    trace_.clear();
    RenderDrawData(EndFrame());
    TickDevice();
    FrameworkShutdown();
    EXPECT_EQ(trace_, c.frame);
    EXPECT_EQ(GetPlatformWindowOrNull(), nullptr);
  }
}

TEST_F(RuntimeFrameworkTest, TheInputPumpDrainsTheQueueOntoTheRawList) {
  Start();
  int raw = 0;
  EventHandlerNode<PlatformEvent> counter(GetPlatformEvents().raw, 0, [&](PlatformEvent& event) {
    EXPECT_NE(event.native, nullptr);
    ++raw;
  });
  SDL_Event user{};
  user.type = SDL_USEREVENT;
  ASSERT_EQ(SDL_PushEvent(&user), 1);
  ASSERT_EQ(SDL_PushEvent(&user), 1);
  EndFrame();
  EXPECT_GE(raw, 2);
  EXPECT_EQ(testing::QueuedEvents(SDL_FIRSTEVENT, SDL_LASTEVENT), 0);
}

TEST_F(RuntimeFrameworkTest, HeadlessChoosesTheNullBackEndAndStillMakesAWindow) {
  testing::LogRecorder log;
  PlatformSettings settings;
  settings.platform_flags = kPlatformHeadless | kPlatformDumpAdapterInfo;
  FrameworkStart(320, 240, settings);
  EXPECT_NE(GetPlatformWindowOrNull(), nullptr);
  EXPECT_EQ(trace_.at(1), "create_gpu_device 1 0 dump");
  EXPECT_EQ(log.lines().at(0), "5: Headless run requested, using Null rendering API\n");
}

// Headless with an explicit back end draws on that back end, off-screen.
TEST_F(RuntimeFrameworkTest, HeadlessKeepsAnExplicitBackEnd) {
  testing::LogRecorder log;
  PlatformSettings settings;
  settings.platform_flags = kPlatformHeadless;
  settings.preferred_render_backend = "vulkan";
  FrameworkStart(320, 240, settings);
  EXPECT_EQ(trace_.at(1), "create_gpu_device 6 2");
  for (const std::string& line : log.lines()) EXPECT_EQ(line.find("Headless run requested"), std::string::npos);
}

TEST_F(RuntimeFrameworkTest, APreferredBackEndIsParsed) {
  PlatformSettings settings;
  settings.preferred_render_backend = "vulkan";
  settings.preferred_render_backend_power = "low-power";
  FrameworkStart(320, 240, settings);
  EXPECT_EQ(trace_.at(1), "create_gpu_device 6 1");
}

TEST_F(RuntimeFrameworkTest, AWindowTheDesktopRefusesEndsTheStartWithTheReason) {
  setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
  try {
    Start();
    FAIL() << "the start went on without a window";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("no-such-driver"), std::string::npos) << error.what();
  }
  EXPECT_EQ(GetPlatformWindowOrNull(), nullptr);
  EXPECT_TRUE(std::find(trace_.begin(), trace_.end(), "create_gpu_device 0 2") == trace_.end());
}

TEST(RenderBackendTexts, ParseAsTheDeviceNumbersThem) {
  const std::pair<const char*, RenderBackend> backends[] = {
      {"", RenderBackend::Undefined},       {"null", RenderBackend::Null},     {"webgpu", RenderBackend::WebGPU},
      {"d3d11", RenderBackend::D3D11},      {"d3d12", RenderBackend::D3D12},   {"metal", RenderBackend::Metal},
      {"vulkan", RenderBackend::Vulkan},    {"opengl", RenderBackend::OpenGL}, {"opengles", RenderBackend::OpenGLES},
      {"Vulkan", RenderBackend::Undefined}, {"gl", RenderBackend::Undefined},
  };
  for (const auto& [text, backend] : backends) EXPECT_EQ(ParseRenderBackend(text), backend) << text;
  const std::pair<const char*, RenderPower> powers[] = {
      {"", RenderPower::HighPerformance}, {"high-perf", RenderPower::HighPerformance},
      {"low-power", RenderPower::LowPower}, {"undefined", RenderPower::Undefined}, {"fast", RenderPower::Undefined},
  };
  for (const auto& [text, power] : powers) EXPECT_EQ(ParseRenderBackendPower(text), power) << text;
}

TEST(RegisterRuntimeFramework, RegistersOnceAndStartsTheAudioAmongTheStartHooks) {
  ResetRuntimeFramework();
  EXPECT_FALSE(IsFrameworkRegistered());
  RegisterRuntimeFramework();
  RegisterRuntimeFramework();
  EXPECT_TRUE(IsFrameworkRegistered());
  // The audio system starts among the framework-start hooks, once however often registration runs.
  static int audio_starts = 0;
  GetFrameworkServices().start_audio = [] { ++audio_starts; };
  GetHookLists().framework_start.Run();
  EXPECT_EQ(audio_starts, 1);
  GetFrameworkServices() = FrameworkServices{};
  ResetRuntimeFramework();
}

// On a real X server: the window is fitted into the monitor, and the surface gets the X11 window.
class RuntimeFrameworkOnXTest : public RuntimeFrameworkTest {
 protected:
  static void SetUpTestSuite() { server_ = new testing::XvfbServer(800, 600); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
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
  const Row rows[] = {{false, 1000, 500, 800, 500}, {true, 1000, 500, 800, 400}, {true, 400, 900, 266, 600},
                      {false, 640, 480, 640, 480}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height));
    GetFrameworkOptions().keep_aspect = row.keep_aspect;
    Start(0, row.width, row.height);
    EXPECT_EQ(GetWindowSizeAtStart().width, row.fitted_width);
    EXPECT_EQ(GetWindowSizeAtStart().height, row.fitted_height);
    EXPECT_EQ(GetRequestedGameSize().width, row.width);
    const platform::WindowSize size = GetPlatformWindowOrNull()->GetSize();
    EXPECT_EQ(size.width, row.fitted_width);
    EXPECT_EQ(size.height, row.fitted_height);
    FrameworkShutdown();
  }
}

TEST_F(RuntimeFrameworkOnXTest, TheSurfaceGetsTheXWindow) {
  static bool got_x11 = false;
  GetFrameworkServices().init_surface = [](platform::PlatformWindow&, const platform::PlatformWindowSource& source,
                                           platform::WindowSize window, platform::WindowSize game) {
    got_x11 = std::holds_alternative<platform::PlatformWindowSourceX11>(source) && window.width == 640 &&
              game.width == 640;
  };
  Start();
  EXPECT_TRUE(got_x11);
}

}  // namespace
}  // namespace zt
