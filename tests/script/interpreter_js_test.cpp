// JavaScript functions in the interpreter: modules written with the assembler, installed by the module
// loader and called through their function objects.
#include "script/interpreter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/accessors.h"
#include "core/arrays.h"
#include "core/boxes.h"
#include "core/function.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/vm_state.h"
#include "script/module_loader.h"
#include "script/registry.h"
#include "script/slow_paths.h"
#include "script/vm.h"
#include "script/ztir_assembler.h"
#include "script/ztir_module.h"

namespace zt {
namespace {

// What the native "probe" saw each time a script called it.
struct ProbeRecord {
  uintptr_t native_frame;
  uint32_t script_frames;
  ztval self;
};
std::vector<ProbeRecord> g_probes;

ztval Probe(ztval self, ztval, int32_t argc, const ztval* argv) {
  g_probes.push_back({reinterpret_cast<uintptr_t>(__builtin_frame_address(0)), GetInterpreter().GetFrameCount(), self});
  return argc > 0 ? argv[0] : kUndefinedValue;
}

class InterpreterJSTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitScriptVM(0, false, 1);
    // Without the ECMAScript library the JavaScript error prototypes are plain objects named after their kind.
    for (int kind = 0; kind < 7; ++kind) {
      QXObjectBase* prototype = NewPlainObject();
      prototype->SetOwnValue(InternName("name"), MakeStringValueFromCString(ErrorKindName(kind)));
      GetVMRealm().js_error_prototypes[kind] = prototype;
      AddGCRoot(prototype);
    }
    GetGlobalObject()->SetOwnValue(InternName("probe"),
                                   MakeObjectValue(CreateNativeFunctionObject(Probe, 1, false, "probe")));
    g_probes.clear();
  }
  void TearDown() override {
    EXPECT_EQ(GetInterpreter().GetFrameCount(), 0u);
    IRModuleLoader::Get().Release();
    for (QXObjectBase* prototype : GetVMRealm().js_error_prototypes) RemoveGCRoot(prototype);
    ShutdownScriptVM(true);
  }

  void Load(std::string_view text) {
    ZtirResult<ZtirModule> assembled = AssembleZtir(text);
    ASSERT_TRUE(assembled.ok()) << (assembled.ok() ? "" : assembled.error().Text());
    ASSERT_TRUE(IRModuleLoader::Get().LoadBuffer(WriteZtirModule(assembled.value()), "test module"));
  }
  static ztval Global(const char* name) { return GetGlobalObject()->GetOwnValue(InternName(name)); }
  static ztval Call(const char* name, std::vector<ztval> args, ztval self = kUndefinedValue) {
    return JS_Call(self, Global(name), static_cast<int32_t>(args.size()), args.data());
  }
  // "Kind:message" of an error object of the JavaScript prototypes or of a native error; "?" for
  // anything else.
  static std::string ErrorText(ztval v) {
    if (QXException* e = ValueAsQXException(v)) {
      return std::string(ErrorKindName(e->kind())) + ":" + e->message()->text();
    }
    QXObjectBase* error = ValueAsObject(v);
    if (!error || !error->GetPrototype()) return "?";
    const ztval name = error->GetPrototype()->GetOwnValue(InternName("name"));
    const ztval message = error->GetOwnValue(InternName("message"));
    if (!ValueAsString(name) || !ValueAsString(message)) return "?";
    return ValueAsString(name)->text() + ":" + ValueAsString(message)->text();
  }
  // The error text of what the call threw; "no exception" when it returned.
  static std::string ThrownBy(const char* name, std::vector<ztval> args, ztval self = kUndefinedValue) {
    try {
      Call(name, std::move(args), self);
    } catch (const ZTScriptException&) {
      return ErrorText(GetVMErrorState().pending_thrown_value);
    }
    return "no exception";
  }
};

ztval Str(const char* text) { return MakeStringValueFromCString(text); }
double NumberOf(ztval v) {
  EXPECT_TRUE(IsNumberValue(v)) << "kind " << static_cast<int>(Kind(v));
  return IsNumberValue(v) ? RealOf(v) : std::nan("");
}

// jdepth(n) and zdepth(n) recurse n times, then call the probe. jmix and zmix alternate the languages.
constexpr const char* kDepthModule = R"(
.function jdepth js
.params 1
.reg %self
.reg %other
.reg %global
.temp %n
.temp %t
.const #zero int32 0
.const #one int32 1
.const #self link "jdepth"
.const #probe link "probe"
.block @entry
  arginit %n, 0
  ldc %t, #zero
  le %n, %t
  bf @deeper
  static_call %t, #probe, %self, %n
  ret %t
.block @deeper
  ldc %t, #one
  sub %n, %n, %t
  static_call %t, #self, %self, %n
  ret %t

