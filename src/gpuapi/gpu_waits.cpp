// Waiting on WebGPU futures and closing validation scopes.
#include "gpuapi/gpu_waits.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

#include "core/script_errors.h"

namespace zt {
namespace {

// One timed wait is kept this short so that AwaitFuture gets to check for a lost device between
// waits instead of blocking on a future that may never complete.
constexpr uint64_t kWaitSliceNs = 100'000'000;  // 100 ms
// Sleeps double from 1 µs: 1, 2, 4 and so on up to 65536, and then stay at 100000 because 131072
// is over the cap.
constexpr int64_t kLongestPollSleepUs = 100'000;

// Polls until the future completes or `done`, false when the device is lost first.
bool AwaitFuture(const RenderPassInfo& gpu, wgpu::Future future, const bool* done) {
  int64_t sleep_us = 1;
  // A flag that is already set skips the wait altogether and counts as success.
  while (done == nullptr || !*done) {
    wgpu::FutureWaitInfo info;
    info.future = future;
    const uint32_t status = gpu.api->InstanceWaitAny(gpu.instance, 1, &info, gpu.timed_wait ? kWaitSliceNs : 0);
    // Completion is tested before device loss, so an answer that arrived during this wait still
    // counts. The flag is read again because the callback may have set it inside InstanceWaitAny.
    if ((done != nullptr && *done) || (status == wgpu::kWaitSuccess && info.completed != 0)) return true;
    if (IsDeviceLost()) return false;
    // An instance without timed waits (or one that refused the wait) is polled.
    if (!gpu.timed_wait || (status != wgpu::kWaitSuccess && status != wgpu::kWaitTimedOut)) {
      std::this_thread::sleep_for(std::chrono::microseconds(sleep_us));
      sleep_us = std::min(sleep_us * 2, kLongestPollSleepUs);
    }
  }
  return true;
}

}  // namespace

RenderPassInfo RequireGraphicsDevice() {
  RenderPassInfo gpu = GetCurrentRenderPassInfo();
  if (gpu.device == nullptr) RaiseError("GPU access needs a graphics device!");
  if (IsDeviceLost()) RaiseError("GPU device lost!");
  return gpu;
}

wgpu::Limits DeviceLimits(const RenderPassInfo& gpu) {
  wgpu::Padded<wgpu::Limits> limits;
  if (gpu.api->DeviceGetLimits(gpu.device, &limits.value) != wgpu::kStatusSuccess) {
    // The failed query's output is discarded first, so the fallback starts from known values. The
    // buffer size is 2^28 bytes, or 268435456.
    limits.value = wgpu::Limits{};
    limits.value.maxBindGroups = 4;
    limits.value.maxUniformBufferBindingSize = 65536;
    limits.value.maxBufferSize = uint64_t{1} << 28;
  }
  return limits.value;
}

void WaitForFuture(const RenderPassInfo& gpu, wgpu::Future future, const bool* done) {
  if (!AwaitFuture(gpu, future, done)) RaiseError("GPU device lost!");
}

bool FutureCompleted(const RenderPassInfo& gpu, wgpu::Future future) {
  wgpu::FutureWaitInfo info;
  info.future = future;
  // The timeout of 0 makes this a single poll. Any other status, including a failed wait, reads as
  // not completed.
  return gpu.api->InstanceWaitAny(gpu.instance, 1, &info, 0) == wgpu::kWaitSuccess && info.completed != 0;
}

ComputeErrorScope::ComputeErrorScope(const RenderPassInfo& gpu) : gpu_(gpu) {
  gpu_.api->DevicePushErrorScope(gpu_.device, wgpu::kErrorFilterValidation);
}

ComputeErrorScope::~ComputeErrorScope() {
  if (!open_) return;
  Popped ignored;
  Pop(&ignored);
}

bool ComputeErrorScope::Pop(Popped* popped) {
  // Cleared before waiting, so the destructor cannot pop a second time when the wait fails or
  // Check() raises. On device loss the result is left untouched.
  open_ = false;
  const auto [future, wait] = PopErrorScope(*gpu_.api, gpu_.device, wgpu::kWaitAnyOnly);
  if (!AwaitFuture(gpu_, future, &wait->done)) return false;
  popped->error = wait->payload.type != wgpu::kErrorNone;
  popped->message = wait->payload.message;
  return true;
}

void ComputeErrorScope::Check() {
  if (const std::optional<std::string> refused = Close()) RaiseError(*refused);
}

std::optional<std::string> ComputeErrorScope::Close() {
  Popped popped;
  if (!Pop(&popped)) return "GPU device lost!";
  if (popped.error) return "WebGPU: " + popped.message;
  return std::nullopt;
}

}  // namespace zt
