// The JSON writer's layouts and number texts, JSON.stringify and JSON.parse (replacers, gaps, toJSON,
// revivers, the errors and their texts, nesting limits), and console.log and alert.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "reflection_test_support.h"
#include "stdlib/json.h"

namespace zt {
namespace {

using testing_support::ReflectionTest;

// {"a": 1, "b": [true, null], "e": [], "f": {}} through a writer.
std::string WriteSample(ExtendedPrettyWriter& w) {
  // Expects a fresh writer, because the whole text is returned at the end. Besides nested values
  // it has an empty array and an empty object, which stay on one line in each layout.
  w.StartObject();
  w.Key("a");
  w.Int(1);
  w.Key("b");
  w.StartArray();
  w.Bool(true);
  w.Null();
  w.EndArray();
  w.Key("e");
  w.StartArray();
  w.EndArray();
  w.Key("f");
  w.StartObject();
  w.EndObject();
  w.EndObject();
  // The text is copied into a string, so the result does not depend on the writer.
  return std::string(w.Text());
}

TEST(JsonWriterTest, IndentStringsCountsAndCompactOutput) {
  ExtendedPrettyWriter two_blanks(' ', 2);
  ExtendedPrettyWriter string_of_two(' ', 2);
  // The same two blanks given as a string must lay the text out exactly as the character and count
  // do.
  string_of_two.SetIndentString("  ");
  const std::string expected = "{\n  \"a\": 1,\n  \"b\": [\n    true,\n    null\n  ],\n  \"e\": [],\n  \"f\": {}\n}";
  EXPECT_EQ(WriteSample(two_blanks), expected);
  EXPECT_EQ(WriteSample(string_of_two), expected);

  ExtendedPrettyWriter dashes(' ', 2);
  // The string is repeated once for each level, so values inside "b" are led by four dashes.
  dashes.SetIndentString("--");
  EXPECT_EQ(WriteSample(dashes), "{\n--\"a\": 1,\n--\"b\": [\n----true,\n----null\n--],\n--\"e\": [],\n--\"f\": {}\n}");

  // A count of 0 drops the line breaks and also the blank after each colon.
  ExtendedPrettyWriter compact(' ', 0);
  EXPECT_EQ(WriteSample(compact), R"({"a":1,"b":[true,null],"e":[],"f":{}})");
}

TEST(JsonWriterTest, NumbersAndEscapes) {
  // Whole doubles keep ".0" and -0.0 keeps its sign, unlike NumberToText, which writes "1" and
  // "0". At 1e21 the exponent form begins, without a plus sign.
  const struct {
    double d;
    const char* text;
  } doubles[] = {{1, "1.0"},          {-0.0, "-0.0"},     {0, "0.0"},   {0.1, "0.1"},   {1e21, "1e21"},
                 {1.5e-7, "1.5e-7"}, {1e-7, "1e-7"},     {1e-6, "0.000001"}, {123.45, "123.45"},
                 {1e20, "100000000000000000000.0"}, {-2.5, "-2.5"}};
  for (const auto& c : doubles) {
    ExtendedPrettyWriter w(' ', 0);
    EXPECT_TRUE(w.Double(c.d));
    EXPECT_EQ(w.Text(), c.text) << c.d;
  }
  ExtendedPrettyWriter refused(' ', 0);
  // A refused number answers false and leaves the text untouched, so the caller has to write
  // something in its place; stringify writes null.
  EXPECT_FALSE(refused.Double(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(refused.Double(std::numeric_limits<double>::infinity()));
  EXPECT_EQ(refused.Text(), "");

  ExtendedPrettyWriter w(' ', 0);
  w.StartArray();
  // The length counts bytes: seven ASCII characters and the two bytes of the last letter. The
  // slash and the two-byte letter go through without an escape.
  w.String(std::string_view("a\tb\x01\"\\/\xc3\xa9", 9));
  // This is one past what a double holds exactly, so the digits would come out different if the
  // value went through a double.
  w.Int64(-9007199254740993);
  w.EndArray();
  EXPECT_EQ(w.Text(), "[\"a\\tb\\u0001\\\"\\\\/\xc3\xa9\",-9007199254740993]");
}

class JsonTest : public ReflectionTest {};

TEST_F(JsonTest, StringifyLayoutsAndGaps) {
  const ztval o = Obj({{"a", I(1)}, {"b", Arr({I(1), Str("x")})}});
  EXPECT_EQ(Json(o), R"({"a":1,"b":[1,"x"]})");
  EXPECT_EQ(Text(Stringify({o, kUndefinedValue, I(2)})), "{\n  \"a\": 1,\n  \"b\": [\n    1,\n    \"x\"\n  ]\n}");
  EXPECT_EQ(Text(Stringify({o, kUndefinedValue, Str("\t")})), "{\n\t\"a\": 1,\n\t\"b\": [\n\t\t1,\n\t\t\"x\"\n\t]\n}");
  const std::string ten(10, ' ');
  // A gap of 20 is cut to 10 blanks.
  EXPECT_EQ(Text(Stringify({Arr({I(1)}), kUndefinedValue, I(20)})), "[\n" + ten + "1\n]");
  // A gap string is cut to its first ten characters, so "k" and "l" are lost.
  EXPECT_EQ(Text(Stringify({Arr({I(1)}), kUndefinedValue, Str("abcdefghijkl")})), "[\nabcdefghij1\n]");
  // A Number object is unwrapped first, so it gives three blanks and not the empty gap of a plain
  // object.
  EXPECT_EQ(Text(Stringify({Arr({I(1)}), kUndefinedValue, New("Number", {I(3)})})), "[\n   1\n]");
  // node: an infinite space is min(10, Infinity) blanks, a negative infinity none.
  EXPECT_EQ(Text(Stringify({Arr({I(1)}), kUndefinedValue, MakeRealValue(INFINITY)})), "[\n" + ten + "1\n]");
  // Each of these gives an empty gap, and with it the compact layout without blanks after the
  // colons.
  for (const ztval compact : {I(0), I(-1), MakeRealValue(-INFINITY), kNullValue, Obj()}) {
    EXPECT_EQ(Text(Stringify({o, kUndefinedValue, compact})), R"({"a":1,"b":[1,"x"]})");
  }
}

TEST_F(JsonTest, StringifyValuesByKind) {
  const ztval symbol = Call(GlobalValue("Symbol"), kUndefinedValue, {Str("s")});
  const ztval f = Returns(I(1));
  // The same value is treated by where it stands: undefined and symbols are left out as members
  // but are null in an array, while a function is left out as a member and is {} in an array or at
  // the top. Reals keep ".0" and both integer kinds do not.
  const struct {
    const char* name;
    ztval value;
    const char* text;
  } cases[] = {
      {"NaN and the infinities", Arr({MakeRealValue(NAN), MakeRealValue(INFINITY), MakeRealValue(-INFINITY)}),
       "[null,null,null]"},
      {"real 2.0 and int32 2", Arr({MakeRealValue(2.0), I(2), MakeInt64Value(int64_t{1} << 40)}),
       "[2.0,2,1099511627776]"},
      {"left-out members", Obj({{"u", kUndefinedValue}, {"f", f}, {"s", symbol}, {"k", I(1)}}), R"({"k":1})"},
      {"array elements", Arr({kUndefinedValue, f, symbol, I(1)}), "[null,{},1]"},
      {"wrappers", Arr({New("Number", {I(3)}), New("String", {Str("s")}), New("Boolean", {MakeBoolValue(false)})}),
       R"([3.0,"s",false])"},
      {"escapes and NUL", Str("q\"\n\x01"), R"("q\"\n\u0001")"},
      {"a Map writes no entries", New("Map", {Arr({Arr({I(1), I(2)})})}), "{}"},
      {"a function at the top", f, "{}"},
      {"a Date through toJSON", Obj({{"d", New("Date", {I(0)})}}), R"({"d":"1970-01-01T00:00:00.000Z"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(Json(c.value), c.text) << c.name;

  const ztval twice = Obj({{"x", I(1)}});
  // Only objects still being written count for the cycle check. The first visit has to take its
  // object off again, or the second one here would be reported as a cycle.
  EXPECT_EQ(Json(Arr({twice, twice})), R"([{"x":1},{"x":1}])") << "side by side is no cycle";
  // The result is the undefined value itself and not a text, so it is compared without Text. A
  // toJSON that answers undefined at the top ends the same way.
  EXPECT_EQ(Stringify({kUndefinedValue}), kUndefinedValue);
  EXPECT_EQ(Stringify({symbol}), kUndefinedValue);
  EXPECT_EQ(Stringify({Obj({{"toJSON", Returns(kUndefinedValue)}})}), kUndefinedValue);
}

TEST_F(JsonTest, ReplacersToJsonAndErrors) {
  const ztval abc = Obj({{"a", I(1)}, {"b", I(2)}, {"c", I(3)}});
  // The list only chooses members. It names "b" first, yet the text follows the object's own
  // order.
  EXPECT_EQ(Text(Stringify({abc, Arr({Str("b"), Str("a")})})), R"({"a":1,"b":2})");
  EXPECT_EQ(Text(Stringify({abc, kUndefinedValue})), R"({"a":1,"b":2,"c":3})");

  std::vector<std::string> keys;
  // Notes each key and multiplies int32 values by ten. The root object and the array are passed
  // through as they are, so that their members are visited too.
  const ztval replacer = Fn([&](ztval holder, std::span<const ztval> args) {
    keys.push_back(Text(args[0]));
    return Is(args[1], ValueKind::Int32) ? I(AsInt32(args[1]) * 10) : args[1];
  });
  EXPECT_EQ(Text(Stringify({Obj({{"a", I(1)}, {"b", Arr({I(2)})}}), replacer})), R"({"a":10,"b":[20]})");
  // The root comes first under an empty key, and an array's element comes under its index as text,
  // after the key of the array itself.
  EXPECT_EQ(keys, (std::vector<std::string>{"", "a", "b", "0"}));

  std::string to_json_key;
  const ztval with_to_json = Obj({{"toJSON", Fn([&](ztval, std::span<const ztval> args) {
                                     to_json_key = Text(args[0]);
                                     return Str("replaced");
                                   })}});
  EXPECT_EQ(Json(Obj({{"m", with_to_json}})), R"({"m":"replaced"})");
  // toJSON is told the key its object stands under, not a key of its own.
  EXPECT_EQ(to_json_key, "m");

  const ztval cyclic = Obj();
  // The cycle runs through an array, so arrays have to take part in the check as well as objects.
  ValueAsObject(cyclic)->SetOwnValue(InternName("self"), Arr({cyclic}));
  const ztval thrower = Fn([](ztval, std::span<const ztval>) -> ztval { ThrowRangeError("from toJSON"); });
  const struct {
    const char* name;
    // Each action runs only inside Caught in the loop below and refers to the values above by
    // reference.
    std::function<void()> action;
    const char* expected;
  } errors[] = {
      {"replacer null", [&] { Stringify({abc, kNullValue}); }, "TypeError: type error"},
      {"replacer 5", [&] { Stringify({abc, I(5)}); }, "TypeError: type error"},
      {"replacer 'x'", [&] { Stringify({abc, Str("x")}); }, "TypeError: type error"},
      {"a cycle", [&] { Stringify({cyclic}); }, "TypeError: JSON.stringify error - structure is cyclical"},
      {"a throwing toJSON", [&] { Stringify({Obj({{"toJSON", thrower}})}); }, "RangeError: from toJSON"},
      {"reviver null", [&] { Static("JSON", "parse", {Str("1"), kNullValue}); }, "TypeError: type error"},
  };
  // Only a missing or undefined replacer or reviver means there is none: null is refused like any
  // other value that is not usable.
  for (const auto& c : errors) EXPECT_EQ(ErrorText(Caught(c.action)), c.expected) << c.name;
}

// Plain objects are written from their shape's key list and slots; what scripts do meanwhile must show as
// through [[Get]] (expected texts from node, except where the runtime writes a key list in object order).
TEST_F(JsonTest, PlainObjectsSeeWhatScriptsChangeWhileTheyAreWritten) {
  // Defines an accessor whose body runs while the object is being written. It has to be
  // enumerable, or stringify would pass it over and the body would not run.
  const auto getter = [this](ztval o, const char* key, Body body) {
    Static("Object", "defineProperty",
           {o, Str(key), Obj({{"get", Fn(std::move(body))}, {"enumerable", MakeBoolValue(true)},
                              {"configurable", MakeBoolValue(true)}})});
  };
  const auto set = [](ztval o, const char* key, ztval v) { ValueAsObject(o)->Set(InternName(key), v); };

  // A later member deleted, one changed and one added by a getter: the deleted one is left out, the
  // changed one has its new value, the added one is not written.
  const ztval o = Obj({{"a", I(1)}});
  // Defined before "c", "d" and "e" are set, so these come later in the key order and are still
  // unwritten when the body runs.
  getter(o, "b", [&](ztval, std::span<const ztval>) {
    ValueAsObject(o)->Delete(InternName("c"));
    set(o, "d", I(4));
    set(o, "f", I(6));
    return I(2);
  });
  set(o, "c", I(3));
  set(o, "d", I(0));
  set(o, "e", I(5));
  // When "b" is read, "c" goes away, "d" turns from 0 to 4 and "f" is added. The keys were fixed
  // before that, so "f" is missing, but each value is looked up when its turn comes.
  EXPECT_EQ(Json(o), R"({"a":1,"b":2,"d":4,"e":5})");

  // The shape stays, a later value changes: the value of the moment is written.
  const ztval same_shape = Obj();
  // Changes a value and adds or deletes no key, so a writer that only watches the shape would not
  // notice and could write the old 2.
  getter(same_shape, "a", [&](ztval, std::span<const ztval>) {
    set(same_shape, "b", I(7));
    return I(1);
  });
  set(same_shape, "b", I(2));
  EXPECT_EQ(Json(same_shape), R"({"a":1,"b":7})");

  // A toJSON put on Object.prototype midway applies to the objects written after it, and an inherited
  // toJSON applies to plain objects and arrays alike.
  const ztval object_prototype = Prop(GlobalValue("Object"), "prototype");
  const ztval p = Obj({{"x", Obj({{"k", I(1)}})}});
  // "y" stands between two plain objects, so one is written before toJSON exists and the other
  // after it.
  getter(p, "y", [&](ztval, std::span<const ztval>) {
    set(object_prototype, "toJSON", Returns(Str("T")));
    return I(2);
  });
  set(p, "z", Obj({{"k", I(2)}}));
  // "x" is written member by member, reading "y" installs toJSON, and "z" then becomes "T".
  EXPECT_EQ(Json(p), R"({"x":{"k":1},"y":2,"z":"T"})");
  // An array finds toJSON through Array.prototype and then Object.prototype, so the whole array is
  // replaced.
  EXPECT_EQ(Json(Arr({I(1)})), R"("T")");
  // Has to be taken off again, as otherwise every plain object written later in this realm would
  // turn into "T"; the next check shows that normal writing is back.
  ValueAsObject(object_prototype)->Delete(InternName("toJSON"));
  EXPECT_EQ(Json(Arr({Obj({{"k", I(1)}})})), R"([{"k":1}])");
}

TEST_F(JsonTest, MembersByShapeKeyListAndEscapes) {
  // Two shapes taking turns under one key list; each object's own order (the runtime's rule).
  const ztval rows = Arr({Obj({{"id", I(1)}, {"name", Str("a")}, {"skip", MakeBoolValue(true)}}),
                          Obj({{"name", Str("c")}, {"id", I(3)}}),
                          Obj({{"id", I(2)}, {"name", Str("b")}, {"skip", MakeBoolValue(false)}})});
  // The list names "name" before "id", but the first and third rows still write "id" first and
  // only the second starts with "name".
  EXPECT_EQ(Text(Stringify({rows, Arr({Str("name"), Str("id")})})),
            R"([{"id":1,"name":"a"},{"name":"c","id":3},{"id":2,"name":"b"}])");
  EXPECT_EQ(Json(rows), R"([{"id":1,"name":"a","skip":true},{"name":"c","id":3},{"id":2,"name":"b","skip":false}])");

  // Member names need the same escapes as string values, while the two-byte letter is written as
  // it is.
  EXPECT_EQ(Json(Obj({{"q\"\n\x01", I(1)}, {"\xc3\xa9", Arr({I(2)})}})), "{\"q\\\"\\n\\u0001\":1,\"\xc3\xa9\":[2]}");
  EXPECT_EQ(Text(Stringify({Obj({{"k", Obj({{"j", I(1)}})}}), kUndefinedValue, I(1)})),
            "{\n \"k\": {\n  \"j\": 1\n }\n}");

  // Forty keys: past the shapes' tree, written in insertion order.
  QXObjectBase* big = JS_NewObject();
  const ztval big_value = MakeObjectValue(big);
  std::string expected = "{";
  // The names run down from "k39" to "k0" while the values run up from 0, so sorted names would
  // give a different text from insertion order.
  for (int i = 0; i < 40; ++i) {
    const std::string key = "k" + std::to_string(39 - i);
    big->SetOwnValue(InternName(key), I(i));
    expected += (i ? ",\"" : "\"") + key + "\":" + std::to_string(i);
  }
  EXPECT_EQ(Json(big_value), expected + "}");
}

// A text without a reviver is built straight from the reader's events; with one, from the parsed
// document. Both must give the same values.
TEST_F(JsonTest, ParseWithAndWithoutReviverAgree) {
  // The numbers sit on both sides of each limit: the int32 ends and one past them, the largest
  // int64 and one past it, and 2 to the 64th. Strings that repeat, and a repeated name, are there
  // for both ways of building.
  const char* text =
      R"([2147483647, 2147483648, -2147483648, -2147483649, 9223372036854775807, 9223372036854775808,)"
      R"( 18446744073709551616, -0, 0.5, 1e2, -1.5e-7, "a\u0000b", "", "ab", "ba", "ab", "abcdefghijklmnopq",)"
      R"( "abcdefghijklmnopq", "\u00e9\n\"", [], {}, [[1, [2, {}]], {"x": [3]}],)"
      R"( {"k": 1, "j": {"k": 2}, "k": 3, "l": [true, false, null]}])";
  const ztval direct = Parse(text);
  // Hands each value back unchanged; it is here only to make the parse take the other way.
  const ztval identity =
      Static("JSON", "parse", {Str(text), Fn([](ztval, std::span<const ztval> args) { return args[1]; })});
  EXPECT_EQ(Json(direct), Json(identity));
  EXPECT_EQ(Json(direct),
            R"([2147483647,2147483648,-2147483648,-2147483649,9223372036854775807,9223372036854776000.0,)"
            R"(18446744073709552000.0,-0.0,0.5,100.0,-1.5e-7,"a","","ab","ba","ab","abcdefghijklmnopq",)"
            R"("abcdefghijklmnopq","é\n\"",[],{},[[1,[2,{}]],{"x":[3]}],{"k":3,"j":{"k":2},"l":[true,false,null]}])");
  // The text alone would not tell an Int32 from an Int64, so the kinds are checked too. 2147483648
  // is the first Int64 and 9223372036854775808 the first real. "-0" and "1e2" are reals although
  // they are whole.
  const struct {
    int index;
    ValueKind kind;
  } kinds[] = {{0, ValueKind::Int32}, {1, ValueKind::Int64}, {2, ValueKind::Int32}, {3, ValueKind::Int64},
               {4, ValueKind::Int64}, {5, ValueKind::Number}, {7, ValueKind::Number}, {9, ValueKind::Number}};
  for (const auto& k : kinds) {
    EXPECT_EQ(Kind(Prop(direct, std::to_string(k.index).c_str())), k.kind) << k.index;
    EXPECT_EQ(Kind(Prop(identity, std::to_string(k.index).c_str())), k.kind) << k.index;
  }
}

// JSON.parse and the script language's json_parse read the number texts of node's table (JSONParse rows
// of data/node_tables.tsv) as node does: "-0" is the real -0, not the integer 0.
TEST_F(JsonTest, NumberTextsReadAsNodeReadsThem) {
  std::ifstream in(std::string(ZT_TEST_DATA_DIR) + "/node_tables.tsv");
  int rows = 0;
  // Each row has three fields ended by tabs and a last one ended by the line break. The third is
  // not used but must be read, or the expected text would be taken from the wrong column.
  for (std::string op, input, radix, expected; std::getline(in, op, '\t') && std::getline(in, input, '\t') &&
                                               std::getline(in, radix, '\t') && std::getline(in, expected);) {
    if (op != "JSONParse") continue;
    // Counts only the JSONParse rows, for the check after the loop.
    ++rows;
    std::string text;
    // The input is stored as hexadecimal bytes, two digits each: "2d30" gives "-0".
    for (size_t i = 0; i + 1 < input.size(); i += 2) {
      text += static_cast<char>(std::stoi(input.substr(i, 2), nullptr, 16));
    }
    SCOPED_TRACE(text);
    const double node = std::strtod(expected.c_str(), nullptr);
    // Both parsers get the same text, so they cannot drift apart on a number.
    for (const ztval got : {Static("JSON", "parse", {Str(text.c_str())}),
                            F_JsonParse(nullptr, ValueAsString(Str(text.c_str())), std::nullopt, true)}) {
      EXPECT_EQ(JS_ToNumber(got), node);
      // -0.0 equals 0.0, so the check above would accept a lost sign.
      EXPECT_EQ(std::signbit(JS_ToNumber(got)), std::signbit(node));
    }
  }
  // If the table cannot be opened or its JSONParse rows are gone, the loop checks nothing and
  // would pass; this makes the test fail instead.
  EXPECT_GT(rows, 5);
}

TEST_F(JsonTest, ParseValuesRevivers) {
  const ztval parsed = Parse(R"([1, 2.5, "s", true, null, {"k": 4294967296, "k": 5, "big": 9223372036854775808}])");
  const ztval last = Prop(parsed, "5");
  EXPECT_TRUE(Is(Prop(parsed, "0"), ValueKind::Int32));
  EXPECT_EQ(JS_ToNumber(Prop(parsed, "1")), 2.5);
  EXPECT_EQ(AsInt32(Prop(last, "k")), 5) << "a repeated name keeps the later value";
  // One past the largest int64, so it is kept as a real and is written with ".0" below.
  EXPECT_TRUE(IsNumberValue(Prop(last, "big")));
  const ztval wide = Parse(R"({"k": 4294967296})");
  // 4294967296 does not fit an int32 but is still held exactly as an integer and does not become a
  // real.
  EXPECT_TRUE(Is(Prop(wide, "k"), ValueKind::Int64));
  EXPECT_EQ(DecodeInt64(Prop(wide, "k")), 4294967296);
  EXPECT_EQ(Json(parsed), R"([1,2.5,"s",true,null,{"k":5,"big":9223372036854776000.0}])");

  std::vector<std::string> order;
  // Records the order of the calls and answers undefined for "drop" only.
  const ztval reviver = Fn([&](ztval, std::span<const ztval> args) {
    order.push_back(Text(args[0]));
    return Text(args[0]) == "drop" ? kUndefinedValue : args[1];
  });
  const ztval revived = Static("JSON", "parse", {Str(R"({"a": [1, {"b": 2}], "drop": 3})"), reviver});
  // Inner values come before the object that holds them: "0", then "b" inside element 1, then "1"
  // itself, then "a", and the root last under an empty name.
  EXPECT_EQ(order, (std::vector<std::string>{"0", "b", "1", "a", "drop", ""}));
  EXPECT_TRUE(ValueAsObject(revived)->HasOwnKey(InternName("drop"))) << "undefined is stored, not deleted";
  EXPECT_EQ(Prop(revived, "drop"), kUndefinedValue);
}

TEST_F(JsonTest, RejectedTextsAndDeepNesting) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"{", "SyntaxError: JSON.parse error - Missing a name for object member. at offset 1"},
      {"", "SyntaxError: JSON.parse error - The document is empty. at offset 0"},
      {"[1,]", "SyntaxError: JSON.parse error - Invalid value. at offset 3"},
      {"1 2", "SyntaxError: JSON.parse error - The document root must not be followed by other values. at offset 2"},
  };
  // Offsets count from 0 and point at the first character that does not fit: in "[1,]" that is the
  // closing bracket at 3. For an empty text it is 0.
  for (const auto& c : cases) EXPECT_EQ(ErrorText(Caught([&] { Parse(c.text); })), c.expected) << c.text;
  EXPECT_EQ(Parse("null"), kNullValue);

  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // The limit has to stop the parse with an error that script can catch, long before 100000 levels
  // could use up the native stack.
  EXPECT_EQ(ErrorText(Caught([&] { Parse(deep.c_str()); })), "RangeError: JSON.parse error - nested deeper than 1000 levels");
  // Exactly 1000 levels still parse, so the limit takes in its last level.
  const std::string just_deep_enough = std::string(1000, '[') + std::string(1000, ']');
  EXPECT_TRUE(IsObjectValue(Parse(just_deep_enough.c_str())));

