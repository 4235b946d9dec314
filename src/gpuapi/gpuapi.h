// Script access to the runtime's GPU: the compute classes (ComputeBuffer, ComputeShader, ShaderUniform and
// the ShaderUniformType enum), the WebGPU-shaped API ("GPU" and the GPU types), and the queue through which
// GPU completions reach script functions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gfx/webgpu_api.h"

namespace zt {

struct BuiltinFamily;
class QXObjectBase;

// ---- Registration: the compute classes, and (last of all) the WebGPU-shaped API: "GPU", the enumeration
// objects and the GPU types' prototypes; one family each at its step of the registration order
extern const BuiltinFamily kComputeFamily;
extern const BuiltinFamily kGPUFamily;

// ---- The subsystem's world (the completion queue), made at start; hooks the queue to the frame's tick
void MakeGpuApiWorld();

// ---- Completions. WebGPU callbacks never call scripts: they queue the function, which runs on the main
// thread after the frame's device tick, in the order the completions came. The function must be rooted
// (AddGCRoot) when queued; the queue removes that root once the function has run (or thrown: a throw is
// logged with the script stack and the next completion still runs).
void QueueScriptCompletion(QXObjectBase* rooted_function);
// The same once a future (registered in the WaitAnyOnly mode) has completed: such futures are asked in the
// order given, after each frame's tick, and the functions of those done join the queue.
void QueueScriptCompletionWhenDone(wgpu::Future future, QXObjectBase* rooted_function);
// Moves the functions of completed futures to the queue, then runs the queue; completions queued while it
// runs wait for the next call.
void RunGpuCompletions();
size_t PendingGpuCompletions();

}  // namespace zt
