// The commit of the render state before a new batch: built-in and global uniforms into the shader's store,
// textures and samplers into their slots, the bind-group layout, pipeline and bind group from their caches,
// the store uploaded into the "UBO" pool, and the pass commands. Nothing changed, nothing is issued.
#include "gfx/render_commit.h"

#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "core/script_errors.h"
#include "gfx/render_device.h"
#include "gfx/render_world.h"
#include "gfx/shader_program.h"
#include "gfx/webgpu_access.h"
#include "gfx/texture_copies.h"
#include "gfx/texture_table.h"
#include "gfx/transient_buffers.h"
#include "gfx/vertex_buffers.h"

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

uint64_t RoundUp256(uint64_t size) { return (size + 255) & ~uint64_t{255}; }

constexpr uint32_t kBindGroupAgePeriod = 120;
constexpr int32_t kPipelineCacheLimit = 512;
constexpr uint64_t kVertexSeed = 0x5645525445580001ull;
constexpr uint64_t kFragmentSeed = 0x4652414700000002ull;
// Seeds of the keys of the vertex-blocks layout and of the depth-only pipeline's bind groups.
constexpr uint64_t kVertexBlocksSeed = 0x56424C4B00000003ull;
constexpr uint64_t kDepthGroupSeed = 0x4447525000000004ull;
// The key word of a colour target that has no render-pass record.
constexpr uint64_t kTargetWithoutRecord = 0xFFFF;

CommitState& Commit() {
  RenderDevice& d = GetRenderDevice();
  d.commit.api = d.api;
  return d.commit;
}

uint32_t AttributeFormat(uint32_t element_type) {
  switch (element_type) {
    case 2: return wgpu::kVertexFloat32x2;
    case 3: return wgpu::kVertexFloat32x3;
    case 4: return wgpu::kVertexFloat32x4;
    case 5: return wgpu::kVertexUnorm8x4;
    case 6: return wgpu::kVertexUint8x4;
    default: return wgpu::kVertexFloat32;
  }
}

