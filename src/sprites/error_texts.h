// The sprite subsystem's message texts used at more than one site.
#pragma once

#include <string_view>

namespace zt {

inline constexpr std::string_view kSpriteNotAnAssetRef = "value was not an asset ref";
inline constexpr std::string_view kNumericSpriteId =
    "using a numeric id as a resource ref will no longer be possible in future updates\n";

}  // namespace zt
