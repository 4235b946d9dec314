// The string family as scripts call it: positions, searches, edits, single characters and bytes, case
// mapping against the C library's own C.UTF-8 tables, and splitting, joining, trimming, formatting and
// walking. Expected texts are worked out by hand.
#include <gtest/gtest.h>

#include <locale.h>
#include <wctype.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/arrays.h"
#include "core/boxes.h"
#include "core/function.h"
#include "core/gc_heap.h"
#include "script/vm.h"
#include "stdlib_test_support.h"

namespace zt {
namespace {

using testing::StdlibTest;

// One call and its result in the notation Show writes. Quotes are part of the expectation, so '5'
// is a string and 5 a number.
struct Row {
  const char* builtin;
  std::vector<ztval> args;
  std::string expected;
};

class StringTest : public StdlibTest {
 protected:
  // Each row's result as Show writes it, or "raised " and the thrown text.
  static void RunRows(const std::vector<Row>& rows);
  // The base class has to go first, since it starts the VM whose global object receives the two
  // families added here.
  void SetUp() override {
    StdlibTest::SetUp();
    RegisterBuiltinFamily(kArrayFamily);
    RegisterBuiltinFamily(kStringFamily);
  }
};

// Makes a real even for a whole number; rows about int32 or int64 arguments use the other
// constructors directly.
ztval R(double d) { return MakeRealValue(d); }
// The length travels with the std::string, so a text may hold zero bytes if the std::string was
// built with an explicit length.
ztval S(std::string text) { return MakeStringValueFromStdString(std::move(text)); }
// Takes any values, not just strings: rows also use it for arrays that hold numbers or further
// arrays.
ztval Strings(std::vector<ztval> values) { return NewZTLArrayFromVector(values)->ToValue(); }

// Strings quoted with their raw bytes, numbers as %g, arrays bracketed (to a depth of 4).
std::string Show(ztval v, int depth = 0) {
  if (QXArray* array = ValueAsArray(v)) {
    // The limit also ends the recursion for an array that contains itself.
    if (depth == 4) return "[...]";
    std::string text = "[";
    for (uint64_t i = 0; i < array->length(); ++i) text += (i ? "," : "") + Show(array->storage.GetElement(i), depth + 1);
    return text + "]";
  }
  if (Kind(v) == ValueKind::String) return "'" + ValueAsString(v)->text() + "'";
  if (Kind(v) == ValueKind::Bool) return AsBool(v) ? "true" : "false";
  if (Kind(v) == ValueKind::Undefined) return "undefined";
  // An int32 prints just as a whole real does, so rows cannot tell the two apart. An int64 carries
  // a prefix and can be told from both.
  if (Kind(v) == ValueKind::Int32) return std::to_string(AsInt32(v));
  if (Kind(v) == ValueKind::Int64) return "int64 " + std::to_string(DecodeInt64(v));
  if (Kind(v) == ValueKind::Pointer) return "ptr " + std::to_string(reinterpret_cast<intptr_t>(GetValuePointer(v)));
  if (IsNumberValue(v)) {
    char buffer[64];
    // Seventeen significant digits distinguish any two doubles. A whole value prints without a
    // decimal point, so 8364.0 gives 8364.
    std::snprintf(buffer, sizeof buffer, "%.17g", RealOf(v));
    return buffer;
  }
  return "?";
}

void StringTest::RunRows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    std::string args;
    // The arguments go into the trace, so a failing row names the exact call; later rows still
    // run.
    for (const ztval a : row.args) args += " " + Show(a);
    SCOPED_TRACE(row.builtin + args);
    std::string got;
    try {
      got = Show(Call(row.builtin, row.args));
    } catch (const ZTScriptException&) {
      // The exception only signals that something was thrown; the text is fetched separately. An
      // exception of another type is not caught here and fails the test.
      got = "raised " + GetThrownValueText();
    }
    EXPECT_EQ(got, row.expected);
  }
}

// Positions count characters from 1, and 0 means not found. A forward search accepts matches at or
// after its start, a backward one at or before it: in "abcb" with start 3, "b" is found at 4 and
// at 2. A start of 0 searches forward from the beginning but finds nothing backward, and a
// backward start past the end covers the whole text.
TEST_F(StringTest, PositionsAndSearches) {
  // string_length stops at the first zero byte while string_byte_length counts past it. A number
  // is measured by its display text, so 12.5 counts as "12.50", five characters. string_count lets
  // matches overlap: "aa" occurs in "aaaa" at 1, 2 and 3.
  RunRows({
      {"string_length", {S("")}, "0"},
      {"string_length", {S("é")}, "1"},
      {"string_byte_length", {S("é")}, "2"},
      {"string_byte_length", {S(std::string("a\0b", 3))}, "3"},
      {"string_length", {S(std::string("a\0b", 3))}, "1"},
      {"string_length", {R(12.5)}, "5"},
      {"string_pos", {S(""), S("abc")}, "0"},
      {"string_pos", {S("c"), S("abc")}, "3"},
      {"string_pos", {S("é"), S("aéb")}, "2"},
      {"string_pos_ext", {S(""), S("abc"), R(2)}, "2"},
      {"string_pos_ext", {S("b"), S("abcb"), R(0)}, "2"},
      {"string_pos_ext", {S("b"), S("abcb"), R(3)}, "4"},
      {"string_pos_ext", {S("b"), S("abc"), R(-1)}, "0"},
      {"string_pos_ext", {S("c"), S("abc"), R(10)}, "0"},
      {"string_last_pos", {S(""), S("abc")}, "3"},
      {"string_last_pos", {S("b"), S("abcb")}, "4"},
      {"string_last_pos", {S("x"), S("abc")}, "0"},
      {"string_last_pos", {S("a"), S("")}, "0"},
      {"string_last_pos_ext", {S("c"), S("abc"), R(10)}, "3"},
      {"string_last_pos_ext", {S("a"), S("abc"), R(0)}, "0"},
      {"string_last_pos_ext", {S("b"), S("abcb"), R(3)}, "2"},
      {"string_count", {S("aa"), S("aaaa")}, "3"},
      {"string_count", {S(""), S("abc")}, "3"},
      {"string_count", {S("a"), S("")}, "0"},
  });
}

