// The adapter report of --dump-adapter-info: every adapter the machine offers, then the one chosen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "gfx/webgpu_api.h"

namespace zt {

// "0x" and at least four upper-case hexadecimal digits.
std::string FormatHex4(uint32_t value);
// Decimal digits in groups of three separated by ",".
std::string FormatThousands(uint64_t value);
// Lines of at most 75 characters behind `indent`, broken at the last space or line break in the window (the
// break itself dropped); a run without one is cut at the window's edge. No final line break.
std::string WrapText(std::string_view text, std::string_view indent);
// The eight "Label: value" lines of an adapter.
std::string FormatAdapterInfo(const wgpu::AdapterInfo& info);
// One line per limit, in the report's order.
std::string FormatAdapterLimits(const wgpu::Limits& limits, std::string_view indent);
const char* BackendTypeName(uint32_t backend);

// Info, features and limits of one adapter, through the logger at level 1.
void PrintAdapterReport(const wgpu::Api& api, wgpu::Adapter adapter);
// The report of every adapter of a separate native listing, in listing order.
void PrintEveryAdapterReport(const wgpu::Api& api);

}  // namespace zt
