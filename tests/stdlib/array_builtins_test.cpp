// The array family as scripts call it: the walk by offset and length, edits, copies and comparisons, the
// callbacks and searches, sorting and the set operations, and comparison functions and callbacks that
// change the array, throw or collect while a builtin runs. Expected values are worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/boxes.h"
#include "core/function.h"
#include "core/gc_heap.h"
#include "ecmascript/ecmascript.h"
#include "script/vm.h"
#include "stdlib_test_support.h"
#include "support/builtin_calls.h"

namespace zt {
namespace {

using testing::StdlibTest;

// Fixture for the script-language tests. The base set-up has to finish before the array family is
// added, the same order JSArrayTest spells out with InitScriptVM followed by
// RegisterBuiltinFamily.
class ArrayTest : public StdlibTest {
 protected:
  void SetUp() override {
    StdlibTest::SetUp();
    RegisterBuiltinFamily(kArrayFamily);
  }
};

ztval R(double d) { return MakeRealValue(d); }
ztval S(const char* text) { return MakeStringValueFromCString(text); }

// A rooted script-language array of reals.
class RealArray {
 public:
  explicit RealArray(std::vector<double> values) : array_(NewZTLArrayFromDoubles(values)), root_(array_->ToValue()) {}
  ztval word() const { return array_->ToValue(); }
  QXArray* array() const { return array_; }

