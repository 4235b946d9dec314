// Proxy and Reflect: traps and forwarding, the invariant checks with their texts, revocation, calls and
// construction through proxies, and the Reflect functions over plain objects and proxies.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "reflection_test_support.h"

namespace zt {
namespace {

using testing_support::ReflectionTest;

// Drives proxies and the Reflect functions through the engine's native interface, with C++ lambdas
// standing in for script handlers. A case builds a target and a handler, wraps them with the
// constructor, then reads, writes, calls or constructs through the result. What a trap saw goes
// into vectors captured by reference, so these are declared before the functions that fill them.
// Expected failures sit in tables of deferred actions; a loop runs them under Caught, which turns
// the thrown script value into one whose text can be compared. SetUp gives each test its own VM,
// so objects may be changed freely.
class ProxyTest : public ReflectionTest {
 protected:
  // Construction can itself throw when the target or the handler is refused, so error cases call
  // this inside the action and not before the table.
  static ztval Proxy(ztval target, ztval handler) { return New("Proxy", {target, handler}); }
  // A non-extensible {a: 1, b: 2}.
  static ztval SealedAB() {
    const ztval o = Obj({{"a", I(1)}, {"b", I(2)}});
    // Extensions are closed only once both members exist, as a non-extensible object takes no new
    // keys. The members stay configurable: that is why leaving b out of ownKeys is expected to
    // fail at 21.a and not at 19.a, the step for a fixed key.
    ValueAsObject(o)->PreventExtensions();
    return o;
  }
  static ztval Get(ztval o, const char* key) { return ValueAsObject(o)->Get(InternName(key)); }
  // Joining gives one string that fixes the order and the number of the elements at once.
  static std::string Joined(ztval array) { return Text(CallMethod(array, "join", {Str(",")})); }
};

// One row of a failure table. The action runs only when the loop reaches it, and it usually
// captures locals by reference, so a table must stay in the scope of what it uses. What expected
// holds depends on the loop: a whole error text, or just an argument name.
struct ErrorCase {
  const char* name;
  std::function<void()> action;
  const char* expected;
};

TEST_F(ProxyTest, TrapsAnswerAndMissingTrapsForwardToTheTarget) {
  const ztval target = Obj({{"a", I(1)}, {"b", I(5)}});
  std::vector<std::string> seen;
  const ztval get = Fn([&](ztval self, std::span<const ztval> args) {
    // A get trap is given the target, the key and the receiver, so args[1] is the key being read.
    seen.push_back(Text(args[1]));
    EXPECT_EQ(args[0], target);
    return I(2);
  });
  const ztval handler = Obj({{"get", get}});
  const ztval p = Proxy(target, handler);
  EXPECT_EQ(AsInt32(Get(p, "a")), 2);
  // The target has no zz, yet the trap's answer stands: a missing property on an extensible target
  // puts no limit on what get may return.
  EXPECT_EQ(AsInt32(Get(p, "zz")), 2);
  // This has to come before the stringify call below, which also reads through p and would add its
  // own keys to the list.
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "zz"}));

  // No traps: every internal method reaches the target.
  const ztval plain = Proxy(target, Obj());
  EXPECT_EQ(AsInt32(Get(plain, "b")), 5);
  ValueAsObject(plain)->Set(InternName("c"), I(7));
  // Reading c from the target, not from the proxy, proves that the write landed there.
  EXPECT_EQ(AsInt32(Get(target, "c")), 7);
  EXPECT_TRUE(ValueAsObject(plain)->HasProperty(InternName("a")));
  EXPECT_TRUE(AsBool(ValueAsObject(plain)->Delete(InternName("a"))));
  EXPECT_FALSE(ValueAsObject(target)->HasOwnKey(InternName("a")));
  // Keys come in insertion order: a and b were there first, a was deleted, and c was added last,
  // which leaves "b,c".
  EXPECT_EQ(Joined(Static("Reflect", "ownKeys", {plain})), "b,c");
  EXPECT_EQ(Json(plain), R"({"b":5,"c":7})");
  // The handler has no ownKeys trap, so the key list comes from the target while each value comes
  // from get. The trap also answers 2 when asked for toJSON, which is not callable and so is
  // ignored.
  EXPECT_EQ(Text(Static("JSON", "stringify", {p})), R"({"b":2,"c":2})") << "members are read through the trap";
}

