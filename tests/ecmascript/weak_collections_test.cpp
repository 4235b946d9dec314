// WeakMap, WeakSet and WeakRef: their answers and errors, and what the collector does to them: a target
// that dies is cleared, and a WeakMap value lives exactly as long as its key.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "collection_test_support.h"

namespace zt {
namespace {

using testing_support::CollectionTest;

class WeakCollectionsTest : public CollectionTest {
 protected:
  static void CollectAll() { GCHeap::current()->CollectFull(); }
  static ztval Object() { return MakeObjectValue(JS_NewObject()); }
};

TEST_F(WeakCollectionsTest, EntriesAnswerByKeyIdentity) {
  const ztval wm = New("WeakMap");
  const ztval k = Object();
  CallMethod(wm, "set", {k, MakeInt32Value(1)});
  EXPECT_EQ(CallMethod(wm, "set", {k, MakeInt32Value(2)}), wm);
  EXPECT_EQ(AsInt32(CallMethod(wm, "get", {k})), 2);
  EXPECT_EQ(CallMethod(wm, "get", {Object()}), kUndefinedValue);
  EXPECT_TRUE(AsBool(CallMethod(wm, "delete", {k})));
  EXPECT_FALSE(AsBool(CallMethod(wm, "has", {k})));
  EXPECT_FALSE(AsBool(CallMethod(wm, "delete", {k})));
  EXPECT_EQ(CallMethod(wm, "get", {MakeInt32Value(1)}), kUndefinedValue);

  const ztval ws = New("WeakSet");
  EXPECT_EQ(CallMethod(ws, "add", {k}), ws);
  CallMethod(ws, "add", {k});
  EXPECT_TRUE(AsBool(CallMethod(ws, "has", {k})));
  EXPECT_TRUE(AsBool(CallMethod(ws, "delete", {k})));
  EXPECT_FALSE(AsBool(CallMethod(ws, "has", {k})));
  EXPECT_FALSE(AsBool(CallMethod(ws, "has", {Str("x")})));

  const ztval ref = New("WeakRef", {k});
  EXPECT_EQ(CallMethod(ref, "deref"), k);

  // Constructors take entries from iterables.
  const ztval pair = MakeObjectValue(ArrayOf({k, Str("v")}));
  EXPECT_EQ(Text(CallMethod(New("WeakMap", {MakeObjectValue(ArrayOf({pair}))}), "get", {k})), "v");
  EXPECT_TRUE(AsBool(CallMethod(New("WeakSet", {MakeObjectValue(ArrayOf({k}))}), "has", {k})));
}

TEST_F(WeakCollectionsTest, MisuseThrowsTheListedErrors) {
  const ztval one = MakeInt32Value(1);
  const ztval deref = Prop(MakeObjectValue(PrototypeOf("WeakRef")), "deref");
  const ztval weak_get = Prop(MakeObjectValue(PrototypeOf("WeakMap")), "get");
  struct Case {
    const char* name;
    std::function<void()> action;
    const char* expected;
  };
  const Case cases[] = {
      {"wm.set(1, 2)", [&] { CallMethod(New("WeakMap"), "set", {one, MakeInt32Value(2)}); },
       "TypeError: ES2020 - 23.3.3.5 - 4"},
      {"ws.add(1)", [&] { CallMethod(New("WeakSet"), "add", {one}); }, "TypeError: ES2020 - 23.4.3.1 - 3"},
      {"new WeakRef()", [&] { New("WeakRef"); }, "TypeError: Wrong number of arguments for WeakRef constructor"},
      {"new WeakRef(a, b)", [&] { New("WeakRef", {Object(), Object()}); },
       "TypeError: Wrong number of arguments for WeakRef constructor"},
      {"new WeakRef(1)", [&] { New("WeakRef", {one}); }, "TypeError: Target for WeakRef cannot be udnefined"},
      {"deref on a plain object", [&] { Call(deref, Object()); }, "TypeError: ES2020 9.1.15 - 2"},
      {"WeakMap get on a Map", [&] { Call(weak_get, New("Map"), {Object()}); }, "TypeError: ES2020 9.1.15 - 2"},
      {"WeakMap()", [&] { Call(GlobalValue("WeakMap"), kUndefinedValue); }, "ReferenceError: ES2020 - 23.3.1 - p4"},
      {"WeakSet(1)", [&] { Call(GlobalValue("WeakSet"), kUndefinedValue, {one}); },
       "ReferenceError: ES2020 - 23.4.1 - p4"},
      {"WeakRef(o)", [&] { Call(GlobalValue("WeakRef"), kUndefinedValue, {Object()}); },
       "ReferenceError: ES2020 - 26.1.1 - p4"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorText(Caught(c.action)), c.expected) << c.name;
}

TEST_F(WeakCollectionsTest, DerefGivesUndefinedOnceTheTargetWasCollected) {
  const ztval ref = New("WeakRef", {Object()});
  const ScopedValueRoot keep_ref(ref);
  const ztval held = Object();
  const ztval held_ref = New("WeakRef", {held});
  const ScopedValueRoot keep_held(held), keep_held_ref(held_ref);
  CollectAll();
  EXPECT_EQ(CallMethod(ref, "deref"), kUndefinedValue);
  EXPECT_EQ(CallMethod(held_ref, "deref"), held);
}

// Values held only by their entry: each lives while its key does (across collections, and along a chain
// of entries whose values are keys of others), and dies with it, even when it refers back to its key.
TEST_F(WeakCollectionsTest, AValueLivesExactlyAsLongAsItsKey) {
  const ztval wm = New("WeakMap");
  const ScopedValueRoot keep_map(wm);
  ztval key = Object();
  AddValueRoot(key);
  // key -> a -> b -> c, each value the next entry's key, set in reverse so one pass cannot see them all.
  const ztval a = Object(), b = Object(), c = Object();
  CallMethod(wm, "set", {b, c});
  CallMethod(wm, "set", {a, b});
  CallMethod(wm, "set", {key, a});
  ValueAsObject(c)->SetOwnValue(InternName("back"), key);
  const ztval watch_a = New("WeakRef", {a}), watch_c = New("WeakRef", {c});
  const ScopedValueRoot keep_a(watch_a), keep_c(watch_c);
  for (int i = 0; i < 10; ++i) CollectAll();
  EXPECT_EQ(CallMethod(wm, "get", {key}), CallMethod(watch_a, "deref"));
  EXPECT_NE(CallMethod(watch_c, "deref"), kUndefinedValue);
  const ztval from_chain = CallMethod(wm, "get", {CallMethod(wm, "get", {CallMethod(wm, "get", {key})})});
  EXPECT_EQ(from_chain, CallMethod(watch_c, "deref"));

  RemoveValueRoot(key);
  key = kUndefinedValue;
  CollectAll();
  EXPECT_EQ(CallMethod(watch_a, "deref"), kUndefinedValue);
  EXPECT_EQ(CallMethod(watch_c, "deref"), kUndefinedValue);
}

}  // namespace
}  // namespace zt
