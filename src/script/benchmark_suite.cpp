// The script benchmark harness: a suite keeps {function, state object} entries; `run_all` calls each
// function until enough wall-clock time has been measured after its warm-up calls, and `report_print`
// writes the averages as a table on standard output.
#include "script/benchmark_suite.h"

#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/accessors.h"
#include "core/error_texts.h"
#include "core/function.h"
#include "core/gc_heap.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "script/binding.h"
#include "script/registry.h"
#include "script/script_vm_state.h"
#include "script/script_world.h"

namespace zt {
namespace {

// Measures script functions and prints their averages. A suite object stands for a BenchmarkList,
// and each function added to it gets a state object standing for a BenchmarkState. RunBenchmark
// passes that state object to the function as its argument, so the script can pause and resume its
// own timing while the call runs. Opening and closing intervals adds up one call's time,
// RecordCall turns it into a sample, and the running total of samples ends the loop. Clocks,
// processor facts and prototypes are kept in the shared world and VM state.
constexpr int32_t kWarmUpCalls = 100;
// A benchmark runs while measured total / 0.6 <= 0.2, that is until 0.12 s have been measured.
constexpr double kMeasuredScale = 0.6;
constexpr double kMeasuredLimit = 0.2;

// What one benchmark has measured; the leaf behind a state object.
class BenchmarkState : public TaggedInherit<BenchmarkState, GCLeaf> {
 public:
  static constexpr const char* kTypeName = "BenchmarkState";
  struct Sample {
    double wall_seconds;
    double cpu_seconds;
  };

  bool done = false;
  // True while an interval is open. Closing tests it, so a call that has already paused itself
  // adds nothing more when it returns.
  bool running = false;
  double start_time = 0;
  // Sum of the closed intervals of the current call; RecordCall resets it, and the CPU sum with
  // it, for the next one.
  double elapsed = 0;
  double cpu_start = 0;
  double cpu_elapsed = 0;
  // Warm-up calls still to make; it counts down to zero before the first sample is taken.
  int32_t warm_up_count = kWarmUpCalls;
  int32_t iterations = 0;
  // Sum of the samples' wall times, and the value that ends RunBenchmark's loop. CPU time has no
  // say in it.
  double measured_total = 0;
  std::vector<Sample> samples;
};

// The entries of a suite, in the order they were added.
class BenchmarkList : public TaggedInherit<BenchmarkList, TaggedGC> {
 public:
  static constexpr const char* kTypeName = "BenchmarkList";
  struct Entry {
    CScriptRef* function;
    QXObjectBase* state;
  };
  // The entries are raw pointers in a plain vector, so they are reported to the collector here. A
  // new pointer member of Entry would have to be marked here too.
  void Trace(GCHeap& heap) override {
    TaggedGC::Trace(heap);
    for (const Entry& e : entries) {
      heap.MarkObject(e.function, false);
      heap.MarkObject(e.state, false);
    }
  }
  // Store entries through Append: the barrier sees them.
  void Append(CScriptRef* function, QXObjectBase* state) {
    GCWriteBarrier(this, function);
    GCWriteBarrier(this, state);
    entries.push_back({function, state});
  }

