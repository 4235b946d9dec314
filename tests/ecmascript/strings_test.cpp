// Strings: the wrapper and its index properties, the UTF-16 view against UTF-8 text, the constructor's
// statics, the iterator, case mapping and normalisation, and texts large enough to find size faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/accessors.h"
#include "core/core.h"
#include "core/function.h"
#include "realm_test_support.h"
#include "script/bytecode.h"
#include "script/slow_paths.h"

namespace zt {
namespace {

using testing_support::RealmTest;

class StringsTest : public RealmTest {
 protected:
  static ztval Static(const char* name, std::vector<ztval> args) {
    const ztval string = GlobalValue("String");
    return JS_Call(string, Prop(string, name), static_cast<int32_t>(args.size()), args.data());
  }
  static ztval Int(int32_t i) { return MakeInt32Value(i); }
  template <class F>
  std::string Thrown(F&& action) {
    return ErrorText(Caught(action));
  }
};

TEST_F(StringsTest, WrapperCountsUnitsAndHasReadOnlyEnumerableIndices) {
  const ztval wrapper = JS_Construct(ValueAsObject(GlobalValue("String")), nullptr, 1, std::vector{Str("a\xC3\xA9")}.data());
  QXObjectBase* o = ValueAsObject(wrapper);
  EXPECT_EQ(Prop(wrapper, "length"), MakeInt32Value(2));
  EXPECT_EQ(Text(Prop(wrapper, "0")), "a");
  EXPECT_EQ(Text(Prop(wrapper, "1")), "\xC3\xA9");
  EXPECT_EQ(Prop(wrapper, "2"), kUndefinedValue);
  const PropertySlot index = o->GetOwnProperty(InternName("1"));
  ASSERT_FALSE(index.absent);
  EXPECT_EQ(index.attributes & (kAttrEnumerable | kAttrWritable | kAttrConfigurable), kAttrEnumerable);
  // Writes and deletes of an index are refused; the keys list the indices first.
  EXPECT_FALSE(o->Set(InternName("0"), Str("z")));
  EXPECT_EQ(Text(Prop(wrapper, "0")), "a");
  EXPECT_EQ(o->Delete(InternName("1")), MakeBoolValue(false));
  std::vector<KeyId> keys;
  o->GetMethods()->OwnPropertyKeys(o, keys);
  ASSERT_GE(keys.size(), 2u);
  EXPECT_STREQ(GetNameText(keys[0]), "0");
  EXPECT_STREQ(GetNameText(keys[1]), "1");
  // A primitive reaches the same view through ToObject.
  QXObjectBase* wrapped = JS_ToObject(Str("x\xF0\x9F\x98\x80"));
  EXPECT_EQ(Text(wrapped->Get(InternName("2"))), "\xED\xB8\x80");
  EXPECT_EQ(wrapped->Get(InternName("length")), MakeInt32Value(3));
}

TEST_F(StringsTest, FromCharCodeJoinsPairsAndKeepsLoneSurrogates) {
  const struct {
    std::vector<int32_t> units;
    const char* expected;
  } rows[] = {
      {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
      {{0xD83D, 97}, "\xED\xA0\xBD" "a"},
      {{0xE000, 97}, "\xEE\x80\x80" "a"},
      {{65 + 65536}, "A"},
      {{65, 0, 66}, "A"},  // a unit 0 ends the text
      {{0x416, 0x4E2D}, "\xD0\x96\xE4\xB8\xAD"},
  };
  for (const auto& row : rows) {
    std::vector<ztval> args;
    for (int32_t u : row.units) args.push_back(Int(u));
    EXPECT_EQ(Text(Static("fromCharCode", args)), row.expected);
  }
}

TEST_F(StringsTest, FromCodePointRejectsFractionsAndRange) {
  EXPECT_EQ(Text(Static("fromCodePoint", {Int(0x1F600), Int(0xD800)})), "\xF0\x9F\x98\x80\xED\xA0\x80");
  EXPECT_EQ(Thrown([] { Static("fromCodePoint", {MakeRealValue(1.5)}); }), "RangeError: ES2020 - 21.1.2.2 - 5.c");
  EXPECT_EQ(Thrown([] { Static("fromCodePoint", {Int(1114112)}); }), "RangeError: ES2020 - 21.1.2.2 - 5.d");
  EXPECT_EQ(Thrown([] { Static("fromCodePoint", {Int(-1)}); }), "RangeError: ES2020 - 21.1.2.2 - 5.d");
}

TEST_F(StringsTest, IteratorStepsByUnit) {
  const ztval s = Str("a\xF0\x9F\x98\x80");
  const ztval f = JS_ToObject(s)->Get(GetWellKnownSymbols().iterator);
  const ztval it = Call(f, s);
  std::vector<std::string> seen;
  for (int i = 0; i < 5; ++i) {
    const ztval result = CallMethod(it, "next");
    if (JS_ToBoolean(Prop(result, "done"))) break;
    seen.push_back(Text(Prop(result, "value")));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "\xED\xA0\xBD", "\xED\xB8\x80"}));
  EXPECT_EQ(Prop(CallMethod(it, "next"), "done"), MakeBoolValue(true));
}

TEST_F(StringsTest, StringOfSymbolIsItsDisplayText) {
  const ztval symbol = Call(GlobalValue("Symbol"), kUndefinedValue, {Str("x")});
  EXPECT_EQ(Text(Call(GlobalValue("String"), kUndefinedValue, {symbol})), "Symbol(x)");
  EXPECT_EQ(Text(Call(GlobalValue("String"), kUndefinedValue)), "");
}

TEST_F(StringsTest, PositionsCountUnitsOrBytesAsEachMethodSays) {
  // "a", U+00E9, U+1F600, "b": units 0, 1, 2-3, 4; bytes 0, 1-2, 3-6, 7.
  const ztval s = Str("a\xC3\xA9\xF0\x9F\x98\x80" "b");
  EXPECT_EQ(CallMethod(s, "indexOf", {Str("b")}), Int(4));
  EXPECT_EQ(CallMethod(s, "charCodeAt", {Int(2)}), Int(0xD83D));
  EXPECT_EQ(CallMethod(s, "codePointAt", {Int(2)}), Int(0x1F600));
  EXPECT_EQ(CallMethod(s, "codePointAt", {Int(3)}), Int(0xDE00));
  EXPECT_EQ(Text(CallMethod(s, "slice", {Int(1), Int(4)})), "\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(Text(CallMethod(s, "substring", {Int(3), Int(2)})), "\xED\xA0\xBD");
  EXPECT_EQ(CallMethod(s, "startsWith", {Str("b"), Int(7)}), MakeBoolValue(true));
  // The replacement function gets the byte offset.
  const auto offset = [](ztval, ztval, int32_t argc, const ztval* argv) {
    return MakeStringValueFromStdString("<" + JS_ToString(argc > 1 ? argv[1] : kUndefinedValue)->text() + ">");
  };
  const ztval fn = MakeObjectValue(CreateNativeFunctionObject(offset, 0, false, "offset"));
  EXPECT_EQ(Text(CallMethod(s, "replace", {Str("b"), fn})), "a\xC3\xA9\xF0\x9F\x98\x80<7>");
}

TEST_F(StringsTest, CaseMappingIsSimpleAndPerCodePoint) {
  EXPECT_EQ(Text(CallMethod(Str("\xC3\x84\xD0\x96Z"), "toLowerCase")), "\xC3\xA4\xD0\xB6z");
  const std::string upper = Text(CallMethod(Str("\xC3\x9F"), "toUpperCase"));
  // One code point: exactly one byte that is not a continuation byte.
  EXPECT_EQ(std::count_if(upper.begin(), upper.end(), [](char c) { return (static_cast<uint8_t>(c) & 0xC0) != 0x80; }), 1)
      << upper;
  EXPECT_EQ(Text(CallMethod(Str("\xE4\xB8\xAD!"), "toUpperCase")), "\xE4\xB8\xAD!");
}

TEST_F(StringsTest, NormalizeMatchesPythonOnTheSample) {
  std::ifstream in(std::string(ZT_TEST_DATA_DIR) + "/normalize_sample.tsv");
  const char* forms[] = {"NFC", "NFD", "NFKC", "NFKD"};
  int rows = 0;
  for (std::string line; std::getline(in, line); ++rows) {
    std::istringstream fields(line);
    std::string input;
    std::getline(fields, input, '\t');
    for (const char* form : forms) {
      std::string expected;
      std::getline(fields, expected, '\t');
      SCOPED_TRACE(std::string(form) + " of " + input);
      EXPECT_EQ(Text(CallMethod(Str(input.c_str()), "normalize", {Str(form)})), expected);
    }
  }
  EXPECT_GT(rows, 10);
  EXPECT_EQ(Text(CallMethod(Str("e\xCC\x81"), "normalize")), "\xC3\xA9");
  EXPECT_EQ(Thrown([] { CallMethod(Str("a"), "normalize", {kUndefinedValue}); }),
            "RangeError: ES2020 - 21.1.3.13 - 5 - Must be one of \"NFC\", \"NFD\", \"NFKC\", or \"NFKD\"");
}

TEST_F(StringsTest, SearchTextThatIsARegExpIsRefused) {
  const ztval re = Call(GlobalValue("RegExp"), kUndefinedValue, {Str("b")});
  for (const char* method : {"startsWith", "endsWith", "includes"}) {
    EXPECT_EQ(Thrown([&] { CallMethod(Str("abc"), method, {re}); }), "TypeError: ES2020 - 21.1.3.6 - 4");
  }
}

TEST_F(StringsTest, EmptySeparatorSplitsBetweenCharacters) {
  const ztval parts = CallMethod(Str("\xC3\xA9\xF0\x9F\x98\x80x"), "split", {Str("")});
  QXArray* a = ValueAsArray(parts);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->length(), 3u);
  EXPECT_EQ(Text(a->GetElement(1)), "\xF0\x9F\x98\x80");
  EXPECT_EQ(Text(CallMethod(parts, "join", {Str("")})), "\xC3\xA9\xF0\x9F\x98\x80x");
}

TEST_F(StringsTest, PadFillerIsCutAtACharacter) {
  // Three bytes of room, filled from a two-byte character: one whole character goes in.
  EXPECT_EQ(Text(CallMethod(Str("abc"), "padStart", {Int(6), Str("\xC3\xA9")})), "\xC3\xA9" "abc");
}

// Large texts: sizes are checked before anything is built, and long texts go through the heap.
TEST_F(StringsTest, LargeTextsAndSizeLimits) {
  EXPECT_EQ(Thrown([] { CallMethod(Str("ab"), "repeat", {MakeRealValue(1073741824.0)}); }),
            "RangeError: Invalid string length");
  EXPECT_EQ(Thrown([] { CallMethod(Str("ab"), "padEnd", {MakeRealValue(4294967296.0)}); }),
            "RangeError: Invalid string length");
  const std::string big(10 << 20, 'A');
  const ztval lower = CallMethod(MakeStringValueFromStdString(std::string(big)), "toLowerCase");
  EXPECT_EQ(Text(lower), std::string(10 << 20, 'a'));
  std::string accents;
  for (int i = 0; i < (5 << 20) / 3; ++i) accents += "e\xCC\x81";
  const ztval composed = CallMethod(MakeStringValueFromStdString(std::move(accents)), "normalize");
  EXPECT_EQ(ValueAsString(composed)->size(), static_cast<size_t>((5 << 20) / 3) * 2);
  std::vector<ztval> units(10 << 20, MakeInt32Value(0x4E2D));
  const ztval string = GlobalValue("String");
  const ztval made = JS_Call(string, Prop(string, "fromCharCode"), static_cast<int32_t>(units.size()), units.data());
  EXPECT_EQ(ValueAsString(made)->size(), units.size() * 3);
  EXPECT_EQ(CallMethod(made, "charCodeAt", {Int((10 << 20) - 1)}), Int(0x4E2D));
}

// The interpreter reads properties of a string primitive without making its wrapper; each read must give
// what the wrapper's own Get gives, for own keys, prototype data, absent keys and a prototype accessor.
TEST_F(StringsTest, PrimitivePropertyReadsMatchTheWrapper) {
  QXObjectBase* prototype = PrototypeOf("String");
  prototype->SetOwnValue(InternName("extra"), Int(7));
  const ztval this_getter = MakeObjectValue(CreateNativeFunctionObject(
      [](ztval self, ztval, int32_t, const ztval*) { return self; }, 0, false, "self"));
  QXObjectBase* descriptor = JS_NewObject();
  descriptor->SetOwnValue(InternName("get"), this_getter);
  Call(Prop(GlobalValue("Object"), "defineProperty"), GlobalValue("Object"),
       {MakeObjectValue(prototype), Str("self"), MakeObjectValue(descriptor)});
  const ztval s = Str("a\xC3\xA9\xF0\x9F\x98\x80");  // "aé😀": four UTF-16 units
  for (const char* key : {"length", "0", "1", "2", "3", "4", "01", "-1", "charAt", "extra", "nothing"}) {
    PropertyCache cache;
    // Unit strings are made fresh on each read: strings compare by text, other words as words.
    const auto shown = [](ztval v) { return ValueAsString(v) ? "\"" + Text(v) + "\"" : std::to_string(v.bits); };
    const std::string expected = shown(JS_ToObject(s)->Get(InternName(key)));
    EXPECT_EQ(shown(GetPropertyJS(s, InternName(key), &cache)), expected) << key;
    EXPECT_EQ(shown(GetIndexedJS(s, Str(key))), expected) << key;
  }
  PropertyCache cache;
  EXPECT_EQ(GetPropertyJS(s, InternName("length"), &cache), Int(4));
  EXPECT_EQ(Text(GetIndexedJS(s, Int(1))), "\xC3\xA9");
  EXPECT_EQ(GetIndexedJS(s, Int(4)), kUndefinedValue);
  // The getter is called on a wrapper of the string, as before.
  const ztval self = GetPropertyJS(s, InternName("self"), &cache);
  ASSERT_TRUE(Is(self, ValueKind::Object));
  EXPECT_EQ(Prop(self, "length"), Int(4));
  EXPECT_EQ(Text(ValueAsObject(self)->Get(InternName("[[StringData]]"))), Text(s));
}

// One instruction's cache answers reads of many strings: "length" counts units (plain ASCII from the
// byte count, other texts through their view), and String.prototype's data follows every change made to
// it, including a removal that moves another key holding the same word into the cached slot.
TEST_F(StringsTest, CachedPrimitiveReadsFollowTheTextAndStringPrototype) {
  PropertyCache length_cache;
  const auto length_of = [&](ztval s) { return GetPropertyJS(s, GetStandardNames().length, &length_cache); };
  const std::string long_ascii(100, 'q');
  const struct {
    ztval text;
    int32_t units;
  } lengths[] = {
      {Str("abc"), 3},
      {Str(""), 0},
      {Str("a\xC3\xA9"), 2},                                  // "aé"
      {Str("x\xF0\x9F\x98\x80"), 3},                           // "x😀": a surrogate pair
      {MakeStringValueFromView("ab\0cd", 5), 2},                // a NUL ends the text
      {MakeStringValueFromView(long_ascii.data(), long_ascii.size()), 100},
      {Str("abc"), 3},
  };
  for (const auto& row : lengths) {
    // The first read learns the text, the second is answered from what it learnt.
    EXPECT_EQ(length_of(row.text), Int(row.units)) << Text(row.text);
    EXPECT_EQ(length_of(row.text), Int(row.units)) << Text(row.text);
    EXPECT_EQ(JS_ToObject(row.text)->Get(GetStandardNames().length), Int(row.units)) << Text(row.text);
  }
  // A String object through the same cache reads its own "length", and strings still read theirs.
  const ztval wrapper = JS_Construct(ValueAsObject(GlobalValue("String")), nullptr, 1, std::vector{Str("wxyz")}.data());
  EXPECT_EQ(length_of(wrapper), Int(4));
  EXPECT_EQ(length_of(Str("ab")), Int(2));

  QXObjectBase* prototype = PrototypeOf("String");
  const KeyId tag = InternName("tag");
  PropertyCache tag_cache;
  const auto tag_of = [&](const char* text) { return GetPropertyJS(Str(text), tag, &tag_cache); };
  EXPECT_EQ(tag_of("a"), kUndefinedValue);
  prototype->Set(tag, Int(1));
  EXPECT_EQ(tag_of("a"), Int(1));
  EXPECT_EQ(tag_of("bc"), Int(1));
  prototype->Set(tag, Int(2));
  EXPECT_EQ(tag_of("a"), Int(2));
  // "tag" was the last key: once it is gone, "other" takes its slot with the word the cache holds.
  EXPECT_EQ(prototype->Delete(tag), MakeBoolValue(true));
  prototype->Set(InternName("other"), Int(2));
  EXPECT_EQ(tag_of("a"), kUndefinedValue);
  prototype->Set(tag, Int(3));
  EXPECT_EQ(tag_of("a"), Int(3));
  // Redefined as an accessor in place: the getter runs on the string's wrapper.
  const ztval length_getter = MakeObjectValue(CreateNativeFunctionObject(
      [](ztval self, ztval, int32_t, const ztval*) { return JS_ToObject(self)->Get(GetStandardNames().length); }, 0,
      false, "get tag"));
  QXObjectBase* descriptor = JS_NewObject();
  descriptor->SetOwnValue(InternName("get"), length_getter);
  Call(Prop(GlobalValue("Object"), "defineProperty"), GlobalValue("Object"),
       {MakeObjectValue(prototype), Str("tag"), MakeObjectValue(descriptor)});
  EXPECT_EQ(tag_of("abcde"), Int(5));
  EXPECT_EQ(tag_of("ab"), Int(2));

  // A method read, then the method replaced on the prototype; an object through the same cache reads its
  // own property, and strings go on reading the prototype's.
  PropertyCache method_cache;
  const KeyId char_at = InternName("charAt");
  const ztval original = prototype->Get(char_at);
  EXPECT_EQ(GetPropertyJS(Str("s"), char_at, &method_cache), original);
  EXPECT_EQ(GetPropertyJS(Str("t"), char_at, &method_cache), original);
  prototype->Set(char_at, Int(9));
  EXPECT_EQ(GetPropertyJS(Str("s"), char_at, &method_cache), Int(9));
  QXObjectBase* own = JS_NewObject();
  own->SetOwnValue(char_at, Int(4));
  EXPECT_EQ(GetPropertyJS(MakeObjectValue(own), char_at, &method_cache), Int(4));
  EXPECT_EQ(GetPropertyJS(Str("s"), char_at, &method_cache), Int(9));
  EXPECT_EQ(GetPropertyJS(MakeObjectValue(own), char_at, &method_cache), Int(4));
}

// String.prototype's methods take a string this unboxed (so replace hands the primitive on, as node does);
// other natives still see the wrapper.
TEST_F(StringsTest, StringMethodsTakeThePrimitiveThis) {
  const ztval s = Str("ab");
  EXPECT_EQ(CallMethod(s, "charCodeAt", {Int(1)}), Int(98));
  const ztval seen_first = MakeObjectValue(CreateNativeFunctionObject(
      [](ztval, ztval, int32_t argc, const ztval* argv) {
        GetVMRealm().global_object->SetOwnValue(InternName("seen"), argc > 0 ? argv[0] : kUnsetValue);
        return MakeStringValueFromCString("replaced");
      },
      2, false, "replacer"));
  QXObjectBase* searcher = JS_NewObject();
  searcher->SetOwnValue(static_cast<KeyId>(GetWellKnownSymbols().replace), seen_first);
  EXPECT_EQ(Text(CallMethod(s, "replace", {MakeObjectValue(searcher), Str("x")})), "replaced");
  EXPECT_EQ(GlobalValue("seen"), s);
  const ztval object_value_of = Prop(MakeObjectValue(PrototypeOf("Object")), "valueOf");
  const ztval boxed = Call(object_value_of, s);
  ASSERT_TRUE(Is(boxed, ValueKind::Object));
  EXPECT_EQ(Prop(boxed, "length"), Int(2));
}

}  // namespace
}  // namespace zt
