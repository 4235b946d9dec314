// The poll(2) readiness poll and the eventfd wake-up, on real descriptors.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>
#include <vector>

#include "net/net.h"

namespace zt::net {
namespace {

std::vector<std::pair<int, uint32_t>> Ready(SocketPoll& poll, int milliseconds) {
  std::vector<std::pair<int, uint32_t>> ready;
  // The iterator is a reference into the poll, so its pairs are copied out and the caller may poll
  // again while keeping the earlier answer.
  for (SocketPoll::ReadyIterator& it = poll.poll(milliseconds); it.valid(); it.next()) ready.emplace_back(it.fd(), it.events());
  return ready;
}

TEST(SocketPoll, SixtyFifthDescriptorOfAKindIsRefusedAndOtherKindsGoOn) {
  SocketPoll_poll poll;
  // Registration does not touch the descriptors; only a poll would.
  for (int fd = 1000; fd < 1064; ++fd) poll.add(fd, kReadable);
  try {
    // The readable kind is full while the writable one is empty, so this shows whether a refusal
    // undoes or avoids the other half of the mask.
    poll.add(1064, kReadable | kWritable);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Unable to add requested file descriptor to zt::net::SocketPoll (readfds is full)");
  }
  EXPECT_EQ(poll.events_of(1064), 0u);  // the writable kind was not registered either
  poll.add(1000, kReadable | kWritable);  // already in the read set: only the write set grows
  EXPECT_EQ(poll.events_of(1000), kReadable | kWritable);
  // These 63 and descriptor 1000 fill the writable kind, so 2000 is refused below.
  for (int fd = 1001; fd < 1064; ++fd) poll.add(fd, kWritable);
  EXPECT_THROW(poll.add(2000, kWritable), std::runtime_error);
  // The error kind has its own 64 places, unaffected by the two full ones.
  for (int fd = 2000; fd < 2064; ++fd) poll.add(fd, kPollError);
  try {
    poll.add(3000, kPollError);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Unable to add requested file descriptor to zt::net::SocketPoll (exceptfds is full)");
  }
  // Removing one kind frees one readable place, which 1064 takes, and leaves the writable
  // registration of 1000 alone.
  poll.remove(1000, kReadable);
  poll.add(1064, kReadable);
  EXPECT_EQ(poll.events_of(1064), kReadable);
  EXPECT_EQ(poll.events_of(1000), kWritable);
}

TEST(SocketPoll, ReportsReadyDescriptorsSortedWithTheirKinds) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  EventSocket_eventfd idle;
  EventSocket_eventfd raised;
  raised.signal();
  SocketPoll_poll poll;
  poll.add(idle.fd(), kReadable);
  poll.add(raised.fd(), kReadable | kPollError);
  poll.add(pair[1], kReadable);
  // A second add for a descriptor joins its kinds to those already there, so one entry is reported
  // for it, not two.
  poll.add(pair[1], kWritable);
  poll.add(pair[0], kReadable);
  // The byte makes pair[1] readable. Nothing was written the other way, so pair[0] is missing from
  // the answer, as is the idle event.
  ASSERT_EQ(write(pair[0], "x", 1), 1);

  std::vector<std::pair<int, uint32_t>> expected = {{raised.fd(), kReadable}, {pair[1], kReadable | kWritable}};
  // The system picks the descriptor numbers, so the expected order is known only after sorting.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Ready(poll, 0), expected);

  // A peer that hung up makes the descriptor readable (the next read reports it), as select does.
  close(pair[1]);
  // A closed descriptor must be withdrawn before the next poll, since one that is still registered
  // makes the whole poll fail.
  poll.remove(pair[1], kReadable | kWritable);
  raised.reset();
  EXPECT_EQ(Ready(poll, 0), (std::vector<std::pair<int, uint32_t>>{{pair[0], kReadable}}));
  close(pair[0]);
}

TEST(SocketPoll, AClosedDescriptorFailsThePollAsSelectDoes) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  SocketPoll_poll poll;
  poll.add(pair[0], kReadable);
  // Closed while still registered. poll(2) would merely flag such a descriptor in its result, so
  // the class has to turn that into the failure expected below.
  close(pair[0]);
  close(pair[1]);
  try {
    poll.poll(0);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "select() call failed (Bad file descriptor (9))");
  }
}

TEST(SocketPoll, NothingRegisteredGivesAnEmptyAnswer) {
  SocketPoll_poll poll;
  EXPECT_TRUE(Ready(poll, 0).empty());
  EXPECT_TRUE(Ready(poll, -1).empty());  // without descriptors nothing could end an endless wait
}

TEST(EventSocket, TwoSignalsFromAnotherThreadAndOneResetLeaveItDrained) {
  EventSocket_eventfd event;
  SocketPoll_poll poll;
  poll.add(event.fd(), kReadable);
  std::thread signaller([&event] {
    event.signal();
    event.signal();
  });
  event.wait();
  // wait() can return after the first signal. Joining makes sure that the second has also arrived,
  // or it could raise the event again after the reset.
  signaller.join();
  EXPECT_TRUE(event.is_signalled());
  EXPECT_EQ(Ready(poll, 0).size(), 1u);
  // Reading an eventfd returns its whole count and sets it to zero, so one reset clears both
  // signals.
  event.reset();
  EXPECT_FALSE(event.is_signalled());
  EXPECT_TRUE(Ready(poll, 0).empty());
  uint64_t count = 0;
  // A direct read proves that the counter is empty: it fails with EAGAIN and does not block.
  EXPECT_EQ(read(event.fd(), &count, sizeof count), -1);
  EXPECT_EQ(errno, EAGAIN);
  event.reset();  // a reset of an unsignalled event reads nothing
  EXPECT_FALSE(event.is_signalled());

  const PollRequest request = event.poll_request();
  EXPECT_EQ(request.count, 1u);
  EXPECT_EQ(request.events_of(event.fd()), kReadable);
}

TEST(PollRequest, AddAndMerge) {
  PollRequest first;
  first.add(5, kReadable);
  // A known descriptor gets a wider mask and no new entry.
  first.add(5, kWritable);
  first.add(6, kPollError);
  first.set_deadline(200);
  PollRequest second;
  second.add(6, kReadable);
  second.add(7, kReadable);
  second.immediate = true;
  second.set_deadline(100);
  // Descriptors 5 and 6 are there and 7 is new, so the count becomes 3. Descriptor 6 joins its
  // kinds, the immediate flag carries over, and the earlier deadline, 100 against 200, wins.
  first.merge(second);
  EXPECT_EQ(first.count, 3u);
  EXPECT_EQ(first.events_of(5), kReadable | kWritable);
  EXPECT_EQ(first.events_of(6), kReadable | kPollError);
  EXPECT_EQ(first.events_of(8), 0u);
  EXPECT_TRUE(first.immediate);
  EXPECT_EQ(first.deadline, 100);
  PollRequest later;
  later.set_deadline(300);
  first.merge(later);
  EXPECT_EQ(first.deadline, 100);
  first.add(8, kReadable);
  // Descriptor 8 took the fourth and last place, so a fifth descriptor is misuse.
  EXPECT_THROW(first.add(9, kReadable), std::logic_error);
}

}  // namespace
}  // namespace zt::net
