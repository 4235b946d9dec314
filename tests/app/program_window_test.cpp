// The program over SDL's dummy video driver: the program tests that open a window and the frame loop, kept
// apart so that only this file compiles SDL's headers.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <initializer_list>
#include <stdexcept>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/app_world.h"
#include "app/program.h"
#include "app/program_test_support.h"
#include "core/script_errors.h"
#include "ecmascript/ecmascript.h"
#include "hooks/platform_events.h"
#include "input/input.h"
#include "script/vm.h"
#include "window/framework.h"
#include "window/runtime_framework.h"

namespace zt {
namespace {
using namespace testing;

// What the step trace and hooks record for one game step, for the end-of-frame work, and from the loop's
// end to the end of a normal shutdown.
const std::vector<std::string> kStepCalls = {
    "begin_profiler_scope DoStep", "advance_time_sources", "service_debugger", "time_source_step",
    "StepCallbacks",               "StepHooks",            "end_profiler_scope", "end_profiler_frame console=0"};
const std::vector<std::string> kEndOfFrameCalls = {"process_deferred_instance_deletes", "run_frame_gc",
                                                   "process_deferred_instance_deletes", "process_resource_releases"};
const std::vector<std::string> kShutdownCalls = {
    "AfterLoopHooks", "run_cleanup_callbacks", "ShutdownHooks", "shutdown_script_vm 1", "ExitHooks",
    "process_deferred_instance_deletes", "process_resource_releases"};

// The framework registered by builtin registration.
constexpr RegistrationStep kRegisterFramework[] = {RegisterRuntimeFramework};

std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const std::vector<std::string>& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The runtime framework over SDL's dummy video driver: one frame is the end of the previous frame, the step,
// the draw and the end-of-frame work; then the framework shuts down.
TEST_F(ProgramTest, NoLoopRunsOneFrameOfTheRuntimeFramework) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  const std::vector<std::string> frame =
      Joined({{"finish_frame", "begin_next_frame"}, kStepCalls, {"render_draw_data"}, kEndOfFrameCalls,
              {"device_tick", "render_shutdown", "AfterLoopHooks"}});
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> frame;
  };
  std::vector<std::string> headless_frame = frame;
  for (const char* drawing : {"begin_next_frame", "render_draw_data", "device_tick", "render_shutdown"}) {
    std::erase(headless_frame, drawing);
  }
  const Case cases[] = {{{"--noloop"}, frame}, {{"--noloop", "--norendering"}, headless_frame}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.back());
    calls_.clear();
    ResetRuntimeFramework();
    GetAppWorld().extra_steps = kRegisterFramework;
    GetProgramTrace().overlay_draws = false;
    std::vector<std::string> words = c.words;
    words.insert(words.end(), {"--wd", root_.string()});
    ASSERT_EQ(Run(words), 0);
    const auto loop = std::find(calls_.begin(), calls_.end(), "BeforeLoopHooks");
    ASSERT_NE(loop, calls_.end());
    const std::vector<std::string> got(loop + 1, std::min(calls_.end(), loop + 1 + std::ssize(c.frame)));
    EXPECT_EQ(got, c.frame);
  }
  EXPECT_EQ(GetPlatformWindowOrNull(), nullptr);
  SDL_Quit();
}

// The runtime framework registered during builtin registration starts after the debugger service, before
// the framework-start hooks, and its loop runs between the before- and after-loop hooks.
TEST_F(ProgramTest, FrameworkRegisteredDuringBuiltinRegistrationStartsAndLoops) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  GetAppWorld().extra_steps = kRegisterFramework;
  EXPECT_EQ(Run({"--noloop", "--headless", "--prefer-render-backend", "null", "--wd", root_.string()}), 0);
  const std::vector<std::string> want =
      Joined({{"init_script_vm nogen=0 debugger=0", "begin_profiler_scope Init", "StartHooks", "register_all_builtins",
               "service_debugger", "set_circle_precision 24", "create_gpu_device 1 2", "init_surface",
               "start_debug_overlay", "init_input", "FrameworkStartHooks", "start_audio", "release_ir_module_loader",
               "end_profiler_scope", "BeforeLoopHooks", "finish_frame", "begin_next_frame overlay"},
              kStepCalls, {"render_draw_data overlay"}, kEndOfFrameCalls, {"device_tick", "render_shutdown"},
              kShutdownCalls});
  EXPECT_EQ(calls_, want);
  EXPECT_TRUE(IsHeadless());
  EXPECT_TRUE(HasPreferredRenderBackend());
  SDL_Quit();
}

