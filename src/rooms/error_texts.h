// The rooms subsystem's message texts that more than one site raises, each named once. A one-off text
// stays at its site.
#pragma once

#include <string_view>

#include "objects/error_texts.h"  // kNotAnAssetRef and the other texts rooms share with objects

namespace zt {

inline constexpr std::string_view kNoRoom =
    "Room does not exist. Make sure the WAD containing the room has been loaded";

}  // namespace zt
