// ComputeBuffer: a storage buffer on the runtime's device and its transfers to and from script data. Every
// transfer is synchronous: it is copied, submitted and waited for before the method returns.
#include <cinttypes>
#include <cstring>
#include <memory>

#include "core/script_errors.h"
#include "gpuapi/compute_classes.h"
#include "gpuapi/gpu_waits.h"
#include "gpuapi/gpuapi_world.h"

namespace zt {
namespace {

// When `mapped` is true, `size` has to be a multiple of 4, a WebGPU rule for buffers mapped at
// creation. The caller owns the returned handle and must release it.
wgpu::Buffer CreateBuffer(const RenderPassInfo& gpu, const char* label, wgpu::Flags usage, uint64_t size,
                          bool mapped) {
  wgpu::BufferDescriptor descriptor;
  descriptor.label = {label, wgpu::kStrlen};
  descriptor.usage = usage;
  descriptor.size = size;
  descriptor.mappedAtCreation = mapped ? 1 : 0;
  return gpu.api->DeviceCreateBuffer(gpu.device, &descriptor);
}

// The encoder and command buffer of one copy, released however the copy ends.
struct CopyCommands {
  // SubmitCopy fills `api` by aggregate initialisation, so it stays the first field. Both handles
  // start null, which lets the destructor release only what was made.
  const wgpu::Api* api;
  wgpu::CommandEncoder encoder = nullptr;
  wgpu::CommandBuffer commands = nullptr;
  ~CopyCommands() {
    if (commands != nullptr) api->CommandBufferRelease(commands);
    if (encoder != nullptr) api->CommandEncoderRelease(encoder);
  }
};

// Submits one copy and returns without waiting; callers wait by mapping the staging buffer
// afterwards. Offsets and size must be multiples of 4: WriteBytes checks this, ReadBytes gets
// there by rounding.
void SubmitCopy(const RenderPassInfo& gpu, const char* encoder_label, const char* command_label, wgpu::Buffer from,
                uint64_t from_offset, wgpu::Buffer to, uint64_t to_offset, uint64_t size) {
  CopyCommands copy{gpu.api};
  wgpu::CommandEncoderDescriptor encoder_descriptor;
  encoder_descriptor.label = {encoder_label, wgpu::kStrlen};
  copy.encoder = gpu.api->DeviceCreateCommandEncoder(gpu.device, &encoder_descriptor);
  gpu.api->CommandEncoderCopyBufferToBuffer(copy.encoder, from, from_offset, to, to_offset, size);
  wgpu::CommandBufferDescriptor command_descriptor;
  command_descriptor.label = {command_label, wgpu::kStrlen};
  copy.commands = gpu.api->CommandEncoderFinish(copy.encoder, &command_descriptor);
  gpu.api->QueueSubmit(gpu.queue, 1, &copy.commands);
}

// Starts as a failure with no message, so a wait that ends without the callback having run reads
// as a failed mapping.
struct MapAnswer {
  bool success = false;
  std::string message;
};

// Maps [0, size) of a staging buffer and waits for the answer.
MapAnswer MapAndWait(const RenderPassInfo& gpu, wgpu::Buffer buffer, wgpu::Flags mode, uint64_t size) {
  // The answer is shared with the callback rather than kept in this stack frame, so a callback
  // that runs late still has valid memory to write to.
  const auto wait = std::make_shared<SharedWait<MapAnswer>>();
  wgpu::CallbackInfo<wgpu::BufferMapCallback> callback;
  // In this mode the callback runs only from inside a wait on the future, so no answer arrives
  // before WaitForFuture.
  callback.mode = wgpu::kWaitAnyOnly;
  callback.callback = [](uint32_t status, wgpu::StringView message, void* userdata, void*) {
    const SharedWaitRef<MapAnswer> shared = TakeCallbackReference<MapAnswer>(userdata);
    shared->done = true;
    shared->payload.success = status == wgpu::kMapSuccess;
    shared->payload.message = wgpu::ToString(message);
  };
  callback.userdata1 = CallbackReference(wait);
  const wgpu::Future future = gpu.api->BufferMapAsync(buffer, mode, 0, static_cast<size_t>(size), callback);
  WaitForFuture(gpu, future, &wait->done);
  return wait->payload;
}

// A refused mapping: WebGPU's own validation message when it gave one, else the map's answer.
[[noreturn]] void RaiseMapFailure(ComputeErrorScope& scope, const std::string& message) {
  scope.Check();
  RaiseErrorFormat("ComputeBuffer could not be mapped: %s", message.c_str());
}

// Whether [offset, offset + size) lies inside a buffer of `total` bytes (offset and size not negative).
bool RangeFits(int64_t offset, int64_t size, uint64_t total) {
  // Subtracting from `total` avoids overflow in offset + size, and the first test keeps the
  // subtraction from wrapping. With total 16, size 8 and offset 12, 12 <= 8 is false and the range
  // is refused.
  return static_cast<uint64_t>(size) <= total && static_cast<uint64_t>(offset) <= total - static_cast<uint64_t>(size);
}

}  // namespace

// Expects a size already checked as non-negative and a multiple of 4, as NewComputeBuffer does.
// Creation errors are not looked at here; they surface through the caller's error scope.
ComputeBuffer::ComputeBuffer(const RenderPassInfo& gpu, int64_t size, bool readable, bool mutable_)
    : api_(gpu.api) {
  const uint64_t bytes = static_cast<uint64_t>(size);
  // WebGPU does not let a storage buffer also be mappable by usage, so transfers after the initial
  // mapping go through staging buffers. Indirect usage lets the buffer supply dispatch counts.
  wgpu::Flags usage = wgpu::buffer_usage::kStorage | wgpu::buffer_usage::kIndirect;
  if (readable) usage |= wgpu::buffer_usage::kCopySrc;
  if (mutable_) usage |= wgpu::buffer_usage::kCopyDst;
  storageBuffer = CreateBuffer(gpu, "ComputeBuffer", usage, bytes, true);
  if (mutable_) {
    // Created mapped because WriteBytes expects to find this buffer mapped on entry, and maps it
    // again after each write.
    writeStagingBuffer = CreateBuffer(gpu, "WriteBuffer", wgpu::buffer_usage::kMapWrite | wgpu::buffer_usage::kCopySrc,
                                      bytes, true);
  }
  isMutable = mutable_;
  if (readable) {
    // Left unmapped, since a copy into a mapped buffer is invalid; ReadBytes maps it only after
    // submitting its copy.
    readStagingBuffer = CreateBuffer(gpu, "ReadBuffer", wgpu::buffer_usage::kMapRead | wgpu::buffer_usage::kCopyDst,
                                     bytes, false);
  }
  isReadable = readable;
}

ComputeBuffer::~ComputeBuffer() {
  for (wgpu::Buffer buffer : {writeStagingBuffer, readStagingBuffer, storageBuffer}) {
    if (buffer != nullptr) api_->BufferRelease(buffer);
  }
}

QXObjectBase* ComputeBuffer::CreateScriptObject() {
  QXObjectBase* object = ZTInstance::CreateScriptObject();
  if (QXObjectBase* prototype = GetGpuApiWorld().buffer_prototype) object->SetPrototype(prototype);
  return object;
}

int64_t ComputeBuffer::Size() const { return static_cast<int64_t>(api_->BufferGetSize(storageBuffer)); }

// True only until the first unmap: the storage buffer has no map usage, so it can never be mapped
// again.
bool ComputeBuffer::InInitialMapping() const {
  return api_->BufferGetMapState(storageBuffer) == wgpu::kMapStateMapped;
}

void ComputeBuffer::Unmap() {
  // The GPU cannot use a mapped buffer, so this has to run before the buffer takes part in
  // submitted work.
  if (InInitialMapping()) api_->BufferUnmap(storageBuffer);
}

void ComputeBuffer::WriteBytes(const void* data, int64_t size, int64_t offset) {
  // An empty write returns before the offset is checked and leaves the initial mapping in place.
  if (size == 0) return;
  if (offset < 0) RaiseErrorFormat("Buffer offset cannot be a negative number but %" PRId64 " was given!", offset);
  const uint64_t total = api_->BufferGetSize(storageBuffer);
  if (!RangeFits(offset, size, total)) {
    RaiseErrorFormat("Buffer offset %" PRId64 " and size %" PRId64 " exceeds buffer's size %" PRId64 "!", offset, size,
                     static_cast<int64_t>(total));
  }
  if (InInitialMapping()) {
    // The whole mapping from byte 0: mapped ranges must start on 8-byte steps.
    auto* range = static_cast<uint8_t*>(api_->BufferGetMappedRange(storageBuffer, 0, wgpu::kWholeMapSize));
    if (range == nullptr) RaiseError("ComputeBuffer could not be mapped: no mapped range");
    std::memcpy(range + offset, data, static_cast<size_t>(size));
    // This ends the one write that works without `isMutable` and without the 4-byte rule; later
    // writes take the staging path below.
    api_->BufferUnmap(storageBuffer);
    return;
  }
  if (!isMutable) RaiseError("ComputeBuffer is not mutable!");
  // Buffer copies move whole 4-byte words.
  if (offset % 4 != 0 || size % 4 != 0) {
    RaiseErrorFormat("ComputeBuffer offset %" PRId64 " and size %" PRId64 " must be multiples of 4!", offset, size);
  }
  const RenderPassInfo gpu = RequireGraphicsDevice();
  ComputeErrorScope scope(gpu);
  // Still mapped from creation or from the end of the previous write, so no wait is needed before
  // filling it.
  void* staging = api_->BufferGetMappedRange(writeStagingBuffer, 0, wgpu::kWholeMapSize);
  if (staging == nullptr) RaiseMapFailure(scope, "no mapped range");
  // The data goes to the start of the staging buffer whatever `offset` is; the offset applies only
  // to the copy's destination.
  std::memcpy(staging, data, static_cast<size_t>(size));
  api_->BufferUnmap(writeStagingBuffer);
  SubmitCopy(gpu, "ComputeBufferWriteEncoder", "ComputeBufferWriteCommand", writeStagingBuffer, 0, storageBuffer,
             static_cast<uint64_t>(offset), static_cast<uint64_t>(size));
  // Mapped again for the next write; the wait also means the copy has run.
  const MapAnswer answer = MapAndWait(gpu, writeStagingBuffer, wgpu::map_mode::kWrite, total);
  if (!answer.success) RaiseMapFailure(scope, answer.message);
  // A successful map does not prove that the copy was valid, so the scope is checked on this path
  // too.
  scope.Check();
}

std::vector<uint8_t> ComputeBuffer::ReadBytes(std::optional<int64_t> size_arg, std::optional<int64_t> offset_arg) {
  if (!isReadable) RaiseError("ComputeBuffer is not readable!");
  const int64_t offset = offset_arg.value_or(0);
  if (offset < 0) RaiseErrorFormat("Buffer offset cannot be a negative number but %" PRId64 " was given!", offset);
  const uint64_t total = api_->BufferGetSize(storageBuffer);
  // The default is the whole buffer, not what remains after `offset`, so a nonzero offset needs an
  // explicit size to pass the range check.
  const int64_t size = size_arg.value_or(static_cast<int64_t>(total));
  if (size < 0) RaiseErrorFormat("Size cannot be a negative number but %" PRId64 " was given!", size);
  if (!RangeFits(offset, size, total)) {
    RaiseErrorFormat("Buffer offset %" PRId64 " and size %" PRId64 " exceeds buffer's size %" PRId64 "!", offset, size,
                     static_cast<int64_t>(total));
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(size), 0);
  // While the initial mapping lasts nothing has been written, and WebGPU buffers start as zeros,
  // so the zero-filled vector is already the answer.
  if (size == 0 || InInitialMapping()) return bytes;
  // Copies move whole 4-byte words: the enclosing aligned range is copied, and the asked bytes cut from it.
  const uint64_t first = static_cast<uint64_t>(offset) & ~uint64_t{3};
  // Offset 5 and size 6 give first 4, end (11 + 3) & ~3 = 12 and span 8; the asked bytes then
  // start at index 1 of the mapping. The sum cannot overflow after RangeFits.
  const uint64_t end = (static_cast<uint64_t>(offset + size) + 3) & ~uint64_t{3};
  const uint64_t span = end - first;
  const RenderPassInfo gpu = RequireGraphicsDevice();
  ComputeErrorScope scope(gpu);
  SubmitCopy(gpu, "ComputeBufferReadEncoder", "ComputeBufferReadCommand", storageBuffer, first, readStagingBuffer, 0,
             span);
  const MapAnswer answer = MapAndWait(gpu, readStagingBuffer, wgpu::map_mode::kRead, span);
  if (!answer.success) RaiseMapFailure(scope, answer.message);
  const auto* mapped = static_cast<const uint8_t*>(api_->BufferGetConstMappedRange(readStagingBuffer, 0, span));
  if (mapped != nullptr) std::memcpy(bytes.data(), mapped + (static_cast<uint64_t>(offset) - first), bytes.size());
  // Unmapped before the null check can raise, so the staging buffer is free for the copy of the
  // next read.
  api_->BufferUnmap(readStagingBuffer);
  if (mapped == nullptr) RaiseMapFailure(scope, "no mapped range");
  scope.Check();
  return bytes;
}

void ComputeBuffer::Destroy() {
  // Frees the GPU memory but keeps the handles, which the destructor still releases. The two flags
  // tell which staging buffers exist.
  api_->BufferDestroy(storageBuffer);
  if (isReadable) api_->BufferDestroy(readStagingBuffer);
  if (isMutable) api_->BufferDestroy(writeStagingBuffer);
}

}  // namespace zt
