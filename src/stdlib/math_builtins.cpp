// RegisterMathBuiltins: `pi`, the random builtins over the shared generator, rounding, powers, logarithms,
// trigonometry snapped to zero within the real-comparison epsilon, the statistics over any number of
// arguments, and the point and vector builtins.
#include <math.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "core/conversions.h"
#include "core/name_table.h"
#include "core/script_object.h"
#include "core/script_errors.h"
#include "core/vm_state.h"
#include "core/ztval.h"
#include "script/binding.h"
#include "script/registry.h"
#include "stdlib/math_support.h"
#include "stdlib/stdlib.h"
#include "stdlib/stdlib_world.h"

namespace zt {
namespace {

// sqrt's tolerance below zero, independent of the real-comparison epsilon.
constexpr double kSqrtTolerance = 0.00001;

double Epsilon() { return GetVMState().real_epsilon; }

// ---- Random

double random(double val) { return RandomReal(val); }

double random_range(double val1, double val2) {
  const double low = val1 < val2 ? val1 : val2;
  const double span = val1 < val2 ? val2 - val1 : val1 - val2;
  return low + RandomReal(span);
}

// The bound is val + 1 (or 1 - val) in 128 bits, so the largest int64 never wraps to a modulo by 0.
double irandom(int64_t val) {
  RandomState& random = GetSharedRandom();
  if (val >= 0) return static_cast<double>(random.NextBelow(static_cast<unsigned __int128>(val) + 1));
  const unsigned __int128 bound = static_cast<unsigned __int128>(-static_cast<__int128>(val)) + 1;
  // The draw is below 2^63, so its negation fits; a zero stays +0.
  return static_cast<double>(-static_cast<int64_t>(random.NextBelow(bound)));
}

// The span of two extreme int64 values plus one is 2^64: it still fits the 128-bit bound.
double irandom_range(int64_t val1, int64_t val2) {
  const int64_t low = std::min(val1, val2);
  const int64_t high = std::max(val1, val2);
  const unsigned __int128 bound = static_cast<unsigned __int128>(static_cast<__int128>(high) - low) + 1;
  const uint64_t offset = GetSharedRandom().NextBelow(bound);
  return static_cast<double>(static_cast<int64_t>(static_cast<uint64_t>(low) + offset));
}

void random_set_seed(uint32_t val, std::optional<bool> fixBug) {
  RandomState& random = GetSharedRandom();
  if (fixBug.value_or(false)) {
    random.SetSeed(val);
  } else {
    random.SetSeedLegacy(val);
  }
}

double random_get_seed() { return GetSharedRandom().seed(); }

double randomize() {
  const uint32_t seed = ClockSeed();
  GetSharedRandom().SetSeed(seed);
  return seed;
}

// ---- Numbers

double abs(double val) { return fabs(val); }

// Halves to even through the current (nearest) rounding mode; the trip through int64 makes a zero +0.
// From 2^63 up every double is already an integer.
double round(double val) {
  if (!isfinite(val) || fabs(val) >= 9223372036854775808.0) return val;
  return static_cast<double>(RealToInt64(nearbyint(val)));
}

double sign(double val) {
  if (val == 0) return 0;
  return signbit(val) ? -1 : 1;
}

double frac(double val) { return val - trunc(val); }

double sqrt(double val) {
  if (val >= -kSqrtTolerance) return val <= 0 ? 0.0 : ::sqrt(val);
  if (isnan(val)) RaiseErrorFormat("%s", "Cannot apply sqrt to NaN");
  RaiseErrorFormat("%s", "Cannot apply sqrt to negative number.");
}

double sqr(double val) { return val * val; }

double ln(double val) { return log(val); }

double degtorad(double val) { return val * kDegToRad; }
double radtodeg(double val) { return val * kRadToDeg; }

double logn(double val1, double val2) { return log(val2) / log(val1); }

// ---- Trigonometry

enum class Snap : uint8_t { Inclusive, Strict };

double Snapped(double r, Snap rule) {
  const double e = Epsilon();
  const bool near_zero = rule == Snap::Strict ? (r > -e && r < e) : (r >= -e && r <= e);
  return near_zero ? 0.0 : r;
}

template <double (*F)(double), Snap Rule = Snap::Inclusive>
double SnappedRadians(double val) {
  return Snapped(F(val), Rule);
}

template <double (*F)(double)>
double SnappedDegreesIn(double val) {
  return Snapped(F(val * kDegToRad), Snap::Inclusive);
}

template <double (*F)(double)>
double SnappedDegreesOut(double val) {
  return Snapped(F(val) * kRadToDeg, Snap::Inclusive);
}

double SnappedArctan2(double val1, double val2) { return Snapped(atan2(val1, val2), Snap::Inclusive); }
double SnappedDegreesArctan2(double val1, double val2) {
  return Snapped(atan2(val1, val2) * kRadToDeg, Snap::Inclusive);
}

// The inverse sine and cosine accept a value up to epsilon beyond ±1 and clamp it; NaN is refused.
template <FixedString Name>
double InRange(double val) {
  const double e = Epsilon();
  if (!(val >= -1 - e && val <= 1 + e)) RaiseErrorFormat("%s - input value should be between -1 and 1", Name.text);
  return std::clamp(val, -1.0, 1.0);
}

template <double (*F)(double), FixedString Name>
double ArcRadians(double val) {
  return Snapped(F(InRange<Name>(val)), Snap::Inclusive);
}

template <double (*F)(double), FixedString Name>
double ArcDegrees(double val) {
  return Snapped(F(InRange<Name>(val)) * kRadToDeg, Snap::Inclusive);
}

// ---- Any number of arguments: the entry is the body, with no frame and no arity check

enum class Extreme : uint8_t { Min, Max };

// A later argument replaces the candidate only when strictly beyond it, so a NaN never wins nor loses its
// place; the result is the winner's own word.
template <Extreme Which>
ztval Extremum(int32_t argc, const ztval* argv) {
  if (argc <= 0) return MakeRealValue(0);
  ztval best = argv[0];
  double best_value = ValueToReal(best);
  for (int32_t i = 1; i < argc; ++i) {
    const double v = ValueToReal(argv[i]);
    if (Which == Extreme::Min ? v < best_value : v > best_value) {
      best = argv[i];
      best_value = v;
    }
  }
  return best;
}

ztval mean(int32_t argc, const ztval* argv) {
  if (argc <= 0) return MakeRealValue(0);
  double sum = 0;
  for (int32_t i = 0; i < argc; ++i) sum += ValueToReal(argv[i]);
  return MakeRealValue(sum / argc);
}

// The upper middle for an even count. A NaN difference orders as greater; std::sort needs a strict weak
// order, which NaN breaks, so this is a stable insertion sort under exactly that comparison.
ztval median(int32_t argc, const ztval* argv) {
  if (argc <= 0) return MakeRealValue(0);
  std::vector<double> values(static_cast<size_t>(argc));
  for (int32_t i = 0; i < argc; ++i) values[static_cast<size_t>(i)] = ValueToReal(argv[i]);
  auto greater = [](double a, double b) { return !(a - b == 0) && !(a - b < 0); };
  for (size_t i = 1; i < values.size(); ++i) {
    const double v = values[i];
    size_t j = i;
    for (; j > 0 && greater(values[j - 1], v); --j) values[j] = values[j - 1];
    values[j] = v;
  }
  return MakeRealValue(values[static_cast<size_t>(argc / 2)]);
}

// The drawn index passes through a float, then is limited to the last argument.
ztval choose(int32_t argc, const ztval* argv) {
  if (argc <= 0) return MakeRealValue(0);
  const uint32_t drawn = RandomInt(argc);
  const int64_t index = std::min<int64_t>(static_cast<int64_t>(static_cast<float>(drawn)), argc - 1);
  return argv[index];
}

// ---- Others

double clamp(double val1, double val2, double val3) {
  const double m = val2 > val1 ? val2 : val1;
  return val3 < m ? val3 : m;
}

double lerp(double val1, double val2, double val3) { return val1 * (1 - val3) + val2 * val3; }

// 0 stores 1e-11; a value outside [0, 1) or NaN changes nothing.
void math_set_epsilon(double val) {
  if (!(val >= 0 && val < 1)) return;
  GetVMState().real_epsilon = val == 0 ? 0.00000000001 : val;
}

double math_get_epsilon() { return Epsilon(); }

double angle_difference(double a, double b) {
  const double d = a * kDegToRad - b * kDegToRad;
  const double r = fmod(fmod(d + kPi, kTwoPi) + kTwoPi, kTwoPi) - kPi;
  return r * kRadToDeg;
}

// A C library function bound directly; the cast picks the double overload.
using Unary = double (*)(double);
using Binary = double (*)(double, double);
constexpr Unary Libm(Unary f) { return f; }
constexpr Binary Libm2(Binary f) { return f; }

// A row under another name with the same entry.
constexpr Builtin SameEntry(Builtin row, const char* name) {
  row.name = name;
  return row;
}

constexpr Builtin kRandomize = Bind<randomize, "randomize">();

constexpr Builtin kMathBuiltins[] = {
    Bind<random, "random", "val">(),
    Bind<random_range, "random_range", "val1", "val2">(),
    Bind<irandom, "irandom", "val">(),
    Bind<irandom_range, "irandom_range", "val1", "val2">(),
    Bind<random_set_seed, "random_set_seed", "val", "fixBug">(),
    Bind<random_get_seed, "random_get_seed">(),
    kRandomize,
    SameEntry(kRandomize, "randomise"),
    Bind<abs, "abs", "val">(),
    Bind<round, "round", "val">(),
    Bind<Libm(::floor), "floor", "val">(),
    Bind<Libm(::ceil), "ceil", "val">(),
    Bind<sign, "sign", "val">(),
    Bind<frac, "frac", "val">(),
    Bind<sqrt, "sqrt", "val">(),
    Bind<sqr, "sqr", "val">(),
    Bind<Libm(::exp), "exp", "val">(),
    Bind<ln, "ln", "val">(),
    Bind<Libm(::log2), "log2", "val">(),
    Bind<Libm(::log10), "log10", "val">(),
    Bind<SnappedRadians<::sin, Snap::Strict>, "sin", "val">(),
    Bind<SnappedRadians<::cos>, "cos", "val">(),
    Bind<SnappedRadians<::tan>, "tan", "val">(),
    Bind<ArcRadians<::asin, "arcsin">, "arcsin", "val">(),
    Bind<ArcRadians<::acos, "arccos">, "arccos", "val">(),
    Bind<SnappedRadians<::atan>, "arctan", "val">(),
    Bind<SnappedArctan2, "arctan2", "val1", "val2">(),
    Bind<SnappedDegreesIn<::sin>, "dsin", "val">(),
    Bind<SnappedDegreesIn<::cos>, "dcos", "val">(),
    Bind<SnappedDegreesIn<::tan>, "dtan", "val">(),
    Bind<ArcDegrees<::asin, "darcsin">, "darcsin", "val">(),
    Bind<ArcDegrees<::acos, "darccos">, "darccos", "val">(),
    Bind<SnappedDegreesOut<::atan>, "darctan", "val">(),
    Bind<SnappedDegreesArctan2, "darctan2", "val1", "val2">(),
    Bind<degtorad, "degtorad", "val">(),
    Bind<radtodeg, "radtodeg", "val">(),
    Bind<Libm2(::pow), "power", "val1", "val2">(),
    Bind<logn, "logn", "val1", "val2">(),
    Bind<Extremum<Extreme::Min>, "min", "...values">(),
    Bind<Extremum<Extreme::Max>, "max", "...values">(),
    Bind<mean, "mean", "...values">(),
    Bind<median, "median", "...values">(),
    Bind<choose, "choose", "...values">(),
    Bind<clamp, "clamp", "val1", "val2", "val3">(),
    Bind<lerp, "lerp", "val1", "val2", "val3">(),
    Bind<point_distance, "point_distance", "val1", "val2", "val3", "val4">(),
    Bind<point_direction, "point_direction", "val1", "val2", "val3", "val4">(),
    Bind<lengthdir_x, "lengthdir_x", "val1", "val2">(),
    Bind<lengthdir_y, "lengthdir_y", "val1", "val2">(),
    Bind<point_distance_3d, "point_distance_3d", "val1", "val2", "val3", "val4", "val5", "val6">(),
    Bind<dot_product, "dot_product", "val1", "val2", "val3", "val4">(),
    Bind<dot_product_normalised, "dot_product_normalised", "val1", "val2", "val3", "val4">(),
    Bind<dot_product_normalised, "dot_product_normalized", "val1", "val2", "val3", "val4">(),
    Bind<dot_product_3d, "dot_product_3d", "val1", "val2", "val3", "val4", "val5", "val6">(),
    Bind<dot_product_3d_normalised, "dot_product_3d_normalised", "val1", "val2", "val3", "val4", "val5", "val6">(),
    Bind<dot_product_3d_normalised, "dot_product_3d_normalized", "val1", "val2", "val3", "val4", "val5", "val6">(),
    Bind<math_set_epsilon, "math_set_epsilon", "val">(),
    Bind<math_get_epsilon, "math_get_epsilon">(),
    Bind<angle_difference, "angle_difference", "a", "b">(),
};
static_assert(std::size(kMathBuiltins) == 59);

void DefinePi() { GetGlobalObject()->DefineOwnValue(InternName("pi"), MakeRealValue(kPi), 0); }

}  // namespace

extern const BuiltinFamily kMathFamily = {"Maths", FunctionLanguage::Script, DefinePi, kMathBuiltins};

}  // namespace zt
