// ztval: the script value word. Everything that knows its bits lives in this header.
//
//   low byte   kind            payload
//   0          none            never made; the zero word is not a value
//   2 3 6      string object ptr   pointer rotated left by 16, kind in the low byte
//   11 12 13   BigInt Symbol tagged-native   (pointer kinds, as above)
//   15         boxed double    pointer to a QXHeapDouble (as above)
//   4          int32           bits 8-39 the two's-complement value, bits 40-63 zero
//   5 8 10     undefined null unset   the word is exactly the kind
//   7          int64           bit 16 set: inline, bits 17-63 = v + 2^46; bit 16 clear: boxed pointer
//   9          bool            bits 8-63 non-zero for true (made as 0x109 / 0x09)
//   14         resource ref    bits 8-39 index, bits 40-55 type tag
//   16-255     inline double   rotl(bits, 9) XOR 0xC0
//
// The logical kind is the low byte below 15, else 1 (number), so kind 15 and 16-255 are both numbers.
// Pointer words drop pointer bits 48-55 (zero for user-space addresses); bits 56-63 ride in word
// bits 8-15. Doubles with biased exponent 0x600-0x67F would encode to a low byte below 16, so they are
// boxed; every other double, including zeros, subnormals, infinities and NaNs, is inline.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/error_texts.h"

