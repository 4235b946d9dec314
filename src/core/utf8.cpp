// UTF-8 walking and UTF-8 ⇄ UTF-16 conversion.
#include "core/utf8.h"

#include <utf8proc.h>

#include <cstring>
#include <cuchar>
#include <cwchar>

#include "core/core.h"

namespace zt {
namespace {

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

struct Decoded {
  uint32_t codepoint;
  int length;  // bytes consumed, never past the NUL
};

// The lead-byte rule; continuation bytes are not validated. A NUL inside the sequence cuts it short.
Decoded DecodeLenient(const char* text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  const unsigned char lead = p[0];
  const int length = Utf8SequenceLength(text);
  for (int i = 1; i < length; ++i) {
    if (p[i] == 0) return {kReplacementCharacter, i};
  }
  switch (length) {
    case 1: return {lead, 1};
    case 2: return {(lead & 0x1Fu) << 6 | (p[1] & 0x3Fu), 2};
    case 3: return {(lead & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu), 3};
    default:
      return {(lead & 0x07u) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3Fu), 4};
  }
}

// Code point at p for comparisons: NUL counts as 0.
uint32_t CodepointOrZero(const char* p) { return *p ? DecodeLenient(p).codepoint : 0; }

uint32_t SimpleLower(uint32_t c) {
  if (c > 0x10FFFF) return c;
  return static_cast<uint32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c)));
}

// Strict decoding for conversion: returns the code point and bytes used, or U+FFFD over the maximal
// ill-formed subpart (at least one byte).
Decoded DecodeStrict(const unsigned char* p) {
  const unsigned char b0 = p[0];
  if (b0 < 0x80) return {b0, 1};
  int need;
  uint32_t c;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, c = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, c = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {kReplacementCharacter, 1};
  }
  for (int i = 1; i <= need; ++i) {
    const unsigned char b = p[i];
    const bool ok = i == 1 ? (b >= lo && b <= hi) : IsContinuation(b);
    if (!ok) return {kReplacementCharacter, i};  // a NUL fails here too, so we stop before it
    c = c << 6 | (b & 0x3F);
  }
  return {c, need + 1};
}

template <class Unit>
size_t UnitLength(const Unit* text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

}  // namespace

int Utf8SequenceLength(const char* p) {
  const auto lead = static_cast<unsigned char>(*p);
  if (lead < 0x80) return 1;
  if ((lead & 0xF8) == 0xF0) return 4;
  if (lead & 0x20) return 3;
  return 2;
}

uint32_t Utf8PeekCodepoint(const char* p) { return DecodeLenient(p).codepoint; }

uint32_t Utf8NextCodepoint(const char** p) {
  const Decoded d = DecodeLenient(*p);
  *p += d.length;
  return d.codepoint;
}

void Utf8Advance(const char** p) { *p += DecodeLenient(*p).length; }

int Utf8CodepointSize(uint32_t c) {
  if (c < 0x80) return 1;
  if (c > 0xFFFF) return 4;
  if (c >= 0x800) return 3;
  return 2;
}

void Utf8EncodeCodepoint(char** out, uint32_t c) {
  auto* o = reinterpret_cast<unsigned char*>(*out);
  if (c < 0x80) {
    *o++ = static_cast<unsigned char>(c);
  } else if (c < 0x800) {
    *o++ = static_cast<unsigned char>(0xC0 | c >> 6);
    *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *o++ = static_cast<unsigned char>(0xE0 | c >> 12);
    *o++ = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
    *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
  } else {
    *o++ = static_cast<unsigned char>(0xF0 | (c >> 18 & 7));
    *o++ = static_cast<unsigned char>(0x80 | (c >> 12 & 0x3F));
    *o++ = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
    *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
  }
  *out = reinterpret_cast<char*>(o);
}

// An aligned 8-byte word never crosses a page, so reading the word that holds the NUL is safe even where
// it runs past the allocation; the address sanitizer cannot know that, so it is told to look away here.
using AliasedWord = uint64_t __attribute__((may_alias));

[[gnu::no_sanitize_address]] size_t Utf8LengthAndBytes(const char* text, size_t* byte_count) {
  // Fast path: eight bytes per step once aligned, counting continuation bytes (10xxxxxx) with a bit trick.
  // A word is only read whole when it holds no NUL, so nothing past the terminator's word is touched.
  const char* p = text;
  size_t continuation = 0;
  while (reinterpret_cast<uintptr_t>(p) & 7) {
    if (*p == 0) goto done;
    continuation += IsContinuation(static_cast<unsigned char>(*p));
    ++p;
  }
  for (;;) {
    const uint64_t w = *reinterpret_cast<const AliasedWord*>(p);
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighs = 0x8080808080808080ull;
    if ((w - kOnes) & ~w & kHighs) break;  // this word holds a NUL
    const uint64_t cont = (w >> 7) & ~(w >> 6) & kOnes;
    continuation += static_cast<size_t>(__builtin_popcountll(cont));
    p += 8;
  }
  while (*p) {
    continuation += IsContinuation(static_cast<unsigned char>(*p));
    ++p;
  }
done:
  const size_t bytes = static_cast<size_t>(p - text);
  if (byte_count) *byte_count = bytes;
  return bytes - continuation;
}

