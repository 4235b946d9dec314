// The archive subsystem's message texts that more than one site raises or logs, each named once; the
// subsystems above it use them too. A one-off text stays at its site; "{}" marks where log::Format puts an
// argument.
#pragma once

#include <string_view>

namespace zt {

// Reading archives
inline constexpr std::string_view kChunkParseFailed = "Handler failed to parse chunk with ID: {}\n";
inline constexpr std::string_view kInvalidResourceHandle = "invalid resource handle object";

// Asset arguments of builtins
inline constexpr std::string_view kNotAnAssetRef = "value was not an asset ref";
inline constexpr std::string_view kNumericAssetId =
    "using a numeric id as a resource ref will no longer be possible in future updates\n";

// Writing archives
inline constexpr std::string_view kArchiveFinished = "the archive is finished";
inline constexpr std::string_view kWritingFailed = "writing '{}' failed: {}";  // path, cause

}  // namespace zt
