// How closely the game timer paces a 60 frames-per-second loop: 600 frames should take 10 s. Each frame
// does 2 ms of work, then waits for the frame. Run on an idle machine and with busy threads beside it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "core/runtime.h"
#include "timing/game_timer.h"

namespace zt {
namespace {

constexpr int kFrames = 600;
constexpr double kRate = 60.0;
constexpr int64_t kWorkMicros = 2'000;

void SpinFor(PlatformTimerClock& clock, int64_t us) {
  const int64_t end = clock.NowMicros() + us;
  while (clock.NowMicros() < end) {
  }
}

// Arguments: busy threads beside the loop, sleep margin in milliseconds.
void BM_PacedLoop(benchmark::State& state) {
  // The sleep margin is kept in the runtime's timing state.
  RuntimeScope runtime;
  const auto load_threads = static_cast<int>(state.range(0));
  SetSleepMargin(static_cast<int32_t>(state.range(1)));
  std::atomic<bool> stop{false};
  std::vector<std::thread> load;
  for (int i = 0; i < load_threads; ++i) {
    load.emplace_back([&stop] {
      volatile uint64_t sink = 0;
      while (!stop.load(std::memory_order_relaxed)) sink = sink + 1;
    });
  }
  const double period = 1'000'000.0 / kRate;
  double total_s = 0, mean_error = 0, worst_error = 0;
  for (auto _ : state) {
    PlatformTimerClock clock;
    GameTimer timer(clock);
    timer.SetTargetFPS(kRate);
    timer.WaitForFrame();  // the first frame starts at the end of a wait, as in the game loop
    int64_t last_end = clock.NowMicros();
    const int64_t start = last_end;
    double error_sum = 0;
    worst_error = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
      timer.Tick();
      SpinFor(clock, kWorkMicros);
      timer.WaitForFrame();
      const int64_t end = clock.NowMicros();
      const double error = std::abs(static_cast<double>(end - last_end) - period);
      error_sum += error;
      worst_error = std::max(worst_error, error);
      last_end = end;
    }
    total_s = static_cast<double>(last_end - start) / 1e6;
    mean_error = error_sum / kFrames;
    state.SetIterationTime(total_s);
  }
  stop = true;
  for (std::thread& thread : load) thread.join();
  SetSleepMargin(0);
  state.counters["total_s"] = total_s;
  state.counters["mean_err_us"] = mean_error;
  state.counters["worst_err_us"] = worst_error;
}
BENCHMARK(BM_PacedLoop)
    ->ArgNames({"load", "margin_ms"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({3, 0})
    ->Args({3, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace zt
