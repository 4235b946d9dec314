// Pipelines and the command encoder on the recording WebGPU table: what each descriptor becomes in the
// WebGPU record, its defaults and its errors, and that a refused call makes nothing and leaves no reference.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gpu_test_support.h"
#include "gpuapi/gpu_descriptors.h"

namespace zt::testing {
namespace {

struct Stage {
  wgpu::ShaderModule module = nullptr;
  std::string entry;
  std::vector<std::pair<std::string, double>> constants;
};
Stage CopyStage(wgpu::ShaderModule module, wgpu::StringView entry, size_t count, const void* constants) {
  Stage s{module, entry.data == nullptr ? "<null>" : wgpu::ToString(entry), {}};
  const auto* c = static_cast<const wgpu::ConstantEntry*>(constants);
  for (size_t i = 0; i < count; ++i) s.constants.emplace_back(wgpu::ToString(c[i].key), c[i].value);
  return s;
}

// What the last calls were given, copied while the pointers were valid.
struct Seen {
  int creations = 0;
  wgpu::RenderPipelineDescriptor render;
  Stage vertex, fragment, compute;
  std::vector<wgpu::VertexBufferLayout> buffers;
  std::vector<std::vector<wgpu::VertexAttribute>> attributes;
  bool has_depth = false, has_fragment = false;
  wgpu::DepthStencilState depth;
  std::vector<wgpu::ColorTargetState> targets;
  std::vector<bool> blended;
  wgpu::PipelineLayout layout = nullptr;
  std::string label;
  // Encoder
  int passes = 0;
  bool pass_null = false;
  std::vector<wgpu::RenderPassColorAttachment> colours;
  bool has_depth_attachment = false;
  wgpu::RenderPassDepthStencilAttachment depth_attachment;
  bool has_timestamps = false;
  wgpu::PassTimestampWrites timestamps;
  std::vector<std::string> calls;
};
Seen* g_seen = nullptr;
const wgpu::Api* g_base = nullptr;
std::string LabelOf(wgpu::StringView view) { return view.data == nullptr ? "<null>" : wgpu::ToString(view); }
uintptr_t Key(const void* h) { return reinterpret_cast<uintptr_t>(h); }

wgpu::Api RecordingApi(const wgpu::Api& base) {
  wgpu::Api a = base;
  a.DeviceCreateRenderPipeline = [](wgpu::Device, const wgpu::RenderPipelineDescriptor* d) {
    Seen& s = *g_seen;
    ++s.creations;
    s.render = *d;
    s.vertex = CopyStage(d->vertex.module, d->vertex.entryPoint, d->vertex.constantCount, d->vertex.constants);
    s.buffers.assign(d->vertex.buffers, d->vertex.buffers + d->vertex.bufferCount);
    s.attributes.clear();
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
  a.CommandEncoderFinish = [](wgpu::CommandEncoder e, const wgpu::CommandBufferDescriptor* d) {
    g_seen->calls.push_back("Finish " + (d == nullptr ? std::string("<none>") : LabelOf(d->label)));
    return g_base->CommandEncoderFinish(e, d);
  };
  a.CommandEncoderCopyBufferToBuffer = [](wgpu::CommandEncoder, wgpu::Buffer, uint64_t from, wgpu::Buffer, uint64_t to,
                                          uint64_t size) {
    g_seen->calls.push_back("CopyB2B " + std::to_string(from) + " " + std::to_string(to) + " " + std::to_string(size));
  };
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
  GpuEncoders() : api_(RecordingApi(fake_.api())) {
    g_seen = &seen_;
    g_base = &fake_.api();
    const RenderPassInfo gpu = GetCurrentRenderPassInfo();
    device_ = Keep(WrapBorrowedHandle<DeviceBox>(&api_, &wgpu::Api::DeviceAddRef, gpu.device));
    module_ = Create("createShaderModule", {Object({{"code", Text("@vertex fn main() {}")}})});
    encoder_ = Create("createCommandEncoder", {});
  }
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
  ztval Stage(std::vector<std::pair<const char*, ztval>> more = {}) {
    more.insert(more.begin(), {"module", module_});
    return Object(more);
  }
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
  ztval QuerySet() { return Create("createQuerySet", {Object({{"type", Text("timestamp")}, {"count", Int(2)}})}); }
  static uintptr_t Handle(ztval object) { return Key(TaggedCast<ShaderModuleBox>(ValueAsObject(object))->handle); }

  Seen seen_;
  wgpu::Api api_;
  ztval device_ = kUndefinedValue;
  ztval module_ = kUndefinedValue;
  ztval encoder_ = kUndefinedValue;
};

TEST_F(GpuEncoders, RenderPipelineStartValuesAndWhatReplacesThem) {
  Create("createRenderPipeline", {Render({{"layout", Auto()}})});
  const wgpu::RenderPipelineDescriptor& r = seen_.render;
  EXPECT_EQ(r.primitive.topology, 4u);          // triangle list
  EXPECT_EQ(r.primitive.frontFace, 1u);         // CCW
  EXPECT_EQ(r.primitive.cullMode, 1u);          // none
  EXPECT_EQ(r.primitive.stripIndexFormat, 0u);  // undefined
  EXPECT_EQ(r.primitive.unclippedDepth, 0u);
  EXPECT_EQ(r.multisample.count, 1u);
  EXPECT_EQ(r.multisample.mask, 0xFFFFFFFFu);
  EXPECT_EQ(r.multisample.alphaToCoverageEnabled, 0u);
  EXPECT_FALSE(seen_.has_depth);
  EXPECT_FALSE(seen_.has_fragment);
  EXPECT_EQ(seen_.layout, nullptr);
  EXPECT_EQ(seen_.vertex.entry, "<null>");
  EXPECT_EQ(Key(seen_.vertex.module), Handle(module_));
  EXPECT_TRUE(seen_.buffers.empty());
  EXPECT_EQ(seen_.label, "<null>");

  const ztval layout = Create("createPipelineLayout", {Object({{"bindGroupLayouts", List({})}})});
  const ztval attributes = List({Object({{"format", Text("float32x3")}, {"offset", Int(0)}, {"shaderLocation", Int(0)}}),
                                 Object({{"format", Text("unorm10-10-10-2")}, {"offset", Int(12)},
                                         {"shaderLocation", Int(1)}})});
  Create("createRenderPipeline",
         {Object({{"vertex", Stage({{"entryPoint", Text("vs")},
                                    {"buffers", List({Object({{"arrayStride", Int(16)}, {"attributes", attributes}}),
                                                      Object({{"arrayStride", Int(4)}, {"stepMode", Text("instance")},
                                                              {"attributes", List({})}})})}})},
                  {"primitive", Object({{"frontFace", Text("cw")}, {"cullMode", Text("back")}})},
                  {"depthStencil", Object({{"format", Text("depth24plus")}})},
                  {"multisample", Object({{"count", Int(4)}})},
                  {"fragment", Stage({{"targets", List({Object({{"format", Text("rgba8unorm")}}),
                                                        Object({{"format", Text("bgra8unorm")}, {"writeMask", Int(3)},
                                                                {"blend", Object({{"color", Object({})},
                                                                                  {"alpha", Object({})}})}})})},
                                      {"constants", Object({{"a", Int(1)}, {"b", MakeRealValue(2.5)}})}})},
                  {"layout", layout},
                  {"label", Text("pipe")}})});
  EXPECT_EQ(seen_.vertex.entry, "vs");
  ASSERT_EQ(seen_.buffers.size(), 2u);
  EXPECT_EQ(seen_.buffers[0].arrayStride, 16u);
  EXPECT_EQ(seen_.buffers[0].stepMode, 0u);  // undefined: WebGPU steps per vertex
  EXPECT_EQ(seen_.buffers[1].stepMode, 2u);  // instance
  ASSERT_EQ(seen_.attributes[0].size(), 2u);
  EXPECT_EQ(seen_.attributes[0][0].format, 0x1Eu);  // float32x3
  EXPECT_EQ(seen_.attributes[0][1].format, 0x28u);  // unorm10-10-10-2
  EXPECT_EQ(seen_.attributes[0][1].offset, 12u);
  EXPECT_EQ(seen_.attributes[0][1].shaderLocation, 1u);
  EXPECT_EQ(seen_.render.primitive.topology, 4u);
  EXPECT_EQ(seen_.render.primitive.frontFace, 2u);
  EXPECT_EQ(seen_.render.primitive.cullMode, 3u);
  EXPECT_EQ(seen_.render.multisample.count, 4u);
  EXPECT_EQ(seen_.render.multisample.mask, 0xFFFFFFFFu);
  ASSERT_TRUE(seen_.has_depth);
  const wgpu::DepthStencilState& ds = seen_.depth;
  EXPECT_EQ(ds.depthWriteEnabled, 2u);  // optional boolean undefined
  EXPECT_EQ(ds.depthCompare, 0u);       // undefined
  for (const wgpu::StencilFaceState& face : {ds.stencilFront, ds.stencilBack}) {
    EXPECT_EQ(std::vector<uint32_t>({face.compare, face.failOp, face.depthFailOp, face.passOp}),
              std::vector<uint32_t>({8, 1, 1, 1}));  // always, keep x3
  }
  EXPECT_EQ(ds.stencilReadMask, 0xFFFFFFFFu);
  EXPECT_EQ(ds.stencilWriteMask, 0xFFFFFFFFu);
  EXPECT_EQ(ds.depthBias, 0);
  EXPECT_EQ(ds.depthBiasSlopeScale, 0.0f);
  ASSERT_EQ(seen_.targets.size(), 2u);
  EXPECT_EQ(seen_.targets[0].writeMask, 15u);
  EXPECT_FALSE(seen_.blended[0]);
  EXPECT_EQ(seen_.targets[1].writeMask, 3u);
  EXPECT_TRUE(seen_.blended[1]);
  EXPECT_EQ(seen_.fragment.constants, (std::vector<std::pair<std::string, double>>{{"a", 1.0}, {"b", 2.5}}));
  EXPECT_NE(seen_.layout, nullptr);
  EXPECT_EQ(seen_.label, "pipe");
  // The layout's reference for the call was given back: only its box's remains.
  EXPECT_EQ(fake_.references[Key(seen_.layout)], 1);
}

TEST_F(GpuEncoders, PipelineDescriptorErrorsMakeNothing) {
  const ztval group_layout = Create("createBindGroupLayout", {Object({{"entries", List({})}})});
  const auto with_buffer = [&](ztval buffer) {
    return Object({{"vertex", Stage({{"buffers", List({buffer})}})}, {"layout", Auto()}});
  };
  const auto format = [&](const char* word) {
    return with_buffer(Object({{"arrayStride", Int(4)},
                               {"attributes", List({Object({{"format", Text(word)}, {"offset", Int(0)},
                                                            {"shaderLocation", Int(0)}})})}}));
  };
  const auto fragment = [&](ztval target) {
    return Render({{"fragment", Stage({{"targets", List({target})}})}, {"layout", Auto()}});
  };
  const struct {
    const char* method;
    ztval descriptor;
    const char* error;
  } rows[] = {
      {"createRenderPipeline", Render({}), "Not a GPUPipelineLayout!"},
      {"createRenderPipeline", Render({{"layout", Text("Auto")}}), "Expected string \"auto\" or a GPUPipelineLayout!"},
      {"createRenderPipeline", Render({{"layout", group_layout}}), "Not a GPUPipelineLayout!"},
      {"createRenderPipeline", Object({{"layout", Auto()}}), "expected object"},
      {"createRenderPipeline", Object({{"vertex", Object({})}, {"layout", Auto()}}), "Not a GPUShaderModule!"},
      {"createRenderPipeline", format("uint16"), "Invalid vertex format!"},
      {"createRenderPipeline", format("unorm8x4-bgra"), "Invalid vertex format!"},
      {"createRenderPipeline", format("Float32"), "Invalid vertex format!"},
      {"createRenderPipeline", with_buffer(Object({{"arrayStride", Int(4)}})), "type error"},
      {"createRenderPipeline", with_buffer(Object({{"arrayStride", Int(4)}, {"stepMode", Text("index")},
                                                   {"attributes", List({})}})),
       "Invalid vertex step mode!"},
      {"createRenderPipeline", Render({{"primitive", Object({{"topology", Text("triangles")}})}, {"layout", Auto()}}),
       "Invalid primitive topology!"},
      {"createRenderPipeline", Render({{"primitive", Object({{"stripIndexFormat", Text("Uint16")}})}, {"layout", Auto()}}),
       "Invalid index format!"},
      {"createRenderPipeline", Render({{"primitive", Object({{"frontFace", Text("CW")}})}, {"layout", Auto()}}),
       "Invalid front face!"},
      {"createRenderPipeline", Render({{"primitive", Object({{"cullMode", Text("both")}})}, {"layout", Auto()}}),
       "Invalid cull mode!"},
      {"createRenderPipeline", Render({{"primitive", Int(1)}, {"layout", Auto()}}), "expected object"},
      {"createRenderPipeline", Render({{"depthStencil", Object({})}, {"layout", Auto()}}), "Invalid texture format!"},
      {"createRenderPipeline", Render({{"fragment", Stage()}, {"layout", Auto()}}), "type error"},
      {"createRenderPipeline", fragment(Object({{"format", Text("rgba8unorm")}, {"blend", Object({{"color", Object({})}})}})),
       "expected object"},
      {"createRenderPipeline", fragment(Int(3)), "expected object"},
      {"createRenderPipeline", Object({{"vertex", Stage({{"constants", Object({{"a", Text("x")}})}})}, {"layout", Auto()}}),
       ""},
      {"createComputePipeline", Object({{"layout", Auto()}}), "expected object"},
      {"createComputePipeline", Object({{"compute", Stage()}}), "Not a GPUPipelineLayout!"},
      {"createComputePipeline", Object({{"compute", Object({{"module", group_layout}})}, {"layout", Auto()}}),
       "Not a GPUShaderModule!"},
  };
  const int before = seen_.creations;
  for (const auto& row : rows) {
    const std::optional<std::string> thrown = Thrown([&] { Call(device_, row.method, {row.descriptor}); });
    ASSERT_TRUE(thrown) << row.method << " " << row.error;
    EXPECT_TRUE(thrown->starts_with(row.error)) << row.method << ": " << *thrown << " (expected " << row.error << ")";
  }
  EXPECT_EQ(seen_.creations, before);
}

TEST_F(GpuEncoders, ComputePipelinesAndBindGroupLayouts) {
  const ztval pipeline = Create("createComputePipeline",
                                {Object({{"compute", Stage({{"entryPoint", Text("main")}})}, {"layout", Auto()},
                                         {"label", Text("cp")}})});
  EXPECT_EQ(seen_.compute.entry, "main");
  EXPECT_EQ(seen_.label, "cp");
  EXPECT_EQ(seen_.layout, nullptr);
  const ztval a = Keep(Call(pipeline, "getBindGroupLayout", {Int(0)}));
  const ztval b = Keep(Call(pipeline, "getBindGroupLayout", {Int(0)}));
  EXPECT_NE(ValueAsObject(a), ValueAsObject(b));
  EXPECT_NE(TaggedCast<BindGroupLayoutBox>(ValueAsObject(a)), nullptr);
  Call(pipeline, "getBindGroupLayout", {Int(-1)});
  EXPECT_EQ(seen_.calls, (std::vector<std::string>{"ComputeLayout 0", "ComputeLayout 0", "ComputeLayout 4294967295"}));
  const ztval render = Create("createRenderPipeline", {Render({{"layout", Auto()}})});
  Call(render, "getBindGroupLayout", {Int(2)});
  EXPECT_EQ(seen_.calls.back(), "RenderLayout 2");
  EXPECT_EQ(Thrown([&] { Call(render, "getBindGroupLayout", {}); })->find("getBindGroupLayout") != std::string::npos,
            true);
  // Each type's method refuses the other's receiver.
  ztval index = Int(0);
  QXObjectBase* compute_method = ValueAsObject(Get(pipeline, "getBindGroupLayout"));
  QXObjectBase* render_method = ValueAsObject(Get(render, "getBindGroupLayout"));
  EXPECT_EQ(Thrown([&] { JS_CallObject(ValueAsObject(render), compute_method, 1, &index); }),
            "Not a GPUComputePipeline!");
  EXPECT_EQ(Thrown([&] { JS_CallObject(ValueAsObject(pipeline), render_method, 1, &index); }),
            "Not a GPURenderPipeline!");
}

TEST_F(GpuEncoders, RenderPassDescriptorsDefaultsAndErrors) {
  const ztval view = View();
  const ztval colour = Object({{"view", view}, {"loadOp", Text("clear")}, {"storeOp", Text("store")}});
  const ztval pass = Call(encoder_, "beginRenderPass", {Object({{"colorAttachments", List({colour})}})});
  EXPECT_NE(TaggedCast<RenderPassEncoderBox>(ValueAsObject(pass)), nullptr);
  ASSERT_EQ(seen_.colours.size(), 1u);
  const wgpu::RenderPassColorAttachment& c = seen_.colours[0];
  EXPECT_EQ(c.depthSlice, 0xFFFFFFFFu);
  EXPECT_EQ(c.resolveTarget, nullptr);
  EXPECT_EQ(c.loadOp, wgpu::kClear);
  EXPECT_EQ(c.storeOp, wgpu::kStore);
  EXPECT_EQ(std::vector<double>({c.clearValue.r, c.clearValue.g, c.clearValue.b, c.clearValue.a}),
            std::vector<double>({0, 0, 0, 0}));
  EXPECT_FALSE(seen_.has_depth_attachment);
  EXPECT_FALSE(seen_.has_timestamps);
  EXPECT_EQ(seen_.label, "<null>");

  // Colours from arrays and objects; a depth attachment with only its view; timestamps with only the set.
  const ztval query_set = QuerySet();
  Call(encoder_, "beginRenderPass",
       {Object({{"colorAttachments",
                 List({Object({{"view", view}, {"clearValue", Numbers({0.25, 0.5, 0.75, 1})}, {"depthSlice", Int(2)},
                               {"loadOp", Text("load")}, {"storeOp", Text("discard")}}),
                       Object({{"view", view}, {"clearValue", Object({{"r", Int(1)}, {"g", Int(2)}, {"b", Int(3)},
                                                                      {"a", Int(4)}})},
                               {"loadOp", Text("clear")}, {"storeOp", Text("store")}})})},
                {"depthStencilAttachment", Object({{"view", view}})},
                {"timestampWrites", Object({{"querySet", query_set}})},
                {"label", Text("rp")}})});
  ASSERT_EQ(seen_.colours.size(), 2u);
  EXPECT_EQ(seen_.colours[0].clearValue.g, 0.5);
  EXPECT_EQ(seen_.colours[0].depthSlice, 2u);
  EXPECT_EQ(seen_.colours[0].loadOp, wgpu::kLoad);
  EXPECT_EQ(seen_.colours[0].storeOp, wgpu::kDiscard);
  EXPECT_EQ(seen_.colours[1].clearValue.a, 4.0);
  ASSERT_TRUE(seen_.has_depth_attachment);
  const wgpu::RenderPassDepthStencilAttachment& d = seen_.depth_attachment;
  EXPECT_EQ(std::vector<uint32_t>({d.depthLoadOp, d.depthStoreOp, d.stencilLoadOp, d.stencilStoreOp}),
            std::vector<uint32_t>({0, 0, 0, 0}));
  uint32_t bits = 0;
  std::memcpy(&bits, &d.depthClearValue, 4);
  EXPECT_EQ(bits, 0x7FC00000u);
  EXPECT_EQ(d.stencilClearValue, 0u);
  EXPECT_EQ(d.depthReadOnly, 0u);
  EXPECT_EQ(d.stencilReadOnly, 0u);
  ASSERT_TRUE(seen_.has_timestamps);
  EXPECT_EQ(seen_.timestamps.beginningOfPassWriteIndex, 0xFFFFFFFFu);
  EXPECT_EQ(seen_.timestamps.endOfPassWriteIndex, 0xFFFFFFFFu);
  EXPECT_EQ(seen_.label, "rp");

  Call(encoder_, "beginRenderPass", {Object({{"colorAttachments", List({})}})});
  EXPECT_TRUE(seen_.colours.empty());

  const auto with = [&](std::vector<std::pair<const char*, ztval>> attachment) {
    attachment.insert(attachment.begin(), {"view", view});
    return Object({{"colorAttachments", List({Object(attachment)})}});
  };
  const ztval buffer = NewBuffer(16);
  const struct {
    ztval descriptor;
    const char* error;
  } rows[] = {
      {Object({}), "type error"},
      {Object({{"colorAttachments", Object({})}}), "type error"},
      {Object({{"colorAttachments", List({kNullValue})}}), "expected object"},
      {with({{"storeOp", Text("store")}}), "Invalid load op!"},
      {with({{"loadOp", Text("Load")}, {"storeOp", Text("store")}}), "Invalid load op!"},
      {with({{"loadOp", Text("load")}}), "Invalid store op!"},
      {with({{"clearValue", Numbers({1, 2, 3})}, {"loadOp", Text("load")}, {"storeOp", Text("store")}}),
       "index out of range"},
      {with({{"clearValue", Int(5)}, {"loadOp", Text("load")}, {"storeOp", Text("store")}}), "expected object"},
      {Object({{"colorAttachments", List({Object({{"view", buffer}})})}}), "Not a GPUTextureView!"},
      {with({{"resolveTarget", Int(0)}, {"loadOp", Text("load")}, {"storeOp", Text("store")}}), "Not a GPUTextureView!"},
      {Object({{"colorAttachments", List({})}, {"depthStencilAttachment", Object({{"view", view},
                                                                                   {"depthLoadOp", Text("keep")}})}}),
       "Invalid load op!"},
      {Object({{"colorAttachments", List({})}, {"occlusionQuerySet", buffer}}), "Not a GPUQuerySet!"},
      {Object({{"colorAttachments", List({})}, {"timestampWrites", Object({})}}), "Not a GPUQuerySet!"},
  };
  const int before = seen_.passes;
  for (const auto& row : rows) {
    const std::optional<std::string> thrown = Thrown([&] { Call(encoder_, "beginRenderPass", {row.descriptor}); });
    ASSERT_TRUE(thrown) << row.error;
    EXPECT_TRUE(thrown->starts_with(row.error)) << *thrown << " (expected " << row.error << ")";
  }
  EXPECT_EQ(seen_.passes, before);
  EXPECT_EQ(Thrown([&] { Call(encoder_, "beginRenderPass", {}); })->find("beginRenderPass") != std::string::npos, true);
}

TEST_F(GpuEncoders, ComputePassesFinishAndLabels) {
  Call(encoder_, "beginComputePass");
  EXPECT_TRUE(seen_.pass_null);
  Call(encoder_, "beginComputePass", {Object({{"label", Text("cp")}, {"timestampWrites",
                                                                     Object({{"querySet", QuerySet()},
                                                                             {"endOfPassWriteIndex", Int(1)}})}})});
  EXPECT_FALSE(seen_.pass_null);
  EXPECT_EQ(seen_.label, "cp");
  ASSERT_TRUE(seen_.has_timestamps);
  EXPECT_EQ(seen_.timestamps.beginningOfPassWriteIndex, 0xFFFFFFFFu);
  EXPECT_EQ(seen_.timestamps.endOfPassWriteIndex, 1u);
  EXPECT_EQ(Thrown([&] { Call(encoder_, "beginComputePass", {kUndefinedValue}); }), "expected object");
  EXPECT_EQ(Thrown([&] { Call(encoder_, "finish", {kUndefinedValue}); }), "expected object");

  const ztval first = Call(encoder_, "finish");
  const ztval second = Call(encoder_, "finish", {Object({{"label", Text("cb")}})});
  EXPECT_NE(ValueAsObject(first), ValueAsObject(second));
  EXPECT_NE(TaggedCast<CommandBufferBox>(ValueAsObject(second)), nullptr);
  EXPECT_EQ(seen_.calls, (std::vector<std::string>{"Finish <none>", "Finish cb"}));
  Call(encoder_, "pushDebugGroup", {Text("g")});
  Call(encoder_, "insertDebugMarker", {Int(7)});
  Call(encoder_, "popDebugGroup");
  EXPECT_EQ(std::vector<std::string>(seen_.calls.end() - 3, seen_.calls.end()),
            (std::vector<std::string>{"Push g", "Marker 7", "Pop"}));
  // The command buffer's label is write-only.
  ValueAsObject(second)->Set(InternName("label"), Text("named"));
  EXPECT_EQ(seen_.calls.back(), "BufferLabel named");
  EXPECT_TRUE(Is(Get(second, "label"), ValueKind::Undefined));
  // A receiver of another type, after the named arguments were converted.
  const ztval buffer = NewBuffer(16);
  QXObjectBase* clear = ValueAsObject(Get(encoder_, "clearBuffer"));
  ztval args[] = {buffer, kUndefinedValue};
  const std::optional<std::string> thrown = Thrown([&] { JS_CallObject(ValueAsObject(buffer), clear, 2, args); });
  ASSERT_TRUE(thrown);
  EXPECT_NE(thrown->find("offset"), std::string::npos) << *thrown;
  EXPECT_EQ(Thrown([&] { JS_CallObject(ValueAsObject(buffer), clear, 1, args); }), "Not a GPUCommandEncoder!");
}

TEST_F(GpuEncoders, ClearsCopiesAndQueryResolution) {
  const ztval buffer = NewBuffer(64);
  const ztval other = NewBuffer(64);
  Call(encoder_, "clearBuffer", {buffer});
  Call(encoder_, "clearBuffer", {buffer, Int(16)});
  Call(encoder_, "clearBuffer", {buffer, Int(16), Int(8)});
  Call(encoder_, "copyBufferToBuffer", {buffer, Int(4), other, Int(8), Int(16)});
  Call(encoder_, "resolveQuerySet", {QuerySet(), Int(-1), Int(2), buffer, Int(256)});
  const std::string all = std::to_string(~uint64_t{0});
  EXPECT_EQ(seen_.calls, (std::vector<std::string>{"Clear 0 " + all, "Clear 16 " + all, "Clear 16 8",
                                                   "CopyB2B 4 8 16", "Resolve 4294967295 2 256"}));
  const ztval texture = Create("createTexture", {Object({{"size", List({Int(4), Int(4)})}, {"format", Text("rgba8unorm")},
                                                          {"usage", Int(2)}})});
  const size_t textures = fake_.Live("texture").size();
  Call(encoder_, "copyBufferToTexture", {Object({{"buffer", buffer}}), Object({{"texture", texture}, {"mipLevel", Int(1)}}),
                                         List({Int(4), Int(2)})});
  EXPECT_EQ(seen_.calls.back(), "CopyB2T 0 4294967295 4294967295 mip=1 4x2x1");

  const std::optional<std::string> offset = Thrown([&] { Call(encoder_, "clearBuffer", {buffer, kUndefinedValue}); });
  ASSERT_TRUE(offset);
  EXPECT_NE(offset->find("argument 'offset'"), std::string::npos) << *offset;
  EXPECT_EQ(Thrown([&] { Call(encoder_, "copyBufferToBuffer", {buffer, Int(0), other, Int(0)}); }),
            "at least 5 arguments required in call to 'copyBufferToBuffer', got 4");
  EXPECT_EQ(Thrown([&] { Call(encoder_, "copyBufferToBuffer", {texture, Int(0), other, Int(0), Int(4)}); }),
            "Not a GPUBuffer!");
  EXPECT_EQ(Thrown([&] { Call(encoder_, "copyBufferToBuffer", {buffer, Int(0), Int(3), Int(0), Int(4)}); }),
            "Not a GPUBuffer!");
  EXPECT_EQ(Thrown([&] { Call(encoder_, "clearBuffer", {texture}); }), "Not a GPUBuffer!");
  EXPECT_EQ(Thrown([&] { Call(encoder_, "resolveQuerySet", {buffer, Int(0), Int(1), buffer, Int(0)}); }),
            "Not a GPUQuerySet!");
  EXPECT_EQ(Thrown([&] { Call(encoder_, "copyTextureToBuffer", {Object({{"texture", texture}}), Int(2), List({Int(1)})}); }),
            "expected object");
  // The texture references the copies took are all given back, refused or not.
  EXPECT_EQ(fake_.Live("texture").size(), textures);
  EXPECT_EQ(fake_.references.at(Key(TaggedCast<TextureBox>(ValueAsObject(texture))->handle)), 1);
  const size_t calls = seen_.calls.size();
  EXPECT_TRUE(Thrown([&] { Call(encoder_, "copyTextureToTexture", {Object({{"texture", texture}}), Object({}),
                                                                   List({Int(1)})}); }));
  EXPECT_EQ(seen_.calls.size(), calls);
  EXPECT_EQ(fake_.references.at(Key(TaggedCast<TextureBox>(ValueAsObject(texture))->handle)), 1);
}

TEST_F(GpuEncoders, PassMethodsPassDefaultsAndRefuseWrongObjects) {
  const ztval render = Call(encoder_, "beginRenderPass", {Object({{"colorAttachments", List({})}})});
  const ztval compute = Call(encoder_, "beginComputePass");
  const ztval buffer = NewBuffer(1024);
  const ztval group = Create("createBindGroup", {Object({{"layout", Create("createBindGroupLayout",
                                                                             {Object({{"entries", List({})}})})},
                                                         {"entries", List({})}})});
  const ztval render_pipeline = Create("createRenderPipeline", {Render({{"layout", Auto()}})});
  const ztval compute_pipeline = Create("createComputePipeline", {Object({{"compute", Stage()}, {"layout", Auto()}})});
  const uintptr_t b = Key(TaggedCast<BufferBox>(ValueAsObject(buffer))->handle);
  const uintptr_t g = Key(TaggedCast<BindGroupBox>(ValueAsObject(group))->handle);
  const std::string all = std::to_string(~uint64_t{0});
  fake_.calls.clear();
  Call(render, "draw", {Int(3)});
  Call(render, "draw", {Int(3), Int(2), Int(-1), Int(5)});
  Call(render, "drawIndexed", {Int(6)});
  Call(render, "drawIndexed", {Int(6), Int(1), Int(0), Int(-4)});
  Call(render, "setBindGroup", {Int(0)});
  Call(render, "setBindGroup", {Int(1), group, Numbers({256, 512})});
  Call(render, "setVertexBuffer", {Int(0)});
  Call(render, "setVertexBuffer", {Int(1), buffer, Int(256)});
  Call(render, "setIndexBuffer", {buffer, Text("uint32"), Int(8)});
  Call(render, "setViewport", {Real(0.5), Int(0), Int(64), Int(32), Int(0), Int(1)});
  Call(render, "setPipeline", {render_pipeline});
  Call(render, "end_");
  Call(render, "end_");
  Call(compute, "dispatchWorkgroups", {Int(4)});
  Call(compute, "dispatchWorkgroups", {Int(4), Int(2)});
  Call(compute, "setPipeline", {compute_pipeline});
  Call(compute, "end_");
  const auto hex = [](uintptr_t h) {
    char text[32];
    std::snprintf(text, sizeof text, "%#lx", static_cast<unsigned long>(h));
    return std::string(text);
  };
  const std::vector<std::string> expected = {
      "Draw 3 1 0 0",
      "Draw 3 2 4294967295 5",
      "DrawIndexed 6 1 0 0 0",
      "DrawIndexed 6 1 0 -4 0",
      "SetBindGroup 0 0x0",
      "SetBindGroup 1 " + hex(g) + " 256 512",
      "SetVertexBuffer 0 0x0 0 " + all,
      "SetVertexBuffer 1 " + hex(b) + " 256 " + all,
      "SetIndexBuffer " + hex(b) + " format=2 8 " + all,
      "SetViewport 0.5 0 64 32",
  };
  ASSERT_GE(fake_.calls.size(), expected.size() + 7);
  EXPECT_EQ(std::vector<std::string>(fake_.calls.begin(), fake_.calls.begin() + 10), expected);
  EXPECT_TRUE(fake_.calls[10].starts_with("SetPipeline "));
  EXPECT_EQ(fake_.Count("EndPass"), 2u);  // no state: the second end goes to WebGPU too
  EXPECT_EQ(fake_.Calls("Dispatch"), (std::vector<std::string>{"Dispatch 4 1 1", "Dispatch 4 2 1"}));
  EXPECT_EQ(fake_.Count("EndComputePass"), 1u);

  fake_.calls.clear();
  const auto contains = [](const std::optional<std::string>& text, const char* part) {
    return text && text->find(part) != std::string::npos;
  };
  EXPECT_EQ(Thrown([&] { Call(render, "setBindGroup", {Int(0), kUndefinedValue}); }), "Not a GPUBindGroup!");
  const std::optional<std::string> offsets = Thrown([&] { Call(render, "setBindGroup", {Int(0), group, Object({})}); });
  EXPECT_TRUE(contains(offsets, "dynamicOffsets") && contains(offsets, "type error")) << offsets.value_or("");
  EXPECT_EQ(Thrown([&] { Call(render, "setIndexBuffer", {buffer, Text("Uint16")}); }), "Invalid index format!");
  EXPECT_EQ(Thrown([&] { Call(render, "setIndexBuffer", {Int(5), Text("uint16")}); }), "Not a GPUBuffer!");
  EXPECT_EQ(Thrown([&] { Call(render, "setVertexBuffer", {Int(0), kNullValue}); }), "Not a GPUBuffer!");
  EXPECT_EQ(Thrown([&] { Call(render, "setPipeline", {compute_pipeline}); }), "Not a GPURenderPipeline");
  EXPECT_EQ(Thrown([&] { Call(compute, "setPipeline", {render_pipeline}); }), "Not a GPUComputePipeline!");
  EXPECT_EQ(Thrown([&] { Call(compute, "dispatchWorkgroupsIndirect", {group, Int(0)}); }), "Not a GPUBuffer!");
  EXPECT_TRUE(contains(Thrown([&] { Call(render, "setViewport", {Int(0), Int(0), Int(1), Int(1), Int(0)}); }),
                       "at least 6 arguments"));
  QXObjectBase* draw = ValueAsObject(Get(render, "draw"));
  ztval three = Int(3);
  EXPECT_EQ(Thrown([&] { JS_CallObject(ValueAsObject(compute), draw, 1, &three); }), "Not a GPURenderPassEncoder!");
  EXPECT_TRUE(fake_.calls.empty()) << fake_.calls.front();
}

TEST_F(GpuEncoders, BundleEncodersAndExecuteBundlesTestEveryObjectFirst) {
  const ztval bundle_encoder = Create("createRenderBundleEncoder", {Object({{"colorFormats", List({Text("rgba8unorm")})}})});
  const ztval compute_pipeline = Create("createComputePipeline", {Object({{"compute", Stage()}, {"layout", Auto()}})});
  const ztval render = Call(encoder_, "beginRenderPass", {Object({{"colorAttachments", List({})}})});
  EXPECT_EQ(Thrown([&] { Call(bundle_encoder, "setPipeline", {compute_pipeline}); }), "Not a GPURenderPipeline!");
  EXPECT_EQ(Thrown([&] { Call(bundle_encoder, "finish", {kUndefinedValue}); }), "expected object");
  EXPECT_EQ(Thrown([&] { Call(bundle_encoder, "setIndexBuffer", {NewBuffer(16), Text("Uint16")}); }),
            "Invalid index format!");
  EXPECT_EQ(Thrown([&] { Call(render, "executeBundles", {List({Int(5)})}); }), "Not a GPURenderBundle!");
  const std::optional<std::string> not_array = Thrown([&] { Call(render, "executeBundles", {Int(5)}); });
  ASSERT_TRUE(not_array);
  EXPECT_NE(not_array->find("bundles"), std::string::npos) << *not_array;
  EXPECT_NE(not_array->find("type error"), std::string::npos) << *not_array;
  const auto receiver = [&](const char* method, ztval self, std::vector<ztval> args) {
    QXObjectBase* function = ValueAsObject(Get(render, method));
    return Thrown([&] { JS_CallObject(ValueAsObject(self), function, static_cast<int32_t>(args.size()), args.data()); });
  };
  EXPECT_EQ(receiver("executeBundles", bundle_encoder, {List({})}), "Not a GPURenderPassEncoder!");
  EXPECT_EQ(receiver("setBlendConstant", encoder_, {List({Int(0), Int(0), Int(0), Int(0)})}),
            "Not a GPURenderPassEncoder!");
  EXPECT_TRUE(seen_.calls.empty());  // nothing refused reached WebGPU
  const ztval bundle = Keep(Call(bundle_encoder, "finish"));
  EXPECT_EQ(Thrown([&] { Call(render, "executeBundles", {List({bundle, Int(5)})}); }), "Not a GPURenderBundle!");
  Call(render, "executeBundles", {List({})});
  Call(render, "executeBundles", {List({bundle, bundle})});
  EXPECT_EQ(seen_.calls, (std::vector<std::string>{"BundleFinish", "ExecuteBundles 0", "ExecuteBundles 2"}));
}

// Large arrays, NaN numbers and wrong objects end in script errors or plain calls, with every reference the
// calls took given back.
TEST_F(GpuEncoders, HostileArgumentsLeaveNoReferences) {
  const ztval render = Call(encoder_, "beginRenderPass", {Object({{"colorAttachments", List({})}})});
  const ztval group = Create("createBindGroup", {Object({{"layout", Create("createBindGroupLayout",
                                                                             {Object({{"entries", List({})}})})},
                                                         {"entries", List({})}})});
  ZTLArray* big = NewZTLArray(0);
  const ztval big_value = Keep(big->ToValue());
  for (int32_t i = 0; i < 1000000; ++i) big->Push(MakeInt32Value(i & 255));
  fake_.calls.clear();
  Call(render, "setBindGroup", {Int(0), group, big_value});
  ASSERT_EQ(fake_.calls.size(), 1u);
  EXPECT_TRUE(fake_.calls[0].starts_with("SetBindGroup 0 ")) << fake_.calls[0].substr(0, 40);
  EXPECT_EQ(Thrown([&] { Call(render, "executeBundles", {big_value}); }), "Not a GPURenderBundle!");
  EXPECT_TRUE(Thrown([&] {
    Call(encoder_, "beginRenderPass", {Object({{"colorAttachments", big_value}})});
  }).value_or("").starts_with("expected object"));
  const double nan = std::nan("");
  Call(render, "setViewport", {Real(nan), Real(nan), Real(nan), Real(nan), Real(nan), Real(nan)});
  EXPECT_EQ(fake_.calls.back(), "SetViewport nan nan nan nan");
  const ztval texture = Create("createTexture", {Object({{"size", List({Int(4), Int(4)})}, {"format", Text("rgba8unorm")},
                                                          {"usage", Int(2)}})});
  const ztval buffer = NewBuffer(64);
  const std::vector<ztval> wrong = {Int(1), kNullValue, Text("x"), group, texture, buffer, encoder_, render};
  for (const ztval w : wrong) {
    EXPECT_TRUE(Thrown([&] { Call(encoder_, "copyTextureToTexture", {Object({{"texture", texture}}),
                                                                    Object({{"texture", w}}), List({Int(1)})}); }) ||
                w == texture);
    EXPECT_TRUE(Thrown([&] { Call(encoder_, "copyBufferToBuffer", {w, Int(0), buffer, Int(0), Int(4)}); }) || w == buffer);
    EXPECT_TRUE(Thrown([&] { Call(render, "setVertexBuffer", {Int(0), w}); }) || w == buffer);
  }
  EXPECT_EQ(fake_.references.at(Key(TaggedCast<TextureBox>(ValueAsObject(texture))->handle)), 1);
}

}  // namespace
}  // namespace zt::testing
