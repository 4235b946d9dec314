/*
 * Checks how native functions become script functions: how bound builtins convert arguments, box
 * results, report errors and behave as accessors, classes and late-made values. The test builtins
 * are declared first, gathered in a constexpr table, and registered by the fixture right after the
 * VM starts, so the tests call them by name on the global object. Failures surface as
 * ZTScriptException, while the thrown value itself is read from the VM's error state. The fixture
 * runs its tests once for each of three modes, and the variables behind the accessors are
 * process-wide, so tests that depend on them reset them first.
 */
#include "script/vm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "core/accessors.h"
#include "core/arrays.h"
#include "core/function.h"
#include "core/gc_heap.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/vm_state.h"
#include "script/binding.h"
#include "script/registry.h"
#include "script/slow_paths.h"
#include "support/builtin_calls.h"

namespace zt {
namespace {

// Bodies of test builtins, named as scripts would call them.
double place_empty(double x, double y) { return x + 2 * y; }
// Takes the raw argument count and words, so nothing is converted and nulls count like other
// values.
int32_t count_args(int32_t argc, const ztval*) { return argc; }
// A missing times arrives as an empty optional and means one greeting, so "bob" alone gives "hi
// bob;".
QXString* greet(QXString* name, std::optional<int32_t> times) {
  std::string text;
  for (int i = 0; i < times.value_or(1); ++i) text += "hi " + name->text() + ";";
  return QXString::FromStdString(std::move(text));
}
ztval self_of(Self self) { return MakeObjectValue(self.object); }
// The raw this, an argument that may be left out, and the words past it, gathered into an array.
ztval gather(This self, double first, ArgOrUndefined second, Rest rest) {
  ZTLArray* out = NewZTLArray(0);
  out->Push(self.value);
  out->Push(MakeRealValue(first));
  out->Push(second);
  // rest.count covers just the words beyond the two named parameters, so it is 0 when at most two
  // arguments are passed.
  for (int32_t i = 0; i < rest.count; ++i) out->Push(rest[i]);
  return out->ToValue();
}

// An id whose converter keeps its own errors: converted after the framed arguments, outside the frame.
struct TestId {
  int32_t value;
};

}  // namespace

// The specialisation has to sit in namespace zt itself, so the unnamed namespace is closed around
// it, and it must come before the Bind of scaled_id that uses the conversion.
template <>
struct ArgTo<TestId> {
  // This flag moves the conversion of a TestId after the other arguments and out of the
  // native-call frame, so what Convert throws reaches the script without the "argument ... was
  // invalid" wrapping.
  static constexpr bool kOwnErrors = true;
  static TestId Convert(ztval v) { return TestId{ValueToInt32(v)}; }
};

namespace {

// The id is the first parameter but is converted last, which lets a test tell the order of
// conversion from the order of declaration.
double scaled_id(TestId id, double scale) { return id.value * scale; }

// A builtin variable "gravity" (a real) and an indexed one "slots" of three colours.
struct Variables {
  double gravity = 0.5;
  int32_t slots[3] = {};
};
// Lives outside the VM, so values survive from one test or mode to the next. A test that relies on
// the starting values assigns {} first.
Variables g_variables;
double get_gravity(This) { return g_variables.gravity; }
void set_gravity(This, double v) { g_variables.gravity = v; }
int32_t get_slot(This, int32_t index) {
  // The index comes straight from the script, so both ends are checked before the array of three
  // is touched. The error raised here belongs to the body and is not an argument error.
  if (index < 0 || index >= 3) RaiseError("index out of range");
  return g_variables.slots[index];
}
// v goes through the Colour conversion before it is stored, so a real such as 255.7 ends up as the
// integer 255.
void set_slot(This, int32_t index, Colour v) {
  if (index < 0 || index >= 3) RaiseError("index out of range");
  g_variables.slots[index] = v.value;
}

// The table is constexpr and outlives each VM, so registering it again for the next test uses the
// same rows.
constexpr Builtin kTestBuiltins[] = {
    BindAccessor<get_gravity, set_gravity, "gravity">(),
    BindIndexedAccessor<get_slot, set_slot, "slots">(),
    Bind<place_empty, "place_empty", "x", "y">(),
    Bind<count_args, "count_args">(),
    Bind<greet, "greet", "name", "times">(),
    Bind<self_of, "self_of">(),
    Bind<gather, "gather", "first", "second">(),
    Bind<scaled_id, "scaled_id", "id", "scale">(),
};

class VMTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    // The test parameter selects the first start-up argument. The builtins are registered after
    // the start-up because they are defined on the global object it creates.
    InitScriptVM(GetParam(), false, 1);
    RegisterBuiltinFamily({"Test", FunctionLanguage::Script, nullptr, kTestBuiltins});
  }
  void TearDown() override { ShutdownScriptVM(true); }

