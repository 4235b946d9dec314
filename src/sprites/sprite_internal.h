// Checks the sprite and background readers share.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace zt {

class WADFile;

// The payload ranges of the archive's TPAG chunks.
std::vector<std::pair<int64_t, int64_t>> TpagRanges(const WADFile& wad);
// The TPAG entry record at `entry`; refuses the archive (naming `what` at field_pos) unless the whole record
// lies inside one of the ranges.
const uint8_t* TpagEntryAt(const WADFile& wad, const std::vector<std::pair<int64_t, int64_t>>& ranges,
                           int32_t entry, int64_t field_pos, std::string_view what);

}  // namespace zt