TEST_F(ProxyTest, TrapsReceiveTheirArguments) {
  std::vector<std::string> log;
  const ztval target = Obj();
  const ztval receiver = Obj();
  // The returned function outlives this call, so name, result and target are captured by value;
  // only the log, which belongs to the test, is captured by reference.
  auto recorder = [&](const char* name, ztval result) {
    return Fn([&log, name, result, target](ztval, std::span<const ztval> args) {
      std::string entry = name;
      // The target at index 0 is checked by identity below, so the text starts with the next
      // argument. Objects become "[obj]" because their string form would tell nothing: a set of y
      // to 3 with a receiver logs "set y 3 [obj]".
      for (size_t i = 1; i < args.size(); ++i) {
        entry += " " + (IsObjectValue(args[i]) ? std::string("[obj]") : JS_ToString(args[i])->text());
      }
      EXPECT_EQ(args[0], target) << name;
      log.push_back(entry);
      return result;
    });
  };
  const ztval handler = Obj({{"get", recorder("get", I(1))},
                             {"set", recorder("set", MakeBoolValue(true))},
                             {"has", recorder("has", MakeBoolValue(true))},
                             {"deleteProperty", recorder("deleteProperty", MakeBoolValue(true))},
                             {"defineProperty", recorder("defineProperty", MakeBoolValue(true))},
                             {"ownKeys", recorder("ownKeys", Arr({Str("k")}))}});
  // The target is empty and extensible, so none of the recorders' fixed answers breaks an
  // invariant, not even the made-up key k or the claimed deletion of w.
  const ztval p = Proxy(target, handler);
  Static("Reflect", "get", {p, Str("x"), receiver});
  Static("Reflect", "set", {p, Str("y"), I(3), receiver});
  Static("Reflect", "has", {p, Str("z")});
  Static("Reflect", "deleteProperty", {p, Str("w")});
  Static("Reflect", "defineProperty", {p, Str("v"), Obj({{"value", I(4)}})});
  EXPECT_EQ(Joined(Static("Reflect", "ownKeys", {p})), "k");
  EXPECT_EQ(log, (std::vector<std::string>{"get x [obj]", "set y 3 [obj]", "has z", "deleteProperty w",
                                           "defineProperty v [obj]", "ownKeys"}));

  // A definition reaches the trap with the fields it gives and no others.
  ztval seen_descriptor = kUndefinedValue;
  const ztval define = Fn([&](ztval, std::span<const ztval> args) {
    seen_descriptor = args[2];
    return MakeBoolValue(true);
  });
  Static("Reflect", "defineProperty", {Proxy(target, Obj({{"defineProperty", define}})), Str("v"),
                                       Obj({{"value", I(4)}, {"enumerable", MakeBoolValue(false)}})});
  EXPECT_EQ(AsInt32(Prop(seen_descriptor, "value")), 4);
  EXPECT_FALSE(AsBool(Prop(seen_descriptor, "enumerable")));
  // Presence is tested apart from the value, because a field given as false must stay distinct
  // from one that was left out.
  EXPECT_TRUE(ValueAsObject(seen_descriptor)->HasOwnKey(InternName("enumerable")));
  EXPECT_FALSE(ValueAsObject(seen_descriptor)->HasOwnKey(InternName("writable")));
  EXPECT_FALSE(ValueAsObject(seen_descriptor)->HasOwnKey(InternName("configurable")));
}

