// Address texts, IPv6 and IPv4 text forms, and socket-address conversions. Byte values of accepted IPv6
// texts are checked against the C library's inet_pton; the compressed forms are worked out by hand, since
// the library writes a single leading zero group as "::" where inet_ntop keeps "0".
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <cstring>
#include <string>

#include "net/net.h"

namespace zt::net {
namespace {

using Protocol = Address::Protocol;

// Checks the parsers and formatters for addresses with tables of literal texts, then the
// conversions to and from the system's socket structures. Accepted texts are compared part by part
// and, for IPv6, written out and parsed again; refused texts must throw one exception type with a
// fixed message. An exception of another type escapes the catch clauses and fails the test. The
// cases share no state, so rows can be added or reordered freely.
TEST(AddressText, AcceptedTextsGiveTheirParts) {
  struct Case {
    const char* text;
    // Applies when the text names no protocol; a protocol in the text wins over it, as in the row
    // that passes wss and gets ws. With none, the text has to bring its own.
    Protocol default_protocol;
    Protocol protocol;
    const char* host;
    // Without a port in the text, ws gives 80 and wss gives 443. An explicit 0 is kept.
    uint16_t port;
    const char* path;
    // The port is left out when it is the protocol's default: 443 disappears after wss but stays
    // after ws. An absent path becomes "/".
    const char* url;
  };
  const Case cases[] = {
      {"wss://[::1]", Protocol::none, Protocol::wss, "::1", 443, "/", "wss://[::1]/"},
      {"host:81", Protocol::ws, Protocol::ws, "host", 81, "/", "ws://host:81/"},
      {"ws:///host", Protocol::none, Protocol::ws, "host", 80, "/", "ws://host/"},
      {"ws:////host:0/a?b#c", Protocol::wss, Protocol::ws, "host", 0, "/a?b#c", "ws://host:0/a?b#c"},
      {"wss://h:443/x", Protocol::none, Protocol::wss, "h", 443, "/x", "wss://h/x"},
      {"ws://h:443", Protocol::none, Protocol::ws, "h", 443, "/", "ws://h:443/"},
      {"ws://h:00080", Protocol::none, Protocol::ws, "h", 80, "/", "ws://h/"},
      {"ws://h:65535", Protocol::none, Protocol::ws, "h", 65535, "/", "ws://h:65535/"},
      {"[fe80::1%3]:9/", Protocol::wss, Protocol::wss, "fe80::1%3", 9, "/", "wss://[fe80::1%3]:9/"},
      {"1.2.3.4", Protocol::ws, Protocol::ws, "1.2.3.4", 80, "/", "ws://1.2.3.4/"},
      // Brackets around a text that is no IPv6 literal are dropped, and to_url does not add them back.
      {"ws://[name]", Protocol::none, Protocol::ws, "name", 80, "/", "ws://name/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Address address(c.text, c.default_protocol);
    EXPECT_EQ(address.protocol, c.protocol);
    EXPECT_EQ(address.host, c.host);
    EXPECT_EQ(address.port, c.port);
    EXPECT_EQ(address.path, c.path);
    EXPECT_EQ(address.to_url(), c.url);
  }
}

// The port rows cover both sizes of excess: 65536 is one past 16 bits, and the twenty-digit number
// does not fit in 64 bits, yet both give the same error. Protocol names are case-sensitive, so WS
// is refused.
TEST(AddressText, RefusedTextsThrowBadAddress) {
  struct Case {
    const char* text;
    Protocol default_protocol;
  };
  const Case cases[] = {
      {"host:81", Protocol::none}, {"ws://", Protocol::none},       {"ws:///", Protocol::none},
      {"h:", Protocol::ws},        {"h:65536", Protocol::ws},       {"h:99999999999999999999", Protocol::ws},
      {"ws://[::1]x", Protocol::none}, {"http://h", Protocol::ws}, {"WS://h", Protocol::ws},
      {"wsx://h", Protocol::ws},   {"://h", Protocol::ws},          {"", Protocol::ws},
      {"[::1", Protocol::ws},      {"[]:80", Protocol::ws},         {":80", Protocol::ws},
      {"/path", Protocol::ws},     {"h:80x", Protocol::ws},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      Address(c.text, c.default_protocol);
      // Reached only if the constructor did not throw.
      ADD_FAILURE() << "accepted";
    } catch (const bad_address& error) {
      EXPECT_STREQ(error.what(), "Badly formatted IP address");
    }
  }
}

// A default-made Address has no protocol. Asking for its URL is a misuse by the caller, so the
// error is a logic_error and not the one for bad input.
TEST(AddressText, ToUrlWithoutProtocolIsALogicError) {
  Address address;
  address.host = "h";
  try {
    (void)address.to_url();
    ADD_FAILURE() << "no error";
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(), "zt::net::Address::to_url() called on Address without a protocol");
  }
}

std::array<uint8_t, 16> Pton(const char* text) {
  std::array<uint8_t, 16> bytes{};
  // A fatal assertion needs a void function, so this is the non-fatal kind; a bad text is reported
  // and the returned bytes stand for no address.
  EXPECT_EQ(inet_pton(AF_INET6, text, bytes.data()), 1) << text;
  return bytes;
}

TEST(IPv6Text, AcceptedTextsMatchInetPtonAndPrintAsWorkedOut) {
  struct Case {
    const char* text;
    const char* pton_text;  // the same address for inet_pton (no scope, no over-long groups)
    uint32_t scope;
    // The longest run of zero groups becomes "::", the first one on a tie: 1:0:0:2:3:0:0:4 gives
    // 1::2:3:0:0:4. A lone zero group is written as 0 unless it leads the address. Digits are
    // lowercase, and a scope of 0 is not written.
    const char* written;
  };
  const Case cases[] = {
      {"::", "::", 0, "::"},
      {"::%5", "::", 5, "::"},
      {"::1", "::1", 0, "::1"},
      {"0:1:2:3:4:5:6:7", "0:1:2:3:4:5:6:7", 0, "::1:2:3:4:5:6:7"},
      {"1:0:2:3:4:5:6:7", "1:0:2:3:4:5:6:7", 0, "1:0:2:3:4:5:6:7"},
      {"1:2:3:4:5:6:0:0", "1:2:3:4:5:6:0:0", 0, "1:2:3:4:5:6::"},
      {"1:2:3:4:5:6:7::", "1:2:3:4:5:6:7:0", 0, "1:2:3:4:5:6:7:0"},
      {"1:0:0:2:0:0:0:3", "1:0:0:2:0:0:0:3", 0, "1:0:0:2::3"},
      {"1:0:0:2:3:0:0:4", "1:0:0:2:3:0:0:4", 0, "1::2:3:0:0:4"},
      {"0:0:1:0:0:0:0:2", "0:0:1:0:0:0:0:2", 0, "0:0:1::2"},
      {"fe80::1%3", "fe80::1", 3, "fe80::1%3"},
      {"FE80::ABCD%4294967295", "fe80::abcd", 4294967295u, "fe80::abcd%4294967295"},
      {"fe80::1%", "fe80::1", 0, "fe80::1"},
      {"00000001::", "1::", 0, "1::"},
      {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", 0,
       "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
      {"::ffff:a00:1", "::ffff:10.0.0.1", 0, "::ffff:a00:1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const IPv6Address address(c.text);
    EXPECT_EQ(address.bytes, Pton(c.pton_text));
    EXPECT_EQ(address.scope_id, c.scope);
    EXPECT_EQ(address.to_string(), c.written);
    // What is written parses back to the same value (all-zero values lose their scope in writing).
    if (std::string(c.written) != "::") {
      EXPECT_EQ(IPv6Address(address.to_string()), address);
    }
  }
}

// The limits sit next to accepted texts: seven groups before "::" are fine, eight leave it nothing
// to stand for. 00000001 is a valid group, but 12345678 exceeds 16 bits. A scope of 4294967296 is
// one past 32 bits. Dotted IPv4 tails are refused, although inet_pton takes them.
TEST(IPv6Text, RefusedTextsThrowBadAddressOnly) {
  const char* const cases[] = {
      "",           "1::2::3",        "::1::2",       "12345678::",        "123456789abcdef0::",
      "1:2:3:4:5:6:7:8:9", "1:2:3:4:5:6:7", "1:2:3:4:5:6:7:8::", ":1",   "1:",
      ":::",        "1:::2",          "g::",          "::1%x",
      "::1%4294967296", "::1%-1",     "::1%1%2",      "1.2.3.4",          "::ffff:1.2.3.4",
      "[::1]",      "1::2 ",          "%5",           "::%99999999999999999999",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    try {
      // The braces matter: with parentheses this statement would declare a new variable named text
      // and parse nothing.
      IPv6Address{text};
      ADD_FAILURE() << "accepted";
    } catch (const bad_address& error) {
      EXPECT_STREQ(error.what(), "Badly formatted IP address");
    }
  }
}

TEST(IPv6Text, MappedAndLinkLocalQueries) {
  EXPECT_EQ(IPv6Address("::ffff:a00:1").get_ipv4_mapped(), 0x0A000001u);
  EXPECT_EQ(ipv4_mapped(0x7F000001).bytes, Pton("::ffff:127.0.0.1"));
  try {
    (void)IPv6Address("::1").get_ipv4_mapped();
    ADD_FAILURE() << "no error";
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(), "zt::net::IPv6Address::get_ipv4_mapped() called for non-IPv4-mapped address (::1)");
  }
  EXPECT_TRUE(IPv6Address("fe80::1").is_link_local());
  // Only the top ten bits count: febf & ffc0 = fe80, so this is the last link-local group, and
  // fec0 is the first one past it.
  EXPECT_TRUE(IPv6Address("febf::1").is_link_local());
  EXPECT_FALSE(IPv6Address("fec0::1").is_link_local());
  EXPECT_FALSE(IPv6Address("ff02::1").is_link_local());
}

TEST(IPv6Text, OrderComparesBytesThenScope) {
  // The larger scope is on the smaller address, so an order that looked at the scope first would
  // fail.
  EXPECT_LT(IPv6Address("ff02::1%9"), IPv6Address("ff02::2%1"));
  EXPECT_LT(IPv6Address("ff02::1%2"), IPv6Address("ff02::1%3"));
  // Bytes compare as unsigned: as signed values, 0x80 would sort below 0x7f.
  EXPECT_LT(IPv6Address("7fff::"), IPv6Address("8000::"));
  // The sixth byte, 0 against 1, decides before the ffff groups are reached. Comparing whole words
  // in little-endian order would give the opposite answer.
  EXPECT_LT(IPv6Address("0:0:0:ffff:ffff:ffff:ffff:ffff"), IPv6Address("0:0:1::"));
  EXPECT_NE(IPv6Address("ff02::1%2"), IPv6Address("ff02::1"));
}

TEST(IPv4Text, ParseAndFormat) {
  // Leading zeros are allowed in IPv4 parts.
  EXPECT_EQ(parse_ipv4("001.002.003.004"), 0x01020304u);
  EXPECT_EQ(parse_ipv4("255.255.255.255"), 0xFFFFFFFFu);
  EXPECT_EQ(parse_ipv4("0.0.0.0"), 0u);
  EXPECT_EQ(format_ipv4(0x01020304), "1.2.3.4");
  EXPECT_EQ(format_ipv4(0xFF00000A), "255.0.0.10");
  // Each text needs exactly four parts, with no sign, space or trailing character. A number too
  // long for any integer type must give the same exception as 256.
  const char* const refused[] = {"1.2.3.4.", "1.2.3",  "256.1.1.1", "1.2.3.4x", "",     "1..2.3",
                                 ".1.2.3",   "1.2.3.-4", "1.2.3.4.5", " 1.2.3.4", "1.2.3.99999999999999999999"};
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    EXPECT_THROW(parse_ipv4(text), bad_address);
  }
}

TEST(SocketAddresses, FromSystemAddresses) {
  sockaddr_in6 in6{};
  in6.sin6_family = AF_INET6;
  in6.sin6_port = htons(4242);
  ASSERT_EQ(inet_pton(AF_INET6, "::ffff:10.0.0.1", &in6.sin6_addr), 1);
  Address address = address_from_sockaddr(reinterpret_cast<const sockaddr&>(in6));
  // An IPv4-mapped address comes back in dotted form, so a peer reads the same whichever socket
  // family it arrived on.
  EXPECT_EQ(address.host, "10.0.0.1");
  EXPECT_EQ(address.port, 4242);
  // A socket address carries neither protocol nor path, so to_url would throw on this result until
  // a protocol is set.
  EXPECT_EQ(address.protocol, Protocol::none);
  EXPECT_EQ(address.path, "");

  ASSERT_EQ(inet_pton(AF_INET6, "fe80::2", &in6.sin6_addr), 1);
  // The scope has to show up in the host text, because that is the only place an Address keeps it.
  in6.sin6_scope_id = 7;
  EXPECT_EQ(address_from_sockaddr(reinterpret_cast<const sockaddr&>(in6)).host, "fe80::2%7");

  sockaddr_in in4{};
  in4.sin_family = AF_INET;
  in4.sin_port = htons(80);
  ASSERT_EQ(inet_pton(AF_INET, "192.168.0.200", &in4.sin_addr), 1);
  address = address_from_sockaddr(reinterpret_cast<const sockaddr&>(in4));
  EXPECT_EQ(address.host, "192.168.0.200");
  EXPECT_EQ(address.port, 80);

  // The storage type is large enough and aligned for any family, so reading it as a sockaddr stays
  // in bounds.
  sockaddr_storage other{};
  other.ss_family = AF_UNIX;
  try {
    address_from_sockaddr(reinterpret_cast<const sockaddr&>(other));
    ADD_FAILURE() << "no error";
  } catch (const std::invalid_argument& error) {
    // The number in the message is the value of AF_UNIX.
    EXPECT_STREQ(error.what(), "Unknown sa_family in sockaddr (1)");
  }
}

// The protocol stays none; the conversion to a socket address must work without it.
Address HostAndPort(const char* host, uint16_t port) {
  Address address;
  address.host = host;
  address.port = port;
  return address;
}

TEST(SocketAddresses, ToSystemAddresses) {
  struct Case {
    const char* host;
    bool dual_stack;
    int family;
    const char* pton_text;  // the address bytes, for inet_pton of that family
    uint32_t scope;
  };
  const Case cases[] = {
      {"1.2.3.4", false, AF_INET, "1.2.3.4", 0},
      {"1.2.3.4", true, AF_INET6, "::ffff:1.2.3.4", 0},
      {"0.0.0.0", true, AF_INET6, "::", 0},
      {"0.0.0.0", false, AF_INET, "0.0.0.0", 0},
      {"::1", false, AF_INET6, "::1", 0},
      {"fe80::1%3", true, AF_INET6, "fe80::1", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.host) + (c.dual_stack ? " dual" : ""));
    // The two bytes of 0x1234 differ, so a missing byte swap would show up as 0x3412.
    const SocketAddress address = sockaddr_from_address(HostAndPort(c.host, 0x1234), c.dual_stack);
    // Fatal, because the branches below read the storage as the structure of this family.
    ASSERT_EQ(address.get()->sa_family, c.family);
    if (c.family == AF_INET) {
      // The length must be the size of the structure for the family, 16 for sockaddr_in and 28 for
      // sockaddr_in6, not that of the whole storage.
      EXPECT_EQ(address.length, 16);
      sockaddr_in in4;
      // Copying the bytes out avoids reading the storage through a pointer of another type.
      std::memcpy(&in4, &address.storage, sizeof in4);
      in_addr expected{};
      ASSERT_EQ(inet_pton(AF_INET, c.pton_text, &expected), 1);
      EXPECT_EQ(in4.sin_addr.s_addr, expected.s_addr);
      EXPECT_EQ(ntohs(in4.sin_port), 0x1234);
    } else {
      EXPECT_EQ(address.length, 28);
      sockaddr_in6 in6;
      std::memcpy(&in6, &address.storage, sizeof in6);
      EXPECT_EQ(std::memcmp(&in6.sin6_addr, Pton(c.pton_text).data(), 16), 0);
      EXPECT_EQ(in6.sin6_scope_id, c.scope);
      EXPECT_EQ(in6.sin6_flowinfo, 0u);
      EXPECT_EQ(ntohs(in6.sin6_port), 0x1234);
    }
  }
  // Names are not resolved here, and brackets belong to URL texts, so a host with them is no IP
  // address. The error repeats the host as it was given.
  for (const char* host : {"example.com", "", "1.2.3.256", "[::1]"}) {
    SCOPED_TRACE(host);
    try {
      sockaddr_from_address(HostAndPort(host, 1), true);
      ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(error.what(), "Invalid IP address (" + std::string(host) + ") in zt::net::Address object");
    }
  }
}

}  // namespace
}  // namespace zt::net