.function jmix js
.params 1
.reg %self
.reg %other
.reg %global
.temp %n
.temp %t
.const #zero int32 0
.const #one int32 1
.const #other link "zmix"
.const #probe link "probe"
.block @entry
  arginit %n, 0
  ldc %t, #zero
  le %n, %t
  bf @deeper
  static_call %t, #probe, %self, %n
  ret %t
.block @deeper
  ldc %t, #one
  sub %n, %n, %t
  static_call %t, #other, %self, %n
  ret %t

.function zmix ztl
.params 1
.reg %self
.reg %other
.reg %global
.temp %n
.temp %t
.const #zero int32 0
.const #one int32 1
.const #other link "jmix"
.block @entry
  arginit %n, 0
  ldc %t, #one
  sub %n, %n, %t
  static_call %t, #other, %self, %n
  ret %t
)";

TEST_F(InterpreterJSTest, CallsBetweenJavaScriptFunctionsStayInOneLoop) {
  Load(kDepthModule);
  Call("jdepth", {MakeInt32Value(0)});
  Call("jdepth", {MakeInt32Value(200)});
  ASSERT_EQ(g_probes.size(), 2u);
  EXPECT_EQ(g_probes[0].script_frames, 1u);
  EXPECT_EQ(g_probes[1].script_frames, 201u);
  // Two hundred script frames deeper, the native stack is where it was: no native recursion.
  const auto moved = static_cast<intptr_t>(g_probes[0].native_frame - g_probes[1].native_frame);
  EXPECT_LT(std::abs(moved), 256) << moved;
}

TEST_F(InterpreterJSTest, EachLanguageChangeNestsALoopInTheSameFrameStack) {
  Load(kDepthModule);
  Call("jmix", {MakeInt32Value(0)});
  Call("jmix", {MakeInt32Value(20)});  // j z j z ... j: 21 frames, each a loop of its own
  ASSERT_EQ(g_probes.size(), 2u);
  EXPECT_EQ(g_probes[1].script_frames, 21u);
  const auto moved = static_cast<intptr_t>(g_probes[0].native_frame - g_probes[1].native_frame);
  EXPECT_GT(moved, 20 * 128) << moved;
}

constexpr const char* kThisModule = R"(
.function self_of js
.reg %self
.reg %other
.reg %global
.block
  ret %self

.function call_with js
.params 2
.reg %self
.reg %other
.reg %global
.temp %f
.temp %this
.temp %t
.block
  arginit %f, 0
  arginit %this, 1
  call %t, %f, %this
  ret %t
)";

TEST_F(InterpreterJSTest, InlineCallsChooseThisAsTheEntryDoes) {
  Load(kThisModule);
  const ztval f = Global("self_of");
  // Undefined and null become the global object, primitives their wrappers, objects stay.
  EXPECT_EQ(Call("call_with", {f, kUndefinedValue}), MakeObjectValue(GetGlobalObject()));
  EXPECT_EQ(Call("call_with", {f, kNullValue}), MakeObjectValue(GetGlobalObject()));
  const ztval wrapped = Call("call_with", {f, MakeInt32Value(5)});
  ASSERT_TRUE(Is(wrapped, ValueKind::Object));
  EXPECT_EQ(ValueAsObject(wrapped)->GetOwnValue(InternName("[[NumberData]]")), MakeInt32Value(5));
  QXObjectBase* o = NewPlainObject();
  EXPECT_EQ(Call("call_with", {f, MakeObjectValue(o)}), MakeObjectValue(o));
  // A bound self wins over the given this.
  const ztval bound = MakeObjectValue(ValueAsFunction(f)->CloneWithSelf(MakeObjectValue(o)));
  EXPECT_EQ(Call("call_with", {bound, kUndefinedValue}), MakeObjectValue(o));
}

// The same sum in both languages: ZTL compares reals within its epsilon, JavaScript exactly, and
// JavaScript's int32 sums do not wrap.
constexpr const char* kArithmeticModule = R"(
.function sum_eq_ztl ztl
.params 3
.reg %self
.reg %other
.reg %global
.temp %a
.temp %b
.temp %c
.block
  arginit %a, 0
  arginit %b, 1
  arginit %c, 2
  add %a, %a, %b
  eq %a, %c
  movcc %a
  ret %a

.function sum_eq_js js
.params 3
.reg %self
.reg %other
.reg %global
.temp %a
.temp %b
.temp %c
.block
  arginit %a, 0
  arginit %b, 1
  arginit %c, 2
  add %a, %a, %b
  eq %a, %c
  movcc %a
  ret %a

.function sum_js js
.params 2
.reg %self
.reg %other
.reg %global
.temp %a
.temp %b
.block
  arginit %a, 0
  arginit %b, 1
  add %a, %a, %b
  ret %a

