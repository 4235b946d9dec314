#include "core/boxes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gc_test_support.h"

namespace zt {
namespace {

using testing_support::HeapTest;

class StringBoxTest : public HeapTest {
 protected:
  void CollectAll() { heap().Collect(4, step_++); }
  int32_t step_ = 0;
};

// Every maker over texts around the short and long sizes, zero bytes inside included: the string holds a
// copy of exactly those bytes, followed by a zero byte, and empty input gives the one shared empty string.
TEST_F(StringBoxTest, EveryMakerCopiesTheBytesWhateverTheirLength) {
  const std::vector<std::string> texts = {
      "", "a", std::string("a\0b", 3), std::string(15, 'x'), std::string(16, 'y'), std::string(24, 'z'),
      std::string("\0", 1), std::string(1000, 'q') + std::string(1, '\0') + "tail", std::string(70000, 'w'),
  };
  QXString* const empty = QXString::Empty();
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.size());
    std::string moved = text;
    std::string source = text;
    QXString* const made[] = {
        QXString::FromStringView(source.data(), source.size()),
        QXString::FromStdString(std::move(moved)),
        QXString::Build(text.size(), [&](char* out) { std::memcpy(out, text.data(), text.size()); }),
    };
    // The strings own their bytes: changing the source afterwards changes none of them.
    for (char& c : source) c = '#';
    for (QXString* s : made) {
      EXPECT_EQ(s->view(), text);
      EXPECT_EQ(s->size(), text.size());
      EXPECT_EQ(s->c_str()[s->size()], '\0');
      EXPECT_EQ(s->text(), text);
      EXPECT_EQ(s == empty, text.empty());
    }
    // A C string ends at its first zero byte.
    const std::string up_to_nul = text.substr(0, text.find('\0'));
    QXString* const from_c = QXString::FromCString(text.c_str());
    EXPECT_EQ(from_c->view(), up_to_nul);
    EXPECT_EQ(from_c == empty, up_to_nul.empty());
  }
  EXPECT_EQ(QXString::FromCString(nullptr), empty);
}

// The heap counts each string's bytes when it is made and takes the same count back when it dies, so a
// collection of everything made returns the figure to where it was; the shared empty string survives.
TEST_F(StringBoxTest, PayloadBytesComeBackWhenStringsDie) {
  QXString* const empty = QXString::Empty();
  CollectAll();
  const int64_t before = heap().payload_bytes();
  const int32_t live = heap().live_count();
  int64_t text_bytes = 0;
  for (size_t length : {size_t{1}, size_t{40}, size_t{4096}, size_t{3} << 20}) {
    QXString::FromStdString(std::string(length, 'p'));
    QXString::FromStringView(std::string(length, 'v').data(), length);
    text_bytes += 2 * static_cast<int64_t>(length);
  }
  EXPECT_GE(heap().payload_bytes() - before, text_bytes);
  CollectAll();
  EXPECT_EQ(heap().payload_bytes(), before);
  EXPECT_EQ(heap().live_count(), live);
  EXPECT_EQ(QXString::Empty(), empty);
  EXPECT_EQ(empty->size(), 0u);
  EXPECT_EQ(empty->c_str()[0], '\0');
}

// Big texts count their whole length, so making them is what brings a safe-point collection due.
TEST_F(StringBoxTest, BigTextsMakeASafePointCollectionDue) {
  ASSERT_FALSE(heap().SafePointCollectionDue());
  const std::string big(9 << 20, 'b');
  QXString::FromStringView(big.data(), big.size());
  EXPECT_TRUE(heap().SafePointCollectionDue());
}

}  // namespace
}  // namespace zt
