// Every registered builtin, walked through the tables of families: the function object each row made
// carries the row's "length" and "name", runs the row's entry and sits under the row's key.
#include <gtest/gtest.h>

#include <string>

#include "core/accessors.h"
#include "core/js_conversions.h"
#include "ecmascript/ecmascript.h"
#include "ecmascript/js_array.h"
#include "ecmascript/js_errors.h"
#include "ecmascript/js_iterators.h"
#include "ecmascript/js_operations.h"
#include "ecmascript/js_realm.h"
#include "realm_test_support.h"
#include "script/binding.h"
#include "script/core_prototypes.h"
#include "script/registry.h"

namespace zt {
namespace {

using testing_support::RealmTest;

// Checks the realm against the tables that describe it: for each row it finds the holder, reads
// the raw property slot and compares the function objects there with the row's entry, length, name
// and attributes. WalkFamilies feeds the rows to ExpectRow, which picks the checks by kind and
// leaves the function checks to ExpectFunction. The other tests cover the toString shared by the
// error prototypes and a fixed list of lengths, which does not depend on the tables.
class RegistryWalkTest : public RealmTest {
 protected:
  // A failed ASSERT returns from this helper only, not from its caller, so a caller that goes on
  // to use f must check it again.
  static void ExpectFunction(CScriptRef* f, NativeRoutine entry, int32_t length, const std::string& name) {
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->native_routine(), entry);
    EXPECT_EQ(f->GetOwnSlot(GetStandardNames().length).value, MakeInt32Value(length));
    EXPECT_EQ(Text(f->GetOwnValue(InternName("name"))), name);
  }

  // Reads the slot without running accessors, so that the accessor object itself can be examined.
  static void ExpectRow(const Builtin& row, QXObjectBase* holder) {
    ASSERT_NE(holder, nullptr);
    // A row may supply its key through a function; otherwise its name is interned as the key.
    const PropertySlot slot = holder->GetOwnSlot(row.key ? row.key() : InternName(row.name));
    ASSERT_FALSE(slot.absent);
    EXPECT_EQ(slot.attributes, row.attributes);
    switch (row.kind) {
      case BuiltinKind::Function:
        ExpectFunction(ValueAsFunction(slot.value), row.entry, row.length, row.FunctionName());
        break;
      case BuiltinKind::Constructor: {
        CScriptRef* f = ValueAsFunction(slot.value);
        ExpectFunction(f, row.entry, row.length, row.FunctionName());
        // Needed although ExpectFunction has checked f, because that check does not stop this
        // function and the next line dereferences f.
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->construct_hook(), row.construct);
        // The link must hold both ways: the function's "prototype" is the row's object, and that
        // object's "constructor" is the same function.
        if (row.prototype) {
          EXPECT_EQ(ValueAsObject(f->GetOwnValue(InternName("prototype"))), row.prototype());
          EXPECT_EQ(ValueAsFunction(row.prototype()->GetOwnValue(InternName("constructor"))), f);
        }
        break;
      }
      case BuiltinKind::Accessor:
      // The two accessor kinds are different types with the same pair of functions, so only
      // fetching the pair differs and the checks below are shared.
      case BuiltinKind::IndexedAccessor: {
        CScriptRef* getter = nullptr;
        CScriptRef* setter = nullptr;
        if (row.kind == BuiltinKind::Accessor) {
          QXAccessor* accessor = ValueAsAccessor(slot.value);
          ASSERT_NE(accessor, nullptr);
          getter = accessor->getter();
          setter = accessor->setter();
        } else {
          QXIndexedAccessor* accessor = ValueAsIndexedAccessor(slot.value);
          ASSERT_NE(accessor, nullptr);
          getter = accessor->getter();
          setter = accessor->setter();
        }
        // A getter takes no arguments and a setter takes one, and their names carry a "get " or
        // "set " prefix. A row without a setter must leave that half null.
        ExpectFunction(getter, row.entry, 0, std::string("get ") + row.FunctionName());
        if (row.setter) {
          ExpectFunction(setter, row.setter, 1, std::string("set ") + row.FunctionName());
        } else {
          EXPECT_EQ(setter, nullptr);
        }
        break;
      }
      case BuiltinKind::Constant:
        // Only the presence of a value is checked, not the value itself.
        EXPECT_NE(slot.value, kUnsetValue);
        break;
    }
  }