  // The self is the global object unless the call names another.
  ztval Call(const char* name, std::vector<ztval> args, ztval self = kUndefinedValue) {
    // Undefined serves as "no self given", so a test cannot use this helper to pass undefined as
    // the self.
    return self == kUndefinedValue ? testing::CallBuiltin(name, std::move(args))
                                   : testing::CallBuiltin(self, name, std::move(args));
  }
  std::string ThrownString() {
    // Arity and argument errors are thrown as plain strings, which this reads. An error object
    // gives the placeholder, so a test that expects one must look at the pending value itself.
    QXString* s = ValueAsString(GetVMErrorState().pending_thrown_value);
    return s ? s->text() : "<not a string>";
  }
};

TEST_P(VMTest, BuiltinsConvertTheirArgumentsAndBoxTheirResults) {
  // The int32 1 becomes a double, and 1 + 2 * 2.5 gives 6. In the next line the third argument is
  // ignored, leaving 1 + 2 * 1 = 3.
  EXPECT_EQ(Call("place_empty", {MakeInt32Value(1), MakeRealValue(2.5)}), MakeRealValue(6.0));
  EXPECT_EQ(Call("place_empty", {MakeInt32Value(1), MakeInt32Value(1), MakeInt32Value(99)}), MakeRealValue(3.0));
  EXPECT_EQ(Call("count_args", {kNullValue, kNullValue, kNullValue}), MakeInt32Value(3));
  EXPECT_EQ(ValueAsString(Call("greet", {MakeStringValueFromCString("bob")}))->text(), "hi bob;");
  EXPECT_EQ(ValueAsString(Call("greet", {MakeStringValueFromCString("al"), MakeInt32Value(2)}))->text(),
            "hi al;hi al;");
  EXPECT_EQ(Call("self_of", {}), MakeObjectValue(GetGlobalObject()));

  QXObjectBase* f = ValueAsObject(GetGlobalObject()->GetOwnValue(InternName("place_empty")));
  // The whole slot is fetched because the attributes matter as well as the value: length has
  // attributes of its own, while the global that holds the function has 0.
  const PropertySlot length = f->GetOwnSlot(InternName("length"));
  EXPECT_EQ(length.value, MakeInt32Value(2));
  EXPECT_EQ(length.attributes, 0x72);
  EXPECT_EQ(ValueAsString(f->GetOwnValue(InternName("name")))->text(), "place_empty");
  EXPECT_EQ(GetGlobalObject()->GetOwnSlot(InternName("place_empty")).attributes, 0);
}

TEST_P(VMTest, ArityAndArgumentErrorsNameTheArgument) {
  EXPECT_THROW(Call("place_empty", {MakeInt32Value(1)}), ZTScriptException);
  EXPECT_EQ(ThrownString(), "at least 2 arguments required in call to 'place_empty', got 1");
  EXPECT_THROW(Call("greet", {}), ZTScriptException);
  EXPECT_EQ(ThrownString(), "at least 1 argument required in call to 'greet', got 0");

  // Both are saved so the test can show that a failed conversion puts the call context and the
  // nesting depth back. A depth left raised would add up over caught errors.
  const ztval other_before = GetVMCallContext().current_other;
  const int32_t depth_before = GetVMErrorState().native_call_depth;
  EXPECT_THROW(Call("place_empty", {MakeInt32Value(1), kUndefinedValue}), ZTScriptException);
  const std::string text = ThrownString();
  // Just the start of the text is compared: rfind with position 0 matches only there. What follows
  // is the converter's own message.
  EXPECT_EQ(text.rfind("argument 'y' was invalid in call to 'place_empty': ", 0), 0u) << text;
  EXPECT_EQ(GetVMCallContext().current_other, other_before);
  EXPECT_EQ(GetVMErrorState().native_call_depth, depth_before);
}

