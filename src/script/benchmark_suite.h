// The script benchmark harness: the `BenchmarkSuite` class, its state objects, the clocks it reads and the
// processor facts it warns about. Its registration step is declared in script/script.h.
#pragma once

#include <cstdint>

namespace zt {

// The clocks a suite reads, in seconds: a monotonic wall clock and the calling thread's CPU time.
struct BenchmarkClocks {
  double (*wall_seconds)();
  double (*cpu_seconds)();
};
// The clocks in use; tests swap in scripted ones and put the previous ones back.
BenchmarkClocks SetBenchmarkClocks(BenchmarkClocks clocks);
double MonotonicSeconds();
double GetThreadCpuSeconds();

// Logical processors, and 0 when frequency scaling is pinned ("performance" governor), 1 when it is
// not, 2 when its state cannot be read. Read once per runtime, on the first `run_all`.
struct ProcessorInfo {
  int32_t processor_count;
  uint8_t throttling;
};
ProcessorInfo GetProcessorInfo();

}  // namespace zt
