/*
 * Runs the script operators on tables of operand kinds and edge values and checks the exact result
 * or error they give. Rows are written as V descriptions, which need no heap: Make turns the
 * operands into live values, the operator runs inside Outcome, and Describe puts result and
 * expectation into text, so one string comparison covers kind, value and message. The arithmetic
 * tests share RunBinary and ErrorRows, while the others bring row types of their own. The
 * fixture's SetUp puts the real epsilon and the error prototypes into VM-wide state before an
 * operator runs, and TearDown takes the prototypes out again.
 */
#include "script/operators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/accessors.h"
#include "core/boxes.h"
#include "core/gc_test_support.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/vm_state.h"

namespace zt {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int32_t kI32Min = std::numeric_limits<int32_t>::min();
constexpr int32_t kI32Max = std::numeric_limits<int32_t>::max();
constexpr int64_t kI64Min = std::numeric_limits<int64_t>::min();
constexpr int64_t kI64Max = std::numeric_limits<int64_t>::max();
// 2^63, one more than kI64Max and exact as a double. It is the expected answer where an int64
// minimum is divided by -1 and the quotient comes back as a real.
constexpr double kTwo63 = 9223372036854775808.0;
// 2^513: its exponent falls in the range that travels boxed.
const double kBoxedReal = std::ldexp(1.0, 513);

// An operand or an expected outcome, described without a heap so that tables stay plain data.
enum class K { Real, Str, I32, I64, Bool, Undef, Unset, Ptr, Null, Obj, Res, BigInt, Sym, Zero, Error, RefErrorObject };
// The kind k decides which field counts: d for Real, i for I32, I64, Bool and Res, s for Str and
// the two error kinds. For those last three s must not be null, because Describe appends it to a
// std::string. The text is not copied, so it has to outlive the row; the tables pass literals.
struct V {
  K k;
  double d = 0;
  int64_t i = 0;
  const char* s = nullptr;
};

V Real(double d) { return {K::Real, d}; }
V Str(const char* s) { return {K::Str, 0, 0, s}; }
V I32(int32_t i) { return {K::I32, 0, i}; }
V I64(int64_t i) { return {K::I64, 0, i}; }
V Bool(bool b) { return {K::Bool, 0, b}; }
// Packs both parts into i, the tag above bit 32 and the index below it: Res(3, 6) holds 3 * 2^32 +
// 6 = 12884901894. Make takes them apart again with the same shift, so the two must change
// together.
V Res(uint16_t tag, uint32_t index) { return {K::Res, 0, int64_t{tag} << 32 | index}; }
V Err(const char* text) { return {K::Error, 0, 0, text}; }
const V kU{K::Undef};
const V kX{K::Unset};
const V kP{K::Ptr};
const V kNull{K::Null};
const V kObj{K::Obj};
const V kBig{K::BigInt};
const V kSym{K::Sym};
const V kZero{K::Zero};
// The unset operand's error is an error object rather than a native error.
const V kRefErr{K::RefErrorObject, 0, 0, "could not find variable"};

// Seventeen significant digits tell any two different doubles apart, so comparing the texts is an
// exact comparison with no epsilon: 0.1 + 0.2 and 0.3 print differently. The sign of zero shows
// too, as "real -0" against "real 0".
std::string RealText(double d) {
  if (std::isnan(d)) return "real nan";  // the sign of a NaN is not part of the result
  // The longest finite value at this precision, such as -1.7976931348623157e+308, takes 24
  // characters, so the prefix and the terminator fit with room to spare.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "real %.17g", d);
  return buffer;
}

// The outcome as text, so that a failing row shows the kind and value it got.
std::string Describe(ztval v) {
  switch (Kind(v)) {
    case ValueKind::Number: return RealText(RealOf(v));
    case ValueKind::String: return "string \"" + ValueAsString(v)->text() + "\"";
    case ValueKind::Int32: return "int32 " + std::to_string(AsInt32(v));
    case ValueKind::Int64: return "int64 " + std::to_string(DecodeInt64(v));
    case ValueKind::Bool: return AsBool(v) ? "bool true" : "bool false";
    // Kinds without a text of their own, undefined and objects among them, print as a number. No
    // expected text has that form, so an operator that returns such a kind fails its row instead
    // of matching by accident.
    default: return "kind " + std::to_string(static_cast<int>(Kind(v)));
  }
}

// The number, string and bool texts must be spelled exactly as the ztval overload spells them, and
// the two error texts as Outcome builds them, or correct results would fail. The remaining kinds
// are used as operands only, so their texts serve just the trace of a failing row.
std::string Describe(const V& v) {
  switch (v.k) {
    case K::Real: return RealText(v.d);
    case K::Str: return std::string("string \"") + v.s + "\"";
    case K::I32: return "int32 " + std::to_string(v.i);
    case K::I64: return "int64 " + std::to_string(v.i);
    case K::Bool: return v.i ? "bool true" : "bool false";
    case K::Error: return std::string("Error: ") + v.s;
    case K::RefErrorObject: return std::string("ReferenceError object: ") + v.s;
    case K::Undef: return "undefined";
    case K::Unset: return "unset";
    case K::Ptr: return "ptr";
    case K::Null: return "null";
    case K::Obj: return "object";
    // Masks the tag away and shows the index alone, so Res(3, 6) reads "resource ref 6".
    case K::Res: return "resource ref " + std::to_string(v.i & 0xFFFFFFFF);
    case K::BigInt: return "BigInt";
    case K::Sym: return "Symbol";
    case K::Zero: return "zero word";
  }
  // The switch has no default, which lets a compiler warn when a new K is left out; this return is
  // reached only for a value outside the enum.
  return "?";
}

// Lends its address to the raw pointer operand. Being static, it stays valid for as long as any
// value holds that address.
int g_pointee = 0;

// One call of a two-operand operator. The expected V may be a value or one of the error kinds,
// since both end up as text.
struct BinaryRow {
  V a;
  V b;
  V expected;
};
using BinaryOp = ztval (*)(ztval, ztval);

// Adds to HeapTest what the operators read from the VM, and holds the helpers that carry a row
// from description to checked outcome.
class OperatorTest : public testing_support::HeapTest {
 protected:
  // The base goes first because the prototypes below are allocated on the heap it prepares. The
  // epsilon is set for each test anew, so that a test which changes it does not shift the
  // comparisons of the next one.
  void SetUp() override {
    HeapTest::SetUp();
    SetRealEpsilon(0.00001);
    // Error objects take their kind's prototype; these stand in for the realm's.
    for (int kind : {0, 2, 3, 5}) {
      QXObjectBase* prototype = NewQXObjectBase(&OrdinaryObjectMethods);
      // The root keeps the prototype alive through the allocations that follow, in this loop and
      // in the test itself, until TearDown removes it.
      AddGCRoot(prototype);
      // The slot index is the error kind, which Outcome relies on when it turns a prototype back
      // into a kind name. Each slot gets an object of its own, otherwise two kinds could not be
      // told apart.
      GetVMRealm().error_prototypes[kind] = prototype;
    }
  }
  void TearDown() override {
    SetRealEpsilon(0.00001);
    // Taken by reference so that the slot itself is cleared and no pointer to this test's object
    // stays behind in the realm. Slots that SetUp left empty are skipped, since there is no root
    // to remove for them.
    for (QXObjectBase*& prototype : GetVMRealm().error_prototypes) {
      if (prototype) RemoveGCRoot(prototype);
      prototype = nullptr;
    }
    // Last, after the roots are gone and the slots are empty, so the base does not take the heap
    // down while they still refer to it.
    HeapTest::TearDown();
  }