// Reads pull an index below 1 up to the first character, and string_byte_at also pulls one past
// the end back to the last byte, whereas string_set_byte_at throws on both sides. string_delete
// counts a negative index from the end, and a negative count deletes backwards including the
// character at the index: "abcdef" at 3 with -2 loses characters 2 and 3 and leaves "adef".
TEST_F(StringTest, CopiesEditsAndBytes) {
  // Byte values keep their low 8 bits, so 321 becomes 65, "A". ansi_char writes that single byte,
  // while chr writes the UTF-8 sequence of a code point. Replacement does not overlap, unlike
  // counting: "aaaa" with "aa" replaced gives "bb". A "#" becomes a carriage return and line feed
  // unless a backslash stands directly before it, even when that backslash follows another.
  RunRows({
      {"string_copy", {S("hello"), R(0), R(2)}, "'he'"},
      {"string_copy", {S("hello"), R(4), R(10)}, "'lo'"},
      {"string_copy", {S("hello"), R(9), R(2)}, "''"},
      {"string_copy", {S("héllo"), R(2), R(2)}, "'él'"},
      {"string_char_at", {S("abc"), R(0)}, "'a'"},
      {"string_char_at", {S("abc"), R(4)}, "''"},
      {"string_ord_at", {S("a€"), R(2)}, "8364"},
      {"string_ord_at", {S("abc"), R(4)}, "-1"},
      {"string_byte_at", {S("abc"), R(0)}, "97"},
      {"string_byte_at", {S("abc"), R(10)}, "99"},
      {"string_byte_at", {S(""), R(1)}, "0"},
      {"string_set_byte_at", {S("abc"), R(2), R(0)}, "'a'"},
      {"string_set_byte_at", {S("abc"), R(2), R(321)}, "'aAc'"},
      {"string_set_byte_at", {S("abc"), R(4), R(65)}, "raised Error: string_set_byte_at : index beyond end of string\n"},
      {"string_set_byte_at", {S("abc"), R(0), R(65)}, "raised Error: string_set_byte_at : index beyond end of string\n"},
      {"string_delete", {S("abcdef"), R(2), R(2)}, "'adef'"},
      {"string_delete", {S("abcdef"), R(-1), R(1)}, "'abcde'"},
      {"string_delete", {S("abcdef"), R(3), R(-2)}, "'adef'"},
      {"string_delete", {S("abcdef"), R(0), R(1)}, "'bcdef'"},
      // A backward range from the end or past it would take in the end of the text: nothing is deleted.
      {"string_delete", {S("abc"), R(10), R(-1)}, "'abc'"},
      {"string_delete", {S("abc"), R(4), R(-2)}, "'abc'"},
      {"string_delete", {S("abc"), R(3), R(-5)}, "''"},
      {"string_delete", {S("abc"), R(2), R(0)}, "'abc'"},
      {"string_insert", {S("X"), S("abc"), R(1)}, "'Xabc'"},
      {"string_insert", {S("X"), S("abc"), R(0)}, "'Xabc'"},
      {"string_insert", {S("X"), S("abc"), R(4)}, "'abcX'"},
      {"string_insert", {S("X"), S("abc"), R(99)}, "'abcX'"},
      {"string_insert", {S("X"), S("éa"), R(2)}, "'éXa'"},
      {"string_repeat", {S("ab"), R(0)}, "''"},
      {"string_repeat", {S("ab"), R(-3)}, "''"},
      {"string_repeat", {S("ab"), R(3)}, "'ababab'"},
      {"string_repeat", {S("ab"), R(1 << 30)}, "raised RangeError: Invalid string length\n"},
      // Counts and lengths past the int32 range take its nearer end rather than their low 32 bits.
      {"string_repeat", {S("ab"), R(0x1p31)}, "raised RangeError: Invalid string length\n"},
      {"string_repeat", {S("ab"), R(0x1p32 + 1)}, "raised RangeError: Invalid string length\n"},
      {"string_repeat", {S("ab"), R(-0x1p31 - 5)}, "''"},
      {"string_delete", {S("hello"), R(2), R(0x1p62)}, "'h'"},
      {"string_delete", {S("hello"), R(2), R(-0x1p62)}, "'llo'"},
      {"string_delete", {S("hello"), R(2), MakeInt64Value(int64_t{1} << 40)}, "'h'"},
      {"string_copy", {S("hello"), R(2), R(0x1p31)}, "'ello'"},
      {"string_letters", {S("a1é-B")}, "'aB'"},
      {"string_digits", {S("x9\xD9\xA3")}, "'9'"},
      {"string_lettersdigits", {S("a1é-B")}, "'a1B'"},
      {"string_replace_all", {S("aaaa"), S("aa"), S("b")}, "'bb'"},
      {"string_replace", {S("abab"), S("b"), S("x")}, "'axab'"},
      {"string_replace", {S("abab"), S(""), S("x")}, "'abab'"},
      {"string_replace_all", {S("éaé"), S("é"), S("e")}, "'eae'"},
      {"ord", {S("")}, "0"},
      {"ord", {S("€")}, "8364"},
      {"chr", {R(65)}, "'A'"},
      {"chr", {R(-1)}, "'\x7F'"},
      {"chr", {R(0)}, "''"},
      {"chr", {R(0x20AC)}, "'\xE2\x82\xAC'"},
      {"chr", {R(0x1F600)}, "'\xF0\x9F\x98\x80'"},
      {"ansi_char", {R(321)}, "'A'"},
      {"ansi_char", {R(200)}, "'\xC8'"},
      {"ansi_char", {R(256)}, "''"},
      {"string_hash_to_newline", {S("a\\#b#")}, "'a\\#b\r\n'"},
      {"string_hash_to_newline", {S("a\\\\#b")}, "'a\\\\#b'"},
      {"string_hash_to_newline", {R(3)}, "'3'"},
      {"string_upper", {S("héllo")}, "'HÉLLO'"},
      {"string_lower", {S("HÉLLO")}, "'héllo'"},
  });
}

