// The particle world, and the freeing of every type and system at shutdown.
#include "particles/particles_world.h"

#include "particles/particle_assets.h"
#include "particles/particles.h"

namespace zt {

ParticlesWorld::~ParticlesWorld() {
  for (RParticleSystem* system : systems.TakeAll()) {
    if (system == nullptr) continue;
    for (SEmitter* emitter : system->emitters) emitter->Free();
    system->emitters.clear();
    system->Free();
  }
  for (SEmitter* emitter : templates) {
    if (emitter != nullptr) emitter->Free();
  }
  templates.clear();
  for (SParticleType* type : types.TakeAll()) {
    if (type != nullptr) type->Free();
  }
}

ParticlesWorld& GetParticlesWorld() { return GetWorld<ParticlesWorld>(); }

void MakeParticlesWorld() { GetParticlesWorld(); }

ParticleTypeTable& GetParticleTypeTable() { return GetParticlesWorld().types; }
ParticleSystemTable& GetParticleSystemTable() { return GetParticlesWorld().systems; }

void ShutdownParticles() {
  ParticlesWorld& world = GetParticlesWorld();
  for (RParticleSystem* system : world.systems.Snapshot()) {
    if (system != nullptr) system->ClearParticles();
  }
  for (SParticleType* type : world.types.Snapshot()) {
    if (type != nullptr) DestroyParticleType(type);
  }
  DestroyAllParticleSystems();
  ReleaseEmitterTemplates();
  world.rehome.clear();
  // The effects' systems and preset types went with the rest: the next effect makes them again.
  world.effects = LegacyEffectsState{};
  // Every slot is empty now: the tables start again from id 0, as a new runtime's do.
  world.types.TakeAll();
  world.systems.TakeAll();
}

}  // namespace zt
