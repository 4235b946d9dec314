// ArrayBuffer, SharedArrayBuffer, the typed arrays, DataView and Atomics: node's answers for element
// writes, data view byte orders and atomic operations (data/binary_data_tables.tsv, made by
// data/make_binary_data_tables.js), then constructors, methods and errors, and hostile scripts.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ecmascript/js_binary_data.h"
#include "realm_test_support.h"
#include "script/registry.h"

namespace zt {
namespace {

using testing_support::RealmTest;

// The helpers are static, so lambdas that capture nothing can use them once they have become
// native routines. Values go in as doubles and mostly come back as text, which lets one string
// comparison cover a number, a BigInt or a whole array.
class BinaryDataTest : public RealmTest {
 protected:
  // The base set-up runs first, and the families are added on top of it. gtest calls this again
  // for each test, so registering the same families must stand being repeated within one process.
  void SetUp() override {
    RealmTest::SetUp();
    for (const BuiltinFamily* family : {&kJSArrayBufferFamily, &kJSAtomicsFamily, &kJSDataViewFamily,
                                        &kJSSharedArrayBufferFamily, &kJSTypedArrayPrototypeFamily,
                                        &kJSTypedArrayFamily}) {
      RegisterBuiltinFamily(*family);
    }
  }

  static ztval N(double d) { return MakeRealValue(d); }
  // Runs the named global as "new" would, with no separate new target. The arguments are read
  // straight from the initializer list, which lives until the end of the calling expression; with
  // no list the count is 0.
  static ztval New(const char* constructor, std::initializer_list<ztval> args = {}) {
    return JS_Construct(ValueAsObject(GlobalValue(constructor)), nullptr, static_cast<int32_t>(args.size()),
                        args.begin());
  }
  // The span borrows the list's storage, so it is good for the length of this call.
  static ztval ArrayOf(std::initializer_list<ztval> values) {
    return JS_CreateArrayFromList(std::span<const ztval>(values.begin(), values.size()));
  }
  // new Kind([values...])
  static ztval Typed(const char* kind, std::initializer_list<double> values) {
    // The numbers go through a script array because a lone number given to the constructor would
    // be taken as a length: {3} must give one element holding 3, not three zeros. The constructor
    // then converts each value to the kind.
    std::vector<ztval> words;
    for (double d : values) words.push_back(N(d));
    return New(kind, {JS_CreateArrayFromList(words)});
  }
  // Script text for negative zero is plain "0", which would hide a lost sign, so it is spelled out
  // here. The kind test comes first so that a BigInt does not reach JS_ToNumber, since script
  // refuses that conversion.
  static std::string S(ztval v) {
    if (IsNumberKindValue(v) && JS_ToNumber(v) == 0 && std::signbit(JS_ToNumber(v))) return "-0";
    return Text(MakeStringValue(JS_ToString(v)));
  }
  // Uses the script-visible join, so the elements are read the way a script reads them: an empty
  // array gives an empty text, and negative zero shows as 0 here, unlike in S.
  static std::string Joined(ztval typed) { return Text(CallMethod(typed, "join")); }
  // The index becomes a property name, so the tests take the keyed path of a[i] in script, bounds
  // handling included. Put does the same for writes.
  static ztval At(ztval object, int64_t index) { return ValueAsObject(object)->Get(InternIndexName(index)); }
  static void Put(ztval object, int64_t index, ztval v) { ValueAsObject(object)->Set(InternIndexName(index), v); }
  // The text of what the action throws: "Kind: message" for errors, the text itself for strings.
  template <class F>
  static std::string Throws(F&& action) {
    // Actions here are mostly lambdas holding a single call, so the text can be traced to that
    // call.
    return ErrorText(Caught(std::forward<F>(action)));
  }
  // The holder is also the this value. That matters for the typed arrays' from and of, which build
  // their result with the constructor they are called on.
  static ztval Static(const char* holder, const char* name, std::initializer_list<ztval> args = {}) {
    const ztval h = GlobalValue(holder);
    return Call(Prop(h, name), h, args);
  }
  // The routine gets the argument count and a bare pointer. The callbacks below read v[0] and v[1]
  // without looking at the count, so they fit only callers that pass that many arguments.
  static ztval Fn(NativeRoutine routine, bool constructible = false) {
    return MakeObjectValue(CreateNativeFunctionObject(routine, 0, constructible, "f"));
  }
  static ztval Input(const std::string& text) {
    // A final lower-case n marks a BigInt, as in script source: "5n" gives the BigInt 5. "NaN"
    // ends in a capital N and so stays a number. The digits before the n must parse, because the
    // result is dereferenced without a test.
    if (!text.empty() && text.back() == 'n') {
      return MakeBigIntValue(*JS_StringToBigInt(Str(text.substr(0, text.size() - 1).c_str())));
    }
    return N(StringToNumber(text.c_str()));
  }
};

// Splits each line at its tabs, with no fixed number of fields. A file that can't be opened gives
// no rows, which the caller's size check catches. A blank line would give a row without fields,
// and the caller reads r[0] at once, so the table must have none.
std::vector<std::vector<std::string>> ReadRows() {
  std::ifstream in(std::string(ZT_TEST_DATA_DIR) + "/binary_data_tables.tsv");
  std::vector<std::vector<std::string>> rows;
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string f; std::getline(split, f, '\t');) fields.push_back(f);
    rows.push_back(fields);
  }
  return rows;
}

// Splits at runs of white space, so repeated blanks make no empty words.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// ---- node's rows

