// JSON writing and reading of script values: the builtins as scripts call them, the number layout against
// node, the parser against the JSON parsing test suite, and JsonToValue.
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "core/arrays.h"
#include "core/boxes.h"
#include "core/gc_heap.h"
#include "core/name_table.h"
#include "core/type_tags.h"
#include "ecmascript/ecmascript.h"
#include "script/registry.h"
#include "script/resources.h"
#include "stdlib/json.h"
#include "stdlib/ds_builtins.h"
#include "ds_test_support.h"

namespace zt::testing {
namespace {

class JsonTest : public DSTest {
 protected:
  void SetUp() override {
    // The base fixture goes first, so the JSON builtins are registered into the environment it has
    // prepared.
    DSTest::SetUp();
    RegisterBuiltinFamily(kJSONFamily);
  }
};

// The mark tells what kind of container a map entry holds. A handle that is neither a list nor a
// map, such as a grid, gets the plain mark like a scalar.
uint16_t MarkFor(ztval v) { return FindDS<CDS_List>(v) ? kDSMarkList : FindDS<CDS_Map>(v) ? kDSMarkMap : kDSMarkPlain; }
ztval Map(std::vector<std::pair<ztval, ztval>> entries) {
  CDS_Map* map = NewDSMap();
  // A map takes the mark with the entry, so it is worked out from the value here; List below adds
  // values without one.
  for (const auto& [key, value] : entries) map->Add(key, value, MarkFor(value));
  return HandleOf(map);
}
ztval List(std::vector<ztval> values) {
  CDS_List* list = NewDSList();
  for (const ztval v : values) list->Add(v);
  return HandleOf(list);
}
// Members are defined in the order given, and the expected texts rely on that order.
ztval Struct(std::vector<std::pair<const char*, ztval>> members) {
  QXObjectBase* object = NewPlainObject();
  for (const auto& [name, value] : members) object->DefineOwnValue(InternName(name), value, kAttrPlainData);
  return MakeObjectValue(object);
}
ztval Array(std::vector<ztval> values) { return NewZTLArrayFromVector(values)->ToValue(); }
ztval B(bool b) { return MakeBoolValue(b); }
// Any function value would do for these rows; ds_map_create is simply one that the global object
// already holds.
ztval Method() { return GetGlobalObject()->GetOwnValue(InternName("ds_map_create")); }

// The keys a filter was called with, in order, and what it returns.
std::vector<std::string>& FilterKeys() {
  // One list shared by the whole process, so a test has to clear it before the calls whose keys it
  // compares.
  static std::vector<std::string> keys;
  return keys;
}
// A filter receives the key in argv[0] and the value in argv[1]. Handing the value back unchanged
// makes the filter an observer that leaves the result as it was.
ztval RecordKey(ztval, ztval, int32_t argc, const ztval* argv) {
  FilterKeys().push_back(Text(argv[0]));
  return argc > 1 ? argv[1] : kUndefinedValue;
}
ztval ToUndefined(ztval, ztval, int32_t, const ztval*) { return kUndefinedValue; }
ztval Native(NativeRoutine routine) {
  CScriptRef* f = CreateNativeFunctionObject(routine, 2, false, "filter");
  // The function is held just by C++ variables, which the collector need not know of, so it is
  // rooted to survive a collection during the call.
  AddGCRoot(f);
  return MakeObjectValue(f);
}

// ---- Writing

TEST_F(JsonTest, WritesEachKindOfValue) {
  // make is a function, so a row's value is created in the loop just before it is written, and
  // rows that need several steps, such as cycles, can build their value in a lambda.
  struct Row {
    const char* what;
    bool stringify;
    bool pretty;
    std::function<ztval()> make;
    const char* expected;
  };
  const Row rows[] = {
      {"one real", false, false, [] { return Map({{S("a"), R(1)}}); }, R"j({"a":1.0})j"},
      {"one real, pretty", false, true, [] { return Map({{S("a"), R(1)}}); }, "{\n  \"a\": 1.0\n}"},
      {"empty map", false, true, [] { return Map({}); }, "{}"},
      {"empty list, pretty", false, true, [] { return Map({{S("l"), List({})}}); }, "{\n  \"l\": []\n}"},
      {"nested, pretty", false, true, [] { return Map({{S("l"), List({R(1), List({R(2)})})}}); },
       "{\n  \"l\": [\n    1.0,\n    [\n      2.0\n    ]\n  ]\n}"},
      {"a map in a list in itself", false, false,
       [] {
         // The map has to exist before the list can hold its handle, so the cycle is closed by a
         // later Add. The writer goes from map to list and back to the map, which is still open,
         // and writes null there.
         const ztval map = Map({});
         FindDS<CDS_Map>(map)->Add(S("l"), List({map}), kDSMarkList);
         return map;
       },
       R"j({"l":[null]})j"},
      {"the same list twice", false, false,
       [] {
         // Only a container inside itself is cut off. Here the first copy is finished before the
         // second starts, so both are written in full.
         const ztval list = List({R(1)});
         return Map({{S("l"), List({list, list})}});
       },
       R"j({"l":[[1.0],[1.0]]})j"},
      {"a grid", false, false, [] { return Map({{S("g"), HandleOf(NewDSGrid(1, 1))}}); }, R"j({"g":"@ref ds_grid"})j"},
      {"scalars", false, false,
       [] {
         // An int64 is written as a tagged string of hex digits with the sign in front: -255 gives
         // -ff, and 2^60 gives a 1 with fifteen zeros. The int32 7 stays a bare number, while
         // reals keep a ".0" or an exponent that tells them apart.
         return Map({{S("l"), List({MakeInt64Value(-255), R(NAN), R(INFINITY), R(-INFINITY), I(7), B(true), kUndefinedValue,
                                    kNullValue, S("q\"\n\x01/é"), MakeRawPointerValue(nullptr), R(-0.0), R(1e21),
                                    MakeInt64Value(int64_t{1} << 60)})}});
       },
       R"j({"l":["@i64@-ff$i64$","@@nan$$","@@infinity$$","@@-infinity$$",7,true,null,null,"q\"\n\u0001/é",null,-0.0,1e21,"@i64@1000000000000000$i64$"]})j"},
      {"a script array", false, false, [] { return Map({{S("a"), Array({R(1), R(2)})}}); }, R"j({"a":[1.0,2.0]})j"},
      {"integer and bool keys", false, false, [] { return Map({{I(5), R(1)}}); }, R"j({"5":1.0})j"},
      {"a method, encoded", false, false, [] { return Map({{S("f"), Method()}}); }, "{}"},
      {"a method in a struct, encoded", false, false, [] { return Map({{S("s"), Struct({{"f", Method()}})}}); },
       R"j({"s":{}})j"},
      {"a method, stringified", true, false, [] { return Struct({{"f", Method()}, {"n", R(2)}}); }, R"j({"f":{},"n":2.0})j"},
      {"a map in a struct, stringified", true, false, [] { return Struct({{"m", Map({{S("a"), R(1)}})}}); },
       R"j({"m":"@ref ds_map"})j"},
      {"a list in an array, stringified", true, false, [] { return Array({List({})}); }, R"j(["@ref ds_list"])j"},
      {"a struct in itself", true, false,
       [] {
         // The struct form of the cycle: the inner reference becomes null and the member before it
         // is still written.
         const ztval s = Struct({{"a", R(1)}});
         ValueAsObject(s)->DefineOwnValue(InternName("self"), s, kAttrPlainData);
         return s;
       },
       R"j({"a":1.0,"self":null})j"},
      {"undefined", true, false, [] { return kUndefinedValue; }, "null"},
      {"no JSON form inside a struct and an array", true, false,
       [] { return Struct({{"u", kUnsetValue}, {"a", Array({kUnsetValue})}}); }, R"j({"u":null,"a":[null]})j"},
      {"nested struct and array, pretty", true, true, [] { return Struct({{"a", Array({R(1)})}, {"e", Struct({})}}); },
       "{\n  \"a\": [\n    1.0\n  ],\n  \"e\": {}\n}"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const ztval value = row.make();
    // Each value is written twice, first to see that nothing is raised and then for the text.
    // State left on a container by the first pass, such as a mark for cycles, would show up as a
    // wrong text in the second.
    std::optional<std::string> error = Thrown(row.stringify ? "json_stringify" : "json_encode", {value, B(row.pretty)});
    ASSERT_FALSE(error) << *error;
    const ztval text = row.stringify ? Call("json_stringify", {value, B(row.pretty)})
                                     : Call("json_encode", {value, B(row.pretty)});
    ASSERT_TRUE(ValueAsString(text));
    EXPECT_EQ(Text(text), row.expected);
  }
}

TEST_F(JsonTest, StringifyAtTheRootWithoutAJsonFormGivesUndefined) {
  // The same value inside a struct or array is written as null; at the root there is no text at
  // all, so the result is the undefined value and not the string "null".
  EXPECT_TRUE(Is(Call("json_stringify", {kUnsetValue}), ValueKind::Undefined));
}

TEST_F(JsonTest, StringifyFilterSeesEachValueBeforeItsChildren) {
  FilterKeys().clear();
  const ztval text = Call("json_stringify", {Struct({{"a", Array({R(1), R(2)})}, {"b", R(3)}}), B(false),
                                             Native(RecordKey)});
  EXPECT_EQ(Text(text), R"j({"a":[1.0,2.0],"b":3.0})j");
  // The root comes first under an empty key, then "a", then the elements of "a" by index, then
  // "b". A parent therefore precedes its children, the reverse of json_parse.
  EXPECT_EQ(FilterKeys(), (std::vector<std::string>{"", "a", "0", "1", "b"}));
  // The filter replaces the root itself, so the struct's members are never reached and undefined
  // is written as null.
  EXPECT_EQ(Text(Call("json_stringify", {Struct({{"a", R(1)}}), B(false), Native(ToUndefined)})), "null");
  // A filter argument that is no function is not used.
  EXPECT_EQ(Text(Call("json_stringify", {R(1), B(false), R(5)})), "1.0");
}

TEST_F(JsonTest, EncodeRefusesWhatIsNoMapAndKeysWithoutAName) {
  EXPECT_TRUE(Thrown("json_encode", {}));
  const ztval destroyed = Map({});
  // The handle value outlives the map it refers to, which gives json_encode a reference that no
  // longer resolves.
  FindDS<CDS_Map>(destroyed)->Destroy();
  const std::optional<std::string> error = Thrown("json_encode", {destroyed});
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("Invalid reference to ds_map"), std::string::npos) << *error;
  // A real key with a fraction has no member name, whereas the integer key 5 is written as "5".
  EXPECT_TRUE(Thrown("json_encode", {Map({{R(1.5), R(1)}})}));
}

