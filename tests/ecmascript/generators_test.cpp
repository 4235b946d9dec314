// Generators run by re-entry: the start routine, next/throw/return over a body written the way compiled
// bodies are (it finds its place through the yield index and talks to its state through the intrinsics),
// the intrinsics one row each with their failures, and the realm's generator and async objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/gc_heap.h"
#include "core/js_conversions.h"
#include "ecmascript/ecmascript.h"
#include "ecmascript/js_array.h"
#include "ecmascript/js_errors.h"
#include "ecmascript/js_generators.h"
#include "ecmascript/js_iterators.h"
#include "ecmascript/js_operations.h"
#include "ecmascript/js_realm.h"
#include "realm_test_support.h"
#include "script/binding.h"
#include "script/function_objects.h"
#include "script/interpreter.h"
#include "script/registry.h"

namespace zt {
namespace {

using testing_support::RealmTest;

// Finds the intrinsic as an own property of the global object and calls it with an undefined this.
// The vector's size becomes argc, so a caller can pass fewer arguments than the intrinsic
// declares, which the failure rows below rely on.
ztval Intrinsic(const char* intrinsic, std::vector<ztval> args) {
  const ztval f = GetGlobalObject()->GetOwnValue(InternName(intrinsic));
  return JS_Call(kUndefinedValue, f, static_cast<int32_t>(args.size()), args.data());
}

// Reads the object's own slot without walking the prototype chain; an absent key answers
// kUnsetValue, which is not the same as kUndefinedValue. The value must be an object, because the
// pointer is used without a check.
ztval Own(ztval object, const char* key) { return ValueAsObject(object)->GetOwnValue(InternName(key)); }
void SetOwn(ztval object, const char* key, ztval v) { ValueAsObject(object)->SetOwnValue(InternName(key), v); }

// Shared by the native bodies below, which have no fixture to write to. It lets a test tell a
// resumption that entered the body from one answered without it.
int g_body_runs = 0;

// count(limit): yields 0, 10, 20 ... below limit * 10, then returns "end". Resumption index 0 is the
// start, 1 the loop head; a value sent by next() is kept in the carrier's "sent". return() and throw()
// are honoured at the loop head.
ztval CountingBody(ztval, ztval function, int32_t argc, const ztval* argv) {
  // Counted before any branch, so the run made by the start routine counts as well as each
  // resumption.
  ++g_body_runs;
  // The carrier is the generator's own copy of the function's closure object. The native frame is
  // gone after each return, so whatever must outlive a yield ("limit", "i", "sent") is stored
  // here.
  const ztval carrier = Own(function, "@@Closure@@");
  const ztval index = Intrinsic("@@GeneratorGetYieldIndex@@", {carrier});
  if (index == MakeInt32Value(0)) {
    // The arguments of the original call are seen only in this first run; in later runs argv holds
    // what next() was given. The limit therefore has to be saved before the first yield.
    SetOwn(carrier, "limit", argc > 0 ? argv[0] : MakeInt32Value(0));
    SetOwn(carrier, "i", MakeInt32Value(0));
    // The start yields at once and moves the index to 1, so the first next() enters the loop head
    // instead of repeating this setup. The undefined yielded here is not seen by the caller, who
    // receives the generator.
    return Intrinsic("@@GeneratorYield@@", {carrier, kUndefinedValue, MakeInt32Value(1)});
  }
  if (Intrinsic("@@GeneratorIsThrowSet@@", {carrier}) == MakeBoolValue(true)) {
    // Completion is recorded before the throw because ThrowValue leaves the body. Without it a
    // later next() would enter the body again instead of answering undefined and done.
    Intrinsic("@@GeneratorComplete@@", {carrier});
    ThrowValue(Intrinsic("@@GeneratorGetThrowValue@@", {carrier}));
  }
  if (Intrinsic("@@GeneratorIsReturnSet@@", {carrier}) == MakeBoolValue(true)) {
    // Completing first is what makes the returned value come out as a finished result: return(7)
    // gives 7 with done true, not one more yielded value.
    Intrinsic("@@GeneratorComplete@@", {carrier});
    return Intrinsic("@@GeneratorGetReturnValue@@", {carrier});
  }
  // Stored only when an argument was really passed, so a later next() without one keeps the
  // earlier value.
  if (argc > 0) SetOwn(carrier, "sent", argv[0]);
  // With limit 3 the resumptions read i as 0, 1, 2 and 3: the first three yield 0, 10 and 20, and
  // the fourth fails the test below and finishes with "end".
  const int32_t i = ValueToInt32(Own(carrier, "i"));
  if (i < ValueToInt32(Own(carrier, "limit"))) {
    // The counter moves before the yield because nothing after the return runs. Every yield names
    // index 1, so each resumption comes back to the loop head.
    SetOwn(carrier, "i", MakeInt32Value(i + 1));
    return Intrinsic("@@GeneratorYield@@", {carrier, MakeInt32Value(i * 10), MakeInt32Value(1)});
  }
  Intrinsic("@@GeneratorComplete@@", {carrier});
  return MakeStringValueFromCString("end");
}

// Builds generator functions over native bodies and reads their results. It adds shortcuts to the
// parts the tests inspect: the carrier behind a generator, and an iterator result as short text.
class GeneratorTest : public RealmTest {
 protected:
  void SetUp() override {
    RealmTest::SetUp();
    // The counter is a global, so without this reset the exact run counts would depend on which
    // tests ran earlier in the process.
    g_body_runs = 0;
  }

