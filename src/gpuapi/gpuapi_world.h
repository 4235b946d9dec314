// What the GPU access subsystem keeps between calls.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "core/runtime.h"
#include "gfx/webgpu_api.h"
#include "hooks/hook_lists.h"

namespace zt {

class QXObjectBase;

struct GpuApiWorld : World {
  static constexpr WorldSlot kSlot = WorldSlot::GpuApi;

  // Rooted script functions whose GPU work completed, oldest first, each with the call that hands it its
  // answer (none: it is called without arguments). The heap is gone when the world is destroyed, so the
  // destructor leaves their roots alone.
  struct Completion {
    QXObjectBase* function;
    std::function<void(QXObjectBase* function)> call;
  };
  std::deque<Completion> completions;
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
  // The GPU types' prototypes, by GpuType (ExternalTexture has none).
  std::array<QXObjectBase*, 22> gpu_prototypes{};
  // requestAnimationFrame: the callback being run (rooted), and one asked for from inside it, which runs in
  // the next frame after the draw events (rooted), with the frame it was asked in.
  QXObjectBase* animation_frame_running = nullptr;
  QXObjectBase* animation_frame_pending = nullptr;
  uint64_t animation_frame_pending_frame = 0;
  // Steps begun since the GPU family registered, counted by a step-callback node.
  uint64_t frame = 0;
  std::unique_ptr<HookNode> frame_start_node;
};

GpuApiWorld& GetGpuApiWorld();
// The world while the runtime and its heap exist, else null (WebGPU may answer during teardown).
GpuApiWorld* FindLiveGpuApiWorld();

// Queues a rooted function with the call that hands it its answer; the queue unroots it once the call
// returns or throws.
void QueueScriptCompletionCall(QXObjectBase* rooted_function, std::function<void(QXObjectBase*)> call);

}  // namespace zt
