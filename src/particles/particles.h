// Particles: particle types, running particle systems with their emitters and particles, their update,
// emission and spawning, and the script builtins over them.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/ztval.h"

namespace zt {

struct BuiltinFamily;
struct Matrix44;

// ---- Shape images

// Shapes a type draws when it has no sprite (also the index of the shape's image).
inline constexpr int32_t kParticleShapeCount = 14;

// The names of the embedded images the fourteen built-in shapes are drawn with, in shape order
// ("pt_shape_pixel" ... "pt_shape_snow"): the first embedded image whose name contains a shape's name is drawn,
// centred at (32, 32), for that shape's particles.
std::span<const std::string_view> ParticleShapeImageNames();

// ---- Start-up and registration

// Makes the subsystem's state (the type and system tables, the pending re-home list) in the installed
// runtime; the program makes every world at start-up.
void MakeParticlesWorld();

// The set-up, at registration step "RegisterParticleBuiltins" before the part_system_ builtins: the particle
// system in rooms' particles slot, the particle element kind ("ZT.Resources.particles"), the lookup of the
// shape images after the first archives load and the freeing of every type and system at shutdown.
void SetUpParticles();

// Registration step "RegisterParticleBuiltins", in this order: the effect_ builtins; the set-up; the
// part_system_ and part_particles_ builtins; the part_type_ builtins; the part_emitter_ builtins.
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

// ---- Running systems by id, as a sequence's particle track drives the systems it makes (an id that names
// no running system does nothing)

// A new system at depth 0 of the current room made from the asset (an empty one when the index names no
// asset), its burst emitters without a pending delay fired at once: its id, or -1.
int32_t MakeParticleSystemFromAsset(int32_t asset);
bool ParticleSystemExists(int32_t id);
void DestroyParticleSystem(int32_t id);
// Switches the room's update and drawing of the system.
void SetParticleSystemAutomatic(int32_t id, bool update, bool draw);
// The system's transform (row vectors), worked into its particles at its next step.
void SetParticleSystemTransform(int32_t id, const Matrix44& transform);
// Every emitter draws a new start delay from its range; those alive, enabled, in burst mode and due at once
// burst again when their particle type exists.
void RefireParticleSystemBursts(int32_t id);
// One step of the system, whatever its automatic update.
void StepParticleSystem(int32_t id);
// The system drawn under the current world matrix in a colour (24-bit BGR) and alpha.
void DrawParticleSystemInColour(int32_t id, uint32_t colour, float alpha);
// The asset index a value designates through its resource reference, -1 for none; never raises.
int32_t ParticleAssetIndexOfValue(ztval value);

// ---- Shutdown

// Frees every particle, releases every emitter, resets and unregisters every type and destroys every
// system, leaving the tables as a new runtime has them. The shutdown hook runs it once after the main loop.
void ShutdownParticles();

}  // namespace zt
