// Particles: particle types, running particle systems with their emitters and particles, their update,
// emission and spawning, and the script builtins over them.
#pragma once

#include <span>
#include <string_view>

namespace zt {

struct BuiltinFamily;

// ---- Shape images

// The names of the embedded images the fourteen built-in shapes are drawn with, in shape order
// ("pt_shape_pixel" ... "pt_shape_snow"): the first embedded image whose name contains a shape's name is drawn,
// centred at (32, 32), for that shape's particles.
std::span<const std::string_view> ParticleShapeImageNames();

// ---- Start-up and registration

// Makes the subsystem's state (the type and system tables, the pending re-home list) in the installed
// runtime; the program makes every world at start-up.
void MakeParticlesWorld();

// Registration step "RegisterParticleBuiltins", in this order: the effect_ builtins; the part_system_ and
// part_particles_ builtins, whose set-up puts the particle system in rooms' effects slot, looks up the shape
// images after the first archives load and hooks the freeing of every type and system into shutdown; the
// part_type_ builtins; the part_emitter_ builtins.
extern const BuiltinFamily kLegacyEffectBuiltinsFamily;
extern const BuiltinFamily kParticleSystemBuiltinsFamily;
extern const BuiltinFamily kParticleTypeBuiltinsFamily;
extern const BuiltinFamily kParticleEmitterBuiltinsFamily;
// Then particle_add, particle_delete, particle_exists and particle_get_info, and the layer_particle_ builtins.
extern const BuiltinFamily kParticleAssetBuiltinsFamily;
extern const BuiltinFamily kLayerParticleBuiltinsFamily;

// Registration step "RegisterParticleSystemResourceClass", after the resource prototype: wad_write_particles,
// whose set-up registers the "PSYS" chunk's reader.
extern const BuiltinFamily kParticleSystemWriterFamily;

// ---- Shutdown

// Frees every particle, releases every emitter, resets and unregisters every type and destroys every
// system, leaving the tables as a new runtime has them. The shutdown hook runs it once after the main loop.
void ShutdownParticles();

}  // namespace zt
