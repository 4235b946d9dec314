// The six script data structures (stack, queue, list, map, priority queue, grid): collected natives handed
// to scripts as kind-13 words, with the casts from a script value, nested ownership through element marks,
// and their hexadecimal text form. Async event payloads are maps built through NewDSMapSized and SetReal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/gc_heap.h"
#include "core/script_object.h"
#include "core/ztval.h"

namespace zt {

class QXString;

// What an element owns: nothing, the ds_map its value designates, or the ds_list.
enum DSMark : uint16_t { kDSMarkPlain = 0, kDSMarkMap = 1, kDSMarkList = 2 };

struct DSElement {
  ztval value;
  uint16_t mark;
};

// The common level of the six classes. Its tag is named "TaggedGC" under the tag of TaggedGC, and the six
// tags are its only children, so a tag match on it recognises any data structure.
class CDS_Base : public TaggedInherit<CDS_Base, TaggedGC> {
 public:
  static constexpr const char* kTypeName = "TaggedGC";
  CDS_Base();
  // Leaves the runtime's set of live structures; a list or map also queues what it owned (see
  // RunNestedDestroyPass).
  ~CDS_Base() override;

  bool destroyed() const { return destroyed_; }
  // Set while the structure empties itself, so that a cycle of owned structures ends there.
  bool destroying() const { return destroying_; }

 protected:
  bool destroyed_ = false;
  bool destroying_ = false;
};

class CDS_Stack : public TaggedInherit<CDS_Stack, CDS_Base> {
 public:
  static constexpr const char* kTypeName = "ds_stack";
  void Push(ztval value);
  ztval Pop();
  ztval Top() const;
  int32_t Size() const { return static_cast<int32_t>(records_.size()); }
  bool Empty() const { return records_.empty(); }
  void Clear() { records_.clear(); }
  void Assign(const CDS_Stack* source);
  void Destroy();
  std::string WriteToString() const;
  bool ReadFromString(std::string_view text);

  void Trace(GCHeap& heap) override {
    for (const DSElement& e : records_) heap.MarkValue(e.value);
  }

 private:
  std::vector<DSElement> records_;
};

class CDS_Queue : public TaggedInherit<CDS_Queue, CDS_Base> {
 public:
  static constexpr const char* kTypeName = "ds_queue";
  void Enqueue(ztval value);
  // Compacts once the head has passed 16 records and half the count.
  ztval Dequeue();
  ztval Head() const { return count_ == head_ ? kUndefinedValue : records_[static_cast<size_t>(head_)].value; }
  ztval Tail() const { return count_ == head_ ? kUndefinedValue : records_[static_cast<size_t>(count_ - 1)].value; }
  int32_t Size() const { return count_ - head_; }
  bool Empty() const { return count_ == head_; }
  void Clear();
  void Assign(const CDS_Queue* source);
  void Destroy();
  std::string WriteToString() const;
  bool ReadFromString(std::string_view text);

  int32_t count() const { return count_; }
  int32_t head() const { return head_; }
  size_t stored() const { return records_.size(); }

  // Records below the head stay stored, and traced, until the next compaction.
  void Trace(GCHeap& heap) override {
    for (const DSElement& e : records_) heap.MarkValue(e.value);
  }

 private:
  int32_t count_ = 0;  // the tail index
  int32_t head_ = 0;
  std::vector<DSElement> records_;
};

class CDS_List : public TaggedInherit<CDS_List, CDS_Base> {
 public:
  static constexpr const char* kTypeName = "ds_list";
  ~CDS_List() override;
  void Add(ztval value, uint16_t mark = kDSMarkPlain);
  void Insert(int32_t index, ztval value);
  // Raises for a negative index; fills the gap up to the index with real zeros. The old value.
  ztval SetAt(int32_t index, ztval value);
  void Replace(int32_t index, ztval value);
  void Delete(int32_t index);
  int32_t FindIndex(ztval value) const;
  ztval FindValue(int32_t index) const;
  DSElement* ElementAt(int32_t index);
  void Sort(bool ascending);
  void Shuffle();
  int32_t Size() const { return static_cast<int32_t>(records_.size()); }
  bool Empty() const { return records_.empty(); }
  void Clear();
  void Assign(const CDS_List* source);
  void Destroy();
  std::string WriteToString() const;
  bool ReadFromString(std::string_view text);

  void Trace(GCHeap& heap) override {
    for (const DSElement& e : records_) heap.MarkValue(e.value);
  }

