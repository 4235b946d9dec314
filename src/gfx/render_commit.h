// What the commit keeps between batches: the texture and sampler bound to each of the sixteen slots, the
// caches of samplers, bind-group layouts, bind groups (two generations), pipelines and shader modules, and
// the current layout, pipeline, bind group and dynamic offsets. Cache keys are hashed with FNV-1a and every
// entry keeps its key words, so a hash hit with other words is a miss.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/hash_map.h"
#include "gfx/draw_queue.h"
#include "gfx/render_state.h"
#include "gfx/webgpu_api.h"

namespace zt {

class ShaderProgram;
struct ShaderStage;

// The settings a sampler is made from, as 32-bit words in a fixed order.
struct SamplerKey {
  std::array<uint32_t, 10> words{};
  uint32_t count = 0;
  uint64_t Hash() const { return HashBytes(words.data(), count * sizeof(uint32_t)); }
  bool operator==(const SamplerKey& other) const { return count == other.count && words == other.words; }
};

struct CachedSampler {
  SamplerKey key;
  wgpu::Sampler sampler = nullptr;
};

// A cache key of any length: the words the object was made from and their hash.
struct CacheKey {
  std::vector<uint64_t> words;
  uint64_t hash = 0;
  void Clear() { words.clear(); }
  void Add(uint64_t word) { words.push_back(word); }
  uint64_t Finish(uint64_t seed = 0xCBF29CE484222325ull) {
    hash = HashBytes(words.data(), words.size() * sizeof(uint64_t), seed);
    return hash;
  }
};

// One cached object with the words of its key; Handle is released through `release`.
template <class Handle>
struct CachedObject {
  std::vector<uint64_t> key;
  Handle handle = nullptr;
};

// One slot: its sampler (one reference held), texture id and texture format code.
struct BoundTexture {
  wgpu::Sampler sampler = nullptr;
  int32_t texture_id = -1;
  uint8_t format = 6;
};

// A pipeline's twins for draws that only write depth: the same pipeline without depth writes, and the
// depth-only pipeline (the same vertex stage, no fragment stage) that writes the same depth later.
struct DepthTwins {
  wgpu::RenderPipeline without_writes = nullptr;
  wgpu::RenderPipeline depth_only = nullptr;
};

struct RecentUniformStore {
  int32_t buffer_index = -1;
  uint64_t offset = 0;
  std::vector<uint8_t> bytes;
};
inline constexpr size_t kRecentUniformStores = 8;

struct CommitState {
  CommitState() = default;
  CommitState(const CommitState&) = delete;
  CommitState& operator=(const CommitState&) = delete;
  ~CommitState() { Release(); }
  // Releases every held object, once.
  void Release();
  // Releases every bind group of both generations.
  void ClearBindGroups();
  // Releases every cached pipeline.
  void ClearPipelines();

  const wgpu::Api* api = nullptr;
  std::array<BoundTexture, kSamplerSlotCount> bound{};
  CHashMap<uint64_t, CachedSampler> samplers{128};
  CHashMap<uint64_t, CachedObject<wgpu::BindGroupLayout>> layouts{128};
  // Layouts are made into one-group pipeline layouts once, next to them.
  CHashMap<uintptr_t, wgpu::PipelineLayout> pipeline_layouts{128};
  std::array<CHashMap<uint64_t, CachedObject<wgpu::BindGroup>>, 2> bind_groups{};
  int32_t current_generation = 0;
  CHashMap<uint64_t, CachedObject<wgpu::RenderPipeline>> pipelines{128};
  int32_t pipeline_count = 0;
  // By the handle of a cached pipeline whose draws only write depth; emptied with the pipelines.
  CHashMap<uintptr_t, DepthTwins> depth_twins{128};
  // By program serial × 2 + stage (0 vertex, 1 fragment).
  CHashMap<uint64_t, wgpu::ShaderModule> modules{128};
  int64_t aged_calls = 0;

  wgpu::BindGroupLayout current_layout = nullptr;
  wgpu::RenderPipeline current_pipeline = nullptr;
  wgpu::BindGroup current_bind_group = nullptr;
  // How the current pipeline and group use depth, with what a pass that leaves their depth writes out
  // needs (the caches hold the handles), worked out for the pipeline, group and alpha test named beside it.
  DepthWrites current_depth;
  wgpu::RenderPipeline depth_of_pipeline = nullptr;
  wgpu::BindGroup depth_of_group = nullptr;
  bool depth_of_alpha_test = false;
  // The current uniform store's place: the "UBO" pool's buffer and the offset in it, and the offsets of
  // its blocks there.
  int32_t uniform_buffer_index = -1;
  uint64_t dynamic_base = 0;
  std::vector<uint32_t> block_offsets;
  // The last stores sent since the submission, with where they went, so that a store sent again is found.
  std::vector<RecentUniformStore> recent_uniforms;
  uint64_t recent_next = 0;
  int32_t last_base_texture = -1;
  // A program whose stage format has no module: its batches are dropped until the program changes.
  bool drop_batches = false;

  // The commit's own 1 × 1 white texture, made when a slot's texture and the built-in white are both
  // missing from the texture store.
  wgpu::Texture white_texture = nullptr;
  wgpu::TextureView white_view = nullptr;

  // Scratch for keys and descriptors, kept to spare allocations on every commit.
  CacheKey scratch_key;
};

// The words of a slot's sampler: slot and address modes; then, unless the slot's texture cannot be
// filtered or mipmaps are off, the filters; then, with a filtering magnification, anisotropy, mip filter
// and the mip range.
SamplerKey MakeSamplerKey(const SamplerState& slot, uint8_t format);
// Binds the slot's sampler from the cache, making it on a miss.
wgpu::Sampler GetSampler(const SamplerState& slot);
// Stores the id in the slot and takes its format code from the texture store (6 when it has none).
void SetBoundTexture(int32_t slot, int32_t texture_id);

// Every field of the record from shader to fog end, as key words; the shader counts by its serial.
void AppendGPUStateWords(const GPUState& state, std::vector<uint64_t>& words);

wgpu::BindGroupLayout GetBindGroupLayout(const GPUState& state);
wgpu::RenderPipeline GetRenderPipeline(GPUState& state, wgpu::BindGroupLayout layout);
// How draws under the state use the depth of their pass (`has_depth`: the depth target has a view).
DepthUse DepthUseOf(const GPUState& state, bool has_depth);
// The twins of a cached pipeline of the state, made on first use; null when either cannot be made.
const DepthTwins* GetDepthTwins(GPUState& state, wgpu::BindGroupLayout layout, wgpu::RenderPipeline pipeline);
// The module of one stage of a program (0 vertex, 1 fragment); null, with a level-2 line, for a stage
// format that is neither WGSL nor SPIR-V.
wgpu::ShaderModule GetShaderModule(const ShaderProgram& program, int32_t stage_index);
// Drops what the caches hold for a program that is being freed.
void ForgetShaderProgram(const ShaderProgram& program);

void Render_ClearBindGroupCache();

// State-code translations into the device's enumerations.
uint32_t ToBlendOperation(int32_t equation);
uint32_t ToBlendFactor(int32_t factor);
uint32_t ToCompareFunction(int32_t compare);
uint32_t ToStencilAction(int32_t action);
uint32_t ToTopology(int32_t primitive_type);
uint32_t ToCullMode(int32_t cull);

}  // namespace zt