; The number of true answers of a < b, a <= b, a > b and a >= b, then the flag of a != b times 10.
.function orderings js
.params 2
.reg %self
.reg %other
.reg %global
.temp %a
.temp %b
.temp %n
.temp %t
.const #ten int32 10
.block
  arginit %a, 0
  arginit %b, 1
  lt %a, %b
  movcc %n
  le %a, %b
  movcc %t
  add %n, %n, %t
  gt %a, %b
  movcc %t
  add %n, %n, %t
  ge %a, %b
  movcc %t
  add %n, %n, %t
  ne %a, %b
  movcc %t
  ldc %b, #ten
  mul %t, %t, %b
  add %n, %n, %t
  ret %n
)";

TEST_F(InterpreterJSTest, OperatorsFollowTheLanguageOfTheFunction) {
  Load(kArithmeticModule);
  const std::vector<ztval> sums = {MakeRealValue(0.1), MakeRealValue(0.2), MakeRealValue(0.3)};
  EXPECT_EQ(Call("sum_eq_ztl", sums, MakeObjectValue(GetGlobalObject())), MakeBoolValue(true));
  EXPECT_EQ(Call("sum_eq_js", sums), MakeBoolValue(false));
  EXPECT_EQ(NumberOf(Call("sum_js", {MakeInt32Value(INT32_MAX), MakeInt32Value(1)})), 2147483648.0);
  EXPECT_EQ(ValueAsString(Call("sum_js", {MakeInt32Value(1), Str("2")}))->text(), "12");
  EXPECT_EQ(NumberOf(Call("sum_js", {kNullValue, MakeInt32Value(1)})), 1);
  EXPECT_TRUE(std::isnan(NumberOf(Call("sum_js", {kUndefinedValue, MakeInt32Value(1)}))));
  const ztval nan = MakeRealValue(std::nan(""));
  EXPECT_EQ(NumberOf(Call("orderings", {nan, nan})), 10);  // all four orderings false, != true
  EXPECT_EQ(NumberOf(Call("orderings", {nan, MakeInt32Value(1)})), 10);
  EXPECT_EQ(NumberOf(Call("orderings", {MakeInt32Value(1), MakeRealValue(2)})), 12);
  EXPECT_EQ(NumberOf(Call("orderings", {Str("a"), Str("b")})), 12);
  EXPECT_EQ(NumberOf(Call("orderings", {MakeInt32Value(1), Str("1")})), 2);  // 1 == '1'
}

// `op` is filled in with an instruction the JavaScript loops refuse; the handler answers the caught
// error object.
constexpr const char* kRefusedOpTemplate = R"(
.function @NAME@ js
.tryslots 1
.reg %self
.reg %other
.reg %global
.temp %a
.temp %e
.block @entry
  try_enter 0
  b @body
.block @body handler @caught
  @OP@
  retv
.block @caught catch %e
  try_restore 0
  ret %e
)";

TEST_F(InterpreterJSTest, ScriptLanguageOnlyOpsRaiseCatchableErrors) {
  const struct {
    const char* instruction;
    const char* message;
  } cases[] = {
      {"idiv %a, %a, %a", "Error:Error: encountered 'IDIV' op in JavaScript."},
      {"igetz %a, %a, %a, %a", "Error:Error: encountered 'IGETZ' op in JavaScript."},
      {"isetz %a, %a, %a, %a", "Error:Error: encountered 'ISETZ' op in JavaScript."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.instruction);
    const std::string name = std::string("refused_") + c.instruction[0] + c.instruction[1];
    std::string text = kRefusedOpTemplate;
    text.replace(text.find("@OP@"), 4, c.instruction);
    text.replace(text.find("@NAME@"), 6, name);
    Load(text);
    // The caught native error arrives as an ECMAScript error object of its kind.
    EXPECT_EQ(ErrorText(Call(name.c_str(), {})), c.message);
  }
}

TEST_F(InterpreterJSTest, RunawayStringsRaiseACatchableRangeError) {
  // Doubles a string until the concatenation refuses, catches the error and answers it.
  Load(R"(
.function double_until_refused js
.tryslots 1
.reg %self
.reg %other
.reg %global
.temp %s
.temp %e
.const #x string "0123456789abcdef"
.block @entry
  ldc %s, #x
  try_enter 0
  b @body
.block @body handler @caught
  add %s, %s, %s
  b @body
.block @caught catch %e
  try_restore 0
  ret %e
)");
  EXPECT_EQ(ErrorText(Call("double_until_refused", {})), "RangeError:Invalid string length");
}

