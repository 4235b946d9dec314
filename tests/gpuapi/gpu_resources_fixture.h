// The recording WebGPU table and the fixture the device-resource and queue tests share: what the last
// creation calls were given, copied while the pointers were valid. Included by gpu_resources_test.cpp and
// gpu_queue_test.cpp, each compiled alone.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "draw/draw.h"
#include "files/buffer.h"
#include "gfx/render_batch.h"
#include "gfx/render_state.h"
#include "gpu_test_support.h"
#include "gpuapi/gpu_descriptors.h"

// A named namespace with inline definitions: both files' tests run on one fixture class.
namespace zt::testing::gpu_resources {

// What the last creation calls were given, copied while the pointers were valid.
struct Seen {
  // True after a createSampler call that reached the table with a null descriptor. In that case
  // sampler and label below keep what an earlier call left, so read this flag first.
  bool sampler_null = false;
  wgpu::SamplerDescriptor sampler;
  // Shared by samplers, bind group layouts, shader modules and command encoders: the latest call
  // with a descriptor wins. Creating a texture, buffer, bind group or pipeline layout leaves it as
  // it was.
  std::string label;
  std::vector<wgpu::BindGroupLayoutEntry> layout_entries;
  std::vector<wgpu::BindGroupEntry> group_entries;
  // A bare handle for comparing; recording it takes no reference.
  wgpu::BindGroupLayout group_layout = nullptr;
  std::vector<wgpu::BindGroupLayout> pipeline_layouts;
  // A shallow copy: its viewFormats pointer is good only during the creation call, so the formats
  // themselves are kept in view_formats.
  wgpu::TextureDescriptor texture;
  std::vector<uint32_t> view_formats;
  std::string shader_code;
  uint32_t shader_chain_type = 0;
  wgpu::QuerySetDescriptor query_set;
  wgpu::RenderBundleEncoderDescriptor bundle;
  std::vector<uint32_t> bundle_formats;
  bool encoder_null = false;
  // writeTexture
  std::vector<uint8_t> texture_data;
  wgpu::TexelCopyTextureInfo texture_target;
  wgpu::TexelCopyBufferLayout texture_layout;
  wgpu::Extent3D texture_extent;
  int work_done_requests = 0;
  // Counts creation calls that reached the table. An unchanged count across a refused call shows
  // that the error came before WebGPU was asked for anything.
  int creations = 0;
};
// The replacement entries are lambdas without captures, so they reach the running test's record
// and the table beneath through these two globals. Both must be set before the first call through
// the recording table.
inline Seen* g_seen = nullptr;
inline const wgpu::Api* g_base = nullptr;

// Gives a label with null data its own text, so that a test can tell an unset label from one that
// was set.
inline std::string LabelOf(wgpu::StringView view) { return view.data == nullptr ? "<null>" : wgpu::ToString(view); }

// Starts from a full copy, so an entry not replaced here behaves as in base. The replacements
// forward through g_base, which must point to the original table: pointed at the copy, they would
// call themselves without end.
inline wgpu::Api RecordingApi(const wgpu::Api& base) {
  wgpu::Api a = base;
  a.DeviceCreateSampler = [](wgpu::Device device, const wgpu::SamplerDescriptor* d) {
    ++g_seen->creations;
    g_seen->sampler_null = d == nullptr;
    if (d != nullptr) {
      g_seen->sampler = *d;
      g_seen->label = LabelOf(d->label);
    }
    // A missing descriptor is replaced by the last recorded one, or by a default record if there
    // was none, so the base table still gets a valid pointer.
    return g_base->DeviceCreateSampler(device, d != nullptr ? d : &g_seen->sampler);
  };
  a.DeviceCreateBindGroupLayout = [](wgpu::Device device, const wgpu::BindGroupLayoutDescriptor* d) {
    ++g_seen->creations;
    // Copies the array and replaces the earlier one, so a count of 0 leaves an empty vector rather
    // than the previous call's entries.
    g_seen->layout_entries.assign(d->entries, d->entries + d->entryCount);
    g_seen->label = LabelOf(d->label);
    return g_base->DeviceCreateBindGroupLayout(device, d);
  };
  a.DeviceCreateBindGroup = [](wgpu::Device device, const wgpu::BindGroupDescriptor* d) {
    ++g_seen->creations;
    g_seen->group_entries.assign(d->entries, d->entries + d->entryCount);
    g_seen->group_layout = d->layout;
    return g_base->DeviceCreateBindGroup(device, d);
  };
  a.DeviceCreatePipelineLayout = [](wgpu::Device device, const wgpu::PipelineLayoutDescriptor* d) {
    ++g_seen->creations;
    g_seen->pipeline_layouts.assign(d->bindGroupLayouts, d->bindGroupLayouts + d->bindGroupLayoutCount);
    return g_base->DeviceCreatePipelineLayout(device, d);
  };
  a.DeviceCreateTexture = [](wgpu::Device device, const wgpu::TextureDescriptor* d) {
    ++g_seen->creations;
    g_seen->texture = *d;
    g_seen->view_formats.assign(d->viewFormats, d->viewFormats + d->viewFormatCount);
    return g_base->DeviceCreateTexture(device, d);
  };
  a.DeviceCreateShaderModule = [](wgpu::Device device, const wgpu::ShaderModuleDescriptor* d) {
    ++g_seen->creations;
    // Reads the chained record as WGSL source before looking at its type, so a chain must be
    // present. The type is recorded for the test to check.
    const auto* source = reinterpret_cast<const wgpu::ShaderSourceWGSL*>(d->nextInChain);
    g_seen->shader_chain_type = source->chain.sType;
    g_seen->shader_code = wgpu::ToString(source->code);
    g_seen->label = LabelOf(d->label);
    return g_base->DeviceCreateShaderModule(device, d);
  };
  // Keeps only the count; the tests read a buffer's properties from its box.
  a.DeviceCreateBuffer = [](wgpu::Device device, const wgpu::BufferDescriptor* d) {
    ++g_seen->creations;
    return g_base->DeviceCreateBuffer(device, d);
  };
  // Query sets and bundle encoders are handles of the fake's kinds; a set answers what it was made with.
  a.DeviceCreateQuerySet = [](wgpu::Device, const wgpu::QuerySetDescriptor* d) {
    ++g_seen->creations;
    g_seen->query_set = *d;
    return reinterpret_cast<wgpu::QuerySet>(testing_gfx::CurrentFake().NewHandle("queryset"));
  };
  // Answers from the last descriptor recorded, whatever handle is passed: read a set's count and
  // type before making the next set.
  a.QuerySetGetCount = [](wgpu::QuerySet) { return g_seen->query_set.count; };
  a.QuerySetGetType = [](wgpu::QuerySet) { return g_seen->query_set.type; };
  // Drops the handle's entry outright instead of lowering a count, so one release ends it.
  a.QuerySetRelease = [](wgpu::QuerySet h) { testing_gfx::CurrentFake().references.erase(reinterpret_cast<uintptr_t>(h)); };
  a.DeviceCreateRenderBundleEncoder = [](wgpu::Device, const wgpu::RenderBundleEncoderDescriptor* d) {
    ++g_seen->creations;
    g_seen->bundle = *d;
    g_seen->bundle_formats.assign(d->colorFormats, d->colorFormats + d->colorFormatCount);
    return reinterpret_cast<wgpu::RenderBundleEncoder>(testing_gfx::CurrentFake().NewHandle("bundle encoder"));
  };
  a.RenderBundleEncoderRelease = [](wgpu::RenderBundleEncoder h) {
    testing_gfx::CurrentFake().references.erase(reinterpret_cast<uintptr_t>(h));
  };
  a.DeviceCreateCommandEncoder = [](wgpu::Device device, const wgpu::CommandEncoderDescriptor* d) {
    ++g_seen->creations;
    g_seen->encoder_null = d == nullptr;
    if (d != nullptr) g_seen->label = LabelOf(d->label);
    // Unlike the sampler entry, this one passes a null descriptor on unchanged.
    return g_base->DeviceCreateCommandEncoder(device, d);
  };
  // Records the write and stops there: nothing is forwarded, so the fake's texture does not
  // change. The bytes are copied because data belongs to the caller; size must be the full length
  // readable at data.
  a.QueueWriteTexture = [](wgpu::Queue, const wgpu::TexelCopyTextureInfo* to, const void* data, size_t size,
                           const wgpu::TexelCopyBufferLayout* layout, const wgpu::Extent3D* extent) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    g_seen->texture_data.assign(bytes, bytes + size);
    g_seen->texture_target = *to;
    g_seen->texture_layout = *layout;
    g_seen->texture_extent = *extent;
  };
  // Counts the request and drops the callback, so nothing waiting on it is called back through
  // this entry.
  a.QueueOnSubmittedWorkDone = [](wgpu::Queue, wgpu::CallbackInfo<wgpu::QueueWorkDoneCallback>) {
    ++g_seen->work_done_requests;
    return wgpu::Future{};
  };
  // The size is the length of the byte store the fake holds for the handle, not a number kept from
  // the descriptor.
  a.BufferGetSize = [](wgpu::Buffer h) -> uint64_t {
    return testing_gfx::CurrentFake().Bytes(reinterpret_cast<uintptr_t>(h)).size();
  };
  // This and the usage below are fixed answers, the same for a mapped and an unmapped buffer.
  a.BufferGetMapState = [](wgpu::Buffer) -> uint32_t { return 1; };
  a.BufferGetUsage = [](wgpu::Buffer) -> wgpu::Flags { return 0; };
  return a;
}

