/*
 * Pins how script values turn into text in two styles. Display, through AppendDisplayText, writes
 * arrays and structs in full; Concat, through AppendValueText, refuses arrays and writes an object
 * only by way of its toString. Failures arrive as script exceptions, which ErrorOf reduces to a
 * comparable string. Both styles have to stop at values that lead back to themselves and to forget
 * what they were writing when an error cuts them short, so several tests write the same values
 * again afterwards. Templates, BigInt digits and the append helpers are covered at the end.
 */
#include "core/value_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "core/accessors.h"
#include "core/arrays.h"
#include "core/boxes.h"
#include "core/conversions.h"
#include "core/function.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/vm_state.h"
#include "gc_test_support.h"

namespace zt {
namespace value_text_test {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Runs f and reports the script error as text. Only ZTScriptException is caught, so any other
// exception escapes and fails the test. The message is read from the pending value in the VM error
// state, not from the C++ exception, and a thrown value that is no native error gives a marker
// string instead.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ZTScriptException&) {
    QXException* e = ValueAsQXException(GetVMErrorState().pending_thrown_value);
    return e ? e->message()->text() : "<not a native error>";
  }
  return "<no error>";
}

// Host hooks are emptied on both sides of a test because an installed value_to_text changes what
// Display writes, and the expected errors hold only without one.
class ValueTextTest : public testing_support::HeapTest {
 protected:
  void SetUp() override {
    HeapTest::SetUp();
    SetVMHostHooks({});
  }
  void TearDown() override {
    SetVMHostHooks({});
    HeapTest::TearDown();
  }

  static std::string Display(ztval v) {
    std::string out;
    AppendDisplayText(out, v);
    return out;
  }
  static std::string Concat(ztval v) {
    std::string out;
    AppendValueText(out, v);
    return out;
  }
  static ztval Str(const char* text) { return MakeStringValueFromCString(text); }
  // The result is a tagged native, not an object. That is why Concat answers "Invalid kind" for it
  // while Display writes its elements.
  static ztval Array(std::initializer_list<ztval> values) {
    const std::vector<ztval> list(values);
    return MakeTaggedNativeValue(NewZTLArrayFromVector(list));
  }
  // Members are set in list order, and the expected texts rely on the display following that
  // order.
  static QXObjectBase* Struct(std::initializer_list<std::pair<const char*, ztval>> members) {
    QXObjectBase* o = NewQXObjectBase(&OrdinaryObjectMethods);
    for (const auto& [key, value] : members) o->SetOwnValue(InternName(key), value);
    return o;
  }
  // Adds a member once the object exists, which cycles need: an object cannot appear in its own
  // initializer list.
  static void SetMember(QXObjectBase* o, const char* key, ztval value) { o->SetOwnValue(InternName(key), value); }
};

