// The bodies of the GPU types' members built outside gpu_builtins.cpp, where their rows are.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/arrays.h"
#include "core/function.h"
#include "core/ztval.h"
#include "gfx/webgpu_api.h"
#include "script/binding.h"

namespace zt {

// Declares the functions behind script-visible members of the GPU device, pipelines, encoders,
// queue, query set and buffers, with a namespace per group so that short names such as count, type
// and size stay out of zt. The member functions take Self first, then arguments already converted
// to C++ types, or plain ztval where the body itself tests or reads the value. An argument the
// script may leave out is a std::optional, and choosing its default is the body's job. Forward
// declarations are enough for the scratch and layout types because only references to them appear
// here.
class DescriptorScratch;
struct PipelineLayoutArgument;

// The device's creation methods (gpu_resources.cpp).
namespace resource_rows {
ztval createBindGroupLayout(Self self, ztval descriptor);
ztval createPipelineLayout(Self self, ztval descriptor);
ztval createBindGroup(Self self, ztval descriptor);
ztval createShaderModule(Self self, ztval descriptor);
ztval createBuffer(Self self, ztval descriptor);
ztval createTexture(Self self, ztval descriptor);
ztval createSampler(Self self, std::optional<ztval> descriptor);
ztval createQuerySet(Self self, ztval descriptor);
ztval createCommandEncoder(Self self, std::optional<ztval> descriptor);
ztval createRenderBundleEncoder(Self self, ztval descriptor);
}  // namespace resource_rows

// Render and compute pipelines (gpu_pipelines.cpp).
namespace pipeline_rows {
// The render pipeline descriptor into `out`; what `out` points at lives in `scratch`, and a layout given
// is referenced in `layout` for the caller to give back.
void ReadRenderPipelineDescriptor(ztval descriptor, DescriptorScratch& scratch, wgpu::RenderPipelineDescriptor& out,
                                  PipelineLayoutArgument& layout);
// The whole descriptor is read before WebGPU is called, so an error raised while reading creates
// no pipeline.
ztval createRenderPipeline(Self self, ztval descriptor);
ztval createComputePipeline(Self self, ztval descriptor);
ztval renderGetBindGroupLayout(Self self, int32_t index);
ztval computeGetBindGroupLayout(Self self, int32_t index);
}  // namespace pipeline_rows

// GPUCommandEncoder (gpu_encoders.cpp).
namespace encoder_rows {
ztval beginRenderPass(Self self, ztval descriptor);
ztval beginComputePass(Self self, std::optional<ztval> descriptor);
ztval finish(Self self, std::optional<ztval> descriptor);
void clearBuffer(Self self, ztval buffer, std::optional<int64_t> offset, std::optional<int64_t> size);
void copyBufferToBuffer(Self self, ztval source, int64_t source_offset, ztval destination, int64_t destination_offset,
                        int64_t size);
void copyBufferToTexture(Self self, ztval source, ztval destination, ztval copy_size);
void copyTextureToBuffer(Self self, ztval source, ztval destination, ztval copy_size);
void copyTextureToTexture(Self self, ztval source, ztval destination, ztval copy_size);
void resolveQuerySet(Self self, ztval query_set, int32_t first_query, int32_t query_count, ztval destination,
                     int64_t destination_offset);
void insertDebugMarker(Self self, std::string_view marker_label);
void pushDebugGroup(Self self, std::string_view group_label);
void popDebugGroup(Self self);
}  // namespace encoder_rows

// The pass and bundle encoders' own methods (gpu_passes.cpp); the shared ones are gpu_pass_methods.h's.
namespace pass_rows {
// Kept apart from setBundlePipeline because the two report a wrong object differently as well as
// calling different entry points.
void setRenderPipeline(Self self, ztval pipeline);
void setBundlePipeline(Self self, ztval pipeline);
void setViewport(Self self, double x, double y, double width, double height, double min_depth, double max_depth);
void setScissorRect(Self self, int32_t x, int32_t y, int32_t width, int32_t height);
void setStencilReference(Self self, int32_t reference);
void setBlendConstant(Self self, ztval colour);
void beginOcclusionQuery(Self self, int32_t query_index);
void executeBundles(Self self, QXArray* bundles);
void setComputePipeline(Self self, ztval pipeline);
void dispatchWorkgroups(Self self, int32_t x, std::optional<int32_t> y, std::optional<int32_t> z);
ztval finishBundle(Self self, std::optional<ztval> descriptor);
}  // namespace pass_rows

// GPUQueue and GPUQuerySet (gpu_queue.cpp).
namespace queue_rows {
// A wrong element raises before anything is flushed or submitted, so the list goes to the queue
// whole or not at all.
void submit(Self self, QXArray* command_buffers);
// The units of data_offset and size depend on `data`: elements for an array, each written as a
// 4-byte float, and bytes for a buffer id. buffer_offset is passed on unscaled in both cases. An
// array of 10 with data_offset 4 and no size writes 6 floats, 24 bytes.
void writeBuffer(Self self, QXObjectBase* buffer, int64_t buffer_offset, ztval data, std::optional<int64_t> data_offset,
                 std::optional<int64_t> size);
// An array is staged from its first element to its last; the start inside the data comes from the
// "offset" of data_layout, which WebGPU applies in bytes.
void writeTexture(Self self, ztval destination, ztval data, ztval data_layout, ztval size);
// Does nothing without a callback or when the queue's handle is null, so no callback holder is
// made in those cases.
void onSubmittedWorkDone(Self self, std::optional<CScriptRef*> callback);
// A box whose handle is null answers 0 instead of asking WebGPU.
int64_t count(Self self);
ztval type(Self self);
// The box keeps its handle after the destroy call, so count and type can still ask WebGPU about
// the set.
void destroyQuerySet(Self self);
}  // namespace queue_rows

// GPUBuffer and GPUMappedRange (gpu_buffers.cpp).
namespace buffer_rows {
ztval mapState(Self self);
int64_t size(Self self);
int64_t usage(Self self);
void destroy(Self self);
ztval getMappedRange(Self self, std::optional<int64_t> offset, std::optional<int64_t> size);
void mapAsync(Self self, int32_t mode, std::optional<ztval> offset, std::optional<ztval> size,
              std::optional<ztval> callback);
void unmap(Self self);
double at(Self self, int64_t index);
void set(Self self, QXArray* array, std::optional<int64_t> target_offset);
void fromBuffer(Self self, int32_t buffer, int64_t buffer_offset, int64_t size, int64_t offset);
void toBuffer(Self self, int32_t buffer, int64_t buffer_offset, int64_t size, int64_t offset);
}  // namespace buffer_rows

}  // namespace zt
