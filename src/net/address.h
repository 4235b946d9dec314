// Network addresses: WebSocket address texts, IPv4 and IPv6 text forms, and the conversion between an
// Address and the system's socket-address structures. Every socket of the library is a dual-stack IPv6
// socket, so inside it an IPv4 peer is an IPv4-mapped IPv6 address; in Address::host it is dotted text.
// Nothing here resolves a host name.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

struct sockaddr;

namespace zt::net {

// Every parse failure of an address text. Callers catch this type alone to mean "not an address of this
// kind"; no other exception leaves the parsers for ill-formed text.
class bad_address : public std::runtime_error {
 public:
  bad_address();
};

struct Address {
  enum class Protocol : int32_t { none = 0, ws = 1, wss = 2 };

  Address() = default;
  // A WebSocket address text: "[ws|wss]://host[:port][/path]", or without a scheme when default_protocol is
  // ws or wss. Throws bad_address.
  Address(std::string_view text, Protocol default_protocol);

  // "ws://host[:port]/path"; IPv6 hosts in brackets, the scheme's default port left out. Throws
  // std::logic_error for protocol none.
  std::string to_url() const;

  Protocol protocol = Protocol::none;
  std::string host;  // dotted IPv4, IPv6 without brackets (with an optional "%scope"), or a host name
  uint16_t port = 0;
  std::string path;  // "/..." for WebSocket addresses, else empty
};

// Sixteen bytes in network order and the interface index the address is scoped to (0: none).
struct IPv6Address {
  IPv6Address() = default;
  IPv6Address(const std::array<uint8_t, 16>& bytes, uint32_t scope_id) : bytes(bytes), scope_id(scope_id) {}
  // Hexadecimal groups with at most one "::" and an optional "%<decimal scope>". Throws bad_address.
  explicit IPv6Address(std::string_view text);

  // Lower-case groups; the longest run of zero groups (two or more, or one at the start) becomes "::".
  std::string to_string() const;
  // The IPv4 address of an IPv4-mapped value (::ffff:a.b.c.d); std::logic_error for any other value.
  uint32_t get_ipv4_mapped() const;
  bool is_ipv4_mapped() const;
  // fe80::/10.
  bool is_link_local() const;

  // Bytes 0-7 and 8-15 as two big-endian numbers, then the scope: the order of sorted scope lists.
  friend bool operator==(const IPv6Address&, const IPv6Address&) = default;
  friend auto operator<=>(const IPv6Address&, const IPv6Address&) = default;

  std::array<uint8_t, 16> bytes{};
  uint32_t scope_id = 0;
};

// An IPv4 address is one 32-bit value whose most significant byte is the first dotted number
// (1.2.3.4 is 0x01020304).
IPv6Address ipv4_mapped(uint32_t ipv4);
// Exactly four dotted decimal numbers up to 255 (leading zeros allowed). Throws bad_address.
uint32_t parse_ipv4(std::string_view text);
std::string format_ipv4(uint32_t ipv4);

// Room for any socket address, and the length in use: 16 for IPv4, 28 for IPv6.
struct SocketAddress {
  alignas(8) uint8_t storage[128] = {};
  int32_t length = 0;

  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(storage); }
};

// Host (IPv4-mapped peers as dotted text) and port of an AF_INET or AF_INET6 address; protocol none, empty
// path. std::invalid_argument for any other family.
Address address_from_sockaddr(const sockaddr& address);
// The socket address of an Address whose host is an IP text. With dual_stack an IPv4 host becomes its
// IPv4-mapped IPv6 address, and 0.0.0.0 the unspecified address. std::invalid_argument for other hosts.
SocketAddress sockaddr_from_address(const Address& address, bool dual_stack);

}  // namespace zt::net
