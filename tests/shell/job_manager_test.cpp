#include "jobs/job_manager.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zt {
namespace {

// A job that notes its name when it runs and when it is deleted.
struct Traced {
  std::string name;
  std::vector<std::string>* log;
  ~Traced() {
    if (log) log->push_back(name + " deleted");
  }
  Traced(std::string name, std::vector<std::string>* log) : name(std::move(name)), log(log) {}
  Traced(Traced&& other) noexcept : name(std::move(other.name)), log(std::exchange(other.log, nullptr)) {}
};

std::unique_ptr<ITaskFunction> Job(std::string name, std::vector<std::string>* log) {
  return std::make_unique<TaskFunction<Traced>>(Traced(std::move(name), log),
                                                [](Traced* self) { self->log->push_back(self->name); });
}

// Jobs that only note that they ran.
std::vector<std::string> Ran(const std::vector<std::string>& log) {
  std::vector<std::string> ran;
  for (const std::string& entry : log) {
    if (!entry.ends_with(" deleted")) ran.push_back(entry);
  }
  return ran;
}

TEST(JobManager, NullTaskQueuesNothing) {
  JobManager jobs(false);
  EXPECT_EQ(jobs.Submit(nullptr), -1);
  EXPECT_EQ(jobs.worker(0).pending(), 0);
}

TEST(JobManager, RingGrowsWhenTheEighthJobArrivesAndKeepsOrderAcrossAWrappedTail) {
  std::vector<std::string> log;
  JobManager jobs(false);
  JobWorker& worker = jobs.worker(0);
  // Move the head to slot 5, so the next seven jobs wrap: slots 5, 6, 7, 0, 1, 2, 3.
  for (int i = 0; i < 5; ++i) jobs.Submit(Job("warm", &log));
  for (int i = 0; i < 5; ++i) worker.RunNext();
  log.clear();
  for (int i = 1; i <= 7; ++i) jobs.Submit(Job(std::to_string(i), &log));
  EXPECT_EQ(worker.capacity(), 8u);  // seven jobs fit in eight slots
  jobs.Submit(Job("8", &log));
  EXPECT_EQ(worker.capacity(), 16u);
  for (int i = 9; i <= 12; ++i) jobs.Submit(Job(std::to_string(i), &log));
  EXPECT_EQ(worker.pending(), 12);
  while (worker.pending() != 0) ASSERT_TRUE(worker.RunNext());
  const std::vector<std::string> want = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"};
  EXPECT_EQ(Ran(log), want);
}

TEST(JobManager, JobWaitsWhileAGroupItDependsOnHasJobs) {
  std::vector<std::string> log;
  JobManager jobs(false);
  JobWorker& worker = jobs.worker(0);
  const int32_t group5[] = {5};
  jobs.Submit(Job("B", &log), -1, group5);  // at the head, waiting on group 5
  jobs.Submit(Job("A", &log), 5);
  jobs.Submit(Job("C", &log));
  EXPECT_TRUE(worker.RunNext());
  EXPECT_EQ(Ran(log), std::vector<std::string>{"A"});
  // B took A's slot, at the head again; group 5 went with A, so B runs next.
  EXPECT_TRUE(worker.RunNext());
  EXPECT_TRUE(worker.RunNext());
  EXPECT_EQ(Ran(log), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_FALSE(jobs.HasPendingDependency(group5));
}

TEST(JobManager, RunNextAnswersFalseWhenEveryJobWaits) {
  std::vector<std::string> log;
  JobManager jobs(false);
  const int32_t group9[] = {9};
  jobs.Submit(Job("held", &log), 9, {}, /*inline_job=*/true);  // holds group 9 on the inline worker
  jobs.Submit(Job("waits", &log), -1, group9);
  EXPECT_FALSE(jobs.worker(0).RunNext());
  EXPECT_EQ(jobs.worker(0).pending(), 1);
  jobs.RunInlineJobs(0);
  EXPECT_TRUE(jobs.worker(0).RunNext());
  EXPECT_EQ(Ran(log), (std::vector<std::string>{"held", "waits"}));
}

TEST(JobManager, InlineJobsWithinABudget) {
  struct Row {
    int inline_jobs;
    int64_t budget;
    int ran;
    int64_t returned;  // -1: anything from 0 to the budget
  };
  const Row rows[] = {
      {3, 0, 1, 0},               // a budget of 0 still runs one job
      {0, 500, 0, 500},           // nothing to run: the budget comes back whole
      {0, -20, 0, 0},
      {2, -20, 1, 0},
      {3, 10'000'000, 3, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.inline_jobs << " jobs, budget " << row.budget);
    std::vector<std::string> log;
    JobManager jobs(false);
    for (int i = 0; i < row.inline_jobs; ++i) jobs.Submit(Job("j", &log), -1, {}, true);
    const int64_t left = jobs.RunInlineJobs(row.budget);
    EXPECT_EQ(static_cast<int>(Ran(log).size()), row.ran);
    if (row.returned >= 0) {
      EXPECT_EQ(left, row.returned);
    } else {
      EXPECT_GE(left, 0);
      EXPECT_LE(left, row.budget);
    }
  }
}

// A throwing job is logged and counts as run: its group is released and the worker goes on.
TEST(JobManager, ThrowingJobReleasesItsGroup) {
  std::vector<std::string> log;
  JobManager jobs(false);
  const int32_t group4[] = {4};
  const int64_t thrower = jobs.Submit(
      std::make_unique<TaskFunction<int>>(0, [](int*) { throw std::runtime_error("bad payload"); }), 4, {}, true);
  jobs.Submit(Job("next", &log), -1, group4, true);
  EXPECT_NO_THROW(jobs.RunInlineJobs(1'000'000));
  EXPECT_TRUE(jobs.IsJobFinished(thrower));
  EXPECT_FALSE(jobs.HasPendingDependency(group4));
  EXPECT_EQ(Ran(log), std::vector<std::string>{"next"});
}

TEST(JobManager, StopDeletesQueuedJobsUnrun) {
  std::vector<std::string> log;
  JobManager jobs(false);
  jobs.Submit(Job("a", &log));
  jobs.Submit(Job("b", &log), -1, {}, true);
  jobs.Stop();
  EXPECT_EQ(log, (std::vector<std::string>{"a deleted", "b deleted"}));
  EXPECT_EQ(jobs.worker(0).pending(), 0);
  EXPECT_EQ(jobs.RunInlineJobs(0), 0);
}

// The worker thread: a job blocks until the test releases it, so each state can be looked at.
struct Gate {
  std::atomic<bool> started{false};
  std::atomic<bool> release{false};
  std::string thread_name;
  int result = 0;  // written by the job, read by the test once the job is finished
};

void RunGated(Gate** gate) {
  Gate& g = **gate;
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  g.thread_name = name;
  g.started = true;
  while (!g.release.load()) std::this_thread::yield();
  g.result = 42;
}

TEST(JobManager, WorkerThreadRunsJobsAndIsJobFinishedFollowsThem) {
  JobManager jobs(true);
  Gate gate;
  const int64_t running = jobs.Submit(std::make_unique<TaskFunction<Gate*>>(&gate, RunGated));
  std::vector<std::string> log;
  const int64_t queued = jobs.Submit(Job("after", &log));
  while (!gate.started.load()) std::this_thread::yield();
  EXPECT_FALSE(jobs.IsJobFinished(running));
  EXPECT_FALSE(jobs.IsJobFinished(queued));
  EXPECT_TRUE(jobs.IsJobFinished(INT64_MAX));  // never issued
  gate.release = true;
  while (!jobs.IsJobFinished(running) || !jobs.IsJobFinished(queued)) std::this_thread::yield();
  EXPECT_EQ(gate.result, 42);
  EXPECT_EQ(gate.thread_name, "Job Worker Thre");
  EXPECT_EQ(log, (std::vector<std::string>{"after", "after deleted"}));
  EXPECT_GT(queued, running);
  EXPECT_TRUE(jobs.IsWorkerThreadRunning());
  jobs.Stop();
  EXPECT_FALSE(jobs.IsWorkerThreadRunning());
}

// A running job finishes before Stop returns; jobs behind it are dropped.
TEST(JobManager, StopWaitsForTheRunningJob) {
  JobManager jobs(true);
  Gate gate;
  jobs.Submit(std::make_unique<TaskFunction<Gate*>>(&gate, RunGated));
  std::vector<std::string> log;
  jobs.Submit(Job("dropped", &log));
  while (!gate.started.load()) std::this_thread::yield();
  std::thread release([&gate] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    gate.release = true;
  });
  jobs.Stop();
  EXPECT_EQ(gate.result, 42);
  EXPECT_EQ(log, std::vector<std::string>{"dropped deleted"});
  release.join();
}

// exit() from anywhere stops the process's manager: the worker is joined, then queued jobs are dropped.
TEST(JobManagerDeathTest, ExitStopsTheWorkerOfTheProcessManager) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        JobManager* jobs = JobManager::Create();
        const int32_t never_idle[] = {77};
        struct Announce {
          ~Announce() { std::fputs("queued job dropped at exit\n", stderr); }
        };
        jobs->Submit(std::make_unique<TaskFunction<int>>(0, [](int*) {}), 77, {}, /*inline_job=*/true);
        jobs->Submit(std::make_unique<TaskFunction<std::shared_ptr<Announce>>>(std::make_shared<Announce>(),
                                                                              [](std::shared_ptr<Announce>*) {}),
                     -1, never_idle);
        std::exit(3);
      },
      ::testing::ExitedWithCode(3), "queued job dropped at exit");
}

}  // namespace
}  // namespace zt
