// The physics constants: joint value ids, debug-drawing flags, particle flags, particle-group flags and
// particle data selectors, each a global and a member of its enum object, registered first in the physics
// step.
#include "physics/physics.h"
#include "script/binding.h"
#include "script/script.h"

namespace zt {

namespace {

// The physics joint value ids, debug-drawing flags, particle flags (water is 0: no bit), particle-group flags
// and particle data selectors. "ZTPhysicsParticleFLag" is spelled so.
constexpr EnumMember kZTPhysicsJoint[] = {{"phy_joint_anchor_1_x", 0}, {"phy_joint_anchor_1_y", 1},
    {"phy_joint_anchor_2_x", 2}, {"phy_joint_anchor_2_y", 3}, {"phy_joint_reaction_force_x", 4},
    {"phy_joint_reaction_force_y", 5}, {"phy_joint_reaction_torque", 6}, {"phy_joint_motor_speed", 7},
    {"phy_joint_angle", 8}, {"phy_joint_motor_torque", 9}, {"phy_joint_max_motor_torque", 10},
    {"phy_joint_translation", 11}, {"phy_joint_speed", 12}, {"phy_joint_motor_force", 13},
    {"phy_joint_max_motor_force", 14}, {"phy_joint_length_1", 15}, {"phy_joint_length_2", 16},
    {"phy_joint_damping_ratio", 17}, {"phy_joint_frequency", 18}, {"phy_joint_lower_angle_limit", 19},
    {"phy_joint_upper_angle_limit", 20}, {"phy_joint_angle_limits", 21}, {"phy_joint_max_length", 22},
    {"phy_joint_max_torque", 23}, {"phy_joint_max_force", 24}};
constexpr EnumMember kZTPhysicsDebug[] = {{"phy_debug_render_shapes", 1}, {"phy_debug_render_joints", 2},
    {"phy_debug_render_coms", 4}, {"phy_debug_render_aabb", 8}, {"phy_debug_render_obb", 16},
    {"phy_debug_render_core_shapes", 32}, {"phy_debug_render_collision_pairs", 64}};
constexpr EnumMember kZTPhysicsParticleFlag[] = {{"phy_particle_flag_water", 0}, {"phy_particle_flag_zombie", 2},
    {"phy_particle_flag_wall", 4}, {"phy_particle_flag_spring", 8}, {"phy_particle_flag_elastic", 16},
    {"phy_particle_flag_viscous", 32}, {"phy_particle_flag_powder", 64}, {"phy_particle_flag_tensile", 128},
    {"phy_particle_flag_colourmixing", 256}, {"phy_particle_flag_colormixing", 256}};
constexpr EnumMember kZTPhysicsParticleGroup[] = {{"phy_particle_group_flag_solid", 1},
    {"phy_particle_group_flag_rigid", 2}};
constexpr EnumMember kZTPhysicsParticleDataFlag[] = {{"phy_particle_data_flag_typeflags", 1},
    {"phy_particle_data_flag_position", 2}, {"phy_particle_data_flag_velocity", 4},
    {"phy_particle_data_flag_colour", 8}, {"phy_particle_data_flag_color", 8}, {"phy_particle_data_flag_category", 16}};
constexpr EnumGroup kPhysicsGroups[] = {
    {"ZTPhysicsJoint", kZTPhysicsJoint, true},
    {"ZTPhysicsDebug", kZTPhysicsDebug, true},
    {"ZTPhysicsParticleFLag", kZTPhysicsParticleFlag, true},
    {"ZTPhysicsParticleGroup", kZTPhysicsParticleGroup, true},
    {"ZTPhysicsParticleDataFlag", kZTPhysicsParticleDataFlag, true},
};

void RegisterPhysicsEnumGroups() {
  for (const EnumGroup& group : kPhysicsGroups) DefineEnumGroup(group);
}

}  // namespace

extern const BuiltinFamily kPhysicsEnumGroupsFamily = {"RegisterPhysicsEnumGroups", FunctionLanguage::Script,
                                                       RegisterPhysicsEnumGroups, {}};

}  // namespace zt
