// RandomState (WELL512a with its two seeding rules and derived outputs), the shared and networking
// generators, and the seeds taken from the platform.
#include <sys/random.h>
#include <time.h>

#include <bit>

#include "core/core.h"
#include "stdlib/stdlib.h"
#include "stdlib/stdlib_world.h"

namespace zt {

namespace {

constexpr double kTwoToMinus32 = 2.3283064365386963e-10;

constexpr uint32_t CongruentialStep(uint32_t s) { return s * 214013u + 2531011u; }

uint64_t MonotonicMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

}  // namespace

void RandomState::SetSeed(uint32_t seed) {
  seed_ = seed;
  index_ = 0;
  uint32_t s = seed;
  for (uint32_t& w : word_) {
    s = CongruentialStep(s);
    w = s & 0x7FFFFFFFu;
  }
}

void RandomState::SetSeedLegacy(uint32_t seed) {
  seed_ = seed;
  index_ = 0;
  uint32_t x = seed;
  for (uint32_t& w : word_) {
    x = CongruentialStep(x) >> 16;
    w = x;
  }
}

// The compact form walks the index downwards. The mask's bit 2 (0xDA442D24 as published) is always cleared
// by the shift by 5, so 0xDA442D20 gives the same sequence.
uint32_t RandomState::Next() {
  uint32_t i = index_;
  const uint32_t a = word_[i];
  const uint32_t c = word_[(i + 13) & 15];
  const uint32_t z1 = a ^ (a << 16) ^ c ^ (c << 15);
  const uint32_t d = word_[(i + 9) & 15];
  const uint32_t z2 = d ^ (d >> 11);
  const uint32_t n = z1 ^ z2;
  word_[i] = n;
  i = (i + 15) & 15;
  index_ = i;
  const uint32_t e = word_[i];
  const uint32_t out = e ^ z1 ^ n ^ ((n << 5) & 0xDA442D20u) ^ (e << 2) ^ (z1 << 18) ^ (z2 << 28);
  word_[i] = out;
  return out;
}

double RandomState::NextUnit() { return static_cast<double>(Next()) * kTwoToMinus32; }

double RandomState::NextScaled(double x) { return (static_cast<double>(Next()) * kTwoToMinus32) * x; }

int64_t RandomState::NextRangeReal(uint32_t a, uint32_t b) {
  const uint32_t out = Next();
  const uint32_t low = a < b ? a : b;
  const uint32_t distance = a < b ? b - a : a - b;
  return distance == 0 ? low : static_cast<int64_t>(low) + out % distance;
}

uint64_t RandomState::NextBelow(unsigned __int128 bound) {
  ZT_ASSERT(bound != 0);
  const uint32_t out1 = Next();
  const uint32_t out2 = Next();
  const uint64_t v = (static_cast<uint64_t>(out2 & 0x7FFFFFFFu) << 32) | out1;
  return static_cast<uint64_t>(v % bound);
}

int64_t RandomState::NextInt64(int64_t n) {
  ZT_ASSERT(n != 0);
  // |INT64_MIN| is 2^63 as an unsigned value; the 63-bit draw stays below it, so the negation fits.
  const uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  const uint64_t r = NextBelow(magnitude);
  return n < 0 ? -static_cast<int64_t>(r) : static_cast<int64_t>(r);
}

StdlibWorld::StdlibWorld() { network_random.SetSeedLegacy(MakeRandomizeSeed()); }

StdlibWorld& GetStdlibWorld() { return GetWorld<StdlibWorld>(); }

RandomState& GetSharedRandom() { return GetStdlibWorld().shared_random; }
void MakeStdlibWorld() { GetStdlibWorld(); }
RandomState& GetNetworkRandom() { return GetStdlibWorld().network_random; }

uint32_t RandomInt(int32_t n) {
  const uint32_t out = GetSharedRandom().Next();
  const uint32_t magnitude = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
  return magnitude == 0 ? 0 : out % magnitude;
}

double RandomReal(double x) {
  RandomState& random = GetSharedRandom();
  return x == 1.0 ? random.NextUnit() : random.NextScaled(x);
}

uint32_t FoldSeed64(uint64_t v) {
  const uint32_t high = static_cast<uint32_t>(v >> 32);
  const uint32_t low = static_cast<uint32_t>(v);
  return (high + low) ^ std::rotl(low, 16);
}

uint32_t MakeRandomizeSeed() {
  uint32_t entropy = 0;
  if (getrandom(&entropy, sizeof(entropy), 0) != static_cast<ssize_t>(sizeof(entropy))) entropy = 0;
  return entropy ^ static_cast<uint32_t>(MonotonicMicroseconds());
}

// randomize's seed: the clock's microseconds since its start plus its start count, which on this platform's
// monotonic clock is its reading in microseconds.
uint32_t ClockSeed() { return FoldSeed64(MonotonicMicroseconds()); }

}  // namespace zt