TEST_F(BinaryDataTest, ElementWritesViewByteOrdersAndAtomicsAnswerAsNode) {
  const auto rows = ReadRows();
  // Without this floor a missing or cut-off table would let the loop below pass having compared
  // little or nothing.
  ASSERT_GT(rows.size(), 350u);
  int checked = 0;
  // Three row shapes share the table. "element" is followed by kind, input and expected text;
  // "view" by type name, input, little-endian flag and expected text. In the remaining rows the
  // first field is itself a list of words (kind, operation, starting value, operands) and the
  // second is the expected text.
  for (const auto& r : rows) {
    if (r[0] == "element") {
      // One element is enough: the value is converted on the write, and reading it back shows what
      // was stored.
      const ztval a = New(r[1].c_str(), {N(1)});
      Put(a, 0, Input(r[2]));
      EXPECT_EQ(S(At(a, 0)), r[3]) << r[1] << " <- " << r[2];
    } else if (r[0] == "view") {
      // Eight bytes hold the widest element; narrower ones leave zeros at the end of the dump.
      const ztval view = New("DataView", {New("ArrayBuffer", {N(8)})});
      const bool little = r[3] == "true";
      CallMethod(view, ("set" + r[1]).c_str(), {N(0), Input(r[2]), MakeBoolValue(little)});
      const ztval bytes = New("Uint8Array", {Prop(view, "buffer")});
      std::string hex;
      // The dump shows the byte order itself, which a write and read in the same order could not.
      // Setting Uint16 0x1234 big-endian gives 1234000000000000, then 13330 (0x3412) read in the
      // opposite order, then 4660 read in the same one.
      for (int i = 0; i < 8; ++i) {
        // Two hex digits and the terminator. A Uint8Array element is 0 to 255, so "%02x" makes
        // exactly two digits.
        char two[3];
        std::snprintf(two, sizeof two, "%02x", ToNumberAsInt(At(bytes, i)));
        hex += two;
      }
      const std::string got = hex + " " + S(CallMethod(view, ("get" + r[1]).c_str(), {N(0), MakeBoolValue(!little)})) +
                              " " + S(CallMethod(view, ("get" + r[1]).c_str(), {N(0), MakeBoolValue(little)}));
      EXPECT_EQ(got, r[4]) << r[1] << " " << r[2] << " little " << r[3];
    } else {
      const std::vector<std::string> w = Words(r[0]);
      const ztval constructor = GlobalValue(w[1].c_str());
      // Atomics here refuses a view over a plain ArrayBuffer, so the element lives in a shared
      // one. A buffer of BYTES_PER_ELEMENT bytes gives an array of length 1.
      const ztval a = New(w[1].c_str(), {New("SharedArrayBuffer", {Prop(constructor, "BYTES_PER_ELEMENT")})});
      Put(a, 0, Input(w[3]));
      ztval answer;
      // The operand count picks the branch: compareExchange takes the expected value and the
      // replacement, load takes none, and the other operations take one.
      if (w[2] == "compareExchange") {
        answer = Static("Atomics", "compareExchange", {a, N(0), Input(w[4]), Input(w[5])});
      } else if (w[2] == "load") {
        answer = Static("Atomics", "load", {a, N(0)});
      } else {
        answer = Static("Atomics", w[2].c_str(), {a, N(0), Input(w[4])});
      }
      // Both halves matter: the operation's answer and the element left behind. An add, for
      // example, answers the old value while the element holds the sum.
      EXPECT_EQ(S(answer) + " " + S(At(a, 0)), r[1]) << r[0];
    }
    ++checked;
  }
  EXPECT_EQ(checked, static_cast<int>(rows.size()));
}

// ---- Buffers

TEST_F(BinaryDataTest, BufferLengthsSliceSpeciesDetachAndIsView) {
  // 536870911 is 2^29 - 1, the greatest length accepted; one more is refused. The message prints
  // the length as a double, hence the six decimals.
  EXPECT_EQ(S(Prop(New("ArrayBuffer", {N(536870911)}), "byteLength")), "536870911");
  EXPECT_EQ(Throws([] { New("ArrayBuffer", {N(536870912)}); }),
            "RangeError: ArrayBuffer length is too large 536870912.000000");
  EXPECT_EQ(Throws([] { New("ArrayBuffer", {N(-1)}); }), "RangeError: ArrayBuffer length is too large -1.000000");
  EXPECT_EQ(Throws([] { New("SharedArrayBuffer", {N(1e12)}); }),
            "RangeError: SharedArrayBuffer length is too large 1000000000000.000000");
  // The length is converted to an integer first: 2.9 is cut to 2, and NaN or a missing argument
  // gives 0.
  EXPECT_EQ(S(Prop(New("ArrayBuffer", {N(2.9)}), "byteLength")), "2");
  EXPECT_EQ(S(Prop(New("ArrayBuffer", {N(NAN)}), "byteLength")), "0");
  EXPECT_EQ(S(Prop(New("ArrayBuffer"), "byteLength")), "0");
  EXPECT_EQ(S(Prop(New("Int32Array", {New("ArrayBuffer")}), "length")), "0");
  // A plain call, without new, is refused even though the length is a good one.
  EXPECT_EQ(Throws([] { Call(GlobalValue("ArrayBuffer"), kUndefinedValue, {N(1)}); }),
            "TypeError: ES2020 - 22.1.1.1 - 1");

  const ztval buffer = New("ArrayBuffer", {N(8)});
  const ztval bytes = New("Uint8Array", {buffer});
  for (int i = 0; i < 8; ++i) Put(bytes, i, N(i + 10));
  // Byte i holds i + 10. A negative bound counts from the end: -2 starts at 6, giving 16,17, and
  // -5 ends at 3, so (1, -5) takes bytes 1 and 2. An end before the start gives length 0 rather
  // than an error.
  EXPECT_EQ(Joined(New("Uint8Array", {CallMethod(buffer, "slice", {N(-2)})})), "16,17");
  EXPECT_EQ(Joined(New("Uint8Array", {CallMethod(buffer, "slice", {N(1), N(-5)})})), "11,12");
  EXPECT_EQ(S(Prop(CallMethod(buffer, "slice", {N(5), N(2)}), "byteLength")), "0");

  // A species constructor that answers the receiver itself.
  Global()->SetOwnValue(InternName("same"), buffer);
  // The routine is made constructible so that slice accepts it as a species; the hook then
  // supplies what "new" answers. The hook captures nothing, so it finds the buffer through the
  // global "same".
  const ztval species = Fn([](ztval, ztval, int32_t, const ztval*) { return kUndefinedValue; }, true);
  ValueAsFunction(species)->set_construct_hook(
      [](QXObjectBase*, QXObjectBase*, int32_t, const ztval*) { return GlobalValue("same"); });
  // slice finds the species through the receiver's constructor property, so a plain object
  // carrying just the species symbol can take the constructor's place.
  const ztval holder = MakeObjectValue(JS_NewObject());
  ValueAsObject(holder)->SetOwnValue(GetWellKnownSymbols().species, species);
  ValueAsObject(buffer)->SetOwnValue(InternName("constructor"), holder);
  EXPECT_EQ(Throws([&] { CallMethod(buffer, "slice", {N(0)}); }), "TypeError: ES2020 - 24.1.4.3 - 16");
  // Uncovers the inherited constructor again, so later uses of this buffer don't meet the odd
  // species.
  ValueAsObject(buffer)->RemoveOwnKey(InternName("constructor"));

  const ztval shared = New("SharedArrayBuffer", {N(4)});
  const ztval slice = Prop(MakeObjectValue(PrototypeOf("ArrayBuffer")), "slice");
  EXPECT_EQ(Throws([&] { Call(slice, shared, {N(0)}); }), "TypeError: ES2020 - 24.1.4.3 - 3");
  EXPECT_EQ(S(Prop(shared, "byteLength")), "4");
  // Each prototype's byteLength read with the other kind as receiver.
  EXPECT_EQ(S(PrototypeOf("ArrayBuffer")->GetWithReceiver(InternName("byteLength"), ValueAsObject(shared))), "4");
  // The two getters differ: the ArrayBuffer one has just answered 4 for a shared buffer, while the
  // SharedArrayBuffer one refuses a plain buffer.
  EXPECT_EQ(Throws([&] {
              PrototypeOf("SharedArrayBuffer")->GetWithReceiver(InternName("byteLength"), ValueAsObject(buffer));
            }),
            "TypeError: ES2020 - 24.2.4.1 - 3");
  // slice(1) of four bytes leaves three, and they are zero because nothing has written to the new
  // buffer.
  EXPECT_EQ(S(CallMethod(New("Uint8Array", {CallMethod(shared, "slice", {N(1)})}), "join")), "0,0,0");

  EXPECT_TRUE(AsBool(Static("ArrayBuffer", "isView", {New("DataView", {buffer})})));
  EXPECT_TRUE(AsBool(Static("ArrayBuffer", "isView", {bytes})));
  EXPECT_FALSE(AsBool(Static("ArrayBuffer", "isView", {MakeObjectValue(JS_NewObject())})));

  // Detaching can't be undone, so it comes after the checks that need live bytes. The view made
  // earlier over this buffer then reports length 0, and reading its element 0 throws instead of
  // giving undefined.
  Call(Prop(GlobalValue("$262"), "detachArrayBuffer"), GlobalValue("$262"), {buffer});
  EXPECT_EQ(S(Prop(buffer, "byteLength")), "0");
  EXPECT_EQ(Throws([&] { CallMethod(buffer, "slice", {N(0)}); }), "TypeError: ES2020 - 24.1.4.3 - 4");
  EXPECT_EQ(S(Prop(bytes, "length")), "0");
  EXPECT_EQ(Throws([&] { At(bytes, 0); }), "TypeError: ES2020 - 9.4.5.10 - 6");
}

