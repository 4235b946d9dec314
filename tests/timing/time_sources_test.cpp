// Time sources through their builtins, as scripts call them, stepped the way the frame loop steps them.
#include "timing/time_sources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/boxes.h"
#include "objects/object_test_support.h"
#include "jobs/async_queue.h"
#include "timing/date_values.h"
#include "stdlib/ds_structures.h"
#include "extensions/extension_records.h"
#include "extensions/external_libraries.h"
#include "sandbox/file_sources.h"
#include "sandbox/filesystem.h"
#include "window/framework.h"
#include "timing/game_timer.h"
#include "hooks/hook_lists.h"
#include "jobs/job_manager.h"
#include "hooks/platform_events.h"
#include "window/runtime_framework.h"
#include "system_builtins/system_builtins.h"
#include "timing/time_source_builtins.h"
#include "timing/timer_builtins.h"
#include "window/window_queries.h"
#include "support/log_recorder.h"
#include "support/builtin_calls.h"

namespace zt {
namespace {

constexpr int64_t kMs = 1000;  // microseconds

ztval Int(int32_t v) { return MakeInt32Value(v); }
ztval Real(double v) { return MakeRealValue(v); }
const ztval kUndef = kUndefinedValue;
// Indices 0 and 1 are the built-in roots a script can name. Index 2 belongs to call_later, so the
// first source a test creates gets 3.
const ztval kGlobal = MakeInt32Value(0);
const ztval kGame = MakeInt32Value(1);
// Units and expiry types use the same two numbers, and so do the roots, so swapped arguments show
// up only as different behaviour.
const ztval kSeconds = MakeInt32Value(0);
const ztval kFrames = MakeInt32Value(1);
const ztval kNearest = MakeInt32Value(0);
const ztval kAfter = MakeInt32Value(1);

// Runs time sources without a frame loop: a test creates them through Call, advances time with
// Step, and compares fired_. Entries such as "t@3" hold the callback's name and the step it ran
// in.
class TimeSourcesTest : public testing_support::ObjectsTest {
 protected:
  void SetUp() override {
    ObjectsTest::SetUp();
    for (const BuiltinFamily* family : {&kCoreFamily, &kWeakRefFamily, &kGameVariableFamily, &kGameClockFamily}) {
      RegisterBuiltinFamily(*family);
    }
    // The roots are made anew for each test, and tests that spell out indices such as 3 count from
    // this point.
    CreateTimeSourceRoots();
    current_ = this;
  }
  void TearDown() override {
    // The sources go first, since they refer to the callbacks. After that the callbacks can lose
    // their roots, and the base fixture comes last.
    DestroyTimeSourceRoots();
    for (CScriptRef* f : callbacks_) RemoveGCRoot(f);
    current_ = nullptr;
    ObjectsTest::TearDown();
  }

  static ztval Call(const char* name, std::vector<ztval> args = {}) {
    return CallBuiltin(name, std::move(args));
  }
  static std::string Throws(const char* name, std::vector<ztval> args) {
    return testing::ExpectThrow(name, std::move(args));
  }
  static double Number(ztval v) { return ValueToReal(v); }
  static int32_t IndexOf(ztval v) { return ValueToInt32(v); }

  // A callback function that runs `action` with the words it was called with.
  ztval Callback(std::function<void(std::vector<ztval>)> action) {
    // All callbacks share the static Run as their native code. What tells them apart is the
    // function object, which is the key into actions_.
    CScriptRef* f = make_native_function(&TimeSourcesTest::Run, 0, "callback");
    // The vector and the map hold plain pointers the collector does not know about. Without the
    // root, a full collection could free the function while a test still means to use it.
    AddGCRoot(f);
    callbacks_.push_back(f);
    actions_[f] = std::move(action);
    return MakeObjectValue(f);
  }
  // A callback that records `name` and the step it fired in.
  ztval Recorder(std::string name) {
    // The name is copied into the lambda, while step_ is read when the callback fires, so the
    // entry shows the step of the firing and not of the creation.
    return Callback([this, name](std::vector<ztval>) { fired_.push_back(name + "@" + std::to_string(step_)); });
  }