 private:
  // Declared ahead of root_ because members are initialised in declaration order and root_ reads
  // array_; swapping the two would root an indeterminate pointer.
  ZTLArray* array_;
  ScopedValueRoot root_;
};

// The new array is returned without a root of its own, so a caller that needs it to outlive a
// collection has to hold it, as the tests do with ScopedValueRoot.
ztval Words(std::vector<ztval> values) { return NewZTLArrayFromVector(values)->ToValue(); }

// The elements as text: reals as %g, int32 with a leading "i", strings quoted, nested arrays bracketed.
std::string Show(ztval v) {
  // Arrays of both languages take this branch; the JavaScript tests print theirs through it too.
  // The recursion follows nested arrays to their leaves and so needs acyclic input, which is why
  // the self-containing arrays further down are compared but not shown.
  if (QXArray* array = ValueAsArray(v)) {
    std::string text = "[";
    for (uint64_t i = 0; i < array->length(); ++i) {
      if (i) text += ",";
      text += Show(array->storage.GetElement(i));
    }
    return text + "]";
  }
  char buffer[64];
  // Int32 is picked out here, before the general number test below, so that i0 and 0 stay
  // different in expected strings. That is how the tables tell the int32 fill of array_resize from
  // the real fill of array_insert.
  switch (Kind(v)) {
    case ValueKind::Int32: std::snprintf(buffer, sizeof buffer, "i%d", AsInt32(v)); return buffer;
    case ValueKind::Bool: return AsBool(v) ? "true" : "false";
    case ValueKind::String: return "\"" + ValueToString(v)->text() + "\"";
    case ValueKind::Undefined: return "undefined";
    case ValueKind::Unset: return "unset";
    case ValueKind::Null: return "null";
    default: break;
  }
  if (IsNumberValue(v)) {
    // Seventeen significant digits tell any two different doubles apart: whole numbers stay short,
    // while 1.000001 prints as 1.0000009999999999, the text the array_unique row expects.
    std::snprintf(buffer, sizeof buffer, "%.17g", RealOf(v));
    return buffer;
  }
  // Kinds without a case end up here. Function objects among the arguments print as a question
  // mark in the trace messages.
  return "?";
}

// ---- Native callbacks: each records its arguments in the global "calls" array and its this in "selves"

QXArray* GlobalArray(const char* name) {
  // The array is created on first use and stored as a property of the global object, so it and the
  // values pushed to it stay reachable between callback calls without a C++ root.
  const KeyId key = InternName(name);
  QXArray* array = ValueAsArray(GetGlobalObject()->GetOwnValue(key));
  if (!array) {
    array = NewZTLArray(0);
    GetGlobalObject()->DefineOwnValue(key, array->ToValue(), kAttrPlainData);
  }
  return array;
}

void Record(ztval self, int32_t argc, const ztval* argv) {
  // Copies exactly argc arguments into a fresh array, so the recorded text also proves how many
  // arguments a builtin passed: [1,2,i1] for array_reduce, but [i0] for array_create_ext.
  GlobalArray("calls")->Push(Words(std::vector<ztval>(argv, argv + argc)));
  GlobalArray("selves")->Push(self);
}

// The calls recorded since the last look, which are then forgotten.
std::string TakeCalls() {
  const std::string text = Show(GlobalArray("calls")->ToValue());
  // Only "calls" is emptied. "selves" goes on growing over a whole test, which lets
  // CallbacksReceiveElementIndexAndSelf check the receivers in one loop at its end. Emptying
  // "calls" also restarts the count that ThrowsThird depends on.
  GlobalArray("calls")->SetLength(0);
  return text;
}

// Each use makes a new function object and roots it, because the row tables hold the value only in
// C++ memory, where a collection started by a callback would not find it.
ztval Native(NativeRoutine routine) {
  CScriptRef* f = CreateNativeFunctionObject(routine, 2, false, "callback");
  AddGCRoot(f);
  return MakeObjectValue(f);
}

// Arguments as the callbacks see them.
double Arg(int32_t argc, const ztval* argv, int32_t i) { return i < argc ? ValueToReal(argv[i]) : NAN; }

// A missing argument arrives as NaN from Arg; fmod then gives NaN, which is not equal to 0, so the
// answer is false.
ztval IsEven(ztval self, ztval, int32_t argc, const ztval* argv) {
  Record(self, argc, argv);
  return MakeBoolValue(std::fmod(Arg(argc, argv, 0), 2) == 0);
}
// Gives the answer of IsEven without growing the global arrays, for the sweep over offsets and
// lengths that has no use for a record.
ztval Unrecorded_IsEven(ztval, ztval, int32_t argc, const ztval* argv) {
  return MakeBoolValue(std::fmod(Arg(argc, argv, 0), 2) == 0);
}
ztval BelowThree(ztval self, ztval, int32_t argc, const ztval* argv) {
  Record(self, argc, argv);
  return MakeBoolValue(Arg(argc, argv, 0) < 3);
}
ztval Above5(ztval, ztval, int32_t argc, const ztval* argv) { return MakeBoolValue(Arg(argc, argv, 0) > 5); }
// Returns undefined so that a test can tell the callback's own result from a value the builtin
// carried through unchanged.
ztval Recorder(ztval self, ztval, int32_t argc, const ztval* argv) {
  Record(self, argc, argv);
  return kUndefinedValue;
}
// Argument 0 is the accumulator and argument 1 the element; the index that array_reduce passes
// third is recorded but takes no part in the sum.
ztval Sum(ztval self, ztval, int32_t argc, const ztval* argv) {
  Record(self, argc, argv);
  return R(Arg(argc, argv, 0) + Arg(argc, argv, 1));
}
// Scales whatever comes first: the element under array_map and array_foreach, the index under
// array_create_ext.
ztval TimesTen(ztval self, ztval, int32_t argc, const ztval* argv) {
  Record(self, argc, argv);
  return R(Arg(argc, argv, 0) * 10);
}
// Throws on its third call.
ztval ThrowsThird(ztval self, ztval, int32_t argc, const ztval* argv) {
  Record(self, argc, argv);
  // The call has already been recorded, so the length counts it: two calls return -1 and the third
  // throws. This holds only if "calls" was empty beforehand, hence the TakeCalls between uses.
  if (GlobalArray("calls")->length() == 3) RaiseError("callback failed");
  return R(-1);
}
// The sign gives an ascending order: 1 against 3 yields -2, which puts 1 first.
ztval Minus(ztval, ztval, int32_t argc, const ztval* argv) { return R(Arg(argc, argv, 0) - Arg(argc, argv, 1)); }
// Shrinks the difference so that its size can be tested against 1: 3 and 1 give 0.2 and count as
// equal, while 30 and 1 give 2.9 and are ordered.
ztval MinusTenth(ztval, ztval, int32_t argc, const ztval* argv) {
  return R((Arg(argc, argv, 0) - Arg(argc, argv, 1)) / 10);
}

// ---- The walk

TEST(IndexRangeTest, Walks) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Row {
    int32_t n;
    // An empty optional stands for an argument the script left out, which differs from passing 0
    // or NaN.
    std::optional<double> offset, length;
    std::vector<int32_t> visited;
  };
  // Offset -2 in five elements wraps to 3. Offset 9 is merely past the end and visits nothing,
  // whereas 1e12, NaN and both infinities start at 0. Lengths truncate, so 2.9 visits two elements
  // and 0.5 none. A NaN length acts like minus infinity: from 2 it walks back over 2, 1, 0. Offset
  // -7 wraps only to -2 and is then held at 0.
  const Row rows[] = {
      {5, {}, {}, {0, 1, 2, 3, 4}},
      {5, -2, {}, {3, 4}},
      {5, 1, -5, {1, 0}},
      {5, 9, {}, {}},
      {5, 1e12, {}, {0, 1, 2, 3, 4}},
      {5, 0, 2.9, {0, 1}},
      {5, 0, 0.5, {}},
      {5, 2, nan, {2, 1, 0}},
      {5, nan, {}, {0, 1, 2, 3, 4}},
      {5, -inf, inf, {0, 1, 2, 3, 4}},
      {5, inf, {}, {0, 1, 2, 3, 4}},
      {5, 1, -inf, {1, 0}},
      {5, -1, 1, {4}},
      {5, -7, {}, {0, 1, 2, 3, 4}},
      // A backward walk from at or past the end starts at the last element.
      {5, 5, -2, {4, 3}},
      {5, 40, -100, {4, 3, 2, 1, 0}},
      {0, 0, -1, {}},
      {0, {}, {}, {}},
      {3, 1, {}, {1, 2}},
  };
  for (const Row& row : rows) {
    // -99 marks an omitted argument in the trace; no row uses it as a real value.
    SCOPED_TRACE(::testing::Message() << "n " << row.n << " offset " << row.offset.value_or(-99) << " length "
                                    << row.length.value_or(-99));
    IndexRange r = IndexRange::Normalise(row.n, row.offset, row.length);
    // count is the number of steps left in either direction, so the same loop serves backward
    // walks. Next has to lower it for the loop to end, and the vector keeps the order of the
    // visits, not just the set of indices.
    std::vector<int32_t> visited;
    while (r.count > 0) visited.push_back(r.Next());
    EXPECT_EQ(visited, row.visited);
  }
  EXPECT_EQ(WrapIndex(-1, 5), 4);
  // The length is added once and nothing is clamped: -9 + 5 gives -4, and 7 stays 7. A caller
  // still has to check the range of the result.
  EXPECT_EQ(WrapIndex(-9, 5), -4);
  EXPECT_EQ(WrapIndex(7, 5), 7);
}

// ---- Creating, reading, editing, copying, comparing

struct EditRow {
  const char* label;
  std::vector<double> start;
  const char* builtin;
  std::vector<ztval> args;  // after the array
  // The Show text of the whole array after the call, so the kind of any padding is part of the
  // expectation as well as its position.
  const char* after;
  const char* result;  // nullptr: not checked
};

TEST_F(ArrayTest, EditsAndCopies) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const ztval x = S("x");
  const ztval kSame = kUnsetValue;  // stands for the edited array itself
  // Inserting at -1 in three elements means index 2, before the last one. Deleting at 4 with
  // length -2 removes 4 and 3. Overlapping copies behave as if the source had been read first:
  // copying up gives [0,0,1,2,3] and does not smear the first element. The in-place builtins
  // return how many elements they walked or kept: array_unique_ext packs 1, 2, 3 at the front,
  // returns 3 and leaves the old tail 3, 2 in place.
  const EditRow rows[] = {
      {"insert from the end", {1, 2, 3}, "array_insert", {R(-1), x}, "[1,2,\"x\",3]", "undefined"},
      {"insert past the end", {1, 2}, "array_insert", {R(5), x}, "[1,2,0,0,0,\"x\"]", nullptr},
      {"insert truncates", {1, 2}, "array_insert", {R(1.9), x, S("y")}, "[1,\"x\",\"y\",2]", nullptr},
      {"insert at NaN", {1, 2}, "array_insert", {R(nan), x}, "[\"x\",1,2]", nullptr},
      {"delete 1, 2", {0, 1, 2, 3, 4}, "array_delete", {R(1), R(2)}, "[0,3,4]", nullptr},
      {"delete backward", {0, 1, 2, 3, 4}, "array_delete", {R(4), R(-2)}, "[0,1,2]", nullptr},
      {"delete the last", {0, 1, 2, 3, 4}, "array_delete", {R(-1), R(1)}, "[0,1,2,3]", nullptr},
      {"delete past the end", {0, 1, 2, 3, 4}, "array_delete", {R(3), R(100)}, "[0,1,2]", nullptr},
      {"delete NaN count", {0, 1, 2, 3, 4}, "array_delete", {R(2), R(nan)}, "[3,4]", nullptr},
      {"delete from the end backward", {0, 1, 2, 3, 4}, "array_delete", {R(5), R(-2)}, "[0,1,2]", nullptr},
      {"delete infinite offsets", {0, 1, 2}, "array_delete", {R(inf), R(-inf)}, "[1,2]", nullptr},
      {"copy up", {0, 1, 2, 3, 4}, "array_copy", {R(1), kSame, R(0), R(4)}, "[0,0,1,2,3]", nullptr},
      {"copy down", {0, 1, 2, 3, 4}, "array_copy", {R(0), kSame, R(1), R(4)}, "[1,2,3,4,4]", nullptr},
      {"copy backward", {0, 1, 2, 3, 4}, "array_copy", {R(0), kSame, R(4), R(-3)}, "[4,3,2,3,4]", nullptr},
      {"copy NaN", {0, 1, 2}, "array_copy", {R(nan), kSame, R(nan), R(nan)}, "[0,1,2]", nullptr},
      {"resize up", {7}, "array_resize", {R(5)}, "[7,i0,i0,i0,i0]", nullptr},
      {"resize to 0", {7, 8}, "array_resize", {R(0)}, "[]", nullptr},
      {"set past the end", {1, 2}, "array_set", {R(5), x}, "[1,2,0,0,0,\"x\"]", nullptr},
      {"set at -1", {1, 2}, "array_set", {R(-1), x}, "[1,2]", nullptr},
      {"push", {1}, "array_push", {R(2), x}, "[1,2,\"x\"]", nullptr},
      {"pop", {1, 2}, "array_pop", {}, "[1]", "2"},
      {"pop empty", {}, "array_pop", {}, "[]", "undefined"},
      {"shift", {1, 2, 3}, "array_shift", {}, "[2,3]", "1"},
      {"shift empty", {}, "array_shift", {}, "[]", "undefined"},
      {"first", {4, 5}, "array_first", {}, "[4,5]", "4"},
      {"last", {4, 5}, "array_last", {}, "[4,5]", "5"},
      {"last empty", {}, "array_last", {}, "[]", "undefined"},
      {"reverse_ext", {1, 2, 3, 4, 5}, "array_reverse_ext", {}, "[5,4,3,2,1]", "5"},
      {"reverse_ext one", {1, 2, 3}, "array_reverse_ext", {R(1), R(1)}, "[1,2,3]", "1"},
      {"reverse_ext backward", {1, 2, 3, 4}, "array_reverse_ext", {R(2), R(-3)}, "[3,2,1,4]", "3"},
      {"unique_ext", {1, 2, 1, 3, 2}, "array_unique_ext", {}, "[1,2,3,3,2]", "3"},
  };
  for (const EditRow& row : rows) {
    SCOPED_TRACE(row.label);
    RealArray a(row.start);
    std::vector<ztval> args = {a.word()};
    // The array is made anew for each row, so the table cannot name it; the placeholder is swapped
    // for it here. A row therefore cannot pass a genuine unset value.
    for (const ztval v : row.args) args.push_back(v == kSame ? a.word() : v);
    ztval result = kUnsetValue;
    // An unexpected script exception is turned into a failure of this row, with its text, and the
    // remaining rows still run. The result then stays unset.
    try {
      result = Call(row.builtin, args);
    } catch (const ZTScriptException&) {
      ADD_FAILURE() << GetThrownValueText();
    }
    EXPECT_EQ(Show(a.word()), row.after);
    if (row.result) {
      EXPECT_EQ(Show(result), row.result);
    }
  }
}

