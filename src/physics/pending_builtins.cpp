// The physics builtins whose bodies are not built yet: the physics-particle rows.
// Each is registered at its place with its argument count, so that a game that names one loads, and a call
// raises "<name>(): <feature> are not available in this runtime yet" rather than doing nothing.
#include <cstdint>

#include "core/script_errors.h"
#include "physics/physics.h"
#include "script/binding.h"
#include "script/registry.h"

namespace zt {

namespace {

template <FixedString Name, FixedString Feature>
ztval NotAvailable(int32_t, const ztval*) {
  RaiseErrorFormat("%s(): %s are not available in this runtime yet", Name.text, Feature.text);
}

template <FixedString Name, int32_t Length>
constexpr Builtin ParticleRow() {
  return Bind<NotAvailable<Name, "physics particles">, Name>().WithLength(Length);
}

constexpr Builtin kPhysicsParticleRows[] = {
    ParticleRow<"physics_particle_create", 8>(),
    ParticleRow<"physics_particle_delete", 1>(),
    ParticleRow<"physics_particle_delete_region_circle", 3>(),
    ParticleRow<"physics_particle_delete_region_box", 4>(),
    ParticleRow<"physics_particle_delete_region_poly", 1>(),
    ParticleRow<"physics_particle_set_flags", 2>(),
    ParticleRow<"physics_particle_set_category_flags", 2>(),
    ParticleRow<"physics_particle_set_group_flags", 2>(),
    ParticleRow<"physics_particle_get_group_flags", 1>(),
    ParticleRow<"physics_particle_group_begin", 12>(),
    ParticleRow<"physics_particle_group_circle", 1>(),
    ParticleRow<"physics_particle_group_box", 2>(),
    ParticleRow<"physics_particle_group_polygon", 0>(),
    ParticleRow<"physics_particle_group_add_point", 2>(),
    ParticleRow<"physics_particle_group_end", 0>(),
    ParticleRow<"physics_particle_group_join", 2>(),
    ParticleRow<"physics_particle_group_delete", 1>(),
    ParticleRow<"physics_particle_draw", 4>(),
    ParticleRow<"physics_particle_draw_ext", 9>(),
    ParticleRow<"physics_particle_count", 0>(),
    ParticleRow<"physics_particle_get_data", 2>(),
    ParticleRow<"physics_particle_get_data_particle", 3>(),
    ParticleRow<"physics_particle_group_count", 1>(),
    ParticleRow<"physics_particle_group_get_data", 3>(),
    ParticleRow<"physics_particle_group_get_mass", 1>(),
    ParticleRow<"physics_particle_group_get_inertia", 1>(),
    ParticleRow<"physics_particle_group_get_centre_x", 1>(),
    ParticleRow<"physics_particle_group_get_centre_y", 1>(),
    ParticleRow<"physics_particle_group_get_vel_x", 1>(),
    ParticleRow<"physics_particle_group_get_vel_y", 1>(),
    ParticleRow<"physics_particle_group_get_ang_vel", 1>(),
    ParticleRow<"physics_particle_group_get_x", 1>(),
    ParticleRow<"physics_particle_group_get_y", 1>(),
    ParticleRow<"physics_particle_group_get_angle", 1>(),
    ParticleRow<"physics_particle_get_max_count", 0>(),
    ParticleRow<"physics_particle_get_radius", 0>(),
    ParticleRow<"physics_particle_get_density", 0>(),
    ParticleRow<"physics_particle_get_damping", 0>(),
    ParticleRow<"physics_particle_get_gravity_scale", 0>(),
    ParticleRow<"physics_particle_set_max_count", 1>(),
    ParticleRow<"physics_particle_set_radius", 1>(),
    ParticleRow<"physics_particle_set_density", 1>(),
    ParticleRow<"physics_particle_set_damping", 1>(),
    ParticleRow<"physics_particle_set_gravity_scale", 1>(),
};

}  // namespace

extern const BuiltinFamily kPhysicsParticleRowsFamily = {"physics particles (not built)", FunctionLanguage::Script,
                                                         nullptr, kPhysicsParticleRows};

}  // namespace zt