  // One step as the frame loop runs it, with no inline jobs taking from the budget.
  void Step(int64_t micros) {
    // Counted up first, so callbacks in the first step see 1.
    ++step_;
    // The roots receive the elapsed time before the sources are stepped, in the order the frame
    // loop uses.
    AdvanceTimeSourceRoots(micros);
    TimeSourceStep(micros);
  }
  void Steps(int count, int64_t micros) {
    for (int i = 0; i < count; ++i) Step(micros);
  }

  // A started source with endless repetitions.
  int32_t Running(ztval parent, double period, ztval units, ztval callback, ztval expiry = kAfter) {
    // A repetition count of -1 means endless, and the undefined value passes no arguments to the
    // callback.
    const int32_t id = IndexOf(Call("time_source_create", {parent, Real(period), units, callback, kUndef, Int(-1), expiry}));
    // A new source stays in its initial state and does not count until it is started.
    Call("time_source_start", {Int(id)});
    return id;
  }
  std::vector<int32_t> Children(ztval id) {
    std::vector<int32_t> out;
    QXArray* array = ValueAsArray(Call("time_source_get_children", {id}));
    // A refused call returns a number instead of an array. -99 matches no index, so the comparison
    // in the test fails readably instead of reading through null.
    if (!array) return {-99};
    for (uint64_t i = 0; i < array->length(); ++i) out.push_back(ValueToInt32(array->GetElement(i)));
    return out;
  }

  std::vector<std::string> fired_;
  // Tests set this back to 0 when they want the numbers in fired_ to count from a later start.
  int step_ = 0;

 private:
  static ztval Run(ztval, ztval function, int32_t argc, const ztval* argv) {
    // The arguments are copied into a vector of values, which does not root the objects they refer
    // to. at() throws for a function that Callback did not make.
    current_->actions_.at(ValueAsObject(function))(std::vector<ztval>(argv, argv + argc));
    return kUndefinedValue;
  }
  // Run is static and has no fixture argument, so it finds the running test through this pointer,
  // which SetUp and TearDown maintain.
  static inline TimeSourcesTest* current_ = nullptr;
  std::vector<CScriptRef*> callbacks_;
  // A callback may create another one while it runs. Inserting into a std::map leaves existing
  // entries where they are, so the running std::function stays valid.
  std::map<QXObjectBase*, std::function<void(std::vector<ztval>)>> actions_;
};

TEST_F(TimeSourcesTest, ScriptSourcesShareOneCounterFromThreeAndTheCallLaterRootIsNotMapped) {
  const ztval cb = Recorder("x");
  EXPECT_EQ(Call("time_source_create", {kGlobal, Real(1), kSeconds, cb}), Int(3));
  // call_later draws from the same counter, which is why the next script source gets 5 and not 4.
  EXPECT_EQ(Call("call_later", {Real(1), kSeconds, cb}), Int(4));
  EXPECT_EQ(Call("time_source_create", {Int(3), Real(1), kFrames, cb}), Int(5));

  EXPECT_EQ(Call("time_source_exists", {Int(3)}), MakeBoolValue(true));
  EXPECT_EQ(Call("time_source_exists", {Int(4)}), MakeBoolValue(false));  // call_later sources are not mapped
  {
    testing::LogRecorder log;
    // Asking whether a source exists is silent even for an unknown index, while using such an
    // index as a parent logs a message and returns -1.
    EXPECT_EQ(Call("time_source_exists", {Int(2)}), MakeBoolValue(false));
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(Call("time_source_create", {Int(2), Real(1), kSeconds, cb}), Int(-1));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"2: Index 2 does not correspond to an existing time source\n"});
  }
  EXPECT_EQ(Children(kGlobal), std::vector<int32_t>{3});
  // Only direct children are listed: 5 appears under 3 and not under the global root.
  EXPECT_EQ(Children(Int(3)), std::vector<int32_t>{5});
  EXPECT_EQ(Children(kGame), std::vector<int32_t>{});
  // The parent index comes back as a real, while creation returns a 32-bit integer.
  EXPECT_EQ(Call("time_source_get_parent", {Int(5)}), Real(3));
  EXPECT_EQ(Call("time_source_get_parent", {Int(3)}), Real(0));
  // The refused create above took no index.
  EXPECT_EQ(Call("call_later", {Real(1), kSeconds, cb}), Int(6));
}