 private:
  std::vector<DSElement> records_;
};

class CDS_Priority : public TaggedInherit<CDS_Priority, CDS_Base> {
 public:
  static constexpr const char* kTypeName = "ds_priority";
  struct Pair {
    ztval value;
    ztval priority;
  };
  void Add(ztval value, ztval priority);
  void ChangePriority(ztval value, ztval priority);
  ztval FindPriority(ztval value) const;
  void DeleteValue(ztval value);
  ztval DeleteMin() { return DeleteExtreme(-1); }
  ztval DeleteMax() { return DeleteExtreme(1); }
  ztval FindMin() const;
  ztval FindMax() const;
  int32_t Size() const { return static_cast<int32_t>(pairs_.size()); }
  bool Empty() const { return pairs_.empty(); }
  void Clear() { pairs_.clear(); }
  void Assign(const CDS_Priority* source);
  void Destroy();
  std::string WriteToString() const;
  bool ReadFromString(std::string_view text);

  void Trace(GCHeap& heap) override {
    for (const Pair& p : pairs_) {
      heap.MarkValue(p.value);
      heap.MarkValue(p.priority);
    }
  }

 private:
  // The index of the pair of least (sign -1) or greatest (sign 1) priority; ties keep the lowest index.
  size_t ExtremeIndex(int32_t sign) const;
  ztval DeleteExtreme(int32_t sign);
  int32_t FindValueIndex(ztval value) const;

  std::vector<Pair> pairs_;  // insertion order
};

// A map entry as the hash table keeps it.
struct DSMapEntry {
  ztval key;
  ztval value;
  uint16_t mark;
};

class CHashChain;

// A chained hash table whose bucket count, fixed at creation, sets the iteration order: bucket by bucket,
// then by insertion within a bucket. Lookups go through an index on the full hash that grows with the map.
// The map and its table are one block, made by NewDSMap and NewDSMapSized.
class CDS_Map : public TaggedInherit<CDS_Map, CDS_Base> {
 public:
  static constexpr const char* kTypeName = "ds_map";
  static CDS_Map* Make(int32_t bucket_hint);
  ~CDS_Map() override;
  // Maps are freed as they were allocated: object and table are one block.
  static void operator delete(void* block) { ::operator delete(block); }

  DSMapEntry* Find(ztval key) const;
  bool Exists(ztval key) const { return Find(key) != nullptr; }
  bool Add(ztval key, ztval value, uint16_t mark = kDSMarkPlain);
  ztval Set(ztval key, ztval value);
  CDS_Map* SetValue(QXString* key, ztval value);
  // A key with its hash worked out once, for a caller that sets the same key in many maps.
  struct PreparedKey {
    ztval key;
    uint32_t hash;
  };
  static PreparedKey Prepare(QXString* key);
  CDS_Map* SetValue(const PreparedKey& key, ztval value);
  CDS_Map* SetReal(QXString* key, double value);
  CDS_Map* SetString(QXString* key, QXString* value);
  // The payload builders' forms: the key (and text) made into script strings.
  CDS_Map* SetValue(std::string_view key, ztval value);
  CDS_Map* SetReal(std::string_view key, double value);
  CDS_Map* SetString(std::string_view key, std::string_view value);
  bool Replace(ztval key, ztval value, uint16_t mark);
  void Delete(ztval key);
  int32_t Size() const;
  bool Empty() const { return Size() == 0; }
  void Clear();
  void Assign(const CDS_Map* source);
  void Destroy();
  const DSMapEntry* FindFirst() const;
  const DSMapEntry* FindLast() const;
  const DSMapEntry* FindNext(ztval key) const;
  const DSMapEntry* FindPrevious(ztval key) const;
  std::string WriteToString() const;
  bool ReadFromString(std::string_view text);

  // The value of a string key, for readers of payloads.
  std::optional<ztval> FindValue(std::string_view key) const;
  int32_t bucket_count() const;
  // The entry after this one in iteration order, or null.
  const DSMapEntry* NextInOrder(const DSMapEntry* entry) const;
  // Calls visit(entry) for every entry in iteration order.
  template <class Visit>
  void ForEach(Visit&& visit) const {
    for (const DSMapEntry* e = FindFirst(); e; e = NextInOrder(e)) visit(*e);
  }

  void Trace(GCHeap& heap) override;

 private:
  friend class CHashChain;
  struct TableRoom {
    size_t bytes;
  };
  static void* operator new(size_t object_size, TableRoom room) { return ::operator new(object_size + room.bytes); }
  // Called only when the constructor throws.
  static void operator delete(void* block, TableRoom) { ::operator delete(block); }
  // The table is made in the block's room after the object.
  explicit CDS_Map(int32_t bucket_count);

  // Entries linked straight in, duplicates and all (the colon text form).
  void Link(ztval key, ztval value, uint16_t mark);
  void LinkHashed(ztval key, ztval value, uint16_t mark, uint32_t hash);
  ztval SetHashed(ztval key, uint32_t hash, ztval value);
  bool ReadColonForm(std::string_view text);

  CHashChain* table_;
};

class CDS_Grid : public TaggedInherit<CDS_Grid, CDS_Base> {
 public:
  static constexpr const char* kTypeName = "ds_grid";
  enum Op : int32_t { kSet = 1, kAdd = 2, kMultiply = 3 };

