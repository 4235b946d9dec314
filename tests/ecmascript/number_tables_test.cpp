// Number, BigInt, Math and Date calls against node's answers (data/number_tables.tsv, made by
// data/make_number_tables.js): each row's receiver and arguments are made here, the call is made, and its
// result is written in the table's notation and compared.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/core.h"
#include "realm_test_support.h"
#include "table_notation.h"
#include "script/registry.h"

namespace zt {
namespace {

using testing_support::Parse;
using testing_support::RealmTest;

// The receiver column is read only for prototype methods; static calls use their holder as this.
struct Row {
  std::string call, receiver, arguments, result;
};

std::vector<Row> ReadTable() {
  std::ifstream in(std::string(ZT_TEST_DATA_DIR) + "/number_tables.tsv");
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

class NumberTablesTest : public RealmTest {
 protected:
  // Adds the Date and Math families to the base fixture's realm, since the rows look both up as
  // globals.
  void SetUp() override {
    RealmTest::SetUp();
    RegisterBuiltinFamily(kJSDateFamily);
    RegisterBuiltinFamily(kJSMathFamily);
  }

  // A parsed {bigint:"digits"} becomes the BigInt and {date:t} a Date of that time value.
  static ztval Value(ztval v) {
    // Primitives and arrays pass through unchanged, so a marker nested inside an array argument is
    // not converted.
    QXObjectBase* o = ValueAsObject(v);
    if (!o || ValueAsArray(v)) return v;
    const ztval digits = o->GetOwnValue(InternName("bigint"));
    if (digits != kUnsetValue) return JS_ToBigInt(digits);
    const ztval time = o->GetOwnValue(InternName("date"));
    if (time != kUnsetValue) return JS_Construct(ValueAsObject(GlobalValue("Date")), nullptr, 1, &time);
    return v;
  }

  // BigInts and Dates in the table's notation; everything else as the shared notation writes it.
  static std::string Written(ztval v) {
    if (Is(v, ValueKind::BigInt)) return "{bigint:\"" + JS_ToString(v)->text() + "\"}";
    if (QXObjectBase* o = ValueAsObject(v)) {
      // The own "[[DateValue]]" property is what identifies a Date here; its time value is written
      // in the same {date:t} form that Value reads.
      const ztval time = o->GetOwnValue(InternName("[[DateValue]]"));
      if (time != kUnsetValue) return "{date:" + testing_support::Write(time) + "}";
    }
    return testing_support::Write(v);
  }

  static ztval Invoke(const Row& row, std::vector<ztval>& args) {
    const auto argc = static_cast<int32_t>(args.size());
    if (row.call == "new Date") return JS_Construct(ValueAsObject(GlobalValue("Date")), nullptr, argc, args.data());
    if (row.call == "Number" || row.call == "BigInt") {
      return JS_Call(kUndefinedValue, GlobalValue(row.call.c_str()), argc, args.data());
    }
    // Splitting at the last dot turns "Number.prototype.toFixed" into holder "Number.prototype"
    // and name "toFixed", with Number as owner. "Math.max" has holder and owner Math, which is
    // then also this.
    const size_t dot = row.call.rfind('.');
    const std::string holder = row.call.substr(0, dot);
    const bool on_prototype = holder.ends_with(".prototype");
    const ztval owner = GlobalValue(holder.substr(0, holder.find('.')).c_str());
    const ztval self = on_prototype ? Value(Parse(row.receiver)) : owner;
    const ztval f = Prop(on_prototype ? Prop(owner, "prototype") : owner, row.call.substr(dot + 1).c_str());
    return JS_Call(self, f, argc, args.data());
  }

  static void Check(const Row& row) {
    SCOPED_TRACE(row.call + " " + row.receiver + " " + row.arguments);
    // The arguments column is an array literal, and each element passes through Value on its own,
    // so a BigInt or Date can stand at any position.
    QXArray* list = ValueAsArray(Parse(row.arguments));
    std::vector<ztval> args;
    for (uint64_t i = 0; i < list->length(); ++i) args.push_back(Value(list->GetElement(i)));
    std::string got;
    // A throw is an answer like any other: a RangeError becomes "throws:RangeError". Only the name
    // is compared, as the message texts are the runtime's own.
    try {
      got = Written(Invoke(row, args));
    } catch (const ZTScriptException&) {
      got = "throws:" + ValueToString(ValueAsObject(GetThrownValue())->Get(InternName("name")))->text();
    }
    EXPECT_EQ(got, row.result);
  }
};

TEST_F(NumberTablesTest, CallsAnswerAsNodeDoes) {
  const std::vector<Row> rows = ReadTable();
  // Without this floor, an unreadable table would pass with no calls made.
  ASSERT_GT(rows.size(), 250u);
  for (const Row& row : rows) Check(row);
}

}  // namespace
}  // namespace zt
