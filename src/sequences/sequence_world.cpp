// The sequence world.
#include "sequences/sequence_world.h"

#include "core/gc_heap.h"
#include "sequences/runtime/sequence_instance.h"
#include "sequences/sequences.h"

namespace zt {

// Null entries are skipped; the instances are only unrooted here, not deleted.
SequenceInstanceTable::~SequenceInstanceTable() {
  for (CSequenceInstance* instance : entries) {
    if (instance != nullptr) RemoveGCRoot(instance);
  }
  entries.clear();
}

SequenceWorld& GetSequenceWorld() { return GetWorld<SequenceWorld>(); }

// Any making happens inside the lookup, so the returned reference is dropped.
void MakeSequenceWorld() { GetSequenceWorld(); }

}  // namespace zt
