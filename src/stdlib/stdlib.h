// The script standard library: the random generator every part of the runtime draws from, and the maths,
// geometry and matrix builtins.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "script/binding.h"
#include "maths3d/matrix44.h"

namespace zt {

struct BuiltinFamily;

// ---- The random generator: WELL512a over sixteen 32-bit words, with a fixed and a legacy seeding rule

class RandomState {
 public:
  // Seed 0 by the fixed rule.
  RandomState() { Reset(); }

  // Seeds again by the fixed rule with the stored seed.
  void Reset() { SetSeed(seed_); }
  // The fixed rule: sixteen successive states of a congruential generator, top bit cleared.
  void SetSeed(uint32_t seed);
  // The legacy rule: each word is the previous one's congruential step shifted down 16 bits.
  void SetSeedLegacy(uint32_t seed);

  // One WELL512a step; the word it wrote.
  uint32_t Next();
  // One step as a double in [0, 1) with 32 bits of resolution.
  double NextUnit();
  // (one step times 2^-32) times x.
  double NextScaled(double x);
  // One step: min(a, b) plus the output modulo the distance between a and b (min when they are equal).
  int64_t NextRangeReal(uint32_t a, uint32_t b);
  // Two steps: a 63-bit value modulo |n| with the sign of n; n is never 0.
  int64_t NextInt64(int64_t n);
  // Two steps: the same 63-bit value modulo a bound of up to 2^64 (at least 1), for spans wider than int64.
  uint64_t NextBelow(unsigned __int128 bound);

  uint32_t seed() const { return seed_; }
  uint32_t index() const { return index_; }
  const std::array<uint32_t, 16>& words() const { return word_; }

 private:
  uint32_t seed_ = 0;
  uint32_t index_ = 0;
  std::array<uint32_t, 16> word_{};
};

// The shared generator behind every script-visible random value; the networking client's own generator,
// seeded by the legacy rule from MakeRandomizeSeed when the runtime's library state is made.
RandomState& GetSharedRandom();
// Makes the library's world (the generators, the data structures' tables) in the installed runtime.
void MakeStdlibWorld();
RandomState& GetNetworkRandom();

// One step of the shared generator: the output modulo |n| (0 for n = 0), never negative.
uint32_t RandomInt(int32_t n);
// A double in [0, x) (or (x, 0]) from one step of the shared generator.
double RandomReal(double x);
// (high + low) mod 2^32, XOR low rotated left by 16.
uint32_t FoldSeed64(uint64_t v);
// The platform's non-deterministic source XOR the low 32 bits of the monotonic clock in microseconds.
uint32_t MakeRandomizeSeed();

// Matrices as scripts hold them: a new array of the sixteen floats as reals, and back from an array of
// exactly sixteen numbers (each read as a float), else the caller's `length_error`.
ztval Matrix44ToArray(const Matrix44& matrix);
Matrix44 ArrayToMatrix44(QXArray* array, const char* length_error);

// ---- Builtin families, for the program's registration order

// `pi` and the maths family: random, rounding, powers, trigonometry, statistics, points and vectors.
extern const BuiltinFamily kMathFamily;
// The matrix builders and arithmetic and the matrix stack, placed after the render state's matrix_get and
// matrix_set.
extern const BuiltinFamily kMatrixFamily;
// The seven shape tests (point_in_rectangle, ...), in their order, placed after the render state's
// sphere_is_visible.
extern const BuiltinFamily kShapeTestFamily;
// The data structures, in their registration order: the ZTDSType enum with ds_set_precision, ds_exists,
// the stacks and queues; the lists; the maps; the priority queues; the grids. Their classes are in
// ds_structures.h.
extern const BuiltinFamily kDSFamily;
extern const BuiltinFamily kDSListFamily;
extern const BuiltinFamily kDSMapFamily;
extern const BuiltinFamily kDSPriorityFamily;
extern const BuiltinFamily kDSGridFamily;

// ---- Walks over a sequence by an optional offset and length, shared by the array and string builtins

// The indexes to visit: `count` of them from `start`, stepping by +1 or -1.
struct IndexRange {
  int32_t start = 0;
  int32_t count = 0;
  int32_t step = 1;

  // The walk over n elements: the offset counts from the end when negative and is clamped to 0..n; a
  // negative or NaN length walks backward from the offset (from the last element when the offset is at
  // or past the end), the offset included.
  static IndexRange Normalise(int32_t n, std::optional<double> offset, std::optional<double> length);
  // The current index; the walk moves on by one.
  int32_t Next() {
    const int32_t index = start;
    start += step;
    --count;
    return index;
  }
};

// An index below 0 gets count added once; the result is not clamped.
int32_t WrapIndex(int32_t index, int32_t count);

// The 41 array builtins.
extern const BuiltinFamily kArrayFamily;
// The string builtins: characters and bytes, searches, edits, case, splitting, joining and formatting.
extern const BuiltinFamily kStringFamily;
// The type builtins: conversions, string and string_ext, kind tests and type names.
extern const BuiltinFamily kTypeFamily;
// How instanceof tells a run-time instance, which only the objects layer knows.
void SetInstanceTest(bool (*is_instance)(QXObjectBase* object));

}  // namespace zt