TEST_F(TimeSourcesTest, FramePeriodThreeWithTwoRepetitionsFiresInStepsThreeAndSixThenStops) {
  // With a period of 3 frames and 2 repetitions the source fires in steps 3 and 6. The
  // microseconds passed to Steps play no part for a source that counts frames.
  const int32_t id = IndexOf(Call("time_source_create", {kGame, Real(3), kFrames, Recorder("t"), kUndef, Int(2)}));
  Steps(2, 16 * kMs);
  EXPECT_TRUE(fired_.empty()) << "an initial source does not run";
  EXPECT_EQ(Call("time_source_get_state", {Int(id)}), Int(0));

  // The two steps taken before the start must not count towards the period, so numbering begins
  // again here.
  step_ = 0;
  Call("time_source_start", {Int(id)});
  // Nine steps reach the point where a third firing would fall, so its absence shows that the
  // repetitions ran out.
  Steps(9, 16 * kMs);
  EXPECT_EQ(fired_, (std::vector<std::string>{"t@3", "t@6"}));
  // State 3 is also what an explicit stop gives, so a source that ran out and one that was stopped
  // read the same.
  EXPECT_EQ(Call("time_source_get_state", {Int(id)}), Int(3));
  EXPECT_EQ(Call("time_source_get_time_remaining", {Int(id)}), Real(0));
  EXPECT_EQ(Call("time_source_get_reps_remaining", {Int(id)}), MakeInt64Value(0));
  EXPECT_EQ(Call("time_source_get_reps_completed", {Int(id)}), MakeInt64Value(2));
  EXPECT_EQ(Call("time_source_get_period", {Int(id)}), Real(3));
  EXPECT_EQ(Call("time_source_get_units", {Int(id)}), Int(1));

  // Starting a source that ran out rearms it and keeps its completed count.
  fired_.clear();
  step_ = 0;
  Call("time_source_start", {Int(id)});
  Steps(3, 16 * kMs);
  EXPECT_EQ(fired_, std::vector<std::string>{"t@3"});
  EXPECT_EQ(Call("time_source_get_reps_completed", {Int(id)}), MakeInt64Value(3));
}

TEST_F(TimeSourcesTest, ExpiryTypesDecideTheFiringStepAndTheCarriedRemainder) {
  struct Row {
    const char* name;
    double period;  // seconds
    ztval expiry;
    int64_t step;  // microseconds
    int first_step;
    double remaining_after;  // seconds, right after the first firing
  };
  // Remaining time is the period less what was carried over. For 45 ms with the after type, steps
  // end at 20, 40 and 60 ms: it fires in step 3, carries 15 ms and has 30 ms left. For 500 ms with
  // 200 ms steps it fires at 600 ms, carries 100 ms and has 400 ms left.
  const Row rows[] = {
      // 5 ms early is nearer than the 15 ms overshoot of waiting: elapsed becomes -5 ms.
      {"45 ms nearest", 0.045, kNearest, 20 * kMs, 2, 0.050},
      {"45 ms after", 0.045, kAfter, 20 * kMs, 3, 0.030},
      // 10 ms early is not nearer than the 10 ms overshoot.
      {"50 ms nearest", 0.050, kNearest, 20 * kMs, 3, 0.040},
      {"500 ms after", 0.5, kAfter, 200 * kMs, 3, 0.4},
      // A step covering three and a half periods fires once and carries only the remainder.
      {"long step", 0.010, kAfter, 35 * kMs, 1, 0.005},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fired_.clear();
    step_ = 0;
    const int32_t id = Running(kGame, row.period, kSeconds, Recorder("s"), row.expiry);
    while (fired_.empty() && step_ < 10) Step(row.step);
    EXPECT_EQ(fired_, std::vector<std::string>{"s@" + std::to_string(row.first_step)});
    EXPECT_DOUBLE_EQ(Number(Call("time_source_get_time_remaining", {Int(id)})), row.remaining_after);
    // Destroyed so that this endless source does not fire into the list of the next row.
    Call("time_source_destroy", {Int(id)});
  }
}