// A converter with its own errors runs after the others and outside the native-call frame: its failure is
// the converter's text alone, while a failure of the framed argument still names it, whatever the order.
TEST_P(VMTest, ConvertersWithTheirOwnErrorsRunAfterTheFrame) {
  // The int32 3 passes through TestId and 3 * 1.5 gives 4.5.
  EXPECT_EQ(Call("scaled_id", {MakeInt32Value(3), MakeRealValue(1.5)}), MakeRealValue(4.5));
  const ztval other_before = GetVMCallContext().current_other;
  const int32_t depth_before = GetVMErrorState().native_call_depth;
  EXPECT_THROW(Call("scaled_id", {kUndefinedValue, MakeRealValue(1)}), ZTScriptException);
  // The converter's error itself, not the string of the argument error.
  const QXException* error = ValueAsQXException(GetVMErrorState().pending_thrown_value);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message()->text(), "I32 argument is undefined");
  EXPECT_EQ(GetVMCallContext().current_other, other_before);
  EXPECT_EQ(GetVMErrorState().native_call_depth, depth_before);
  // With both arguments bad it is scale that is reported, although id stands first: the framed
  // conversion fails before the id is looked at.
  EXPECT_THROW(Call("scaled_id", {kUndefinedValue, kUndefinedValue}), ZTScriptException);
  EXPECT_EQ(ThrownString().rfind("argument 'scale' was invalid in call to 'scaled_id': ", 0), 0u) << ThrownString();
  // The argument count is checked ahead of both conversions, so a valid id alone still gives the
  // arity message.
  EXPECT_THROW(Call("scaled_id", {MakeInt32Value(3)}), ZTScriptException);
  EXPECT_EQ(ThrownString(), "at least 2 arguments required in call to 'scaled_id', got 1");
}

TEST_P(VMTest, AccessorShapes) {
  // Restores gravity to 0.5 and the slots to 0; an earlier test or mode may have left other
  // values.
  g_variables = {};
  // GetOwnValue returns the accessor object itself. Get would have run the getter and returned the
  // number.
  QXAccessor* gravity = ValueAsAccessor(GetGlobalObject()->GetOwnValue(InternName("gravity")));
  ASSERT_NE(gravity, nullptr);
  const ztval self = MakeObjectValue(GetGlobalObject());
  const auto name_of = [](CScriptRef* f) { return ValueAsString(f->GetOwnValue(InternName("name")))->text(); };
  // The function objects are named "get gravity" and "set gravity", but error texts use the form
  // SET_gravity, as the checks below show.
  EXPECT_EQ(name_of(gravity->getter()), "get gravity");
  EXPECT_EQ(name_of(gravity->setter()), "set gravity");
  EXPECT_EQ(JS_CallObject(GetGlobalObject(), gravity->getter(), 0, nullptr), MakeRealValue(0.5));
  const ztval bad = kUndefinedValue;
  EXPECT_THROW(JS_Call(self, MakeObjectValue(gravity->setter()), 1, &bad), ZTScriptException);
  EXPECT_EQ(ThrownString().rfind("argument 'v' was invalid in call to 'SET_gravity': ", 0), 0u) << ThrownString();
  EXPECT_THROW(JS_Call(self, MakeObjectValue(gravity->setter()), 0, nullptr), ZTScriptException);
  EXPECT_EQ(ThrownString(), "at least 1 argument required in call to 'SET_gravity', got 0");

  QXIndexedAccessor* slots = ValueAsIndexedAccessor(GetGlobalObject()->GetOwnValue(InternName("slots")));
  ASSERT_NE(slots, nullptr);
  // For an indexed setter the index comes first and the value second. The real 255.7 is cut to
  // 255, not rounded to 256.
  const ztval set_args[] = {MakeInt32Value(2), MakeRealValue(255.7)};
  JS_Call(self, MakeObjectValue(slots->setter()), 2, set_args);
  EXPECT_EQ(g_variables.slots[2], 255);
  const ztval two = MakeInt32Value(2);
  EXPECT_EQ(JS_Call(self, MakeObjectValue(slots->getter()), 1, &two), MakeInt32Value(255));
  // The getter's own error passes through: no argument error wraps it.
  const ztval three = MakeInt32Value(3);
  // A try block is used instead of EXPECT_THROW because the text is read inside the handler.
  // ADD_FAILURE marks the case in which nothing was thrown.
  try {
    JS_Call(self, MakeObjectValue(slots->getter()), 1, &three);
    ADD_FAILURE() << "no error for index 3";
  } catch (const ZTScriptException&) {
    EXPECT_EQ(GetThrownValueText(), "Error: index out of range\n");
  }
}

