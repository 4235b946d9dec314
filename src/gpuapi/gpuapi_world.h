// What the GPU access subsystem keeps between calls.
#pragma once

#include <cstdint>
#include <deque>

#include "core/runtime.h"
#include "gfx/webgpu_api.h"

namespace zt {

class QXObjectBase;

struct GpuApiWorld : World {
  static constexpr WorldSlot kSlot = WorldSlot::GpuApi;

  // Rooted script functions whose GPU work completed, oldest first. The heap is gone when the world is
  // destroyed, so the destructor leaves their roots alone.
  std::deque<QXObjectBase*> completions;
  // Rooted functions waiting for their future, in the order given.
  struct PendingWork {
    wgpu::Future future;
    QXObjectBase* function;
  };
  std::deque<PendingWork> pending_work;
  // Uniform buffer writes made by dispatches, counted for the tests.
  uint64_t uniform_uploads = 0;
  // The compute classes' prototypes, bound on the global object by registration.
  QXObjectBase* buffer_prototype = nullptr;
  QXObjectBase* uniform_prototype = nullptr;
  QXObjectBase* shader_prototype = nullptr;
};

GpuApiWorld& GetGpuApiWorld();

}  // namespace zt
