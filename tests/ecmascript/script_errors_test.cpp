// Native script errors: the exception that carries a thrown value, error texts, what a catch sees and
// the unhandled-exception report.
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "core/arrays.h"
#include "realm_test_support.h"

namespace zt {
namespace {

using testing_support::LogLine;
using testing_support::LogRecorder;
using testing_support::RealmTest;

// Throws script values and native errors from C++, catches the exception, and then examines what
// stays behind in the VM's error state. The C++ exception only unwinds the frames; the value
// itself waits in pending_thrown_value, from which the error text, the catch conversions and the
// unhandled-exception report are all made. Each throw replaces that value, so a test must read it
// or report it before it throws again. Log output is read back through LogRecorder, which some
// tests clear between cases.
class ScriptErrorsTest : public RealmTest {
 protected:
  // Leaves the value pending, as a throw that nothing caught would.
  static void ThrowAndCatch(ztval v) {
    try {
      ThrowScriptValue(v);
    } catch (const ZTScriptException&) {
    }
  }
  // Raises the error and returns the value it left pending. The value also stays pending, and
  // several tests call this only for that effect.
  static ztval NativeError(ErrorKind kind, const char* message) {
    try {
      RaiseScriptError(kind, message);
    } catch (const ZTScriptException&) {
    }
    return GetVMErrorState().pending_thrown_value;
  }
  // The prototype is null unless one is given, so the object has no inherited "name" or "message"
  // that could slip into the expected text.
  static QXObjectBase* ObjectWith(std::initializer_list<std::pair<const char*, ztval>> members,
                                  QXObjectBase* prototype = nullptr) {
    QXObjectBase* o = NewQXObjectBase(&OrdinaryObjectMethods);
    o->SetPrototype(prototype);
    for (const auto& [key, value] : members) o->SetOwnValue(InternName(key), value);
    return o;
  }
};

TEST_F(ScriptErrorsTest, ErrorTextOfEveryKind) {
  BigIntValue big;
  // The digits are in base 10^9 with the lowest first: 5 + 1 * 10^9 is the "1000000005" expected
  // below.
  big.digits = {5, 1};
  const KeyId symbol_id = InternNewSymbolName();
  QXObjectBase* named = ObjectWith({{"name", Str("Oops")}});
  // An object counts as an error only if it has a "message", own or inherited; with just a "name"
  // it is written "[object]". Without a name the text starts with "ZTLError". Error objects end in
  // a line feed, plain values do not. Booleans are written as 1 and 0, and the pointer in decimal:
  // 0x1234 is 4660.
  const struct {
    const char* label;
    ztval value;
    std::string text;
  } rows[] = {
      {"kind 0", ztval{0}, "[INVALID KIND]"},
      {"real", MakeRealValue(1.5), "1.500000"},
      // A boxed double; the digits are Python's "%f" of 1e160.
      {"boxed real", MakeRealValue(1e160),
       "10000000000000000065284077450682265568456642148886267118448844545520511777838181142510337509988867035816"
       "342470187175785193750117648543530356184548650438281396224.000000"},
      {"negative real", MakeRealValue(-2), "-2.000000"},
      {"string", Str("plain text"), "plain text"},
      {"message only", MakeObjectValue(ObjectWith({{"message", Str("m")}})), "ZTLError: m\n"},
      {"inherited name", MakeObjectValue(ObjectWith({{"message", Str("m")}}, named)), "Oops: m\n"},
      {"numeric message", MakeObjectValue(ObjectWith({{"message", MakeInt32Value(4)}})), "ZTLError: 4\n"},
      {"no message", MakeObjectValue(ObjectWith({{"name", Str("x")}})), "[object]"},
      {"int32", MakeInt32Value(-7), "-7"},
      {"undefined", kUndefinedValue, "undefined"},
      {"pointer", MakeRawPointerValue(reinterpret_cast<void*>(0x1234)), "4660"},
      {"int64", MakeInt64Value(int64_t{1} << 50), "1125899906842624"},
      {"null", kNullValue, "null"},
      {"true", MakeBoolValue(true), "1"},
      {"false", MakeBoolValue(false), "0"},
      {"unset", kUnsetValue, "unset"},
      {"BigInt", MakeBigIntValue(big), "1000000005"},
      {"symbol", MakeNewSymbolValue(static_cast<int32_t>(symbol_id), "d"),
       std::string("symbol::") + GetNameText(symbol_id)},
      {"native TypeError", NativeError(ErrorKind::TypeError, "bad thing"), "TypeError: bad thing\n"},
      {"native URIError", NativeError(ErrorKind::URIError, "u"), "URIError: u\n"},
      {"other native", MakeTaggedNativeValue(NewZTLArray(0)), "Array"},
      {"resource", MakeResourceRefValue(QXArray::GetTypeTag(), 12), "@ref Array(12)"},
  };
  // Makes sure that the large real is really stored in a box; otherwise its row would not cover
  // that path.
  ASSERT_TRUE(Is(MakeRealValue(1e160), ValueKind::BoxedDouble));
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(GetErrorText(row.value), row.text);
  }
  // Kind 9 is outside the known kinds and falls back to "Error". It is raised after the table's
  // native errors, so it is the pending value that the next check reads.
  EXPECT_EQ(GetErrorText(NativeError(static_cast<ErrorKind>(9), "odd")), "Error: odd\n");
  EXPECT_EQ(GetThrownValueText(), "Error: odd\n");
}

TEST_F(ScriptErrorsTest, ErrorTextWritesEachErrorObjectOnceAndFewOfThem) {
  // An error whose name is itself, one whose name and message are itself, a pair naming each other, and a
  // chain of 100 errors each named by the next: each object is written once, at most eight in all.
  QXObjectBase* self_named = ObjectWith({{"message", Str("m")}});
  // An object can only refer to itself once it exists, so the loop is closed after creation.
  self_named->SetOwnValue(InternName("name"), MakeObjectValue(self_named));
  QXObjectBase* self_both = ObjectWith({});
  self_both->SetOwnValue(InternName("name"), MakeObjectValue(self_both));
  self_both->SetOwnValue(InternName("message"), MakeObjectValue(self_both));
  QXObjectBase* a = ObjectWith({{"message", Str("a")}});
  QXObjectBase* b = ObjectWith({{"message", Str("b")}, {"name", MakeObjectValue(a)}});
  a->SetOwnValue(InternName("name"), MakeObjectValue(b));
  QXObjectBase* chain = ObjectWith({{"name", Str("Last")}, {"message", Str("0")}});
  // The last object made, with message 99, is the outermost; each one's name is the object made
  // before it.
  for (int i = 1; i < 100; ++i) {
    chain = ObjectWith({{"name", MakeObjectValue(chain)}, {"message", Str(std::to_string(i).c_str())}});
  }
  EXPECT_EQ(GetErrorText(MakeObjectValue(self_named)), "[object]: m\n");
  EXPECT_EQ(GetErrorText(MakeObjectValue(self_both)), "[object]: [object]\n");
  // Writing a starts with its name, b, whose own name is a again. As a is already being written it
  // becomes "[object]", then come b's message and a's.
  EXPECT_EQ(GetErrorText(MakeObjectValue(a)), "[object]: b\n: a\n");
  // Objects 99 down to 92 use up the eight, so 91 is written "[object]". Names come before
  // messages, which puts the innermost message first.
  EXPECT_EQ(GetErrorText(MakeObjectValue(chain)),
            "[object]: 92\n: 93\n: 94\n: 95\n: 96\n: 97\n: 98\n: 99\n");
}

TEST_F(ScriptErrorsTest, ThrownValueTravelsThroughNativeFramesAndIsCaughtByType) {
  const ztval thrown = MakeObjectValue(JS_NewObject());
  int unwound = 0;
  struct Frame {
    int* unwound;
    // Runs when the frame is unwound, so the count shows that the throw destroys the locals of
    // native frames. One Frame in inner and one in middle make 2.
    ~Frame() { ++*unwound; }
  };
  auto inner = [&] {
    Frame frame{&unwound};
    ThrowValue(thrown);
  };
  auto middle = [&] {
    Frame frame{&unwound};
    try {
      inner();
    } catch (const std::runtime_error&) {
      ADD_FAILURE() << "a script exception is not a runtime_error";
    }
  };
  bool caught = false;
  try {
    middle();
  } catch (const ZTScriptException&) {
    caught = true;
  }
  EXPECT_TRUE(caught);
  EXPECT_EQ(unwound, 2);
  EXPECT_EQ(GetVMErrorState().pending_thrown_value, thrown);
  EXPECT_EQ(GetThrownScriptValue(), thrown);  // not a native error: answered as it is
}

TEST_F(ScriptErrorsTest, NativeErrorsBecomeErrorObjectsWhenCaught) {
  const VMRealm& realm = GetVMRealm();
  // The script language has no separate prototype for SyntaxError or EvalError here, so both come
  // out with the one at index 0, the plain Error's. JavaScript keeps a class for each kind.
  const struct {
    ErrorKind kind;
    QXObjectBase* script_prototype;  // what a script-language catch sees
    const char* js_class;            // what a JavaScript catch sees
  } rows[] = {
      {ErrorKind::Error, realm.error_prototypes[0], "Error"},
      {ErrorKind::RangeError, realm.error_prototypes[2], "RangeError"},
      {ErrorKind::ReferenceError, realm.error_prototypes[3], "ReferenceError"},
      {ErrorKind::SyntaxError, realm.error_prototypes[0], "SyntaxError"},
      {ErrorKind::TypeError, realm.error_prototypes[5], "TypeError"},
      {ErrorKind::EvalError, realm.error_prototypes[0], "EvalError"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.js_class);
    // Two null prototypes would compare equal below, so a missing one must stop the test here.
    ASSERT_NE(row.script_prototype, nullptr);
    NativeError(row.kind, "expected object");
    const ztval script_value = GetThrownScriptValue();
    EXPECT_EQ(ValueAsObject(script_value)->GetPrototype(), row.script_prototype);
    EXPECT_EQ(Text(Prop(script_value, "message")), "expected object");
    // The same throw is now read as JavaScript sees it. The script-language reading before it must
    // not affect this answer.
    const ztval js_value = GetThrownValue();
    EXPECT_EQ(ValueAsObject(js_value)->GetPrototype(), PrototypeOf(row.js_class));
    EXPECT_EQ(Text(Prop(js_value, "message")), "expected object");
  }

  // An object standing for a native error converts too.
  const ztval native = NativeError(ErrorKind::RangeError, "r");
  QXObjectBase* holder = JS_NewObject();
  // The plain object now carries the native RangeError, and a catch must see the script RangeError
  // at index 2 instead of the holder.
  holder->SetNativeObject(ValueAsTaggedNative(native));
  ThrowAndCatch(MakeObjectValue(holder));
  EXPECT_EQ(ValueAsObject(GetThrownScriptValue())->GetPrototype(), realm.error_prototypes[2]);
}

TEST_F(ScriptErrorsTest, RaiseErrorFormatCutsLongTexts) {
  const std::string long_text(1500, 'x');
  try {
    // The full text would be 1501 characters long. Only the first 1023 are kept, so the "!" is
    // lost with the tail.
    RaiseErrorFormat("%s!", long_text.c_str());
  } catch (const ZTScriptException&) {
  }
  QXException* e = ValueAsQXException(GetVMErrorState().pending_thrown_value);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->message()->text(), std::string(1023, 'x'));
  try {
    RaiseErrorFormat("%d-%s", 12, "ab");
  } catch (const ZTScriptException&) {
  }
  EXPECT_EQ(GetThrownValueText(), "Error: 12-ab\n");
}

