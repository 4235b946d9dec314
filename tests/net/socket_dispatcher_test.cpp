// The dispatcher over scripted sockets: what each pass calls, in which pass, and what the poll holds.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "net/net.h"

namespace zt::net {
namespace {

// A socket whose answers the test sets; it counts the dispatcher's calls.
class ScriptedSocket final : public Socket {
 public:
  // Connected by default, so a test socket goes straight to flush and receive; a test that wants
  // connect() called sets connecting first.
  Status state = Status::connected;
  // While this is false, connect() leaves the state at connecting, so a later pass can call it
  // again and the counter shows how often that happened.
  bool connect_succeeds = false;
  // Empty means no failure. Other text is thrown as a runtime_error from each connect() call until
  // the test clears it.
  std::string connect_error;
  std::string recv_error;
  std::deque<std::string> incoming;
  // Tests that change this after add_socket() follow with signal_socket(), which makes the
  // dispatcher look at the request again.
  PollRequest request;
  int connects = 0;
  int flushes = 0;
  int recvs = 0;

  bool connect() override {
    // Counted before the throw, so a failing attempt counts as well.
    ++connects;
    if (!connect_error.empty()) throw std::runtime_error(connect_error);
    if (connect_succeeds) state = Status::connected;
    return connect_succeeds;
  }
  std::unique_ptr<NetBuffer> recv() override {
    // Empty and failing reads count too: two messages read until nothing is left make three calls.
    ++recvs;
    if (!recv_error.empty()) throw std::runtime_error(recv_error);
    // Null means that no data is there now. The socket still counts as connected, since the state
    // is not touched.
    if (incoming.empty()) return nullptr;
    // The buffer is built before the pop, because pop_front() destroys the string whose bytes it
    // is given.
    auto buffer = std::make_unique<NetBuffer>(incoming.front().data(), incoming.front().size());
    incoming.pop_front();
    return buffer;
  }
  // The sized read and the peeks answer null and the sends accept what they get, only to satisfy
  // the interface; no counter records them.
  std::unique_ptr<NetBuffer> recv(size_t) override { return nullptr; }
  NetBuffer* peek(size_t) override { return nullptr; }
  NetBuffer* peek() override { return nullptr; }
  bool send(std::unique_ptr<NetBuffer>) override { return true; }
  bool sendto(std::unique_ptr<NetBuffer>, const Address&) override { return true; }
  bool flush() override {
    ++flushes;
    return true;
  }
  PollRequest poll_request() override { return request; }
  Status status() override { return state; }
};

// The real poll, with a count of the registrations that reach it.
class CountingPoll final : public SocketPoll {
 public:
  void add(int fd, uint32_t events) override {
    // The real poll goes first. If it throws because a set is full, the line below is not reached
    // and the refused registration is not counted.
    poll_.add(fd, events);
    // The key is the exact mask of the call. Adding kReadable | kWritable in one call would count
    // under the combined mask and leave the count for kReadable alone unchanged.
    ++adds[{fd, events}];
  }
  void remove(int fd, uint32_t events) override { poll_.remove(fd, events); }
  uint32_t events_of(int fd) const override { return poll_.events_of(fd); }
  ReadyIterator& poll(int milliseconds) override { return poll_.poll(milliseconds); }

  int adds_of(int fd, uint32_t events) const {
    // Uses find() because operator[] would insert a zero entry, which a const method cannot do.
    const auto found = adds.find({fd, events});
    return found == adds.end() ? 0 : found->second;
  }
  // Removals do not lower these counts, so they are totals over the whole test; events_of() tells
  // what is registered now.
  std::map<std::pair<int, uint32_t>, int> adds;

 private:
  SocketPoll_poll poll_;
};

// Each test gets a dispatcher over a counting poll and a clock that moves only when the test
// assigns now_.
class DispatcherTest : public ::testing::Test {
 protected:
  DispatcherTest() {
    auto poll = std::make_unique<CountingPoll>();
    // The raw pointer is taken before the move gives the poll to the dispatcher, and it is good
    // only as long as the dispatcher lives.
    poll_ = poll.get();
    // The clock lambda reads now_ through this at each call, so assigning now_ is enough to move
    // time.
    dispatcher_ = std::make_unique<SocketDispatcher>(std::move(poll), [this] { return now_; });
  }