// The script language's variable and array slow paths throw error objects whose message a catch reads.
TEST_P(VMTest, SlowPathErrorsAreErrorObjects) {
  const ztval empty = MakeObjectValue(NewPlainObject());
  const KeyId x = InternName("x");
  // Each row holds an action, the prototype its error must have and the message. The lambdas
  // capture empty and x by reference and run inside this function, and each makes a new
  // PropertyCache, so no row sees an earlier lookup.
  const struct {
    const char* label;
    std::function<void()> action;
    QXObjectBase* prototype;
    const char* message;
  } rows[] = {
      {"get", [&] { PropertyCache c{}; GetVariableZTL(empty, x, &c); }, GetVMRealm().error_prototypes[3],
       "x is not defined"},
      {"set", [&] { PropertyCache c{}; SetVariableZTL(kNullValue, empty, x, &c); }, GetVMRealm().error_prototypes[3],
       "can't access lexical declaration 'x' before initialization"},
      {"index", [&] { GetIndexedZTL(empty, empty, MakeInt32Value(0)); }, GetVMRealm().error_prototypes[5],
       "unable to dereference array"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_THROW(row.action(), ZTScriptException);
    QXObjectBase* error = ValueAsObject(GetVMErrorState().pending_thrown_value);
    // The slow paths throw objects, so the pending value must convert to one before its prototype
    // and message are read.
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->GetPrototype(), row.prototype);
    EXPECT_EQ(ValueAsString(error->Get(InternName("message")))->text(), row.message);
  }
}

TEST_P(VMTest, ThisOptionalAndRestArguments) {
  const auto words = [](ztval array) {
    std::vector<ztval> out;
    QXArray* a = ValueAsArray(array);
    // The test on a makes a result that is not an array come out as an empty list, which then
    // fails the comparison without a crash.
    for (uint64_t i = 0; a && i < a->length(); ++i) out.push_back(a->GetElement(i));
    return out;
  };
  const ztval n = MakeInt32Value(4);
  const ztval self = MakeObjectValue(NewPlainObject());
  // The self word arrives as the call entry passes it; a missing second argument reads as undefined, the
  // rest as nothing.
  EXPECT_EQ(words(Call("gather", {n}, self)), (std::vector<ztval>{self, MakeRealValue(4), kUndefinedValue}));
  // The null given for the second argument is kept as null. Only a missing argument turns into
  // undefined.
  EXPECT_EQ(words(Call("gather", {n, kNullValue, MakeInt32Value(1), MakeInt32Value(2)}, self)),
            (std::vector<ztval>{self, MakeRealValue(4), kNullValue, MakeInt32Value(1), MakeInt32Value(2)}));
  // Only the first argument is required; "length" counts the second too.
  EXPECT_THROW(Call("gather", {}), ZTScriptException);
  EXPECT_EQ(ThrownString(), "at least 1 argument required in call to 'gather', got 0");
  QXObjectBase* f = ValueAsObject(GetGlobalObject()->GetOwnValue(InternName("gather")));
  EXPECT_EQ(f->GetOwnValue(InternName("length")), MakeInt32Value(2));
  // Passing undefined satisfies the argument count, so the failure comes from converting it to a
  // double and names the argument.
  EXPECT_THROW(Call("gather", {kUndefinedValue}), ZTScriptException);
  EXPECT_EQ(ThrownString().rfind("argument 'first' was invalid in call to 'gather': ", 0), 0u) << ThrownString();
}

