// The program over SDL's dummy video driver: the program test that opens a window, kept apart so that only
// this file compiles SDL's headers.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/program_test_support.h"
#include "shell/framework.h"
#include "shell/runtime_framework.h"

namespace zt {
namespace {
using namespace testing;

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
  const std::vector<std::string> frame = {
      "finish_frame",
      "begin_profiler_scope DoStep",
      "advance_time_sources",
      "service_debugger",
      "time_source_step",
      "StepCallbacks",
      "StepHooks",
      "end_profiler_scope",
      "end_profiler_frame console=0",
      "render_draw_data",
      "process_deferred_instance_deletes",
      "run_frame_gc",
      "process_deferred_instance_deletes",
      "process_resource_releases",
      "render_shutdown",
      "AfterLoopHooks",
  };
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
    GetFrameworkCallbacks() = {};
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

}  // namespace
}  // namespace zt
