// Address texts and socket addresses.
#include "net/address.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>


namespace zt::net {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Returns -1 for a character that is no hexadecimal digit, so the IPv6 parser uses one call both
// to find the end of a group and to read its value.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The run of decimal digits at `at`, its value capped just above `limit` so that no run overflows.
uint64_t ReadDecimal(std::string_view text, size_t& at, uint64_t limit) {
  // With limit 255 the text "9999" goes 9, 99, 256, 256: the value sticks above the limit while
  // the whole run is still consumed. An empty run returns 0 and leaves `at` where it was, which is
  // how the port and parse_ipv4 tell a missing number from a written 0.
  uint64_t value = 0;
  for (; at < text.size() && IsDigit(text[at]); ++at) value = std::min<uint64_t>(value * 10 + (text[at] - '0'), limit + 1);
  return value;
}

uint16_t DefaultPort(Address::Protocol protocol) { return protocol == Address::Protocol::wss ? 443 : 80; }

// Runs the real parser and drops the result, so a host gets brackets in to_url() exactly when
// IPv6Address would accept it. Host names and dotted IPv4 texts fail the parse and stay bare.
bool IsIPv6Text(const std::string& host) {
  try {
    IPv6Address{host};
    return true;
  } catch (const bad_address&) {
    return false;
  }
}

}  // namespace

bad_address::bad_address() : std::runtime_error("Badly formatted IP address") {}

Address::Address(std::string_view text, Protocol default_protocol) {
  size_t at = 0;
  const size_t scheme_end = text.find("://");
  if (text.size() > 2 && scheme_end != std::string_view::npos) {
    const std::string_view scheme = text.substr(0, scheme_end);
    if (scheme == "ws") {
      protocol = Protocol::ws;
    } else if (scheme == "wss") {
      protocol = Protocol::wss;
    } else {
      throw bad_address();
    }
    // This is the first slash of "://". The loop steps over it and any that follow, so the host
    // starts at the first other character, and a text that ends in the slashes is rejected.
    at = scheme_end + 1;
    while (at < text.size() && text[at] == '/') ++at;
    if (at == text.size()) throw bad_address();
  } else {
    if (default_protocol == Protocol::none) throw bad_address();
    protocol = default_protocol;
  }
  if (at == text.size()) throw bad_address();

  // Brackets are what keep the colons of an IPv6 host apart from the one before the port. The host
  // is stored without them, and to_url() puts them back.
  if (text[at] == '[') {
    const size_t close = text.find(']', at + 1);
    if (close == std::string_view::npos) throw bad_address();
    host = text.substr(at + 1, close - at - 1);
    at = close + 1;
  } else {
    // For a bare host the first colon or slash ends it. When there is neither, npos is cut down to
    // the text's size, so the rest of the text is the host.
    const size_t end = std::min(text.find_first_of(":/", at), text.size());
    host = text.substr(at, end - at);
    at = end;
  }
  if (host.empty()) throw bad_address();

  if (at < text.size() && text[at] == ':') {
    // Steps past the colon and remembers where the digits begin. If `at` has not moved after the
    // read, as in "host:/x", the port is missing and the text is rejected.
    const size_t digits = ++at;
    const uint64_t value = ReadDecimal(text, at, 65535);
    if (at == digits || value > 65535) throw bad_address();
    port = static_cast<uint16_t>(value);
  } else {
    port = DefaultPort(protocol);
  }

  if (at == text.size()) {
    path = "/";
  } else {
    // Only a slash may follow the host or the port, so "[::1]x" and "host:80x" are rejected here.
    // The slash stays part of the path.
    if (text[at] != '/') throw bad_address();
    path = text.substr(at);
  }
}

std::string Address::to_url() const {
  if (protocol == Protocol::none)
    throw std::logic_error("zt::net::Address::to_url() called on Address without a protocol");
  std::string url = protocol == Protocol::wss ? "wss://" : "ws://";
  url += IsIPv6Text(host) ? "[" + host + "]" : host;
  if (port != DefaultPort(protocol)) url += ":" + std::to_string(port);
  return url + path;
}

