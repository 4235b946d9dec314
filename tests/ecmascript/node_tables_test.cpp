// Number parsing, URI coding and the 64-bit BigInt conversions against node's answers
// (data/node_tables.tsv, made by data/make_node_tables.js), with the runtime's own departures from the
// standard checked as departures.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "realm_test_support.h"
#include "script/operators.h"
#include "script/registry.h"

namespace zt {
namespace {

using testing_support::RealmTest;

// One table line, all columns kept as text. The op decides how they are read: parsing rows hold
// hex bytes and a radix or "-", while Add rows hold their two operands in input and radix.
struct Row {
  std::string op, input, radix, expected;
};

// A file that cannot be opened gives no rows rather than an error, so each test first asserts a
// minimum row count. A line with too few tabs leaves its remaining fields empty.
std::vector<Row> ReadTable() {
  std::ifstream in(std::string(ZT_TEST_DATA_DIR) + "/node_tables.tsv");
  std::vector<Row> rows;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    Row r;
    std::getline(fields, r.op, '\t');
    std::getline(fields, r.input, '\t');
    std::getline(fields, r.radix, '\t');
    std::getline(fields, r.expected, '\t');
    rows.push_back(r);
  }
  return rows;
}

// Two digits make one byte, so "2b30" becomes "+0". An odd last digit is dropped, and empty text
// stays empty.
std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// node's "-0", "NaN", "Infinity" and shortest round-trip texts.
double NodeNumber(const std::string& text) {
  if (text == "NaN") return std::nan("");
  return std::strtod(text.c_str(), nullptr);
}

// Plain == would call NaN unequal to itself and 0 equal to -0; here two NaNs match and 0 against
// -0 does not.
bool SameNumber(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

class NodeTablesTest : public RealmTest {
 protected:
  // Runs once for the suite. The rows hold only strings and no runtime values, so they can outlive
  // each test's realm.
  static void SetUpTestSuite() { rows_ = ReadTable(); }
  static std::vector<Row> rows_;

  // Returns copies in file order. An op listed twice would select its rows twice.
  std::vector<Row> RowsOf(std::initializer_list<const char*> ops) {
    std::vector<Row> selected;
    for (const Row& r : rows_) {
      for (const char* op : ops) {
        if (r.op == op) selected.push_back(r);
      }
    }
    return selected;
  }
};
std::vector<Row> NodeTablesTest::rows_;

// Where the runtime's text to number readers answer otherwise than ECMAScript: a sign followed by an
// uppercase hexadecimal literal or by a C infinity word reads through strtod; parseFloat takes strtod's
// infinity words in any case and prefix, and refuses decimal literals beyond the double range; parseInt
// accumulates its digits in a double, rounding at every step (Python's float arithmetic gives the
// value below).
const std::map<std::tuple<std::string, std::string, std::string>, double> kDepartures = {
    {{"ToNumber", "+0X10", "-"}, 16},        {{"ToNumber", "-0X10", "-"}, -16},
    {{"ToNumber", "+inf", "-"}, INFINITY},   {{"ToNumber", "-inf", "-"}, -INFINITY},
    {{"parseFloat", "+inf", "-"}, INFINITY}, {{"parseFloat", "-inf", "-"}, -INFINITY},
    {{"parseFloat", "INF", "-"}, INFINITY},  {{"parseFloat", "Infinit", "-"}, INFINITY},
    {{"parseFloat", "1e400", "-"}, NAN},     {{"parseInt", "9007199254740993", "36"}, 1.989698611603181e+24},
};

TEST_F(NodeTablesTest, NumberParsingMatchesNodeExceptTheDepartures) {
  const std::vector<Row> rows = RowsOf({"ToNumber", "parseInt", "parseFloat"});
  ASSERT_GT(rows.size(), 500u);
  size_t departures_seen = 0;
  for (const Row& r : rows) {
    const std::string text = FromHex(r.input);
    SCOPED_TRACE(r.op + " '" + text + "' radix " + r.radix);
    // "-" means that no radix was passed: argc is then 1 and the second slot is only a filler. Any
    // other text becomes a numeric second argument.
    const ztval argv[] = {Str(text.c_str()), r.radix == "-" ? kUndefinedValue : MakeRealValue(std::stod(r.radix))};
    const int32_t argc = r.radix == "-" ? 1 : 2;
    double got = 0;
    if (r.op == "ToNumber") got = JS_ToNumber(argv[0]);
    if (r.op == "parseInt") got = JS_ToNumber(JS_ParseInt(argc, argv));
    if (r.op == "parseFloat") got = JS_ToNumber(JS_ParseFloat(argc, argv));
    const double node = NodeNumber(r.expected);
    const auto departure = kDepartures.find({r.op, text, r.radix});
    // A departure is pinned from both sides: the runtime must give the listed value and node must
    // not, so an entry fails once the two agree.
    if (departure != kDepartures.end()) {
      ++departures_seen;
      EXPECT_TRUE(SameNumber(got, departure->second)) << got;
      EXPECT_FALSE(SameNumber(node, departure->second)) << "node agrees: no longer a departure";
    } else {
      EXPECT_TRUE(SameNumber(got, node)) << "runtime " << got << ", node " << r.expected;
    }
  }
  // Catches entries that no row exercised, for instance because the input text in the key differs
  // from the table's by one character.
  EXPECT_EQ(departures_seen, kDepartures.size());
}

TEST_F(NodeTablesTest, NumberTextIsNodesOverTheWholeRange) {
  const std::vector<Row> rows = RowsOf({"NumberText"});
  ASSERT_GT(rows.size(), 2000u);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.input);
    // The input is the double's bit pattern in hex, so 3ff0000000000000 is 1. Going through the
    // bits keeps decimal parsing out of a test of decimal printing.
    const double d = std::bit_cast<double>(std::stoull(r.input, nullptr, 16));
    EXPECT_EQ(Text(MakeStringValue(JS_ToString(MakeRealValue(d)))), r.expected);
  }
}

