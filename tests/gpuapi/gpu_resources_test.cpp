// The device's creation methods on the recording WebGPU table: what each descriptor becomes in the WebGPU
// record, its defaults and its errors. The device here is a box over a copy of the table whose creation
// calls keep a copy of what they were given.
#include "gpu_resources_fixture.h"

namespace zt::testing {
namespace {

using namespace gpu_resources;

// Covers an empty descriptor, one with words and numbers, no argument at all, and then values that
// are refused.
TEST_F(GpuResources, SamplerDefaultsWordsAndTheMissingDescriptor) {
  Create("createSampler", {Object({})});
  // A reference to the record, not a copy: the next createSampler with a descriptor changes what
  // it shows.
  const wgpu::SamplerDescriptor& s = seen_.sampler;
  EXPECT_FALSE(seen_.sampler_null);
  EXPECT_EQ(std::vector<uint32_t>({s.addressModeU, s.addressModeV, s.addressModeW}), std::vector<uint32_t>({1, 1, 1}));
  EXPECT_EQ(std::vector<uint32_t>({s.magFilter, s.minFilter, s.mipmapFilter}), std::vector<uint32_t>({1, 1, 1}));
  EXPECT_EQ(s.lodMinClamp, 0.0f);
  EXPECT_EQ(s.lodMaxClamp, 32.0f);
  // Zero stands for no compare function given; the word "never" is a real choice and becomes 1
  // below.
  EXPECT_EQ(s.compare, 0u);
  EXPECT_EQ(s.maxAnisotropy, 1);
  EXPECT_EQ(seen_.label, "<null>");

  // Members left out here fall back to defaults again. The label is a number on purpose, to show
  // that it is converted to text, and 4.5 is exact in a float, so it can be compared with plain
  // equality.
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

  // An empty argument list is what yields the null descriptor. An undefined or null passed
  // explicitly is refused further down.
  Create("createSampler", {});
  EXPECT_TRUE(seen_.sampler_null);
  Create("createCommandEncoder", {});
  EXPECT_TRUE(seen_.encoder_null);
  Create("createCommandEncoder", {Object({{"label", Text("enc")}})});
  EXPECT_FALSE(seen_.encoder_null);
  EXPECT_EQ(seen_.label, "enc");

  // Noted after the valid calls, so only the refused ones below could change it.
  const int before = seen_.creations;
  // One bad member in each row, so the message can come only from that key. The words must match
  // in full and in case: "clamp" and "LINEAR" are not accepted as short or loose forms. The mipmap
  // filter has a message of its own, apart from the other two filters.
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
  // Both methods take an optional descriptor, but optional means leaving the argument out, not
  // passing an empty value.
  for (const char* method : {"createSampler", "createCommandEncoder"}) {
    EXPECT_EQ(Refused(method, {kUndefinedValue}), "expected object") << method;
    EXPECT_EQ(Refused(method, {kNullValue}), "expected object") << method;
  }
  EXPECT_EQ(seen_.creations, before);  // nothing was created by a refused call
}

// One call carries four entries, from bare to full, so this also shows that no entry's values leak
// into its neighbour.
TEST_F(GpuResources, LayoutEntriesFillOnlyTheRecordsGiven) {
  const ztval none = Object({{"binding", Int(0)}, {"visibility", Int(4)}});
  // An empty buffer object still counts as given: its presence selects the binding kind and its
  // missing members take defaults.
  const ztval buffer = Object({{"binding", Int(1)}, {"visibility", Int(2)}, {"buffer", Object({})}});
  // WebGPU expects a single binding kind in an entry. All four appear together here only to check
  // the conversion of their members, which the fake does not judge.
  const ztval all = Object({{"binding", Int(2)}, {"visibility", Int(1)},
                            {"buffer", Object({{"type", Text("read-only-storage")}, {"hasDynamicOffset", MakeBoolValue(true)},
                                               {"minBindingSize", Int(64)}})},
                            {"sampler", Object({{"type", Text("comparison")}})},
                            {"texture", Object({{"sampleType", Text("uint")}, {"viewDimension", Text("cube")},
                                                {"multisampled", MakeBoolValue(true)}})},
                            {"storageTexture", Object({{"access", Text("read-write")}, {"format", Text("rgba8unorm")},
                                                       {"viewDimension", Text("3d")}})}});
  // The storage texture needs its format even in the defaults case, since leaving it out is an
  // error; access and viewDimension may be left out.
  const ztval defaults = Object({{"binding", Int(3)}, {"visibility", Int(4)}, {"sampler", Object({})},
                                 {"texture", Object({})}, {"storageTexture", Object({{"format", Text("r32float")}})}});
  Create("createBindGroupLayout", {Object({{"entries", List({none, buffer, all, defaults})}, {"label", Text("bgl")}})});
  ASSERT_EQ(seen_.layout_entries.size(), 4u);
  EXPECT_EQ(seen_.label, "bgl");
  // These references point into the recorded vector, which the next createBindGroupLayout
  // overwrites, so they must not be read after the second call below.
  const wgpu::BindGroupLayoutEntry& e0 = seen_.layout_entries[0];
  EXPECT_EQ(e0.visibility, 4u);
  EXPECT_EQ(std::vector<uint32_t>({e0.buffer.type, e0.sampler.type, e0.texture.sampleType, e0.storageTexture.access}),
            std::vector<uint32_t>({0, 0, 0, 0}));  // BindingNotUsed
  // The view dimension has its default even though the entry has no texture. Whether a texture was
  // given shows in sampleType, which is 0 here, not in this field.
  EXPECT_EQ(e0.texture.viewDimension, 2u);
  const wgpu::BindGroupLayoutEntry& e1 = seen_.layout_entries[1];
  EXPECT_EQ(e1.binding, 1u);
  EXPECT_EQ(e1.buffer.type, 2u);  // uniform
  EXPECT_EQ(e1.buffer.hasDynamicOffset, 0u);
  EXPECT_EQ(e1.buffer.minBindingSize, 0u);
  // Giving a buffer leaves the other kinds unused.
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

  // An empty list is valid, and neither the four entries nor the label "bgl" of the call before
  // carries over.
  Create("createBindGroupLayout", {Object({{"entries", List({})}})});
  EXPECT_EQ(seen_.layout_entries.size(), 0u);
  EXPECT_EQ(seen_.label, "<null>");
}

// Each row must throw its message without reaching a creation entry of the table.
TEST_F(GpuResources, DescriptorErrorsEndTheCallBeforeAnythingIsMade) {
  // Wraps one record under the given key in an otherwise valid layout descriptor, so that the
  // record is the only thing to object to.
  const auto entry = [&](const char* key, ztval record) {
    return Object({{"entries", List({Object({{"binding", Int(0)}, {"visibility", Int(1)}, {key, record}})})}});
  };
  // The buffer, layout and texture are real boxes, so the rows can put a valid object of the wrong
  // kind where another is expected. Making them counts as creations, which is why the count is
  // noted later.
  const ztval buffer = NewBuffer(64);
  const ztval layout = Layout();
  const ztval texture = Create("createTexture", {Object({{"size", List({Int(4)})}, {"format", Text("rgba8unorm")},
                                                          {"usage", Int(4)}})});
  // A bind group with a valid layout and one entry, leaving the resource as the only part that
  // varies.
  const auto group = [&](ztval resource) {
    return Object({{"layout", layout}, {"entries", List({Object({{"binding", Int(0)}, {"resource", resource}})})}});
  };
  // A missing list and a value that is not a list both give "type error", while a wrong element
  // inside a list gets the message for that element. A buffer box passed directly as a resource is
  // refused too: it must sit in an object under the key "buffer".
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
    // Stops the test when nothing was thrown, because the next line dereferences the optional.
    ASSERT_TRUE(thrown) << row.method << " " << row.error;
    // Only the start is compared, so a message may carry further text after the part listed.
    EXPECT_TRUE(thrown->starts_with(row.error)) << row.method << ": " << *thrown << " (expected " << row.error << ")";
  }
  EXPECT_EQ(seen_.creations, before);
  // Every method checks its receiver before the descriptor.
  const ztval not_device = Object({});
  // With the device's prototype the plain object finds every method, yet it is no device box, so
  // the call gets as far as the receiver check and fails there.
  ValueAsObject(not_device)->SetPrototype(ValueAsObject(Global("[[GPUDevice]]")));
  for (const char* method : {"createBindGroupLayout", "createPipelineLayout", "createBindGroup", "createShaderModule",
                             "createBuffer", "createTexture", "createSampler", "createQuerySet", "createCommandEncoder",
                             "createRenderBundleEncoder"}) {
    // The descriptor is undefined, which is an error in its own right. Getting the receiver's
    // message instead proves which check runs first.
    EXPECT_EQ(Thrown([&] { Call(not_device, method, {kUndefinedValue}); }), "Not a GPUDevice!") << method;
  }
}

// Binds three forms of buffer, a sampler and a texture view in one group, then compares the
// recorded handles with those in the boxes.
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
  // The sampler and the view are passed as they are, while the buffer is wrapped in an object that
  // may add offset and size. The binding numbers equal the list positions, so the checks below
  // index by position.
  Create("createBindGroup",
         {Object({{"layout", layout},
                  {"entries", List({entry(0, Object({{"buffer", buffer}})),
                                    entry(1, Object({{"buffer", buffer}, {"offset", Int(256)}})),
                                    entry(2, Object({{"buffer", buffer}, {"offset", Int(16)}, {"size", Int(32)}})),
                                    entry(3, sampler), entry(4, view)})}})});
  EXPECT_EQ(seen_.group_layout, BoxArgument<BindGroupLayoutBox>(layout)->handle);
  ASSERT_EQ(seen_.group_entries.size(), 5u);
  const wgpu::Buffer handle = BoxArgument<BufferBox>(buffer)->handle;
  // A missing offset becomes 0, but a missing size becomes the undefined marker, not a computed
  // rest: with offset 256 in the 1024-byte buffer the record holds the marker, not 768.
  const struct {
    uint64_t offset, size;
  } buffers[] = {{0, wgpu::kU64Undefined}, {256, wgpu::kU64Undefined}, {16, 32}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(seen_.group_entries[i].buffer, handle) << i;
    EXPECT_EQ(seen_.group_entries[i].offset, buffers[i].offset) << i;
    EXPECT_EQ(seen_.group_entries[i].size, buffers[i].size) << i;
  }
  EXPECT_EQ(seen_.group_entries[3].sampler, BoxArgument<SamplerBox>(sampler)->handle);
  // A sampler entry leaves the buffer handle null, so the entry names one resource only.
  EXPECT_EQ(seen_.group_entries[3].buffer, nullptr);
  EXPECT_EQ(seen_.group_entries[4].textureView, BoxArgument<TextureViewBox>(view)->handle);
  EXPECT_EQ(seen_.group_entries[4].offset, 0u);

