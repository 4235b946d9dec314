// The base of every script-visible object of the sequence model: a script object with two change stamps,
// compared with the runtime's sequence change counter so that evaluation caches know when to rebuild.
#pragma once

#include <cstdint>

#include "core/script_object.h"
#include "core/type_tags.h"

namespace zt {

class GCHeap;

// The counter's value, the stamp the next change will take.
int64_t GetSequenceChangeStamp();
// Takes a stamp: answers the counter, then advances it.
int64_t NextSequenceChangeStamp();

// A script object of the model; adds nothing but its own tag under the object tag.
class SequenceZTInstance : public TaggedInherit<SequenceZTInstance, QXObjectBase> {
 public:
  static constexpr const char* kTypeName = "Object";
  // The prototype may be null (before the prototypes are registered).
  explicit SequenceZTInstance(QXObjectBase* prototype);
};

class CSequenceBaseClass : public TaggedInherit<CSequenceBaseClass, SequenceZTInstance> {
 public:
  static constexpr const char* kTypeName = "SequenceInstanceBase";
  // Both stamps take one new counter value.
  explicit CSequenceBaseClass(QXObjectBase* prototype);

  // Raises modifiedStamp to the newest stamp of what this object depends on.
  virtual void RefreshChangeStamp() {}
  // Refreshes at most once per counter value, then compares.
  bool HasChangedSince(int64_t stamp);
  // Takes a new stamp for this object and answers it.
  int64_t MarkChanged();
  // Refreshes the object unless it was checked at the counter's present value.
  void RefreshOncePerStamp();

  // Stamps are 64-bit: a 32-bit counter would wrap after 2^31 objects and changes.
  int64_t modifiedStamp;
  int64_t checkedStamp;
};

// Stores a reference into a model object through the write barrier.
inline void StoreReference(QXObjectBase* owner, TracedGCBase* target) {
  if (target != nullptr) GCWriteBarrier(owner, target);
}

// Marks a reference member that may be null.
void MarkIfSet(GCHeap& heap, TracedGCBase* object);

}  // namespace zt
