// JavaScript functions in the interpreter: modules written with the assembler, installed by the module
// loader and called through their function objects. The modules are files: tests/script/modules/ holds the
// ones these tests check from C++, and tests/script/cases/ pairs each module with the calls it answers.
#include "script/interpreter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "core/accessors.h"
#include "failing_allocations.h"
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
#include "support/builtin_calls.h"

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
  // A module of tests/script/modules/ by its name.
  void LoadModule(const char* name) { Load(ReadText(std::string(ZT_SCRIPT_TEST_DIR "/modules/") + name + ".zasm")); }
  static std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static ztval Global(const char* name) { return GetGlobalObject()->GetOwnValue(InternName(name)); }
  static ztval Call(const char* name, std::vector<ztval> args, ztval self = kUndefinedValue) {
    return testing::CallBuiltin(self, name, std::move(args));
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

// Makes the next allocation fail when its argument is true.
ztval ArmAllocationFailure(ztval, ztval, int32_t argc, const ztval* argv) {
  if (argc > 0 && argv[0] == MakeBoolValue(true)) testing_support::FailNextAllocation();
  return kUndefinedValue;
}

// A string an operator cannot allocate (the address space is full) is the catchable RangeError "Out of
// memory": the script's handler gets it and the function goes on. The failure is armed just before the
// addition, whose string is the next allocation.
TEST_F(InterpreterJSTest, AStringTheAdditionCannotAllocateIsACatchableError) {
  GetGlobalObject()->SetOwnValue(
      InternName("arm"), MakeObjectValue(CreateNativeFunctionObject(ArmAllocationFailure, 1, false, "arm")));
  Load(R"(
.function joined js
.params 2
.tryslots 1
.reg %self
.reg %other
.reg %global
.temp %a
.temp %f
.temp %t
.const #message name "message"
.const #arm link "arm"
.block @entry
  arginit %a, 0
  arginit %f, 1
  try_enter 0
  b @join
.block @join handler @caught
  static_call %t, #arm, %self, %f
  add %t, %a, %a
  ret %t
.block @caught catch %t
  try_restore 0
  pget %t, %t, #message
  ret %t
)");
  const ztval no = MakeBoolValue(false), yes = MakeBoolValue(true);
  EXPECT_EQ(ValueAsString(Call("joined", {Str("ab"), no}))->text(), "abab");
  const ztval result = Call("joined", {Str("xy"), yes});
  EXPECT_TRUE(testing_support::AllocationFailed());
  ASSERT_NE(ValueAsString(result), nullptr);
  EXPECT_EQ(ValueAsString(result)->text(), "Out of memory");
  EXPECT_EQ(ValueAsString(Call("joined", {Str("xy"), no}))->text(), "xyxy");
}

TEST_F(InterpreterJSTest, CallsBetweenJavaScriptFunctionsStayInOneLoop) {
  LoadModule("depth");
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
  LoadModule("depth");
  Call("jmix", {MakeInt32Value(0)});
  Call("jmix", {MakeInt32Value(20)});  // j z j z ... j: 21 frames, each a loop of its own
  ASSERT_EQ(g_probes.size(), 2u);
  EXPECT_EQ(g_probes[1].script_frames, 21u);
  const auto moved = static_cast<intptr_t>(g_probes[0].native_frame - g_probes[1].native_frame);
  EXPECT_GT(moved, 20 * 128) << moved;
}

TEST_F(InterpreterJSTest, InlineCallsChooseThisAsTheEntryDoes) {
  LoadModule("this");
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

TEST_F(InterpreterJSTest, NamedPropertiesGoThroughToObjectAndRaiseJavaScriptErrors) {
  LoadModule("properties");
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

TEST_F(InterpreterJSTest, IndexedAccessTurnsKeysIntoIndexesOrNames) {
  LoadModule("index");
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
      {MakeRealValue(18446744073709551616.0), false, 0, "18446744073709552000"},
      {MakeRealValue(-1), false, 0, "-1"},
      {MakeRealValue(INFINITY), false, 0, "Infinity"},
      {Str("4294967294"), true, 4294967294u, nullptr},  // the last array index
      {Str("4294967295"), false, 0, "4294967295"},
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

TEST_F(InterpreterJSTest, MappedArgumentsFollowTheParameters) {
  LoadModule("arguments_object");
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
  LoadModule("arguments_object");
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
  LoadModule("arguments_object");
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

TEST_F(InterpreterJSTest, ModuleOfJavaScriptFunctionsRunsEndToEnd) {
  LoadModule("program");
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

// ---- The case files: tests/script/cases/<name>.zasm is a module, <name>.expected one call a line:
//   function(argument, ...) -> result
// Arguments and results are written "int32 7", "int64 -3", "real 0.5" (or NaN), "bool true",
// "string "text"", "null" or "undefined"; a result may also be "error Kind:message" (an error object
// returned) or "throws Kind:message". Script-language functions run with the global object as self.
// Lines that start with '#' are comments.

std::vector<std::string> CaseNames() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(ZT_SCRIPT_TEST_DIR "/cases")) {
    if (entry.path().extension() == ".zasm") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Reads one value from the front of `text` and drops it, with the separator after it.
ztval TakeValue(std::string_view& text) {
  const size_t kind_end = std::min(text.find_first_of(" ,"), text.size());
  const std::string_view kind = text.substr(0, kind_end);
  const bool has_literal = kind_end < text.size() && text[kind_end] == ' ';
  std::string_view rest = has_literal ? text.substr(kind_end + 1) : std::string_view();
  ztval v = kUndefinedValue;
  size_t used = 0;
  if (kind == "null" || kind == "undefined") {
    v = kind == "null" ? kNullValue : kUndefinedValue;
    rest = text.substr(kind_end);
  } else if (kind == "string") {
    const size_t close = rest.find('"', 1);
    EXPECT_TRUE(rest.starts_with('"') && close != std::string_view::npos) << text;
    v = MakeStringValueFromCString(std::string(rest.substr(1, close - 1)).c_str());
    used = close + 1;
  } else {
    used = std::min(rest.find(','), rest.size());
    const std::string literal(rest.substr(0, used));
    if (kind == "int32") v = MakeInt32Value(static_cast<int32_t>(std::stol(literal)));
    else if (kind == "int64") v = MakeInt64Value(std::stoll(literal));
    else if (kind == "real") v = MakeRealValue(std::strtod(literal.c_str(), nullptr));
    else if (kind == "bool") v = MakeBoolValue(literal == "true");
    else ADD_FAILURE() << "unknown value kind in: " << text;
  }
  rest.remove_prefix(used);
  while (!rest.empty() && (rest.front() == ',' || rest.front() == ' ')) rest.remove_prefix(1);
  text = rest;
  return v;
}

class InterpreterCaseTest : public InterpreterJSTest, public ::testing::WithParamInterface<std::string> {
 protected:
  // A returned value as a case file writes it.
  static std::string Describe(ztval v) {
    switch (Kind(v)) {
      case ValueKind::Int32: return "int32 " + std::to_string(AsInt32(v));
      case ValueKind::Int64: return "int64 " + std::to_string(DecodeInt64(v));
      case ValueKind::Bool: return AsBool(v) ? "bool true" : "bool false";
      case ValueKind::Null: return "null";
      case ValueKind::Undefined: return "undefined";
      case ValueKind::String: return "string \"" + ValueAsString(v)->text() + "\"";
      case ValueKind::Number: {
        if (std::isnan(RealOf(v))) return "real NaN";
        char digits[32];
        const auto end = std::to_chars(digits, digits + sizeof digits, RealOf(v)).ptr;
        return "real " + std::string(digits, end);
      }
      default: return "error " + ErrorText(v);
    }
  }
};

TEST_P(InterpreterCaseTest, AnswersEveryCallOfItsExpectedFile) {
  const std::string base = std::string(ZT_SCRIPT_TEST_DIR "/cases/") + GetParam();
  Load(ReadText(base + ".zasm"));
  std::istringstream expected(ReadText(base + ".expected"));
  int calls = 0;
  for (std::string line; std::getline(expected, line);) {
    if (line.empty() || line.starts_with('#')) continue;
    SCOPED_TRACE(line);
    const size_t open = line.find('(');
    const size_t arrow = line.rfind(") -> ");
    ASSERT_TRUE(open != std::string::npos && arrow != std::string::npos && open < arrow);
    const std::string name = line.substr(0, open);
    std::vector<ztval> args;
    for (std::string_view text = std::string_view(line).substr(open + 1, arrow - open - 1); !text.empty();) {
      args.push_back(TakeValue(text));
    }
    const std::string want = line.substr(arrow + 5);
    CScriptRef* function = ValueAsFunction(Global(name.c_str()));
    ASSERT_NE(function, nullptr);
    const bool ztl = CompiledCodeOf(function)->language == FunctionLanguage::Script;
    const ztval self = ztl ? MakeObjectValue(GetGlobalObject()) : kUndefinedValue;
    if (want.starts_with("throws ")) {
      EXPECT_EQ("throws " + ThrownBy(name.c_str(), args, self), want);
    } else {
      EXPECT_EQ(Describe(Call(name.c_str(), args, self)), want);
    }
    ++calls;
  }
  EXPECT_GT(calls, 0) << "no calls in " << base << ".expected";
}

INSTANTIATE_TEST_SUITE_P(Cases, InterpreterCaseTest, ::testing::ValuesIn(CaseNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace zt