// An operand or result of the addition rows: s:text, g:bigint, n:number, b:bool, null or undefined.
ztval Operand(const std::string& text) {
  // The two bare words are tested before the prefix is cut: "null" would otherwise lose two
  // letters and reach std::stod as "ll", which throws.
  if (text == "null") return kNullValue;
  if (text == "undefined") return kUndefinedValue;
  const std::string rest = text.substr(2);
  if (text[0] == 's') return MakeStringValueFromStdString(std::string(rest));
  // The digits go in as a string, because a double would round integers beyond 2^53.
  if (text[0] == 'g') return JS_ToBigInt(MakeStringValueFromStdString(std::string(rest)));
  if (text[0] == 'b') return MakeBoolValue(rest == "true");
  return MakeRealValue(std::stod(rest));
}

// The prefix keeps results of different types apart when their digits agree: the string 1 is "s:1"
// and the number 1 is "n:1". Any kind other than string and BigInt falls through to "n:".
std::string OperandText(ztval v) {
  if (Is(v, ValueKind::String)) return "s:" + JS_ToString(v)->text();
  if (Is(v, ValueKind::BigInt)) return "g:" + JS_ToString(v)->text();
  return "n:" + JS_ToString(v)->text();
}

TEST_F(NodeTablesTest, AdditionWithBigIntsIsNodes) {
  const std::vector<Row> rows = RowsOf({"Add"});
  ASSERT_GT(rows.size(), 10u);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.input + " + " + r.radix);
    const ztval a = Operand(r.input);
    // The first operand stays rooted while the second is built, and both stay rooted during the
    // addition.
    const ScopedValueRoot keep_a(a);
    const ztval b = Operand(r.radix);
    const ScopedValueRoot keep_b(b);
    // An "e:" row gives only the start of the error text. For "e:TypeError" the first 9 characters
    // are compared, so the runtime's own message may follow.
    if (r.expected.rfind("e:", 0) == 0) {
      EXPECT_EQ(ErrorText(Caught([&] { DoAddJS(a, b); })).substr(0, r.expected.size() - 2), r.expected.substr(2));
    } else {
      EXPECT_EQ(OperandText(DoAddJS(a, b)), r.expected);
    }
  }
}

