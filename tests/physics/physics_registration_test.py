#!/usr/bin/env python3
"""The physics registration step, walked through the real program's registry: every physics constant is a global
of its value (two names share 256, two share 8; water is 0). The one hundred builtins, in order with their
argument counts, are checked against the registration list by tests/app/registry_walk_test.py.

usage: physics_registration_test.py REGISTRATION_CHECK"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from program_checks import check, failures  # noqa: E402

CONSTANTS = {
    "phy_joint_anchor_1_x": 0, "phy_joint_anchor_1_y": 1, "phy_joint_anchor_2_x": 2, "phy_joint_anchor_2_y": 3,
    "phy_joint_reaction_force_x": 4, "phy_joint_reaction_force_y": 5, "phy_joint_reaction_torque": 6,
    "phy_joint_motor_speed": 7, "phy_joint_angle": 8, "phy_joint_motor_torque": 9, "phy_joint_max_motor_torque": 10,
    "phy_joint_translation": 11, "phy_joint_speed": 12, "phy_joint_motor_force": 13, "phy_joint_max_motor_force": 14,
    "phy_joint_length_1": 15, "phy_joint_length_2": 16, "phy_joint_damping_ratio": 17, "phy_joint_frequency": 18,
    "phy_joint_lower_angle_limit": 19, "phy_joint_upper_angle_limit": 20, "phy_joint_angle_limits": 21,
    "phy_joint_max_length": 22, "phy_joint_max_torque": 23, "phy_joint_max_force": 24,
    "phy_debug_render_shapes": 1, "phy_debug_render_joints": 2, "phy_debug_render_coms": 4,
    "phy_debug_render_aabb": 8, "phy_debug_render_obb": 16, "phy_debug_render_core_shapes": 32,
    "phy_debug_render_collision_pairs": 64,
    "phy_particle_flag_water": 0, "phy_particle_flag_zombie": 2, "phy_particle_flag_wall": 4,
    "phy_particle_flag_spring": 8, "phy_particle_flag_elastic": 16, "phy_particle_flag_viscous": 32,
    "phy_particle_flag_powder": 64, "phy_particle_flag_tensile": 128, "phy_particle_flag_colourmixing": 256,
    "phy_particle_flag_colormixing": 256,
    "phy_particle_group_flag_solid": 1, "phy_particle_group_flag_rigid": 2,
    "phy_particle_data_flag_typeflags": 1, "phy_particle_data_flag_position": 2,
    "phy_particle_data_flag_velocity": 4, "phy_particle_data_flag_colour": 8, "phy_particle_data_flag_color": 8,
    "phy_particle_data_flag_category": 16,
}

run = subprocess.run([sys.argv[1], "registry", "--nowad", "--noloop", "--norendering"], capture_output=True,
                     text=True, timeout=120,
                     env={"SDL_VIDEODRIVER": "dummy", "SDL_AUDIODRIVER": "dummy", "PATH": "/usr/bin:/bin"})
check("exit", run.returncode == 0, f"exit {run.returncode}\n{run.stderr[-2000:]}")
constants = {}
for line in run.stdout.splitlines():
    words = line.split(" ")
    if words[0] == "constant" and words[1].startswith("phy_"):
        constants[words[1]] = int(words[2])

check("the constants", constants == CONSTANTS,
      str({k: (constants.get(k), v) for k, v in CONSTANTS.items() if constants.get(k) != v}))

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("the physics constants are registered with their values")