// ---- Typed-array objects and constructors

TEST_F(BinaryDataTest, KindsShareOnePrototypeAndViewTheirBufferRange) {
  const ztval i8 = New("Int8Array", {N(2)});
  const ztval f64 = New("Float64Array", {N(2)});
  // The same prototype object serves both kinds, so whatever differs by kind has to come from the
  // constructor or from the instance itself.
  EXPECT_EQ(ValueAsObject(i8)->GetPrototype(), ValueAsObject(f64)->GetPrototype());
  EXPECT_EQ(S(Prop(GlobalValue("Int8Array"), "BYTES_PER_ELEMENT")), "1");
  EXPECT_EQ(S(Prop(GlobalValue("Float64Array"), "BYTES_PER_ELEMENT")), "8");
  // The element size is found on the constructors alone; an instance doesn't inherit it from the
  // shared prototype.
  EXPECT_EQ(Prop(i8, "BYTES_PER_ELEMENT"), kUndefinedValue);
  EXPECT_EQ(S(Prop(f64, "byteLength")), "16");
  EXPECT_EQ(Throws([] { Call(GlobalValue("Int8Array"), kUndefinedValue, {N(1)}); }), "TypeError: ES2020 - 22.2.4 - 1");

  // A Uint8 view at offset 2 of 8 bytes, length 4: buffer bytes 2 to 5; index 4 is outside it.
  const ztval buffer = New("ArrayBuffer", {N(8)});
  const ztval all = New("Uint8Array", {buffer});
  for (int i = 0; i < 8; ++i) Put(all, i, N(i));
  const ztval view = New("Uint8Array", {buffer, N(2), N(4)});
  EXPECT_EQ(Joined(view), "2,3,4,5");
  EXPECT_EQ(At(view, 4), kUndefinedValue);
  // Index 4 of the view would be byte 6 of the buffer. The join of the whole buffer still shows 6
  // there, so the write is dropped without an error.
  Put(view, 4, N(99));
  EXPECT_EQ(Joined(all), "0,1,2,3,4,5,6,7");
  EXPECT_EQ(S(Prop(view, "byteOffset")), "2");

  const ztval nine = New("ArrayBuffer", {N(9)});
  // With a length given, offset 1 is accepted for 4-byte elements: 1 + 2 * 4 = 9 just fits.
  // Without a length, nine bytes are not a whole number of elements. From offset 4, two elements
  // would end at 12, past the 9.
  EXPECT_EQ(S(Prop(New("Int32Array", {nine, N(1), N(2)}), "length")), "2");
  EXPECT_EQ(Throws([&] { New("Int32Array", {nine, N(1)}); }), "RangeError: ES2020 - 22.2.4.5 - 11.a");
  EXPECT_EQ(Throws([&] { New("Int32Array", {nine, N(4), N(2)}); }), "RangeError: ES2020 - 22.2.4.5 - 12.b");
  EXPECT_EQ(Throws([&] { New("Uint8Array", {buffer, N(-8)}); }), "RangeError: ES2020 - 22.2.4.5 - 6");
  EXPECT_EQ(Throws([&] { New("Uint8Array", {buffer, N(9)}); }), "RangeError: ES2020 - 22.2.4.5 - 11.c");
  // A length passed as undefined counts as 0 here, whereas leaving the argument out takes the rest
  // of the buffer, as for the view over all eight bytes above.
  EXPECT_EQ(S(Prop(New("Uint8Array", {buffer, N(0), kUndefinedValue}), "length")), "0");

  // From another typed array: converted element by element into a new buffer.
  const ztval source = Typed("Float64Array", {1.5, -2.7, 300});
  // Int8 conversion drops the fraction and wraps: 1.5 gives 1, -2.7 gives -2, and 300 gives 300 -
  // 256 = 44.
  const ztval copy = New("Int8Array", {source});
  EXPECT_EQ(Joined(copy), "1,-2,44");
  // Same-kind construction must copy as well; if the two shared bytes, the 9 would show up in the
  // source.
  const ztval same_kind = New("Float64Array", {source});
  Put(same_kind, 0, N(9));
  EXPECT_EQ(Joined(source), "1.5,-2.7,300");
  // Number and BigInt kinds don't convert into each other, so the constructor throws instead of
  // making a partial copy.
  EXPECT_EQ(Throws([&] { New("BigInt64Array", {copy}); }), "TypeError: ES2020 - 22.2.4.3 - 19.c");

  // From an array-like without an iterator, and from an iterable.
  QXObjectBase* like = JS_NewObject();
  like->SetOwnValue(InternName("length"), N(2));
  like->SetOwnValue(InternName("0"), N(5));
  // A string element, to show that values from an array-like are converted to numbers too.
  like->SetOwnValue(InternName("1"), Str("6"));
  EXPECT_EQ(Joined(New("Int16Array", {MakeObjectValue(like)})), "5,6");
  // An array iterator has no length or indices of its own, so 3,4 can come out only by iterating
  // it.
  const ztval set_like = CallMethod(ArrayOf({N(3), N(4)}), "values");
  EXPECT_EQ(Joined(New("Int16Array", {set_like})), "3,4");

  // from with a mapfn (value, index) and of.
  const ztval index_plus_value = Fn([](ztval, ztval, int32_t c, const ztval* v) {
    // The index is added to ten times the value, so the result proves both arguments arrive: 1 *
    // 10 + 0 = 10 and 2 * 10 + 1 = 21.
    return N(JS_ToNumber(v[0]) * 10 + JS_ToNumber(v[1]));
  });
  EXPECT_EQ(Joined(Static("Uint8Array", "from", {ArrayOf({N(1), N(2)}), index_plus_value})), "10,21");
  const ztval of = Static("Float32Array", "of", {N(1), N(2), N(3)});
  EXPECT_EQ(S(Prop(of, "length")), "3");
  // With one prototype for the kinds, the tag has to be worked out from the receiver.
  EXPECT_EQ(Text(ValueAsObject(of)->Get(GetWellKnownSymbols().to_string_tag)), "Float32Array");
  // from is called on a plain object, which is not a constructor and so can't build the result.
  EXPECT_EQ(Throws([] { Call(Prop(GlobalValue("Int8Array"), "from"), MakeObjectValue(JS_NewObject()), {N(1)}); }),
            "TypeError: ES2020 - 22.2.2.1 - 2");

  // Keys: only the indices; "1.5" and "-0" stay ordinary keys, and defining "1.5" is refused.
  const ztval three = Typed("Uint8Array", {1, 2, 3});
  const ztval keys = Static("Object", "keys", {three});
  EXPECT_EQ(Text(CallMethod(keys, "join")), "0,1,2");
  QXObjectBase* t = ValueAsObject(three);
  EXPECT_EQ(t->Get(InternName("1.5")), kUndefinedValue);
  // A refused definition is reported by false, not by a throw, and leaves no property behind.
  EXPECT_FALSE(t->DefineDataProperty(InternName("1.5"), N(1), kAttrPlainData));
  EXPECT_FALSE(t->HasProperty(InternName("1.5")));
  t->Set(InternName("-0"), N(7));
  EXPECT_EQ(S(t->Get(InternName("-0"))), "7");
  EXPECT_EQ(Joined(three), "1,2,3");
  EXPECT_TRUE(t->HasProperty(InternName("2")));
  EXPECT_FALSE(t->HasProperty(InternName("3")));
  // Defining an index in range with plain attributes writes the element, so 3 becomes 9. The
  // refused definition after it leaves element 1 at 2, hence 1,2,9 at the end.
  EXPECT_TRUE(t->DefineDataProperty(InternName("2"), N(9), kAttrPlainData));
  EXPECT_FALSE(t->DefineDataProperty(InternName("1"), N(9), 0x50));  // enumerable given false
  EXPECT_EQ(Joined(three), "1,2,9");
}

