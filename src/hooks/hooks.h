// The points where subsystems plug their steps into start-up, the frame and shutdown, and the platform
// events' handler lists. The services stand in the public headers beside this one:
//
//   hook_lists.h       the plain and ordered hook lists of start-up, the frame and shutdown
//   platform_events.h  the typed platform events, their handler lists and the window events' dispatch
#pragma once

namespace zt {

// Makes the hooks' world in the installed runtime; the program makes the worlds in layer order.
void MakeHooksWorld();

}  // namespace zt
