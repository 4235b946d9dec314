// System error texts and the socket-library user count.
#include <gtest/gtest.h>

#include <optional>

#include "core/runtime.h"
#include "net/net.h"

namespace zt::net {
namespace {

TEST(SystemErrors, KnownCodesGiveTheMessageAndTheCode) {
  // The texts of glibc's table (python3: os.strerror).
  EXPECT_EQ(FormatSystemError(111), "Connection refused (111)");
  EXPECT_EQ(FormatSystemError(9), "Bad file descriptor (9)");
  EXPECT_EQ(FormatSystemError(0), "Success (0)");
}

TEST(SystemErrors, UnknownCodesGiveTheNumberAlone) {
  EXPECT_EQ(FormatSystemError(99999), "error code 99999");
  EXPECT_EQ(FormatSystemError(-3), "error code -3");
}

TEST(SocketLibraryUsers, TheFirstUserStartsAndTheLastStops) {
  RuntimeScope runtime;
  EXPECT_EQ(SocketLibraryUsers(), 0);
  {
    std::optional<SocketLibraryUser> first(std::in_place);
    std::optional<SocketLibraryUser> second(std::in_place);
    EXPECT_EQ(SocketLibraryUsers(), 2);
    first.reset();
    second.reset();
  }
  EXPECT_EQ(SocketLibraryUsers(), 0);
  EXPECT_EQ(SocketLibraryStartups(), 1);
  {
    EventSocket_eventfd third;  // holds a user of its own
    EXPECT_EQ(SocketLibraryUsers(), 1);
  }
  EXPECT_EQ(SocketLibraryStartups(), 2);
  EXPECT_EQ(SocketLibraryUsers(), 0);
}

}  // namespace
}  // namespace zt::net