TEST_F(BinaryDataTest, HostileLengthsOffsetsAndSlotsAreRefusedOrBounded) {
  // 2^26 elements of 8 bytes are 2^29 bytes, one more than the greatest buffer length. The message
  // names the element count, not the byte count.
  EXPECT_EQ(Throws([] { New("Float64Array", {N(std::pow(2, 26))}); }),
            "RangeError: Invalid typed array length: 67108864");
  EXPECT_EQ(Throws([] { New("Uint8Array", {N(std::pow(2, 32))}); }),
            "RangeError: Invalid typed array length: 4294967296");
  EXPECT_EQ(Throws([] { New("Uint8Array", {N(-1)}); }).rfind("RangeError", 0), 0u);

  // Overwritten slots do not move any bound: reads past the store are undefined, writes vanish.
  const ztval buffer = New("ArrayBuffer", {N(16)});
  // The slot is an ordinary own property here, so a script could set it as well. The view made
  // next still has length 16, taken from the real store.
  ValueAsObject(buffer)->SetOwnValue(InternName("[[ArrayBufferByteLength]]"), N(1e9));
  const ztval bytes = New("Uint8Array", {buffer});
  EXPECT_EQ(S(Prop(bytes, "length")), "16");
  EXPECT_EQ(At(bytes, 100000000), kUndefinedValue);
  ValueAsObject(bytes)->SetOwnValue(InternName("[[ArrayLength]]"), N(1e9));
  ValueAsObject(bytes)->SetOwnValue(InternName("[[ByteOffset]]"), N(-1e6));
  EXPECT_EQ(At(bytes, 100000000), kUndefinedValue);
  Put(bytes, 100000000, N(1));
  // Looking for the 1 just written shows that it landed on none of the sixteen elements. After the
  // fill the last 3 is at index 15, so the fill reached the end of the store and the length is
  // still 16.
  EXPECT_EQ(S(CallMethod(bytes, "indexOf", {N(1)})), "-1");
  CallMethod(bytes, "fill", {N(3)});
  EXPECT_EQ(S(CallMethod(bytes, "lastIndexOf", {N(3)})), "15");
  const ztval view = New("DataView", {buffer});
  ValueAsObject(view)->SetOwnValue(InternName("[[ByteLength]]"), N(1e9));
  // With the slot enlarged there is no RangeError: the read gives undefined, and the write after
  // it does nothing.
  EXPECT_EQ(CallMethod(view, "getUint8", {N(1e8)}), kUndefinedValue);
  CallMethod(view, "setFloat64", {N(1e8), N(1)});
  EXPECT_EQ(Throws([&] { New("DataView", {buffer, N(-8)}); }), "RangeError: ES2020 - 24.3.2.1 - 4");

  // A comparator that detaches the buffer part-way: the next element access fails, nothing more.
  const ztval victim = Typed("Float64Array", {5, 3, 9, 1, 7, 2});
  Global()->SetOwnValue(InternName("victim"), victim);
  // Detaches on its first call and still returns a proper order, so the failure comes from the
  // sort's next element access and not from the comparator. It captures nothing, hence the global
  // "victim".
  const ztval detaching = Fn([](ztval, ztval, int32_t, const ztval* v) {
    const ztval target = Prop(GlobalValue("victim"), "buffer");
    Call(Prop(GlobalValue("$262"), "detachArrayBuffer"), GlobalValue("$262"), {target});
    return N(JS_ToNumber(v[0]) - JS_ToNumber(v[1]));
  });
  EXPECT_EQ(Throws([&] { CallMethod(victim, "sort", {detaching}); }), "TypeError: ES2020 - 9.4.5.10 - 6");
  EXPECT_EQ(S(Prop(victim, "length")), "0");

  // 10^6 elements already in order, then with a NaN (which takes the quicksort itself).
  constexpr int kCount = 1000000;
  const ztval big = New("Float64Array", {N(kCount)});
  // Filling through the native view skips making a property name for each of the million writes.
  TypedArrayView* elements = TypedArrayOf(big);
  for (int i = 0; i < kCount; ++i) elements->SetIndexed(i, N(i));
  CallMethod(big, "sort");
  EXPECT_EQ(S(At(big, 0)) + " " + S(At(big, kCount - 1)), "0 999999");
  elements->SetIndexed(kCount / 2, N(NAN));
  // Input already in order is the classic worst case for a quicksort with a badly chosen pivot, in
  // both time and recursion depth; at this size such a sort would show itself.
  CallMethod(big, "sort");
  bool ordered = true;
  double previous = -1;
  for (int i = 0; i < kCount; ++i) {
    const double d = JS_ToNumber(At(big, i));
    // NaN compares false with everything, so it is stepped over and its final place is not
    // checked. The remaining values are distinct, which is why a strict increase from -1 can be
    // demanded.
    if (std::isnan(d)) continue;
    ordered = ordered && d > previous;
    previous = d;
  }
  EXPECT_TRUE(ordered);
}

