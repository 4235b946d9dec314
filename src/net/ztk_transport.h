// ZTK_Transport: whole packets over a connected stream socket. A three-step handshake (greeting from the
// server, login from the client, acknowledgement from the server) proves that the peer speaks the protocol;
// then every packet travels behind a 12-byte header of little-endian words: magic, header size, payload
// length. The same header frames the datagrams of packet-mode UDP sockets through the static helpers.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "net/socket.h"

namespace zt::net {

// The handshake blocks, shared by every peer of the protocol; the debugger link sends the same greeting and
// acknowledgement and a login whose last word is 1.
inline constexpr std::array<uint8_t, 18> kZTKGreeting = {'T', 'e', 's', 's', 'a', 'l', 'u', 'n', 'e',
                                                        '-', 'Z', 'T', 'K', '/', '1', '.', '0', 0};
inline constexpr std::array<uint32_t, 4> kZTKLoginWords = {0x4B545A54, 1, 12, 0};
inline constexpr uint64_t kZTKAcknowledgementWord = 0x000000014B545A54;
inline constexpr uint32_t kZTKAcknowledgementSize = 12;

inline constexpr uint32_t kZTKPacketMagic = 0xDEADC0DE;
inline constexpr uint32_t kZTKHeaderSize = 12;
// No packet carries more, whatever the peer announces: a longer length is refused before anything of it is
// buffered.
inline constexpr int64_t kZTKMaxPayload = int64_t{256} << 20;

class ZTK_Transport final : public MessageSocket {
 public:
  enum class HandshakeState : int32_t {
    connecting = 0,
    awaiting_greeting = 1,
    awaiting_acknowledgement = 2,
    awaiting_login = 3,
    established = 4,
    failed = 5,
  };

  // Takes over the inner socket. `deadline` (on `clock`, steady-clock nanoseconds) bounds the handshake;
  // without one it may wait forever. `max_payload` above 0 lowers the payload limit below kZTKMaxPayload.
  ZTK_Transport(std::unique_ptr<Socket> inner, bool is_server, std::optional<int64_t> deadline,
                std::function<int64_t()> clock, int64_t max_payload = 0);

  // Advances the handshake by at most one step; true once established.
  bool connect() override;
  // The next whole packet, without its header; recv(size) needs exactly `size` payload bytes, peek(size)
  // at least `size`. A mismatch throws std::runtime_error and leaves the packet pending.
  std::unique_ptr<NetBuffer> recv(size_t size) override;
  std::unique_ptr<NetBuffer> recv() override;
  NetBuffer* peek(size_t size) override;
  NetBuffer* peek() override;
  // Puts the header in front of the bytes and hands them to the inner socket.
  bool send(std::unique_ptr<NetBuffer> buffer) override;
  bool sendto(std::unique_ptr<NetBuffer> buffer, const Address& destination) override;
  bool flush() override;
  PollRequest poll_request() override;
  // The inner socket's status until the handshake is done. Established, it stays connected after the inner
  // socket closed until a receive has reported the end, so that packets sent before a close all arrive.
  Status status() override;

  HandshakeState state() const { return state_; }

  // Inserts the header in front of the bytes. std::invalid_argument for a payload of 2^31 bytes or more.
  static void add_header(NetBuffer& buffer);
  // 0 for fewer than 12 bytes, -1 for a bad header, else 12 plus the payload length.
  static int64_t packet_size(const NetBuffer& buffer);
  // Removes the header of a buffer that holds exactly one whole packet; std::logic_error otherwise.
  static void strip_header(NetBuffer& buffer);
  // Removes the header of a datagram that holds exactly one whole packet and leaves any other datagram (an
  // empty one, one shorter than a header, one whose header does not match it) whole; true when it removed one.
  static bool unwrap_datagram(NetBuffer& datagram);

 private:
  // Fails the handshake with the step's text once the deadline has passed.
  void check_deadline(const char* text);
  // Takes the next whole packet from the inner socket when none is pending; notes when an error of the inner
  // socket reported its end.
  void read_packet();
  void take_packet();

  std::unique_ptr<Socket> inner_;
  bool is_server_;
  std::optional<int64_t> deadline_;
  std::function<int64_t()> clock_;
  int64_t max_payload_;
  HandshakeState state_ = HandshakeState::connecting;
  std::unique_ptr<NetBuffer> pending_packet_;
  bool end_reported_ = false;
};

}  // namespace zt::net