// Long texts remember where walks by character index went, and start the next walk from the nearest
// known place; the answers are the ones a walk from the start gives. Queries hop forward, back, to the
// ends and past them, in a fixed pseudo-random order.
TEST_F(StringTest, LongTextsAnswerEveryIndexInAnyOrder) {
  // Four characters of 1, 2, 3 and 4 bytes, 50 times: 200 characters in 500 bytes.
  const std::string unit = "a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E";
  // Matches the byte sequences below entry for entry; character number n of the text is entry (n -
  // 1) % 4 of both.
  const char32_t codes[] = {'a', 0xE9, 0x20AC, 0x1D11E};
  const std::string chars[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9D\x84\x9E"};
  std::string bytes;
  for (int i = 0; i < 50; ++i) bytes += unit;
  const ztval text = S(bytes);
  // The same string must survive all the calls below, which allocate results of their own, so it
  // is held as a root against collection.
  const ScopedValueRoot keep(text);
  uint32_t x = 12345;
  for (int round = 0; round < 600; ++round) {
    // A fixed starting value and a simple recurrence give the same order of queries in every run,
    // so a failure can be repeated.
    x = x * 1103515245u + 12345u;
    // The shift drops the lowest bits, which repeat after short periods in such a recurrence, and
    // leaves 24 bits, so the conversion to a signed type cannot go negative before the 2 is
    // subtracted.
    const int32_t k = static_cast<int32_t>(x >> 8) % 206 - 2;  // -2 .. 203
    SCOPED_TRACE(k);
    // The expected answers treat an index below 1 as 1; past 200 there is no character.
    const int32_t at = std::max(k, 1);
    const std::string ch = at <= 200 ? chars[(at - 1) % 4] : "";
    EXPECT_EQ(Show(Call("string_ord_at", {text, R(k)})), at <= 200 ? std::to_string(codes[(at - 1) % 4]) : "-1");
    EXPECT_EQ(Show(Call("string_char_at", {text, R(k)})), "'" + ch + "'");
    std::string three;
    // Near the end fewer than three characters remain: from 199 the copy holds two, and past 200
    // none.
    for (int32_t i = at; i < at + 3 && i <= 200; ++i) three += chars[(i - 1) % 4];
    EXPECT_EQ(Show(Call("string_copy", {text, R(k), R(3)})), "'" + three + "'");
  }
  // Each group of four characters takes 10 bytes. Deleting from 199 on leaves 198 characters, that
  // is 49 groups and two more, 490 + 1 + 2 = 493 bytes; going back two characters from the last
  // one leaves the same. Inserting at 200 puts the new text before the last 4 bytes, after byte
  // 496.
  RunRows({
      {"string_length", {text}, "200"},
      {"string_pos_ext", {S(chars[3]), text, R(150)}, "152"},
      {"string_last_pos_ext", {S("a"), text, R(150)}, "149"},
      {"string_last_pos", {S("a"), text}, "197"},
      {"string_ends_with", {text, S(chars[2] + chars[3])}, "true"},
      {"string_byte_at", {text, R(500)}, "158"},
      {"string_byte_at", {text, R(11)}, "97"},
      {"string_delete", {text, R(199), R(10)}, "'" + bytes.substr(0, 490) + chars[0] + chars[1] + "'"},
      {"string_delete", {text, R(-1), R(-2)}, "'" + bytes.substr(0, 493) + "'"},
      {"string_insert", {S("X"), text, R(200)}, "'" + bytes.substr(0, 496) + "X" + chars[3] + "'"},
      {"string_insert", {S("X"), text, R(5)}, "'" + unit + "X" + bytes.substr(10) + "'"},
  });
}

// In a long text whose bytes do not line up with the lead-byte walk (a 3-byte lead before one ASCII byte,
// so the walk swallows the next lead), characters are where the walk from the start puts them, whatever
// order the queries come in: E2 61 E2 is one character (U+2862), the 61 after it another.
TEST_F(StringTest, LongMisalignedTextsWalkAsFromTheStart) {
  std::string bytes;
  // The literal is split because "a" is a hexadecimal digit and would otherwise be read as part of
  // the escape.
  for (int i = 0; i < 40; ++i) bytes += "\xE2" "a";
  const ztval text = S(bytes);
  const ScopedValueRoot keep(text);
  for (const int32_t k : {39, 3, 40, 2, 41, 1, 20, 19, 80, 21}) {
    SCOPED_TRACE(k);
    // Two characters use four bytes, so the 80 bytes walk as 40 characters: odd positions hold the
    // three-byte one, 0x2862 or 10338, and even ones the single 0x61, or 97. From 41 on there is
    // nothing, although string_length reports 80.
    EXPECT_EQ(Show(Call("string_ord_at", {text, R(k)})), k > 40 ? "-1" : k % 2 ? "10338" : "97");
  }
  RunRows({
      // The count is of the bytes that are not continuation bytes: all 80 of them.
      {"string_length", {text}, "80"},
      {"string_copy", {text, R(40), R(5)}, "'a'"},
      {"string_copy", {text, R(3), R(2)}, "'\xE2" "a\xE2" "a'"},
      {"string_char_at", {text, R(41)}, "''"},
  });
  // Stray continuation bytes as leads: 80 80 is one character (code 0), the 61 after it another; only the
  // 40 bytes 61 count.
  std::string stray;
  // Here the walk finds more characters than string_length counts: 120 bytes make 80 characters,
  // two for each group of three bytes. Position 80 therefore has to answer even though the length
  // is 40.
  for (int i = 0; i < 40; ++i) stray += "\x80\x80" "a";
  const ztval leads = S(stray);
  const ScopedValueRoot keep_leads(leads);
  RunRows({
      {"string_length", {leads}, "40"},
      {"string_ord_at", {leads, R(80)}, "97"},
      {"string_ord_at", {leads, R(79)}, "0"},
      {"string_ord_at", {leads, R(81)}, "-1"},
      {"string_ord_at", {leads, R(2)}, "97"},
  });
}

// Random long texts of hostile bytes (bad UTF-8, stray continuation bytes, zero bytes): a string asked
// again and again, in any order, answers as a fresh copy asked once, which walks from the start.
TEST_F(StringTest, LongHostileTextsAnswerAsFreshCopies) {
  // Holds ASCII, a zero byte, lone continuation bytes, leads of two to four bytes and bytes that
  // start no valid sequence. The first two entries are plain ASCII, which the loop below relies on
  // when it limits its choice to 2.
  const char kBytes[] = {'a', ' ', '\0', '\x80', '\xBF', '\xC3', '\xA9', '\xE2', '\x82', '\xAC', '\xF0', '\x9F',
                         '\xF8', '\xFF'};
  uint32_t x = 99;
  // The comma operator advances the state first and then returns it without its low 8 bits.
  auto next = [&x] { return x = x * 1103515245u + 12345u, x >> 8; };
  for (int round = 0; round < 40; ++round) {
    std::string bytes;
    // Mostly one well-formed character over and over, so that the text is often aligned, and some rounds
    // without a zero byte.
    const std::string unit = round % 2 ? "\xC3\xA9" : std::string(1, kBytes[next() % std::size(kBytes)]);
    // Between 64 and 263 pieces, about one in sixteen of them a stray byte. In rounds 0 and 1 of
    // every four the strays are only "a" and space, so in round 1, where the repeated unit is a
    // two-byte character, the text is valid UTF-8 without a zero byte.
    for (uint32_t n = 64 + next() % 200; n > 0; --n) {
      bytes += next() % 16 ? unit : std::string(1, kBytes[next() % (round % 4 < 2 ? 2 : std::size(kBytes))]);
    }
    const ztval text = S(bytes);
    const ScopedValueRoot keep(text);
    for (int query = 0; query < 60; ++query) {
      // Indexes run from -20 to 279 and lengths from -1 to 4, so queries fall before the start and
      // past the end, and some counts are zero or negative.
      const int32_t k = static_cast<int32_t>(next() % 300) - 20, len = static_cast<int32_t>(next() % 6) - 1;
      SCOPED_TRACE(std::to_string(round) + " " + std::to_string(k) + " " + std::to_string(len));
      for (const char* builtin : {"string_ord_at", "string_char_at", "string_insert", "string_pos_ext"}) {
        // Builds the same argument list around whichever string it is given, so the remembered
        // text and the fresh one differ in nothing else.
        auto args = [&](ztval t) -> std::vector<ztval> {
          if (std::string_view(builtin) == "string_insert") return {S("X"), t, R(k)};
          if (std::string_view(builtin) == "string_pos_ext") return {S(" "), t, R(k)};
          return {t, R(k)};
        };
        // The second call gets a string object created for it alone, which has no earlier walks to
        // start from.
        EXPECT_EQ(Show(Call(builtin, args(text))), Show(Call(builtin, args(S(bytes))))) << builtin;
      }
      EXPECT_EQ(Show(Call("string_copy", {text, R(k), R(len)})), Show(Call("string_copy", {S(bytes), R(k), R(len)})));
      EXPECT_EQ(Show(Call("string_delete", {text, R(k), R(len)})), Show(Call("string_delete", {S(bytes), R(k), R(len)})));
    }
  }
}

// A long text ends at its first zero byte for every builtin but string_byte_length, whether what comes
// before it is ASCII or not; a sequence cut short at the end of a long text is still one character.
TEST_F(StringTest, LongTextsEndAtTheirFirstZeroByte) {
  std::string ascii(100, 'a'), accented;
  for (int i = 0; i < 50; ++i) accented += "\xC3\xA9";
  // 100 bytes before the zero byte and 100 after it: string_byte_length reports 201, the other
  // builtins see only the first 100.
  const ztval plain = S(ascii + std::string(1, '\0') + accented);
  const ztval other = S(accented + std::string(1, '\0') + "abc");
  const ztval cut = S(accented + "\xE2\x82");
  const ScopedValueRoot keep_plain(plain), keep_other(other), keep_cut(cut);
  // An index past the end of string_byte_at falls back to the last byte before the zero byte: 97
  // in the ASCII text and 169, the second byte of the accented letter, in the other. The two bytes
  // cut short at the end decode as 0x2080, or 8320, and count as character 51.
  RunRows({
      {"string_byte_length", {plain}, "201"},
      {"string_length", {plain}, "100"},
      {"string_byte_at", {plain, R(500)}, "97"},
      {"string_char_at", {plain, R(101)}, "''"},
      {"string_copy", {plain, R(99), R(10)}, "'aa'"},
      {"string_pos", {S("\xC3\xA9"), plain}, "0"},
      {"string_length", {other}, "50"},
      {"string_byte_at", {other, R(1000)}, "169"},
      {"string_ord_at", {other, R(50)}, "233"},
      {"string_ord_at", {other, R(51)}, "-1"},
      {"string_last_pos", {S("a"), other}, "0"},
      {"string_length", {cut}, "51"},
      {"string_ord_at", {cut, R(51)}, "8320"},
      {"string_ord_at", {cut, R(50)}, "233"},
      {"string_char_at", {cut, R(52)}, "''"},
  });
}

// A sequence cut short by the end of the text decodes the bytes present, and no walk passes the end.
TEST_F(StringTest, CutShortSequences) {
  // The three-byte lead has just one continuation byte: 0x2 << 12 | 0x02 << 6 is 0x2080, or 8320.
  // In the last row a lone C3 decodes as 0xC0, whose lower-case form 0xE0 is written out as a full
  // two-byte sequence.
  const std::string cut = "a\xE2\x82";
  RunRows({
      {"string_length", {S(cut)}, "2"},
      {"string_ord_at", {S(cut), R(2)}, "8320"},
      {"string_copy", {S(cut), R(2), R(5)}, "'\xE2\x82'"},
      {"string_last_pos", {S("a"), S(cut)}, "1"},
      {"string_lower", {S("\xC3")}, "'\xC3\xA0'"},
  });
}

// Every code point of the Basic Multilingual Plane maps as the C library's C.UTF-8 tables map it.
TEST_F(StringTest, CaseMappingFollowsTheCLibrary) {
  locale_t c_utf8 = newlocale(LC_ALL_MASK, "C.UTF-8", locale_t{});
  ASSERT_TRUE(c_utf8);
  std::string text, upper, lower;
  // Starts at 1 because a zero byte would end the text. Surrogates are left out below, as they are
  // not characters of their own in UTF-8.
  for (uint32_t c = 1; c <= 0xFFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const auto w = static_cast<wint_t>(c);
    auto append = [](std::string& out, uint32_t code) {
      if (code < 0x80) {
        out += static_cast<char>(code);
      } else if (code < 0x800) {
        // 0xE9, for example, becomes C3 A9: the top five of its eleven bits go into the lead and
        // the low six into the continuation byte.
        out += {static_cast<char>(0xC0 | code >> 6), static_cast<char>(0x80 | (code & 0x3F))};
      } else {
        out += {static_cast<char>(0xE0 | code >> 12), static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
                static_cast<char>(0x80 | (code & 0x3F))};
      }
    };
    append(text, c);
    // The conversion applies only to characters the library classes as lower case; one that is not
    // stays unchanged even if towupper would map it. The lower-case text follows the same pattern.
    append(upper, iswlower_l(w, c_utf8) ? static_cast<uint32_t>(towupper_l(w, c_utf8)) : c);
    append(lower, iswupper_l(w, c_utf8) ? static_cast<uint32_t>(towlower_l(w, c_utf8)) : c);
  }
  freelocale(c_utf8);
  // All the characters go through one call for each direction, so this also checks that neighbours
  // do not affect each other's mapping.
  EXPECT_EQ(ValueAsString(Call("string_upper", {S(text)}))->text(), upper);
  EXPECT_EQ(ValueAsString(Call("string_lower", {S(text)}))->text(), lower);
  // With a null name setlocale only reports the current setting, so the check itself changes
  // nothing.
  const char* process_locale = setlocale(LC_ALL, nullptr);
  EXPECT_STREQ(process_locale, "C");
}

// Case mapping uses a locale of its own: a thread formatting numbers meanwhile keeps the process locale
// ("C", a point as decimal separator) whatever LANG says, and the two threads share no state.
TEST_F(StringTest, CaseMappingLeavesTheProcessLocaleToOtherThreads) {
  // Everything both threads touch is atomic. The formatting thread only counts mismatches, and the
  // main thread checks the total after joining it.
  std::atomic<bool> started = false, done = false;
  std::atomic<int> formatted = 0, wrong = 0;
  std::thread formatter([&] {
    char text[64];
    // The second condition makes sure of at least one full pass even if done is set early.
    while (!done.load() || formatted.load() == 0) {
      std::snprintf(text, sizeof text, "%.2f|%g", 1234.5, 0.25);
      const char* name = setlocale(LC_ALL, nullptr);
      if (std::string(text) != "1234.50|0.25" || !name || std::string(name) != "C") ++wrong;
      ++formatted;
      // Set after a complete pass, so the case mapping below starts only when the other thread is
      // already formatting.
      started = true;
    }
  });
  while (!started.load()) std::this_thread::yield();
  const ztval mixed = S("Istanbul İıi ÇŞĞÜÖ çşğüö ΣΑΣ straße");
  for (int i = 0; i < 200; ++i) {
    // The mapping is one character to one character and ignores context: the sharp s stays as it
    // is in upper case, and a sigma at the end of a word gets the ordinary lower-case form. Both
    // the dotted and the dotless small i become a plain "I", while the dotted capital maps down to
    // a plain "i".
    EXPECT_EQ(ValueAsString(Call("string_upper", {mixed}))->text(), "ISTANBUL İII ÇŞĞÜÖ ÇŞĞÜÖ ΣΑΣ STRAßE");
    EXPECT_EQ(ValueAsString(Call("string_lower", {mixed}))->text(), "istanbul iıi çşğüö çşğüö σασ straße");
  }
  // The flag has to be set before the join, or the other thread would never leave its loop.
  done = true;
  formatter.join();
  EXPECT_GT(formatted.load(), 0);
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_STREQ(setlocale(LC_ALL, nullptr), "C");
}

// The total pads on the left, and the result is cut at 255 characters: with a total of 300 the
// digit lies beyond the cut and only spaces remain, and with very many decimals "1." is followed
// by 253 zeros. Negative totals and decimals count as 0, and 2.5 then rounds to the even 2. A
// string argument is returned without padding.
TEST_F(StringTest, FormattingTrimsAndEnds) {
  // Trimming without a list removes Unicode spaces too, here U+3000 and U+00A0. A list replaces
  // that set and is applied repeatedly, so "xxyxa" loses every leading x and y. An entry that is
  // not a string turns the whole trim into no change, as "..a.." shows.
  RunRows({
      {"string_format", {R(3.14159), R(5), R(2)}, "'    3.14'"},
      {"string_format", {R(7), R(0), R(0)}, "'7'"},
      {"string_format", {R(-1.5), R(1), R(1)}, "'-1.5'"},
      {"string_format", {S("abc"), R(10), R(2)}, "'abc'"},
      {"string_format", {R(2.5), R(-4), R(-1)}, "'2'"},
      {"string_format", {R(1), R(300), R(0)}, "'" + std::string(255, ' ') + "'"},
      {"string_format", {R(1), R(0), R(2e9)}, "'1." + std::string(253, '0') + "'"},
      {"string_format", {R(1), R(2e9), R(2e9)}, "'" + std::string(255, ' ') + "'"},
      {"string_format", {kUndefinedValue, R(1), R(1)}, "raised Error: REAL argument is undefined\n"},
      {"string_trim", {S("  a b \t")}, "'a b'"},
      {"string_trim_start", {S("\xE3\x80\x80 x ")}, "'x '"},
      {"string_trim_end", {S(" x \xC2\xA0")}, "' x'"},
      {"string_trim_start", {S("xxyxa"), Strings({S("x"), S("y")})}, "'a'"},
      {"string_trim_end", {S("a--"), Strings({S("-")})}, "'a'"},
      {"string_trim", {S("..a.."), Strings({S("."), R(3)})}, "'..a..'"},
      {"string_trim", {S("-a-"), Strings({S(""), S("-")})}, "'a'"},
      {"string_trim", {S("a"), R(1)}, "raised argument 'substr' was invalid in call to 'string_trim': TypeError: type error\n"},
      {"string_starts_with", {S("abc"), S("")}, "true"},
      {"string_starts_with", {S("abc"), S("ab")}, "true"},
      {"string_starts_with", {S("a"), S("ab")}, "false"},
      {"string_ends_with", {S("abc"), S("")}, "true"},
      {"string_ends_with", {S("c"), S("bc")}, "false"},
      {"string_ends_with", {S("aé"), S("é")}, "true"},
  });
}

// The limit counts cuts, not parts: one cut of "a,,b" leaves ",b" whole. Among several delimiters
// that match at the same place the earlier in the list wins, so "ab" listed before "a" uses up
// both letters. A delimiter given as a number matches its display text.
TEST_F(StringTest, SplittingAndJoining) {
  const ztval abc = Strings({S("a"), S("b"), S("c")});
  const ScopedValueRoot keep(abc);
  // Offsets into the array start at 0, and negative ones count from the end. A negative count
  // walks backwards from the offset, so 2 with -2 joins "c" and then "b", and an offset of 9 is
  // pulled back to the last element. Numbers join as display text, 2.5 as "2.50".
  RunRows({
      {"string_split", {S("a,,b"), S(",")}, "['a','','b']"},
      {"string_split", {S("a,,b"), S(","), MakeBoolValue(true)}, "['a','b']"},
      {"string_split", {S("a,,b"), S(","), MakeBoolValue(false), R(1)}, "['a',',b']"},
      {"string_split", {S("a,b"), S("")}, "['a,b']"},
      {"string_split", {S("a,b"), S(","), MakeBoolValue(false), R(0)}, "['a,b']"},
      {"string_split", {S(""), S(","), MakeBoolValue(true)}, "[]"},
      {"string_split", {S(""), S(",")}, "['']"},
      {"string_split", {S("é,é"), S(",")}, "['é','é']"},
      {"string_split_ext", {S("a-b+c"), Strings({S("-"), S("+")})}, "['a','b','c']"},
      {"string_split_ext", {S("ab"), Strings({S("ab"), S("a")})}, "['','']"},
      {"string_split_ext", {S("abc"), Strings({})}, "['abc']"},
      {"string_split_ext", {S("a1b"), Strings({R(1)})}, "['a','b']"},
      {"string_join", {S(","), R(1), S("b"), R(2.5)}, "'1,b,2.50'"},
      {"string_join", {S(",")}, "''"},
      {"string_join_ext", {S("-"), abc, R(1)}, "'b-c'"},
      {"string_join_ext", {S("-"), abc, R(-1)}, "'c'"},
      {"string_join_ext", {S("-"), abc, R(2), R(-2)}, "'c-b'"},
      {"string_join_ext", {S("-"), abc, R(9), R(-2)}, "'c-b'"},
      {"string_concat", {}, "''"},
      {"string_concat", {S("a"), R(1), R(0.5)}, "'a10.50'"},
      {"string_concat_ext", {abc, R(0), R(-1)}, "'a'"},
      {"string_concat_ext", {abc}, "'abc'"},
  });
}

// Callback for string_foreach that appends its arguments as one array to the global "calls". The
// walk's order and the values it passes can then be read back from script-visible state, with no
// C++ variable shared between test and callback.
ztval RecordCall(ztval, ztval, int32_t argc, const ztval* argv) {
  const KeyId key = InternName("calls");
  QXArray* calls = ValueAsArray(GetGlobalObject()->GetOwnValue(key));
  if (!calls) {
    calls = NewZTLArray(0);
    // The new array is stored on the global object before the next allocation, so it is already
    // reachable when the array of arguments is created.
    GetGlobalObject()->DefineOwnValue(key, calls->ToValue(), kAttrPlainData);
  }
  // The arguments go into an array of their own, since the list behind argv belongs to the caller.
  calls->Push(NewZTLArrayFromValues(argv, argc)->ToValue());
  return kUndefinedValue;
}

// The callback receives the character and its position, counted in characters from 1. A start of
// -5 in five characters is the first one, 9 is pulled back to the last, a negative count walks
// backwards, and a count of 0 makes no call.
TEST_F(StringTest, ForeachWalksCharacters) {
  CScriptRef* f = CreateNativeFunctionObject(RecordCall, 2, false, "record");
  const ScopedValueRoot keep(MakeObjectValue(f));
  struct Walk {
    std::vector<ztval> range;
    const char* calls;
  };
  const Walk walks[] = {
      {{}, "[['h',1],['é',2],['l',3],['l',4],['o',5]]"},
      {{R(2), R(2)}, "[['é',2],['l',3]]"},
      {{R(3), R(-2)}, "[['l',3],['é',2]]"},
      {{R(-5), R(1)}, "[['h',1]]"},
      {{R(2), R(0)}, "[]"},
      {{R(9), R(-2)}, "[['o',5],['l',4]]"},
  };
  for (const Walk& walk : walks) {
    std::vector<ztval> args = {S("héllo"), MakeObjectValue(f)};
    args.insert(args.end(), walk.range.begin(), walk.range.end());
    // Each walk starts with an empty record; otherwise calls of earlier walks would pile up, and a
    // walk without calls could not show "[]".
    GetGlobalObject()->DefineOwnValue(InternName("calls"), NewZTLArray(0)->ToValue(), kAttrPlainData);
    EXPECT_EQ(Show(Call("string_foreach", args)), "undefined");
    std::string got = Show(GetGlobalObject()->GetOwnValue(InternName("calls")));
    EXPECT_EQ(got, walk.calls);
  }
}


// Random bytes (bad UTF-8, sequences cut short, inner zero bytes) and extreme integers through every
// builtin of the family: the only failures are script errors, and the sanitizers stay quiet.
TEST_F(StringTest, HostileTextsAndIntegers) {
  // Describes a builtin by one letter per argument, which the loop below turns into random values
  // of that kind.
  struct Shape {
    const char* builtin;
    const char* args;  // s text, i integer, a array of texts, f function
  };
  constexpr Shape kShapes[] = {
      {"string_length", "s"}, {"string_pos", "ss"}, {"string_pos_ext", "ssi"}, {"string_last_pos", "ss"},
      {"string_last_pos_ext", "ssi"}, {"string_copy", "sii"}, {"string_char_at", "si"}, {"string_ord_at", "si"},
      {"string_byte_length", "s"}, {"string_byte_at", "si"}, {"string_set_byte_at", "sii"},
      {"string_delete", "sii"}, {"string_insert", "ssi"}, {"string_lower", "s"}, {"string_upper", "s"},
      {"string_repeat", "si"}, {"string_letters", "s"}, {"string_digits", "s"}, {"string_lettersdigits", "s"},
      {"string_replace", "sss"}, {"string_replace_all", "sss"}, {"string_count", "ss"},
      {"string_hash_to_newline", "s"}, {"ord", "s"}, {"chr", "i"}, {"string_format", "iii"}, {"ansi_char", "i"},
      {"string_trim_start", "sa"}, {"string_trim_end", "s"}, {"string_trim", "sa"}, {"string_starts_with", "ss"},
      {"string_ends_with", "ss"}, {"string_split", "ss"}, {"string_split_ext", "sa"}, {"string_join", "sss"},
      {"string_join_ext", "saii"}, {"string_concat", "ss"}, {"string_concat_ext", "aii"},
      {"string_foreach", "sfii"},
  };
  CScriptRef* f = CreateNativeFunctionObject(RecordCall, 2, false, "record");
  // The function is used in every round, while the values built for a call are new each time.
  const ScopedValueRoot keep(MakeObjectValue(f));
  const char kBytes[] = {'a', 'b', ',', '#', '\\', ' ', '\0', '\x80', '\xBF', '\xC3', '\xA9', '\xE2', '\x82',
                         '\xAC', '\xF0', '\x9F', '\xF8', '\xFF', '\x09', '\xE3'};
  // Mixes both int32 extremes, whose negation or increment overflows, with small values around 0
  // and the edges of a byte.
  const int32_t kIntegers[] = {INT32_MIN, INT32_MIN + 1, -100, -2, -1, 0, 1, 2, 3, 4, 7, 255, 256, 100000, INT32_MAX};
  uint32_t x = 2463534242u;
  // An xorshift generator. The starting value must not be 0, since the shifts and exclusive ors
  // would then give 0 for ever.
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  auto text = [&] {
    std::string t;
    // Between 0 and 8 bytes, short enough that sequences are often cut off by the end of the text.
    for (uint32_t n = next() % 9; n > 0; --n) t += kBytes[next() % sizeof kBytes];
    return S(t);
  };
  for (int round = 0; round < 2000; ++round) {
    for (const Shape& shape : kShapes) {
      std::vector<ztval> args;
      for (const char* a = shape.args; *a; ++a) {
        switch (*a) {
          case 's': args.push_back(text()); break;
          case 'i': args.push_back(R(kIntegers[next() % std::size(kIntegers)])); break;
          case 'a': args.push_back(Strings({text(), text(), text()})); break;
          // The remaining letter is "f", the recording function.
          default: args.push_back(MakeObjectValue(f)); break;
        }
      }
      try {
        Call(shape.builtin, args);
      } catch (const ZTScriptException&) {
        const std::string thrown = GetThrownValueText();
        // Only two script errors are accepted: an index string_set_byte_at refuses and a result
        // string_repeat finds too long. Any other text fails with the builtin's name.
        EXPECT_TRUE(thrown.find("index beyond end of string") != std::string::npos ||
                    thrown.find("Invalid string length") != std::string::npos)
            << shape.builtin << ": " << thrown;
      }
    }
    // string_foreach adds a record for each character it visits, so the array is replaced after
    // each round to keep it from growing through all 2000.
    GetGlobalObject()->DefineOwnValue(InternName("calls"), NewZTLArray(0)->ToValue(), kAttrPlainData);
  }
}

// string_format against Python's "%w.pf" (string_format_oracle.py) for 10^4 values, totals and decimals.
TEST_F(StringTest, FormatEqualsPythonsFixedPoint) {
  std::ifstream cases(ZT_FORMAT_CASES);
  ASSERT_TRUE(cases.good()) << ZT_FORMAT_CASES;
  std::string line;
  int checked = 0;
  while (std::getline(cases, line)) {
    // Only the part before the first tab is read as fields. The expected text after it is taken as
    // it stands, because its leading spaces are the padding under test and a stream would skip
    // them.
    const size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos);
    std::istringstream fields(line.substr(0, tab));
    std::string hex;
    int total = 0, decimals = 0;
    fields >> hex >> total >> decimals;
    // strtod also reads hexadecimal floating-point text, which gives the exact double with no
    // decimal rounding.
    const double value = std::strtod(hex.c_str(), nullptr);
    const ztval got = Call("string_format", {R(value), R(total), R(decimals)});
    EXPECT_EQ(ValueAsString(got)->text(), line.substr(tab + 1)) << line;
    ++checked;
  }
  // Catches a case file that is shorter than it should be, which the loop alone would accept.
  EXPECT_EQ(checked, 10000);
}