TEST_P(VMTest, StartUpBuildsTheCorePrototypesAndIntrinsics) {
  QXObjectBase* global = GetGlobalObject();
  EXPECT_EQ(global->GetOwnValue(InternName("pointer_null")).bits, 6u);
  EXPECT_EQ(global->GetOwnValue(InternName("pointer_invalid")).bits, 0x10006u);
  // NaN is not equal to itself, so the value is unboxed and tested with isnan.
  EXPECT_TRUE(std::isnan(RealOf(global->GetOwnValue(InternName("NaN")))));
  ASSERT_NE(GetObjectPrototype(), nullptr);
  EXPECT_FALSE(GetObjectPrototype()->extensible());

  // "@@ZTL_NewObject@@" with an odd argument count keeps the first pair only.
  const ztval obj = Call("@@ZTL_NewObject@@", {MakeStringValueFromCString("a"), MakeInt32Value(1),
                                               MakeStringValueFromCString("b")});
  QXObjectBase* o = ValueAsObject(obj);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->GetOwnValue(InternName("a")), MakeInt32Value(1));
  EXPECT_FALSE(o->HasOwnKey(InternName("b")));
  EXPECT_EQ(ValueAsArray(Call("@@ZTL_NewArray@@", {}))->length(), 0u);
  ZTLArray* three = static_cast<ZTLArray*>(ValueAsArray(Call("@@ZTL_NewArray@@", {MakeInt32Value(7), kNullValue})));
  EXPECT_EQ(three->GetElement(0), MakeInt32Value(7));
  // The conversion wraps modulo 2^32: 3000000000 - 4294967296 = -1294967296. Infinity has no such
  // remainder and gives 0.
  EXPECT_EQ(Call("@@ZTL_ToInt32@@", {MakeRealValue(3e9)}), MakeInt32Value(-1294967296));
  EXPECT_EQ(Call("@@ZTL_ToInt32@@", {MakeRealValue(std::numeric_limits<double>::infinity())}), MakeInt32Value(0));

  // The error prototypes' toString.
  QXObjectBase* type_error = GetVMRealm().error_prototypes[5];
  const ztval to_string = type_error->Get(InternName("toString"));
  // Called on the prototype, which has no message text, toString gives the name alone. With a
  // message the two are joined by a colon and a space.
  EXPECT_EQ(ValueAsString(JS_Call(MakeObjectValue(type_error), to_string, 0, nullptr))->text(), "TypeError");
  const ztval made = MakeErrorValue(5, QXString::FromCString("bad"));
  EXPECT_EQ(ValueAsString(JS_Call(made, to_string, 0, nullptr))->text(), "TypeError: bad");
}

// Returns a number no ordinary construction would give, so a result of 11 proves that the hook ran
// and that its result was passed back unchanged.
ztval ConstructHook(QXObjectBase*, QXObjectBase*, int32_t, const ztval*) { return MakeInt32Value(11); }

TEST_P(VMTest, ClassesAreConstructedNotCalled) {
  // The prototype object is defined under the name that GlobalNamed refers to in the next
  // statement, so it exists by the time the class is constructed.
  DefinePrototypeObject("[[Widget]]", 0, nullptr);
  DefineBuiltin(Bind<CallClassAsFunction, "Widget">().Constructs(ConstructHook, GlobalNamed<"[[Widget]]">),
                FunctionLanguage::Script);
  CScriptRef* widget = ValueAsFunction(GetGlobalObject()->GetOwnValue(InternName("Widget")));
  EXPECT_THROW(Call("Widget", {}), ZTScriptException);
  EXPECT_EQ(ThrownString(), "cannot call class as a function");
  // Direct construction and the script helper "@@ZTL_New@@" must both end in the hook; a plain
  // call ends in CallClassAsFunction, which throws.
  EXPECT_EQ(JS_Construct(widget, nullptr, 0, nullptr), MakeInt32Value(11));
  const ztval built = Call("@@ZTL_New@@", {MakeObjectValue(widget)});
  EXPECT_EQ(built, MakeInt32Value(11));
}

// What a row says its builtin takes: the types of a typed body, else the row's own names ("[x]", "...x");
// "?" where nothing says it. Optional arguments read "[x]" and the Rest words "...x" ("...?" unnamed).
std::string ArgumentsOf(const Builtin& row) {
  // An unknown list and an empty one are different answers: "?" means the row does not say, while
  // an empty text means that no arguments are taken.
  if (!row.arguments_known) return "?";
  std::string text;
  for (const BuiltinArgument& argument : row.arguments) {
    const std::string name = argument.name ? argument.name : "?";
    if (!text.empty()) text += ",";
    // The brackets come from how an argument is used, not from its name, so an ArgOrUndefined
    // parameter bound as "second" reads "[second]".
    text += argument.use == ArgumentUse::Optional ? "[" + name + "]"
            : argument.use == ArgumentUse::Rest   ? "..." + name
                                                  : name;
  }
  return text;
}

using CountArgsConstructor = Binding<count_args, "constructor", "size", "[mode]">;