TEST_F(InterpreterJSTest, TrySlotsEnteredWithoutRestoringSaturateTheDepth) {
  // A script may enter a try slot endlessly; the depth stops at its maximum and a restore still goes back.
  int32_t& depth = GetVMErrorState().native_call_depth;
  const int32_t before = depth;
  depth = std::numeric_limits<int32_t>::max() - 1;
  TrySlot first{}, second{};
  TryEnterSave(first);
  TryEnterSave(second);
  EXPECT_EQ(depth, std::numeric_limits<int32_t>::max());
  TryRestore(second);
  EXPECT_EQ(depth, std::numeric_limits<int32_t>::max());
  TryRestore(first);
  EXPECT_EQ(depth, std::numeric_limits<int32_t>::max() - 1);
  depth = before;
}

constexpr const char* kPropertyModule = R"(
.function get_x js
.params 1
.reg %self
.reg %other
.reg %global
.temp %o
.const #x name "x"
.block
  arginit %o, 0
  pget %o, %o, #x
  ret %o

.function get_var_x js
.params 1
.reg %self
.reg %other
.reg %global
.temp %o
.const #x name "x"
.block
  arginit %o, 0
  pget_a %o, %o, #x
  ret %o

.function set_x js
.params 2
.reg %self
.reg %other
.reg %global
.temp %o
.temp %v
.const #x name "x"
.block
  arginit %o, 0
  arginit %v, 1
  pset %v, %o, #x
  retv

.function set_var_x js
.params 2
.reg %self
.reg %other
.reg %global
.temp %o
.temp %v
.const #x name "x"
.block
  arginit %o, 0
  arginit %v, 1
  pset_a %v, %o, #x
  retv
)";

TEST_F(InterpreterJSTest, NamedPropertiesGoThroughToObjectAndRaiseJavaScriptErrors) {
  Load(kPropertyModule);
  QXObjectBase* a = NewPlainObject();
  a->SetOwnValue(InternName("x"), MakeInt32Value(1));
  QXObjectBase* b = NewPlainObject();
  b->SetOwnValue(InternName("y"), MakeInt32Value(0));
  b->SetOwnValue(InternName("x"), MakeInt32Value(2));
  // One site, two shapes: the cache refills.
  EXPECT_EQ(Call("get_x", {MakeObjectValue(a)}), MakeInt32Value(1));
  EXPECT_EQ(Call("get_x", {MakeObjectValue(b)}), MakeInt32Value(2));
  EXPECT_EQ(Call("get_x", {MakeObjectValue(a)}), MakeInt32Value(1));
  // A primitive is read through its wrapper; undefined has none.
  EXPECT_EQ(Call("get_x", {MakeInt32Value(5)}), kUndefinedValue);
  EXPECT_EQ(ThrownBy("get_x", {kUndefinedValue}), "TypeError:cannot coerce undefined or null value into object");

  QXObjectBase* empty = NewPlainObject();
  empty->SetOwnValue(InternName("y"), kUndefinedValue);
  EXPECT_EQ(ThrownBy("get_var_x", {MakeObjectValue(empty)}), "ReferenceError:x is not defined");
  EXPECT_EQ(ThrownBy("set_var_x", {MakeObjectValue(empty), MakeInt32Value(3)}),
            "ReferenceError:can't access lexical declaration 'x' before initialization");
  EXPECT_FALSE(empty->HasOwnKey(InternName("x")));
  Call("set_x", {MakeObjectValue(empty), MakeInt32Value(3)});
  EXPECT_EQ(Call("get_var_x", {MakeObjectValue(empty)}), MakeInt32Value(3));
  empty->SetOwnValue(InternName("x"), kUndefinedValue);
  EXPECT_EQ(Call("get_var_x", {MakeObjectValue(empty)}), kUndefinedValue);
}

constexpr const char* kIndexModule = R"(
.function get js
.params 2
.reg %self
.reg %other
.reg %global
.temp %o
.temp %k
.block
  arginit %o, 0
  arginit %k, 1
  igetj %o, %o, %k
  ret %o

.function set js
.params 3
.reg %self
.reg %other
.reg %global
.temp %o
.temp %k
.temp %v
.block
  arginit %o, 0
  arginit %k, 1
  arginit %v, 2
  isetj %v, %o, %k
  retv

.function has js
.params 2
.reg %self
.reg %other
.reg %global
.temp %k
.temp %o
.block
  arginit %k, 0
  arginit %o, 1
  in %k, %o
  movcc %k
  ret %k

.function strict_eq js
.params 2
.reg %self
.reg %other
.reg %global
.temp %a
.temp %b
.block
  arginit %a, 0
  arginit %b, 1
  type_eq %a, %b
  movcc %a
  ret %a

.function strict_ne js
.params 2
.reg %self
.reg %other
.reg %global
.temp %a
.temp %b
.block
  arginit %a, 0
  arginit %b, 1
  type_ne %a, %b
  movcc %a
  ret %a
)";

