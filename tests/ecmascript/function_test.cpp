// Function objects: the compiled makers, construction, clone and bind, Function.prototype.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/accessors.h"
#include "realm_test_support.h"
#include "script/bytecode.h"
#include "script/function_objects.h"
#include "script/interpreter.h"

namespace zt {
namespace {

using testing_support::RealmTest;

// What the last call of a recording routine saw.
struct Seen {
  // Differs from undefined, which is a self that a call could really record, so a routine that
  // never ran can be told apart.
  ztval self = kUnsetValue;
  std::vector<ztval> args;
  QXObjectBase* constructor = nullptr;
  QXObjectBase* new_target = nullptr;
};
// Native routines carry no state of their own, so they report through this one variable. Each
// recording overwrites the last, so a test must read it before the next call.
Seen seen;

// The arguments are copied, because argv belongs to the caller and may be gone when the test
// looks. The undefined result lets a construction keep its new object.
ztval Record(ztval self, ztval, int32_t argc, const ztval* argv) {
  seen.self = self;
  seen.args.assign(argv, argv + argc);
  return kUndefinedValue;
}

// Has the signature of a construct hook, not of a call, and so leaves self alone. It makes no
// object, which shows that the hook's result is passed on as it is.
ztval RecordConstruct(QXObjectBase* constructor, QXObjectBase* new_target, int32_t argc, const ztval* argv) {
  seen.constructor = constructor;
  seen.new_target = new_target;
  seen.args.assign(argv, argv + argc);
  return kUndefinedValue;
}

// Gives a result that is not an object, and serves as a second routine whose address differs from
// Record.
ztval ReturnMarker(ztval, ztval, int32_t, const ztval*) { return MakeInt32Value(77); }
// Must be set by the test before it runs ReturnObject.
ztval returned_object = kUndefinedValue;
ztval ReturnObject(ztval, ztval, int32_t, const ztval*) { return returned_object; }

class FunctionTest : public RealmTest {
 protected:
  void SetUp() override {
    RealmTest::SetUp();
    // Without this reset, a value recorded by an earlier test could satisfy an expectation here.
    seen = Seen{};
  }
  void TearDown() override {
    // A test may have filled these entries with objects of its own realm, so they are emptied
    // before the base class tears down.
    GetJSFunctionKindIntrinsics() = {};
    RealmTest::TearDown();
  }

  // A compiled function whose code is replaced by a native routine, so that calls and constructions
  // can be watched without running bytecode.
  CScriptRef* Compiled(uint32_t flags, NativeRoutine body = Record, const char* name = "f", int32_t params = 2) {
    CScriptRef* f = CreateFunctionObject(name, nullptr, params, &code_, flags, 0);
    // The swap comes after creation, so the properties, prototype and construct hook chosen from
    // the flags remain and only the body differs.
    f->SetCode(CodeKind::Native, reinterpret_cast<void*>(body));
    return f;
  }
  static uint8_t Attributes(QXObjectBase* o, const char* key) { return o->GetOwnSlot(InternName(key)).attributes; }
  // Answers kUnsetValue when the object has no such key of its own, even if its prototype has one.
  static ztval Own(QXObjectBase* o, const char* key) { return o->GetOwnValue(InternName(key)); }
  // The message of a native error or error object just thrown by the action.
  template <class F>
  static std::string Failure(F&& action) {
    // Only script exceptions are caught; another type reaches the test framework. The expected
    // texts end in a newline, and an action that throws nothing gives a marker text that matches
    // none of them.
    try {
      action();
    } catch (const ZTScriptException&) {
      return GetThrownValueText();
    }
    return "<nothing thrown>";
  }
  // Goes through the script-visible bind method. The first value is the this to bind and the
  // others become leading arguments.
  static ztval Bind(ztval f, std::initializer_list<ztval> args) { return CallMethod(f, "bind", args); }

