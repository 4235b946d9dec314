// What the six structures share (the live set, casts, nested destruction, the tolerance) and the stack,
// queue, list and priority queue themselves.
#include "stdlib/ds_structures.h"

#include <algorithm>
#include <string>

#include "core/conversions.h"
#include "core/error_texts.h"
#include "core/gc_hooks.h"
#include "core/script_errors.h"
#include "stdlib/stdlib.h"
#include "stdlib/stdlib_world.h"

namespace zt {
namespace {

// Keeps script values in vectors that the garbage collector traces, and destroys nested structures
// when their owner goes. Construction enters a structure in the live set and installs the sweep
// hook. A dying list queues what it owned, and the hook destroys those entries after the sweep if
// they are still live. Explicit destruction only empties a structure and flags it, so the casts
// can still find it and refuse it. A stored value passes through the write barrier before it
// enters a container.
int32_t Compare(ztval a, ztval b) { return CompareValues(a, b, GetStdlibWorld().ds_epsilon, 0); }

// Destroys what dead lists and maps owned. Only structures still alive are touched: one freed by the
// same sweep has left the live set, and so has any other object such a value could have named.
void RunNestedDestroyPass() {
  if (!HasRuntime()) return;
  StdlibWorld* world = GetRuntime().Find<StdlibWorld>();
  if (!world || world->pending_nested.empty()) return;
  std::vector<DSElement> pending;
  // Swapping the queue out first means anything queued during the loop lands in the emptied world
  // vector and cannot disturb this iteration.
  pending.swap(world->pending_nested);
  for (const DSElement& e : pending) {
    // The live check must come first, because DestroyNestedDS goes through FindDS, which reads the
    // type tag from the object itself.
    if (world->live_structures.Contains(ValueAsTaggedNative(e.value))) {
      DestroyNestedDS(e.mark, e.value);
    }
  }
}

// FindDS also returns destroyed structures, so a value of the wrong kind and a stale reference
// raise different errors.
template <class T>
T* ValueToDS(ztval v) {
  T* ds = FindDS<T>(v);
  if (!ds) RaiseScriptError(ErrorKind::TypeError, kTypeError);
  if (ds->destroyed()) ThrowFormattedError("Invalid reference to {}", T::kTypeName);
  return ds;
}

}  // namespace

// Only records the element. An owned structure may already be gone when its owner's destructor
// runs in a sweep, so nothing here looks inside it.
void QueueOwned(uint16_t mark, ztval value) {
  if (mark == kDSMarkPlain || !Is(value, ValueKind::TaggedNative) || !HasRuntime()) return;
  if (StdlibWorld* world = GetRuntime().Find<StdlibWorld>()) world->pending_nested.push_back({value, mark});
}

CDS_Base::CDS_Base() {
  // The set is keyed by the TracedGCBase pointer, the type ValueAsTaggedNative yields, so
  // insertion, removal and lookup must all use that same base.
  GetStdlibWorld().live_structures.Insert(static_cast<const TracedGCBase*>(this));
  if (GetSweepDoneHook() != &RunNestedDestroyPass) SetSweepDoneHook(&RunNestedDestroyPass);
}

CDS_Base::~CDS_Base() {
  // With no runtime there is no live set to leave. A list's own destructor has already run by now
  // and queued its elements.
  if (!HasRuntime()) return;
  if (StdlibWorld* world = GetRuntime().Find<StdlibWorld>()) {
    world->live_structures.Remove(static_cast<const TracedGCBase*>(this));
  }
}

// The tolerance is shared by the whole world, so a change affects the next comparison in existing
// structures too. Passing -0.01 stores 0.01.
void SetDSEpsilon(double epsilon) { GetStdlibWorld().ds_epsilon = epsilon < 0 ? -epsilon : epsilon; }
double GetDSEpsilon() { return GetStdlibWorld().ds_epsilon; }

CDS_Stack* NewDSStack() { return new CDS_Stack(); }
CDS_Queue* NewDSQueue() { return new CDS_Queue(); }
CDS_List* NewDSList() { return new CDS_List(); }
CDS_Priority* NewDSPriority() { return new CDS_Priority(); }

CDS_Stack* ValueToDSStack(ztval v) { return ValueToDS<CDS_Stack>(v); }
CDS_Queue* ValueToDSQueue(ztval v) { return ValueToDS<CDS_Queue>(v); }
CDS_List* ValueToDSList(ztval v) { return ValueToDS<CDS_List>(v); }
CDS_Map* ValueToDSMap(ztval v) { return ValueToDS<CDS_Map>(v); }
CDS_Priority* ValueToDSPriority(ztval v) { return ValueToDS<CDS_Priority>(v); }
CDS_Grid* ValueToDSGrid(ztval v) { return ValueToDS<CDS_Grid>(v); }

void DestroyNestedDS(uint16_t mark, ztval value) {
  if (mark == kDSMarkList) {
    CDS_List* list = FindDS<CDS_List>(value);
    // The destroying check ends cycles: if list A owns B and B owns A, destroying A destroys B,
    // which finds A still emptying and skips it.
    if (list && !list->destroyed() && !list->destroying()) list->Destroy();
  } else if (mark == kDSMarkMap) {
    CDS_Map* map = FindDS<CDS_Map>(value);
    if (map && !map->destroyed() && !map->destroying()) map->Destroy();
  }
}

// ---- Stack

void CDS_Stack::Push(ztval value) {
  WriteBarrierValue(this, value);
  records_.push_back({value, kDSMarkPlain});
}

ztval CDS_Stack::Pop() {
  // Popping an empty stack gives undefined, the same result as popping a stored undefined; Empty()
  // tells them apart.
  if (records_.empty()) return kUndefinedValue;
  const ztval top = records_.back().value;
  records_.pop_back();
  return top;
}

ztval CDS_Stack::Top() const { return records_.empty() ? kUndefinedValue : records_.back().value; }

void CDS_Stack::Assign(const CDS_Stack* source) {
  // Returning early for self-assignment matters because the clear below would lose the contents. A
  // null source just empties the stack.
  if (source == this) return;
  records_.clear();
  if (!source) return;
  for (const DSElement& e : source->records_) WriteBarrierValue(this, e.value);
  records_ = source->records_;
}

void CDS_Stack::Destroy() {
  // Swapping with a temporary gives up the vector's capacity, which clear() would keep.
  std::vector<DSElement>().swap(records_);
  destroyed_ = true;
}

// ---- Queue

void CDS_Queue::Enqueue(ztval value) {
  WriteBarrierValue(this, value);
  // count_ is the index after the tail, not the number of queued values. If records_ reaches
  // beyond it, that slot is overwritten so the new value directly follows the tail.
  if (static_cast<size_t>(count_) < records_.size()) {
    records_[static_cast<size_t>(count_)] = {value, kDSMarkPlain};
  } else {
    records_.push_back({value, kDSMarkPlain});
  }
  ++count_;
}

ztval CDS_Queue::Dequeue() {
  if (count_ == head_) return kUndefinedValue;
  const int32_t old_head = head_;
  const ztval value = records_[static_cast<size_t>(head_)].value;
  ++head_;
  // Erasing only after half the records are consumed keeps the average cost of a dequeue low. With
  // count_ 40, the 21st call sees old_head 20, erases 21 records and leaves count_ 19 and head_ 0.
  if (old_head >= 16 && old_head >= count_ / 2) {
    records_.erase(records_.begin(), records_.begin() + head_);
    count_ -= head_;
    head_ = 0;
  }
  return value;
}

void CDS_Queue::Clear() {
  count_ = head_ = 0;
  records_.clear();
}

void CDS_Queue::Assign(const CDS_Queue* source) {
  if (source == this) return;
  Clear();
  if (!source) return;
  // Consumed records below the head are copied and traced as well, so they need the barrier too.
  for (const DSElement& e : source->records_) WriteBarrierValue(this, e.value);
  count_ = source->count_;
  head_ = source->head_;
  records_ = source->records_;
}

void CDS_Queue::Destroy() {
  count_ = head_ = 0;
  std::vector<DSElement>().swap(records_);
  destroyed_ = true;
}

// ---- List

CDS_List::~CDS_List() {
  // A list that was destroyed explicitly has no records left, so it queues nothing here.
  for (const DSElement& e : records_) QueueOwned(e.mark, e.value);
}

void CDS_List::Add(ztval value, uint16_t mark) {
  WriteBarrierValue(this, value);
  records_.push_back({value, mark});
}

void CDS_List::Insert(int32_t index, ztval value) {
  // An index equal to Size() appends; anything further out is silently ignored, unlike SetAt,
  // which grows the list.
  if (index < 0 || index > Size()) return;
  WriteBarrierValue(this, value);
  records_.insert(records_.begin() + index, {value, kDSMarkPlain});
}

ztval CDS_List::SetAt(int32_t index, ztval value) {
  if (index < 0) ThrowFormattedError("DS_LIST index is negative ({})\n", std::to_string(index));
  if (index >= Size()) {
    // With 3 records and index 5, n is 3: slots 3 to 5 become real zeros, then slot 5 takes the
    // value and the returned old value is 0.
    const size_t n = static_cast<size_t>(index) - records_.size() + 1;
    if (n > 16) records_.reserve(records_.size() + n);
    records_.resize(records_.size() + n, {MakeRealValue(0.0), kDSMarkPlain});
  }
  WriteBarrierValue(this, value);
  // Taken only after the resize, which may move the records.
  DSElement& record = records_[static_cast<size_t>(index)];
  const ztval old = record.value;
  // The slot becomes plain, so the list no longer owns what was there; the old value is handed
  // back, not destroyed.
  record = {value, kDSMarkPlain};
  return old;
}

void CDS_List::Replace(int32_t index, ztval value) {
  if (index < 0 || index >= Size()) return;
  WriteBarrierValue(this, value);
  records_[static_cast<size_t>(index)] = {value, kDSMarkPlain};
}

void CDS_List::Delete(int32_t index) {
  if (index < 0 || index >= Size()) return;
  // A copy, not a reference, because nested destruction can release this list's own storage when
  // the list owns itself.
  const DSElement record = records_[static_cast<size_t>(index)];
  DestroyNestedDS(record.mark, record.value);
  // The nested destruction cannot reach this list's records unless it is this list, which is refused
  // while it is being emptied; it may be destroyed now (a list owning itself), leaving nothing to remove.
  if (index < Size()) records_.erase(records_.begin() + index);
}

// A linear search for the first element equal within the tolerance. An unordered comparison is
// nonzero, so it never matches.
int32_t CDS_List::FindIndex(ztval value) const {
  for (size_t i = 0; i < records_.size(); ++i) {
    if (Compare(records_[i].value, value) == 0) return static_cast<int32_t>(i);
  }
  return -1;
}

ztval CDS_List::FindValue(int32_t index) const {
  return index < 0 || index >= Size() ? kUndefinedValue : records_[static_cast<size_t>(index)].value;
}

// The pointer is good only until the records move or are erased, and writing a value through it
// bypasses the write barrier.
DSElement* CDS_List::ElementAt(int32_t index) {
  return index < 0 || index >= Size() ? nullptr : &records_[static_cast<size_t>(index)];
}

// A merge sort: the comparison is not a strict weak order (reals within the tolerance, unordered kinds),
// which a merge tolerates without leaving the range.
void CDS_List::Sort(bool ascending) {
  const double epsilon = GetStdlibWorld().ds_epsilon;
  const int32_t direction = ascending ? 1 : -1;
  std::stable_sort(records_.begin(), records_.end(), [&](const DSElement& a, const DSElement& b) {
    // Multiplying by the direction reverses the order for a descending sort, while equal elements
    // keep their existing order either way.
    return CompareValues(a.value, b.value, epsilon, 0) * direction < 0;
  });
}

void CDS_List::Shuffle() {
  const int32_t n = Size();
  // The 64-bit count keeps 8 * n from overflowing for huge lists. An empty list takes no steps, so
  // RandomInt is never asked for a range of zero.
  for (int64_t step = 0; step < int64_t{8} * n; ++step) {
    const uint32_t i = RandomInt(n);
    const uint32_t j = RandomInt(n);
    std::swap(records_[i], records_[j]);
  }
}

void CDS_List::Clear() {
  // Must be set before any nested destruction, so a cycle leading back here is refused and
  // records_ stays intact during the loop.
  destroying_ = true;
  for (size_t i = 0; i < records_.size(); ++i) DestroyNestedDS(records_[i].mark, records_[i].value);
  records_.clear();
  destroying_ = false;
}

void CDS_List::Assign(const CDS_List* source) {
  if (source == this) return;
  Clear();
  if (!source) return;
  for (const DSElement& e : source->records_) WriteBarrierValue(this, e.value);
  // Marks are copied too, so both lists own the same nested structures. Whichever is cleared
  // second finds them already destroyed and skips them.
  records_ = source->records_;
}

void CDS_List::Destroy() {
  Clear();
  std::vector<DSElement>().swap(records_);
  destroyed_ = true;
}

// ---- Priority queue

void CDS_Priority::Add(ztval value, ztval priority) {
  WriteBarrierValue(this, value);
  WriteBarrierValue(this, priority);
  // Pairs are not kept sorted; adding is cheap and each minimum or maximum query scans them all.
  // Equal values may appear more than once.
  pairs_.push_back({value, priority});
}

int32_t CDS_Priority::FindValueIndex(ztval value) const {
  for (size_t i = 0; i < pairs_.size(); ++i) {
    if (Compare(pairs_[i].value, value) == 0) return static_cast<int32_t>(i);
  }
  return -1;
}

void CDS_Priority::ChangePriority(ztval value, ztval priority) {
  // Only the first pair with an equal value changes; a missing value is ignored.
  const int32_t i = FindValueIndex(value);
  if (i < 0) return;
  WriteBarrierValue(this, priority);
  pairs_[static_cast<size_t>(i)].priority = priority;
}

ztval CDS_Priority::FindPriority(ztval value) const {
  const int32_t i = FindValueIndex(value);
  return i < 0 ? kUndefinedValue : pairs_[static_cast<size_t>(i)].priority;
}

void CDS_Priority::DeleteValue(ztval value) {
  const int32_t i = FindValueIndex(value);
  if (i >= 0) pairs_.erase(pairs_.begin() + i);
}

// "Unordered" (-2) counts as less, so for the minimum a NaN or undefined priority beats every earlier one.
size_t CDS_Priority::ExtremeIndex(int32_t sign) const {
  // Callers check for an empty queue first, since index 0 would not be valid then.
  size_t m = 0;
  for (size_t i = 1; i < pairs_.size(); ++i) {
    const int32_t c = Compare(pairs_[i].priority, pairs_[m].priority);
    // Strict comparisons keep the earliest of equal priorities: for 3, 1, 1 the minimum is index
    // 1. For the maximum, an unordered priority never displaces another, but one at index 0 is
    // never displaced either.
    if (sign < 0 ? c < 0 : c > 0) m = i;
  }
  return m;
}

ztval CDS_Priority::DeleteExtreme(int32_t sign) {
  // Deleting from an empty queue yields real 0, whereas FindMin and FindMax yield undefined.
  if (pairs_.empty()) return MakeRealValue(0.0);
  const size_t m = ExtremeIndex(sign);
  const ztval value = pairs_[m].value;
  pairs_.erase(pairs_.begin() + static_cast<std::ptrdiff_t>(m));
  return value;
}

ztval CDS_Priority::FindMin() const { return pairs_.empty() ? kUndefinedValue : pairs_[ExtremeIndex(-1)].value; }
ztval CDS_Priority::FindMax() const { return pairs_.empty() ? kUndefinedValue : pairs_[ExtremeIndex(1)].value; }

void CDS_Priority::Assign(const CDS_Priority* source) {
  if (source == this) return;
  pairs_.clear();
  if (!source) return;
  // Trace marks both halves of a pair, so both need the barrier before the copy.
  for (const Pair& p : source->pairs_) {
    WriteBarrierValue(this, p.value);
    WriteBarrierValue(this, p.priority);
  }
  pairs_ = source->pairs_;
}

void CDS_Priority::Destroy() {
  std::vector<Pair>().swap(pairs_);
  destroyed_ = true;
}

}  // namespace zt
