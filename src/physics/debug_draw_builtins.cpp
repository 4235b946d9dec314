// The debug-drawing builtins: from a draw event, the library draws the whole current world, or the calling
// instance's body is drawn with its joints in the current draw colour.
#include <cstdint>

#include "physics/physics.h"
#include "physics/physics_arguments.h"
#include "physics/physics_object.h"
#include "physics/physics_state.h"
#include "physics/physics_world.h"
#include "script/binding.h"
#include "script/registry.h"

namespace zt {

namespace {

void physics_draw_debug(Self self) {
  const RoomPhysicsWorld& world = CurrentWorldOrRaise();
  const CPhysicsObject* object = GetPhysicsObject(CallingInstance(self));
  if (object == nullptr || object->body() == nullptr) return;
  object->DebugDraw(1.0f / world.scale());
}

void physics_world_draw_debug(int32_t flags) { CurrentWorldOrRaise().DrawDebug(flags); }

constexpr Builtin kPhysicsDebugDrawBuiltins[] = {
    Bind<physics_draw_debug, "physics_draw_debug">(),
    Bind<physics_world_draw_debug, "physics_world_draw_debug", "flags">(),
};

}  // namespace

extern const BuiltinFamily kPhysicsDebugDrawRowsFamily = {"physics debug drawing", FunctionLanguage::Script, nullptr,
                                                          kPhysicsDebugDrawBuiltins};

}  // namespace zt
