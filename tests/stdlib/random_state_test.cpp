// RandomState against a WELL512a written from the published paper (well512a_oracle.py), the seeding rules'
// first words, the ranged draws, and the random builtins through the global object.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "core/boxes.h"
#include "stdlib/stdlib.h"
#include "stdlib_test_support.h"

namespace zt {
namespace {

using testing::StdlibTest;

// Folds one output into a running FNV-1a hash, lowest byte first whatever the machine's byte
// order. The caller passes the previous result back in as h, so the hash depends on the order of
// the words as well as on their values.
uint64_t Fnv1a64(uint64_t h, uint32_t word) {
  for (int shift = 0; shift < 32; shift += 8) {
    h ^= (word >> shift) & 0xFF;
    h *= 0x100000001B3ull;
  }
  return h;
}

// Ten to the six outputs of seeds 0, 1 and 12345 under both rules.
TEST(RandomStateTest, StreamsEqualThePublishedGenerator) {
  std::ifstream in(ZT_WELL_STREAMS);
  ASSERT_TRUE(in) << ZT_WELL_STREAMS;
  int rows = 0;
  for (std::string line; std::getline(in, line);) {
    SCOPED_TRACE(line);
    std::istringstream fields(line);
    std::string rule;
    uint32_t seed = 0;
    uint64_t digest = 0;
    uint32_t first[4] = {};
    uint32_t last = 0;
    fields >> rule >> seed >> digest >> first[0] >> first[1] >> first[2] >> first[3] >> last;
    // Checked once after the whole line: a field that is missing or malformed leaves the stream
    // failed, and the zeros set above are never compared.
    ASSERT_TRUE(fields);
    RandomState random;
    if (rule == "fixed") {
      random.SetSeed(seed);
    } else {
      random.SetSeedLegacy(seed);
    }
    EXPECT_EQ(random.seed(), seed);
    // The usual FNV-1a starting value. One digest covers all million outputs without storing them,
    // while the first four and the last help to tell a wrong start from a later drift.
    uint64_t h = 0xCBF29CE484222325ull;
    uint32_t out = 0;
    for (int i = 0; i < 1000000; ++i) {
      out = random.Next();
      if (i < 4) {
        EXPECT_EQ(out, first[i]) << "output " << i;
      }
      h = Fnv1a64(h, out);
      // The state has 16 words, so an index of 16 or more would reach outside it; the assertion
      // stops the loop at the first one.
      ASSERT_LT(random.index(), 16u);
    }
    EXPECT_EQ(out, last);
    EXPECT_EQ(h, digest);
    ++rows;
  }
  // Three seeds under two rules.
  EXPECT_EQ(rows, 6);
}

TEST(RandomStateTest, SeedingRulesAndFirstOutputs) {
  RandomState fixed;  // a new instance runs seed 0 by the fixed rule
  // The words checked here follow w = (w * 214013 + 2531011) mod 2^31, starting from the seed.
  // Seed 0 gives 2531011, which is 0x00269EC3, and that word gives 0x1E278E7A.
  EXPECT_EQ(fixed.words()[0], 0x00269EC3u);
  EXPECT_EQ(fixed.words()[1], 0x1E278E7Au);
  EXPECT_EQ(fixed.words()[2], 0x52F65B55u);
  EXPECT_EQ(fixed.words()[3], 0x098520C4u);
  EXPECT_EQ(fixed.Next(), 1543380450u);
  EXPECT_EQ(fixed.Next(), 3082588270u);
  EXPECT_EQ(fixed.Next(), 1923511073u);
  // Resetting returns to index 0 and replays the stream from its first output.
  fixed.Reset();
  EXPECT_EQ(fixed.index(), 0u);
  EXPECT_EQ(fixed.Next(), 1543380450u);

  RandomState legacy;
  legacy.SetSeedLegacy(0);
  // The same multiplier and increment, but each result is divided by 65536, rounding down, before
  // it is stored and fed on: 38 * 214013 + 2531011 = 10663505, which gives 162. That is why the
  // words stay below 65536.
  EXPECT_EQ(legacy.words()[0], 38u);
  EXPECT_EQ(legacy.words()[1], 162u);
  EXPECT_EQ(legacy.words()[2], 567u);
  EXPECT_EQ(legacy.words()[3], 1890u);
  for (uint32_t w : legacy.words()) EXPECT_LT(w, 65536u);
  EXPECT_EQ(legacy.Next(), 3473694700u);
  EXPECT_EQ(legacy.Next(), 3873705934u);
}

// Worked by hand from the first outputs of seed 0 (1543380450, 3082588270, 1923511073).
TEST(RandomStateTest, DerivedDraws) {
  RandomState r;
  // The factor is 2^-32, so a 32-bit output lands in [0, 1). The first output gives about 0.3593.
  EXPECT_EQ(r.NextUnit(), 1543380450 * 2.3283064365386963e-10);
  EXPECT_EQ(r.NextScaled(10), (3082588270 * 2.3283064365386963e-10) * 10);
  // The ends may come in either order: the output modulo the width is added to the lower one, here
  // 10 + 3 = 13.
  EXPECT_EQ(r.NextRangeReal(20, 10), 10 + 1923511073 % 10);
  EXPECT_EQ(r.NextRangeReal(7, 7), 7);  // a step is still taken
  // The index moves down by one per step and wraps within 16, so four draws from 0 leave 12.
  EXPECT_EQ(r.index(), 12u);

  // v = (out2 & 0x7FFFFFFF) * 2^32 + out1 = 0x37BC906E5BFE1DE2 for the first two outputs.
  RandomState a;
  EXPECT_EQ(a.NextInt64(10), static_cast<int64_t>(0x37BC906E5BFE1DE2ull % 10));
  RandomState b;
  EXPECT_EQ(b.NextInt64(-10), -static_cast<int64_t>(0x37BC906E5BFE1DE2ull % 10));
  RandomState c;
  // The magnitude of the bound is 2^63, which a negated int64 cannot hold. The draw has 63 bits,
  // so the modulo leaves it as it is and only the sign changes.
  EXPECT_EQ(c.NextInt64(std::numeric_limits<int64_t>::min()), -static_cast<int64_t>(0x37BC906E5BFE1DE2ull));
  RandomState d;
  // A bound of 2^64 does not fit in 64 bits, hence the 128-bit parameter.
  EXPECT_EQ(d.NextBelow(static_cast<unsigned __int128>(1) << 64), 0x37BC906E5BFE1DE2ull);
}

// The two halves are added modulo 2^32, then combined by exclusive or with the low half rotated by
// 16 bits. For 0x0000000100000002 that is 3 ^ 0x00020000; in the third case the sum 0xFFFFFFFF + 1
// wraps to 0.
TEST(RandomStateTest, FoldSeed64) {
  EXPECT_EQ(FoldSeed64(0), 0u);
  EXPECT_EQ(FoldSeed64(0x0000000100000002ull), 3u ^ 0x00020000u);
  EXPECT_EQ(FoldSeed64(0xFFFFFFFF00000001ull), 0u ^ 0x00010000u);
  EXPECT_EQ(FoldSeed64(0x12345678ABCD0000ull), (0x12345678u + 0xABCD0000u) ^ 0x0000ABCDu);
}

TEST_F(StdlibTest, RandomIntAndRealOnTheSharedGenerator) {
  EXPECT_EQ(RandomInt(-6), 1543380450u % 6);
  // A bound of 0 still takes a step: the next call uses the third output, and the index ends at 16
  // - 3 = 13.
  EXPECT_EQ(RandomInt(0), 0u);
  EXPECT_EQ(RandomInt(std::numeric_limits<int32_t>::min()), 1923511073u % 0x80000000u);
  EXPECT_EQ(GetSharedRandom().index(), 13u);
  GetSharedRandom().Reset();
  EXPECT_EQ(RandomReal(1), 1543380450 * 2.3283064365386963e-10);
  EXPECT_EQ(RandomReal(-4), (3082588270 * 2.3283064365386963e-10) * -4);
}

// The networking client's generator is seeded by the legacy rule (every word below 65536) and draws apart from
// the shared one.
TEST_F(StdlibTest, NetworkGeneratorIsItsOwn) {
  for (uint32_t w : GetNetworkRandom().words()) EXPECT_LT(w, 65536u);
  // Advancing this generator must leave the shared one at index 0, with its first draw still to
  // come.
  GetNetworkRandom().Next();
  EXPECT_EQ(GetSharedRandom().index(), 0u);
  EXPECT_EQ(Real("random", {1}), 0.35934626357629895);
}

TEST_F(StdlibTest, RandomBuiltins) {
  // A run's first draw.
  EXPECT_EQ(Real("random", {1}), 0.35934626357629895);
  Call("random_set_seed", Reals({0, 1}));
  // The bound is included, so the draw is taken modulo 10. The 63-bit value from the first two
  // outputs ends in the digit 2.
  EXPECT_EQ(Real("irandom", {9}), 2);
  EXPECT_EQ(GetSharedRandom().NextInt64(-10), -9);
  // The first draw of seed 0 is even: irandom(-1) gives 0, and a positive one.
  Call("random_set_seed", Reals({0, 1}));
  // The draw modulo 2 is 0, and a negative bound must not turn it into -0.0, which compares equal
  // to 0 and so needs the sign test.
  const double zero = Real("irandom", {-1});
  EXPECT_EQ(zero, 0);
  EXPECT_FALSE(std::signbit(zero));

  // The seed is kept as 32 unsigned bits, so -1 reads back as 2^32 - 1.
  Call("random_set_seed", Reals({-1}));
  EXPECT_EQ(Real("random_get_seed"), 4294967295.0);
  // Without fixBug, and with it false, the legacy rule.
  Call("random_set_seed", Reals({0}));
  EXPECT_EQ(GetSharedRandom().Next(), 3473694700u);
  Call("random_set_seed", Reals({0, 0}));
  EXPECT_EQ(GetSharedRandom().Next(), 3473694700u);

  const double seed = Real("randomize");
  EXPECT_EQ(Real("random_get_seed"), seed);
  RandomState same;
  // The returned seed runs by the fixed rule, so a separate generator seeded with it gives the
  // same next output.
  same.SetSeed(static_cast<uint32_t>(seed));
  EXPECT_EQ(GetSharedRandom().Next(), same.Next());
  const double again = Real("randomise");
  EXPECT_EQ(Real("random_get_seed"), again);

  Call("random_set_seed", Reals({5, 1}));
  EXPECT_EQ(Real("irandom", {0}), 0);
  EXPECT_EQ(GetSharedRandom().index(), 14u);  // two steps
  EXPECT_EQ(Real("irandom_range", {5, 5}), 5);
  EXPECT_EQ(Real("random", {0}), 0);
  EXPECT_EQ(Real("random_range", {5, 5}), 5);
  EXPECT_TRUE(std::isnan(Real("random", {NAN})));
  // Repeated draws check the ranges: 2.9 is cut to 2, integer ends are both included, reversed
  // ends are accepted, and a real draw can reach the end nearer zero or the lower end but not the
  // other.
  for (int i = 0; i < 200; ++i) {
    const double a = Real("irandom", {2.9});
    EXPECT_TRUE(a == 0 || a == 1 || a == 2) << a;
    const double b = Real("irandom", {-1});
    EXPECT_TRUE(b == 0 || b == -1) << b;
    const double c = Real("irandom_range", {7, 3});
    EXPECT_TRUE(c >= 3 && c <= 7 && c == std::floor(c)) << c;
    const double d = Real("random", {-10});
    EXPECT_TRUE(d > -10 && d <= 0) << d;
    const double e = Real("random_range", {7, 3});
    EXPECT_TRUE(e >= 3 && e < 7) << e;
  }
}

// The int64 extremes: bounds of 2^63 and 2^64 in 128 bits, a value in range and no modulo by 0.
TEST_F(StdlibTest, RandomBuiltinsAtTheInt64Extremes) {
  const int64_t max = std::numeric_limits<int64_t>::max();
  const int64_t min = std::numeric_limits<int64_t>::min();
  for (int i = 0; i < 50; ++i) {
    EXPECT_GE(ValueToReal(Call("irandom", {MakeInt64Value(max)})), 0);
    EXPECT_LE(ValueToReal(Call("irandom", {MakeInt64Value(min)})), 0);
    const double wide = ValueToReal(Call("irandom_range", {MakeInt64Value(min), MakeInt64Value(max)}));
    // As a double the upper limit rounds to 2^63, and so do results close to the int64 maximum,
    // which is why the comparison includes it.
    EXPECT_TRUE(wide >= -9223372036854775808.0 && wide <= 9223372036854775807.0);
  }
  Call("random_set_seed", Reals({0, 1}));
  // The 63-bit draw modulo 2^64 is the draw itself, offset from the low end.
  EXPECT_EQ(ValueToReal(Call("irandom_range", {MakeInt64Value(min), MakeInt64Value(max)})),
            static_cast<double>(min + static_cast<int64_t>(0x37BC906E5BFE1DE2ull)));
  // Values with no int64 equivalent must still convert without throwing; the results themselves
  // are not checked.
  for (double hostile : {double{NAN}, double{INFINITY}, -double{INFINITY}, 1e300, -1e300}) {
    EXPECT_FALSE(Thrown("irandom", Reals({hostile})));
    EXPECT_FALSE(Thrown("irandom_range", Reals({hostile, -hostile})));
    EXPECT_FALSE(Thrown("random_set_seed", Reals({hostile, 1})));
  }
}

TEST_F(StdlibTest, RandomBindingErrorsLeaveTheGeneratorAlone) {
  EXPECT_EQ(Thrown("random", {}), "at least 1 argument required in call to 'random', got 0");
  EXPECT_EQ(Thrown("irandom_range", Reals({1})), "at least 2 arguments required in call to 'irandom_range', got 1");
  const std::string text = *Thrown("random_set_seed", {MakeRealValue(1), MakeStringValueFromCString("maybe")});
  // Searching backwards from position 0 tests for a prefix, so the conversion's own message after
  // the colon is left open.
  EXPECT_EQ(text.rfind("argument 'fixBug' was invalid in call to 'random_set_seed': ", 0), 0u) << text;
  EXPECT_EQ(Thrown("random_range", {MakeRealValue(1), kNullValue}).value().rfind("argument 'val2'", 0), 0u);
  // Arguments are converted before the builtin acts: the valid first argument of the failed
  // random_set_seed did not become the seed, and the failed range call drew nothing.
  EXPECT_EQ(GetSharedRandom().index(), 0u);
  EXPECT_EQ(GetSharedRandom().seed(), 0u);
}

}  // namespace
}  // namespace zt