TEST_F(ProxyTest, InvariantChecksThrowTheirStepTexts) {
  // {a: 1} with a fixed (non-configurable, non-writable) a.
  auto fixed_a = [] {
    // A new object for each call keeps one case from affecting the next.
    const ztval o = Obj();
    DefineFixed(o, "a", I(1), 0x71);
    return o;
  };
  const ztval always_false = Returns(MakeBoolValue(false));
  // Each action breaks one rule, and the expected text names the step that must notice it. A
  // change in the order of the checks can therefore fail a case even though an error is still
  // thrown.
  const ErrorCase cases[] = {
      {"get over a fixed property", [&] { Get(Proxy(fixed_a(), Obj({{"get", Returns(I(2))}})), "a"); },
       "TypeError: ES2020 - 9.5.9 - 11 - a.i"},
      {"set over a fixed property",
       [&] { ValueAsObject(Proxy(fixed_a(), Obj({{"set", Returns(MakeBoolValue(true))}})))->Set(InternName("a"), I(9)); },
       "TypeError: ES2020 - 9.5.9 - 11 - a.i"},
      {"ownKeys leaving out a key of a non-extensible target",
       [&] { Static("Reflect", "ownKeys", {Proxy(SealedAB(), Obj({{"ownKeys", Returns(Arr({Str("a")}))}}))}); },
       "TypeError: ES2020 - 9.5.11 - 21.a"},
      {"ownKeys adding a key to a non-extensible target",
       [&] {
         // The answer includes both real keys, so the check for missing keys passes and only the
         // surplus c can be at fault.
         Static("Reflect", "ownKeys",
                {Proxy(SealedAB(), Obj({{"ownKeys", Returns(Arr({Str("a"), Str("b"), Str("c")}))}}))});
       },
       "TypeError: ES2020 - 9.5.11 - 22"},
      {"ownKeys leaving out a fixed key",
       [&] { Static("Reflect", "ownKeys", {Proxy(fixed_a(), Obj({{"ownKeys", Returns(Arr({}))}}))}); },
       "TypeError: ES2020 - 9.5.11 - 19.a"},
      {"ownKeys answering no object",
       [&] { Static("Reflect", "ownKeys", {Proxy(Obj(), Obj({{"ownKeys", Returns(I(1))}}))}); },
       "TypeError: ES2020 - 7.3.19 - 2"},
      {"has hiding a key of a non-extensible target",
       [&] { Static("Reflect", "has", {Proxy(SealedAB(), Obj({{"has", always_false}})), Str("a")}); },
       "TypeError: ES2020 - 9.5.7 - 9.b.iii"},
      {"getPrototypeOf lying for a non-extensible target",
       [&] { Static("Reflect", "getPrototypeOf", {Proxy(SealedAB(), Obj({{"getPrototypeOf", Returns(Obj())}}))}); },
       "TypeError: ES2020 - 9.5.1 - 12"},
      {"getPrototypeOf answering a number",
       [&] { Static("Reflect", "getPrototypeOf", {Proxy(Obj(), Obj({{"getPrototypeOf", Returns(I(1))}}))}); },
       "TypeError: ES2020 - 9.5.1 - 8"},
      {"isExtensible disagreeing",
       [&] { Static("Reflect", "isExtensible", {Proxy(Obj(), Obj({{"isExtensible", always_false}}))}); },
       "TypeError: ES2020 - 9.5.3 - 9"},
      {"preventExtensions claiming success",
       [&] {
         // The trap claims success without touching the target, which is still extensible, so the
         // claim is false.
         Static("Reflect", "preventExtensions", {Proxy(Obj(), Obj({{"preventExtensions", Returns(MakeBoolValue(true))}}))});
       },
       "TypeError: ES2020 - 9.5.4 - 8.b"},
      {"getOwnPropertyDescriptor hiding a fixed property",
       [&] {
         Static("Reflect", "getOwnPropertyDescriptor",
                {Proxy(fixed_a(), Obj({{"getOwnPropertyDescriptor", Returns(kUndefinedValue)}})), Str("a")});
       },
       "TypeError: ES2020 - 9.5.5 - 11.b"},
      {"getOwnPropertyDescriptor inventing a fixed property",
       [&] {
         // An extensible target may report a q it does not have. It is configurable: false that
         // cannot stand, since no fixed property of the target backs it.
         Static("Reflect", "getOwnPropertyDescriptor",
                {Proxy(Obj(), Obj({{"getOwnPropertyDescriptor",
                                    Returns(Obj({{"value", I(1)}, {"configurable", MakeBoolValue(false)}}))}})),
                 Str("q")});
       },
       "TypeError: ES2020 - 9.5.5 - 17.a.i"},
      {"defineProperty on a non-extensible target",
       [&] {
         // An empty descriptor is enough here: n is a new key, and answering true claims an
         // addition that the closed target cannot take.
         Static("Reflect", "defineProperty",
                {Proxy(SealedAB(), Obj({{"defineProperty", Returns(MakeBoolValue(true))}})), Str("n"), Obj()});
       },
       "TypeError: ES2020 - 9.5.6 - 15.a"},
      {"deleteProperty of a fixed property",
       [&] {
         // Only the answer true is a breach; a trap may answer false to report that the property
         // was not deleted.
         Static("Reflect", "deleteProperty",
                {Proxy(fixed_a(), Obj({{"deleteProperty", Returns(MakeBoolValue(true))}})), Str("a")});
       },
       "TypeError: ES2020 - 9.5.10 - 12"},
      {"a trap that is not callable",
       [&] { Get(Proxy(Obj(), Obj({{"get", I(1)}})), "a"); },
       "TypeError: ES2020 - 7.3.10 - Function not a callable value"},
  };
  // The case name goes into the failure message because the expected text is not unique: the get
  // and set rows share one.
  for (const ErrorCase& c : cases) EXPECT_EQ(ErrorText(Caught(c.action)), c.expected) << c.name;

  // The same traps are accepted where the target allows them.
  const ztval reordered = Static("Reflect", "ownKeys", {Proxy(SealedAB(), Obj({{"ownKeys", Returns(Arr({Str("b"), Str("a")}))}}))});
  // A non-extensible target fixes the set of keys but not their order, so b before a passes.
  EXPECT_EQ(Joined(reordered), "b,a");
  // Hiding a is allowed here because the target is extensible and a is configurable; the same trap
  // over SealedAB throws.
  EXPECT_FALSE(AsBool(Static("Reflect", "has", {Proxy(Obj({{"a", I(1)}}), Obj({{"has", always_false}})), Str("a")})));
  const ztval other = Obj();
  EXPECT_EQ(Static("Reflect", "getPrototypeOf", {Proxy(Obj(), Obj({{"getPrototypeOf", Returns(other)}}))}), other);
  // The trap returns 1, the very value of the fixed property, so the check passes where 2 failed
  // above.
  EXPECT_EQ(AsInt32(Get(Proxy(fixed_a(), Obj({{"get", Returns(I(1))}})), "a")), 1);
}

