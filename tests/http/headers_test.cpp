/*
 * Runs parse_headers over a table of header texts in strict and lenient mode, comparing the
 * resulting entries, the exception text and the log lines of each run. The other tests cover what
 * surrounds that parser: the name order that HeaderMap sorts and looks up by, the two readers of
 * Content-Length, and the token check and escaping used on methods. The expected entry lists stand
 * in the map's own order, not in the order of the text. The tests share no state, and each table
 * row is traced by its name or text, so a failure shows which input caused it.
 */
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "http/http.h"
#include "support/log_recorder.h"

namespace zt::http {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Copies the pairs in map order, so comparing with a plain vector also checks the sorting and
// which spelling of a repeated name was kept, which a lookup without case would hide.
Entries EntriesOf(const HeaderMap& map) { return {map.begin(), map.end()}; }

// One text with the outcome of each mode. An error string counts where its entries are missing and
// is left empty otherwise.
struct Case {
  const char* name;
  std::string text;
  std::optional<Entries> strict;  // nothing: strict mode throws `strict_error`
  std::string strict_error;
  std::optional<Entries> lenient;  // nothing: lenient mode throws `lenient_error`
  std::string lenient_error;
  std::string lenient_log;  // the verbose line lenient mode writes, if any
};

TEST(ParseHeadersTest, BothModesOverTheTable) {
  // The offset its error names is that of the tab: "A: 1" takes bytes 0 to 3, CR and LF 4 and 5,
  // so the second line starts at 6.
  const std::string tab_continuation = "A: 1\r\n\tmore\r\n";
  // Offsets count from the start of the whole text, not of the line. In "A: 1\r\nB: x\x01y" the
  // second line starts at 6, its value at 9, and the control byte is at 10.
  const Case cases[] = {
      {"repeated names join under the first spelling", "Set-Cookie: a\r\nset-cookie: b",
       Entries{{"Set-Cookie", "a,b"}}, "", Entries{{"Set-Cookie", "a,b"}}, "", ""},
      {"blanks around a value are dropped", "X-Pad:   text   \r\nX-Tabs:\t\tt\t", Entries{{"X-Pad", "text"}, {"X-Tabs", "t"}},
       "", Entries{{"X-Pad", "text"}, {"X-Tabs", "t"}}, "", ""},
      {"a value of blanks is empty", "X-Empty:    ", Entries{{"X-Empty", ""}}, "", Entries{{"X-Empty", ""}}, "", ""},
      {"a space in a name", "Bad Name: v", std::nullopt,
       "Invalid character (byte value 32) in header name at byte offset 3", Entries{{"Bad Name", "v"}}, "",
       "5: zt::http::parse_headers: Invalid character (byte value 32) in header name at byte offset 3\n"},
      {"a control byte in a value", "A: 1\r\nB: x\x01y", std::nullopt,
       "Invalid character (byte value 1) in header value at byte offset 10", Entries{{"A", "1"}, {"B", "x\x01y"}}, "",
       "5: zt::http::parse_headers: Invalid character (byte value 1) in header value at byte offset 10\n"},
      {"a high byte in a value", "B: \xff", std::nullopt,
       "Invalid character (byte value 255) in header value at byte offset 3", Entries{{"B", "\xff"}}, "",
       "5: zt::http::parse_headers: Invalid character (byte value 255) in header value at byte offset 3\n"},
      {"a tab-led second line", tab_continuation, std::nullopt,
       "Obsolete RFC2616-style header continuation line found at byte offset 6", std::nullopt,
       "Obsolete RFC2616-style header continuation line found at byte offset 6", ""},
      {"a space-led third line", "A: 1\r\nB: 2\r\n more", std::nullopt,
       "Obsolete RFC2616-style header continuation line found at byte offset 12", std::nullopt,
       "Obsolete RFC2616-style header continuation line found at byte offset 12", ""},
      {"a line without a colon", "no colon here\r\nA: 1", std::nullopt, "Invalid header line at byte offset 0",
       Entries{{"A", "1"}}, "", ""},
      {"a colon only as the first byte", "A: 1\r\n:x", std::nullopt, "Invalid header line at byte offset 6",
       Entries{{"A", "1"}}, "", ""},
      {"a trailing empty line", "A: 1\r\n\r\n", Entries{{"A", "1"}}, "", Entries{{"A", "1"}}, "", ""},
      {"an empty line before more", "A: 1\r\n\r\nB: 2", std::nullopt, "Invalid header line at byte offset 6",
       Entries{{"A", "1"}, {"B", "2"}}, "", ""},
      {"no text", "", Entries{}, "", Entries{}, "", ""},
      {"names keep their case and order without it", "b: 2\r\nA: 1\r\nC: 3",
       Entries{{"A", "1"}, {"b", "2"}, {"C", "3"}}, "", Entries{{"A", "1"}, {"b", "2"}, {"C", "3"}}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool strict : {true, false}) {
      SCOPED_TRACE(strict ? "strict" : "lenient");
      const auto& want = strict ? c.strict : c.lenient;
      const std::string& want_error = strict ? c.strict_error : c.lenient_error;
      // Made anew for each mode, so a line logged by the lenient run can't be counted against
      // another run.
      testing::LogRecorder logs;
      try {
        const HeaderMap got = parse_headers(c.text, strict);
        // Has to be fatal: the next line dereferences `want`, which is empty where an error was
        // expected.
        ASSERT_TRUE(want.has_value()) << "no error, wanted " << want_error;
        EXPECT_EQ(EntriesOf(got), *want);
      } catch (const std::invalid_argument& e) {
        // Reached with entries wanted, this fails and prints the unexpected error.
        EXPECT_FALSE(want.has_value()) << e.what();
        EXPECT_EQ(e.what(), want_error);
      }
      // Strict mode must log nothing, and so must a lenient parse that throws or skips a line
      // without a colon; the row's line is expected from the lenient run alone.
      std::vector<std::string> wanted_logs;
      if (!strict && !c.lenient_log.empty()) wanted_logs.push_back(c.lenient_log);
      EXPECT_EQ(logs.lines(), wanted_logs);
    }
  }
}

TEST(ParseHeadersTest, NamesCompareWithoutCaseAndHighBytesOrderFirst) {
  const HeaderNameLess less;
  // Neither name being less than the other is what makes them the same key to the map, so both
  // directions are needed.
  EXPECT_FALSE(less("content-length", "Content-Length"));
  EXPECT_FALSE(less("Content-Length", "content-length"));
  EXPECT_TRUE(less("Accept", "accept-encoding")) << "a prefix orders first";
  // 0xc3 is -61 as a signed byte, below any ASCII letter; compared as unsigned it would come after
  // them.
  EXPECT_TRUE(less("\xc3\xa9", "A")) << "bytes from 0x80 compare as signed";
  // The first letters decide: 'a' is 97 and 'Z' is 90, so without lowering the answer would be
  // false; 'z' is 122.
  EXPECT_TRUE(less("a_", "Z")) << "Z is lowered before comparing";
  HeaderMap map;
  map["Content-Type"] = "a";
  EXPECT_EQ(map.count("CONTENT-TYPE"), 1u);
}

TEST(ContentLengthTest, LeadingDigitsThatFitThirtyTwoBits) {
  // 4294967295 is the largest 32-bit value, and one more gives nothing instead of wrapping to 0.
  // Reading stops at the first byte that isn't a digit, so "42abc" gives 42, but a blank or sign
  // in front leaves no leading digit.
  const std::pair<const char*, std::optional<uint32_t>> cases[] = {
      {"0", 0u}, {"1048576", 1048576u}, {"42abc", 42u}, {"4294967295", 4294967295u},
      {"4294967296", std::nullopt}, {"", std::nullopt}, {"x1", std::nullopt}, {" 5", std::nullopt},
      {"-1", std::nullopt},
  };
  for (const auto& [text, want] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ParseContentLength(text), want);
  }
}

