// The program over SDL's dummy video driver: the program tests that open a window and the frame loop, kept
// apart so that only this file compiles SDL's headers.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/program_test_support.h"
#include "core/script_errors.h"
#include "window/framework.h"
#include "window/runtime_framework.h"

namespace zt {
namespace {
using namespace testing;

// What the test backend and hooks record for one game step, for the end-of-frame work, and from the loop's
// end to the end of a normal shutdown.
const std::vector<std::string> kStepCalls = {
    "begin_profiler_scope DoStep", "advance_time_sources", "service_debugger", "time_source_step",
    "StepCallbacks",               "StepHooks",            "end_profiler_scope", "end_profiler_frame console=0"};
const std::vector<std::string> kEndOfFrameCalls = {"process_deferred_instance_deletes", "run_frame_gc",
                                                   "process_deferred_instance_deletes", "process_resource_releases"};
const std::vector<std::string> kShutdownCalls = {
    "AfterLoopHooks", "run_cleanup_callbacks", "ShutdownHooks", "shutdown_script_vm 0", "ExitHooks",
    "process_deferred_instance_deletes", "process_resource_releases"};

std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const std::vector<std::string>& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The runtime framework over SDL's dummy video driver: one frame is the end of the previous frame, the step,
// the draw and the end-of-frame work; then the framework shuts down.
TEST_F(ProgramTest, NoLoopRunsOneFrameOfTheRuntimeFramework) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  Fakes().register_all_builtins = RegisterRuntimeFramework;
  FrameworkServices& services = GetFrameworkServices();
  services.finish_frame = [] {
    Record("finish_frame");
    return false;
  };
  services.render_draw_data = [](bool) { Record("render_draw_data"); };
  services.render_shutdown = [] { Record("render_shutdown"); };
  const std::vector<std::string> frame = Joined({{"finish_frame"}, kStepCalls, {"render_draw_data"}, kEndOfFrameCalls,
                                                 {"render_shutdown", "AfterLoopHooks"}});
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> frame;
  };
  std::vector<std::string> headless_frame = frame;
  std::erase(headless_frame, "render_draw_data");
  std::erase(headless_frame, "render_shutdown");
  const Case cases[] = {{{"--noloop"}, frame}, {{"--noloop", "--norendering"}, headless_frame}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.back());
    calls_.clear();
    ResetRuntimeFramework();
    std::vector<std::string> words = c.words;
    words.insert(words.end(), {"--wd", root_.string()});
    ASSERT_EQ(Run(words), 0);
    const auto loop = std::find(calls_.begin(), calls_.end(), "BeforeLoopHooks");
    ASSERT_NE(loop, calls_.end());
    const std::vector<std::string> got(loop + 1, std::min(calls_.end(), loop + 1 + std::ssize(c.frame)));
    EXPECT_EQ(got, c.frame);
  }
  EXPECT_EQ(GetPlatformWindowOrNull(), nullptr);
  services = FrameworkServices{};
  SDL_Quit();
}

// The runtime framework registered during builtin registration starts after the debugger service, before
// the framework-start hooks, and its loop runs between the before- and after-loop hooks.
TEST_F(ProgramTest, FrameworkRegisteredDuringBuiltinRegistrationStartsAndLoops) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  Fakes().register_all_builtins = [] {
    Record("register_all_builtins");
    RegisterRuntimeFramework();
  };
  FrameworkServices& services = GetFrameworkServices();
  services.create_gpu_device = [](RenderBackend backend, RenderPower, bool) {
    Record("create_gpu_device " + std::to_string(static_cast<int>(backend)));
  };
  services.render_shutdown = [] { Record("render_shutdown"); };
  EXPECT_EQ(Run({"--noloop", "--headless", "--prefer-render-backend", "null", "--wd", root_.string()}), 0);
  const std::vector<std::string> want =
      Joined({{"init_script_vm nogen=0 debugger=0", "begin_profiler_scope Init", "StartHooks", "register_all_builtins",
               "service_debugger", "create_gpu_device 1", "FrameworkStartHooks", "release_ir_module_loader",
               "end_profiler_scope", "BeforeLoopHooks"},
              kStepCalls, kEndOfFrameCalls, {"render_shutdown"}, kShutdownCalls});
  EXPECT_EQ(calls_, want);
  EXPECT_TRUE(IsHeadless());
  EXPECT_TRUE(HasPreferredRenderBackend());
  services = FrameworkServices{};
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
    Fakes().register_all_builtins = RegisterRuntimeFramework;
    Fakes().project.game_width = c.width;
    Fakes().project.game_height = c.height;
    EXPECT_EQ(Run({"--noloop", "--headless", "--prefer-render-backend", "null", "--wd", root_.string()}), 0);
    EXPECT_EQ(GetRequestedGameSize().width, c.start_width);
    EXPECT_EQ(GetRequestedGameSize().height, c.start_height);
  }
  SDL_Quit();
}

TEST_F(ProgramTest, ScriptExceptionFromFrameworkStartGoesToTheUnhandledReport) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  Fakes().register_all_builtins = RegisterRuntimeFramework;
  GetFrameworkServices().create_gpu_device = [](RenderBackend, RenderPower, bool) { throw ZTScriptException(); };
  EXPECT_EQ(Run({"--wd", root_.string()}), 1);
  EXPECT_EQ(calls_.back(), "report_unhandled_script_exception");
  EXPECT_FALSE(Called("FrameworkStartHooks"));
  EXPECT_FALSE(Called("ShutdownHooks"));
  GetFrameworkServices() = FrameworkServices{};
  ResetRuntimeFramework();
  SDL_Quit();
}

// The frame loop over a started framework whose services record their calls; the step is the program's
// own (its steps record through the test backend).
class FrameLoopTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    CoreInit(0, root_);
    FrameworkServices& s = GetFrameworkServices();
    s.finish_frame = [] {
      Record("finish_frame");
      return true;
    };
    s.begin_next_frame = [](bool overlay) { Record(overlay ? "begin_next_frame overlay" : "begin_next_frame"); };
    s.render_draw_data = [](bool overlay) { Record(overlay ? "render_draw_data overlay" : "render_draw_data"); };
    s.device_tick = [] { Record("device_tick"); };
    s.render_shutdown = [] { Record("render_shutdown"); };
  }
  void TearDown() override {
    CoreShutdown();
    GetFrameworkServices() = FrameworkServices{};
    ResetRuntimeFramework();
    SDL_Quit();
    ProgramTest::TearDown();
  }
  void Start(PlatformFlags flags) {
    PlatformSettings settings;
    settings.platform_flags = flags;
    FrameworkStart(640, 480, settings);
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

}  // namespace
}  // namespace zt