  std::vector<Entry> entries;
};

// The clock is looked up at each reading, so a swap by SetBenchmarkClocks takes effect at once.
double WallNow() { return GetScriptWorld().benchmark_clocks.wall_seconds(); }
double CpuNow() { return GetScriptWorld().benchmark_clocks.cpu_seconds(); }

[[noreturn]] void RaiseTypeError() { RaiseScriptError(ErrorKind::TypeError, kTypeError); }

BenchmarkList* ListOf(QXObjectBase* suite) {
  BenchmarkList* list = TaggedCast<BenchmarkList, NativeStep::ExactTag>(suite);
  if (list == nullptr) RaiseTypeError();
  return list;
}

BenchmarkState* StateOf(QXObjectBase* state) {
  BenchmarkState* b = TaggedCast<BenchmarkState, NativeStep::ExactTag>(state);
  if (b == nullptr) RaiseTypeError();
  return b;
}

// An ordinary object of the prototype standing for the native, made non-extensible.
QXObjectBase* MakeSealedHolder(QXObjectBase* prototype, TracedGCBase* native) {
  QXObjectBase* object = NewQXObjectBase(&OrdinaryObjectMethods);
  object->SetPrototype(prototype);
  // The native is what ListOf and StateOf later look for behind a receiver; an object without the
  // right one gets a TypeError there.
  object->SetNativeObject(native);
  object->PreventExtensions();
  return object;
}

// One call may have several intervals: opened at 10.0, paused at 10.2, resumed at 10.5 and closed
// at 10.6, it has 0.2 + 0.1 = 0.3 s elapsed. A second close in a row does nothing.
void CloseInterval(BenchmarkState& b) {
  if (!b.running || b.done) return;
  b.running = false;
  b.elapsed += WallNow() - b.start_time;
  // GetThreadCpuSeconds returns 0 when it fails, so an interval without a start reading adds no
  // CPU time.
  if (b.cpu_start > 0) b.cpu_elapsed += CpuNow() - b.cpu_start;
}

void OpenInterval(BenchmarkState& b) {
  b.running = true;
  b.start_time = WallNow();
  b.cpu_start = CpuNow();
}

// Warm-up calls are timed like the others but their times are dropped.
void RecordCall(BenchmarkState& b) {
  if (b.warm_up_count > 0) {
    --b.warm_up_count;
  } else {
    ++b.iterations;
    b.samples.push_back({b.elapsed, b.cpu_elapsed});
    b.measured_total += b.elapsed;
  }
  b.elapsed = 0;
  b.cpu_elapsed = 0;
}

void RunBenchmark(CScriptRef* function, QXObjectBase* state_object) {
  BenchmarkState& b = *StateOf(state_object);
  const ztval argument = MakeObjectValue(state_object);
  // A function taking 0.05 s per call makes 100 warm-up calls, then three measured ones: after two
  // the total is 0.10 and 0.10 / 0.6 = 0.167 continues, after three 0.15 / 0.6 = 0.25 stops. On a
  // later `run_all` the total is already past the limit, so a finished benchmark is not called
  // again.
  while (b.measured_total / kMeasuredScale <= kMeasuredLimit) {
    if (!b.done) OpenInterval(b);
    JS_CallObject(GetGlobalObject(), function, 1, &argument);
    CloseInterval(b);
    RecordCall(b);
  }
  // From here on pause and resume have no effect on this state, even if the script kept the
  // object.
  b.done = true;
}

void WriteThrottlingWarning() {
  fmt::print(
      "/ --------------------------- !!! WARNING !!! ----------------------------- \\\n"
      "| Processor frequency scaling is not disabled or its state is undetactable. |\n"
      "| Please fix this or your benchmark numbers will be noisy and unreliable    |\n"
      "\\ ------------------------------------------------------------------------- /\n\n");
}

std::string_view FunctionName(const CScriptRef* function) {
  return function->name() != nullptr ? function->name()->view() : std::string_view();
}

// ---- Builtins

void add(Self self, CScriptRef* fun) {
  BenchmarkList* list = ListOf(self.object);
  auto* state = new BenchmarkState();
  list->Append(fun, MakeSealedHolder(GetScriptVMState().benchmark_state_prototype, state));
}

void remove(Self self, CScriptRef* fun) {
  std::vector<BenchmarkList::Entry>& entries = ListOf(self.object)->entries;
  // Drops every entry of the function, duplicates included; a function that was not added leaves
  // the list as it is.
  std::erase_if(entries, [fun](const BenchmarkList::Entry& e) { return e.function == fun; });
}

void run_all(Self self) {
  // Both 1 (scaled) and 2 (unreadable) warn, as the text of the warning covers either case.
  if (GetProcessorInfo().throttling != 0) WriteThrottlingWarning();
  BenchmarkList* list = ListOf(self.object);
  // By index and by copy: a benchmarked function may add to or remove from its own suite.
  for (size_t i = 0; i < list->entries.size(); ++i) {
    // The size is read again on each pass, so an entry appended by a running benchmark is reached
    // in this same run.
    const BenchmarkList::Entry entry = list->entries[i];
    RunBenchmark(entry.function, entry.state);
  }
}

void report_print(Self self) {
  const BenchmarkList* list = ListOf(self.object);
  if (list->entries.empty()) {
    fmt::print("No benchmarks registered!\n");
    return;
  }
  fmt::print("{:<30} | {:<30} | {:<30} | {:<30}\n", "Benchmark name", "User (avg ms)", "CPU (avg s)", "Iterations");
  for (const BenchmarkList::Entry& entry : list->entries) {
    const BenchmarkState& b = *StateOf(entry.state);
    const std::string_view name = FunctionName(entry.function);
    // The flag is set after the measuring loop, so this covers a benchmark not run yet and one
    // that prints the report from inside its own first run.
    if (!b.done) {
      fmt::print("{:<30} | Not finished\n", name);
      continue;
    }
    // Without samples the averages stay NaN and print as such, which cannot be mistaken for a
    // measured zero.
    double wall = std::numeric_limits<double>::quiet_NaN();
    double cpu = wall;
    if (!b.samples.empty()) {
      wall = cpu = 0;
      for (const BenchmarkState::Sample& s : b.samples) {
        wall += s.wall_seconds;
        cpu += s.cpu_seconds;
      }
      wall /= static_cast<double>(b.samples.size());
      cpu /= static_cast<double>(b.samples.size());
    }
    fmt::print("{:>30} | {:>30} | {:>30} | {:>30}\n", name, wall, cpu, b.iterations);
  }
}

void report_as_json(Self) { fmt::print("Not yet implemented\n"); }

void timing_pause(Self self) { CloseInterval(*StateOf(self.object)); }

void timing_resume(Self self) {
  BenchmarkState& b = *StateOf(self.object);
  if (!b.done) OpenInterval(b);
}

ztval MakeSuite(QXObjectBase*, QXObjectBase*, int32_t, const ztval*) {
  return MakeObjectValue(MakeSealedHolder(GetScriptVMState().benchmark_suite_prototype, new BenchmarkList()));
}

// Must run before a suite is constructed, since MakeSuite reads the prototype stored here; `add`
// depends on MakeStatePrototype in the same way.
void MakeSuitePrototype() {
  GetScriptVMState().benchmark_suite_prototype = EnsurePrototypeObject("[[BenchmarkSuite]]");
}
void MakeStatePrototype() {
  GetScriptVMState().benchmark_state_prototype = EnsurePrototypeObject("[[BenchmarkState]]");
}

// These names repeat the strings given to EnsurePrototypeObject above. If the two differed, the
// methods would not land on the prototypes that suites and states are given.
constexpr auto SuitePrototype = GlobalNamed<"[[BenchmarkSuite]]">;
constexpr auto StatePrototype = GlobalNamed<"[[BenchmarkState]]">;

// The suite's methods, then the class on the global object, then (in the next family) the state's methods.
constexpr Builtin kSuiteBuiltins[] = {
    Bind<add, "add", "fun">().On(SuitePrototype),
    Bind<remove, "remove", "fun">().On(SuitePrototype),
    Bind<run_all, "run_all">().On(SuitePrototype),
    Bind<report_print, "report_print">().On(SuitePrototype),
    Bind<report_as_json, "report_as_json">().On(SuitePrototype),
    Bind<CallClassAsFunction, "BenchmarkSuite">().Constructs(MakeSuite, SuitePrototype).TakesNoArguments(),
};
constexpr Builtin kStateBuiltins[] = {
    Bind<timing_pause, "timing_pause">().On(StatePrototype),
    Bind<timing_resume, "timing_resume">().On(StatePrototype),
};

// "performance" pins the frequency; any other governor scales it.
uint8_t ReadThrottling() {
  // The first processor's governor stands for all of them. A missing or empty file gives 2.
  std::ifstream governor("/sys/devices/system/cpu/cpu0/cpufreq/scaling_governor");
  std::string text;
  if (!governor || !std::getline(governor, text)) return 2;
  return text == "performance" ? 0 : 1;
}

}  // namespace

// Swap clocks between runs: an interval opened on one clock and closed on another would subtract
// unrelated readings.
BenchmarkClocks SetBenchmarkClocks(BenchmarkClocks clocks) {
  BenchmarkClocks& in_use = GetScriptWorld().benchmark_clocks;
  const BenchmarkClocks previous = in_use;
  in_use = clocks;
  return previous;
}

double MonotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Seconds and nanoseconds are joined as integers, so rounding starts at the conversion to
  // double: 2 s and 500000000 ns become 2500000000, then 2.5.
  const int64_t nanoseconds = static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
  return static_cast<double>(nanoseconds) / 1e9;
}

double GetThreadCpuSeconds() {
  timespec now{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) return 0;
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

ProcessorInfo GetProcessorInfo() {
  std::optional<ProcessorInfo>& processor = GetScriptWorld().processor;
  if (!processor) {
    // sysconf returns -1 on failure, which is reported as one processor.
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    processor = ProcessorInfo{count > 0 ? static_cast<int32_t>(count) : 1, ReadThrottling()};
  }
  return *processor;
}

extern const BuiltinFamily kBenchmarkSuiteFamily = {"BenchmarkSuite", FunctionLanguage::Script,
                                                    MakeSuitePrototype, kSuiteBuiltins};
extern const BuiltinFamily kBenchmarkStateFamily = {"BenchmarkState", FunctionLanguage::Script,
                                                    MakeStatePrototype, kStateBuiltins};

}  // namespace zt