// ---- Display text and the type builtins

class TypeTest : public StringTest {
 protected:
  // Extends the string set-up rather than replacing it, since RunRows and the rows' arrays and
  // texts are used here as well.
  void SetUp() override {
    StringTest::SetUp();
    RegisterBuiltinFamily(kTypeFamily);
  }
};

// Stands in wherever a test needs a function value or its name but never its effect.
ztval NoOp(ztval, ztval, int32_t, const ztval*) { return kUndefinedValue; }

// An object whose own "constructor" is a function of that name.
ztval MadeBy(const char* name) {
  QXObjectBase* object = NewPlainObject();
  // The name given to the function is what instanceof reads back through this property.
  object->DefineOwnValue(InternName("constructor"), MakeObjectValue(CreateNativeFunctionObject(NoOp, 0, false, name)),
                         kAttrPlainData);
  return MakeObjectValue(object);
}

TEST_F(TypeTest, DisplayText) {
  ZTLArray* self_holder = NewZTLArray(0);
  const ScopedValueRoot keep(self_holder->ToValue());
  // The array becomes its own element, so building its text must notice the cycle instead of
  // recursing without end.
  self_holder->Push(self_holder->ToValue());
  const ztval nested = Strings({R(1), S("a"), Strings({R(2)})});
  const ScopedValueRoot keep_nested(nested);
  // A fraction is written with two decimals, so 0.001 shows as 0.00, while 2.0 shows as 2; 1e19 is
  // whole and still gets decimals. A placeholder without a matching argument stays as it is.
  // Doubled braces are reduced only when there are arguments to insert: "{{0}}" with 7 gives
  // "{0}", but a lone "{{" is left alone, also with an empty argument array.
  RunRows({
      {"string", {R(1.5)}, "'1.50'"},
      {"string", {R(2.0)}, "'2'"},
      {"string", {R(0.001)}, "'0.00'"},
      {"string", {R(-0.5)}, "'-0.50'"},
      {"string", {R(1e19)}, "'10000000000000000000.00'"},
      {"string", {R(NAN)}, "'NaN'"},
      {"string", {R(-INFINITY)}, "'-inf'"},
      {"string", {MakeBoolValue(true)}, "'1'"},
      {"string", {kUndefinedValue}, "'undefined'"},
      {"string", {MakeInt64Value(5)}, "'5'"},
      {"string", {nested}, "'[ 1,\"a\",[ 2 ] ]'"},
      {"string", {self_holder->ToValue()}, "'[ \"Warning: recursive array found\" ]'"},
      {"string", {S("{0} and {1}"), S("x"), R(2.5)}, "'x and 2.50'"},
      {"string", {S("{2}"), R(1)}, "'{2}'"},
      {"string", {S("{{0}}"), R(7)}, "'{0}'"},
      {"string", {S("{{")}, "'{{'"},
      {"string", {S("{}"), R(1)}, "'{}'"},
      {"string", {kUnsetValue}, "raised Error: STRING argument is unset\n"},
      {"string_ext", {S("{1}{0}"), Strings({S("a"), S("b")})}, "'ba'"},
      {"string_ext", {S("{{"), Strings({})}, "'{{'"},
      {"string_ext", {S("x"), R(5)}, "raised argument 'args' was invalid in call to 'string_ext': TypeError: type error\n"},
  });
}

