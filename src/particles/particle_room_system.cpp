// The particle system in rooms' effects slot: the systems whose depth changed are re-homed at the update of
// the room's active lists.
#include "particles/particle_room_system.h"

#include <memory>

#include "particles/particle_system.h"
#include "rooms/room_system.h"

namespace zt {

namespace {

class ParticleRoomSystem : public RoomSystem {
 public:
  void RehomePendingParticleSystems() override { zt::RehomePendingParticleSystems(); }
};

}  // namespace

void InstallParticleRoomSystem() {
  InstallRoomSystem(RoomSystemId::Effects, std::make_unique<ParticleRoomSystem>());
}

}  // namespace zt