  static void WalkFamilies(std::span<const BuiltinFamily> families) {
    for (const BuiltinFamily& family : families) {
      for (const Builtin& row : family.builtins) {
        // Names the family and row in a failure message. A fatal failure ends ExpectRow for that
        // row only, and the walk goes on with the next.
        SCOPED_TRACE(std::string(family.name) + ": " + row.name);
        // A row without a holder belongs on the global object.
        ExpectRow(row, row.holder ? row.holder() : Global());
      }
    }
  }
};

TEST_F(RegistryWalkTest, EveryRowMadeTheFunctionItDescribes) {
  WalkFamilies(CoreBuiltinFamilies());
  WalkFamilies(ECMAScriptFamilies());
}

TEST_F(RegistryWalkTest, ErrorPrototypesShareTheirFamilysToString) {
  const VMRealm& realm = GetVMRealm();
  // The script-language prototypes are checked at these four indices only, the JavaScript ones
  // below at 0 to 6. Within each set the prototypes must run one common entry.
  for (int kind : {0, 2, 3, 5}) {
    SCOPED_TRACE(kind);
    ExpectFunction(ValueAsFunction(realm.error_prototypes[kind]->GetOwnValue(InternName("toString"))),
                   kScriptErrorToString.entry, 0, "toString");
  }
  for (int kind = 0; kind < 7; ++kind) {
    SCOPED_TRACE(kind);
    ExpectFunction(ValueAsFunction(realm.js_error_prototypes[kind]->GetOwnValue(InternName("toString"))),
                   kJSErrorToString.entry, 0, "toString");
  }
}

// "length" as node reports it for the same builtins: the arguments a row declares, whether or not the
// caller may leave them out.
TEST_F(RegistryWalkTest, LengthsMatchNode) {
  const struct {
    const char* holder;  // a global, or a global's "prototype" when it ends in ".prototype"
    const char* key;
    int32_t length;
  } rows[] = {
      {"Function.prototype", "apply", 2},       {"Function.prototype", "bind", 1},
      {"Function.prototype", "call", 1},        {"Function.prototype", "toString", 0},
      {"Object.prototype", "hasOwnProperty", 1}, {"Object.prototype", "isPrototypeOf", 1},
      {"Number", "isFinite", 1},                {"Number.prototype", "toString", 1},
      {"Symbol", "for", 1},                     {"Symbol", "keyFor", 1},
      {"", "Symbol", 0},                        {"", "Array", 1},
      {"Array", "isArray", 1},                  {"", "Boolean", 1},
      {"", "Number", 1},                        {"", "Object", 1},
      {"", "Function", 1},
  };
  for (const auto& r : rows) {
    const std::string holder = r.holder;
    SCOPED_TRACE(holder + " " + r.key);
    // The global object stands for an empty holder, so the row {"", "Array", 1} reads the
    // constructor itself.
    QXObjectBase* object = Global();
    // "Number.prototype" has the suffix at offset 6, so the first six characters, "Number", name
    // the global whose prototype is wanted.
    if (const auto dot = holder.find(".prototype"); dot != std::string::npos) {
      object = PrototypeOf(holder.substr(0, dot).c_str());
    } else if (!holder.empty()) {
      object = ValueAsObject(GlobalValue(holder.c_str()));
    }
    ASSERT_NE(object, nullptr);
    QXObjectBase* f = ValueAsObject(Prop(MakeObjectValue(object), r.key));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetOwnValue(GetStandardNames().length), MakeInt32Value(r.length));
  }
}

}  // namespace
}  // namespace zt
