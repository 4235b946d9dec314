// The core's message texts that more than one site raises or writes, each named once; subsystems above the
// core use them too. A one-off text stays at its site. Every text is a literal, so data() is
// null-terminated for C interfaces; "{}" marks where log::Format puts an argument.
#pragma once

#include <string_view>

namespace zt {

// Wrong kinds of value
inline constexpr std::string_view kTypeError = "type error";
inline constexpr std::string_view kExpectedObject = "expected object";
inline constexpr std::string_view kExpectedString = "expected string";
inline constexpr std::string_view kInvalidCallTarget = "Invalid call target";
// A value that designates no object where one is needed: the value's display text.
inline constexpr std::string_view kNoObjectToAccess = "unable to access property of \"{}\"";
inline constexpr std::string_view kNotCallable = "ES2020 - 7.3.10 - Function not a callable value";
inline constexpr std::string_view kStringArgumentUnset = "STRING argument is unset";

// Sizes
inline constexpr std::string_view kNegativeArraySize = "Can't create array of negative size";
inline constexpr std::string_view kTooManyArguments = "too many arguments";  // past kMaxArgumentListLength

// The text of a thrown value
inline constexpr std::string_view kErrorTextFormat = "{}: {}\n";  // name, message
inline constexpr std::string_view kUnwritableObjectText = "[object]";
inline constexpr std::string_view kInvalidKindText = "[INVALID KIND]";

// Reports
inline constexpr std::string_view kBeginStackTrace = "+++ Begin stack trace:\n";
inline constexpr std::string_view kEndStackTrace = "+++ End stack trace\n";
inline constexpr std::string_view kUncaughtBadAlloc = "uncaught std::bad_alloc";

}  // namespace zt
