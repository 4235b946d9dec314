// Puts the particle system in rooms' effects slot.
#pragma once

namespace zt {

void InstallParticleRoomSystem();

}  // namespace zt
