// ComputeShader: WGSL compiled into a compute pipeline, its compilation messages as script objects, and the
// uniform records (groups, bindings, CPU bytes) that scripts fill through the setters.
#include <cinttypes>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/arrays.h"
#include "core/conversions.h"
#include "core/function.h"
#include "core/gc_heap.h"
#include "core/name_table.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "gfx/shader_program.h"
#include "gpuapi/compute_classes.h"
#include "gpuapi/gpu_waits.h"
#include "gpuapi/gpuapi_world.h"
#include "gpuapi/wgsl_workgroup.h"
#include "script/vm.h"

namespace zt {
namespace {

// Turns WGSL text into a pipeline and keeps the uniform records that dispatches later upload.
// Compile must succeed first, because AddUniform asks the pipeline for its bind group layouts.
// AddUniform then files a record and makes room for its bytes, and the setters find that place
// through PlacedGroup and write to CPU memory. Such a write marks its group dirty, and the upload
// waits for Rebuild at the next dispatch. Groups and bindings are vectors indexed by their
// numbers, so gaps are filled with empty records. Destroy gives up the uniforms, groups and
// pipeline early, and the destructor copes with either state.
struct Message {
  uint32_t type = 0;
  std::string text;
  int64_t line = 0, position = 0;
};
struct CompilationAnswer {
  bool success = false;
  std::vector<Message> messages;
};

// Blocks until the module's messages have arrived. The answer lives in a shared record, with one
// reference here and one travelling through userdata1, so the callback has somewhere to write even
// if this function has already been left.
CompilationAnswer WaitForCompilation(const RenderPassInfo& gpu, wgpu::ShaderModule module) {
  const auto wait = std::make_shared<SharedWait<CompilationAnswer>>();
  wgpu::CallbackInfo<wgpu::CompilationInfoCallback> callback;
  callback.mode = wgpu::kWaitAnyOnly;
  callback.callback = [](uint32_t status, const wgpu::CompilationInfo* info, void* userdata, void*) {
    // Takes over the reference made by CallbackReference below; it is dropped when the callback
    // returns.
    const SharedWaitRef<CompilationAnswer> shared = TakeCallbackReference<CompilationAnswer>(userdata);
    shared->done = true;
    shared->payload.success = status == wgpu::kCompilationInfoSuccess;
    if (info == nullptr) return;
    for (size_t i = 0; i < info->messageCount; ++i) {
      const wgpu::CompilationMessage& m = info->messages[i];
      // The message array belongs to WebGPU and lasts only for the callback, so text and positions
      // are copied out.
      shared->payload.messages.push_back(
          {m.type, wgpu::ToString(m.message), static_cast<int64_t>(m.lineNum), static_cast<int64_t>(m.linePos)});
    }
  };
  callback.userdata1 = CallbackReference(wait);
  const wgpu::Future future = gpu.api->ShaderModuleGetCompilationInfo(module, callback);
  WaitForFuture(gpu, future, &wait->done);
  return wait->payload;
}

constexpr uint8_t kMessageAttributes = 0x77;

// Appends {type, message, lineNumber, linePosition} to the rooted array; an error message answers false.
bool AppendMessage(QXArray* array, const Message& m) {
  QXObjectBase* object = NewPlainObject();
  array->Push(MakeObjectValue(object));  // held by the rooted array from here on
  const char* type = m.type == wgpu::kMessageError     ? "error"
                     : m.type == wgpu::kMessageWarning ? "warning"
                     : m.type == wgpu::kMessageInfo    ? "info"
                                                        : nullptr;
  // A message type outside the three known ones leaves the object without a "type" property; the
  // other three properties are still defined.
  if (type != nullptr) object->DefineOwnValue(InternName("type"), MakeStringValueFromCString(type), kMessageAttributes);
  object->DefineOwnValue(InternName("message"), MakeStringValueFromCString(m.text.c_str()), kMessageAttributes);
  object->DefineOwnValue(InternName("lineNumber"), MakeInt64Value(m.line), kMessageAttributes);
  object->DefineOwnValue(InternName("linePosition"), MakeInt64Value(m.position), kMessageAttributes);
  return m.type != wgpu::kMessageError;
}

}  // namespace

QXObjectBase* ShaderUniform::CreateScriptObject() {
  QXObjectBase* object = ZTInstance::CreateScriptObject();
  // Without a registered prototype the object keeps the one that ZTInstance gave it.
  if (QXObjectBase* prototype = GetGpuApiWorld().uniform_prototype) object->SetPrototype(prototype);
  return object;
}

QXObjectBase* ComputeShader::CreateScriptObject() {
  QXObjectBase* object = ZTInstance::CreateScriptObject();
  if (QXObjectBase* prototype = GetGpuApiWorld().shader_prototype) object->SetPrototype(prototype);
  return object;
}

// Has three outcomes: an error message leaves isCompiled false and returns without raising, a
// refused pipeline raises, and otherwise the pipeline and workgroup size are set. Callers
// therefore have to look at isCompiled as well as catch errors.
void ComputeShader::Compile(const RenderPassInfo& gpu, std::string_view code, const std::string& entry_point,
                            const std::vector<Constant>& constants) {
  wgpu::ShaderSourceWGSL source;
  source.code = {code.data(), code.size()};
  wgpu::ShaderModuleDescriptor descriptor;
  descriptor.nextInChain = &source.chain;
  descriptor.label = {"ComputeShader", wgpu::kStrlen};
  CompilationAnswer answer;
  wgpu::ShaderModule module = nullptr;
  if (const auto refusal = CheckWgslLimits(code)) {
    // Code over the limits never reaches the device. It becomes a single error message and the
    // module stays null, so it takes the same path below as a failed compilation.
    answer.messages.push_back({wgpu::kMessageError, refusal->message, refusal->line, refusal->column});
  } else {
    // A module that does not compile is also a validation error: its messages say why, so the scope's
    // answer is dropped. Scopes belong to the thread that pushes them: this one is the compiler's.
    RunOnShaderCompilerStack([&] {
      ComputeErrorScope scope(gpu);
      module = gpu.api->DeviceCreateShaderModule(gpu.device, &descriptor);
    });
    // The wait runs after the lambda has ended, so back on the caller's stack and with the error
    // scope already closed.
    answer = WaitForCompilation(gpu, module);
  }
  // Starts as true and is turned off by any error message; warnings, infos or an empty list leave
  // the shader compiled.
  isCompiled = true;
  // The root belongs to the array, not to the field, so a second compilation must drop the old
  // array's root before the field is overwritten.
  if (compilationInfo != nullptr) RemoveGCRoot(compilationInfo);
  ZTLArray* messages = NewZTLArray(0);
  compilationInfo = messages;
  // Rooted before the first message is appended, since each append allocates and could otherwise
  // let the collector take the array.
  AddGCRoot(compilationInfo);
  for (const Message& m : answer.messages) {
    if (!AppendMessage(messages, m)) isCompiled = false;
  }
  if (!isCompiled) {
    // Null when the limits check refused the code, as no module was made then.
    if (module != nullptr) gpu.api->ShaderModuleRelease(module);
    return;
  }
  std::vector<wgpu::ConstantEntry> entries;
  std::vector<std::pair<std::string, double>> named;
  for (const Constant& c : constants) {
    wgpu::ConstantEntry entry;
    // The entry borrows the characters of the caller's constant, so `constants` must stay
    // unchanged until the pipeline has been created.
    entry.key = {c.key.c_str(), wgpu::kStrlen};
    entry.value = c.value;
    entries.push_back(entry);
    named.emplace_back(c.key, c.value);
  }
  wgpu::ComputePipelineDescriptor pipeline_descriptor;
  pipeline_descriptor.label = {"ComputePipeline", wgpu::kStrlen};
  pipeline_descriptor.compute.module = module;
  pipeline_descriptor.compute.entryPoint = {entry_point.c_str(), wgpu::kStrlen};
  pipeline_descriptor.compute.constantCount = entries.size();
  pipeline_descriptor.compute.constants = entries.data();
  std::optional<std::string> refused;
  RunOnShaderCompilerStack([&] {
    ComputeErrorScope scope(gpu);
    pipeline = gpu.api->DeviceCreateComputePipeline(gpu.device, &pipeline_descriptor);
    // The refusal is carried out of the lambda instead of being raised there, so that the module
    // is released first and the error leaves from the caller's own stack.
    refused = scope.Close();
  });
  gpu.api->ShaderModuleRelease(module);
  // Uses the same constants as the pipeline. An empty result is no failure here; it makes
  // WorkgroupSize raise when a script asks.
  workgroup_size_ = FindWorkgroupSize(code, entry_point, named);
  if (refused) RaiseError(*refused);
}

// Also runs after Destroy, when the pipeline is null and both lists are empty, so nothing is
// released twice. The message array's root is dropped only here or on recompilation, which keeps
// the messages readable after Destroy.
ComputeShader::~ComputeShader() {
  if (compilationInfo != nullptr) RemoveGCRoot(compilationInfo);
  compilationInfo = nullptr;
  if (pipeline != nullptr) api_->ComputePipelineRelease(pipeline);
  pipeline = nullptr;
  TearDownGroups();
  for (ShaderUniform* uniform : uniforms) uniform->Release();
}

void ComputeShader::TearDownGroups() {
  for (ComputeShaderGroup* group : groups) delete group;
  groups.clear();
}

void ComputeShader::RequireUsable() const {
  // Destroy leaves isCompiled as it was, so this flag has to be tested separately, and first.
  if (destroyed) RaiseError("ComputeShader has been destroyed!");
  if (!isCompiled) RaiseError("ComputeShader is not compiled!");
}

int32_t ComputeShader::WorkgroupSize(int axis) const {
  RequireUsable();
  if (!workgroup_size_) RaiseError("ComputeShader workgroup size is not a constant!");
  // `axis` indexes three elements and is not checked here: callers must pass 0, 1 or 2.
  return (*workgroup_size_)[static_cast<size_t>(axis)];
}

// Reads the description, checks it against the device's limits and only then files it. Name,
// group, binding and type are read with Get; offset, size and subtype may be absent and then keep
// the defaults of ShaderUniform. An error up to the limits check leaves the shader's lists as they
// were.
void ComputeShader::AddUniform(QXObjectBase* desc) {
  const RenderPassInfo gpu = RequireGraphicsDevice();
  auto* uniform = new ShaderUniform(std::string(ValueToString(desc->Get(InternName("name")))->view()));
  // Counted at once, so that a conversion that throws leaves it to the deferred pass.
  uniform->AddRef();
  // Gives the reference back on any exit before `kept` is set, including errors raised by the
  // conversions.
  struct Held {
    ShaderUniform* uniform;
    bool kept = false;
    ~Held() {
      if (!kept) uniform->Release();
    }
  } held{uniform};
  uniform->group = ValueToInt32(desc->Get(InternName("group")));
  uniform->binding = ValueToInt32(desc->Get(InternName("binding")));
  if (const ztval offset = desc->TryGet(InternName("offset")); offset != kUnsetValue) uniform->offset = ValueToInt64(offset);
  if (const ztval size = desc->TryGet(InternName("size")); size != kUnsetValue) uniform->size = ValueToInt64(size);
  uniform->type = ValueToInt32(desc->Get(InternName("type")));
  if (const ztval subtype = desc->TryGet(InternName("subtype")); subtype != kUnsetValue) {
    uniform->subtype = ValueToInt32(subtype);
  }
  // Records grow up to the group and binding named: both stay within what the device can bind.
  const wgpu::Limits limits = DeviceLimits(gpu);
  const bool group_fits = uniform->group >= 0 && static_cast<uint32_t>(uniform->group) < limits.maxBindGroups;
  // An undefined limit means the device reports none, so only the sign is checked then.
  const bool binding_fits = uniform->binding >= 0 &&
                            (limits.maxBindingsPerBindGroup == wgpu::kU32Undefined ||
                             static_cast<uint32_t>(uniform->binding) < limits.maxBindingsPerBindGroup);
  // Signs are tested before the casts, since a negative number would become a huge unsigned one.
  // The sum is never formed, so it can't overflow: with a limit of 65536 and a size of 16, an
  // offset up to 65520 passes.
  const bool bytes_fit = uniform->offset >= 0 && uniform->size >= 0 &&
                         static_cast<uint64_t>(uniform->size) <= limits.maxUniformBufferBindingSize &&
                         static_cast<uint64_t>(uniform->offset) <=
                             limits.maxUniformBufferBindingSize - static_cast<uint64_t>(uniform->size);
  if (!group_fits || !binding_fits || !bytes_fit) {
    RaiseErrorFormat("Invalid uniform group %d, binding %d, offset %" PRId64 " or size %" PRId64 "!", uniform->group,
                     uniform->binding, uniform->offset, uniform->size);
  }
  // From here the reference belongs to `uniforms`, and Destroy or the destructor releases it.
  held.kept = true;
  uniforms.push_back(uniform);
  ComputeErrorScope scope(gpu);
  // Makes the missing groups in order, so that a group's position equals its number: group 2 on a
  // new shader creates 0, 1 and 2. Each takes ownership of the layout reference the pipeline
  // returns.
  while (groups.size() <= static_cast<size_t>(uniform->group)) {
    const auto index = static_cast<uint32_t>(groups.size());
    groups.push_back(new ComputeShaderGroup(api_, static_cast<int32_t>(index),
                                            api_->ComputePipelineGetBindGroupLayout(pipeline, index)));
  }
  groups[static_cast<size_t>(uniform->group)]->AddUniform(*uniform);
  scope.Check();
}

// With duplicate names the one filed first wins. An unknown name gets a fresh record that is not
// added to `uniforms`; its group and binding stay -1, so setters on it write nothing instead of
// failing.
ShaderUniform* ComputeShader::GetUniform(std::string_view name) {
  for (ShaderUniform* uniform : uniforms) {
    if (uniform->name == name) return uniform;
  }
  return new ShaderUniform(std::string(name));
}

ComputeShaderGroup* ComputeShader::PlacedGroup(const ShaderUniform& uniform) {
  if (uniform.group == -1 || uniform.binding == -1) return nullptr;
  // Other negative numbers fail here too, because the cast makes them very large: -2 becomes
  // 4294967294.
  if (static_cast<uint32_t>(uniform.group) >= groups.size()) return nullptr;
  ComputeShaderGroup* group = groups[static_cast<size_t>(uniform.group)];
  if (static_cast<uint32_t>(uniform.binding) >= group->entries.size()) return nullptr;
  return group;
}

void ComputeShader::WriteUniformBytes(const ShaderUniform& uniform, const void* bytes, int64_t size) {
  ComputeShaderGroup* group = PlacedGroup(uniform);
  if (group == nullptr) return;
  std::vector<uint8_t>& target = group->uniformBytes[static_cast<size_t>(uniform.binding)];
  // Only the bytes the binding's uniforms cover exist (a uniform of another shader may lie past them).
  if (uniform.offset < 0 || size < 0 || static_cast<uint64_t>(uniform.offset) > target.size() ||
      static_cast<uint64_t>(size) > target.size() - static_cast<uint64_t>(uniform.offset)) {
    // For a binding of 20 bytes, 4 bytes at offset 16 fit, while 8 bytes there raise, since only 4
    // remain.
    RaiseErrorFormat("Uniform \"%s\" of %" PRId64 " bytes at offset %" PRId64
                     " does not fit its binding's %zu bytes!",
                     uniform.name.c_str(), size, uniform.offset, target.size());
  }
  std::memcpy(target.data() + uniform.offset, bytes, static_cast<size_t>(size));
  // Several writes before a dispatch thus cost one upload of the binding.
  group->dirty = true;
}

void ComputeShader::Destroy() {
  for (ShaderUniform* uniform : uniforms) uniform->Release();
  // Cleared so that the destructor does not release the same uniforms again.
  uniforms.clear();
  TearDownGroups();
  if (pipeline != nullptr) api_->ComputePipelineRelease(pipeline);
  pipeline = nullptr;
  destroyed = true;
}

// ---- Groups

ComputeShaderGroup::ComputeShaderGroup(const wgpu::Api* group_api, int32_t index, wgpu::BindGroupLayout group_layout)
    : api(group_api), groupIndex(index), layout(group_layout) {}

// A uniform buffer has two references, one in `uniformBuffers` and one in its entry, and both are
// released. Only the group's own uniform buffers are destroyed; a buffer bound from elsewhere just
// loses the entry's reference and lives on for its other holders.
ComputeShaderGroup::~ComputeShaderGroup() {
  for (wgpu::Buffer buffer : uniformBuffers) {
    if (buffer != nullptr) api->BufferDestroy(buffer);
  }
  if (bindGroup != nullptr) api->BindGroupRelease(bindGroup);
  for (const wgpu::BindGroupEntry& entry : entries) {
    if (entry.textureView != nullptr) api->TextureViewRelease(entry.textureView);
    if (entry.sampler != nullptr) api->SamplerRelease(entry.sampler);
    if (entry.buffer != nullptr) api->BufferRelease(entry.buffer);
  }
  for (wgpu::Buffer buffer : uniformBuffers) {
    if (buffer != nullptr) api->BufferRelease(buffer);
  }
  if (layout != nullptr) api->BindGroupLayoutRelease(layout);
}

void ComputeShaderGroup::AddUniform(const ShaderUniform& uniform) {
  const auto binding = static_cast<size_t>(uniform.binding);
  if (uniformBytes.size() <= binding) uniformBytes.resize(binding + 1);
  const auto end = static_cast<size_t>(uniform.offset + uniform.size);
  // Uniforms of one binding share its bytes. If it holds 8 and a uniform of 4 bytes at offset 16
  // is filed, it grows to 20, keeping the 8 and zeroing the rest. A uniform of size 0 at offset 0
  // adds no bytes, so Rebuild uploads nothing for it.
  if (uniformBytes[binding].size() < end) uniformBytes[binding].resize(end, 0);
  if (uniformBuffers.size() <= binding) uniformBuffers.resize(binding + 1, nullptr);
  while (entries.size() <= binding) entries.push_back(wgpu::BindGroupEntry{});
  // Entries added merely to fill a gap stay without a resource, and Rebuild raises for them until
  // something is bound.
  entries[binding].binding = static_cast<uint32_t>(binding);
  dirty = true;
}

void ComputeShaderGroup::SetEntryBuffer(size_t binding, wgpu::Buffer buffer) {
  wgpu::BindGroupEntry& entry = entries[binding];
  // The new reference is taken before the old one is dropped, so setting the buffer already bound
  // can't free it in between. Null clears the entry.
  if (buffer != nullptr) api->BufferAddRef(buffer);
  if (entry.buffer != nullptr) api->BufferRelease(entry.buffer);
  entry.buffer = buffer;
  dirty = true;
}

// Keeps its own reference to the view, so the caller may release theirs afterwards.
void ComputeShaderGroup::SetEntryTextureView(size_t binding, wgpu::TextureView view) {
  wgpu::BindGroupEntry& entry = entries[binding];
  if (view != nullptr) api->TextureViewAddRef(view);
  if (entry.textureView != nullptr) api->TextureViewRelease(entry.textureView);
  entry.textureView = view;
  dirty = true;
}

}  // namespace zt
