// The shell's state belongs to the runtime: a runtime made after another one ended starts afresh.
#include <gtest/gtest.h>

#include <memory>

#include "core/runtime.h"
#include "timing/game_timer.h"
#include "hooks/hook_lists.h"
#include "jobs/job_manager.h"
#include "hooks/platform_events.h"
#include "window/runtime_framework.h"
#include "timing/time_sources.h"

namespace zt {
namespace {

void StepHook() {}

// A job whose only dependency is a group that never becomes idle: it stays queued until the worker stops.
int64_t SubmitBlockedJob(JobManager& jobs, std::shared_ptr<int> token) {
  constexpr int32_t kHeldGroup = 7;
  jobs.AcquireGroup(kHeldGroup);
  const int32_t dependencies[] = {kHeldGroup};
  return jobs.Submit(std::make_unique<TaskFunction<std::shared_ptr<int>>>(std::move(token), [](std::shared_ptr<int>*) {}),
                     -1, dependencies);
}

TEST(ShellWorldTest, ARuntimeMadeAfterAnotherEndedStartsWithFreshShellState) {
  const auto token = std::make_shared<int>(0);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    RuntimeScope runtime;
    HookLists& hooks = GetHookLists();
    EXPECT_EQ(hooks.step.size(), 0u);
    EXPECT_FALSE(TimeSourceExists(kGlobalTimeSourceIndex));
    EXPECT_EQ(JobManager::Get(), nullptr);
    EXPECT_EQ(GetGameTimer(), nullptr);
    EXPECT_FALSE(IsQuitRequested());

    // The shell's own nodes are there in every runtime: the start hooks make the time-source roots, and a
    // window close asks the loop to end.
    hooks.start.Run();
    EXPECT_TRUE(TimeSourceExists(kGlobalTimeSourceIndex));
    WindowCloseEvent close;
    GetPlatformEvents().window_close.Run(close);
    EXPECT_TRUE(IsQuitRequested());

    hooks.step.Append(StepHook);
    InitTiming();
    JobManager* jobs = JobManager::Create();
    EXPECT_EQ(SubmitBlockedJob(*jobs, token), 0) << "job ids count from 0 in each runtime";
    EXPECT_TRUE(jobs->IsWorkerThreadRunning());
    EXPECT_EQ(token.use_count(), 2);
  }
  // The end of each runtime stopped its worker and dropped the job it still held, payload and all.
  EXPECT_EQ(token.use_count(), 1);
}

}  // namespace
}  // namespace zt