  // The same layout twice must give two equal handles in the record: repeats are kept, not merged.
  Create("createPipelineLayout", {Object({{"bindGroupLayouts", List({layout, layout})}})});
  EXPECT_EQ(seen_.pipeline_layouts,
            std::vector<wgpu::BindGroupLayout>(2, BoxArgument<BindGroupLayoutBox>(layout)->handle));
  // The handles named were borrowed: the layout's one reference is its box's.
  EXPECT_EQ(fake_.references[reinterpret_cast<uintptr_t>(BoxArgument<BindGroupLayoutBox>(layout)->handle)], 1);
}

// Checks the defaults and conversions of the remaining creation methods, one after another on the
// same record.
TEST_F(GpuResources, TexturesShadersQuerySetsAndBundleEncoders) {
  // The size is given as an object without a depth, which becomes 1. The usage is a plain number
  // and reaches the record unchanged.
  Create("createTexture", {Object({{"size", Object({{"width", Int(8)}, {"height", Int(4)}})},
                                   {"format", Text("bgra8unorm")}, {"usage", Int(0x14)}})});
  // Another live reference: the checks through t have to come before the second createTexture.
  const wgpu::TextureDescriptor& t = seen_.texture;
  EXPECT_EQ(std::vector<uint32_t>({t.size.width, t.size.height, t.size.depthOrArrayLayers}),
            std::vector<uint32_t>({8, 4, 1}));
  EXPECT_EQ(t.dimension, 2u);
  EXPECT_EQ(t.mipLevelCount, 1u);
  EXPECT_EQ(t.sampleCount, 1u);
  EXPECT_EQ(t.format, 23u);
  EXPECT_EQ(t.usage, 0x14u);
  EXPECT_EQ(t.viewFormatCount, 0u);
  // The size can also be a list, read as width, height and depth in that order, so the third
  // element, 2, ends up in depthOrArrayLayers.
  Create("createTexture", {Object({{"size", List({Int(16), Int(16), Int(2)})}, {"dimension", Text("3d")},
                                   {"mipLevelCount", Int(3)}, {"format", Text("rgba8unorm")}, {"usage", Int(4)},
                                   {"viewFormats", List({Text("rgba8unorm-srgb")})}})});
  EXPECT_EQ(seen_.texture.size.depthOrArrayLayers, 2u);
  EXPECT_EQ(seen_.texture.dimension, 3u);
  EXPECT_EQ(seen_.texture.mipLevelCount, 3u);
  // Read from the copied vector, since the pointer inside the recorded descriptor is no longer
  // valid after the call.
  EXPECT_EQ(seen_.view_formats, std::vector<uint32_t>({19}));

  // An empty descriptor: the code is the text "undefined"; WebGPU judges it.
  EXPECT_EQ(Refused("createShaderModule", {Object({})}), std::nullopt);
  EXPECT_EQ(seen_.shader_code, "undefined");
  // Confirms the type of the chained record, on which the recording entry relies when it reads the
  // code.
  EXPECT_EQ(seen_.shader_chain_type, wgpu::kSTypeShaderSourceWGSL);
  Create("createShaderModule", {Object({{"code", Text("@compute @workgroup_size(1) fn main() {}")}, {"label", Int(5)}})});
  EXPECT_EQ(seen_.shader_code, "@compute @workgroup_size(1) fn main() {}");
  EXPECT_EQ(seen_.label, "5");

  const ztval occlusion = Create("createQuerySet", {Object({{"type", Text("occlusion")}, {"count", Int(4)}})});
  // Type and count are read before the second set is made, because the recording table answers for
  // the latest set only. The type comes back as the word that was passed in.
  EXPECT_EQ(String(Get(occlusion, "type")), "occlusion");
  EXPECT_EQ(ValueToInt64(Get(occlusion, "count")), 4);
  const ztval timestamps = Create("createQuerySet", {Object({{"type", Text("timestamp")}, {"count", Int(2)}})});
  EXPECT_EQ(String(Get(timestamps, "type")), "timestamp");

  Create("createRenderBundleEncoder", {Object({{"colorFormats", List({Text("bgra8unorm"), Text("r8unorm")})},
                                               {"depthReadOnly", MakeBoolValue(true)}})});
  // The formats keep the order of the list, which matters because the position is the index of the
  // color attachment.
  EXPECT_EQ(seen_.bundle_formats, std::vector<uint32_t>({23, 1}));
  EXPECT_EQ(seen_.bundle.depthReadOnly, 1u);
  // Setting depthReadOnly does not touch its stencil counterpart; the members left out get 0, or 1
  // for the sample count.
  EXPECT_EQ(seen_.bundle.stencilReadOnly, 0u);
  EXPECT_EQ(seen_.bundle.depthStencilFormat, 0u);
  EXPECT_EQ(seen_.bundle.sampleCount, 1u);

  const ztval mapped = NewBuffer(16, true);
  // The table's map state answer is the same for every buffer, so the difference between these two
  // boxes comes from mappedAtCreation alone.
  EXPECT_EQ(BoxArgument<BufferBox>(mapped)->mapMode, 2);
  EXPECT_EQ(BoxArgument<BufferBox>(NewBuffer(16))->mapMode, 0);
}

}  // namespace
}  // namespace zt::testing
