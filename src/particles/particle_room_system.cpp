// The particle system in rooms' effects slot: particle elements find, step, draw and re-home their systems
// through it.
#include <memory>

#include "core/script_object.h"
#include "particles/particle_system.h"
#include "particles/particle_room_system.h"
#include "rooms/room_system.h"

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
};

}  // namespace

void InstallParticleRoomSystem() {
  InstallRoomSystem(RoomSystemId::Effects, std::make_unique<ParticleRoomSystem>());
}

}  // namespace zt
