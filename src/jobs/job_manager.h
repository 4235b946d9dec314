// The job manager: work that must not block the frame runs on one worker thread, or inline on the main
// thread within a budget of the step. Completion is not signalled: owners poll IsJobFinished.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "core/core.h"
#include "platform/clock.h"
#include "platform/thread.h"

namespace zt {

class ITaskFunction {
 public:
  virtual ~ITaskFunction() = default;
  // Called once, on the thread of the worker that took the job. Must not touch script objects.
  virtual void Run() = 0;
};

// A job over a payload and a plain function of it; the payload dies with the job.
template <class Payload>
class TaskFunction final : public ITaskFunction {
 public:
  using Function = void (*)(Payload* payload);
  TaskFunction(Payload payload, Function function) : payload_(std::move(payload)), function_(function) {}
  void Run() override { function_(&payload_); }

 private:
  Payload payload_;
  Function function_;
};

class JobManager;

// One queue of jobs: a ring that keeps one slot free and doubles when full, guarded by its own lock.
class JobWorker {
 public:
  explicit JobWorker(JobManager& manager);
  JobWorker(const JobWorker&) = delete;
  JobWorker& operator=(const JobWorker&) = delete;
  ~JobWorker();

  // The job id, or -1 for a null task.
  int64_t Enqueue(std::unique_ptr<ITaskFunction> task, int32_t group, std::span<const int32_t> dependencies);
  // Runs the first job whose dependency groups are all idle. True when the ring was empty or a job ran;
  // false when every queued job waits on a dependency.
  bool RunNext();
  // Whether the job is queued here or running here.
  bool Holds(int64_t job_id);

  // The thread that runs this worker's jobs ("Job Worker Thread").
  bool StartThread();
  // Stops and joins the thread (a running job finishes), then drops the queued jobs unrun.
  void Stop();

  int32_t pending() const { return pending_.load(std::memory_order_acquire); }
  bool thread_running() const;
  size_t capacity() const { return slots_.size(); }
  // Wakes the thread early: a job was queued or a group was released.
  void Wake();

 private:
  struct Job {
    int64_t id;
    std::unique_ptr<ITaskFunction> task;
    int32_t group;
    std::vector<int32_t> dependencies;
  };
  static int32_t ThreadProc(void* worker);
  bool StopRequested();

  JobManager& manager_;
  std::vector<std::unique_ptr<Job>> slots_;  // the ring; null slots are free
  size_t head_ = 0;
  size_t tail_ = 0;
  std::atomic<int32_t> pending_{0};
  std::atomic<int64_t> current_job_id_{-1};
  Mutex lock_{"JobWorker"};
  // The thread record, present for workers with a thread.
  std::unique_ptr<PlatformThread> thread_;
  Mutex term_lock_{"TermMutex"};
  bool stop_ = false;
  std::condition_variable_any wake_;
};

class JobManager {
 public:
  // Without a worker thread, queued jobs run only when a caller drives the worker (tests do).
  explicit JobManager(bool start_worker_thread = true);
  JobManager(const JobManager&) = delete;
  JobManager& operator=(const JobManager&) = delete;
  ~JobManager();

  // Builds the runtime's manager and starts its worker thread; Stop runs when the runtime ends, or at
  // process exit at the latest.
  static JobManager* Create();
  // The runtime's manager, or null before Create.
  static JobManager* Get();

  // Ownership of the task passes in; the job id, or -1 when nothing was queued (the task is deleted then).
  int64_t Submit(std::unique_ptr<ITaskFunction> task, int32_t group = -1, std::span<const int32_t> dependencies = {},
                 bool inline_job = false);
  // True when no worker holds the job, queued or running; also for ids never issued.
  bool IsJobFinished(int64_t job_id);
  // Runs inline jobs until the budget (microseconds) is spent or none are left; one long job can overrun
  // it. Answers what is left of the budget, never below 0.
  int64_t RunInlineJobs(int64_t budget);
  // Stops the workers, then the inline worker; queued jobs are dropped unrun. Safe to call again.
  void Stop();

  // True while a worker thread has not been joined.
  bool IsWorkerThreadRunning() const;
  JobWorker& worker(size_t i) { return *workers_[i]; }
  JobWorker& inline_worker() { return inline_worker_; }

  // Group table, under the "JobManager" lock: a group has an entry while it has queued or running jobs.
  bool HasPendingDependency(std::span<const int32_t> dependencies);
  void AcquireGroup(int32_t group);
  void ReleaseGroup(int32_t group);

  // The next job id of the runtime the manager was made in; any thread.
  int64_t TakeJobId() { return next_job_id_.fetch_add(1, std::memory_order_relaxed); }

 private:
  std::atomic<int64_t>& next_job_id_;
  PlatformClock clock_;
  std::vector<std::unique_ptr<JobWorker>> workers_;
  JobWorker inline_worker_;
  Mutex lock_{"JobManager"};
  std::unordered_map<int32_t, int32_t> groups_;
};

}  // namespace zt
