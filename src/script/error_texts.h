// The script subsystem's message texts that more than one site raises or returns, each named once; the
// library subsystems above use them too. A one-off text stays at its site; the core's shared texts are in
// core/error_texts.h. "{}" marks where log::Format puts an argument.
#pragma once

#include <string_view>

namespace zt {

// Function objects and their flags
inline constexpr std::string_view kConstructWithoutConstructor =
    "Trying to construct something that does not have a constructor";
inline constexpr std::string_view kNoLanguageSet = "No language set in function flags: {}";
inline constexpr std::string_view kInvalidZtlFunctionFlags =
    "Invalid flags passed to ZTL function setup: {} (isZTL: {}, isJS: {}, isArrow: {}, isAsync: {}, isGenerator: {})";

// The loop
inline constexpr std::string_view kUnreachableOp = "Error: interpreter hit unreachable op!";

// Operators
inline constexpr std::string_view kMalformedVariable = "Malformed variable";
inline constexpr std::string_view kIDivExecutionError = "DoIDiv :: Execution Error";
inline constexpr std::string_view kIDivByZero = "DoIDiv :: Divide by zero";
inline constexpr std::string_view kModByZero = "DoMod :: Modulo by zero";

// The ZTIR text assembler
inline constexpr std::string_view kUnterminatedString = "unterminated string";

}  // namespace zt