TEST_F(ArrayTest, CopyIntoAnotherArrayGrowsIt) {
  RealArray d({});
  RealArray s({8, 9});
  Call("array_copy", {d.word(), R(5), s.word(), R(0), R(2)});
  // The gap up to index 5 is filled with int32 zeros, unlike the real zeros that array_insert and
  // array_set leave in the table above.
  EXPECT_EQ(Show(d.word()), "[i0,i0,i0,i0,i0,8,9]");
  RealArray e({1, 2, 3});
  Call("array_copy", {e.word(), R(-1), s.word(), R(0), R(2)});  // the destination index wraps once
  // -1 becomes index 2 in an array of length 3, so 8 replaces the 3 and 9 extends the array to
  // four elements.
  EXPECT_EQ(Show(e.word()), "[1,2,8,9]");
}

TEST_F(ArrayTest, CreateAndMeasure) {
  RealArray three({1, 2, 3});
  // Row 0 is a plain number and row 1 an array, so array_length_2d can be asked about both: 2 for
  // the inner array and 0 for the number.
  const ztval nested = Words({R(1), Words({R(1), R(2)}), R(3)});
  const ScopedValueRoot keep(nested);
  // A negative size gives an empty array here, whereas array_create_ext refuses one with an error.
  EXPECT_EQ(Show(Call("array_create", {R(-4)})), "[]");
  EXPECT_EQ(Show(Call("array_create", {R(2)})), "[0,0]");
  // An undefined passed explicitly is used as the fill; it is not treated as a missing argument,
  // which would give zeros.
  EXPECT_EQ(Show(Call("array_create", {R(3), kUndefinedValue})), "[undefined,undefined,undefined]");
  const ztval shared = Call("array_create", {R(2), three.word()});
  EXPECT_EQ(Call("array_get", {shared, R(1)}), three.word());  // the same reference, not a copy
  // Measuring something that is not an array answers 0 and does not throw, for numbers, strings
  // and undefined alike.
  EXPECT_EQ(Show(Call("array_length", {R(3)})), "0");
  EXPECT_EQ(Show(Call("array_length", {S("abc")})), "0");
  EXPECT_EQ(Show(Call("array_length", {kUndefinedValue})), "0");
  EXPECT_EQ(Show(Call("array_height_2d", {three.word()})), "3");
  EXPECT_EQ(Show(Call("array_length_1d", {three.word()})), "3");
  EXPECT_EQ(Show(Call("array_length_2d", {nested, R(1)})), "2");
  EXPECT_EQ(Show(Call("array_length_2d", {nested, R(0)})), "0");
  EXPECT_EQ(Show(Call("array_length_2d", {R(1), R(0)})), "0");
  // The leniency stops at the outer index: a position past the end of a real array throws,
  // although an element that is no array only gives 0.
  EXPECT_EQ(Thrown("array_length_2d", {nested, R(5)}), "index out of range");
  // Reading does not wrap negative indices, unlike the offsets of the walk.
  EXPECT_EQ(Thrown("array_get", {three.word(), R(-1)}), "index out of range");
  // The index is truncated, so 2.7 reads element 2.
  EXPECT_EQ(Show(Call("array_get", {three.word(), R(2.7)})), "3");
}

