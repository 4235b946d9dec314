// The command encoder: pass descriptors read into WebGPU records (the call's scratch list holds them, views,
// query sets and buffers are borrowed from their boxes), copies, buffer clears, query resolution, debug
// markers and finish. Each method makes one WebGPU call on the encoder; WebGPU validates what is recorded.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/conversions.h"
#include "core/function.h"
#include "gpuapi/gpu_boxes.h"
#include "gpuapi/gpu_descriptors.h"
#include "gpuapi/gpu_members.h"

namespace zt {

// Turns script arguments into WebGPU records and records commands with them. Each encoder method
// unwraps its encoder box, reads its arguments into locals or the call's scratch, and calls the
// API last, so an argument that fails to convert leaves nothing recorded. The two pass starters
// and finish put the handle they get back into a new box for the script; the other encoder methods
// return nothing. A colour is accepted as an array in r, g, b, a order or as an object with those
// four keys, so [0, 0.5, 1, 1] and {r: 0, g: 0.5, b: 1, a: 1} read the same.
wgpu::Color ReadGPUColor(ztval value) {
  wgpu::Color color;
  // Keeps the value reachable during the whole read, because fetching and converting the
  // components can run script code.
  const ScopedValueRoot root(value);
  if (IsArrayValue(value)) {
    // If this yields null although the value passed the array test, control falls through to the
    // object form below.
    if (QXArray* array = ValueAsArray(value)) {
      // No length test: a script-language array refuses a missing element, a JavaScript one reads undefined.
      color.r = ValueToReal(array->GetElement(0));
      color.g = ValueToReal(array->GetElement(1));
      color.b = ValueToReal(array->GetElement(2));
      color.a = ValueToReal(array->GetElement(3));
      return color;
    }
  }
  const DescriptorObject d(value);
  color.r = ValueToReal(d.Required("r"));
  color.g = ValueToReal(d.Required("g"));
  color.b = ValueToReal(d.Required("b"));
  color.a = ValueToReal(d.Required("a"));
  return color;
}

// Shared by both copies between a buffer and a texture, where the buffer may be source or
// destination. An optional key that is absent leaves the record's own default in place, so a
// missing bytesPerRow is not the same as a bytesPerRow of 0.
wgpu::TexelCopyBufferInfo ReadTexelCopyBufferInfo(ztval value) {
  const DescriptorObject d(value);
  wgpu::TexelCopyBufferInfo info;
  // The handle is borrowed from the box, so the record is good only while the script's buffer
  // object keeps it.
  info.buffer = BoxArgument<BufferBox>(d.Required("buffer"))->handle;
  if (const auto v = d.Optional("offset")) info.layout.offset = static_cast<uint64_t>(ValueToInt64(*v));
  if (const auto v = d.Optional("bytesPerRow")) info.layout.bytesPerRow = ValueToUint32(*v);
  if (const auto v = d.Optional("rowsPerImage")) info.layout.rowsPerImage = ValueToUint32(*v);
  return info;
}

namespace encoder_rows {
namespace {

// Script words are paired with named constants here, so the order of the entries carries no
// meaning, unlike the position-based lists in gpu_enums.cpp.
constexpr EnumWord kLoadOps[] = {{"load", wgpu::kLoad}, {"clear", wgpu::kClear}};
constexpr EnumWord kStoreOps[] = {{"store", wgpu::kStore}, {"discard", wgpu::kDiscard}};
wgpu::LoadOp ReadLoadOp(ztval v) { return static_cast<wgpu::LoadOp>(ParseEnumWord(v, kLoadOps, "Invalid load op!")); }
wgpu::StoreOp ReadStoreOp(ztval v) {
  return static_cast<wgpu::StoreOp>(ParseEnumWord(v, kStoreOps, "Invalid store op!"));
}

wgpu::TextureView ReadView(ztval value) { return BoxArgument<TextureViewBox>(value)->handle; }

// Serves render and compute passes alike. The pass descriptor holds only a pointer to this record,
// so it is made in the caller's scratch; a local would be gone before the API call.
const wgpu::PassTimestampWrites* ReadTimestampWrites(ztval value, DescriptorScratch& scratch) {
  const DescriptorObject d(value);
  wgpu::PassTimestampWrites* writes = scratch.NewRecord<wgpu::PassTimestampWrites>();
  writes->querySet = BoxArgument<QuerySetBox>(d.Required("querySet"))->handle;
  // Either index may be left out on its own, and the record's default then stays, so a pass can
  // time just its beginning or just its end.
  if (const auto v = d.Optional("beginningOfPassWriteIndex")) writes->beginningOfPassWriteIndex = ValueToUint32(*v);
  if (const auto v = d.Optional("endOfPassWriteIndex")) writes->endOfPassWriteIndex = ValueToUint32(*v);
  return writes;
}

// Called by ReadArray once for each element of colorAttachments, filling the array slot in place.
// It needs no scratch because the attachment holds plain values and borrowed handles. View, loadOp
// and storeOp are required; the rest keep their defaults when absent.
void ReadColorAttachment(ztval element, wgpu::RenderPassColorAttachment& attachment) {
  const DescriptorObject d(element);
  attachment.view = ReadView(d.Required("view"));
  if (const auto v = d.Optional("depthSlice")) attachment.depthSlice = ValueToUint32(*v);
  if (const auto v = d.Optional("resolveTarget")) attachment.resolveTarget = ReadView(*v);
  if (const auto v = d.Optional("clearValue")) attachment.clearValue = ReadGPUColor(*v);
  attachment.loadOp = ReadLoadOp(d.Required("loadOp"));
  attachment.storeOp = ReadStoreOp(d.Required("storeOp"));
}

// Only the view is required. WebGPU wants load and store operations just for the aspects the
// format has and that are not read-only, so they are optional here and WebGPU judges the
// combination.
const wgpu::RenderPassDepthStencilAttachment* ReadDepthStencilAttachment(ztval value, DescriptorScratch& scratch) {
  const DescriptorObject d(value);
  wgpu::RenderPassDepthStencilAttachment* a = scratch.NewRecord<wgpu::RenderPassDepthStencilAttachment>();
  a->view = ReadView(d.Required("view"));
  if (const auto v = d.Optional("depthClearValue")) a->depthClearValue = ValueToFloat(*v);
  if (const auto v = d.Optional("depthLoadOp")) a->depthLoadOp = ReadLoadOp(*v);
  if (const auto v = d.Optional("depthStoreOp")) a->depthStoreOp = ReadStoreOp(*v);
  // The C interface's boolean is an integer, hence the explicit 1 or 0.
  if (const auto v = d.Optional("depthReadOnly")) a->depthReadOnly = ValueToBool(*v) ? 1 : 0;
  if (const auto v = d.Optional("stencilClearValue")) a->stencilClearValue = ValueToUint32(*v);
  if (const auto v = d.Optional("stencilLoadOp")) a->stencilLoadOp = ReadLoadOp(*v);
  if (const auto v = d.Optional("stencilStoreOp")) a->stencilStoreOp = ReadStoreOp(*v);
  if (const auto v = d.Optional("stencilReadOnly")) a->stencilReadOnly = ValueToBool(*v) ? 1 : 0;
  return a;
}

}  // namespace

// Reads the whole descriptor before the pass begins, so a bad key raises its error while the
// encoder is still untouched. Keys are read in the order of the lines below, which also decides
// which of several errors the script sees.
ztval beginRenderPass(Self self, ztval descriptor) {
  CommandEncoderBox* encoder = BoxOf<CommandEncoderBox>(self);
  // Must outlive the API call: the attachment array, the depth-stencil and timestamp records and
  // the label are reached from the descriptor by pointer.
  DescriptorScratch scratch;
  const DescriptorObject d(descriptor);
  wgpu::RenderPassDescriptor out;
  const auto colours = ReadArray<wgpu::RenderPassColorAttachment>(d.Required("colorAttachments"), scratch,
                                                                  ReadColorAttachment);
  // An empty list is passed as null with count 0, which suits a pass that has only a depth-stencil
  // attachment.
  out.colorAttachments = colours.empty() ? nullptr : colours.data();
  out.colorAttachmentCount = colours.size();
  if (const auto v = d.Optional("depthStencilAttachment")) out.depthStencilAttachment = ReadDepthStencilAttachment(*v, scratch);
  if (const auto v = d.Optional("occlusionQuerySet")) out.occlusionQuerySet = BoxArgument<QuerySetBox>(*v)->handle;
  if (const auto v = d.Optional("timestampWrites")) out.timestampWrites = ReadTimestampWrites(*v, scratch);
  out.label = d.Label(scratch);
  const wgpu::Api* api = encoder->api();
  return WrapNewHandle<RenderPassEncoderBox>(api, api->CommandEncoderBeginRenderPass(encoder->handle, &out));
}

// Without a descriptor the API gets null and no scratch is built. With one, the timestamp record
// and the label live in the scratch until the call has returned.
ztval beginComputePass(Self self, std::optional<ztval> descriptor) {
  CommandEncoderBox* encoder = BoxOf<CommandEncoderBox>(self);
  const wgpu::Api* api = encoder->api();
  if (!descriptor) {
    return WrapNewHandle<ComputePassEncoderBox>(api, api->CommandEncoderBeginComputePass(encoder->handle, nullptr));
  }
  DescriptorScratch scratch;
  const DescriptorObject d(*descriptor);
  wgpu::ComputePassDescriptor out;
  if (const auto v = d.Optional("timestampWrites")) out.timestampWrites = ReadTimestampWrites(*v, scratch);
  out.label = d.Label(scratch);
  return WrapNewHandle<ComputePassEncoderBox>(api, api->CommandEncoderBeginComputePass(encoder->handle, &out));
}

// Closes the recording and boxes the resulting command buffer. WebGPU accepts no further commands
// on an encoder that is finished, so this has to be the last call on it. The descriptor can carry
// only a label.
ztval finish(Self self, std::optional<ztval> descriptor) {
  CommandEncoderBox* encoder = BoxOf<CommandEncoderBox>(self);
  const wgpu::Api* api = encoder->api();
  if (!descriptor) return WrapNewHandle<CommandBufferBox>(api, api->CommandEncoderFinish(encoder->handle, nullptr));
  DescriptorScratch scratch;
  const DescriptorObject d(*descriptor);
  wgpu::CommandBufferDescriptor out;
  out.label = d.Label(scratch);
  return WrapNewHandle<CommandBufferBox>(api, api->CommandEncoderFinish(encoder->handle, &out));
}

// Without an offset the whole buffer; an offset without a size clears to the buffer's end.
void clearBuffer(Self self, ztval buffer, std::optional<int64_t> offset, std::optional<int64_t> size) {
  CommandEncoderBox* encoder = BoxOf<CommandEncoderBox>(self);
  BufferBox* target = BoxArgument<BufferBox>(buffer);
  const uint64_t from = offset ? static_cast<uint64_t>(*offset) : 0;
  // Presence is tested, not value: offset 0 with size 0 passes length 0, while offset 256 without
  // a size passes the undefined marker. Offset 256 with size 64 clears bytes 256 to 319.
  const uint64_t length = offset && size ? static_cast<uint64_t>(*size) : wgpu::kU64Undefined;
  encoder->api()->CommandEncoderClearBuffer(encoder->handle, target->handle, from, length);
}

// Both buffers are unwrapped before the call, the source first. Offsets and size count bytes, and
// WebGPU checks their alignment and range.
void copyBufferToBuffer(Self self, ztval source, int64_t source_offset, ztval destination,
                        int64_t destination_offset, int64_t size) {
  CommandEncoderBox* encoder = BoxOf<CommandEncoderBox>(self);
  BufferBox* from = BoxArgument<BufferBox>(source);
  BufferBox* to = BoxArgument<BufferBox>(destination);
  encoder->api()->CommandEncoderCopyBufferToBuffer(encoder->handle, from->handle, static_cast<uint64_t>(source_offset),
                                                   to->handle, static_cast<uint64_t>(destination_offset),
                                                   static_cast<uint64_t>(size));
}

// Source, destination and size are read in argument order, and the records stay in locals because
// the API takes their addresses.
void copyBufferToTexture(Self self, ztval source, ztval destination, ztval copy_size) {
  CommandEncoderBox* encoder = BoxOf<CommandEncoderBox>(self);
  const wgpu::TexelCopyBufferInfo from = ReadTexelCopyBufferInfo(source);
  TexelCopyTexture to;
  ReadTexelCopyTextureInfo(destination, to);
  const wgpu::Extent3D extent = ReadExtent3D(copy_size);
  encoder->api()->CommandEncoderCopyBufferToTexture(encoder->handle, &from, &to.info, &extent);
}

// Mirror of copyBufferToTexture: the same two readers with their roles swapped, the texture side
// now being read first.
void copyTextureToBuffer(Self self, ztval source, ztval destination, ztval copy_size) {
  CommandEncoderBox* encoder = BoxOf<CommandEncoderBox>(self);
  TexelCopyTexture from;
  ReadTexelCopyTextureInfo(source, from);
  const wgpu::TexelCopyBufferInfo to = ReadTexelCopyBufferInfo(destination);
  const wgpu::Extent3D extent = ReadExtent3D(copy_size);
  encoder->api()->CommandEncoderCopyTextureToBuffer(encoder->handle, &from.info, &to, &extent);
}

// Each side gets its own TexelCopyTexture, since both records must exist together when the call is
// made.
void copyTextureToTexture(Self self, ztval source, ztval destination, ztval copy_size) {
  CommandEncoderBox* encoder = BoxOf<CommandEncoderBox>(self);
  TexelCopyTexture from;
  ReadTexelCopyTextureInfo(source, from);
  TexelCopyTexture to;
  ReadTexelCopyTextureInfo(destination, to);
  const wgpu::Extent3D extent = ReadExtent3D(copy_size);
  encoder->api()->CommandEncoderCopyTextureToTexture(encoder->handle, &from.info, &to.info, &extent);
}

// Writes one 64-bit result for each query, so first_query 2, query_count 3 and destination_offset
// 256 put queries 2, 3 and 4 into bytes 256 to 279. WebGPU requires the offset to be a multiple of
// 256.
void resolveQuerySet(Self self, ztval query_set, int32_t first_query, int32_t query_count, ztval destination,
                     int64_t destination_offset) {
  CommandEncoderBox* encoder = BoxOf<CommandEncoderBox>(self);
  QuerySetBox* set = BoxArgument<QuerySetBox>(query_set);
  BufferBox* to = BoxArgument<BufferBox>(destination);
  encoder->api()->CommandEncoderResolveQuerySet(encoder->handle, set->handle, static_cast<uint32_t>(first_query),
                                                static_cast<uint32_t>(query_count), to->handle,
                                                static_cast<uint64_t>(destination_offset));
}

void insertDebugMarker(Self self, std::string_view marker_label) {
  CommandEncoderBox* encoder = BoxOf<CommandEncoderBox>(self);
  // A string_view need not end in a zero byte, but kStrlen tells the API to find the length by
  // that terminator, so the text is copied into a string first.
  const std::string text(marker_label);
  encoder->api()->CommandEncoderInsertDebugMarker(encoder->handle, {text.c_str(), wgpu::kStrlen});
}

// Opens a group that popDebugGroup has to close before finish; WebGPU, not this method, tracks the
// nesting.
void pushDebugGroup(Self self, std::string_view group_label) {
  CommandEncoderBox* encoder = BoxOf<CommandEncoderBox>(self);
  const std::string text(group_label);
  encoder->api()->CommandEncoderPushDebugGroup(encoder->handle, {text.c_str(), wgpu::kStrlen});
}

// Closes the innermost open group, so it takes no label.
void popDebugGroup(Self self) {
  CommandEncoderBox* encoder = BoxOf<CommandEncoderBox>(self);
  encoder->api()->CommandEncoderPopDebugGroup(encoder->handle);
}

}  // namespace encoder_rows
}  // namespace zt
