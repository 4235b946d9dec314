// Render and compute pipelines: the descriptor read into the WebGPU record (every array and nested record in
// the call's scratch list), one creation call, a new box; and the pipelines' bind group layouts.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/conversions.h"
#include "core/function.h"
#include "core/name_table.h"
#include "gfx/shader_program.h"
#include "gfx/webgpu_access.h"
#include "gpuapi/gpu_boxes.h"
#include "gpuapi/gpu_descriptors.h"
#include "gpuapi/gpu_enums.h"
#include "gpuapi/gpu_members.h"

namespace zt::pipeline_rows {
namespace {

// The library's vertex formats with two or more components (and the packed 10-10-10-2 one); the
// single-component 8- and 16-bit formats and the BGRA one have no word.
constexpr EnumWord kVertexFormats[] = {
    {"uint8x2", 0x02},   {"uint8x4", 0x03},   {"sint8x2", 0x05},   {"sint8x4", 0x06},   {"unorm8x2", 0x08},
    {"unorm8x4", 0x09},  {"snorm8x2", 0x0B},  {"snorm8x4", 0x0C},  {"uint16x2", 0x0E},  {"uint16x4", 0x0F},
    {"sint16x2", 0x11},  {"sint16x4", 0x12},  {"unorm16x2", 0x14}, {"unorm16x4", 0x15}, {"snorm16x2", 0x17},
    {"snorm16x4", 0x18}, {"float16x2", 0x1A}, {"float16x4", 0x1B}, {"float32", 0x1C},   {"float32x2", 0x1D},
    {"float32x3", 0x1E}, {"float32x4", 0x1F}, {"uint32", 0x20},    {"uint32x2", 0x21},  {"uint32x3", 0x22},
    {"uint32x4", 0x23},  {"sint32", 0x24},    {"sint32x2", 0x25},  {"sint32x3", 0x26},  {"sint32x4", 0x27},
    {"unorm10-10-10-2", 0x28},
};
// Catches an entry lost or added by accident; a deliberate change to the list must change this
// number too.
static_assert(std::size(kVertexFormats) == 31);
constexpr EnumWord kStepModes[] = {{"vertex", wgpu::kStepVertex}, {"instance", wgpu::kStepInstance}};
constexpr EnumWord kTopologies[] = {{"point-list", wgpu::kTopologyPointList},
                                    {"line-list", wgpu::kTopologyLineList},
                                    {"line-strip", wgpu::kTopologyLineStrip},
                                    {"triangle-list", wgpu::kTopologyTriangleList},
                                    {"triangle-strip", wgpu::kTopologyTriangleStrip}};
// Serves "stripIndexFormat" only. setIndexBuffer has its own list of the same two words in
// gpu_pass_methods.h, so a change to one needs the same change in the other.
constexpr EnumWord kIndexFormats[] = {{"uint16", 1}, {"uint32", 2}};
constexpr EnumWord kFrontFaces[] = {{"ccw", wgpu::kFrontFaceCCW}, {"cw", wgpu::kFrontFaceCW}};
constexpr EnumWord kCullModes[] = {{"none", wgpu::kCullNone}, {"front", wgpu::kCullFront}, {"back", wgpu::kCullBack}};
// The third state beside true and false: it tells WebGPU that the script did not give
// "depthWriteEnabled".
constexpr uint32_t kOptionalUndefined = 2;
// Stands for a "depthCompare" the script did not give, as distinct from any real comparison.
constexpr uint32_t kCompareUndefined = 0;

// The layout's reference, given back however the call ends.
struct LayoutReference {
  // Filled in only once the descriptor's "layout" has been read; until then its layout is null and
  // the destructor has nothing to release.
  PipelineLayoutArgument argument;
  // Kept here because the destructor needs the function table to release the layout.
  const wgpu::Api* api;
  ~LayoutReference() {
    if (argument.layout != nullptr) api->PipelineLayoutRelease(argument.layout);
  }
};

// "constants": the object's own properties in the order they were added, each value as a double; no
// getter runs.
std::span<const wgpu::ConstantEntry> ReadConstants(ztval value, DescriptorScratch& scratch) {
  // Roots the object because converting a value below may run script code.
  const ScopedValueRoot root(value);
  QXObjectBase* object = RequireObject(value);
  const std::span<const KeyId> shape = object->GetShapeKeys();
  // The keys are copied because the span looks into the object's shape, which may change if
  // converting a value runs script code.
  const std::vector<KeyId> keys(shape.begin(), shape.end());
  // One slot per key is asked for, though fewer may be filled when a property disappears during
  // the loop.
  std::vector<wgpu::ConstantEntry>& entries = scratch.NewList<wgpu::ConstantEntry>(keys.size());
  for (const KeyId key : keys) {
    const ztval own = object->GetOwnValue(key);
    if (own == kUnsetValue) continue;  // removed meanwhile
    wgpu::ConstantEntry entry;
    // The entry holds only a view of its name, so the text is put in `scratch` to last until the
    // pipeline is created.
    entry.key = scratch.Text(GetNameText(key));
    entry.value = ValueToReal(own);
    entries.push_back(entry);
  }
  // The count is that of the entries written, not of the keys: {scale: 2, bias: 0.5} gives
  // ("scale", 2.0) and ("bias", 0.5), in that order.
  return {entries.data(), entries.size()};
}

// "module", "entryPoint", "constants" of a programmable stage. The module is borrowed: its box outlives
// the call.
template <class Stage>
void ReadStage(const DescriptorObject& d, Stage& stage, DescriptorScratch& scratch) {
  stage.module = BoxArgument<ShaderModuleBox>(d.Required("module"))->handle;
  // When left out, the record's own default stays and WebGPU picks the entry point, which works if
  // the module has just one for the stage.
  if (const auto entry = d.Optional("entryPoint")) stage.entryPoint = scratch.Text(ValueToString(*entry)->text());
  if (const auto constants = d.Optional("constants")) {
    const auto entries = ReadConstants(*constants, scratch);
    // The span itself ends with this block, but the entries it points at belong to `scratch`, so
    // the stage may keep the pointer.
    stage.constants = entries.data();
    stage.constantCount = entries.size();
  }
}

// All three members are required. {format: "float32x3", offset: 12, shaderLocation: 1} becomes
// format 0x1E, offset 12, location 1.
void ReadAttribute(ztval element, wgpu::VertexAttribute& attribute) {
  const DescriptorObject d(element);
  attribute.format = ParseEnumWord(d.Required("format"), kVertexFormats, "Invalid vertex format!");
  attribute.offset = static_cast<uint64_t>(ValueToInt64(d.Required("offset")));
  attribute.shaderLocation = ValueToUint32(d.Required("shaderLocation"));
}

// Builds a two-level tree: an array of buffer layouts, each pointing at its own array of
// attributes. Both levels live in `scratch`, so `vertex` stays valid after this returns.
void ReadVertex(ztval value, wgpu::VertexState& vertex, DescriptorScratch& scratch) {
  const DescriptorObject d(value);
  if (const auto buffers = d.Optional("buffers")) {
    // The inner attribute lists are made while this outer list is being filled, so the code relies
    // on `scratch` keeping earlier lists in place when it hands out new ones.
    const auto layouts = ReadArray<wgpu::VertexBufferLayout>(
        *buffers, scratch, [&scratch](ztval element, wgpu::VertexBufferLayout& layout) {
          const DescriptorObject b(element);
          // The distance in bytes from one element to the next: a float32x3 at offset 0 and a
          // float32x2 at offset 12 fill a stride of 12 + 8 = 20.
          layout.arrayStride = static_cast<uint64_t>(ValueToInt64(b.Required("arrayStride")));
          if (const auto mode = b.Optional("stepMode")) {
            layout.stepMode = ParseEnumWord(*mode, kStepModes, "Invalid vertex step mode!");
          }
          // Required, so a layout without attributes still has to give an empty array.
          const auto attributes = ReadArray<wgpu::VertexAttribute>(b.Required("attributes"), scratch, ReadAttribute);
          layout.attributes = attributes.data();
          layout.attributeCount = attributes.size();
        });
    vertex.buffers = layouts.data();
    vertex.bufferCount = layouts.size();
  }
  // Comes last, so a mistake in the buffers is reported before one in the module or constants.
  ReadStage(d, vertex, scratch);
}

// Overwrites just the members the script gives and relies on the caller having set the defaults:
// {topology: "line-strip"} leaves the front face and cull mode as they were.
void ReadPrimitive(ztval value, wgpu::PrimitiveState& primitive) {
  const DescriptorObject d(value);
  if (const auto v = d.Optional("topology")) primitive.topology = ParseEnumWord(*v, kTopologies, "Invalid primitive topology!");
  if (const auto v = d.Optional("stripIndexFormat")) {
    primitive.stripIndexFormat = ParseEnumWord(*v, kIndexFormats, "Invalid index format!");
  }
  if (const auto v = d.Optional("frontFace")) primitive.frontFace = ParseEnumWord(*v, kFrontFaces, "Invalid front face!");
  if (const auto v = d.Optional("cullMode")) primitive.cullMode = ParseEnumWord(*v, kCullModes, "Invalid cull mode!");
}

// The record is made in `scratch` because the pipeline descriptor keeps only a pointer to it; the
// result is valid as long as `scratch` is.
const wgpu::DepthStencilState* ReadDepthStencil(ztval value, DescriptorScratch& scratch) {
  const DescriptorObject d(value);
  wgpu::DepthStencilState* state = scratch.NewRecord<wgpu::DepthStencilState>();
  // Set before any member is read, so that leaving out the depth members reaches WebGPU as "not
  // given" and not as false. WebGPU can then apply its own rule on whether the format needs them.
  state->depthWriteEnabled = kOptionalUndefined;
  state->depthCompare = kCompareUndefined;
  state->format = ParseTextureFormat(d.Required("format"));
  if (const auto v = d.Optional("depthWriteEnabled")) {
    state->depthWriteEnabled = ValueToBool(*v) ? wgpu::kOptionalTrue : wgpu::kOptionalFalse;
  }
  if (const auto v = d.Optional("depthCompare")) state->depthCompare = ParseCompareFunction(*v);
  // A face that is left out keeps the record's initial state; one that is given gets its defaults
  // from ReadStencilFaceState before its members are applied.
  if (const auto v = d.Optional("stencilFront")) ReadStencilFaceState(*v, &state->stencilFront);
  if (const auto v = d.Optional("stencilBack")) ReadStencilFaceState(*v, &state->stencilBack);
  if (const auto v = d.Optional("stencilReadMask")) state->stencilReadMask = ValueToUint32(*v);
  if (const auto v = d.Optional("stencilWriteMask")) state->stencilWriteMask = ValueToUint32(*v);
  // The constant bias is a signed integer, while the slope scale and the clamp are floats, hence
  // the different conversions.
  if (const auto v = d.Optional("depthBias")) state->depthBias = ValueToInt32(*v);
  if (const auto v = d.Optional("depthBiasSlopeScale")) state->depthBiasSlopeScale = ValueToFloat(*v);
  if (const auto v = d.Optional("depthBiasClamp")) state->depthBiasClamp = ValueToFloat(*v);
  return state;
}

// Changes the record in place, so {count: 4} sets the sample count and leaves the mask and
// alpha-to-coverage at the record's values.
void ReadMultisample(ztval value, wgpu::MultisampleState& multisample) {
  const DescriptorObject d(value);
  if (const auto v = d.Optional("count")) multisample.count = ValueToUint32(*v);
  if (const auto v = d.Optional("mask")) multisample.mask = ValueToUint32(*v);
  if (const auto v = d.Optional("alphaToCoverageEnabled")) multisample.alphaToCoverageEnabled = ValueToBool(*v) ? 1 : 0;
}

// Like the depth-stencil state, the result lives in `scratch`. The caller runs this only when
// "fragment" is present, so a pipeline without a fragment stage skips it.
const wgpu::FragmentState* ReadFragment(ztval value, DescriptorScratch& scratch) {
  const DescriptorObject d(value);
  wgpu::FragmentState* state = scratch.NewRecord<wgpu::FragmentState>();
  // Required even for a stage that writes no colour, which has to give an empty array.
  const auto targets = ReadArray<wgpu::ColorTargetState>(
      d.Required("targets"), scratch, [&scratch](ztval element, wgpu::ColorTargetState& target) {
        const DescriptorObject t(element);
        target.format = ParseTextureFormat(t.Required("format"));
        if (const auto blend = t.Optional("blend")) {
          const DescriptorObject b(*blend);
          // The target stores a pointer, so the blend state needs a home that outlasts this
          // lambda; a local would be gone before the pipeline is created.
          wgpu::BlendState* blend_state = scratch.NewRecord<wgpu::BlendState>();
          // Once "blend" is given, both "color" and "alpha" must be there; neither is derived from
          // the other.
          ReadBlendComponent(b.Required("color"), &blend_state->color);
          ReadBlendComponent(b.Required("alpha"), &blend_state->alpha);
          target.blend = blend_state;
        }
        // A bit mask with red 1, green 2, blue 4 and alpha 8: a value of 7 writes the colour and
        // leaves alpha untouched.
        if (const auto mask = t.Optional("writeMask")) target.writeMask = ValueToUint32(*mask);
      });
  state->targets = targets.data();
  state->targetCount = targets.size();
  ReadStage(d, *state, scratch);
  return state;
}

}  // namespace

// Only "vertex" and "layout" are required. `out` is filled with pointers into `scratch` and a
// layout handle held by `layout`, so both must outlive every use of `out`.
void ReadRenderPipelineDescriptor(ztval descriptor, DescriptorScratch& scratch, wgpu::RenderPipelineDescriptor& out,
                                  PipelineLayoutArgument& layout) {
  const DescriptorObject d(descriptor);
  // The defaults are set here and not in ReadPrimitive, which is skipped altogether when the
  // script gives no "primitive".
  out.primitive.topology = wgpu::kTopologyTriangleList;
  out.primitive.frontFace = wgpu::kFrontFaceCCW;
  out.primitive.cullMode = wgpu::kCullNone;
  ReadVertex(d.Required("vertex"), out.vertex, scratch);
  if (const auto v = d.Optional("primitive")) ReadPrimitive(*v, out.primitive);
  if (const auto v = d.Optional("depthStencil")) out.depthStencil = ReadDepthStencil(*v, scratch);
  if (const auto v = d.Optional("multisample")) ReadMultisample(*v, out.multisample);
  if (const auto v = d.Optional("fragment")) out.fragment = ReadFragment(*v, scratch);
  // Stored in the caller's `layout` at once, so the reference is already owned there if reading
  // the label afterwards raises an error.
  layout = ReadPipelineLayoutArgument(d.Required("layout"));
  out.layout = layout.layout;
  out.label = d.Label(scratch);
}

// Reads the descriptor, creates the pipeline and wraps the handle in a new box. The locals carry
// the lifetimes: the scratch data and the layout reference last until the function ends, well past
// the creation call.
ztval createRenderPipeline(Self self, ztval descriptor) {
  DeviceBox* device = BoxOf<DeviceBox>(self);
  const wgpu::Api* api = device->api();
  DescriptorScratch scratch;
  // Declared before the descriptor is read, so that its destructor covers errors raised by the
  // reading as well as the normal return.
  LayoutReference layout{{}, api};
  wgpu::RenderPipelineDescriptor out;
  ReadRenderPipelineDescriptor(descriptor, scratch, out, layout.argument);
  wgpu::RenderPipeline pipeline = nullptr;
  // The lambda captures by reference and `pipeline` is read straight afterwards, so this relies on
  // the lambda having run to its end before the call returns.
  CreateOnShaderCompilerStack(*api, GetCurrentRenderPassInfo().instance, device->handle,
                              [&] { pipeline = api->DeviceCreateRenderPipeline(device->handle, &out); });
  return WrapNewHandle<RenderPipelineBox>(api, pipeline);
}

// Follows the same path as createRenderPipeline, but the descriptor is small enough to be read
// here: one stage, a layout and a label.
ztval createComputePipeline(Self self, ztval descriptor) {
  DeviceBox* device = BoxOf<DeviceBox>(self);
  const wgpu::Api* api = device->api();
  DescriptorScratch scratch;
  LayoutReference layout{{}, api};
  const DescriptorObject d(descriptor);
  wgpu::ComputePipelineDescriptor out;
  // The stage's members sit in the nested "compute" object, not in the descriptor itself as
  // "layout" and "label" do.
  ReadStage(DescriptorObject(d.Required("compute")), out.compute, scratch);
  // Goes into the guard before the label is read, so an error there still gives the reference
  // back.
  layout.argument = ReadPipelineLayoutArgument(d.Required("layout"));
  out.layout = layout.argument.layout;
  out.label = d.Label(scratch);
  wgpu::ComputePipeline pipeline = nullptr;
  CreateOnShaderCompilerStack(*api, GetCurrentRenderPassInfo().instance, device->handle,
                              [&] { pipeline = api->DeviceCreateComputePipeline(device->handle, &out); });
  return WrapNewHandle<ComputePipelineBox>(api, pipeline);
}

// Each call makes a new box over the reference WebGPU hands over, even for the same index.
ztval renderGetBindGroupLayout(Self self, int32_t index) {
  RenderPipelineBox* pipeline = BoxOf<RenderPipelineBox>(self);
  const wgpu::Api* api = pipeline->api();
  return WrapNewHandle<BindGroupLayoutBox>(
      api, api->RenderPipelineGetBindGroupLayout(pipeline->handle, static_cast<uint32_t>(index)));
}

// Differs from the render version only in the box type and entry point. The index is cast without
// a check, so whether the pipeline has such a group is for WebGPU to decide.
ztval computeGetBindGroupLayout(Self self, int32_t index) {
  ComputePipelineBox* pipeline = BoxOf<ComputePipelineBox>(self);
  const wgpu::Api* api = pipeline->api();
  return WrapNewHandle<BindGroupLayoutBox>(
      api, api->ComputePipelineGetBindGroupLayout(pipeline->handle, static_cast<uint32_t>(index)));
}

}  // namespace zt::pipeline_rows
