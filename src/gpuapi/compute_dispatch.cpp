// Running a compiled ComputeShader: dirty groups rebuilt (uniform bytes uploaded, bind group made again),
// one compute pass recorded and submitted, then a wait for the queue or a callback after the frame's tick.
#include <memory>

#include "core/gc_heap.h"
#include "core/script_errors.h"
#include "core/script_object.h"
#include "gfx/webgpu_access.h"
#include "gpuapi/compute_classes.h"
#include "gpuapi/gpu_waits.h"
#include "gpuapi/gpuapi.h"
#include "gpuapi/gpuapi_world.h"

namespace zt {
namespace {

struct FormLabels {
  const char* encoder;
  const char* pass;
  const char* commands;
};

FormLabels LabelsOf(ComputeShader::DispatchForm form) {
  switch (form) {
    case ComputeShader::DispatchForm::Direct: return {"ComputeEncoder", "ComputePass", "ComputeCommand"};
    case ComputeShader::DispatchForm::Async:
      return {"ComputeEncoderAsync", "ComputePassAsync", "ComputeCommandAsync"};
    case ComputeShader::DispatchForm::Indirect:
      return {"ComputeEncoderIndirect", "ComputePassIndirect", "ComputeCommandIndirect"};
    case ComputeShader::DispatchForm::IndirectAsync:
      return {"ComputeEncoderIndirectAsync", "ComputePassIndirectAsync", "ComputeCommandIndirectAsync"};
  }
  return {};
}

// The encoder, pass and command buffer of one dispatch, released however it ends.
struct PassCommands {
  const wgpu::Api* api;
  wgpu::CommandEncoder encoder = nullptr;
  wgpu::ComputePassEncoder pass = nullptr;
  wgpu::CommandBuffer commands = nullptr;
  ~PassCommands() {
    if (commands != nullptr) api->CommandBufferRelease(commands);
    if (pass != nullptr) api->ComputePassEncoderRelease(pass);
    if (encoder != nullptr) api->CommandEncoderRelease(encoder);
  }
};

}  // namespace

void ComputeShaderGroup::Rebuild(const RenderPassInfo& gpu) {
  if (!dirty) return;
  for (size_t binding = uniformBytes.size(); binding-- > 0;) {
    const std::vector<uint8_t>& bytes = uniformBytes[binding];
    if (bytes.empty()) continue;
    wgpu::Buffer& buffer = uniformBuffers[binding];
    // Bytes that grew (a uniform filed later, past the end) need a buffer of their new size.
    if (buffer != nullptr && api->BufferGetSize(buffer) < bytes.size()) {
      api->BufferDestroy(buffer);
      api->BufferRelease(buffer);
      buffer = nullptr;
    }
    if (buffer == nullptr) {
      wgpu::BufferDescriptor descriptor;
      descriptor.label = {"ShaderUniformBuffer", wgpu::kStrlen};
      descriptor.usage = wgpu::buffer_usage::kUniform | wgpu::buffer_usage::kCopyDst;
      descriptor.size = bytes.size();
      buffer = api->DeviceCreateBuffer(gpu.device, &descriptor);
    }
    api->QueueWriteBuffer(gpu.queue, buffer, 0, bytes.data(), bytes.size());
    GetGpuApiWorld().uniform_uploads += 1;
    SetEntryBuffer(binding, buffer);
  }
  for (size_t binding = entries.size(); binding-- > 0;) {
    const wgpu::BindGroupEntry& entry = entries[binding];
    if (entry.buffer == nullptr && entry.sampler == nullptr && entry.textureView == nullptr) {
      RaiseErrorFormat("Compute shader binding %d, group %d is not set!", static_cast<int32_t>(binding), groupIndex);
    }
  }
  wgpu::BindGroupDescriptor descriptor;
  descriptor.label = {"ComputeShaderBindGroup", wgpu::kStrlen};
  descriptor.layout = layout;
  descriptor.entryCount = entries.size();
  descriptor.entries = entries.data();
  wgpu::BindGroup made = api->DeviceCreateBindGroup(gpu.device, &descriptor);
  if (bindGroup != nullptr) api->BindGroupRelease(bindGroup);
  bindGroup = made;
  dirty = false;
}

void ComputeShader::Dispatch(DispatchForm form, std::array<uint32_t, 3> counts, ComputeBuffer* indirect,
                             uint64_t offset, QXObjectBase* callback) {
  const RenderPassInfo gpu = RequireGraphicsDevice();
  const FormLabels labels = LabelsOf(form);
  ComputeErrorScope scope(gpu);
  PassCommands commands{gpu.api};
  wgpu::CommandEncoderDescriptor encoder_descriptor;
  encoder_descriptor.label = {labels.encoder, wgpu::kStrlen};
  commands.encoder = gpu.api->DeviceCreateCommandEncoder(gpu.device, &encoder_descriptor);
  wgpu::ComputePassDescriptor pass_descriptor;
  pass_descriptor.label = {labels.pass, wgpu::kStrlen};
  commands.pass = gpu.api->CommandEncoderBeginComputePass(commands.encoder, &pass_descriptor);
  gpu.api->ComputePassEncoderSetPipeline(commands.pass, pipeline);
  // A group that raises ends the dispatch here: nothing is submitted.
  for (ComputeShaderGroup* group : groups) group->Rebuild(gpu);
  for (size_t i = 0; i < groups.size(); ++i) {
    gpu.api->ComputePassEncoderSetBindGroup(commands.pass, static_cast<uint32_t>(i), groups[i]->bindGroup, 0, nullptr);
  }
  if (indirect != nullptr) {
    gpu.api->ComputePassEncoderDispatchWorkgroupsIndirect(commands.pass, indirect->storageBuffer, offset);
  } else {
    gpu.api->ComputePassEncoderDispatchWorkgroups(commands.pass, counts[0], counts[1], counts[2]);
  }
  gpu.api->ComputePassEncoderEnd(commands.pass);
  wgpu::CommandBufferDescriptor command_descriptor;
  command_descriptor.label = {labels.commands, wgpu::kStrlen};
  commands.commands = gpu.api->CommandEncoderFinish(commands.encoder, &command_descriptor);
  NoteOutsideTextureWrite();
  gpu.api->QueueSubmit(gpu.queue, 1, &commands.commands);
  // Work-done answers read none of their arguments (library versions differ on them): whether the work is
  // done is the future's own answer.
  wgpu::CallbackInfo<wgpu::QueueWorkDoneCallback> done;
  done.mode = wgpu::kWaitAnyOnly;
  done.callback = [](uint32_t, wgpu::StringView, void*, void*) {};
  if (form == DispatchForm::Direct || form == DispatchForm::Indirect) {
    WaitForFuture(gpu, gpu.api->QueueOnSubmittedWorkDone(gpu.queue, done), nullptr);
  } else if (callback != nullptr) {
    // Rooted until the completion queue has called it.
    AddGCRoot(callback);
    QueueScriptCompletionWhenDone(gpu.api->QueueOnSubmittedWorkDone(gpu.queue, done), callback);
  }
  scope.Check();
}

}  // namespace zt
