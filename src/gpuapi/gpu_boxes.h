// The wrappers through which scripts hold WebGPU objects of the runtime's device: one reference-counted
// native ("box") per script object, owning one reference to its handle; the casts from script values back to
// boxes with their "Not a …!" errors; the making of a box for a new handle; and the completion records
// through which WebGPU's answers reach script functions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/script_object.h"
#include "core/zt_instance.h"
#include "core/ztval.h"
#include "gfx/webgpu_api.h"
#include "script/binding.h"

namespace zt {

// The script types, in the order their tags are registered. Every type but ExternalTexture has a box and a
// prototype "[[<name>]]".
enum class GpuType : uint8_t {
  Adapter,
  BindGroup,
  BindGroupLayout,
  Buffer,
  CommandBuffer,
  CommandEncoder,
  ComputePassEncoder,
  ComputePipeline,
  Device,
  ExternalTexture,
  MappedRange,
  PipelineLayout,
  QuerySet,
  Queue,
  RenderBundle,
  RenderBundleEncoder,
  RenderPassEncoder,
  RenderPipeline,
  Sampler,
  ShaderModule,
  Texture,
  TextureView,
};
inline constexpr size_t kGpuTypeCount = 22;
inline constexpr std::array<const char*, kGpuTypeCount> kGpuTypeNames = {
    "GPUAdapter",         "GPUBindGroup",           "GPUBindGroupLayout",    "GPUBuffer",
    "GPUCommandBuffer",   "GPUCommandEncoder",      "GPUComputePassEncoder", "GPUComputePipeline",
    "GPUDevice",          "GPUExternalTexture",     "GPUMappedRange",        "GPUPipelineLayout",
    "GPUQuerySet",        "GPUQueue",               "GPURenderBundle",       "GPURenderBundleEncoder",
    "GPURenderPassEncoder", "GPURenderPipeline",    "GPUSampler",            "GPUShaderModule",
    "GPUTexture",         "GPUTextureView",
};
constexpr const char* GpuTypeName(GpuType type) { return kGpuTypeNames[static_cast<size_t>(type)]; }

// Registers the 22 tags in the order of GpuType (once per process; later calls change nothing).
void RegisterGpuTypeTags();
// A new script object whose prototype is the type's prototype slot.
QXObjectBase* NewGpuScriptObject(GpuType type);
// TypeError "Not a <type>!".
[[noreturn]] void RaiseNotA(GpuType type);

// A box over one WebGPU handle: the box owns one reference, given back (through the table that made the
// handle) when the box is deleted. A null handle is allowed and is never released.
template <class Derived, GpuType Type, class HandleType, void (*wgpu::Api::*Release)(HandleType)>
class GpuBox : public TaggedInherit<Derived, ZTInstance> {
 public:
  static constexpr const char* kTypeName = GpuTypeName(Type);
  static constexpr GpuType kType = Type;
  using Handle = HandleType;
  static void ReleaseHandle(const wgpu::Api* api, Handle handle) {
    if (handle != nullptr) (api->*Release)(handle);
  }

  // Takes over the caller's reference to `h`.
  GpuBox(const wgpu::Api* api, Handle h) : handle(h), api_(api) {}
  ~GpuBox() override { ReleaseHandle(api_, handle); }
  GpuBox(const GpuBox&) = delete;
  GpuBox& operator=(const GpuBox&) = delete;

  Handle handle;
  const wgpu::Api* api() const { return api_; }

 protected:
  QXObjectBase* CreateScriptObject() override { return NewGpuScriptObject(Type); }

