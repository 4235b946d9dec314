// The debugger hooks driven through a scripted link: breakpoints patched into installed modules, the
// stops of the step kinds, removal while paused, exceptions while stepping and object ids.
#include "script/debug_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/gc_heap.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/vm_state.h"
#include "script/interpreter.h"
#include "script/module_loader.h"
#include "script/registry.h"
#include "script/vm.h"
#include "script/ztir_assembler.h"
#include "script/ztir_module.h"
#include "support/builtin_calls.h"

namespace zt {
namespace {

using testing::CallBuiltin;

std::vector<uint8_t> AssembleBytes(const char* text) {
  ZtirResult<ZtirModule> module = AssembleZtir(text);
  EXPECT_TRUE(module.ok()) << module.error().Text();
  return module.ok() ? WriteZtirModule(module.value()) : std::vector<uint8_t>{};
}

// inner (lines 11-12) adds one to the global counter and returns twice the counter; outer (lines 21-23)
// calls it on line 21 and doubles the result on lines 22 and 23. risky throws on line 31 and catches on line 33;
// the caught handler's caller is catcher (lines 41-43). twice has line 51 in two places, 52 between.
constexpr const char* kModule = R"(
.function inner ztl
.location "dbg.ztl" 10
.reg %self
.reg %other
.reg %global
.reg %n
.temp %one
.const #counter name "counter"
.const #k1 int32 1
.block @b
  .line 11
  pget %n, %global, #counter
  ldc %one, #k1
  add %n, %n, %one
  .line 12
  pset %n, %global, #counter
  add %n, %n, %n
  ret %n

.function outer ztl
.location "dbg.ztl" 20
.reg %self
.reg %other
.reg %global
.reg %t
.const #inner link "inner"
.block @b
  .line 21
  static_call %t, #inner, %self
  .line 22
  add %t, %t, %t
  .line 23
  add %t, %t, %t
  ret %t

.function risky ztl
.location "dbg.ztl" 30
.reg %self
.reg %other
.reg %global
.temp %t
.const #boom string "boom"
.block @b
  .line 31
  ldc %t, #boom
  throw %t

.function catcher ztl
.tryslots 1
.location "dbg.ztl" 40
.reg %self
.reg %other
.reg %global
.temp %t
.const #risky link "risky"
.const #seven int32 7
.block @entry
  .line 41
  try_enter 0
  b @body
.block @body handler @caught
  .line 42
  static_call %t, #risky, %self
  ret %t
.block @caught catch %t
  .line 43
  try_restore 0
  ldc %t, #seven
  ret %t

.function twice ztl
.location "dbg.ztl" 50
.reg %self
.reg %other
.reg %global
.temp %t
.const #k1 int32 1
.block @a
  .line 51
  ldc %t, #k1
  b @c
.block @b
  .line 52
  retv
.block @c
  .line 51
  add %t, %t, %t
  ret %t
)";

struct Stop {
  std::string function;
  int32_t line;
  uint32_t depth;
};

// A link that records every pause and answers it with the next scripted action (Resume when none is left).
class ScriptedLink : public DebuggerInterface {
 public:
  explicit ScriptedLink(std::vector<std::function<void(InterpreterDebugState&)>> actions)
      : actions_(std::move(actions)) {}
  void Poll(InterpreterDebugState& state) override {
    if (!state.paused()) return;
    const Interpreter& in = GetInterpreter();
    if (in.GetFrameCount() > 0) {
      const FrameInfo info = in.GetFrameInfo(in.GetFrameCount() - 1);
      stops->push_back({GetNameText(info.function->name_id), info.line, in.GetFrameCount()});
    } else {
      stops->push_back({"", -1, 0});
    }
    if (next_ < actions_.size()) {
      actions_[next_++](state);
    } else {
      state.Resume();
    }
  }
  std::vector<Stop>* stops = nullptr;

 private:
  std::vector<std::function<void(InterpreterDebugState&)>> actions_;
  size_t next_ = 0;
};

class DebuggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitScriptVM(0, true, 1);
    ASSERT_TRUE(IRModuleLoader::Get().LoadBuffer(AssembleBytes(kModule), "dbg"));
    GetGlobalObject()->Set(InternName("counter"), MakeInt32Value(0));
  }
  void TearDown() override {
    EXPECT_EQ(GetInterpreter().GetFrameCount(), 0u);
    ShutdownScriptVM(true);
  }
  InterpreterDebugState& State() { return *GetInterpreter().debug_state; }
  void Script(std::vector<std::function<void(InterpreterDebugState&)>> actions) {
    auto link = std::make_unique<ScriptedLink>(std::move(actions));
    link->stops = &stops_;
    State().SetInterface(std::move(link));
  }
  int32_t Counter() { return AsInt32(GetGlobalObject()->Get(InternName("counter"))); }

  std::vector<Stop> stops_;
};