// A real counts as true only above 0.5. The kind tests go by representation, so an int32 5 is not
// is_real, and an unset value is not is_undefined although typeof calls it "undefined". is_nan
// asks whether a value fails to work as a number: undefined, arrays, structs and "abc" do, "12"
// and null do not.
TEST_F(TypeTest, ConversionsAndTests) {
  const ztval array = Strings({R(1)});
  const ScopedValueRoot keep_array(array);
  const ztval object = MakeObjectValue(NewPlainObject());
  const ScopedValueRoot keep_object(object);
  const ztval function = MakeObjectValue(CreateNativeFunctionObject(NoOp, 0, false, "f"));
  const ScopedValueRoot keep_function(function);
  // Two constructor names with different outcomes: "Enemy" is returned as it is, while "Objective"
  // gives "struct", the answer a plain object gets.
  const ztval enemy = MadeBy("Enemy"), objective = MadeBy("Objective");
  const ScopedValueRoot keep_enemy(enemy), keep_objective(objective);
  const ztval null_pointer = MakeRawPointerValue(nullptr);
  const ztval resource = MakeResourceRefValue(1, 3);
  // ptr reads a string as hexadecimal with or without "0x". A real is cut towards zero and masked
  // to 48 bits, so -2.5 becomes -2 and then 2^48 - 2 = 281474976710654.
  RunRows({
      {"real", {S("3.5")}, "3.5"},
      {"real", {kUndefinedValue}, "raised Error: REAL argument is undefined\n"},
      {"bool", {R(0.5)}, "false"},
      {"bool", {R(0.51)}, "true"},
      {"bool", {null_pointer}, "false"},
      {"bool", {array}, "raised Error: bool argument is array\n"},
      {"int64", {R(5.7)}, "int64 5"},
      {"ptr", {S("ff")}, "ptr 255"},
      {"ptr", {S("0xff")}, "ptr 255"},
      {"ptr", {MakeBoolValue(true)}, "ptr 1"},
      {"ptr", {R(-2.5)}, "ptr 281474976710654"},  // the low 48 bits of -2
      {"ptr", {kUndefinedValue}, "raised Error: PTR argument is undefined\n"},
      {"ptr", {kUnsetValue}, "raised Error: PTR argument is unset\n"},
      {"ptr", {kNullValue}, "raised Error: PTR argument incorrect type null\n"},
      {"is_real", {R(5)}, "true"},
      {"is_real", {MakeInt32Value(5)}, "false"},
      {"is_real", {MakeInt64Value(5)}, "false"},
      {"is_numeric", {MakeBoolValue(true)}, "true"},
      {"is_numeric", {S("5")}, "false"},
      {"is_undefined", {kUndefinedValue}, "true"},
      {"is_undefined", {kUnsetValue}, "false"},
      {"typeof", {kUnsetValue}, "'undefined'"},
      {"is_method", {function}, "true"},
      {"is_callable", {function}, "true"},
      {"is_method", {object}, "false"},
      {"is_struct", {object}, "true"},
      {"is_struct", {function}, "true"},
      {"is_struct", {array}, "false"},
      {"is_array", {array}, "true"},
      {"is_nan", {kUndefinedValue}, "true"},
      {"is_nan", {object}, "true"},
      {"is_nan", {array}, "true"},
      {"is_nan", {S("abc")}, "true"},
      {"is_nan", {S("12")}, "false"},
      {"is_nan", {kNullValue}, "false"},
      {"is_nan", {R(NAN)}, "true"},
      {"is_nan", {MakeInt32Value(1)}, "false"},
      {"is_infinity", {R(-INFINITY)}, "true"},
      {"is_infinity", {R(1e308)}, "false"},
      {"is_ptr", {null_pointer}, "true"},
      {"is_int64", {MakeInt64Value(1)}, "true"},
      {"is_handle", {resource}, "true"},
      {"is_handle", {object}, "false"},
      {"typeof", {R(1.5)}, "'number'"},
      {"typeof", {MakeInt64Value(1)}, "'int64'"},
      {"typeof", {function}, "'method'"},
      {"typeof", {resource}, "'[[unknown]]'"},
      {"typeof", {array}, "'array'"},
      {"typeof", {object}, "'struct'"},
      {"typeof", {kNullValue}, "'null'"},
      {"typeof", {null_pointer}, "'ptr'"},
      {"instanceof", {object}, "'struct'"},
      {"instanceof", {enemy}, "'Enemy'"},
      {"instanceof", {objective}, "'struct'"},
      {"instanceof", {function}, "'function'"},
      {"instanceof", {R(1)}, "undefined"},
  });
}