// The sampling view of a texture id: the store's, else the built-in white texture's, else the commit's own
// white texture.
wgpu::TextureView SamplingView(int32_t texture_id) {
  RenderDevice& d = GetRenderDevice();
  auto view_of = [&d](int32_t id) -> wgpu::TextureView {
    const GPUTextureEntry* entry = d.textures.Get(id);
    if (entry == nullptr) return nullptr;
    return entry->sample_view != nullptr ? entry->sample_view : entry->view;
  };
  if (wgpu::TextureView view = view_of(texture_id)) return view;
  // A slot drawing with a placeholder's texture samples that texture's GPU copy.
  if (const TextureSlot* slot = Texture_Find(texture_id); slot != nullptr && slot->texture != nullptr) {
    if (wgpu::TextureView view = view_of(slot->texture->id)) return view;
  }
  if (wgpu::TextureView view = view_of(WhiteTextureId())) return view;
  CommitState& c = Commit();
  if (c.white_view == nullptr) {
    const wgpu::Api& api = *d.api;
    wgpu::TextureDescriptor descriptor;
    descriptor.size = {1, 1, 1};
    descriptor.format = wgpu::kFormatBGRA8Unorm;
    descriptor.usage = wgpu::texture_usage::kTextureBinding | wgpu::texture_usage::kCopyDst;
    c.white_texture = api.DeviceCreateTexture(d.device, &descriptor);
    const uint8_t white[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    wgpu::TexelCopyTextureInfo destination;
    destination.texture = c.white_texture;
    wgpu::TexelCopyBufferLayout layout;
    layout.bytesPerRow = 4;
    layout.rowsPerImage = 1;
    const wgpu::Extent3D size{1, 1, 1};
    api.QueueWriteTexture(d.queue, &destination, white, sizeof white, &layout, &size);
    NoteTexturesWritten();
    c.white_view = api.TextureCreateView(c.white_texture, nullptr);
  }
  return c.white_view;
}

// Walks the bindings of a program in bind-group order: vertex then fragment, and within a stage samplers,
// textures, then uniform blocks. fn(kind, stage, index in its list, slot or block number, binding record).
enum class Binding { Sampler, Texture, Block };
template <class Fn>
void ForEachBinding(const ShaderProgram& program, Fn&& fn) {
  const ShaderReflection& v = program.vertex.reflection;
  const ShaderReflection& f = program.fragment.reflection;
  int32_t block = 0;
  for (int32_t stage = 0; stage < 2; ++stage) {
    const ShaderReflection& r = stage == 0 ? v : f;
    const int32_t sampler_base = stage == 0 ? 0 : static_cast<int32_t>(v.samplerCount);
    const int32_t texture_base = stage == 0 ? 0 : static_cast<int32_t>(v.textureCount);
    for (size_t i = 0; i < r.samplers.size(); ++i) {
      fn(Binding::Sampler, stage, sampler_base + static_cast<int32_t>(i), r.samplers[i].group, r.samplers[i].binding, 0u);
    }
    for (size_t i = 0; i < r.textures.size(); ++i) {
      fn(Binding::Texture, stage, texture_base + static_cast<int32_t>(i), r.textures[i].group, r.textures[i].binding, 0u);
    }
    for (size_t i = 0; i < r.blocks.size(); ++i) {
      fn(Binding::Block, stage, block++, r.blocks[i].group, r.blocks[i].binding, r.blocks[i].size);
    }
  }
}

void CheckSlot(int32_t slot) {
  if (slot < 0 || slot >= static_cast<int32_t>(kSamplerSlotCount)) RaiseErrorFormat("Invalid sampler index");
}

template <class Handle, class Release>
void ReleaseCache(CHashMap<uint64_t, CachedObject<Handle>>& cache, Release&& release) {
  cache.ForEach([&](uint64_t, CachedObject<Handle>& entry) { release(entry.handle); });
  cache.Clear();
}

// Looks a key up in a cache that keeps key words: a hit with other words counts as a miss.
template <class Handle>
Handle* FindCached(CHashMap<uint64_t, CachedObject<Handle>>& cache, const CacheKey& key) {
  CachedObject<Handle>* entry = cache.Get(key.hash);
  if (entry == nullptr || entry->key != key.words) return nullptr;
  return &entry->handle;
}

// Stores a new object under the key, releasing an entry of the same hash and other words.
template <class Handle, class Release>
void StoreCached(CHashMap<uint64_t, CachedObject<Handle>>& cache, const CacheKey& key, Handle handle,
                 Release&& release) {
  if (CachedObject<Handle>* entry = cache.Get(key.hash)) {
    release(entry->handle);
    entry->key = key.words;
    entry->handle = handle;
    return;
  }
  cache.Insert(key.hash, CachedObject<Handle>{key.words, handle});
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

// ---- The commit's state

void CommitState::ClearBindGroups() {
  if (api == nullptr) return;
  for (auto& generation : bind_groups) ReleaseCache(generation, [this](wgpu::BindGroup g) { api->BindGroupRelease(g); });
  depth_of_group = nullptr;
}

void CommitState::ClearPipelines() {
  if (api == nullptr) return;
  ReleaseCache(pipelines, [this](wgpu::RenderPipeline p) { api->RenderPipelineRelease(p); });
  pipeline_count = 0;
  depth_twins.ForEach([this](uintptr_t, DepthTwins& t) {
    api->RenderPipelineRelease(t.without_writes);
    api->RenderPipelineRelease(t.depth_only);
  });
  depth_twins.Clear();
  depth_of_pipeline = nullptr;
}

void CommitState::Release() {
  if (api == nullptr) return;
  for (BoundTexture& b : bound) {
    if (b.sampler != nullptr) api->SamplerRelease(b.sampler);
    b.sampler = nullptr;
  }
  samplers.ForEach([this](uint64_t, CachedSampler& s) { api->SamplerRelease(s.sampler); });
  samplers.Clear();
  ClearBindGroups();
  ClearPipelines();
  pipeline_layouts.ForEach([this](uintptr_t, wgpu::PipelineLayout& l) { api->PipelineLayoutRelease(l); });
  pipeline_layouts.Clear();
  ReleaseCache(layouts, [this](wgpu::BindGroupLayout l) { api->BindGroupLayoutRelease(l); });
  modules.ForEach([this](uint64_t, wgpu::ShaderModule& m) { api->ShaderModuleRelease(m); });
  modules.Clear();
  if (white_view != nullptr) api->TextureViewRelease(white_view);
  if (white_texture != nullptr) {
    api->TextureDestroy(white_texture);
    api->TextureRelease(white_texture);
  }
  white_view = nullptr;
  white_texture = nullptr;
  current_layout = nullptr;
  current_pipeline = nullptr;
  current_bind_group = nullptr;
  api = nullptr;
}

void Render_ClearBindGroupCache() {
  CommitState& c = Commit();
  c.ClearBindGroups();
  c.current_bind_group = nullptr;
}

void AgeBindGroups() {
  RenderDevice& d = GetRenderDevice();
  if (d.api == nullptr) return;
  CommitState& c = Commit();
  if (++c.aged_calls % kBindGroupAgePeriod != 0) return;
  // The older generation goes and becomes the current one; what the current one held stays reachable
  // through the other generation until the next period.
  const int32_t older = 1 - c.current_generation;
  auto& generation = c.bind_groups[static_cast<size_t>(older)];
  bool held_current = false, held_depth = false;
  generation.ForEach([&](uint64_t, CachedObject<wgpu::BindGroup>& e) {
    held_current |= e.handle == c.current_bind_group;
    held_depth |= e.handle == c.current_depth.depth_group;
  });
  ReleaseCache(generation, [&c](wgpu::BindGroup g) { c.api->BindGroupRelease(g); });
  if (held_current) c.current_bind_group = nullptr;
  if (held_depth) c.depth_of_group = nullptr;
  c.current_generation = older;
}

// ---- Samplers and bound textures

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

namespace {

// Scripts may store values the device refuses; the sampler gets the nearest it accepts: mip levels from 0 up
// with the maximum not below the minimum (NaN reads as the lower bound), anisotropy 1..16, and 1 unless all
// three filters are linear.
void ClampSamplerValues(const SamplerState& slot, wgpu::SamplerDescriptor& descriptor) {
  const float low = slot.min_mip >= 0.0f ? slot.min_mip : 0.0f;
  descriptor.lodMinClamp = low;
  descriptor.lodMaxClamp = slot.max_mip >= low ? slot.max_mip : low;
  const bool all_linear = descriptor.magFilter == wgpu::kFilterLinear && descriptor.minFilter == wgpu::kFilterLinear &&
                          descriptor.mipmapFilter == wgpu::kFilterLinear;
  descriptor.maxAnisotropy = all_linear ? static_cast<uint16_t>(std::clamp(slot.max_aniso, 1, 16)) : 1;
}

}  // namespace

wgpu::Sampler GetSampler(const SamplerState& slot) {
  RenderDevice& d = GetRenderDevice();
  CommitState& c = Commit();
  const wgpu::Api& api = *d.api;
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
    // Depth and float formats that cannot be filtered sample with the starting values.
    if (!Unfilterable(bound.format)) {
      if (slot.mip_enable == 0) {
        descriptor.lodMaxClamp = 0.0f;
      } else {
        descriptor.magFilter = slot.mag_filter != 0 ? wgpu::kFilterLinear : wgpu::kFilterNearest;
        descriptor.minFilter = slot.min_filter != 0 ? wgpu::kFilterLinear : wgpu::kFilterNearest;
        if (slot.mag_filter != 0) {
          descriptor.mipmapFilter = slot.mip_filter != 0 ? wgpu::kFilterLinear : wgpu::kFilterNearest;
          ClampSamplerValues(slot, descriptor);
        }
      }
    }
    sampler = api.DeviceCreateSampler(d.device, &descriptor);
    if (cached != nullptr) {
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

void SetBoundTexture(int32_t slot, int32_t texture_id) {
  ApplyHeldWrites(texture_id);
  CommitState& c = Commit();
  BoundTexture& bound = c.bound[static_cast<size_t>(slot)];
  bound.texture_id = texture_id;
  const RenderTargetRecord* record = FindRenderTarget(texture_id);
  int32_t format = record != nullptr ? record->format : kFormatCodeRGBA8;
  // A float texture outside the target records (the bone atlas) binds as unfilterable floats.
  if (record == nullptr) {
    const GPUTextureEntry* entry = GetRenderDevice().textures.Get(texture_id);
    if (entry != nullptr && entry->format == wgpu::kFormatRGBA32Float) format = kFormatCodeRGBA32Float;
  }
  bound.format = static_cast<uint8_t>(format);
}

// ---- The record's words and hash

namespace {

// The record's words in field order. Without `uniform_values`, only those a pipeline is built from: the
// stencil reference and the alpha test's and fog's words are left out, since they reach the shaders as
// uniforms and the pass as its reference (the fragment stage they choose between is a key word of its own).
void AppendStateWords(const GPUState& s, bool uniform_values, std::vector<uint64_t>& words) {
  auto u = [](int64_t v) { return static_cast<uint64_t>(v); };
  words.insert(words.end(),
               {s.shader != nullptr ? s.shader->serial : 0, reinterpret_cast<uintptr_t>(s.vertex_format),
                u(s.primitive_type), u(s.blend_equation), u(s.blend_src), u(s.blend_dest), u(s.alpha_blend_equation),
                u(s.alpha_blend_src), u(s.alpha_blend_dest), u(s.blend_enable)});
  if (uniform_values) words.push_back(u(s.stencil_ref));
  words.insert(words.end(),
               {u(s.stencil_enable), u(s.stencil_func), u(s.stencil_pass), u(s.stencil_fail), u(s.stencil_depth_fail),
                s.stencil_read_mask, s.stencil_write_mask, u(s.cull_mode), s.colour_write_mask, u(s.z_write_enable),
                u(s.z_test_enable), u(s.z_func)});
  if (uniform_values) {
    words.insert(words.end(), {u(s.alpha_test_enable), u(s.alpha_test_ref), u(s.alpha_test_func), u(s.fog_enable),
                               s.fog_colour, FloatWord(s.fog_start), FloatWord(s.fog_end)});
  }
}

}  // namespace

void AppendGPUStateWords(const GPUState& s, std::vector<uint64_t>& words) { AppendStateWords(s, true, words); }

uint64_t HashGPUState(GPUState& state) {
  if (!state.hash_stale) return state.hash;
  std::vector<uint64_t> words;
  AppendGPUStateWords(state, words);
  uint64_t h = 0;
  for (uint64_t w : words) h = HashCombine(h, HashBytes(&w, sizeof w));
  state.hash = h;
  state.hash_stale = false;
  return h;
}

// ---- Translations

uint32_t ToBlendOperation(int32_t equation) {
  return equation >= 0 && equation <= 4 ? static_cast<uint32_t>(equation) + 1 : 1;
}

uint32_t ToBlendFactor(int32_t factor) { return factor >= 0 && factor <= 12 ? static_cast<uint32_t>(factor) + 1 : 1; }

uint32_t ToCompareFunction(int32_t compare) {
  return compare >= 1 && compare <= 7 ? static_cast<uint32_t>(compare) : wgpu::kCompareAlways;
}

uint32_t ToStencilAction(int32_t action) {
  switch (action) {
    case 2: return wgpu::kStencilZero;
    case 3: return wgpu::kStencilReplace;
    case 4: return wgpu::kStencilIncrementWrap;
    case 5: return wgpu::kStencilDecrementWrap;
    case 6: return wgpu::kStencilInvert;
    case 7: return wgpu::kStencilIncrementClamp;
    case 8: return wgpu::kStencilDecrementClamp;
    default: return wgpu::kStencilKeep;
  }
}

uint32_t ToTopology(int32_t primitive_type) {
  switch (primitive_type) {
    case 1: return wgpu::kTopologyPointList;
    case 2: return wgpu::kTopologyLineList;
    case 3: return wgpu::kTopologyLineStrip;
    case 5: return wgpu::kTopologyTriangleStrip;
    default: return wgpu::kTopologyTriangleList;
  }
}

uint32_t ToCullMode(int32_t cull) {
  switch (cull) {
    case 1: return wgpu::kCullFront;
    case 2: return wgpu::kCullBack;
    default: return wgpu::kCullNone;
  }
}

// ---- Shader modules, layouts and pipelines

namespace {

// The module of `stage`, made once and kept under `key`.
wgpu::ShaderModule GetStageModule(const ShaderStage& stage, uint64_t key) {
  RenderDevice& d = GetRenderDevice();
  CommitState& c = Commit();
  if (wgpu::ShaderModule* cached = c.modules.Get(key)) return *cached;
  wgpu::ShaderModuleDescriptor descriptor;
  if (stage.label != nullptr) descriptor.label = {stage.label, wgpu::kStrlen};
  wgpu::ShaderSourceWGSL wgsl;
  wgpu::ShaderSourceSPIRV spirv;
  wgpu::DawnShaderModuleSPIRVOptionsDescriptor options;
  if (stage.format == kShaderFormatWGSL) {
    // The text goes with its length: a NUL the size counts at its end is left off, and none is looked for.
    const char* text = static_cast<const char*>(stage.code);
    size_t length = text != nullptr ? stage.codeSize : 0;
    if (length > 0 && text[length - 1] == '\0') --length;
    wgsl.code = {text, length};
    descriptor.nextInChain = &wgsl.chain;
  } else if (stage.format == kShaderFormatSPIRV) {
    spirv.code = static_cast<const uint32_t*>(stage.code);
    spirv.codeSize = stage.codeSize / 4;
    options.allowNonUniformDerivatives = 1;
    spirv.chain.next = &options.chain;
    descriptor.nextInChain = &spirv.chain;
  } else {
    log::GetDefaultLogger()->Log(log::Level::Error, "Shader stage {} has format {}, which cannot be compiled\n",
                                 stage.label ? stage.label : "", stage.format);
    return nullptr;
  }
  wgpu::ShaderModule module = nullptr;
  CreateOnShaderCompilerStack(*d.api, d.instance, d.device,
                              [&] { module = d.api->DeviceCreateShaderModule(d.device, &descriptor); });
  c.modules.Insert(key, module);
  return module;
}

// Program serials count up from 1, so their module keys (serial * 2 + stage) never reach this one.
constexpr uint64_t kPlainFragmentModuleKey = ~uint64_t{0};

// Whether the default program's draw under `state` may use the plain fragment stage: with the alpha test,
// fog and slot 0's mip bias off, the default stage computes the texel times the colour and nothing else.
bool UsesPlainFragment(const GPUState& state) {
  return state.shader != nullptr && state.shader == GetDefaultShader() && !state.alpha_test_enable &&
         !state.fog_enable && GetRenderWorld().samplers[0].mip_bias == 0.0f;
}

wgpu::ShaderModule GetPlainFragmentModule() {
  ShaderStage stage;
  stage.label = kPlainFragmentShaderLabel;
  stage.format = kShaderFormatWGSL;
  stage.code = kPlainFragmentShaderWGSL;
  stage.codeSize = static_cast<uint32_t>(std::strlen(kPlainFragmentShaderWGSL) + 1);
  return GetStageModule(stage, kPlainFragmentModuleKey);
}

// Makes the bind-group layout of `entries` and keeps it in the cache under `key`.
wgpu::BindGroupLayout MakeCachedLayout(const CacheKey& key, const std::vector<wgpu::BindGroupLayoutEntry>& entries) {
  RenderDevice& d = GetRenderDevice();
  CommitState& c = Commit();
  wgpu::BindGroupLayoutDescriptor descriptor;
  descriptor.entryCount = entries.size();
  descriptor.entries = entries.data();
  wgpu::BindGroupLayout layout = d.api->DeviceCreateBindGroupLayout(d.device, &descriptor);
  StoreCached(c.layouts, key, layout, [&c](wgpu::BindGroupLayout l) { c.api->BindGroupLayoutRelease(l); });
  return layout;
}

}  // namespace

wgpu::ShaderModule GetShaderModule(const ShaderProgram& program, int32_t stage_index) {
  return GetStageModule(stage_index == 0 ? program.vertex : program.fragment,
                        program.serial * 2 + static_cast<uint64_t>(stage_index));
}

void ForgetShaderProgram(const ShaderProgram& program) {
  RenderDevice& d = GetRenderDevice();
  if (d.api == nullptr) return;
  CommitState& c = Commit();
  for (uint64_t key : {program.serial * 2, program.serial * 2 + 1}) {
    c.modules.Remove(key, [&c](wgpu::ShaderModule& m) { c.api->ShaderModuleRelease(m); });
  }
}

wgpu::BindGroupLayout GetBindGroupLayout(const GPUState& state) {
  CommitState& c = Commit();
  const ShaderProgram& program = *state.shader;
  const RenderWorld& world = GetRenderWorld();
  CacheKey& key = c.scratch_key;
  key.Clear();
  uint64_t seed_stage = 2;
  ForEachBinding(program, [&](Binding kind, int32_t stage, int32_t index, uint32_t group, uint32_t binding, uint32_t size) {
    if (static_cast<uint64_t>(stage) != seed_stage) {
      seed_stage = static_cast<uint64_t>(stage);
      key.Add(stage == 0 ? kVertexSeed : kFragmentSeed);
    }
    key.Add(static_cast<uint64_t>(kind));
    key.Add(static_cast<uint64_t>(group) << 32 | binding);
    if (kind == Binding::Sampler) {
      CheckSlot(index);
      const uint8_t format = c.bound[static_cast<size_t>(index)].format;
      const bool filtering = world.samplers[static_cast<size_t>(index)].mag_filter != 0 && !Unfilterable(format);
      key.Add(filtering ? wgpu::kSamplerFiltering : wgpu::kSamplerNonFiltering);
    } else if (kind == Binding::Texture) {
      CheckSlot(index);
      key.Add(Unfilterable(c.bound[static_cast<size_t>(index)].format) ? wgpu::kSampleUnfilterableFloat
                                                                       : wgpu::kSampleFloat);
    } else {
      key.Add(size);
    }
  });
  key.Finish();
  if (wgpu::BindGroupLayout* cached = FindCached(c.layouts, key)) return *cached;

  // The key walked the entries in layout order, four words each (after each stage's seed word).
  std::vector<wgpu::BindGroupLayoutEntry> entries;
  ForEachBinding(program, [&](Binding kind, int32_t stage, int32_t index, uint32_t, uint32_t binding, uint32_t size) {
    wgpu::BindGroupLayoutEntry entry;
    entry.binding = binding;
    entry.visibility = stage == 0 ? wgpu::shader_stage::kVertex : wgpu::shader_stage::kFragment;
    const uint8_t format = kind == Binding::Block ? 6 : c.bound[static_cast<size_t>(index)].format;
    if (kind == Binding::Sampler) {
      const bool filtering = world.samplers[static_cast<size_t>(index)].mag_filter != 0 && !Unfilterable(format);
      entry.sampler.type = filtering ? wgpu::kSamplerFiltering : wgpu::kSamplerNonFiltering;
    } else if (kind == Binding::Texture) {
      entry.texture.sampleType = Unfilterable(format) ? wgpu::kSampleUnfilterableFloat : wgpu::kSampleFloat;
      entry.texture.viewDimension = wgpu::kViewDimension2D;
    } else {
      entry.buffer.type = wgpu::kBufferBindingUniform;
      entry.buffer.minBindingSize = size;
    }
    entries.push_back(entry);
  });
  return MakeCachedLayout(key, entries);
}

namespace {

wgpu::PipelineLayout GetPipelineLayout(wgpu::BindGroupLayout layout) {
  RenderDevice& d = GetRenderDevice();
  CommitState& c = Commit();
  const uintptr_t key = reinterpret_cast<uintptr_t>(layout);
  if (wgpu::PipelineLayout* cached = c.pipeline_layouts.Get(key)) return *cached;
  wgpu::PipelineLayoutDescriptor descriptor;
  descriptor.bindGroupLayoutCount = 1;
  descriptor.bindGroupLayouts = &layout;
  wgpu::PipelineLayout made = d.api->DeviceCreatePipelineLayout(d.device, &descriptor);
  c.pipeline_layouts.Insert(key, made);
  return made;
}

// The colour target ids in use and whether the depth target has a depth view.
struct TargetSet {
  std::array<int32_t, 4> ids{};
  size_t count = 0;
  bool depth = false;
  int32_t sample_count = 1;
};

TargetSet CurrentTargets() {
  RenderDevice& d = GetRenderDevice();
  TargetSet t;
  for (int32_t id : d.target_slots) {
    if (id != -1) t.ids[t.count++] = id;
  }
  if (const RenderTargetRecord* depth = FindRenderTarget(d.depth_target_slot)) t.depth = depth->depth_view != nullptr;
  if (t.count > 0) {
    if (const RenderTargetRecord* first = FindRenderTarget(t.ids[0])) t.sample_count = first->sample_count;
  }
  return t;
}

}  // namespace

namespace {

// Which pipeline of a state is made: the state's own; the same without depth writes; or the depth-only
// pipeline, which writes the depth the state's draws write (the same vertex stage and primitive, no fragment
// stage and no colour target) and tests nothing.
enum class PipelineDepth { kAsState, kWithoutWrites, kOnly };

wgpu::RenderPipeline BuildRenderPipeline(const GPUState& state, const TargetSet& targets,
                                         wgpu::PipelineLayout pipeline_layout, bool plain_fragment,
                                         PipelineDepth variant) {
  RenderDevice& d = GetRenderDevice();
  const ShaderProgram& program = *state.shader;
  wgpu::ShaderModule vertex_module = GetShaderModule(program, 0);
  wgpu::ShaderModule fragment_module = plain_fragment ? GetPlainFragmentModule() : GetShaderModule(program, 1);
  if (vertex_module == nullptr || fragment_module == nullptr) return nullptr;

  wgpu::RenderPipelineDescriptor descriptor;
  descriptor.layout = pipeline_layout;

  // Vertex buffers: 0 per vertex from the format, 1 per instance for inputs of usages 15 and 16.
  std::vector<wgpu::VertexAttribute> per_vertex, per_instance;
  const VertexFormat* format = state.vertex_format;
  for (const VertexInputInfo& input : program.vertex.reflection.inputs) {
    wgpu::VertexAttribute attribute;
    attribute.shaderLocation = input.location;
    if (input.usage == 15 || input.usage == 16) {
      attribute.format = input.usage == 15 ? wgpu::kVertexFloat32x4 : wgpu::kVertexFloat32;
      attribute.offset = input.usage == 15 ? uint64_t{input.usage_index} * 16 : 64;
      per_instance.push_back(attribute);
      continue;
    }
    attribute.format = wgpu::kVertexFloat32;
    if (format != nullptr) {
      for (const VertexElement& element : format->elements) {
        if (element.usage == input.usage && element.usageIndex == input.usage_index) {
          attribute.format = AttributeFormat(element.type);
          attribute.offset = element.offset;
          break;
        }
      }
    }
    per_vertex.push_back(attribute);
  }
  std::array<wgpu::VertexBufferLayout, 2> buffers{};
  buffers[0].stepMode = wgpu::kStepVertex;
  buffers[0].arrayStride = format != nullptr ? format->stride : 0;
  buffers[0].attributeCount = per_vertex.size();
  buffers[0].attributes = per_vertex.data();
  buffers[1].stepMode = wgpu::kStepInstance;
  // The instance streams hold 64-byte matrix records, or 68 bytes with the atlas row: a program declaring
  // fewer columns still steps over whole records.
  buffers[1].arrayStride = per_instance.empty() ? 0 : (program.hasUsage16Input ? 68 : 64);
  buffers[1].attributeCount = per_instance.size();
  buffers[1].attributes = per_instance.data();
  descriptor.vertex.module = vertex_module;
  descriptor.vertex.entryPoint = {"main", 4};
  descriptor.vertex.bufferCount = per_instance.empty() ? 1 : 2;
  descriptor.vertex.buffers = buffers.data();

  descriptor.primitive.topology = ToTopology(state.primitive_type);
  if (state.primitive_type == 3 || state.primitive_type == 5) descriptor.primitive.stripIndexFormat = wgpu::kIndexFormatUint16;
  descriptor.primitive.frontFace = wgpu::kFrontFaceCW;
  descriptor.primitive.cullMode = ToCullMode(state.cull_mode);

  std::array<wgpu::ColorTargetState, 4> colour{};
  wgpu::BlendState blend;
  blend.color = {ToBlendOperation(state.blend_equation), ToBlendFactor(state.blend_src), ToBlendFactor(state.blend_dest)};
  blend.alpha = {ToBlendOperation(state.alpha_blend_equation), ToBlendFactor(state.alpha_blend_src),
                 ToBlendFactor(state.alpha_blend_dest)};
  for (size_t i = 0; i < targets.count; ++i) {
    const RenderTargetRecord* record = FindRenderTarget(targets.ids[i]);
    colour[i].format = record != nullptr ? WebGpuFormatOfCode(record->format) : wgpu::kFormatBGRA8Unorm;
    colour[i].writeMask = state.colour_write_mask & 0xF;
    colour[i].blend = state.blend_enable ? &blend : nullptr;
  }
  wgpu::FragmentState fragment;
  fragment.module = fragment_module;
  fragment.entryPoint = {"main", 4};
  fragment.targetCount = targets.count;
  fragment.targets = colour.data();
  if (variant != PipelineDepth::kOnly) descriptor.fragment = &fragment;

  wgpu::DepthStencilState depth_stencil;
  if (targets.depth) {
    depth_stencil.format = wgpu::kFormatDepth24PlusStencil8;
    depth_stencil.depthWriteEnabled = state.z_write_enable ? wgpu::kOptionalTrue : wgpu::kOptionalFalse;
    depth_stencil.depthCompare = state.z_test_enable ? ToCompareFunction(state.z_func) : wgpu::kCompareAlways;
    if (state.stencil_enable) {
      wgpu::StencilFaceState face;
      face.compare = ToCompareFunction(state.stencil_func);
      face.failOp = ToStencilAction(state.stencil_fail);
      face.depthFailOp = ToStencilAction(state.stencil_depth_fail);
      face.passOp = ToStencilAction(state.stencil_pass);
      depth_stencil.stencilFront = depth_stencil.stencilBack = face;
      depth_stencil.stencilReadMask = state.stencil_read_mask;
      depth_stencil.stencilWriteMask = state.stencil_write_mask;
    }
    if (variant == PipelineDepth::kWithoutWrites) depth_stencil.depthWriteEnabled = wgpu::kOptionalFalse;
    if (variant == PipelineDepth::kOnly) {
      depth_stencil.depthWriteEnabled = wgpu::kOptionalTrue;
      depth_stencil.depthCompare = wgpu::kCompareAlways;
      depth_stencil.stencilFront = depth_stencil.stencilBack = wgpu::StencilFaceState{};
    }
    descriptor.depthStencil = &depth_stencil;
  }
  descriptor.multisample.count = static_cast<uint32_t>(std::max(1, targets.sample_count));
  wgpu::RenderPipeline pipeline = nullptr;
  CreateOnShaderCompilerStack(*d.api, d.instance, d.device,
                              [&] { pipeline = d.api->DeviceCreateRenderPipeline(d.device, &descriptor); });
  return pipeline;
}

// The bind-group layout of a program's vertex-stage uniform blocks alone: the depth-only pipeline's.
wgpu::BindGroupLayout GetVertexBlocksLayout(const ShaderProgram& program) {
  CommitState& c = Commit();
  CacheKey& key = c.scratch_key;
  key.Clear();
  key.Add(kVertexBlocksSeed);
  for (const UniformBlockInfo& block : program.vertex.reflection.blocks) {
    key.Add(static_cast<uint64_t>(block.group) << 32 | block.binding);
    key.Add(block.size);
  }
  key.Finish();
  if (wgpu::BindGroupLayout* cached = FindCached(c.layouts, key)) return *cached;
  std::vector<wgpu::BindGroupLayoutEntry> entries;
  for (const UniformBlockInfo& block : program.vertex.reflection.blocks) {
    wgpu::BindGroupLayoutEntry entry;
    entry.binding = block.binding;
    entry.visibility = wgpu::shader_stage::kVertex;
    entry.buffer.type = wgpu::kBufferBindingUniform;
    entry.buffer.minBindingSize = block.size;
    entries.push_back(entry);
  }
  return MakeCachedLayout(key, entries);
}

}  // namespace

wgpu::RenderPipeline GetRenderPipeline(GPUState& state, wgpu::BindGroupLayout layout) {
  CommitState& c = Commit();
  const TargetSet targets = CurrentTargets();
  CacheKey& key = c.scratch_key;
  key.Clear();
  AppendStateWords(state, false, key.words);
  for (size_t i = 0; i < targets.count; ++i) {
    const RenderTargetRecord* record = FindRenderTarget(targets.ids[i]);
    key.Add(record != nullptr ? static_cast<uint64_t>(record->format) : kTargetWithoutRecord);
  }
  key.Add(targets.count);
  key.Add(targets.depth);
  key.Add(static_cast<uint64_t>(targets.sample_count));
  key.Add(reinterpret_cast<uintptr_t>(layout));
  const bool plain_fragment = UsesPlainFragment(state);
  key.Add(plain_fragment);
  key.Finish();
  if (wgpu::RenderPipeline* cached = FindCached(c.pipelines, key)) return *cached;

  // A program the compiler refused has no pipeline: its batches are dropped, not the frame.
  if (!ShaderProgramCompiles(*state.shader)) return nullptr;
  const CacheKey made_key = key;
  wgpu::RenderPipeline pipeline =
      BuildRenderPipeline(state, targets, GetPipelineLayout(layout), plain_fragment, PipelineDepth::kAsState);
  if (pipeline == nullptr) return nullptr;
  if (c.pipeline_count >= kPipelineCacheLimit) {
    c.ClearPipelines();
    c.current_pipeline = nullptr;
  }
  StoreCached(c.pipelines, made_key, pipeline, [&c](wgpu::RenderPipeline p) { c.api->RenderPipelineRelease(p); });
  c.pipeline_count += 1;
  return pipeline;
}

DepthUse DepthUseOf(const GPUState& state, bool has_depth) {
  if (!has_depth) return DepthUse::kNone;
  // The stencil shares the depth's attachment and its clear: a draw using it needs that clear first.
  if (state.stencil_enable) return DepthUse::kOther;
  if (!state.z_write_enable && !state.z_test_enable) return DepthUse::kNone;
  // A later depth-only pass writes what every fragment of the draw would have written: only without a
  // depth test, and where no stencil test, alpha test or program of the game's decides which fragments
  // reach the depth.
  if (state.z_test_enable || state.stencil_enable || state.alpha_test_enable) return DepthUse::kOther;
  return state.shader == GetDefaultShader() ? DepthUse::kWritesOnly : DepthUse::kOther;
}

bool DepthWritesCanWait() {
  RenderDevice& d = GetRenderDevice();
  if (!d.defer_depth_writes || d.rendering_disabled || d.device == nullptr) return false;
  const RenderTargetRecord* depth = FindRenderTarget(d.depth_target_slot);
  return DepthUseOf(GetGPUState(), depth != nullptr && depth->depth_view != nullptr) == DepthUse::kWritesOnly;
}

const DepthTwins* GetDepthTwins(GPUState& state, wgpu::BindGroupLayout layout, wgpu::RenderPipeline pipeline) {
  CommitState& c = Commit();
  const auto key = reinterpret_cast<uintptr_t>(pipeline);
  if (const DepthTwins* found = c.depth_twins.Get(key)) return found;
  const TargetSet targets = CurrentTargets();
  DepthTwins twins;
  twins.without_writes = BuildRenderPipeline(state, targets, GetPipelineLayout(layout), UsesPlainFragment(state),
                                             PipelineDepth::kWithoutWrites);
  twins.depth_only = BuildRenderPipeline(state, targets, GetPipelineLayout(GetVertexBlocksLayout(*state.shader)),
                                         false, PipelineDepth::kOnly);
  if (twins.without_writes == nullptr || twins.depth_only == nullptr) {
    if (twins.without_writes != nullptr) c.api->RenderPipelineRelease(twins.without_writes);
    if (twins.depth_only != nullptr) c.api->RenderPipelineRelease(twins.depth_only);
    return nullptr;
  }
  c.depth_twins.Insert(key, twins);
  return c.depth_twins.Get(key);
}

// ---- Global shader values

GlobalShaderValues& GetGlobalShaderValues() { return GetRenderWorld().global_values; }

void SetGlobalShaderFloats(std::string_view name, const float* values, uint32_t count) {
  static_assert(sizeof(float) == sizeof(uint32_t));
  GetGlobalShaderValues().floats.SetValues(name, static_cast<int32_t>(count), reinterpret_cast<const uint32_t*>(values));
  RenderDirtyFlags() |= RenderDirty::kUniforms;
}

void SetGlobalShaderInts(std::string_view name, const int32_t* values, uint32_t count) {
  GetGlobalShaderValues().ints.SetValues(name, static_cast<int32_t>(count), reinterpret_cast<const uint32_t*>(values));
  RenderDirtyFlags() |= RenderDirty::kUniforms;
}

void SetGlobalShaderTexture(std::string_view name, int32_t texture_id) {
  GetGlobalShaderValues().textures.Store(name, texture_id);
  RenderDirtyFlags() |= RenderDirty::kUniforms;
}

// ---- The commit

namespace {

// Block k's offset is the base plus the 256-rounded sizes of the blocks before it, vertex blocks first.
void FillBlockOffsets(const ShaderProgram& program, uint64_t base, std::vector<uint32_t>& offsets) {
  offsets.clear();
  uint64_t running = 0;
  for (const ShaderReflection* r : {&program.vertex.reflection, &program.fragment.reflection}) {
    for (const UniformBlockInfo& block : r->blocks) {
      offsets.push_back(static_cast<uint32_t>(base + running));
      running += RoundUp256(block.size);
    }
  }
}

// Builds the bind-group key of the current program, slots and uniform position (buffer and offset), and makes
// the matching bind group current (from either generation, or new). The uniform blocks are bound at fixed
// offsets: a device may copy a group's descriptors on every bind with dynamic offsets, while a group found
// again is bound as it is. Frames that upload alike find their groups again.
void RebindGroup(ShaderProgram& program, wgpu::Buffer uniform_buffer, int32_t uniform_buffer_index) {
  RenderDevice& d = GetRenderDevice();
  CommitState& c = Commit();
  CacheKey& key = c.scratch_key;
  key.Clear();
  key.Add(program.serial);
  key.Add(c.dynamic_base);
  FillBlockOffsets(program, c.dynamic_base, c.block_offsets);
  uint64_t number = 0;
  ForEachBinding(program, [&](Binding kind, int32_t, int32_t index, uint32_t group, uint32_t binding, uint32_t size) {
    key.Add(number++);
    key.Add(static_cast<uint64_t>(group) << 32 | binding);
    if (kind == Binding::Sampler) {
      CheckSlot(index);
      const SamplerKey sk = MakeSamplerKey(GetSamplerSlot(static_cast<uint32_t>(index)), c.bound[static_cast<size_t>(index)].format);
      for (uint32_t i = 0; i < sk.count; ++i) key.Add(sk.words[i]);
    } else if (kind == Binding::Texture) {
      CheckSlot(index);
      key.Add(static_cast<uint64_t>(static_cast<uint32_t>(c.bound[static_cast<size_t>(index)].texture_id)));
    } else {
      key.Add(size);
      key.Add(static_cast<uint64_t>(uniform_buffer_index));
    }
  });
  key.Finish();
  auto& current = c.bind_groups[static_cast<size_t>(c.current_generation)];
  auto& other = c.bind_groups[static_cast<size_t>(1 - c.current_generation)];
  if (wgpu::BindGroup* hit = FindCached(current, key)) {
    c.current_bind_group = *hit;
    return;
  }
  auto release = [&c](wgpu::BindGroup g) { c.api->BindGroupRelease(g); };
  if (wgpu::BindGroup* hit = FindCached(other, key)) {
    wgpu::BindGroup group = *hit;
    c.api->BindGroupAddRef(group);
    StoreCached(current, key, group, release);
    c.current_bind_group = group;
    return;
  }
  const CacheKey made_key = key;
  std::vector<wgpu::BindGroupEntry> entries;
  ForEachBinding(program, [&](Binding kind, int32_t, int32_t index, uint32_t, uint32_t binding, uint32_t size) {
    wgpu::BindGroupEntry entry;
    entry.binding = binding;
    if (kind == Binding::Sampler) {
      entry.sampler = GetSampler(GetSamplerSlot(static_cast<uint32_t>(index)));
    } else if (kind == Binding::Texture) {
      entry.textureView = SamplingView(c.bound[static_cast<size_t>(index)].texture_id);
    } else {
      entry.buffer = uniform_buffer;
      entry.offset = c.block_offsets[static_cast<size_t>(index)];
      entry.size = size;
    }
    entries.push_back(entry);
  });
  wgpu::BindGroupDescriptor descriptor;
  descriptor.layout = c.current_layout;
  descriptor.entryCount = entries.size();
  descriptor.entries = entries.data();
  wgpu::BindGroup group = d.api->DeviceCreateBindGroup(d.device, &descriptor);
  StoreCached(current, made_key, group, release);
  c.current_bind_group = group;
}

// The record's fields a pipeline is built from: every field bit up to the depth function except the
// stencil reference, which is a pass command. Alpha test and fog reach the shaders as uniforms instead.
constexpr uint32_t kPipelineFieldBits = ((GPUStateBit::kZFunc << 1) - 1) & ~GPUStateBit::kStencilRef;
static_assert(kPipelineFieldBits == 0x7FFBFFu);
constexpr uint32_t kTargetChanged = RenderDirty::kColourTarget | RenderDirty::kDepthTarget;

// What one commit reads once and its steps share.
struct CommitContext {
  RenderDevice& device;
  CommitState& commit;
  RenderWorld& world;
  GPUState& state;
  BatchState& batch;
  ShaderProgram& shader;
  uint32_t& render_dirty;
  int32_t samplers;     // the current shader's sampler slots, vertex and fragment
  bool fresh;           // the uniform pool has no current buffer: start-up, or after a submit
  bool shader_changed;
  // Some slot's dirty word is set; some slot needs its sampler looked up (dirty beyond the mip bias).
  bool slot_dirty = false;
  bool needs_sampler = false;

  SamplerState& Slot(int32_t slot) { return world.samplers[static_cast<size_t>(slot)]; }
};

// Fast path: nothing changed since the last commit, so the pass keeps everything it has.
bool NothingToCommit(CommitContext& x) {
  if (x.state.dirty != 0 || x.render_dirty != 0 || x.batch.batch_texture != x.batch.bound_texture ||
      x.device.current_pass == nullptr || x.shader.uniformsDirty || !x.world.pending_uniforms.empty() || x.fresh) {
    return false;
  }
  for (int32_t slot = 0; slot < x.samplers; ++slot) {
    if (x.Slot(slot).dirty != 0) return false;
  }
  return true;
}

void ScanSlots(CommitContext& x) {
  for (int32_t slot = 0; slot < x.samplers; ++slot) {
    const uint32_t word = x.Slot(slot).dirty;
    x.slot_dirty |= word != 0;
    x.needs_sampler |= word != 0 && word != SamplerBit::kMipBias;
  }
}

// Resolves the global tables against the shader and copies their values in. A table that changed is
// resolved too (a no-op unless names were added), so a name set while a shader stays bound reaches it at
// the next commit rather than at the next shader change.
void ApplyGlobalShaderValues(CommitContext& x) {
  GlobalShaderValues& globals = x.world.global_values;
  const bool all = x.fresh || x.shader_changed;
  for (UniformValueSet* table : {&globals.floats, &globals.ints}) {
    if (!all && table->changed == 0) continue;
    table->Resolve(&x.shader);
    WriteUniformValues(x.shader, *table);  // marks the store for upload when it writes
    table->changed = 0;
  }
  TextureBindingSet& textures = globals.textures;
  if (!all && textures.changed == 0) return;
  textures.Resolve(&x.shader);
  for (size_t i = 0; i < textures.size(); ++i) {
    const int32_t slot_index = textures.slots[i];
    if (slot_index < 0) continue;
    CheckSlot(slot_index);
    const int32_t id = textures.textureIds[i];
    // The texture's own sampler settings replace the slot's; a placeholder standing in lends its own.
    if (const TextureSlot* found = Texture_Acquire(id); found != nullptr && found->texture != nullptr) {
      SetSamplerState(static_cast<uint32_t>(slot_index), found->texture->sampler);
    }
    SamplerState& slot = x.Slot(slot_index);
    if (slot.texture_id != id) {
      slot.texture_id = id;
      slot.dirty |= SamplerBit::kTexture;
    }
    if (slot.dirty != 0) x.slot_dirty = x.needs_sampler = true;
  }
  textures.changed = 0;
}

void BindSlotTextures(CommitContext& x) {
  for (int32_t slot = 0; slot < x.samplers; ++slot) {
    const SamplerState& s = x.Slot(slot);
    if (x.shader_changed || (s.dirty & (SamplerBit::kTexture | SamplerBit::kMipEnable | SamplerBit::kReplaced))) {
      SetBoundTexture(slot, s.texture_id);
      if (GenerateMipmaps(s.texture_id, s.mip_enable)) Render_ClearBindGroupCache();
    }
  }
}

// Binds the batch's texture to the shader's base-texture slot; the slot record keeps its own id. Answers
// whether the base texture changed.
bool BindBaseTexture(CommitContext& x) {
  const bool changed = x.batch.batch_texture != x.batch.bound_texture || x.shader_changed;
  const int32_t slot = x.shader.baseTextureSampler;
  if (changed && slot >= 0) {
    CheckSlot(slot);
    SetBoundTexture(slot, x.batch.batch_texture);
    if (GenerateMipmaps(x.batch.batch_texture, x.Slot(slot).mip_enable)) Render_ClearBindGroupCache();
  }
  return changed;
}

// Each of these answers whether the current object is now another one.
bool UpdateLayout(CommitContext& x, bool base_changed) {
  CommitState& c = x.commit;
  if (!x.slot_dirty && !x.shader_changed && c.current_layout != nullptr && !base_changed) return false;
  wgpu::BindGroupLayout layout = GetBindGroupLayout(x.state);
  if (layout == c.current_layout) return false;
  c.current_layout = layout;
  return true;
}

// The default program's fragment stage follows the alpha test, the fog and slot 0's mip bias
// (UsesPlainFragment): a change to any of them may call for the other pipeline.
bool PlainFragmentMayChange(const CommitContext& x) {
  if (&x.shader != GetDefaultShader()) return false;
  if ((x.state.dirty & (GPUStateBit::kAlphaTestEnable | GPUStateBit::kFog)) != 0) return true;
  return (x.world.samplers[0].dirty & (SamplerBit::kMipBias | SamplerBit::kReplaced)) != 0;
}

bool UpdatePipeline(CommitContext& x, bool layout_changed) {
  CommitState& c = x.commit;
  if ((x.state.dirty & kPipelineFieldBits) == 0 && (x.render_dirty & kTargetChanged) == 0 &&
      c.current_pipeline != nullptr && !layout_changed && !PlainFragmentMayChange(x)) {
    return false;
  }
  wgpu::RenderPipeline pipeline = GetRenderPipeline(x.state, c.current_layout);
  c.drop_batches = pipeline == nullptr;
  if (pipeline == c.current_pipeline) return false;
  c.current_pipeline = pipeline;
  return true;
}

// Copies the shader's whole uniform store into the pool, or finds the same bytes among the last stores sent
// since the submission (a clip level turning the alpha test on and off again sends two stores in turn, not
// one a pass); answers whether the store's position moved.
bool UploadUniforms(CommitContext& x) {
  if (!x.fresh && !x.shader.uniformsDirty) return false;
  CommitState& c = x.commit;
  if (x.fresh) {
    c.recent_uniforms.clear();
    c.recent_next = 0;
  }
  const uint8_t* bytes = x.shader.uniformStore.get();
  const size_t size = static_cast<size_t>(x.shader.uniformStoreSize);
  x.shader.uniformsDirty = false;
  // A program without uniform blocks has no store to send (and binds no block).
  if (size == 0 || bytes == nullptr) return false;
  for (const RecentUniformStore& recent : c.recent_uniforms) {
    if (recent.bytes.size() != size || std::memcmp(recent.bytes.data(), bytes, size) != 0) continue;
    const bool moved = recent.buffer_index != c.uniform_buffer_index || recent.offset != c.dynamic_base;
    c.uniform_buffer_index = recent.buffer_index;
    c.dynamic_base = recent.offset;
    return moved;
  }
  TransientBuffer* buffer = x.batch.uniform_pool.Acquire(size);
  c.uniform_buffer_index = x.batch.uniform_pool.current;
  c.dynamic_base = buffer->used;
  UploadThroughStaging(x.batch.uniform_staging, buffer, bytes, size);
  buffer->used += size;
  if (c.recent_uniforms.size() < kRecentUniformStores) c.recent_uniforms.emplace_back();
  RecentUniformStore& slot = c.recent_uniforms[c.recent_next % kRecentUniformStores];
  c.recent_next += 1;
  slot.buffer_index = c.uniform_buffer_index;
  slot.offset = c.dynamic_base;
  slot.bytes.assign(bytes, bytes + size);
  return true;
}

// The bind group for the program, slots and uniform position, when any of them changed. Answers whether the
// pass must set the group again.
bool UpdateBindGroup(CommitContext& x, bool rebuild, bool uniforms_moved) {
  CommitState& c = x.commit;
  if (!rebuild && !uniforms_moved && c.current_bind_group != nullptr) return false;
  const int32_t index = c.uniform_buffer_index;
  const auto& buffers = x.batch.uniform_pool.buffers;
  wgpu::Buffer buffer = index >= 0 && static_cast<size_t>(index) < buffers.size() ? buffers[static_cast<size_t>(index)].buffer : nullptr;
  const wgpu::BindGroup before = c.current_bind_group;
  RebindGroup(x.shader, buffer, index);
  return rebuild || c.current_bind_group != before;
}

// The depth-only pipeline's group for the program's uniform store at its current place: the vertex-stage
// blocks alone, at the offsets the program's own group binds them at.
wgpu::BindGroup GetDepthGroup(CommitContext& x) {
  RenderDevice& d = x.device;
  CommitState& c = x.commit;
  const int32_t index = c.uniform_buffer_index;
  const auto& buffers = x.batch.uniform_pool.buffers;
  if (index < 0 || static_cast<size_t>(index) >= buffers.size()) return nullptr;
  CacheKey& key = c.scratch_key;
  key.Clear();
  key.Add(kDepthGroupSeed);
  key.Add(x.shader.serial);
  key.Add(c.dynamic_base);
  key.Add(static_cast<uint64_t>(index));
  key.Finish();
  auto& current = c.bind_groups[static_cast<size_t>(c.current_generation)];
  auto& other = c.bind_groups[static_cast<size_t>(1 - c.current_generation)];
  if (wgpu::BindGroup* hit = FindCached(current, key)) return *hit;
  auto release = [&c](wgpu::BindGroup g) { c.api->BindGroupRelease(g); };
  if (wgpu::BindGroup* hit = FindCached(other, key)) {
    wgpu::BindGroup group = *hit;
    c.api->BindGroupAddRef(group);
    StoreCached(current, key, group, release);
    return group;
  }
  const CacheKey made_key = key;
  std::vector<uint32_t> offsets;
  FillBlockOffsets(x.shader, c.dynamic_base, offsets);
  std::vector<wgpu::BindGroupEntry> entries;
  const std::vector<UniformBlockInfo>& blocks = x.shader.vertex.reflection.blocks;
  for (size_t i = 0; i < blocks.size(); ++i) {
    wgpu::BindGroupEntry entry;
    entry.binding = blocks[i].binding;
    entry.buffer = buffers[static_cast<size_t>(index)].buffer;
    entry.offset = offsets[i];
    entry.size = blocks[i].size;
    entries.push_back(entry);
  }
  wgpu::BindGroupDescriptor descriptor;
  descriptor.layout = GetVertexBlocksLayout(x.shader);
  descriptor.entryCount = entries.size();
  descriptor.entries = entries.data();
  wgpu::BindGroup group = d.api->DeviceCreateBindGroup(d.device, &descriptor);
  StoreCached(current, made_key, group, release);
  return group;
}

// How the current pipeline's draws use depth, and on a device that leaves unread depth writes out, what a
// pass needs to leave theirs out.
void UpdateDepthWrites(CommitContext& x) {
  CommitState& c = x.commit;
  if (c.depth_of_pipeline == c.current_pipeline && c.depth_of_group == c.current_bind_group &&
      c.depth_of_alpha_test == x.state.alpha_test_enable && c.current_pipeline != nullptr) {
    return;
  }
  c.depth_of_pipeline = c.current_pipeline;
  c.depth_of_group = c.current_bind_group;
  c.depth_of_alpha_test = x.state.alpha_test_enable;
  c.current_depth = DepthWrites{};
  if (!x.device.defer_depth_writes || c.current_pipeline == nullptr) return;
  const RenderTargetRecord* depth = FindRenderTarget(x.device.depth_target_slot);
  c.current_depth.use = DepthUseOf(x.state, depth != nullptr && depth->depth_view != nullptr);
  if (c.current_depth.use != DepthUse::kWritesOnly) return;
  const DepthTwins* twins = GetDepthTwins(x.state, c.current_layout, c.current_pipeline);
  wgpu::BindGroup group = twins != nullptr ? GetDepthGroup(x) : nullptr;
  if (group == nullptr) {
    // Without its twins the draw writes its depth as it is.
    c.current_depth.use = DepthUse::kOther;
    return;
  }
  c.current_depth.colourless = (x.state.colour_write_mask & 0xF) == 0;
  c.current_depth.without_writes = twins->without_writes;
  c.current_depth.depth_only = twins->depth_only;
  c.current_depth.depth_group = group;
}

// Ends the pass when a target changed, begins one when none is open, and sets on it what changed; a pass
// just begun gets everything.
void IssuePassCommands(CommitContext& x, bool pipeline_changed, bool set_group) {
  RenderDevice& d = x.device;
  CommitState& c = x.commit;
  if (x.render_dirty & kTargetChanged) EndRenderPass();
  bool begun = false;
  if (d.current_pass == nullptr) {
    BeginRenderPass();
    begun = d.current_pass != nullptr;
  }
  if (d.current_pass == nullptr) return;
  // The pass gets these with the draws that run under them (DrawQueue).
  PassCommandState& pass = d.draw_queue.current();
  if (begun || (x.state.dirty & GPUStateBit::kStencilRef)) pass.stencil_ref = static_cast<uint32_t>(x.state.stencil_ref);
  if ((pipeline_changed || begun) && c.current_pipeline != nullptr) d.draw_queue.SetPipeline(c.current_pipeline);
  if ((set_group || begun) && c.current_bind_group != nullptr) d.draw_queue.SetGroup(c.current_bind_group);
  if (begun || (x.render_dirty & RenderDirty::kViewport)) {
    const ViewportRect v = x.world.viewport;
    pass.viewport = {v.x, v.y, v.width, v.height};
  }
  d.draw_queue.SetDepthWrites(c.current_depth);
}

// Slots past the shader's sampler count keep their dirty words for a later shader that uses them.
void ClearDirtyBits(CommitContext& x) {
  x.batch.bound_texture = x.batch.batch_texture;
  x.state.dirty = 0;
  for (int32_t slot = 0; slot < x.samplers; ++slot) x.Slot(slot).dirty = 0;
  x.render_dirty = 0;
}

}  // namespace

void CommitRenderState() {
  RenderDevice& d = GetRenderDevice();
  if (d.rendering_disabled || d.device == nullptr) return;
  ShaderProgram* shader = GetCurrentShader();
  CommitState& commit = Commit();
  if (shader == nullptr) return;
  if (!shader->builtinsCached) shader->CacheBuiltinUniforms();
  if (shader->samplerTotal > static_cast<int32_t>(kSamplerSlotCount)) RaiseErrorFormat("Invalid sampler index");
  RenderWorld& world = GetRenderWorld();
  CommitContext x{.device = d,
                  .commit = commit,
                  .world = world,
                  .state = world.current,
                  .batch = d.batch,
                  .shader = *shader,
                  .render_dirty = RenderDirtyFlags(),
                  .samplers = shader->samplerTotal,
                  .fresh = d.batch.uniform_pool.current < 0,
                  .shader_changed = (world.current.dirty & GPUStateBit::kShader) != 0};
  DropUnchangedMatrices();
  if (NothingToCommit(x)) return;
  ScanSlots(x);
  // The built-in uniforms, with the slots' mip biases.
  const bool matrices_written = x.fresh || x.shader_changed || (world.render_dirty & RenderDirty::kMatrices) != 0;
  WriteBuiltinUniforms(x.shader, x.fresh || x.shader_changed);
  if (matrices_written) {
    world.committed_matrices = world.matrices;
    world.matrices_committed = true;
  }
  ApplyGlobalShaderValues(x);
  BindSlotTextures(x);
  ApplyQueuedUniformUpdates(x.shader);
  const bool base_changed = BindBaseTexture(x);
  const bool layout_changed = UpdateLayout(x, base_changed);
  const bool pipeline_changed = UpdatePipeline(x, layout_changed);
  const bool uniforms_moved = UploadUniforms(x);
  const bool rebuild = layout_changed || x.shader_changed || base_changed || x.needs_sampler;
  const bool set_group = UpdateBindGroup(x, rebuild, uniforms_moved);
  UpdateDepthWrites(x);
  IssuePassCommands(x, pipeline_changed, set_group);
  ClearDirtyBits(x);
  x.batch.default_program = &x.shader == GetDefaultShader() && world.matrices_committed;
  x.batch.draw_matrix = world.committed_matrices.m[kMatrixWorldViewProjection];
}

}  // namespace zt
