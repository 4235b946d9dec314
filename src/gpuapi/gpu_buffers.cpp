// GPUBuffer (its facts, destruction and the mapping cycle) and GPUMappedRange (32-bit floats and byte-buffer
// copies over the mapped bytes). A range is checked against its mapping and its length before every access,
// and again after any element conversion that could have run script.
#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <vector>

#include "core/arrays.h"
#include "core/conversions.h"
#include "core/function.h"
#include "core/gc_heap.h"
#include "core/script_errors.h"
#include "files/buffer.h"
#include "gpuapi/gpu_boxes.h"
#include "gpuapi/gpu_members.h"

namespace zt::buffer_rows {
namespace {

// Tells scripts about GPU buffers, maps and unmaps them, and moves data through ranges of their
// mapped bytes. getMappedRange gives a new MappedRangeBox the buffer's shared mapping counter;
// destroy, mapAsync and unmap raise that counter, and so turn away the ranges taken before. The
// range methods go through UsableRange, which checks type, mode and counter, and then hold their
// offsets against the range's length. A buffer must have its map mode at 1 or 2 before
// getMappedRange gives out a range.
constexpr size_t kWholeMapSize = ~size_t{0};

// The mode must match exactly: a range mapped for writing can't be read with at or toBuffer, nor a
// reading one written. The counter is tested before any use of data, whose memory is no longer the
// script's once the buffer is unmapped.
MappedRangeBox* UsableRange(Self self, int64_t mode) {
  MappedRangeBox* range = BoxOf<MappedRangeBox>(self);
  if (range->mode != mode) RaiseError(mode == 1 ? "Not mapped for reading!" : "Not mapped for writing!");
  if (!range->Usable()) RaiseError("GPUMappedRange is no longer mapped!");
  return range;
}

[[noreturn]] void RaiseOutOfRange() { RaiseError("GPUMappedRange access out of range!"); }

// [offset, offset + size) inside `length` bytes, every figure non-negative.
bool Inside(int64_t offset, int64_t size, uint64_t length) {
  // The size is tested first so that length - size can't wrap around. With length 16 and size 8,
  // offsets 0 to 8 pass and 9 fails; offset 16 with size 0 passes.
  return offset >= 0 && size >= 0 && static_cast<uint64_t>(size) <= length &&
         static_cast<uint64_t>(offset) <= length - static_cast<uint64_t>(size);
}

// The callers copy straight after this lookup, with no script run in between, so the pointer is
// not held across a call that could delete the buffer.
IBuffer* RequireByteBuffer(int32_t id, int64_t offset, int64_t size) {
  IBuffer* buffer = GetBuffer(id);
  if (buffer == nullptr) RaiseError("Invalid argument 'buffer', expected an existing buffer!");
  if (!Inside(offset, size, buffer->size)) {
    RaiseErrorFormat("Buffer offset %" PRId64 " and size %" PRId64 " exceeds buffer's size %" PRIu32 "!", offset, size,
                     buffer->size);
  }
  return buffer;
}

}  // namespace

ztval mapState(Self self) {
  BufferBox* buffer = BoxOf<BufferBox>(self);
  // A null handle counts as state 1 and so reads as "unmapped".
  const uint32_t state = buffer->handle != nullptr ? buffer->api()->BufferGetMapState(buffer->handle) : 1;
  return MakeStringValueFromCString(state == 3 ? "mapped" : state == 2 ? "pending" : "unmapped");
}

int64_t size(Self self) {
  BufferBox* buffer = BoxOf<BufferBox>(self);
  return buffer->handle != nullptr ? static_cast<int64_t>(buffer->api()->BufferGetSize(buffer->handle)) : 0;
}

int64_t usage(Self self) {
  BufferBox* buffer = BoxOf<BufferBox>(self);
  return buffer->handle != nullptr ? static_cast<int64_t>(buffer->api()->BufferGetUsage(buffer->handle)) : 0;
}

// The map mode stays; every range taken from the buffer is refused from now on.
void destroy(Self self) {
  BufferBox* buffer = BoxOf<BufferBox>(self);
  ++*buffer->mappings;
  ++buffer->ends;
  buffer->destroyed = true;
  if (buffer->handle != nullptr) buffer->api()->BufferDestroy(buffer->handle);
}

ztval getMappedRange(Self self, std::optional<int64_t> offset, std::optional<int64_t> size) {
  BufferBox* buffer = BoxOf<BufferBox>(self);
  if (buffer->mapMode != 1 && buffer->mapMode != 2) RaiseError("Buffer not mapped!");
  const int64_t first = offset.value_or(0);
  const size_t bytes = size ? static_cast<size_t>(*size) : kWholeMapSize;
  void* data = nullptr;
  uint64_t length = 0;
  if (buffer->handle != nullptr) {
    const wgpu::Api* api = buffer->api();
    data = buffer->mapMode == 2
               ? api->BufferGetMappedRange(buffer->handle, static_cast<size_t>(first), bytes)
               : const_cast<void*>(api->BufferGetConstMappedRange(buffer->handle, static_cast<size_t>(first), bytes));
    // Without a pointer from WebGPU the length stays 0, so any access of at least one byte is
    // refused before the null data is touched. With no size given the range runs to the buffer's
    // end: 256 bytes at offset 64 give a length of 192.
    if (data != nullptr) {
      const int64_t whole = static_cast<int64_t>(api->BufferGetSize(buffer->handle));
      length = static_cast<uint64_t>(std::max<int64_t>(0, size ? *size : whole - first));
    }
  }
  auto* range = new MappedRangeBox(data, buffer->mapMode, length, buffer->mappings);
  return MakeObjectValue(range->GetScriptObject());
}

void mapAsync(Self self, int32_t mode, std::optional<ztval> offset, std::optional<ztval> size,
              std::optional<ztval> callback) {
  BufferBox* buffer = BoxOf<BufferBox>(self);
  uint64_t first = 0;
  CScriptRef* function = nullptr;
  if (offset) {
    // The callback may stand in the offset's place, as in mapAsync(mode, callback); the offset is
    // then 0. A function in the fourth place replaces it.
    if (CScriptRef* f = ValueAsFunction(*offset)) {
      function = f;
    } else {
      first = static_cast<uint64_t>(ValueToInt64(*offset));
    }
  }
  const size_t bytes = size ? static_cast<size_t>(ValueToInt64(*size)) : kWholeMapSize;
  if (callback) function = RequireFunction(*callback);
  if (buffer->handle == nullptr) return;
  // The argument conversions, which can throw, are done by now, so a bad argument leaves no record
  // or root behind. The roots keep the buffer and function alive until the answer arrives.
  QXObjectBase* object = buffer->GetScriptObject();
  auto* record = new PendingMapRecord{object, static_cast<int64_t>(mode), function, buffer->ends};
  AddGCRoot(object);
  if (function != nullptr) AddGCRoot(function);
  ++buffer->pending_maps;
  ++*buffer->mappings;
  buffer->api()->BufferMapAsync(buffer->handle, static_cast<wgpu::Flags>(static_cast<int64_t>(mode)),
                                static_cast<size_t>(first), bytes, BufferMapCallbackInfo(record));
}

// Refused only when nothing is mapped and no map request is pending: an unmap while a request is pending
// aborts the request, whose callback then reports it.
void unmap(Self self) {
  BufferBox* buffer = BoxOf<BufferBox>(self);
  if (buffer->mapMode == 0 && buffer->pending_maps == 0) RaiseError("Buffer not mapped!");
  buffer->mapMode = 0;
  ++*buffer->mappings;
  ++buffer->ends;
  if (buffer->handle != nullptr) buffer->api()->BufferUnmap(buffer->handle);
}

// ---- GPUMappedRange

double at(Self self, int64_t index) {
  MappedRangeBox* range = UsableRange(self, 1);
  // Only whole floats count: a length of 10 gives 10 / 4 = 2, so indexes 0 and 1 are valid.
  if (index < 0 || static_cast<uint64_t>(index) >= range->length / 4) RaiseOutOfRange();
  float value;
  std::memcpy(&value, static_cast<const uint8_t*>(range->data) + 4 * static_cast<uint64_t>(index), sizeof value);
  return value;
}

void set(Self self, QXArray* array, std::optional<int64_t> target_offset) {
  MappedRangeBox* range = UsableRange(self, 2);
  const uint64_t count = array->length();
  if (count == 0) return;
  const int64_t first = target_offset.value_or(0);
  const auto check = [&] {
    if (!range->Usable()) RaiseError("GPUMappedRange is no longer mapped!");
    // The offset counts floats, not bytes. Testing count first keeps the subtraction from
    // wrapping: with 16 bytes and 3 elements, first may be 0 or 1.
    if (first < 0 || count > range->length / 4 || static_cast<uint64_t>(first) > range->length / 4 - count) {
      RaiseOutOfRange();
    }
  };
  check();
  // Converted first: a conversion may run script that unmaps the buffer, so the range is checked again
  // before the bytes are written.
  std::vector<float> values;
  values.reserve(count);
  for (uint64_t i = 0; i < count; ++i) values.push_back(ValueToFloat(array->GetElement(i)));
  check();
  std::memcpy(static_cast<uint8_t*>(range->data) + 4 * static_cast<uint64_t>(first), values.data(),
              count * sizeof(float));
}

void fromBuffer(Self self, int32_t buffer, int64_t buffer_offset, int64_t size, int64_t offset) {
  MappedRangeBox* range = UsableRange(self, 2);
  IBuffer* bytes = RequireByteBuffer(buffer, buffer_offset, size);
  if (!Inside(offset, size, range->length)) RaiseOutOfRange();
  if (size == 0) return;
  std::memcpy(static_cast<uint8_t*>(range->data) + offset, bytes->data + buffer_offset, static_cast<size_t>(size));
}

void toBuffer(Self self, int32_t buffer, int64_t buffer_offset, int64_t size, int64_t offset) {
  MappedRangeBox* range = UsableRange(self, 1);
  IBuffer* bytes = RequireByteBuffer(buffer, buffer_offset, size);
  if (!Inside(offset, size, range->length)) RaiseOutOfRange();
  if (size == 0) return;
  std::memcpy(bytes->data + buffer_offset, static_cast<const uint8_t*>(range->data) + offset, static_cast<size_t>(size));
  // The used size only grows, up to the buffer's size: with 10 bytes used, writing 16 at offset 8
  // makes it 24, while writing 4 at offset 0 leaves it at 10.
  const uint64_t end = static_cast<uint64_t>(buffer_offset + size);
  bytes->used_size = static_cast<uint32_t>(std::min<uint64_t>(bytes->size, std::max<uint64_t>(bytes->used_size, end)));
}

}  // namespace zt::buffer_rows
