// BigInt arithmetic over base-10^9 digits. Sums and differences are taken digit by digit with signed
// digits and then normalised; products use 64-bit digit products; division is schoolbook long division
// with a bisection for each quotient digit; the bitwise operations go through two's complement words.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <type_traits>

#include "core/boxes.h"
#include "core/value_text.h"

namespace zt {
namespace {

constexpr int32_t kBase = 1000000000;

// Compares magnitudes of canonical values: -1, 0 or 1.
int CompareMagnitude(const BigIntValue& a, const BigIntValue& b) {
  if (a.digits.size() != b.digits.size()) return a.digits.size() < b.digits.size() ? -1 : 1;
  for (size_t i = a.digits.size(); i-- > 0;) {
    if (a.digits[i] != b.digits[i]) return a.digits[i] < b.digits[i] ? -1 : 1;
  }
  return 0;
}

BigIntValue Zero() { return BigIntValue{{0}, true}; }

BigIntValue Magnitude(const BigIntValue& v) {
  BigIntValue m = v;
  m.non_negative = true;
  return m;
}

void WriteDivisionByZero() { std::fputs("Division by zero!\n", stderr); }

// Signed digit-wise sum: a + sign * b, normalised.
BigIntValue AddSigned(const BigIntValue& a, const BigIntValue& b, int sign) {
  BigIntValue r = Zero();
  r.digits.resize(std::max(a.digits.size(), b.digits.size()), 0);
  const int sa = a.non_negative ? 1 : -1;
  const int sb = (b.non_negative ? 1 : -1) * sign;
  for (size_t i = 0; i < r.digits.size(); ++i) {
    const int32_t da = i < a.digits.size() ? a.digits[i] : 0;
    const int32_t db = i < b.digits.size() ? b.digits[i] : 0;
    r.digits[i] = sa * da + sb * db;  // |sum| < 2 x 10^9 fits in 32 bits
  }
  r.Normalise(false, false);
  return r;
}

// The long division of magnitudes: quotient and remainder, both not negative.
void DivideMagnitudes(const BigIntValue& n, const BigIntValue& d, BigIntValue& q, BigIntValue& r) {
  const BigIntValue divisor = Magnitude(d);
  q.digits.assign(n.digits.size(), 0);
  q.non_negative = true;
  r.digits.clear();
  r.non_negative = true;
  for (size_t i = n.digits.size(); i-- > 0;) {
    r.digits.insert(r.digits.begin(), n.digits[i]);
    while (r.digits.size() > 1 && r.digits.back() == 0) r.digits.pop_back();
    const int32_t digit = r.QuotientDigit(divisor);
    if (digit != 0) r = BigIntValue::Subtract(r, divisor.MultiplySmall(digit));
    q.digits[i] = digit;
  }
  if (r.digits.empty()) r = Zero();
  q.Normalise(false, false);
}

// ---- Two's complement words (base 2^32, least significant first)

using Words = std::vector<uint32_t>;

// The magnitude in base 2^32.
Words ToWords(const BigIntValue& v) {
  Words w{0};
  for (size_t i = v.digits.size(); i-- > 0;) {
    uint64_t carry = static_cast<uint32_t>(v.digits[i]);
    for (uint32_t& word : w) {
      const uint64_t t = uint64_t{word} * kBase + carry;
      word = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    if (carry) w.push_back(static_cast<uint32_t>(carry));
  }
  return w;
}

// Negates a two's complement word string in place.
void NegateWords(Words& w) {
  uint64_t carry = 1;
  for (uint32_t& word : w) {
    const uint64_t t = uint64_t{static_cast<uint32_t>(~word)} + carry;
    word = static_cast<uint32_t>(t);
    carry = t >> 32;
  }
}

// The magnitude's words sign-extended to `count` two's complement words.
void ToTwosComplement(Words& w, bool non_negative, size_t count) {
  w.resize(count, 0);
  if (!non_negative) NegateWords(w);
}

// A magnitude in base 2^32 back to base 10^9.
BigIntValue FromWords(Words w, bool non_negative) {
  BigIntValue r;
  r.digits.clear();
  while (w.size() > 1 && w.back() == 0) w.pop_back();
  while (!(w.size() == 1 && w[0] == 0)) {
    uint64_t remainder = 0;
    for (size_t i = w.size(); i-- > 0;) {
      const uint64_t t = remainder << 32 | w[i];
      w[i] = static_cast<uint32_t>(t / kBase);
      remainder = t % kBase;
    }
    r.digits.push_back(static_cast<int32_t>(remainder));
    while (w.size() > 1 && w.back() == 0) w.pop_back();
  }
  if (r.digits.empty()) r.digits.push_back(0);
  r.non_negative = non_negative || r.IsZero();
  return r;
}

// 2^n; n is bounded by the caller.
BigIntValue PowerOfTwo(uint64_t n) {
  BigIntValue p{{1}, true};
  BigIntValue square{{2}, true};
  for (; n != 0; n >>= 1) {
    if (n & 1) p.MultiplyAssign(square);
    if (n > 1) square.MultiplyAssign(square);
  }
  return p;
}

}  // namespace

BigIntValue BigIntValue::FromInt64(int64_t v) {
  BigIntValue r;
  r.non_negative = v >= 0;
  // The magnitude in unsigned arithmetic, exact also for the most negative value.
  uint64_t m = v >= 0 ? static_cast<uint64_t>(v) : uint64_t{0} - static_cast<uint64_t>(v);
  do {
    r.digits.push_back(static_cast<int32_t>(m % kBase));
    m /= kBase;
  } while (m != 0);
  return r;
}

bool BigIntValue::IsZero() const {
  return std::all_of(digits.begin(), digits.end(), [](int32_t d) { return d == 0; });
}

bool BigIntValue::AlignDigitSigns() {
  size_t top = digits.size();
  while (top > 0 && digits[top - 1] == 0) --top;
  if (top == 0) return true;
  const int sign = digits[top - 1] > 0 ? 1 : -1;
  for (size_t i = top - 1; i-- > 0;) {
    if (digits[i] * sign >= 0) continue;
    // Borrow from the nearest non-zero digit above; the zeros between become 999,999,999 (signed).
    size_t j = i + 1;
    while (digits[j] == 0) ++j;
    digits[j] -= sign;
    for (size_t k = i + 1; k < j; ++k) digits[k] = sign * (kBase - 1);
    digits[i] += sign * kBase;
  }
  return sign > 0;
}

void BigIntValue::Normalise(bool skip_carries, bool relative_sign) {
  if (!skip_carries) {
    for (size_t i = 0; i < digits.size(); ++i) {
      if (digits[i] >= kBase || digits[i] <= -kBase) {
        const int32_t q = digits[i] / kBase;
        digits[i] -= q * kBase;
        if (i + 1 < digits.size()) {
          digits[i + 1] += q;
        } else {
          digits.push_back(q);
        }
      }
    }
    if (AlignDigitSigns()) {
      if (!relative_sign) non_negative = true;
    } else {
      for (int32_t& d : digits) d = std::abs(d);
      non_negative = relative_sign ? !non_negative : false;
    }
  }
  while (digits.size() > 1 && digits.back() == 0) digits.pop_back();
  if (digits.empty()) digits.push_back(0);
  if (IsZero()) non_negative = true;
}

BigIntValue BigIntValue::Add(const BigIntValue& a, const BigIntValue& b) { return AddSigned(a, b, 1); }

BigIntValue BigIntValue::Subtract(const BigIntValue& a, const BigIntValue& b) { return AddSigned(a, b, -1); }

BigIntValue BigIntValue::Multiply(const BigIntValue& a, const BigIntValue& b) {
  std::vector<uint64_t> acc(a.digits.size() + b.digits.size() + 1, 0);
  for (size_t i = 0; i < a.digits.size(); ++i) {
    uint64_t carry = 0;
    const auto ai = static_cast<uint64_t>(a.digits[i]);
    for (size_t j = 0; j < b.digits.size(); ++j) {
      // < 10^18 + 10^9 + 10^9: fits in 64 bits.
      const uint64_t t = acc[i + j] + ai * static_cast<uint64_t>(b.digits[j]) + carry;
      acc[i + j] = t % kBase;
      carry = t / kBase;
    }
    for (size_t k = i + b.digits.size(); carry != 0; ++k) {
      const uint64_t t = acc[k] + carry;
      acc[k] = t % kBase;
      carry = t / kBase;
    }
  }
  BigIntValue r;
  r.digits.reserve(acc.size());
  for (uint64_t d : acc) r.digits.push_back(static_cast<int32_t>(d));
  r.Normalise(false, false);
  r.non_negative = r.IsZero() || a.non_negative == b.non_negative;
  return r;
}

BigIntValue BigIntValue::MultiplySmall(int32_t k) const {
  BigIntValue r = *this;
  if (r.digits.empty()) return r;
  const int64_t factor = k < 0 ? -int64_t{k} : int64_t{k};
  int64_t carry = 0;
  for (int32_t& d : r.digits) {
    const int64_t t = factor * d + carry;
    d = static_cast<int32_t>(t % kBase);
    carry = t / kBase;
  }
  if (carry > 0) r.digits.push_back(static_cast<int32_t>(carry));
  const bool was_non_negative = non_negative;
  r.Normalise(false, false);
  r.non_negative = r.IsZero() || was_non_negative == (k >= 0);
  return r;
}

int32_t BigIntValue::QuotientDigit(const BigIntValue& divisor) const {
  int32_t lo = 0;
  int32_t hi = kBase - 1;
  while (lo < hi) {
    const int32_t m = lo + (hi - lo + 1) / 2;
    const int c = CompareMagnitude(*this, divisor.MultiplySmall(m));
    if (c == 0) return m;
    if (c > 0) {
      lo = m;
    } else {
      hi = m - 1;
    }
  }
  return lo;
}

namespace {

// Division truncated toward zero, answering the quotient or the remainder: the quotient is negative when
// the signs differ, the remainder takes the dividend's sign. A zero divisor writes the notice and gives 0.
template <bool kRemainder>
BigIntValue TruncatedDivision(const BigIntValue& n, const BigIntValue& d) {
  if (d.IsZero()) {
    WriteDivisionByZero();
    return Zero();
  }
  BigIntValue q, r;
  DivideMagnitudes(n, d, q, r);
  if constexpr (kRemainder) {
    r.non_negative = r.IsZero() || n.non_negative;
    return r;
  } else {
    q.non_negative = q.IsZero() || n.non_negative == d.non_negative;
    return q;
  }
}

}  // namespace

BigIntValue BigIntValue::Divide(const BigIntValue& n, const BigIntValue& d) { return TruncatedDivision<false>(n, d); }
BigIntValue BigIntValue::Remainder(const BigIntValue& n, const BigIntValue& d) { return TruncatedDivision<true>(n, d); }

BigIntValue BigIntValue::ShiftLeft(const BigIntValue& a, int64_t n) {
  const BigIntValue p = PowerOfTwo(n > 0 ? static_cast<uint64_t>(n) : uint64_t{0} - static_cast<uint64_t>(n));
  return n > 0 ? Multiply(a, p) : Divide(a, p);
}

namespace {

// The sum of digit x 10^(9k) in wrapping unsigned arithmetic of the width, with the sign applied; a
// value outside [lowest, highest] writes its range line first.
template <class Int>
Int WrapToInteger(const BigIntValue& a, const char* range_text) {
  using Unsigned = std::make_unsigned_t<Int>;
  const BigIntValue lowest = BigIntValue::FromInt64(std::numeric_limits<Int>::min());
  const BigIntValue highest = BigIntValue::FromInt64(std::numeric_limits<Int>::max());
  if (BigIntValue::LessThan(a, lowest) || BigIntValue::LessThan(highest, a)) {
    std::fprintf(stderr, "%s%s\n", range_text, BigIntToDecimalString(a).c_str());
  }
  Unsigned sum = 0;
  for (size_t i = a.digits.size(); i-- > 0;) {
    sum = static_cast<Unsigned>(sum * Unsigned{kBase} + static_cast<Unsigned>(a.digits[i]));
  }
  return static_cast<Int>(a.non_negative ? sum : static_cast<Unsigned>(Unsigned{0} - sum));
}

}  // namespace

int32_t BigIntValue::ToInt32(const BigIntValue& a) { return WrapToInteger<int32_t>(a, "Out of INT bounds: "); }

int64_t BigIntValue::ToInt64(const BigIntValue& a) { return WrapToInteger<int64_t>(a, "Out of LLONG bounds: "); }

BigIntValue BigIntValue::ShiftByBigInt(const BigIntValue& v, const BigIntValue& n) {
  if (n.IsZero() || v.IsZero()) return v;
  // A count beyond the value's bit length (at most 30 bits per digit) leaves only the sign.
  const uint64_t bit_bound = 30 * static_cast<uint64_t>(v.digits.size());
  const bool count_fits = n.digits.size() <= 2;
  const uint64_t count = count_fits ? static_cast<uint64_t>(n.digits[0]) +
                                          (n.digits.size() == 2 ? static_cast<uint64_t>(n.digits[1]) * kBase : 0)
                                    : UINT64_MAX;
  if (n.non_negative) return Multiply(v, PowerOfTwo(count));
  if (count >= bit_bound) return v.non_negative ? Zero() : BigIntValue{{1}, false};
  const BigIntValue p = PowerOfTwo(count);
  BigIntValue q = Divide(v, p);
  if (!v.non_negative && !Remainder(v, p).IsZero()) q = Subtract(q, BigIntValue{{1}, true});
  return q;
}

void BigIntValue::Bitwise(int op, const BigIntValue& a, const BigIntValue& b, BigIntValue& out) {
  Words wa = ToWords(a);
  Words wb = ToWords(b);
  const size_t count = std::max(wa.size(), wb.size()) + 1;  // room for the sign word
  ToTwosComplement(wa, a.non_negative, count);
  ToTwosComplement(wb, b.non_negative, count);
  Words w(count);
  for (size_t i = 0; i < count; ++i) {
    w[i] = op == 0 ? (wa[i] & wb[i]) : op == 1 ? (wa[i] | wb[i]) : (wa[i] ^ wb[i]);
  }
  const bool negative = (w.back() >> 31) != 0;
  if (negative) NegateWords(w);
  out = FromWords(std::move(w), !negative);
}

bool BigIntValue::Equals(const BigIntValue& a, const BigIntValue& b) {
  return a.non_negative == b.non_negative && a.digits == b.digits;
}

bool BigIntValue::LessThan(const BigIntValue& a, const BigIntValue& b) {
  if (a.non_negative != b.non_negative) return b.non_negative;
  const int c = CompareMagnitude(a, b);
  return a.non_negative ? c < 0 : c > 0;
}

}  // namespace zt
