// Whole-text number parsers. Success needs at least one character consumed and parsing to stop exactly
// at the NUL; leading white space is accepted as the C library accepts it, trailing white space is not.
// "0x"/"0X" and "0b"/"0B" prefixes read base-16 and base-2 integers.
#pragma once

#include <cstdint>
#include <optional>

namespace zt {

std::optional<double> TryParseReal(const char* text);
std::optional<float> TryParseFloat(const char* text);
std::optional<int32_t> TryParseInt32(const char* text);
std::optional<int64_t> TryParseInt64(const char* text);
// A number gives value > 0.5; otherwise "true" or "false" in any letter case.
std::optional<bool> TryParseBool(const char* text);

}  // namespace zt
