// Array element stores and the script language's arrays.
#include "core/arrays.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

#include "core/core.h"
#include "core/error_texts.h"
#include "core/script_errors.h"
#include "core/text_parsers.h"

namespace zt {

namespace {
constexpr ztval kRealZero{0xC0};

// A dense store grows by at most this many missing elements at once; a longer jump (Array(2**31),
// a.length = 4294967295, a[1e9] = 7) turns the store sparse, so the length never decides the memory.
constexpr uint64_t kMaxDenseGap = uint64_t{1} << 24;

// The script language's arrays fill every gap with zeros, so their length is their memory: 512 MiB of
// words at most.
constexpr uint64_t kMaxZTLArrayLength = uint64_t{1} << 26;

// Callers run this before the store grows, so an oversized request fails without asking for the
// memory. A length of exactly 67,108,864 still passes.
void RequireZTLArrayLength(uint64_t length) {
  if (length > kMaxZTLArrayLength) RaiseScriptError(ErrorKind::RangeError, "Invalid array length");
}
}  // namespace

void DenseWords::reserve(size_t n) {
  if (n <= capacity_) return;
  // Keeps the byte count in the realloc call from wrapping to a small number.
  if (n > SIZE_MAX / sizeof(ztval)) HandleAllocationFailure();
  auto* grown = static_cast<ztval*>(std::realloc(words_, n * sizeof(ztval)));
  if (!grown) HandleAllocationFailure();
  const size_t old_capacity = capacity_;
  words_ = grown;
  capacity_ = n;
  if (GCHeap* heap = GCHeap::current()) {
    // Only the added room is counted, because the old room was counted when it was made; Free
    // takes off the whole capacity.
    heap->CountPayloadBytes(static_cast<int64_t>((n - old_capacity) * sizeof(ztval)));
  }
#if defined(MADV_POPULATE_WRITE)
  // The new room of a large store is mapped in one call: the words are written soon (growth comes from
  // appends and from length changes that fill the gap), and one call costs far less than a page fault for
  // every 4 KB page. Only whole pages inside the new room are asked for; a refusal changes nothing.
  constexpr uintptr_t kPage = 4096;
  // The start is rounded up and the end down to a page boundary: room from 0x1010 to 0x5FF8 gives
  // 0x2000 to 0x5000. The call is made only for 16 whole pages or more.
  const auto begin = (reinterpret_cast<uintptr_t>(grown + old_capacity) + kPage - 1) & ~(kPage - 1);
  const auto end = reinterpret_cast<uintptr_t>(grown + n) & ~(kPage - 1);
  if (end > begin && end - begin >= 16 * kPage) {
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
  }
#endif
}

void DenseWords::resize(size_t n, ztval fill) {
  // With room for 4 words, a size of 5 reserves 8, while a size of 20 reserves exactly 20. Cutting
  // never gives room back.
  if (n > capacity_) reserve(n > 2 * capacity_ ? n : 2 * capacity_);
  for (size_t i = size_; i < n; ++i) words_[i] = fill;
  size_ = n;
}

void DenseWords::shrink_to_fit() {
  // Does nothing while words remain, so a caller that wants the room released must call clear
  // first.
  if (size_ != 0) return;
  Free();
  words_ = nullptr;
  capacity_ = 0;
}

// Leaves words_ and capacity_ as they were; a caller that keeps the object must reset both, as
// shrink_to_fit does, or the block would be freed and uncounted twice.
void DenseWords::Free() {
  if (!words_) return;
  if (GCHeap* heap = GCHeap::current()) heap->CountPayloadBytes(-static_cast<int64_t>(capacity_ * sizeof(ztval)));
  std::free(words_);
}

ztval ArrayStorage::GetSparseElement(uint64_t index) const {
  if (kind != kSparse || index >= length) return kUnsetValue;
  const auto it = sparse.find(index);
  return it != sparse.end() ? it->second.value : kUnsetValue;
}

bool ArrayStorage::SetElement(QXArray* array, uint64_t index, ztval value) {
  if (index >= length) return false;
  if (kind == kDense) {
    WriteBarrierValue(array, value);
    dense[index] = value;
    return true;
  }
  if (kind == kNone) return false;
  // A missing element is created as plain data, which is writable, so the test below can refuse
  // only an entry that already existed.
  auto [it, inserted] = sparse.try_emplace(index, SparseEntry{kUndefinedValue, kAttrPlainData});
  if (!(it->second.attributes & kAttrWritable)) return false;
  WriteBarrierValue(array, value);
  it->second.value = value;
  return true;
}

PropertySlot ArrayStorage::GetOwnProperty(uint64_t index) const {
  if (kind == kSparse && index < length) {
    const auto it = sparse.find(index);
    if (it != sparse.end()) return PropertySlot{it->second.value, it->second.attributes, 0, false};
    return PropertySlot{};
  }
  const ztval v = GetElement(index);
  if (v != kUnsetValue) return PropertySlot{v, kAttrPlainData, 0, false};
  return PropertySlot{};
}

bool ArrayStorage::SetElementWithAttributes(QXArray* array, uint64_t index, ztval value, uint8_t attributes) {
  if (index >= length) return false;
  if (kind == kDense) {
    if (attributes == kAttrPlainData) return SetElement(array, index, value);
    // Dense words have no place for an attribute byte, so the first element with other than plain
    // attributes turns the whole store sparse.
    MakeSparse();
  }
  if (kind != kSparse) return false;
  auto [it, inserted] = sparse.try_emplace(index, SparseEntry{kUndefinedValue, kAttrPlainData});
  if (it->second.attributes & kAttrWritable) {
    WriteBarrierValue(array, value);
    it->second = {value, attributes};
  }
  return true;
}

bool ArrayStorage::SetElementWithAttributesGrow(QXArray* array, uint64_t index, ztval value, uint8_t attributes) {
  // The length grows first because the element store refuses an index at or past it.
  if (length < index + 1 && !SetLength(index + 1)) return false;
  return SetElementWithAttributes(array, index, value, attributes);
}

bool ArrayStorage::SetLength(uint64_t n) {
  // Refused whenever the length is not writable, extensible or not: a frozen array keeps its length.
  if (!length_writable) return false;
  // The gap is measured from the dense size: an empty store set to 16,777,216 stays dense, and one
  // more turns it sparse.
  if (kind == kDense && !dense_only && n > dense.size() && n - dense.size() > kMaxDenseGap) MakeSparse();
  if (kind == kDense) {
    if (dense.size() < n) {
      if (n > 2 * dense.capacity()) dense.reserve(n);
      dense.resize(n, kUnsetValue);  // doubles the room when it runs out
    } else {
      dense.resize(n);
    }
    length = n;
    return true;
  }
  // A sparse store needs no entries for a longer length, so only the number changes.
  if (kind != kSparse || n >= length) {
    length = n;
    return true;
  }
  // Entries go from the highest index down, so a stop leaves all lower ones in place. With entries
  // 2 (not writable), 5 and 9, a cut to 0 erases 9 and 5, sets the length to 3 and returns false.
  // A false result can therefore come with a shortened array.
  while (!sparse.empty()) {
    auto last = std::prev(sparse.end());
    if (last->first < n) break;
    if (!(last->second.attributes & kAttrWritable)) {
      length = last->first + 1;
      return false;
    }
    sparse.erase(last);
  }
  length = n;
  return true;
}

void ArrayStorage::MakeSparse() {
  if (kind != kDense) return;
  for (uint64_t i = 0; i < dense.size(); ++i) {
    // Missing elements get no entry, since in the sparse map absence itself marks them.
    if (dense[i] != kUnsetValue) sparse.emplace(i, SparseEntry{dense[i], kAttrPlainData});
  }
  dense.clear();
  dense.shrink_to_fit();
  kind = kSparse;
}

void ArrayStorage::MakeDense() {
  if (kind == kDense) return;
  DenseWords compacted;
  compacted.resize(sparse.empty() ? 0 : std::prev(sparse.end())->first + 1, kUnsetValue);
  size_t position = 0;
  for (const auto& [index, entry] : sparse) compacted[position++] = entry.value;
  sparse.clear();
  dense = std::move(compacted);
  kind = kDense;
}

QXArray::QXArray(uint64_t length, bool dense_only, uint8_t gc_flags) : TaggedInherit(gc_flags) {
  // Must be set before SetLength, which reads it to decide whether a long initial length may turn
  // the store sparse.
  storage.dense_only = dense_only;
  if (length != 0) storage.SetLength(length);
}

void QXArray::Trace(GCHeap& heap) {
  if (storage.kind == ArrayStorage::kDense) {
    heap.MarkValues(storage.dense.data(), storage.dense.size());
  } else {
    for (const auto& [index, entry] : storage.sparse) heap.MarkValue(entry.value);
  }
}

bool QXArray::Push(ztval value) {
  const uint64_t index = storage.length;
  // Growing first makes the index valid for SetElement; if the length is not writable, nothing is
  // stored.
  if (!storage.SetLength(index + 1)) return false;
  return SetElement(index, value);
}

// An empty result does not prove the array is empty: a missing last element also gives one, yet
// still shortens the length. For 7 followed by a hole, the first call returns nothing and the
// second returns 7.
std::optional<ztval> QXArray::Pop() {
  if (storage.length == 0) return std::nullopt;
  const uint64_t i = storage.length - 1;
  const ztval element = storage.GetElement(i);
  if (element != kUnsetValue) {
    if (storage.kind == ArrayStorage::kSparse) {
      storage.sparse.erase(i);
    } else {
      storage.dense[i] = kUnsetValue;
    }
    storage.length = i;
    if (storage.kind == ArrayStorage::kDense) storage.dense.resize(i);
    return element;
  }
  storage.length = i;  // the dense array keeps its size
  return std::nullopt;
}

// Leaves a hole and keeps the length. False means that there was no element to remove.
bool QXArray::DeleteElement(uint64_t index) {
  if (index >= storage.length) return false;
  if (storage.kind == ArrayStorage::kSparse) return storage.sparse.erase(index) > 0;
  if (storage.kind == ArrayStorage::kDense && index < storage.dense.size() && storage.dense[index] != kUnsetValue) {
    storage.dense[index] = kUnsetValue;
    return true;
  }
  return false;
}

ztval ZTLArray::GetElement(uint64_t index) {
  const ztval v = storage.GetElement(index);
  if (v != kUnsetValue) [[likely]] return v;
  RaiseError("index out of range");
}

QXObjectBase* ZTLArray::ToObject() { RaiseError("ZTL arrays do not coerce into objects"); }

bool ZTLArray::SetElementGrow(uint64_t index, ztval value) {
  // Refuses indexes that were negative before the cast, and keeps index + 1 below from wrapping to
  // 0.
  if (static_cast<int64_t>(index) < 0) return false;
  RequireZTLArrayLength(index + 1);
  const uint64_t old_length = storage.length;
  if (!storage.EnsureLength(index + 1)) return false;
  // EnsureLength leaves the new elements unset, and reading those would raise. With length 2 and
  // index 5, zeros go to 2, 3 and 4 and the value to 5.
  for (uint64_t i = old_length; i < index; ++i) storage.SetElement(this, i, kRealZero);
  return SetElement(index, value);
}

QXArray* ValueAsArray(ztval v) {
  if (TracedGCBase* native = ValueAsTaggedNative(v)) {
    // A native of another type gives null at once; only words that hold no native are tried as
    // objects.
    return TypeTagMatches(native->type_tag(), QXArray::GetTypeTag()) ? static_cast<QXArray*>(native) : nullptr;
  }
  return TaggedCast<QXArray, NativeStep::TagMatch>(ValueAsObject(v));
}

ZTLArray* NewZTLArray(int64_t length) {
  if (length < 0) RaiseError(kNegativeArraySize);
  RequireZTLArrayLength(static_cast<uint64_t>(length));
  // The elements start unset, not zero, so GetElement raises for each one until it is written.
  return new ZTLArray(static_cast<uint64_t>(length));
}

ZTLArray* NewZTLArrayFromValues(const ztval* values, int64_t count) {
  if (count < 0) RaiseError(kNegativeArraySize);
  auto* array = new ZTLArray(0);
  // Growing by one stays cheap because the room doubles: five values take room for 1, 2, 4 and
  // then 8 words.
  for (int64_t i = 0; i < count; ++i) array->SetElementGrow(static_cast<uint64_t>(i), values[i]);
  return array;
}

ZTLArray* NewZTLArrayFromDoubles(std::span<const double> values) {
  auto* array = new ZTLArray(0);
  for (size_t i = 0; i < values.size(); ++i) array->SetElementGrow(i, MakeRealValue(values[i]));
  return array;
}

ZTLArray* NewZTLArrayFromVector(const std::vector<ztval>& values) {
  return NewZTLArrayFromValues(values.data(), static_cast<int64_t>(values.size()));
}

std::optional<int64_t> ParseArrayIndexName(const char* text) {
  const auto v = TryParseInt64(text);
  // Array indexes stop at 2^32 - 2: "4294967295" names an ordinary property.
  if (!v || *v < 0 || *v > 4294967294) return std::nullopt;
  char plain[16];
  std::snprintf(plain, sizeof plain, "%u", static_cast<uint32_t>(*v));
  // Printing the number back and comparing accepts just one spelling per index: "007" parses to 7,
  // prints as "7" and is refused. The range check above makes the 32-bit cast exact and keeps the
  // text within ten digits.
  if (std::strcmp(plain, text) != 0) return std::nullopt;
  return v;
}

}  // namespace zt
