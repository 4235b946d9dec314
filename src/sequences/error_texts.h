// The sequence subsystem's message texts that more than one site raises or logs, each named once.
#pragma once

#include "core/error_texts.h"  // kTypeError: an object of the wrong class

namespace zt {

// List-valued properties read by index.
inline constexpr const char* kListEntryOutOfRange = "Trying to access entry %d in an array with %d elements";

}  // namespace zt
