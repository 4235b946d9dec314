#include "core/name_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>
#include <limits>

#include "core/accessors.h"
#include "core/boxes.h"
#include "core/function.h"
#include "core/hashing.h"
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

// Texts compare whole, length included: a text and the same text cut at an embedded NUL, or one that
// shares a prefix, are different names, found again only by their own text, across the index's growth.
// "nul" and "nul\0Nsq7yd" also share their 31-bit hash (found by search), so their texts are compared.
TEST_F(NameTableTest, TextsThatShareBytesStayDistinctNames) {
  const std::string same_hash("nul\0Nsq7yd", 10);
  ASSERT_EQ(MurmurHash3_x86_32("nul", 3, 1) & 0x7FFFFFFF, MurmurHash3_x86_32(same_hash.data(), 10, 1) & 0x7FFFFFFF);
  // The longer text comes first, so that looking "nul" up meets it first.
  const std::vector<std::string> texts = {same_hash, "nul", std::string("nul\0inside", 10), std::string("nul\0", 4),
                                          "nu", "nul ", std::string(1, '\0'), ""};
  std::vector<KeyId> ids;
  for (const std::string& t : texts) ids.push_back(InternName(t));
  for (int i = 0; i < 5000; ++i) InternName("filler_" + std::to_string(i));  // the index grows several times
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(FindName(texts[i]), ids[i]);
    EXPECT_EQ(InternName(texts[i]), ids[i]);
    for (size_t j = 0; j < i; ++j) EXPECT_NE(ids[i], ids[j]);
  }
  EXPECT_EQ(FindName(std::string("nul\0insidE", 10)), std::nullopt);
}

// A lasting text laid out as an archive's string record (length before, NUL after) is used where it stands;
// one not laid out so is copied. Either way an equal text finds the same name, and a reset forgets both.
TEST_F(NameTableTest, LastingTextsAreKeptWhereTheyStandAndOthersCopied) {
  // [length][text][NUL] records, as an archive holds them; the fourth's length field does not match.
  std::vector<char> store(64, 'x');
  const auto put = [&](size_t at, std::string_view text, int32_t length, char after) {
    std::memcpy(store.data() + at, &length, 4);
    std::memcpy(store.data() + at + 4, text.data(), text.size());
    store[at + 4 + text.size()] = after;
    return std::string_view(store.data() + at + 4, text.size());
  };
  const std::string_view laid_out = put(0, "kept", 4, '\0');
  const std::string_view with_nul = put(10, std::string_view("a\0b", 3), 3, '\0');
  const std::string_view no_nul = put(20, "cut", 3, 'z');
  const std::string_view wrong_length = put(30, "long", 7, '\0');

  const KeyId kept = InternLastingName(laid_out);
  EXPECT_EQ(GetNameText(kept), laid_out.data());
  EXPECT_EQ(InternName("kept"), kept);
  const KeyId holds_nul = InternLastingName(with_nul);
  EXPECT_EQ(InternName(std::string("a\0b", 3)), holds_nul);
  EXPECT_EQ(GetNameText(holds_nul), with_nul.data());
  EXPECT_EQ(FindName("a"), std::nullopt);
  for (const std::string_view copied : {no_nul, wrong_length}) {
    const KeyId id = InternLastingName(copied);
    EXPECT_NE(GetNameText(id), copied.data());
    EXPECT_EQ(std::string(GetNameText(id)), std::string(copied));
    EXPECT_EQ(FindName(std::string(copied)), id);
  }
  // A text interned by copy first stays the name a lasting equal text finds.
  const KeyId first = InternName("copied first");
  std::vector<char> later(4 + 12 + 1);
  const int32_t length = 12;
  std::memcpy(later.data(), &length, 4);
  std::memcpy(later.data() + 4, "copied first", 13);
  EXPECT_EQ(InternLastingName(std::string_view(later.data() + 4, 12)), first);
  EXPECT_NE(GetNameText(first), later.data() + 4);

  ResetNameTable();
  EXPECT_EQ(FindName("kept"), std::nullopt);
  EXPECT_EQ(InternName("kept"), kFirstNameId);
  EXPECT_NE(GetNameText(kFirstNameId), laid_out.data());
}

// Names interned in rounds, some rounds announced by a reservation (small, exact, or far too large) as a
// room record does: every name keeps the id of its first interning and is found by its text, texts never
// interned are not found at any size or load, and a reservation holds what it announced without regrowing.
TEST_F(NameTableTest, ReservedAndGrownIndexesFindEveryNameAndNoOther) {
  NameTable& table = GetVMState().names;
  std::vector<std::string> texts;
  const auto check = [&] {
    for (size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(FindName(texts[i]), kFirstNameId + i) << texts[i];
    for (size_t i = 0; i < texts.size(); i += 97) ASSERT_EQ(FindName(texts[i] + "x"), std::nullopt);
    ASSERT_EQ(FindName("inst_"), std::nullopt);
    // Never fuller than four names in five slots.
    ASSERT_LE(uint64_t{table.index_count} * 5, uint64_t{table.index.size()} * 4);
  };
  const size_t rounds[][2] = {{0, 100}, {50, 50}, {0, 3000}, {20000, 20000}, {1, 1}, {0, 70000},
                              {100000, 3}, {0, 5000}};
  for (const auto& [reserved, count] : rounds) {
    SCOPED_TRACE(texts.size());
    if (reserved != 0) ReserveNames(reserved);
    const size_t slots = table.index.size();
    const size_t capacity = table.names.capacity();
    for (size_t i = 0; i < count; ++i) {
      texts.push_back("inst_" + std::to_string(100000 + texts.size()));
      ASSERT_EQ(InternName(texts.back()), kFirstNameId + texts.size() - 1);
      ASSERT_EQ(InternName(texts[texts.size() / 2]), kFirstNameId + texts.size() / 2);  // found again
    }
    if (count <= reserved) {
      EXPECT_EQ(table.index.size(), slots);
      EXPECT_EQ(table.names.capacity(), capacity);
    }
    check();
  }
  // An exact reservation for a large room costs about one and a quarter slots a name, not the two and a half
  // to five of doubling at 60 %.
  NameTable fresh;
  fresh.Reserve(100000);
  EXPECT_LE(fresh.index.size(), 125001u);
  EXPECT_LE(fresh.names.capacity(), 100000u + kFirstNameId);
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
