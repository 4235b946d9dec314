// String and RegExp calls against node's answers (data/string_tables.tsv, made by
// data/make_string_tables.js): each row's receiver and arguments are made here, the call is made, and its
// result is written in the table's notation and compared.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "core/core.h"
#include "ecmascript/js_regexp.h"
#include "realm_test_support.h"
#include "table_notation.h"

namespace zt {
namespace string_tables_test {
namespace {

using testing_support::Outcome;
using testing_support::Parse;
using testing_support::RealmTest;

struct Row {
  std::string call, receiver, arguments, result;
};

std::vector<Row> ReadTable() {
  std::ifstream in(std::string(ZT_TEST_DATA_DIR) + "/string_tables.tsv");
  std::vector<Row> rows;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    Row r;
    std::getline(fields, r.call, '\t');
    std::getline(fields, r.receiver, '\t');
    std::getline(fields, r.arguments, '\t');
    std::getline(fields, r.result, '\t');
    rows.push_back(r);
  }
  return rows;
}

// Where the runtime answers otherwise than node, by (call, receiver, arguments): repeat with a count
// that is negative or infinite gives the empty string instead of a RangeError.
const std::map<std::tuple<std::string, std::string, std::string>, std::string> kDepartures = {
    {{"String.prototype.repeat", "\"ab\"", "[-1]"}, "\"\""},
    {{"String.prototype.repeat", "\"ab\"", "[Infinity]"}, "\"\""},
};

class StringTablesTest : public RealmTest {
 protected:
  // A parsed {re:..., flags:...} object becomes the RegExp it stands for.
  static ztval Value(ztval v) {
    QXObjectBase* o = ValueAsObject(v);
    if (!o || ValueAsArray(v) || o->GetOwnValue(InternName("re")) == kUnsetValue) return v;
    return NewRegExpFrom(o->Get(InternName("re")), o->Get(InternName("flags")));
  }

  // A RegExp String Iterator becomes the array of what it yields; the table writes that after "iter:".
  static ztval Iterated(ztval v, bool* iterated) {
    QXObjectBase* o = ValueAsObject(v);
    if (!o || o->GetPrototype() != ValueAsObject(Global()->GetOwnValue(InternName("[[RegExpStringIterator]]")))) return v;
    *iterated = true;
    std::vector<ztval> yielded;
    for (;;) {
      const ztval result = CallMethod(v, "next");
      if (JS_ToBoolean(Prop(result, "done"))) break;
      yielded.push_back(Prop(result, "value"));
    }
    return CreateArrayFromValues(yielded.data(), static_cast<int64_t>(yielded.size()))->ToValue();
  }

  static void Check(const Row& row) {
    SCOPED_TRACE(row.call + " " + row.receiver + " " + row.arguments);
    const size_t dot = row.call.rfind('.');
    const std::string holder = row.call.substr(0, dot);
    const std::string name = row.call.substr(dot + 1);
    ztval self = GlobalValue("String");
    ztval f;
    if (holder == "String.prototype" || holder == "RegExp.prototype") {
      self = Value(Parse(row.receiver));
      f = Prop(MakeObjectValue(PrototypeOf(holder.substr(0, holder.find('.')).c_str())), name.c_str());
    } else {
      f = Prop(self, name.c_str());
    }
    QXArray* list = ValueAsArray(Parse(row.arguments));
    std::vector<ztval> args;
    for (uint64_t i = 0; i < list->length(); ++i) args.push_back(Value(list->GetElement(i)));
    bool iterated = false;
    const std::string result = Outcome(
        [&] { return Iterated(JS_Call(self, f, static_cast<int32_t>(args.size()), args.data()), &iterated); }, false);
    const auto departure = kDepartures.find({row.call, row.receiver, row.arguments});
    if (departure != kDepartures.end()) {
      EXPECT_EQ(result, departure->second);
      EXPECT_NE(row.result, departure->second) << "node agrees: no longer a departure";
      return;
    }
    EXPECT_EQ((iterated ? "iter:" : "") + result, row.result);
  }
};

TEST_F(StringTablesTest, CallsAnswerAsNodeDoes) {
  const std::vector<Row> rows = ReadTable();
  ASSERT_GT(rows.size(), 100u);
  size_t departures_seen = 0;
  for (const Row& row : rows) {
    departures_seen += kDepartures.count({row.call, row.receiver, row.arguments});
    Check(row);
  }
  EXPECT_EQ(departures_seen, kDepartures.size());
}

}  // namespace
}  // namespace string_tables_test
}  // namespace zt