TEST_F(ProxyTest, ConstructorAndRevocationErrors) {
  const ztval revocable = Static("Proxy", "revocable", {Obj({{"a", I(1)}}), Obj()});
  const ztval p = Prop(revocable, "proxy");
  const ztval revoke = Prop(revocable, "revoke");
  // Rooting the pair also keeps the proxy and the revoke function alive, since both are its
  // members.
  const ScopedValueRoot keep(revocable);
  // Read before revoking, so that the later failures can be put down to the revocation alone.
  EXPECT_EQ(AsInt32(Get(p, "a")), 1);
  EXPECT_EQ(Call(revoke, kUndefinedValue), kUndefinedValue);
  EXPECT_EQ(Call(revoke, kUndefinedValue), kUndefinedValue) << "a second revoke does nothing";
  // The proxy p is already revoked when these run. It is also passed once as target and once as
  // handler, as the two positions are checked at different steps.
  const ErrorCase cases[] = {
      {"read after revoke", [&] { Get(p, "a"); }, "TypeError: ES2020 - 9.5.10 - 3"},
      {"has after revoke", [&] { Static("Reflect", "has", {p, Str("a")}); }, "TypeError: ES2020 - 9.5.1 - 2"},
      {"keys after revoke", [&] { Static("Reflect", "ownKeys", {p}); }, "TypeError: ES2020 - 9.5.10 - 3"},
      {"new Proxy(revoked, {})", [&] { Proxy(p, Obj()); }, "TypeError: ES2020 - 9.5.14 - 2"},
      {"new Proxy({}, revoked)", [&] { Proxy(Obj(), p); }, "TypeError: ES2020 - 9.5.14 - 4"},
      {"new Proxy(1, {})", [&] { Proxy(I(1), Obj()); }, "TypeError: ES2020 - 9.5.14 - 1"},
      {"new Proxy({}, 1)", [&] { Proxy(Obj(), I(1)); }, "TypeError: ES2020 - 9.5.14 - 3"},
      {"Proxy()", [&] { Call(GlobalValue("Proxy"), kUndefinedValue); }, "ReferenceError: ES2020 - 25.6.3 - p4"},
      {"calling a proxy of a plain object", [&] { Call(Proxy(Obj(), Obj()), kUndefinedValue); },
       "TypeError: Invalid call target"},
  };
  for (const ErrorCase& c : cases) EXPECT_EQ(ErrorText(Caught(c.action)), c.expected) << c.name;

  EXPECT_EQ(AsInt32(Prop(GlobalValue("Proxy"), "length")), 2);
  EXPECT_FALSE(ValueAsObject(GlobalValue("Proxy"))->HasOwnKey(InternName("prototype")));
  // A proxy is callable only if its target is, which is also why typeof gives "object" below.
  EXPECT_FALSE(JS_IsCallable(Proxy(Obj(), Obj())));
  EXPECT_EQ(Text(Call(GlobalValue("@@typeof@@"), kUndefinedValue, {Proxy(Obj(), Obj())})), "object");
}

