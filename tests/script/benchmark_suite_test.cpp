// The benchmark harness under a scripted clock: the benchmarked functions advance the clocks as if they
// took a fixed time, so the call counts and the report's figures are known exactly.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/accessors.h"
#include "core/conversions.h"
#include "core/function.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/vm_state.h"
#include "script/benchmark_suite.h"
#include "script/registry.h"
#include "script/script.h"
#include "script/vm.h"

namespace zt {
namespace {

// One call of a benchmarked function: 1/1024 s of wall-clock time and 1/2048 s of CPU time, both exact in
// binary so the averages print exactly.
constexpr double kCallWall = 1.0 / 1024;
constexpr double kCallCpu = 1.0 / 2048;

struct ScriptedClock {
  double wall = 1;
  double cpu = 1;
};
ScriptedClock g_clock;
double ScriptedWall() { return g_clock.wall; }
double ScriptedCpu() { return g_clock.cpu; }

class BenchmarkSuiteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitScriptVM(0, false, 1);
    RegisterBuiltinFamily(kBenchmarkSuiteFamily);
    RegisterBuiltinFamily(kBenchmarkStateFamily);
    g_clock = {};
    previous_clocks_ = SetBenchmarkClocks({ScriptedWall, ScriptedCpu});
    bodies_.clear();
  }
  void TearDown() override {
    SetBenchmarkClocks(previous_clocks_);
    ShutdownScriptVM(true);
  }

  static ztval NewSuite() {
    QXObjectBase* suite_class = ValueAsObject(GetGlobalObject()->GetOwnValue(InternName("BenchmarkSuite")));
    return JS_Construct(suite_class, nullptr, 0, nullptr);
  }
  static ztval Call(ztval self, const char* method, std::vector<ztval> args = {}) {
    const ztval f = ValueAsObject(self)->Get(InternName(method));
    return JS_Call(self, f, static_cast<int32_t>(args.size()), args.data());
  }
  // A script-visible function of that name whose calls run `body` with the state object it receives.
  ztval Function(const char* name, std::function<void(ztval state)> body) {
    bodies_.push_back(std::move(body));
    CScriptRef* f = make_native_function(RunBody, 1, name);
    f->DefineOwnValue(InternName("[[body]]"), MakeInt64Value(static_cast<int64_t>(bodies_.size() - 1)), 0x74);
    return MakeObjectValue(f);
  }
  // A function that takes one call's time and counts its calls.
  ztval Timed(const char* name, int* calls) {
    return Function(name, [calls](ztval) {
      ++*calls;
      g_clock.wall += kCallWall;
      g_clock.cpu += kCallCpu;
    });
  }
  static std::string Printed(const std::function<void()>& action) {
    ::testing::internal::CaptureStdout();
    action();
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
  }
  static std::string ThrownMessage() {
    QXException* e = ValueAsQXException(GetVMErrorState().pending_thrown_value);
    return e ? e->message()->text() : GetThrownValueText();
  }

 private:
  static ztval RunBody(ztval, ztval function, int32_t argc, const ztval* argv) {
    const int64_t index = ValueToInt64(ValueAsObject(function)->GetOwnValue(InternName("[[body]]")));
    bodies_[static_cast<size_t>(index)](argc > 0 ? argv[0] : kUndefinedValue);
    return kUndefinedValue;
  }
  static inline std::vector<std::function<void(ztval)>> bodies_;
  BenchmarkClocks previous_clocks_{};
};

const std::string kHeader =
    "Benchmark name                 | User (avg ms)                  | CPU (avg s)                    | Iterations"
    "                    \n";

// The run stops once 0.12 s have been measured: 123 calls of 1/1024 s (122 give 0.1191 s); python3 gives
// 123 for the same loop in doubles. The 100 warm-up calls come first and leave no sample.
TEST_F(BenchmarkSuiteTest, WarmUpCallsAreNotRecordedAndTheReportShowsTheAverages) {
  int calls = 0;
  const ztval suite = NewSuite();
  Call(suite, "add", {Timed("one_tick", &calls)});
  Printed([&] { Call(suite, "run_all"); });
  EXPECT_EQ(calls, 100 + 123);
  EXPECT_EQ(Printed([&] { Call(suite, "report_print"); }),
            kHeader + "                      one_tick |                   0.0009765625 |                  0.00048828125 |"
                      "                            123\n");
  // Done benchmarks are not run again, and their state no longer times anything.
  Printed([&] { Call(suite, "run_all"); });
  EXPECT_EQ(calls, 223);
}

