/*
 * Pins the 64-bit layout of ztval words by comparing exact bits for reals, integers, booleans,
 * resource references and pointers. The low byte gives the kind or, for an inline real, its upper
 * exponent bits. Doubles in one exponent band and wide integers go to a heap box instead, so tests
 * that make them run on the heap fixture. Later tests cover rooting such boxes, resource
 * resolvers, cleanup callbacks, and the readers that throw a script exception for a wrong kind.
 */
#include "core/ztval.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include "core/boxes.h"
#include "core/script_errors.h"
#include "core/vm_state.h"
#include "gc_test_support.h"

namespace zt {
namespace {

using testing_support::HeapTest;

constexpr double kInf = std::numeric_limits<double>::infinity();

class ValueWord : public HeapTest {};

TEST_F(ValueWord, RealEncodings) {
  const struct {
    double value;
    uint64_t word;
  } cases[] = {
      {0.0, 0xC0},
      {-0.0, 0x1C0},
      {1.0, 0xE0000000000000BF},
      {-1.0, 0xE0000000000001BF},
      {2.0, 0x40},
      {kInf, 0xE00000000000003F},
      {std::bit_cast<double>(0x7FF8000000000000ull), 0xF00000000000003F},
      {std::ldexp(1.0, 641), 0x10},  // low byte 0x10: the smallest inline low byte
  };
  // Each expected word is the double's bits rotated left by nine and XORed with 0xC0. For 2.0,
  // 0x4000000000000000 rotates to 0x80 and becomes 0x40; the sign lands in bit 8, which is why
  // -0.0 is 0x1C0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const ztval v = MakeRealValue(c.value);
    EXPECT_EQ(v.bits, c.word);
    EXPECT_EQ(Kind(v), ValueKind::Number);
    // Compared as bits, because NaN is unequal to itself and -0.0 equals 0.0.
    EXPECT_EQ(std::bit_cast<uint64_t>(RealOf(v)), std::bit_cast<uint64_t>(c.value));
  }
}

TEST_F(ValueWord, BoxedRealRange) {
  // The low byte of an inline real is (exponent >> 3) ^ 0xC0. Biased exponents 0x600 to 0x67F
  // would give 0x00 to 0x0F, the bytes used for kinds, so these doubles are boxed under kind byte
  // 15. 2^513 has exponent 1023 + 513 = 0x600, the first of them.
  const double boxed[] = {std::ldexp(1.0, 513), -std::ldexp(1.0, 513), 1e155,
                          std::nextafter(std::ldexp(1.0, 641), 0.0), -1e190};
  for (double d : boxed) {
    SCOPED_TRACE(d);
    const ztval v = MakeRealValue(d);
    EXPECT_EQ(LowByte(v), 15);
    EXPECT_EQ(Kind(v), ValueKind::Number);
    EXPECT_EQ(RealOf(v), d);
    EXPECT_EQ(static_cast<TracedGCBase*>(GetValuePointer(v))->kind(), 1);  // header says number
  }
  // Just below the band: 2^512 has exponent 0x5FF, which gives low byte 0xBF ^ 0xC0 = 0x7F and
  // stays inline.
  for (double d : {1e154, std::ldexp(1.0, 512), std::nextafter(std::ldexp(1.0, 513), 0.0)}) {
    SCOPED_TRACE(d);
    EXPECT_TRUE(IsInlineDouble(MakeRealValue(d)));
  }
}

TEST_F(ValueWord, RandomDoublesRoundTripBitForBit) {
  std::mt19937_64 rng(99);
  // Every class of pattern: random bits, subnormals, NaN payloads of both signs, the boxed exponents.
  for (int i = 0; i < 200000; ++i) {
    uint64_t bits = rng();
    switch (i % 4) {
      case 1: bits &= 0x800FFFFFFFFFFFFFull; break;                            // subnormal or zero
      case 2: bits |= 0x7FF0000000000000ull; break;                            // infinity or NaN
      case 3: bits = (bits & 0x800FFFFFFFFFFFFFull) | (0x600ull + rng() % 0x80) << 52; break;  // boxed
    }
    const double d = std::bit_cast<double>(bits);
    const ztval v = MakeRealValue(d);
    ASSERT_EQ(std::bit_cast<uint64_t>(RealOf(v)), bits);
    const uint64_t exponent = bits >> 52 & 0x7FF;
    // Checked both ways: a boxed word outside the band fails as well as an inline one within it.
    // The mask above has dropped the sign, so it plays no part.
    ASSERT_EQ(LowByte(v) == 15, exponent >= 0x600 && exponent <= 0x67F) << std::hex << bits;
  }
}

TEST_F(ValueWord, Int64Encodings) {
  const int64_t max_inline = (int64_t{1} << 46) - 1;
  const struct {
    int64_t value;
    uint64_t word;
  } cases[] = {
      {0, 0x8000000000010007},
      {-1, 0x7FFFFFFFFFFF0007},
      {max_inline, 0xFFFFFFFFFFFF0007},
      {-max_inline, 0x30007},
  };
  // An inline word holds value + 2^46 in bits 17 to 63, with bit 16 set and kind byte 7. For -1
  // that is (2^46 - 1) << 17 | 0x10007 = 0x7FFFFFFFFFFF0007.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const ztval v = MakeInt64Value(c.value);
    EXPECT_EQ(v.bits, c.word);
    EXPECT_EQ(DecodeInt64(v), c.value);
    EXPECT_EQ(GetInt64Box(v), nullptr);
  }
  // -2^46 would give a biased payload of zero, yet it is boxed, so the inline range is symmetric
  // around zero.
  for (int64_t boxed : {max_inline + 1, -max_inline - 1, std::numeric_limits<int64_t>::max(),
                        std::numeric_limits<int64_t>::min()}) {
    SCOPED_TRACE(boxed);
    const ztval v = MakeInt64Value(boxed);
    EXPECT_EQ(Kind(v), ValueKind::Int64);
    // Bit 16 clear is what tells a boxed word from an inline one.
    EXPECT_EQ(v.bits & 0x10000, 0u);
    ASSERT_NE(GetInt64Box(v), nullptr);
    EXPECT_EQ(DecodeInt64(v), boxed);
  }
  std::mt19937_64 rng(5);
  for (int i = 0; i < 100000; ++i) {
    const int64_t value = static_cast<int64_t>(rng()) >> (rng() % 64);
    ASSERT_EQ(DecodeInt64(MakeInt64Value(value)), value);
  }
}

