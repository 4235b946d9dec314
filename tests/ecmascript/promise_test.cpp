// Promise and its combinators: jobs run at once, so every outcome is checked right after the call that
// settles it; long chains and nested thenables complete in order without exhausting the native stack.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "collection_test_support.h"

namespace zt {
namespace {

using testing_support::CollectionTest;

class PromiseTest : public CollectionTest {
 protected:
  static ztval P() { return GlobalValue("Promise"); }
  static ztval Resolved(ztval v) { return CallMethod(P(), "resolve", {v}); }
  static ztval Rejected(ztval v) { return CallMethod(P(), "reject", {v}); }
  static int32_t State(ztval promise) { return AsInt32(ValueAsObject(promise)->GetOwnValue(InternName("[[PromiseState]]"))); }
  static ztval Result(ztval promise) { return ValueAsObject(promise)->GetOwnValue(InternName("[[PromiseResult]]")); }
  static std::string Settled(ztval promise) {
    const int32_t state = State(promise);
    if (state == 0) return "pending";
    const ztval r = Result(promise);
    std::string text = ValueAsObject(r) && !ValueAsArray(r) ? ErrorText(r) : JS_ToString(r)->text();
    return (state == 1 ? "fulfilled:" : "rejected:") + text;
  }
  // An executor that stores its resolve and reject functions on the holder.
  static ztval Capturing(QXObjectBase* holder) {
    CScriptRef* f = CreateNativeFunctionObject(
        [](ztval, ztval function, int32_t argc, const ztval* argv) {
          QXObjectBase* h = ValueAsObject(ValueAsObject(function)->GetOwnValue(InternName("holder")));
          h->SetOwnValue(InternName("resolve"), argc > 0 ? argv[0] : kUndefinedValue);
          h->SetOwnValue(InternName("reject"), argc > 1 ? argv[1] : kUndefinedValue);
          return kUndefinedValue;
        },
        2, false, "executor");
    f->SetOwnValue(InternName("holder"), MakeObjectValue(holder));
    return MakeObjectValue(f);
  }
  static ztval Plus1(ztval, ztval, int32_t argc, const ztval* argv) {
    return MakeRealValue(JS_ToNumber(argc > 0 ? argv[0] : kUndefinedValue) + 1);
  }
  static ztval Native(NativeRoutine routine) { return MakeObjectValue(CreateNativeFunctionObject(routine, 1, false, "")); }
};

TEST_F(PromiseTest, HandlersOfSettledPromisesRunBeforeThenReturns) {
  std::vector<std::string> log;
  QXObjectBase* holder = JS_NewObject();
  const ztval p = New("Promise", {Capturing(holder)});
  Call(holder->GetOwnValue(InternName("resolve")), kUndefinedValue, {MakeInt32Value(1)});
  CallMethod(p, "then", {Recorder(&log, "then", kUndefinedValue, kUnsetValue, true)});
  log.push_back("after");
  EXPECT_EQ(Joined(log), "then:1,after");

  log.clear();
  const ztval derived = CallMethod(Rejected(Str("e")), "then",
                                   {kUndefinedValue, Recorder(&log, "h", Str("handled"), kUnsetValue, true)});
  EXPECT_EQ(Joined(log), "h:e");
  EXPECT_EQ(Settled(derived), "fulfilled:handled");

  log.clear();
  const ztval skipped = CallMethod(Rejected(Str("e")), "then", {Recorder(&log, "f")});
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(Settled(skipped), "rejected:e");

  EXPECT_EQ(Settled(CallMethod(Resolved(MakeInt32Value(5)), "then")), "fulfilled:5");
  EXPECT_EQ(Settled(CallMethod(Resolved(MakeInt32Value(6)), "then", {Native(Plus1)})), "fulfilled:7");
  // A throwing handler rejects with the thrown value itself.
  const ztval error = MakeObjectValue(JS_NewObject());
  const ztval thrown = CallMethod(Resolved(MakeInt32Value(1)), "then", {Recorder(&log, "t", kUndefinedValue, error)});
  EXPECT_EQ(State(thrown), 2);
  EXPECT_EQ(Result(thrown), error);
  // catch is then(undefined, onRejected).
  EXPECT_EQ(Settled(CallMethod(Rejected(Str("x")), "catch", {Native(Plus1)})), "fulfilled:NaN");
}

TEST_F(PromiseTest, ResolvingFunctionsSettleOnce) {
  QXObjectBase* holder = JS_NewObject();
  const ztval p = New("Promise", {Capturing(holder)});
  const ztval resolve = holder->GetOwnValue(InternName("resolve"));
  const ztval reject = holder->GetOwnValue(InternName("reject"));
  Call(resolve, kUndefinedValue, {Str("first")});
  Call(reject, kUndefinedValue, {Str("second")});
  Call(resolve, kUndefinedValue, {Str("third")});
  EXPECT_EQ(Settled(p), "fulfilled:first");

  QXObjectBase* self_holder = JS_NewObject();
  const ztval self = New("Promise", {Capturing(self_holder)});
  Call(self_holder->GetOwnValue(InternName("resolve")), kUndefinedValue, {self});
  EXPECT_EQ(Settled(self), "rejected:TypeError: NoMessage");
}

TEST_F(PromiseTest, ThenablesAreFollowedDuringResolve) {
  // A then that calls back at once fulfils during the resolve call.
  QXObjectBase* thenable = JS_NewObject();
  thenable->SetOwnValue(InternName("then"), Native([](ztval, ztval, int32_t argc, const ztval* argv) {
                          const ztval three = MakeInt32Value(3);
                          JS_Call(kUndefinedValue, argv[0], 1, &three);
                          return kUndefinedValue;
                        }));
  EXPECT_EQ(Settled(Resolved(MakeObjectValue(thenable))), "fulfilled:3");

  // A throwing then getter rejects with what it throws.
  std::vector<std::string> log;
  QXObjectBase* hostile = JS_NewObject();
  QXObjectBase* descriptor = JS_NewObject();
  descriptor->SetOwnValue(InternName("get"), Recorder(&log, "getter", kUndefinedValue, Str("from getter")));
  Call(Prop(GlobalValue("Object"), "defineProperty"), GlobalValue("Object"),
       {MakeObjectValue(hostile), Str("then"), MakeObjectValue(descriptor)});
  EXPECT_EQ(Settled(Resolved(MakeObjectValue(hostile))), "rejected:from getter");

  // A promise whose constructor is Promise is answered as it is.
  const ztval p = Resolved(MakeInt32Value(1));
  EXPECT_EQ(Resolved(p), p);
}

TEST_F(PromiseTest, FinallyPassesThroughOrOverrides) {
  std::vector<std::string> log;
  EXPECT_EQ(Settled(CallMethod(Resolved(MakeInt32Value(5)), "finally", {Recorder(&log, "f", Str("ignored"))})),
            "fulfilled:5");
  EXPECT_EQ(Settled(CallMethod(Rejected(Str("e")), "finally", {Recorder(&log, "f")})), "rejected:e");
  EXPECT_EQ(Joined(log), "f,f");
  EXPECT_EQ(Settled(CallMethod(Rejected(Str("e")), "finally", {Recorder(&log, "g", kUndefinedValue, Str("x"))})),
            "rejected:x");
  EXPECT_EQ(Settled(CallMethod(Resolved(MakeInt32Value(5)), "finally", {MakeInt32Value(3)})), "fulfilled:5");
}

TEST_F(PromiseTest, MisuseThrowsOrRejectsAsListed) {
  const ztval then = Prop(MakeObjectValue(PrototypeOf("Promise")), "then");
  const ztval catch_method = Prop(MakeObjectValue(PrototypeOf("Promise")), "catch");
  const ztval plain = MakeObjectValue(JS_NewObject());
  struct Case {
    const char* name;
    std::function<void()> action;
    const char* expected;
  };
  const Case cases[] = {
      {"Promise()", [&] { Call(P(), kUndefinedValue); }, "ReferenceError: ES2020 - 25.6.3 - p4"},
      {"new Promise(5)", [&] { New("Promise", {MakeInt32Value(5)}); }, "TypeError: 25.6.3.1 - 2"},
      {"then.call({})", [&] { Call(then, plain); }, "TypeError: ES2020 - 25.6.5.4 - 2"},
      {"catch.call({})", [&] { Call(catch_method, plain); }, "TypeError: ES2020 - 25.6.5.4 - 2"},
      {"all.call(plain, [])", [&] { Call(Prop(P(), "all"), plain, {MakeObjectValue(ArrayOf({}))}); },
       "TypeError: ES2020 - 25.6.1.5 - 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorText(Caught(c.action)), c.expected) << c.name;
  EXPECT_EQ(Settled(New("Promise")), "rejected:TypeError: Invalid call target");
}

TEST_F(PromiseTest, CombinatorsSettleFromTheirElements) {
  const ztval e = Str("e");
  const auto list = [](std::initializer_list<ztval> values) { return MakeObjectValue(ArrayOf(values)); };
  const ztval all = CallMethod(P(), "all", {list({MakeInt32Value(1), Resolved(MakeInt32Value(2))})});
  EXPECT_EQ(Settled(all), "fulfilled:1,2");
  EXPECT_EQ(Settled(CallMethod(P(), "all", {list({})})), "fulfilled:");
  EXPECT_TRUE(ValueAsArray(Result(CallMethod(P(), "allSettled", {list({})}))));
  EXPECT_EQ(Settled(CallMethod(P(), "race", {list({})})), "pending");
  EXPECT_EQ(Settled(CallMethod(P(), "all", {list({Rejected(e), MakeInt32Value(1)})})), "rejected:e");
  EXPECT_EQ(Settled(CallMethod(P(), "race", {list({Resolved(MakeInt32Value(1)), Resolved(MakeInt32Value(2))})})),
            "fulfilled:1");
  // all(5): the Number wrapper has no iterator, so the promise is rejected rather than anything thrown.
  EXPECT_EQ(Settled(CallMethod(P(), "all", {MakeInt32Value(5)})).rfind("rejected:TypeError", 0), 0u);

  const ztval settled = Result(CallMethod(P(), "allSettled", {list({Rejected(e), MakeInt32Value(3)})}));
  const ztval first = Prop(settled, "0"), second = Prop(settled, "1");
  EXPECT_EQ(KeysOf(first), "status,reason");
  EXPECT_EQ(Text(Prop(first, "status")), "rejected");
  EXPECT_EQ(Text(Prop(first, "reason")), "e");
  EXPECT_EQ(KeysOf(second), "status,value");
  EXPECT_EQ(AsInt32(Prop(second, "value")), 3);
}

// An element function called twice (a thenable that calls back twice) counts once: with another element
// still outstanding the result must stay pending.
TEST_F(PromiseTest, AnElementCalledTwiceCountsOnce) {
  QXObjectBase* promise = ValueAsObject(P());
  const ztval identity = Native([](ztval, ztval, int32_t argc, const ztval* argv) { return argc > 0 ? argv[0] : kUndefinedValue; });
  QXObjectBase* twice = JS_NewObject();
  twice->SetOwnValue(InternName("then"), Native([](ztval, ztval, int32_t, const ztval* argv) {
                       const ztval one = MakeInt32Value(1);
                       JS_Call(kUndefinedValue, argv[0], 1, &one);
                       JS_Call(kUndefinedValue, argv[0], 1, &one);
                       return kUndefinedValue;
                     }));
  QXObjectBase* never = JS_NewObject();
  never->SetOwnValue(InternName("then"), Native([](ztval, ztval, int32_t, const ztval*) { return kUndefinedValue; }));
  promise->SetOwnValue(InternName("resolve"), identity);
  const ztval result = CallMethod(P(), "all", {MakeObjectValue(ArrayOf({MakeObjectValue(twice), MakeObjectValue(never)}))});
  promise->Delete(InternName("resolve"));
  EXPECT_EQ(Settled(result), "pending");
}

// A resolve of the constructor that throws rejects the result; the iterator is closed when it can be.
TEST_F(PromiseTest, AThrowingResolveRejectsAndClosesTheIterator) {
  std::vector<std::string> log;
  QXObjectBase* promise = ValueAsObject(P());
  promise->SetOwnValue(InternName("resolve"), Recorder(&log, "resolve", kUndefinedValue, Str("bad resolve")));
  const ztval result = CallMethod(P(), "race", {CountingIterable(&log, 2)});
  promise->Delete(InternName("resolve"));
  EXPECT_EQ(Settled(result), "rejected:bad resolve");
  EXPECT_EQ(Joined(log), "next,resolve,return");
}

TEST_F(PromiseTest, DeepChainsCompleteInOrder) {
  constexpr int32_t kDepth = 100000;
  QXObjectBase* holder = JS_NewObject();
  const ztval root = New("Promise", {Capturing(holder)});
  const ScopedValueRoot keep(root);
  ztval tail = root;
  const ztval step = Native(Plus1);
  for (int32_t i = 0; i < kDepth; ++i) tail = CallMethod(tail, "then", {step});
  EXPECT_EQ(Settled(tail), "pending");
  Call(holder->GetOwnValue(InternName("resolve")), kUndefinedValue, {MakeInt32Value(0)});
  EXPECT_EQ(Settled(tail), "fulfilled:100000");
}

// Each thenable's then resolves with the next thenable, 100,000 deep; the last one gives "bottom".
TEST_F(PromiseTest, DeepThenableResolutionsComplete) {
  const ztval then = Native([](ztval self, ztval, int32_t, const ztval* argv) {
    QXObjectBase* current = ValueAsObject(self);
    const int32_t depth = AsInt32(current->GetOwnValue(InternName("depth")));
    ztval next = Str("bottom");
    if (depth > 0) {
      QXObjectBase* inner = JS_NewObject();
      inner->SetOwnValue(InternName("depth"), MakeInt32Value(depth - 1));
      inner->SetOwnValue(InternName("then"), current->GetOwnValue(InternName("then")));
      next = MakeObjectValue(inner);
    }
    JS_Call(kUndefinedValue, argv[0], 1, &next);
    return kUndefinedValue;
  });
  QXObjectBase* outer = JS_NewObject();
  outer->SetOwnValue(InternName("depth"), MakeInt32Value(100000));
  outer->SetOwnValue(InternName("then"), then);
  EXPECT_EQ(Settled(Resolved(MakeObjectValue(outer))), "fulfilled:bottom");
}

}  // namespace
}  // namespace zt