// The framework starts at the project record's game size; without a record, or with either side 0, at
// 640 x 480.
TEST_F(ProgramTest, FrameworkStartsAtTheProjectsGameSize) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  struct Case {
    int32_t width;
    int32_t height;
    int32_t start_width;
    int32_t start_height;
  };
  const Case cases[] = {{800, 600, 800, 600}, {0, 0, 640, 480}, {800, 0, 640, 480}, {0, 600, 640, 480}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    ResetRuntimeFramework();
    GetAppWorld().extra_steps = kRegisterFramework;
    GetProgramTrace().project.game_width = c.width;
    GetProgramTrace().project.game_height = c.height;
    EXPECT_EQ(Run({"--noloop", "--headless", "--prefer-render-backend", "null", "--wd", root_.string()}), 0);
    EXPECT_EQ(GetRequestedGameSize().width, c.start_width);
    EXPECT_EQ(GetRequestedGameSize().height, c.start_height);
  }
  SDL_Quit();
}

TEST_F(ProgramTest, ScriptExceptionFromFrameworkStartGoesToTheUnhandledReport) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  GetAppWorld().extra_steps = kRegisterFramework;
  GetProgramTrace().device_script_failure = true;
  // The report ends the process: the run's steps are looked at as it exits.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  g_check_at_exit = [](const std::vector<std::string>& calls) {
    const auto called = [&](const char* name) { return std::find(calls.begin(), calls.end(), name) != calls.end(); };
    return calls.back() == "report_unhandled_script_exception" && !called("FrameworkStartHooks") &&
           !called("ShutdownHooks");
  };
  EXPECT_EXIT(
      {
        WatchTheProcessExit();
        Run({"--wd", root_.string()});
      },
      ::testing::ExitedWithCode(1), "Unhandled exception");
  g_check_at_exit = nullptr;
  SDL_Quit();
}

// The frame loop over a started framework, traced: the device's and the step's calls are the trace's lines.
class FrameLoopTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // The step's debugger service and collection are the real VM's.
    InitScriptVM(0, false, 1, ECMAScriptFamilies());
    CoreInit(0, root_);
  }
  void TearDown() override {
    CoreShutdown();
    ShutdownScriptVM(true);
    ResetRuntimeFramework();
    SDL_Quit();
    ProgramTest::TearDown();
  }
  void Start(PlatformFlags flags) {
    PlatformSettings settings;
    settings.platform_flags = flags;
    StartFramework(640, 480, settings);
    calls_.clear();
  }
};

TEST_F(FrameLoopTest, NoLoopRunsExactlyOneFrameThenShutsDown) {
  Start(0);
  RunFrameLoop(true);
  EXPECT_EQ(calls_, Joined({{"finish_frame", "begin_next_frame overlay"}, kStepCalls, {"render_draw_data overlay"},
                            kEndOfFrameCalls, {"device_tick", "render_shutdown"}}));
  EXPECT_EQ(GetPlatformWindowOrNull(), nullptr);
}

TEST_F(FrameLoopTest, NoRenderingMakesNoWindowAndStillStepsAndEndsFrames) {
  Start(kPlatformNoRendering);
  EXPECT_EQ(GetPlatformWindowOrNull(), nullptr);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  RunFrameLoop(true);
  EXPECT_EQ(calls_, Joined({{"finish_frame"}, kStepCalls, kEndOfFrameCalls}));
}

TEST_F(FrameLoopTest, AQuitRequestEndsTheLoopAfterThatFrame) {
  static int steps = 0;
  steps = 0;
  // A window close pushed during step 3 is seen by frame 4's window dispatch; frame 4 completes.
  HookNode quit_on_step_3{GetHookLists().step_callbacks, 0, [] {
                            if (++steps != 3) return;
                            SDL_Event quit{};
                            quit.type = SDL_QUIT;
                            SDL_PushEvent(&quit);
                          }};
  Start(0);
  RunFrameLoop(false);
  EXPECT_EQ(steps, 4);
  EXPECT_TRUE(IsQuitRequested());
  EXPECT_EQ(calls_.back(), "render_shutdown");
}