// node's JSON.stringify digits, with an exponent's "+" dropped and ".0" after plain integers, and negative
// zero keeping its sign.
TEST(JsonDoubles, ShortestDigitsMatchNode) {
  std::ifstream cases(ZT_JSON_DOUBLE_CASES);
  ASSERT_TRUE(cases) << ZT_JSON_DOUBLE_CASES;
  std::string bits_text, node_text;
  int32_t count = 0;
  // Each case is a pair of words: the double's bits in hex, then the text node gives for it.
  while (cases >> bits_text >> node_text) {
    const uint64_t bits = std::stoull(bits_text, nullptr, 16);
    double d;
    // Copies the bit pattern unchanged, so that signed zeros and the smallest doubles arrive
    // exactly, which a decimal text would not guarantee.
    std::memcpy(&d, &bits, sizeof d);
    std::string expected = node_text;
    // Turns "1e+21" into "1e21"; a negative exponent has "e-" and is left alone.
    if (const size_t plus = expected.find("e+"); plus != std::string::npos) expected.erase(plus + 1, 1);
    // "5" becomes "5.0", while "0.5" and "1e21" already read as reals.
    if (expected.find_first_of(".e") == std::string::npos) expected += ".0";
    // node prints negative zero as "0", which the line above has made "0.0". The test looks at the
    // bits because -0.0 == 0.0 holds.
    if (bits == 0x8000000000000000) expected = "-0.0";
    ASSERT_EQ(FormatJsonDouble(d), expected) << bits_text;
    ++count;
  }
  // A missing tail or a malformed line ends the loop early without an error, and the count exposes
  // that.
  EXPECT_EQ(count, 100000);
}