  // Functions are given the address of this object, so it lives in the fixture and not in the
  // helper that makes them. It stays empty, because the tests replace the body or never run it.
  FunctionCode code_;
};

TEST_F(FunctionTest, ScriptLanguageFunctionIsItsOwnPrototypeAndConstructor) {
  CScriptRef* f = CreateFunctionObject("f", "shown", 3, &code_, kFunctionZTL | kFunctionConstructor, 42);
  const ztval self = MakeObjectValue(f);
  EXPECT_EQ(Own(f, "prototype"), self);
  EXPECT_EQ(Own(f, "constructor"), self);
  EXPECT_EQ(Attributes(f, "prototype"), 0x76);
  EXPECT_EQ(Attributes(f, "constructor"), 0x76);
  EXPECT_EQ(Own(f, "length"), MakeInt32Value(3));
  EXPECT_EQ(Attributes(f, "length"), 0x72);
  EXPECT_EQ(Text(Own(f, "name")), "shown");  // the display name wins
  // The display name changes only the "name" property, while the function's internal name is still
  // the first argument.
  EXPECT_EQ(f->name()->text(), "f");
  EXPECT_EQ(f->module_tag(), 42);
  EXPECT_EQ(f->entry(), InvokeFunctionObject);
  EXPECT_EQ(f->construct_hook(), native_construct);
  EXPECT_EQ(f->GetPrototype(), GetVMRealm().ztl_function_prototype);

  // Without the constructor flag there is no construct hook, and without a display name the
  // property falls back to the function's name.
  CScriptRef* plain = CreateFunctionObject("g", nullptr, 0, &code_, kFunctionZTL, 0);
  EXPECT_EQ(plain->construct_hook(), nullptr);
  EXPECT_EQ(Text(Own(plain, "name")), "g");
}

TEST_F(FunctionTest, JavaScriptFunctionKinds) {
  QXObjectBase* generator_proto = JS_NewObject();
  QXObjectBase* async_proto = JS_NewObject();
  QXObjectBase* async_generator_proto = JS_NewObject();
  // Must be filled before a generator is made. The order is generator start routine, async
  // generator start routine, then the generator, async and async generator prototypes. The two
  // routines are only compared by address here, so any two distinct ones will do.
  GetJSFunctionKindIntrinsics() = {Record, ReturnMarker, generator_proto, async_proto, async_generator_proto};

  // Plain: a fresh "prototype" whose "constructor" is the function; constructed through JS_FunctionConstruct.
  CScriptRef* plain = CreateFunctionObject("f", nullptr, 1, &code_, kFunctionJS, 0);
  QXObjectBase* p = ValueAsObject(Own(plain, "prototype"));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Own(p, "constructor"), MakeObjectValue(plain));
  EXPECT_EQ(p->GetPrototype(), GetVMRealm().object_prototype);
  EXPECT_EQ(plain->construct_hook(), JS_FunctionConstruct);
  EXPECT_EQ(plain->entry(), InvokeJSFunctionObject);
  EXPECT_EQ(plain->GetPrototype(), GetVMRealm().function_prototype);

  // Arrow and async functions: neither a "prototype" nor a construct hook.
  CScriptRef* arrow = CreateFunctionObject("a", nullptr, 0, &code_, kFunctionJS | kFunctionArrow, 0);
  EXPECT_FALSE(arrow->HasOwnKey(InternName("prototype")));
  EXPECT_EQ(Own(arrow, "constructor"), kUnsetValue);
  EXPECT_FALSE(JS_IsConstructor(MakeObjectValue(arrow)));
  CScriptRef* async = CreateFunctionObject("s", nullptr, 0, &code_, kFunctionJS | kFunctionAsync, 0);
  EXPECT_FALSE(async->HasOwnKey(InternName("prototype")));
  EXPECT_EQ(async->construct_hook(), nullptr);
  // Async functions differ from arrow functions in taking their prototype from the intrinsics.
  EXPECT_EQ(async->GetPrototype(), async_proto);