  // Builds a live value from a description and must run inside a test, after SetUp, since several
  // kinds allocate. Each call makes a new string, object or symbol, so two operands with the same
  // description are not the same object.
  static ztval Make(const V& v) {
    switch (v.k) {
      case K::Real: return MakeRealValue(v.d);
      case K::Str: return MakeStringValueFromCString(v.s);
      case K::I32: return MakeInt32Value(static_cast<int32_t>(v.i));
      case K::I64: return MakeInt64Value(v.i);
      case K::Bool: return MakeBoolValue(v.i != 0);
      case K::Undef: return kUndefinedValue;
      case K::Unset: return kUnsetValue;
      case K::Ptr: return MakeRawPointerValue(&g_pointee);
      case K::Null: return kNullValue;
      case K::Obj: return MakeObjectValue(NewQXObjectBase(&OrdinaryObjectMethods));
      // Undoes the packing done by Res: the shift leaves the tag, and the narrowing cast keeps the
      // low 32 bits as the index.
      case K::Res: return MakeResourceRefValue(static_cast<uint16_t>(v.i >> 32), static_cast<uint32_t>(v.i));
      // Rows with a BigInt or a Symbol operand all expect an error, so it is the kind that matters
      // here and not the content.
      case K::BigInt: return MakeBigIntValue(BigIntValue{{5}, true});
      case K::Sym: return MakeNewSymbolValue(1, "s");
      case K::Zero:
      case K::Error:
      case K::RefErrorObject: break;
    }
    // K::Zero leaves the switch on purpose to get the all-zero word as an operand. The two error
    // kinds land here as well, but they describe outcomes and have no operand form.
    return ztval{0};
  }

  // The result, or the error kind and message of what was raised.
  static std::string Outcome(const std::function<std::string()>& run) {
    // The callback has to make the operator call itself, so that a raised script error is caught
    // here and becomes text like any other result. Exceptions of other types pass through to the
    // test framework.
    try {
      return run();
    } catch (const ZTScriptException&) {
      // The C++ exception only signals that something was raised; the thrown value is read from
      // the VM's error state. A native error gives "Error: text" while an error object gives
      // "ReferenceError object: text", so a row also fixes which of the two forms an operator
      // raises.
      const ztval thrown = GetVMErrorState().pending_thrown_value;
      if (const QXException* e = ValueAsQXException(thrown)) {
        return std::string(ErrorKindName(e->kind())) + ": " + e->message()->text();
      }
      // An error object: its kind is the error prototype it has.
      if (QXObjectBase* error = ValueAsObject(thrown)) {
        const QXString* message = ValueAsString(error->GetOwnValue(InternName("message")));
        // The loop index is both the slot in error_prototypes and the number ErrorKindName takes.
        // An object whose message is not a string, or whose prototype is in none of the seven
        // slots, falls through to the text below.
        for (int kind = 0; kind < 7; ++kind) {
          if (message && error->GetPrototype() == GetVMRealm().error_prototypes[kind]) {
            return std::string(ErrorKindName(kind)) + " object: " + message->text();
          }
        }
      }
      // Matches no expected text, so an unforeseen thrown value shows up as a failed row.
      return "a thrown value that is not an error";
    }
  }