 private:
  const wgpu::Api* api_;
};

struct AdapterBox final : GpuBox<AdapterBox, GpuType::Adapter, wgpu::Adapter, &wgpu::Api::AdapterRelease> {
  using GpuBox::GpuBox;
};
struct DeviceBox final : GpuBox<DeviceBox, GpuType::Device, wgpu::Device, &wgpu::Api::DeviceRelease> {
  using GpuBox::GpuBox;
};
struct QueueBox final : GpuBox<QueueBox, GpuType::Queue, wgpu::Queue, &wgpu::Api::QueueRelease> {
  using GpuBox::GpuBox;
};
// A texture remembers whether it is the runtime's own (a texture id's), which scripts may not destroy.
struct TextureBox final : GpuBox<TextureBox, GpuType::Texture, wgpu::Texture, &wgpu::Api::TextureRelease> {
  TextureBox(const wgpu::Api* api, wgpu::Texture h, bool runtime = false) : GpuBox(api, h), runtime_texture(runtime) {}
  bool runtime_texture;
};
struct TextureViewBox final : GpuBox<TextureViewBox, GpuType::TextureView, wgpu::TextureView, &wgpu::Api::TextureViewRelease> {
  using GpuBox::GpuBox;
};
struct SamplerBox final : GpuBox<SamplerBox, GpuType::Sampler, wgpu::Sampler, &wgpu::Api::SamplerRelease> {
  using GpuBox::GpuBox;
};
struct BindGroupLayoutBox final : GpuBox<BindGroupLayoutBox, GpuType::BindGroupLayout, wgpu::BindGroupLayout, &wgpu::Api::BindGroupLayoutRelease> {
  using GpuBox::GpuBox;
};
struct BindGroupBox final : GpuBox<BindGroupBox, GpuType::BindGroup, wgpu::BindGroup, &wgpu::Api::BindGroupRelease> {
  using GpuBox::GpuBox;
};
struct PipelineLayoutBox final : GpuBox<PipelineLayoutBox, GpuType::PipelineLayout, wgpu::PipelineLayout, &wgpu::Api::PipelineLayoutRelease> {
  using GpuBox::GpuBox;
};
struct ShaderModuleBox final : GpuBox<ShaderModuleBox, GpuType::ShaderModule, wgpu::ShaderModule, &wgpu::Api::ShaderModuleRelease> {
  using GpuBox::GpuBox;
};
struct RenderPipelineBox final : GpuBox<RenderPipelineBox, GpuType::RenderPipeline, wgpu::RenderPipeline, &wgpu::Api::RenderPipelineRelease> {
  using GpuBox::GpuBox;
};
struct ComputePipelineBox final : GpuBox<ComputePipelineBox, GpuType::ComputePipeline, wgpu::ComputePipeline, &wgpu::Api::ComputePipelineRelease> {
  using GpuBox::GpuBox;
};
struct CommandEncoderBox final : GpuBox<CommandEncoderBox, GpuType::CommandEncoder, wgpu::CommandEncoder, &wgpu::Api::CommandEncoderRelease> {
  using GpuBox::GpuBox;
};
struct CommandBufferBox final : GpuBox<CommandBufferBox, GpuType::CommandBuffer, wgpu::CommandBuffer, &wgpu::Api::CommandBufferRelease> {
  using GpuBox::GpuBox;
};
struct RenderPassEncoderBox final : GpuBox<RenderPassEncoderBox, GpuType::RenderPassEncoder, wgpu::RenderPassEncoder, &wgpu::Api::RenderPassEncoderRelease> {
  using GpuBox::GpuBox;
};
struct ComputePassEncoderBox final : GpuBox<ComputePassEncoderBox, GpuType::ComputePassEncoder, wgpu::ComputePassEncoder, &wgpu::Api::ComputePassEncoderRelease> {
  using GpuBox::GpuBox;
};
struct RenderBundleEncoderBox final : GpuBox<RenderBundleEncoderBox, GpuType::RenderBundleEncoder, wgpu::RenderBundleEncoder, &wgpu::Api::RenderBundleEncoderRelease> {
  using GpuBox::GpuBox;
};
struct RenderBundleBox final : GpuBox<RenderBundleBox, GpuType::RenderBundle, wgpu::RenderBundle, &wgpu::Api::RenderBundleRelease> {
  using GpuBox::GpuBox;
};
struct QuerySetBox final : GpuBox<QuerySetBox, GpuType::QuerySet, wgpu::QuerySet, &wgpu::Api::QuerySetRelease> {
  using GpuBox::GpuBox;
};

// A buffer remembers how it is mapped: 0 not mapped, 1 for reading, 2 for writing. `mappings` counts the
// ends of mappings (unmap, destroy, a new map request, the box's own end); a range keeps the count it was
// taken at and is refused once the count has moved. `ends` counts unmaps and destroys alone: a map request
// remembers it, so that its answer can tell the script that the buffer was unmapped or destroyed meanwhile.
class BufferBox final : public GpuBox<BufferBox, GpuType::Buffer, wgpu::Buffer, &wgpu::Api::BufferRelease> {
 public:
  BufferBox(const wgpu::Api* api, wgpu::Buffer h, int64_t map_mode = 0)
      : GpuBox(api, h), mapMode(map_mode), mappings(std::make_shared<uint64_t>(0)) {}
  ~BufferBox() override { ++*mappings; }
  int64_t mapMode;
  std::shared_ptr<uint64_t> mappings;
  uint64_t ends = 0;
  bool destroyed = false;
  uint32_t pending_maps = 0;  // requests not yet answered
};

// A range of a mapped buffer: no WebGPU reference of its own. `length` bounds every access; the range is
// usable only while its buffer's mapping count is still the one it was taken at.
class MappedRangeBox final : public TaggedInherit<MappedRangeBox, ZTInstance> {
 public:
  static constexpr const char* kTypeName = GpuTypeName(GpuType::MappedRange);
  static constexpr GpuType kType = GpuType::MappedRange;
  MappedRangeBox(void* range, int64_t range_mode, uint64_t range_length, std::shared_ptr<const uint64_t> counter)
      : data(range), mode(range_mode), length(range_length), mapping(*counter), buffer_mappings(std::move(counter)) {}

  bool Usable() const { return *buffer_mappings == mapping; }

