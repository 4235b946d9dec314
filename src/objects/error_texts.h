// The objects subsystem's message texts that more than one site raises, each named once; the rooms use
// them too. A one-off text stays at its site; "{}" marks where the formatter puts an argument.
#pragma once

#include <string_view>

#include "archive/error_texts.h"  // kNotAnAssetRef, kNumericAssetId

namespace zt {

inline constexpr std::string_view kAssetNotFound = "asset not found";
inline constexpr std::string_view kNoInstanceOfObject = "Unable to find instance for object '{}'";

}  // namespace zt