  // Runs each row on newly made operands and compares texts. EXPECT rather than ASSERT lets the
  // remaining rows run after a failure, and the trace names the operands of the one that failed.
  static void RunBinary(BinaryOp op, const std::vector<BinaryRow>& rows) {
    for (const BinaryRow& row : rows) {
      SCOPED_TRACE(Describe(row.a) + " , " + Describe(row.b));
      const ztval a = Make(row.a);
      const ztval b = Make(row.b);
      // The operands are made before this point, outside Outcome, so only what the operator raises
      // can count as the row's result.
      EXPECT_EQ(Outcome([&] { return Describe(op(a, b)); }), Describe(row.expected));
    }
  }
};

// The error order every arithmetic operation shares: early kinds, unset, undefined, pointer, then any
// remaining kind outside the number-like classes.
std::vector<BinaryRow> ErrorRows(const char* undefined_value, const char* pointer_use, const char* execution) {
  // An ordinary int32, accepted by the arithmetic operators, so that in its rows the error can
  // come only from the other operand.
  const V i = I32(3);
  // Many rows hold two bad operands at once, which is what fixes the order. Undefined with unset
  // gives the reference error, so unset is looked for first; BigInt with unset gives the execution
  // error, so BigInt comes earlier still; an object with undefined gives the undefined message, so
  // objects are refused only at the end.
  return {
      {kU, kX, kRefErr},
      {kX, kU, kRefErr},
      {kX, kX, kRefErr},
      {kX, kNull, kRefErr},
      {kU, kP, Err(undefined_value)},
      {kP, kU, Err(undefined_value)},
      {kU, i, Err(undefined_value)},
      {kObj, kU, Err(undefined_value)},
      {kP, i, Err(pointer_use)},
      {i, kP, Err(pointer_use)},
      {Res(3, 6), kP, Err(pointer_use)},
      {kBig, kX, Err(execution)},
      {kX, kSym, Err(execution)},
      {kZero, kU, Err(execution)},
      {i, kBig, Err(execution)},
      {kNull, i, Err(execution)},
      {kNull, kNull, Err(execution)},
      {kObj, Str("2"), Err(execution)},
      {Real(1.5), Res(3, 6), Err(execution)},
  };
}

// Takes the first list by value and appends to that copy, which puts an operator's own rows ahead
// of the shared error rows.
std::vector<BinaryRow> Join(std::vector<BinaryRow> rows, const std::vector<BinaryRow>& more) {
  rows.insert(rows.end(), more.begin(), more.end());
  return rows;
}

// Representatives of the number-like classes.
const V N = Real(1.5);
// Reads as an integer and as a real alike, so the same string serves beside either kind of number.
const V S = Str("2");
const V I = I32(3);
const V L = I64(7);
// Counts as 1 in arithmetic, and the rows show the result to be a real even beside an integer: 3 +
// true gives real 4.
const V B = Bool(true);

// The left operand decides what a string on the right becomes: 3 + "2" is int32 5, 7 + "2" with an
// int64 is int64 9, and 1.5 + "2" is real 3.5. This is also why 3 + "2.5" fails, as the text must
// be an integer there. A string on the left joins only with another string and raises the
// execution error with the number-like kinds, so the table is not symmetric.
TEST_F(OperatorTest, Add) {
  const V exec = Err("DoAdd :: Execution Error");
  RunBinary(DoAdd, Join({
                            {N, N, Real(3)},        {N, S, Real(3.5)},   {N, I, Real(4.5)},   {N, L, Real(8.5)},
                            {N, B, Real(2.5)},      {S, N, exec},        {S, I, exec},        {S, L, exec},
                            {S, B, exec},           {I, N, Real(4.5)},   {I, S, I32(5)},      {I, I, I32(6)},
                            {I, L, I64(10)},        {I, B, Real(4)},     {L, N, Real(8.5)},   {L, S, I64(9)},
                            {L, I, I64(10)},        {L, L, I64(14)},     {L, B, Real(8)},     {B, N, Real(2.5)},
                            {B, S, Real(3)},        {B, I, Real(4)},     {B, L, Real(8)},     {B, B, Real(2)},
                            {Str("a"), Str("b"), Str("ab")},
                            {Str("2"), Str("2"), Str("22")},
                            {Str(""), Str("x"), Str("x")},
                            // int32 and int64 wrap; the int64 result leaves the inline range and is boxed.
                            {I32(kI32Max), I32(1), I32(kI32Min)},
                            {I32(kI32Max), Str("1"), I32(kI32Min)},
                            {I32(-1), I64(kI64Min), I64(kI64Max)},
                            {I64(kI64Max), I32(1), I64(kI64Min)},
                            {I64((int64_t{1} << 46) - 1), I64(1), I64(int64_t{1} << 46)},
                            // Boxed reals are numbers too, on the fast path and off it.
                            {Real(kBoxedReal), Real(kBoxedReal), Real(std::ldexp(1.0, 514))},
                            {Real(kBoxedReal), I32(0), Real(kBoxedReal)},
                            {N, Real(kInf), Real(kInf)},
                            // The conversions' own errors pass through.
                            {I, Str("2.5"), Err("unable to convert string \"2.5\" to integer")},
                            {N, Str("abc"), Err("unable to convert string \"abc\" to number")},
                            {L, Str("abc"), Err("unable to convert string \"abc\" to integer")},
                        },
                        ErrorRows("DoAdd :: undefined value", "DoAdd :: illegal pointer use",
                                  "DoAdd :: Execution Error")));
}

// Unlike addition, a string on the left is converted to a real, and the result stays real whatever
// stands on the right: "5" minus int64 7 gives real -2. A string on the right follows an integer
// on the left as before, so 3 - "2" is int32 1.
TEST_F(OperatorTest, Sub) {
  // Differs from S so that string minus string has a result other than zero: "5" - "2" is 3.
  const V s = Str("5");
  RunBinary(DoSub, Join({
                            {N, N, Real(0)},     {N, S, Real(-0.5)},        {N, I, Real(-1.5)},  {N, L, Real(-5.5)},
                            {N, B, Real(0.5)},   {s, N, Real(3.5)},         {s, S, Real(3)},     {s, I, Real(2)},
                            {s, L, Real(-2)},    {s, B, Real(4)},           {I, N, Real(1.5)},   {I, S, I32(1)},
                            {I, I, I32(0)},      {I, L, I64(-4)},           {I, B, Real(2)},     {L, N, Real(5.5)},
                            {L, S, I64(5)},      {L, I, I64(4)},            {L, L, I64(0)},      {L, B, Real(6)},
                            {B, N, Real(-0.5)},  {B, S, Real(-1)},          {B, I, Real(-2)},    {B, L, Real(-6)},
                            {B, B, Real(0)},
                            {I32(kI32Min), I32(1), I32(kI32Max)},
                            {I64(kI64Min), I64(1), I64(kI64Max)},
                            {Str("abc"), I, Err("unable to convert string \"abc\" to number")},
                        },
                        ErrorRows("DoSub :: undefined value", "DoSub :: illegal pointer use",
                                  "DoSub :: Execution Error")));
}

// A string is not read as a number here. On the right of a number it is repeated, with a real
// count cut to its whole part, so 2.9 * "ab" is "abab"; on the left it is an error. Zero and
// negative counts give an empty string, and a result too long to build raises. Integer products
// keep their low bits: 65536 * 65536 is 2^32, whose low 32 bits are 0.
TEST_F(OperatorTest, Mul) {
  // The prefix differs from the one in the undefined and pointer messages, which say DoMul. The
  // texts are compared whole, so both spellings matter.
  const V exec = Err("DoMulZTL :: Execution Error");
  RunBinary(DoMulZTL, Join({
                               {N, N, Real(2.25)},  {N, I, Real(4.5)},  {N, L, Real(10.5)}, {N, B, Real(1.5)},
                               {S, N, exec},        {S, S, exec},       {S, I, exec},       {S, L, exec},
                               {S, B, exec},        {I, N, Real(4.5)},  {I, I, I32(9)},     {I, L, I64(21)},
                               {I, B, Real(3)},     {L, N, Real(10.5)}, {L, I, I64(21)},    {L, L, I64(49)},
                               {L, B, Real(7)},     {B, N, Real(1.5)},  {B, I, Real(3)},    {B, L, Real(7)},
                               {B, B, Real(1)},
                               // A real, int32 or int64 on the left of a string repeats it; a bool does not.
                               {Real(3), Str("ab"), Str("ababab")},
                               {Real(2.9), Str("ab"), Str("abab")},
                               {I32(3), Str("ab"), Str("ababab")},
                               {I64(2), Str("xy"), Str("xyxy")},
                               {I32(3), Str("3"), Str("333")},
                               {B, Str("ab"), exec},
                               {I32(0), Str("ab"), Str("")},
                               {I32(-2), Str("ab"), Str("")},
                               {I32(4), Str(""), Str("")},
                               {I32(kI32Max), Str("ab"), exec},
                               {Real(3e9), Str("ab"), Str("")},
                               {Real(kInf), Str("ab"), exec},
                               {I32(65536), I32(65536), I32(0)},
                               {I32(kI32Max), I32(2), I32(-2)},
                               {I32(kI32Min), I32(-1), I32(kI32Min)},
                               {I64(kI64Max), I64(2), I64(-2)},
                           },
                           ErrorRows("DoMul :: undefined value", "DoMul :: illegal pointer use",
                                     "DoMulZTL :: Execution Error")));
}

TEST_F(OperatorTest, Div) {
  const V by_zero = Err("DoDiv :: Divide by zero");
  RunBinary(DoDiv, Join({
                            {Real(7), Real(2), Real(3.5)},
                            {Real(1), Real(0), Real(kInf)},
                            {Real(-1), Real(0), Real(-kInf)},
                            {Real(0), Real(0), Real(kNaN)},
                            {N, S, Real(0.75)},
                            {I32(7), I32(2), Real(3.5)},
                            {I32(3), I32(0), Real(kInf)},
                            {I32(7), I64(2), Real(3.5)},
                            {I32(7), B, Real(7)},
                            {Str("7"), Str("2"), Real(3.5)},
                            {Str("7"), I32(2), Real(3.5)},
                            {B, I32(2), Real(0.5)},
                            {B, B, Real(1)},
                            {I64(7), Real(2), Real(3.5)},
                            {I64(7), Str("2"), Real(3.5)},
                            // An int64 over an integer divides as integers, truncated, answered as a real.
                            {I64(7), I32(2), Real(3)},
                            {I64(-7), I64(2), Real(-3)},
                            {I64(7), B, Real(7)},
                            {I64(kI64Max), I64(2), Real(4611686018427387903.0)},
                            {I64(kI64Min), I32(-1), Real(kTwo63)},
                            {I64(7), I32(0), by_zero},
                            {I64(7), Bool(false), by_zero},
                        },
                        ErrorRows("DoDiv :: undefined value", "DoDiv :: illegal pointer use",
                                  "DoDiv :: Execution Error")));
}

// Real operands lose their fraction before the division and not after it: 7 over 2.9 is 7 / 2 = 3,
// although 7 / 2.9 would give 2. For the same reason 0.5 counts as a zero divisor. Infinity or NaN
// on either side gives int32 0, and this is decided before the zero check, as NaN over 0 shows.
// Reals outside the int64 range still work, so 1e20 over 3 stays a real.
TEST_F(OperatorTest, IntegerDivision) {
  const V by_zero = Err("DoIDiv :: Divide by zero");
  // Undefined, pointer and other refused operands share this one message, so it is passed to
  // ErrorRows three times. An unset operand still raises its reference error.
  const V exec = Err("DoIDiv :: Execution Error");
  RunBinary(DoIDiv, Join({
                             // int32 with int32 stays int32; int32 or int64 with int64 gives int64.
                             {I32(7), I32(2), I32(3)},
                             {I32(-7), I32(2), I32(-3)},
                             {I32(7), I32(-2), I32(-3)},
                             {I32(kI32Min), I32(-1), I32(kI32Min)},
                             {I32(7), I32(0), by_zero},
                             {I32(7), I64(2), I64(3)},
                             {I64(7), I32(2), I64(3)},
                             {I64(kI64Min), I64(-1), I64(kI64Min)},
                             {I64(7), I64(0), by_zero},
                             // A bool on either side of an integer gives a real.
                             {B, I32(2), Real(0)},
                             {I32(7), B, Real(7)},
                             {I64(-7), B, Real(-7)},
                             {B, B, Real(1)},
                             {I32(7), Bool(false), by_zero},
                             // An integer over a real: the real is truncated first.
                             {I32(7), Real(2.9), Real(3)},
                             {I32(7), Str("2.5"), Real(3)},
                             {B, Real(-1.5), Real(-1)},
                             {I32(7), Real(0.5), by_zero},
                             {I32(7), Real(kInf), I32(0)},
                             {I32(7), Real(kNaN), I32(0)},
                             {I32(7), Real(1e300), Real(0)},
                             {I64(kI64Min), Real(-1), Real(kTwo63)},
                             {I64(kI64Min), Real(kTwo63), Real(-1)},
                             // A real over an integer.
                             {Real(7.9), I32(2), Real(3)},
                             {Real(-7.5), I32(2), Real(-3)},
                             {Str("7.9"), I64(2), Real(3)},
                             {Real(7.9), B, Real(7)},
                             {Real(kInf), I32(2), I32(0)},
                             {Real(kNaN), I32(0), I32(0)},
                             {Real(0.5), I32(0), by_zero},
                             {Real(1e300), I32(1), Real(1e300)},
                             // Two reals.
                             {Real(7.9), Real(2.1), Real(3)},
                             {Str("7.9"), Str("2.1"), Real(3)},
                             {Real(-7.9), Str("2"), Real(-3)},
                             {Real(7.9), Real(0.4), by_zero},
                             {Real(kInf), Real(2), I32(0)},
                             {Real(2), Real(kNaN), I32(0)},
                             {Real(-kTwo63), Real(-1), Real(kTwo63)},
                             {Real(1e20), Real(3), Real(3.333333333333333e19)},
                         },
                         ErrorRows(exec.s, exec.s, exec.s)));
}

// The remainder takes the sign of the left operand: -5.5 by 2 is -1.5, and 5.5 by -2 is 1.5. A
// real divisor smaller in size than the epsilon counts as zero, while 0.00001, the epsilon itself,
// is accepted. That double lies slightly above its decimal value, so it fits into 5 only 499999
// times and leaves a remainder just under the divisor. The int32 and int64 minimum by -1 must give
// 0, a case where a plain C++ remainder overflows.
TEST_F(OperatorTest, Modulo) {
  // DoMod's own text, with its prefix. Two reals that go through DoModEntry raise the bare "Modulo
  // by zero" instead, so the text shows which path a pair took.
  const V by_zero = Err("DoMod :: Modulo by zero");
  // Two numbers take the entry's own check and message; every other pair goes through DoMod.
  RunBinary(DoModEntry, Join({
                                 {Real(5.5), Real(2), Real(1.5)},
                                 {Real(-5.5), Real(2), Real(-1.5)},
                                 {Real(5.5), Real(-2), Real(1.5)},
                                 {Real(5), Real(0.000001), Err("Modulo by zero")},
                                 {Real(5), Real(-0.000001), Err("Modulo by zero")},
                                 {Real(5), Real(0), Err("Modulo by zero")},
                                 {Real(5), Real(0.00001), Real(9.999999999590986e-06)},
                                 {Real(5), Real(kNaN), Real(kNaN)},
                                 {Real(kInf), Real(2), Real(kNaN)},
                                 {Real(kBoxedReal), Real(3), Real(2)},
                                 {I32(-7), I32(2), I32(-1)},
                                 {I32(7), I32(-2), I32(1)},
                                 {I32(kI32Min), I32(-1), I32(0)},
                                 {I32(5), I32(0), by_zero},
                                 {I32(7), Str("3"), I32(1)},
                                 {I32(7), I64(3), I64(1)},
                                 {I64(-7), I32(3), I64(-1)},
                                 {I64(7), Str("3"), I64(1)},
                                 {I64(kI64Min), I64(-1), I64(0)},
                                 {I64(7), Str("0"), by_zero},
                                 {I32(7), Real(2.5), Real(2)},
                                 {I32(5), Real(0.000001), by_zero},
                                 {I64(7), Real(2.5), Real(2)},
                                 {Real(7.5), I32(2), Real(1.5)},
                                 {Real(7.5), Str("2"), Real(1.5)},
                                 {Str("7.5"), Str("2"), Real(1.5)},
                                 {Str("7.5"), I32(2), Real(1.5)},
                                 {Str("-7.5"), Real(2), Real(-1.5)},
                                 {Str("7"), B, Real(0)},
                                 {B, I32(2), Real(1)},
                                 {B, B, Real(0)},
                                 {I32(7), Bool(false), by_zero},
                                 {B, Str("2"), Err("DoMod :: Execution Error")},
                             },
                             ErrorRows("DoMod :: undefined value", "DoMod :: illegal pointer use",
                                       "DoMod :: Execution Error")));
  // Called directly, DoMod gives two numbers its own message.
  RunBinary(DoMod, {{Real(5), Real(0), by_zero}, {Real(5.5), Real(2), Real(1.5)}});
}

// Three operators share one table, so each row carries its function and RunBinary is not used. The
// order of errors differs from arithmetic: a BigInt beside an unset operand raises the reference
// error here, because kinds are refused only later, by the int64 conversion.
TEST_F(OperatorTest, Bitwise) {
  struct Row {
    BinaryOp op;
    V a;
    V b;
    V expected;
  };
  const V int64_error = Err("unable to convert argument of type 'unknown' to integer");
  // Operands are converted before the bits are combined. Reals lose their fraction, so -1.5 | 0 is
  // -1; strings may be hexadecimal or binary, so "0x0F" & "0b101" is 15 & 5 = 5; a resource ref
  // takes part with its index, so index 6 & 3 is 2; NaN acts as 0. Note that 1e19 becomes the
  // int64 minimum although it is positive, while positive infinity becomes the maximum.
  const std::vector<Row> rows = {
      // Left int32 with right int32 or string combine as int32, every other pair as int64.
      {DoAnd, I32(12), I32(10), I32(8)},
      {DoAnd, I32(12), Str("10"), I32(8)},
      {DoAnd, Str("12"), I32(10), I64(8)},
      {DoAnd, Real(1.7), I32(3), I64(1)},
      {DoAnd, I32(-1), I64(kI64Min), I64(kI64Min)},
      {DoAnd, Str("0x0F"), Str("0b101"), I64(5)},
      {DoAnd, B, B, I64(1)},
      {DoAnd, Res(3, 6), I32(3), I64(2)},
      {DoOr, B, I32(4), I64(5)},
      {DoOr, Real(-1.5), I32(0), I64(-1)},
      {DoOr, I32(kI32Min), I32(1), I32(kI32Min + 1)},
      {DoXor, I32(-1), I32(0x0F0F0F0F), I32(~0x0F0F0F0F)},
      {DoXor, I64(5), I64(3), I64(6)},
      {DoXor, I64(kI64Max), Real(-1), I64(kI64Min)},
      // Reals outside the int64 range take the conversion's fixed results.
      {DoAnd, Real(1e19), I32(-1), I64(kI64Min)},
      {DoOr, Real(kInf), I32(0), I64(kI64Max)},
      {DoOr, Real(-kInf), I32(0), I64(kI64Min)},
      {DoXor, Real(kNaN), I32(6), I64(6)},
      // No execution error: kinds the int64 conversion refuses fail with its message.
      {DoAnd, kObj, I32(1), Err("I64 argument is object")},
      {DoAnd, kNull, I32(1), Err("I64 argument is null")},
      {DoOr, kBig, I32(1), int64_error},
      {DoOr, I32(1), kSym, int64_error},
      {DoXor, kZero, I32(1), int64_error},
      {DoAnd, Str("abc"), I32(1), Err("unable to convert string \"abc\" to integer")},
      {DoAnd, I32(1), Str("abc"), Err("unable to convert string \"abc\" to integer")},
      // Unset, undefined and pointer operands, in that order.
      {DoAnd, kBig, kX, kRefErr},
      {DoOr, kU, kX, kRefErr},
      {DoXor, kX, I32(1), kRefErr},
      {DoAnd, kObj, kU, Err("DoAnd :: undefined value")},
      {DoAnd, kU, kP, Err("DoAnd :: undefined value")},
      {DoAnd, I32(1), kP, Err("DoAnd :: illegal pointer use")},
      {DoOr, kU, I32(1), Err("DoOr :: undefined value")},
      {DoOr, kP, kNull, Err("DoOr :: illegal pointer use")},
      {DoXor, Real(1), kU, Err("DoXor :: undefined value")},
      {DoXor, kP, kP, Err("DoXor :: illegal pointer use")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(Describe(row.a) + " , " + Describe(row.b));
    const ztval a = Make(row.a);
    const ztval b = Make(row.b);
    // Goes through Outcome as in RunBinary, because this table mixes results with raised errors.
    EXPECT_EQ(Outcome([&] { return Describe(row.op(a, b)); }), Describe(row.expected));
  }
}

// Covers the four one-operand operators. Negation turns strings and bools into reals and wraps the
// smallest integer onto itself; bitwise not answers an int64 for each kind it accepts, so not of
// true is ~1 = -2; logical not inverts the truth rule that the Truth test spells out.
TEST_F(OperatorTest, Unary) {
  struct Row {
    ztval (*op)(ztval);
    // Labels the trace, because a function pointer would not show which operator failed.
    const char* name;
    V a;
    V expected;
  };
  // Plus, minus and bitwise not raise this one message for the kinds they refuse, without telling
  // undefined, unset and pointer apart. Logical not has no such check and passes on the errors of
  // the bool conversion.
  const V malformed = Err("Malformed variable");
  const std::vector<Row> rows = {
      {DoNeg, "neg", Real(1.5), Real(-1.5)},
      {DoNeg, "neg", Real(kNaN), Real(kNaN)},
      {DoNeg, "neg", Real(-kInf), Real(kInf)},
      {DoNeg, "neg", Real(kBoxedReal), Real(-kBoxedReal)},
      {DoNeg, "neg", Str("3"), Real(-3)},
      {DoNeg, "neg", B, Real(-1)},
      {DoNeg, "neg", I32(5), I32(-5)},
      {DoNeg, "neg", I32(kI32Min), I32(kI32Min)},
      {DoNeg, "neg", I64(7), I64(-7)},
      {DoNeg, "neg", I64(kI64Min), I64(kI64Min)},
      {DoNeg, "neg", Str("abc"), Err("unable to convert string \"abc\" to number")},
      {DoNeg, "neg", kU, malformed},
      {DoNeg, "neg", kX, malformed},
      {DoNeg, "neg", kP, malformed},
      {DoNeg, "neg", kNull, malformed},
      {DoNeg, "neg", kObj, malformed},
      {DoPlus, "plus", Real(-2.5), Real(-2.5)},
      {DoPlus, "plus", Str("abc"), Str("abc")},
      {DoPlus, "plus", I32(-4), I32(-4)},
      {DoPlus, "plus", I64(kI64Min), I64(kI64Min)},
      {DoPlus, "plus", Bool(true), Real(1)},
      {DoPlus, "plus", Bool(false), Real(0)},
      {DoPlus, "plus", kU, malformed},
      {DoPlus, "plus", kX, malformed},
      {DoPlus, "plus", kBig, malformed},
      {DoPlus, "plus", Res(3, 6), malformed},
      {DoBNot, "bnot", I32(0), I64(-1)},
      {DoBNot, "bnot", Real(1.7), I64(-2)},
      {DoBNot, "bnot", Str("5"), I64(-6)},
      {DoBNot, "bnot", B, I64(-2)},
      {DoBNot, "bnot", I64(kI64Max), I64(kI64Min)},
      {DoBNot, "bnot", kU, malformed},
      {DoBNot, "bnot", kX, malformed},
      {DoBNot, "bnot", kNull, malformed},
      {DoLNot, "lnot", B, Bool(false)},
      {DoLNot, "lnot", Real(0.5), Bool(true)},
      {DoLNot, "lnot", Real(0.51), Bool(false)},
      {DoLNot, "lnot", Str("TRUE"), Bool(false)},
      {DoLNot, "lnot", I32(0), Bool(true)},
      {DoLNot, "lnot", I64(-1), Bool(true)},
      {DoLNot, "lnot", kU, Bool(true)},
      {DoLNot, "lnot", kObj, Bool(false)},
      {DoLNot, "lnot", kX, Err("incorrect type (unknown) expecting a boolean")},
      {DoLNot, "lnot", kP, Err("bool argument is ptr")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + " " + Describe(row.a));
    const ztval a = Make(row.a);
    EXPECT_EQ(Outcome([&] { return Describe(row.op(a)); }), Describe(row.expected));
  }
}

// A text comparison cannot tell an equal copy from the operand itself, so the values are compared
// directly here. Plus must hand back the string or boxed real it was given, without making another
// one.
TEST_F(OperatorTest, PlusReturnsTheSameWord) {
  const ztval s = MakeStringValueFromCString("abc");
  EXPECT_EQ(DoPlus(s), s);
  const ztval boxed = MakeRealValue(kBoxedReal);
  // Without this check a real stored inline would pass the next line and show nothing about boxes.
  ASSERT_TRUE(Is(boxed, ValueKind::BoxedDouble));
  EXPECT_EQ(DoPlus(boxed), boxed);
}

// Comes to an empty result in three ways: repeating zero times, repeating an empty string, and
// joining two empty strings. Each must give the shared object and not a new string of length zero.
TEST_F(OperatorTest, EmptyStringResultsAreTheSharedEmptyString) {
  const ztval empty = MakeStringValue(QXString::Empty());
  EXPECT_EQ(DoMulZTL(MakeInt32Value(0), MakeStringValueFromCString("ab")), empty);
  EXPECT_EQ(DoMulZTL(MakeInt32Value(5), MakeStringValueFromCString("")), empty);
  EXPECT_EQ(DoAdd(MakeStringValueFromCString(""), MakeStringValueFromCString("")), empty);
}

// Reals count as true only above 0.5, so 0.5 itself and NaN are false. Integers follow their sign
// and not the usual nonzero rule, so -1 is false. Objects are true, and so is a resource ref with
// index 0.
TEST_F(OperatorTest, Truth) {
  struct Row {
    V a;
    int expected;
  };
  const std::vector<Row> rows = {
      {Real(0.5), 0}, {Real(0.51), 1}, {Real(kNaN), 0}, {Str("false"), 0}, {Str("0x1"), 1},
      {I32(-1), 0},   {I64(1), 1},     {B, 1},          {kU, 0},          {kNull, 0},
      {kObj, 1},      {Res(3, 0), 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(Describe(row.a));
    // None of these rows raises, so the call needs no Outcome around it; the text that cannot be
    // read as a bool is checked apart, below.
    EXPECT_EQ(DoTruth(Make(row.a)), row.expected);
  }
  EXPECT_EQ(Outcome([&] { return std::to_string(DoTruth(MakeStringValueFromCString("maybe"))); }),
            "Error: unable to convert string \"maybe\" to bool");
}

// Both operands become int64 first, and so is the result, even for two int32. Only the low six
// bits of the count matter: 64 and 128 shift by 0, -1 shifts by 63 and 65 shifts by 1. The logical
// shift works on the widened, sign-extended value, so -8 by 60 gives 15 and -1 by 32 gives
// 4294967295.
TEST_F(OperatorTest, Shifts) {
  struct Row {
    BinaryOp op;
    const char* name;
    V a;
    V count;
    V expected;
  };
  // A zero count returns the value unchanged for the logical shift too, so -8 stays -8. Real
  // counts and values are cut to whole numbers: 5 by 1.9 is 5 << 1 = 10, and -1.5 by 4 is -1 << 4
  // = -16.
  const std::vector<Row> rows = {
      {DoSar, "sar", I32(-8), I32(1), I64(-4)},
      {DoShr, "shr", I32(-8), I32(60), I64(15)},
      {DoShl, "shl", I32(1), I32(64), I64(1)},
      {DoShl, "shl", I32(1), I32(63), I64(kI64Min)},
      {DoShl, "shl", I32(1), I32(-1), I64(kI64Min)},
      {DoShl, "shl", I32(3), I64(65), I64(6)},
      {DoShl, "shl", I64(kI64Max), I32(1), I64(-2)},
      {DoSar, "sar", I32(-8), I32(0), I64(-8)},
      {DoShr, "shr", I32(-8), I32(0), I64(-8)},
      {DoSar, "sar", I32(-8), I32(64), I64(-8)},
      {DoShr, "shr", I32(-8), I32(128), I64(-8)},
      {DoSar, "sar", I64(kI64Min), I32(63), I64(-1)},
      {DoShr, "shr", I64(kI64Min), I32(63), I64(1)},
      {DoShr, "shr", I32(-1), I32(32), I64(4294967295)},
      {DoShl, "shl", I32(5), Real(1.9), I64(10)},
      {DoShl, "shl", Str("3"), Str("2"), I64(12)},
      {DoShr, "shr", B, Bool(false), I64(1)},
      {DoShl, "shl", Real(-1.5), I32(4), I64(-16)},
      // The count is converted before the value.
      {DoShl, "shl", kU, kX, Err("I64 argument is unset")},
      {DoShl, "shl", kU, I32(1), Err("I64 argument is undefined")},
      {DoShr, "shr", I32(1), kNull, Err("I64 argument is null")},
      {DoSar, "sar", kBig, I32(1), Err("unable to convert argument of type 'unknown' to integer")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + " " + Describe(row.a) + " by " + Describe(row.count));
    const ztval a = Make(row.a);
    const ztval count = Make(row.count);
    EXPECT_EQ(Outcome([&] { return Describe(row.op(a, count)); }), Describe(row.expected));
  }
}

// Each pair goes through all six comparisons, so that they are checked to agree with one another:
// within the epsilon LT and GT are false while LE, GE and EQ hold. NaN and undefined beside a
// number have no order, so there only NE is true.
TEST_F(OperatorTest, Comparisons) {
  // Expected truth of LT, LE, GT, GE, EQ and NE; -1 where the operation raises the row's error.
  struct Row {
    V a;
    V b;
    // One column for each comparison, in the order of ops and names; the three arrays must be
    // changed together.
    int expected[6];
    // Must be set in any row that contains a -1, since the expected text is built from it; other
    // rows leave it null and do not read it.
    const char* error = nullptr;
  };
  using CompareOp = int (*)(ztval, ztval);
  const CompareOp ops[6] = {DoLess, DoLessEqual, DoGreater, DoGreaterEqual, DoEqual, DoNotEqual};
  const char* names[6] = {"LT", "LE", "GT", "GE", "EQ", "NE"};
  const char* unset_error = "Cannot compare unset variables";
  // A string beside a number is compared as a number, so "10" is greater than 9, which a text
  // comparison would deny. If the string cannot be converted, the four ordered comparisons raise,
  // while EQ and NE answer 0 and 1. Infinity equals itself although the difference of the two is
  // NaN, so a test of the difference alone would not be enough. An unset operand raises in all
  // six.
  const std::vector<Row> rows = {
      // Two numbers, with the epsilon.
      {Real(1), Real(2), {1, 1, 0, 0, 0, 1}},
      {Real(2), Real(1), {0, 0, 1, 1, 0, 1}},
      {Real(1), Real(1.000001), {0, 1, 0, 1, 1, 0}},
      {Real(1.000001), Real(1), {0, 1, 0, 1, 1, 0}},
      {Real(1), Real(1.0001), {1, 1, 0, 0, 0, 1}},
      {Real(0.1 + 0.2), Real(0.3), {0, 1, 0, 1, 1, 0}},
      {Real(kNaN), Real(kNaN), {0, 0, 0, 0, 0, 1}},
      {Real(kNaN), Real(1), {0, 0, 0, 0, 0, 1}},
      {Real(kInf), Real(kInf), {0, 1, 0, 1, 1, 0}},
      {Real(-kInf), Real(kInf), {1, 1, 0, 0, 0, 1}},
      {Real(kBoxedReal), Real(1), {0, 0, 1, 1, 0, 1}},
      // Mixed kinds through the three-way comparison.
      {I32(1), I32(2), {1, 1, 0, 0, 0, 1}},
      {I32(2), Real(2.000001), {0, 1, 0, 1, 1, 0}},
      {I64(5), I32(5), {0, 1, 0, 1, 1, 0}},
      {B, I32(1), {0, 1, 0, 1, 1, 0}},
      {Str("10"), I32(9), {0, 0, 1, 1, 0, 1}},
      {Str("abc"), Str("abd"), {1, 1, 0, 0, 0, 1}},
      {Str("b"), Str("b"), {0, 1, 0, 1, 1, 0}},
      {Str("1.5"), Real(1.5), {0, 1, 0, 1, 1, 0}},
      {Str("abc"), I32(1), {-1, -1, -1, -1, 0, 1}, "unable to convert string \"abc\" to int32"},
      {Real(1), Str("abc"), {-1, -1, -1, -1, 0, 1}, "unable to convert string \"abc\" to float"},
      {kU, kU, {0, 1, 0, 1, 1, 0}},
      {kNull, kNull, {0, 1, 0, 1, 1, 0}},
      {kU, I32(1), {0, 0, 0, 0, 0, 1}},
      {Real(1.5), kU, {0, 0, 0, 0, 0, 1}},
      {Real(1.5), kNull, {1, 1, 0, 0, 0, 1}},
      {kX, I32(1), {-1, -1, -1, -1, -1, -1}, unset_error},
      {Real(1), kX, {-1, -1, -1, -1, -1, -1}, unset_error},
      {Res(3, 6), Res(3, 7), {1, 1, 0, 0, 0, 1}},
      {Res(3, 6), I32(6), {-1, -1, -1, -1, 0, 1}, "illegal tagged id use"},
  };
  for (const Row& row : rows) {
    // Made once and used for all six comparisons, so a comparison that changed its operands would
    // disturb the ones after it.
    const ztval a = Make(row.a);
    const ztval b = Make(row.b);
    for (int k = 0; k < 6; ++k) {
      SCOPED_TRACE(Describe(row.a) + " " + names[k] + " " + Describe(row.b));
      // Errors here are native ones, hence the fixed prefix. The error text is read only when the
      // column is negative, which keeps a null pointer out of the string.
      const std::string expected =
          row.expected[k] < 0 ? std::string("Error: ") + row.error : std::to_string(row.expected[k]);
      EXPECT_EQ(Outcome([&] { return std::to_string(ops[k](a, b)); }), expected);
    }
  }
}

// Shows that the operators read the epsilon at each call and hold no constant of their own. The
// first check confirms the value from SetUp, and the changed one is left for TearDown to put back.
TEST_F(OperatorTest, EpsilonIsTheVMsSetting) {
  EXPECT_EQ(GetRealEpsilon(), 0.00001);
  // With 0.5, the values 1 and 1.4 differ by 0.4 and so count as equal, for two reals and for an
  // int32 beside a real. The same setting makes 0.4 a zero divisor in modulo.
  SetRealEpsilon(0.5);
  EXPECT_EQ(GetRealEpsilon(), 0.5);
  EXPECT_TRUE(DoEqual(MakeRealValue(1), MakeRealValue(1.4)));
  EXPECT_FALSE(DoLess(MakeRealValue(1), MakeRealValue(1.4)));
  EXPECT_TRUE(DoEqual(MakeInt32Value(1), MakeRealValue(1.4)));
  EXPECT_EQ(Outcome([] { return Describe(DoModEntry(MakeRealValue(5), MakeRealValue(0.4))); }),
            "Error: Modulo by zero");
  // The divisor is measured by its size without the sign, so -0.4 counts as zero as well; the
  // int32 on the left sends the pair through DoMod and its prefixed message.
  EXPECT_EQ(Outcome([] { return Describe(DoMod(MakeInt32Value(5), MakeRealValue(-0.4))); }),
            "Error: DoMod :: Modulo by zero");
}

}  // namespace
}  // namespace zt
