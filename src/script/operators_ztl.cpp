// The script language's operators over every pair of value kinds. Each two-operand operation looks its
// rule up in a 15 x 15 table indexed by the logical kinds of both operands, then converts and computes.
// Integer arithmetic runs in unsigned types so that overflow wraps instead of trapping.
#include "script/operators.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/boxes.h"
#include "core/conversions.h"
#include "core/core.h"
#include "core/gc_heap.h"
#include "core/script_errors.h"
#include "core/vm_state.h"
#include "script/error_texts.h"

namespace zt {
namespace {

// ---- Operand classes and rules

// The operand classes the rules tell apart. Early kinds (BigInt, Symbol, the zero word) fail before any
// other check; Other kinds (object, null, tagged native, resource reference) fail after them.
enum class Class : uint8_t { N, S, I, L, B, U, P, X, Early, Other };

constexpr Class ClassOfKind(int kind) {
  switch (static_cast<ValueKind>(kind)) {
    case ValueKind::Number: return Class::N;
    case ValueKind::String: return Class::S;
    case ValueKind::Int32: return Class::I;
    case ValueKind::Int64: return Class::L;
    case ValueKind::Bool: return Class::B;
    case ValueKind::Undefined: return Class::U;
    case ValueKind::Pointer: return Class::P;
    case ValueKind::Unset: return Class::X;
    case ValueKind::None:
    case ValueKind::BigInt:
    case ValueKind::Symbol: return Class::Early;
    default: return Class::Other;
  }
}

enum class Rule : uint8_t {
  Real,           // real conversion of both, real result
  Int32,          // int32 of both, wrapping int32 result
  Int64,          // int64 of both, wrapping int64 result
  Concat,         // string + string
  Repeat,         // count * string
  Int64AsReal,    // int64 of both, truncated quotient as a real
  IntByReal,      // int64 left, truncated real right (integer division)
  RealByInt,      // truncated real left, int64 right (integer division)
  RealByReal,     // both truncated reals (integer division)
  ExecError,      // "X :: Execution Error"
  UnsetError,     // "could not find variable"
  UndefinedError, // "X :: undefined value"
  PointerError,   // "X :: illegal pointer use"
};

constexpr int kKindCount = 15;
using PairTable = std::array<Rule, kKindCount * kKindCount>;
// Rows are the left operand's class, columns the right's, in the order N, S, I, L, B.
using ArithmeticCells = std::array<std::array<Rule, 5>, 5>;

inline int PairCode(ztval a, ztval b) {
  return static_cast<int>(Kind(a)) * kKindCount + static_cast<int>(Kind(b));
}

constexpr bool IsArithmeticClass(Class c) { return c <= Class::B; }

// The shared error order of the two-operand operations: early kinds, unset, undefined, pointer, then the
// operation's cells for arithmetic classes, and an execution error for everything else. The bitwise
// operations have neither the early nor the final execution error: their int64 conversion decides.
struct TableShape {
  bool early_error = true;
  bool undefined_and_pointer_are_exec = false;
  bool other_is_exec = true;
};

constexpr PairTable BuildPairTable(const ArithmeticCells& cells, TableShape shape) {
  PairTable table{};
  for (int ka = 0; ka < kKindCount; ++ka) {
    for (int kb = 0; kb < kKindCount; ++kb) {
      const Class a = ClassOfKind(ka);
      const Class b = ClassOfKind(kb);
      Rule rule;
      if (shape.early_error && (a == Class::Early || b == Class::Early)) {
        rule = Rule::ExecError;
      } else if (a == Class::X || b == Class::X) {
        rule = Rule::UnsetError;
      } else if (a == Class::U || b == Class::U) {
        rule = shape.undefined_and_pointer_are_exec ? Rule::ExecError : Rule::UndefinedError;
      } else if (a == Class::P || b == Class::P) {
        rule = shape.undefined_and_pointer_are_exec ? Rule::ExecError : Rule::PointerError;
      } else if (IsArithmeticClass(a) && IsArithmeticClass(b)) {
        rule = cells[static_cast<int>(a)][static_cast<int>(b)];
      } else {
        rule = shape.other_is_exec ? Rule::ExecError : Rule::Int64;
      }
      table[ka * kKindCount + kb] = rule;
    }
  }
  return table;
}

constexpr Rule R = Rule::Real;
constexpr Rule I = Rule::Int32;
constexpr Rule L = Rule::Int64;
constexpr Rule E = Rule::ExecError;

constexpr PairTable kAddTable = BuildPairTable({{
                                                    {R, R, R, R, R},
                                                    {E, Rule::Concat, E, E, E},
                                                    {R, I, I, L, R},
                                                    {R, L, L, L, R},
                                                    {R, R, R, R, R},
                                                }},
                                               {});

constexpr PairTable kSubTable = BuildPairTable({{
                                                    {R, R, R, R, R},
                                                    {R, R, R, R, R},
                                                    {R, I, I, L, R},
                                                    {R, L, L, L, R},
                                                    {R, R, R, R, R},
                                                }},
                                               {});

constexpr Rule Rp = Rule::Repeat;
constexpr PairTable kMulTable = BuildPairTable({{
                                                    {R, Rp, R, R, R},
                                                    {E, E, E, E, E},
                                                    {R, Rp, I, L, R},
                                                    {R, Rp, L, L, R},
                                                    {R, E, R, R, R},
                                                }},
                                               {});

constexpr Rule Q = Rule::Int64AsReal;
constexpr PairTable kDivTable = BuildPairTable({{
                                                    {R, R, R, R, R},
                                                    {R, R, R, R, R},
                                                    {R, R, R, R, R},
                                                    {R, R, Q, Q, Q},
                                                    {R, R, R, R, R},
                                                }},
                                               {});

constexpr Rule IR = Rule::IntByReal;
constexpr Rule RI = Rule::RealByInt;
constexpr Rule RR = Rule::RealByReal;
constexpr PairTable kIDivTable = BuildPairTable({{
                                                     {RR, RR, RI, RI, RI},
                                                     {RR, RR, RI, RI, RI},
                                                     {IR, IR, I, L, Q},
                                                     {IR, IR, L, L, Q},
                                                     {IR, IR, Q, Q, Q},
                                                 }},
                                                {.undefined_and_pointer_are_exec = true});

constexpr PairTable kModTable = BuildPairTable({{
                                                    {R, R, R, R, R},
                                                    {R, R, R, R, R},
                                                    {R, I, I, L, R},
                                                    {R, L, L, L, R},
                                                    {R, E, R, R, R},
                                                }},
                                               {});

// Left int32 with right int32 or string combine as int32; every other pair, whatever its kinds, as int64.
constexpr PairTable kBitwiseTable = BuildPairTable({{
                                                        {L, L, L, L, L},
                                                        {L, L, L, L, L},
                                                        {L, I, I, L, L},
                                                        {L, L, L, L, L},
                                                        {L, L, L, L, L},
                                                    }},
                                                   {.early_error = false, .other_is_exec = false});

// ---- Errors

struct OperatorMessages {
  std::string_view undefined_value;
  std::string_view pointer_use;
  std::string_view execution;  // empty for the bitwise operations, whose int64 conversion decides
};

constexpr OperatorMessages kAddMessages{"DoAdd :: undefined value", "DoAdd :: illegal pointer use",
                                        "DoAdd :: Execution Error"};
constexpr OperatorMessages kSubMessages{"DoSub :: undefined value", "DoSub :: illegal pointer use",
                                        "DoSub :: Execution Error"};
constexpr OperatorMessages kMulMessages{"DoMul :: undefined value", "DoMul :: illegal pointer use",
                                        "DoMulZTL :: Execution Error"};
constexpr OperatorMessages kDivMessages{"DoDiv :: undefined value", "DoDiv :: illegal pointer use",
                                        "DoDiv :: Execution Error"};
constexpr OperatorMessages kIDivMessages{kIDivExecutionError, kIDivExecutionError, kIDivExecutionError};
constexpr OperatorMessages kModMessages{"DoMod :: undefined value", "DoMod :: illegal pointer use",
                                        "DoMod :: Execution Error"};
constexpr OperatorMessages kAndMessages{"DoAnd :: undefined value", "DoAnd :: illegal pointer use", {}};
constexpr OperatorMessages kOrMessages{"DoOr :: undefined value", "DoOr :: illegal pointer use", {}};
constexpr OperatorMessages kXorMessages{"DoXor :: undefined value", "DoXor :: illegal pointer use", {}};

// Raises the error of an error rule; any other rule reaching here is an execution error.
[[noreturn]] void RaiseRuleError(Rule rule, const OperatorMessages& messages) {
  switch (rule) {
    case Rule::UnsetError: RaiseReferenceErrorObject("could not find variable");
    case Rule::UndefinedError: RaiseError(messages.undefined_value);
    case Rule::PointerError: RaiseError(messages.pointer_use);
    default: RaiseError(messages.execution);
  }
}

// ---- Wrapping integer arithmetic

constexpr int32_t Wrap32(uint32_t v) { return static_cast<int32_t>(v); }
constexpr int64_t Wrap64(uint64_t v) { return static_cast<int64_t>(v); }
constexpr uint32_t U32(int32_t v) { return static_cast<uint32_t>(v); }
constexpr uint64_t U64(int64_t v) { return static_cast<uint64_t>(v); }

// Quotients and remainders truncated toward zero; the caller has refused a zero divisor. The most
// negative value divided by -1 wraps to itself and its remainder is 0.
template <typename T>
constexpr T WrappingQuotient(T a, T b) {
  using U = std::make_unsigned_t<T>;
  if (b == -1) return static_cast<T>(U{0} - static_cast<U>(a));
  return a / b;
}
template <typename T>
constexpr T WrappingRemainder(T a, T b) {
  return b == -1 ? T{0} : a % b;
}

// Whole-number quotients answered as reals, truncated toward zero. Within the int64 range they are exact
// (so -2^63 / -1 is 2^63); a real beyond that range divides as a double and the quotient is truncated.
// The caller has refused a zero divisor and passes reals already truncated.
constexpr double kTwo63 = 9223372036854775808.0;

constexpr bool FitsInt64(double whole) { return whole >= -kTwo63 && whole < kTwo63; }

double QuotientAsReal(int64_t a, int64_t b) {
  if (a == std::numeric_limits<int64_t>::min() && b == -1) return kTwo63;
  return static_cast<double>(a / b);
}
double QuotientAsReal(double a, int64_t b) {
  if (FitsInt64(a)) return QuotientAsReal(static_cast<int64_t>(a), b);
  return std::trunc(a / static_cast<double>(b));
}
double QuotientAsReal(int64_t a, double b) {
  if (FitsInt64(b)) return QuotientAsReal(a, static_cast<int64_t>(b));
  // |b| >= 2^63 >= |a|: only -2^63 / 2^63 reaches a whole quotient.
  return a == std::numeric_limits<int64_t>::min() && b == kTwo63 ? -1.0 : 0.0;
}
double QuotientAsReal(double a, double b) {
  if (FitsInt64(a)) return QuotientAsReal(static_cast<int64_t>(a), b);
  if (FitsInt64(b)) return QuotientAsReal(a, static_cast<int64_t>(b));
  return std::trunc(a / b);
}

// ---- Strings

// Script strings are bounded by the int32 length the language can index.
constexpr size_t kMaxStringBytes = std::numeric_limits<int32_t>::max();

std::string_view StringText(ztval v) {
  const QXString* s = ValueAsString(v);
  return s ? s->view() : std::string_view{};
}

// Fast path: two strings make one allocation of the exact size, each side copied once.
ztval Concatenate(ztval a, ztval b) {
  const QXString* sa = ValueAsString(a);
  const QXString* sb = ValueAsString(b);
  const size_t size = (sa ? sa->size() : 0) + (sb ? sb->size() : 0);
  if (size > kMaxStringBytes) RaiseError(kAddMessages.execution);
  if (sa && sb) {
    return MakeStringValue(QXString::Build(size, [&](char* out) {
      std::memcpy(out, sa->c_str(), sa->size());
      std::memcpy(out + sa->size(), sb->c_str(), sb->size());
    }));
  }
  std::string text;
  AppendValueText(text, a);
  AppendValueText(text, b);
  return MakeStringValueFromStdString(std::move(text));
}

ztval Repeat(ztval count, ztval s) {
  const int32_t n = ValueToInt32(count);
  const std::string_view unit = StringText(s);
  if (n <= 0 || unit.empty()) return MakeStringValue(QXString::Empty());
  if (unit.size() > kMaxStringBytes / static_cast<size_t>(n)) RaiseError(kMulMessages.execution);
  const size_t total = unit.size() * static_cast<size_t>(n);
  return MakeStringValue(QXString::Build(total, [&](char* out) {
    std::memcpy(out, unit.data(), unit.size());
    // Doubling: each pass copies what is already written.
    for (size_t done = unit.size(); done < total;) {
      const size_t step = std::min(done, total - done);
      std::memcpy(out + done, out, step);
      done += step;
    }
  }));
}

// ---- Shared shape of add, subtract and multiply

struct AddOp {
  static constexpr const PairTable& kTable = kAddTable;
  static constexpr const OperatorMessages& kMessages = kAddMessages;
  static double Real(double x, double y) { return x + y; }
  static int32_t Int32(int32_t x, int32_t y) { return Wrap32(U32(x) + U32(y)); }
  static int64_t Int64(int64_t x, int64_t y) { return Wrap64(U64(x) + U64(y)); }
};
struct SubOp {
  static constexpr const PairTable& kTable = kSubTable;
  static constexpr const OperatorMessages& kMessages = kSubMessages;
  static double Real(double x, double y) { return x - y; }
  static int32_t Int32(int32_t x, int32_t y) { return Wrap32(U32(x) - U32(y)); }
  static int64_t Int64(int64_t x, int64_t y) { return Wrap64(U64(x) - U64(y)); }
};
struct MulOp {
  static constexpr const PairTable& kTable = kMulTable;
  static constexpr const OperatorMessages& kMessages = kMulMessages;
  static double Real(double x, double y) { return x * y; }
  static int32_t Int32(int32_t x, int32_t y) { return Wrap32(U32(x) * U32(y)); }
  static int64_t Int64(int64_t x, int64_t y) { return Wrap64(U64(x) * U64(y)); }
};

template <typename Op>
ztval Arithmetic(ztval a, ztval b) {
  // Fast path: two numbers need no conversion.
  if (IsNumberValue(a) && IsNumberValue(b)) return MakeRealValue(Op::Real(RealOf(a), RealOf(b)));
  const Rule rule = Op::kTable[PairCode(a, b)];
  switch (rule) {
    case Rule::Real: {
      const double x = ValueToReal(a);
      return MakeRealValue(Op::Real(x, ValueToReal(b)));
    }
    case Rule::Int32: return MakeInt32Value(Op::Int32(AsInt32(a), ValueToInt32(b)));
    case Rule::Int64: {
      const int64_t x = ValueToInt64(a);
      return MakeInt64Value(Op::Int64(x, ValueToInt64(b)));
    }
    case Rule::Concat: return Concatenate(a, b);
    case Rule::Repeat: return Repeat(a, b);
    default: RaiseRuleError(rule, Op::kMessages);
  }
}

template <typename Op>
ztval Bitwise(ztval a, ztval b, const OperatorMessages& messages) {
  const Rule rule = kBitwiseTable[PairCode(a, b)];
  switch (rule) {
    case Rule::Int32: {
      const int32_t x = ValueToInt32(a);
      return MakeInt32Value(Wrap32(Op{}(U32(x), U32(ValueToInt32(b)))));
    }
    case Rule::Int64: {
      const int64_t x = ValueToInt64(a);
      return MakeInt64Value(Wrap64(Op{}(U64(x), U64(ValueToInt64(b)))));
    }
    default: RaiseRuleError(rule, messages);
  }
}

// Integer division answered as a real: each side converts as an int64 or as a real truncated toward zero,
// the left first. A non-finite real operand gives the int32 0, in every pair that has a real side.
constexpr bool IsFiniteOperand(int64_t) { return true; }
bool IsFiniteOperand(double d) { return std::isfinite(d); }
constexpr int64_t Whole(int64_t v) { return v; }
double Whole(double d) { return std::trunc(d); }

template <typename T>
T IDivOperand(ztval v) {
  if constexpr (std::is_same_v<T, double>) {
    return ValueToReal(v);
  } else {
    return ValueToInt64(v);
  }
}

template <typename X, typename Y>
ztval WholeQuotient(ztval a, ztval b) {
  const X x = IDivOperand<X>(a);
  const Y y = IDivOperand<Y>(b);
  if (!IsFiniteOperand(x) || !IsFiniteOperand(y)) return MakeInt32Value(0);
  if (Whole(y) == 0) RaiseError(kIDivByZero);
  return MakeRealValue(QuotientAsReal(Whole(x), Whole(y)));
}

// The four orderings. Two numbers compare with the epsilon directly, and any NaN makes the relation false;
// other pairs go through the strict three-way comparison. Greater and greater-or-equal are less and
// less-or-equal with the operands swapped.
template <bool kOrEqual>
int Ordered(ztval lower, ztval upper) {
  if (IsNumberValue(lower) && IsNumberValue(upper)) {
    return kOrEqual ? RealOf(upper) >= RealOf(lower) - GetRealEpsilon()
                    : RealOf(upper) > RealOf(lower) + GetRealEpsilon();
  }
  const int32_t order = CompareValues(lower, upper, GetRealEpsilon(), 1);
  return order == -1 || (kOrEqual && order == 0);
}

double RealRemainder(double x, double y, std::string_view zero_message) {
  if (std::fabs(y) < GetRealEpsilon()) RaiseError(zero_message);
  return std::fmod(x, y);
}

// The count is converted before the value and used modulo 64.
struct ShiftOperands {
  uint64_t value;
  unsigned count;
};
ShiftOperands ConvertShiftOperands(ztval a, ztval count) {
  const unsigned c = static_cast<unsigned>(U64(ValueToInt64(count)) & 63);
  return {U64(ValueToInt64(a)), c};
}

}  // namespace

double GetRealEpsilon() { return GetVMState().real_epsilon; }
void SetRealEpsilon(double epsilon) { GetVMState().real_epsilon = epsilon; }

ztval DoAdd(ztval a, ztval b) { return Arithmetic<AddOp>(a, b); }
ztval DoSub(ztval a, ztval b) { return Arithmetic<SubOp>(a, b); }
ztval DoMulZTL(ztval a, ztval b) { return Arithmetic<MulOp>(a, b); }

ztval DoDiv(ztval a, ztval b) {
  // Fast path: two numbers divide as doubles; a zero divisor gives an infinity or NaN.
  if (IsNumberValue(a) && IsNumberValue(b)) return MakeRealValue(RealOf(a) / RealOf(b));
  const Rule rule = kDivTable[PairCode(a, b)];
  switch (rule) {
    case Rule::Real: {
      const double x = ValueToReal(a);
      return MakeRealValue(x / ValueToReal(b));
    }
    case Rule::Int64AsReal: {
      const int64_t x = ValueToInt64(a);
      const int64_t y = ValueToInt64(b);
      if (y == 0) RaiseError("DoDiv :: Divide by zero");
      return MakeRealValue(QuotientAsReal(x, y));
    }
    default: RaiseRuleError(rule, kDivMessages);
  }
}

ztval DoIDiv(ztval a, ztval b) {
  const Rule rule = kIDivTable[PairCode(a, b)];
  switch (rule) {
    case Rule::Int32: {
      const int32_t y = ValueToInt32(b);
      if (y == 0) RaiseError(kIDivByZero);
      return MakeInt32Value(WrappingQuotient(AsInt32(a), y));
    }
    case Rule::Int64: {
      const int64_t x = ValueToInt64(a);
      const int64_t y = ValueToInt64(b);
      if (y == 0) RaiseError(kIDivByZero);
      return MakeInt64Value(WrappingQuotient(x, y));
    }
    case Rule::Int64AsReal: return WholeQuotient<int64_t, int64_t>(a, b);
    case Rule::IntByReal: return WholeQuotient<int64_t, double>(a, b);
    case Rule::RealByInt: return WholeQuotient<double, int64_t>(a, b);
    case Rule::RealByReal: return WholeQuotient<double, double>(a, b);
    default: RaiseRuleError(rule, kIDivMessages);
  }
}

ztval DoModEntry(ztval a, ztval b) {
  if (IsNumberValue(a) && IsNumberValue(b)) return MakeRealValue(RealRemainder(RealOf(a), RealOf(b), "Modulo by zero"));
  return DoMod(a, b);
}

ztval DoMod(ztval a, ztval b) {
  const Rule rule = kModTable[PairCode(a, b)];
  switch (rule) {
    case Rule::Real: {
      const double x = ValueToReal(a);
      return MakeRealValue(RealRemainder(x, ValueToReal(b), kModByZero));
    }
    case Rule::Int32: {
      const int32_t y = ValueToInt32(b);
      if (y == 0) RaiseError(kModByZero);
      return MakeInt32Value(WrappingRemainder(AsInt32(a), y));
    }
    case Rule::Int64: {
      const int64_t x = ValueToInt64(a);
      const int64_t y = ValueToInt64(b);
      if (y == 0) RaiseError(kModByZero);
      return MakeInt64Value(WrappingRemainder(x, y));
    }
    default: RaiseRuleError(rule, kModMessages);
  }
}

ztval DoAnd(ztval a, ztval b) { return Bitwise<std::bit_and<>>(a, b, kAndMessages); }
ztval DoOr(ztval a, ztval b) { return Bitwise<std::bit_or<>>(a, b, kOrMessages); }
ztval DoXor(ztval a, ztval b) { return Bitwise<std::bit_xor<>>(a, b, kXorMessages); }

ztval DoNeg(ztval a) {
  switch (Kind(a)) {
    case ValueKind::Number: return MakeRealValue(-RealOf(a));
    case ValueKind::String:
    case ValueKind::Bool: return MakeRealValue(-ValueToReal(a));
    case ValueKind::Int32: return MakeInt32Value(Wrap32(0u - U32(AsInt32(a))));
    case ValueKind::Int64: return MakeInt64Value(Wrap64(uint64_t{0} - U64(DecodeInt64(a))));
    default: RaiseError(kMalformedVariable);
  }
}

ztval DoPlus(ztval a) {
  switch (Kind(a)) {
    case ValueKind::Number:
    case ValueKind::String:
    case ValueKind::Int32:
    case ValueKind::Int64: return a;
    case ValueKind::Bool: return MakeRealValue(AsBool(a) ? 1.0 : 0.0);
    default: RaiseError(kMalformedVariable);
  }
}

ztval DoLNot(ztval a) { return MakeBoolValue(!ValueToBool(a)); }

ztval DoBNot(ztval a) {
  switch (Kind(a)) {
    case ValueKind::Number:
    case ValueKind::String:
    case ValueKind::Int32:
    case ValueKind::Int64:
    case ValueKind::Bool: return MakeInt64Value(Wrap64(~U64(ValueToInt64(a))));
    default: RaiseError(kMalformedVariable);
  }
}

ztval DoShl(ztval a, ztval count) {
  const ShiftOperands s = ConvertShiftOperands(a, count);
  return MakeInt64Value(Wrap64(s.value << s.count));
}

ztval DoShr(ztval a, ztval count) {
  const ShiftOperands s = ConvertShiftOperands(a, count);
  return MakeInt64Value(Wrap64(s.value >> s.count));
}

ztval DoSar(ztval a, ztval count) {
  const ShiftOperands s = ConvertShiftOperands(a, count);
  return MakeInt64Value(Wrap64(s.value) >> s.count);
}

int DoLess(ztval a, ztval b) { return Ordered<false>(a, b); }
int DoLessEqual(ztval a, ztval b) { return Ordered<true>(a, b); }
int DoGreater(ztval a, ztval b) { return Ordered<false>(b, a); }
int DoGreaterEqual(ztval a, ztval b) { return Ordered<true>(b, a); }

// Equality: two numbers within the epsilon are equal; other pairs go through the lenient three-way
// comparison, in which a string that does not parse is unequal rather than an error.
int DoEqual(ztval a, ztval b) {
  if (IsNumberValue(a) && IsNumberValue(b)) {
    const double x = RealOf(a);
    const double y = RealOf(b);
    return x == y || std::fabs(x - y) <= GetRealEpsilon();
  }
  return CompareValues(a, b, GetRealEpsilon(), 0) == 0;
}

int DoNotEqual(ztval a, ztval b) { return !DoEqual(a, b); }

int DoTruth(ztval a) { return ValueToBool(a); }

}  // namespace zt
