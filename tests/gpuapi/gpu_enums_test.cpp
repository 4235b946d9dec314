// The GPU API's global surface (the enumeration objects, "GPU", the prototypes) and the converters from
// enumeration names, without a device.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "gpu_test_support.h"
#include "gpuapi/gpu_descriptors.h"
#include "gpuapi/gpu_enums.h"

namespace zt::testing {
namespace {

using GpuCensus = GpuApiVM;

// The enumeration objects in registration order, with the object "GPU" and the 21 prototypes between the
// 35th and the 36th.
const std::vector<std::string> kGlobalsInOrder = {
    "GPUPowerPreference", "GPUFeatureName", "GPUBufferMapState", "GPUBufferMapAsyncStatus", "GPUBufferUsage",
    "GPUTextureDimension", "GPUTextureViewDimension", "GPUTextureAspect", "GPUTextureFormat", "GPUAddressMode",
    "GPUFilterMode", "GPUMipmapFilterMode", "GPUCompareFunction", "GPUBufferBindingType", "GPUSamplerBindingType",
    "GPUTextureSampleType", "GPUStorageTextureAccess", "GPUCompilationMessageType", "GPUPipelineErrorReason",
    "GPUAutoLayoutMode", "GPUPrimitiveTopology", "GPUFrontFace", "GPUCullMode", "GPUBlendFactor",
    "GPUBlendOperation", "GPUStencilOperation", "GPUIndexFormat", "GPUVertexFormat", "GPUVertexStepMode",
    "GPULoadOp", "GPUStoreOp", "GPUQueryType", "GPUCanvasAlphaMode", "GPUDeviceLostReason", "GPUErrorFilter",
    "GPU", "[[GPUAdapter]]", "[[GPUDevice]]", "[[GPUQuerySet]]", "[[GPUQueue]]", "[[GPURenderPipeline]]",
    "[[GPUComputePipeline]]", "[[GPUCommandEncoder]]", "[[GPUCommandBuffer]]", "[[GPURenderBundle]]",
    "[[GPURenderBundleEncoder]]", "[[GPURenderPassEncoder]]", "[[GPUComputePassEncoder]]", "[[GPUBuffer]]",
    "[[GPUTexture]]", "[[GPUTextureView]]", "[[GPUShaderModule]]", "[[GPUMappedRange]]", "[[GPUSampler]]",
    "[[GPUBindGroup]]", "[[GPUBindGroupLayout]]", "[[GPUPipelineLayout]]", "GPUMapMode", "GPUTextureUsage",
    "GPUShaderStage", "GPUColorWrite",
};

// Compares names and order in one go: every global whose name starts with one of the two prefixes
// is collected, so an extra, missing or moved binding fails.
TEST_F(GpuCensus, GlobalsComeInRegistrationOrderWithTheirAttributes) {
  std::vector<std::string> gpu;
  // The shape's keys include those that are not enumerable, which a for-in walk would leave out,
  // and they come in the order they were added.
  for (KeyId key : GetGlobalObject()->GetShapeKeys()) {
    const std::string name = GetNameText(key);
    if (name.starts_with("GPU") || name.starts_with("[[GPU")) gpu.push_back(name);
  }
  EXPECT_EQ(gpu, kGlobalsInOrder);
  // No constructor is bound under the plain name; the prototype is found only under its bracketed
  // one.
  EXPECT_TRUE(Is(Global("GPUBuffer"), ValueKind::Undefined));
  // Bound enumerable: the string enumerations; not enumerable: the flag sets, "GPU" and the prototypes.
  const std::vector<std::string> for_in = ForInKeys(MakeObjectValue(GetGlobalObject()));
  // A sample from the start, middle and end of the string enumerations stands for the group.
  for (const char* name : {"GPUPowerPreference", "GPUTextureFormat", "GPUErrorFilter"}) {
    EXPECT_NE(std::find(for_in.begin(), for_in.end(), name), for_in.end()) << name;
  }
  // GPUBufferUsage is registered among the string enumerations but holds flags, and it follows the
  // flag sets in not being enumerable.
  for (const char* name : {"GPUBufferUsage", "GPUMapMode", "GPUColorWrite", "GPU", "[[GPUTexture]]"}) {
    EXPECT_EQ(std::find(for_in.begin(), for_in.end(), name), for_in.end()) << name;
  }
}

// Flag sets do not all treat their members alike: those of GPUBufferUsage are hidden from for-in,
// while those of GPUTextureUsage and GPUShaderStage are listed in order of definition.
TEST_F(GpuCensus, FlagSetsAndStatusesHoldTheirNumbers) {
  // Not enumerable: a for-in walk finds none of them, though they read.
  EXPECT_TRUE(ForInKeys(Global("GPUBufferUsage")).empty());
  EXPECT_TRUE(ForInKeys(Global("GPUBufferMapAsyncStatus")).empty());
  EXPECT_EQ(ValueToInt32(Get(Global("GPUBufferUsage"), "QUERY_RESOLVE")), 512);
  EXPECT_EQ(ValueToInt32(Get(Global("GPUBufferMapAsyncStatus"), "SIZE_OUT_OF_RANGE")), 10);
  EXPECT_EQ(ForInKeys(Global("GPUTextureUsage")),
            (std::vector<std::string>{"COPY_SRC", "COPY_DST", "TEXTURE_BINDING", "STORAGE_BINDING", "RENDER_ATTACHMENT"}));
  EXPECT_EQ(ValueToInt32(Get(Global("GPUTextureUsage"), "RENDER_ATTACHMENT")), 16);
  // ALL is the union of the four channel bits, 1 + 2 + 4 + 8.
  EXPECT_EQ(ValueToInt32(Get(Global("GPUColorWrite"), "ALL")), 15);
  EXPECT_EQ(ForInKeys(Global("GPUShaderStage")), (std::vector<std::string>{"VERTEX", "FRAGMENT", "COMPUTE"}));
  // Members are not writable.
  Set(Global("GPUMapMode"), "READ", MakeInt32Value(7));
  // The write of 7 is dropped silently: it throws nothing, and the member still reads 1.
  EXPECT_EQ(ValueToInt32(Get(Global("GPUMapMode"), "READ")), 1);
  // The key and the value are spelled differently: scripts write LessEqual, and the value is the
  // hyphenated name that ParseCompareFunction accepts.
  EXPECT_EQ(String(Get(Global("GPUCompareFunction"), "LessEqual")), "less-equal");
  // Names that would begin with a digit take an underscore, since an identifier cannot start with
  // one.
  EXPECT_EQ(ForInKeys(Global("GPUTextureViewDimension")),
            (std::vector<std::string>{"_1D", "_2D", "_2DArray", "Cube", "CubeArray", "_3D"}));
}

// Checks the count, the two ends, the spelling rule by samples, and finally that the enumeration
// and ParseTextureFormat agree on every value.
TEST_F(GpuCensus, TextureFormatsHave94KeysBuiltFromTheirNames) {
  const ztval formats = Global("GPUTextureFormat");
  const std::vector<std::string> keys = ForInKeys(formats);
  ASSERT_EQ(keys.size(), 94u);
  EXPECT_EQ(keys.front(), "R8unorm");
  EXPECT_EQ(keys.back(), "Astc12X12UnormSrgb");
  // A key is the value with its hyphens removed and each part capitalised: depth24plus-stencil8
  // gives Depth24plusStencil8. A block size also gets a capital X, so astc-10x10-unorm-srgb gives
  // Astc10X10UnormSrgb, while letters after digits elsewhere stay small, as in Rgba8unormSrgb.
  const struct {
    const char* key;
    const char* value;
  } rows[] = {
      {"Rgba8unormSrgb", "rgba8unorm-srgb"}, {"Depth24plusStencil8", "depth24plus-stencil8"},
      {"Bc1RgbaUnorm", "bc1-rgba-unorm"},    {"Astc10X10UnormSrgb", "astc-10x10-unorm-srgb"},
      {"Bc6hRgbUfloat", "bc6h-rgb-ufloat"},  {"Rg11b10ufloat", "rg11b10ufloat"},
      {"Etc2Rgb8a1unormSrgb", "etc2-rgb8a1unorm-srgb"},
  };
  for (const auto& row : rows) EXPECT_EQ(String(Get(formats, row.key)), row.value) << row.key;
  // Every value is a name the converter takes; rgb10a2uint has no member.
  std::set<std::string> values;
  // A set drops duplicates, so finding 94 values again proves that no two keys share a format.
  for (const std::string& key : keys) values.insert(String(Get(formats, key)));
  EXPECT_EQ(values.size(), 94u);
  // The enumeration is narrower than the converter: ParseTextureFormat does accept this name, as
  // the converter test below shows with the value 25.
  EXPECT_EQ(values.count("rgb10a2uint"), 0u);
  for (const std::string& v : values) EXPECT_NO_THROW(ParseTextureFormat(Text(v.c_str()))) << v;
}

// Looks at the prototypes alone, so no GPU object has to be created. The lists spell out which
// types have a label and which do not.
TEST_F(GpuCensus, LabelsAreWriteOnlyAndPassEncodersHaveNoEnd) {
  for (const char* prototype : {"[[GPUBuffer]]", "[[GPUTexture]]", "[[GPUTextureView]]", "[[GPUSampler]]",
                                "[[GPUBindGroupLayout]]", "[[GPUBindGroup]]", "[[GPUPipelineLayout]]",
                                "[[GPUShaderModule]]", "[[GPUQueue]]", "[[GPUQuerySet]]", "[[GPUCommandBuffer]]",
                                "[[GPURenderPipeline]]", "[[GPUComputePipeline]]", "[[GPUCommandEncoder]]",
                                "[[GPURenderBundle]]", "[[GPURenderBundleEncoder]]", "[[GPURenderPassEncoder]]"}) {
    SCOPED_TRACE(prototype);
    QXObjectBase* proto = ValueAsObject(Global(prototype));
    ASSERT_NE(proto, nullptr);
    // Both checks are needed: HasProperty alone would also pass for a readable label, and an
    // undefined read alone would also pass for a missing one. Together they describe a property
    // that can be set but not read.
    EXPECT_TRUE(proto->HasProperty(InternName("label")));
    EXPECT_TRUE(Is(proto->Get(InternName("label")), ValueKind::Undefined));
  }
  for (const char* prototype : {"[[GPUAdapter]]", "[[GPUDevice]]", "[[GPUComputePassEncoder]]", "[[GPUMappedRange]]"}) {
    EXPECT_FALSE(ValueAsObject(Global(prototype))->HasProperty(InternName("label"))) << prototype;
  }
  // Neither kind of pass encoder offers end under that name, so a script that looks for it finds
  // nothing on the prototype.
  for (const char* prototype : {"[[GPURenderPassEncoder]]", "[[GPUComputePassEncoder]]"}) {
    EXPECT_FALSE(ValueAsObject(Global(prototype))->HasProperty(InternName("end"))) << prototype;
  }
}

// This fixture has no graphics device, so each entry point of the GPU object must refuse with the
// same message, whether it is called or merely read.
TEST_F(GpuCensus, EveryEntryNeedsAGraphicsDevice) {
  const ztval gpu = GPU();
  // Methods that take an argument are given one, so that the missing device is what they complain
  // about and not the argument list.
  const struct {
    const char* method;
    std::vector<ztval> args;
  } calls[] = {
      {"getCurrentTextureView", {}}, {"getPreferredCanvasFormat", {}}, {"requestAdapter", {}},
      {"getResourceTexture", {MakeInt32Value(1)}}, {"getResourceTextureView", {MakeInt32Value(1)}},
  };
  for (const auto& c : calls) {
    EXPECT_EQ(Thrown([&] { Call(gpu, c.method, c.args); }), "GPU access needs a graphics device!") << c.method;
  }
  // A real function is passed so that an argument check cannot be what fails. Its body does
  // nothing, because the call is refused before any frame could run it.
  const ztval function = Keep(MakeObjectValue(make_native_function(
      [](ztval, ztval, int32_t, const ztval*) { return kUndefinedValue; }, 0, "stand_in")));
  EXPECT_EQ(Thrown([&] { Call(gpu, "requestAnimationFrame", {function}); }), "GPU access needs a graphics device!");
  // This is a property read and not a call, so its getter has to make the same check.
  EXPECT_EQ(Thrown([&] { Get(gpu, "wgslLanguageFeatures"); }), "GPU access needs a graphics device!");
}

// ---- Converters

using GpuConverters = GpuApiVM;

// Accepted names come first, with the WebGPU number each must give, then the refusals. The
// converters share one signature, which lets a table hold them as plain function pointers.
TEST_F(GpuConverters, NamesConvertExactlyToTheirValues) {
  // The numbers are WebGPU's enumerators, and 0 is not among them because it means undefined
  // there. The formats reach from 1, r8unorm, to 95, astc-12x12-unorm-srgb, so a name missing from
  // the middle of a table would shift the later ones.
  const struct {
    uint32_t (*parse)(ztval);
    const char* name;
    uint32_t value;
  } rows[] = {
      {ParseTextureFormat, "rgb10a2uint", 25},       {ParseTextureFormat, "depth24plus-stencil8", 41},
      {ParseTextureFormat, "astc-12x12-unorm-srgb", 95}, {ParseTextureFormat, "r8unorm", 1},
      {ParseTextureFormat, "r32float", 12},           {ParseTextureViewDimension, "cube-array", 5},
      {ParseCompareFunction, "always", 8},            {ParseStencilOperation, "decrement-wrap", 8},
      {ParseBlendFactor, "one-minus-constant", 13},   {ParseBlendOperation, "reverse-subtract", 3},
      {ParseTextureAspect, "depth-only", 3},
  };
  for (const auto& row : rows) EXPECT_EQ(row.parse(Text(row.name)), row.value) << row.name;
  // Matching is exact: a capital or a trailing space is enough to fail, and so is a shortened name
  // such as depth for depth-only. A number is refused too, so 5 is not read as the enumerator 5,
  // and undefined gets no default here.
  const struct {
    uint32_t (*parse)(ztval);
    ztval value;
    const char* error;
  } refused[] = {
      {ParseTextureFormat, Text("Rgba8unorm"), "Invalid texture format!"},
      {ParseTextureFormat, Text("rgba8unorm "), "Invalid texture format!"},
      {ParseTextureFormat, MakeInt32Value(5), "Invalid texture format!"},
      {ParseTextureFormat, kUndefinedValue, "Invalid texture format!"},
      {ParseTextureViewDimension, Text("2D"), "Invalid texture view dimension!"},
      {ParseCompareFunction, kUndefinedValue, "Invalid compare function!"},
      {ParseStencilOperation, Text("incr"), "Invalid stencil operation!"},
      {ParseBlendFactor, Text(""), "Invalid blend factor!"},
      {ParseTextureAspect, Text("depth"), "Invalid texture aspect!"},
  };
  for (const auto& row : refused) {
    EXPECT_EQ(Thrown([&] { row.parse(row.value); }), row.error) << String(row.value);
  }
}

// The record readers supply defaults for members that are absent, unlike the bare converters,
// which refuse undefined.
TEST_F(GpuConverters, RecordsStartAtTheirDefaults) {
  // The record starts at zeros, so the 8, 1, 1, 1 seen after reading an empty object can only have
  // come from the reader.
  wgpu::StencilFaceState face{0, 0, 0, 0};
  ReadStencilFaceState(Object({}), &face);
  EXPECT_EQ(std::vector<uint32_t>({face.compare, face.failOp, face.depthFailOp, face.passOp}),
            std::vector<uint32_t>({8, 1, 1, 1}));
  // Members are found by name and not by position: passOp is written first but lands last in the
  // comparison, as 4, while compare becomes 2 and the two members left out read 1.
  ReadStencilFaceState(Object({{"passOp", Text("invert")}, {"compare", Text("less")}}), &face);
  EXPECT_EQ(std::vector<uint32_t>({face.compare, face.failOp, face.depthFailOp, face.passOp}),
            std::vector<uint32_t>({2, 1, 1, 4}));
  // Present but undefined is converted, and refused.
  EXPECT_EQ(Thrown([&] { ReadStencilFaceState(Object({{"compare", kUndefinedValue}}), &face); }),
            "Invalid compare function!");
  EXPECT_EQ(Thrown([&] { ReadStencilFaceState(MakeInt32Value(1), &face); }), "expected object");

  wgpu::BlendComponent blend;
  ReadBlendComponent(Object({{"operation", Text("min")}}), &blend);
  // Only the operation was given, so the factors show the defaults: 2 is one for the source and 1
  // is zero for the destination, which replaces what was there.
  EXPECT_EQ(std::vector<uint32_t>({blend.operation, blend.srcFactor, blend.dstFactor}), std::vector<uint32_t>({4, 2, 1}));
  EXPECT_EQ(Thrown([&] { ReadBlendComponent(Object({{"operation", Text("mul")}}), &blend); }),
            "Invalid blend operation!");
  // An undefined record fails as a whole, with the error for a value that is not an object, before
  // any member is read.
  EXPECT_EQ(Thrown([&] { ReadBlendComponent(kUndefinedValue, &blend); }), "expected object");
}

// Covers an empty list, a good list, values that are not arrays, and a list that fails partway
// through.
TEST_F(GpuConverters, FormatListsTakeArraysOnly) {
  // The converted formats live in blocks held by this scratch list, so it has to outlive every
  // list read through it.
  DescriptorScratch scratch;
  EXPECT_EQ(ReadTextureFormatList(Keep(NewZTLArray(0)->ToValue()), scratch).count, 0u);
  // The array is kept before anything is pushed, so it is already held while Text creates the
  // strings.
  ZTLArray* two = NewZTLArray(0);
  const ztval list = Keep(two->ToValue());
  two->Push(Text("bgra8unorm"));
  two->Push(Text("rgba16float"));
  const TextureFormatList read = ReadTextureFormatList(list, scratch);
  // The count is asserted first because the next two lines index the formats.
  ASSERT_EQ(read.count, 2u);
  EXPECT_EQ(read.formats[0], 23u);
  EXPECT_EQ(read.formats[1], 34u);
  // A single format name is not taken as a list of one, and undefined is not taken as an empty
  // list.
  for (ztval v : {Object({}), Text("rgba8unorm"), kUndefinedValue}) {
    EXPECT_EQ(Thrown([&] { ReadTextureFormatList(v, scratch); }), "type error");
  }
  // A bad element fails the call; its block stays in the scratch list for the caller to free.
  two->Push(Text("nope"));
  // The block count is taken just before the failing call, since the reads above may have added
  // blocks of their own.
  const size_t blocks = scratch.block_count();
  EXPECT_EQ(Thrown([&] { ReadTextureFormatList(list, scratch); }), "Invalid texture format!");
  // One more block, although the third element failed: the space for the result is taken before
  // the elements are converted, and the exception does not give it back.
  EXPECT_EQ(scratch.block_count(), blocks + 1);
}

}  // namespace
}  // namespace zt::testing
