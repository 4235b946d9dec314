// Puts the particle system in rooms' particles slot.
#pragma once

namespace zt {

void InstallParticleRoomSystem();

}  // namespace zt
