// Physics: one rigid-body world per room over Box2D, the bodies of instances, fixture definitions and their
// binding, contacts turned into collision events, and the physics builtins.
#pragma once

namespace zt {

struct BuiltinFamily;

// Makes the subsystem's state (the fixture definitions, the instances' physics objects) in the installed
// runtime; the program makes every world at start-up.
void MakePhysicsWorld();

// Registration step "RegisterPhysicsBuiltins": the physics_fixture_ builtins, whose set-up puts the physics
// system in rooms' physics slot and gives instances of physics objects their bodies when they are made.
extern const BuiltinFamily kPhysicsFixtureBuiltinsFamily;

}  // namespace zt
