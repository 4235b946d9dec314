// The subsystem's world and its hooks.
#include "draw/draw_world.h"

namespace zt {

DrawWorld& GetDrawWorld() { return GetWorld<DrawWorld>(); }

void MakeDrawWorld() { GetDrawWorld(); }

void SetTextDrawer(TextDrawer* drawer) { GetDrawWorld().text_drawer = drawer; }

}  // namespace zt
