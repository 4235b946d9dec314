// The device's creation methods: each reads its descriptor into the WebGPU record (the scratch list holds
// what the record points at), makes one creation call on the device and wraps what comes back in a new box.
// A script error while reading ends the call before anything is created.
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "core/conversions.h"
#include "core/function.h"
#include "core/script_errors.h"
#include "gfx/shader_program.h"
#include "gfx/webgpu_access.h"
#include "gpuapi/gpu_boxes.h"
#include "gpuapi/gpu_descriptors.h"
#include "gpuapi/gpu_enums.h"
#include "gpuapi/gpu_members.h"

namespace zt::resource_rows {
namespace {

// Flag words are read as unsigned 32-bit numbers and widened.
wgpu::Flags ReadFlags(ztval value) { return ValueToUint32(value); }

// The first row of this table and of the sampler, sample type and storage access tables is also
// the default: ReadLayoutEntry takes row [0] when the script gives the record but not the word.
// Changing the row order would change what a descriptor such as {buffer: {}} means.
constexpr EnumWord kBufferBindingTypes[] = {{"uniform", 2}, {"storage", 3}, {"read-only-storage", 4}};
constexpr EnumWord kSamplerBindingTypes[] = {{"filtering", 2}, {"non-filtering", 3}, {"comparison", 4}};
constexpr EnumWord kTextureSampleTypes[] = {
    {"float", 2}, {"unfilterable-float", 3}, {"depth", 4}, {"sint", 5}, {"uint", 6}};
constexpr EnumWord kStorageAccesses[] = {{"write-only", 2}, {"read-only", 3}, {"read-write", 4}};
// No default is taken from this table or the ones below it. When a script leaves such an optional
// word out, the WebGPU record keeps the value it was constructed with.
constexpr EnumWord kTextureDimensions[] = {{"1d", 1}, {"2d", 2}, {"3d", 3}};
constexpr EnumWord kAddressModes[] = {{"clamp-to-edge", 1}, {"repeat", 2}, {"mirror-repeat", 3}};
constexpr EnumWord kFilterModes[] = {{"nearest", 1}, {"linear", 2}};
constexpr EnumWord kQueryTypes[] = {{"occlusion", 1}, {"timestamp", 2}};
constexpr uint32_t kViewDimension2D = 2;

// One bind group layout entry. Each of the four binding records given is filled; the others stay unused.
void ReadLayoutEntry(ztval element, wgpu::BindGroupLayoutEntry& entry) {
  // Required members are read as the code reaches them, so the order of the reads decides which
  // error a script sees when several members are bad.
  const DescriptorObject d(element);
  entry.binding = ValueToUint32(d.Required("binding"));
  entry.visibility = ReadFlags(d.Required("visibility"));
  // Both view dimensions are set before it is known which binding the entry describes, so an entry
  // with only a buffer carries them too. The texture and storageTexture branches below replace
  // them only when the script names a viewDimension.
  entry.texture.viewDimension = kViewDimension2D;
  entry.storageTexture.viewDimension = kViewDimension2D;
  // The four tests are independent, not a chain: an entry that gives both a buffer and a sampler
  // has both records filled, and nothing in this function compares them.
  if (const auto value = d.Optional("buffer")) {
    const DescriptorObject r(*value);
    // A record that is present but empty still selects a binding, because the default goes in
    // before the optional word is looked up. {buffer: {}} gives 2 (uniform), {buffer: {type:
    // "storage"}} gives 3, and an entry without buffer leaves the type as it was constructed.
    entry.buffer.type = kBufferBindingTypes[0].value;
    if (const auto type = r.Optional("type")) {
      entry.buffer.type = ParseEnumWord(*type, kBufferBindingTypes, "Invalid buffer binding type!");
    }
    if (const auto dynamic = r.Optional("hasDynamicOffset")) entry.buffer.hasDynamicOffset = ValueToBool(*dynamic);
    if (const auto size = r.Optional("minBindingSize")) {
      entry.buffer.minBindingSize = static_cast<uint64_t>(ValueToInt64(*size));
    }
  }
  if (const auto value = d.Optional("sampler")) {
    const DescriptorObject r(*value);
    // The same pattern as for buffers: an empty sampler record means "filtering", value 2.
    entry.sampler.type = kSamplerBindingTypes[0].value;
    if (const auto type = r.Optional("type")) {
      entry.sampler.type = ParseEnumWord(*type, kSamplerBindingTypes, "Invalid sampler binding type!");
    }
  }
  if (const auto value = d.Optional("texture")) {
    const DescriptorObject r(*value);
    // An empty texture record means "float", value 2, with the 2D view set above.
    entry.texture.sampleType = kTextureSampleTypes[0].value;
    if (const auto type = r.Optional("sampleType")) {
      entry.texture.sampleType = ParseEnumWord(*type, kTextureSampleTypes, "Invalid texture sample type!");
    }
    if (const auto dimension = r.Optional("viewDimension")) {
      entry.texture.viewDimension = ParseTextureViewDimension(*dimension);
    }
    if (const auto multisampled = r.Optional("multisampled")) entry.texture.multisampled = ValueToBool(*multisampled);
  }
  if (const auto value = d.Optional("storageTexture")) {
    const DescriptorObject r(*value);
    entry.storageTexture.access = kStorageAccesses[0].value;
    if (const auto access = r.Optional("access")) {
      entry.storageTexture.access = ParseEnumWord(*access, kStorageAccesses, "Invalid storage texture access!");
    }
    // The format is the one member of the four binding records with no default. The access before
    // it falls back to "write-only", value 2.
    entry.storageTexture.format = ParseTextureFormat(r.Required("format"));
    if (const auto dimension = r.Optional("viewDimension")) {
      entry.storageTexture.viewDimension = ParseTextureViewDimension(*dimension);
    }
  }
}

// A bind group entry's resource, first match wins: a sampler, a texture view, an external texture
// (refused), else a buffer binding record {buffer, offset?, size?}.
void ReadBindGroupEntry(ztval element, wgpu::BindGroupEntry& entry) {
  const DescriptorObject d(element);
  entry.binding = ValueToUint32(d.Required("binding"));
  // The buffer range starts as offset 0 and an undefined size, which stay when the script gives
  // neither. They are set ahead of the type tests, so sampler and view entries, which return
  // early, carry them as well.
  entry.offset = 0;
  entry.size = wgpu::kU64Undefined;
  const ztval resource = d.Required("resource");
  // The value is turned into an object once, and each tagged cast then tests that same pointer,
  // giving null when the box is of another type.
  QXObjectBase* object = ValueAsObject(resource);
  if (SamplerBox* sampler = TaggedCast<SamplerBox>(object)) {
    entry.sampler = sampler->handle;
    return;
  }
  if (TextureViewBox* view = TaggedCast<TextureViewBox>(object)) {
    entry.textureView = view->handle;
    return;
  }
  // This has to come before the record is read. Otherwise an external texture would be treated as
  // a buffer binding record and the script would get an error about its members instead of this
  // message.
  if (TaggedCast<GPUExternalTexture>(object) != nullptr) RaiseError("GPUExternalTexture not supported!");
  // Whatever matched none of the boxes is read as a record, so a buffer has to be passed inside
  // one, under "buffer"; a bare buffer box is not recognised as such above.
  const DescriptorObject record(resource);
  entry.buffer = BoxArgument<BufferBox>(record.Required("buffer"))->handle;
  if (const auto offset = record.Tried("offset")) entry.offset = static_cast<uint64_t>(ValueToInt64(*offset));
  if (const auto size = record.Tried("size")) entry.size = static_cast<uint64_t>(ValueToInt64(*size));
}

}  // namespace

ztval createBindGroupLayout(Self self, ztval descriptor) {
  DeviceBox* device = BoxOf<DeviceBox>(self);
  // The scratch list must outlive the creation call, since the WebGPU record holds only pointers
  // to the entries and the label. Declaring it at function scope, ahead of the record, keeps those
  // pointers valid until WebGPU has returned. The other methods here depend on the same order.
  DescriptorScratch scratch;
  const DescriptorObject d(descriptor);
  wgpu::BindGroupLayoutDescriptor out;
  // ReadArray takes ReadLayoutEntry as the reader for one element, so an error in any entry leaves
  // this method before the device is called.
  const auto entries = ReadArray<wgpu::BindGroupLayoutEntry>(d.Required("entries"), scratch, ReadLayoutEntry);
  out.entries = entries.data();
  out.entryCount = entries.size();
  out.label = d.Label(scratch);
  const wgpu::Api* api = device->api();
  return WrapNewHandle<BindGroupLayoutBox>(api, api->DeviceCreateBindGroupLayout(device->handle, &out));
}

ztval createPipelineLayout(Self self, ztval descriptor) {
  DeviceBox* device = BoxOf<DeviceBox>(self);
  DescriptorScratch scratch;
  const DescriptorObject d(descriptor);
  wgpu::PipelineLayoutDescriptor out;
  // Elements must be bind group layout boxes, and only their handles go into the array. Order
  // matters: in WebGPU the layout at index n describes bind group n, so the array must keep the
  // script's order.
  const auto layouts = ReadArray<wgpu::BindGroupLayout>(
      d.Required("bindGroupLayouts"), scratch,
      [](ztval element, wgpu::BindGroupLayout& layout) { layout = BoxArgument<BindGroupLayoutBox>(element)->handle; });
  out.bindGroupLayouts = layouts.data();
  out.bindGroupLayoutCount = layouts.size();
  out.label = d.Label(scratch);
  const wgpu::Api* api = device->api();
  return WrapNewHandle<PipelineLayoutBox>(api, api->DeviceCreatePipelineLayout(device->handle, &out));
}

ztval createBindGroup(Self self, ztval descriptor) {
  DeviceBox* device = BoxOf<DeviceBox>(self);
  DescriptorScratch scratch;
  const DescriptorObject d(descriptor);
  wgpu::BindGroupDescriptor out;
  // The layout is unwrapped before the entries are read. The entries are not compared with it
  // here; both are handed to WebGPU in one record.
  out.layout = BoxArgument<BindGroupLayoutBox>(d.Required("layout"))->handle;
  const auto entries = ReadArray<wgpu::BindGroupEntry>(d.Required("entries"), scratch, ReadBindGroupEntry);
  out.entries = entries.data();
  out.entryCount = entries.size();
  out.label = d.Label(scratch);
  const wgpu::Api* api = device->api();
  return WrapNewHandle<BindGroupBox>(api, api->DeviceCreateBindGroup(device->handle, &out));
}

ztval createShaderModule(Self self, ztval descriptor) {
  DeviceBox* device = BoxOf<DeviceBox>(self);
  DescriptorScratch scratch;
  const DescriptorObject d(descriptor);
  wgpu::ShaderSourceWGSL source;
  // The code is copied into scratch because the WebGPU record points at the characters. The copy
  // must end in a NUL, as the limit check below measures it with strlen.
  source.code = scratch.Text(ValueToString(d.Required("code"))->text());
  wgpu::ShaderModuleDescriptor out;
  // The module descriptor has no field for WGSL text: the text travels in a chained record. The
  // source record must therefore stay alive until the creation call has returned, just like
  // scratch.
  out.nextInChain = &source.chain;
  out.label = d.Label(scratch);
  if (const auto refusal = CheckWgslLimits({source.code.data, std::strlen(source.code.data)})) {
    RaiseError("Shader code refused at line " + std::to_string(refusal->line) + ", column " +
               std::to_string(refusal->column) + ": " + refusal->message + "!");
  }
  const wgpu::Api* api = device->api();
  // The handle comes back through this variable, which the callback captures by reference. The
  // callback must have run by the time CreateOnShaderCompilerStack returns, or the box would be
  // given the null set here.
  wgpu::ShaderModule module = nullptr;
  // Only the instance is taken from the current render pass info; the device is the one in the
  // script's box.
  const RenderPassInfo gpu = GetCurrentRenderPassInfo();
  CreateOnShaderCompilerStack(*api, gpu.instance, device->handle,
                              [&] { module = api->DeviceCreateShaderModule(device->handle, &out); });
  return WrapNewHandle<ShaderModuleBox>(api, module);
}

ztval createBuffer(Self self, ztval descriptor) {
  DeviceBox* device = BoxOf<DeviceBox>(self);
  DescriptorScratch scratch;
  const DescriptorObject d(descriptor);
  wgpu::BufferDescriptor out;
  out.size = static_cast<uint64_t>(ValueToInt64(d.Required("size")));
  out.usage = ReadFlags(d.Required("usage"));
  // WebGPU's booleans are integers, so the script's value is stored as 1 or 0. The same field is
  // read again below to choose the box's starting state.
  if (const auto mapped = d.Optional("mappedAtCreation")) out.mappedAtCreation = ValueToBool(*mapped) ? 1 : 0;
  out.label = d.Label(scratch);
  const wgpu::Api* api = device->api();
  // The last argument tells the new box how it starts: 2 for a buffer mapped at creation, 0 for
  // any other. It has to agree with the descriptor, so it is derived from the field that WebGPU
  // was given.
  return WrapNewHandle<BufferBox>(api, api->DeviceCreateBuffer(device->handle, &out),
                                  int64_t{out.mappedAtCreation != 0 ? 2 : 0});
}

ztval createTexture(Self self, ztval descriptor) {
  DeviceBox* device = BoxOf<DeviceBox>(self);
  DescriptorScratch scratch;
  const DescriptorObject d(descriptor);
  wgpu::TextureDescriptor out;
  out.size = ReadExtent3D(d.Required("size"));
  // Optional members are written only when given, so a missing mip count, sample count or
  // dimension keeps the descriptor's constructed value.
  if (const auto mips = d.Optional("mipLevelCount")) out.mipLevelCount = ValueToUint32(*mips);
  if (const auto samples = d.Optional("sampleCount")) out.sampleCount = ValueToUint32(*samples);
  if (const auto dimension = d.Optional("dimension")) {
    // ParseEnumWord gives a plain number from the table, hence the cast to the enum type: "3d"
    // becomes 3.
    out.dimension =
        static_cast<wgpu::TextureDimension>(ParseEnumWord(*dimension, kTextureDimensions, "Invalid texture dimension!"));
  }
  out.format = ParseTextureFormat(d.Required("format"));
  out.usage = ReadFlags(d.Required("usage"));
  if (const auto formats = d.Optional("viewFormats")) {
    // The list itself goes out of scope with this block, but the formats it points at are held by
    // scratch, so the pointer copied into the descriptor is still good at the creation call.
    const TextureFormatList list = ReadTextureFormatList(*formats, scratch);
    out.viewFormats = list.formats;
    out.viewFormatCount = list.count;
  }
  out.label = d.Label(scratch);
  const wgpu::Api* api = device->api();
  return WrapNewHandle<TextureBox>(api, api->DeviceCreateTexture(device->handle, &out));
}

ztval createSampler(Self self, std::optional<ztval> descriptor) {
  DeviceBox* device = BoxOf<DeviceBox>(self);
  const wgpu::Api* api = device->api();
  // With no descriptor at all, WebGPU is given null and applies its own defaults. This returns
  // before any scratch list or record is made.
  if (!descriptor) return WrapNewHandle<SamplerBox>(api, api->DeviceCreateSampler(device->handle, nullptr));
  DescriptorScratch scratch;
  const DescriptorObject d(*descriptor);
  wgpu::SamplerDescriptor out;
  // Reads one optional enum word into one field and leaves the field alone when the key is
  // missing. With {magFilter: "linear"}, magFilter becomes 2 and the other five keep their
  // constructed values.
  const auto word = [&](const char* key, uint32_t* field, std::span<const EnumWord> words, const char* error) {
    if (const auto value = d.Optional(key)) *field = ParseEnumWord(*value, words, error);
  };
  word("addressModeU", &out.addressModeU, kAddressModes, "Invalid address mode!");
  word("addressModeV", &out.addressModeV, kAddressModes, "Invalid address mode!");
  word("addressModeW", &out.addressModeW, kAddressModes, "Invalid address mode!");
  word("magFilter", &out.magFilter, kFilterModes, "Invalid filter mode!");
  word("minFilter", &out.minFilter, kFilterModes, "Invalid filter mode!");
  // Mipmap filtering shares the words and numbers of kFilterModes; only the error text differs.
  word("mipmapFilter", &out.mipmapFilter, kFilterModes, "Invalid mipmap filter mode!");
  if (const auto lod = d.Optional("lodMinClamp")) out.lodMinClamp = ValueToFloat(*lod);
  if (const auto lod = d.Optional("lodMaxClamp")) out.lodMaxClamp = ValueToFloat(*lod);
  if (const auto compare = d.Optional("compare")) out.compare = ParseCompareFunction(*compare);
  // WebGPU's field is 16 bits wide: the low 16 bits of the number.
  if (const auto anisotropy = d.Optional("maxAnisotropy")) {
    // For example, 65552 (65536 + 16) is stored as 16.
    out.maxAnisotropy = static_cast<uint16_t>(ValueToUint32(*anisotropy));
  }
  out.label = d.Label(scratch);
  return WrapNewHandle<SamplerBox>(api, api->DeviceCreateSampler(device->handle, &out));
}

ztval createQuerySet(Self self, ztval descriptor) {
  DeviceBox* device = BoxOf<DeviceBox>(self);
  DescriptorScratch scratch;
  const DescriptorObject d(descriptor);
  wgpu::QuerySetDescriptor out;
  // Neither the type nor the count has a default: the script must give both.
  out.type = ParseEnumWord(d.Required("type"), kQueryTypes, "Invalid query type!");
  out.count = ValueToUint32(d.Required("count"));
  out.label = d.Label(scratch);
  const wgpu::Api* api = device->api();
  return WrapNewHandle<QuerySetBox>(api, api->DeviceCreateQuerySet(device->handle, &out));
}

ztval createCommandEncoder(Self self, std::optional<ztval> descriptor) {
  DeviceBox* device = BoxOf<DeviceBox>(self);
  const wgpu::Api* api = device->api();
  // As with samplers, a missing descriptor is passed to WebGPU as null. A given one contributes
  // only its label.
  if (!descriptor) {
    return WrapNewHandle<CommandEncoderBox>(api, api->DeviceCreateCommandEncoder(device->handle, nullptr));
  }
  DescriptorScratch scratch;
  const DescriptorObject d(*descriptor);
  wgpu::CommandEncoderDescriptor out;
  out.label = d.Label(scratch);
  return WrapNewHandle<CommandEncoderBox>(api, api->DeviceCreateCommandEncoder(device->handle, &out));
}

ztval createRenderBundleEncoder(Self self, ztval descriptor) {
  DeviceBox* device = BoxOf<DeviceBox>(self);
  DescriptorScratch scratch;
  const DescriptorObject d(descriptor);
  wgpu::RenderBundleEncoderDescriptor out;
  if (const auto depth = d.Optional("depthReadOnly")) out.depthReadOnly = ValueToBool(*depth) ? 1 : 0;
  if (const auto stencil = d.Optional("stencilReadOnly")) out.stencilReadOnly = ValueToBool(*stencil) ? 1 : 0;
  // The colour formats are required while the depth-stencil format is optional. The array lives in
  // scratch, so scratch must last until the encoder has been created.
  const TextureFormatList colours = ReadTextureFormatList(d.Required("colorFormats"), scratch);
  out.colorFormats = colours.formats;
  out.colorFormatCount = colours.count;
  if (const auto format = d.Optional("depthStencilFormat")) out.depthStencilFormat = ParseTextureFormat(*format);
  if (const auto samples = d.Optional("sampleCount")) out.sampleCount = ValueToUint32(*samples);
  out.label = d.Label(scratch);
  const wgpu::Api* api = device->api();
  return WrapNewHandle<RenderBundleEncoderBox>(api, api->DeviceCreateRenderBundleEncoder(device->handle, &out));
}

}  // namespace zt::resource_rows