TEST_F(InterpreterJSTest, IndexedAccessTurnsKeysIntoIndexesOrNames) {
  Load(kIndexModule);
  QXObjectBase* o = NewPlainObject();
  const ztval ov = MakeObjectValue(o);
  const struct {
    ztval key;
    const char* name;
  } keys[] = {
      {MakeRealValue(1.5), "1.5"},   {MakeInt32Value(-1), "-1"}, {MakeRealValue(-0.0), "0"},
      {Str("03"), "03"},            {Str("3"), "3"},           {kUndefinedValue, "undefined"},
      {MakeBoolValue(true), "true"}, {kNullValue, "null"},      {MakeRealValue(std::nan("")), "NaN"},
  };
  for (const auto& k : keys) {
    SCOPED_TRACE(k.name);
    Call("set", {ov, k.key, Str(k.name)});
    EXPECT_EQ(ValueAsString(o->GetOwnValue(InternName(k.name)))->text(), k.name);
    EXPECT_EQ(ValueAsString(Call("get", {ov, Str(k.name)}))->text(), k.name);
  }
  // Index keys on an array reach its elements: 3.0, the text "2" and an int64 are indexes.
  ZTLArray* array = NewZTLArray(0);
  const ztval av = array->ToValue();
  Call("set", {av, MakeRealValue(3), Str("three")});
  EXPECT_EQ(array->length(), 4u);
  EXPECT_EQ(ValueAsString(Call("get", {av, Str("3")}))->text(), "three");
  Call("set", {av, MakeInt64Value(1), MakeInt32Value(7)});
  EXPECT_EQ(Call("get", {av, MakeRealValue(1)}), MakeInt32Value(7));
  EXPECT_EQ(ThrownBy("get", {ov, MakeBigIntValue(BigIntValue::FromInt64(1))}), "RangeError:Invalid index value");

  // in: names from ToString, symbols by their own key.
  const ztval symbol = MakeNewSymbolValue(static_cast<int32_t>(InternNewSymbolName()), "tag");
  o->SetOwnValue(static_cast<KeyId>(GetSymbolId(symbol)), MakeInt32Value(1));
  EXPECT_EQ(Call("has", {symbol, ov}), MakeBoolValue(true));
  EXPECT_EQ(Call("has", {MakeRealValue(1.5), ov}), MakeBoolValue(true));
  EXPECT_EQ(Call("has", {Str("missing"), ov}), MakeBoolValue(false));
  EXPECT_EQ(ThrownBy("has", {MakeInt32Value(1), MakeInt32Value(5)}),
            "TypeError:right-hand side of in operator must be an object");

  EXPECT_EQ(Call("strict_eq", {MakeInt32Value(1), Str("1")}), MakeBoolValue(false));
  EXPECT_EQ(Call("strict_ne", {MakeInt32Value(1), Str("1")}), MakeBoolValue(true));
  EXPECT_EQ(Call("strict_eq", {MakeInt32Value(1), MakeRealValue(1)}), MakeBoolValue(true));
  EXPECT_EQ(Call("strict_ne", {MakeInt32Value(1), MakeRealValue(1)}), MakeBoolValue(false));
}

TEST_F(InterpreterJSTest, PropertyKeysOfEveryKind) {
  const struct {
    ztval v;
    bool is_index;
    uint64_t index;
    const char* name;
  } rows[] = {
      {MakeRealValue(3), true, 3, nullptr},
      {MakeRealValue(-0.0), true, 0, nullptr},
      {MakeRealValue(18446744073709549568.0), true, 18446744073709549568u, nullptr},  // largest below 2^64
      {MakeRealValue(18446744073709551616.0), false, 0, "1.8446744073709552e+19"},
      {MakeRealValue(-1), false, 0, "-1"},
      {MakeRealValue(INFINITY), false, 0, "Infinity"},
      {Str("4294967295"), true, 4294967295u, nullptr},
      {Str("4294967296"), false, 0, "4294967296"},
      {Str("-0"), false, 0, "-0"},
      {MakeInt64Value(INT64_MIN), false, 0, "-9223372036854775808"},
      {MakeInt64Value(INT64_MAX), true, uint64_t{INT64_MAX}, nullptr},
  };
  for (const auto& row : rows) {
    const JSPropertyKey key = ToJSPropertyKey(row.v);
    EXPECT_EQ(key.is_index, row.is_index) << (row.name ? row.name : "index");
    if (row.is_index) {
      EXPECT_EQ(key.index, row.index);
    } else {
      EXPECT_STREQ(GetNameText(key.name), row.name);
    }
  }
}

constexpr const char* kArgumentModule = R"(
.function arg js
.reg %self
.reg %other
.reg %global
.temp %i
.const #one string "1"
.block
  ldc %i, #one
  argget %i, %i
  ret %i

.function set_arg js
.reg %self
.reg %other
.reg %global
.temp %i
.temp %v
.block
  arginit %i, 0
  arginit %v, 1
  argset %i, %v
  arginit %v, 0
  ret %v
)";

