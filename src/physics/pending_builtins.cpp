// The physics builtins whose bodies are not built yet: the debug drawing and joint rows.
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
constexpr Builtin DebugRow() {
  return Bind<NotAvailable<Name, "physics debug drawings">, Name>().WithLength(Length);
}
template <FixedString Name, int32_t Length>
constexpr Builtin JointRow() {
  return Bind<NotAvailable<Name, "physics joints">, Name>().WithLength(Length);
}

constexpr Builtin kPhysicsDebugDrawRows[] = {
    DebugRow<"physics_draw_debug", 0>(),
    DebugRow<"physics_world_draw_debug", 1>(),
};

constexpr Builtin kPhysicsJointRows[] = {
    JointRow<"physics_joint_distance_create", 7>(),   JointRow<"physics_joint_rope_create", 8>(),
    JointRow<"physics_joint_revolute_create", 11>(),  JointRow<"physics_joint_prismatic_create", 13>(),
    JointRow<"physics_joint_pulley_create", 12>(),    JointRow<"physics_joint_wheel_create", 12>(),
    JointRow<"physics_joint_gear_create", 5>(),       JointRow<"physics_joint_weld_create", 8>(),
    JointRow<"physics_joint_friction_create", 7>(),   JointRow<"physics_joint_delete", 1>(),
    JointRow<"physics_joint_enable_motor", 2>(),      JointRow<"physics_joint_get_value", 2>(),
    JointRow<"physics_joint_set_value", 3>(),
};

}  // namespace

extern const BuiltinFamily kPhysicsDebugDrawRowsFamily = {"physics debug drawing (not built)",
                                                          FunctionLanguage::Script, nullptr, kPhysicsDebugDrawRows};
extern const BuiltinFamily kPhysicsJointRowsFamily = {"physics joints (not built)", FunctionLanguage::Script, nullptr,
                                                      kPhysicsJointRows};

}  // namespace zt