  // Generators: a prototype object pointing back through "%func%", the start routine, no construct hook.
  CScriptRef* gen = CreateFunctionObject("g", nullptr, 0, &code_, kFunctionJS | kFunctionGenerator, 0);
  QXObjectBase* gp = ValueAsObject(Own(gen, "prototype"));
  ASSERT_NE(gp, nullptr);
  EXPECT_EQ(Own(gp, "%func%"), MakeObjectValue(gen));
  // The start routine takes the place of InvokeJSFunctionObject, which plain functions have as
  // their entry.
  EXPECT_EQ(gen->entry(), Record);
  EXPECT_EQ(gen->GetPrototype(), generator_proto);
  EXPECT_EQ(gen->construct_hook(), nullptr);
  CScriptRef* agen =
      CreateFunctionObject("h", nullptr, 0, &code_, kFunctionJS | kFunctionGenerator | kFunctionAsync, 0);
  // With both flags set, the second routine and the fifth entry are chosen, so the pair must be
  // told apart from either flag alone.
  EXPECT_EQ(agen->entry(), ReturnMarker);
  EXPECT_EQ(agen->GetPrototype(), async_generator_proto);
}

TEST_F(FunctionTest, GeneratorBeforeItsFamilyExistsIsAnError) {
  GetJSFunctionKindIntrinsics() = {};  // as before the generator family has run
  // Creation itself fails, without any call of the function, because there is no prototype to give
  // it yet.
  EXPECT_EQ(Failure([&] { CreateFunctionObject("g", nullptr, 0, &code_, kFunctionJS | kFunctionGenerator, 0); }),
            "Error: GeneratorFunction.prototype not initialised before function setup\n");
}

TEST_F(FunctionTest, BadFlagsAreReportedWithTheirDecodedBits) {
  // The flags are printed in decimal, so 0x24 appears as 36 and 0x17 as 23. The value 0x17 has
  // both language bits and is reported by the ZTL setup, so that language is looked at first. The
  // js_maker rows call the JS maker directly to reach its own check.
  const struct {
    uint32_t flags;
    bool js_maker;
    const char* text;
  } cases[] = {
      {0, false, "Error: No language set in function flags: 0\n"},
      {0x24, false, "Error: No language set in function flags: 36\n"},
      {0x09, false,
       "Error: Invalid flags passed to ZTL function setup: 9 (isZTL: true, isJS: false, isArrow: false, "
       "isAsync: false, isGenerator: true)\n"},
      {0x17, false,
       "Error: Invalid flags passed to ZTL function setup: 23 (isZTL: true, isJS: true, isArrow: true, "
       "isAsync: true, isGenerator: false)\n"},
      {0x01, true, "Error: Invalid flags passed to JS function setup: 1 (isZTL: true, isJS: false)\n"},
      {0x04, true, "Error: Invalid flags passed to JS function setup: 4 (isZTL: false, isJS: false)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    EXPECT_EQ(Failure([&] {
                if (c.js_maker) {
                  CreateJSFunctionObject("f", nullptr, 0, &code_, c.flags, 0);
                } else {
                  CreateFunctionObject("f", nullptr, 0, &code_, c.flags, 0);
                }
              }),
              c.text);
  }
}

TEST_F(FunctionTest, NativeConstructGivesTheStructPrototypeWhenPrototypeIsTheFunction) {
  CScriptRef* ctor = Compiled(kFunctionZTL | kFunctionConstructor);
  // The temporary vector lives until the end of the full expression, so its data stays valid
  // during the construction.
  const ztval made = JS_Construct(ctor, nullptr, 1, std::vector<ztval>{MakeInt32Value(5)}.data());
  QXObjectBase* instance = ValueAsObject(made);
  ASSERT_NE(instance, nullptr);
  // The function is its own "prototype" here, and inheriting from it would give each instance the
  // function's properties. The struct prototype is used instead.
  EXPECT_EQ(instance->GetPrototype(), GetVMRealm().struct_prototype);
  EXPECT_EQ(seen.self, made);  // the body ran with the new object as self
  ASSERT_EQ(seen.args.size(), 1u);
  EXPECT_EQ(seen.args[0], MakeInt32Value(5));

  // Another "prototype" object is used as it is; an object result replaces the new object.
  QXObjectBase* proto = JS_NewObject();
  // The property is read at each construction, so the change takes effect on a function that
  // already exists.
  ctor->SetOwnValue(InternName("prototype"), MakeObjectValue(proto));
  EXPECT_EQ(ValueAsObject(JS_Construct(ctor, nullptr, 0, nullptr))->GetPrototype(), proto);
  CScriptRef* factory = Compiled(kFunctionZTL | kFunctionConstructor, ReturnObject);
  returned_object = MakeObjectValue(JS_NewObject());
  EXPECT_EQ(JS_Construct(factory, nullptr, 0, nullptr), returned_object);
  CScriptRef* marker = Compiled(kFunctionZTL | kFunctionConstructor, ReturnMarker);
  // The body answers the number 77, which is not an object, so the newly made object is the
  // result.
  EXPECT_TRUE(Is(JS_Construct(marker, nullptr, 0, nullptr), ValueKind::Object));
}