TEST_F(TimeSourcesTest, TheNextPeriodAfterAnEarlyFiringCountsFromTheTarget) {
  // Early firing leaves a negative elapsed time: after step 2 it is -5 ms, then 15, 35 and 55 ms.
  // Step 5 fires and carries 10 ms, and step 7 reaches 50 ms and carries 5 ms.
  const int32_t id = Running(kGlobal, 0.045, kSeconds, Recorder("n"), kNearest);
  Steps(7, 20 * kMs);
  // Targets 45, 90 and 135 ms; steps end at 20, 40, ... 140 ms. 90 ms: at 80 (10 left, 10 overshoot) it
  // waits; 135 ms: at 140 with 5 ms overshoot, early at 120 would miss by 15.
  EXPECT_EQ(fired_, (std::vector<std::string>{"n@2", "n@5", "n@7"}));
  // The 5 ms carried past the 135 ms target leave 40 ms of the 45 ms period.
  EXPECT_DOUBLE_EQ(Number(Call("time_source_get_time_remaining", {Int(id)})), 0.040);
}

TEST_F(TimeSourcesTest, CallbacksReceiveTheArrayElementsAndNothingForOtherValues) {
  std::vector<std::vector<ztval>> received;
  const ztval cb = Callback([&](std::vector<ztval> args) { received.push_back(args); });
  const ztval text = MakeStringValueFromCString("word");
  std::vector<ztval> elements = {Int(7), text, Real(2.5)};
  const ztval array = MakeTaggedNativeValue(NewZTLArrayFromVector(elements));
  // Only an array is spread into arguments. A number, a plain object and the undefined value each
  // lead to a call with none.
  for (const ztval fifth : {array, Int(4), MakeObjectValue(NewPlainObject()), kUndef}) {
    Call("time_source_start", {Call("time_source_create", {kGame, Real(1), kFrames, cb, fifth})});
  }
  // The list holds its own roots: the array and the string may go while the source waits.
  GCHeap::current()->CollectFull();
  // All four sources have a period of one frame, so a single step fires them, in the order they
  // were created.
  Step(kMs);
  ASSERT_EQ(received.size(), 4u);
  ASSERT_EQ(received[0].size(), 3u);
  EXPECT_EQ(received[0][0], Int(7));
  EXPECT_EQ(ValueAsString(received[0][1])->view(), "word");
  EXPECT_EQ(received[0][2], Real(2.5));
  for (size_t i = 1; i < 4; ++i) EXPECT_TRUE(received[i].empty()) << i;
}

TEST_F(TimeSourcesTest, ACallbackDestroyingItsOwnSourceRemovesItWhenTheCallbackReturns) {
  int32_t self = -1;
  std::vector<int32_t> children_during;
  // The lambda captures self by reference because the index is known only after Running returns.
  // That is in time, since the callback first runs in Step.
  self = Running(kGame, 1, kFrames, Callback([&](std::vector<ztval>) {
    Call("time_source_destroy", {Int(self)});
    // For scripts the source is gone as soon as it is destroyed, although it stays in its parent's
    // child list until the callback returns.
    EXPECT_EQ(Call("time_source_exists", {Int(self)}), MakeBoolValue(false));
    children_during = Children(kGame);
  }));
  Step(kMs);
  EXPECT_EQ(children_during, std::vector<int32_t>{self}) << "still attached while its callback runs";
  EXPECT_EQ(Children(kGame), std::vector<int32_t>{});
}

TEST_F(TimeSourcesTest, ACallbackDestroyingALaterSiblingPreventsItsFiring) {
  int32_t later = -1;
  Running(kGame, 1, kFrames, Callback([&](std::vector<ztval>) {
    fired_.push_back("first");
    Call("time_source_destroy", {Int(later)});
    // A source made during the pass waits for the next step.
    Running(kGame, 1, kFrames, Recorder("made"));
  }));
  // Created after the first source and therefore stepped after it, so it is destroyed before its
  // turn comes.
  later = Running(kGame, 1, kFrames, Recorder("later"));
  Step(kMs);
  // The single entry proves two things: the destroyed sibling did not fire, and neither did the
  // source made during the pass.
  EXPECT_EQ(fired_, std::vector<std::string>{"first"});
  EXPECT_EQ(Call("time_source_exists", {Int(later)}), MakeBoolValue(false));
}

