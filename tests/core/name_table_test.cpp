#include "core/name_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include <limits>

#include "core/accessors.h"
#include "core/boxes.h"
#include "core/function.h"
#include "core/script_object.h"
#include "core/script_errors.h"
#include "core/vm_state.h"
#include "gc_test_support.h"

namespace zt {
namespace {

class NameTableTest : public testing_support::HeapTest {
 protected:
  void SetUp() override {
    HeapTest::SetUp();
    ResetNameTable();
  }
};

TEST_F(NameTableTest, IdsStartAt1024AndRepeatForEqualTexts) {
  EXPECT_EQ(InternName("first"), 1024u);
  EXPECT_EQ(InternName("second"), 1025u);
  EXPECT_EQ(InternName("first"), 1024u);
  EXPECT_EQ(FindName("second"), 1025u);
  EXPECT_EQ(FindName("never interned"), std::nullopt);
  EXPECT_EQ(NameCount(), 1026u);  // FindName added nothing
  EXPECT_STREQ(GetNameText(1025), "second");
  EXPECT_STREQ(GetNameText(5), "");  // reserved
  EXPECT_STREQ(GetNameText(static_cast<KeyId>(-1)), "<unknown variable>");
  EXPECT_STREQ(GetNameText(1026), "<unknown variable>");
  EXPECT_EQ(ValueAsString(GetNameStringValue(1024))->text(), "first");
}

// Texts are packed into shared blocks: many short names, names that fill a block to its last byte, long
// names that get blocks of their own, and empty and embedded-zero texts all keep their exact text, and
// a reset starts afresh.
TEST_F(NameTableTest, PackedTextsKeepEveryNameIntact) {
  std::vector<std::string> texts;
  for (int i = 0; i < 30000; ++i) texts.push_back("inst_" + std::to_string(100000 + i));
  texts.push_back(std::string(20000, 'L'));  // longer than a quarter block
  for (int i = 0; i < 5000; ++i) texts.push_back("after_long_" + std::to_string(i));
  texts.push_back(std::string(70000, 'M'));  // longer than a whole block
  texts.push_back("");
  texts.push_back(std::string("nul\0inside", 10));
  for (size_t size = 1; size < 300; size += 7) texts.push_back(std::string(size, static_cast<char>('a' + size % 26)));
  std::vector<KeyId> ids;
  for (const std::string& t : texts) ids.push_back(InternName(t));
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(ids[i], kFirstNameId + i);
    ASSERT_EQ(std::string_view(GetNameText(ids[i])).size(), std::strlen(texts[i].c_str())) << i;
    EXPECT_EQ(std::memcmp(GetNameText(ids[i]), texts[i].data(), std::strlen(texts[i].c_str())), 0) << i;
    EXPECT_EQ(InternName(texts[i]), ids[i]) << i;  // found again by its whole text
  }
  ResetNameTable();
  EXPECT_EQ(InternName("inst_100001"), kFirstNameId);
  EXPECT_STREQ(GetNameText(kFirstNameId), "inst_100001");
}

TEST_F(NameTableTest, ResetForgetsOldNames) {
  InternName("old");
  ResetNameTable();
  EXPECT_EQ(FindName("old"), std::nullopt);
  EXPECT_EQ(InternName("new"), 1024u);
}

TEST_F(NameTableTest, StandardAndSymbolNames) {
  const StandardNames& names = InternStandardNames();
  EXPECT_STREQ(GetNameText(names.length), "length");
  EXPECT_STREQ(GetNameText(names.callee), "callee");
  EXPECT_STREQ(GetNameText(names.closure), "@@Closure@@");
  const KeyId s0 = InternNewSymbolName();
  const KeyId s1 = InternNewSymbolName();
  EXPECT_STREQ(GetNameText(s0), "@@Symbol@@0");
  EXPECT_NE(s0, s1);
  EXPECT_TRUE(IsSymbolName(s0));
  EXPECT_FALSE(IsSymbolName(InternName("@@Symbol@")));
  EXPECT_TRUE(IsSymbolName(InternName("@@Symbol@@")));
}

TEST_F(NameTableTest, PropertyKeysOfValues) {
  const KeyId three = InternName("3");
  EXPECT_EQ(ValueToPropertyKey(MakeRealValue(3.0)), three);
  EXPECT_EQ(ValueToPropertyKey(MakeInt32Value(3)), three);
  EXPECT_EQ(ValueToPropertyKey(MakeInt64Value(3)), three);
  EXPECT_EQ(ValueToPropertyKey(MakeBoolValue(true)), InternName("1"));
  EXPECT_EQ(ValueToPropertyKey(MakeRealValue(-0.0)), InternName("0"));
  EXPECT_EQ(ValueToPropertyKey(MakeRealValue(1e300)), InternName("-9223372036854775808"));
  EXPECT_EQ(ValueToPropertyKey(MakeStringValueFromCString("name")), InternName("name"));

  const ztval invalid[] = {MakeRealValue(3.5), MakeRealValue(std::nan("")), kUndefinedValue, kNullValue,
                           kUnsetValue, MakeRawPointerValue(nullptr), MakeNewSymbolValue(5, nullptr),
                           MakeResourceRefValue(1, 2)};
  for (ztval v : invalid) {
    SCOPED_TRACE(v.bits);
    try {
      ValueToPropertyKey(v);
      ADD_FAILURE() << "no error";
    } catch (const ZTScriptException&) {
      QXException* e = ValueAsQXException(GetVMErrorState().pending_thrown_value);
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->message()->text(), "Invalid symbol type");
      EXPECT_EQ(e->kind(), 0);
    }
  }
}