// Groups are collected left to right in `filled`, and `gap` notes the byte offset at which "::"
// stood, or -1 without one. Only at the end are the bytes placed around the gap, because its width
// is unknown until all groups are read. A dotted IPv4 tail is not accepted.
IPv6Address::IPv6Address(std::string_view text) {
  if (text.empty()) throw bad_address();
  std::array<uint8_t, 16> filled{};
  size_t count = 0;
  int gap = -1;
  size_t at = 0;
  while (at < text.size()) {
    if (text.substr(at, 2) == "::") {
      if (gap >= 0) throw bad_address();
      gap = static_cast<int>(count);
      at += 2;
      continue;
    }
    if (text[at] == '%') {
      // The scope has to be the last thing in the text: any character left after its digits is an
      // error, so the loop can stop here.
      size_t digits = ++at;
      const uint64_t scope = ReadDecimal(text, digits, UINT32_MAX);
      if (digits != text.size() || scope > UINT32_MAX) throw bad_address();
      scope_id = static_cast<uint32_t>(scope);
      break;
    }
    const size_t start = at;
    uint32_t value = 0;
    // Capping at 0x10000 keeps a long run of digits from wrapping round to a valid group, while
    // leading zeros do no harm: "00001" is 1 and "12345" is rejected.
    for (; at < text.size() && HexValue(text[at]) >= 0; ++at) value = std::min<uint32_t>(value * 16 + HexValue(text[at]), 0x10000);
    if (at == start || value > 0xFFFF || count == 16) throw bad_address();
    filled[count++] = static_cast<uint8_t>(value >> 8);
    filled[count++] = static_cast<uint8_t>(value);
    // Goes back to the loop head, which either ends at the end of the text or reads the scope.
    if (at == text.size() || text[at] == '%') continue;
    if (text[at] != ':') throw bad_address();
    // A lone ":" before a group is stepped over; before another ":" it stays to be read as "::".
    if (at + 1 < text.size() && HexValue(text[at + 1]) >= 0) ++at;
  }
  if (gap >= 0) {
    // "::" has to stand for at least one group, so at most seven groups (14 bytes) may be written
    // beside it.
    if (count > 14) throw bad_address();
    // For "fe80::1", count is 4 and gap is 2: the last 2 bytes go to the end of the address, the
    // first 2 to its start, and the 12 between keep their initial zeros.
    const size_t tail = count - gap;
    std::copy(filled.begin() + gap, filled.begin() + count, bytes.end() - tail);
    std::copy(filled.begin(), filled.begin() + gap, bytes.begin());
  } else {
    if (count != 16) throw bad_address();
    bytes = filled;
  }
}

std::string IPv6Address::to_string() const {
  uint16_t groups[8];
  for (int i = 0; i < 8; ++i) groups[i] = static_cast<uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
  if (std::all_of(std::begin(groups), std::end(groups), [](uint16_t g) { return g == 0; })) return "::";

  // The run to compress: the longest counted one, the first on a tie. A run counts with two or more zero
  // groups, or with one when it starts the address.
  int best_start = -1;
  int best_length = 0;
  for (int i = 0; i < 8;) {
    if (groups[i] != 0) {
      ++i;
      continue;
    }
    int end = i;
    while (end < 8 && groups[end] == 0) ++end;
    const int length = end - i;
    // The strict comparison keeps the first of two equal runs.
    if ((length >= 2 || i == 0) && length > best_length) {
      best_start = i;
      best_length = length;
    }
    i = end;
  }

  std::string text;
  char group[8];
  for (int i = 0; i < 8; ++i) {
    if (i == best_start) {
      text += "::";
      // The loop's own increment makes the last step past the run. For fe80::1 the run starts at 1
      // with length 6, so i becomes 6 here and 7 in the next round.
      i += best_length - 1;
      continue;
    }
    // After "::" the separator is already there; another colon would make the text unparsable.
    if (!text.empty() && text.back() != ':') text += ':';
    std::snprintf(group, sizeof group, "%hx", groups[i]);
    text += group;
  }
  if (scope_id != 0) text += "%" + std::to_string(scope_id);
  return text;
}

bool IPv6Address::is_ipv4_mapped() const {
  return std::all_of(bytes.begin(), bytes.begin() + 10, [](uint8_t b) { return b == 0; }) && bytes[10] == 0xFF &&
         bytes[11] == 0xFF;
}

