// Work off the main thread and its results back on it: the job worker and the async queue. The services
// stand in the public headers beside this one:
//
//   job_manager.h  the worker thread, inline jobs within a budget, groups and dependencies
//   async_queue.h  the async handler queue, AsyncEvent and the async_load variable
#pragma once

namespace zt {

// Makes the jobs' world in the installed runtime; the program makes the worlds in layer order.
void MakeJobsWorld();

}  // namespace zt
