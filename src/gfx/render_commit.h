// What the commit keeps between batches: the texture and sampler bound to each of the sixteen slots, and
// the cache of samplers by their description. Cache keys are hashed with FNV-1a and compared in full.
#pragma once

#include <array>
#include <cstdint>

#include "core/hash_map.h"
#include "gfx/render_state.h"
#include "gfx/webgpu_api.h"

namespace zt {

uint64_t HashBytes(const void* data, size_t size, uint64_t seed = 0xCBF29CE484222325ull);
uint64_t HashCombine(uint64_t h, uint64_t v);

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

// One slot: its sampler (one reference held), texture id and texture format code.
struct BoundTexture {
  wgpu::Sampler sampler = nullptr;
  int32_t texture_id = -1;
  uint8_t format = 6;
};

struct CommitState {
  CommitState() = default;
  CommitState(const CommitState&) = delete;
  CommitState& operator=(const CommitState&) = delete;
  ~CommitState() { Release(); }
  // Releases every held sampler, once.
  void Release();

  const wgpu::Api* api = nullptr;
  std::array<BoundTexture, kSamplerSlotCount> bound{};
  CHashMap<uint64_t, CachedSampler> samplers{128};
};

// The words of a slot's sampler: slot and address modes; then, unless the slot's texture cannot be
// filtered or mipmaps are off, the filters; then, with a filtering magnification, anisotropy, mip filter
// and the mip range.
SamplerKey MakeSamplerKey(const SamplerState& slot, uint8_t format);
// Binds the slot's sampler from the cache, making it on a miss.
wgpu::Sampler GetSampler(const SamplerState& slot);

}  // namespace zt