TEST(ValueWordInline, SmallKinds) {
  EXPECT_EQ(MakeInt32Value(-1).bits, 0xFFFFFFFF04u);
  EXPECT_EQ(AsInt32(MakeInt32Value(INT32_MIN)), INT32_MIN);
  EXPECT_EQ(MakeInt32Value(INT32_MAX).bits, 0x7FFFFFFF04u);
  EXPECT_EQ(MakeBoolValue(false).bits, 0x09u);
  EXPECT_EQ(MakeBoolValue(true).bits, 0x109u);
  EXPECT_TRUE(AsBool(ztval{0x209}));  // any non-zero payload is true
  EXPECT_EQ(kUndefinedValue.bits, 5u);
  EXPECT_EQ(kNullValue.bits, 8u);
  EXPECT_EQ(kUnsetValue.bits, 10u);
  EXPECT_EQ(UnsetToUndefined(kUnsetValue), kUndefinedValue);
  EXPECT_EQ(UnsetToUndefined(kNullValue), kNullValue);
  // The payload 10 equals the unset word's kind byte; only the kind may decide the replacement.
  EXPECT_EQ(UnsetToUndefined(MakeInt32Value(10)), MakeInt32Value(10));

  const ztval ref = MakeResourceRefValue(0xABCD, 0x89ABCDEF);
  // Tag in bits 40 to 55, index in bits 8 to 39, kind byte 0x0E.
  EXPECT_EQ(ref.bits, 0xABCD89ABCDEF0Eu);
  EXPECT_EQ(ResourcePayloadIndex(ResourcePayload(ref)), 0x89ABCDEFu);
  EXPECT_EQ(ResourcePayloadTag(ResourcePayload(ref)), 0xABCD);
}

TEST(ValueWordInline, PointerWordsRotateAndKeepTopByte) {
  // Pointer bits 56-63 travel in word bits 8-15 and come back; bits 48-55 must be zero.
  const auto* p = reinterpret_cast<const void*>(uintptr_t{0xAB00123456789AB8});
  // The address rotates left by 16, so its zero bits 48 to 55 become the low byte, where the kind
  // 3 goes.
  const ztval v = MakePointerWord(ValueKind::Object, p);
  EXPECT_EQ(v.bits, 0x123456789AB8AB03u);
  EXPECT_EQ(GetValuePointer(v), p);
  EXPECT_EQ(Kind(v), ValueKind::Object);
  EXPECT_EQ(MakePointerWord(ValueKind::String, nullptr).bits, 2u);
  EXPECT_EQ(ValueHeapObject(MakePointerWord(ValueKind::String, nullptr)), nullptr);
  // Kinds without a heap object.
  for (ztval v2 : {MakeInt32Value(3), kUndefinedValue, MakeRawPointerValue(p), MakeInt64Value(5),
                   MakeResourceRefValue(1, 2), MakeBoolValue(true)}) {
    EXPECT_EQ(ValueHeapObject(v2), nullptr);
  }
}