// One-instruction script-language code: RET of a register (0 self, 1 other).
FunctionCode ReturnRegister(uint8_t reg) {
  FunctionCode code;
  code.code = {MakeWord(Op::RET, reg)};
  code.lines = {{0, 1}, {1, -1}};
  return code;
}

TEST_F(FunctionTest, CompiledScriptLanguageCodeRunsThroughTheMadeFunction) {
  // The functions keep using these code objects by address, so both must outlive the calls below.
  FunctionCode return_self = ReturnRegister(0);
  FunctionCode return_other = ReturnRegister(1);
  CScriptRef* ctor = CreateFunctionObject("C", nullptr, 0, &return_self, kFunctionZTL | kFunctionConstructor, 0);
  // The code returns self, which is the new object, so the result also shows what the body
  // received.
  const ztval instance = JS_Construct(ctor, nullptr, 0, nullptr);
  EXPECT_EQ(ValueAsObject(instance)->GetPrototype(), GetVMRealm().struct_prototype);
  const ztval o = MakeObjectValue(JS_NewObject());
  EXPECT_EQ(JS_Call(o, MakeObjectValue(ctor), 0, nullptr), o);

  // A clone with a bound self runs with it as self, and the caller's self becomes the other.
  CScriptRef* f = CreateFunctionObject("f", nullptr, 0, &return_other, kFunctionZTL, 0);
  const ztval bound_self = MakeObjectValue(JS_NewObject());
  CScriptRef* method = f->CloneWithSelf(bound_self);
  EXPECT_EQ(method->bound_self(), bound_self);
  EXPECT_EQ(JS_Call(o, MakeObjectValue(method), 0, nullptr), o);
  CScriptRef* self_method = CreateFunctionObject("g", nullptr, 0, &return_self, kFunctionZTL, 0)->CloneWithSelf(bound_self);
  EXPECT_EQ(JS_Call(o, MakeObjectValue(self_method), 0, nullptr), bound_self);
}

TEST_F(FunctionTest, FunctionConstructUsesPrototypeObjectElseObjectPrototype) {
  CScriptRef* f = Compiled(kFunctionJS);
  const ztval made = JS_Construct(f, nullptr, 0, nullptr);
  EXPECT_EQ(ValueAsObject(made)->GetPrototype(), ValueAsObject(Own(f, "prototype")));
  EXPECT_EQ(seen.self, made);
  // A "prototype" that is not an object does not stop construction; the instance simply inherits
  // from the object prototype.
  f->SetOwnValue(InternName("prototype"), MakeInt32Value(3));
  EXPECT_EQ(ValueAsObject(JS_Construct(f, nullptr, 0, nullptr))->GetPrototype(), GetVMRealm().object_prototype);

  // A function with a hook of its own is constructed through it, as the current function.
  CScriptRef* hooked = Compiled(kFunctionJS);
  hooked->set_construct_hook(RecordConstruct);
  // JS_FunctionConstruct is called directly to show that it defers to the function's own hook. A
  // null new target arrives there as the function itself, and the hook's undefined is returned
  // unchanged.
  EXPECT_EQ(JS_FunctionConstruct(hooked, nullptr, 0, nullptr), kUndefinedValue);
  EXPECT_EQ(seen.constructor, hooked);
  EXPECT_EQ(seen.new_target, hooked);
}

TEST_F(FunctionTest, CloneCopiesPropertiesAsPlainData) {
  CScriptRef* f = CreateNativeFunctionObject(Record, 2, true, "f");
  f->DefineOwnValue(InternName("extra"), MakeInt32Value(1), 0x70);
  CScriptRef* c = f->Clone();
  for (const char* key : {"length", "name", "extra"}) {
    SCOPED_TRACE(key);
    // The attributes are not carried over: length has 0x72 and extra has 0x70 on the source, yet
    // both are 0x77 on the clone.
    EXPECT_EQ(Attributes(c, key), 0x77);
    EXPECT_EQ(Own(c, key), Own(f, key));
  }
  EXPECT_EQ(Attributes(f, "length"), 0x72);
  EXPECT_EQ(c->construct_hook(), f->construct_hook());
  EXPECT_EQ(c->GetPrototype(), f->GetPrototype());
  EXPECT_EQ(c->name(), f->name());
  // Writing to the clone must not reach the source, so the values are stored separately.
  c->SetOwnValue(InternName("extra"), MakeInt32Value(2));
  EXPECT_EQ(Own(f, "extra"), MakeInt32Value(1));
}