// Decoding does not refuse overlong forms or encoded surrogates: their bytes pass as they came, except
// that an overlong reserved character keeps its escapes.
const std::map<std::pair<std::string, std::string>, std::string> kURIDepartures = {
    {{"decodeURI", "%C0%AF"}, "%C0%AF"},
    {{"decodeURIComponent", "%C0%AF"}, "\xC0\xAF"},
    {{"decodeURI", "%ED%A0%80"}, "\xED\xA0\x80"},
    {{"decodeURIComponent", "%ED%A0%80"}, "\xED\xA0\x80"},
};

TEST_F(NodeTablesTest, URICodingMatchesNodeExceptTheDepartures) {
  const std::vector<Row> rows = RowsOf({"encodeURI", "encodeURIComponent", "decodeURI", "decodeURIComponent"});
  ASSERT_GT(rows.size(), 40u);
  std::map<std::string, ztval> functions;
  QXObjectBase* holder = JS_NewObject();
  // The functions are defined on a scratch object and fetched back by name, so each row's op finds
  // its function in the map.
  for (const Builtin& row : URIFunctionBuiltins()) {
    DefineBuiltin(row, FunctionLanguage::JavaScript, holder);
    functions[row.name] = holder->Get(InternName(row.name));
  }
  size_t departures_seen = 0;
  for (const Row& r : rows) {
    const std::string text = FromHex(r.input);
    SCOPED_TRACE(r.op + " '" + text + "'");
    // Kept as a lambda so that the same call can be run directly for its result or handed to
    // Caught for its error.
    auto run = [&] { return Call(functions.at(r.op), kUndefinedValue, {Str(text.c_str())}); };
    const auto departure = kURIDepartures.find({r.op, text});
    if (departure != kURIDepartures.end()) {
      ++departures_seen;
      EXPECT_EQ(Text(run()), departure->second);
      EXPECT_EQ(r.expected, "URIError") << "node agrees: no longer a departure";
    } else if (r.expected == "URIError") {
      // rfind from position 0 works as a prefix test; what follows "URI Decode " is left open.
      EXPECT_EQ(ErrorText(Caught(run)).rfind("URIError: URI Decode ", 0), 0u);
    } else {
      // Expected results are hex like the inputs, which lets the table carry bytes that would
      // break its tab and line layout.
      EXPECT_EQ(Text(run()), FromHex(r.expected));
    }
  }
  EXPECT_EQ(departures_seen, kURIDepartures.size());
}

TEST_F(NodeTablesTest, BigInt64ConversionsMatchAsIntNAndAsUintN) {
  const std::vector<Row> rows = RowsOf({"BigInt64"});
  ASSERT_GT(rows.size(), 100u);
  ::testing::internal::CaptureStderr();  // wrapped remainders print their range line
  for (const Row& r : rows) {
    SCOPED_TRACE(r.input);
    std::istringstream expected(r.expected);
    long long as_int = 0;
    unsigned long long as_uint = 0;
    // One column holds both answers, signed first, parted by a space: for 18446744073709551615
    // they are -1 and 18446744073709551615.
    expected >> as_int >> as_uint;
    const ztval n = JS_ToBigInt(Str(r.input.c_str()));
    const ztval signed_word = JS_ToBigInt64(n);
    const ztval unsigned_word = JS_ToBigUint64(n);
    ASSERT_TRUE(Is(signed_word, ValueKind::Int64));
    EXPECT_EQ(DecodeInt64(signed_word), as_int);
    // The unsigned word is read through the signed decoder and cast back, which restores the upper
    // half of the range: -1 becomes 18446744073709551615.
    EXPECT_EQ(static_cast<uint64_t>(DecodeInt64(unsigned_word)), as_uint);
  }
  ::testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace zt
