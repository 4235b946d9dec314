// The device's creation methods, the queue and the buffer's map bookkeeping on the recording WebGPU table:
// what each descriptor becomes in the WebGPU record, its defaults and its errors. The device here is a box
// over a copy of the table whose creation calls keep a copy of what they were given.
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

namespace zt::testing {
namespace {

// What the last creation calls were given, copied while the pointers were valid.
struct Seen {
  bool sampler_null = false;
  wgpu::SamplerDescriptor sampler;
  std::string label;
  std::vector<wgpu::BindGroupLayoutEntry> layout_entries;
  std::vector<wgpu::BindGroupEntry> group_entries;
  wgpu::BindGroupLayout group_layout = nullptr;
  std::vector<wgpu::BindGroupLayout> pipeline_layouts;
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
  int creations = 0;
};
Seen* g_seen = nullptr;
const wgpu::Api* g_base = nullptr;

std::string LabelOf(wgpu::StringView view) { return view.data == nullptr ? "<null>" : wgpu::ToString(view); }

wgpu::Api RecordingApi(const wgpu::Api& base) {
  wgpu::Api a = base;
  a.DeviceCreateSampler = [](wgpu::Device device, const wgpu::SamplerDescriptor* d) {
    ++g_seen->creations;
    g_seen->sampler_null = d == nullptr;
    if (d != nullptr) {
      g_seen->sampler = *d;
      g_seen->label = LabelOf(d->label);
    }
    return g_base->DeviceCreateSampler(device, d != nullptr ? d : &g_seen->sampler);
  };
  a.DeviceCreateBindGroupLayout = [](wgpu::Device device, const wgpu::BindGroupLayoutDescriptor* d) {
    ++g_seen->creations;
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
    const auto* source = reinterpret_cast<const wgpu::ShaderSourceWGSL*>(d->nextInChain);
    g_seen->shader_chain_type = source->chain.sType;
    g_seen->shader_code = wgpu::ToString(source->code);
    g_seen->label = LabelOf(d->label);
    return g_base->DeviceCreateShaderModule(device, d);
  };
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
  a.QuerySetGetCount = [](wgpu::QuerySet) { return g_seen->query_set.count; };
  a.QuerySetGetType = [](wgpu::QuerySet) { return g_seen->query_set.type; };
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
    return g_base->DeviceCreateCommandEncoder(device, d);
  };
  a.QueueWriteTexture = [](wgpu::Queue, const wgpu::TexelCopyTextureInfo* to, const void* data, size_t size,
                           const wgpu::TexelCopyBufferLayout* layout, const wgpu::Extent3D* extent) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    g_seen->texture_data.assign(bytes, bytes + size);
    g_seen->texture_target = *to;
    g_seen->texture_layout = *layout;
    g_seen->texture_extent = *extent;
  };
  a.QueueOnSubmittedWorkDone = [](wgpu::Queue, wgpu::CallbackInfo<wgpu::QueueWorkDoneCallback>) {
    ++g_seen->work_done_requests;
    return wgpu::Future{};
  };
  a.BufferGetSize = [](wgpu::Buffer h) -> uint64_t {
    return testing_gfx::CurrentFake().Bytes(reinterpret_cast<uintptr_t>(h)).size();
  };
  a.BufferGetMapState = [](wgpu::Buffer) -> uint32_t { return 1; };
  a.BufferGetUsage = [](wgpu::Buffer) -> wgpu::Flags { return 0; };
  return a;
}

