// Reference-counted natives and their deferred deletion.
#include "core/zt_instance.h"

#include <vector>

#include "core/accessors.h"
#include "core/core.h"
#include "core/gc_heap.h"
#include "core/log.h"
#include "core/vm_state.h"

namespace zt {
namespace {

// The pending list and the spare one it is exchanged with during a pass. Main thread only.
struct DeferredDeletes {
  std::vector<ZTInstance*> pending;
  std::vector<ZTInstance*> spare;
};

// Never destroyed: a runtime torn down while the process exits still releases instances into it.
DeferredDeletes& Deletes() {
  static DeferredDeletes* const lists = new DeferredDeletes;
  return *lists;
}

}  // namespace

ZTInstance::ZTInstance() : count_word_(kQueuedBit) { Deletes().pending.push_back(this); }

void ZTInstance::Queue() {
  if (count_word_ & kQueuedBit) return;
  count_word_ |= kQueuedBit;
  Deletes().pending.push_back(this);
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

void ProcessDeferredInstanceDeletes() {
  DeferredDeletes& lists = Deletes();
  while (!lists.pending.empty()) {
    lists.pending.swap(lists.spare);
    lists.pending.clear();
    // Natives queued by destructors during this walk land on the fresh pending list.
    for (ZTInstance* native : lists.spare) {
      native->count_word_ &= ~ZTInstance::kQueuedBit;
      if (native->ref_count() == 0 && !native->script_object_) native->Free();
    }
    lists.spare.clear();
  }
}

size_t PendingInstanceDeleteCount() { return Deletes().pending.size(); }

}  // namespace zt
