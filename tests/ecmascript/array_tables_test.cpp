// Array and Object calls against node's answers (data/array_tables.tsv, made by
// data/make_array_tables.js): each row's receiver and arguments are made here, the call is made, and its
// result and what became of the receiver are written in the table's notation and compared.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/core.h"
#include "realm_test_support.h"
#include "table_notation.h"

namespace zt {
namespace array_tables_test {
namespace {

using testing_support::Outcome;
using testing_support::Parse;
using testing_support::RealmTest;
using testing_support::Write;

struct Row {
  std::string call, receiver, arguments, result, receiver_after;
};

std::vector<Row> ReadTable() {
  std::ifstream in(std::string(ZT_TEST_DATA_DIR) + "/array_tables.tsv");
  std::vector<Row> rows;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    Row r;
    std::getline(fields, r.call, '\t');
    std::getline(fields, r.receiver, '\t');
    std::getline(fields, r.arguments, '\t');
    std::getline(fields, r.result, '\t');
    std::getline(fields, r.receiver_after, '\t');
    rows.push_back(r);
  }
  return rows;
}

class ArrayTablesTest : public RealmTest {
 protected:
  // The function a row's call names, and the this value a static gets.
  static ztval Callee(const std::string& call, ztval* self) {
    const std::string prototype_prefix = "Array.prototype.";
    if (call.rfind(prototype_prefix, 0) == 0) {
      return Prop(MakeObjectValue(PrototypeOf("Array")), call.substr(prototype_prefix.size()).c_str());
    }
    if (call == "Array") return GlobalValue("Array");
    const size_t dot = call.find('.');
    *self = GlobalValue(call.substr(0, dot).c_str());
    return Prop(*self, call.substr(dot + 1).c_str());
  }

  // Makes the row's call; an expected "throws:" with a message compares the message too.
  static void Check(const Row& row) {
    SCOPED_TRACE(row.call + " " + row.receiver + " " + row.arguments);
    ztval self = row.receiver == "-" ? kUndefinedValue : Parse(row.receiver);
    const ztval receiver = self;
    QXArray* list = ValueAsArray(Parse(row.arguments));
    std::vector<ztval> args;
    for (uint64_t i = 0; i < list->length(); ++i) args.push_back(list->GetElement(i));
    const ztval f = Callee(row.call, &self);
    const bool with_message = row.result.rfind("throws:", 0) == 0 && row.result.find(": ") != std::string::npos;
    const std::string result =
        Outcome([&] { return JS_Call(self, f, static_cast<int32_t>(args.size()), args.data()); }, with_message);
    EXPECT_EQ(result, row.result);
    EXPECT_EQ(row.receiver == "-" ? "-" : Write(receiver), row.receiver_after);
  }
};

TEST_F(ArrayTablesTest, CallsAnswerAsNodeDoes) {
  const std::vector<Row> rows = ReadTable();
  ASSERT_GT(rows.size(), 100u);
  for (const Row& row : rows) Check(row);
}

// Where the runtime departs from node on purpose, and the texts of its errors.
TEST_F(ArrayTablesTest, DeparturesAndErrorTexts) {
  const Row rows[] = {
      // Values sort as they are, not as texts; holes become undefined values at the end.
      {"Array.prototype.sort", "[10,9,1]", "[]", "[1,9,10]", "[1,9,10]"},
      {"Array.prototype.sort", "[1,_,0]", "[]", "[0,1,undefined]", "[0,1,undefined]"},
      // concat skips holes; slice's result is as long as its last element makes it; copyWithin writes a
      // hole as undefined.
      {"Array.prototype.concat", "[1,_,3]", "[]", "[1,3]", "[1,_,3]"},
      {"Array.prototype.concat", "[_]", "[[_,2]]", "[2]", "[_]"},
      {"Array.prototype.slice", "[1,_]", "[0,2]", "[1]", "[1,_]"},
      {"Array.prototype.copyWithin", "[1,_,3]", "[0,1]", "[undefined,3,3]", "[undefined,3,3]"},
      // getOwnPropertyNames lists enumerable keys only.
      {"Object.getOwnPropertyNames", "-", "[[7,8]]", "[\"0\",\"1\"]", "-"},
      {"Object.getOwnPropertyDescriptor", "-", "[{a:1}]", "throws:TypeError: NoMessage", "-"},
      {"Object.keys", "-", "[5]", "throws:Error: expected object", "-"},
      {"Object.isFrozen", "-", "[5]", "throws:Error: expected object", "-"},
      {"Object.create", "-", "[5]", "throws:TypeError: NoMessage", "-"},
      {"Object.assign", "-", "[3,{}]", "throws:TypeError: NoMessage", "-"},
      {"Object.setPrototypeOf", "-", "[1,null]", "1", "-"},
      {"Object.setPrototypeOf", "-", "[{},1]",
       "throws:TypeError: ES2020 19.1.2.21 - 2 - Prototype must be an object or null", "-"},
      {"Object.setPrototypeOf", "-", "[{}]", "throws:TypeError: NoMessage", "-"},
      {"Object.fromEntries", "-", "[null]", "throws:TypeError: ES2020 7.2.1 - Could not convert to an Object", "-"},
      {"Object.fromEntries", "-", "[[5]]",
       "throws:TypeError: ES2020 - 23.1.1.2 - 4.d.ii - Item was not an object", "-"},
      {"Array.prototype.reduce", "[]", "[fn:sum]",
       "throws:TypeError: Array.prototype.reduce on array of length 0 with no initial value (15.4.4.21 step 5)", "[]"},
      {"Array.prototype.reduce", "[_,_]", "[fn:sum]",
       "throws:TypeError: Array.prototype.reduce unable to find initial value (15.4.4.21 step 8.c)", "[_,_]"},
      {"Array.prototype.reduceRight", "[_]", "[fn:sum]",
       "throws:TypeError: Array.prototype.reduce unable to find initial value (15.4.4.21 step 8.c)", "[_]"},
      {"Array.prototype.forEach", "[1]", "[\"f\"]", "throws:TypeError: expected function", "[1]"},
      {"Array.prototype.flatMap", "[1]", "[3]", "throws:TypeError: ES2020 - 22.1.3.11 - 3", "[1]"},
      {"Array.from", "-", "[[1],\"f\"]", "throws:TypeError: ES2020 - 22.1.2.1 - 3.a", "-"},
      {"Array", "-", "[-1]", "throws:RangeError: NoMessage", "-"},
      {"Array", "-", "[4294967296]", "throws:RangeError: NoMessage", "-"},
      // The mends: SameValueZero, and splice(start) removing to the end.
      {"Array.prototype.includes", "[1,NaN]", "[NaN]", "true", "[1,NaN]"},
      {"Array.prototype.indexOf", "[1,NaN]", "[NaN]", "-1", "[1,NaN]"},
      {"Array.prototype.splice", "[1,2,3]", "[1]", "[2,3]", "[1]"},
  };
  for (const Row& row : rows) Check(row);
}

}  // namespace
}  // namespace array_tables_test
}  // namespace zt