TEST_F(FunctionTest, BindWithThisOnlyClonesWithABoundSelf) {
  CScriptRef* f = Compiled(kFunctionJS, Record, "f", 3);
  const ztval o = MakeObjectValue(JS_NewObject());
  // With nothing but a this to bind, no bound function object is needed. The missing internal key
  // below is what tells the two forms apart.
  const ztval bound = Bind(MakeObjectValue(f), {o});
  QXObjectBase* b = ValueAsObject(bound);
  EXPECT_EQ(Text(b->Get(InternName("name"))), "bound f");
  EXPECT_EQ(Attributes(b, "name"), 0x72);
  // No arguments are bound, so the target's three parameters all still count.
  EXPECT_EQ(b->Get(InternName("length")), MakeInt32Value(3));
  EXPECT_FALSE(b->HasOwnKey(InternName("prototype")));
  EXPECT_FALSE(b->HasOwnKey(InternName("[[BoundTargetFunction]]")));
  // The this passed by the caller is dropped in favour of the bound one, while the arguments go
  // through unchanged.
  Call(bound, MakeObjectValue(JS_NewObject()), {MakeInt32Value(9)});
  EXPECT_EQ(seen.self, o);
  ASSERT_EQ(seen.args.size(), 1u);

  // Binding again keeps the first this.
  const ztval rebound = Bind(bound, {MakeObjectValue(JS_NewObject())});
  Call(rebound, kUndefinedValue);
  EXPECT_EQ(seen.self, o);
  // The prefix is added again at each bind, although the second this has no effect.
  EXPECT_EQ(Text(Prop(rebound, "name")), "bound bound f");
}

TEST_F(FunctionTest, BindWithArgumentsMakesABoundFunction) {
  // The length is the target's length less the bound arguments, but not below zero: 3 with 1 bound
  // gives 2, and 0 with 2 bound gives 0, not -2.
  const struct {
    int32_t target_length;
    int32_t bound_args;
    double length;
  } lengths[] = {{3, 1, 2}, {3, 3, 0}, {0, 2, 0}, {2, 0, 2}};
  for (const auto& row : lengths) {
    SCOPED_TRACE(row.bound_args);
    CScriptRef* f = Compiled(kFunctionJS, Record, "f", row.target_length);
    // The first entry is the this to bind, so a row with no bound arguments still passes one value
    // and takes the cloning path.
    std::vector<ztval> args{kUndefinedValue};
    for (int32_t i = 0; i < row.bound_args; ++i) args.push_back(MakeInt32Value(i));
    const ztval bound =
        JS_Call(MakeObjectValue(f), Prop(MakeObjectValue(f), "bind"), static_cast<int32_t>(args.size()), args.data());
    const ztval length = Prop(bound, "length");
    // The clone keeps the integer length as it was. The computed one is compared by numeric value,
    // so the test does not depend on how that number is stored.
    if (row.bound_args == 0) {
      EXPECT_EQ(length, MakeInt32Value(row.target_length));
    } else {
      ASSERT_TRUE(IsNumberValue(length));
      EXPECT_EQ(RealOf(length), row.length);
    }
  }

  CScriptRef* f = Compiled(kFunctionJS, Record, "f", 3);
  const ztval o = MakeObjectValue(JS_NewObject());
  const ztval bound = Bind(MakeObjectValue(f), {o, MakeInt32Value(1), MakeInt32Value(2)});
  QXObjectBase* b = ValueAsObject(bound);
  EXPECT_EQ(Text(Prop(bound, "name")), "bound f");
  EXPECT_EQ(Attributes(b, "length"), 0x72);
  EXPECT_NE(b->GetOwnValue(InternName("[[BoundTargetFunction]]")), kUnsetValue);
  Call(bound, MakeObjectValue(JS_NewObject()), {MakeInt32Value(3)});
  EXPECT_EQ(seen.self, o);
  // Bound arguments come first and the call's own follow, so 1 and 2 are joined by 3 at index 2.
  ASSERT_EQ(seen.args.size(), 3u);
  EXPECT_EQ(seen.args[0], MakeInt32Value(1));
  EXPECT_EQ(seen.args[2], MakeInt32Value(3));
}