ztval ReturnsKeyText(ztval, ztval, int32_t, const ztval*) { return MakeStringValueFromCString("from toString"); }
ztval ReturnsNumber(ztval, ztval, int32_t, const ztval*) { return MakeInt32Value(1); }

TEST_F(NameTableTest, ObjectsNameWhatTheirToStringGives) {
  QXObjectBase* o = NewQXObjectBase(&OrdinaryObjectMethods);
  AddGCRoot(o);
  const auto error_of = [&] {
    try {
      ValueToPropertyKey(MakeObjectValue(o));
    } catch (const ZTScriptException&) {
      QXException* e = ValueAsQXException(GetVMErrorState().pending_thrown_value);
      return e ? e->message()->text() : std::string("?");
    }
    return std::string();
  };
  EXPECT_EQ(error_of(), "expected function");
  o->SetOwnValue(InternName("toString"), MakeObjectValue(CreateNativeFunctionObject(ReturnsNumber, 0, false, "t")));
  EXPECT_EQ(error_of(), "expected string");
  o->SetOwnValue(InternName("toString"), MakeObjectValue(CreateNativeFunctionObject(ReturnsKeyText, 0, false, "t")));
  EXPECT_EQ(ValueToPropertyKey(MakeObjectValue(o)), InternName("from toString"));
  RemoveGCRoot(o);
  EXPECT_EQ(NameToIndex(InternName("42")), 42);
  EXPECT_EQ(NameToIndex(InternName("0x10")), 16);
  EXPECT_EQ(NameToIndex(InternName("x")), std::nullopt);
}

TEST_F(NameTableTest, StringsAndBoxes) {
  EXPECT_EQ(QXString::FromCString(""), QXString::FromCString(nullptr));
  EXPECT_EQ(QXString::FromStringView("abc", 0), QXString::Empty());
  EXPECT_EQ(QXString::FromStdString(std::string()), QXString::Empty());
  std::string big(100, 'x');
  QXString* s = QXString::FromStdString(std::move(big));
  EXPECT_EQ(s->size(), 100u);
  heap().Collect(4, 0);
  EXPECT_EQ(QXString::Empty()->size(), 0u);  // rooted for the heap's life

  const ztval plain = MakeNewSymbolValue(1234, nullptr);
  const ztval described = MakeNewSymbolValue(1235, "desc");
  EXPECT_EQ(GetSymbolId(plain), 1234);
  auto* box = static_cast<QXSymbolBox*>(static_cast<TracedGCBase*>(GetValuePointer(plain)));
  EXPECT_TRUE(box->no_description);
  EXPECT_EQ(box->description, "");
  EXPECT_FALSE(static_cast<QXSymbolBox*>(static_cast<TracedGCBase*>(GetValuePointer(described)))->no_description);

  const ztval big_int = MakeBigIntValue(BigIntValue{{123, 456}, false});
  EXPECT_EQ(GetBigIntPayload(big_int).digits, (std::vector<int32_t>{123, 456}));
  EXPECT_FALSE(GetBigIntPayload(big_int).non_negative);
}

}  // namespace
}  // namespace zt