// The rows are inspected as plain data and nothing is called, so this needs no VM and is not run
// once per mode.
TEST(BuiltinRows, RowsSayWhatTheirBuiltinsTake) {
  const struct {
    Builtin row;
    const char* arguments;
  } kCases[] = {
      {Bind<place_empty, "place_empty", "x", "y">(), "x,y"},
      {Bind<greet, "greet", "name", "times">(), "name,[times]"},
      // ArgOrUndefined may be left out; the Rest words take the last name, or none.
      {Bind<gather, "gather", "first", "second">(), "first,[second],...?"},
      {Bind<gather, "gather", "first", "second", "...more">(), "first,[second],...more"},
      {Bind<self_of, "self_of">(), ""},
      // A variadic body says nothing until its names describe it.
      {Bind<count_args, "count_args">(), "?"},
      {Bind<count_args, "count_args", "a", "[b]", "...c">(), "a,[b],...c"},
      // A class's call body tells nothing of its construct hook.
      {Bind<CallClassAsFunction, "Widget">().Constructs(ConstructHook, nullptr), "?"},
      {Bind<CallClassAsFunction, "Widget">().Constructs(ConstructHook, nullptr).TakesNoArguments(), ""},
      {Bind<CallClassAsFunction, "Widget", "size", "[mode]">().Constructs(ConstructHook, nullptr), "size,[mode]"},
      {Bind<CallClassAsFunction, "Widget">()
           .Constructs(ConstructHook, nullptr)
           .WithArguments(CountArgsConstructor::kArguments),
       "size,[mode]"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.row.name);
    EXPECT_EQ(ArgumentsOf(c.row), c.arguments);
  }
  // Names describe; they do not change the arity or the length a typed body gives.
  EXPECT_EQ((Bind<gather, "gather", "first", "second", "...more">().length), 2);
  EXPECT_EQ((Bind<count_args, "count_args", "a", "[b]">().length), 0);
}

TEST_P(VMTest, ArgumentListsFromArrays) {
  // Eleven elements with just index 3 set. The list takes its count from the array's length, not
  // from the number of elements stored.
  ZTLArray* a = NewZTLArray(11);
  a->SetElement(3, MakeInt32Value(3));
  ValueArgList list;
  ASSERT_TRUE(list.FromArray(a->ToValue()));
  EXPECT_EQ(list.count(), 11u);
  EXPECT_EQ(list[3], MakeInt32Value(3));
  EXPECT_EQ(list[4], kUndefinedValue);  // a hole reads as undefined

  ZTLArray* sparse = NewZTLArray(0);
  sparse->storage.MakeSparse();
  // The length is about 1.1 * 10^12. A list that allocated by length would try to reserve room for
  // all of it, so FromArray has to refuse.
  sparse->storage.length = uint64_t{1} << 40;  // claims a huge length without storing it
  EXPECT_FALSE(list.FromArray(sparse->ToValue()));
  // The same list held eleven arguments before. A refused array leaves it empty, so the earlier
  // arguments cannot be used by mistake.
  EXPECT_EQ(list.count(), 0u);
}

// Reports the other word as it stands while the hook runs, which is how the test sees a value that
// has been put back by the time the construction returns.
ztval OtherDuringConstruct(QXObjectBase*, QXObjectBase*, int32_t, const ztval*) {
  return GetVMCallContext().current_other;
}

TEST_P(VMTest, ConstructWithSelfSwapsTheOtherWordForTheConstruction) {
  DefinePrototypeObject("[[Probe]]", 0, nullptr);
  DefineBuiltin(Bind<CallClassAsFunction, "Probe">().Constructs(OtherDuringConstruct, GlobalNamed<"[[Probe]]">),
                FunctionLanguage::Script);
  CScriptRef* probe = ValueAsFunction(GetGlobalObject()->GetOwnValue(InternName("Probe")));
  EXPECT_TRUE(IsConstructorFunction(probe));
  const ztval before = GetVMCallContext().current_other;
  // The 77 that was passed as self comes back from the hook, so it was the other word during the
  // construction. The next check shows that the earlier word is restored.
  EXPECT_EQ(ConstructWithSelf(MakeInt32Value(77), probe, 0, nullptr), MakeInt32Value(77));
  EXPECT_EQ(GetVMCallContext().current_other, before);
  // An ordinary builtin without a construct hook is not a constructor, even though it is a
  // function object like Probe.
  EXPECT_FALSE(IsConstructorFunction(ValueAsFunction(GetGlobalObject()->GetOwnValue(InternName("place_empty")))));
}

