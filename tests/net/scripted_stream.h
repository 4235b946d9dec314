// A stream socket in memory for the packet transport's tests and fuzz target: the test feeds the bytes the
// peer "sent", reads back what the transport sent, and sees every receive size the transport asked for.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "net/socket.h"

namespace zt::net::testing {

class ScriptedStream final : public StreamSocket {
 public:
  struct Script {
    Status status = Status::connected;
    bool connect_result = true;
    std::string connect_error;  // thrown by connect when set
    std::string recv_error;     // thrown by the receive family when set
    std::vector<uint8_t> incoming;
    std::vector<uint8_t> outgoing;
    size_t largest_request = 0;  // the largest size asked of recv(size) or peek(size)
    // The largest of those the buffered bytes could not serve: what the caller would make a real stream buffer.
    size_t largest_unserved = 0;
    PollRequest request;
  };

  explicit ScriptedStream(std::shared_ptr<Script> script) : script_(std::move(script)) {}

  bool connect() override {
    if (!script_->connect_error.empty()) throw std::runtime_error(script_->connect_error);
    if (script_->connect_result) script_->status = Status::connected;
    return script_->connect_result;
  }
  std::unique_ptr<NetBuffer> recv(size_t size) override {
    if (!available(size)) return nullptr;
    auto buffer = std::make_unique<NetBuffer>(script_->incoming.data(), size);
    script_->incoming.erase(script_->incoming.begin(), script_->incoming.begin() + static_cast<ptrdiff_t>(size));
    return buffer;
  }
  std::unique_ptr<NetBuffer> recv() override { return script_->incoming.empty() ? nullptr : recv(script_->incoming.size()); }
  NetBuffer* peek(size_t size) override {
    if (!available(size)) return nullptr;
    peeked_ = std::make_unique<NetBuffer>(script_->incoming.data(), script_->incoming.size());
    return peeked_.get();
  }
  NetBuffer* peek() override { return script_->incoming.empty() ? nullptr : peek(script_->incoming.size()); }
  bool send(std::unique_ptr<NetBuffer> buffer) override {
    script_->outgoing.insert(script_->outgoing.end(), buffer->data.begin(), buffer->data.end());
    return true;
  }
  bool sendto(std::unique_ptr<NetBuffer>, const Address&) override {
    throw std::logic_error("sendto on a stream");
  }
  bool flush() override { return true; }
  PollRequest poll_request() override { return script_->request; }
  Status status() override { return script_->status; }

 private:
  bool available(size_t size) {
    if (!script_->recv_error.empty()) throw std::runtime_error(script_->recv_error);
    script_->largest_request = std::max(script_->largest_request, size);
    if (script_->incoming.size() >= size) return true;
    script_->largest_unserved = std::max(script_->largest_unserved, size);
    return false;
  }

  std::shared_ptr<Script> script_;
  std::unique_ptr<NetBuffer> peeked_;
};

}  // namespace zt::net::testing
