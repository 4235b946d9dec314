// The jobs' state in the runtime: the job worker and the async queue.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/runtime.h"
#include "jobs/async_queue.h"
#include "jobs/job_manager.h"

namespace zt {

// The async queue's event data.
struct AsyncQueueState {
  // The event-data map of the event being run, null when it carries none; its runner keeps it rooted.
  CDS_Map* event_data = nullptr;
};

// The worker stops first when the world goes, so that no job runs while the rest goes; the handlers still
// queued then go with the members. The worlds of the window, the system builtins, the sandbox and the
// extensions, above this one, go before it while the worker may still run: no job reads them (a file
// source resolves a read's path before it queues the read).
struct JobsWorld : World {
  static constexpr WorldSlot kSlot = WorldSlot::Jobs;
  ~JobsWorld() override;

  AsyncQueueState async;
  AsyncHandlerList async_handlers;
  // The first job of a runtime gets id 0, and no id is issued twice in it.
  std::atomic<int64_t> next_job_id{0};
  std::unique_ptr<JobManager> jobs;
  bool jobs_stop_at_exit = false;  // whether the exit handler that stops the worker is registered
};

inline JobsWorld& GetJobsWorld() { return GetWorld<JobsWorld>(); }

}  // namespace zt