TEST_F(InterpreterJSTest, ArgumentsByARunTimeIndex) {
  Load(kArgumentModule);
  // The index is the text "1", converted by ToNumber.
  EXPECT_EQ(Call("arg", {MakeInt32Value(10), MakeInt32Value(20)}), MakeInt32Value(20));
  EXPECT_EQ(Call("arg", {MakeInt32Value(10)}), kUndefinedValue);
  // set_arg(0, v) overwrites its own argument 0 with v.
  EXPECT_EQ(Call("set_arg", {MakeRealValue(0), MakeInt32Value(9)}), MakeInt32Value(9));
  EXPECT_EQ(ThrownBy("set_arg", {MakeInt32Value(2), MakeInt32Value(9)}),
            "RangeError:can't assign to argument out of range");
}

constexpr const char* kArgumentsObjectModule = R"(
.function make_mapped js
.params 2
.reg %self
.reg %other
.reg %global
.temp %args
.const #a string "a"
.const #b string "b"
.block
  mapped_args %args, %self, #a, #b
  ret %args

.function make_unmapped js
.reg %self
.reg %other
.reg %global
.temp %args
.block
  unmapped_args %args
  ret %args
)";

TEST_F(InterpreterJSTest, MappedArgumentsFollowTheParameters) {
  Load(kArgumentsObjectModule);
  // The function's locals: parameters a and b. It is called with one argument, so only a is mapped.
  QXObjectBase* locals = NewPlainObject();
  const KeyId a = InternName("a"), b = InternName("b"), zero = InternIndexName(0), one = InternIndexName(1);
  locals->SetOwnValue(a, MakeInt32Value(1));
  locals->SetOwnValue(b, kUndefinedValue);
  const ztval args_word = Call("make_mapped", {MakeInt32Value(1)}, MakeObjectValue(locals));
  QXObjectBase* args = ValueAsObject(args_word);
  ASSERT_NE(args, nullptr);
  EXPECT_EQ(args->Get(InternName("length")), MakeRealValue(1));
  EXPECT_EQ(args->Get(InternName("callee")), Global("make_mapped"));

  locals->SetOwnValue(a, MakeInt32Value(7));
  EXPECT_EQ(args->Get(zero), MakeInt32Value(7));
  EXPECT_EQ(args->GetOwnProperty(zero).value, MakeInt32Value(7));
  args->Set(zero, MakeInt32Value(5));
  EXPECT_EQ(locals->GetOwnValue(a), MakeInt32Value(5));
  args->Set(one, MakeInt32Value(9));  // not mapped
  EXPECT_EQ(locals->GetOwnValue(b), kUndefinedValue);
  EXPECT_EQ(args->Get(one), MakeInt32Value(9));

  // Redefining the element as not writable, without a value, keeps the parameter's current value (not the
  // element's own stale slot) and unmaps it.
  locals->SetOwnValue(a, MakeInt32Value(6));
  PropertySlot freeze{kUndefinedValue, 0x40 | 0x11 | 0x22, kPresenceComputed, false};
  EXPECT_TRUE(args->DefineOwnProperty(zero, freeze));
  locals->SetOwnValue(a, MakeInt32Value(8));
  EXPECT_EQ(args->Get(zero), MakeInt32Value(6));
  EXPECT_FALSE(args->Set(zero, MakeInt32Value(1)));
}

TEST_F(InterpreterJSTest, DeletingAMappedElementUnmapsIt) {
  Load(kArgumentsObjectModule);
  QXObjectBase* locals = NewPlainObject();
  const KeyId a = InternName("a"), zero = InternIndexName(0);
  locals->SetOwnValue(a, MakeInt32Value(1));
  const ztval args_word = Call("make_mapped", {MakeInt32Value(1), MakeInt32Value(2)}, MakeObjectValue(locals));
  QXObjectBase* args = ValueAsObject(args_word);
  ASSERT_NE(args, nullptr);
  EXPECT_EQ(args->Delete(zero), MakeBoolValue(true));
  locals->SetOwnValue(a, MakeInt32Value(11));
  EXPECT_EQ(args->Get(zero), kUndefinedValue);
  args->Set(zero, MakeInt32Value(3));
  EXPECT_EQ(locals->GetOwnValue(a), MakeInt32Value(11));
}

TEST_F(InterpreterJSTest, UnmappedArgumentsAreAPlainCopy) {
  Load(kArgumentsObjectModule);
  const ztval args_word = Call("make_unmapped", {MakeInt32Value(1), Str("two")});
  QXObjectBase* args = ValueAsObject(args_word);
  ASSERT_NE(args, nullptr);
  EXPECT_EQ(args->Get(InternName("length")), MakeRealValue(2));
  EXPECT_EQ(args->Get(InternIndexName(0)), MakeInt32Value(1));
  EXPECT_EQ(ValueAsString(args->Get(InternIndexName(1)))->text(), "two");
  try {
    args->Get(InternName("callee"));
    ADD_FAILURE() << "reading callee returned";
  } catch (const ZTScriptException&) {
    EXPECT_EQ(ErrorText(GetVMErrorState().pending_thrown_value), "TypeError:NoMessage");
  }
}

