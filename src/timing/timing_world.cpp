// The timing's world: its own hook nodes.
#include "timing/timing_world.h"

#include "timing/timing.h"

namespace zt {

TimingWorld::TimingWorld()
    : create_time_sources_hook(GetHookLists().start, 0, CreateTimeSourceRoots),
      destroy_time_sources_hook(GetHookLists().shutdown, 0, DestroyTimeSourceRoots) {}

void MakeTimingWorld() { GetTimingWorld(); }

}  // namespace zt
