// Physics: one rigid-body world per room over Box2D, the bodies of instances, fixture definitions and their
// binding, contacts turned into collision events, and the physics builtins.
#pragma once

namespace zt {

struct BuiltinFamily;

// Makes the subsystem's state (the fixture definitions, the instances' physics objects) in the installed
// runtime; the program makes every world at start-up.
void MakePhysicsWorld();

// The set-up, at registration step "RegisterPhysicsBuiltins" after the enums: the physics system in rooms'
// physics slot (the worlds of rooms whose records ask for one), and the bodies of instances of physics
// objects, made with them, made again for copies and destroyed with them.
void SetUpPhysics();

// Registration step "RegisterPhysicsBuiltins", in this order: the five physics enums; the set-up; the
// physics_fixture_ builtins; the world builtins; the debug-drawing rows; the body builtins; fixture deletion;
// the joint and physics-particle rows; the ray cast; then the phy_ instance variables.
extern const BuiltinFamily kPhysicsEnumGroupsFamily;
extern const BuiltinFamily kPhysicsFixtureBuiltinsFamily;
extern const BuiltinFamily kPhysicsWorldBuiltinsFamily;
extern const BuiltinFamily kPhysicsDebugDrawRowsFamily;
extern const BuiltinFamily kPhysicsBodyBuiltinsFamily;
extern const BuiltinFamily kPhysicsFixtureDeleteFamily;
extern const BuiltinFamily kPhysicsJointRowsFamily;
extern const BuiltinFamily kPhysicsParticleRowsFamily;
extern const BuiltinFamily kPhysicsQueryBuiltinsFamily;
extern const BuiltinFamily kPhysicsVariablesFamily;

}  // namespace zt