  // Made through NewDSGrid, which checks the size.
  CDS_Grid(int32_t width, int32_t height);
  void Assign(const CDS_Grid* source);
  void Resize(int32_t width, int32_t height);
  void Clear(ztval value);
  void Destroy();
  void ApplyOp(ztval& cell, int32_t op, ztval value);
  void AddCell(int32_t op, int32_t x, int32_t y, ztval value);
  void SetRegion(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, ztval value);
  void SetDisk(int32_t op, double xm, double ym, double r, ztval value);
  void SetGridRegion(int32_t op, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                     int32_t xpos, int32_t ypos);
  double GetSum(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  double GetMean(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  ztval GetMax(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  ztval GetMin(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  double GetDiskSum(double xm, double ym, double r) const;
  double GetDiskMean(double xm, double ym, double r) const;
  ztval GetDiskMax(double xm, double ym, double r) const;
  ztval GetDiskMin(double xm, double ym, double r) const;
  // The first equal cell in scan order, if any.
  std::optional<std::pair<int32_t, int32_t>> FindValue(int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                                       ztval value) const;
  std::optional<std::pair<int32_t, int32_t>> FindValueDisk(double xm, double ym, double r, ztval value) const;
  void Shuffle();
  void Sort(int32_t column, int32_t direction);
  std::string WriteToString() const;
  bool ReadFromString(std::string_view text);

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  bool Contains(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  ztval Get(int32_t x, int32_t y) const { return cells_[Index(x, y)]; }
  void Put(int32_t x, int32_t y, ztval value) {
    WriteBarrierValue(this, value);
    cells_[Index(x, y)] = value;
  }

  void Trace(GCHeap& heap) override { heap.MarkValues(cells_.data(), cells_.size()); }

 private:
  size_t Index(int32_t x, int32_t y) const {
    return static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(width_);
  }
  template <class Visit>
  void ForRegion(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Visit&& visit) const;
  template <class Visit>
  void ForDisk(double xm, double ym, double r, Visit&& visit) const;
  ztval Extreme(bool disk, int32_t sign, const char* warning, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                double xm, double ym, double r) const;

  std::vector<ztval> cells_;
  int32_t width_ = 0;
  int32_t height_ = 0;
};

// ---- Creation: new, empty, live, owned by the collector; the returned pointer is the only reference.
CDS_Stack* NewDSStack();
CDS_Queue* NewDSQueue();
CDS_List* NewDSList();
CDS_Map* NewDSMap();
// Hint 0 or less: 256 buckets; else the least power of two of at least the hint, within 2..65,536.
CDS_Map* NewDSMapSized(int32_t bucket_hint);
CDS_Priority* NewDSPriority();
// Raises "ds_grid :: invalid ds_grid size (%d, %d)" for a negative size or more than 2^31 - 1 cells.
CDS_Grid* NewDSGrid(int32_t width, int32_t height);

// ---- Casts from a script value: a kind-13 word of the class (or a derived tag), or an object that stands
// for one. Anything else raises the TypeError "type error"; a destroyed structure "Invalid reference to
// <tag name>".
CDS_Stack* ValueToDSStack(ztval v);
CDS_Queue* ValueToDSQueue(ztval v);
CDS_List* ValueToDSList(ztval v);
CDS_Map* ValueToDSMap(ztval v);
CDS_Priority* ValueToDSPriority(ztval v);
CDS_Grid* ValueToDSGrid(ztval v);

// The structure of that class behind a value, destroyed or not; null when there is none. Never raises.
template <class T>
T* FindDS(ztval v) {
  if (TracedGCBase* native = ValueAsTaggedNative(v)) {
    return TypeTagMatches(native->type_tag(), T::GetTypeTag()) ? static_cast<T*>(native) : nullptr;
  }
  if (QXObjectBase* object = ValueAsObject(v)) return TaggedCast<T, NativeStep::TagMatch>(object);
  return nullptr;
}

// Mark 1 with a map, or mark 2 with a list: that structure is emptied (recursively) and destroyed. A
// structure already destroyed or being emptied counts as done; any other pairing does nothing.
void DestroyNestedDS(uint16_t mark, ztval value);

// The tolerance of every value comparison inside the structures (1e-8 at start); stores |epsilon|.
void SetDSEpsilon(double epsilon);
double GetDSEpsilon();

// ---- Value records of the text form

class SupportStream;
// One value record (version 4); unsupported values and an array met again inside itself are written as
// undefined (code 5).
void WriteValue(SupportStream& stream, ztval value);
// One value record of the stream version (1 to 4); empty when a count or length runs past the bytes left.
std::optional<ztval> ReadValue(SupportStream& stream, int32_t version);

}  // namespace zt
