// Script arrays: one collected native for both languages. The element store is dense (a growable array
// of words, unset marking a missing element) or sparse (an ordered map from index to value and attribute
// byte); the length is kept apart from the store.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/gc_heap.h"
#include "core/script_object.h"
#include "core/ztval.h"

namespace zt {

class QXArray;

// The words of a dense store. Words are trivially copyable, so growth is a realloc, which can extend a
// large block or remap its pages in place where a vector would allocate anew and copy every word.
class DenseWords {
 public:
  DenseWords() = default;
  DenseWords(const DenseWords&) = delete;
  DenseWords& operator=(const DenseWords&) = delete;
  DenseWords(DenseWords&& other) noexcept
      : words_(std::exchange(other.words_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  DenseWords& operator=(DenseWords&& other) noexcept {
    std::swap(words_, other.words_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    return *this;
  }
  ~DenseWords() { Free(); }

  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  ztval* data() { return words_; }
  const ztval* data() const { return words_; }
  ztval& operator[](size_t i) { return words_[i]; }
  const ztval& operator[](size_t i) const { return words_[i]; }

  // Room for at least n words; never shrinks.
  void reserve(size_t n);
  // Grows (doubling the room when it runs out) with `fill`, or cuts to n words.
  void resize(size_t n, ztval fill = kUnsetValue);
  // Fast path: one more word where there is room.
  void push_back(ztval v) {
    if (size_ == capacity_) [[unlikely]] reserve(capacity_ < 4 ? 4 : 2 * capacity_);
    words_[size_++] = v;
  }
  void clear() { size_ = 0; }
  // Frees the room.
  void shrink_to_fit();

 private:
  // The room is payload the heap counts toward its next safe-point collection.
  void Free();

  ztval* words_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

struct ArrayStorage {
  enum Kind : uint8_t { kDense = 0, kSparse = 1, kNone = 255 };
  struct SparseEntry {
    ztval value;
    uint8_t attributes;
  };

  DenseWords dense;
  std::map<uint64_t, SparseEntry> sparse;
  uint8_t kind = kDense;
  uint64_t length = 0;
  bool length_writable = true;
  bool extensible = true;
  // Set for the script language's arrays, whose gaps hold zeros: they stay dense and are capped in
  // length instead of turning sparse on a long jump.
  bool dense_only = false;

  // The element, or unset when absent (past the length, a missing dense entry, no sparse entry).
  // Fast path: a dense store answers inline.
  ztval GetElement(uint64_t index) const {
    if (kind == kDense) [[likely]] {
      return index < length && index < dense.size() ? dense[index] : kUnsetValue;
    }
    return GetSparseElement(index);
  }
  ztval GetSparseElement(uint64_t index) const;
  bool SetElement(QXArray* array, uint64_t index, ztval value);
  PropertySlot GetOwnProperty(uint64_t index) const;
  bool SetElementWithAttributes(QXArray* array, uint64_t index, ztval value, uint8_t attributes);
  bool SetElementWithAttributesGrow(QXArray* array, uint64_t index, ztval value, uint8_t attributes);
  bool EnsureLength(uint64_t n) { return length < n ? SetLength(n) : true; }
  // Fast path of a dense write at an index inside the length, or at the length itself (an append, which
  // grows the length by one). False, with nothing changed, for anything else.
  bool TrySetDense(QXArray* array, uint64_t index, ztval value);
  // Refused (false, nothing changed) while the length is not writable.
  bool SetLength(uint64_t n);
  void MakeSparse();
  void MakeDense();
};

class QXArray : public TaggedInherit<QXArray, TaggedGC> {
 public:
  static constexpr const char* kTypeName = "Array";

  explicit QXArray(uint64_t length, bool dense_only = false, uint8_t gc_flags = 0);
  void Trace(GCHeap& heap) override;

  virtual bool SetElement(uint64_t index, ztval value) = 0;
  virtual ztval ToValue() = 0;
  virtual ztval GetElement(uint64_t index) = 0;
  virtual std::optional<ztval> TryGetElement(uint64_t index) = 0;
  virtual QXObjectBase* ToObject() = 0;
  virtual bool SetElementGrow(uint64_t index, ztval value) = 0;

  bool SetLength(uint64_t n) { return storage.SetLength(n); }
  uint64_t length() const { return storage.length; }
  bool Push(ztval value);
  std::optional<ztval> Pop();
  bool DeleteElement(uint64_t index);
  bool IsSparse() const { return storage.kind == ArrayStorage::kSparse; }

  ArrayStorage storage;
};

// The script language's arrays: plain value arrays that never act as objects.
class ZTLArray : public TaggedInherit<ZTLArray, QXArray> {
 public:
  // Plain value arrays have no finaliser and no weak references: they die quietly.
  explicit ZTLArray(uint64_t length) : TaggedInherit(length, true, uint8_t{kGCFlagDiesQuietly}) {}

  bool SetElement(uint64_t index, ztval value) override { return storage.SetElement(this, index, value); }
  ztval ToValue() override { return MakeTaggedNativeValue(this); }
  // Raises "index out of range" for a missing element.
  ztval GetElement(uint64_t index) override;
  std::optional<ztval> TryGetElement(uint64_t index) override {
    const ztval v = storage.GetElement(index);
    return v == kUnsetValue ? std::nullopt : std::optional<ztval>(v);
  }
  // Raises "ZTL arrays do not coerce into objects".
  QXObjectBase* ToObject() override;
  // Grows the length to hold the index, filling the gap with real zeros; RangeError "Invalid array
  // length" past the cap.
  bool SetElementGrow(uint64_t index, ztval value) override;
};

inline bool ArrayStorage::TrySetDense(QXArray* array, uint64_t index, ztval value) {
  if (kind != kDense) return false;
  if (index < length && index < dense.size()) [[likely]] {
    WriteBarrierValue(array, value);
    dense[index] = value;
    return true;
  }
  if (index != length || index != dense.size() || !length_writable) return false;
  WriteBarrierValue(array, value);
  dense.push_back(value);
  length = index + 1;
  return true;
}

// The array behind a word: a kind-13 array native, or an object that stands for one.
QXArray* ValueAsArray(ztval v);

// Makers; a negative count raises "Can't create array of negative size", a count past the script
// language's cap a RangeError "Invalid array length".
ZTLArray* NewZTLArray(int64_t length);
ZTLArray* NewZTLArrayFromValues(const ztval* values, int64_t count);
ZTLArray* NewZTLArrayFromDoubles(std::span<const double> values);
ZTLArray* NewZTLArrayFromVector(const std::vector<ztval>& values);

// An array index text: the plain decimal text of a value from 0 to 4294967294 ("007", "0x10", "-1" and
// "4294967295" fail).
std::optional<int64_t> ParseArrayIndexName(const char* text);

}  // namespace zt
