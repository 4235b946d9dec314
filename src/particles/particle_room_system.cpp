// The particle system in rooms' effects slot: particle elements find, step, draw and re-home their systems
// through it.
#include <memory>

#include "core/script_object.h"
#include "core/name_table.h"
#include "particles/particle_assets.h"
#include "particles/particle_handles.h"
#include "particles/particle_system.h"
#include "rooms/layer.h"
#include "rooms/sequence_element.h"
#include "particles/particle_room_system.h"
#include "rooms/room_system.h"
#include "script/registry.h"

namespace zt {

namespace {

class ParticleRoomSystem : public RoomSystem {
 public:
  void* FindParticleSystem(int32_t id) override { return GetParticleSystemInstance(id); }
  void UpdateParticleSystem(void* system) override { static_cast<RParticleSystem*>(system)->UpdateIfAutomatic(); }
  ztval ParticleSystemValue(int32_t id) override {
    RParticleSystem* system = GetParticleSystemInstance(id);
    return system != nullptr ? MakeObjectValue(system->GetScriptObject()) : kUndefinedValue;
  }
  void RehomePendingParticleSystems() override { zt::RehomePendingParticleSystems(); }
  // The element's placement is already in the system's transform (worked out at each update).
  void DrawParticleSystem(void* system, float, float, float, float, float, uint32_t blend, float alpha) override {
    static_cast<RParticleSystem*>(system)->DrawForElement(blend, alpha);
  }
  void DrawTransformedParticleSystem(void* system, uint32_t colour, float alpha) override {
    static_cast<RParticleSystem*>(system)->Draw(colour, alpha);
  }

  // Assets: room elements and sequence tracks make their systems here.
  bool ParticleAssetExists(int32_t asset) override { return ParticleSystemAssetExists(asset); }
  // The element's system, with a global variable named after the element that destroying the system deletes.
  int32_t InstantiateParticleAsset(int32_t asset, CLayer* layer, CLayerParticleElement* element) override {
    RParticleSystem* system =
        InstantiateParticleSystemAsset(asset, layer != nullptr ? layer->id : -1, false, element);
    if (system == nullptr) return -1;
    if (element != nullptr && element->name != nullptr && element->name[0] != '\0') {
      const KeyId key = InternName(element->name);
      GetGlobalObject()->SetOwnValue(key, MakeObjectValue(system->GetScriptObject()));
      system->global_key = static_cast<int32_t>(key);
    }
    return system->id;
  }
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
