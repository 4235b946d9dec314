// The particle subsystem's state in the runtime: the type and system tables, the systems waiting to be
// re-homed at a new depth, the shutdown hook's node,
// the drawing's shape images and the legacy effects' systems and types. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/runtime.h"
#include "particles/legacy_effects.h"
#include "particles/particle_draw.h"
#include "particles/particle_system.h"
#include "particles/particle_types.h"
#include "hooks/hook_lists.h"

namespace zt {

struct ParticlesWorld : World {
  static constexpr WorldSlot kSlot = WorldSlot::Particles;
  // By the time a runtime destroys its worlds its heap has gone: what the tables still hold is freed here.
  ~ParticlesWorld() override;

  ParticleTypeTable types;
  uint64_t last_type_serial = 0;  // the serial of the type made last
  ParticleSystemTable systems;
  // The emitter templates of particle-system assets, each holding one reference; null where emptied.
  std::vector<SEmitter*> templates;
  // System ids, each once, whose depth changed since the last active-list update.
  std::vector<int32_t> rehome;
  std::unique_ptr<HookNode> shutdown_node;
  ParticleDrawState draw;
  LegacyEffectsState effects;
};

ParticlesWorld& GetParticlesWorld();

}  // namespace zt
