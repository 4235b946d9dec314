// The particle system's set-up: its part in rooms (the systems whose depth changed re-homed at the update of
// the room's active lists, through the particles slot; the particle element kind), the shape images looked
// up once the first archives are in, and the freeing of every type and system after the main loop.
#include <memory>

#include "particles/particle_draw.h"
#include "particles/particle_element.h"
#include "particles/particle_system.h"
#include "particles/particles.h"
#include "particles/particles_world.h"
#include "rooms/room_system.h"
#include "hooks/hook_lists.h"

namespace zt {

namespace {

class ParticleRoomSystem : public RoomSystem {
 public:
  void OnActiveListsUpdated(CRoomZT*) override { RehomePendingParticleSystems(); }
};

}  // namespace

void SetUpParticles() {
  InstallRoomSystem(RoomSystemId::Particles, std::make_unique<ParticleRoomSystem>());
  RegisterParticleElementKind();
  HookLists& hooks = GetHookLists();
  if (!hooks.after_load.Contains(FindParticleShapeImages)) hooks.after_load.Append(FindParticleShapeImages);
  GetParticlesWorld().shutdown_node = std::make_unique<HookNode>(hooks.shutdown, 0, [] { ShutdownParticles(); });
}

}  // namespace zt