// The twins differ by one, so the result of twin(1) tells which definition is in force: 2 for the
// first, 3 for the second.
double first_twin(double x) { return x + 1; }
double second_twin(double x) { return x + 2; }
constexpr Builtin kTwinBuiltins[] = {
    Bind<first_twin, "twin", "x">(),
    BindAccessor<get_gravity, set_gravity, "late_gravity">(),
    Bind<place_empty, "late_place", "x", "y">(),
    Bind<second_twin, "twin", "x">(),  // a later definition of a name replaces the earlier one
};

// On an object of many keys (the global object at start-up) a builtin's value is made when its slot is first
// read: keys, their order and attributes are there at once, values answer as if made at definition, also
// across a collection and a copy of every property.
TEST_P(VMTest, BuiltinsOfAnObjectOfManyKeysAreMadeWhenFirstRead) {
  QXObjectBase* global = GetGlobalObject();
  // Forty extra keys make sure that the global object is in dictionary form, which the assertion
  // confirms, before the family is registered on it.
  for (int i = 0; i < 40; ++i) global->SetOwnValue(InternName("filler" + std::to_string(i)), MakeInt32Value(i));
  ASSERT_TRUE(global->shape()->IsDictionary());
  RegisterBuiltinFamily({"Twins", FunctionLanguage::Script, nullptr, kTwinBuiltins});
  // The span views the shape's own key list, so it is taken after the registration and used before
  // anything else changes the object.
  const std::span<const KeyId> keys = global->GetShapeKeys();
  const auto at = [&](const char* name) { return std::find(keys.begin(), keys.end(), InternName(name)) - keys.begin(); };
  // twin is defined twice, before and after the other two. It keeps the position of its first
  // definition although the later function replaces the value.
  EXPECT_LT(at("twin"), at("late_gravity"));
  EXPECT_LT(at("late_gravity"), at("late_place"));
  // The attributes are read through the shape, not through the slot's value, so this check does
  // not cause the function to be made.
  EXPECT_EQ(global->shape()->Find(InternName("late_place")).attributes(), 0);
  // Collects while the values have not been read yet, so what is needed to make them later has to
  // survive the collection.
  RunFrameGC();

  QXObjectBase* copy = NewPlainObject();
  // Copying needs the real value of each property, so late_place is made here. The global object
  // then holds the very same function, not a second one.
  copy->CopyPropertiesFrom(global);
  const ztval place = copy->GetOwnValue(InternName("late_place"));
  ASSERT_NE(ValueAsFunction(place), nullptr);
  EXPECT_EQ(global->GetOwnValue(InternName("late_place")), place);  // made once
  EXPECT_EQ(ValueAsObject(place)->GetOwnValue(InternName("length")), MakeInt32Value(2));
  EXPECT_EQ(ValueAsString(ValueAsObject(place)->GetOwnValue(InternName("name")))->text(), "late_place");
  EXPECT_EQ(Call("late_place", {MakeInt32Value(1), MakeInt32Value(2)}), MakeRealValue(5.0));
  // The second definition answers: 1 + 2 = 3.
  EXPECT_EQ(Call("twin", {MakeInt32Value(1)}), MakeRealValue(3.0));
  // The slot holds the accessor itself, whose getter can be inspected. Get on the last line runs
  // that getter and returns the number.
  QXAccessor* gravity = ValueAsAccessor(global->GetOwnSlot(InternName("late_gravity")).value);
  ASSERT_NE(gravity, nullptr);
  EXPECT_EQ(ValueAsString(gravity->getter()->GetOwnValue(InternName("name")))->text(), "get late_gravity");
  g_variables = {};
  EXPECT_EQ(global->Get(InternName("late_gravity")), MakeRealValue(0.5));
}

// Holds when the tests run without a native debugger attached.
TEST(VMFacade, NoNativeDebuggerMeansNoBreak) { EXPECT_FALSE(DebugBreakIfDebuggerPresent()); }

// Each TEST_P runs with parameters 0, 1 and 2, handed to InitScriptVM by SetUp. The plain TEST
// cases are not repeated.
INSTANTIATE_TEST_SUITE_P(Modes, VMTest, ::testing::Values(0, 1, 2));

}  // namespace
}  // namespace zt