TEST_F(ProxyTest, CallsAndConstructionGoThroughApplyAndConstruct) {
  std::vector<ztval> seen;
  const ztval target = Fn([&](ztval self, std::span<const ztval> args) {
    seen.assign(args.begin(), args.end());
    // The arguments are copied first and self is then put in front, so a call with 4 and 5 leaves
    // {self, 4, 5}: three entries, with 5 at index 2.
    seen.insert(seen.begin(), self);
    return I(static_cast<int32_t>(args.size()));
  });
  const ztval self = Obj();
  // No trap: the target runs with the same this and arguments.
  EXPECT_EQ(AsInt32(Call(Proxy(target, Obj()), self, {I(4), I(5)})), 2);
  // The assertion ends the test here if the size is wrong, before the entries are indexed.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], self);
  EXPECT_EQ(AsInt32(seen[2]), 5);

  std::vector<ztval> trap_args;
  const ztval apply = Fn([&](ztval, std::span<const ztval> args) {
    // The span only borrows the arguments of the running call, so they are copied out for the
    // checks that follow.
    trap_args.assign(args.begin(), args.end());
    return Str("trapped");
  });
  EXPECT_EQ(Text(Call(Proxy(target, Obj({{"apply", apply}})), self, {I(7)})), "trapped");
  ASSERT_EQ(trap_args.size(), 3u);
  EXPECT_EQ(trap_args[0], target);
  EXPECT_EQ(trap_args[1], self);
  // The trap gets the call's arguments as one array in its third parameter, not spread out.
  EXPECT_EQ(Joined(trap_args[2]), "7");

  // Construction: without a trap the new target reaches the target's constructor.
  const ztval date = GlobalValue("Date");
  const ztval proxy_date = Proxy(date, Obj());
  EXPECT_TRUE(JS_IsConstructor(proxy_date));
  // With no third argument the proxy is its own new target, and its prototype is looked up through
  // to Date. That toISOString works shows that a real date came back.
  const ztval made = Static("Reflect", "construct", {proxy_date, Arr({I(0)})});
  EXPECT_EQ(Text(CallMethod(made, "toISOString")), "1970-01-01T00:00:00.000Z");
  const ztval custom = Fn([](ztval, std::span<const ztval>) { return kUndefinedValue; });
  QXObjectBase* custom_prototype = JS_NewObject();
  ValueAsObject(custom)->SetOwnValue(InternName("prototype"), MakeObjectValue(custom_prototype));
  // Reflect.construct refuses a new target that is not a constructor, so the native function needs
  // a construct hook before it can serve as one.
  ValueAsFunction(custom)->set_construct_hook(JS_FunctionConstruct);
  const ztval other = Static("Reflect", "construct", {proxy_date, Arr({I(0)}), custom});
  EXPECT_EQ(ValueAsObject(other)->GetPrototype(), custom_prototype) << "the new target chose the prototype";

  std::vector<ztval> construct_args;
  const ztval construct = Fn([&](ztval, std::span<const ztval> args) {
    construct_args.assign(args.begin(), args.end());
    return I(42);
  });
  const ztval trapped = Proxy(date, Obj({{"construct", construct}}));
  // No new target is passed, so the proxy itself takes that role and reaches the trap as its third
  // argument, after the target and the argument list.
  EXPECT_EQ(AsInt32(JS_Construct(ValueAsObject(trapped), nullptr, 0, nullptr)), 42);
  ASSERT_EQ(construct_args.size(), 3u);
  EXPECT_EQ(construct_args[0], date);
  EXPECT_EQ(construct_args[2], trapped);
}

