// Our own layer over the operating system: what the runtime asks of the platform. The services stand in
// the public headers beside this one; the rest of platform/ (the SDL2 window, the dialog backends) is
// private to it.
//
//   clock.h            a monotonic microsecond clock and plain sleeps
//   thread.h           named threads with a priority
//   os_files.h         whole-file reads and writes, folder listings, the program's path, the machine
//                      identity and the data folder
//   library_loader.h   native libraries opened at run time and the file-name patterns searched for them
//   platform_window.h  the game window, the displays and the message box
//   input_backend.h    the event queue as input reads it, the pointer, cursors, controllers, Num Lock
//   dialogs.h          native dialogs (message, question, input, login, file choosers) and their backends
//   browser.h          URLs opened in the desktop's web browser
#pragma once

#include <string>
#include <vector>

namespace zt {

// ---- The calling thread's native call stack as text, one line per frame, innermost first.
// Each line ends with a line feed: "file (line): function" where debug information gives the source
// position, else "address (module): file: function". Function names are demangled. At most
// `max_frames` frames; the walker's own frame is left out.
std::vector<std::string> WalkNativeStack(int max_frames = 1000);

}  // namespace zt
