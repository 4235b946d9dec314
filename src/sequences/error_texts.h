// The sequence subsystem's message texts that more than one site raises or logs, each named once.
#pragma once

#include "core/error_texts.h"  // kTypeError: an object of the wrong class

namespace zt {

// A moment whose name is not a global function: the key keeps its name and runs nothing (level 3).
inline constexpr const char* kMomentNotAFunction = "Sequence moment '{}' names no global function\n";

// List-valued properties read by index.
inline constexpr const char* kListEntryOutOfRange = "Trying to access entry %d in an array with %d elements";
// Track and node lists read by index.
inline constexpr const char* kIndexOutOfRange = "trying to access index %d from an array with %d elements";
// An element of a tracks array that cannot join the list.
inline constexpr const char* kTracksEntryNotATrack = "Entry %d in array passed to tracks property is not a track";

}  // namespace zt