namespace zt {

class TracedGCBase;
class QXString;
class QXHeapDouble;
class QXInt64;

enum class ValueKind : uint8_t {
  None = 0,
  Number = 1,
  String = 2,
  Object = 3,
  Int32 = 4,
  Undefined = 5,
  Pointer = 6,
  Int64 = 7,
  Null = 8,
  Bool = 9,
  Unset = 10,
  BigInt = 11,
  Symbol = 12,
  TaggedNative = 13,
  ResourceRef = 14,
  BoxedDouble = 15,
};

struct ztval {
  uint64_t bits;
  friend constexpr bool operator==(ztval a, ztval b) { return a.bits == b.bits; }
};
static_assert(sizeof(ztval) == 8 && std::is_trivially_copyable_v<ztval>);

inline constexpr ztval kUndefinedValue{5};
inline constexpr ztval kNullValue{8};
inline constexpr ztval kUnsetValue{10};

constexpr uint8_t LowByte(ztval v) { return static_cast<uint8_t>(v.bits); }
// The kind every switch over words uses: the low byte below 15, else Number.
constexpr ValueKind Kind(ztval v) {
  const uint8_t low = LowByte(v);
  return low < 15 ? static_cast<ValueKind>(low) : ValueKind::Number;
}
constexpr bool Is(ztval v, ValueKind k) { return LowByte(v) == static_cast<uint8_t>(k); }

// ---- Reals

constexpr uint64_t kRealXor = 0xC0;

constexpr bool IsInlineDouble(ztval v) { return LowByte(v) >= 16; }
constexpr bool IsNumberValue(ztval v) { return LowByte(v) >= 15; }
constexpr double AsInlineDouble(ztval v) { return std::bit_cast<double>(std::rotr(v.bits ^ kRealXor, 9)); }

// The word a double would have inline; its low byte says whether it may stand inline.
constexpr uint64_t InlineRealBits(double d) { return std::rotl(std::bit_cast<uint64_t>(d), 9) ^ kRealXor; }
constexpr bool FitsInlineReal(double d) { return (InlineRealBits(d) & 0xF0) != 0; }
// The same asked of the number: the boxed doubles are those of magnitude 2^513 up to 2^641 (biased exponents
// 0x600-0x67F); a NaN is inline. For code that holds the double in a floating-point register.
constexpr bool NeedsBoxedReal(double d) {
  const double magnitude = __builtin_fabs(d);
  return magnitude >= 0x1p513 && magnitude < 0x1p641;
}
static_assert(NeedsBoxedReal(0x1p513) && NeedsBoxedReal(-0x1p513) && NeedsBoxedReal(0x1.fffffffffffffp640));
static_assert(!NeedsBoxedReal(0x1.fffffffffffffp512) && !NeedsBoxedReal(0x1p641) && !NeedsBoxedReal(-0x1p641));
static_assert(!FitsInlineReal(0x1p513) && !FitsInlineReal(0x1.fffffffffffffp640));
static_assert(FitsInlineReal(0x1.fffffffffffffp512) && FitsInlineReal(0x1p641) && FitsInlineReal(-0.0));

ztval MakeBoxedRealValue(double d);
double GetBoxedReal(ztval v);

inline ztval MakeRealValue(double d) {
  const uint64_t w = InlineRealBits(d);
  if ((w & 0xF0) != 0) [[likely]] return ztval{w};
  return MakeBoxedRealValue(d);
}

// The double of a number word (kind 15 or inline); no kind check beyond that split.
inline double RealOf(ztval v) { return IsInlineDouble(v) ? AsInlineDouble(v) : GetBoxedReal(v); }

// ---- Values made on first read

// A word of low byte 0 (kind none) with a payload stands, in an object's slot, for a value made when the
// slot is first read (QXObjectBase::SlotValue): the payload is the address of what makes it, aligned to 8
// bytes, with a tag of 3 bits in its low bits. No value is such a word, and the collector finds no object in it.
inline ztval MakePendingWord(const void* maker_data, uint8_t tag) {
  return ztval{static_cast<uint64_t>(reinterpret_cast<uintptr_t>(maker_data)) << 8 | uint64_t{tag} << 8};
}
constexpr bool IsPendingWord(ztval v) { return LowByte(v) == 0; }  // the zero word is never stored either
inline const void* PendingData(ztval v) { return reinterpret_cast<const void*>((v.bits >> 8) & ~uint64_t{7}); }
constexpr uint8_t PendingTag(ztval v) { return static_cast<uint8_t>((v.bits >> 8) & 7); }

// ---- int32 and bool

constexpr ztval MakeInt32Value(int32_t i) { return ztval{uint64_t{static_cast<uint32_t>(i)} << 8 | 4}; }
constexpr int32_t AsInt32(ztval v) { return static_cast<int32_t>(static_cast<uint32_t>(v.bits >> 8)); }

constexpr ztval MakeBoolValue(bool b) { return ztval{uint64_t{b} << 8 | 9}; }
constexpr bool AsBool(ztval v) { return v.bits >= 256; }

// ---- int64

constexpr int64_t kInlineInt64Max = (int64_t{1} << 46) - 1;
constexpr uint64_t kInlineInt64Mark = 0x10000;
constexpr uint64_t kInt64Xor = 0x8000000000010007ull;

constexpr bool FitsInlineInt64(int64_t v) {
  return static_cast<uint64_t>(v) + static_cast<uint64_t>(kInlineInt64Max) <= 0x7FFFFFFFFFFEull;
}
constexpr bool IsInlineInt64(ztval v) { return Is(v, ValueKind::Int64) && (v.bits & kInlineInt64Mark); }
constexpr int64_t AsInlineInt64(ztval v) {
  return static_cast<int64_t>((v.bits >> 17) - (uint64_t{1} << 46));
}

ztval MakeBoxedInt64Value(int64_t v);
int64_t GetBoxedInt64(ztval v);

inline ztval MakeInt64Value(int64_t v) {
  if (FitsInlineInt64(v)) [[likely]] return ztval{static_cast<uint64_t>(v) << 17 ^ kInt64Xor};
  return MakeBoxedInt64Value(v);
}
inline int64_t DecodeInt64(ztval v) { return IsInlineInt64(v) ? AsInlineInt64(v) : GetBoxedInt64(v); }

// ---- Pointer kinds

inline ztval MakePointerWord(ValueKind kind, const void* p) {
  return ztval{std::rotl(reinterpret_cast<uintptr_t>(p), 16) | static_cast<uint8_t>(kind)};
}
// The pointer of a pointer-kind word, no kind check. A boxed int64 also clears its inline mark first.
inline void* GetValuePointer(ztval v) {
  return reinterpret_cast<void*>(std::rotr(v.bits & ~uint64_t{0xFF}, 16));
}
inline QXInt64* GetInt64Box(ztval v) {
  if (!Is(v, ValueKind::Int64) || (v.bits & kInlineInt64Mark)) return nullptr;
  return reinterpret_cast<QXInt64*>(std::rotr(v.bits & 0xFFFFFFFFFFFEFF00ull, 16));
}

inline ztval MakeRawPointerValue(const void* p) { return MakePointerWord(ValueKind::Pointer, p); }

// The heap object a word keeps alive: the pointer of kinds 2, 3, 11, 12, 13 and 15, the box of a boxed
// int64, else null. Makers of these kinds store a TracedGCBase pointer.
inline TracedGCBase* ValueHeapObject(ztval v) {
  switch (LowByte(v)) {
    case 2: case 3: case 11: case 12: case 13: case 15:
      return static_cast<TracedGCBase*>(GetValuePointer(v));
    case 7:
      return (v.bits & kInlineInt64Mark) ? nullptr
                                         : reinterpret_cast<TracedGCBase*>(
                                               std::rotr(v.bits & 0xFFFFFFFFFFFEFF00ull, 16));
    default:
      return nullptr;
  }
}

// ---- Resource references

constexpr ztval MakeResourceRefValue(uint16_t type_tag, uint32_t index) {
  return ztval{uint64_t{type_tag} << 40 | uint64_t{index} << 8 | 14};
}
// What resolvers receive: index in bits 0-31, type tag in bits 32-47.
constexpr uint64_t ResourcePayload(ztval v) { return v.bits >> 8; }
constexpr uint32_t ResourcePayloadIndex(uint64_t payload) { return static_cast<uint32_t>(payload); }
constexpr uint16_t ResourcePayloadTag(uint64_t payload) { return static_cast<uint16_t>(payload >> 32); }

using ResourceResolverFn = void* (*)(uint64_t payload);
inline constexpr size_t kResourceResolverCount = 4096;

// Resolvers and cleanups belong to the installed runtime.
void RegisterResourceResolver(uint16_t type_tag, ResourceResolverFn resolver);
// The resolver's answer for the payload, or null when no resolver is registered for its tag.
void* ResolveResourceRef(uint64_t payload);
// True when the payload's tag is "ZTResource" or derives from it.
bool IsResourcePayload(uint64_t payload);
// The root tag of every resource type.
uint16_t ZTResourceTypeTag();

// ---- Shutdown cleanup of resource families

using CleanupCallback = void (*)();
void AddCleanupCallback(CleanupCallback callback);
// Calls every callback once, in registration order; the list is kept.
void RunCleanupCallbacks();

// ---- Small readers

constexpr ztval UnsetToUndefined(ztval v) { return Is(v, ValueKind::Unset) ? kUndefinedValue : v; }

// ---- Readers that raise a script error (Error; the message replaces the default) on the wrong kind.
// They read, they do not convert: RequireReal refuses int32, int64 and bool words.

double RequireReal(ztval v, const char* message = "expected double");
int32_t RequireInt32(ztval v, const char* message = "expected int32");
bool RequireBool(ztval v, const char* message = "expected bool");
QXString* RequireString(ztval v, const char* message = kExpectedString.data());
void* RequirePointer(ztval v, const char* message = "expected pointer");

// ---- Heap bookkeeping of words (the heap is gc_heap.h)

void GCWriteBarrier(TracedGCBase* owner, TracedGCBase* target);
// After every store of a word into a heap object. Fast path: words without a heap object need nothing.
inline void WriteBarrierValue(TracedGCBase* owner, ztval v) {
  if (TracedGCBase* target = ValueHeapObject(v)) GCWriteBarrier(owner, target);
}
// Counted roots for words held outside the heap; kinds without a heap object do nothing.
void AddValueRoot(ztval v);
void RemoveValueRoot(ztval v);

}  // namespace zt
