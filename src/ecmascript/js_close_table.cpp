// CloseTable: lookups, insertion, deletion with its shrink rule, and rehashing.
#include "ecmascript/js_close_table.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "core/accessors.h"
#include "core/boxes.h"
#include "core/hashing.h"

namespace zt {

namespace {

// Turns keys into hashes and keeps the entry array, the bucket heads and the counters in step. A
// lookup goes from HashKey through the bucket mask into a chain and settles on KeysEqual, so those
// two must agree: keys that compare equal have to hash alike. Set appends at used_, Delete marks
// in place, and Rehash rebuilds both arrays, which invalidates any Entry pointer held across it.
constexpr uint32_t kHashSeed = 1;
constexpr uint32_t kInitialMask = 3;

uint32_t HashBytes(const void* bytes, size_t length) {
  return MurmurHash3_x86_32(bytes, static_cast<int32_t>(length), kHashSeed);
}

uint32_t HashWord(uint64_t word) {
  uint8_t bytes[8];
  // Low byte first, so the bytes hashed do not depend on the byte order of the host.
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(word >> (8 * i));
  return HashBytes(bytes, sizeof bytes);
}

// The double a number key stands for, whatever its encoding; false for other kinds and for int64 values
// that a double cannot hold exactly (those stay int64 keys).
bool NumberKey(ztval v, double* out) {
  if (IsNumberValue(v)) {
    *out = RealOf(v);
    return true;
  }
  if (Is(v, ValueKind::Int32)) {
    *out = AsInt32(v);
    return true;
  }
  if (Is(v, ValueKind::Int64)) {
    const int64_t i = DecodeInt64(v);
    constexpr int64_t kExact = int64_t{1} << 53;
    if (i < -kExact || i > kExact) return false;
    *out = static_cast<double>(i);
    return true;
  }
  return false;
}

}  // namespace

uint64_t CloseTable::CapacityFor(uint64_t buckets) {
  // The cast rounds down: 4 buckets hold 10 entries, 8 hold 21 and 16 hold 42.
  return static_cast<uint64_t>(static_cast<double>(buckets) * 2.6666666666666665);
}

uint32_t CloseTable::HashKey(ztval key) {
  double d = 0;
  if (NumberKey(key, &d)) {
    if (d == 0) d = 0.0;  // -0 hashes as +0
    // NaNs may differ in their bits yet are equal as keys, so all are hashed as one pattern.
    if (std::isnan(d)) d = std::numeric_limits<double>::quiet_NaN();
    return HashWord(InlineRealBits(d));
  }
  switch (Kind(key)) {
    case ValueKind::String: {
      const std::string_view text = ValueAsString(key)->view();
      return HashBytes(text.data(), text.size());
    }
    case ValueKind::Int64: {
      const int64_t i = DecodeInt64(key);
      return HashBytes(&i, sizeof i);
    }
    case ValueKind::Symbol: return HashWord(static_cast<uint64_t>(GetSymbolId(key)));
    case ValueKind::BigInt: {
      const BigIntValue& b = GetBigIntPayload(key);
      uint32_t h = HashBytes(b.digits.data(), b.digits.size() * sizeof(b.digits[0]));
      // The digits carry no sign, so the complement sets -5n apart from 5n.
      return b.non_negative ? h : ~h;
    }
    case ValueKind::Bool: return HashWord(MakeBoolValue(AsBool(key)).bits);
    default: return HashWord(key.bits);
  }
}

bool CloseTable::KeysEqual(ztval a, ztval b) {
  double x = 0, y = 0;
  if (NumberKey(a, &x)) {
    if (!NumberKey(b, &y)) return false;
    return x == y || (std::isnan(x) && std::isnan(y));
  }
  if (NumberKey(b, &y)) return false;
  return JS_SameValueZero(a, b);
}

CloseTable::CloseTable() { Allocate(kInitialMask); }

CloseTable::~CloseTable() {
  delete[] entries_;
  delete[] buckets_;
}

void CloseTable::Allocate(uint32_t mask) {
  bucket_mask_ = mask;
  capacity_ = CapacityFor(uint64_t{mask} + 1);
  // The trailing parentheses null the bucket heads; chain walks stop on null.
  buckets_ = new Entry*[uint64_t{mask} + 1]();
  entries_ = new Entry[capacity_];
}

CloseTable::Entry* CloseTable::Find(ztval key) const {
  for (Entry* e = buckets_[HashKey(key) & bucket_mask_]; e; e = e->next) {
    // A tombstone is stepped over but its next link is still followed, since live entries may sit
    // behind it.
    if (!IsDeleted(*e) && KeysEqual(e->key, key)) return e;
  }
  return nullptr;
}

ztval CloseTable::Get(ztval key) const {
  const Entry* e = Find(key);
  return e ? e->value : kUndefinedValue;
}

void CloseTable::Set(ztval key, ztval value) {
  const uint32_t hash = HashKey(key);
  for (Entry* e = buckets_[hash & bucket_mask_]; e; e = e->next) {
    if (!IsDeleted(*e) && KeysEqual(e->key, key)) {
      WriteBarrierValue(this, value);
      e->value = value;
      return;
    }
  }
  if (used_ == capacity_) {
    // With all 10 slots used, 8 live entries double the buckets (mask 3 to 7, capacity 21), while
    // 7 rehash at the same size and free 3 slots. Either way the append below has room.
    const bool grow = static_cast<double>(live_) >= static_cast<double>(used_) * 0.75;
    Rehash(grow ? bucket_mask_ * 2 + 1 : bucket_mask_);
  }
  Entry& e = entries_[used_];
  ++live_;
  ++used_;
  WriteBarrierValue(this, key);
  WriteBarrierValue(this, value);
  e.key = key;
  e.value = value;
  // The bucket is worked out again from the hash, because Rehash may have changed the mask and
  // replaced the array.
  Entry*& head = buckets_[hash & bucket_mask_];
  e.next = head;
  head = &e;
}

bool CloseTable::Delete(ztval key) {
  Entry* e = Find(key);
  if (!e) return false;
  --live_;
  e->key = kUnsetValue;
  // Fewer than a quarter of the used slots are live, so the survivors fit in half the buckets. The
  // count must already be lowered, as Rehash copies it into used_; e dangles afterwards.
  if (bucket_mask_ > 4 && static_cast<double>(used_) * 0.25 > static_cast<double>(live_)) Rehash(bucket_mask_ >> 1);
  return true;
}

void CloseTable::Clear() {
  delete[] entries_;
  delete[] buckets_;
  Allocate(kInitialMask);
  used_ = 0;
  live_ = 0;
}

// The mask must be a power of two less one, with a capacity of at least live_ entries. Walking the
// old array by index, not by chain, is what preserves insertion order.
void CloseTable::Rehash(uint32_t new_mask) {
  Entry* old_entries = entries_;
  Entry** old_buckets = buckets_;
  const uint64_t old_used = used_;
  Allocate(new_mask);
  uint64_t next = 0;
  for (uint64_t i = 0; i < old_used; ++i) {
    const Entry& old = old_entries[i];
    if (IsDeleted(old)) continue;
    Entry& e = entries_[next++];
    e.key = old.key;
    e.value = old.value;
    Entry*& head = buckets_[HashKey(e.key) & bucket_mask_];
    e.next = head;
    head = &e;
  }
  delete[] old_entries;
  delete[] old_buckets;
  used_ = live_;
}

}  // namespace zt
