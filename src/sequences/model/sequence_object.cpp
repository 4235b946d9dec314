// Change stamps of the sequence model.
#include "sequences/model/sequence_object.h"

#include "core/accessors.h"
#include "core/gc_heap.h"
#include "sequences/sequence_world.h"

namespace zt {

// Dates changes in the sequence model with one counter kept in the sequence world. A change takes
// the next stamp, and HasChangedSince compares stamps after RefreshOncePerStamp has let the object
// gather newer ones, work that is skipped while the counter stands still.
int64_t GetSequenceChangeStamp() { return GetSequenceWorld().change_counter; }

// Returns the value before the increment, so the counter stays above the stamps handed out: an
// object stamped 7 sees a counter of 8 and refreshes when first asked.
int64_t NextSequenceChangeStamp() { return GetSequenceWorld().change_counter++; }

SequenceZTInstance::SequenceZTInstance(QXObjectBase* prototype) : TaggedInherit(&OrdinaryObjectMethods) {
  if (prototype != nullptr) SetPrototype(prototype);
}

CSequenceBaseClass::CSequenceBaseClass(QXObjectBase* prototype) : TaggedInherit(prototype) {
  modifiedStamp = NextSequenceChangeStamp();
  checkedStamp = modifiedStamp;
}

void CSequenceBaseClass::RefreshOncePerStamp() {
  if (checkedStamp < GetSequenceChangeStamp()) {
    RefreshChangeStamp();
    // Recorded after the refresh, so repeated questions cost one comparison until another stamp is
    // drawn.
    checkedStamp = GetSequenceChangeStamp();
  }
}

bool CSequenceBaseClass::HasChangedSince(int64_t stamp) {
  RefreshOncePerStamp();
  return stamp < modifiedStamp;
}

int64_t CSequenceBaseClass::MarkChanged() {
  modifiedStamp = NextSequenceChangeStamp();
  return modifiedStamp;
}

void MarkIfSet(GCHeap& heap, TracedGCBase* object) {
  if (object != nullptr) heap.MarkObject(object);
}

}  // namespace zt
