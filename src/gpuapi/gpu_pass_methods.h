// The pass and bundle encoders' methods that several encoders share, one template per method over the
// encoder's box and its WebGPU entry point; gpu_builtins.cpp instantiates them in the encoders' rows.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/arrays.h"
#include "core/conversions.h"
#include "core/function.h"
#include "gpuapi/gpu_boxes.h"
#include "gpuapi/gpu_descriptors.h"

namespace zt::pass_rows {

// Turns script calls on pass and bundle encoders into single WebGPU calls. Each method template
// takes a box type and a pointer to a member of wgpu::Api that is itself a function pointer, so
// one body serves several encoders without testing at run time which kind it has. Control runs the
// same way through them: BoxOf finds the encoder's box, object arguments are tested, numbers are
// cast or given defaults, and the entry point is called with the box's handle. Lists and text
// built for a call live only until it returns.
inline constexpr EnumWord kIndexFormats[] = {{"uint16", 1}, {"uint32", 2}};

// The offsets of setBindGroup, read element by element into the call's scratch list.
inline std::span<const uint32_t> ReadOffsets(QXArray* array, DescriptorScratch& scratch) {
  // Keeps the array rooted for the loop, since reading an accessor element can run script code.
  const ScopedValueRoot root(array->ToValue());
  // The length is read once, so elements added during the loop are not picked up.
  const uint64_t length = array->length();
  // The list belongs to `scratch`, which is why the returned span stays usable after this function
  // ends, but only as long as the caller's scratch lives.
  std::vector<uint32_t>& offsets = scratch.NewList<uint32_t>(length);
  for (uint64_t i = 0; i < length; ++i) offsets.push_back(ValueToUint32(array->GetElement(i)));
  // The pointer is taken after the last push_back, so growth of the vector cannot leave it stale.
  return {offsets.data(), offsets.size()};
}

// Works in two ways: without a group it clears the slot and ignores any offsets; with one it tests
// the group, gathers the offsets and binds. Offsets [0, 256] arrive as a count of 2 and a pointer
// to both values.
template <class Box, void (*wgpu::Api::*CallSetBindGroup)(typename Box::Handle, uint32_t, wgpu::BindGroup, size_t,
                                                      const uint32_t*)>
void BindGroupOn(Self self, int32_t index, std::optional<ztval> group, std::optional<QXArray*> dynamic_offsets) {
  Box* pass = BoxOf<Box>(self);
  const wgpu::Api* api = pass->api();
  // Without a group the slot is cleared.
  if (!group) return (api->*CallSetBindGroup)(pass->handle, static_cast<uint32_t>(index), nullptr, 0, nullptr);
  // Tested before the offsets are read, so with both arguments wrong the group's error is the one
  // raised.
  BindGroupBox* bind_group = BoxArgument<BindGroupBox>(*group);
  // Must outlive the WebGPU call below, because `offsets` points into it.
  DescriptorScratch scratch;
  std::span<const uint32_t> offsets;
  if (dynamic_offsets) offsets = ReadOffsets(*dynamic_offsets, scratch);
  (api->*CallSetBindGroup)(pass->handle, static_cast<uint32_t>(index), bind_group->handle, offsets.size(),
                       offsets.empty() ? nullptr : offsets.data());
}

// ---- Shared by the encoders that have them (render pass, bundle encoder, compute pass)

template <class Box, void (*wgpu::Api::*CallSetBindGroup)(typename Box::Handle, uint32_t, wgpu::BindGroup, size_t,
                                                      const uint32_t*)>
void SetBindGroupOn(Self self, int32_t index, std::optional<ztval> group, std::optional<QXArray*> dynamic_offsets) {
  BindGroupOn<Box, CallSetBindGroup>(self, index, group, dynamic_offsets);
}

// Left-out arguments mean one instance starting at vertex 0 and instance 0, so draw(3) becomes (3,
// 1, 0, 0). The casts do no range check: -1 turns into 4294967295 and is left for WebGPU to judge.
template <class Box, void (*wgpu::Api::*CallDraw)(typename Box::Handle, uint32_t, uint32_t, uint32_t, uint32_t)>
void Draw(Self self, int32_t vertex_count, std::optional<int32_t> instance_count, std::optional<int32_t> first_vertex,
          std::optional<int32_t> first_instance) {
  Box* pass = BoxOf<Box>(self);
  (pass->api()->*CallDraw)(pass->handle, static_cast<uint32_t>(vertex_count),
                       static_cast<uint32_t>(instance_count.value_or(1)),
                       static_cast<uint32_t>(first_vertex.value_or(0)), static_cast<uint32_t>(first_instance.value_or(0)));
}

// base_vertex alone stays signed, as WebGPU adds it to each index and allows it to be negative:
// index 10 with base -4 fetches vertex 6.
template <class Box,
          void (*wgpu::Api::*CallDrawIndexed)(typename Box::Handle, uint32_t, uint32_t, uint32_t, int32_t, uint32_t)>
void DrawIndexed(Self self, int32_t index_count, std::optional<int32_t> instance_count,
                 std::optional<int32_t> first_index, std::optional<int32_t> base_vertex,
                 std::optional<int32_t> first_instance) {
  Box* pass = BoxOf<Box>(self);
  (pass->api()->*CallDrawIndexed)(pass->handle, static_cast<uint32_t>(index_count),
                              static_cast<uint32_t>(instance_count.value_or(1)),
                              static_cast<uint32_t>(first_index.value_or(0)), base_vertex.value_or(0),
                              static_cast<uint32_t>(first_instance.value_or(0)));
}

// drawIndirect, drawIndexedIndirect, dispatchWorkgroupsIndirect.
template <class Box, void (*wgpu::Api::*CallIndirect)(typename Box::Handle, wgpu::Buffer, uint64_t)>
void Indirect(Self self, ztval buffer, int64_t indirect_offset) {
  // The counts are read from the buffer when the GPU runs the command, so they cannot be checked
  // here; only the argument's type is.
  Box* pass = BoxOf<Box>(self);
  (pass->api()->*CallIndirect)(pass->handle, BoxArgument<BufferBox>(buffer)->handle, static_cast<uint64_t>(indirect_offset));
}

// Without a buffer the slot is cleared.
template <class Box, void (*wgpu::Api::*CallSetVertexBuffer)(typename Box::Handle, uint32_t, wgpu::Buffer, uint64_t, uint64_t)>
void SetVertexBuffer(Self self, int32_t slot, std::optional<ztval> buffer, std::optional<int64_t> offset,
                     std::optional<int64_t> size) {
  Box* pass = BoxOf<Box>(self);
  const wgpu::Api* api = pass->api();
  // Offset and size are ignored when clearing; kU64Undefined is the size value for "not given".
  if (!buffer) return (api->*CallSetVertexBuffer)(pass->handle, static_cast<uint32_t>(slot), nullptr, 0, wgpu::kU64Undefined);
  // From here a missing size means the rest of the buffer after the offset, which WebGPU works out
  // from kU64Undefined.
  BufferBox* box = BoxArgument<BufferBox>(*buffer);
  (api->*CallSetVertexBuffer)(pass->handle, static_cast<uint32_t>(slot), box->handle,
                          static_cast<uint64_t>(offset.value_or(0)),
                          size ? static_cast<uint64_t>(*size) : wgpu::kU64Undefined);
}

template <class Box, void (*wgpu::Api::*CallSetIndexBuffer)(typename Box::Handle, wgpu::Buffer, uint32_t, uint64_t, uint64_t)>
void SetIndexBuffer(Self self, ztval buffer, ztval format, std::optional<int64_t> offset, std::optional<int64_t> size) {
  Box* pass = BoxOf<Box>(self);
  BufferBox* box = BoxArgument<BufferBox>(buffer);
  // Read after the buffer is tested, so a wrong buffer is reported before a wrong format.
  const uint32_t index_format = ParseEnumWord(format, kIndexFormats, "Invalid index format!");
  const uint64_t from = offset ? static_cast<uint64_t>(*offset) : 0;
  // A size counts only together with an explicit offset. Offset 64 with size 256 binds bytes 64 to
  // 319; size 256 alone gives offset 0 and an undefined length, which runs to the buffer's end.
  const uint64_t length = offset && size ? static_cast<uint64_t>(*size) : wgpu::kU64Undefined;
  (pass->api()->*CallSetIndexBuffer)(pass->handle, box->handle, index_format, from, length);
}

// insertDebugMarker, pushDebugGroup.
template <class Box, void (*wgpu::Api::*CallMark)(typename Box::Handle, wgpu::StringView)>
void Mark(Self self, std::string_view text) {
  Box* pass = BoxOf<Box>(self);
  // A string_view need not end in a zero byte, while kStrlen makes WebGPU look for one, so the
  // text is copied into a std::string that lives through the call.
  const std::string owned(text);
  (pass->api()->*CallMark)(pass->handle, {owned.c_str(), wgpu::kStrlen});
}

// popDebugGroup, end_, endOcclusionQuery.
template <class Box, void (*wgpu::Api::*CallPlain)(typename Box::Handle)>
void Plain(Self self) {
  Box* pass = BoxOf<Box>(self);
  (pass->api()->*CallPlain)(pass->handle);
}

}  // namespace zt::pass_rows