size_t Utf8Length(const char* text) { return Utf8LengthAndBytes(text, nullptr); }

const char* Utf8FindLastOfEither(const char* text, char a, char b) {
  const char* p = text + std::strlen(text);
  for (;;) {
    const auto c = static_cast<unsigned char>(*p);
    if (!IsContinuation(c)) {
      // A character of two or more bytes never matches an ASCII character.
      const bool single = c < 0x80;
      if (single && (*p == a || *p == b)) return p;
    }
    if (p == text) return nullptr;
    --p;
  }
}

int32_t Utf8CompareN(const char* s, const char* t, int n) {
  while (*s && *t && n > 0) {
    const Decoded ds = DecodeLenient(s);
    const Decoded dt = DecodeLenient(t);
    if (ds.codepoint != dt.codepoint) break;
    s += ds.length;
    t += dt.length;
    --n;
  }
  if (n == 0) return 0;
  return static_cast<int32_t>(CodepointOrZero(s) - CodepointOrZero(t));
}

int32_t Utf8CompareNoCase(const char* s, const char* t) {
  while (*s && *t) {
    const Decoded ds = DecodeLenient(s);
    const Decoded dt = DecodeLenient(t);
    if (SimpleLower(ds.codepoint) != SimpleLower(dt.codepoint)) break;
    s += ds.length;
    t += dt.length;
  }
  return static_cast<int32_t>(CodepointOrZero(s) - CodepointOrZero(t));
}

const char* Utf8FindSubstring(const char* text, const char* needle) {
  const int k = static_cast<int>(Utf8Length(needle));
  for (const char* p = text; *p; Utf8Advance(&p)) {
    if (Utf8CompareN(p, needle, k) == 0) return p;
  }
  return nullptr;
}

bool Utf8IsWhitespace(const char* p) {
  const uint32_t c = Utf8PeekCodepoint(p);
  return (c >= 9 && c <= 13) || c == 32 || c == 0x85 || c == 0xA0 || c == 0x1680 || c == 0x180E ||
         (c >= 0x2000 && c <= 0x200D) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x2060 || c == 0x3000 || c == 0xFEFF;
}

template <class Unit, size_t N>
ConvertedText<Unit, N>::~ConvertedText() {
  if (data_ != inline_) MemoryManager::Free(data_);
}

template <class Unit, size_t N>
Unit* ConvertedText<Unit, N>::Reserve(size_t count) {
  if (count > N) {
    data_ = static_cast<Unit*>(MemoryManager::Alloc(count * sizeof(Unit), __FILE__, __LINE__, true));
  }
  count_ = count;
  return data_;
}

template class ConvertedText<char16_t, 512>;
template class ConvertedText<char, 512>;

WideText::WideText(const char* utf8) {
  if (!utf8) return;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8);
  // First pass counts the units, second writes them.
  size_t units = 1;
  for (const unsigned char* q = p; *q;) {
    const Decoded d = DecodeStrict(q);
    units += d.codepoint > 0xFFFF ? 2 : 1;
    q += d.length;
  }
  char16_t* out = Reserve(units);
  for (const unsigned char* q = p; *q;) {
    const Decoded d = DecodeStrict(q);
    if (d.codepoint > 0xFFFF) {
      const uint32_t v = d.codepoint - 0x10000;
      *out++ = static_cast<char16_t>(0xD800 + (v >> 10));
      *out++ = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    } else {
      *out++ = static_cast<char16_t>(d.codepoint);
    }
    q += d.length;
  }
}

namespace {
// Next code point of UTF-16 text; an unpaired surrogate reads as U+FFFD.
uint32_t NextUtf16(const char16_t** p) {
  const char16_t u = *(*p)++;
  if (u >= 0xD800 && u <= 0xDBFF) {
    const char16_t v = **p;
    if (v >= 0xDC00 && v <= 0xDFFF) {
      ++*p;
      return 0x10000 + ((uint32_t{u} - 0xD800) << 10) + (uint32_t{v} - 0xDC00);
    }
    return kReplacementCharacter;
  }
  if (u >= 0xDC00 && u <= 0xDFFF) return kReplacementCharacter;
  return u;
}
}  // namespace

Utf8Text::Utf8Text(const char16_t* wide) {
  if (!wide) return;
  size_t bytes = 1;
  for (const char16_t* q = wide; *q;) bytes += static_cast<size_t>(Utf8CodepointSize(NextUtf16(&q)));
  char* out = Reserve(bytes);
  for (const char16_t* q = wide; *q;) Utf8EncodeCodepoint(&out, NextUtf16(&q));
}

std::string WideToNarrowString(const char16_t* text) {
  if (!text) return {};
  std::string result;
  result.reserve(2 * UnitLength(text) + 2);
  std::mbstate_t state{};
  char buffer[MB_LEN_MAX];
  for (const char16_t* q = text; *q; ++q) {
    const size_t n = std::c16rtomb(buffer, *q, &state);
    if (n == static_cast<size_t>(-1)) return {};
    result.append(buffer, n);
  }
  return result;
}

}  // namespace zt
