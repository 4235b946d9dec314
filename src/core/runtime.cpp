// The runtime object and its installation.
#include "core/runtime.h"

#include <cstdlib>

#include "core/core.h"
#include "core/core_world.h"
#include "core/gc_heap.h"
#include "core/property_shape.h"
#include "core/script_object.h"
#include "core/vm_state.h"
#include "core/zt_instance.h"

namespace zt {

CoreWorld::CoreWorld()
    : empty_shape(PropertyShape::MakeTreeRoot()),
      script_object_pool(sizeof(QXObjectBase) + sizeof(ztval) * QXObjectBase::kPooledInlineSlots, 64,
                         QXObjectBase::kPoolPhase) {}

CoreWorld::~CoreWorld() {
  std::free(out_of_memory_reserve);  // a runtime that ends without removing the allocation handlers
  PropertyShape::DestroyTree(empty_shape);
}

CoreWorld& GetCoreWorld() { return GetWorld<CoreWorld>(); }
void MakeCoreWorld() { GetCoreWorld(); }

Runtime::Runtime() = default;

Runtime::~Runtime() {
  // Teardown runs with this runtime installed, so that a world's destructor and the heap's finalisers
  // reach the state they belong to.
  Runtime* const previous = runtime_detail::current;
  runtime_detail::current = this;
  // A VM that was not shut down (a test, a process ending through exit) is collected whole while the
  // worlds its finalisers may reach still exist, so that nothing it made outlives the runtime.
  if (heap) GCHeap::Destroy(true);
  // Natives the collection released, and any left queued, are freed before the state they may reach goes.
  if (Find<CoreWorld>()) ProcessDeferredInstanceDeletes();
  delete vm_state;
  vm_state = nullptr;
  // Each world is destroyed in place, so that what its destructor calls still reaches it.
  while (made_count_ > 0) {
    World*& slot = worlds_[static_cast<size_t>(made_order_[--made_count_])];
    delete slot;
    slot = nullptr;
  }
  runtime_detail::current = previous == this ? nullptr : previous;
}

World& Runtime::Adopt(WorldSlot slot, World* world) {
  ZT_ASSERT(!worlds_[static_cast<size_t>(slot)]);
  made_order_[made_count_++] = slot;
  worlds_[static_cast<size_t>(slot)] = world;
  return *world;
}

void EndRun(int code) {
  if (HasRuntime() && GetRuntime().end_run) return GetRuntime().end_run(code);
  std::exit(code);
}

RuntimeScope::RuntimeScope() : runtime_(new Runtime), previous_(runtime_detail::current) {
  runtime_detail::current = runtime_;
}

RuntimeScope::~RuntimeScope() {
  delete runtime_;
  runtime_detail::current = previous_;
}

}  // namespace zt