void StepOver(InterpreterDebugState& s) { s.Step(StepKind::Over); }
void StepInto(InterpreterDebugState& s) { s.Step(StepKind::Into); }
void StepOut(InterpreterDebugState& s) { s.Step(StepKind::Out); }

TEST(BreakpointTable, KeyHashIsFnv1aOfTheIdsTwoBytes) {
  // python3: FNV-1a 64 over bytes (5, 0), folded as the table folds it.
  EXPECT_EQ(CHashKey<BreakpointId>::Hash(BreakpointId{5}), 614339630);
}

TEST_F(DebuggerTest, BreakpointStopsThenRunsTheDisplacedCallFromItsCopy) {
  Script({});
  ASSERT_TRUE(State().InsertBreakpoint("dbg.ztl", 21));  // a two-word STATIC_CALL
  EXPECT_EQ(AsInt32(CallBuiltin("outer")), 8);
  EXPECT_EQ(AsInt32(CallBuiltin("outer")), 16);
  ASSERT_EQ(stops_.size(), 2u);
  EXPECT_EQ(stops_[0].function, "outer");
  EXPECT_EQ(stops_[0].line, 21);
  EXPECT_TRUE(State().hit() == false);  // Resume cleared the hit
  EXPECT_FALSE(State().InsertBreakpoint("dbg.ztl", 21));  // the line's one entry is patched already
  EXPECT_FALSE(State().InsertBreakpoint("nowhere.ztl", 1));
  EXPECT_TRUE(State().RemoveBreakpoint("dbg.ztl", 21));
  EXPECT_FALSE(State().RemoveBreakpoint("dbg.ztl", 21));
}

TEST_F(DebuggerTest, SecondBreakpointOnALineTakesItsNextEntryAndNeverABranch) {
  Script({});
  ASSERT_TRUE(State().InsertBreakpoint("dbg.ztl", 51));
  ASSERT_TRUE(State().InsertBreakpoint("dbg.ztl", 51));  // the entry after line 52
  EXPECT_FALSE(State().InsertBreakpoint("dbg.ztl", 51));
  EXPECT_EQ(AsInt32(CallBuiltin("twice")), 2);
  ASSERT_EQ(stops_.size(), 2u);
  EXPECT_EQ(stops_[0].line, 51);
  EXPECT_EQ(stops_[1].line, 51);
  // Line 41 is try_enter then a branch: the branch is never patched.
  ASSERT_TRUE(State().InsertBreakpoint("dbg.ztl", 41));
  EXPECT_FALSE(State().InsertBreakpoint("dbg.ztl", 41));
  EXPECT_EQ(AsInt32(CallBuiltin("catcher")), 7);
  EXPECT_EQ(stops_.size(), 3u);
}

TEST_F(DebuggerTest, RemovingTheBreakpointWhilePausedRunsTheRestoredInstructionOnce) {
  Script({[](InterpreterDebugState& s) {
    EXPECT_TRUE(s.hit());
    EXPECT_TRUE(s.RemoveBreakpoint("dbg.ztl", 11));
    s.Resume();
  }});
  ASSERT_TRUE(State().InsertBreakpoint("dbg.ztl", 11));  // pget of the counter
  EXPECT_EQ(AsInt32(CallBuiltin("inner")), 2);
  EXPECT_EQ(Counter(), 1);
  EXPECT_EQ(AsInt32(CallBuiltin("inner")), 4);
  EXPECT_EQ(stops_.size(), 1u);
}

