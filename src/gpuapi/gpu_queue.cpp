// The queue (submit after the runtime's own drawing, writes from script arrays or byte buffers, work-done
// callbacks) and the query set's members.
#include <algorithm>
#include <cinttypes>
#include <type_traits>
#include <vector>

#include "core/arrays.h"
#include "core/conversions.h"
#include "core/function.h"
#include "core/script_errors.h"
#include "files/buffer.h"
#include "gfx/webgpu_access.h"
#include "gpuapi/gpu_boxes.h"
#include "gpuapi/gpu_descriptors.h"
#include "gpuapi/gpu_members.h"

namespace zt::queue_rows {
namespace {

// Staging grows as elements are read, up to the validated count.
constexpr uint64_t kStagingReserveCap = uint64_t{1} << 20;

IBuffer* RequireDataBuffer(ztval data) {
  IBuffer* buffer = GetBuffer(RequireInt32(data));
  if (buffer == nullptr) RaiseError("Invalid argument 'data'! Expected an array or an existing buffer.");
  return buffer;
}

// dataOffset and the count must lie inside the source's `available` units.
void RequireInside(int64_t offset, int64_t count, int64_t available) {
  if (offset < 0 || count < 0 || offset > available || count > available - offset) {
    RaiseErrorFormat("writeBuffer offset %" PRId64 " and size %" PRId64 " exceed the data's %" PRId64 "!", offset,
                     count, available);
  }
}

// Elements converted one by one, in order. The script language's arrays hold plain values, read from their
// storage inline; other arrays (whose elements may be accessors) and absent elements go through the array's
// own element read (a script-language array raises "index out of range" past its end).
template <class T, T (*Convert)(ztval)>
void StageElements(QXArray* array, uint64_t first, uint64_t count, std::vector<T>& staging) {
  staging.reserve(static_cast<size_t>(std::min(count, kStagingReserveCap)));
  const bool plain = array->storage.dense_only;
  for (uint64_t i = 0; i < count; ++i) {
    ztval element = plain ? array->storage.GetElement(first + i) : kUnsetValue;
    if (element == kUnsetValue) element = array->GetElement(first + i);
    if constexpr (std::is_same_v<T, float>) {
      if (IsInlineDouble(element)) {
        staging.push_back(static_cast<float>(AsInlineDouble(element)));
        continue;
      }
    }
    staging.push_back(Convert(element));
  }
}

}  // namespace

void submit(Self self, QXArray* command_buffers) {
  QueueBox* queue = BoxOf<QueueBox>(self);
  // Every element is checked before the runtime's drawing is flushed; the list takes no references.
  std::vector<wgpu::CommandBuffer> handles;
  const uint64_t length = command_buffers->length();
  handles.reserve(static_cast<size_t>(std::min<uint64_t>(length, 4096)));
  for (uint64_t i = 0; i < length; ++i) {
    handles.push_back(BoxArgument<CommandBufferBox>(command_buffers->GetElement(i))->handle);
  }
  SubmitRuntimeDrawing();
  queue->api()->QueueSubmit(queue->handle, handles.size(), handles.data());
}

void writeBuffer(Self self, QXObjectBase* buffer, int64_t buffer_offset, ztval data, std::optional<int64_t> data_offset,
                 std::optional<int64_t> size) {
  QueueBox* queue = BoxOf<QueueBox>(self);
  BufferBox* target = TaggedCast<BufferBox>(buffer);
  if (target == nullptr) RaiseNotA(GpuType::Buffer);
  const int64_t offset = data_offset.value_or(0);
  const wgpu::Api* api = queue->api();
  if (IsArrayValue(data)) {
    QXArray* array = ValueAsArray(data);
    const int64_t length = static_cast<int64_t>(std::min<uint64_t>(array->length(), INT64_MAX));
    const int64_t count = size ? *size : length - offset;
    RequireInside(offset, count, length);
    std::vector<float> staging;
    StageElements<float, ValueToFloat>(array, static_cast<uint64_t>(offset), static_cast<uint64_t>(count), staging);
    api->QueueWriteBuffer(queue->handle, target->handle, static_cast<uint64_t>(buffer_offset), staging.data(),
                          staging.size() * sizeof(float));
    return;
  }
  IBuffer* bytes = RequireDataBuffer(data);
  const int64_t available = bytes->size;
  const int64_t count = size ? *size : available - offset;
  RequireInside(offset, count, available);
  api->QueueWriteBuffer(queue->handle, target->handle, static_cast<uint64_t>(buffer_offset), bytes->data + offset,
                        static_cast<size_t>(count));
}

void writeTexture(Self self, ztval destination, ztval data, ztval data_layout, ztval size) {
  QueueBox* queue = BoxOf<QueueBox>(self);
  TexelCopyTexture target;
  ReadTexelCopyTextureInfo(destination, target);
  wgpu::TexelCopyBufferLayout layout;
  {
    const DescriptorObject d(data_layout);
    if (const auto offset = d.Optional("offset")) layout.offset = static_cast<uint64_t>(ValueToInt64(*offset));
    if (const auto row = d.Optional("bytesPerRow")) layout.bytesPerRow = ValueToUint32(*row);
    if (const auto rows = d.Optional("rowsPerImage")) layout.rowsPerImage = ValueToUint32(*rows);
  }
  const wgpu::Extent3D extent = ReadExtent3D(size);
  const wgpu::Api* api = queue->api();
  NoteOutsideTextureWrite();
  // Array elements are whole 32-bit words (one packed RGBA8 texel each).
  if (IsArrayValue(data)) {
    QXArray* array = ValueAsArray(data);
    std::vector<uint32_t> staging;
    StageElements<uint32_t, ValueToUint32>(array, 0, array->length(), staging);
    api->QueueWriteTexture(queue->handle, &target.info, staging.data(), staging.size() * sizeof(uint32_t), &layout,
                           &extent);
    return;
  }
  IBuffer* bytes = RequireDataBuffer(data);
  api->QueueWriteTexture(queue->handle, &target.info, bytes->data, bytes->size, &layout, &extent);
}

void onSubmittedWorkDone(Self self, std::optional<CScriptRef*> callback) {
  if (!callback) return;
  QueueBox* queue = BoxOf<QueueBox>(self);
  if (queue->handle == nullptr) return;
  ScriptCallbackHolder* holder = NewScriptCallbackHolder(*callback);
  queue->api()->QueueOnSubmittedWorkDone(queue->handle, QueueWorkDoneCallbackInfo(holder));
}

int64_t count(Self self) {
  QuerySetBox* set = BoxOf<QuerySetBox>(self);
  return set->handle != nullptr ? set->api()->QuerySetGetCount(set->handle) : 0;
}

ztval type(Self self) {
  QuerySetBox* set = BoxOf<QuerySetBox>(self);
  const bool occlusion = set->handle != nullptr && set->api()->QuerySetGetType(set->handle) == 1;
  return MakeStringValueFromCString(occlusion ? "occlusion" : "timestamp");
}

void destroyQuerySet(Self self) {
  QuerySetBox* set = BoxOf<QuerySetBox>(self);
  if (set->handle != nullptr) set->api()->QuerySetDestroy(set->handle);
}

}  // namespace zt::queue_rows
