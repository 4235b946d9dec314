// The native call stack of the calling thread as text, one line per frame, innermost first.
#pragma once

#include <string>
#include <vector>

namespace zt {

// Each line ends with a line feed: "file (line): function" where debug information gives the source
// position, else "address (module): file: function". Function names are demangled. At most
// `max_frames` frames; the walker's own frame is left out.
std::vector<std::string> WalkNativeStack(int max_frames = 1000);

}  // namespace zt
