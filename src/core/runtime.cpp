// The runtime object and its installation.
#include "core/runtime.h"

#include <cstdlib>

#include "core/core.h"
#include "core/gc_heap.h"
#include "core/vm_state.h"

namespace zt {

Runtime::Runtime() = default;

Runtime::~Runtime() {
  // Teardown runs with this runtime installed, so that a world's destructor and the heap's finalisers
  // reach the state they belong to.
  Runtime* const previous = runtime_detail::current;
  runtime_detail::current = this;
  // A VM that was not shut down (a test, a process ending through exit) is collected whole while the
  // worlds its finalisers may reach still exist, so that nothing it made outlives the runtime.
  if (heap) GCHeap::Destroy(true);
  delete vm_state;
  vm_state = nullptr;
  // Each world is destroyed in place, so that what its destructor calls still reaches it.
  while (made_count_ > 0) {
    std::unique_ptr<World>& world = worlds_[static_cast<size_t>(made_order_[--made_count_])];
    delete world.get();
    world.release();
  }
  runtime_detail::current = previous == this ? nullptr : previous;
}

World& Runtime::Adopt(WorldSlot slot, std::unique_ptr<World> world) {
  ZT_ASSERT(!worlds_[static_cast<size_t>(slot)]);
  made_order_[made_count_++] = slot;
  worlds_[static_cast<size_t>(slot)] = std::move(world);
  return *worlds_[static_cast<size_t>(slot)];
}

void EndRun(int code) {
  if (HasRuntime() && GetRuntime().end_run) return GetRuntime().end_run(code);
  std::exit(code);
}

RuntimeScope::RuntimeScope() : runtime_(std::make_unique<Runtime>()), previous_(runtime_detail::current) {
  runtime_detail::current = runtime_.get();
}

RuntimeScope::~RuntimeScope() {
  runtime_.reset();
  runtime_detail::current = previous_;
}

}  // namespace zt