TEST_F(BenchmarkSuiteTest, PausedTimeIsLeftOutAndTimingAfterTheRunChangesNothing) {
  ztval kept_state = kUndefinedValue;
  const ztval suite = NewSuite();
  Call(suite, "add", {Function("with_set_up", [&](ztval state) {
         kept_state = state;
         Call(state, "timing_pause");
         g_clock.wall += 1;  // set-up work, not measured
         g_clock.cpu += 1;
         Call(state, "timing_resume");
         g_clock.wall += kCallWall;
         g_clock.cpu += kCallCpu;
       })});
  Printed([&] { Call(suite, "run_all"); });
  const std::string row = "                   with_set_up |                   0.0009765625 |                  0.00048828125 |"
                          "                            123\n";
  EXPECT_EQ(Printed([&] { Call(suite, "report_print"); }), kHeader + row);
  Call(kept_state, "timing_resume");
  g_clock.wall += 5;
  Call(kept_state, "timing_pause");
  EXPECT_EQ(Printed([&] { Call(suite, "report_print"); }), kHeader + row);
}

TEST_F(BenchmarkSuiteTest, RemoveDropsEveryEntryOfTheFunctionAndUnrunEntriesAreNotFinished) {
  int calls = 0;
  const ztval suite = NewSuite();
  const ztval twice = Timed("twice", &calls);
  Call(suite, "add", {twice});
  Call(suite, "add", {Timed("kept", &calls)});
  Call(suite, "add", {twice});
  Call(suite, "add", {Timed("also_kept", &calls)});
  Call(suite, "remove", {twice});
  EXPECT_EQ(Printed([&] { Call(suite, "report_print"); }),
            kHeader + "kept                           | Not finished\nalso_kept                      | Not finished\n");
  EXPECT_EQ(calls, 0);
}

TEST_F(BenchmarkSuiteTest, FixedTexts) {
  const ztval suite = NewSuite();
  EXPECT_EQ(Printed([&] { Call(suite, "report_print"); }), "No benchmarks registered!\n");
  int calls = 0;
  Call(suite, "add", {Timed("any", &calls)});
  EXPECT_EQ(Printed([&] { Call(suite, "report_as_json"); }), "Not yet implemented\n");
}

TEST_F(BenchmarkSuiteTest, AReceiverThatIsNotASuiteIsATypeError) {
  const ztval suite = NewSuite();
  QXObjectBase* plain = NewQXObjectBase(&OrdinaryObjectMethods);
  plain->SetPrototype(GetObjectPrototype());
  int calls = 0;
  const ztval f = Timed("f", &calls);
  for (const char* method : {"add", "remove", "run_all", "report_print"}) {
    SCOPED_TRACE(method);
    const ztval m = ValueAsObject(suite)->Get(InternName(method));
    const ztval args[] = {f};
    ::testing::internal::CaptureStdout();  // run_all's frequency-scaling warning comes first
    EXPECT_THROW(JS_Call(MakeObjectValue(plain), m, 1, args), ZTScriptException);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(ThrownMessage(), "type error");
  }
}

TEST_F(BenchmarkSuiteTest, AThrowingFunctionLeavesRunAllAndStaysNotFinished) {
  int calls = 0;
  const ztval suite = NewSuite();
  Call(suite, "add", {Function("fails", [&](ztval) {
         if (++calls == 3) RaiseScriptError(ErrorKind::Error, "third call");
       })});
  ::testing::internal::CaptureStdout();
  EXPECT_THROW(Call(suite, "run_all"), ZTScriptException);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(ThrownMessage(), "third call");
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(Printed([&] { Call(suite, "report_print"); }), kHeader + "fails                          | Not finished\n");
}

// A benchmarked function may add to its own suite while run_all walks it; the new entry runs too.
TEST_F(BenchmarkSuiteTest, AFunctionAddingToItsOwnSuiteDuringTheRun) {
  int first_calls = 0;
  int added_calls = 0;
  const ztval suite = NewSuite();
  const ztval added = Timed("added", &added_calls);
  Call(suite, "add", {Function("adds", [&](ztval) {
         if (first_calls++ < 20) Call(suite, "add", {added});
         g_clock.wall += kCallWall;
       })});
  Printed([&] { Call(suite, "run_all"); });
  EXPECT_EQ(first_calls, 223);
  EXPECT_EQ(added_calls, 20 * 223);
}

}  // namespace
}  // namespace zt
