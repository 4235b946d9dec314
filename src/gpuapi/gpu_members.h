// The bodies of the GPU types' members built outside gpu_builtins.cpp, where their rows are.
#pragma once

#include <cstdint>
#include <optional>

#include "core/arrays.h"
#include "core/function.h"
#include "core/ztval.h"
#include "script/binding.h"

namespace zt {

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

// GPUQueue and GPUQuerySet (gpu_queue.cpp).
namespace queue_rows {
void submit(Self self, QXArray* command_buffers);
void writeBuffer(Self self, QXObjectBase* buffer, int64_t buffer_offset, ztval data, std::optional<int64_t> data_offset,
                 std::optional<int64_t> size);
void writeTexture(Self self, ztval destination, ztval data, ztval data_layout, ztval size);
void onSubmittedWorkDone(Self self, std::optional<CScriptRef*> callback);
int64_t count(Self self);
ztval type(Self self);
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
