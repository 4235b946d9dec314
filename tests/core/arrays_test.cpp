/*
 * Checks the element store behind script arrays in its dense and sparse forms, then the parsers
 * that turn text into indexes, numbers and bools. An array from NewZTLArray is dense_only: a
 * length beyond its cap raises, whereas the same store with that flag off turns sparse. Skipped
 * positions also come in two sorts: growing through SetElementGrow fills them with real zeros,
 * while a length given at creation leaves them missing, and reading a missing element raises.
 * Several tests therefore reach into storage directly, to see the form and the attributes that the
 * array's own methods do not show.
 */
#include "core/arrays.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/script_errors.h"
#include "core/text_parsers.h"
#include "core/vm_state.h"
#include "gc_test_support.h"

namespace zt {
namespace {

class ArrayTest : public testing_support::HeapTest {
 protected:
  // The C++ exception only signals that something was raised; the text is taken from the value
  // pending in the VM's error state. An empty result means f raised nothing, and "?" that the
  // thrown value was not an exception object.
  std::string ErrorOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const ZTScriptException&) {
      QXException* e = ValueAsQXException(GetVMErrorState().pending_thrown_value);
      return e ? e->message()->text() : "?";
    }
    return "";
  }
};

constexpr ztval kRealZero{0xC0};

TEST_F(ArrayTest, GrowFillsWithRealZero) {
  ZTLArray* a = NewZTLArray(0);
  // Writing index 5 of an empty array makes the length 6, with positions 0 to 4 filled in.
  EXPECT_TRUE(a->SetElementGrow(5, MakeInt32Value(9)));
  EXPECT_EQ(a->length(), 6u);
  for (uint64_t i = 0; i < 5; ++i) EXPECT_EQ(a->GetElement(i), kRealZero);
  EXPECT_EQ(a->GetElement(5), MakeInt32Value(9));
  // The length needed for the largest uint64 index would wrap round to 0. The call answers false
  // instead of raising, and the array keeps its six elements.
  EXPECT_FALSE(a->SetElementGrow(static_cast<uint64_t>(-1), MakeInt32Value(1)));
  EXPECT_EQ(a->length(), 6u);
}

TEST_F(ArrayTest, LongJumpsTurnTheStoreSparseInsteadOfFillingIt) {
  // Each row: a length or an index far past the dense store. The store turns sparse and keeps the
  // length; elements read back; nothing of the gap is allocated.
  struct Row {
    uint64_t existing;  // dense elements before the jump
    uint64_t target;    // the new length
  };
  for (const Row row : {Row{0, uint64_t{1} << 31}, Row{3, 4294967295u}, Row{100, 1000000001}}) {
    ZTLArray* base = NewZTLArray(0);  // only the shared store logic matters here
    // Without this the lengths below would hit the cap of script arrays and raise instead of
    // turning the store sparse.
    base->storage.dense_only = false;
    for (uint64_t i = 0; i < row.existing; ++i) base->SetElementGrow(i, MakeInt32Value(static_cast<int32_t>(i)));
    ASSERT_TRUE(base->storage.SetLength(row.target));
    EXPECT_TRUE(base->IsSparse()) << row.target;
    EXPECT_EQ(base->length(), row.target);
    // The dense buffer may not have grown beyond the elements that existed: for the second row
    // that is at most 3 slots against a length of 4294967295.
    EXPECT_LE(base->storage.dense.capacity(), row.existing);
    EXPECT_TRUE(base->storage.SetElement(base, row.target - 1, MakeInt32Value(7)));
    EXPECT_EQ(base->storage.GetElement(row.target - 1), MakeInt32Value(7));
    for (uint64_t i = 0; i < row.existing; ++i) EXPECT_EQ(base->storage.GetElement(i), MakeInt32Value(static_cast<int32_t>(i)));
    // The middle of the gap reads as unset and not as zero. For the second row this is index
    // 2147483647, far from both the first three elements and the last one.
    EXPECT_EQ(base->storage.GetElement(row.target / 2), kUnsetValue);
  }
  // A short jump stays dense.
  ZTLArray* a = NewZTLArray(0);
  a->storage.dense_only = false;
  ASSERT_TRUE(a->storage.SetLength(1000));
  EXPECT_FALSE(a->IsSparse());
}

