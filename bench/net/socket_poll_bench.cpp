// How long SocketPoll_poll takes with nothing registered (poll(0) must return at once, poll(50) must wait
// about 50 ms) and with 64 idle eventfds, and one dispatcher pass over 64 idle sockets.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "core/runtime.h"
#include "net/net.h"

namespace zt::net {
namespace {

// The poll object is built once outside the timed loop, so an iteration costs one poll call with
// the registered argument, 0 or 50, as its timeout.
void BM_PollNothing(benchmark::State& state) {
  SocketPoll_poll poll;
  const int milliseconds = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(poll.poll(milliseconds).valid());
}
// Real time is needed because a 50 ms wait uses almost no CPU time, which would make the library
// run far too many iterations.
BENCHMARK(BM_PollNothing)->Arg(0)->Arg(50)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PollIdleEvents(benchmark::State& state) {
  RuntimeScope runtime;
  // Declared before the poll object and so destroyed after it: the events outlive their
  // registrations.
  std::vector<std::unique_ptr<EventSocket_eventfd>> events;
  SocketPoll_poll poll;
  for (int i = 0; i < 64; ++i) {
    events.push_back(std::make_unique<EventSocket_eventfd>());
    poll.add(events.back()->fd(), kReadable);
  }
  for (auto _ : state) benchmark::DoNotOptimize(poll.poll(0).valid());
}
BENCHMARK(BM_PollIdleEvents)->Unit(benchmark::kMicrosecond);

// Its poll request is the only part that matters here: it reports itself connected and hands out
// no data.
class IdleSocket final : public Socket {
 public:
  // The request is taken once, here, and repeated on every later call, so the event must outlive
  // this socket.
  explicit IdleSocket(const EventSocket_eventfd& event) : request_(event.poll_request()) {}
  bool connect() override { return true; }
  std::unique_ptr<NetBuffer> recv(size_t) override { return nullptr; }
  std::unique_ptr<NetBuffer> recv() override { return nullptr; }
  NetBuffer* peek(size_t) override { return nullptr; }
  NetBuffer* peek() override { return nullptr; }
  bool send(std::unique_ptr<NetBuffer>) override { return true; }
  bool sendto(std::unique_ptr<NetBuffer>, const Address&) override { return true; }
  bool flush() override { return true; }
  PollRequest poll_request() override { return request_; }
  Status status() override { return Status::connected; }

 private:
  PollRequest request_;
};

void BM_DispatchIdleSockets(benchmark::State& state) {
  RuntimeScope runtime;
  std::vector<std::unique_ptr<EventSocket_eventfd>> events;
  std::vector<std::unique_ptr<IdleSocket>> sockets;
  // Declared last, the dispatcher is destroyed first, while the sockets it was given by raw
  // pointer still exist.
  SocketDispatcher dispatcher(std::make_unique<SocketPoll_poll>(), [] {
    return std::chrono::steady_clock::now().time_since_epoch().count();
  });
  for (int i = 0; i < 64; ++i) {
    events.push_back(std::make_unique<EventSocket_eventfd>());
    sockets.push_back(std::make_unique<IdleSocket>(*events.back()));
    // Growth of the vector moves the owning pointers, not the sockets, so the address passed here
    // stays valid.
    dispatcher.add_socket(sockets.back().get(), {[] {}, [](std::unique_ptr<NetBuffer>&) {}, [](const std::string&) {}});
  }
  for (auto _ : state) benchmark::DoNotOptimize(dispatcher.dispatch());
}
BENCHMARK(BM_DispatchIdleSockets)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zt::net