TEST_F(FunctionTest, NewOnABoundFunctionPassesTheTargetAsNewTarget) {
  CScriptRef* f = Compiled(kFunctionJS);
  // The hook is set before bind runs, so that the bound target has it.
  f->set_construct_hook(RecordConstruct);
  const ztval bound = Bind(MakeObjectValue(f), {kUndefinedValue, MakeInt32Value(1)});
  QXObjectBase* b = ValueAsObject(bound);
  // The expected constructor is read from the bound function's own slot and not assumed to be f.
  const ztval target = b->GetOwnValue(InternName("[[BoundTargetFunction]]"));
  // A null new target ends up as the target and not as the bound function. The arguments are
  // joined as in a call: the bound 1, then 2.
  JS_Construct(b, nullptr, 1, std::vector<ztval>{MakeInt32Value(2)}.data());
  EXPECT_EQ(MakeObjectValue(seen.constructor), target);
  EXPECT_EQ(MakeObjectValue(seen.new_target), target);
  ASSERT_EQ(seen.args.size(), 2u);
  EXPECT_EQ(seen.args[0], MakeInt32Value(1));
  EXPECT_EQ(seen.args[1], MakeInt32Value(2));

  QXObjectBase* other = JS_NewObject();
  // A new target given by the caller is passed on untouched.
  JS_Construct(b, other, 0, nullptr);
  EXPECT_EQ(seen.new_target, other);

  // A bound arrow function has no construct hook to reach.
  CScriptRef* arrow = Compiled(kFunctionJS | kFunctionArrow);
  // An argument is bound as well, so this is a real bound function and not a clone.
  QXObjectBase* bound_arrow = ValueAsObject(Bind(MakeObjectValue(arrow), {kUndefinedValue, MakeInt32Value(1)}));
  EXPECT_EQ(Failure([&] { JS_Construct(bound_arrow, nullptr, 0, nullptr); }), "TypeError: type error\n");
}

TEST_F(FunctionTest, BindOnSomethingThatIsNotAFunction) {
  // A plain object does not inherit bind, so the method is fetched from the function prototype and
  // called with the object as this.
  const ztval bind = Prop(MakeObjectValue(GetVMRealm().function_prototype), "bind");
  EXPECT_EQ(Failure([&] { Call(bind, MakeObjectValue(JS_NewObject())); }), "TypeError: expected function\n");
}

TEST_F(FunctionTest, ApplyAndCallSpreadTheirArguments) {
  CScriptRef* f = Compiled(kFunctionJS);
  const ztval fv = MakeObjectValue(f);
  const ztval o = MakeObjectValue(JS_NewObject());
  const ztval values[] = {MakeInt32Value(1), Str("two"), kNullValue};
  CallMethod(fv, "apply", {o, CreateArrayFromValues(values, 3)->ToValue()});
  EXPECT_EQ(seen.self, o);
  EXPECT_EQ(seen.args, std::vector<ztval>(values, values + 3));
  CallMethod(fv, "apply", {o, kNullValue});
  // The previous call left three arguments in the record, so an empty list proves that this call
  // ran with none.
  EXPECT_TRUE(seen.args.empty());
  // Null stands for no arguments, but another value that is not an object is refused, with a plain
  // Error and not a TypeError.
  EXPECT_EQ(Failure([&] { CallMethod(fv, "apply", {o, MakeInt32Value(3)}); }), "Error: expected object\n");

  // An array-like object with more entries than fit in place.
  QXObjectBase* like = JS_NewObject();
  // The length is given as a real number and only index 11 is filled. All 12 entries are still
  // passed, with the gaps read as undefined.
  like->SetOwnValue(InternName("length"), MakeRealValue(12));
  like->SetOwnValue(InternIndexName(11), Str("last"));
  CallMethod(fv, "apply", {o, MakeObjectValue(like)});
  ASSERT_EQ(seen.args.size(), 12u);
  EXPECT_EQ(seen.args[0], kUndefinedValue);
  EXPECT_EQ(Text(seen.args[11]), "last");

  CallMethod(fv, "call", {o, MakeInt32Value(4)});
  EXPECT_EQ(seen.self, o);
  EXPECT_EQ(seen.args, std::vector<ztval>{MakeInt32Value(4)});
}