TEST_F(ArrayTest, ArgumentErrors) {
  RealArray a({1, 2});
  struct Row {
    const char* builtin;
    std::vector<ztval> args;
    const char* thrown;
  };
  // Texts are compared whole, including the trailing newline of the errors that wrap a failed
  // argument conversion; the builtins' own messages have none. The array_sort row shows that a
  // second argument which is not callable is read as a bool, and the array_unique row that a null
  // element cannot be taken in.
  const Row rows[] = {
      {"array_get", {R(1), R(0)}, "argument 'arr' was invalid in call to 'array_get': TypeError: type error\n"},
      {"array_copy", {a.word(), R(0), S("s"), R(0), R(1)}, "argument 'src' was invalid in call to 'array_copy': TypeError: type error\n"},
      {"array_equals", {a.word()}, "at least 2 arguments required in call to 'array_equals', got 1"},
      {"array_insert", {a.word(), R(0)}, "array_insert - Expected at least one value"},
      {"array_resize", {a.word(), R(-1)}, "array_resize : new length cannot be negative"},
      {"array_delete", {a.word(), kUndefinedValue, R(1)},
       "argument 'index' was invalid in call to 'array_delete': Error: REAL argument is undefined\n"},
      {"array_filter", {a.word(), R(3)}, "argument 'f' was invalid in call to 'array_filter': TypeError: expected function\n"},
      {"array_sort", {a.word(), a.word()}, "bool argument is array"},
      {"array_concat", {a.word(), R(2)}, "array_concat : argument is not an array"},
      {"array_union", {a.word(), R(2)}, "array_union : argument is not an array"},
      {"array_intersection", {a.word()}, "array_intersection :: needs at least 2 arguments to operate on"},
      {"array_intersection", {a.word(), R(1)}, "array_intersection : argument is not an array"},
      {"array_unique", {Words({kNullValue})}, "REAL argument is null"},
      {"array_create_ext", {R(-1), Native(Minus)}, "Can't create array of negative size"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.builtin);
    EXPECT_EQ(Thrown(row.builtin, row.args), row.thrown);
  }
  // The same array went through the rows above, so this proves that a refused insert, resize,
  // delete or sort changed nothing before it threw.
  EXPECT_EQ(Show(a.word()), "[1,2]");
}

TEST_F(ArrayTest, Equality) {
  const ztval one = Words({R(1)});
  // One millionth away from 1: inside the default tolerance, outside the smaller one set at the
  // end of this test.
  const ztval close = Words({R(1.000001)});
  const ScopedValueRoot k1(one), k2(close);
  EXPECT_EQ(Call("array_equals", {one, close}), MakeBoolValue(true));
  // Elements are compared by the language's loose rule, so the string "1" equals the real 1, but a
  // number does not equal an array that holds it.
  EXPECT_EQ(Call("array_equals", {one, Words({S("1")})}), MakeBoolValue(true));
  EXPECT_EQ(Call("array_equals", {one, Words({R(1), R(1)})}), MakeBoolValue(false));
  EXPECT_EQ(Call("array_equals", {one, Words({Words({R(1)})})}), MakeBoolValue(false));
  EXPECT_EQ(Call("array_equals", {Words({R(NAN)}), Words({R(NAN)})}), MakeBoolValue(false));
  EXPECT_EQ(Call("array_equals", {Words({R(1), Words({R(2), R(3)})}), Words({R(1), Words({R(2), R(3)})})}),
            MakeBoolValue(true));
  // array_equals follows the script's epsilon: the difference of 0.000001 now exceeds 0.0000001.
  // This comes last because it would change the result of the first check.
  Call("math_set_epsilon", {R(0.0000001)});
  EXPECT_EQ(Call("array_equals", {one, close}), MakeBoolValue(false));
}

// Arrays that hold each other compare; too deep a nesting is a catchable RangeError.
TEST_F(ArrayTest, EqualityOfArraysThatContainThemselves) {
  ZTLArray* a = NewZTLArray(0);
  ZTLArray* b = NewZTLArray(0);
  const ScopedValueRoot ka(a->ToValue()), kb(b->ToValue());
  a->Push(R(1));
  a->Push(b->ToValue());
  b->Push(R(1));
  b->Push(a->ToValue());
  // Comparing a with b leads to b with a and then back to a with b. The comparison can only end if
  // a pair already being compared is taken as equal when it comes up again.
  EXPECT_EQ(Call("array_equals", {a->ToValue(), b->ToValue()}), MakeBoolValue(true));
  ZTLArray* self_a = NewZTLArray(0);
  const ScopedValueRoot ks(self_a->ToValue());
  self_a->Push(self_a->ToValue());
  // self_a has one element and a has two, so these differ despite the cycles in both.
  EXPECT_EQ(Call("array_equals", {self_a->ToValue(), a->ToValue()}), MakeBoolValue(false));

  // Wraps [7] in the given number of one-element arrays. It builds with a loop, so only the
  // comparison under test recurses.
  auto nest = [](int depth) {
    ztval v = Words({R(7)});
    for (int i = 0; i < depth; ++i) v = Words({v});
    return v;
  };
  const ztval shallow1 = nest(900), shallow2 = nest(900);
  const ScopedValueRoot k3(shallow1), k4(shallow2);
  EXPECT_EQ(Call("array_equals", {shallow1, shallow2}), MakeBoolValue(true));
  // The nesting limit lies between the two depths: 900 levels must still compare and 5000 must
  // throw. Moving the limit outside that span breaks one of these checks.
  const ztval deep1 = nest(5000), deep2 = nest(5000);
  const ScopedValueRoot k5(deep1), k6(deep2);
  EXPECT_EQ(Thrown("array_equals", {deep1, deep2}), "Maximum call stack size exceeded");
  // Reads the exception object that the failed call left in the VM's error state, so it has to
  // come before another call that throws.
  EXPECT_EQ(ValueAsQXException(GetVMErrorState().pending_thrown_value)->kind(),
            static_cast<int32_t>(ErrorKind::RangeError));
}

// ---- Callbacks and searches

