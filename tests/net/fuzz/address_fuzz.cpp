// Fuzzes the address parsers and NetBuffer's operations. The first byte picks the operation; the rest is
// its input. bad_address and std::invalid_argument are the expected refusals; any other exception, a
// sanitizer report, or a broken invariant (a written address that does not parse back to itself, bytes lost
// or made up by a buffer operation) is a crash.
//
//   cmake -S . -B build/fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
//         -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZT_FUZZ=ON -DZT_SANITIZE=ON -DZT_BUILD_BENCH=OFF
//   cmake --build build/fuzz --target net_address_fuzz
//   mkdir -p /tmp/net_corpus && build/fuzz/tests/net/net_address_fuzz -max_total_time=600 /tmp/net_corpus
//         tests/net/fuzz/corpus
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "net/net.h"

namespace {

using zt::net::Address;
using zt::net::IPv6Address;
using zt::net::NetBuffer;

void Check(bool holds) {
  if (!holds) std::abort();
}

void FuzzAddress(const std::string& text, Address::Protocol protocol) {
  const Address address(text, protocol);
  Check(address.protocol != Address::Protocol::none && !address.host.empty() && !address.path.empty() &&
        address.path[0] == '/');
  // A URL the address writes reads back as the same address, unless its host (from between brackets) holds
  // characters that a URL's host cannot.
  bool ipv6_host = true;
  try {
    IPv6Address{address.host};
  } catch (const zt::net::bad_address&) {
    ipv6_host = false;
  }
  if (ipv6_host || address.host.find_first_of(":/[]") == std::string::npos) {
    const Address again(address.to_url(), Address::Protocol::none);
    Check(again.protocol == address.protocol && again.host == address.host && again.port == address.port &&
          again.path == address.path);
  }
  try {
    (void)zt::net::sockaddr_from_address(address, true);
  } catch (const std::invalid_argument&) {
  }
}

void FuzzIPv6(const std::string& text) {
  const IPv6Address address(text);
  const std::string written = address.to_string();
  IPv6Address again(written);
  if (written == "::") again.scope_id = address.scope_id;  // an all-zero value is written without its scope
  Check(again == address);
  const zt::net::SocketAddress socket_address = zt::net::sockaddr_from_address(Address("[" + text + "]", Address::Protocol::ws), false);
  Check(socket_address.length == 28);
  const Address back = zt::net::address_from_sockaddr(*socket_address.get());
  Check(back.host == (address.is_ipv4_mapped() ? zt::net::format_ipv4(address.get_ipv4_mapped()) : written));
}

void FuzzIPv4(const std::string& text) {
  const uint32_t address = zt::net::parse_ipv4(text);
  Check(zt::net::parse_ipv4(zt::net::format_ipv4(address)) == address);
}

void FuzzBuffer(FuzzedDataProvider& input) {
  NetBuffer buffer;
  size_t expected = 0;
  while (input.remaining_bytes() > 0) {
    const size_t size = input.ConsumeIntegralInRange<size_t>(0, 80);
    try {
      switch (input.ConsumeIntegralInRange(0, 5)) {
        case 0: {
          const std::string bytes = input.ConsumeRandomLengthString(64);
          buffer.append(bytes.data(), bytes.size());
          expected += bytes.size();
          break;
        }
        case 1: {
          const std::string bytes = input.ConsumeRandomLengthString(64);
          buffer.prepend(bytes.data(), bytes.size());
          expected += bytes.size();
          break;
        }
        case 2: {
          const std::vector<uint8_t> before = buffer.data;
          const std::unique_ptr<NetBuffer> front = buffer.split_front(size);
          Check(front->size() == size && front->data == std::vector<uint8_t>(before.begin(), before.begin() + size));
          expected -= size;
          break;
        }
        case 3:
          buffer.discard_front(size);
          expected -= size;
          break;
        case 4: {
          const std::string bytes = input.ConsumeRandomLengthString(64);
          auto other = std::make_unique<NetBuffer>(bytes.data(), bytes.size());
          buffer.append(std::move(other));
          expected += bytes.size();
          break;
        }
        case 5: {
          const std::string needle = input.ConsumeRandomLengthString(8);
          const size_t at = buffer.find(needle.data(), needle.size(), size);
          Check(at <= buffer.size());
          if (at < buffer.size()) Check(at >= size && buffer.data.size() - at >= needle.size() &&
                                        std::memcmp(needle.data(), buffer.data.data() + at, needle.size()) == 0);
          break;
        }
      }
    } catch (const std::invalid_argument&) {
      Check(size > buffer.size());
    }
    Check(buffer.size() == expected);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int operation = data[0] % 6;
  FuzzedDataProvider input(data + 1, size - 1);
  try {
    switch (operation) {
      case 0:
      case 1:
      case 2:
        FuzzAddress(input.ConsumeRemainingBytesAsString(), static_cast<Address::Protocol>(operation));
        break;
      case 3:
        FuzzIPv6(input.ConsumeRemainingBytesAsString());
        break;
      case 4:
        FuzzIPv4(input.ConsumeRemainingBytesAsString());
        break;
      case 5:
        FuzzBuffer(input);
        break;
    }
  } catch (const zt::net::bad_address&) {
  } catch (const std::invalid_argument&) {
  }
  return 0;
}