// ---- Reading

// A decoded map's entry: its value and mark.
std::pair<ztval, uint16_t> Entry(ztval map, const char* key) {
  const DSMapEntry* e = FindDS<CDS_Map>(map)->Find(S(key));
  // A missing key yields the unset value and the mark 99, so the caller's expectation fails
  // instead of a null entry being read.
  return e ? std::pair{e->value, e->mark} : std::pair{kUnsetValue, uint16_t{99}};
}

TEST_F(JsonTest, DecodeBuildsMarkedMapsAndLists) {
  const ztval wrapped = Call("json_decode", {S("[1,2]")});
  // json_decode hands back a map even when the text's root is an array: the root is stored under
  // the key "default".
  const auto [list, mark] = Entry(wrapped, "default");
  EXPECT_EQ(mark, kDSMarkList);
  ASSERT_TRUE(FindDS<CDS_List>(list));
  EXPECT_EQ(FindDS<CDS_List>(list)->Size(), 2);
  EXPECT_EQ(Show(FindDS<CDS_List>(list)->FindValue(1)), "2");
  // Numbers are decoded as reals even when written as integers; Show prints 2 without a fraction,
  // so the representation needs its own check.
  EXPECT_TRUE(IsInlineDouble(FindDS<CDS_List>(list)->FindValue(0)));

  // The second "a" would replace the map with 5 if later names won. json_parse treats the same
  // situation the other way round.
  const ztval nested = Call("json_decode", {S(R"j({"a":{"b":[{}]},"a":5})j")});
  const auto [inner, inner_mark] = Entry(nested, "a");
  EXPECT_EQ(inner_mark, kDSMarkMap) << "a repeated name keeps its first value";
  EXPECT_EQ(Entry(inner, "b").second, kDSMarkList);
  // Marks are set at every level of this text: the map in "a", the list in "b" and the map that is
  // the list's first element.
  EXPECT_EQ(FindDS<CDS_List>(Entry(inner, "b").first)->ElementAt(0)->mark, kDSMarkMap);

  // The last two texts begin well and fail late, at a trailing comma and at text after the root
  // value; nothing of the part already read may come back.
  for (const char* text : {"not json", "", "[1,]", "{\"a\":1} x"}) {
    SCOPED_TRACE(text);
    const ztval result = Call("json_decode", {S(text)});
    // On bad text json_decode still gives a map, with null under "default", whereas json_parse
    // gives null itself.
    EXPECT_TRUE(Is(Entry(result, "default").first, ValueKind::Null));
    EXPECT_TRUE(Is(Call("json_parse", {S(text)}), ValueKind::Null));
  }
  // An argument that is no string gives plain null, without the wrapping map that bad text
  // produces.
  EXPECT_TRUE(Is(Call("json_decode", {R(5)}), ValueKind::Null));
}

