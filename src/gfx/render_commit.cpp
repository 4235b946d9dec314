// The commit of the render state before a new batch: the pass it draws into and the bookkeeping that lets
// later draws join the batch. Pipelines, bind groups and uniform uploads are not made here yet, so a batch
// records its buffers and draw on the pass without a pipeline of its own.
#include "core/script_errors.h"
#include "gfx/render_device.h"
#include "gfx/render_world.h"
#include "gfx/shader_program.h"
#include "gfx/transient_buffers.h"

namespace zt {

void CommitRenderState() {
  RenderDevice& d = GetRenderDevice();
  if (d.rendering_disabled || d.device == nullptr) return;
  ShaderProgram* shader = GetCurrentShader();
  if (shader != nullptr && !shader->builtinsCached) shader->CacheBuiltinUniforms();
  const int32_t samplers = shader != nullptr ? shader->samplerTotal : 0;
  if (samplers > static_cast<int32_t>(kSamplerSlotCount)) RaiseErrorFormat("Invalid sampler index");
  uint32_t& render_dirty = RenderDirtyFlags();
  if ((render_dirty & (RenderDirty::kColourTarget | RenderDirty::kDepthTarget)) != 0) EndRenderPass();
  BeginRenderPass();
  d.batch.bound_texture = d.batch.batch_texture;
  GetGPUState().dirty = 0;
  for (int32_t slot = 0; slot < samplers; ++slot) GetSamplerSlot(static_cast<uint32_t>(slot)).dirty = 0;
  render_dirty = 0;
}

}  // namespace zt
