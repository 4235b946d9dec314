// The rooms subsystem's message texts that more than one site raises, each named once. A one-off text
// stays at its site.
#pragma once

#include <string_view>

namespace zt {

inline constexpr std::string_view kNotAnAssetRef = "value was not an asset ref";
inline constexpr std::string_view kNoRoom =
    "Room does not exist. Make sure the WAD containing the room has been loaded";

}  // namespace zt
