// The particle system in rooms' effects slot: the systems re-homed at the active-list update, and what
// sequences' particle tracks and keys ask of particle systems.
#include <memory>

#include "core/script_object.h"
#include "core/name_table.h"
#include "particles/particle_assets.h"
#include "particles/particle_handles.h"
#include "particles/particle_system.h"
#include "particles/particle_types.h"
#include "rooms/layer.h"
#include "particles/particle_element.h"
#include "particles/particle_room_system.h"
#include "rooms/room_system.h"
#include "script/registry.h"

namespace zt {

namespace {

class ParticleRoomSystem : public RoomSystem {
 public:
  void* FindParticleSystem(int32_t id) override { return GetParticleSystemInstance(id); }
  void RehomePendingParticleSystems() override { zt::RehomePendingParticleSystems(); }
  void DrawTransformedParticleSystem(void* system, uint32_t colour, float alpha) override {
    static_cast<RParticleSystem*>(system)->Draw(colour, alpha);
  }

  // What a sequence's particle track does to the system it made: it switches the room's update and drawing
  // off, gives the system its running matrix, steps it, refires its bursts when the sequence wraps and
  // destroys it when its key ends.
  void StepParticleSystem(void* system) override { static_cast<RParticleSystem*>(system)->Update(); }
  void DestroyParticleSystem(void* system) override { static_cast<RParticleSystem*>(system)->Destroy(); }
  void SetParticleSystemAutomatic(void* system, bool update, bool draw) override {
    auto* s = static_cast<RParticleSystem*>(system);
    s->SetAutomaticUpdate(update);
    s->SetAutomaticDraw(draw);
  }
  void SetParticleSystemTransform(void* system, const Matrix44& transform) override {
    static_cast<RParticleSystem*>(system)->SetMatrix(transform);
  }
  int32_t ParticleEmitterCount(void* system) override {
    return static_cast<int32_t>(static_cast<RParticleSystem*>(system)->emitters.size());
  }
  ParticleEmitterView ParticleEmitter(void* system, int32_t index) override {
    const SEmitter* e = static_cast<RParticleSystem*>(system)->GetEmitter(index);
    if (e == nullptr) return {};
    return ParticleEmitterView{.flags = e->flags,
                               .mode = e->mode,
                               .delay = static_cast<float>(e->delay_remaining),
                               .particle_type = e->parttype,
                               .burst_count = e->number};
  }
  float ResetParticleEmitterDelay(void* system, int32_t index) override {
    SEmitter* e = static_cast<RParticleSystem*>(system)->GetEmitter(index);
    if (e == nullptr) return 0;
    e->RestartDelay();
    return static_cast<float>(e->delay_remaining);
  }
  void BurstParticles(void* system, int32_t index, int32_t type, int32_t count) override {
    auto* s = static_cast<RParticleSystem*>(system);
    if (SEmitter* e = s->GetEmitter(index)) s->BurstEmitter(e, type, count);
  }
  bool ParticleTypeExists(int32_t type) override { return GetParticleTypeTable().Get(type) != nullptr; }

  // Assets: sequence tracks make their systems here.
  ztval ParticleAssetValue(int32_t asset) override { return ParticleSystemAssetToValue(asset); }
  int32_t ParticleAssetIndexOfValue(const ztval& value) override {
    const CParticleSystem* asset = ResolveParticleSystemAssetRef(value);
    return asset != nullptr ? asset->index() : -1;
  }
  // A system at depth 0 of the current room: from the asset, or empty when the index names none.
  int32_t InstantiateParticleAssetAtDepth(int32_t asset) override {
    RParticleSystem* system = ParticleSystemAssetExists(asset) ? InstantiateParticleSystemAsset(asset, -1, true, nullptr)
                                                               : CreateParticleSystem(-1, true);
    return system != nullptr ? system->id : -1;
  }
};

}  // namespace

void InstallParticleRoomSystem() {
  InstallRoomSystem(RoomSystemId::Effects, std::make_unique<ParticleRoomSystem>());
}

}  // namespace zt