TEST_F(ProxyTest, HostileProxiesEndInCatchableErrors) {
  // A trap that revokes its own proxy, then lets the read go on: the routine keeps its target.
  const ztval revocable = Static("Proxy", "revocable", {Obj({{"a", I(1)}}), Obj()});
  const ScopedValueRoot keep(revocable);
  const ztval revoke = Prop(revocable, "revoke");
  ValueAsObject(Prop(revocable, "proxy"))->GetOwnValue(ProxyHandlerKey());
  // The trap needs revoke, which exists only once the proxy does. The handler is therefore fetched
  // back from the proxy and given its get afterwards; this works because traps are looked up at
  // each operation.
  const ztval handler = ValueAsObject(Prop(revocable, "proxy"))->GetOwnValue(ProxyHandlerKey());
  ValueAsObject(handler)->SetOwnValue(InternName("get"), Fn([&](ztval, std::span<const ztval> args) {
    Call(revoke, kUndefinedValue);
    // Revoking cuts the proxy's link to its target, so a full collection at this point would
    // expose a read that no longer keeps the target alive.
    GCHeap::current()->CollectFull();
    return ValueAsObject(args[0])->Get(InternName("a"));
  }));
  EXPECT_EQ(AsInt32(Get(Prop(revocable, "proxy"), "a")), 1);
  // The first read succeeded, but its trap revoked the proxy on the way, so the same read now
  // fails.
  EXPECT_EQ(ErrorText(Caught([&] { Get(Prop(revocable, "proxy"), "a"); })), "TypeError: ES2020 - 9.5.10 - 3");

  // 10^5 proxies over one another: a read forwards until the native stack guard stops it.
  ztval chain = Obj({{"a", I(1)}});
  const ScopedValueRoot keep_base(chain);
  std::vector<std::unique_ptr<ScopedValueRoot>> roots;
  for (int i = 0; i < 100000; ++i) {
    chain = Proxy(chain, Obj());
    // Each proxy holds the one below it, so one root protects the whole chain beneath. Rooting at
    // 0, 1000 and so on up to 99000 makes 100 roots instead of 100000.
    if (i % 1000 == 0) roots.push_back(std::make_unique<ScopedValueRoot>(chain));
  }
  // The last root in the loop was taken at 99000; this one covers the 999 proxies added after it.
  const ScopedValueRoot keep_chain(chain);
  EXPECT_EQ(ErrorText(Caught([&] { Get(chain, "a"); })), "RangeError: Maximum call stack size exceeded");
  // A second overflow by another internal method shows that the engine is still usable after the
  // first.
  EXPECT_EQ(ErrorText(Caught([&] { Static("Reflect", "ownKeys", {chain}); })),
            "RangeError: Maximum call stack size exceeded");
}

class ReflectTest : public ReflectionTest {};

TEST_F(ReflectTest, FunctionsDispatchTheInternalMethods) {
  const ztval number_prototype = MakeObjectValue(PrototypeOf("Number"));
  // A number as target is wrapped, so the lookup finds the method on Number.prototype. Undefined
  // and null are refused instead, as the misuse test shows.
  EXPECT_EQ(Static("Reflect", "get", {I(5), Str("toFixed")}), Prop(number_prototype, "toFixed"));
  EXPECT_EQ(AsInt32(Static("Reflect", "get", {Obj({{"a", I(1)}}), Str("a")})), 1);
  const ztval max = Prop(GlobalValue("Math"), "max");
  EXPECT_EQ(JS_ToNumber(Static("Reflect", "apply", {max, Obj(), Arr({I(1), I(3), I(2)})})), 3);
  EXPECT_EQ(Text(CallMethod(Static("Reflect", "ownKeys", {Obj({{"b", I(1)}, {"a", I(2)}})}), "join")), "b,a");
  const ztval frozen = Obj();
  ValueAsObject(frozen)->PreventExtensions();
  // A refused definition is reported as false and does not throw; the next line makes the same
  // call on an extensible object and gets true.
  EXPECT_FALSE(AsBool(Static("Reflect", "defineProperty", {frozen, Str("x"), Obj({{"value", I(1)}})})));
  EXPECT_TRUE(AsBool(Static("Reflect", "defineProperty", {Obj(), Str("x"), Obj({{"value", I(1)}})})));
  EXPECT_EQ(Static("Reflect", "getOwnPropertyDescriptor", {Obj(), Str("x")}), kUndefinedValue);
  const ztval described = Static("Reflect", "getOwnPropertyDescriptor", {Obj({{"x", I(3)}}), Str("x")});
  EXPECT_EQ(AsInt32(Prop(described, "value")), 3);
  EXPECT_TRUE(AsBool(Prop(described, "writable")));
  // The target has no q, so true can only come from the trap.
  EXPECT_TRUE(AsBool(Static("Reflect", "has", {New("Proxy", {Obj(), Obj({{"has", Returns(MakeBoolValue(true))}})}), Str("q")})));
  const ztval date = Static("Reflect", "construct", {GlobalValue("Date"), Arr({I(0)})});
  EXPECT_EQ(Text(CallMethod(date, "toISOString")), "1970-01-01T00:00:00.000Z");

  // A getter runs with the receiver as this; a set without a setter writes on the receiver.
  const ztval holder = Obj();
  ValueAsObject(holder)->DefineOwnValue(
      InternName("x"),
      MakeAccessorValue(Fn([](ztval self, std::span<const ztval>) { return Prop(self, "tag"); }), kUndefinedValue),
      0x73);
  const ztval receiver = Obj({{"tag", Str("r")}});
  // The holder has no tag of its own, so "r" shows that the getter ran on the receiver.
  EXPECT_EQ(Text(Static("Reflect", "get", {holder, Str("x"), receiver})), "r");
  EXPECT_TRUE(AsBool(Static("Reflect", "set", {Obj(), Str("y"), I(1), receiver})));
  EXPECT_EQ(AsInt32(Prop(receiver, "y")), 1);

  const ztval proto = Obj();
  const ztval o = Obj();
  // The prototype is set before extensions are closed, because a non-extensible object refuses a
  // new one.
  EXPECT_TRUE(AsBool(Static("Reflect", "setPrototypeOf", {o, proto})));
  EXPECT_EQ(Static("Reflect", "getPrototypeOf", {o}), proto);
  EXPECT_TRUE(AsBool(Static("Reflect", "isExtensible", {o})));
  EXPECT_TRUE(AsBool(Static("Reflect", "preventExtensions", {o})));
  EXPECT_FALSE(AsBool(Static("Reflect", "isExtensible", {o})));
  // This removes the y that the earlier set created on the receiver, so it depends on that step.
  EXPECT_TRUE(AsBool(Static("Reflect", "deleteProperty", {receiver, Str("y")})));
  EXPECT_EQ(Prop(receiver, "y"), kUndefinedValue);
}

