// Reference-counted natives and their deferred deletion.
#include "core/zt_instance.h"

#include <algorithm>
#include <vector>

#include "core/accessors.h"
#include "core/core.h"
#include "core/core_world.h"
#include "core/gc_heap.h"
#include "core/log.h"
#include "core/vm_state.h"

namespace zt {

ZTInstance::ZTInstance() : count_word_(kQueuedBit) { GetCoreWorld().pending_deletes.push_back(this); }

void ZTInstance::Queue() {
  if (count_word_ & kQueuedBit) return;
  count_word_ |= kQueuedBit;
  GetCoreWorld().pending_deletes.push_back(this);
}

void ZTInstance::AddRef() {
  const bool was_zero = ref_count() == 0;
  ++count_word_;
  if (was_zero && script_object_) AddGCRoot(script_object_);
}

void ZTInstance::Release() {
  // A release without a reference would borrow from the queued bit and corrupt the count: report the
  // owner's mistake and leave the native as it is.
  if (ref_count() == 0) {
    log::GetDefaultLogger()->Log(log::Level::Error, "ZTInstance {} released more often than it was referenced\n",
                                 class_name_);
    return;
  }
  --count_word_;
  if (ref_count() > 0) return;
  if (script_object_) {
    RemoveGCRoot(script_object_);
    return;
  }
  Queue();
}

QXObjectBase* ZTInstance::CreateScriptObject() {
  QXObjectBase* object = NewQXObjectBase(&OrdinaryObjectMethods);
  object->SetPrototype(GetVMRealm().struct_prototype);
  return object;
}

QXObjectBase* ZTInstance::GetScriptObject() {
  if (!script_object_) {
    script_object_ = CreateScriptObject();
    if (ref_count() > 0) AddGCRoot(script_object_);
    script_object_->SetNativePointer(type_tag_field());
    script_object_->SetFinalizer(OnScriptObjectFinalised);
  }
  return script_object_;
}

void ZTInstance::OnScriptObjectFinalised(QXObjectBase* object) {
  ZTInstance* native = TaggedCast<ZTInstance>(object);
  if (!native) return;
  if (native->ref_count() != 0) {
    RemoveGCRoot(native->script_object_);
  } else {
    native->Queue();
  }
  object->ClearNativeLink();
  object->ClearFinalizer();
  native->script_object_ = nullptr;
}

void ReleaseRefCountedPtr(ZTInstance** slot) {
  if (*slot) (*slot)->Release();
  *slot = nullptr;
}

namespace {

// What a deletion list keeps after a pass: enough that ordinary frames queue their natives without
// allocating.
constexpr size_t kKeptDeleteCapacity = 1024;

// Every native is queued at birth, so a burst (a room start's instances) grows the lists far beyond what
// later frames queue: the pass gives that back.
void GiveBackBurstCapacity(std::vector<ZTInstance*>& list) {
  if (list.capacity() <= kKeptDeleteCapacity) return;
  std::vector<ZTInstance*> smaller;
  smaller.reserve(std::max(list.size(), kKeptDeleteCapacity));
  smaller.assign(list.begin(), list.end());
  list.swap(smaller);
}

}  // namespace

void ProcessDeferredInstanceDeletes() {
  CoreWorld& world = GetCoreWorld();
  while (!world.pending_deletes.empty()) {
    world.pending_deletes.swap(world.spare_deletes);
    world.pending_deletes.clear();
    // Natives queued by destructors during this walk land on the fresh pending list.
    for (ZTInstance* native : world.spare_deletes) {
      native->count_word_ &= ~ZTInstance::kQueuedBit;
      if (native->ref_count() == 0 && !native->script_object_) native->Free();
    }
    world.spare_deletes.clear();
  }
  GiveBackBurstCapacity(world.pending_deletes);
  GiveBackBurstCapacity(world.spare_deletes);
}

size_t PendingInstanceDeleteCount() { return GetCoreWorld().pending_deletes.size(); }

void ExpectNewInstances(size_t count) {
  std::vector<ZTInstance*>& pending = GetCoreWorld().pending_deletes;
  pending.reserve(pending.size() + count);
}

}  // namespace zt