TEST_F(DebuggerTest, StepKindsStopWhereTheyShould) {
  struct Case {
    const char* name;
    std::vector<std::function<void(InterpreterDebugState&)>> actions;
    std::vector<std::pair<std::string, int32_t>> expected;
  };
  const Case cases[] = {
      // Over a call: no stop inside the callee; then the next lines of the frame.
      {"over", {StepOver, StepOver}, {{"outer", 21}, {"outer", 22}, {"outer", 23}}},
      // Into: the callee's first instruction, then its next line.
      {"into", {StepInto, StepInto}, {{"outer", 21}, {"inner", 11}, {"inner", 12}}},
      // Out of the callee: the first instruction run after its return, in the caller.
      {"out", {StepInto, StepOut}, {{"outer", 21}, {"inner", 11}, {"outer", 22}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stops_.clear();
    Script(c.actions);
    ASSERT_TRUE(State().InsertBreakpoint("dbg.ztl", 21));
    EXPECT_NE(AsInt32(CallBuiltin("outer")), 0);
    ASSERT_TRUE(State().RemoveBreakpoint("dbg.ztl", 21));
    std::vector<std::pair<std::string, int32_t>> seen;
    for (const Stop& s : stops_) seen.emplace_back(s.function, s.line);
    EXPECT_EQ(seen, c.expected);
  }
}

TEST_F(DebuggerTest, ExceptionWhileSteppingStopsAtTheHandler) {
  Script({StepInto, StepOver});
  ASSERT_TRUE(State().InsertBreakpoint("dbg.ztl", 42));
  EXPECT_EQ(AsInt32(CallBuiltin("catcher")), 7);
  ASSERT_EQ(stops_.size(), 3u);
  EXPECT_EQ(stops_[1].function, "risky");
  EXPECT_EQ(stops_[1].line, 31);
  EXPECT_EQ(stops_[2].function, "catcher");
  EXPECT_EQ(stops_[2].line, 43);
  // Stepping out of catcher would not stop inside it, but its own handler catching stops there.
  stops_.clear();
  Script({StepOut});
  EXPECT_EQ(AsInt32(CallBuiltin("catcher")), 7);
  ASSERT_EQ(stops_.size(), 2u);
  EXPECT_EQ(stops_[1].function, "catcher");
  EXPECT_EQ(stops_[1].line, 43);
}

TEST_F(DebuggerTest, SteppingOffTheLastFrameStopsInTheNextCall) {
  Script({StepOver});
  ASSERT_TRUE(State().InsertBreakpoint("dbg.ztl", 12));
  EXPECT_EQ(AsInt32(CallBuiltin("inner")), 2);  // stop at 12; step over: the frame returns
  ASSERT_TRUE(State().RemoveBreakpoint("dbg.ztl", 12));
  EXPECT_EQ(AsInt32(CallBuiltin("outer")), 16);  // the pending pause stops at outer's first instruction
  ASSERT_EQ(stops_.size(), 2u);
  EXPECT_EQ(stops_[1].function, "outer");
  EXPECT_EQ(stops_[1].line, 21);
}

TEST_F(DebuggerTest, ResumeDropsAPendingStep) {
  Script({[](InterpreterDebugState& s) { s.Resume(); }});
  State().Step(StepKind::Pause);
  State().Resume();
  CallBuiltin("outer");
  EXPECT_TRUE(stops_.empty()) << "the pause asked for before the resume stopped the game";
  // A step asked for while stopped, then a resume: the game runs on.
  Script({StepOver, [](InterpreterDebugState& s) { s.Resume(); }});
  ASSERT_TRUE(State().InsertBreakpoint("dbg.ztl", 12));
  CallBuiltin("inner");
  ASSERT_TRUE(State().RemoveBreakpoint("dbg.ztl", 12));
  State().Resume();
  CallBuiltin("outer");
  EXPECT_EQ(stops_.size(), 1u);
}

TEST_F(DebuggerTest, PauseBetweenStepsHoldsTheServiceAndObjectIdsLastUntilItEnds) {
  QXObjectBase* object = NewPlainObject();
  const uint64_t id = reinterpret_cast<uintptr_t>(object);
  Script({[&](InterpreterDebugState& s) {
    EXPECT_EQ(s.RegisterObject(object), object);
    EXPECT_EQ(s.FindObject(id), object);
    EXPECT_EQ(s.FindArray(id), nullptr);  // not an array
    EXPECT_GT(GCHeap::current()->RootCount(object), 0);
  }, [](InterpreterDebugState& s) { s.Resume(); }});
  State().Pause();
  GetInterpreter().ServiceDebugger();
  EXPECT_EQ(stops_.size(), 2u);  // held for a second poll
  EXPECT_EQ(State().FindObject(id), nullptr);
  EXPECT_EQ(GCHeap::current()->RootCount(object), 0);
}

TEST_F(DebuggerTest, FrameVariablesSortSelfFromNamedRegisters) {
  FrameVariables seen;
  Script({[&](InterpreterDebugState& s) {
    auto [current, valid] = s.GetCurrentFrameVariables();
    ASSERT_TRUE(valid);
    seen = current;
    EXPECT_EQ(s.GetAllFrameVariables().size(), 2u);
    s.Resume();
  }});
  ASSERT_TRUE(State().InsertBreakpoint("dbg.ztl", 12));
  CallBuiltin("outer");
  EXPECT_EQ(seen.line, 12);
  EXPECT_EQ(seen.frame_index, 1);
  EXPECT_EQ(seen.self, MakeObjectValue(GetGlobalObject()));
  ASSERT_EQ(seen.registers.size(), 2u);  // global and n; self and other have their own fields
  EXPECT_EQ(std::string(GetNameText(static_cast<KeyId>(seen.registers[1].name_id))), "n");
  EXPECT_EQ(AsInt32(seen.registers[1].value), 1);
  EXPECT_FALSE(State().GetCurrentFrameVariables().second);
}

TEST_F(DebuggerTest, StopRequestDestroysTheStateAndRestoresTheCode) {
  Script({[](InterpreterDebugState& s) { s.RequestStop(); }});
  ASSERT_TRUE(State().InsertBreakpoint("dbg.ztl", 21));
  EXPECT_EQ(AsInt32(CallBuiltin("outer")), 8);
  GetInterpreter().ServiceDebugger();
  EXPECT_EQ(GetInterpreter().debug_state, nullptr);
  EXPECT_EQ(AsInt32(CallBuiltin("outer")), 16);  // runs the restored code in the normal loop
  EXPECT_EQ(stops_.size(), 1u);
}

// A debugger attached while a normal loop runs: the loop goes on in its own kind and meets the patched code.
// In the first module the breakpoint sits on a comparison that the loader fused with its branch; the
// displaced copy must run the comparison alone (a fused copy would take the word after it, the copy's end
// marker, for its branch). Position 1 answers the wrong value that such a jump would reach. In the second it
// sits on a call whose argument staging the loader fused with it: the copy must stage alone and leave the
// call to the code after the copy (a fused copy would run the end marker as the call).
constexpr const char* kAttachModule = R"(
.function smaller ztl
.location "attach.ztl" 60
.reg %self
.reg %other
.reg %global
.temp %a
.temp %b
.const #three int32 3
.const #five int32 5
.block @entry
  .line 61
  b @compare
.block @wrong
  ret %self
.block @compare
  ldc %a, #three
  ldc %b, #five
  .line 62
  lt %a, %b
  bt @first
.block @second
  .line 63
  ret %b
.block @first
  .line 64
  ret %a

.function attach_then_call ztl
.location "attach.ztl" 70
.reg %self
.reg %other
.reg %global
.temp %t
.const #attach link "attach"
.const #smaller link "smaller"
.block @b
  static_call %t, #attach, %self
  static_call %t, #smaller, %self
  ret %t
)";

constexpr const char* kAttachCallModule = R"(
.function plus_one ztl
.params 1
.location "attach.ztl" 50
.reg %self
.reg %other
.reg %global
.reg %n "n"
.temp %t
.const #one int32 1
.block @entry
  arginit %n, 0
  ldc %t, #one
  add %n, %n, %t
  ret %n

.function attach_then_call ztl
.location "attach.ztl" 60
.reg %self
.reg %other
.reg %global
.temp %t
.temp %a
.const #attach link "attach"
.const #plus_one link "plus_one"
.const #two int32 2
.block @b
  .line 61
  static_call %t, #attach, %self
  ldc %a, #two
  .line 62
  static_call %t, #plus_one, %self, %a
  ret %t
)";