TEST_F(ArrayTest, ScriptLanguageArraysAreCappedNotSparse) {
  ZTLArray* a = NewZTLArray(0);
  // Index 1000000000 needs length 1000000001, the very length the sparse store accepts in the test
  // above. The error comes before any change, so the length is still 0.
  EXPECT_EQ(ErrorOf([&] { a->SetElementGrow(1000000000, MakeInt32Value(7)); }), "Invalid array length");
  EXPECT_EQ(a->length(), 0u);
  EXPECT_EQ(ErrorOf([&] { NewZTLArray(int64_t{1} << 31); }), "Invalid array length");
  // Within the cap, a jump past the sparse threshold still fills zeros densely.
  ASSERT_TRUE(a->SetElementGrow((uint64_t{1} << 24) + 10, MakeInt32Value(7)));
  EXPECT_FALSE(a->IsSparse());
  // A position within the gap must hold a real zero, since scripts may read every index below the
  // length after growing.
  EXPECT_EQ(a->GetElement(12345), kRealZero);
}

TEST_F(ArrayTest, MissingElementsRaise) {
  ZTLArray* a = NewZTLArray(3);
  EXPECT_EQ(a->TryGetElement(1), std::nullopt);
  // A hole below the length and an index past it raise the same text; TryGetElement is the way to
  // ask without raising.
  EXPECT_EQ(ErrorOf([&] { a->GetElement(1); }), "index out of range");
  EXPECT_EQ(ErrorOf([&] { a->GetElement(7); }), "index out of range");
  EXPECT_EQ(ErrorOf([&] { a->ToObject(); }), "ZTL arrays do not coerce into objects");
  EXPECT_EQ(ErrorOf([&] { NewZTLArray(-1); }), "Can't create array of negative size");
  EXPECT_FALSE(a->SetElement(3, MakeInt32Value(1)));  // past the length
}

TEST_F(ArrayTest, PopSkipsMissingTail) {
  ZTLArray* a = NewZTLArray(2);
  a->SetElement(0, MakeInt32Value(1));
  // The last element is missing, so nothing is returned, yet the length still drops from 2 to 1.
  // An empty answer therefore does not mean that the array is empty.
  EXPECT_EQ(a->Pop(), std::nullopt);
  EXPECT_EQ(a->length(), 1u);
  EXPECT_EQ(a->Pop(), MakeInt32Value(1));
  EXPECT_EQ(a->length(), 0u);
  EXPECT_EQ(a->Pop(), std::nullopt);
}

TEST_F(ArrayTest, DenseSparseConversionsKeepElements) {
  ZTLArray* a = NewZTLArray(0);
  for (int i = 0; i < 10; ++i) a->SetElementGrow(static_cast<uint64_t>(i), MakeInt32Value(i));
  // Deleting leaves a hole at 4 and does not move the later elements down.
  a->DeleteElement(4);
  // The dense form has no room for attributes per element, so the first element that is not 0x77
  // moves the store to the sparse form. Elements carried over get 0x77, as index 3 shows.
  EXPECT_TRUE(a->storage.SetElementWithAttributes(a, 2, MakeInt32Value(20), 0x71));  // read-only
  EXPECT_TRUE(a->IsSparse());
  EXPECT_EQ(a->storage.GetOwnProperty(2).attributes, 0x71);
  EXPECT_EQ(a->storage.GetOwnProperty(3).attributes, 0x77);
  EXPECT_TRUE(a->storage.GetOwnProperty(4).absent);
  EXPECT_FALSE(a->SetElement(2, MakeInt32Value(0)));  // not writable
  EXPECT_EQ(a->GetElement(9), MakeInt32Value(9));
  a->storage.MakeDense();
  EXPECT_FALSE(a->IsSparse());
  // Present values are compacted from position 0: the hole at 4 moves to the end.
  EXPECT_EQ(a->GetElement(3), MakeInt32Value(3));
  EXPECT_EQ(a->GetElement(4), MakeInt32Value(5));
  // Nine values were present, so after compaction they fill 0 to 8 and position 9 is missing.
  EXPECT_EQ(a->TryGetElement(9), std::nullopt);
  heap().Collect(4, 0);  // elements are traced in both forms
}