// Calls device methods as a script would, on boxes bound to api_ rather than to the fake's own
// table. The boxes hold the address of api_, so it has to stay in place while they are used.
class GpuResources : public GpuApiOnFake {
 protected:
  GpuResources() : api_(RecordingApi(fake_.api())) {
    // Set before the boxes are made, so that the recording entries have somewhere to write from
    // the first call on.
    g_seen = &seen_;
    g_base = &fake_.api();
    const RenderPassInfo gpu = GetCurrentRenderPassInfo();
    device_ = Keep(WrapBorrowedHandle<DeviceBox>(&api_, &wgpu::Api::DeviceAddRef, gpu.device));
    queue_ = Keep(WrapBorrowedHandle<QueueBox>(&api_, &wgpu::Api::QueueAddRef, gpu.queue));
  }
  ~GpuResources() override {
    g_seen = nullptr;
    g_base = nullptr;
  }
  ztval Create(const char* method, std::vector<ztval> args) { return Call(device_, method, std::move(args)); }
  // Returns the text thrown, or nullopt when the call went through, so comparing with a message
  // checks both that it threw and what it said.
  std::optional<std::string> Refused(const char* method, std::vector<ztval> args) {
    return Thrown([&] { Create(method, args); });
  }
  static ztval Int(int32_t v) { return MakeInt32Value(v); }
  static ztval List(std::vector<ztval> values) {
    ZTLArray* array = NewZTLArray(0);
    const ztval v = Keep(array->ToValue());
    for (ztval e : values) array->Push(e);
    return v;
  }
  // Goes through the recording table and so raises seen_.creations: make the buffers a test needs
  // before noting the count.
  ztval NewBuffer(int32_t size, bool mapped = false) {
    return Create("createBuffer", {Object({{"size", Int(size)}, {"usage", Int(9)}, {"mappedAtCreation", MakeBoolValue(mapped)}})});
  }
  // The smallest descriptor accepted: entries may be empty but not absent.
  ztval Layout() { return Create("createBindGroupLayout", {Object({{"entries", List({})}})}); }

  Seen seen_;
  wgpu::Api api_;
  ztval device_ = kUndefinedValue;
  ztval queue_ = kUndefinedValue;
};

}  // namespace zt::testing::gpu_resources
