// Render and compute pass encoders: each method tests its object arguments, makes one WebGPU call on the
// pass and keeps no state; WebGPU decides whether the command is valid where it is recorded.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/arrays.h"
#include "core/conversions.h"
#include "core/function.h"
#include "core/script_errors.h"
#include "gpuapi/gpu_boxes.h"
#include "gpuapi/gpu_descriptors.h"
#include "gpuapi/gpu_members.h"

namespace zt::pass_rows {
namespace {

constexpr EnumWord kIndexFormats[] = {{"uint16", 1}, {"uint32", 2}};

// The offsets of setBindGroup, read element by element into the call's scratch list.
std::span<const uint32_t> ReadOffsets(QXArray* array, DescriptorScratch& scratch) {
  const ScopedValueRoot root(array->ToValue());
  const uint64_t length = array->length();
  std::vector<uint32_t>& offsets = scratch.NewList<uint32_t>(length);
  for (uint64_t i = 0; i < length; ++i) offsets.push_back(ValueToUint32(array->GetElement(i)));
  return {offsets.data(), offsets.size()};
}

template <class Box, void (*wgpu::Api::*SetBindGroup)(typename Box::Handle, uint32_t, wgpu::BindGroup, size_t,
                                                      const uint32_t*)>
void BindGroupOn(Self self, int32_t index, std::optional<ztval> group, std::optional<QXArray*> dynamic_offsets) {
  Box* pass = BoxOf<Box>(self);
  const wgpu::Api* api = pass->api();
  // Without a group the slot is cleared.
  if (!group) return (api->*SetBindGroup)(pass->handle, static_cast<uint32_t>(index), nullptr, 0, nullptr);
  BindGroupBox* bind_group = BoxArgument<BindGroupBox>(*group);
  DescriptorScratch scratch;
  std::span<const uint32_t> offsets;
  if (dynamic_offsets) offsets = ReadOffsets(*dynamic_offsets, scratch);
  (api->*SetBindGroup)(pass->handle, static_cast<uint32_t>(index), bind_group->handle, offsets.size(),
                       offsets.empty() ? nullptr : offsets.data());
}

}  // namespace

// ---- Render passes

void setRenderPipeline(Self self, ztval pipeline) {
  RenderPassEncoderBox* pass = BoxOf<RenderPassEncoderBox>(self);
  RenderPipelineBox* box = TaggedCast<RenderPipelineBox>(ValueAsObject(pipeline));
  // The render pass's text has no exclamation mark.
  if (box == nullptr) RaiseScriptError(ErrorKind::TypeError, "Not a GPURenderPipeline");
  pass->api()->RenderPassEncoderSetPipeline(pass->handle, box->handle);
}

void setRenderBindGroup(Self self, int32_t index, std::optional<ztval> group, std::optional<QXArray*> dynamic_offsets) {
  BindGroupOn<RenderPassEncoderBox, &wgpu::Api::RenderPassEncoderSetBindGroup>(self, index, group, dynamic_offsets);
}

void draw(Self self, int32_t vertex_count, std::optional<int32_t> instance_count, std::optional<int32_t> first_vertex,
          std::optional<int32_t> first_instance) {
  RenderPassEncoderBox* pass = BoxOf<RenderPassEncoderBox>(self);
  pass->api()->RenderPassEncoderDraw(pass->handle, static_cast<uint32_t>(vertex_count),
                                     static_cast<uint32_t>(instance_count.value_or(1)),
                                     static_cast<uint32_t>(first_vertex.value_or(0)),
                                     static_cast<uint32_t>(first_instance.value_or(0)));
}

void drawIndexed(Self self, int32_t index_count, std::optional<int32_t> instance_count,
                 std::optional<int32_t> first_index, std::optional<int32_t> base_vertex,
                 std::optional<int32_t> first_instance) {
  RenderPassEncoderBox* pass = BoxOf<RenderPassEncoderBox>(self);
  pass->api()->RenderPassEncoderDrawIndexed(pass->handle, static_cast<uint32_t>(index_count),
                                            static_cast<uint32_t>(instance_count.value_or(1)),
                                            static_cast<uint32_t>(first_index.value_or(0)), base_vertex.value_or(0),
                                            static_cast<uint32_t>(first_instance.value_or(0)));
}

// Without a buffer the slot is cleared.
void setVertexBuffer(Self self, int32_t slot, std::optional<ztval> buffer, std::optional<int64_t> offset,
                     std::optional<int64_t> size) {
  RenderPassEncoderBox* pass = BoxOf<RenderPassEncoderBox>(self);
  const wgpu::Api* api = pass->api();
  if (!buffer) return api->RenderPassEncoderSetVertexBuffer(pass->handle, static_cast<uint32_t>(slot), nullptr, 0,
                                                            wgpu::kU64Undefined);
  BufferBox* box = BoxArgument<BufferBox>(*buffer);
  api->RenderPassEncoderSetVertexBuffer(pass->handle, static_cast<uint32_t>(slot), box->handle,
                                        static_cast<uint64_t>(offset.value_or(0)),
                                        size ? static_cast<uint64_t>(*size) : wgpu::kU64Undefined);
}

void setIndexBuffer(Self self, ztval buffer, ztval format, std::optional<int64_t> offset, std::optional<int64_t> size) {
  RenderPassEncoderBox* pass = BoxOf<RenderPassEncoderBox>(self);
  BufferBox* box = BoxArgument<BufferBox>(buffer);
  const uint32_t index_format = ParseEnumWord(format, kIndexFormats, "Invalid index format!");
  const uint64_t from = offset ? static_cast<uint64_t>(*offset) : 0;
  const uint64_t length = offset && size ? static_cast<uint64_t>(*size) : wgpu::kU64Undefined;
  pass->api()->RenderPassEncoderSetIndexBuffer(pass->handle, box->handle, index_format, from, length);
}

void setViewport(Self self, double x, double y, double width, double height, double min_depth, double max_depth) {
  RenderPassEncoderBox* pass = BoxOf<RenderPassEncoderBox>(self);
  pass->api()->RenderPassEncoderSetViewport(pass->handle, static_cast<float>(x), static_cast<float>(y),
                                            static_cast<float>(width), static_cast<float>(height),
                                            static_cast<float>(min_depth), static_cast<float>(max_depth));
}

void setScissorRect(Self self, int32_t x, int32_t y, int32_t width, int32_t height) {
  RenderPassEncoderBox* pass = BoxOf<RenderPassEncoderBox>(self);
  pass->api()->RenderPassEncoderSetScissorRect(pass->handle, static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                                               static_cast<uint32_t>(width), static_cast<uint32_t>(height));
}

void setStencilReference(Self self, int32_t reference) {
  RenderPassEncoderBox* pass = BoxOf<RenderPassEncoderBox>(self);
  pass->api()->RenderPassEncoderSetStencilReference(pass->handle, static_cast<uint32_t>(reference));
}

void endRender(Self self) {
  RenderPassEncoderBox* pass = BoxOf<RenderPassEncoderBox>(self);
  pass->api()->RenderPassEncoderEnd(pass->handle);
}

// ---- Compute passes

void setComputePipeline(Self self, ztval pipeline) {
  ComputePassEncoderBox* pass = BoxOf<ComputePassEncoderBox>(self);
  pass->api()->ComputePassEncoderSetPipeline(pass->handle, BoxArgument<ComputePipelineBox>(pipeline)->handle);
}

void setComputeBindGroup(Self self, int32_t index, std::optional<ztval> group, std::optional<QXArray*> dynamic_offsets) {
  BindGroupOn<ComputePassEncoderBox, &wgpu::Api::ComputePassEncoderSetBindGroup>(self, index, group, dynamic_offsets);
}

void dispatchWorkgroups(Self self, int32_t x, std::optional<int32_t> y, std::optional<int32_t> z) {
  ComputePassEncoderBox* pass = BoxOf<ComputePassEncoderBox>(self);
  pass->api()->ComputePassEncoderDispatchWorkgroups(pass->handle, static_cast<uint32_t>(x),
                                                    static_cast<uint32_t>(y.value_or(1)),
                                                    static_cast<uint32_t>(z.value_or(1)));
}

void dispatchWorkgroupsIndirect(Self self, ztval buffer, int64_t indirect_offset) {
  ComputePassEncoderBox* pass = BoxOf<ComputePassEncoderBox>(self);
  pass->api()->ComputePassEncoderDispatchWorkgroupsIndirect(pass->handle, BoxArgument<BufferBox>(buffer)->handle,
                                                            static_cast<uint64_t>(indirect_offset));
}

void endCompute(Self self) {
  ComputePassEncoderBox* pass = BoxOf<ComputePassEncoderBox>(self);
  pass->api()->ComputePassEncoderEnd(pass->handle);
}

}  // namespace zt::pass_rows