TEST_F(TimeSourcesTest, DestroyingTheGlobalTreeFromACallbackKeepsTheRoot) {
  const int32_t killer = Running(kGlobal, 1, kFrames, Callback([&](std::vector<ztval>) {
    fired_.push_back("killer");
    // The second argument asks for the whole tree. Without it, a built-in root is refused with a
    // message.
    Call("time_source_destroy", {kGlobal, MakeBoolValue(true)});
  }));
  const int32_t child = Running(Int(killer), 1, kFrames, Recorder("child"));
  const int32_t sibling = Running(kGlobal, 1, kFrames, Recorder("sibling"));
  const int32_t game_source = Running(kGame, 1, kFrames, Recorder("game"));
  Step(kMs);
  // The child and the sibling are destroyed before their turn, while the game tree is separate and
  // still runs in the same step.
  EXPECT_EQ(fired_, (std::vector<std::string>{"killer", "game@1"}));
  for (int32_t id : {killer, child, sibling}) EXPECT_EQ(Call("time_source_exists", {Int(id)}), MakeBoolValue(false));
  EXPECT_EQ(Call("time_source_exists", {kGlobal}), MakeBoolValue(true));
  EXPECT_EQ(Children(kGlobal), std::vector<int32_t>{});
  EXPECT_EQ(Children(kGame), std::vector<int32_t>{game_source});

  // Outside a callback the tree goes at once; the game root stays, active.
  Call("time_source_destroy", {kGame, MakeBoolValue(true)});
  EXPECT_EQ(Children(kGame), std::vector<int32_t>{});
  // The root loses its children but keeps running, so sources added later still fire.
  EXPECT_EQ(Call("time_source_get_state", {kGame}), Int(1));
}

TEST_F(TimeSourcesTest, ACallbackReconfiguringItsSourceKeepsItsOwnArgumentsForThisCall) {
  std::vector<std::string> seen;
  // Filled in after the first callback exists. That callback captures it by reference and reads it
  // only when it runs.
  ztval second = kUndef;
  int32_t id = -1;
  const ztval first = Callback([&](std::vector<ztval> args) {
    seen.push_back("first " + std::string(ValueAsString(args.at(0))->view()));
    const ztval replacement = MakeTaggedNativeValue(NewZTLArrayFromVector({MakeStringValueFromCString("b")}));
    // This replaces the callback and the argument array of the source whose callback is running at
    // this moment.
    Call("time_source_reconfigure", {Int(id), Real(1), kFrames, second, replacement, Int(-1)});
    // The source no longer refers to the old array here, so the string "a" survives the collection
    // only if the running call keeps its own arguments alive.
    GCHeap::current()->CollectFull();
    seen.push_back("still " + std::string(ValueAsString(args.at(0))->view()));
    Call("time_source_start", {Int(id)});
  });
  second = Callback([&](std::vector<ztval> args) {
    seen.push_back("second " + std::string(ValueAsString(args.at(0))->view()));
  });
  const ztval words = MakeTaggedNativeValue(NewZTLArrayFromVector({MakeStringValueFromCString("a")}));
  id = IndexOf(Call("time_source_create", {kGame, Real(1), kFrames, first, words, Int(-1)}));
  Call("time_source_start", {Int(id)});
  Steps(2, kMs);
  // With an endless period of one frame, a single "second b" after two steps shows that the new
  // callback waited for the next step and did not run in the one that installed it.
  EXPECT_EQ(seen, (std::vector<std::string>{"first a", "still a", "second b"}));
}

TEST_F(TimeSourcesTest, CallLaterFiresOnceAfterItsPeriodAndCanBeCancelled) {
  // Steps of 200 ms pass half a second at 600 ms, so this fires in step 3.
  Call("call_later", {Real(0.5), kSeconds, Recorder("once")});
  const int32_t cancelled = IndexOf(Call("call_later", {Real(0.5), kSeconds, Recorder("cancelled")}));
  // The fourth argument makes it repeat, so with a period of 2 frames it fires in steps 2, 4 and
  // 6.
  const int32_t repeating = IndexOf(Call("call_later", {Real(2), kFrames, Recorder("rep"), MakeBoolValue(true)}));
  Call("call_cancel", {Int(cancelled)});
  Steps(6, 200 * kMs);
  EXPECT_EQ(fired_, (std::vector<std::string>{"rep@2", "once@3", "rep@4", "rep@6"}));

  Call("call_cancel", {Int(repeating)});
  Steps(2, 200 * kMs);
  // A repeat that survived the cancel would have fired again in step 8 and made five entries.
  EXPECT_EQ(fired_.size(), 4u);
}