// A module of JavaScript functions end to end: installed, bound on the global object, its start-up
// function run at release with the global object as this.
constexpr const char* kProgram = R"(
.startup init

.function init js
.location "init.js" 1
.reg %self
.reg %other
.reg %global
.temp %a
.temp %b
.const #forty int32 40
.const #two int32 2
.const #label string "n="
.const #add link "add"
.const #answer name "answer"
.const #text name "text"
.block
  ldc %a, #forty
  ldc %b, #two
  static_call %a, #add, %self, %a, %b
  pset %a, %self, #answer
  ldc %b, #label
  add %b, %b, %a
  pset %b, %self, #text
  retv

.function add js
.params 2
.location "init.js" 10
.reg %self
.reg %other
.reg %global
.temp %a
.temp %b
.block
  arginit %a, 0
  arginit %b, 1
  add %a, %a, %b
  ret %a
)";

TEST_F(InterpreterJSTest, ModuleOfJavaScriptFunctionsRunsEndToEnd) {
  Load(kProgram);
  CScriptRef* add = ValueAsFunction(Global("add"));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(CompiledCodeOf(add)->language, FunctionLanguage::JavaScript);
  EXPECT_EQ(add->entry(), InvokeJSFunctionObject);
  IRModuleLoader::Get().Release();
  EXPECT_EQ(NumberOf(GetGlobalObject()->GetOwnValue(InternName("answer"))), 42);
  EXPECT_EQ(ValueAsString(GetGlobalObject()->GetOwnValue(InternName("text")))->text(), "n=42");
}

// ---- The loop's fast paths against the slow paths they stand in for

// Script-language functions called from native code run on an instance or struct: the global object here.
ztval Self() { return MakeObjectValue(GetGlobalObject()); }

// cmp_<op>_<language>(a, b) answers the condition flag of one comparison as a bool word.
std::string ComparisonModule() {
  std::string text;
  for (const char* language : {"ztl", "js"}) {
    for (const char* op : {"lt", "le", "gt", "ge", "eq", "ne"}) {
      text += std::string(".function cmp_") + op + "_" + language + " " + language + R"(
.params 2
.reg %self
.reg %other
.reg %global
.temp %a
.temp %b
.block
  arginit %a, 0
  arginit %b, 1
  )" + op + R"( %a, %b
  movcc %a
  ret %a
)";
    }
  }
  return text;
}

TEST_F(InterpreterJSTest, ComparisonsGiveTheSameFlagsInsideAndOutsideTheFastPath) {
  Load(ComparisonModule());
  const ztval nan = MakeRealValue(std::nan(""));
  struct Row {
    const char* name;
    ztval a, b;
    const char* ztl;  // LT LE GT GE EQ NE
    const char* js;
  };
  const Row rows[] = {
      {"int32 below", MakeInt32Value(1), MakeInt32Value(2), "110001", "110001"},
      {"int32 equal", MakeInt32Value(2), MakeInt32Value(2), "010110", "010110"},
      {"int32 ends", MakeInt32Value(INT32_MIN), MakeInt32Value(INT32_MAX), "110001", "110001"},
      {"int32 negatives", MakeInt32Value(-5), MakeInt32Value(-7), "001101", "001101"},
      // Within the script language's epsilon (0.00001) the two reals are equal; JavaScript tells them apart.
      {"reals within epsilon", MakeRealValue(1.0), MakeRealValue(1.000001), "010110", "110001"},
      {"reals apart", MakeRealValue(0.5), MakeRealValue(0.25), "001101", "001101"},
      {"NaN", nan, MakeRealValue(1.0), "000001", "000001"},
      {"NaN pair", nan, nan, "000001", "000001"},
      {"int32 and real (slow path)", MakeInt32Value(1), MakeRealValue(1.000001), "010110", "110001"},
      {"strings (slow path)", Str("a"), Str("b"), "110001", "110001"},
  };
  const char* ops[] = {"lt", "le", "gt", "ge", "eq", "ne"};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string ztl, js;
    for (const char* op : ops) {
      ztl += Call((std::string("cmp_") + op + "_ztl").c_str(), {row.a, row.b}, Self()) == MakeBoolValue(true) ? '1' : '0';
      js += Call((std::string("cmp_") + op + "_js").c_str(), {row.a, row.b}) == MakeBoolValue(true) ? '1' : '0';
    }
    EXPECT_EQ(ztl, row.ztl);
    EXPECT_EQ(js, row.js);
  }
}

