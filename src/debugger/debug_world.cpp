// The debug subsystem's world.
#include "debugger/debug_world.h"

#include "debugger/debugger.h"

namespace zt {

DebugWorld::DebugWorld()
    : close_handler(GetPlatformEvents().window_close, 0, [this](WindowCloseEvent&) { window_closed = true; }) {}

DebugWorld::~DebugWorld() = default;

void MakeDebugWorld() { GetDebugWorld(); }

}  // namespace zt
