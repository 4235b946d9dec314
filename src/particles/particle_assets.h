// Particle-system assets: designed systems kept as resources ("ZTParticleSystem"), read from the archive's
// "PSYS" chunk or made by particle_add, the emitter templates they are made of, running systems made from
// them, and the "PSYS" chunk writer behind wad_write_particles.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "archive/resource.h"
#include "core/ztval.h"

namespace zt {

class CLayerParticleElement;
class RParticleSystem;
class SEmitter;
class WAD;
class WADFile;

// An asset: its origin, draw order and global-space switch, and its emitter templates in emitter order.
// Its asset index is its resource index.
class CParticleSystem : public ZTResourceImpl<CParticleSystem> {
 public:
  static constexpr const char* kTypeName = "ZTParticleSystem";
  static constexpr int32_t kAssetType = kAssetParticleSystem;

  int32_t xorigin = 0, yorigin = 0;
  int32_t draw_order = 0;  // 0: old-to-new; any other value: new-to-old
  bool global_space = false;
  std::vector<int32_t> templates;  // indices in the template table; instantiation walks them last to first
  // What a particle_add asset releases when it is deleted; archive assets own nothing.
  std::vector<int32_t> owned_templates;
  std::vector<int32_t> owned_types;
};

// The asset at that index of the table, or null (out of range, or an empty entry).
CParticleSystem* GetParticleSystemAsset(int32_t index);

// ---- Emitter templates. The table holds one reference to each; slots emptied by particle_delete are
// reused by particle_add, while the archive reader always appends.
SEmitter* GetEmitterTemplate(int32_t index);
// Releases every template and empties the table (shutdown).
void ReleaseEmitterTemplates();

// The record loader of the "PSYS" chunk: names the asset and makes one particle type and one template per
// emitter record. A record or an emitter list that does not lie inside the chunk ends the load.
bool ReadParticleSystemRecord(WADFile& wad, int32_t record_offset, ZTResource* resource);
// Registers the "PSYS" chunk (once, at the registration step of wad_write_particles).
void RegisterParticleSystemChunk();

// A running system made from the asset: on the element when one is given, else a new system with its own
// element on the layer (-1: depth 0 of the current room). Burst emitters without a pending delay burst at
// once. Null when the asset does not exist or the system cannot be placed.
RParticleSystem* InstantiateParticleSystemAsset(int32_t asset, int32_t layer_id, bool persistent,
                                                CLayerParticleElement* element);
// Bursts every template of the asset once into the system at (x, y), adding emitters up to the template
// count; only logs (level 5) when the asset does not exist.
void BurstAsset(RParticleSystem* system, float x, float y, int32_t asset);

// The asset's script reference (made on first use), or the int32 -1 when the index names no asset.
ztval ParticleSystemAssetToValue(int32_t index);
bool ParticleSystemAssetExists(int32_t index);
// Empties the slot and releases what the asset owns: its templates' slots and the types it made. Nothing
// when the slot holds no asset.
void DeleteParticleSystemAsset(int32_t index);

// ---- The "PSYS" chunk writer. An emitter record is 59 words: the name, then the int32 and float32 words
// in the order of kEmitterRecordKeys.
inline constexpr int32_t kEmitterRecordWords = 59;
inline constexpr int32_t kEmitterRecordSize = kEmitterRecordWords * 4;
inline constexpr int32_t kParticleSystemHeaderSize = 24;
struct EmitterRecordKey {
  const char* key;
  bool is_float;
};
// Words 1 to 58 of an emitter record (word 0 is the name).
extern const EmitterRecordKey kEmitterRecordKeys[kEmitterRecordWords - 1];

struct EmitterDescription {
  std::string name;
  // Word i + 1 of the record; the float words hold their float value, the others their int32 value.
  std::vector<double> words = std::vector<double>(kEmitterRecordWords - 1, 0.0);
};
struct ParticleSystemDescription {
  std::string name;
  int32_t originX = 0, originY = 0, drawOrder = 0, globalSpaceParticles = 0;
  std::vector<EmitterDescription> emitters;
};
void WriteParticleSystemChunk(WAD& writer, std::span<const ParticleSystemDescription> systems);

}  // namespace zt