TEST_F(ArrayTest, Searches) {
  const ztval a123 = Words({R(1), R(2), R(3)});
  const ScopedValueRoot keep(a123);
  struct Row {
    const char* builtin;
    std::vector<ztval> args;
    const char* result;
  };
  // Offsets and lengths walk as in IndexRangeTest: from 2 with length -3 the search sees 3, 2, 1
  // and finds the 1 at index 0, while starting at offset 1 misses it. An empty list of wanted
  // values gives false even when all must match, although array_all on an empty array gives true.
  // Found indices are int32, hence the leading i.
  const Row rows[] = {
      {"array_get_index", {a123, R(2.000001)}, "i1"},
      {"array_get_index", {a123, S("3")}, "i2"},
      {"array_get_index", {a123, R(9)}, "i-1"},
      {"array_get_index", {a123, R(1), R(1)}, "i-1"},
      {"array_get_index", {a123, R(1), R(2), R(-3)}, "i0"},
      {"array_get_index", {Words({R(1), R(1.00002)}), R(1.00002)}, "i1"},
      {"array_contains", {Words({}), R(1)}, "false"},
      {"array_contains", {Words({kUndefinedValue}), kUndefinedValue}, "true"},
      {"array_contains", {Words({R(NAN)}), R(NAN)}, "false"},
      {"array_contains_ext", {a123, Words({}), MakeBoolValue(true)}, "false"},
      {"array_contains_ext", {a123, Words({R(3), R(9)})}, "true"},
      {"array_contains_ext", {a123, Words({R(3), R(9)}), MakeBoolValue(true)}, "false"},
      {"array_contains_ext", {a123, Words({R(3), R(1)}), MakeBoolValue(true)}, "true"},
      {"array_contains_ext", {a123, Words({R(3), R(1)}), MakeBoolValue(true), R(1)}, "false"},
      {"array_find_index", {Words({R(5), R(6), R(7)}), Native(Above5)}, "i1"},
      {"array_find_index", {Words({R(5), R(6), R(7)}), Native(Above5), R(-1)}, "i2"},
      {"array_find_index", {Words({R(5), R(6), R(7)}), Native(Above5), R(2), R(-3)}, "i2"},
      {"array_any", {Words({}), Native(Above5)}, "false"},
      {"array_all", {Words({}), Native(Above5)}, "true"},
      {"array_all", {Words({R(6), R(7)}), Native(Above5)}, "true"},
      {"array_all", {Words({R(6), R(5)}), Native(Above5)}, "false"},
      {"array_any", {Words({R(5), R(6)}), Native(Above5)}, "true"},
  };
  // With 0.001 in force, 1 and 1.00002 would count as equal and the row that searches for 1.00002
  // would answer i0, not i1.
  Call("math_set_epsilon", {R(0.001)});  // the searches keep their own tolerance
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.builtin << " " << Show(row.args[1]));
    EXPECT_EQ(Show(Call(row.builtin, row.args)), row.result);
  }
}

// Calls the builtins with a plain object as self, so that the callbacks' this can be told apart.
TEST_F(ArrayTest, CallbacksReceiveElementIndexAndSelf) {
  QXObjectBase* me = NewPlainObject();
  const ScopedValueRoot keep_me(MakeObjectValue(me));
  const ztval self = MakeObjectValue(me);
  // Goes around the fixture's Call in order to choose the self value that the callbacks should
  // receive.
  auto call = [&](const char* name, std::vector<ztval> args) {
    return Show(testing::CallBuiltin(self, name, std::move(args)));
  };
  RealArray a({1, 2, 3, 4});
  EXPECT_EQ(call("array_filter", {a.word(), Native(IsEven)}), "[2,4]");
  EXPECT_EQ(TakeCalls(), "[[1,i0],[2,i1],[3,i2],[4,i3]]");
  // A backward walk also sets the order of the result: 4 is kept before 2, and the indices passed
  // are still those of the source array.
  EXPECT_EQ(call("array_filter", {a.word(), Native(IsEven), R(3), R(-4)}), "[4,2]");
  EXPECT_EQ(TakeCalls(), "[[4,i3],[3,i2],[2,i1],[1,i0]]");
  // Without an initial value the first element becomes the accumulator and the calls begin at
  // index 1, so four elements make three calls.
  EXPECT_EQ(call("array_reduce", {a.word(), Native(Sum)}), "10");
  EXPECT_EQ(TakeCalls(), "[[1,2,i1],[3,3,i2],[6,4,i3]]");
  EXPECT_EQ(call("array_reduce", {a.word(), Native(Sum), R(10)}), "20");
  EXPECT_EQ(TakeCalls(), "[[10,1,i0],[11,2,i1],[13,3,i2],[16,4,i3]]");
  EXPECT_EQ(call("array_reduce", {Words({}), Native(Sum), R(10)}), "10");
  EXPECT_EQ(TakeCalls(), "[]");
  // An explicit undefined counts as an initial value. The callback therefore runs at index 0; had
  // it been ignored, the single element would have been returned without a call.
  EXPECT_EQ(call("array_reduce", {Words({R(1)}), Native(Recorder), kUndefinedValue}), "undefined");
  EXPECT_EQ(TakeCalls(), "[[undefined,1,i0]]");
  EXPECT_EQ(call("array_map", {Words({R(1), R(2)}), Native(TimesTen), R(1)}), "[20]");
  // Minus infinity walks backward from index 0, which leaves just that one element.
  EXPECT_EQ(call("array_map", {Words({R(1), R(2)}), Native(TimesTen), R(0), R(-INFINITY)}), "[10]");
  // Copying stops at the first refusal, so the 1 after the 3 is not taken although it would pass.
  EXPECT_EQ(call("array_copy_while", {Words({R(1), R(2), R(3), R(1)}), Native(BelowThree)}), "[1,2]");
  // Drops the calls of the map and copy-while checks so that the next look sees only those of
  // array_foreach.
  TakeCalls();
  EXPECT_EQ(call("array_foreach", {Words({R(5), R(6)}), Native(TimesTen), R(-1)}), "undefined");
  EXPECT_EQ(TakeCalls(), "[[6,i1]]");
  EXPECT_EQ(call("array_create_ext", {R(3), Native(TimesTen)}), "[0,10,20]");
  EXPECT_EQ(TakeCalls(), "[[i0],[i1],[i2]]");

  RealArray b({1, 2, 3, 4});
  EXPECT_EQ(call("array_filter_ext", {b.word(), Native(IsEven)}), "2");
  EXPECT_EQ(Show(b.word()), "[2,4,3,4]");
  RealArray c({1, 2, 3, 4, 6});
  // -1 wraps to 4 and the walk goes down over 6, 4, 3, 2, 1. The kept values 6, 4, 2 are stored at
  // 4, 3, 2, and indices 0 and 1 keep their old contents.
  EXPECT_EQ(call("array_filter_ext", {c.word(), Native(IsEven), R(-1), R(-5)}), "3");
  EXPECT_EQ(Show(c.word()), "[1,2,2,4,6]");  // packed downward from the walk's start
  RealArray d({1, 2, 3});
  EXPECT_EQ(call("array_map_ext", {d.word(), Native(TimesTen), R(1)}), "2");
  EXPECT_EQ(Show(d.word()), "[1,20,30]");

  QXArray* selves = GlobalArray("selves");
  // Guards the loop below, which would pass without checking anything if no callback had been
  // recorded.
  ASSERT_GT(selves->length(), 20u);
  for (uint64_t i = 0; i < selves->length(); ++i) EXPECT_EQ(selves->GetElement(i), self) << "call " << i;
}

TEST_F(ArrayTest, ReduceWithoutInitialValueOnAnEmptyArray) {
  // With neither an element nor an initial value, the read of the first element fails. JavaScript
  // arrays give undefined for the same call, as JSArrayTest checks.
  EXPECT_EQ(Thrown("array_reduce", {Words({}), Native(Sum)}), "index out of range");
}

