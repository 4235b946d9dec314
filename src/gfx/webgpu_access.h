// The runtime's own WebGPU handles for subsystems that record GPU work of their own (script compute and
// GPU access): the device and queue, the colour target being drawn, texture ids' sampling views, the
// device's state, and the hook through which their completions reach scripts after the frame's tick.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "gfx/webgpu_api.h"

namespace zt {

struct RenderPassInfo {
  const wgpu::Api* api = nullptr;
  wgpu::Instance instance = nullptr;
  wgpu::Adapter adapter = nullptr;
  wgpu::Device device = nullptr;
  wgpu::Queue queue = nullptr;
  // The view of colour target slot 0, or null when the current target has no record.
  wgpu::TextureView colour_view = nullptr;
  // The instance waits with a timeout (wgpuInstanceWaitAny blocks up to the given time).
  bool timed_wait = false;
};

// The handles; all null while there is no device or rendering is off.
RenderPassInfo GetCurrentRenderPassInfo();

// Runs work (a shader module's or pipeline's creation) on the shader compiler's stack
// (RunOnShaderCompilerStack, gfx/shader_program.h), with the WebGPU errors it raises caught there and
// raised again on this thread, so that they reach this thread's error scopes, or the device's uncaptured
// errors, as if the work had run here.
void CreateOnShaderCompilerStack(const wgpu::Api& api, wgpu::Instance instance, wgpu::Device device,
                                 const std::function<void()>& work);
// A device exists and rendering is on.
bool HasGraphicsDevice();
// The device reported itself lost.
bool IsDeviceLost();
// Errors the device reported outside any error scope (each is also logged).
int32_t UncapturedErrorCount();
// The view shaders sample of a texture id's GPU texture, or null when the id has none.
wgpu::TextureView FindTextureSampleView(int32_t id);
// The GPU texture of a texture id, or null when the id has none.
wgpu::Texture FindTextureGPUTexture(int32_t id);
// Records and submits what the runtime has drawn so far, with the clears still waiting for the current targets'
// next pass, so that work submitted outside the runtime lands over it.
void SubmitRuntimeDrawing();
// Any texture write made outside the runtime's drawing (a queue write, a dispatch): the runtime then takes
// no target's contents for known.
void NoteOutsideTextureWrite();
// Adds a routine run after every end-of-frame device tick, once per frame, outside any WebGPU call.
void AddFrameTickHook(void (*hook)());

// The state a WebGPU callback shares with its waiter. The waiter can give up (a lost device, a wait that ran
// out) before the callback runs, so each side holds a reference and the last one frees it: a late callback
// never writes into a waiter's frame that has gone.
template <class Payload>
struct SharedWait {
  bool done = false;
  Payload payload{};
};
template <class Payload>
using SharedWaitRef = std::shared_ptr<SharedWait<Payload>>;
// The callback's reference as user data, taken back (and released) by the callback.
template <class Payload>
void* CallbackReference(const SharedWaitRef<Payload>& wait) {
  return new SharedWaitRef<Payload>(wait);
}
template <class Payload>
SharedWaitRef<Payload> TakeCallbackReference(void* userdata) {
  std::unique_ptr<SharedWaitRef<Payload>> held(static_cast<SharedWaitRef<Payload>*>(userdata));
  return *held;
}

// The answer of an error scope: the type of the first error caught (kErrorNone when none) and its message.
struct PoppedErrorScope {
  uint32_t type = wgpu::kErrorNone;
  std::string message;
};
// Pops this thread's innermost error scope of the device, with the callback in `mode`; the answer lands in
// the returned wait (done set) when the callback runs, for the caller to wait on the future.
std::pair<wgpu::Future, SharedWaitRef<PoppedErrorScope>> PopErrorScope(const wgpu::Api& api, wgpu::Device device,
                                                                       wgpu::CallbackMode mode);

}  // namespace zt
