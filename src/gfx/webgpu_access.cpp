// The runtime's WebGPU handles as other subsystems see them.
#include "gfx/webgpu_access.h"

#include <algorithm>

#include "gfx/render_batch.h"
#include "gfx/render_device.h"

namespace zt {

bool HasGraphicsDevice() {
  const RenderDevice& d = GetRenderDevice();
  return d.api != nullptr && d.device != nullptr && !d.rendering_disabled;
}

RenderPassInfo GetCurrentRenderPassInfo() {
  RenderPassInfo info;
  if (!HasGraphicsDevice()) return info;
  RenderDevice& d = GetRenderDevice();
  info.api = d.api;
  info.instance = d.instance;
  info.adapter = d.adapter;
  info.device = d.device;
  info.queue = d.queue;
  info.timed_wait = d.timed_wait;
  if (const RenderTargetRecord* record = FindRenderTarget(d.target_slots[0])) info.colour_view = record->colour_view;
  return info;
}

bool IsDeviceLost() { return GetRenderDevice().device_lost; }

int32_t UncapturedErrorCount() { return GetRenderDevice().uncaptured_errors; }

wgpu::TextureView FindTextureSampleView(int32_t id) {
  FlushBatch(false);
  ApplyHeldWrites(id);
  const GPUTextureEntry* entry = FindGPUTexture(id);
  return entry != nullptr ? entry->sample_view : nullptr;
}

wgpu::Texture FindTextureGPUTexture(int32_t id) {
  FlushBatch(false);
  ApplyHeldWrites(id);
  const GPUTextureEntry* entry = FindGPUTexture(id);
  return entry != nullptr ? entry->texture : nullptr;
}

void SubmitRuntimeDrawing() {
  RenderDevice& d = GetRenderDevice();
  if (HasGraphicsDevice()) {
    // A clear waits to become the load operation of its target's next pass, and depth writes may wait for a
    // reader; a pass recorded elsewhere would otherwise come before them and be wiped by them.
    FlushBatch(false);
    EndRenderPass();
    for (int32_t id : d.target_slots) {
      if (id != -1) ApplyHeldWrites(id);
    }
    // The scripts' commands may read any depth.
    RecordDeferredDepths();
    FlushPendingClear(true);
  }
  FlushBatch(true);
  // What is submitted after this may write any texture.
  NoteTexturesWritten();
}

void NoteOutsideTextureWrite() { NoteTexturesWritten(); }

void AddFrameTickHook(void (*hook)()) {
  std::vector<void (*)()>& hooks = GetRenderDevice().frame_tick_hooks;
  if (std::find(hooks.begin(), hooks.end(), hook) == hooks.end()) hooks.push_back(hook);
}

}  // namespace zt