  // 10^5 arrays inside one another, built directly: stringify stops with a RangeError.
  ztval nested = Arr({});
  const ScopedValueRoot keep(nested);
  // Each array holds the one before as its only element. The chain is built by hand because parse
  // refuses texts this deep.
  for (int i = 0; i < 100000; ++i) nested = Arr({nested});
  // Taken after the loop, when nested is the outermost array and all the inner ones are reached
  // from it.
  const ScopedValueRoot keep_outer(nested);
  // There is no cycle here, so the error must be the one for depth and not the TypeError for
  // cyclic structures.
  EXPECT_EQ(ErrorText(Caught([&] { Stringify({nested}); })), "RangeError: Maximum call stack size exceeded");
}

class WebAPITest : public ReflectionTest {
 protected:
  // Returns only what the call writes to standard output. Standard error is not taken, so tests of
  // alert capture it around this call.
  std::string Logged(ztval holder, const char* method, std::initializer_list<ztval> args) {
    ::testing::internal::CaptureStdout();
    JS_Call(holder, Prop(holder, method), static_cast<int32_t>(args.size()), args.begin());
    return ::testing::internal::GetCapturedStdout();
  }
};

TEST_F(WebAPITest, ConsoleLogAndAlert) {
  const ztval console = GlobalValue("console");
  EXPECT_EQ(Logged(console, "log", {I(5)}), "5\n");
  // When more arguments follow, the first is a format: "{}" takes them in turn and "{1}" by
  // position from 0, as the next check shows.
  EXPECT_EQ(Logged(console, "log", {Str("a {} b"), I(1)}), "a 1 b\n");
  EXPECT_EQ(Logged(console, "log", {Str("{1} {0}"), Str("x"), Str("y")}), "y x\n");
  EXPECT_EQ(Logged(console, "log", {}), "undefined\n");
  EXPECT_EQ(Logged(console, "log", {Obj()}), "[object Object]\n");

  // Without a display the box text goes to standard error.
  ::testing::internal::CaptureStderr();
  // The two captures cover different streams and can be open together, one for the printed line
  // and one for the box text.
  const std::string printed = Logged(MakeObjectValue(Global()), "alert", {Str("t {}"), I(1)});
  const std::string shown = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed, "t 1\n");
  // Searched for and not compared whole, so other text on standard error does not matter.
  EXPECT_NE(shown.find("t 1"), std::string::npos) << shown;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Logged(GlobalValue("window"), "alert", {Str("only")}), "") << "one argument writes no line";
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("only"), std::string::npos);

  // The window is an object of its own and not the global object, so globals such as console are
  // not found on it.
  EXPECT_NE(ValueAsObject(GlobalValue("window")), Global());
  EXPECT_EQ(Prop(GlobalValue("window"), "console"), kUndefinedValue);
  const ztval symbol = Call(GlobalValue("Symbol"), kUndefinedValue, {Str("s")});
  // Only the kind of error is compared; the message after it is left open.
  EXPECT_EQ(ErrorText(Caught([&] { CallMethod(console, "log", {symbol}); })).substr(0, 9), "TypeError");
  // Comes last because the checks above need the console. Once deleted, the name reads as
  // undefined and is not made again.
  EXPECT_TRUE(AsBool(Global()->Delete(InternName("console"))));
  EXPECT_EQ(GlobalValue("console"), kUndefinedValue);
}

}  // namespace
}  // namespace zt
