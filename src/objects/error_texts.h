// The objects subsystem's message texts that more than one site raises, each named once; the rooms use
// them too. A one-off text stays at its site; "{}" marks where the formatter puts an argument.
#pragma once

#include <string_view>

namespace zt {

inline constexpr std::string_view kAssetNotFound = "asset not found";
inline constexpr std::string_view kNotAnAssetRef = "value was not an asset ref";
inline constexpr std::string_view kNumericAssetId =
    "using a numeric id as a resource ref will no longer be possible in future updates\n";
inline constexpr std::string_view kNoInstanceOfObject = "Unable to find instance for object '{}'";

}  // namespace zt