TEST_F(JsonTest, ParseBuildsStructsAndArrays) {
  const ztval s = Call("json_parse", {S(R"j({"a":1,"b":[true,null,"x"],"a":2})j")});
  QXObjectBase* object = ValueAsObject(s);
  ASSERT_TRUE(object);
  EXPECT_EQ(Show(object->GetOwnValue(InternName("a"))), "2") << "a repeated name overwrites";
  std::vector<KeyId> keys;
  object->OwnPropertyKeys(keys);
  // The text has three members but two distinct names.
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_STREQ(GetNameText(keys[0]), "a") << "and keeps its first position";
  QXArray* array = ValueAsArray(object->GetOwnValue(InternName("b")));
  ASSERT_TRUE(array);
  EXPECT_EQ(array->length(), 3u);
  // The tag separates the two kinds of array, since ValueAsArray accepts both; JsonToValue below
  // builds the other kind.
  EXPECT_EQ(array->type_tag(), ZTLArray::GetTypeTag()) << "a script-language array";
  EXPECT_EQ(Show(array->GetElement(0)), "true");
  EXPECT_TRUE(Is(array->GetElement(1), ValueKind::Null));
  EXPECT_EQ(Show(array->GetElement(2)), "\"x\"");
}

TEST_F(JsonTest, ScalarsAndSpecialStrings) {
  // ValueKind::None stands for any number here, and an empty shown skips the comparison of the
  // printed form.
  struct Row {
    const char* json;
    bool inhibit;
    ValueKind kind;
    const char* shown;
  };
  // Integers inside the int32 range become reals, as 5 does. Past it, up to the ends of int64,
  // they stay exact as Int64. 18446744073709551615 is 2^64 - 1, which int64 cannot hold, and gives
  // undefined, while 24 digits exceed 64 bits altogether and are read as a double.
  const Row rows[] = {
      {"5", false, ValueKind::None, "5"},  // None: an inline real
      {"3000000000", false, ValueKind::Int64, ""},
      {"-9223372036854775808", false, ValueKind::Int64, ""},
      {"18446744073709551615", false, ValueKind::Undefined, "undefined"},
      {"1e400", false, ValueKind::Null, ""},  // too large for a double: does not parse
      {"123456789012345678901234", false, ValueKind::None, "1.23457e+23"},
      {"1.5", false, ValueKind::None, "1.5"},
      {R"j("@i64@ff$i64$")j", false, ValueKind::Int64, ""},
      {R"j("@i64@-ff$i64$")j", false, ValueKind::Int64, ""},
      {R"j("@i64@zz$i64$")j", false, ValueKind::String, "\"@i64@zz$i64$\""},
      {R"j("@i64@$i64$")j", false, ValueKind::String, "\"@i64@$i64$\""},
      {R"j("@@nan$$")j", false, ValueKind::None, "nan"},
      {R"j("@@-infinity$$")j", false, ValueKind::None, "-inf"},
      {R"j("@@nan$$")j", true, ValueKind::String, "\"@@nan$$\""},
      {R"j("@@other")j", false, ValueKind::String, "\"@@other\""},
      {R"j("@ref ds_map")j", false, ValueKind::String, "\"@ref ds_map\""},
      {R"j("@ref ZTRoom(rm_start)")j", false, ValueKind::Int32, ""},
      {R"j("x")j", false, ValueKind::String, "\"x\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.json);
    // The second argument is the filter, left undefined here; the third turns off the conversion
    // of special strings, so "@@nan$$" then stays text.
    const ztval v = Call("json_parse", {S(row.json), kUndefinedValue, B(row.inhibit)});
    if (row.kind == ValueKind::None) {
      ASSERT_TRUE(IsNumberValue(v));
    } else {
      ASSERT_TRUE(Is(v, row.kind));
    }
    if (*row.shown) {
      EXPECT_EQ(Show(v), row.shown);
    }
  }
  // The table checks just the kind of its Int64 rows, so the values are compared here. The hex
  // digits ff give 255, with the sign taken from in front of them.
  EXPECT_EQ(DecodeInt64(Call("json_parse", {S("3000000000")})), 3000000000);
  EXPECT_EQ(DecodeInt64(Call("json_parse", {S(R"j("@i64@ff$i64$")j")})), 255);
  EXPECT_EQ(DecodeInt64(Call("json_parse", {S(R"j("@i64@-ff$i64$")j")})), -255);
  EXPECT_EQ(AsInt32(Call("json_parse", {S(R"j("@ref ZTRoom(rm_start)")j")})), -1) << "no resource layer: no resource";
}

TEST_F(JsonTest, WrittenValuesReadBack) {
  // One member for each path back: a plain real, an int64 written as -4000000000000000 in hex
  // between its tags, a NaN that JSON has no number for, and text with a non-ASCII letter and an
  // escaped tab.
  const ztval s = Struct({{"n", R(-0.1)}, {"i", MakeInt64Value(-(int64_t{1} << 62))}, {"x", R(NAN)}, {"t", S("é\t")}});
  const ztval back = Call("json_parse", {Call("json_stringify", {s})});
  QXObjectBase* o = ValueAsObject(back);
  ASSERT_TRUE(o);
  EXPECT_EQ(RealOf(o->GetOwnValue(InternName("n"))), -0.1);
  EXPECT_EQ(DecodeInt64(o->GetOwnValue(InternName("i"))), -(int64_t{1} << 62));
  // NaN equals nothing, itself included, so EXPECT_EQ could not check it.
  EXPECT_TRUE(std::isnan(RealOf(o->GetOwnValue(InternName("x")))));
  EXPECT_EQ(Text(o->GetOwnValue(InternName("t"))), "é\t");
}

TEST_F(JsonTest, ParseFilterSeesChildrenBeforeParentsAndTheRootLast) {
  FilterKeys().clear();
  Call("json_parse", {S(R"j({"a":[1,{"c":2}],"b":3})j"), Native(RecordKey)});
  // Element 0 comes first; element 1 is an object, so its member "c" precedes it; then the
  // finished array as "a", then "b", and the root under an empty key.
  EXPECT_EQ(FilterKeys(), (std::vector<std::string>{"0", "c", "1", "a", "b", ""}));
  FilterKeys().clear();
  EXPECT_TRUE(Is(Call("json_parse", {S("nope"), Native(RecordKey)}), ValueKind::Null));
  // Text that does not parse still reaches the filter once, as a null root.
  EXPECT_EQ(FilterKeys(), (std::vector<std::string>{""}));
  // What the filter returns for the root is the result of the whole call.
  EXPECT_TRUE(Is(Call("json_parse", {S("[1]"), Native(ToUndefined)}), ValueKind::Undefined));
}

// A resource of a family of its own, reached from its references through a resolver as the archive's are.
class JsonTestThing : public ZTResource {
 public:
  static uint16_t Tag() {
    // The static registers the tag once, on the first call, and later calls return the same tag.
    // The name given here is the one written in "@ref JsonTestThing(thing)".
    static const uint16_t tag = RegisterTypeTag(ZTResourceTypeTag(), "JsonTestThing");
    return tag;
  }
  // The tag set here is what ties the object to its family and so to the resolver registered for
  // that tag.
  JsonTestThing() { type_tag_ = Tag(); }
};
// The resolver lambda captures nothing, so it reaches the test's local object through this
// pointer.
JsonTestThing* g_thing = nullptr;

TEST_F(JsonTest, ResourcesAreWrittenByNameAndFoundAgainThroughTheirGlobal) {
  JsonTestThing thing;
  thing.SetName("thing");
  thing.set_index(5);
  g_thing = &thing;
  RegisterResourceResolver(JsonTestThing::Tag(), [](uint64_t payload) -> void* {
    // Just index 5, the one given to the resource, resolves; any other payload gives null.
    return ResourcePayloadIndex(payload) == 5 ? g_thing : nullptr;
  });
  // Reading goes by name: the text in parentheses is looked up as a global, so without this
  // property the reference could not be found again.
  GetGlobalObject()->SetOwnValue(InternName("thing"), thing.reference());
  EXPECT_EQ(Text(Call("json_stringify", {Array({thing.reference()})})), R"j(["@ref JsonTestThing(thing)"])j");
  const ztval found = Call("json_parse", {S(R"j("@ref JsonTestThing(thing) and more")j")});
  ASSERT_TRUE(Is(found, ValueKind::Object));
  // The same wrapper object comes back, not a copy, and the text after the closing parenthesis is
  // ignored.
  EXPECT_EQ(ValueAsObject(found), thing.script_wrapper());
  // The family name has to match as well as the resource name: "other" fails although the global
  // "thing" exists.
  EXPECT_EQ(AsInt32(Call("json_parse", {S(R"j("@ref other(thing)")j")})), -1);
  EXPECT_EQ(AsInt32(Call("json_parse", {S(R"j("@ref JsonTestThing(nothing)")j")})), -1);
  // Without the closing parenthesis the text is no reference and stays an ordinary string, not -1.
  EXPECT_EQ(Show(Call("json_parse", {S(R"j("@ref JsonTestThing(thing")j")})), "\"@ref JsonTestThing(thing\"");
  // The resource is a local of this test, so the resolver must be gone before it is destroyed, or
  // a later lookup would return a dangling pointer.
  RegisterResourceResolver(JsonTestThing::Tag(), nullptr);
  g_thing = nullptr;
}

TEST_F(JsonTest, NestingStopsAtTheLimit) {
  // nested(2) gives "[[]]".
  const auto nested = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_FALSE(Is(Call("json_parse", {S(nested(kJsonMaxDepth).c_str())}), ValueKind::Null));
  EXPECT_TRUE(Is(Call("json_parse", {S(nested(kJsonMaxDepth + 1).c_str())}), ValueKind::Null));
  // A million levels would exhaust the stack if the parser recursed without a limit.
  const ztval deep = Call("json_decode", {S(nested(1000000).c_str())});
  EXPECT_TRUE(Is(Entry(deep, "default").first, ValueKind::Null));
  // Writing stops there too: the level past the limit is written as null.
  ztval list = List({});
  // This makes kJsonMaxDepth lists, and the map around them adds one level more. With a limit of 3
  // there would be three lists, the innermost at level 4, giving {"l":[[null]]}.
  for (int32_t i = 1; i < kJsonMaxDepth; ++i) list = List({list});
  const std::string text = Text(Call("json_encode", {Map({{S("l"), list}})}));
  EXPECT_EQ(text, "{\"l\":" + std::string(kJsonMaxDepth - 1, '[') + "null" + std::string(kJsonMaxDepth - 1, ']') + "}");
}

TEST_F(JsonTest, AcceptsAndRejectsAsTheParsingSuiteSays) {
  std::ifstream cases(ZT_JSON_SUITE_CASES);
  ASSERT_TRUE(cases) << ZT_JSON_SUITE_CASES;
  std::string line;
  int32_t accepted = 0, rejected = 0;
  while (std::getline(cases, line)) {
    // Each line holds the expected outcome, a name and the document in hex, which lets documents
    // contain spaces, line breaks and arbitrary bytes.
    std::istringstream fields(line);
    std::string kind, name, hex;
    fields >> kind >> name >> hex;
    std::string text;
    // Two digits make one byte, so "5b5d" becomes "[]"; a case with no hex field is an empty
    // document.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) text += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    bool parsed = false;
    // The flag is needed because the returned value alone does not tell a failed parse from a
    // document that is just null.
    ParseJsonText(QXString::FromStdString(std::move(text)), JsonToValue, nullptr, &parsed);
    EXPECT_EQ(parsed, kind == "y") << name;
    (kind == "y" ? accepted : rejected) += 1;
  }
  // The floors keep an empty or shortened case file from passing unnoticed.
  EXPECT_GT(accepted, 90);
  EXPECT_GT(rejected, 180);
}

TEST_F(JsonTest, JsonToValueMakesJavaScriptValues) {
  const ztval v = ParseJsonText(QXString::FromCString(R"j({"i":5,"big":3000000000,"u":18446744073709551615,
      "r":0.5,"s":"@@nan$$","a":[1]})j"), JsonToValue, nullptr);
  QXObjectBase* o = ValueAsObject(v);
  ASSERT_TRUE(o);
  // Here 5 becomes an int32, where json_parse gives a real.
  EXPECT_TRUE(Is(o->GetOwnValue(InternName("i")), ValueKind::Int32));
  EXPECT_EQ(AsInt32(o->GetOwnValue(InternName("i"))), 5);
  EXPECT_TRUE(Is(o->GetOwnValue(InternName("big")), ValueKind::Int64));
  EXPECT_TRUE(Is(o->GetOwnValue(InternName("u")), ValueKind::Undefined));
  EXPECT_EQ(RealOf(o->GetOwnValue(InternName("r"))), 0.5);
  // Special strings are not converted by JsonToValue; json_parse would make this one a NaN.
  EXPECT_EQ(Text(o->GetOwnValue(InternName("s"))), "@@nan$$");
  const ztval a = o->GetOwnValue(InternName("a"));
  ASSERT_TRUE(ValueAsArray(a));
  EXPECT_TRUE(ValueAsObject(a)) << "a JavaScript array is an object";
  EXPECT_NE(ValueAsArray(a)->type_tag(), ZTLArray::GetTypeTag());
}

}  // namespace
}  // namespace zt::testing

