// Render and compute pass encoders: each method tests its object arguments, makes one WebGPU call on the
// pass and keeps no state; WebGPU decides whether the command is valid where it is recorded.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/arrays.h"
#include "core/conversions.h"
#include "core/function.h"
#include "core/script_errors.h"
#include "gpuapi/gpu_boxes.h"
#include "gpuapi/gpu_descriptors.h"
#include "gpuapi/gpu_members.h"
#include "gpuapi/gpu_pass_methods.h"

namespace zt::pass_rows {

// Records the commands that belong to one kind of encoder: pipeline choice, viewport and other
// render state, occlusion queries, bundle execution, compute dispatch and the finishing of a
// bundle. Each method gets its encoder's box from Self and hands the box's handle to the matching
// entry point, with script numbers narrowed by plain casts. The methods meet through the objects
// scripts pass between them: finishBundle returns the box type that executeBundles accepts. The
// order among commands, such as setting a pipeline before dispatching, is WebGPU's rule and is not
// tracked here.
void setRenderPipeline(Self self, ztval pipeline) {
  RenderPassEncoderBox* pass = BoxOf<RenderPassEncoderBox>(self);
  // TaggedCast gives null for an object of another type, which lets this method raise its own
  // text; BoxArgument would raise the shared one.
  RenderPipelineBox* box = TaggedCast<RenderPipelineBox>(ValueAsObject(pipeline));
  // The render pass's text has no exclamation mark.
  if (box == nullptr) RaiseScriptError(ErrorKind::TypeError, "Not a GPURenderPipeline");
  pass->api()->RenderPassEncoderSetPipeline(pass->handle, box->handle);
}

// The bundle encoder takes the same pipeline boxes as a render pass but leaves the type error to
// BoxArgument.
void setBundlePipeline(Self self, ztval pipeline) {
  RenderBundleEncoderBox* bundle = BoxOf<RenderBundleEncoderBox>(self);
  bundle->api()->RenderBundleEncoderSetPipeline(bundle->handle, BoxArgument<RenderPipelineBox>(pipeline)->handle);
}

// ---- Render passes only

void setViewport(Self self, double x, double y, double width, double height, double min_depth, double max_depth) {
  RenderPassEncoderBox* pass = BoxOf<RenderPassEncoderBox>(self);
  // Script doubles are rounded to the nearest float here, so a depth of 0.1 reaches WebGPU as the
  // float closest to it.
  pass->api()->RenderPassEncoderSetViewport(pass->handle, static_cast<float>(x), static_cast<float>(y),
                                            static_cast<float>(width), static_cast<float>(height),
                                            static_cast<float>(min_depth), static_cast<float>(max_depth));
}

void setScissorRect(Self self, int32_t x, int32_t y, int32_t width, int32_t height) {
  RenderPassEncoderBox* pass = BoxOf<RenderPassEncoderBox>(self);
  // A negative number is not clamped: x = -1 arrives as 4294967295, for WebGPU's own check against
  // the attachment's size.
  pass->api()->RenderPassEncoderSetScissorRect(pass->handle, static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                                               static_cast<uint32_t>(width), static_cast<uint32_t>(height));
}

void setStencilReference(Self self, int32_t reference) {
  RenderPassEncoderBox* pass = BoxOf<RenderPassEncoderBox>(self);
  pass->api()->RenderPassEncoderSetStencilReference(pass->handle, static_cast<uint32_t>(reference));
}

void setBlendConstant(Self self, ztval colour) {
  RenderPassEncoderBox* pass = BoxOf<RenderPassEncoderBox>(self);
  // Read into a local first because WebGPU takes the colour by pointer; it has to live only until
  // the call returns.
  const wgpu::Color value = ReadGPUColor(colour);
  pass->api()->RenderPassEncoderSetBlendConstant(pass->handle, &value);
}

// The index selects a slot in the occlusion query set the pass was begun with. The matching
// endOcclusionQuery comes from the shared Plain template, and WebGPU does not let two such queries
// nest.
void beginOcclusionQuery(Self self, int32_t query_index) {
  RenderPassEncoderBox* pass = BoxOf<RenderPassEncoderBox>(self);
  pass->api()->RenderPassEncoderBeginOcclusionQuery(pass->handle, static_cast<uint32_t>(query_index));
}

// Every element is tested before WebGPU hears of any; the handles are borrowed from their boxes.
void executeBundles(Self self, QXArray* bundles) {
  RenderPassEncoderBox* pass = BoxOf<RenderPassEncoderBox>(self);
  // Holds the array while its elements are read, as an element read may run script code.
  const ScopedValueRoot root(bundles->ToValue());
  DescriptorScratch scratch;
  const uint64_t length = bundles->length();
  // Lives in `scratch`, which is declared outside the loop so that the handles are still there for
  // the call at the end.
  std::vector<wgpu::RenderBundle>& handles = scratch.NewList<wgpu::RenderBundle>(length);
  for (uint64_t i = 0; i < length; ++i) handles.push_back(BoxArgument<RenderBundleBox>(bundles->GetElement(i))->handle);
  pass->api()->RenderPassEncoderExecuteBundles(pass->handle, handles.size(), handles.empty() ? nullptr : handles.data());
}

// ---- Compute passes only

void setComputePipeline(Self self, ztval pipeline) {
  ComputePassEncoderBox* pass = BoxOf<ComputePassEncoderBox>(self);
  pass->api()->ComputePassEncoderSetPipeline(pass->handle, BoxArgument<ComputePipelineBox>(pipeline)->handle);
}

// y and z default to 1, not 0, since a zero in any dimension would run no workgroups:
// dispatchWorkgroups(64) asks for 64 x 1 x 1.
void dispatchWorkgroups(Self self, int32_t x, std::optional<int32_t> y, std::optional<int32_t> z) {
  ComputePassEncoderBox* pass = BoxOf<ComputePassEncoderBox>(self);
  pass->api()->ComputePassEncoderDispatchWorkgroups(pass->handle, static_cast<uint32_t>(x),
                                                    static_cast<uint32_t>(y.value_or(1)),
                                                    static_cast<uint32_t>(z.value_or(1)));
}

// ---- Bundle encoders

ztval finishBundle(Self self, std::optional<ztval> descriptor) {
  RenderBundleEncoderBox* encoder = BoxOf<RenderBundleEncoderBox>(self);
  const wgpu::Api* api = encoder->api();
  // WebGPU accepts a null descriptor, so without one there is no label to read and no scratch to
  // set up.
  if (!descriptor) return WrapNewHandle<RenderBundleBox>(api, api->RenderBundleEncoderFinish(encoder->handle, nullptr));
  // Holds the label's text, which `out` only points at, until the finish call has returned.
  DescriptorScratch scratch;
  const DescriptorObject d(*descriptor);
  wgpu::RenderBundleDescriptor out;
  out.label = d.Label(scratch);
  return WrapNewHandle<RenderBundleBox>(api, api->RenderBundleEncoderFinish(encoder->handle, &out));
}

}  // namespace zt::pass_rows