// ---- Prototype methods

// Method calls on a new typed array of the values, answered as "result | elements after".
struct MethodCase {
  const char* kind;
  // An initializer_list does not own its numbers. They last here because each row is
  // brace-initialized in place within the local table; a MethodCase filled by assignment or
  // returned from a function would point at dead storage.
  std::initializer_list<double> values;
  const char* method;
  std::initializer_list<double> args;
  const char* expected;
};

TEST_F(BinaryDataTest, MethodsAnswerAndLeaveElementsByTheirRules) {
  // Negative positions count from the end: copyWithin(-2, 0, 1) on five elements copies element 0
  // to index 3, giving 1,2,3,1,5. The Uint32Array sort row tells numeric order from text order, in
  // which 4000000000 would come before 5.
  const MethodCase cases[] = {
      {"Int16Array", {1, 2, 3, 4}, "fill", {7}, "7,7,7,7 | 7,7,7,7"},
      {"Int16Array", {1, 2, 3, 4}, "fill", {7, 1}, "1,7,7,7 | 1,7,7,7"},
      {"Int16Array", {1, 2, 3, 4}, "fill", {7, -2}, "1,2,7,7 | 1,2,7,7"},
      {"Int16Array", {1, 2, 3, 4}, "fill", {7, 1, 1}, "1,2,3,4 | 1,2,3,4"},
      {"Float64Array", {1, 2, 3, 4, 5}, "fill", {0.5, 1, -1}, "1,0.5,0.5,0.5,5 | 1,0.5,0.5,0.5,5"},
      {"Uint8Array", {1, 2, 3, 4}, "copyWithin", {0, 1}, "2,3,4,4 | 2,3,4,4"},
      {"Uint8Array", {1, 2, 3, 4}, "copyWithin", {1, 0}, "1,1,2,3 | 1,1,2,3"},
      {"Int32Array", {1, 2, 3, 4, 5}, "copyWithin", {-2, 0, 1}, "1,2,3,1,5 | 1,2,3,1,5"},
      {"Int8Array", {1, 2, 3}, "reverse", {}, "3,2,1 | 3,2,1"},
      {"Float32Array", {1, 2, 3, 4}, "reverse", {}, "4,3,2,1 | 4,3,2,1"},
      {"Float64Array", {3, -1, 10, 2}, "sort", {}, "-1,2,3,10 | -1,2,3,10"},
      {"Uint32Array", {4000000000, 5, 70000}, "sort", {}, "5,70000,4000000000 | 5,70000,4000000000"},
      {"Int16Array", {1, 2, 3, 4}, "slice", {}, "1,2,3,4 | 1,2,3,4"},
      {"Int16Array", {1, 2, 3, 4}, "slice", {-1}, "4 | 1,2,3,4"},
      {"Int16Array", {1, 2, 3, 4}, "slice", {3, 1}, " | 1,2,3,4"},
      {"Int16Array", {1, 2, 3, 4}, "subarray", {2}, "3,4 | 1,2,3,4"},
      {"Int16Array", {1, 2, 3, 4}, "subarray", {-3, -1}, "2,3 | 1,2,3,4"},
      {"Uint8Array", {1, 2, 3}, "includes", {2}, "true | 1,2,3"},
      {"Uint8Array", {1, 2, 3}, "includes", {1, 1}, "false | 1,2,3"},
      {"Uint8Array", {1, 2, 3}, "includes", {3, -1}, "true | 1,2,3"},
      {"Float64Array", {NAN}, "includes", {NAN}, "false | NaN"},
      {"Float64Array", {NAN}, "indexOf", {NAN}, "-1 | NaN"},
      {"Float64Array", {0, 5}, "indexOf", {-0.0}, "0 | 0,5"},
      {"Uint8Array", {7, 8, 7}, "indexOf", {7, -1}, "2 | 7,8,7"},
      {"Uint8Array", {7, 8, 7}, "indexOf", {7, 1}, "2 | 7,8,7"},
      {"Uint8Array", {7, 8, 7}, "lastIndexOf", {7}, "2 | 7,8,7"},
      {"Uint8Array", {7, 8, 7}, "lastIndexOf", {7, 1}, "0 | 7,8,7"},
      {"Uint8Array", {7, 8, 7}, "lastIndexOf", {7, -10}, "-1 | 7,8,7"},
      {"Uint8Array", {}, "indexOf", {0}, "-1 | "},
      {"Int8Array", {1, 2, 3}, "join", {}, "1,2,3 | 1,2,3"},
      {"Float32Array", {0.5, -1}, "toString", {}, "0.5,-1 | 0.5,-1"},
      {"Int8Array", {1, 2}, "toLocaleString", {}, "1,2 | 1,2"},
  };
  for (const MethodCase& c : cases) {
    std::vector<ztval> words;
    for (double d : c.values) words.push_back(N(d));
    // A new array for each row, so a method that changes its receiver can't affect the next row.
    const ztval a = New(c.kind, {JS_CreateArrayFromList(words)});
    std::vector<ztval> args;
    for (double d : c.args) args.push_back(N(d));
    const ztval f = Prop(a, c.method);
    const ztval result = JS_Call(a, f, static_cast<int32_t>(args.size()), args.data());
    // TypedArrayOf is null for results that are not typed arrays, and those are shown as plain
    // text. For fill, sort and the like both halves agree; for slice and subarray the second half
    // shows the receiver unchanged.
    const std::string shown = TypedArrayOf(result) ? Joined(result) : S(result);
    EXPECT_EQ(shown + " | " + Joined(a), c.expected) << c.kind << "." << c.method;
  }
  EXPECT_EQ(Text(CallMethod(Typed("Int8Array", {1, 2, 3}), "join", {Str("")})), "123");
}

