// ZTK_Transport: the handshake, packet reading and the header helpers.
#include "net/ztk_transport.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

namespace zt::net {
namespace {

using Status = Socket::Status;

void PutLittleEndian(uint8_t* at, uint64_t value, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetLittleEndian32(const uint8_t* at) {
  return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

constexpr size_t kLoginSize = 16;

std::array<uint8_t, kLoginSize> LoginBlock() {
  std::array<uint8_t, kLoginSize> block{};
  for (size_t i = 0; i < 4; ++i) PutLittleEndian(block.data() + 4 * i, kZTKLoginWords[i], 4);
  return block;
}

std::array<uint8_t, kZTKAcknowledgementSize> AcknowledgementBlock() {
  std::array<uint8_t, kZTKAcknowledgementSize> block{};
  PutLittleEndian(block.data(), kZTKAcknowledgementWord, 8);
  PutLittleEndian(block.data() + 8, kZTKAcknowledgementSize, 4);
  return block;
}

template <size_t N>
std::unique_ptr<NetBuffer> BufferOf(const std::array<uint8_t, N>& block) {
  return std::make_unique<NetBuffer>(block.data(), N);
}

template <size_t N>
bool Holds(const NetBuffer& buffer, const std::array<uint8_t, N>& block) {
  return buffer.size() == N && std::equal(block.begin(), block.end(), buffer.data.begin());
}

}  // namespace

ZTK_Transport::ZTK_Transport(std::unique_ptr<Socket> inner, bool is_server, std::optional<int64_t> deadline,
                             std::function<int64_t()> clock, int64_t max_payload)
    : inner_(std::move(inner)),
      is_server_(is_server),
      deadline_(deadline),
      clock_(std::move(clock)),
      max_payload_(max_payload > 0 ? std::min(max_payload, kZTKMaxPayload) : kZTKMaxPayload) {}

void ZTK_Transport::check_deadline(const char* text) {
  if (deadline_ && clock_() >= *deadline_) {
    state_ = HandshakeState::failed;
    throw std::runtime_error(text);
  }
}

bool ZTK_Transport::connect() {
  switch (state_) {
    case HandshakeState::connecting: {
      bool connected = false;
      try {
        connected = inner_->status() != Status::connecting || inner_->connect();
      } catch (const std::exception&) {
        state_ = HandshakeState::failed;
        throw;
      }
      if (!connected) {
        check_deadline("Connection handshake failed (timeout while waiting for connection)");
        return false;
      }
      // The server speaks first; the client sends nothing before it has the greeting.
      if (is_server_) {
        inner_->send(BufferOf(kZTKGreeting));
        state_ = HandshakeState::awaiting_login;
      } else {
        state_ = HandshakeState::awaiting_greeting;
      }
      return false;
    }
    case HandshakeState::awaiting_greeting: {
      check_deadline("Connection handshake failed (timeout while waiting for banner from server)");
      const std::unique_ptr<NetBuffer> greeting = inner_->recv(kZTKGreeting.size());
      if (greeting == nullptr) return false;
      if (!Holds(*greeting, kZTKGreeting)) {
        state_ = HandshakeState::failed;
        throw std::runtime_error("Connection handshake failed (unexpected data from server)");
      }
      inner_->send(BufferOf(LoginBlock()));
      state_ = HandshakeState::awaiting_acknowledgement;
      return false;
    }
    case HandshakeState::awaiting_acknowledgement: {
      check_deadline("Connection handshake failed (timeout while waiting for ack from server)");
      const std::unique_ptr<NetBuffer> acknowledgement = inner_->recv(kZTKAcknowledgementSize);
      if (acknowledgement == nullptr) return false;
      if (!Holds(*acknowledgement, AcknowledgementBlock())) {
        state_ = HandshakeState::failed;
        throw std::runtime_error("Connection handshake failed (unexpected data from server)");
      }
      state_ = HandshakeState::established;
      return true;
    }
    case HandshakeState::awaiting_login: {
      check_deadline("Connection handshake failed (timeout while waiting for login from client)");
      const std::unique_ptr<NetBuffer> login = inner_->recv(kLoginSize);
      if (login == nullptr) return false;
      if (!Holds(*login, LoginBlock())) {
        state_ = HandshakeState::failed;
        throw std::runtime_error("Connection handshake failed (unexpected data from client)");
      }
      inner_->send(BufferOf(AcknowledgementBlock()));
      state_ = HandshakeState::established;
      return true;
    }
    case HandshakeState::established:
      return true;
    case HandshakeState::failed:
      throw std::logic_error("Call to zt::net::ZTK_Transport::connect() when handshake has already failed");
  }
  return false;
}

void ZTK_Transport::read_packet() {
  if (pending_packet_ != nullptr) return;
  try {
    take_packet();
  } catch (const std::runtime_error&) {
    if (inner_->status() == Status::closed) end_reported_ = true;
    throw;
  }
}

void ZTK_Transport::take_packet() {
  const NetBuffer* header = inner_->peek(kZTKHeaderSize);
  if (header == nullptr) return;
  const int64_t size = packet_size(*header);
  // Refused before the payload is asked for, so that a peer cannot make the inner socket buffer more than the
  // limit; the bytes stay, and every later read fails the same way.
  if (size < 0 || size - kZTKHeaderSize > max_payload_)
    throw std::runtime_error(is_server_ ? "Received invalid data from client" : "Received invalid data from server");
  std::unique_ptr<NetBuffer> packet = inner_->recv(static_cast<size_t>(size));
  if (packet == nullptr) return;
  strip_header(*packet);
  pending_packet_ = std::move(packet);
}

std::unique_ptr<NetBuffer> ZTK_Transport::recv(size_t size) {
  read_packet();
  if (pending_packet_ != nullptr && pending_packet_->size() != size)
    throw std::runtime_error("Packet size mismatch in zt::net::ZTK_Transport::recv(size_t)");
  return std::move(pending_packet_);
}

std::unique_ptr<NetBuffer> ZTK_Transport::recv() {
  read_packet();
  return std::move(pending_packet_);
}

NetBuffer* ZTK_Transport::peek(size_t size) {
  read_packet();
  if (pending_packet_ != nullptr && pending_packet_->size() < size)
    throw std::runtime_error("Packet size mismatch in zt::net::ZTK_Transport::peek(size_t)");
  return pending_packet_.get();
}

NetBuffer* ZTK_Transport::peek() {
  read_packet();
  return pending_packet_.get();
}

bool ZTK_Transport::send(std::unique_ptr<NetBuffer> buffer) {
  add_header(*buffer);
  return inner_->send(std::move(buffer));
}

bool ZTK_Transport::sendto(std::unique_ptr<NetBuffer> buffer, const Address& destination) {
  add_header(*buffer);
  return inner_->sendto(std::move(buffer), destination);
}

bool ZTK_Transport::flush() { return inner_->flush(); }

PollRequest ZTK_Transport::poll_request() {
  PollRequest request = inner_->poll_request();
  // An accepted connection is connected already: the greeting goes out without waiting for data.
  if (state_ == HandshakeState::connecting && is_server_ && inner_->status() == Status::connected)
    request.immediate = true;
  if (state_ != HandshakeState::established && state_ != HandshakeState::failed && deadline_ &&
      (!request.has_deadline || *deadline_ < request.deadline))
    request.set_deadline(*deadline_);
  return request;
}

Socket::Status ZTK_Transport::status() {
  const Status inner = inner_->status();
  // A closed stream may still hold whole packets that came before the peer's close: the transport stays
  // connected until a receive has handed them over and then reported the end.
  if (inner == Status::closed && state_ == HandshakeState::established && !end_reported_) return Status::connected;
  if (inner != Status::connected) return inner;
  switch (state_) {
    case HandshakeState::established:
      return Status::connected;
    case HandshakeState::failed:
      return Status::closed;
    default:
      return Status::connecting;
  }
}

void ZTK_Transport::add_header(NetBuffer& buffer) {
  // The length field is a signed 32-bit number: a longer payload would be read as another length.
  if (buffer.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    throw std::invalid_argument("Packet too large for zt::net::ZTK_Transport (" + std::to_string(buffer.size()) +
                                " bytes)");
  uint8_t header[kZTKHeaderSize];
  PutLittleEndian(header, kZTKPacketMagic, 4);
  PutLittleEndian(header + 4, kZTKHeaderSize, 4);
  PutLittleEndian(header + 8, buffer.size(), 4);
  buffer.prepend(header, sizeof header);
}

int64_t ZTK_Transport::packet_size(const NetBuffer& buffer) {
  if (buffer.size() < kZTKHeaderSize) return 0;
  const uint8_t* header = buffer.data.data();
  const auto length = static_cast<int32_t>(GetLittleEndian32(header + 8));
  if (GetLittleEndian32(header) != kZTKPacketMagic || GetLittleEndian32(header + 4) != kZTKHeaderSize || length < 0)
    return -1;
  return int64_t{kZTKHeaderSize} + length;
}

void ZTK_Transport::strip_header(NetBuffer& buffer) {
  const int64_t size = packet_size(buffer);
  if (size <= 0 || static_cast<size_t>(size) != buffer.size())
    throw std::logic_error("Invalid ZTK packet passed to zt::net::ZTK_Transport::strip_header()");
  buffer.discard_front(kZTKHeaderSize);
}

bool ZTK_Transport::unwrap_datagram(NetBuffer& datagram) {
  // packet_size answers 0 for fewer than 12 bytes, which an empty datagram's size would equal.
  const int64_t size = packet_size(datagram);
  if (size <= 0 || static_cast<size_t>(size) != datagram.size()) return false;
  datagram.discard_front(kZTKHeaderSize);
  return true;
}

}  // namespace zt::net
