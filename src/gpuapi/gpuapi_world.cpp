// The completion queue: script functions whose GPU work finished, run after the frame's device tick.
#include "gpuapi/gpuapi_world.h"

#include <string>
#include <utility>

#include "core/function.h"
#include "core/gc_heap.h"
#include "core/log.h"
#include "core/script_errors.h"
#include "core/vm_state.h"
#include "gfx/webgpu_access.h"
#include "gpuapi/gpu_boxes.h"
#include "gpuapi/gpu_waits.h"
#include "gpuapi/gpuapi.h"
#include "script/registry.h"

namespace zt {

GpuApiWorld& GetGpuApiWorld() { return GetWorld<GpuApiWorld>(); }

void MakeGpuApiWorld() {
  GetGpuApiWorld();
  RegisterGpuTypeTags();
  AddFrameTickHook(RunGpuCompletions);
}

GpuApiWorld* FindLiveGpuApiWorld() {
  if (!HasRuntime() || GetRuntime().heap == nullptr) return nullptr;
  return GetRuntime().Find<GpuApiWorld>();
}

void QueueScriptCompletion(QXObjectBase* rooted_function) {
  GetGpuApiWorld().completions.push_back({rooted_function, {}});
}

void QueueScriptCompletionCall(QXObjectBase* rooted_function, std::function<void(QXObjectBase*)> call) {
  GetGpuApiWorld().completions.push_back({rooted_function, std::move(call)});
}

void QueueScriptCompletionWhenDone(wgpu::Future future, QXObjectBase* rooted_function) {
  GetGpuApiWorld().pending_work.push_back({future, rooted_function});
}

size_t PendingGpuCompletions() {
  const GpuApiWorld& world = GetGpuApiWorld();
  return world.completions.size() + world.pending_work.size();
}

namespace {

// Removes the function's root however its call ends.
struct RootRelease {
  QXObjectBase* function;
  ~RootRelease() {
    if (function != nullptr) RemoveGCRoot(function);
  }
};

}  // namespace

void RunGpuCompletions() {
  GpuApiWorld& world = GetGpuApiWorld();
  if (const RenderPassInfo gpu = GetCurrentRenderPassInfo(); gpu.device != nullptr) {
    // Done futures join the queue in the order they were given.
    for (auto it = world.pending_work.begin(); it != world.pending_work.end();) {
      if (!FutureCompleted(gpu, it->future)) {
        ++it;
        continue;
      }
      world.completions.push_back({it->function, {}});
      it = world.pending_work.erase(it);
    }
  }
  // Completions queued by the functions themselves wait for the next frame.
  std::deque<GpuApiWorld::Completion> ready = std::exchange(world.completions, {});
  while (!ready.empty()) {
    const GpuApiWorld::Completion completion = std::move(ready.front());
    ready.pop_front();
    const RootRelease release{completion.function};
    try {
      if (completion.call) {
        completion.call(completion.function);
      } else {
        JS_CallObject(GetGlobalObject(), completion.function, 0, nullptr);
      }
    } catch (const ZTScriptException&) {
      // No script frame is left to take the throw: it is reported, and the other completions still run.
      std::string text = GetThrownValueText();
      if (!text.ends_with('\n')) text += '\n';
      log::GetDefaultLogger()->Log(log::Level::Error, "GPU completion callback threw: {}{}", text,
                                   GetVMErrorState().last_stack_text);
    }
  }
}

}  // namespace zt
