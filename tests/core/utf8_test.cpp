/*
 * Exercises the UTF-8 helpers on byte sequences written out by hand, from decoding and stepping to
 * searching, comparing and converting to UTF-16 and back. Two treatments of bad input are pinned
 * side by side: the stepping functions decode leniently by the lead byte, while the wide
 * conversion puts U+FFFD in place of ill-formed bytes. Texts that probe the terminator go through
 * Exact, whose block ends right there, so an overread cannot land unnoticed in spare bytes.
 */
#include "core/utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace zt {
namespace {

// A copy of `bytes` plus a NUL in a block of exactly that size, so that the address sanitizer reports any
// read past the terminator.
std::unique_ptr<char[]> Exact(std::string_view bytes) {
  // The length comes from the view, not from a NUL search, so an empty text gives a one-byte block
  // that holds the terminator alone.
  auto p = std::make_unique<char[]>(bytes.size() + 1);
  std::memcpy(p.get(), bytes.data(), bytes.size());
  p[bytes.size()] = 0;
  return p;
}

// For E2 82 AC the lead gives 0x2 and the followers 0x02 and 0x2C, so 0x2000 + 0x80 + 0x2C =
// 0x20AC. The same arithmetic turns the overlong C0 AF into 0x2F.
TEST(Utf8, NextCodepointDecodesAndAdvances) {
  const struct {
    std::string bytes;
    uint32_t codepoint;
    int advance;
  } cases[] = {
      {"A", 'A', 1},
      {"\xC3\xA9", 0xE9, 2},
      {"\xE2\x82\xAC", 0x20AC, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      // Lenient: overlong forms, surrogates and stray bytes decode by the lead-byte rule.
      {"\xC0\xAF", 0x2F, 2},
      {"\xED\xA0\x80", 0xD800, 3},
      {"\x80\x80", 0x0, 2},
      {"\xFF\xBF\xBF", 0xFFFF, 3},
      // Truncated by the NUL: U+FFFD over the bytes before it, and nothing read beyond.
      {"\xC3", kReplacementCharacter, 1},
      {"\xE2\x82", kReplacementCharacter, 2},
      {"\xF0\x9F\x98", kReplacementCharacter, 3},
      {"\xF0", kReplacementCharacter, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const auto text = Exact(c.bytes);
    const char* p = text.get();
    // Peek leaves p at the start, so Next must return the same value before moving it. Utf8Advance
    // then starts over from the first byte and has to land on the same address.
    EXPECT_EQ(Utf8PeekCodepoint(p), c.codepoint);
    EXPECT_EQ(Utf8NextCodepoint(&p), c.codepoint);
    EXPECT_EQ(p - text.get(), c.advance);
    const char* q = text.get();
    Utf8Advance(&q);
    EXPECT_EQ(q, p);
  }
}

TEST(Utf8, TruncatedSequenceInsideTextStopsAtNul) {
  // A NUL inside a text ends it; walking never jumps over the terminator.
  const char bytes[] = {'a', '\xF0', '\x9F', '\0', 'b', '\0'};
  // The first step passes 'a'. The second starts at F0, which announces four bytes, but meets the
  // NUL after two and stops at index 3. The cut sequence still counts as one code point.
  const char* p = bytes;
  Utf8Advance(&p);
  Utf8Advance(&p);
  EXPECT_EQ(p, bytes + 3);
  EXPECT_EQ(Utf8Length(bytes), 2u);
}

TEST(Utf8, EncodeAndSizes) {
  const struct {
    uint32_t codepoint;
    std::string bytes;
  } cases[] = {
      {0x41, "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xD800, "\xED\xA0\x80"},  // surrogates are written, not refused
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codepoint);
    char buffer[8] = {};
    char* out = buffer;
    Utf8EncodeCodepoint(&out, c.codepoint);
    // The encoder writes no terminator that the test relies on; the text is the range from buffer
    // to the moved out pointer.
    EXPECT_EQ(std::string(buffer, out), c.bytes);
    EXPECT_EQ(Utf8CodepointSize(c.codepoint), static_cast<int>(c.bytes.size()));
  }
}

TEST(Utf8, LengthCountsNonContinuationBytesAtEveryAlignment) {
  const std::string sample = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  std::string text;
  for (int i = 0; i < 9; ++i) text += sample;  // 90 bytes, 36 code points
  // Each start offset gives a different head before the 8-byte words begin.
  for (size_t offset = 0; offset < 8; ++offset) {
    SCOPED_TRACE(offset);
    const auto exact = Exact(text.substr(offset));
    size_t bytes = 0;
    // An offset can fall inside a character, so the expected count is taken afresh from the
    // remaining bytes. Offset 2 drops 'a' and C3 and leaves a stray A9 that is not counted: 36 - 2
    // = 34.
    const size_t expected_points =
        static_cast<size_t>(std::count_if(text.begin() + static_cast<long>(offset), text.end(),
                                          [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    EXPECT_EQ(Utf8LengthAndBytes(exact.get(), &bytes), expected_points);
    EXPECT_EQ(bytes, text.size() - offset);
  }
  EXPECT_EQ(Utf8Length(Exact(sample).get()), 4u);
  EXPECT_EQ(Utf8Length(""), 0u);
}

TEST(Utf8, FindLastOfEither) {
  const char* path = "C:\\games/demo\\save.dat";
  // The backslash at 13 wins over the slash at 8: the later position decides, not the order of the
  // arguments.
  EXPECT_EQ(Utf8FindLastOfEither(path, '\\', '/'), path + 13);
  EXPECT_EQ(Utf8FindLastOfEither(path, '.', '.'), path + 18);
  EXPECT_EQ(Utf8FindLastOfEither("abc", '/', '\\'), nullptr);
  // The last byte of a two-byte character must not be taken for a separator; the match is the slash.
  const char* tricky = "dir/f\xC3\xAFo";
  // The byte AF is the slash, 2F, with its top bit set, so a comparison that dropped that bit
  // would wrongly match at index 6.
  EXPECT_EQ(Utf8FindLastOfEither(tricky, '/', '\\'), tricky + 3);
  const char* text = "ab";
  // Searching for NUL finds the terminator itself.
  EXPECT_EQ(Utf8FindLastOfEither(text, '\0', 'z'), text + 2);
}

TEST(Utf8, CompareNAndNoCase) {
  EXPECT_EQ(Utf8CompareN("abcd", "abcx", 3), 0);
  EXPECT_EQ(Utf8CompareN("abcd", "abcx", 4), 'd' - 'x');
  EXPECT_EQ(Utf8CompareN("ab", "abc", 3), -'c');
  // The limit counts code points. Taken as bytes, 2 would cover only the shared first character
  // and report equality.
  EXPECT_EQ(Utf8CompareN("\xC3\xA9z", "\xC3\xA9y", 2), 'z' - 'y');
  EXPECT_EQ(Utf8CompareN("xyz", "abc", 0), 0);
  EXPECT_EQ(Utf8CompareN("xyz", "abc", -1), 'x' - 'a');  // negative n compares the first code points

  EXPECT_EQ(Utf8CompareNoCase("Hello World", "hELLO wORLD"), 0);
  EXPECT_EQ(Utf8CompareNoCase("\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"), 0);  // ÉTÉ / été
  EXPECT_EQ(Utf8CompareNoCase("\xCE\xA3", "\xCF\x83"), 0);                      // Σ / σ
  EXPECT_NE(Utf8CompareNoCase("apple", "apply"), 0);
  // A prefix is tried on either side, since a loop that ends with one operand alone would call the
  // pair equal.
  EXPECT_NE(Utf8CompareNoCase("abc", "abcd"), 0);
  EXPECT_NE(Utf8CompareNoCase("abcd", "abc"), 0);
}

TEST(Utf8, FindSubstring) {
  const char* text = "caf\xC3\xA9 au lait";
  EXPECT_EQ(Utf8FindSubstring(text, "\xC3\xA9 a"), text + 3);
  // Results are byte addresses: "lait" begins at byte 9, though it is the ninth character, index
  // 8.
  EXPECT_EQ(Utf8FindSubstring(text, "lait"), text + 9);
  EXPECT_EQ(Utf8FindSubstring(text, "laity"), nullptr);
  // An empty needle matches at the start of a text that has characters, but an empty text yields
  // null even for an empty needle.
  EXPECT_EQ(Utf8FindSubstring(text, ""), text);
  EXPECT_EQ(Utf8FindSubstring("", "a"), nullptr);
  EXPECT_EQ(Utf8FindSubstring("", ""), nullptr);
}

TEST(Utf8, Whitespace) {
  for (const char* yes : {" ", "\t", "\r", "\xC2\xA0", "\xE3\x80\x80", "\xE2\x80\xA8", "\xEF\xBB\xBF"}) {
    EXPECT_TRUE(Utf8IsWhitespace(yes)) << testing::PrintToString(std::string(yes));
  }
  for (const char* no : {"a", "", "\xE2\x80\x8E", "\xC2\x84"}) {
    EXPECT_FALSE(Utf8IsWhitespace(no)) << testing::PrintToString(std::string(no));
  }
}

// Expected units: Python's bytes.decode('utf-8', 'replace') re-encoded as UTF-16.
TEST(Utf8, ToWideReplacesIllFormedInput) {
  // A cut-off but so far valid start such as E2 82 becomes a single U+FFFD. A0 may not follow ED,
  // so ED A0 80 gives one for each byte.
  const struct {
    std::string bytes;
    std::u16string units;
  } cases[] = {
      {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"a\u00E9\u20AC\U0001F600"},
      {"\xC3", u"\uFFFD"},
      {"\xE2\x82", u"\uFFFD"},
      {"\xC0\xAF", u"\uFFFD\uFFFD"},
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"a\xFF" "b", u"a\uFFFDb"},
      {"\xE2\x82x", u"\uFFFDx"},
      {"", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    const auto text = Exact(c.bytes);
    const WideText wide = Utf8ToWide(text.get());
    EXPECT_EQ(std::u16string(wide.data()), c.units);
    // The count includes the closing zero, so the empty text has 1, and a code point above U+FFFF
    // takes two units.
    EXPECT_EQ(wide.count(), c.units.size() + 1);
    EXPECT_FALSE(wide.on_heap());
  }
}

TEST(Utf8, LongTextsUseHeapAndRoundTrip) {
  std::string text;
  for (int i = 0; i < 600; ++i) text += (i % 3 == 0) ? "\xE2\x82\xAC" : (i % 3 == 1 ? "x" : "\xF0\x9F\x98\x80");
  const WideText wide = Utf8ToWide(text.c_str());
  EXPECT_TRUE(wide.on_heap());
  EXPECT_EQ(wide.count(), 200u + 200u + 400u + 1u);
  const Utf8Text back = WideToUtf8(wide.data());
  EXPECT_TRUE(back.on_heap());
  EXPECT_EQ(std::string(back.data()), text);
  const char16_t* ptr = wide.data();
  EXPECT_EQ(std::string(WidePtrToUtf8(&ptr).data()), text);
}

TEST(Utf8, WideToUtf8ReplacesUnpairedSurrogates) {
  const char16_t lone_high[] = {u'a', 0xD83D, u'b', 0};
  const char16_t lone_low[] = {0xDE00, 0};
  // The literal is split because the hex escape would otherwise take the 'b' as another digit.
  EXPECT_EQ(std::string(WideToUtf8(lone_high).data()), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(std::string(WideToUtf8(lone_low).data()), "\xEF\xBF\xBD");
}

TEST(Utf8, WideToNarrowStringInCLocale) {
  EXPECT_EQ(WideToNarrowString(nullptr), "");
  EXPECT_EQ(WideToNarrowString(u"plain ascii"), "plain ascii");
  // One character that cannot be represented empties the whole result; "caf" is not kept.
  EXPECT_EQ(WideToNarrowString(u"caf\u00E9"), "");  // not representable in the C locale
}

}  // namespace
}  // namespace zt
