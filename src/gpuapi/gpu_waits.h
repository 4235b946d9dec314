// Blocking on WebGPU: the wait for one future, the validation scope every compute operation runs in, and
// the check that a device exists.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "gfx/webgpu_access.h"

namespace zt {

// The handles of the runtime's device, else Error "GPU access needs a graphics device!".
RenderPassInfo RequireGraphicsDevice();

// The device's limits (WebGPU's defaults where the device does not answer).
wgpu::Limits DeviceLimits(const RenderPassInfo& gpu);

// Blocks until the future completes, or until `done` (when given) is set by its callback, registered in the
// WaitAnyOnly mode so that it runs inside the wait, on this thread: timed waits of 100 ms, or polls with
// doubling sleeps on an instance without them. Error "GPU device lost!" when the device is lost first.
void WaitForFuture(const RenderPassInfo& gpu, wgpu::Future future, const bool* done);
// Whether the future has completed, without waiting.
bool FutureCompleted(const RenderPassInfo& gpu, wgpu::Future future);

// A validation error scope around one compute operation. Check() closes it and raises Error "WebGPU: " +
// the message of the first error WebGPU reported inside it; a scope left by a raised error closes quietly.
class ComputeErrorScope {
 public:
  explicit ComputeErrorScope(const RenderPassInfo& gpu);
  ~ComputeErrorScope();
  ComputeErrorScope(const ComputeErrorScope&) = delete;
  ComputeErrorScope& operator=(const ComputeErrorScope&) = delete;
  void Check();
  // Closes the scope, answering the text Check() would raise, or nothing. For a scope on another thread
  // (scopes belong to the thread that pushed them), whose caller raises the text on the script's thread.
  std::optional<std::string> Close();

 private:
  struct Popped {
    bool error = false;
    std::string message;
  };
  // False when the device was lost before WebGPU answered.
  bool Pop(Popped* popped);

  RenderPassInfo gpu_;
  bool open_ = true;
};

}  // namespace zt
