// The core's world: what the core keeps between calls for one runtime, with or without a running VM.
#pragma once

#include <exception>
#include <new>
#include <vector>

#include "core/runtime.h"
#include "core/slab_pool.h"
#include "core/ztval.h"

namespace zt {

class PropertyShape;
class ZTInstance;

struct CoreWorld : World {
  static constexpr WorldSlot kSlot = WorldSlot::Core;
  CoreWorld();
  // Frees the shape tree; the runtime has destroyed its heap and run the last deletion pass by then.
  ~CoreWorld() override;

  // Natives queued for deletion, and the spare list exchanged with it during a pass. Main thread only.
  std::vector<ZTInstance*> pending_deletes;
  std::vector<ZTInstance*> spare_deletes;
  // The root of the shape tree: every tree shape hangs under it and goes with it.
  PropertyShape* const empty_shape;
  // The handlers in place before this runtime's VM installed its allocation-failure handlers, put back
  // when the VM goes.
  bool allocation_handlers_installed = false;
  std::new_handler previous_new_handler = nullptr;
  std::terminate_handler previous_terminate_handler = nullptr;
  // Memory set aside while the handlers are installed and given back when a script's allocation fails, so that
  // the RangeError, the script's handler and the report of an uncaught error have room even when the script
  // holds all the rest; taken again after a collection (RestoreOutOfMemoryReserve).
  void* out_of_memory_reserve = nullptr;
  // The resolver of each resource tag and the shutdown cleanups, as this runtime's subsystems registered
  // them (the resource families register theirs again in every runtime).
  ResourceResolverFn resource_resolvers[kResourceResolverCount] = {};
  std::vector<CleanupCallback> cleanups;
  // Run after every sweep (gc_hooks.h).
  void (*sweep_done_hook)() = nullptr;
  // Script objects with few inline slots (QXObjectBase::kPooledInlineSlots). Objects freed after the
  // world has gone still return to it.
  SlabPool script_object_pool;
};

}  // namespace zt