TEST_F(TimeSourcesTest, CallLaterCancelsItselfFromItsOwnCallback) {
  int32_t id = -1;
  // Set to repeat, so without the cancel it would fire in each of the three steps.
  id = IndexOf(Call("call_later", {Real(1), kFrames, Callback([&](std::vector<ztval>) {
                  fired_.push_back("fired");
                  Call("call_cancel", {Int(id)});
                }), MakeBoolValue(true)}));
  Steps(3, kMs);
  EXPECT_EQ(fired_, std::vector<std::string>{"fired"});
}

TEST_F(TimeSourcesTest, RefusalsLogTheirMessageAndChangeNothing) {
  const ztval cb = Recorder("r");
  const int32_t parent = Running(kGame, 1, kFrames, cb);  // 3
  const int32_t child = Running(Int(parent), 1, kFrames, cb);  // 4
  struct Row {
    const char* builtin;
    std::vector<ztval> args;
    ztval result;
    const char* line;  // empty: no message
  };
  // The rows run against one tree and build on each other's lack of effect: the parent keeps its
  // child and index 3 throughout. Index -1 is reported as 4294967295 because messages print it
  // unsigned. Queries a built-in root has no answer for return undefined without a message, and
  // call_cancel does not find sources made by time_source_create.
  const Row rows[] = {
      {"time_source_destroy", {kGlobal}, kUndef, "2: Cannot destroy a built-in time source\n"},
      {"time_source_destroy", {kGame}, kUndef, "2: Cannot destroy a built-in time source\n"},
      {"time_source_destroy", {Int(parent)}, kUndef,
       "2: Cannot destroy the time source (index 3) until its children have been destroyed\n"},
      {"time_source_destroy", {Int(99)}, kUndef, "2: Index 99 does not correspond to an existing time source\n"},
      {"time_source_destroy", {Int(-1)}, kUndef,
       "2: Index 4294967295 does not correspond to an existing time source\n"},
      {"time_source_start", {kGlobal}, kUndef, "2: Cannot change the state of a stateless built-in time source\n"},
      {"time_source_pause", {kGlobal}, kUndef, "2: Cannot change the state of a stateless built-in time source\n"},
      {"time_source_resume", {kGlobal}, kUndef, "2: Cannot change the state of a stateless built-in time source\n"},
      {"time_source_stop", {kGame}, kUndef, "2: Cannot stop a built-in time source\n"},
      {"time_source_stop", {kGlobal}, kUndef, "2: Cannot stop a built-in time source\n"},
      {"time_source_reset", {kGame}, kUndef, "2: Cannot reset a built-in time source\n"},
      {"time_source_reconfigure", {kGlobal, Real(1), kFrames, cb}, kUndef, "2: Cannot reset a built-in time source\n"},
      {"time_source_get_state", {kGlobal}, kUndef, ""},
      {"time_source_get_period", {kGame}, kUndef, ""},
      {"time_source_get_parent", {kGlobal}, kUndef, ""},
      {"time_source_get_units", {Int(50)}, kUndef, "2: Index 50 does not correspond to an existing time source\n"},
      {"time_source_get_children", {Int(50)}, Int(-1), "2: Index 50 does not correspond to an existing time source\n"},
      {"time_source_get_state", {kGame}, Int(1), ""},
      {"call_cancel", {Int(parent)}, kUndef, "2: Index 3 does not correspond to an existing time source\n"},
      {"call_cancel", {Int(2)}, kUndef, "2: Cannot destroy a built-in time source\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.builtin) + " " + row.line);
    // A recorder for each row keeps its messages apart from those of the others.
    testing::LogRecorder log;
    EXPECT_EQ(Call(row.builtin, row.args), row.result);
    EXPECT_EQ(log.lines(), row.line[0] ? std::vector<std::string>{row.line} : std::vector<std::string>{});
  }
  // The refused parent and its child keep running.
  Step(kMs);
  // Parent and child share one callback, so the two equal entries are one firing of each.
  EXPECT_EQ(fired_, (std::vector<std::string>{"r@1", "r@1"}));
  EXPECT_EQ(Children(Int(parent)), std::vector<int32_t>{child});
}

TEST_F(TimeSourcesTest, ConfigureRefusesBadValuesAndClipsSmallPeriodsWithAWarning) {
  struct Row {
    double period;
    int32_t units;
    int64_t repetitions;
    int32_t expiry;
    const char* error;    // empty: accepted
    const char* warning;  // empty: none
    double stored;        // the period read back, in the units
  };
  const double nan = std::nan("");
  // The unit is checked first, so a zero period with unit 2 gives no warning. Frame periods drop
  // their fraction, 2.7 to 2, and are at least 1; periods in seconds are at least 1e-6. NaN ends
  // at the minimum of its unit. 1e300 is capped at the largest double below 2 to the 63rd, counted
  // in microseconds, and read back in seconds.
  const Row rows[] = {
      {0, 2, 1, 1, "Illegal time source unit type: 2", "", 0},
      {1, -1, 1, 1, "Illegal time source unit type: -1", "", 0},
      {1, 0, 0, 1, "Illegal time source repetition value: 0", "", 0},
      {1, 0, -2, 1, "Illegal time source repetition value: -2", "", 0},
      {1, 0, 1, 2, "Illegal time source expiry type: 2", "", 0},
      // The period warning comes before the later checks.
      {0, 0, 0, 1, "Illegal time source repetition value: 0",
       "3: Second-based time source period was too low and will be clipped (min: 1e-6).\n", 0},
      {0, 0, 1, 1, "", "3: Second-based time source period was too low and will be clipped (min: 1e-6).\n", 1e-6},
      {0.5, 1, 1, 1, "", "3: Frame-based time source period was too low and will be clipped (min: 1).\n", 1},
      {2.7, 1, 1, 1, "", "3: Non-integral period for a frame-based time source will be converted to an integer.\n", 2},
      {nan, 1, 1, 1, "", "3: Non-integral period for a frame-based time source will be converted to an integer.\n", 1},
      {nan, 0, -1, 0, "", "", 1e-6},
      {1e300, 0, 1, 1, "", "", 9223372036854774784.0 / 1e6},
      {2.5, 0, -1, 0, "", "", 2.5},
  };
  const ztval cb = Recorder("c");
  // Running with a period of 4, which no row uses, so a refused reconfiguration that changed
  // something would show.
  const int32_t existing = Running(kGame, 4, kFrames, cb);
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.error) + row.warning + std::to_string(row.period));
    testing::LogRecorder log;
    const std::vector<ztval> args = {kGame, Real(row.period), Int(row.units), cb, kUndef,
                                     MakeInt64Value(row.repetitions), Int(row.expiry)};
    if (row.error[0]) {
      EXPECT_EQ(Throws("time_source_create", args), row.error);
      // A refused reconfiguration leaves the source as it was.
      std::vector<ztval> again = args;
      // Reconfiguring takes the same argument list, with the source's own index where creation has
      // the parent.
      again[0] = Int(existing);
      EXPECT_EQ(Throws("time_source_reconfigure", again), row.error);
      EXPECT_EQ(Call("time_source_get_period", {Int(existing)}), Real(4));
      EXPECT_EQ(Call("time_source_get_state", {Int(existing)}), Int(1));
    } else {
      const ztval id = Call("time_source_create", args);
      EXPECT_DOUBLE_EQ(Number(Call("time_source_get_period", {id})), row.stored);
    }
    // A refused row makes two calls, create and reconfigure, and each logs the period warning
    // before it throws, so that warning is expected twice. An accepted row makes one call.
    const std::vector<std::string> warnings =
        row.warning[0] ? std::vector<std::string>(row.error[0] ? 2 : 1, row.warning) : std::vector<std::string>{};
    EXPECT_EQ(log.lines(), warnings);
  }
}

