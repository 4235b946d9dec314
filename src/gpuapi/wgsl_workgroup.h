// The workgroup size an entry point declares, read from its WGSL text.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zt {

// The x, y and z of the entry point's @workgroup_size (y and z 1 when left out), each an integer literal or
// the name of an override (or const) whose value is a pipeline constant (by name or @id) or its integer
// literal default. Nothing when the entry point has none or an argument is anything else.
std::optional<std::array<int32_t, 3>> FindWorkgroupSize(std::string_view code, std::string_view entry_point,
                                                         const std::vector<std::pair<std::string, double>>& constants);

}  // namespace zt
