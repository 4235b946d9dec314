// The job manager: one worker thread with its ring, the inline worker, groups and dependencies.
#include "jobs/job_manager.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <mutex>

#include "core/log.h"
#include "shell/shell_world.h"

namespace zt {
namespace {

constexpr size_t kInitialRingSlots = 8;
constexpr size_t kMaxWorkerProbes = 8;
// An idle or blocked worker looks again at least this often, even when nothing wakes it.
constexpr auto kWorkerPollInterval = std::chrono::microseconds(250);

// An exit from inside a step leaves the runtime installed: its worker stops before the process ends.
void StopAtExit() {
  if (!HasRuntime()) return;
  if (ShellWorld* world = GetRuntime().Find<ShellWorld>(); world && world->jobs) world->jobs->Stop();
}

}  // namespace

JobWorker::JobWorker(JobManager& manager) : manager_(manager), slots_(kInitialRingSlots) {}

JobWorker::~JobWorker() { Stop(); }

int64_t JobWorker::Enqueue(std::unique_ptr<ITaskFunction> task, int32_t group,
                           std::span<const int32_t> dependencies) {
  if (!task) return -1;
  auto job = std::make_unique<Job>();
  job->id = manager_.TakeJobId();
  job->task = std::move(task);
  job->group = group >= 0 ? group : -1;
  if (job->group >= 0) manager_.AcquireGroup(job->group);
  job->dependencies.assign(dependencies.begin(), dependencies.end());
  const int64_t id = job->id;
  {
    std::lock_guard guard(lock_);
    if (static_cast<size_t>(pending_.load(std::memory_order_relaxed)) + 1 >= slots_.size()) {
      // Double the ring; occupied slots keep their indices, and a tail that wrapped below the head moves
      // up by the old capacity so the queue stays in one run from head to tail.
      const size_t old_capacity = slots_.size();
      slots_.resize(old_capacity == 0 ? 2 : old_capacity * 2);
      if (tail_ < head_) {
        for (size_t i = 0; i < tail_; ++i) slots_[old_capacity + i] = std::move(slots_[i]);
        tail_ += old_capacity;
      }
    }
    slots_[tail_] = std::move(job);
    tail_ = (tail_ + 1) % slots_.size();
    pending_.fetch_add(1, std::memory_order_release);
  }
  Wake();
  return id;
}

bool JobWorker::RunNext() {
  if (pending() == 0) return true;
  std::unique_ptr<Job> job;
  {
    std::lock_guard guard(lock_);
    const size_t capacity = slots_.size();
    size_t taken = capacity;
    for (size_t i = head_; i != tail_; i = (i + 1) % capacity) {
      const Job& queued = *slots_[i];
      if (queued.dependencies.empty() || !manager_.HasPendingDependency(queued.dependencies)) {
        taken = i;
        break;
      }
    }
    if (taken == capacity) return false;
    job = std::move(slots_[taken]);
    if (taken != head_) slots_[taken] = std::move(slots_[head_]);
    head_ = (head_ + 1) % capacity;
    pending_.fetch_sub(1, std::memory_order_release);
    // Set under the lock: IsJobFinished finds the job either queued or running, never in between.
    current_job_id_.store(job->id, std::memory_order_release);
  }
  try {
    job->task->Run();
  } catch (const std::exception& error) {
    // A job that throws must not end the worker thread (and with it the process).
    log::GetDefaultLogger()->Log(log::Level::Error, "Error: Job {} failed: {}\n", job->id, error.what());
  }
  if (job->group >= 0) manager_.ReleaseGroup(job->group);
  // The job is gone entirely, payload included, before its owner can see it finished.
  job.reset();
  current_job_id_.store(-1, std::memory_order_release);
  return true;
}

bool JobWorker::Holds(int64_t job_id) {
  std::lock_guard guard(lock_);
  if (current_job_id_.load(std::memory_order_acquire) == job_id) return true;
  for (size_t i = head_; i != tail_; i = (i + 1) % slots_.size()) {
    if (slots_[i]->id == job_id) return true;
  }
  return false;
}

bool JobWorker::StopRequested() {
  std::lock_guard guard(term_lock_);
  return stop_;
}

void JobWorker::Wake() {
  std::lock_guard guard(term_lock_);
  wake_.notify_all();
}

int32_t JobWorker::ThreadProc(void* argument) {
  auto& worker = *static_cast<JobWorker*>(argument);
  while (!worker.StopRequested()) {
    if (worker.pending() != 0 && worker.RunNext()) continue;
    // Nothing runnable: wait for a new job or a released group. With jobs queued behind dependencies the
    // worker also looks again after the poll interval; an empty queue waits for the wake-up alone, which
    // Enqueue and Stop give under this lock, so an idle process spends no time polling.
    std::unique_lock guard(worker.term_lock_);
    if (worker.stop_) break;
    if (worker.pending() == 0) {
      worker.wake_.wait(guard);
    } else {
      worker.wake_.wait_for(guard, kWorkerPollInterval);
    }
  }
  return 0;
}

bool JobWorker::StartThread() {
  {
    std::lock_guard guard(term_lock_);
    stop_ = false;
  }
  thread_ = std::make_unique<PlatformThread>();
  return thread_->Start(ThreadProc, this, "Job Worker Thread", kThreadPriorityNormal);
}

void JobWorker::Stop() {
  if (thread_) {
    {
      std::lock_guard guard(term_lock_);
      stop_ = true;
      wake_.notify_all();
    }
    // A job that ends the process reaches here on the worker itself, which cannot wait for itself.
    if (!thread_->IsCallingThread()) thread_->Join();
  }
  std::lock_guard guard(lock_);
  for (std::unique_ptr<Job>& slot : slots_) slot.reset();
  pending_.store(0, std::memory_order_release);
  head_ = 0;
  tail_ = 0;
}

bool JobWorker::thread_running() const { return thread_ && thread_->joinable(); }

JobManager::JobManager(bool start_worker_thread)
    : next_job_id_(GetShellWorld().next_job_id), inline_worker_(*this) {
  clock_.Init();
  workers_.push_back(std::make_unique<JobWorker>(*this));
  if (start_worker_thread) {
    for (const std::unique_ptr<JobWorker>& worker : workers_) worker->StartThread();
  }
}

JobManager::~JobManager() { Stop(); }

JobManager* JobManager::Create() {
  ShellWorld& world = GetShellWorld();
  if (world.jobs) world.jobs->Stop();
  world.jobs = std::make_unique<JobManager>(true);
  // Every way out of the process stops the worker first, error paths and exit() from a step included.
  if (!world.jobs_stop_at_exit) world.jobs_stop_at_exit = std::atexit(StopAtExit) == 0;
  return world.jobs.get();
}

JobManager* JobManager::Get() { return GetShellWorld().jobs.get(); }

int64_t JobManager::Submit(std::unique_ptr<ITaskFunction> task, int32_t group, std::span<const int32_t> dependencies,
                           bool inline_job) {
  JobWorker* target = &inline_worker_;
  if (!inline_job && !workers_.empty()) {
    const size_t count = workers_.size();
    const size_t probes = std::min(count, kMaxWorkerProbes);
    JobWorker* best = nullptr;
    for (size_t i = 0; i < probes; ++i) {
      JobWorker* worker = workers_[count <= kMaxWorkerProbes ? i : static_cast<size_t>(std::rand()) % count].get();
      if (worker->pending() == 0) {
        best = worker;
        break;
      }
      if (!best || worker->pending() < best->pending()) best = worker;
    }
    target = best;
  }
  return target->Enqueue(std::move(task), group, dependencies);
}

bool JobManager::IsJobFinished(int64_t job_id) {
  for (const std::unique_ptr<JobWorker>& worker : workers_) {
    if (worker->Holds(job_id)) return false;
  }
  return !inline_worker_.Holds(job_id);
}

int64_t JobManager::RunInlineJobs(int64_t budget) {
  if (inline_worker_.pending() == 0) return std::max<int64_t>(budget, 0);
  const int64_t start = clock_.NowMicros();
  const int64_t deadline = start + std::min<int64_t>(budget, INT64_MAX / 2);
  // The inline worker never sleeps: when all its jobs wait on dependencies it scans again.
  while (inline_worker_.pending() != 0) {
    inline_worker_.RunNext();
    if (clock_.NowMicros() >= deadline) break;
  }
  return std::max<int64_t>(deadline - clock_.NowMicros(), 0);
}

void JobManager::Stop() {
  for (const std::unique_ptr<JobWorker>& worker : workers_) worker->Stop();
  inline_worker_.Stop();
}

bool JobManager::IsWorkerThreadRunning() const {
  return std::any_of(workers_.begin(), workers_.end(),
                     [](const std::unique_ptr<JobWorker>& worker) { return worker->thread_running(); });
}

bool JobManager::HasPendingDependency(std::span<const int32_t> dependencies) {
  std::lock_guard guard(lock_);
  return std::any_of(dependencies.begin(), dependencies.end(),
                     [this](int32_t group) { return groups_.contains(group); });
}

void JobManager::AcquireGroup(int32_t group) {
  std::lock_guard guard(lock_);
  ++groups_[group];
}

void JobManager::ReleaseGroup(int32_t group) {
  {
    std::lock_guard guard(lock_);
    const auto entry = groups_.find(group);
    if (entry == groups_.end()) return;
    if (--entry->second <= 0) groups_.erase(entry);
  }
  // Jobs waiting on the group may run now.
  for (const std::unique_ptr<JobWorker>& worker : workers_) worker->Wake();
}

}  // namespace zt