// An error in the callback propagates; stores the in-place forms already made stay.
TEST_F(ArrayTest, CallbackErrorsPropagate) {
  RealArray a({1, 2, 3, 4});
  EXPECT_EQ(Thrown("array_map_ext", {a.word(), Native(ThrowsThird)}), "callback failed");
  // Two results were stored before the third call threw; elements 2 and 3 were not reached.
  EXPECT_EQ(Show(a.word()), "[-1,-1,3,4]");
  TakeCalls();
  EXPECT_EQ(Thrown("array_map", {a.word(), Native(ThrowsThird)}), "callback failed");
  TakeCalls();
  // The sort, unlike array_map_ext, must leave the array as it was when its comparison function
  // throws.
  EXPECT_EQ(Thrown("array_sort", {a.word(), Native(ThrowsThird)}), "callback failed");
  EXPECT_EQ(Show(a.word()), "[-1,-1,3,4]");
}

// ---- Ordering and sets

TEST_F(ArrayTest, Sorting) {
  struct Row {
    std::vector<ztval> start;
    ztval order;
    const char* after;
  };
  const ztval minus = Native(Minus);
  // A real order works as a bool, 1 for ascending and 0 for descending. Sorting moves values
  // without converting them: in the mixed row "1" stays a string and i3 an int32 while they are
  // ordered by their numeric value.
  const Row rows[] = {
      {{R(3), R(1), R(2)}, MakeBoolValue(true), "[1,2,3]"},
      {{R(3), R(1), R(2)}, MakeBoolValue(false), "[3,2,1]"},
      {{R(3), R(1), R(2)}, R(1), "[1,2,3]"},
      {{R(3), R(1), R(2)}, R(0), "[3,2,1]"},
      {{S("b"), S("a"), S("c")}, MakeBoolValue(true), "[\"a\",\"b\",\"c\"]"},
      {{R(3), R(1), R(2), R(-7), R(10)}, minus, "[-7,1,2,3,10]"},
      // Results between -1 and 1 count as equal: nothing moves for elements less than 10 apart.
      {{R(3), R(1), R(2)}, Native(MinusTenth), "[3,1,2]"},
      {{R(30), R(1), R(2)}, Native(MinusTenth), "[1,2,30]"},
      {{R(2), S("1"), MakeInt32Value(3)}, MakeBoolValue(true), "[\"1\",2,i3]"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(Show(Words(row.start)) + " by " + Show(row.order));
    const ztval a = Words(row.start);
    const ScopedValueRoot keep(a);
    EXPECT_EQ(Show(Call("array_sort", {a, row.order})), "undefined");
    EXPECT_EQ(Show(a), row.after);
  }
  // After the pop only 3 and 1 belong to the array; the sort must go by the length and not bring
  // back the removed 2.
  RealArray popped({3, 1, 2});
  Call("array_pop", {popped.word()});
  Call("array_sort", {popped.word(), MakeBoolValue(true)});
  EXPECT_EQ(Show(popped.word()), "[1,3]");
  const ztval unset = Words({R(1)});
  const ScopedValueRoot keep(unset);
  // Growing the array by its length alone leaves element 1 unset, which the sort refuses to
  // compare.
  ValueAsArray(unset)->SetLength(2);
  EXPECT_EQ(Thrown("array_sort", {unset, MakeBoolValue(true)}), "Cannot compare unset variables");
}

// Larger sorts against an oracle sort of the same reals: ascending, descending, by a comparison
// function, with duplicates, on sorted and reversed input (which take the partition's worst paths).
TEST_F(ArrayTest, SortsMatchAnOrderOfTheSameReals) {
  // Kind 0 holds many duplicates, 3000 draws from 100 values; kind 1 is ascending, kind 2
  // descending and kind 3 spread over 100000 values.
  for (int kind = 0; kind < 4; ++kind) {
    std::vector<double> values;
    uint32_t x = 12345;
    for (int i = 0; i < 3000; ++i) {
      // The fixed start value makes each run sort the same input. The unsigned arithmetic wraps,
      // which is well defined, and the shifts below drop the low bits, the least random ones in a
      // generator of this type.
      x = x * 1103515245u + 12345u;
      values.push_back(kind == 0 ? (x >> 8) % 100 : kind == 1 ? i : kind == 2 ? 3000 - i : (x >> 4) % 100000);
    }
    for (int order = 0; order < 3; ++order) {
      SCOPED_TRACE(::testing::Message() << "input " << kind << " order " << order);
      RealArray a(values);
      const ztval by = order == 0 ? MakeBoolValue(true) : order == 1 ? MakeBoolValue(false) : Native(Minus);
      Call("array_sort", {a.word(), by});
      std::vector<double> want = values;
      // Equal reals cannot be told apart here, so the comparison does not depend on whether
      // array_sort is stable.
      std::sort(want.begin(), want.end());
      if (order == 1) std::reverse(want.begin(), want.end());
      std::vector<double> got;
      for (uint64_t i = 0; i < a.array()->length(); ++i) got.push_back(RealOf(a.array()->GetElement(i)));
      EXPECT_EQ(got, want);
    }
  }
}

TEST_F(ArrayTest, SetOperationsAndSlices) {
  struct Row {
    const char* builtin;
    std::vector<ztval> args;
    const char* result;
  };
  const ztval a1234 = Words({R(1), R(2), R(3), R(4)});
  const ScopedValueRoot keep(a1234);
  // The first occurrence is the one kept: true and int32 1 both merge into an earlier real 1,
  // while the string "1" stays separate. Offset -2 with length -4 visits 3, 1, 2, 1 and yields
  // [3,1,2]. An intersection keeps the first array's order and drops its duplicates. array_reverse
  // turns the walk around, so from 2 with length -3 it reads 3, 2, 1 and returns [1,2,3].
  const Row rows[] = {
      {"array_unique", {Words({R(1), R(2), R(1), R(3), R(2)})}, "[1,2,3]"},
      {"array_unique", {Words({R(1), MakeBoolValue(true), R(2)})}, "[1,2]"},
      {"array_unique", {Words({kUndefinedValue, kUndefinedValue})}, "[undefined]"},
      // Equal within the tolerance but hashed apart: distinct members.
      {"array_unique", {Words({R(1), R(1.000001), MakeInt32Value(1)})}, "[1,1.0000009999999999]"},
      {"array_unique", {Words({R(1), S("1"), S("1")})}, "[1,\"1\"]"},
      {"array_unique", {Words({R(1), R(2), R(1), R(3), R(2)}), R(-2), R(-4)}, "[3,1,2]"},
      {"array_intersection", {Words({R(1), R(2), R(2), R(3)}), Words({R(2), R(3), R(4)})}, "[2,3]"},
      {"array_intersection", {Words({R(1), R(2)}), Words({R(2)}), Words({R(1)})}, "[]"},
      {"array_intersection", {Words({R(1), R(2), R(3)}), Words({R(3), R(1)}), Words({R(1), R(3), R(3)})}, "[1,3]"},
      {"array_union", {Words({R(1), R(2)}), Words({R(2), R(3)}), Words({R(3), R(4)})}, "[1,2,3,4]"},
      {"array_union", {}, "[]"},
      {"array_concat", {}, "[]"},
      {"array_concat", {Words({R(1)}), Words({}), Words({R(2), S("x")})}, "[1,2,\"x\"]"},
      {"array_reverse", {a1234}, "[4,3,2,1]"},
      {"array_reverse", {a1234, R(1), R(2)}, "[3,2]"},
      {"array_reverse", {a1234, R(2), R(-3)}, "[1,2,3]"},
      {"array_shuffle", {Words({})}, "[]"},
  };
  for (const Row& row : rows) {
    // Some rows pass no arguments, so the first one may be shown only after this check.
    SCOPED_TRACE(row.builtin + (row.args.empty() ? std::string() : " " + Show(row.args[0])));
    EXPECT_EQ(Show(Call(row.builtin, row.args)), row.result);
  }
  // array_reverse builds a new array, so the source shared by its three rows must be unchanged.
  EXPECT_EQ(Show(a1234), "[1,2,3,4]");
}

TEST_F(ArrayTest, ShufflesDrawTheSamePermutation) {
  RealArray b({10, 11, 12, 13, 14});
  RealArray c({10, 11, 12, 13, 14});
  Call("random_set_seed", {R(7), MakeBoolValue(true)});
  const ztval shuffled = Call("array_shuffle", {b.word()});
  // The generator's position after the first shuffle; the in-place form must end at the same one,
  // which shows that both draw equally many numbers.
  const uint32_t after_shuffle = GetSharedRandom().index();
  Call("random_set_seed", {R(7), MakeBoolValue(true)});
  EXPECT_EQ(Call("array_shuffle_ext", {c.word()}), c.word());
  EXPECT_EQ(GetSharedRandom().index(), after_shuffle);
  EXPECT_EQ(Show(shuffled), Show(c.word()));
  EXPECT_EQ(Show(b.word()), "[10,11,12,13,14]");
  std::vector<double> sorted;
  for (int i = 0; i < 5; ++i) sorted.push_back(RealOf(ValueAsArray(shuffled)->GetElement(i)));
  std::sort(sorted.begin(), sorted.end());
  // Sorting the result shows that it is a permutation: no element was lost or doubled.
  EXPECT_EQ(sorted, (std::vector<double>{10, 11, 12, 13, 14}));

  RealArray d({0, 1, 2, 3});
  Call("array_shuffle_ext", {d.word(), R(1), R(2)});
  const std::string moved = Show(d.word());
  // Only indices 1 and 2 may trade places, and either outcome is a valid draw; 0 and 3 must stay
  // where they are.
  EXPECT_TRUE(moved == "[0,1,2,3]" || moved == "[0,2,1,3]") << moved;
  const uint32_t before = GetSharedRandom().index();
  Call("array_shuffle", {Words({})});
  // Shuffling nothing must not advance the generator, or later random results in a script would
  // shift.
  EXPECT_EQ(GetSharedRandom().index(), before);
}

// ---- Hostile comparison functions and callbacks

ztval Target() { return GetGlobalObject()->GetOwnValue(InternName("target")); }

// Empties the array and collects: the elements are then held by the sort alone.
ztval EmptiesTheArray(ztval, ztval, int32_t argc, const ztval* argv) {
  ValueAsArray(Target())->SetLength(0);
  GCHeap::current()->CollectFull();
  // The arguments are read after the collection, so the two strings being compared must have
  // survived it.
  return Minus(kUndefinedValue, kUndefinedValue, argc, argv);
}
ztval PushesTenThousand(ztval, ztval, int32_t argc, const ztval* argv) {
  QXArray* target = ValueAsArray(Target());
  // The array starts with 100 elements, so only the first comparison pushes; after that the length
  // is 10100. The growth happens in the middle of the sort, which must not go on using an old view
  // of the storage.
  if (target->length() < 10000) {
    for (int i = 0; i < 10000; ++i) target->Push(MakeStringValueFromStdString("pushed " + std::to_string(i)));
  }
  return Minus(kUndefinedValue, kUndefinedValue, argc, argv);
}
// A full collection inside the callback: only roots keep anything.
ztval Collects(ztval, ztval, int32_t argc, const ztval* argv) {
  GCHeap::current()->CollectFull();
  // Parses the strings after the collection, so a freed argument would show up here. Under
  // array_map the second argument is the index, which gives element minus index; array_create_ext
  // passes only the index and gets 0.
  return R(argc > 1 ? (std::stod(ValueToString(argv[0])->text()) - std::stod(ValueToString(argv[1])->text())) : 0);
}
// Answers -1, 0 or 1 from a hash of the ordered pair: neither antisymmetric nor transitive.
ztval Erratic(ztval, ztval, int32_t argc, const ztval* argv) {
  // Swapping the two arguments gives a different hash, so the answers for (a, b) and (b, a) need
  // not agree. The remainder 0 to 2 is shifted to the range -1 to 1.
  const uint32_t h = argc > 1 ? HashValue(argv[0]) * 31u + HashValue(argv[1]) : 0;
  return R(static_cast<double>(h % 3) - 1);
}

// The array holds fresh strings "0" .. "n-1" in a scrambled order.
ztval Strings(int n) {
  std::vector<ztval> words;
  // This is a permutation only while n shares no factor with 37, as with the 100 and 50 used here:
  // for 100 it begins 0, 37, 74, 11. Another n could repeat some strings and leave others out.
  for (int i = 0; i < n; ++i) words.push_back(MakeStringValueFromStdString(std::to_string((i * 37) % n)));
  return Words(words);
}

// The texts come back sorted, so comparing two such lists checks which elements are present and
// ignores their positions. Strings are taken without the quotes that Show would add.
std::vector<std::string> Texts(ztval array_word) {
  std::vector<std::string> texts;
  QXArray* array = ValueAsArray(array_word);
  for (uint64_t i = 0; i < array->length(); ++i) {
    const ztval v = array->storage.GetElement(i);
    texts.push_back(Kind(v) == ValueKind::String ? ValueToString(v)->text() : Show(v));
  }
  std::sort(texts.begin(), texts.end());
  return texts;
}

TEST_F(ArrayTest, HostileComparisonFunctions) {
  const int n = 100;
  std::vector<std::string> all;
  for (int i = 0; i < n; ++i) all.push_back(std::to_string(i));
  // Sorted as text, "10" before "2", to match the order Texts returns.
  std::sort(all.begin(), all.end());
  struct Row {
    const char* label;
    NativeRoutine comparator;
  };
  const Row rows[] = {
      {"empties", EmptiesTheArray}, {"pushes", PushesTenThousand}, {"collects", Collects}, {"erratic", Erratic}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const ztval a = Strings(n);
    const ScopedValueRoot keep(a);
    // Publishes the array under the name that Target looks up, so that the comparison functions
    // can change the array being sorted.
    GetGlobalObject()->DefineOwnValue(InternName("target"), a, kAttrPlainData);
    Call("array_sort", {a, Native(row.comparator)});
    std::vector<std::string> texts = Texts(a);
    if (row.comparator == PushesTenThousand) {
      EXPECT_EQ(texts.size(), size_t{n + 10000});  // the pushed positions from n on are still there
      EXPECT_EQ(ValueToString(ValueAsArray(a)->GetElement(n + 9999))->text(), "pushed 9999");
      // The total was checked above; what remains is that the first n positions hold exactly the
      // original strings, so the pushed ones are left out of the comparison.
      texts.clear();
      for (int i = 0; i < n; ++i) texts.push_back(ValueToString(ValueAsArray(a)->GetElement(i))->text());
      std::sort(texts.begin(), texts.end());
    }
    // The order is unspecified under such functions, but no element may be lost or doubled. In the
    // "empties" row this also requires the sort to store its elements back into an array that was
    // cut to length 0.
    EXPECT_EQ(texts, all);
  }
  // A collection inside the callbacks of the builtins that build new arrays frees none of them.
  const ztval a = Strings(50);
  const ScopedValueRoot keep(a);
  const ztval mapped = Call("array_map", {a, Native(Collects)});
  const ScopedValueRoot keep_mapped(mapped);
  EXPECT_EQ(ValueAsArray(mapped)->length(), uint64_t{50});
  EXPECT_EQ(Show(ValueAsArray(mapped)->GetElement(1)), "36");  // "37" at index 1
  const ztval made = Call("array_create_ext", {R(20), Native(Collects)});
  EXPECT_EQ(ValueAsArray(made)->length(), uint64_t{20});
}

TEST_F(ArrayTest, NonFiniteOffsetsAndLengths) {
  const double inf = std::numeric_limits<double>::infinity();
  // Twenty-five combinations of offset and length, with magnitudes no integer index can hold. The
  // in-place builtins run one after another on the same array and must return without an
  // exception.
  for (const double offset : {std::nan(""), inf, -inf, 1e300, -1e300}) {
    for (const double length : {std::nan(""), inf, -inf, 0.0, -0.0}) {
      SCOPED_TRACE(::testing::Message() << offset << " " << length);
      RealArray a({1, 2, 3});
      Call("array_reverse_ext", {a.word(), R(offset), R(length)});
      Call("array_shuffle_ext", {a.word(), R(offset), R(length)});
      Call("array_unique_ext", {a.word(), R(offset), R(length)});
      Call("array_filter_ext", {a.word(), Native(Unrecorded_IsEven), R(offset), R(length)});
      // The copy is the one call allowed to refuse, because its destination index can ask for an
      // impossible length; it must then give exactly this error.
      const auto refused = Thrown("array_copy", {a.word(), R(offset), a.word(), R(offset), R(length)});
      if (refused) {
        EXPECT_EQ(*refused, "Invalid array length");
      }
      Call("array_insert", {a.word(), R(offset), R(9)});
      std::vector<std::string> texts = Texts(a.word());
      // The builtins before the insert keep the three elements or, in the case of the copy, may
      // add some, so one insertion makes at least four.
      EXPECT_GE(texts.size(), size_t{4});
      Call("array_delete", {a.word(), R(offset), R(length)});
      EXPECT_LE(a.array()->length(), texts.size());
    }
  }
}


// ---- JavaScript arrays: reads past the ends give undefined, and new arrays are script-language ones

class JSArrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitScriptVM(0, false, 1, ECMAScriptFamilies());
    RegisterBuiltinFamily(kArrayFamily);
  }
  void TearDown() override { ShutdownScriptVM(true); }

  static ztval Call(const char* name, std::vector<ztval> args) {
    return testing::CallBuiltin(name, std::move(args));
  }
  // A JavaScript array of the values, made as compiled code makes one.
  static ztval JS(std::vector<ztval> values) { return Call("@@NewArray@@", std::move(values)); }

 private:
  // A member, so it is constructed before SetUp starts the VM and destroyed after TearDown has
  // shut it down.
  RuntimeScope runtime_;
};