  void* data;
  int64_t mode;  // 1 read (a constant range), 2 write
  uint64_t length;
  uint64_t mapping;
  std::shared_ptr<const uint64_t> buffer_mappings;

 protected:
  QXObjectBase* CreateScriptObject() override { return NewGpuScriptObject(kType); }
};

// The tag of a type nothing makes: bind groups refuse values of it.
class GPUExternalTexture final : public TaggedInherit<GPUExternalTexture, ZTInstance> {
 public:
  static constexpr const char* kTypeName = GpuTypeName(GpuType::ExternalTexture);
};

// ---- Casts

// The receiver's box, else TypeError "Not a <type>!".
template <class Box>
Box* BoxOf(Self self) {
  Box* box = TaggedCast<Box>(self.object);
  if (box == nullptr) RaiseNotA(Box::kType);
  return box;
}
// An argument's box: an object word whose object casts to the type, else TypeError "Not a <type>!".
template <class Box>
Box* BoxArgument(ztval value) {
  Box* box = TaggedCast<Box>(ValueAsObject(value));
  if (box == nullptr) RaiseNotA(Box::kType);
  return box;
}

// ---- New handles

// The script object of a new box over a handle whose reference the box takes over (a creating call's).
template <class Box, class... Extra>
ztval WrapNewHandle(const wgpu::Api* api, typename Box::Handle handle, Extra... extra) {
  Box* box = nullptr;
  try {
    box = new Box(api, handle, extra...);
  } catch (...) {
    Box::ReleaseHandle(api, handle);
    throw;
  }
  // A box born queued is deleted by the deferred pass should making its object fail.
  return MakeObjectValue(box->GetScriptObject());
}
// The same for a handle owned elsewhere (the runtime's adapter, device, queue, textures and views): the
// box adds a reference of its own.
template <class Box>
ztval WrapBorrowedHandle(const wgpu::Api* api, void (*wgpu::Api::*add_ref)(typename Box::Handle),
                         typename Box::Handle handle) {
  if (handle != nullptr) (api->*add_ref)(handle);
  return WrapNewHandle<Box>(api, handle);
}

// ---- A pipeline's layout argument: a GPUPipelineLayout (its handle with a reference the caller gives
// back) or the string "auto" (no layout, derived by WebGPU).
struct PipelineLayoutArgument {
  wgpu::PipelineLayout layout = nullptr;
  bool explicit_layout = false;
};
PipelineLayoutArgument ReadPipelineLayoutArgument(ztval value);

// ---- Completions. Callbacks are registered in the AllowProcessEvents mode; what WebGPU answers is copied
// and queued, and the script function is called from the completion queue after the frame's device tick.

// A rooted script function awaiting one answer.
struct ScriptCallbackHolder {
  QXObjectBase* function;  // rooted while the holder exists
};
// A map request: the buffer's script object (rooted), the mode asked for, the rooted function or null, and
// the buffer's count of unmaps and destroys when it was asked.
struct PendingMapRecord {
  QXObjectBase* buffer;
  int64_t mode;
  QXObjectBase* function;
  uint64_t ends;
};
// A holder for a function (rooting it), and its release (unrooting it) when its answer never comes.
ScriptCallbackHolder* NewScriptCallbackHolder(QXObjectBase* function);

// The bodies, run from the completion queue: each calls the function with the global object as `this`,
// then unroots what the record rooted and frees it. A null record does nothing. A map's status reaches the
// script as a GPUBufferMapAsyncStatus (MapStatusForScript).
void OnQueueWorkDone(uint32_t status, ScriptCallbackHolder* holder);
void OnBufferMapped(uint32_t status, PendingMapRecord* record);
// The library's map status (success 1, cancelled 2, error 3, aborted 4) as scripts see it: 1, 2 (instance
// dropped), 3 (validation error); a success or abort after the script unmapped or destroyed the buffer
// while the request was pending is 7 (unmapped before callback) or 6 (destroyed before callback); anything
// else is 4 (unknown).
int32_t MapStatusForScript(uint32_t status, bool ended_while_pending, bool destroyed);
struct CompilationMessageCopy {
  std::string message;
  uint32_t type;
  uint64_t lineNum, linePos, offset, length;
};
void OnCompilationInfo(uint32_t status, const std::vector<CompilationMessageCopy>& messages,
                       ScriptCallbackHolder* holder);

// Callback-info records that forward WebGPU's answer to the bodies above through the completion queue; the
// record passes to the queue, which frees it once its body has run.
wgpu::CallbackInfo<wgpu::BufferMapCallback> BufferMapCallbackInfo(PendingMapRecord* record);
wgpu::CallbackInfo<wgpu::QueueWorkDoneCallback> QueueWorkDoneCallbackInfo(ScriptCallbackHolder* holder);
wgpu::CallbackInfo<wgpu::CompilationInfoCallback> CompilationInfoCallbackInfo(ScriptCallbackHolder* holder);

}  // namespace zt
