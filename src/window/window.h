// The game window and what the framework's start decided. The services stand in the public headers beside
// this one:
//
//   framework.h          the platform part of the launch settings
//   runtime_framework.h  the runtime framework: its start, the window, its part of each frame, the quit flag
//   window_queries.h     whether the window shows, the message box, the size of the window's display
#pragma once

namespace zt {

// Makes the window's world in the installed runtime; the program makes the worlds in layer order.
void MakeWindowWorld();

}  // namespace zt