TEST_F(JSArrayTest, ReadsPastTheEndsAreUndefined) {
  const ztval a = JS({R(3), R(1), R(2)});
  const ScopedValueRoot keep(a);
  // A JavaScript array is an object, while a script-language array is a tagged native; the check
  // on the reversed copy below relies on this difference.
  ASSERT_EQ(Kind(a), ValueKind::Object);
  EXPECT_EQ(Show(Call("array_get", {a, R(-1)})), "undefined");
  EXPECT_EQ(Show(Call("array_get", {a, R(3)})), "undefined");
  EXPECT_EQ(Show(Call("array_length", {a})), "3");
  // With no element and no initial value the read past the end gives undefined, where the
  // script-language array throws.
  EXPECT_EQ(Show(Call("array_reduce", {JS({}), Native(Sum)})), "undefined");
  // A store at -1 must leave the elements alone: the sort that follows still yields just 1, 2, 3.
  Call("array_set", {a, R(-1), R(9)});
  Call("array_sort", {a, MakeBoolValue(true)});
  EXPECT_EQ(Show(a), "[1,2,3]");
  // Equality looks at the elements and not at the language, so a JavaScript array equals a
  // script-language one with the same contents.
  EXPECT_EQ(Call("array_equals", {a, NewZTLArrayFromDoubles(std::vector<double>{1, 2, 3})->ToValue()}),
            MakeBoolValue(true));
  const ztval reversed = Call("array_reverse", {a});
  EXPECT_EQ(Kind(reversed), ValueKind::TaggedNative);  // a script-language array
  EXPECT_EQ(Show(reversed), "[3,2,1]");
  // Insertion still wraps a negative index although array_get does not: -1 in three elements means
  // 2, which puts "x" before the 3.
  Call("array_insert", {a, R(-1), S("x")});
  EXPECT_EQ(Show(a), "[1,2,\"x\",3]");
  // The backward walk from past the end starts at the last element, not at an undefined one past it.
  EXPECT_EQ(Show(Call("array_reverse", {a, R(9), R(-2)})), "[\"x\",3]");
}

}  // namespace
}  // namespace zt