// Without a handler the report is one text: the error, then the script stack when there is one.
TEST_F(ScriptErrorsTest, UnhandledExceptionWithoutHandlerReportsOnce) {
  ThrowAndCatch(Str("boom"));
  // The stack text belongs to the VM's error state and not to the thrown value. It is emptied so
  // that the report has no stack part.
  GetVMErrorState().last_stack_text.clear();
  EXPECT_EQ(HandleUnhandledException(), 1);
  // A reference to the recorder's own list, so after the clear below it shows the second report.
  const std::vector<LogLine>& lines = LogRecorder().lines;
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, 1);
  EXPECT_EQ(lines[0].text, "Unhandled exception: boom");

  LogRecorder().lines.clear();
  NativeError(ErrorKind::TypeError, "m");
  GetVMErrorState().last_stack_text = "at f (line 3)\n";
  EXPECT_EQ(HandleUnhandledException(), 1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, 1);
  // The blank line arises because the error text already ends in a line feed and the stack heading
  // is set off by another.
  EXPECT_EQ(lines[0].text, "Unhandled exception: TypeError: m\n\nStack trace:\nat f (line 3)\n");
}

// Handler is a plain function and cannot capture anything, so its answer and what it saw pass
// through these variables.
ztval handler_result = kUndefinedValue;
ztval handler_self = kUnsetValue;
std::vector<ztval> handler_args;
ztval Handler(ztval self, ztval, int32_t argc, const ztval* argv) {
  handler_self = self;
  // The arguments are copied because the test compares them after the call has returned.
  handler_args.assign(argv, argv + argc);
  return handler_result;
}

