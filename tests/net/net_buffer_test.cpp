// NetBuffer's byte operations.
#include <gtest/gtest.h>

#include <string>

#include "net/net.h"

namespace zt::net {
namespace {

// Bytes leaves out the string's terminating null, so "abc" becomes a buffer of size 3, and Text
// turns the contents back into a string for comparison.
NetBuffer Bytes(const std::string& text) { return NetBuffer(text.data(), text.size()); }
std::string Text(const NetBuffer& buffer) { return std::string(buffer.data.begin(), buffer.data.end()); }

TEST(NetBuffer, SplitFrontMovesTheFrontAndKeepsTheRest) {
  struct Case {
    size_t n;
    const char* front;
    const char* rest;
  };
  // Both ways of copying: the front (n up to half the size) and the rest (n above half).
  const Case cases[] = {{0, "", "abcdefg"}, {1, "a", "bcdefg"}, {3, "abc", "defg"},
                        {4, "abcd", "efg"}, {6, "abcdef", "g"}, {7, "abcdefg", ""}};
  // Sizes 3 and 4 lie on either side of half of 7, and 0 and 7 leave one side empty.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    NetBuffer buffer = Bytes("abcdefg");
    // Set before the split to show that both stay with the buffer holding the rest, even when n is
    // 7 and that rest is empty, while the front starts with neither.
    buffer.peer.host = "10.0.0.1";
    buffer.message_type = 1;
    const std::unique_ptr<NetBuffer> front = buffer.split_front(c.n);
    EXPECT_EQ(Text(*front), c.front);
    EXPECT_EQ(Text(buffer), c.rest);
    EXPECT_EQ(front->peer.host, "");
    EXPECT_FALSE(front->message_type.has_value());
    EXPECT_EQ(buffer.peer.host, "10.0.0.1");
    EXPECT_EQ(buffer.message_type, 1u);
  }
}

TEST(NetBuffer, SizesBeyondTheBufferThrowAndChangeNothing) {
  NetBuffer buffer = Bytes("abc");
  try {
    buffer.split_front(4);
    ADD_FAILURE() << "no error";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "Invalid size parameter passed to zt::net::NetBuffer::split_front (larger than buffer)");
  }
  try {
    buffer.discard_front(4);
    ADD_FAILURE() << "no error";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "Invalid size parameter passed to zt::net::NetBuffer::discard_front (larger than buffer)");
  }
  // Checked after both throws: a refused size must leave the bytes as they were.
  EXPECT_EQ(Text(buffer), "abc");
  buffer.discard_front(0);
  EXPECT_EQ(Text(buffer), "abc");
  buffer.discard_front(2);
  EXPECT_EQ(Text(buffer), "c");
  // Exactly the size that is left, which is allowed and empties the buffer.
  buffer.discard_front(1);
  EXPECT_EQ(buffer.size(), 0u);
}

TEST(NetBuffer, AppendPrependAndSizedCreation) {
  NetBuffer buffer(3);
  EXPECT_EQ(buffer.data, (std::vector<uint8_t>{0, 0, 0}));
  // Replaces the three zero bytes, so the text builds up as "cd", "abcd", "abcdef", "abcdefgh".
  buffer = Bytes("cd");
  buffer.prepend("ab", 2);
  buffer.append("ef", 2);
  buffer.append(std::make_unique<NetBuffer>(Bytes("gh")));
  EXPECT_EQ(Text(buffer), "abcdefgh");

  // Into an empty buffer the storage itself moves over.
  auto other = std::make_unique<NetBuffer>(Bytes("xyz"));
  // Taken before the move, because other is null afterwards; an equal address below shows that the
  // bytes were not copied.
  const uint8_t* storage = other->data.data();
  NetBuffer empty;
  empty.append(std::move(other));
  EXPECT_EQ(Text(empty), "xyz");
  EXPECT_EQ(empty.data.data(), storage);
}

TEST(NetBuffer, FindGivesTheFirstOccurrenceOrTheSize) {
  const NetBuffer buffer = Bytes("abcabcab");
  struct Case {
    const char* needle;
    size_t start;
    size_t found;
  };
  // Results count from the buffer's beginning, not from start: "abc" from 1 is found at 3. A
  // result of 8, the size, means not found.
  const Case cases[] = {
      {"abc", 0, 0}, {"abc", 1, 3}, {"abc", 4, 8},  // only "ab" is left after 6
      {"cab", 0, 2}, {"ab", 6, 6},                  // a sequence that ends exactly at the end
      {"b", 7, 7},   {"x", 0, 8},   {"abcabcabc", 0, 8},
      {"a", 8, 8},   {"a", 100, 8},  // starts at or beyond the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.needle) + " from " + std::to_string(c.start));
    EXPECT_EQ(buffer.find(c.needle, std::strlen(c.needle), c.start), c.found);
  }
}

}  // namespace
}  // namespace zt::net