TEST_F(ValueWord, RootingWordsWithoutHeapObjectsDoesNothing) {
  for (ztval v : {MakeInt64Value(7), MakeInt32Value(1), kUndefinedValue}) {
    AddValueRoot(v);
    RemoveValueRoot(v);
  }
  EXPECT_EQ(heap().generation(0).rooted_count, 0);
  const ztval boxed = MakeInt64Value(INT64_MAX);
  AddValueRoot(boxed);
  EXPECT_EQ(heap().RootCount(GetInt64Box(boxed)), 1);
  RemoveValueRoot(boxed);
  EXPECT_EQ(heap().RootCount(GetInt64Box(boxed)), 0);
}

namespace resources {
// Adding one keeps index 0 from resolving to null, the answer for a tag without a resolver.
void* Resolve(uint64_t payload) { return reinterpret_cast<void*>(uintptr_t{ResourcePayloadIndex(payload)} + 1); }
int cleanup_order[3];
int cleanup_count = 0;
}  // namespace resources

TEST(ResourceRefs, ResolversAndCleanupCallbacks) {
  const uint16_t sprite_tag = RegisterTypeTag(ZTResourceTypeTag(), "TestSprite");
  EXPECT_EQ(ResolveResourceRef(ResourcePayload(MakeResourceRefValue(sprite_tag, 41))), nullptr);
  RegisterResourceResolver(sprite_tag, resources::Resolve);
  EXPECT_EQ(ResolveResourceRef(ResourcePayload(MakeResourceRefValue(sprite_tag, 41))),
            reinterpret_cast<void*>(uintptr_t{42}));
  EXPECT_EQ(ResolveResourceRef(ResourcePayload(MakeResourceRefValue(0xFFFF, 1))), nullptr);
  EXPECT_TRUE(IsResourcePayload(ResourcePayload(MakeResourceRefValue(sprite_tag, 0))));
  EXPECT_TRUE(IsResourcePayload(ResourcePayload(MakeResourceRefValue(ZTResourceTypeTag(), 0))));
  // The tag decides: ZTResourceTypeTag() and a tag registered under it count as resources,
  // TaggedGC's does not. The index plays no part.
  EXPECT_FALSE(IsResourcePayload(ResourcePayload(MakeResourceRefValue(TaggedGC::GetTypeTag(), 0))));

  AddCleanupCallback([] { resources::cleanup_order[resources::cleanup_count++] = 1; });
  AddCleanupCallback([] { resources::cleanup_order[resources::cleanup_count++] = 2; });
  RunCleanupCallbacks();
  ASSERT_EQ(resources::cleanup_count, 2);
  EXPECT_EQ(resources::cleanup_order[0], 1);
  EXPECT_EQ(resources::cleanup_order[1], 2);
}

}  // namespace
}  // namespace zt

namespace zt {
namespace {

class RequiringReaders : public testing_support::HeapTest {};

TEST_F(RequiringReaders, ReadTheirKindAndRefuseOthersWithTheirMessages) {
  EXPECT_EQ(RequireReal(MakeRealValue(1e300)), 1e300);
  EXPECT_EQ(RequireInt32(MakeInt32Value(-4)), -4);
  EXPECT_TRUE(RequireBool(MakeBoolValue(true)));
  EXPECT_EQ(RequirePointer(MakeRawPointerValue(reinterpret_cast<void*>(uintptr_t{64}))),
            reinterpret_cast<void*>(uintptr_t{64}));
  const struct {
    std::function<void()> read;
    const char* message;
  } refusals[] = {
      {[] { RequireReal(MakeInt32Value(1)); }, "expected double"},  // reads, does not convert
      {[] { RequireReal(MakeBoolValue(true)); }, "expected double"},
      {[] { RequireInt32(MakeRealValue(1.0)); }, "expected int32"},
      {[] { RequireBool(MakeInt32Value(1)); }, "expected bool"},
      {[] { RequireString(kUndefinedValue); }, "expected string"},
      {[] { RequirePointer(kNullValue); }, "expected pointer"},
      {[] { RequireInt32(kNullValue, "custom text"); }, "custom text"},
  };
  for (const auto& r : refusals) {
    try {
      r.read();
      // Reached only when the read returned instead of throwing.
      ADD_FAILURE() << r.message;
    } catch (const ZTScriptException&) {
      // The C++ exception is only the signal; the script exception object with the message is
      // taken from the VM's error state.
      QXException* e = ValueAsQXException(GetVMErrorState().pending_thrown_value);
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->message()->text(), r.message);
      EXPECT_EQ(e->kind(), 0);
    }
  }
}

}  // namespace
}  // namespace zt