TEST_F(ScriptErrorsTest, HandlerResultIsTheExitCode) {
  GetVMRealm().unhandled_exception_handler = CreateNativeFunctionObject(Handler, 1, false, "handler");
  const ztval thrown = Str("thrown");
  // Only numbers become exit codes. Reals lose their fraction towards zero, so -2.5 gives -2, and
  // an int64 keeps its low 32 bits, so 2^40 + 5 gives 5. Anything else gives 1, even the string
  // "3", which is not parsed.
  const struct {
    const char* label;
    ztval result;
    int32_t code;
  } rows[] = {
      {"int32", MakeInt32Value(3), 3},
      {"real", MakeRealValue(7.9), 7},
      {"negative real", MakeRealValue(-2.5), -2},
      {"int64", MakeInt64Value((int64_t{1} << 40) + 5), 5},
      {"string", Str("3"), 1},
      {"undefined", kUndefinedValue, 1},
      {"bool", MakeBoolValue(true), 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    // Thrown anew for each row, so no row depends on whether the report before it left the value
    // pending.
    ThrowAndCatch(thrown);
    handler_result = row.result;
    LogRecorder().lines.clear();
    EXPECT_EQ(HandleUnhandledException(), row.code);
    // The handler is called with the global object as its this and the thrown value as its one
    // argument.
    EXPECT_EQ(handler_self, MakeObjectValue(Global()));
    EXPECT_EQ(handler_args, std::vector<ztval>{thrown});
    EXPECT_TRUE(LogRecorder().lines.empty());  // the handler reports, not the runtime
  }
}

TEST_F(ScriptErrorsTest, ReportUnhandledExceptionEndsTheProcessWithTheCode) {
  GetVMRealm().unhandled_exception_handler = CreateNativeFunctionObject(Handler, 1, false, "handler");
  handler_result = MakeInt32Value(3);
  ThrowAndCatch(Str("x"));
  // The call runs in a child process, so its exit does not end the test, and "x" is still pending
  // here for the second case.
  EXPECT_EXIT(ReportUnhandledException(), testing::ExitedWithCode(3), "");
  GetVMRealm().unhandled_exception_handler = nullptr;
  // With the handler gone the process ends with 1, and the report must appear on the child's
  // stderr.
  EXPECT_EXIT(ReportUnhandledException(), testing::ExitedWithCode(1), "Unhandled exception: x");
}

TEST_F(ScriptErrorsTest, DeprecationNoticesAreLevelOne) {
  LogDeprecated("numeric id\n");
  // The braces in the argument must come out as they are: only the format string is expanded, not
  // the text put into it.
  LogText("{}", "text {}");
  const std::vector<LogLine>& lines = LogRecorder().lines;
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].level, 1);
  EXPECT_EQ(lines[0].text, "Deprecated: numeric id\n");
  EXPECT_EQ(lines[1].level, 1);
  EXPECT_EQ(lines[1].text, "text {}");
}

}  // namespace
}  // namespace zt
