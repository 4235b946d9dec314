// The script GPU API as scripts see it: the enumeration objects, the entry object "GPU", and the prototypes
// of the GPU types with the members built so far (adapter, the device's queue and creation methods, queue,
// query sets, buffers and mapped ranges, textures and views, labels, shader modules' compilation info).
#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <span>
#include <string_view>
#include <vector>

#include "core/arrays.h"
#include "core/boxes.h"
#include "core/conversions.h"
#include "core/function.h"
#include "core/gc_heap.h"
#include "core/log.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "core/vm_state.h"
#include "draw/draw.h"
#include "gfx/webgpu_access.h"
#include "gpuapi/gpu_boxes.h"
#include "gpuapi/gpu_enums.h"
#include "gpuapi/gpu_members.h"
#include "gpuapi/gpu_pass_methods.h"
#include "gpuapi/gpu_waits.h"
#include "gpuapi/gpuapi.h"
#include "gpuapi/gpuapi_world.h"
#include "script/binding.h"
#include "script/registry.h"
#include "script/vm.h"
#include "hooks/hook_lists.h"

namespace zt {
namespace {

// Builds the script-facing GPU objects and binds native bodies to their names. MakeGPUObjects
// registers the tags, fills the prototype slots that new boxes draw on, and hooks the frame
// counter and the waiting animation callback into the step; kGPURows ties script names to bodies
// and to the objects that hold them. Handles the runtime owns, such as its adapter, device and
// queue, go out with an added reference, while freshly created ones pass their reference to the
// box. Animation callbacks share their state through GpuApiWorld, where one may be running and one
// waiting.
ztval NewString(const char* text) { return MakeStringValueFromCString(text); }

// ---- requestAnimationFrame

// Runs a callback with the batch drawn and submitted first; a request made while it runs waits for the
// next frame.
void RunAnimationFrame(QXObjectBase* callback) {
  // The runtime's own batched drawing is submitted before the callback, so GPU work the callback
  // submits comes after it in the queue.
  GpuApiWorld& world = GetGpuApiWorld();
  SubmitRuntimeDrawing();
  AddGCRoot(callback);
  // While this is set, requestAnimationFrame queues instead of calling, which keeps a callback
  // that asks for itself again from recursing without end.
  world.animation_frame_running = callback;
  // A destructor does the clean-up so that it also happens when the callback throws. Were the
  // running mark left set, later requests would all be queued as if they came from inside a
  // callback.
  struct Done {
    GpuApiWorld& world;
    ~Done() {
      RemoveGCRoot(world.animation_frame_running);
      world.animation_frame_running = nullptr;
    }
  } const done{world};
  JS_CallObject(GetGlobalObject(), callback, 0, nullptr);
}

// The step hook, after the room's step and so after its draw events: a callback asked for in an earlier
// frame runs now.
void RunPendingAnimationFrame() {
  GpuApiWorld& world = GetGpuApiWorld();
  QXObjectBase* callback = world.animation_frame_pending;
  // The frame test makes a request wait for a later step: one made in frame 7 is passed over while
  // the counter is 7 and runs once it reaches 8. Without a graphics device the callback stays
  // waiting, still rooted, for a later step.
  if (callback == nullptr || world.animation_frame_pending_frame >= world.frame || !HasGraphicsDevice()) return;
  // Emptied before the call, so that a request made by the callback finds a free slot and isn't
  // wiped out afterwards.
  world.animation_frame_pending = nullptr;
  // Gives back the root taken when the request was queued. RunAnimationFrame takes and drops one
  // of its own, so the two pairs balance, whether or not the callback throws.
  struct Unroot {
    QXObjectBase* callback;
    ~Unroot() { RemoveGCRoot(callback); }
  } const unroot{callback};
  try {
    RunAnimationFrame(callback);
  } catch (const ZTScriptException&) {
    // No script frame is left to take the throw.
    std::string text = GetThrownValueText();
    // The thrown text and the stack text are joined in one log entry; the newline keeps the stack
    // from running on from the message's last line.
    if (!text.ends_with('\n')) text += '\n';
    log::GetDefaultLogger()->Log(log::Level::Error, "requestAnimationFrame callback threw: {}{}", text,
                                 GetVMErrorState().last_stack_text);
  }
}

// ---- "GPU"

namespace gpu_rows {

// Asks the instance about feature values 1 to 4 and lists the names of those it has. A name sits
// one place below its value in kNames, so value 3 gives "unrestricted_pointer_parameters"; the
// loop bound and the table must change together.
ztval wgslLanguageFeatures(This) {
  const RenderPassInfo gpu = RequireGraphicsDevice();
  constexpr const char* kNames[] = {"readonly_and_readwrite_storage_textures", "packed_4x8_integer_dot_product",
                                    "unrestricted_pointer_parameters", "pointer_composite_access"};
  ZTLArray* array = NewZTLArray(0);
  const ztval result = array->ToValue();
  // The array is held only by this native code, and each new string or push may allocate, so it is
  // rooted to survive a collection during the loop.
  const ScopedValueRoot root(result);
  for (uint32_t value = 1; value <= 4; ++value) {
    if (gpu.api->InstanceHasWGSLLanguageFeature(gpu.instance, value) != 0) array->Push(NewString(kNames[value - 1]));
  }
  return result;
}

ztval getCurrentTextureView(This) {
  const RenderPassInfo gpu = RequireGraphicsDevice();
  // The view is that of the render target at the time of the call; it is looked up afresh each
  // time, so a script that keeps the result keeps the old target's view.
  if (gpu.colour_view == nullptr) RaiseError("No current render target!");
  return WrapBorrowedHandle<TextureViewBox>(gpu.api, &wgpu::Api::TextureViewAddRef, gpu.colour_view);
}

ztval getPreferredCanvasFormat(This) {
  // Called only for its error when there is no graphics device; the answer itself is fixed.
  RequireGraphicsDevice();
  return NewString("bgra8unorm");
}

// The options are accepted and ignored, and the adapter is returned directly rather than through a
// promise or callback. Each call makes a new box over the same handle, with a reference of its
// own.
ztval requestAdapter(This, std::optional<ztval>) {
  const RenderPassInfo gpu = RequireGraphicsDevice();
  return WrapBorrowedHandle<AdapterBox>(gpu.api, &wgpu::Api::AdapterAddRef, gpu.adapter);
}

int32_t TextureIdOf(ztval value) { return ValueToTextureId(value); }

ztval getResourceTexture(This, ztval texture) {
  const RenderPassInfo gpu = RequireGraphicsDevice();
  const int32_t id = TextureIdOf(texture);
  // A negative id skips the lookup and ends in the same error as a texture that has no GPU side.
  const wgpu::Texture handle = id >= 0 ? FindTextureGPUTexture(id) : nullptr;
  if (handle == nullptr) RaiseErrorFormat("Texture %d has no GPU texture!", id);
  // WrapNewHandle takes over a reference, and this handle belongs to the runtime, so one is added
  // first. WrapBorrowedHandle would do both but can't pass on the extra flag, which marks the
  // texture as the runtime's and makes its destroy method refuse.
  gpu.api->TextureAddRef(handle);
  return WrapNewHandle<TextureBox>(gpu.api, handle, true);
}

// Unlike the texture box, a view box carries no runtime mark, as views have no destroy method
// here; the plain borrowed wrapping is enough.
ztval getResourceTextureView(This, ztval texture) {
  const RenderPassInfo gpu = RequireGraphicsDevice();
  const int32_t id = TextureIdOf(texture);
  const wgpu::TextureView view = id >= 0 ? FindTextureSampleView(id) : nullptr;
  if (view == nullptr) RaiseErrorFormat("Texture %d has no GPU texture!", id);
  return WrapBorrowedHandle<TextureViewBox>(gpu.api, &wgpu::Api::TextureViewAddRef, view);
}

// Called outside an animation callback, this runs the function before returning, and whatever it
// throws reaches the calling script. Called from inside one, it only stores the function for
// RunPendingAnimationFrame, which logs the throw instead.
void requestAnimationFrame(This, CScriptRef* callback) {
  RequireGraphicsDevice();
  GpuApiWorld& world = GetGpuApiWorld();
  if (world.animation_frame_running != nullptr) {
    // Asked for from a callback: held for the next frame, one callback a frame.
    if (world.animation_frame_pending != nullptr) RemoveGCRoot(world.animation_frame_pending);
    // There is one waiting slot, so a second request from the same callback replaces the first.
    // The old root is dropped and the new one taken, which keeps the slot and its root in step.
    AddGCRoot(callback);
    world.animation_frame_pending = callback;
    // Stamped with the current frame so that the step hook can tell a fresh request from one made
    // in an earlier frame.
    world.animation_frame_pending_frame = world.frame;
    return;
  }
  RunAnimationFrame(callback);
}

}  // namespace gpu_rows

// ---- "[[GPUAdapter]]", and the device's queue

namespace adapter_rows {

// The list is that of the runtime's device, not of the adapter, in line with requestDevice, which
// accepts only features this device has. The receiver is cast just to check its type.
ztval features(Self self) {
  BoxOf<AdapterBox>(self);
  const RenderPassInfo gpu = RequireGraphicsDevice();
  wgpu::SupportedFeatures supported;
  gpu.api->DeviceGetFeatures(gpu.device, &supported);
  ZTLArray* array = NewZTLArray(0);
  const ztval result = array->ToValue();
  const ScopedValueRoot root(result);
  for (size_t i = 0; i < supported.featureCount; ++i) {
    // Feature values without a known name are left out of the list rather than reported as an
    // error.
    if (const char* name = FeatureName(supported.features[i])) array->Push(NewString(name));
  }
  // The feature array belongs to WebGPU and is freed only after the loop has read its last value.
  if (supported.features != nullptr) gpu.api->SupportedFeaturesFreeMembers(supported);
  return result;
}

ztval info(Self self) {
  AdapterBox* adapter = BoxOf<AdapterBox>(self);
  wgpu::Padded<wgpu::AdapterInfo> record;
  // With a null handle the record keeps its initial null texts, so the script gets four empty
  // strings and nothing is freed below.
  if (adapter->handle != nullptr) adapter->api()->AdapterGetInfo(adapter->handle, &record.value);
  const wgpu::AdapterInfo& i = record.value;
  QXObjectBase* object = NewPlainObject();
  const ztval result = MakeObjectValue(object);
  const ScopedValueRoot root(result);
  // Each text up to its first NUL; a text WebGPU left null is "".
  const auto set = [&](const char* key, wgpu::StringView text) {
    object->SetOwnValue(InternName(key), NewString(wgpu::ToString(text).c_str()));
  };
  set("architecture", i.architecture);
  set("description", i.description);
  set("device", i.device);
  set("vendor", i.vendor);
  if (i.vendor.data != nullptr || i.architecture.data != nullptr || i.device.data != nullptr ||
      i.description.data != nullptr) {
    // The four texts were copied into script strings by set, so WebGPU's memory can go back now;
    // doing it earlier would leave i pointing at freed text.
    adapter->api()->AdapterInfoFreeMembers(i);
  }
  return result;
}

bool isFallbackAdapter(Self self) {
  BoxOf<AdapterBox>(self);
  return false;
}

// The limits in ASCII order of their names; three are 64-bit.
struct LimitRow {
  // Exactly one of the two member pointers is set in a row, and LimitValue picks by it. A row with
  // both null would make LimitValue read through a null member pointer.
  const char* name;
  uint32_t wgpu::Limits::*u32;
  uint64_t wgpu::Limits::*u64;
};
using L = wgpu::Limits;
// Serves both directions: limits fills its object from these rows in this order, and
// RequireDeviceOffers looks requested names up here. A limit missing from the table can be neither
// read nor required.
constexpr LimitRow kLimitRows[] = {
    {"maxBindGroups", &L::maxBindGroups, nullptr},
    {"maxBindGroupsPlusVertexBuffers", &L::maxBindGroupsPlusVertexBuffers, nullptr},
    {"maxBindingsPerBindGroup", &L::maxBindingsPerBindGroup, nullptr},
    {"maxBufferSize", nullptr, &L::maxBufferSize},
    {"maxColorAttachmentBytesPerSample", &L::maxColorAttachmentBytesPerSample, nullptr},
    {"maxColorAttachments", &L::maxColorAttachments, nullptr},
    {"maxComputeInvocationsPerWorkgroup", &L::maxComputeInvocationsPerWorkgroup, nullptr},
    {"maxComputeWorkgroupSizeX", &L::maxComputeWorkgroupSizeX, nullptr},
    {"maxComputeWorkgroupSizeY", &L::maxComputeWorkgroupSizeY, nullptr},
    {"maxComputeWorkgroupSizeZ", &L::maxComputeWorkgroupSizeZ, nullptr},
    {"maxComputeWorkgroupStorageSize", &L::maxComputeWorkgroupStorageSize, nullptr},
    {"maxComputeWorkgroupsPerDimension", &L::maxComputeWorkgroupsPerDimension, nullptr},
    {"maxDynamicStorageBuffersPerPipelineLayout", &L::maxDynamicStorageBuffersPerPipelineLayout, nullptr},
    {"maxDynamicUniformBuffersPerPipelineLayout", &L::maxDynamicUniformBuffersPerPipelineLayout, nullptr},
    {"maxInterStageShaderVariables", &L::maxInterStageShaderVariables, nullptr},
    {"maxSampledTexturesPerShaderStage", &L::maxSampledTexturesPerShaderStage, nullptr},
    {"maxSamplersPerShaderStage", &L::maxSamplersPerShaderStage, nullptr},
    {"maxStorageBufferBindingSize", nullptr, &L::maxStorageBufferBindingSize},
    {"maxStorageBuffersPerShaderStage", &L::maxStorageBuffersPerShaderStage, nullptr},
    {"maxStorageTexturesPerShaderStage", &L::maxStorageTexturesPerShaderStage, nullptr},
    {"maxTextureArrayLayers", &L::maxTextureArrayLayers, nullptr},
    {"maxTextureDimension1D", &L::maxTextureDimension1D, nullptr},
    {"maxTextureDimension2D", &L::maxTextureDimension2D, nullptr},
    {"maxTextureDimension3D", &L::maxTextureDimension3D, nullptr},
    {"maxUniformBufferBindingSize", nullptr, &L::maxUniformBufferBindingSize},
    {"maxUniformBuffersPerShaderStage", &L::maxUniformBuffersPerShaderStage, nullptr},
    {"maxVertexAttributes", &L::maxVertexAttributes, nullptr},
    {"maxVertexBufferArrayStride", &L::maxVertexBufferArrayStride, nullptr},
    {"maxVertexBuffers", &L::maxVertexBuffers, nullptr},
    {"minStorageBufferOffsetAlignment", &L::minStorageBufferOffsetAlignment, nullptr},
    {"minUniformBufferOffsetAlignment", &L::minUniformBufferOffsetAlignment, nullptr},
};
// Widens 32-bit limits to 64 bits, so that callers compare and convert every limit in one type.
uint64_t LimitValue(const wgpu::Limits& limits, const LimitRow& row) {
  return row.u64 != nullptr ? limits.*row.u64 : uint64_t{limits.*row.u32};
}

// The runtime device's limits (the adapter's are wider than what the device was made with).
ztval limits(Self self) {
  // The cast only checks the receiver; the numbers come from the runtime's device, whichever
  // adapter box is asked.
  BoxOf<AdapterBox>(self);
  const RenderPassInfo gpu = RequireGraphicsDevice();
  const wgpu::Limits device_limits = DeviceLimits(gpu);
  QXObjectBase* object = NewPlainObject();
  const ztval result = MakeObjectValue(object);
  const ScopedValueRoot root(result);
  for (const LimitRow& row : kLimitRows) {
    object->SetOwnValue(InternName(row.name), MakeInt64Value(static_cast<int64_t>(LimitValue(device_limits, row))));
  }
  return result;
}

// The runtime's device; what a descriptor requires must be what that device has: its features, and
// limits no better than its own (for the alignments, no smaller).
void RequireDeviceOffers(const RenderPassInfo& gpu, QXObjectBase* descriptor) {
  // An absent requiredFeatures skips the whole check. Any other value must be an array, so null is
  // a TypeError here, while a requiredLimits that isn't an object is skipped further down.
  if (const ztval required = descriptor->Get(InternName("requiredFeatures")); !Is(required, ValueKind::Undefined)) {
    QXArray* names = ValueAsArray(required);
    if (names == nullptr) RaiseScriptError(ErrorKind::TypeError, "type error");
    wgpu::SupportedFeatures supported;
    gpu.api->DeviceGetFeatures(gpu.device, &supported);
    // The values are copied so that WebGPU's array can be freed before the loop, which can leave
    // by a script error at any name.
    std::vector<uint32_t> has(supported.features, supported.features + supported.featureCount);
    if (supported.features != nullptr) gpu.api->SupportedFeaturesFreeMembers(supported);
    for (uint64_t i = 0; i < names->length(); ++i) {
      const std::string name(ValueToString(names->GetElement(i))->view());
      const uint32_t value = FeatureValue(name);
      // A value of 0 stands for a name that isn't known, so a misspelt feature and one the device
      // lacks give the same error.
      if (value == 0 || std::find(has.begin(), has.end(), value) == has.end()) {
        RaiseErrorFormat("Required feature '%s' is not available!", name.c_str());
      }
    }
  }
  const ztval required = descriptor->Get(InternName("requiredLimits"));
  QXObjectBase* limits = ValueAsObject(required);
  if (limits == nullptr) return;
  const wgpu::Limits device_limits = DeviceLimits(gpu);
  const std::span<const KeyId> shape = limits->GetShapeKeys();
  // Get and the number conversion may run script that adds or removes properties of limits, so the
  // loop walks a copy of the keys rather than the object's own list.
  const std::vector<KeyId> keys(shape.begin(), shape.end());
  for (const KeyId key : keys) {
    const std::string name = GetNameText(key);
    const ztval value = limits->Get(key);
    // A limit set to undefined counts as not asked for, even if its name is unknown.
    if (Is(value, ValueKind::Undefined)) continue;
    const LimitRow* row = nullptr;
    for (const LimitRow& r : kLimitRows) {
      if (name == r.name) row = &r;
    }
    const int64_t asked = ValueToInt64(value);
    // Unknown names and negative numbers are refused up front. This also protects the casts below,
    // where -1 would turn into a huge unsigned number and pass as an alignment.
    bool exceeds = row == nullptr || asked < 0;
    if (!exceeds) {
      const uint64_t has = LimitValue(device_limits, *row);
      // For names starting with "min" a smaller number is the stricter demand. If the device's
      // alignment is 256, asking for 128 is refused and 512 accepted; if its maxBindGroups is 4,
      // asking for 8 is refused and 2 accepted.
      exceeds = name.starts_with("min") ? static_cast<uint64_t>(asked) < has : static_cast<uint64_t>(asked) > has;
    }
    if (exceeds) RaiseErrorFormat("Required limit '%s' exceeds the device's!", name.c_str());
  }
}

// No device is created: the descriptor is only checked against the runtime's device, and every
// successful call returns a box over that same device. Limits asked for below the device's own are
// therefore accepted but not enforced. A descriptor that isn't an object is ignored.
ztval requestDevice(Self self, std::optional<ztval> descriptor) {
  BoxOf<AdapterBox>(self);
  const RenderPassInfo gpu = RequireGraphicsDevice();
  if (descriptor) {
    if (QXObjectBase* object = ValueAsObject(*descriptor)) RequireDeviceOffers(gpu, object);
  }
  return WrapBorrowedHandle<DeviceBox>(gpu.api, &wgpu::Api::DeviceAddRef, gpu.device);
}

// Takes the queue from the runtime rather than from the receiver. Each read makes a new box, so
// two reads give different script objects over one queue.
ztval queue(This) {
  const RenderPassInfo gpu = RequireGraphicsDevice();
  return WrapBorrowedHandle<QueueBox>(gpu.api, &wgpu::Api::QueueAddRef, gpu.queue);
}

}  // namespace adapter_rows

// ---- "[[GPUTexture]]", labels, "[[GPUShaderModule]]"

namespace texture_rows {

// One body for the texture's numeric getters: the template argument names the WebGPU getter, and
// the row that binds it gives the script name. The 32-bit result widens to int64_t without loss.
template <uint32_t (*wgpu::Api::*Read)(wgpu::Texture)>
int64_t Size(Self self) {
  TextureBox* texture = BoxOf<TextureBox>(self);
  return (texture->api()->*Read)(texture->handle);
}

ztval dimension(Self self) {
  TextureBox* texture = BoxOf<TextureBox>(self);
  const char* name = TextureDimensionName(texture->api()->TextureGetDimension(texture->handle));
  // A dimension without a name reads as the text "undefined", not as the undefined value. The
  // format getter raises an error in the same case.
  return NewString(name != nullptr ? name : "undefined");
}

ztval format(Self self) {
  TextureBox* texture = BoxOf<TextureBox>(self);
  const char* name = TextureFormatName(texture->api()->TextureGetFormat(texture->handle));
  if (name == nullptr) RaiseError("Invalid texture format!");
  return NewString(name);
}

int64_t usage(Self self) {
  TextureBox* texture = BoxOf<TextureBox>(self);
  // The usage is returned as a number whose bits are the WebGPU usage flags, so scripts test it
  // with bitwise operators.
  return static_cast<int64_t>(texture->api()->TextureGetUsage(texture->handle));
}

ztval createView(Self self, std::optional<ztval> descriptor) {
  TextureBox* texture = BoxOf<TextureBox>(self);
  const wgpu::Api* api = texture->api();
  // A null descriptor leaves the choice of format, dimension and ranges to WebGPU, which derives
  // them from the texture.
  if (!descriptor) return WrapNewHandle<TextureViewBox>(api, api->TextureCreateView(texture->handle, nullptr));
  QXObjectBase* object = RequireObject(*descriptor);
  wgpu::TextureViewDescriptor d;
  // Declared at this level because d.label points into it: the string must live until
  // TextureCreateView has returned.
  std::string label;
  // Each field is written only if the script's object has the key; otherwise the descriptor keeps
  // its initial value. A bad value raises before any view is created, so no handle can be lost.
  const auto has = [&](const char* key) { return object->HasProperty(InternName(key)); };
  const auto get = [&](const char* key) { return object->Get(InternName(key)); };
  if (has("format")) d.format = ParseTextureFormat(get("format"));
  if (has("dimension")) d.dimension = ParseTextureViewDimension(get("dimension"));
  if (has("aspect")) d.aspect = static_cast<wgpu::TextureAspect>(ParseTextureAspect(get("aspect")));
  if (has("baseMipLevel")) d.baseMipLevel = ValueToUint32(get("baseMipLevel"));
  if (has("mipLevelCount")) d.mipLevelCount = ValueToUint32(get("mipLevelCount"));
  if (has("baseArrayLayer")) d.baseArrayLayer = ValueToUint32(get("baseArrayLayer"));
  if (has("arrayLayerCount")) d.arrayLayerCount = ValueToUint32(get("arrayLayerCount"));
  if (has("label")) {
    label = ValueToString(get("label"))->text();
    d.label = {label.c_str(), wgpu::kStrlen};
  }
  return WrapNewHandle<TextureViewBox>(api, api->TextureCreateView(texture->handle, &d));
}

void destroy(Self self) {
  TextureBox* texture = BoxOf<TextureBox>(self);
  // The handle is shared with the runtime, which goes on using the texture under its id, so only
  // textures without the mark may be destroyed.
  if (texture->runtime_texture) RaiseError("Cannot destroy a runtime texture!");
  // Destroying frees the texture's storage but not the box's reference; the handle stays valid for
  // the getters and is released when the box is deleted.
  if (texture->handle != nullptr) texture->api()->TextureDestroy(texture->handle);
}

// One body for every type's label: the text up to its first NUL names the WebGPU object.
template <class Box, void (*wgpu::Api::*SetLabel)(typename Box::Handle, wgpu::StringView)>
void Label(Self self, std::string_view text) {
  Box* box = BoxOf<Box>(self);
  // The view need not end in a NUL, yet kStrlen makes WebGPU read up to one, so the text is copied
  // into a std::string that ends properly. A label "ab" cut from a longer text would otherwise run
  // on into what follows.
  const std::string owned(text);
  if (box->handle != nullptr) (box->api()->*SetLabel)(box->handle, {owned.c_str(), wgpu::kStrlen});
}

void getCompilationInfo(Self self, std::optional<CScriptRef*> callback) {
  if (!callback) return;
  ShaderModuleBox* module = BoxOf<ShaderModuleBox>(self);
  // Roots the function, as the answer comes after this call has returned and the script may have
  // dropped it by then.
  ScriptCallbackHolder* holder = NewScriptCallbackHolder(*callback);
  if (module->handle == nullptr) {
    // With no module to ask, no answer will ever free the holder, so its root and memory are given
    // back here and the callback is never called.
    RemoveGCRoot(holder->function);
    delete holder;
    return;
  }
  // From here the holder belongs to the completion path, which calls the function, unroots it and
  // frees the holder; it must not be touched after this line.
  module->api()->ShaderModuleGetCompilationInfo(module->handle, CompilationInfoCallbackInfo(holder));
}

}  // namespace texture_rows

// ---- Registration

// The prototypes in registration order.
constexpr GpuType kPrototypeOrder[] = {
    GpuType::Adapter,        GpuType::Device,           GpuType::QuerySet,
    GpuType::Queue,          GpuType::RenderPipeline,   GpuType::ComputePipeline,
    GpuType::CommandEncoder, GpuType::CommandBuffer,    GpuType::RenderBundle,
    GpuType::RenderBundleEncoder, GpuType::RenderPassEncoder, GpuType::ComputePassEncoder,
    GpuType::Buffer,         GpuType::Texture,          GpuType::TextureView,
    GpuType::ShaderModule,   GpuType::MappedRange,      GpuType::Sampler,
    GpuType::BindGroup,      GpuType::BindGroupLayout,  GpuType::PipelineLayout,
};
// One less than the number of types, 21 of 22, because ExternalTexture has no prototype. The check
// counts entries only: a type listed twice in place of another would pass it.
static_assert(std::size(kPrototypeOrder) == kGpuTypeCount - 1);

// The order of the definitions is fixed: tags, enumerations 1 to 35, the "GPU" object, the
// prototypes, then the enumerations from 36 on. Moving a step changes the order in which these
// globals come into being.
void MakeGPUObjects() {
  GpuApiWorld& world = GetGpuApiWorld();
  RegisterGpuTypeTags();
  DefineGpuEnumerations(1, 35);
  EnsurePrototypeObject("GPU");
  for (const GpuType type : kPrototypeOrder) {
    const std::string name = std::string("[[") + GpuTypeName(type) + "]]";
    // Stored by the type's enum value, not by its place in kPrototypeOrder, because
    // NewGpuScriptObject finds the slot by type. The name built here must match the GlobalNamed
    // text of the holders below, as "[[GPUBuffer]]" does for kBuffer.
    world.gpu_prototypes[static_cast<size_t>(type)] = EnsurePrototypeObject(name.c_str());
  }
  DefineGpuEnumerations(36, kGpuEnumerationCount);
  // Frames are counted at the start of each step; a callback asked for in one frame runs in the next, after
  // the room's step (so after its draw events), which the step list runs before this hook.
  HookLists& hooks = GetHookLists();
  // The world owns this node. The counter must move before the pending hook looks at it: a request
  // stamped 7 is seen at 8 in the next step, and without the count it would wait for ever.
  world.frame_start_node = std::make_unique<HookNode>(hooks.step_callbacks, 0, [] { ++GetGpuApiWorld().frame; });
  hooks.step.Append(RunPendingAnimationFrame);
}

// These constants name the global object that holds a row. The texts must equal the names
// MakeGPUObjects defines, because the prototypes are reached through them by name.
constexpr auto kGPU = GlobalNamed<"GPU">;
constexpr auto kAdapter = GlobalNamed<"[[GPUAdapter]]">;
constexpr auto kDevice = GlobalNamed<"[[GPUDevice]]">;
constexpr auto kQuerySet = GlobalNamed<"[[GPUQuerySet]]">;
constexpr auto kQueue = GlobalNamed<"[[GPUQueue]]">;
constexpr auto kRenderPipeline = GlobalNamed<"[[GPURenderPipeline]]">;
constexpr auto kComputePipeline = GlobalNamed<"[[GPUComputePipeline]]">;
constexpr auto kCommandEncoder = GlobalNamed<"[[GPUCommandEncoder]]">;
constexpr auto kCommandBuffer = GlobalNamed<"[[GPUCommandBuffer]]">;
constexpr auto kRenderBundle = GlobalNamed<"[[GPURenderBundle]]">;
constexpr auto kRenderBundleEncoder = GlobalNamed<"[[GPURenderBundleEncoder]]">;
constexpr auto kRenderPassEncoder = GlobalNamed<"[[GPURenderPassEncoder]]">;
constexpr auto kComputePassEncoder = GlobalNamed<"[[GPUComputePassEncoder]]">;
constexpr auto kBuffer = GlobalNamed<"[[GPUBuffer]]">;
constexpr auto kTexture = GlobalNamed<"[[GPUTexture]]">;
constexpr auto kTextureView = GlobalNamed<"[[GPUTextureView]]">;
constexpr auto kShaderModule = GlobalNamed<"[[GPUShaderModule]]">;
constexpr auto kMappedRange = GlobalNamed<"[[GPUMappedRange]]">;
constexpr auto kSampler = GlobalNamed<"[[GPUSampler]]">;
constexpr auto kBindGroup = GlobalNamed<"[[GPUBindGroup]]">;
constexpr auto kBindGroupLayout = GlobalNamed<"[[GPUBindGroupLayout]]">;
constexpr auto kPipelineLayout = GlobalNamed<"[[GPUPipelineLayout]]">;

namespace g = gpu_rows;
namespace a = adapter_rows;
namespace t = texture_rows;
namespace r = resource_rows;
namespace q = queue_rows;
namespace b = buffer_rows;
namespace p = pipeline_rows;
namespace e = encoder_rows;
namespace s = pass_rows;
using A = wgpu::Api;

// The null first argument means there is no getter, so a label can be set but not read back. The
// box type and the setter must belong together, since the setter's handle type is taken from the
// box.
template <class Box, void (*A::*SetLabel)(typename Box::Handle, wgpu::StringView)>
constexpr Builtin LabelRow(HolderRoutine prototype) {
  return BindAccessor<nullptr, t::Label<Box, SetLabel>, "label">().On(prototype);
}


// The rows of the methods several encoders share, one per encoder.
template <class Box, void (*A::*Call)(typename Box::Handle, uint32_t, uint32_t, uint32_t, uint32_t)>
constexpr Builtin DrawRow(HolderRoutine prototype) {
  // The names after "draw" are the script's argument names in call order; the template takes only
  // a WebGPU function with this exact signature, so a wrong pairing fails to compile.
  return Bind<s::Draw<Box, Call>, "draw", "vertexCount", "instanceCount", "firstVertex", "firstInstance">().On(prototype);
}
// baseVertex is the one signed number here, since it is added to each index and may be negative.
template <class Box, void (*A::*Call)(typename Box::Handle, uint32_t, uint32_t, uint32_t, int32_t, uint32_t)>
constexpr Builtin DrawIndexedRow(HolderRoutine prototype) {
  return Bind<s::DrawIndexed<Box, Call>, "drawIndexed", "indexCount", "instanceCount", "firstIndex", "baseVertex",
              "firstInstance">()
      .On(prototype);
}
// The script name is a parameter because one body serves three methods: drawIndirect,
// drawIndexedIndirect and dispatchWorkgroupsIndirect take the same buffer and offset.
template <class Box, void (*A::*Call)(typename Box::Handle, wgpu::Buffer, uint64_t), FixedString Name>
constexpr Builtin IndirectRow(HolderRoutine prototype) {
  return Bind<s::Indirect<Box, Call>, Name, "indirectBuffer", "indirectOffset">().On(prototype);
}
// Shared by render passes, compute passes and render bundle encoders; the box type decides which
// receiver is accepted and which WebGPU function gets the call.
template <class Box, void (*A::*Call)(typename Box::Handle, uint32_t, wgpu::BindGroup, size_t, const uint32_t*)>
constexpr Builtin BindGroupRow(HolderRoutine prototype) {
  return Bind<s::SetBindGroupOn<Box, Call>, "setBindGroup", "index", "bindGroup", "dynamicOffsets">().On(prototype);
}
// Used by the render pass and the bundle encoder only, as compute passes have no index buffer. The
// script gives the buffer before the format, in the order of the WebGPU call.
template <class Box, void (*A::*Call)(typename Box::Handle, wgpu::Buffer, uint32_t, uint64_t, uint64_t)>
constexpr Builtin IndexBufferRow(HolderRoutine prototype) {
  return Bind<s::SetIndexBuffer<Box, Call>, "setIndexBuffer", "buffer", "indexFormat", "offset", "size">().On(prototype);
}
// The slot comes first, then the buffer with its byte offset and size, matching the parameter
// order of the WebGPU function.
template <class Box, void (*A::*Call)(typename Box::Handle, uint32_t, wgpu::Buffer, uint64_t, uint64_t)>
constexpr Builtin VertexBufferRow(HolderRoutine prototype) {
  return Bind<s::SetVertexBuffer<Box, Call>, "setVertexBuffer", "slot", "buffer", "offset", "size">().On(prototype);
}
// Returns the three rows in the order insert, pop, push, while the template takes insert, push,
// pop; a swap of Push and Pop would still be caught, as their signatures differ. The table below
// picks the rows by index, since an array can't be spread into its initialiser.
template <class Box, void (*A::*Insert)(typename Box::Handle, wgpu::StringView),
          void (*A::*Push)(typename Box::Handle, wgpu::StringView), void (*A::*Pop)(typename Box::Handle)>
constexpr std::array<Builtin, 3> MarkerRows(HolderRoutine prototype) {
  return {Bind<s::Mark<Box, Insert>, "insertDebugMarker", "markerLabel">().On(prototype),
          Bind<s::Plain<Box, Pop>, "popDebugGroup">().On(prototype),
          Bind<s::Mark<Box, Push>, "pushDebugGroup", "groupLabel">().On(prototype)};
}

// Each row gives a native body, its script name, its argument names and the object that holds it.
// For accessors the getter comes first and the setter second, with nullptr for the one that is
// lacking. Prototypes may share a script name with different bodies: "setPipeline" is bound three
// times, for render passes, compute passes and bundle encoders, because each accepts its own
// receiver type. A new method needs its row here before scripts can see it.
constexpr Builtin kGPURows[] = {
    BindAccessor<g::wgslLanguageFeatures, nullptr, "wgslLanguageFeatures">().On(kGPU),
    Bind<g::getCurrentTextureView, "getCurrentTextureView">().On(kGPU),
    Bind<g::getPreferredCanvasFormat, "getPreferredCanvasFormat">().On(kGPU),
    Bind<g::requestAdapter, "requestAdapter", "options">().On(kGPU),
    Bind<g::getResourceTexture, "getResourceTexture", "texture">().On(kGPU),
    Bind<g::getResourceTextureView, "getResourceTextureView", "texture">().On(kGPU),
    Bind<g::requestAnimationFrame, "requestAnimationFrame", "callback">().On(kGPU),

    BindAccessor<a::features, nullptr, "features">().On(kAdapter),
    BindAccessor<a::info, nullptr, "info">().On(kAdapter),
    BindAccessor<a::isFallbackAdapter, nullptr, "isFallbackAdapter">().On(kAdapter),
    BindAccessor<a::limits, nullptr, "limits">().On(kAdapter),
    Bind<a::requestDevice, "requestDevice", "descriptor">().On(kAdapter),

    BindAccessor<a::queue, nullptr, "queue">().On(kDevice),
    Bind<r::createBindGroup, "createBindGroup", "descriptor">().On(kDevice),
    Bind<r::createBindGroupLayout, "createBindGroupLayout", "descriptor">().On(kDevice),
    Bind<r::createBuffer, "createBuffer", "descriptor">().On(kDevice),
    Bind<r::createCommandEncoder, "createCommandEncoder", "descriptor">().On(kDevice),
    Bind<p::createComputePipeline, "createComputePipeline", "descriptor">().On(kDevice),
    Bind<r::createPipelineLayout, "createPipelineLayout", "descriptor">().On(kDevice),
    Bind<r::createQuerySet, "createQuerySet", "descriptor">().On(kDevice),
    Bind<r::createRenderBundleEncoder, "createRenderBundleEncoder", "descriptor">().On(kDevice),
    Bind<p::createRenderPipeline, "createRenderPipeline", "descriptor">().On(kDevice),
    Bind<r::createSampler, "createSampler", "descriptor">().On(kDevice),
    Bind<r::createShaderModule, "createShaderModule", "descriptor">().On(kDevice),
    Bind<r::createTexture, "createTexture", "descriptor">().On(kDevice),

    BindAccessor<q::count, nullptr, "count">().On(kQuerySet),
    LabelRow<QuerySetBox, &A::QuerySetSetLabel>(kQuerySet),
    BindAccessor<q::type, nullptr, "type">().On(kQuerySet),
    Bind<q::destroyQuerySet, "destroy">().On(kQuerySet),

    LabelRow<QueueBox, &A::QueueSetLabel>(kQueue),
    Bind<q::onSubmittedWorkDone, "onSubmittedWorkDone", "callback">().On(kQueue),
    Bind<q::submit, "submit", "commandBuffers">().On(kQueue),
    Bind<q::writeBuffer, "writeBuffer", "buffer", "bufferOffset", "data", "dataOffset", "size">().On(kQueue),
    Bind<q::writeTexture, "writeTexture", "destination", "data", "dataLayout", "size">().On(kQueue),
    Bind<p::renderGetBindGroupLayout, "getBindGroupLayout", "index">().On(kRenderPipeline),
    LabelRow<RenderPipelineBox, &A::RenderPipelineSetLabel>(kRenderPipeline),
    Bind<p::computeGetBindGroupLayout, "getBindGroupLayout", "index">().On(kComputePipeline),
    LabelRow<ComputePipelineBox, &A::ComputePipelineSetLabel>(kComputePipeline),
    Bind<e::beginComputePass, "beginComputePass", "descriptor">().On(kCommandEncoder),
    Bind<e::beginRenderPass, "beginRenderPass", "descriptor">().On(kCommandEncoder),
    Bind<e::clearBuffer, "clearBuffer", "buffer", "offset", "size">().On(kCommandEncoder),
    Bind<e::copyBufferToBuffer, "copyBufferToBuffer", "source", "sourceOffset", "destination", "destinationOffset",
         "size">().On(kCommandEncoder),
    Bind<e::copyBufferToTexture, "copyBufferToTexture", "source", "destination", "copySize">().On(kCommandEncoder),
    Bind<e::copyTextureToBuffer, "copyTextureToBuffer", "source", "destination", "copySize">().On(kCommandEncoder),
    Bind<e::copyTextureToTexture, "copyTextureToTexture", "source", "destination", "copySize">().On(kCommandEncoder),
    Bind<e::finish, "finish", "descriptor">().On(kCommandEncoder),
    Bind<e::insertDebugMarker, "insertDebugMarker", "markerLabel">().On(kCommandEncoder),
    LabelRow<CommandEncoderBox, &A::CommandEncoderSetLabel>(kCommandEncoder),
    Bind<e::popDebugGroup, "popDebugGroup">().On(kCommandEncoder),
    Bind<e::pushDebugGroup, "pushDebugGroup", "groupLabel">().On(kCommandEncoder),
    Bind<e::resolveQuerySet, "resolveQuerySet", "querySet", "firstQuery", "queryCount", "destination",
         "destinationOffset">().On(kCommandEncoder),
    LabelRow<CommandBufferBox, &A::CommandBufferSetLabel>(kCommandBuffer),
    LabelRow<RenderBundleBox, &A::RenderBundleSetLabel>(kRenderBundle),
    LabelRow<RenderBundleEncoderBox, &A::RenderBundleEncoderSetLabel>(kRenderBundleEncoder),
    DrawRow<RenderPassEncoderBox, &A::RenderPassEncoderDraw>(kRenderPassEncoder),
    DrawIndexedRow<RenderPassEncoderBox, &A::RenderPassEncoderDrawIndexed>(kRenderPassEncoder),
    IndirectRow<RenderPassEncoderBox, &A::RenderPassEncoderDrawIndexedIndirect, "drawIndexedIndirect">(kRenderPassEncoder),
    IndirectRow<RenderPassEncoderBox, &A::RenderPassEncoderDrawIndirect, "drawIndirect">(kRenderPassEncoder),
    Bind<s::Plain<RenderPassEncoderBox, &A::RenderPassEncoderEnd>, "end_">().On(kRenderPassEncoder),
    Bind<s::beginOcclusionQuery, "beginOcclusionQuery", "queryIndex">().On(kRenderPassEncoder),
    Bind<s::Plain<RenderPassEncoderBox, &A::RenderPassEncoderEndOcclusionQuery>, "endOcclusionQuery">()
        .On(kRenderPassEncoder),
    Bind<s::executeBundles, "executeBundles", "bundles">().On(kRenderPassEncoder),
    MarkerRows<RenderPassEncoderBox, &A::RenderPassEncoderInsertDebugMarker, &A::RenderPassEncoderPushDebugGroup,
               &A::RenderPassEncoderPopDebugGroup>(kRenderPassEncoder)[0],
    MarkerRows<RenderPassEncoderBox, &A::RenderPassEncoderInsertDebugMarker, &A::RenderPassEncoderPushDebugGroup,
               &A::RenderPassEncoderPopDebugGroup>(kRenderPassEncoder)[1],
    MarkerRows<RenderPassEncoderBox, &A::RenderPassEncoderInsertDebugMarker, &A::RenderPassEncoderPushDebugGroup,
               &A::RenderPassEncoderPopDebugGroup>(kRenderPassEncoder)[2],
    LabelRow<RenderPassEncoderBox, &A::RenderPassEncoderSetLabel>(kRenderPassEncoder),
    BindGroupRow<RenderPassEncoderBox, &A::RenderPassEncoderSetBindGroup>(kRenderPassEncoder),
    Bind<s::setBlendConstant, "setBlendConstant", "color">().On(kRenderPassEncoder),
    IndexBufferRow<RenderPassEncoderBox, &A::RenderPassEncoderSetIndexBuffer>(kRenderPassEncoder),
    Bind<s::setRenderPipeline, "setPipeline", "pipeline">().On(kRenderPassEncoder),
    Bind<s::setScissorRect, "setScissorRect", "x", "y", "width", "height">().On(kRenderPassEncoder),
    Bind<s::setStencilReference, "setStencilReference", "reference">().On(kRenderPassEncoder),
    VertexBufferRow<RenderPassEncoderBox, &A::RenderPassEncoderSetVertexBuffer>(kRenderPassEncoder),
    Bind<s::setViewport, "setViewport", "x", "y", "width", "height", "minDepth", "maxDepth">().On(kRenderPassEncoder),

    Bind<s::dispatchWorkgroups, "dispatchWorkgroups", "workgroupCountX", "workgroupCountY", "workgroupCountZ">()
        .On(kComputePassEncoder),
    IndirectRow<ComputePassEncoderBox, &A::ComputePassEncoderDispatchWorkgroupsIndirect, "dispatchWorkgroupsIndirect">(
        kComputePassEncoder),
    Bind<s::Plain<ComputePassEncoderBox, &A::ComputePassEncoderEnd>, "end_">().On(kComputePassEncoder),
    MarkerRows<ComputePassEncoderBox, &A::ComputePassEncoderInsertDebugMarker, &A::ComputePassEncoderPushDebugGroup,
               &A::ComputePassEncoderPopDebugGroup>(kComputePassEncoder)[0],
    MarkerRows<ComputePassEncoderBox, &A::ComputePassEncoderInsertDebugMarker, &A::ComputePassEncoderPushDebugGroup,
               &A::ComputePassEncoderPopDebugGroup>(kComputePassEncoder)[1],
    MarkerRows<ComputePassEncoderBox, &A::ComputePassEncoderInsertDebugMarker, &A::ComputePassEncoderPushDebugGroup,
               &A::ComputePassEncoderPopDebugGroup>(kComputePassEncoder)[2],
    BindGroupRow<ComputePassEncoderBox, &A::ComputePassEncoderSetBindGroup>(kComputePassEncoder),
    Bind<s::setComputePipeline, "setPipeline", "pipeline">().On(kComputePassEncoder),

    DrawRow<RenderBundleEncoderBox, &A::RenderBundleEncoderDraw>(kRenderBundleEncoder),
    DrawIndexedRow<RenderBundleEncoderBox, &A::RenderBundleEncoderDrawIndexed>(kRenderBundleEncoder),
    IndirectRow<RenderBundleEncoderBox, &A::RenderBundleEncoderDrawIndexedIndirect, "drawIndexedIndirect">(
        kRenderBundleEncoder),
    IndirectRow<RenderBundleEncoderBox, &A::RenderBundleEncoderDrawIndirect, "drawIndirect">(kRenderBundleEncoder),
    Bind<s::finishBundle, "finish", "descriptor">().On(kRenderBundleEncoder),
    MarkerRows<RenderBundleEncoderBox, &A::RenderBundleEncoderInsertDebugMarker, &A::RenderBundleEncoderPushDebugGroup,
               &A::RenderBundleEncoderPopDebugGroup>(kRenderBundleEncoder)[0],
    MarkerRows<RenderBundleEncoderBox, &A::RenderBundleEncoderInsertDebugMarker, &A::RenderBundleEncoderPushDebugGroup,
               &A::RenderBundleEncoderPopDebugGroup>(kRenderBundleEncoder)[1],
    MarkerRows<RenderBundleEncoderBox, &A::RenderBundleEncoderInsertDebugMarker, &A::RenderBundleEncoderPushDebugGroup,
               &A::RenderBundleEncoderPopDebugGroup>(kRenderBundleEncoder)[2],
    BindGroupRow<RenderBundleEncoderBox, &A::RenderBundleEncoderSetBindGroup>(kRenderBundleEncoder),
    IndexBufferRow<RenderBundleEncoderBox, &A::RenderBundleEncoderSetIndexBuffer>(kRenderBundleEncoder),
    Bind<s::setBundlePipeline, "setPipeline", "pipeline">().On(kRenderBundleEncoder),
    VertexBufferRow<RenderBundleEncoderBox, &A::RenderBundleEncoderSetVertexBuffer>(kRenderBundleEncoder),
    LabelRow<BufferBox, &A::BufferSetLabel>(kBuffer),
    BindAccessor<b::mapState, nullptr, "mapState">().On(kBuffer),
    BindAccessor<b::size, nullptr, "size">().On(kBuffer),
    BindAccessor<b::usage, nullptr, "usage">().On(kBuffer),
    Bind<b::destroy, "destroy">().On(kBuffer),
    Bind<b::getMappedRange, "getMappedRange", "offset", "size">().On(kBuffer),
    Bind<b::mapAsync, "mapAsync", "mode", "offset", "size", "callback">().On(kBuffer),
    Bind<b::unmap, "unmap">().On(kBuffer),

    BindAccessor<t::Size<&A::TextureGetDepthOrArrayLayers>, nullptr, "depthOrArrayLayers">().On(kTexture),
    BindAccessor<t::dimension, nullptr, "dimension">().On(kTexture),
    BindAccessor<t::format, nullptr, "format">().On(kTexture),
    BindAccessor<t::Size<&A::TextureGetHeight>, nullptr, "height">().On(kTexture),
    LabelRow<TextureBox, &A::TextureSetLabel>(kTexture),
    BindAccessor<t::Size<&A::TextureGetMipLevelCount>, nullptr, "mipLevelCount">().On(kTexture),
    BindAccessor<t::Size<&A::TextureGetSampleCount>, nullptr, "sampleCount">().On(kTexture),
    BindAccessor<t::usage, nullptr, "usage">().On(kTexture),
    BindAccessor<t::Size<&A::TextureGetWidth>, nullptr, "width">().On(kTexture),
    Bind<t::createView, "createView", "descriptor">().On(kTexture),
    Bind<t::destroy, "destroy">().On(kTexture),

    LabelRow<TextureViewBox, &A::TextureViewSetLabel>(kTextureView),

    LabelRow<ShaderModuleBox, &A::ShaderModuleSetLabel>(kShaderModule),
    Bind<t::getCompilationInfo, "getCompilationInfo", "callback">().On(kShaderModule),

    Bind<b::at, "at", "index">().On(kMappedRange),
    Bind<b::fromBuffer, "fromBuffer", "buffer", "bufferOffset", "size", "offset">().On(kMappedRange),
    Bind<b::set, "set", "array", "targetOffset">().On(kMappedRange),
    Bind<b::toBuffer, "toBuffer", "buffer", "bufferOffset", "size", "offset">().On(kMappedRange),

    LabelRow<SamplerBox, &A::SamplerSetLabel>(kSampler),
    LabelRow<BindGroupBox, &A::BindGroupSetLabel>(kBindGroup),
    LabelRow<BindGroupLayoutBox, &A::BindGroupLayoutSetLabel>(kBindGroupLayout),
    LabelRow<PipelineLayoutBox, &A::PipelineLayoutSetLabel>(kPipelineLayout),
};

}  // namespace

// Joins the set-up function and the row table under one name for the registry. The extern is
// needed because a const at namespace scope is otherwise private to its own source file.
extern const BuiltinFamily kGPUFamily = {"RegisterGPUClasses", FunctionLanguage::Script, MakeGPUObjects, kGPURows};

}  // namespace zt