TEST_F(ArrayTest, ShrinkingSparseStopsAtReadOnlyEntry) {
  ZTLArray* a = NewZTLArray(10);
  a->storage.SetElementWithAttributes(a, 7, MakeInt32Value(7), 0x71);
  a->storage.SetElementWithAttributes(a, 8, MakeInt32Value(8), 0x77);
  // Shrinking removes entries from the end: 8 goes, 7 is read-only and stops it. The length
  // settles at 7 + 1 = 8, so false can still mean that part of the array was cut.
  EXPECT_FALSE(a->SetLength(2));
  EXPECT_EQ(a->length(), 8u);
  EXPECT_EQ(a->TryGetElement(8), std::nullopt);
  EXPECT_EQ(a->TryGetElement(7), MakeInt32Value(7));
}

TEST_F(ArrayTest, LengthThatIsNotWritableNeverChanges) {
  for (bool extensible : {true, false}) {
    SCOPED_TRACE(extensible);
    ZTLArray* a = NewZTLArray(2);
    a->storage.length_writable = false;
    a->storage.extensible = extensible;  // a frozen array is not extensible: still refused
    EXPECT_FALSE(a->SetLength(5));
    // Push has to respect the fixed length as well, and answers false rather than raising.
    EXPECT_FALSE(a->Push(MakeInt32Value(1)));
    EXPECT_EQ(a->length(), 2u);
  }
}

TEST_F(ArrayTest, ArraysOfValuesAndDoubles) {
  const ztval values[] = {MakeInt32Value(1), kNullValue};
  ZTLArray* a = NewZTLArrayFromValues(values, 2);
  EXPECT_EQ(a->GetElement(1), kNullValue);
  const double doubles[] = {1.5, 1e300};
  ZTLArray* d = NewZTLArrayFromDoubles(doubles);
  // 1e300 is far beyond the range of a float, so it comes back only if the elements keep double
  // precision.
  EXPECT_EQ(RealOf(d->GetElement(1)), 1e300);
  EXPECT_EQ(ValueAsArray(a->ToValue()), a);
}

TEST(ArrayIndexNames, OnlyPlainDecimalTexts) {
  const struct {
    const char* text;
    // The largest index is 4294967294, because a length is at most 4294967295 and an index must
    // stay below it. Signs, spaces, leading zeros and other notations are refused, which leaves
    // one spelling per index.
    std::optional<int64_t> index;
  } cases[] = {{"0", 0}, {"42", 42}, {"4294967294", 4294967294}, {"4294967295", std::nullopt}, {"", std::nullopt}, {"007", std::nullopt},
               {"0x10", std::nullopt}, {"-1", std::nullopt}, {"4294967296", std::nullopt}, {" 1", std::nullopt},
               {"1.0", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseArrayIndexName(c.text), c.index);
  }
}

TEST(TextParsers, WholeTextRules) {
  EXPECT_EQ(TryParseInt64(" 12"), 12);  // leading space as the C library accepts it
  EXPECT_EQ(TryParseInt64("12 "), std::nullopt);
  EXPECT_EQ(TryParseInt64("0x1F"), 31);
  EXPECT_EQ(TryParseInt64("0b101"), 5);
  // A prefix needs digits after it, and the next line shows that a prefixed number may not carry a
  // sign.
  EXPECT_EQ(TryParseInt64("0x"), std::nullopt);
  EXPECT_EQ(TryParseInt64("-0x10"), std::nullopt);
  // A number too large for int32 is clamped to the maximum; the caller cannot tell it from a real
  // 2147483647.
  EXPECT_EQ(TryParseInt32("99999999999"), INT32_MAX);
  EXPECT_EQ(TryParseReal("1e3"), 1000.0);
  EXPECT_EQ(TryParseReal("0x10"), 16.0);
  EXPECT_TRUE(std::isinf(*TryParseReal("inf")));
  EXPECT_EQ(TryParseReal("1.5x"), std::nullopt);
  EXPECT_EQ(TryParseBool("TRUE"), true);
  EXPECT_EQ(TryParseBool("False"), false);
  // Text that is not a bool word is read as a number and is true only above one half, so 0.6 is
  // true and 0.5 is not.
  EXPECT_EQ(TryParseBool("0.6"), true);
  EXPECT_EQ(TryParseBool("0.5"), false);
  EXPECT_EQ(TryParseBool("yes"), std::nullopt);
}

}  // namespace
}  // namespace zt
