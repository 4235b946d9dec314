// The commit of the render state before a new batch: the pass it draws into, the samplers of the slots the
// shader uses, and the bookkeeping that lets later draws join the batch. Pipelines, bind groups and uniform
// uploads are not made here yet, so a batch records its buffers and draw on the pass without a pipeline of
// its own.
#include "gfx/render_commit.h"

#include <cstring>

#include "core/script_errors.h"
#include "gfx/render_device.h"
#include "gfx/render_world.h"
#include "gfx/shader_program.h"
#include "gfx/transient_buffers.h"

namespace zt {

namespace {

// Depth formats and the float formats 10 and 15 are sampled without filtering.
bool Unfilterable(uint8_t format) { return format == 7 || format == 8 || format == 10 || format == 15; }

uint32_t FloatWord(float value) {
  if (value == 0.0f) value = 0.0f;  // -0.0 and 0.0 make one key
  uint32_t word;
  std::memcpy(&word, &value, sizeof(word));
  return word;
}

}  // namespace

uint64_t HashBytes(const void* data, size_t size, uint64_t seed) {
  uint64_t h = seed;
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) {
    h ^= bytes[i];
    h *= 0x100000001B3ull;
  }
  return h;
}

uint64_t HashCombine(uint64_t h, uint64_t v) { return h ^ (v + 0x9E3779B9ull + (h << 6) + (h >> 2)); }

void CommitState::Release() {
  if (api == nullptr) return;
  for (BoundTexture& b : bound) {
    if (b.sampler != nullptr) api->SamplerRelease(b.sampler);
    b.sampler = nullptr;
  }
  for (uint32_t i = 0; i < samplers.capacity(); ++i) {
    if (samplers.IsOccupied(i)) api->SamplerRelease(samplers.ValueAt(i).sampler);
  }
  samplers.Clear();
  api = nullptr;
}

SamplerKey MakeSamplerKey(const SamplerState& slot, uint8_t format) {
  SamplerKey key;
  auto add = [&key](uint32_t word) { key.words[key.count++] = word; };
  add(static_cast<uint32_t>(slot.index));
  add(static_cast<uint32_t>(slot.address_u));
  add(static_cast<uint32_t>(slot.address_v));
  if (Unfilterable(format) || slot.mip_enable == 0) return key;
  add(static_cast<uint32_t>(slot.mag_filter));
  add(static_cast<uint32_t>(slot.min_filter));
  if (slot.mag_filter == 0) return key;
  add(static_cast<uint32_t>(slot.max_aniso));
  add(static_cast<uint32_t>(slot.mip_filter));
  add(FloatWord(slot.max_mip));
  add(FloatWord(slot.min_mip));
  return key;
}

wgpu::Sampler GetSampler(const SamplerState& slot) {
  RenderDevice& d = GetRenderDevice();
  CommitState& c = d.commit;
  const wgpu::Api& api = *d.api;
  c.api = d.api;
  BoundTexture& bound = c.bound[static_cast<size_t>(slot.index)];
  const SamplerKey key = MakeSamplerKey(slot, bound.format);
  const uint64_t hash = key.Hash();
  wgpu::Sampler sampler = nullptr;
  CachedSampler* cached = c.samplers.Get(hash);
  if (cached != nullptr && cached->key == key) {
    sampler = cached->sampler;
  } else {
    wgpu::SamplerDescriptor descriptor;
    descriptor.addressModeU = slot.address_u == 0 ? wgpu::kAddressRepeat : wgpu::kAddressClampToEdge;
    descriptor.addressModeV = slot.address_v == 0 ? wgpu::kAddressRepeat : wgpu::kAddressClampToEdge;
    if (!Unfilterable(bound.format)) {
      if (slot.mip_enable == 0) {
        descriptor.lodMaxClamp = 0.0f;
      } else {
        descriptor.magFilter = slot.mag_filter != 0 ? wgpu::kFilterLinear : wgpu::kFilterNearest;
        descriptor.minFilter = slot.min_filter != 0 ? wgpu::kFilterLinear : wgpu::kFilterNearest;
        if (slot.mag_filter != 0) {
          descriptor.maxAnisotropy = static_cast<uint16_t>(slot.max_aniso & 0xFFFF);
          descriptor.mipmapFilter = slot.mip_filter != 0 ? wgpu::kFilterLinear : wgpu::kFilterNearest;
          descriptor.lodMinClamp = slot.min_mip;
          descriptor.lodMaxClamp = slot.max_mip;
        }
      }
    }
    sampler = api.DeviceCreateSampler(d.device, &descriptor);
    if (cached != nullptr) {
      // Same hash, other settings: the newer sampler takes the entry.
      api.SamplerRelease(cached->sampler);
      *cached = {key, sampler};
    } else {
      c.samplers.Insert(hash, {key, sampler});
    }
  }
  if (bound.sampler != sampler) {
    api.SamplerAddRef(sampler);
    if (bound.sampler != nullptr) api.SamplerRelease(bound.sampler);
    bound.sampler = sampler;
  }
  return sampler;
}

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
  for (int32_t slot = 0; slot < samplers; ++slot) {
    const SamplerState& state = GetSamplerSlot(static_cast<uint32_t>(slot));
    const bool needs_sampler = state.dirty != 0 && state.dirty != SamplerBit::kMipBias;
    if (needs_sampler || d.commit.bound[static_cast<size_t>(slot)].sampler == nullptr) GetSampler(state);
  }
  d.batch.bound_texture = d.batch.batch_texture;
  GetGPUState().dirty = 0;
  for (int32_t slot = 0; slot < samplers; ++slot) GetSamplerSlot(static_cast<uint32_t>(slot)).dirty = 0;
  render_dirty = 0;
}

}  // namespace zt