class GpuResources : public GpuApiOnFake {
 protected:
  GpuResources() : api_(RecordingApi(fake_.api())) {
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
  ztval NewBuffer(int32_t size, bool mapped = false) {
    return Create("createBuffer", {Object({{"size", Int(size)}, {"usage", Int(9)}, {"mappedAtCreation", MakeBoolValue(mapped)}})});
  }
  ztval Layout() { return Create("createBindGroupLayout", {Object({{"entries", List({})}})}); }

  Seen seen_;
  wgpu::Api api_;
  ztval device_ = kUndefinedValue;
  ztval queue_ = kUndefinedValue;
};

TEST_F(GpuResources, SamplerDefaultsWordsAndTheMissingDescriptor) {
  Create("createSampler", {Object({})});
  const wgpu::SamplerDescriptor& s = seen_.sampler;
  EXPECT_FALSE(seen_.sampler_null);
  EXPECT_EQ(std::vector<uint32_t>({s.addressModeU, s.addressModeV, s.addressModeW}), std::vector<uint32_t>({1, 1, 1}));
  EXPECT_EQ(std::vector<uint32_t>({s.magFilter, s.minFilter, s.mipmapFilter}), std::vector<uint32_t>({1, 1, 1}));
  EXPECT_EQ(s.lodMinClamp, 0.0f);
  EXPECT_EQ(s.lodMaxClamp, 32.0f);
  EXPECT_EQ(s.compare, 0u);
  EXPECT_EQ(s.maxAnisotropy, 1);
  EXPECT_EQ(seen_.label, "<null>");

  Create("createSampler", {Object({{"addressModeV", Text("mirror-repeat")}, {"minFilter", Text("linear")},
                                   {"mipmapFilter", Text("linear")}, {"lodMaxClamp", MakeRealValue(4.5)},
                                   {"compare", Text("never")}, {"maxAnisotropy", Int(65537)}, {"label", Int(5)}})});
  EXPECT_EQ(seen_.sampler.addressModeV, 3u);
  EXPECT_EQ(seen_.sampler.minFilter, 2u);
  EXPECT_EQ(seen_.sampler.mipmapFilter, 2u);
  EXPECT_EQ(seen_.sampler.lodMaxClamp, 4.5f);
  EXPECT_EQ(seen_.sampler.compare, 1u);
  EXPECT_EQ(seen_.sampler.maxAnisotropy, 1);  // the low 16 bits of 65537
  EXPECT_EQ(seen_.label, "5");

  Create("createSampler", {});
  EXPECT_TRUE(seen_.sampler_null);
  Create("createCommandEncoder", {});
  EXPECT_TRUE(seen_.encoder_null);
  Create("createCommandEncoder", {Object({{"label", Text("enc")}})});
  EXPECT_FALSE(seen_.encoder_null);
  EXPECT_EQ(seen_.label, "enc");

  const int before = seen_.creations;
  const struct {
    const char* key;
    const char* word;
    const char* error;
  } rows[] = {
      {"addressModeU", "Repeat", "Invalid address mode!"},     {"addressModeW", "clamp", "Invalid address mode!"},
      {"magFilter", "bilinear", "Invalid filter mode!"},       {"minFilter", "", "Invalid filter mode!"},
      {"mipmapFilter", "LINEAR", "Invalid mipmap filter mode!"}, {"compare", "less-than", "Invalid compare function!"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Refused("createSampler", {Object({{row.key, Text(row.word)}})}), row.error) << row.key;
  }
  for (const char* method : {"createSampler", "createCommandEncoder"}) {
    EXPECT_EQ(Refused(method, {kUndefinedValue}), "expected object") << method;
    EXPECT_EQ(Refused(method, {kNullValue}), "expected object") << method;
  }
  EXPECT_EQ(seen_.creations, before);  // nothing was created by a refused call
}

TEST_F(GpuResources, LayoutEntriesFillOnlyTheRecordsGiven) {
  const ztval none = Object({{"binding", Int(0)}, {"visibility", Int(4)}});
  const ztval buffer = Object({{"binding", Int(1)}, {"visibility", Int(2)}, {"buffer", Object({})}});
  const ztval all = Object({{"binding", Int(2)}, {"visibility", Int(1)},
                            {"buffer", Object({{"type", Text("read-only-storage")}, {"hasDynamicOffset", MakeBoolValue(true)},
                                               {"minBindingSize", Int(64)}})},
                            {"sampler", Object({{"type", Text("comparison")}})},
                            {"texture", Object({{"sampleType", Text("uint")}, {"viewDimension", Text("cube")},
                                                {"multisampled", MakeBoolValue(true)}})},
                            {"storageTexture", Object({{"access", Text("read-write")}, {"format", Text("rgba8unorm")},
                                                       {"viewDimension", Text("3d")}})}});
  const ztval defaults = Object({{"binding", Int(3)}, {"visibility", Int(4)}, {"sampler", Object({})},
                                 {"texture", Object({})}, {"storageTexture", Object({{"format", Text("r32float")}})}});
  Create("createBindGroupLayout", {Object({{"entries", List({none, buffer, all, defaults})}, {"label", Text("bgl")}})});
  ASSERT_EQ(seen_.layout_entries.size(), 4u);
  EXPECT_EQ(seen_.label, "bgl");
  const wgpu::BindGroupLayoutEntry& e0 = seen_.layout_entries[0];
  EXPECT_EQ(e0.visibility, 4u);
  EXPECT_EQ(std::vector<uint32_t>({e0.buffer.type, e0.sampler.type, e0.texture.sampleType, e0.storageTexture.access}),
            std::vector<uint32_t>({0, 0, 0, 0}));  // BindingNotUsed
  EXPECT_EQ(e0.texture.viewDimension, 2u);
  const wgpu::BindGroupLayoutEntry& e1 = seen_.layout_entries[1];
  EXPECT_EQ(e1.binding, 1u);
  EXPECT_EQ(e1.buffer.type, 2u);  // uniform
  EXPECT_EQ(e1.buffer.hasDynamicOffset, 0u);
  EXPECT_EQ(e1.buffer.minBindingSize, 0u);
  EXPECT_EQ(e1.sampler.type, 0u);
  const wgpu::BindGroupLayoutEntry& e2 = seen_.layout_entries[2];
  EXPECT_EQ(e2.buffer.type, 4u);
  EXPECT_EQ(e2.buffer.hasDynamicOffset, 1u);
  EXPECT_EQ(e2.buffer.minBindingSize, 64u);
  EXPECT_EQ(e2.sampler.type, 4u);
  EXPECT_EQ(e2.texture.sampleType, 6u);
  EXPECT_EQ(e2.texture.viewDimension, 4u);
  EXPECT_EQ(e2.texture.multisampled, 1u);
  EXPECT_EQ(e2.storageTexture.access, 4u);
  EXPECT_EQ(e2.storageTexture.format, 18u);
  EXPECT_EQ(e2.storageTexture.viewDimension, 6u);
  const wgpu::BindGroupLayoutEntry& e3 = seen_.layout_entries[3];
  EXPECT_EQ(e3.sampler.type, 2u);             // filtering
  EXPECT_EQ(e3.texture.sampleType, 2u);       // float
  EXPECT_EQ(e3.storageTexture.access, 2u);    // write-only
  EXPECT_EQ(e3.storageTexture.viewDimension, 2u);

  Create("createBindGroupLayout", {Object({{"entries", List({})}})});
  EXPECT_EQ(seen_.layout_entries.size(), 0u);
  EXPECT_EQ(seen_.label, "<null>");
}

TEST_F(GpuResources, DescriptorErrorsEndTheCallBeforeAnythingIsMade) {
  const auto entry = [&](const char* key, ztval record) {
    return Object({{"entries", List({Object({{"binding", Int(0)}, {"visibility", Int(1)}, {key, record}})})}});
  };
  const ztval buffer = NewBuffer(64);
  const ztval layout = Layout();
  const ztval texture = Create("createTexture", {Object({{"size", List({Int(4)})}, {"format", Text("rgba8unorm")},
                                                          {"usage", Int(4)}})});
  const auto group = [&](ztval resource) {
    return Object({{"layout", layout}, {"entries", List({Object({{"binding", Int(0)}, {"resource", resource}})})}});
  };
  const struct {
    const char* method;
    ztval descriptor;
    const char* error;
  } rows[] = {
      {"createBindGroupLayout", Object({}), "type error"},
      {"createBindGroupLayout", Object({{"entries", Object({})}}), "type error"},
      {"createBindGroupLayout", Object({{"entries", List({Int(5)})}}), "expected object"},
      {"createBindGroupLayout", entry("buffer", Int(5)), "expected object"},
      {"createBindGroupLayout", entry("buffer", Object({{"type", Text("Uniform")}})), "Invalid buffer binding type!"},
      {"createBindGroupLayout", entry("sampler", Object({{"type", Text("linear")}})), "Invalid sampler binding type!"},
      {"createBindGroupLayout", entry("texture", Object({{"sampleType", Text("int")}})), "Invalid texture sample type!"},
      {"createBindGroupLayout", entry("texture", Object({{"viewDimension", Text("2D")}})),
       "Invalid texture view dimension!"},
      {"createBindGroupLayout", entry("storageTexture", Object({})), "Invalid texture format!"},
      {"createBindGroupLayout", entry("storageTexture", Object({{"access", Text("write")}, {"format", Text("r32float")}})),
       "Invalid storage texture access!"},
      {"createPipelineLayout", Object({{"bindGroupLayouts", List({Int(5)})}}), "Not a GPUBindGroupLayout!"},
      {"createPipelineLayout", Object({{"bindGroupLayouts", List({layout, buffer})}}), "Not a GPUBindGroupLayout!"},
      {"createPipelineLayout", Object({{"bindGroupLayouts", Int(5)}}), "type error"},
      {"createBindGroup", Object({{"layout", buffer}, {"entries", List({})}}), "Not a GPUBindGroupLayout!"},
      {"createBindGroup", Object({{"layout", layout}, {"entries", Object({})}}), "type error"},
      {"createBindGroup", group(buffer), "Not a GPUBuffer!"},
      {"createBindGroup", group(texture), "Not a GPUBuffer!"},
      {"createBindGroup", group(Int(3)), "expected object"},
      {"createBindGroup", group(Object({{"buffer", layout}})), "Not a GPUBuffer!"},
      {"createTexture", Object({{"format", Text("rgba8unorm")}, {"usage", Int(4)}}), "expected object"},
      {"createTexture", Object({{"size", List({Int(4)})}, {"dimension", Text("2D")}, {"format", Text("rgba8unorm")}}),
       "Invalid texture dimension!"},
      {"createTexture", Object({{"size", List({Int(4)})}, {"format", Text("RGBA8")}}), "Invalid texture format!"},
      {"createTexture", Object({{"size", List({Int(4)})}, {"format", Text("rgba8unorm")}, {"usage", Int(4)},
                                {"viewFormats", Text("rgba8unorm")}}),
       "type error"},
      {"createQuerySet", Object({{"count", Int(2)}}), "Invalid query type!"},
      {"createQuerySet", Object({{"type", Text("Occlusion")}, {"count", Int(2)}}), "Invalid query type!"},
      {"createBuffer", Object({{"usage", Int(1)}}), "I64 argument is undefined"},
      {"createRenderBundleEncoder", Object({}), "type error"},
      {"createShaderModule", Int(5), "expected object"},
  };
  const int before = seen_.creations;
  for (const auto& row : rows) {
    const std::optional<std::string> thrown = Refused(row.method, {row.descriptor});
    ASSERT_TRUE(thrown) << row.method << " " << row.error;
    EXPECT_TRUE(thrown->starts_with(row.error)) << row.method << ": " << *thrown << " (expected " << row.error << ")";
  }
  EXPECT_EQ(seen_.creations, before);
  // Every method checks its receiver before the descriptor.
  const ztval not_device = Object({});
  ValueAsObject(not_device)->SetPrototype(ValueAsObject(Global("[[GPUDevice]]")));
  for (const char* method : {"createBindGroupLayout", "createPipelineLayout", "createBindGroup", "createShaderModule",
                             "createBuffer", "createTexture", "createSampler", "createQuerySet", "createCommandEncoder",
                             "createRenderBundleEncoder"}) {
    EXPECT_EQ(Thrown([&] { Call(not_device, method, {kUndefinedValue}); }), "Not a GPUDevice!") << method;
  }
}

TEST_F(GpuResources, BindGroupResourcesResolveInOrder) {
  const ztval layout = Layout();
  const ztval buffer = NewBuffer(1024);
  const ztval sampler = Create("createSampler", {});
  const ztval texture = Create("createTexture", {Object({{"size", List({Int(4), Int(4)})}, {"format", Text("rgba8unorm")},
                                                          {"usage", Int(4)}})});
  const ztval view = Call(texture, "createView");
  const auto entry = [&](int32_t binding, ztval resource) {
    return Object({{"binding", Int(binding)}, {"resource", resource}});
  };
  Create("createBindGroup",
         {Object({{"layout", layout},
                  {"entries", List({entry(0, Object({{"buffer", buffer}})),
                                    entry(1, Object({{"buffer", buffer}, {"offset", Int(256)}})),
                                    entry(2, Object({{"buffer", buffer}, {"offset", Int(16)}, {"size", Int(32)}})),
                                    entry(3, sampler), entry(4, view)})}})});
  EXPECT_EQ(seen_.group_layout, BoxArgument<BindGroupLayoutBox>(layout)->handle);
  ASSERT_EQ(seen_.group_entries.size(), 5u);
  const wgpu::Buffer handle = BoxArgument<BufferBox>(buffer)->handle;
  const struct {
    uint64_t offset, size;
  } buffers[] = {{0, wgpu::kU64Undefined}, {256, wgpu::kU64Undefined}, {16, 32}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(seen_.group_entries[i].buffer, handle) << i;
    EXPECT_EQ(seen_.group_entries[i].offset, buffers[i].offset) << i;
    EXPECT_EQ(seen_.group_entries[i].size, buffers[i].size) << i;
  }
  EXPECT_EQ(seen_.group_entries[3].sampler, BoxArgument<SamplerBox>(sampler)->handle);
  EXPECT_EQ(seen_.group_entries[3].buffer, nullptr);
  EXPECT_EQ(seen_.group_entries[4].textureView, BoxArgument<TextureViewBox>(view)->handle);
  EXPECT_EQ(seen_.group_entries[4].offset, 0u);

  Create("createPipelineLayout", {Object({{"bindGroupLayouts", List({layout, layout})}})});
  EXPECT_EQ(seen_.pipeline_layouts,
            std::vector<wgpu::BindGroupLayout>(2, BoxArgument<BindGroupLayoutBox>(layout)->handle));
  // The handles named were borrowed: the layout's one reference is its box's.
  EXPECT_EQ(fake_.references[reinterpret_cast<uintptr_t>(BoxArgument<BindGroupLayoutBox>(layout)->handle)], 1);
}

TEST_F(GpuResources, TexturesShadersQuerySetsAndBundleEncoders) {
  Create("createTexture", {Object({{"size", Object({{"width", Int(8)}, {"height", Int(4)}})},
                                   {"format", Text("bgra8unorm")}, {"usage", Int(0x14)}})});
  const wgpu::TextureDescriptor& t = seen_.texture;
  EXPECT_EQ(std::vector<uint32_t>({t.size.width, t.size.height, t.size.depthOrArrayLayers}),
            std::vector<uint32_t>({8, 4, 1}));
  EXPECT_EQ(t.dimension, 2u);
  EXPECT_EQ(t.mipLevelCount, 1u);
  EXPECT_EQ(t.sampleCount, 1u);
  EXPECT_EQ(t.format, 23u);
  EXPECT_EQ(t.usage, 0x14u);
  EXPECT_EQ(t.viewFormatCount, 0u);
  Create("createTexture", {Object({{"size", List({Int(16), Int(16), Int(2)})}, {"dimension", Text("3d")},
                                   {"mipLevelCount", Int(3)}, {"format", Text("rgba8unorm")}, {"usage", Int(4)},
                                   {"viewFormats", List({Text("rgba8unorm-srgb")})}})});
  EXPECT_EQ(seen_.texture.size.depthOrArrayLayers, 2u);
  EXPECT_EQ(seen_.texture.dimension, 3u);
  EXPECT_EQ(seen_.texture.mipLevelCount, 3u);
  EXPECT_EQ(seen_.view_formats, std::vector<uint32_t>({19}));

  // An empty descriptor: the code is the text "undefined"; WebGPU judges it.
  EXPECT_EQ(Refused("createShaderModule", {Object({})}), std::nullopt);
  EXPECT_EQ(seen_.shader_code, "undefined");
  EXPECT_EQ(seen_.shader_chain_type, wgpu::kSTypeShaderSourceWGSL);
  Create("createShaderModule", {Object({{"code", Text("@compute @workgroup_size(1) fn main() {}")}, {"label", Int(5)}})});
  EXPECT_EQ(seen_.shader_code, "@compute @workgroup_size(1) fn main() {}");
  EXPECT_EQ(seen_.label, "5");

  const ztval occlusion = Create("createQuerySet", {Object({{"type", Text("occlusion")}, {"count", Int(4)}})});
  EXPECT_EQ(String(Get(occlusion, "type")), "occlusion");
  EXPECT_EQ(ValueToInt64(Get(occlusion, "count")), 4);
  const ztval timestamps = Create("createQuerySet", {Object({{"type", Text("timestamp")}, {"count", Int(2)}})});
  EXPECT_EQ(String(Get(timestamps, "type")), "timestamp");

  Create("createRenderBundleEncoder", {Object({{"colorFormats", List({Text("bgra8unorm"), Text("r8unorm")})},
                                               {"depthReadOnly", MakeBoolValue(true)}})});
  EXPECT_EQ(seen_.bundle_formats, std::vector<uint32_t>({23, 1}));
  EXPECT_EQ(seen_.bundle.depthReadOnly, 1u);
  EXPECT_EQ(seen_.bundle.stencilReadOnly, 0u);
  EXPECT_EQ(seen_.bundle.depthStencilFormat, 0u);
  EXPECT_EQ(seen_.bundle.sampleCount, 1u);

  const ztval mapped = NewBuffer(16, true);
  EXPECT_EQ(BoxArgument<BufferBox>(mapped)->mapMode, 2);
  EXPECT_EQ(BoxArgument<BufferBox>(NewBuffer(16))->mapMode, 0);
}

// ---- The queue

class GpuQueue : public GpuResources {
 protected:
  std::vector<float> Floats(ztval buffer, size_t count) {
    std::vector<float> out(count);
    std::memcpy(out.data(), fake_.Bytes(reinterpret_cast<uintptr_t>(BoxArgument<BufferBox>(buffer)->handle)).data(),
                count * 4);
    return out;
  }
};

TEST_F(GpuQueue, SubmitFlushesTheBatchAndChecksEveryElementFirst) {
  Render_EndFrame();
  Render_BeginNextFrame(false);
  EmitQuad(-1, 0, 0, 8, 8, 0, 0, 1, 1, ~0u, ~0u, ~0u, ~0u);
  const size_t draws = fake_.Count("Draw");
  const ztval cb = Keep(WrapNewHandle<CommandBufferBox>(
      &api_, reinterpret_cast<wgpu::CommandBuffer>(fake_.NewHandle("command buffer"))));
  const size_t submits = fake_.Count("Submit");
  EXPECT_EQ(Thrown([&] { Call(queue_, "submit", {List({cb, Int(5)})}); }), "Not a GPUCommandBuffer!");
  EXPECT_EQ(fake_.Count("Submit"), submits);
  EXPECT_EQ(fake_.Count("Draw"), draws);  // not flushed either
  Call(queue_, "submit", {List({})});
  EXPECT_GT(fake_.Count("Draw"), draws);  // the 2D batch went first
  EXPECT_EQ(fake_.Calls("Submit").back(), "Submit 0");
  Call(queue_, "submit", {List({cb, cb})});
  EXPECT_EQ(fake_.Calls("Submit").back(), "Submit 2");
  const std::optional<std::string> thrown = Thrown([&] { Call(queue_, "submit", {Object({})}); });
  ASSERT_TRUE(thrown);
  EXPECT_NE(thrown->find("commandBuffers"), std::string::npos) << *thrown;
}

// A clear asked for with nothing drawn after it waits to become the load operation of the target's next pass;
// a script's submit records it first, or the script's pass over the target would be wiped by it.
TEST_F(GpuQueue, SubmitRecordsAWaitingClearBeforeTheScriptsWork) {
  Render_EndFrame();
  Render_BeginNextFrame(false);
  RequestClear(0xFFFF0000u, 1.0f, 0, 7);  // blue, as draw_clear(c_blue) asks
  const size_t before = fake_.calls.size();
  Call(queue_, "submit", {List({})});
  const std::vector<std::string> calls(fake_.calls.begin() + static_cast<std::ptrdiff_t>(before), fake_.calls.end());
  const auto clear = std::find_if(calls.begin(), calls.end(), [](const std::string& line) {
    return line.starts_with("BeginRenderPass") && line.find("[clear") != std::string::npos &&
           line.find("rgba=0.000,0.000,1.000,1.000") != std::string::npos;
  });
  const auto submit = std::find_if(calls.begin(), calls.end(),
                                   [](const std::string& line) { return line.starts_with("Submit"); });
  ASSERT_NE(clear, calls.end()) << ::testing::PrintToString(calls);
  ASSERT_NE(submit, calls.end());
  EXPECT_LT(clear - calls.begin(), submit - calls.begin());
}

TEST_F(GpuQueue, WriteBufferTakesFloatsFromArraysAndBytesFromBuffers) {
  const ztval buffer = NewBuffer(64);
  const ztval numbers = List({Int(1), Int(2), MakeRealValue(3.0)});
  Call(queue_, "writeBuffer", {buffer, Int(0), numbers});
  EXPECT_EQ(fake_.Calls("WriteBuffer").back().substr(fake_.Calls("WriteBuffer").back().rfind(' ')), " 12");
  EXPECT_EQ(Floats(buffer, 3), std::vector<float>({1.0f, 2.0f, 3.0f}));
  Call(queue_, "writeBuffer", {buffer, Int(16), numbers, Int(1)});
  EXPECT_TRUE(fake_.Calls("WriteBuffer").back().ends_with(" 16 8")) << fake_.Calls("WriteBuffer").back();
  EXPECT_EQ(Floats(buffer, 6)[4], 2.0f);
  EXPECT_EQ(Floats(buffer, 6)[5], 3.0f);
  Call(queue_, "writeBuffer", {buffer, Int(32), numbers, Int(0), Int(1)});
  EXPECT_TRUE(fake_.Calls("WriteBuffer").back().ends_with(" 32 4"));

  // A byte buffer: dataOffset and size count bytes.
  const int32_t id = BufferTable::Create(8, kBufferFixed, 1);
  IBuffer* bytes = GetBuffer(id);
  for (uint8_t i = 0; i < 8; ++i) bytes->data[i] = static_cast<uint8_t>(0xA0 + i);
  Call(queue_, "writeBuffer", {buffer, Int(40), Int(id), Int(4)});
  EXPECT_TRUE(fake_.Calls("WriteBuffer").back().ends_with(" 40 4"));
  const std::vector<uint8_t>& stored = fake_.Bytes(reinterpret_cast<uintptr_t>(BoxArgument<BufferBox>(buffer)->handle));
  EXPECT_EQ(std::vector<uint8_t>(stored.begin() + 40, stored.begin() + 44), std::vector<uint8_t>({0xA4, 0xA5, 0xA6, 0xA7}));

  const size_t writes = fake_.Count("WriteBuffer");
  const struct {
    std::vector<ztval> args;
    const char* error;
  } rows[] = {
      {{buffer, Int(0), MakeRealValue(3.5)}, "expected int32"},
      {{buffer, Int(0), Int(id + 1000)}, "Invalid argument 'data'! Expected an array or an existing buffer."},
      {{queue_, Int(0), numbers}, "Not a GPUBuffer!"},
      {{buffer, Int(0), numbers, Int(4)}, "writeBuffer offset 4 and size -1 exceed the data's 3!"},
      {{buffer, Int(0), numbers, Int(1), Int(3)}, "writeBuffer offset 1 and size 3 exceed the data's 3!"},
      {{buffer, Int(0), numbers, Int(-1)}, "writeBuffer offset -1 and size 4 exceed the data's 3!"},
      {{buffer, Int(0), Int(id), Int(0), Int(9)}, "writeBuffer offset 0 and size 9 exceed the data's 8!"},
      {{buffer, Int(0), Int(id), Int(2), Int(-2)}, "writeBuffer offset 2 and size -2 exceed the data's 8!"},
      {{buffer, Int(0), Int(id), MakeRealValue(4611686018427387904.0), Int(4)},
       "writeBuffer offset 4611686018427387904 and size 4 exceed the data's 8!"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Thrown([&] { Call(queue_, "writeBuffer", row.args); }), row.error);
  }
  EXPECT_EQ(fake_.Count("WriteBuffer"), writes);
  BufferTable::Delete(id);
}

TEST_F(GpuQueue, WriteTextureReadsItsRecordsAndWritesWords) {
  const ztval texture = Create("createTexture", {Object({{"size", List({Int(64), Int(4)})}, {"format", Text("rgba8unorm")},
                                                          {"usage", Int(2)}})});
  Call(queue_, "writeTexture", {Object({{"texture", texture}}), List({Int(255)}), Object({}), List({Int(64)})});
  EXPECT_EQ(seen_.texture_data, std::vector<uint8_t>({0xFF, 0, 0, 0}));
  EXPECT_EQ(seen_.texture_layout.offset, 0u);
  EXPECT_EQ(seen_.texture_layout.bytesPerRow, wgpu::kU32Undefined);
  EXPECT_EQ(seen_.texture_layout.rowsPerImage, wgpu::kU32Undefined);
  const wgpu::Extent3D& e = seen_.texture_extent;
  EXPECT_EQ(std::vector<uint32_t>({e.width, e.height, e.depthOrArrayLayers}), std::vector<uint32_t>({64, 1, 1}));
  EXPECT_EQ(seen_.texture_target.texture, BoxArgument<TextureBox>(texture)->handle);
  EXPECT_EQ(seen_.texture_target.aspect, 1u);

  Call(queue_, "writeTexture", {Object({{"texture", texture}, {"origin", List({Int(5)})}, {"mipLevel", Int(0)},
                                        {"aspect", Text("all")}}),
                                List({Int(1), Int(2)}), Object({{"offset", Int(4)}, {"bytesPerRow", Int(256)}}),
                                Object({{"width", Int(8)}, {"height", Int(4)}})});
  EXPECT_EQ(seen_.texture_target.origin.x, 5u);
  EXPECT_EQ(seen_.texture_target.origin.y, 0u);
  EXPECT_EQ(seen_.texture_layout.offset, 4u);
  EXPECT_EQ(seen_.texture_layout.bytesPerRow, 256u);
  EXPECT_EQ(std::vector<uint32_t>({e.width, e.height, e.depthOrArrayLayers}), std::vector<uint32_t>({8, 4, 1}));
  Call(queue_, "writeTexture", {Object({{"texture", texture}, {"origin", Object({{"y", Int(2)}})}}), List({Int(1)}),
                                Object({}), List({Int(1), Int(1), Int(1)})});
  EXPECT_EQ(seen_.texture_target.origin.x, 0u);
  EXPECT_EQ(seen_.texture_target.origin.y, 2u);
  // The texture's reference taken for the write was given back.
  EXPECT_EQ(fake_.references[reinterpret_cast<uintptr_t>(BoxArgument<TextureBox>(texture)->handle)], 1);

  const ztval dest = Object({{"texture", texture}});
  const struct {
    std::vector<ztval> args;
    const char* error;
  } rows[] = {
      {{dest, List({Int(1)}), Object({}), List({})}, "index out of range"},
      {{dest, List({Int(1)}), Object({}), Object({{"height", Int(4)}})}, "incorrect type (undefined)"},
      {{Object({{"texture", texture}, {"aspect", Text("depth")}}), List({Int(1)}), Object({}), List({Int(1)})},
       "Invalid texture aspect!"},
      {{Object({}), List({Int(1)}), Object({}), List({Int(1)})}, "Not a GPUTexture!"},
      {{dest, List({Int(1)}), Int(0), List({Int(1)})}, "expected object"},
      {{dest, MakeRealValue(1.5), Object({}), List({Int(1)})}, "expected int32"},
      {{kUndefinedValue, List({Int(1)}), Object({}), List({Int(1)})}, "expected object"},
  };
  seen_.texture_data.clear();
  for (const auto& row : rows) {
    const std::optional<std::string> thrown = Thrown([&] { Call(queue_, "writeTexture", row.args); });
    ASSERT_TRUE(thrown) << row.error;
    EXPECT_TRUE(thrown->find(row.error) != std::string::npos) << *thrown << " (expected " << row.error << ")";
  }
  EXPECT_TRUE(seen_.texture_data.empty());
  EXPECT_EQ(fake_.references[reinterpret_cast<uintptr_t>(BoxArgument<TextureBox>(texture)->handle)], 1);
}

TEST_F(GpuQueue, WorkDoneWithoutAFunctionAsksNothing) {
  EXPECT_TRUE(Is(Call(queue_, "onSubmittedWorkDone"), ValueKind::Undefined));
  EXPECT_EQ(seen_.work_done_requests, 0);
  EXPECT_TRUE(Thrown([&] { Call(queue_, "onSubmittedWorkDone", {Int(5)}); }).has_value());
  EXPECT_EQ(seen_.work_done_requests, 0);
}

// ---- Map bookkeeping: statuses, pending unmaps and destroys, range validity

TEST(GpuMapStatus, TheLibrarysStatusesBecomeTheScriptsOnes) {
  const struct {
    uint32_t status;
    bool ended, destroyed;
    int32_t script;
  } rows[] = {
      {1, false, false, 1}, {2, false, false, 2}, {3, false, false, 3}, {4, false, false, 4},
      {4, true, false, 7},  {4, true, true, 6},   {1, true, false, 7},  {1, true, true, 6},
      {3, true, false, 3},  {2, true, true, 2},   {9, false, false, 4}, {1, false, true, 1},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(MapStatusForScript(row.status, row.ended, row.destroyed), row.script)
        << row.status << " " << row.ended << " " << row.destroyed;
  }
}

std::vector<int32_t> g_statuses;
ztval OnMapped(ztval, ztval, int32_t argc, const ztval* argv) {
  g_statuses.push_back(argc > 0 ? ValueToInt32(argv[0]) : -1);
  return kUndefinedValue;
}

TEST_F(GpuResources, MapRequestsAnswerWithWhatTheBufferSaw) {
  g_statuses.clear();
  const ztval callback = Keep(MakeObjectValue(make_native_function(OnMapped, 2, "on_mapped")));
  fake_.hold_maps = true;
  const ztval buffer = NewBuffer(16);
  BufferBox* box = BoxArgument<BufferBox>(buffer);
  EXPECT_EQ(Thrown([&] { Call(buffer, "unmap"); }), "Buffer not mapped!");
  // Unmapped, then destroyed, while pending: the library aborts both the same way.
  Call(buffer, "mapAsync", {Int(1), callback});
  EXPECT_EQ(Thrown([&] { Call(buffer, "getMappedRange"); }), "Buffer not mapped!");
  Call(buffer, "unmap");
  fake_.map_status = wgpu::kMapAborted;
  fake_.DeliverHeldMaps();
  RunGpuCompletions();
  Call(buffer, "mapAsync", {Int(1), Int(0), Int(16), callback});
  Call(buffer, "destroy");
  fake_.DeliverHeldMaps();
  RunGpuCompletions();
  fake_.map_status = wgpu::kMapError;
  Call(buffer, "mapAsync", {Int(1), callback});
  fake_.DeliverHeldMaps();
  RunGpuCompletions();
  EXPECT_EQ(g_statuses, std::vector<int32_t>({7, 6, 3}));
  EXPECT_EQ(box->mapMode, 0);
  EXPECT_EQ(box->pending_maps, 0u);

  // A request made after an unmap whose aborted request is still unanswered is answered for itself.
  const ztval again = NewBuffer(16);
  Call(again, "mapAsync", {Int(1), callback});
  Call(again, "unmap");
  Call(again, "mapAsync", {Int(1), callback});
  fake_.map_status = wgpu::kMapAborted;
  fake_.DeliverHeldMaps();  // answers both requests; the second with what the library says next
  RunGpuCompletions();
  EXPECT_EQ(std::vector<int32_t>(g_statuses.end() - 2, g_statuses.end()), std::vector<int32_t>({7, 4}));

  // A success maps for the mode asked; a range then lives as long as its mapping.
  fake_.map_status = wgpu::kMapSuccess;
  const ztval other = NewBuffer(16);
  Call(other, "mapAsync", {Int(2), callback});
  fake_.DeliverHeldMaps();
  RunGpuCompletions();
  EXPECT_EQ(g_statuses.back(), 1);
  const ztval range = Call(other, "getMappedRange");
  Call(range, "set", {List({Int(1), Int(2), Int(3), Int(4)})});
  EXPECT_EQ(Thrown([&] { Call(range, "set", {List({Int(1)}), Int(4)}); }), "GPUMappedRange access out of range!");
  EXPECT_EQ(Thrown([&] { Call(range, "at", {Int(0)}); }), "Not mapped for reading!");
  Call(other, "unmap");
  EXPECT_EQ(Thrown([&] { Call(range, "set", {List({Int(1)})}); }), "GPUMappedRange is no longer mapped!");
  EXPECT_EQ(Thrown([&] { Call(other, "unmap"); }), "Buffer not mapped!");
  fake_.hold_maps = false;
}

// ---- Hostile descriptors: script errors or WebGPU's own judgement only, every scratch block freed (the
// leak checker watches the run), the sanitizers silent.

ztval HostileGetter(ztval, ztval, int32_t, const ztval*) { RaiseError("getter threw"); }

TEST_F(GpuResources, HostileDescriptorsEndInScriptErrors) {
  const ztval layout = Layout();
  ZTLArray* numbers = NewZTLArray(0);
  const ztval numbers_value = Keep(numbers->ToValue());
  ZTLArray* layouts = NewZTLArray(0);
  const ztval layouts_value = Keep(layouts->ToValue());
  for (int i = 0; i < 1000000; ++i) {
    numbers->Push(Int(5));
    layouts->Push(layout);
  }
  EXPECT_EQ(Refused("createBindGroupLayout", {Object({{"entries", numbers_value}})}), "expected object");
  EXPECT_EQ(Refused("createPipelineLayout", {Object({{"bindGroupLayouts", numbers_value}})}), "Not a GPUBindGroupLayout!");
  Create("createPipelineLayout", {Object({{"bindGroupLayouts", layouts_value}})});
  EXPECT_EQ(seen_.pipeline_layouts.size(), 1000000u);
  // A bad element at the end, after a million were read into the scratch list.
  layouts->Push(Int(5));
  EXPECT_EQ(Refused("createPipelineLayout", {Object({{"bindGroupLayouts", layouts_value}})}), "Not a GPUBindGroupLayout!");

  // A throwing getter wherever a property is read, the label (read last) included.
  const ztval getter = Keep(make_accessor_property(HostileGetter, nullptr, "trap", false));
  const auto trapped = [&](ztval object, const char* key) {
    ValueAsObject(object)->DefineOwnValue(InternName(key), getter, 0x77);
    return object;
  };
  const auto entry = [&] { return Object({{"binding", Int(0)}, {"visibility", Int(1)}, {"buffer", Object({})}}); };
  const auto entries = [&](ztval e) { return Object({{"entries", List({entry(), e})}}); };
  const struct {
    const char* method;
    ztval descriptor;
  } traps[] = {
      {"createBindGroupLayout", trapped(Object({}), "entries")},
      {"createBindGroupLayout", trapped(Object({{"entries", List({entry()})}}), "label")},
      {"createBindGroupLayout", entries(trapped(entry(), "visibility"))},
      {"createBindGroupLayout", entries(Object({{"binding", Int(0)}, {"visibility", Int(1)},
                                                {"texture", trapped(Object({}), "multisampled")}}))},
      {"createBindGroup", Object({{"layout", layout},
                                  {"entries", List({trapped(Object({{"binding", Int(0)}}), "resource")})}})},
      {"createBindGroup", Object({{"layout", layout},
                                  {"entries", List({Object({{"binding", Int(0)},
                                                            {"resource", trapped(Object({}), "buffer")}})})}})},
      {"createTexture", Object({{"size", trapped(Object({}), "width")}})},
      {"createTexture", trapped(Object({{"size", List({Int(4)})}, {"format", Text("rgba8unorm")}, {"usage", Int(4)},
                                        {"viewFormats", List({Text("rgba8unorm")})}}),
                                "label")},
      {"createSampler", trapped(Object({{"addressModeU", Text("repeat")}}), "lodMinClamp")},
      {"createShaderModule", trapped(Object({}), "code")},
      {"createRenderBundleEncoder", trapped(Object({{"colorFormats", List({Text("r8unorm")})}}), "sampleCount")},
  };
  const int before = seen_.creations;
  for (const auto& t : traps) EXPECT_EQ(Refused(t.method, {t.descriptor}), "getter threw") << t.method;
  EXPECT_EQ(seen_.creations, before);

  // NaN and negative numbers convert or refuse; WebGPU judges what they become.
  for (const double bad : {std::nan(""), -1.0, -4611686018427387904.0, 1e300}) {
    const std::optional<std::string> thrown = Refused(
        "createTexture", {Object({{"size", List({MakeRealValue(bad)})}, {"format", Text("rgba8unorm")}, {"usage", Int(4)},
                                  {"mipLevelCount", MakeRealValue(bad)}})});
    EXPECT_EQ(thrown, std::nullopt) << bad;
    const std::optional<std::string> group = Refused(
        "createBindGroup", {Object({{"layout", layout}, {"entries", List({Object({{"binding", MakeRealValue(bad)},
            {"resource", Object({{"buffer", NewBuffer(16)}, {"offset", MakeRealValue(bad)}, {"size", MakeRealValue(bad)}})}})})}})});
    EXPECT_EQ(group, std::nullopt) << bad;
  }

  // Cycles: a label that holds itself, a binding record that is its own entry.
  const ztval cyclic = Object({});
  ValueAsObject(cyclic)->SetOwnValue(InternName("self"), cyclic);
  Create("createSampler", {Object({{"label", cyclic}})});
  EXPECT_FALSE(seen_.label.empty());
  const ztval own = Object({{"binding", Int(0)}, {"visibility", Int(1)}});
  ValueAsObject(own)->SetOwnValue(InternName("buffer"), own);
  Create("createBindGroupLayout", {Object({{"entries", List({own})}})});
  ASSERT_EQ(seen_.layout_entries.size(), 1u);
  EXPECT_EQ(seen_.layout_entries[0].buffer.type, 2u);
}

TEST_F(GpuResources, RangesRefuseFarAccesses) {
  const ztval buffer = NewBuffer(16, true);
  const ztval range = Call(buffer, "getMappedRange");
  const int32_t id = BufferTable::Create(16, kBufferFixed, 1);
  const ztval far = MakeRealValue(4611686018427387904.0);  // 2^62
  const ztval near = MakeRealValue(-4611686018427387904.0);
  const struct {
    const char* method;
    std::vector<ztval> args;
    const char* error;
  } rows[] = {
      {"set", {List({Int(1)}), far}, "GPUMappedRange access out of range!"},
      {"set", {List({Int(1)}), near}, "GPUMappedRange access out of range!"},
      {"fromBuffer", {Int(id), Int(0), Int(4), far}, "GPUMappedRange access out of range!"},
      {"fromBuffer", {Int(id), Int(0), Int(4), near}, "GPUMappedRange access out of range!"},
      {"fromBuffer", {Int(id), far, Int(4), Int(0)}, "Buffer offset 4611686018427387904 and size 4 exceeds buffer's size 16!"},
      {"fromBuffer", {Int(id), Int(4), far, Int(0)}, "Buffer offset 4 and size 4611686018427387904 exceeds buffer's size 16!"},
      {"fromBuffer", {Int(id), Int(0), Int(12), Int(8)}, "GPUMappedRange access out of range!"},
      {"at", {Int(0)}, "Not mapped for reading!"},
  };
  const std::vector<uint8_t> before = fake_.Bytes(reinterpret_cast<uintptr_t>(BoxArgument<BufferBox>(buffer)->handle));
  for (const auto& row : rows) EXPECT_EQ(Thrown([&] { Call(range, row.method, row.args); }), row.error) << row.method;
  EXPECT_EQ(fake_.Bytes(reinterpret_cast<uintptr_t>(BoxArgument<BufferBox>(buffer)->handle)), before);
  // The last element fits; one past does not.
  Call(range, "set", {List({Int(1)}), Int(3)});
  EXPECT_EQ(Thrown([&] { Call(range, "set", {List({Int(1), Int(2)}), Int(3)}); }), "GPUMappedRange access out of range!");
  Call(range, "fromBuffer", {Int(id), Int(12), Int(4), Int(12)});
  // A negative size gives an empty range, whatever pointer came back.
  const ztval empty = Call(buffer, "getMappedRange", {Int(-8), Int(-4)});
  EXPECT_EQ(Thrown([&] { Call(empty, "set", {List({Int(1)})}); }), "GPUMappedRange access out of range!");
  BufferTable::Delete(id);
}

}  // namespace
}  // namespace zt::testing
