// Fuzzes the HTTP client's reading of responses whose body has no announced length: a server on loopback answers
// each request with a fuzzed status, header lines of printable and high bytes, and a body that ends where the
// connection closes (or is sent chunked, or cut by a reset), written in pieces of any size. The request's
// thread runs on the fuzzer's own. A body that arrives whole must be the body sent, with the status sent and
// every header line kept; a failure must say where it happened. Nothing may crash or hang.
//
//   cmake --build build/fuzz --target http_response_body_fuzz
//   build/fuzz/tests/http/http_response_body_fuzz -max_total_time=300 /tmp/body tests/http/data/response_body_corpus
#include <arpa/inet.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/log.h"
#include "core/runtime.h"
#include "http/http_client.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

// A listening socket on 127.0.0.1, made once.
struct Listener {
  Listener() {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    Check(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd, 8) == 0 &&
          getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0);
    port = ntohs(address.sin_port);
    zt::log::GetDefaultLogger()->set_threshold(1);  // the client's failure lines stay quiet
  }
  zt::RuntimeScope runtime;
  int fd = -1;
  uint16_t port = 0;
};

void SendAll(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;  // the client gave up
    sent += static_cast<size_t>(n);
  }
}

// Accepts one connection, reads the request's header block, then writes the pieces and closes (or resets).
void Serve(int listener, std::vector<std::string> pieces, bool reset) {
  pollfd entry{listener, POLLIN, 0};
  if (poll(&entry, 1, 10000) != 1) return;
  const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  std::string request;
  char chunk[4096];
  while (request.find("\r\n\r\n") == std::string::npos) {
    const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) break;
    request.append(chunk, static_cast<size_t>(n));
  }
  for (const std::string& piece : pieces) SendAll(fd, piece);
  if (reset) {
    const linger now{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
  }
  close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Listener listener;
  FuzzedDataProvider input(data, size);
  static constexpr int kStatuses[] = {200, 201, 202, 206, 400, 403, 404, 418, 500, 503};
  const int status = kStatuses[input.ConsumeIntegralInRange<size_t>(0, 9)];
  const int framing = input.ConsumeIntegralInRange<int>(0, 2);  // 0 until the close, 1 chunked, 2 cut by a reset
  std::string head = "HTTP/1.1 " + std::to_string(status) + " Fuzzed\r\n";
  std::vector<std::string> names;
  const size_t header_count = input.ConsumeIntegralInRange<size_t>(0, 12);
  for (size_t i = 0; i < header_count; ++i) {
    std::string name = "X-" + std::to_string(i) + "-";
    for (const uint8_t b : input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, 8)))
      name += "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_"[b % 64];
    std::string value;
    // Printable bytes and bytes from 0x80 up, which the client keeps though they are not allowed.
    for (const uint8_t b : input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, 64)))
      value += static_cast<char>(b >= 0x80 ? b : 0x20 + b % 0x5F);
    head += name + ":" + value + "\r\n";
    names.push_back(name);
  }
  if (framing == 1) head += "Transfer-Encoding: chunked\r\n";
  head += "Connection: close\r\n\r\n";

  std::string body;
  std::vector<std::string> pieces = {head};
  while (input.remaining_bytes() > 0) {
    const size_t n = input.ConsumeIntegralInRange<size_t>(0, 3000);
    const std::vector<uint8_t> bytes = input.ConsumeBytes<uint8_t>(n);
    std::string piece(bytes.begin(), bytes.end());
    if (piece.empty() && framing == 1) continue;  // an empty chunk would end the body
    body += piece;
    if (framing == 1) {
      char length[32];
      std::snprintf(length, sizeof length, "%zx\r\n", piece.size());
      piece = length + piece + "\r\n";
    }
    pieces.push_back(std::move(piece));
  }
  if (framing == 1) pieces.emplace_back("0\r\n\r\n");

  std::thread server(Serve, listener.fd, pieces, framing == 2);
  zt::http::RequestSettings settings;
  settings.verb = "GET";
  settings.url = "http://127.0.0.1:" + std::to_string(listener.port) + "/";
  settings.connect_timeout_ms = 10000;
  zt::http::RequestContext request(std::move(settings));
  const int32_t result = zt::http::HttpRequestThread(request);
  server.join();

  if (result != 0) {
    Check(result == 1 && !request.error_text.empty());
    Check(framing == 2);  // only a reset may fail the request
    return 0;
  }
  const auto received = static_cast<const zt::http::Request&>(request).body();  // the response, not the request
  Check(std::string(received.begin(), received.end()) == body);
  Check(request.http_status() == status);
  const zt::http::HeaderMap headers = request.response_headers();
  for (const std::string& name : names) Check(headers.contains(name));
  return 0;
}