uint32_t IPv6Address::get_ipv4_mapped() const {
  if (!is_ipv4_mapped())
    throw std::logic_error("zt::net::IPv6Address::get_ipv4_mapped() called for non-IPv4-mapped address (" +
                           to_string() + ")");
  return uint32_t{bytes[12]} << 24 | uint32_t{bytes[13]} << 16 | uint32_t{bytes[14]} << 8 | bytes[15];
}

// The prefix is ten bits long, so only the top two bits of the second byte count: fe80 to febf all
// match.
bool IPv6Address::is_link_local() const { return bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80; }

IPv6Address ipv4_mapped(uint32_t ipv4) {
  IPv6Address mapped;
  mapped.bytes[10] = mapped.bytes[11] = 0xFF;
  // The shifts are 24, 16, 8 and 0, which puts the most significant byte first whatever the byte
  // order of the machine.
  for (int i = 0; i < 4; ++i) mapped.bytes[12 + i] = static_cast<uint8_t>(ipv4 >> (24 - 8 * i));
  return mapped;
}

uint32_t parse_ipv4(std::string_view text) {
  uint32_t address = 0;
  size_t at = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (at == text.size() || text[at] != '.') throw bad_address();
      ++at;
    }
    const size_t start = at;
    const uint64_t value = ReadDecimal(text, at, 255);
    if (at == start || value > 255) throw bad_address();
    address = address << 8 | static_cast<uint32_t>(value);
  }
  if (at != text.size()) throw bad_address();
  return address;
}

std::string format_ipv4(uint32_t ipv4) {
  char text[16];
  std::snprintf(text, sizeof text, "%hhu.%hhu.%hhu.%hhu", static_cast<unsigned char>(ipv4 >> 24),
                static_cast<unsigned char>(ipv4 >> 16), static_cast<unsigned char>(ipv4 >> 8),
                static_cast<unsigned char>(ipv4));
  return text;
}

Address address_from_sockaddr(const sockaddr& address) {
  Address result;
  if (address.sa_family == AF_INET6) {
    sockaddr_in6 in6;
    // Copies the full structure of the family, so the caller's reference has to lie in storage at
    // least that large, not in a bare sockaddr.
    std::memcpy(&in6, &address, sizeof in6);
    IPv6Address ip;
    std::memcpy(ip.bytes.data(), &in6.sin6_addr, 16);
    ip.scope_id = in6.sin6_scope_id;
    result.host = ip.is_ipv4_mapped() ? format_ipv4(ip.get_ipv4_mapped()) : ip.to_string();
    result.port = ntohs(in6.sin6_port);
  } else if (address.sa_family == AF_INET) {
    sockaddr_in in4;
    std::memcpy(&in4, &address, sizeof in4);
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &in4.sin_addr, text, sizeof text);
    result.host = text;
    result.port = ntohs(in4.sin_port);
  } else {
    throw std::invalid_argument("Unknown sa_family in sockaddr (" + std::to_string(address.sa_family) + ")");
  }
  return result;
}

SocketAddress sockaddr_from_address(const Address& address, bool dual_stack) {
  SocketAddress result;
  // Stays empty when the host is not dotted IPv4; the parse failure only selects the IPv6 path
  // below.
  std::optional<uint32_t> ipv4;
  try {
    ipv4 = parse_ipv4(address.host);
  } catch (const bad_address&) {
  }
  if (ipv4 && !dual_stack) {
    sockaddr_in in4{};
    in4.sin_family = AF_INET;
    in4.sin_port = htons(address.port);
    in4.sin_addr.s_addr = htonl(*ipv4);
    static_assert(sizeof result.storage >= sizeof(sockaddr_storage));
    std::memcpy(result.storage, &in4, sizeof in4);
    result.length = sizeof in4;
    return result;
  }
  IPv6Address ip;
  if (ipv4) {
    if (*ipv4 != 0) ip = ipv4_mapped(*ipv4);
  } else {
    try {
      ip = IPv6Address(address.host);
    } catch (const bad_address&) {
      throw std::invalid_argument("Invalid IP address (" + address.host + ") in zt::net::Address object");
    }
  }
  sockaddr_in6 in6{};
  in6.sin6_family = AF_INET6;
  in6.sin6_port = htons(address.port);
  std::memcpy(&in6.sin6_addr, ip.bytes.data(), 16);
  in6.sin6_scope_id = ip.scope_id;
  std::memcpy(result.storage, &in6, sizeof in6);
  result.length = sizeof in6;
  return result;
}

}  // namespace zt::net