  // A generator function over the body, set up as the function maker sets up compiled ones, with a
  // closure object holding "shared".
  static ztval GeneratorFunction(NativeRoutine body) {
    // The realm's prototypes and start routines per function kind; taking them from here ties the
    // hand-made function to the same objects the realm's own methods live on.
    const JSFunctionKindIntrinsics& kinds = GetJSFunctionKindIntrinsics();
    CScriptRef* f = CreateNativeFunctionObject(body, 1, false, "count");
    QXObjectBase* prototype = JS_NewObject();
    prototype->SetOwnValue(InternName("%func%"), MakeObjectValue(f));
    f->DefineOwnValue(InternName("prototype"), MakeObjectValue(prototype), kAttrMethod);
    f->SetPrototype(kinds.generator_function_prototype);
    // Replacing the entry is what turns a call into a generator start: the call goes to
    // generator_start, which runs the body once and answers a generator, instead of running the
    // body as a plain function.
    f->set_entry(kinds.generator_start);
    QXObjectBase* closure = JS_NewObject();
    closure->SetOwnValue(InternName("shared"), MakeInt32Value(1));
    // The standard closure name is the slot the bodies read as "@@Closure@@". What is put here is
    // the template for each generator's carrier.
    f->SetOwnValue(GetStandardNames().closure, MakeObjectValue(closure));
    return MakeObjectValue(f);
  }
  // Makes a new function for each generator, so two results of Count share neither function nor
  // closure. A test about two generators of one function has to call GeneratorFunction itself.
  static ztval Count(int32_t limit) {
    const ztval f = GeneratorFunction(CountingBody);
    return Call(f, kUndefinedValue, {MakeInt32Value(limit)});
  }
  // Looks "next" up through the prototype chain and passes exactly the arguments given. An empty
  // vector means argc 0, which the body treats differently from a passed undefined.
  static ztval Next(ztval generator, std::vector<ztval> args) {
    const ztval next = ValueAsObject(generator)->Get(InternName("next"));
    return JS_Call(generator, next, static_cast<int32_t>(args.size()), args.data());
  }
  // Two steps: the generator's own "%func%" is the function its body runs as, and that function's
  // closure slot is the carrier.
  static ztval CarrierOf(ztval generator) { return Own(Own(generator, "%func%"), "@@Closure@@"); }
  // Turns an iterator result into text, adding " done" only when done is the boolean true: value
  // 10 with done false gives "10", undefined with done true gives "undefined done".
  static std::string Result(ztval result) {
    const ztval value = Own(result, "value");
    std::string text = Is(value, ValueKind::String) ? Text(value) : ValueToText(value);
    return text + (Own(result, "done") == MakeBoolValue(true) ? " done" : "");
  }
  // Covers the non-string kinds the bodies yield. Any other kind becomes "?", so an unexpected
  // value shows up as a text mismatch.
  static std::string ValueToText(ztval v) {
    if (Is(v, ValueKind::Undefined)) return "undefined";
    if (Is(v, ValueKind::Int32) || Is(v, ValueKind::Number)) return std::to_string(ValueToInt32(v));
    return "?";
  }
};

TEST_F(GeneratorTest, CallingAGeneratorFunctionRunsTheStartAndAnswersAGenerator) {
  const ztval g = Count(3);
  // The body has already run once, up to its opening yield, before any next().
  EXPECT_EQ(g_body_runs, 1);
  QXObjectBase* generator = ValueAsObject(g);
  // Asserted rather than expected, since the lines below dereference the pointer.
  ASSERT_NE(generator, nullptr);
  QXObjectBase* generator_prototype = ValueAsObject(GlobalValue("%GeneratorPrototype%"));
  // Follows the chain link by link: generator, %GeneratorPrototype%, iterator prototype, object
  // prototype. The iterator lookup further down depends on it.
  EXPECT_EQ(generator->GetPrototype(), generator_prototype);
  EXPECT_EQ(generator_prototype->GetPrototype(), GetVMRealm().iterator_prototype);
  EXPECT_EQ(GetVMRealm().iterator_prototype->GetPrototype(), GetVMRealm().object_prototype);
  const ztval to_string = ValueAsObject(Prop(GlobalValue("Object"), "prototype"))->Get(InternName("toString"));
  EXPECT_EQ(Text(Call(to_string, g)), "[object Generator]");
  // An iterator is its own iterable.
  EXPECT_EQ(Call(generator->Get(GetWellKnownSymbols().iterator), g), g);
  // The state starts in its fixed order with its initial values.
  const ztval state = Own(g, "%generatorState%");
  // Reached through the carrier, the state must be the very object the generator holds, not an
  // equal copy. Otherwise flags set by return() or throw() would not reach the body.
  EXPECT_EQ(Intrinsic("@@GeneratorGetState@@", {CarrierOf(g)}), state);
  std::vector<std::string> keys;
  for (KeyId key : ValueAsObject(state)->GetShapeKeys()) keys.push_back(GetNameText(key));
  // The complete key list is compared in shape order, so adding, removing or reordering a state
  // slot fails here.
  EXPECT_EQ(keys, (std::vector<std::string>{"%generatorIndex%", "%completed%", "%activeIterator%", "%returnSet%",
                                            "%returnValue%", "%throwSet%", "%throwValue%"}));
  // A plain call with an undefined this leaves the context undefined. A generator made by
  // constructing %GeneratorFunction% records that constructor instead, as the realm test below
  // checks.
  EXPECT_EQ(Own(g, "%generatorContext%"), kUndefinedValue);
}

TEST_F(GeneratorTest, NextResumesWhereTheBodyLeftOff) {
  const ztval g = Count(3);
  const struct {
    std::vector<ztval> args;
    const char* expected;
  } steps[] = {
      {{}, "0"}, {{Str("x")}, "10"}, {{}, "20"}, {{}, "end done"}, {{}, "undefined done"}, {{}, "undefined done"},
  };
  // All rows drive the same generator, so their order is part of the test. The fourth row
  // completes it, and the last two show that a finished generator keeps answering undefined with
  // done true.
  for (const auto& step : steps) {
    SCOPED_TRACE(step.expected);
    EXPECT_EQ(Result(Next(g, step.args)), step.expected);
  }
  // The "x" sent in the second step is still there, because the later calls passed no argument and
  // the body then leaves "sent" alone.
  EXPECT_EQ(Text(Own(CarrierOf(g), "sent")), "x");
  EXPECT_EQ(g_body_runs, 5);  // the start and four resumptions; a completed generator does not run
}

TEST_F(GeneratorTest, ReturnAndThrowSetTheirFlagsAndResume) {
  const ztval g = Count(5);
  CallMethod(g, "next");
  EXPECT_EQ(Result(CallMethod(g, "return", {MakeInt32Value(7)})), "7 done");
  // The flag stays set after the body has honoured it. Neither the body nor completion resets it.
  EXPECT_EQ(Own(Own(g, "%generatorState%"), "%returnSet%"), MakeBoolValue(true));
  // From here g is complete. A further return() hands back its own argument, 6 and not the earlier
  // 7, and next() answers undefined, both without entering the body; the unchanged counter proves
  // it.
  const int runs = g_body_runs;
  EXPECT_EQ(Result(CallMethod(g, "return", {MakeInt32Value(6)})), "6 done");
  EXPECT_EQ(Result(CallMethod(g, "next")), "undefined done");
  EXPECT_EQ(g_body_runs, runs);

  // A second generator is needed because g has completed and would no longer enter its body.
  const ztval t = Count(5);
  CallMethod(t, "next");
  // The thrown value makes a round trip: throw() stores it in the state and resumes, the body
  // reads it back through the intrinsic and throws it, and it reaches the caller as the same
  // string.
  const ztval thrown = Caught([&] { CallMethod(t, "throw", {Str("boom")}); });
  EXPECT_EQ(Text(thrown), "boom");
  EXPECT_EQ(Result(CallMethod(t, "next")), "undefined done");
}

TEST_F(GeneratorTest, TheMethodsRefuseWhatIsNotAGenerator) {
  // Three ways to be wrong: no value at all, a primitive, and a real object that lacks generator
  // state.
  const ztval not_generators[] = {kUndefinedValue, MakeInt32Value(5), MakeObjectValue(JS_NewObject())};
  // Both prototypes give the same direct TypeError. The async methods also throw it to the caller
  // here, not through a rejected promise.
  for (const char* prototype : {"%GeneratorPrototype%", "%AsyncGeneratorPrototype%"}) {
    for (const char* method : {"next", "return", "throw"}) {
      const ztval f = Prop(GlobalValue(prototype), method);
      EXPECT_EQ(Prop(f, "length"), MakeInt32Value(1)) << method;
      for (const ztval self : not_generators) {
        SCOPED_TRACE(std::string(prototype) + "." + method);
        EXPECT_EQ(ErrorText(Caught([&] { Call(f, self); })), "TypeError: ES2020 - Generators");
      }
    }
  }
}

TEST_F(GeneratorTest, EachGeneratorHasItsOwnClosureCopy) {
  const ztval f = GeneratorFunction(CountingBody);
  const ztval a = Call(f, kUndefinedValue, {MakeInt32Value(3)});
  const ztval b = Call(f, kUndefinedValue, {MakeInt32Value(3)});
  // Moving a on to 10 before b is first resumed would show up in b if both shared "i": b would
  // then answer 20 instead of 0.
  CallMethod(a, "next");
  CallMethod(a, "next");
  EXPECT_EQ(Result(CallMethod(b, "next")), "0");
  EXPECT_NE(CarrierOf(a), CarrierOf(b));
  // The copies start from the function's closure; the closure itself is left alone.
  EXPECT_EQ(Own(CarrierOf(a), "shared"), MakeInt32Value(1));
  // The back link from the carrier lets the intrinsics get from the closure a body knows to the
  // generator and its state.
  EXPECT_EQ(Own(CarrierOf(a), "%generator%"), a);
  // "i" was written by each generator's start, yet the function's own closure has no such key, so
  // the writes went to the copies.
  EXPECT_EQ(Own(Own(f, "@@Closure@@"), "i"), kUnsetValue);
}

// Past its start, resumes its own generator from inside its body.
ztval SelfResumingBody(ztval, ztval function, int32_t, const ztval*) {
  // Neither the return nor the throw flag is looked at, so all three resuming methods take the
  // same path to the nested call below.
  ++g_body_runs;
  const ztval carrier = Own(function, "@@Closure@@");
  if (Intrinsic("@@GeneratorGetYieldIndex@@", {carrier}) == MakeInt32Value(0)) {
    // The start must park at index 1 before the body can resume itself; by the time of a later run
    // the carrier's "%generator%" link exists.
    return Intrinsic("@@GeneratorYield@@", {carrier, kUndefinedValue, MakeInt32Value(1)});
  }
  const ztval generator = Own(carrier, "%generator%");
  return JS_Call(generator, ValueAsObject(generator)->Get(InternName("next")), 0, nullptr);
}

// Re-entering a running body would recurse without end; the inner call is refused instead, and the
// generator is not left marked running.
TEST_F(GeneratorTest, ARunningGeneratorCannotBeResumed) {
  const ztval g = Call(GeneratorFunction(SelfResumingBody), kUndefinedValue);
  for (const char* method : {"next", "return", "throw"}) {
    SCOPED_TRACE(method);
    // The error is raised by the nested next() and passes through the body and the outer method to
    // the caller. It does not complete the generator, so the next method in the loop enters the
    // body again.
    EXPECT_EQ(ErrorText(Caught([&] { CallMethod(g, method); })), "TypeError: Generator is already running");
    // Checked after each method, since the running mark has to be removed even when the body
    // leaves by an exception.
    EXPECT_TRUE(GetVMState().running_generators.empty());
  }
  // One start plus one run for each of the three outer calls. The nested calls add nothing,
  // because they are refused before the body is entered.
  EXPECT_EQ(g_body_runs, 4);
}

// Works on a generator parked just after its start, with index 1 and no flags set, and calls the
// intrinsics on its carrier from outside. No body runs in between to disturb the state.
class IntrinsicTest : public GeneratorTest {
 protected:
  void SetUp() override {
    GeneratorTest::SetUp();
    generator_ = Count(3);
    carrier_ = CarrierOf(generator_);
  }
  // Fetches the state anew on each call, so a check sees what the last intrinsic wrote.
  ztval State(const char* slot) { return Own(Own(generator_, "%generatorState%"), slot); }
  ztval generator_ = kUndefinedValue;
  ztval carrier_ = kUndefinedValue;
};

TEST_F(IntrinsicTest, LengthsAndRows) {
  const struct {
    const char* name;
    int32_t length;
  } lengths[] = {{"@@GeneratorGetState@@", 1},         {"@@GeneratorYield@@", 3},
                 {"@@GeneratorComplete@@", 1},         {"@@GeneratorGetYieldIndex@@", 1},
                 {"@@GeneratorYieldStar@@", 2},        {"@@GeneratorYieldStarActive@@", 1},
                 {"@@GeneratorYieldStarActivate@@", 2}, {"@@GeneratorIsReturnSet@@", 2},
                 {"@@GeneratorGetReturnValue@@", 2},   {"@@GeneratorIsThrowSet@@", 2},
                 {"@@GeneratorGetThrowValue@@", 2}};
  // Checks the declared lengths only. The flag and value readers declare 2 but are called with
  // just the carrier in the rows below.
  for (const auto& row : lengths) EXPECT_EQ(Prop(GlobalValue(row.name), "length"), MakeInt32Value(row.length)) << row.name;

  const ztval iterator = MakeObjectValue(JS_NewObject());
  const ztval v = Str("v");
  const struct {
    const char* name;
    std::vector<ztval> args;  // after the carrier
    ztval result;
    const char* slot;  // the state slot the call sets, or null
    ztval slot_value;
  } rows[] = {
      {"@@GeneratorGetYieldIndex@@", {}, MakeInt32Value(1), nullptr, {}},
      {"@@GeneratorYield@@", {v, MakeInt32Value(4)}, v, "%generatorIndex%", MakeInt32Value(4)},
      {"@@GeneratorGetYieldIndex@@", {}, MakeInt32Value(4), nullptr, {}},
      {"@@GeneratorYield@@", {}, kUndefinedValue, "%generatorIndex%", kUndefinedValue},
      {"@@GeneratorYieldStarActive@@", {}, MakeBoolValue(false), nullptr, {}},
      {"@@GeneratorYieldStarActivate@@", {iterator}, kUndefinedValue, "%activeIterator%", iterator},
      {"@@GeneratorYieldStarActive@@", {}, MakeBoolValue(true), nullptr, {}},
      {"@@GeneratorIsReturnSet@@", {}, MakeBoolValue(false), nullptr, {}},
      {"@@GeneratorGetReturnValue@@", {}, kUndefinedValue, nullptr, {}},
      {"@@GeneratorIsThrowSet@@", {}, MakeBoolValue(false), nullptr, {}},
      {"@@GeneratorGetThrowValue@@", {}, kUndefinedValue, nullptr, {}},
      {"@@GeneratorComplete@@", {}, kUndefinedValue, "%completed%", MakeBoolValue(true)},
  };
  // The rows share one generator and depend on their order: the index reads 1 from the start, a
  // yield sets it to 4, and the next read sees 4. The yield without arguments then stores
  // undefined as the index.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<ztval> args{carrier_};
    args.insert(args.end(), row.args.begin(), row.args.end());
    EXPECT_EQ(Intrinsic(row.name, args), row.result);
    // Rows with a null slot check the answer alone.
    if (row.slot) {
      EXPECT_EQ(State(row.slot), row.slot_value);
    }
  }
  // Neither read clears a flag that return() or throw() set.
  SetOwn(Own(generator_, "%generatorState%"), "%throwSet%", MakeBoolValue(true));
  // The answers are dropped on purpose: the flag was written straight into the state, and only
  // whether it outlasts both reads matters.
  Intrinsic("@@GeneratorIsThrowSet@@", {carrier_});
  Intrinsic("@@GeneratorGetThrowValue@@", {carrier_});
  EXPECT_EQ(State("%throwSet%"), MakeBoolValue(true));
}

TEST_F(IntrinsicTest, ACarrierWithoutAGeneratorIsRefused) {
  const ztval carriers[] = {MakeObjectValue(JS_NewObject()), MakeInt32Value(3), kUndefinedValue};
  QXObjectBase* no_state = JS_NewObject();
  // One level deeper than the carriers above: the back link exists, but the object it names has no
  // "%generatorState%".
  no_state->SetOwnValue(InternName("%generator%"), MakeObjectValue(JS_NewObject()));
  for (const char* name : {"@@GeneratorGetState@@", "@@GeneratorYield@@", "@@GeneratorComplete@@",
                           "@@GeneratorGetYieldIndex@@", "@@GeneratorYieldStar@@", "@@GeneratorYieldStarActive@@",
                           "@@GeneratorYieldStarActivate@@", "@@GeneratorIsReturnSet@@",
                           "@@GeneratorGetReturnValue@@", "@@GeneratorIsThrowSet@@", "@@GeneratorGetThrowValue@@"}) {
    SCOPED_TRACE(name);
    for (const ztval carrier : carriers) {
      // Only the carrier is passed, even to intrinsics that declare two or three parameters, so
      // the carrier is what gets reported and not a missing argument.
      EXPECT_EQ(ErrorText(Caught([&] { Intrinsic(name, {carrier}); })), "Error: expected object");
    }
    EXPECT_EQ(ErrorText(Caught([&] { Intrinsic(name, {MakeObjectValue(no_state)}); })), "Error: expected object");
  }
}

ztval NextAnswersDoneAsANumber(ztval, ztval, int32_t, const ztval*) {
  QXObjectBase* result = JS_NewObject();
  // The number 1 is truthy, but the delegation step asks for a real boolean and must refuse it.
  result->SetOwnValue(InternName("done"), MakeInt32Value(1));
  return MakeObjectValue(result);
}
ztval NextAnswersANumber(ztval, ztval, int32_t, const ztval*) { return MakeInt32Value(5); }
// Yields "a" then "b", then reports done with "r".
ztval NextOfTwo(ztval self, ztval, int32_t, const ztval*) {
  // The iterator keeps its place on itself. On the first call the slot is absent, read as
  // kUnsetValue and taken as step 0.
  const ztval stored = Own(self, "step");
  const int32_t step = stored == kUnsetValue ? 0 : ValueToInt32(stored);
  SetOwn(self, "step", MakeInt32Value(step + 1));
  const char* values[] = {"a", "b", "r"};
  // Steps 0 and 1 give "a" and "b" with done false; step 2 gives "r" with done true. The clamp
  // keeps any further call on "r", inside the array.
  return JS_CreateIterResultObject(MakeStringValueFromCString(values[std::min(step, 2)]), step >= 2);
}

TEST_F(IntrinsicTest, YieldStarStepsTheActiveIterator) {
  const auto inner = [](NativeRoutine next) {
    QXObjectBase* it = JS_NewObject();
    it->SetOwnValue(InternName("next"), MakeObjectValue(CreateNativeFunctionObject(next, 0, false, "next")));
    return MakeObjectValue(it);
  };
  const ztval two = inner(NextOfTwo);
  Intrinsic("@@GeneratorYieldStarActivate@@", {carrier_, two});
  const char* expected[] = {"a", "b", "r"};
  for (const char* value : expected) {
    SCOPED_TRACE(value);
    // Checked before every step, the third included: the iterator stays active until it reports
    // done.
    EXPECT_EQ(State("%activeIterator%"), two);
    // The intrinsic unwraps the iterator result and answers its bare value, for the final "r" as
    // well.
    EXPECT_EQ(Text(Intrinsic("@@GeneratorYieldStar@@", {carrier_, MakeInt32Value(9)})), value);
  }
  // The done result cleared the slot, so a body asking @@GeneratorYieldStarActive@@ now learns
  // that the delegation is over.
  EXPECT_EQ(State("%activeIterator%"), kUndefinedValue);
  EXPECT_EQ(State("%generatorIndex%"), MakeInt32Value(9));

  const struct {
    NativeRoutine next;
    const char* error;
  } refusals[] = {{NextAnswersDoneAsANumber, "Error: expected bool"}, {NextAnswersANumber, "Error: expected object"}};
  for (const auto& row : refusals) {
    SCOPED_TRACE(row.error);
    // Each row activates its own iterator, so it does not depend on what the previous refusal left
    // behind.
    Intrinsic("@@GeneratorYieldStarActivate@@", {carrier_, inner(row.next)});
    EXPECT_EQ(ErrorText(Caught([&] { Intrinsic("@@GeneratorYieldStar@@", {carrier_, MakeInt32Value(2)}); })), row.error);
  }
}

TEST_F(GeneratorTest, TheRealmsGeneratorAndAsyncObjects) {
  const ztval generator_function = GlobalValue("%GeneratorFunction%");
  const ztval generator = GlobalValue("%Generator%");
  // These four links form a two-level ring: each "prototype" link is answered by a "constructor"
  // link back. Rewiring one side alone breaks the pair.
  EXPECT_EQ(Prop(generator_function, "prototype"), generator);
  EXPECT_EQ(Prop(generator, "constructor"), generator_function);
  EXPECT_EQ(Prop(generator, "prototype"), GlobalValue("%GeneratorPrototype%"));
  EXPECT_EQ(Prop(GlobalValue("%GeneratorPrototype%"), "constructor"), generator);
  EXPECT_EQ(ValueAsObject(generator_function)->GetPrototype(), ValueAsObject(GlobalValue("Function")));
  EXPECT_EQ(Text(Prop(generator_function, "name")), "GeneratorFunction");
  EXPECT_EQ(Text(ValueAsObject(generator)->Get(GetWellKnownSymbols().to_string_tag)), "GeneratorFunction");
  const VMRealm& realm = GetVMRealm();
  EXPECT_EQ(ValueAsObject(GlobalValue("%AsyncGeneratorPrototype%"))->GetPrototype(), realm.async_iterator_prototype);
  EXPECT_EQ(realm.async_from_sync_iterator_prototype->GetPrototype(), realm.async_iterator_prototype);
  EXPECT_EQ(realm.async_iterator_prototype->GetPrototype(), realm.object_prototype);
  const ztval async_iterator = MakeObjectValue(realm.async_iterator_prototype);
  EXPECT_EQ(Call(realm.async_iterator_prototype->Get(GetWellKnownSymbols().async_iterator), async_iterator),
            async_iterator);
  EXPECT_EQ(Text(Prop(GlobalValue("%AsyncGeneratorFunction%"), "name")), "AsyncGeneratorFunction");

  // Called directly there is no body to run; constructed, the last argument is the body.
  EXPECT_EQ(ErrorText(Caught([&] { Call(generator_function, kUndefinedValue); })), "TypeError: expected function");
  const ztval body = MakeObjectValue(CreateNativeFunctionObject(CountingBody, 0, false, "body"));
  const ztval made = JS_Construct(ValueAsObject(generator_function), nullptr, 1, &body);
  EXPECT_EQ(ValueAsObject(made)->GetPrototype(), ValueAsObject(GlobalValue("%GeneratorPrototype%")));
  // The constructor is recorded as the context, where a plain call of a generator function with an
  // undefined this leaves it undefined.
  EXPECT_EQ(Own(made, "%generatorContext%"), generator_function);

  const JSFunctionKindIntrinsics& kinds = GetJSFunctionKindIntrinsics();
  const ztval async_prototype = MakeObjectValue(kinds.async_function_prototype);
  EXPECT_EQ(Text(Caught([&] { Call(async_prototype, kUndefinedValue); })), "Runtime code evaluation is not supported");
  const ztval async_function = Prop(async_prototype, "constructor");
  EXPECT_EQ(Text(Prop(async_function, "name")), "AsyncFunction");
  // Unlike the prototype, which throws when called, the constructor called without arguments
  // answers a plain object with no own keys.
  const ztval empty = Call(async_function, kUndefinedValue);
  ASSERT_TRUE(IsObjectValue(empty));
  EXPECT_TRUE(ValueAsObject(empty)->GetShapeKeys().empty());
  // AsyncFunction has no global name, so script reaches it only through the constructor link of
  // the prototype.
  EXPECT_EQ(Global()->GetOwnValue(InternName("AsyncFunction")), kUnsetValue);
}

TEST_F(GeneratorTest, AsyncGeneratorsAnswerPromisesOfTheirResults) {
  // Async generators answer promises, so the promise objects must be registered before the first
  // next().
  RegisterBuiltinFamily(kJSPromiseFamily);
  const JSFunctionKindIntrinsics& kinds = GetJSFunctionKindIntrinsics();
  const ztval f = GeneratorFunction(CountingBody);
  ValueAsObject(f)->SetPrototype(kinds.async_generator_function_prototype);
  // The prototype and the entry have to change together: the entry decides what a call creates,
  // the prototype what the function inherits. The body is the same CountingBody as in the
  // synchronous tests.
  ValueAsFunction(f)->set_entry(kinds.async_generator_start);
  const ztval g = Call(f, kUndefinedValue, {MakeInt32Value(1)});
  EXPECT_EQ(ValueAsObject(g)->GetPrototype(), ValueAsObject(GlobalValue("%AsyncGeneratorPrototype%")));
  // With limit 1 there is one yielded value, then the return value, then the answer of a completed
  // generator.
  for (const char* expected : {"0", "end done", "undefined done"}) {
    SCOPED_TRACE(expected);
    const ztval promise = CallMethod(g, "next");
    ASSERT_TRUE(JS_IsPromise(promise));
    // The promise is already fulfilled when next() returns, so no job queue has to be run. Its
    // result is the whole iterator result object, not only the value.
    EXPECT_EQ(AsInt32(Own(promise, "[[PromiseState]]")), 1);  // fulfilled
    EXPECT_EQ(Result(Own(promise, "[[PromiseResult]]")), expected);
  }
}

// Every generation collected in turn: the realm's generator objects and what they hold stay alive.
TEST_F(GeneratorTest, TheRealmsObjectsSurviveCollections) {
  for (int generation = 0; generation <= 4; ++generation) GCHeap::current()->Collect(generation, generation + 1);
  EXPECT_EQ(Text(Prop(GlobalValue("%GeneratorFunction%"), "name")), "GeneratorFunction");
  EXPECT_EQ(Text(Prop(GlobalValue("%AsyncGeneratorFunction%"), "name")), "AsyncGeneratorFunction");
  const ztval async_prototype = MakeObjectValue(GetJSFunctionKindIntrinsics().async_function_prototype);
  EXPECT_EQ(Text(Prop(Prop(async_prototype, "constructor"), "name")), "AsyncFunction");
  EXPECT_EQ(Text(ValueAsObject(async_prototype)->Get(GetWellKnownSymbols().to_string_tag)), "AsyncFunction");
  // Beyond reading names, this makes and resumes a new generator, which needs the start routine,
  // the prototypes and the intrinsics to work after the collections.
  EXPECT_EQ(Result(CallMethod(Count(1), "next")), "0");
}

// The function maker of compiled code gives generator, async-generator and async functions the realm's
// prototypes and start routines.
TEST_F(GeneratorTest, CompiledFunctionsOfEachKindGetTheirPrototypes) {
  const JSFunctionKindIntrinsics& kinds = GetJSFunctionKindIntrinsics();
  const struct {
    uint32_t flags;
    QXObjectBase* prototype;
    EntryRoutine entry;
  } rows[] = {
      {kFunctionJS | kFunctionGenerator, kinds.generator_function_prototype, GeneratorStart},
      {kFunctionJS | kFunctionGenerator | kFunctionAsync, kinds.async_generator_function_prototype,
       AsyncGeneratorStart},
      {kFunctionJS | kFunctionAsync, kinds.async_function_prototype, InvokeJSFunctionObject},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.flags);
    CScriptRef* f = CreateJSFunctionObject("g", nullptr, 0, nullptr, row.flags, 0);
    // Guards the comparison below, which would also pass if the expected and the actual prototype
    // were both null.
    ASSERT_NE(row.prototype, nullptr);
    EXPECT_EQ(f->GetPrototype(), row.prototype);
    // An async function that is not a generator gets InvokeJSFunctionObject as its entry; the
    // other two kinds get their own start routines.
    EXPECT_EQ(f->entry(), row.entry);
    // None of the three kinds receives a construct hook.
    EXPECT_EQ(f->construct_hook(), nullptr);
  }
}

}  // namespace
}  // namespace zt
