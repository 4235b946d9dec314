#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "http/http.h"

namespace zt::http {
namespace {

TEST(RequestTest, BytesDownloadedNeverCountsAPendingWrite) {
  Request request("http://example.invalid/");
  EXPECT_EQ(request.state(), kCreated);
  EXPECT_EQ(request.http_status(), -1);
  uint8_t* first = request.BeginBodyWrite(100);
  std::memset(first, 'a', 100);
  request.EndBodyWrite(100);
  EXPECT_EQ(request.bytes_downloaded(), 100);

  uint8_t* pending = request.BeginBodyWrite(32768);
  EXPECT_EQ(request.bytes_downloaded(), 100) << "while the 32,768-byte write is pending";
  std::memset(pending, 'b', 7);
  request.EndBodyWrite(7);  // a short read gives the rest back
  EXPECT_EQ(request.bytes_downloaded(), 107);
  const auto body = request.body();
  ASSERT_EQ(body.size(), 107u);
  EXPECT_EQ(body[99], 'a');
  EXPECT_EQ(body[100], 'b');
  EXPECT_EQ(body[106], 'b');
}

TEST(RequestTest, HeadersAreLookedUpWithoutCase) {
  Request request("http://example.invalid/");
  request.set_response_headers(parse_headers("Content-Length: 12\r\nX-A: 1", false));
  EXPECT_EQ(request.header("content-length"), "12");
  EXPECT_EQ(request.header("x-b"), std::nullopt);
  EXPECT_EQ(request.response_headers().size(), 2u);
}

// A writer thread fills the body while the main thread watches its size: the size only ever grows, never
// past the bytes written (run under ThreadSanitizer to see the lock at work).
TEST(RequestTest, AWriterAndAWatcherShareTheRequest) {
  Request request("http://example.invalid/");
  constexpr int kWrites = 2000;
  std::thread writer([&request] {
    for (int i = 0; i < kWrites; ++i) {
      uint8_t* place = request.BeginBodyWrite(64);
      std::memset(place, i & 0xff, 64);
      request.EndBodyWrite(16);
    }
    request.set_state(kDone);
  });
  int64_t last = 0;
  while (request.state() != kDone) {
    const int64_t now = request.bytes_downloaded();
    EXPECT_GE(now, last);
    EXPECT_EQ(now % 16, 0);
    last = now;
  }
  writer.join();
  EXPECT_EQ(request.bytes_downloaded(), kWrites * 16);
  EXPECT_EQ(request.body()[16 * 5], 5);
}

}  // namespace
}  // namespace zt::http