TEST_F(BinaryDataTest, CopiesKeepKindsViewsAndOverlapsRight) {
  // set within one buffer, overlapping: the old values arrive, for the same kind and across kinds.
  const ztval a = Typed("Uint8Array", {1, 2, 3, 4, 5, 6, 7, 8});
  // Copying forward one byte at a time would read bytes it had already overwritten and give
  // 1,2,1,2,1,2,7,8. The source must be read as it was before the call.
  CallMethod(a, "set", {CallMethod(a, "subarray", {N(0), N(4)}), N(2)});
  EXPECT_EQ(Joined(a), "1,2,1,2,3,4,7,8");
  const ztval wide = New("Uint16Array", {Prop(a, "buffer"), N(0), N(2)});
  CallMethod(a, "set", {wide, N(1)});  // 0x0201 and 0x0201 written as bytes at 1 and 2: 1 and 1
  EXPECT_EQ(Joined(a), "1,1,1,2,3,4,7,8");
  // Array elements are converted like single writes: 300 becomes 44 and "9" becomes 9. Two
  // elements at offset 6 end exactly at the length, 8; at offset 7 they are refused, with a
  // different text for typed-array and array sources.
  CallMethod(a, "set", {ArrayOf({N(300), Str("9")}), N(6)});
  EXPECT_EQ(Joined(a), "1,1,1,2,3,4,44,9");
  EXPECT_EQ(Throws([&] { CallMethod(a, "set", {Typed("Int8Array", {1, 2}), N(7)}); }),
            "RangeError: ES2020 - 22.2.3.23.2 - 21");
  EXPECT_EQ(Throws([&] { CallMethod(a, "set", {ArrayOf({N(1), N(2)}), N(7)}); }),
            "RangeError: ES2020 - 22.2.3.23.1 - 16");
  EXPECT_EQ(Throws([&] { CallMethod(a, "set", {ArrayOf({N(1)}), N(-1)}); }),
            "RangeError: ES2020 - 22.2.3.23.1 - 6");
  EXPECT_EQ(Throws([&] { CallMethod(Typed("Int32Array", {0}), "set", {New("BigInt64Array", {N(1)})}); }),
            "TypeError: ES2020 - 22.2.3.23.2 - 22");

  // subarray(1, 3) of a length-4 Int16 view at byte offset 2: length 2 at byte offset 4, same bytes.
  const ztval buffer = New("ArrayBuffer", {N(12)});
  const ztval source = New("Int16Array", {buffer, N(2), N(4)});
  const ztval sub = CallMethod(source, "subarray", {N(1), N(3)});
  EXPECT_EQ(S(Prop(sub, "length")) + " " + S(Prop(sub, "byteOffset")), "2 4");
  EXPECT_EQ(Prop(sub, "buffer"), buffer);
  // Element 0 of the subarray is element 1 of the source, as both look at buffer bytes 4 and 5.
  Put(sub, 0, N(-5));
  EXPECT_EQ(Joined(source), "0,-5,0,0");
  // slice(1, 3) of that view copies its elements 1 and 2 into a new buffer.
  Put(source, 2, N(6));
  const ztval sliced = CallMethod(source, "slice", {N(1), N(3)});
  EXPECT_EQ(Joined(sliced), "-5,6");
  EXPECT_NE(Prop(sliced, "buffer"), buffer);
  EXPECT_EQ(Text(ValueAsObject(sliced)->Get(GetWellKnownSymbols().to_string_tag)), "Int16Array");

  // map, filter and slice make the receiver's own kind; map converts on the write.
  const ztval doubled = CallMethod(Typed("Uint8Array", {100, 200}), "map", {Fn([](ztval, ztval, int32_t, const ztval* v) {
                                     return N(JS_ToNumber(v[0]) * 2);
                                   })});
  EXPECT_EQ(Joined(doubled), "200,144");
  EXPECT_EQ(Text(ValueAsObject(doubled)->Get(GetWellKnownSymbols().to_string_tag)), "Uint8Array");
  // Chooses by index and not by value, so elements 1 and 3 are kept.
  const ztval odd_index = Fn([](ztval, ztval, int32_t, const ztval* v) { return MakeBoolValue(ToNumberAsInt(v[1]) % 2); });
  const ztval kept = CallMethod(Typed("Float64Array", {1.5, 2.5, 3.5, 4.5}), "filter", {odd_index});
  EXPECT_EQ(Joined(kept), "2.5,4.5");
  EXPECT_EQ(Text(ValueAsObject(kept)->Get(GetWellKnownSymbols().to_string_tag)), "Float64Array");

  // The sign of the comparator's number orders, fractions included (node's answers).
  const ztval half = Fn([](ztval, ztval, int32_t, const ztval*) { return N(0.5); });
  EXPECT_EQ(Joined(CallMethod(Typed("Int8Array", {2, 1}), "sort", {half})), "2,1");
  const ztval descending = Fn([](ztval, ztval, int32_t, const ztval* v) { return N(JS_ToNumber(v[1]) - JS_ToNumber(v[0])); });
  EXPECT_EQ(Joined(CallMethod(Typed("Int8Array", {3, 1, 2, 5, 4}), "sort", {descending})), "5,4,3,2,1");
  // The differences here are fractions, such as 0.75 - 0.5 = 0.25. Cutting them to integers would
  // make these pairs look equal and lose the order.
  EXPECT_EQ(Joined(CallMethod(Typed("Float64Array", {0.5, 0.25, 0.75, 0.125, -0.5}), "sort", {descending})),
            "0.75,0.5,0.25,0.125,-0.5");
  // One element needs no comparison, so the throw shows that the comparator is checked before
  // sorting starts.
  EXPECT_EQ(Throws([] { CallMethod(Typed("Int8Array", {1}), "sort", {N(1)}); }),
            "TypeError: ES2020 - 22.2.3.26 - 1 - Could not call comparison function from TypedArray.prototype.sort");
}