TEST_F(FunctionTest, ToStringUsesTheNameOrUnknown) {
  CScriptRef* f = CreateNativeFunctionObject(Record, 0, false, "draw");
  EXPECT_EQ(Text(CallMethod(MakeObjectValue(f), "toString")), "function draw() {}");
  // With its own name deleted, a function inherits Function.prototype's empty one.
  f->Delete(InternName("name"));
  EXPECT_EQ(Text(CallMethod(MakeObjectValue(f), "toString")), "function () {}");
  const ztval to_string = Prop(MakeObjectValue(f), "toString");
  // An object with no "name" anywhere on its chain gives the word unknown, unlike the function
  // above, which still inherits one.
  EXPECT_EQ(Text(Call(to_string, MakeObjectValue(JS_NewObject()))), "function unknown() {}");
  QXObjectBase* long_name = JS_NewObject();
  long_name->SetOwnValue(InternName("name"), MakeStringValueFromStdString(std::string(2000, 'n')));
  // The limit applies to the whole text and not just to the name: 9 characters before it, 2000 in
  // it and 5 after it would make 2014, but only 1023 are returned.
  EXPECT_EQ(Text(Call(to_string, MakeObjectValue(long_name))).size(), 1023u);
}

TEST_F(FunctionTest, HasInstanceWalksThePrototypeChain) {
  CScriptRef* ctor = Compiled(kFunctionJS);
  const ztval c = MakeObjectValue(ctor);
  const ztval instance = JS_Construct(ctor, nullptr, 0, nullptr);
  // Places the constructor's prototype two steps up the chain, so looking at the direct prototype
  // alone would miss it.
  QXObjectBase* derived = JS_NewObject();
  derived->SetPrototype(ValueAsObject(instance));
  EXPECT_TRUE(JS_OrdinaryHasInstance(c, instance));
  EXPECT_TRUE(JS_OrdinaryHasInstance(c, MakeObjectValue(derived)));
  EXPECT_FALSE(JS_OrdinaryHasInstance(c, MakeObjectValue(JS_NewObject())));
  // A value that is not an object, or a left side that cannot be called, answers false and does
  // not throw.
  EXPECT_FALSE(JS_OrdinaryHasInstance(c, MakeInt32Value(1)));
  EXPECT_FALSE(JS_OrdinaryHasInstance(MakeObjectValue(JS_NewObject()), instance));

  const KeyId has_instance = GetWellKnownSymbols().has_instance;
  const ztval method = ValueAsObject(c)->Get(has_instance);
  // The method stored under the symbol must agree with the native routine called above.
  EXPECT_EQ(Call(method, c, {instance}), MakeBoolValue(true));
  EXPECT_EQ(Attributes(GetVMRealm().function_prototype, "toString"), 0x76);
  EXPECT_EQ(GetVMRealm().function_prototype->GetOwnSlot(has_instance).attributes, 0x70);
  EXPECT_EQ(Text(Prop(method, "name")), "[Symbol.hasInstance]");

  // Construction tolerates such a "prototype", but the instance check has nothing to compare with
  // and throws.
  ctor->SetOwnValue(InternName("prototype"), MakeInt32Value(1));
  EXPECT_EQ(Failure([&] { JS_OrdinaryHasInstance(c, instance); }),
            "TypeError: ES20202 7.3.21 - 5 - Prototype is not an object\n");
}

TEST_F(FunctionTest, ArgumentsOfFunctionPrototypeThrowsATypeErrorObject) {
  // Merely reading the property throws, so no call of a function is needed.
  const ztval error = Caught([] { GetVMRealm().function_prototype->Get(InternName("arguments")); });
  EXPECT_EQ(ValueAsObject(error)->GetPrototype(), PrototypeOf("TypeError"));
  EXPECT_EQ(ErrorText(error), "TypeError: NoMessage");
}