TEST_F(ReflectTest, MisuseNamesTheArgument) {
  const ztval f = Returns(kUndefinedValue);
  // The loops below reuse the name c for their rows. The lambdas are not affected, as they
  // captured this constructor where they were written.
  const ztval c = GlobalValue("Date");
  const ErrorCase cases[] = {
      {"apply(f, undefined, [])", [&] { Static("Reflect", "apply", {f, kUndefinedValue, Arr({})}); },
       "thisArgument"},
      {"apply(f, {}, 'ab')", [&] { Static("Reflect", "apply", {f, Obj(), Str("ab")}); }, "argumentsList"},
      {"get(undefined, 'a')", [&] { Static("Reflect", "get", {kUndefinedValue, Str("a")}); }, "target"},
      {"ownKeys(null)", [&] { Static("Reflect", "ownKeys", {kNullValue}); }, "target"},
  };
  for (const ErrorCase& c : cases) {
    const std::string text = GetErrorText(Caught(c.action));
    // Only the part that names the argument is searched for, so the rest of the message may vary.
    EXPECT_NE(text.find(std::string("argument '") + c.expected + "' was invalid"), std::string::npos)
        << c.name << ": " << text;
  }
  // These rows hold whole error texts, unlike the table above, and are compared for equality.
  const ErrorCase errors[] = {
      {"apply(1, {}, [])", [&] { Static("Reflect", "apply", {I(1), Obj(), Arr({})}); },
       "TypeError: ES2020 - 26.1.1 - 1"},
      {"construct(1, [])", [&] { Static("Reflect", "construct", {I(1), Arr({})}); }, "TypeError: ES2020 - 26.1.2 - 1"},
      {"construct(C, [], {})", [&] { Static("Reflect", "construct", {c, Arr({}), Obj()}); },
       "TypeError: ES2020 - 26.1.2 - 3"},
      {"get(o, 'a', 1)", [&] { Static("Reflect", "get", {Obj(), Str("a"), I(1)}); }, "Error: expected object"},
      {"defineProperty(o, 'a', 1)", [&] { Static("Reflect", "defineProperty", {Obj(), Str("a"), I(1)}); },
       "Error: expected object"},
  };
  for (const ErrorCase& c : errors) EXPECT_EQ(ErrorText(Caught(c.action)), c.expected) << c.name;
}

}  // namespace
}  // namespace zt