std::vector<Stop> g_attached_stops;

ztval AttachDebugger(ztval, ztval, int32_t, const ztval*) {
  Interpreter& in = GetInterpreter();
  in.debug_state = std::make_unique<InterpreterDebugState>(in);
  auto link = std::make_unique<ScriptedLink>(std::vector<std::function<void(InterpreterDebugState&)>>{});
  link->stops = &g_attached_stops;
  in.debug_state->SetInterface(std::move(link));
  EXPECT_TRUE(in.debug_state->InsertBreakpoint("attach.ztl", 62));
  return kUndefinedValue;
}

TEST(DebuggerAttachedWhileRunning, ABreakpointOnAFusedInstructionRunsItsCopyInTheNormalLoop) {
  for (const char* module : {kAttachModule, kAttachCallModule}) {
    SCOPED_TRACE(module == kAttachModule ? "comparison" : "call");
    InitScriptVM(0, false, 1);
    GetGlobalObject()->SetOwnValue(InternName("attach"),
                                   MakeObjectValue(make_native_function(AttachDebugger, 0, "attach")));
    ASSERT_TRUE(IRModuleLoader::Get().LoadBuffer(AssembleBytes(module), "attach"));
    g_attached_stops.clear();
    EXPECT_EQ(CallBuiltin("attach_then_call"), MakeInt32Value(3));
    ASSERT_EQ(g_attached_stops.size(), 1u);
    EXPECT_EQ(g_attached_stops[0].line, 62);
    GetInterpreter().debug_state.reset();
    ShutdownScriptVM(true);
  }
}

}  // namespace
}  // namespace zt