// A whole number that fits in int64 is written without decimals, anything else with two. The
// limits show the edge: -2^63 fits and prints plain, while +2^63 is one too large and gets ".00",
// as does 1e300.
TEST_F(ValueTextTest, NumbersInBothStyles) {
  struct Case {
    // Rounding works on the stored binary value. 0.125 is an exact tie and goes to the even 0.12,
    // 0.375 likewise to 0.38, while 2.675 is stored slightly below its decimal form and gives
    // 2.67. Negative zero loses its sign as a whole number, but -0.001 keeps it after rounding.
    double d;
    const char* text;
  };
  // The two-decimal rows are python3 '%.2f' % d (exact binary values, ties to even).
  const Case cases[] = {
      {3.0, "3"},
      {2.5, "2.50"},
      {-0.25, "-0.25"},
      {-0.0, "0"},
      {1.0 / 3.0, "0.33"},
      {0.125, "0.12"},
      {0.375, "0.38"},
      {2.675, "2.67"},
      {1.005, "1.00"},
      {-0.001, "-0.00"},
      {1e15 + 0.5, "1000000000000000.50"},
      {std::nan(""), "NaN"},
      {kInf, "inf"},
      {-kInf, "-inf"},
      {-9223372036854775808.0, "-9223372036854775808"},
      {9223372036854775808.0, "9223372036854775808.00"},
      {1e300,
       "1000000000000000052504760255204420248704468581108159154915854115511802457988908195786371375080447864043704"
       "443832883878176942523235360430575644792184786706982848387200926575803737830233794788090059368953234970799945"
       "081119038967640880074652742780142494579258788820056842838115669472196386865459400540160.00"},
      {1e160,  // boxed in the value word
       "1000000000000000006528407745068226556845664214888626711844884454552051177783818114251033750998886703581634"
       "2470187175785193750117648543530356184548650438281396224.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Display(MakeRealValue(c.d)), c.text);
    EXPECT_EQ(Concat(MakeRealValue(c.d)), c.text);
  }
}

TEST_F(ValueTextTest, ScalarKinds) {
  // The resource text takes its name from this registration, so the tag has to exist before the
  // table is built.
  const uint16_t sprite_tag = RegisterTypeTag(ZTResourceTypeTag(), "TextTestSprite");
  const KeyId symbol_key = InternName("mysym");
  struct Case {
    const char* label;
    ztval v;
    // Display pads a pointer to sixteen uppercase hex digits, and names a symbol by its interned
    // key whether or not it has a description.
    const char* display;
    // Concatenation writes a pointer as 0x with lowercase digits and no padding, so null is "0x0".
    // A symbol shows its description, and empty parentheses when there is none.
    const char* concat;
  };
  const Case cases[] = {
      {"int32", MakeInt32Value(-7), "-7", "-7"},
      {"int64", MakeBoxedInt64Value(-(int64_t{1} << 60)), "-1152921504606846976", "-1152921504606846976"},
      {"true", MakeBoolValue(true), "1", "1"},
      {"false", MakeBoolValue(false), "0", "0"},
      {"undefined", kUndefinedValue, "undefined", "undefined"},
      {"null", kNullValue, "null", "null"},
      {"ptr", MakeRawPointerValue(reinterpret_cast<const void*>(uintptr_t{0x123456789ABC})), "0000123456789ABC",
       "0x123456789abc"},
      {"null ptr", MakeRawPointerValue(nullptr), "null", "0x0"},
      {"resource", MakeResourceRefValue(sprite_tag, 42), "@ref TextTestSprite(42)", "@ref TextTestSprite(42)"},
      {"symbol", MakeNewSymbolValue(static_cast<int32_t>(symbol_key), "described"), "Symbol(mysym)",
       "Symbol(described)"},
      {"symbol without description", MakeNewSymbolValue(static_cast<int32_t>(symbol_key), nullptr), "Symbol(mysym)",
       "Symbol()"},
      {"top-level string", Str("say \"hi\"\n"), "say \"hi\"\n", "say \"hi\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Display(c.v), c.display);
    EXPECT_EQ(Concat(c.v), c.concat);
  }
}

TEST_F(ValueTextTest, KindsWithoutTextRaise) {
  // Digits are base 1e9 with the lowest first, and false marks a negative number: -(1 * 1000000000
  // + 5) = -1000000005.
  const ztval big = MakeBigIntValue(BigIntValue{{5, 1}, false});
  const ztval node = testing_support::Word(new testing_support::Node());
  const ztval array = Array({MakeInt32Value(1)});
  struct Case {
    const char* label;
    ztval v;
    // A null expectation means that this style does not raise for the value, and the check is
    // skipped. The array has text only in Display, the BigInt only in Concat.
    const char* display_error;
    const char* concat_error;
  };
  const Case cases[] = {
      {"unset", kUnsetValue, "STRING argument is unset", "STRING argument is unset"},
      {"zero word", ztval{0}, "incorrect type (unknown) expecting a String (QXGS)", "Invalid kind"},
      {"BigInt", big, "incorrect type (unknown) expecting a String (QXGS)", nullptr},
      {"native", node, "incorrect type (TestNode) expecting a String (QXGS)", "Invalid kind"},
      {"array native", array, nullptr, "Invalid kind"},
      {"symbol without box", MakePointerWord(ValueKind::Symbol, nullptr), "incorrect type (unknown) expecting a String (QXGS)",
       "Invalid kind"},
      {"BigInt without box", MakePointerWord(ValueKind::BigInt, nullptr), "incorrect type (unknown) expecting a String (QXGS)",
       "Invalid kind"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.display_error) {
      EXPECT_EQ(ErrorOf([&] { Display(c.v); }), c.display_error);
    }
    if (c.concat_error) {
      EXPECT_EQ(ErrorOf([&] { Concat(c.v); }), c.concat_error);
    }
  }
  EXPECT_EQ(Concat(big), "-1000000005");

  // The host writes what the core cannot.
  VMHostHooks hooks;
  // Returning nullopt declines the value, and the core then raises its usual error, as the BigInt
  // shows below.
  hooks.value_to_text = [](ztval v) -> std::optional<std::string> {
    if (Is(v, ValueKind::TaggedNative)) return std::string("ref TestNode");
    return std::nullopt;
  };
  SetVMHostHooks(hooks);
  EXPECT_EQ(Display(node), "ref TestNode");
  // The outer array is a tagged native too, so the hook would accept it. Getting brackets proves
  // that the core writes arrays itself and asks the host only for the element, whose answer goes
  // in without quotes.
  EXPECT_EQ(Display(Array({node})), "[ ref TestNode ]");
  EXPECT_EQ(ErrorOf([&] { Display(big); }), "incorrect type (unknown) expecting a String (QXGS)");
}

// Arrays join elements with a bare comma, structs join members with a comma and a space. The inner
// padding belongs to the brackets themselves, so an empty container shows two spaces.
TEST_F(ValueTextTest, ArraysAndStructsUseTheirOwnSeparators) {
  EXPECT_EQ(Display(Array({MakeInt32Value(1), Array({MakeBoolValue(true), MakeRealValue(3)})})), "[ 1,[ 1,3 ] ]");
  EXPECT_EQ(Display(Array({})), "[  ]");
  EXPECT_EQ(Display(MakeObjectValue(Struct({}))), "{  }");
  EXPECT_EQ(Display(MakeObjectValue(Struct({{"a", MakeInt32Value(1)}, {"b", MakeInt32Value(2)}}))),
            "{ a : 1, b : 2 }");
  // Strings inside containers are quoted and escaped; bytes of 0x80 and above pass through.
  EXPECT_EQ(Display(Array({Str("q\"b\\s\b\t\n\f\r\x01\x1f\xc3\xa9")})),
            "[ \"q\\\"b\\\\s\\b\\t\\n\\f\\r\\u0001\\u001F\xc3\xa9\" ]");
  // The struct is used twice inside the outer one, in the list and as a member, and must be
  // written in full both times.
  QXObjectBase* inner = Struct({{"k", kUndefinedValue}, {"s", Str("x")}});
  QXObjectBase* outer =
      Struct({{"list", Array({MakeRealValue(0.5), Str("y"), MakeObjectValue(inner)})}, {"inner", MakeObjectValue(inner)}});
  EXPECT_EQ(Display(MakeObjectValue(outer)),
            "{ list : [ 0.50,\"y\",{ k : undefined, s : \"x\" } ], inner : { k : undefined, s : \"x\" } }");
  // Hidden and non-enumerable members are not shown.
  QXObjectBase* o = Struct({{"shown", MakeInt32Value(1)}});
  o->DefineOwnValue(InternName("method"), MakeInt32Value(2), kAttrMethod);
  o->DefineOwnValue(InternName("slot"), MakeInt32Value(3), kAttrInternalSlot | kAttrHidden);
  // StructToText is called directly here, so the member filter is checked without going through
  // the choice that Display makes by kind.
  EXPECT_EQ(StructToText(o)->text(), "{ shown : 1 }");
  // An object that wraps an array shows as the array.
  QXObjectBase* wrapper = NewQXObjectBase(&OrdinaryObjectMethods);
  wrapper->SetNativeObject(NewZTLArrayFromVector({MakeInt32Value(4)}));
  EXPECT_EQ(Display(MakeObjectValue(wrapper)), "[ 4 ]");
}

TEST_F(ValueTextTest, RecursionIsCutWithAQuotedWarning) {
  ZTLArray* array = NewZTLArray(0);
  array->SetElementGrow(0, MakeInt32Value(1));
  // The array becomes its own second element, so the writer meets it again while it is still open.
  array->SetElementGrow(1, array->ToValue());
  EXPECT_EQ(Display(array->ToValue()), "[ 1,\"Warning: recursive array found\" ]");

  QXObjectBase* s = Struct({{"n", MakeInt32Value(1)}});
  SetMember(s, "self", MakeObjectValue(s));
  // Here the struct is reached again through an array, so the record of open values must span both
  // kinds. Entering an array must not forget the structs around it.
  SetMember(s, "list", Array({MakeObjectValue(s)}));
  EXPECT_EQ(Display(MakeObjectValue(s)),
            "{ n : 1, self : \"Warning: recursive struct found\", list : [ \"Warning: recursive struct found\" ] }");

  // The same array twice side by side is not a cycle.
  const ztval shared = Array({MakeInt32Value(2)});
  // A value has to leave the record once it is written; otherwise the second copy would become a
  // warning.
  EXPECT_EQ(Display(Array({shared, shared})), "[ [ 2 ],[ 2 ] ]");
}

TEST_F(ValueTextTest, DeepNestingRaisesARangeErrorAndLeavesNothingMarked) {
  // Deeper than the writer follows, arrays and structs alike: a script error, not a native stack overflow.
  for (const bool structs : {false, true}) {
    ztval v = MakeInt32Value(1);
    // Wrapping goes from the innermost value outwards in a loop, so building the depth needs no
    // recursion; only writing it does.
    for (int i = 0; i < 30000; ++i) v = structs ? MakeObjectValue(Struct({{"a", v}})) : Array({v});
    EXPECT_EQ(ErrorOf([&] { Display(v); }), "Maximum call stack size exceeded") << structs;
    // The error passes through every level that was open, and each must take its own entry off the
    // list on the way out.
    EXPECT_TRUE(GetVMState().value_text.visited.empty());
  }
  // Nesting well within the limit is written whole.
  ztval v = MakeInt32Value(1);
  std::string expected = "1";
  for (int i = 0; i < 500; ++i) {
    v = Array({v});
    // The expected text grows in step with the value: after two rounds it is "[ [ 1 ] ]".
    expected = "[ " + expected + " ]";
  }
  EXPECT_EQ(Display(v), expected);
}

TEST_F(ValueTextTest, AFailedWriteLeavesNothingMarkedAsBeingWritten) {
  ZTLArray* holey = NewZTLArray(2);  // element 1 missing: reading it raises
  holey->SetElement(0, MakeInt32Value(1));
  QXObjectBase* s = Struct({{"a", holey->ToValue()}});
  // The failure comes while both the struct and the array inside it are open, so two marks have to
  // be undone.
  EXPECT_EQ(ErrorOf([&] { Display(MakeObjectValue(s)); }), "index out of range");
  // Filling the gap makes the same two objects writable, which leaves stale marks as the only
  // thing that could spoil the next texts.
  holey->SetElement(1, MakeInt32Value(2));
  // Were the array or the struct still on the visited stack, these would show the recursion warning.
  EXPECT_EQ(Display(holey->ToValue()), "[ 1,2 ]");
  EXPECT_EQ(Display(MakeObjectValue(s)), "{ a : [ 1,2 ] }");
}

ztval ReturnCustom(ztval, ztval, int32_t, const ztval*) { return MakeStringValueFromCString("custom"); }
// Used as a toString whose result is not a string: the writers drop the number instead of
// converting it.
ztval ReturnNumber(ztval, ztval, int32_t, const ztval*) { return MakeInt32Value(9); }

TEST_F(ValueTextTest, FunctionsAndToString) {
  CScriptRef* draw = CreateNativeFunctionObject(ReturnCustom, 0, false, "draw");
  EXPECT_EQ(Display(MakeObjectValue(draw)), "function draw() { }");
  // Built without going through the call that takes a name, so the display falls back to
  // "unknown".
  CScriptRef* nameless = NewCScriptRef(&OrdinaryObjectMethods, CodeKind::Native, reinterpret_cast<void*>(ReturnCustom),
                                       NativeFunctionTrampoline);
  EXPECT_EQ(Display(Array({MakeObjectValue(nameless)})), "[ function unknown() { } ]");

  QXObjectBase* custom = Struct({{"toString", MakeObjectValue(draw)}, {"x", MakeInt32Value(1)}});
  // A toString replaces the member listing altogether: x does not appear.
  EXPECT_EQ(Display(MakeObjectValue(custom)), "custom");
  // Text from toString goes in bare even inside a container, where a plain string would be quoted.
  EXPECT_EQ(Display(Array({MakeObjectValue(custom), MakeInt32Value(2)})), "[ custom,2 ]");
  EXPECT_EQ(Concat(MakeObjectValue(custom)), "custom");
  // A toString that gives no string writes nothing, separator included.
  QXObjectBase* silent = Struct({{"toString", MakeObjectValue(CreateNativeFunctionObject(ReturnNumber, 0, false, "f"))}});
  EXPECT_EQ(Display(Array({MakeObjectValue(silent), MakeInt32Value(2)})), "[ 2 ]");
  EXPECT_EQ(Concat(MakeObjectValue(silent)), "");
  // Without a toString the concatenation style appends nothing for an object.
  EXPECT_EQ(Concat(MakeObjectValue(Struct({{"x", MakeInt32Value(1)}}))), "");
}

// "<name>" followed by the concatenation text of the object's "next".
ztval LinkToString(ztval self, ztval, int32_t, const ztval*) {
  QXObjectBase* o = ValueAsObject(self);
  std::string text = "<" + ValueAsString(o->Get(InternName("name")))->text() + ">";
  const ztval next = o->Get(InternName("next"));
  // The name "raise" is a signal that makes this function fail partway. The null test is needed
  // because next is usually another object, for which no string comes back.
  if (const QXString* s = ValueAsString(next); s && s->text() == "raise") RaiseError("from toString");
  // Enters the concatenation again while an outer call is still waiting for this toString; that
  // nesting is what the cycle guard has to handle.
  AppendValueText(text, next);
  return MakeStringValueFromStdString(std::move(text));
}

TEST_F(ValueTextTest, ConcatenationCyclesEndAtTheSecondVisit) {
  const ztval to_string = MakeObjectValue(CreateNativeFunctionObject(LinkToString, 0, false, "toString"));
  QXObjectBase* a = Struct({{"name", Str("a")}, {"toString", to_string}});
  QXObjectBase* b = Struct({{"name", Str("b")}, {"toString", to_string}});
  // The two objects form a ring. Starting at a, "<a>" is followed by the text of b, "<b>", whose
  // next is a again; a is still being written and adds nothing, so the result is "<a><b>".
  SetMember(a, "next", MakeObjectValue(b));
  SetMember(b, "next", MakeObjectValue(a));
  EXPECT_EQ(Concat(MakeObjectValue(a)), "<a><b>");
  // A later outermost call starts afresh.
  EXPECT_EQ(Concat(MakeObjectValue(b)), "<b><a>");
  EXPECT_EQ(Concat(MakeObjectValue(a)), "<a><b>");

  // An error out of toString leaves the guard as it was.
  SetMember(b, "next", Str("raise"));
  // The error rises from b's toString while a is open as well. Had either stayed marked, the final
  // call would come out shorter than "<a><b>!".
  EXPECT_EQ(ErrorOf([&] { Concat(MakeObjectValue(a)); }), "from toString");
  SetMember(b, "next", Str("!"));
  EXPECT_EQ(Concat(MakeObjectValue(a)), "<a><b>!");
}

// An index with no argument, or too large to hold, leaves its placeholder as written, and so do
// empty or non-numeric braces. Doubled braces give one: "{{{0}}}" reads as "{{", "{0}", "}}" and
// becomes "{a}". Text is copied by whole characters, so E0 takes "{0" along with it and no
// placeholder is seen.
TEST_F(ValueTextTest, FormatTemplate) {
  const std::string_view args[] = {"a", "b"};
  struct Case {
    const char* format;
    const char* expected;
  };
  const Case cases[] = {
      {"{0} and {1}", "a and b"},
      {"{1}{0}{1}", "bab"},
      {"{2}", "{2}"},
      {"{99999999999999999999}", "{99999999999999999999}"},
      {"{00}", "a"},
      {"{{0}}", "{0}"},
      {"{{{0}}}", "{a}"},
      {"{}", "{}"},
      {"{x}", "{x}"},
      {"}{", "}{"},
      {"{0", "{0"},
      {"0}", "0}"},
      {"", ""},
      {"\xc3\xa9{0}\xe2\x82\xac", "\xc3\xa9" "a\xe2\x82\xac"},
      // A lead byte that promises three bytes swallows the brace after it, and stops at the end.
      {"\xe0{0}x", "\xe0{0}x"},
      {"ab\xf0", "ab\xf0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    std::string out;
    FormatTemplate(out, c.format, args);
    EXPECT_EQ(out, c.expected);
  }
  std::string single;
  FormatTemplate(single, "{2}", std::span<const std::string_view>(args, 1));
  EXPECT_EQ(single, "{2}");
}

TEST_F(ValueTextTest, FormatValuesConvertsEveryValue) {
  const ztval values[] = {MakeInt32Value(5), MakeRealValue(2.5), Array({Str("s")})};
  // The starting text shows that formatting appends to the string and does not replace it.
  std::string out = "> ";
  FormatValues(out, "{0}-{1}-{2}-{3}", values, ValueToString);
  // The string inside the array is quoted, as in Display. Index 3 is one past the last of three
  // values, so its placeholder stays.
  EXPECT_EQ(out, "> 5-2.50-[ \"s\" ]-{3}");
}

TEST(BigIntText, DigitsAreBase1e9LeastSignificantFirst) {
  struct Case {
    // Below the top digit each one is padded to nine places: {1, 0, 7} is 7, then 000000000, then
    // 000000001. The sign is written apart from the digits, so an empty negative value is a lone
    // minus.
    BigIntValue value;
    const char* text;
  };
  const Case cases[] = {
      {{{5, 1}, true}, "1000000005"},
      {{{123}, false}, "-123"},
      {{{0}, true}, "0"},
      {{{999999999, 12}, true}, "12999999999"},
      {{{1, 0, 7}, false}, "-7000000000000000001"},
      {{{}, true}, ""},
      {{{}, false}, "-"},
  };
  for (const Case& c : cases) EXPECT_EQ(BigIntToDecimalString(c.value), c.text);
}

TEST(TextUtilities, AppendHelpers) {
  std::string text = "ab";
  // The span points into the string itself, so it is checked before the later appends, which may
  // move the storage.
  const std::span<char> added = AppendZeroBytes(text, 3);
  ASSERT_EQ(text.size(), 5u);
  EXPECT_EQ(added.data(), text.data() + 2);
  EXPECT_EQ(added.size(), 3u);
  EXPECT_EQ(text, std::string("ab\0\0\0", 5));
  // The bound cuts "hello" to "hel", while "hi" ends at its NUL before reaching 10, and a null
  // pointer adds nothing.
  AppendBoundedCString(text, "hello", 3);
  AppendBoundedCString(text, "hi", 10);
  AppendBoundedCString(text, nullptr, 10);
  AppendSpan(text, "x\0y", 3);
  // The length is passed because the text holds NULs, at which a plain C string would end: 5 + 3 +
  // 2 + 3 = 13 bytes.
  EXPECT_EQ(text, std::string("ab\0\0\0helhix\0y", 13));
}

}  // namespace
}  // namespace value_text_test
}  // namespace zt