TEST_F(BinaryDataTest, WalkersReduceAndIteratorsFollowTheirTextsAndDetachment) {
  const ztval empty = New("Int8Array");
  const ztval truthy = Fn([](ztval, ztval, int32_t, const ztval* v) { return v[0]; });
  // With no elements the callback is not called: every answers true and some answers false.
  EXPECT_TRUE(AsBool(CallMethod(empty, "every", {truthy})));
  EXPECT_FALSE(AsBool(CallMethod(empty, "some", {truthy})));
  EXPECT_EQ(Throws([&] { CallMethod(empty, "reduce", {truthy}); }),
            "TypeError: Array.prototype.reduce on array of length 0 with no initial value (15.4.4.21 step 5)");
  // An initial value makes reducing an empty array legal, and it comes back unchanged. forEach
  // still refuses a callback that is not a function, even with nothing to visit.
  EXPECT_EQ(S(CallMethod(empty, "reduce", {truthy, N(4)})), "4");
  EXPECT_EQ(Throws([&] { CallMethod(empty, "forEach", {N(1)}); }),
            "TypeError: Could not call comparison function from Array.prototype.forEach");

  const ztval sum = Fn([](ztval, ztval, int32_t, const ztval* v) { return N(JS_ToNumber(v[0]) * 10 + JS_ToNumber(v[1])); });
  const ztval digits = Typed("Int8Array", {1, 2, 3});
  // An initial value of undefined counts as absent: the walk starts from element 1, giving 1, 12,
  // 123. Had undefined been used, the result would be NaN. From the right it goes 3, 32, 321.
  EXPECT_EQ(S(CallMethod(digits, "reduce", {sum, kUndefinedValue})), "123");
  EXPECT_EQ(S(CallMethod(digits, "reduceRight", {sum})), "321");
  EXPECT_EQ(S(CallMethod(digits, "find", {Fn([](ztval, ztval, int32_t, const ztval* v) {
                                             return MakeBoolValue(JS_ToNumber(v[0]) > 1);
                                           })})),
            "2");
  EXPECT_EQ(S(CallMethod(digits, "findIndex", {Fn([](ztval, ztval, int32_t, const ztval*) { return MakeBoolValue(false); })})),
            "-1");

  const ztval entries = CallMethod(digits, "entries");
  const ztval first = CallMethod(entries, "next");
  // Each entry is an index and value pair, so the first is 0,1.
  EXPECT_EQ(Text(CallMethod(Prop(first, "value"), "join")), "0,1");
  const ztval values = ValueAsObject(digits)->Get(GetWellKnownSymbols().iterator);
  EXPECT_EQ(S(Prop(CallMethod(Call(values, digits), "next"), "value")), "1");

  // Detached: map and the iterator makers refuse first; the walkers fail at their first element.
  Call(Prop(GlobalValue("$262"), "detachArrayBuffer"), GlobalValue("$262"), {Prop(digits, "buffer")});
  // The argument is not a function either, yet the error is the one for detachment, so that check
  // comes first.
  EXPECT_EQ(Throws([&] { CallMethod(digits, "map", {N(1)}); }), "TypeError: ES2020 - 22.2.3.5.1 - 4");
  EXPECT_EQ(Throws([&] { CallMethod(digits, "keys"); }), "TypeError: ES2020 - 22.2.3.5.1 - 4");
  EXPECT_EQ(Throws([&] { CallMethod(digits, "forEach", {truthy}); }), "TypeError: ES2020 - 9.4.5.10 - 6");
  // byteLength keeps its value from before the detach, unlike length, which drops to 0.
  EXPECT_EQ(S(Prop(digits, "byteLength")), "3");
}

// ---- DataView and Atomics