// The test looks for the constructor on the object's prototypes and not on the object itself. The
// child finds it one step up and the grandchild two, but the prototype, which owns the property,
// answers false. A number as the first argument is simply false, while undefined as the second
// throws.
TEST_F(TypeTest, InstanceofFollowsPrototypes) {
  const ztval constructor = MakeObjectValue(CreateNativeFunctionObject(NoOp, 0, false, "C"));
  const ScopedValueRoot keep_constructor(constructor);
  QXObjectBase* prototype = NewPlainObject();
  const ScopedValueRoot keep_prototype(MakeObjectValue(prototype));
  prototype->DefineOwnValue(InternName("constructor"), constructor, kAttrPlainData);
  QXObjectBase* child = NewObjectWithPrototype(prototype);
  QXObjectBase* grandchild = NewObjectWithPrototype(child);
  // Both objects stay rooted because the rows are built and run after further allocations.
  const ScopedValueRoot keep_child(MakeObjectValue(child)), keep_grandchild(MakeObjectValue(grandchild));
  RunRows({
      {"is_instanceof", {MakeObjectValue(child), constructor}, "true"},
      {"is_instanceof", {MakeObjectValue(grandchild), constructor}, "true"},
      {"is_instanceof", {MakeObjectValue(prototype), constructor}, "false"},
      {"is_instanceof", {R(1), constructor}, "false"},
      {"is_instanceof", {MakeObjectValue(child), kUndefinedValue},
       "raised argument 'struct' was invalid in call to 'is_instanceof': TypeError: unable to access property of \"undefined\"\n"},
  });
}

}  // namespace
}  // namespace zt