TEST_F(FunctionTest, NativeFunctionThisValue) {
  const ztval f = MakeObjectValue(CreateNativeFunctionObject(Record, 0, false, "f"));
  Call(f, kUndefinedValue);
  // For a native function, undefined and null are both replaced by the global object before the
  // body runs.
  EXPECT_EQ(seen.self, MakeObjectValue(Global()));
  Call(f, kNullValue);
  EXPECT_EQ(seen.self, MakeObjectValue(Global()));
  Call(f, MakeInt32Value(5));
  // A primitive this is wrapped in an object that inherits from its type's prototype and keeps the
  // number 5 under an internal key.
  QXObjectBase* wrapper = ValueAsObject(seen.self);
  ASSERT_NE(wrapper, nullptr);
  EXPECT_EQ(wrapper->GetPrototype(), PrototypeOf("Number"));
  EXPECT_EQ(wrapper->GetOwnValue(InternName("[[NumberData]]")), MakeInt32Value(5));
}

TEST_F(FunctionTest, FunctionConstructorAndPrototype) {
  const ztval function = GlobalValue("Function");
  // The thrown value is read with Text and not ErrorText, because its text has no error name in
  // front.
  EXPECT_EQ(Text(Caught([&] { Call(function, kUndefinedValue, {Str("return 1")}); })),
            "Runtime code evaluation is not supported");
  // Constructing without arguments does not throw, but the result inherits from the object
  // prototype and not from the function prototype.
  const ztval made = JS_Construct(ValueAsObject(function), nullptr, 0, nullptr);
  EXPECT_EQ(ValueAsObject(made)->GetPrototype(), GetVMRealm().object_prototype);
  QXObjectBase* proto = GetVMRealm().function_prototype;
  EXPECT_EQ(Prop(function, "prototype"), MakeObjectValue(proto));
  EXPECT_EQ(Attributes(ValueAsObject(function), "prototype"), 0x70);
  EXPECT_EQ(Own(proto, "constructor"), function);
  EXPECT_EQ(proto->GetPrototype(), GetVMRealm().object_prototype);
  // The function prototype can itself be called and answers undefined.
  EXPECT_EQ(Call(MakeObjectValue(proto), kUndefinedValue), kUndefinedValue);
  EXPECT_EQ(Global()->GetOwnSlot(InternName("Function")).attributes, 0x76);
}

TEST_F(FunctionTest, CallsWithoutAnEntryOrAHook) {
  CScriptRef* f = CreateNativeFunctionObject(Record, 0, false, "f");
  // The function was made with false as its third argument and so has no construct hook, although
  // it can be called.
  EXPECT_EQ(Failure([&] { JS_Construct(f, nullptr, 0, nullptr); }), "TypeError: type error\n");
  // Without an entry a function object is refused with the same message as the number 1 below.
  f->set_entry(nullptr);
  EXPECT_EQ(Failure([&] { JS_Call(kUndefinedValue, MakeObjectValue(f), 0, nullptr); }),
            "TypeError: Invalid call target\n");
  EXPECT_EQ(Failure([&] { JS_Call(kUndefinedValue, MakeInt32Value(1), 0, nullptr); }),
            "TypeError: Invalid call target\n");
}

// Set before each comparison, since the native comparator has no other way to learn its answer.
double comparator_answer = 0;
ztval Answer(ztval, ztval, int32_t, const ztval*) { return MakeRealValue(comparator_answer); }

TEST_F(FunctionTest, ComparatorAnswersAreTruncatedTo32Bits) {
  const ztval cmp = MakeObjectValue(CreateNativeFunctionObject(Answer, 2, false, "cmp"));
  // Fractions are cut toward zero, so 0.5 and -0.5 both count as equal. The value 3e9 is above
  // 2147483647, the largest 32-bit integer, and answers -1 despite being positive; NaN does the
  // same. Only the sign is returned, so 2 becomes 1.
  const struct {
    double answer;
    int32_t sign;
  } rows[] = {{0.5, 0},  {-0.5, 0}, {-3e9, -1}, {3e9, -1},
              {std::numeric_limits<double>::quiet_NaN(), -1}, {2, 1}, {-2, -1}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.answer);
    comparator_answer = row.answer;
    EXPECT_EQ(CallComparator(kUndefinedValue, cmp, kUndefinedValue, kUndefinedValue), row.sign);
  }
}

}  // namespace
}  // namespace zt