  // Callbacks that log "<name>:connect", "<name>:<bytes>" and "<name>:error:<text>".
  SocketDispatcher::SocketCallbacks Logging(const std::string& name,
                                            std::function<void()> after_receive = nullptr) {
    // The name and the hook are captured by value, because the callbacks outlive this call. The
    // hook runs after the log entry, so a hook that removes or frees the socket still leaves its
    // message in the log.
    return {
        [this, name] { log_.push_back(name + ":connect"); },
        [this, name, after_receive](std::unique_ptr<NetBuffer>& buffer) {
          log_.push_back(name + ":" + std::string(buffer->data.begin(), buffer->data.end()));
          if (after_receive) after_receive();
        },
        [this, name](const std::string& text) { log_.push_back(name + ":error:" + text); },
    };
  }

  // A socket that waits for its own event socket to be readable.
  static void WaitOn(ScriptedSocket& socket, const EventSocket_eventfd& event) { socket.request = event.poll_request(); }

  int64_t now_ = 0;
  CountingPoll* poll_ = nullptr;
  // Members are destroyed in reverse order, so the dispatcher goes while now_, which its clock
  // reads, still exists.
  std::unique_ptr<SocketDispatcher> dispatcher_;
  std::vector<std::string> log_;
};

TEST_F(DispatcherTest, ASocketAddedDuringAPassIsHandledInThatPassAndBetweenPassesInTheNext) {
  EventSocket_eventfd ready;
  ready.signal();
  // The reader is reached through its descriptor, the joiner through its immediate flag. The
  // joiner is added from inside the reader's receive callback, in the middle of the walk.
  ScriptedSocket reader;
  WaitOn(reader, ready);
  reader.incoming = {"hello"};
  ScriptedSocket joiner;
  joiner.state = Socket::Status::connecting;
  joiner.connect_succeeds = true;
  joiner.request.immediate = true;
  joiner.incoming = {"first"};
  dispatcher_->add_socket(&reader, Logging("reader", [&] {
                            // The event is drained here, so the reader's descriptor is not ready
                            // again in the second pass.
                            ready.reset();
                            dispatcher_->add_socket(&joiner, Logging("joiner"));
                          }));
  EXPECT_TRUE(dispatcher_->dispatch());
  // The joiner both connects and receives within the pass that added it: its connect() turns the
  // state to connected, and its first message follows at once.
  EXPECT_EQ(log_, (std::vector<std::string>{"reader:hello", "joiner:connect", "joiner:first"}));

  ScriptedSocket late;
  late.state = Socket::Status::connecting;
  late.request.immediate = true;
  dispatcher_->add_socket(&late, Logging("late"));
  // Adding alone calls nothing on the socket, even with immediate set; the connect waits for the
  // next dispatch().
  EXPECT_EQ(late.connects, 0);
  dispatcher_->dispatch();
  EXPECT_EQ(late.connects, 1);
}

TEST_F(DispatcherTest, ASocketRemovingItselfOrAnotherKeepsTheWalkOnTheNext) {
  EventSocket_eventfd ready;
  ready.signal();
  // Held by pointer so that its own receive callback can destroy it.
  auto first = std::make_unique<ScriptedSocket>();
  ScriptedSocket second;
  ScriptedSocket third;
  ScriptedSocket fourth;
  for (ScriptedSocket* socket : {first.get(), &second, &third, &fourth}) {
    WaitOn(*socket, ready);
    // Two messages each, so a socket that is still called in the second pass shows itself with
    // "b".
    socket->incoming = {"a", "b"};
  }
  // The first removes and frees itself; the third removes the second, handled before it in this pass.
  dispatcher_->add_socket(first.get(), Logging("1", [&] {
                            // Removal comes before the reset; the other way round the dispatcher
                            // would be handed a pointer to a freed socket.
                            dispatcher_->remove_socket(first.get());
                            first.reset();
                          }));
  dispatcher_->add_socket(&second, Logging("2"));
  bool second_removed = false;
  dispatcher_->add_socket(&third, Logging("3", [&] {
                            // The third receives in both passes. Removing the second again in the
                            // later one would raise a logic_error, so the flag lets the removal
                            // happen once.
                            if (!std::exchange(second_removed, true)) dispatcher_->remove_socket(&second);
                          }));
  dispatcher_->add_socket(&fourth, Logging("4"));
  EXPECT_TRUE(dispatcher_->dispatch());
  EXPECT_EQ(log_, (std::vector<std::string>{"1:a", "2:a", "3:a", "4:a"}));
  // Both removed sockets are gone from the pending list too: the next pass reaches only the others.
  ready.reset();
  log_.clear();
  EXPECT_TRUE(dispatcher_->dispatch());
  EXPECT_EQ(log_, (std::vector<std::string>{"3:b", "4:b"}));
  // The single read is the one that gave "2:a"; the message "b" stays unread in the removed
  // socket.
  EXPECT_EQ(second.recvs, 1);
}

TEST_F(DispatcherTest, ReceivedDataKeepsASocketPendingUntilItHasNoMore) {
  EventSocket_eventfd ready;
  ready.signal();
  ScriptedSocket socket;
  WaitOn(socket, ready);
  socket.incoming = {"one", "two"};
  // The event is drained at the first message, so the later reads have no readiness behind them.
  dispatcher_->add_socket(&socket, Logging("s", [&] { ready.reset(); }));
  EXPECT_TRUE(dispatcher_->dispatch());
  EXPECT_TRUE(dispatcher_->dispatch());  // the poll reports nothing now; the socket is still called
  // The third read finds the queue empty. That pass reports no work and takes the socket off the
  // pending list.
  EXPECT_FALSE(dispatcher_->dispatch());
  EXPECT_EQ(socket.recvs, 3);
  // One flush for each pass that called the socket, including the one that read nothing.
  EXPECT_EQ(socket.flushes, 3);
  EXPECT_FALSE(dispatcher_->dispatch());  // out of the pending list: not called without readiness
  EXPECT_EQ(socket.recvs, 3);
  EXPECT_EQ(log_, (std::vector<std::string>{"s:one", "s:two"}));
}

TEST_F(DispatcherTest, DeadlinesFireAtTheirTimeAndAgainWhileTheSocketKeepsThem) {
  ScriptedSocket socket;
  socket.state = Socket::Status::connecting;
  // Deadlines share the clock's scale: with now_ at 99 this one is still ahead, and at 100 it has
  // come.
  socket.request.set_deadline(100);
  ScriptedSocket later;
  later.state = Socket::Status::connecting;
  later.request.set_deadline(150);
  dispatcher_->add_socket(&socket, Logging("s"));
  dispatcher_->add_socket(&later, Logging("l"));
  now_ = 99;
  dispatcher_->dispatch();
  EXPECT_EQ(socket.connects, 0);
  now_ = 100;
  dispatcher_->dispatch();
  EXPECT_EQ(socket.connects, 1);
  EXPECT_EQ(later.connects, 0);
  // An owner that ignores the time-out sees it every pass.
  dispatcher_->dispatch();
  // The time has not moved, but connect() failed to finish and the request still holds 100, so the
  // same deadline fires again.
  EXPECT_EQ(socket.connects, 2);
  // A changed deadline replaces the old one.
  later.request.set_deadline(300);
  // Without this call the dispatcher would still hold 150, and the pass at 200 would call the
  // socket.
  dispatcher_->signal_socket(&later);
  now_ = 200;
  dispatcher_->dispatch();
  EXPECT_EQ(later.connects, 0);
  // The first socket's deadline of 100 is still past, which shows that the pass at 200 did fire
  // deadlines.
  EXPECT_EQ(socket.connects, 3);
  // A deadline dropped by the socket no longer fires.
  socket.request = PollRequest();
  dispatcher_->signal_socket(&socket);
  // 400 lies beyond both 100 and 300, so only the dropped deadline explains why the first count
  // stays at 3 while the other rises to 1.
  now_ = 400;
  dispatcher_->dispatch();
  EXPECT_EQ(socket.connects, 3);
  EXPECT_EQ(later.connects, 1);
}

TEST_F(DispatcherTest, SocketFailuresReachTheOwnerAndOtherExceptionsPassOn) {
  ScriptedSocket connecting;
  connecting.state = Socket::Status::connecting;
  connecting.connect_error = "Connection to h failed (x)";
  connecting.request.immediate = true;
  ScriptedSocket reading;
  reading.request.immediate = true;
  reading.recv_error = "Connection to h lost (y)";
  // Immediate like the other two, so a pass does reach it and only its closed state can keep it
  // from being called.
  ScriptedSocket closed;
  closed.state = Socket::Status::closed;
  closed.request.immediate = true;
  dispatcher_->add_socket(&connecting, Logging("c"));
  dispatcher_->add_socket(&reading, Logging("r"));
  dispatcher_->add_socket(&closed, Logging("x"));
  // Both failures are runtime_errors, which the dispatcher turns into error callbacks. A failure
  // is not work done, so the pass answers false.
  EXPECT_FALSE(dispatcher_->dispatch());
  EXPECT_EQ(log_, (std::vector<std::string>{"c:error:Connection to h failed (x)", "r:error:Connection to h lost (y)"}));
  EXPECT_EQ(closed.connects + closed.flushes + closed.recvs, 0);

  ScriptedSocket wrong;
  wrong.request.immediate = true;
  // This exception comes from the owner's callback and is a logic_error, so it passes through
  // dispatch() to the caller and does not reach the error callback.
  dispatcher_->add_socket(&wrong, {[] {}, [](std::unique_ptr<NetBuffer>&) { throw std::logic_error("misuse"); },
                                   [](const std::string&) {}});
  wrong.incoming = {"z"};
  EXPECT_THROW(dispatcher_->dispatch(), std::logic_error);
}

TEST_F(DispatcherTest, RegistrationMisuseIsALogicErrorAndChangesNothing) {
  ScriptedSocket socket;
  ScriptedSocket unknown;
  dispatcher_->add_socket(&socket, Logging("s"));
  // Each entry pairs a misuse with its exact text. No server is ever added here, so the null
  // server is simply an unknown one.
  const std::pair<std::function<void()>, const char*> misuses[] = {
      {[&] { dispatcher_->add_socket(&socket, Logging("s")); },
       "zt::net::SocketDispatcher::add_socket() called with a duplicate socket"},
      {[&] { dispatcher_->remove_socket(&unknown); },
       "zt::net::SocketDispatcher::remove_socket() called with a unknown socket"},
      {[&] { dispatcher_->signal_socket(&unknown); },
       "zt::net::SocketDispatcher::signal_socket() called with a unknown socket"},
      {[&] { dispatcher_->remove_server(nullptr); },
       "zt::net::SocketDispatcher::remove_server() called with a unknown server"},
  };
  for (const auto& [misuse, text] : misuses) {
    SCOPED_TRACE(text);
    try {
      misuse();
      // Reached only when the misuse did not throw.
      ADD_FAILURE() << "no error";
    } catch (const std::logic_error& error) {
      EXPECT_STREQ(error.what(), text);
    }
  }
  // This removal succeeds, so the failed calls left the registration in place. The next one
  // throws, so the refused duplicate had not added a second.
  dispatcher_->remove_socket(&socket);
  EXPECT_THROW(dispatcher_->remove_socket(&socket), std::logic_error);
}

TEST_F(DispatcherTest, OneDescriptorIsRegisteredOnceForManySockets) {
  EventSocket_eventfd shared;
  ScriptedSocket first;
  ScriptedSocket second;
  WaitOn(first, shared);
  WaitOn(second, shared);
  // The second socket wants both kinds on the same descriptor, and only the writable one is new to
  // the poll.
  second.request.add(shared.fd(), kWritable);
  dispatcher_->add_socket(&first, Logging("1"));
  dispatcher_->add_socket(&second, Logging("2"));
  EXPECT_EQ(poll_->adds_of(shared.fd(), kReadable), 1);
  // The count is kept by exact mask, so 1 here means that kWritable was added on its own and not
  // together with the readable kind already present.
  EXPECT_EQ(poll_->adds_of(shared.fd(), kWritable), 1);
  EXPECT_EQ(poll_->events_of(shared.fd()), kReadable | kWritable);
  dispatcher_->remove_socket(&second);
  EXPECT_EQ(poll_->events_of(shared.fd()), kReadable);  // the first still waits on it
  // A request that does not change touches nothing.
  dispatcher_->signal_socket(&first);
  EXPECT_EQ(poll_->adds_of(shared.fd(), kReadable), 1);
  dispatcher_->remove_socket(&first);
  // The last socket waiting on the descriptor takes the registration with it.
  EXPECT_EQ(poll_->events_of(shared.fd()), 0u);
}

TEST_F(DispatcherTest, AFullDescriptorSetRecordsNoInterestOfTheFailingKind) {
  std::vector<std::unique_ptr<ScriptedSocket>> fillers;
  // The numbers 5000 to 5063 make 64 descriptors, which fills the readable kind. They need not be
  // open, because this test registers them and does not dispatch.
  for (int fd = 5000; fd < 5064; ++fd) {
    // Held by pointer, so the addresses given to the dispatcher stay the same while the vector
    // grows.
    fillers.push_back(std::make_unique<ScriptedSocket>());
    fillers.back()->request.add(fd, kReadable);
    dispatcher_->add_socket(fillers.back().get(), Logging("f"));
  }
  ScriptedSocket socket;
  // The writable entry comes first and still has room; the readable one after it would be the 65th
  // of its kind.
  socket.request.add(6000, kWritable);
  socket.request.add(6001, kReadable);
  EXPECT_THROW(dispatcher_->add_socket(&socket, Logging("s")), std::runtime_error);
  EXPECT_EQ(poll_->events_of(6000), kWritable);
  EXPECT_EQ(poll_->events_of(6001), 0u);
  // What did get registered is withdrawn with the socket.
  dispatcher_->remove_socket(&socket);
  EXPECT_EQ(poll_->events_of(6000), 0u);
  // With room again, the same request registers whole.
  dispatcher_->remove_socket(fillers.front().get());
  dispatcher_->add_socket(&socket, Logging("s"));
  EXPECT_EQ(poll_->events_of(6001), kReadable);
}

class ScriptedServer final : public Server {
 public:
  std::deque<std::unique_ptr<Socket>> waiting;
  std::string error;
  std::unique_ptr<Socket> accept() override {
    // A set error is thrown ahead of handing out a waiting socket, at each call until it is
    // cleared.
    if (!error.empty()) throw std::runtime_error(error);
    if (waiting.empty()) return nullptr;
    // Ownership moves out of the queue to the caller before the emptied entry is popped.
    auto socket = std::move(waiting.front());
    waiting.pop_front();
    return socket;
  }
  Address local_address() override { return {}; }
};

TEST_F(DispatcherTest, ServersAcceptOnePerPass) {
  ScriptedServer server;
  server.waiting.push_back(std::make_unique<ScriptedSocket>());
  server.waiting.push_back(std::make_unique<ScriptedSocket>());
  std::vector<std::unique_ptr<Socket>> accepted;
  dispatcher_->add_server(&server, {[&](std::unique_ptr<Socket> socket) { accepted.push_back(std::move(socket)); },
                                    [&](const std::string& text) { log_.push_back(text); }});
  // A server can be registered only once; the refused second set of callbacks does not replace the
  // first.
  EXPECT_THROW(dispatcher_->add_server(&server, {[](std::unique_ptr<Socket>) {}, [](const std::string&) {}}),
               std::logic_error);
  // Two sockets wait, yet each pass takes one. The third pass finds none, gets null from accept()
  // and answers false.
  EXPECT_TRUE(dispatcher_->dispatch());
  EXPECT_EQ(accepted.size(), 1u);
  EXPECT_TRUE(dispatcher_->dispatch());
  EXPECT_FALSE(dispatcher_->dispatch());
  EXPECT_EQ(accepted.size(), 2u);
  server.error = "Unable to accept TCP connection (z)";
  // A failing accept() goes to the server's error callback and counts as no work.
  EXPECT_FALSE(dispatcher_->dispatch());
  EXPECT_EQ(log_, (std::vector<std::string>{"Unable to accept TCP connection (z)"}));
  dispatcher_->remove_server(&server);
  // The error text is still set, so another call to accept() would have logged a second line.
  EXPECT_FALSE(dispatcher_->dispatch());
  EXPECT_EQ(log_.size(), 1u);
}

}  // namespace
}  // namespace zt::net