// The Content-Length of a response as its lenient parse leaves it: repeated fields joined by ','.
TEST(ContentLengthTest, AFaultIsALengthThatCannotFrameTheBody) {
  const char* invalid = "invalid Content-Length";
  const char* conflicting = "conflicting Content-Length values";
  // A null fault means the headers can frame the body. Repeats are compared by value after
  // trimming blanks, so "05,5" agrees while "5,7" conflicts. The largest length is
  // 9223372036854775807, the top of a signed 64-bit integer. With Transfer-Encoding present even
  // "0x10" is no fault, as that header does the framing.
  const std::pair<Entries, const char*> cases[] = {
      {{{"Content-Length", "5"}}, nullptr},
      {{{"content-length", "5,5"}}, nullptr},
      {{{"Content-Length", " 5 , 5"}}, nullptr},
      {{{"Content-Length", "9223372036854775807"}}, nullptr},
      {{}, nullptr},
      {{{"Content-Length", "0x10"}, {"Transfer-Encoding", "chunked"}}, nullptr},
      {{{"Content-Length", "5,7"}}, conflicting},
      {{{"Content-Length", "05,5"}}, nullptr},
      {{{"Content-Length", "9223372036854775808"}}, invalid},
      {{{"Content-Length", "18446744073709551616"}}, invalid},
      {{{"Content-Length", "0x10"}}, invalid},
      {{{"Content-Length", "-1"}}, invalid},
      {{{"Content-Length", "+5"}}, invalid},
      {{{"Content-Length", ""}}, invalid},
      {{{"Content-Length", "5,"}}, invalid},
      {{{"Content-Length", "5 5"}}, invalid},
  };
  for (const auto& [entries, fault] : cases) {
    HeaderMap headers(entries.begin(), entries.end());
    SCOPED_TRACE(entries.empty() ? "none" : entries[0].second);
    const std::optional<std::string> got = ContentLengthFault(headers);
    if (fault == nullptr) {
      EXPECT_EQ(got, std::nullopt);
    } else {
      ASSERT_TRUE(got.has_value());
      // The message quotes the joined field as a whole, for example "5,7" and not the part that
      // disagreed. The lookup ignores case, so it works for any spelling of the name.
      EXPECT_EQ(*got, std::string(fault) + " \"" + headers.at("Content-Length") + "\"");
    }
  }
}

TEST(TokenTest, MethodsAreTokens) {
  for (const char* method : {"GET", "PATCH", "get", "M-SEARCH", "X!#$%&'*+.^_`|~9"}) EXPECT_TRUE(IsToken(method)) << method;
  // The accented letter is bytes above 0x7F in UTF-8, which no token may hold; the others fail on
  // being empty, a blank, a line break, a tab or a parenthesis.
  for (const char* method : {"", "GET /x", "GET\r\nX: 1", "G\tT", "GÉT", "(GET)"}) EXPECT_FALSE(IsToken(method)) << method;
  // CR and LF get their short escapes, other control bytes two upper-case hex digits.
  EXPECT_EQ(EscapedText("a\r\nb\x01\x7f"), "a\\r\\nb\\x01\\x7F");
}

}  // namespace
}  // namespace zt::http
