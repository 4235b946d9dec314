// URI escaping over UTF-8 text: Encode writes every byte outside the unescaped set as "%XX"; Decode
// rebuilds bytes from escapes, keeping the escapes of reserved characters as they were.
#pragma once

#include "core/ztval.h"

namespace zt {

// The sets the four global URI functions pass.
inline constexpr const char kURIUnescapedSet[] =
    ";/?:@&=+$,#abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.!~*'()";
inline constexpr const char kURIComponentUnescapedSet[] =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.!~*'()";
inline constexpr const char kURIReservedSet[] = ";/?:@&=+$,#";
inline constexpr const char kURIComponentReservedSet[] = "";

// Both read the text up to its first zero byte and answer a new string. Encode never fails.
ztval JS_Encode(const char* text, const char* unescaped_set);
// URIError at the first faulty escape. Overlong forms and encoded surrogates pass as they came.
ztval JS_Decode(const char* text, const char* reserved_set);

}  // namespace zt
