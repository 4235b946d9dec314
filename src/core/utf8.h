// UTF-8 walking by code point, and the UTF-8 ⇄ UTF-16 conversions used at platform boundaries.
//
// The decoders are lenient: they decode whatever bytes they meet by the lead-byte rule (overlong forms,
// surrogates and stray continuation bytes included) and never reject input. They never read past the NUL:
// a sequence cut short by the terminator decodes as U+FFFD and spans only the bytes before the NUL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zt {

inline constexpr uint32_t kReplacementCharacter = 0xFFFD;

uint32_t Utf8PeekCodepoint(const char* p);
uint32_t Utf8NextCodepoint(const char** p);
// Writes 1-4 bytes, no terminator, and advances the output pointer. Nothing is validated.
void Utf8EncodeCodepoint(char** out, uint32_t codepoint);
int Utf8CodepointSize(uint32_t codepoint);
// Length of the sequence that the lead byte at p starts, by the lead-byte rule alone.
int Utf8SequenceLength(const char* p);
void Utf8Advance(const char** p);

// Code points before the NUL: the bytes that are not continuation bytes.
size_t Utf8Length(const char* text);
size_t Utf8LengthAndBytes(const char* text, size_t* byte_count);

// The last character equal to the ASCII character a or b, or null (a NUL a or b matches the terminator).
const char* Utf8FindLastOfEither(const char* text, char a, char b);
// 0 when the first n code points are equal, else the difference of the first code points that differ.
int32_t Utf8CompareN(const char* s, const char* t, int n);
// 0 when equal under the Unicode simple lowercase mapping.
int32_t Utf8CompareNoCase(const char* s, const char* t);
const char* Utf8FindSubstring(const char* text, const char* needle);
bool Utf8IsWhitespace(const char* p);

// A converted text with inline room for N units; longer texts live in a zero-filled MemoryManager block
// that the holder frees. count() includes the terminating NUL.
template <class Unit, size_t N>
class ConvertedText {
 public:
  ConvertedText(const ConvertedText&) = delete;
  ConvertedText& operator=(const ConvertedText&) = delete;
  ~ConvertedText();

  const Unit* data() const { return data_; }
  size_t count() const { return count_; }
  bool on_heap() const { return data_ != inline_; }

 protected:
  ConvertedText() = default;
  // Makes room for `count` units (terminator included), zero-filled.
  Unit* Reserve(size_t count);

 private:
  Unit* data_ = inline_;
  size_t count_ = 1;
  Unit inline_[N] = {};
};

// UTF-16 units are char16_t: Linux's wchar_t is 32 bits wide.
class WideText : public ConvertedText<char16_t, 512> {
 public:
  // Ill-formed UTF-8 becomes U+FFFD, one per maximal ill-formed subpart.
  explicit WideText(const char* utf8);
};

class Utf8Text : public ConvertedText<char, 512> {
 public:
  // Unpaired surrogates become U+FFFD.
  explicit Utf8Text(const char16_t* wide);
};

inline WideText Utf8ToWide(const char* text) { return WideText(text); }
inline Utf8Text WideToUtf8(const char16_t* text) { return Utf8Text(text); }
inline Utf8Text WidePtrToUtf8(const char16_t* const* text) { return Utf8Text(*text); }
// The text in the C library's current locale; null or an unrepresentable character gives "".
std::string WideToNarrowString(const char16_t* text);

}  // namespace zt
