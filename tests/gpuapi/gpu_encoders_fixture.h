// The recording WebGPU table and the fixture the pipeline and command-encoder tests share: what the last
// calls were given, copied while the pointers were valid. Included by gpu_encoders_test.cpp and
// gpu_encoder_passes_test.cpp, each compiled alone.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gpu_test_support.h"
#include "gpuapi/gpu_descriptors.h"

// A named namespace with inline definitions: both files' tests run on one fixture class, as one suite.
namespace zt::testing::gpu_encoders {

// A shader stage as a pipeline descriptor gave it, with its texts and constants owned so that they
// outlive the call. The module is a plain handle, and no reference is taken for it.
struct Stage {
  wgpu::ShaderModule module = nullptr;
  std::string entry;
  std::vector<std::pair<std::string, double>> constants;
};
// The constants come untyped and are read as ConstantEntry. With a count of 0 the pointer is never
// read, so it may be null. An entry point with null data becomes "<null>", which keeps it apart
// from an empty name.
inline Stage CopyStage(wgpu::ShaderModule module, wgpu::StringView entry, size_t count, const void* constants) {
  Stage s{module, entry.data == nullptr ? "<null>" : wgpu::ToString(entry), {}};
  const auto* c = static_cast<const wgpu::ConstantEntry*>(constants);
  for (size_t i = 0; i < count; ++i) s.constants.emplace_back(wgpu::ToString(c[i].key), c[i].value);
  return s;
}

// What the last calls were given, copied while the pointers were valid.
struct Seen {
  // Counts render and compute pipelines together.
  int creations = 0;
  // A shallow copy: the pointers inside it are good only during the call. Read the stages,
  // buffers, depth state and targets from the members below.
  wgpu::RenderPipelineDescriptor render;
  Stage vertex, fragment, compute;
  // The attribute pointers in these layouts go stale after the call; the entry with the same index
  // in attributes holds the copied data.
  std::vector<wgpu::VertexBufferLayout> buffers;
  std::vector<std::vector<wgpu::VertexAttribute>> attributes;
  bool has_depth = false, has_fragment = false;
  // Meaningful only while has_depth is true. A later pipeline without depth state leaves the old
  // value here.
  wgpu::DepthStencilState depth;
  std::vector<wgpu::ColorTargetState> targets;
  // Runs parallel to targets and says whether each had a blend state, as the blend pointers
  // themselves cannot be followed after the call.
  std::vector<bool> blended;
  wgpu::PipelineLayout layout = nullptr;
  // Shared by both pipeline kinds and both pass kinds, so it holds the label of whichever was
  // created or begun last.
  std::string label;
  // Encoder
  int passes = 0;
  // Written by compute passes only; the render pass hook reads its descriptor without a null test.
  bool pass_null = false;
  std::vector<wgpu::RenderPassColorAttachment> colours;
  bool has_depth_attachment = false;
  wgpu::RenderPassDepthStencilAttachment depth_attachment;
  bool has_timestamps = false;
  // Overwritten only by a pass that has timestamp writes, so test has_timestamps before reading
  // it.
  wgpu::PassTimestampWrites timestamps;
  // One line of text per recorded call, in order. Pipeline creations and begun passes go into the
  // fields above and add nothing here.
  std::vector<std::string> calls;
};
// The replaced table entries are lambdas without captures, so they cannot hold the fixture and
// reach its state through this pointer. The fixture sets it in its constructor, and only one
// fixture can record at a time.
inline Seen* g_seen = nullptr;
// The table as it was before the replacements, for entries that record a call and then pass it on.
inline const wgpu::Api* g_base = nullptr;
// Separates a label that was never set, "<null>", from an empty one.
inline std::string LabelOf(wgpu::StringView view) { return view.data == nullptr ? "<null>" : wgpu::ToString(view); }
inline uintptr_t Key(const void* h) { return reinterpret_cast<uintptr_t>(h); }

// Copies the base table and replaces chosen entries. An entry that is not replaced keeps the base
// behaviour, so its calls show up in the fake's list and not in Seen.
inline wgpu::Api RecordingApi(const wgpu::Api& base) {
  wgpu::Api a = base;
  a.DeviceCreateRenderPipeline = [](wgpu::Device, const wgpu::RenderPipelineDescriptor* d) {
    Seen& s = *g_seen;
    ++s.creations;
    s.render = *d;
    s.vertex = CopyStage(d->vertex.module, d->vertex.entryPoint, d->vertex.constantCount, d->vertex.constants);
    s.buffers.assign(d->vertex.buffers, d->vertex.buffers + d->vertex.bufferCount);
    s.attributes.clear();
    // Each layout points at its own attribute array, which has to be copied now, while the
    // descriptor is alive.
    for (const auto& b : s.buffers) s.attributes.emplace_back(b.attributes, b.attributes + b.attributeCount);
    s.has_depth = d->depthStencil != nullptr;
    if (s.has_depth) s.depth = *d->depthStencil;
    s.has_fragment = d->fragment != nullptr;
    s.targets.clear();
    s.blended.clear();
    if (s.has_fragment) {
      const wgpu::FragmentState& f = *d->fragment;
      s.fragment = CopyStage(f.module, f.entryPoint, f.constantCount, f.constants);
      s.targets.assign(f.targets, f.targets + f.targetCount);
      for (const auto& t : s.targets) s.blended.push_back(t.blend != nullptr);
    }
    s.layout = d->layout;
    s.label = LabelOf(d->label);
    // The handle is made by the fake, so that its reference records cover objects made here as
    // well.
    return reinterpret_cast<wgpu::RenderPipeline>(testing_gfx::CurrentFake().NewHandle("pipeline"));
  };
  a.DeviceCreateComputePipeline = [](wgpu::Device, const wgpu::ComputePipelineDescriptor* d) {
    ++g_seen->creations;
    g_seen->compute = CopyStage(d->compute.module, d->compute.entryPoint, d->compute.constantCount, d->compute.constants);
    g_seen->layout = d->layout;
    g_seen->label = LabelOf(d->label);
    return reinterpret_cast<wgpu::ComputePipeline>(testing_gfx::CurrentFake().NewHandle("computepipeline"));
  };
  a.RenderPipelineGetBindGroupLayout = [](wgpu::RenderPipeline, uint32_t index) {
    g_seen->calls.push_back("RenderLayout " + std::to_string(index));
    return reinterpret_cast<wgpu::BindGroupLayout>(testing_gfx::CurrentFake().NewHandle("bindgrouplayout"));
  };
  a.ComputePipelineGetBindGroupLayout = [](wgpu::ComputePipeline, uint32_t index) {
    g_seen->calls.push_back("ComputeLayout " + std::to_string(index));
    return reinterpret_cast<wgpu::BindGroupLayout>(testing_gfx::CurrentFake().NewHandle("bindgrouplayout"));
  };
  a.DeviceCreateQuerySet = [](wgpu::Device, const wgpu::QuerySetDescriptor*) {
    return reinterpret_cast<wgpu::QuerySet>(testing_gfx::CurrentFake().NewHandle("queryset"));
  };
  // Removes the handle's record outright, whatever its count, and does not touch g_seen.
  a.QuerySetRelease = [](wgpu::QuerySet h) { testing_gfx::CurrentFake().references.erase(Key(h)); };
  a.CommandEncoderBeginRenderPass = [](wgpu::CommandEncoder, const wgpu::RenderPassDescriptor* d) {
    Seen& s = *g_seen;
    ++s.passes;
    s.colours.assign(d->colorAttachments, d->colorAttachments + d->colorAttachmentCount);
    s.has_depth_attachment = d->depthStencilAttachment != nullptr;
    if (s.has_depth_attachment) s.depth_attachment = *d->depthStencilAttachment;
    s.has_timestamps = d->timestampWrites != nullptr;
    if (s.has_timestamps) s.timestamps = *static_cast<const wgpu::PassTimestampWrites*>(d->timestampWrites);
    s.label = LabelOf(d->label);
    return reinterpret_cast<wgpu::RenderPassEncoder>(testing_gfx::CurrentFake().NewHandle("renderpass"));
  };
  a.CommandEncoderBeginComputePass = [](wgpu::CommandEncoder, const wgpu::ComputePassDescriptor* d) {
    Seen& s = *g_seen;
    ++s.passes;
    s.pass_null = d == nullptr;
    s.has_timestamps = d != nullptr && d->timestampWrites != nullptr;
    if (s.has_timestamps) s.timestamps = *static_cast<const wgpu::PassTimestampWrites*>(d->timestampWrites);
    s.label = d != nullptr ? LabelOf(d->label) : "<none>";
    return reinterpret_cast<wgpu::ComputePassEncoder>(testing_gfx::CurrentFake().NewHandle("computepass"));
  };
  a.CommandEncoderClearBuffer = [](wgpu::CommandEncoder, wgpu::Buffer, uint64_t offset, uint64_t size) {
    g_seen->calls.push_back("Clear " + std::to_string(offset) + " " + std::to_string(size));
  };
  a.CommandEncoderResolveQuerySet = [](wgpu::CommandEncoder, wgpu::QuerySet, uint32_t first, uint32_t count,
                                       wgpu::Buffer, uint64_t offset) {
    g_seen->calls.push_back("Resolve " + std::to_string(first) + " " + std::to_string(count) + " " +
                            std::to_string(offset));
  };
  a.CommandEncoderInsertDebugMarker = [](wgpu::CommandEncoder, wgpu::StringView text) {
    g_seen->calls.push_back("Marker " + wgpu::ToString(text));
  };
  a.CommandEncoderPushDebugGroup = [](wgpu::CommandEncoder, wgpu::StringView text) {
    g_seen->calls.push_back("Push " + wgpu::ToString(text));
  };
  a.DeviceCreateRenderBundleEncoder = [](wgpu::Device, const wgpu::RenderBundleEncoderDescriptor*) {
    return reinterpret_cast<wgpu::RenderBundleEncoder>(testing_gfx::CurrentFake().NewHandle("bundle encoder"));
  };
  a.RenderBundleEncoderRelease = [](wgpu::RenderBundleEncoder h) { testing_gfx::CurrentFake().references.erase(Key(h)); };
  a.RenderBundleEncoderSetPipeline = [](wgpu::RenderBundleEncoder, wgpu::RenderPipeline) {
    g_seen->calls.push_back("BundlePipeline");
  };
  // Records only that the call arrived, which is enough for tests that expect a refusal to stop
  // it.
  a.RenderBundleEncoderSetIndexBuffer = [](wgpu::RenderBundleEncoder, wgpu::Buffer, uint32_t, uint64_t, uint64_t) {
    g_seen->calls.push_back("BundleIndexBuffer");
  };
  a.RenderBundleEncoderFinish = [](wgpu::RenderBundleEncoder, const wgpu::RenderBundleDescriptor*) {
    g_seen->calls.push_back("BundleFinish");
    return reinterpret_cast<wgpu::RenderBundle>(testing_gfx::CurrentFake().NewHandle("bundle"));
  };
  a.RenderPassEncoderExecuteBundles = [](wgpu::RenderPassEncoder, size_t count, const wgpu::RenderBundle*) {
    g_seen->calls.push_back("ExecuteBundles " + std::to_string(count));
  };
  a.RenderPassEncoderSetBlendConstant = [](wgpu::RenderPassEncoder, const wgpu::Color*) {
    g_seen->calls.push_back("BlendConstant");
  };
  a.CommandBufferSetLabel = [](wgpu::CommandBuffer, wgpu::StringView text) {
    g_seen->calls.push_back("BufferLabel " + wgpu::ToString(text));
  };
  a.CommandEncoderPopDebugGroup = [](wgpu::CommandEncoder) { g_seen->calls.push_back("Pop"); };
  // Records first, then lets the base table make the command buffer, so the result is a handle of
  // the fake's own kind.
  a.CommandEncoderFinish = [](wgpu::CommandEncoder e, const wgpu::CommandBufferDescriptor* d) {
    g_seen->calls.push_back("Finish " + (d == nullptr ? std::string("<none>") : LabelOf(d->label)));
    return g_base->CommandEncoderFinish(e, d);
  };
  a.CommandEncoderCopyBufferToBuffer = [](wgpu::CommandEncoder, wgpu::Buffer, uint64_t from, wgpu::Buffer, uint64_t to,
                                          uint64_t size) {
    g_seen->calls.push_back("CopyB2B " + std::to_string(from) + " " + std::to_string(to) + " " + std::to_string(size));
  };
  // The text is offset, bytes per row, rows per image, mip level and extent; a copy of 4 by 2
  // texels ends in "4x2x1".
  a.CommandEncoderCopyBufferToTexture = [](wgpu::CommandEncoder, const wgpu::TexelCopyBufferInfo* from,
                                           const wgpu::TexelCopyTextureInfo* to, const wgpu::Extent3D* e) {
    g_seen->calls.push_back("CopyB2T " + std::to_string(from->layout.offset) + " " +
                            std::to_string(from->layout.bytesPerRow) + " " + std::to_string(from->layout.rowsPerImage) +
                            " mip=" + std::to_string(to->mipLevel) + " " + std::to_string(e->width) + "x" +
                            std::to_string(e->height) + "x" + std::to_string(e->depthOrArrayLayers));
  };
  return a;
}

class GpuEncoders : public GpuApiOnFake {
 protected:
  // The fake belongs to the base class and so exists before api_ is built from it. The globals are
  // set before any object is created, since the recording entries read through them.
  GpuEncoders() : api_(RecordingApi(fake_.api())) {
    g_seen = &seen_;
    g_base = &fake_.api();
    const RenderPassInfo gpu = GetCurrentRenderPassInfo();
    // Wrapped with the recording table and not the fake's, so that calls made through this device
    // reach the replaced entries. Everything Create makes depends on it, so it comes first.
    device_ = Keep(WrapBorrowedHandle<DeviceBox>(&api_, &wgpu::Api::DeviceAddRef, gpu.device));
    module_ = Create("createShaderModule", {Object({{"code", Text("@vertex fn main() {}")}})});
    encoder_ = Create("createCommandEncoder", {});
  }
  // Clears the globals so that neither points into a destroyed fixture.
  ~GpuEncoders() override {
    g_seen = nullptr;
    g_base = nullptr;
  }
  ztval Create(const char* method, std::vector<ztval> args) { return Keep(Call(device_, method, std::move(args))); }
  static ztval Int(int32_t v) { return MakeInt32Value(v); }
  static ztval List(std::vector<ztval> values) {
    ZTLArray* array = NewZTLArray(0);
    const ztval v = Keep(array->ToValue());
    for (ztval e : values) array->Push(e);
    return v;
  }
  // Builds a stage object with the shared module in front and the caller's extra members after it.
  // Within this class the name means this method, not the struct.
  ztval Stage(std::vector<std::pair<const char*, ztval>> more = {}) {
    more.insert(more.begin(), {"module", module_});
    return Object(more);
  }
  // Supplies the vertex stage, so a test lists only the members it is about.
  ztval Render(std::vector<std::pair<const char*, ztval>> more) {
    more.insert(more.begin(), {"vertex", Stage()});
    return Object(more);
  }
  ztval Auto() { return Text("auto"); }
  static ztval Real(double v) { return MakeRealValue(v); }
  static ztval Numbers(const std::vector<double>& values) { return ComputeVM::Numbers(values); }
  ztval NewBuffer(int32_t size) { return Create("createBuffer", {Object({{"size", Int(size)}, {"usage", Int(9)}})}); }
  ztval View() {
    const ztval texture = Create("createTexture", {Object({{"size", List({Int(4), Int(4)})},
                                                            {"format", Text("rgba8unorm")}, {"usage", Int(16)}})});
    return Keep(Call(texture, "createView"));
  }
  // Makes a new set on each call, with two queries, so the valid indexes are 0 and 1.
  ztval QuerySet() { return Create("createQuerySet", {Object({{"type", Text("timestamp")}, {"count", Int(2)}})}); }
  // For shader modules only, because the cast names that box type and its result is used without a
  // test.
  static uintptr_t Handle(ztval object) { return Key(TaggedCast<ShaderModuleBox>(ValueAsObject(object))->handle); }

  Seen seen_;
  wgpu::Api api_;
  // Undefined until the constructor body fills them in, in the order device, module, encoder.
  ztval device_ = kUndefinedValue;
  ztval module_ = kUndefinedValue;
  ztval encoder_ = kUndefinedValue;
};
}  // namespace zt::testing::gpu_encoders