TEST_F(BinaryDataTest, DataViewOrdersAndRanges) {
  const ztval buffer = New("ArrayBuffer", {N(8)});
  const ztval view = New("DataView", {buffer});
  // Without the flag the high byte goes first: 0x12 = 18 at byte 0. With it the low byte does:
  // 0x34 = 52.
  CallMethod(view, "setUint16", {N(0), N(0x1234)});
  EXPECT_EQ(S(CallMethod(view, "getUint8", {N(0)})), "18");
  CallMethod(view, "setUint16", {N(0), N(0x1234), MakeBoolValue(true)});
  EXPECT_EQ(S(CallMethod(view, "getUint8", {N(0)})), "52");
  CallMethod(view, "setUint8", {N(1), N(200)});
  // The same byte read as signed: 200 - 256 = -56.
  EXPECT_EQ(S(CallMethod(view, "getInt8", {N(1)})), "-56");
  // Four bytes from 4 end at 8 and fit; from 5 they would end at 9. setFloat64 at 1 also ends at
  // 9.
  EXPECT_EQ(S(CallMethod(view, "getInt32", {N(4)})), "0");
  EXPECT_EQ(Throws([&] { CallMethod(view, "getInt32", {N(5)}); }), "RangeError: ES2020 - 24.3.1.1 - 10");
  EXPECT_EQ(Throws([&] { CallMethod(view, "getInt8", {N(-1)}); }), "RangeError: ES2020 - 24.3.1.1 - 10");
  EXPECT_EQ(Throws([&] { CallMethod(view, "setFloat64", {N(1), N(1)}); }), "RangeError: ES2020 - 24.3.1.1 - 10");

  // An offset equal to the buffer's length is allowed and gives an empty view; one past it is
  // refused, and so is 6 + 4 = 10.
  EXPECT_EQ(S(Prop(New("DataView", {buffer, N(8)}), "byteLength")), "0");
  EXPECT_EQ(Throws([&] { New("DataView", {buffer, N(9)}); }), "RangeError: ES2020 - 24.3.2.1 - 6");
  EXPECT_EQ(Throws([&] { New("DataView", {buffer, N(6), N(4)}); }), "RangeError: ES2020 - 24.3.2.1 - 8.b");
  const ztval window = New("DataView", {buffer, N(2), N(4)});
  CallMethod(window, "setInt16", {N(0), N(-2)});
  EXPECT_EQ(S(Prop(window, "byteOffset")) + " " + S(Prop(window, "byteLength")), "2 4");
  // Bytes 0 and 1 remain from the writes above. The window's position 0 is buffer byte 2, where -2
  // (0xFFFE) is stored high byte first as 255,254.
  EXPECT_EQ(Joined(New("Uint8Array", {buffer})), "52,200,255,254,0,0,0,0");
  // The window's own four bytes are the limit: 1 + 4 = 5 is refused though the buffer goes on.
  EXPECT_EQ(Throws([&] { CallMethod(window, "getUint32", {N(1)}); }), "RangeError: ES2020 - 24.3.1.1 - 10");

  const ztval shared = New("SharedArrayBuffer", {N(4)});
  const ztval over_shared = New("DataView", {shared});
  CallMethod(over_shared, "setFloat32", {N(0), N(1.5), MakeBoolValue(true)});
  EXPECT_EQ(S(CallMethod(over_shared, "getFloat32", {N(0), MakeBoolValue(true)})), "1.5");
  EXPECT_EQ(Throws([] { New("DataView", {MakeObjectValue(JS_NewObject())}); }).rfind("TypeError", 0), 0u);

  // Left to the end because the earlier views share this buffer. Reads and writes then throw a
  // TypeError, a new view over it a RangeError, and an existing view still reports its old
  // byteLength.
  Call(Prop(GlobalValue("$262"), "detachArrayBuffer"), GlobalValue("$262"), {buffer});
  EXPECT_EQ(Throws([&] { CallMethod(view, "getInt8", {N(0)}); }), "TypeError: ES2020 - 24.3.1.1 - 6");
  EXPECT_EQ(Throws([&] { CallMethod(view, "setInt8", {N(0), N(0)}); }), "TypeError: ES2020 - 24.3.1.2 - 8");
  EXPECT_EQ(Throws([&] { New("DataView", {buffer}); }), "RangeError: ES2020 - 22.2.4.5 - 9");
  EXPECT_EQ(S(Prop(window, "byteLength")), "4");
}

TEST_F(BinaryDataTest, AtomicsValidateTheirViewAndIndex) {
  const ztval shared = New("SharedArrayBuffer", {N(16)});
  // Sixteen bytes make four Int32 elements, so index 4 below is the first one out of range.
  const ztval i32 = New("Int32Array", {shared});
  const ztval i16 = New("Int16Array", {shared});
  EXPECT_EQ(Throws([] { Static("Atomics", "load", {New("Int32Array", {N(2)}), N(0)}); }),
            "TypeError: ES2020 - 24.4.1.1 - 9");
  EXPECT_EQ(Throws([&] { Static("Atomics", "add", {New("Float64Array", {shared}), N(0), N(1)}); }),
            "TypeError: ES2020 - 24.4.1.1 - 6.a");
  EXPECT_EQ(Throws([&] { Static("Atomics", "store", {New("Uint8ClampedArray", {shared}), N(0), N(1)}); }),
            "TypeError: ES2020 - 24.4.1.1 - 6.a");
  // wait and notify refuse the Int16 view, even though it is an integer view over shared memory.
  // With the Int32 view wait passes that check and throws at a later step, while notify finds
  // nobody waiting and answers 0.
  EXPECT_EQ(Throws([&] { Static("Atomics", "wait", {i16, N(0), N(0), N(0)}); }), "TypeError: ES2020 - 24.4.1.1 - 5.a");
  EXPECT_EQ(Throws([&] { Static("Atomics", "notify", {i16, N(0), N(1)}); }), "TypeError: ES2020 - 24.4.1.1 - 5.a");
  EXPECT_EQ(Throws([&] { Static("Atomics", "wait", {i32, N(0), N(0), N(0)}); }), "TypeError: ES2020 - 24.4.11 - 9");
  EXPECT_EQ(S(Static("Atomics", "notify", {i32, N(1), N(5)})), "0");
  EXPECT_EQ(Throws([&] { Static("Atomics", "load", {i32, N(4)}); }), "RangeError: ES2020 - 24.4.1.2 - 5");
  EXPECT_EQ(Throws([&] { Static("Atomics", "load", {i32, N(-1)}); }).rfind("RangeError", 0), 0u);
  EXPECT_EQ(Throws([&] { Static("Atomics", "load", {MakeObjectValue(JS_NewObject()), N(0)}); }).rfind("TypeError", 0),
            0u);
  std::string lock_free;
  // Of the sizes tried, 4 alone answers true. The trailing blank in the expected text comes from
  // this loop.
  for (double size : {1, 2, 3, 4, 8}) lock_free += S(Static("Atomics", "isLockFree", {N(size)})) + " ";
  EXPECT_EQ(lock_free, "false false false true false ");
  EXPECT_EQ(Text(ValueAsObject(GlobalValue("Atomics"))->Get(GetWellKnownSymbols().to_string_tag)), "Atomics");
}

}  // namespace
}  // namespace zt