TEST_F(TimeSourcesTest, AMissingCallbackIsRefusedByTheBindingAndByConfigure) {
  EXPECT_EQ(Throws("call_later", {Real(1), kSeconds, Int(5)}),
            "argument 'callback' was invalid in call to 'call_later': TypeError: expected function\n");
  EXPECT_EQ(Throws("time_source_create", {kGame, Real(1), kSeconds, kUndef}),
            "argument 'callback' was invalid in call to 'time_source_create': TypeError: expected function\n");
  try {
    // Called directly, because the builtin's argument check would stop a missing callback before
    // this one is reached.
    TimeSourceCreate(kGameTimeSourceIndex, 1, 0, nullptr, TimeSourceArguments(), 1, 1);
    ADD_FAILURE() << "no throw";
  } catch (const ZTScriptException&) {
    EXPECT_EQ(ThrownMessage(), "Time source callback must be a method or function");
  }
  // None of the refused calls left a source attached to the game root.
  EXPECT_EQ(Children(kGame), std::vector<int32_t>{});
}

TEST_F(TimeSourcesTest, StateOperationsReachTheWholeSubtree) {
  const ztval cb = Recorder("s");
  const int32_t parent = IndexOf(Call("time_source_create", {kGame, Real(2), kFrames, cb, kUndef, Int(-1)}));
  const int32_t child = IndexOf(Call("time_source_create", {Int(parent), Real(1), kFrames, cb, kUndef, Int(-1)}));
  const int32_t stopped = IndexOf(Call("time_source_create", {Int(parent), Real(1), kFrames, cb, kUndef, Int(-1)}));
  Call("time_source_start", {Int(stopped)});
  // This gives the subtree one stopped child next to one that was never started, so the parent's
  // start has to reach both.
  Call("time_source_stop", {Int(stopped)});
  EXPECT_EQ(Call("time_source_get_state", {Int(stopped)}), Int(3));
  Call("time_source_start", {Int(parent)});
  for (int32_t id : {parent, child, stopped}) EXPECT_EQ(Call("time_source_get_state", {Int(id)}), Int(1));

  // The game root can be paused and resumed although it cannot be stopped or reset, and pausing it
  // holds back everything below.
  Call("time_source_pause", {kGame});
  EXPECT_EQ(Call("time_source_get_state", {kGame}), Int(2));
  Steps(3, kMs);
  EXPECT_TRUE(fired_.empty());
  Call("time_source_resume", {kGame});
  for (int32_t id : {parent, child, stopped}) EXPECT_EQ(Call("time_source_get_state", {Int(id)}), Int(1));

  // Reset makes the subtree initial; only the source itself loses its counters.
  Step(kMs);
  // One step completes the child's period of 1 frame, while the parent with its period of 2 has
  // not fired yet.
  EXPECT_EQ(Call("time_source_get_reps_completed", {Int(child)}), MakeInt64Value(1));
  Call("time_source_reset", {Int(parent)});
  EXPECT_EQ(Call("time_source_get_state", {Int(child)}), Int(0));
  // The child went back to its initial state along with its parent but keeps its count of 1.
  EXPECT_EQ(Call("time_source_get_reps_completed", {Int(child)}), MakeInt64Value(1));
  EXPECT_EQ(Call("time_source_get_reps_remaining", {Int(child)}), kUndef) << "endless";
}

TEST_F(TimeSourcesTest, TempoConversionsInvertAndGiveInfinityForNoTempo) {
  const double inf = INFINITY;
  struct Row {
    const char* builtin;
    double in;
    double out;
  };
  // Both directions divide 60 by the input: 120 gives 0.5 and 240 gives 0.25. Zero, a negative
  // value and NaN are no tempo and give infinity.
  const Row rows[] = {
      {"time_bpm_to_seconds", 120, 0.5},  {"time_seconds_to_bpm", 0.5, 120}, {"time_bpm_to_seconds", 0, inf},
      {"time_seconds_to_bpm", -2, inf},   {"time_bpm_to_seconds", std::nan(""), inf},
      {"time_seconds_to_bpm", 240, 0.25},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.builtin) + " " + std::to_string(row.in));
    // Exact comparison works because the finite results can be represented exactly as doubles.
    EXPECT_EQ(Call(row.builtin, {Real(row.in)}), Real(row.out));
  }
}

}  // namespace
}  // namespace zt
