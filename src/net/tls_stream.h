// TLSStream_OpenSSL: a TLS client layer over a connected stream socket, without blocking. The TLS engine
// reads and writes memory buffers; this layer moves the bytes between them and the inner socket, so it keeps
// the inner socket's poll requests and buffering. The peer must present a certificate that chains to the
// system's trust store (or to the file named by SSL_CERT_FILE) and names the host.
#pragma once

#include <memory>
#include <string>

#include "net/socket.h"

namespace zt::net {

class TLSStream_OpenSSL final : public StreamSocket {
 public:
  // Takes over the inner socket (its connect still to come); `host` is checked against the certificate and
  // sent as the server name unless it is an IP literal. std::runtime_error when the TLS engine cannot start.
  TLSStream_OpenSSL(std::unique_ptr<Socket> inner, std::string host);
  ~TLSStream_OpenSSL() override;
  TLSStream_OpenSSL(const TLSStream_OpenSSL&) = delete;
  TLSStream_OpenSSL& operator=(const TLSStream_OpenSSL&) = delete;

  // Connects the inner socket, then advances the TLS handshake; true once it is done. std::runtime_error
  // with the engine's reason when the handshake or the certificate check fails.
  bool connect() override;
  // Decrypted bytes, as a TCP socket hands out received bytes.
  std::unique_ptr<NetBuffer> recv(size_t size) override;
  std::unique_ptr<NetBuffer> recv() override;
  NetBuffer* peek(size_t size) override;
  NetBuffer* peek() override;
  bool send(std::unique_ptr<NetBuffer> buffer) override;
  bool sendto(std::unique_ptr<NetBuffer> buffer, const Address& destination) override;
  bool flush() override;
  PollRequest poll_request() override;
  Status status() override;

 private:
  struct Engine;
  // Moves what the inner socket received into the engine and what the engine wrote to the inner socket; the
  // count of received bytes moved.
  size_t pump();
  // Decrypts what the engine holds into the plain buffer; std::runtime_error once the peer has closed and
  // nothing is left.
  void read_plain(size_t needed);

  std::unique_ptr<Socket> inner_;
  std::unique_ptr<Engine> engine_;
  std::string host_;
  bool handshake_done_ = false;
  bool peer_closed_ = false;
  std::unique_ptr<NetBuffer> plain_ = std::make_unique<NetBuffer>();
  std::unique_ptr<NetBuffer> peeked_;
};

}  // namespace zt::net