// The frame driver over a framework started on SDL's dummy video driver, traced: the systems above the window
// write their lines in place of running, among the input frame's hooks.
class FrameDriverTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    GetFrameworkOptions() = FrameworkOptions{};
    input_start_.emplace(GetPlatformEvents().input_frame_start, 0, [] { Record("input_frame_start"); });
    input_end_.emplace(GetPlatformEvents().input_frame_end, 0, [] { Record("input_frame_end"); });
  }
  void TearDown() override {
    input_end_.reset();
    input_start_.reset();
    GetFrameworkOptions() = FrameworkOptions{};
    ResetRuntimeFramework();
    SDL_Quit();
    ProgramTest::TearDown();
  }
  void Start(PlatformFlags flags = 0) {
    PlatformSettings settings;
    settings.platform_flags = flags;
    StartFramework(640, 480, settings);
  }
  // On the lists of the test's runtime, made by the fixture's set-up.
  std::optional<HookNode> input_start_;
  std::optional<HookNode> input_end_;
};

TEST_F(FrameDriverTest, TheStartMakesTheWindowThenTheDeviceOverlayAndInput) {
  GetFrameworkOptions().display_name = "Demo";
  GetFrameworkOptions().show_cursor = false;
  Start();
  EXPECT_EQ(calls_, (std::vector<std::string>{"set_cursor -1", "set_circle_precision 24", "create_gpu_device 0 2",
                                              "init_surface", "start_debug_overlay", "init_input"}));
  ASSERT_NE(GetPlatformWindowOrNull(), nullptr);
  EXPECT_EQ(GetPlatformWindowOrNull()->GetCaption(), "Demo");
  // The hidden cursor is input's cursor request, applied at the next pump.
  EXPECT_EQ(CursorRequest(), -1);
  CursorRequest() = 0;
}

// A window the desktop refuses ends the start before the device.
TEST_F(FrameDriverTest, ARefusedWindowEndsTheStartBeforeTheDevice) {
  setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
  EXPECT_THROW(Start(), std::runtime_error);
  EXPECT_EQ(GetPlatformWindowOrNull(), nullptr);
  EXPECT_TRUE(calls_.empty());
}

// The framework's parts of a frame around the program's step and end-of-frame work: without rendering only
// the renderer's finish and the input frame run, and no window is made.
TEST_F(FrameDriverTest, TheFramesHalvesCallTheRendererAndTheInputFrameInOrder) {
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
    calls_.clear();
    RenderDrawData(EndFrame());
    TickDevice();
    FrameworkShutdown();
    EXPECT_EQ(calls_, c.frame);
    EXPECT_EQ(GetPlatformWindowOrNull(), nullptr);
  }
}

TEST_F(FrameDriverTest, TheFramesEndTakesTheQueueOntoTheRawList) {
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
  SDL_PumpEvents();
  EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 0);
}

TEST_F(FrameDriverTest, RegistersOnceAndStartsTheAudioAmongTheStartHooks) {
  EXPECT_FALSE(IsFrameworkRegistered());
  RegisterRuntimeFramework();
  RegisterRuntimeFramework();
  EXPECT_TRUE(IsFrameworkRegistered());
  // The audio system starts among the framework-start hooks, once however often registration runs.
  GetHookLists().framework_start.Run();
  EXPECT_EQ(std::count(calls_.begin(), calls_.end(), "start_audio"), 1);
}

// game_end shuts the framework down before the run ends, through the game-over hooks registration fills:
// the renderer, then the window; without a registered framework the hooks do nothing.
TEST_F(FrameDriverTest, TheGameOverHooksShutTheRegisteredFrameworkDown) {
  Start();
  ASSERT_NE(GetPlatformWindowOrNull(), nullptr);
  calls_.clear();
  GetHookLists().game_over.Run();
  EXPECT_TRUE(calls_.empty());
  EXPECT_NE(GetPlatformWindowOrNull(), nullptr);
  RegisterRuntimeFramework();
  RegisterRuntimeFramework();
  GetHookLists().game_over.Run();
  EXPECT_EQ(calls_, (std::vector<std::string>{"render_shutdown"}));
  EXPECT_EQ(GetPlatformWindowOrNull(), nullptr);
}

}  // namespace
}  // namespace zt
