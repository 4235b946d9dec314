// The string family's character model, shared by its two files: text ends at the first zero byte,
// characters are decoded leniently by the lead-byte rule, and no walk passes the terminator or goes before
// the first byte. The table (string_builtins.cpp) lists the family's bodies in registration order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "core/arrays.h"
#include "core/boxes.h"
#include "core/function.h"
#include "core/ztval.h"
#include "script/binding.h"

namespace zt {

// The bytes of a string before its first zero byte. Fast path: the string keeps that length once read.
inline std::string_view TextOf(const QXString* s) { return s->TextBeforeNul(); }
inline std::string_view TextOf(const std::string& s) { return std::string_view(s.c_str()); }

// One decoded character: its code point and the bytes it spans. A sequence cut short by the end of the
// text spans the bytes present and decodes them, the missing ones counting as zero bits.
struct DecodedChar {
  uint32_t code;
  int32_t size;
};

inline int32_t LeadSequenceLength(uint8_t b0) {
  if (b0 < 0x80) return 1;
  if ((b0 & 0xF8) == 0xF0) return 4;
  return (b0 & 0x20) ? 3 : 2;
}

// The character at the front of a non-empty text.
inline DecodedChar DecodeFront(std::string_view text) {
  const auto byte = [&](size_t i) -> uint32_t { return i < text.size() ? static_cast<uint8_t>(text[i]) : 0u; };
  const int32_t n = LeadSequenceLength(static_cast<uint8_t>(text[0]));
  if (n == 1) return {static_cast<uint8_t>(text[0]), 1};
  const int32_t size = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(n), text.size()));
  const uint32_t b0 = byte(0);
  switch (n) {
    case 1: return {b0, 1};
    case 2: return {(b0 & 0x1F) << 6 | (byte(1) & 0x3F), size};
    case 3: return {(b0 & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F), size};
    default: return {(b0 & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F), size};
  }
}

// The bytes of the front character (at least 1, never past the end).
inline size_t FrontCharSize(std::string_view text) {
  return std::min<size_t>(static_cast<size_t>(LeadSequenceLength(static_cast<uint8_t>(text[0]))), text.size());
}

// The start of the character before byte offset `at` (at > 0): back over continuation bytes, never before 0.
inline size_t PreviousCharStart(std::string_view text, size_t at) {
  size_t p = at - 1;
  while (p > 0 && (static_cast<uint8_t>(text[p]) & 0xC0) == 0x80) --p;
  return p;
}

// Characters: the bytes that are not continuation bytes.
inline int32_t CharCount(std::string_view text) {
  int32_t n = 0;
  for (const char c : text) n += (static_cast<uint8_t>(c) & 0xC0) != 0x80;
  return n;
}

// Code point by code point over n characters from byte offset `at`; a text that ends early compares as a
// zero code point.
inline bool CharsMatch(std::string_view text, size_t at, std::string_view needle, int32_t n) {
  size_t i = 0;
  for (; n > 0; --n) {
    const uint32_t a = at < text.size() ? DecodeFront(text.substr(at)).code : 0;
    const uint32_t b = i < needle.size() ? DecodeFront(needle.substr(i)).code : 0;
    if (a != b) return false;
    if (at < text.size()) at += FrontCharSize(text.substr(at));
    if (i < needle.size()) i += FrontCharSize(needle.substr(i));
  }
  return true;
}

// ---- Walks by character index over a string's text (TextOf). An ASCII text answers at once; a long one
// keeps its character count and the last place reached (QXString::CharMarks), so that a scan by index
// takes a step a character; a short one is walked from its start.

// Where a 0-based character index lies: the byte offset, and the index actually reached (less than asked
// when the text ends first; the offset is then the text's size).
struct CharPlace {
  size_t offset;
  int64_t index;
};
CharPlace PlaceOfCharSlow(const QXString* s, std::string_view text, int64_t index);
inline CharPlace PlaceOfChar(const QXString* s, std::string_view text, int64_t index) {
  if (s->AsciiBeforeNul()) {
    const size_t at = static_cast<size_t>(std::clamp<int64_t>(index, 0, static_cast<int64_t>(text.size())));
    return {at, static_cast<int64_t>(at)};
  }
  return PlaceOfCharSlow(s, text, index);
}
// The characters of the text, as CharCount counts them.
int32_t CharCountSlow(const QXString* s, std::string_view text);
inline int32_t CharCountOf(const QXString* s, std::string_view text) {
  return s->AsciiBeforeNul() ? static_cast<int32_t>(text.size()) : CharCountSlow(s, text);
}

void AppendCodepoint(std::string& out, uint32_t code);

// A new string of the bytes; a RangeError past the longest string.
QXString* NewString(std::string&& bytes);

// ---- The bodies of splitting, joining, trimming, formatting and walking

using OptionalReal = std::optional<double>;

QXString* string_format(ztval value, ztval total, ztval decimals);
QXString* string_trim_start(QXString* str, std::optional<QXArray*> substrs);
QXString* string_trim_end(QXString* str, std::optional<QXArray*> substr);
QXString* string_trim(QXString* str, std::optional<QXArray*> substr);
bool string_starts_with(QXString* str, QXString* substr);
bool string_ends_with(QXString* str, QXString* substr);
ztval string_split(QXString* str, QXString* delimiter, std::optional<bool> remove_empty,
                   std::optional<int32_t> max_splits);
ztval string_split_ext(QXString* str, QXArray* delimiters, std::optional<bool> remove_empty,
                       std::optional<int32_t> max_splits);
QXString* string_join(QXString* delimiter, Rest values);
QXString* string_join_ext(QXString* delimiter, QXArray* strs, OptionalReal offset, OptionalReal length);
QXString* string_concat(Rest values);
QXString* string_concat_ext(QXArray* strs, OptionalReal offset, OptionalReal length);
void string_foreach(Self self, QXString* str, CScriptRef* f, OptionalReal offset, OptionalReal length);

}  // namespace zt
