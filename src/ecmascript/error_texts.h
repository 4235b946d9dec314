// The JavaScript library's message texts that more than one site throws, each named once. A one-off text
// stays at its site; texts shared with the VM are in core/error_texts.h and script/error_texts.h.
#pragma once

#include <string_view>

namespace zt {

// Calls
inline constexpr std::string_view kRuntimeEvaluationUnsupported = "Runtime code evaluation is not supported";

// Iteration
inline constexpr std::string_view kNotIterable = "value is not iterable";
inline constexpr std::string_view kIteratorResultNotObject = "iterator next value is not an object";

// Array buffers
inline constexpr std::string_view kBufferRangeError = "ArrayBuffer byte range out of bounds";

}  // namespace zt