// doubles(n) appends 2i at every index i of a fresh array through ISETZ, then sums it back through IGETZ.
// gaps(k) writes 7 at index 3 of a fresh array (past its end: the gap fills with real zeros), appends 8 at
// index 4, and reads element k.
constexpr const char* kArrayModule = R"(
.function doubles ztl
.params 1
.reg %self
.reg %other
.reg %global
.temp %n
.temp %a
.temp %i
.temp %t
.temp %s
.temp %one
.const #zero int32 0
.const #one int32 1
.const #new_array link "@@ZTL_NewArray@@"
.block
  arginit %n, 0
  static_call %a, #new_array, %self
  ldc %i, #zero
  ldc %s, #zero
  ldc %one, #one
  b @fill_test
.block @fill
  add %t, %i, %i
  isetz %t, %self, %a, %i
  add %i, %i, %one
.block @fill_test
  lt %i, %n
  bt @fill
.block
  ldc %i, #zero
  b @sum_test
.block @sum
  igetz %t, %self, %a, %i
  add %s, %s, %t
  add %i, %i, %one
.block @sum_test
  lt %i, %n
  bt @sum
.block
  ret %s

.function gaps ztl
.params 1
.reg %self
.reg %other
.reg %global
.temp %k
.temp %a
.temp %i
.temp %v
.const #three int32 3
.const #four int32 4
.const #seven int32 7
.const #eight int32 8
.const #new_array link "@@ZTL_NewArray@@"
.block
  arginit %k, 0
  static_call %a, #new_array, %self
  ldc %i, #three
  ldc %v, #seven
  isetz %v, %self, %a, %i
  ldc %i, #four
  ldc %v, #eight
  isetz %v, %self, %a, %i
  igetz %v, %self, %a, %k
  ret %v
)";

TEST_F(InterpreterJSTest, DenseArrayElementsThroughTheFastPaths) {
  Load(kArrayModule);
  // Across several growths of the store: the sum of 2i for i below n is n(n - 1).
  for (int32_t n : {0, 1, 5, 1000, 30000}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(Call("doubles", {MakeInt32Value(n)}, Self()), MakeInt32Value(n * (n - 1)));
  }
  EXPECT_EQ(Call("gaps", {MakeInt32Value(0)}, Self()), MakeRealValue(0.0));
  EXPECT_EQ(Call("gaps", {MakeInt32Value(2)}, Self()), MakeRealValue(0.0));
  EXPECT_EQ(Call("gaps", {MakeInt32Value(3)}, Self()), MakeInt32Value(7));
  EXPECT_EQ(Call("gaps", {MakeInt32Value(4)}, Self()), MakeInt32Value(8));
  EXPECT_EQ(Call("gaps", {MakeRealValue(4.0)}, Self()), MakeInt32Value(8));
  EXPECT_EQ(ThrownBy("gaps", {MakeInt32Value(5)}, Self()), "Error:index out of range");
  EXPECT_EQ(ThrownBy("gaps", {MakeInt32Value(-1)}, Self()), "Error:array index out of range");
}

// two_closures(a, b): m1 and m2 close env_k over {k: a} and {k: b}; m2 then gets an own property of its
// own, so the two callees no longer share a shape. Answers m1() + m2() + m1().
constexpr const char* kClosureModule = R"(
.function env_k ztl
.reg %self
.reg %other
.reg %global
.temp %e
.temp %t
.const #k name "k"
.block
  closure_obj %e
  pget %t, %e, #k
  ret %t

.function two_closures ztl
.params 2
.reg %self
.reg %other
.reg %global
.temp %a
.temp %b
.temp %m1
.temp %m2
.temp %key
.temp %t
.temp %s
.const #k_text string "k"
.const #extra name "extra"
.const #new_object link "@@ZTL_NewObject@@"
.const #env_k link "env_k"
.block
  arginit %a, 0
  arginit %b, 1
  ldc %key, #k_text
  ldc %t, #env_k
  static_call %a, #new_object, %self, %key, %a
  closure_new %m1, %t, %a
  static_call %b, #new_object, %self, %key, %b
  closure_new %m2, %t, %b
  call %s, %m1, %self
  call %t, %m2, %self
  add %s, %s, %t
  pset %t, %m2, #extra
  call %t, %m2, %self
  add %s, %s, %t
  call %t, %m1, %self
  add %s, %s, %t
  ret %s
)";

TEST_F(InterpreterJSTest, EachClosureReadsItsOwnEnvironment) {
  Load(kClosureModule);
  EXPECT_EQ(Call("two_closures", {MakeInt32Value(1), MakeInt32Value(100)}, Self()), MakeInt32Value(1 + 100 + 100 + 1));
  EXPECT_EQ(Call("two_closures", {MakeInt32Value(20), MakeInt32Value(3)}, Self()), MakeInt32Value(20 + 3 + 3 + 20));
}

}  // namespace
}  // namespace zt
