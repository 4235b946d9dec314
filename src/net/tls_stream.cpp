#include "net/tls_stream.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <stdexcept>
#include <utility>

namespace zt::net {

namespace {

// The engine's last reason, or the verification result when the certificate was refused.
std::string EngineReason(SSL* ssl) {
  const long verify = SSL_get_verify_result(ssl);
  if (verify != X509_V_OK) return X509_verify_cert_error_string(verify);
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "TLS handshake failed";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

bool IsIpLiteral(const std::string& host) {
  unsigned char bytes[16];
  return inet_pton(AF_INET, host.c_str(), bytes) == 1 || inet_pton(AF_INET6, host.c_str(), bytes) == 1;
}

}  // namespace

struct TLSStream_OpenSSL::Engine {
  SSL_CTX* context = nullptr;
  SSL* ssl = nullptr;
  BIO* from_peer = nullptr;  // owned by ssl
  BIO* to_peer = nullptr;    // owned by ssl
  ~Engine() {
    if (ssl != nullptr) SSL_free(ssl);
    if (context != nullptr) SSL_CTX_free(context);
  }
};

TLSStream_OpenSSL::TLSStream_OpenSSL(std::unique_ptr<Socket> inner, std::string host)
    : inner_(std::move(inner)), engine_(std::make_unique<Engine>()), host_(std::move(host)) {
  Engine& e = *engine_;
  e.context = SSL_CTX_new(TLS_client_method());
  if (e.context == nullptr) throw std::runtime_error("Unable to start TLS");
  SSL_CTX_set_min_proto_version(e.context, TLS1_2_VERSION);
  // The system store; the engine reads SSL_CERT_FILE and SSL_CERT_DIR itself when they are set.
  SSL_CTX_set_default_verify_paths(e.context);
  SSL_CTX_set_verify(e.context, SSL_VERIFY_PEER, nullptr);
  e.ssl = SSL_new(e.context);
  e.from_peer = BIO_new(BIO_s_mem());
  e.to_peer = BIO_new(BIO_s_mem());
  if (e.ssl == nullptr || e.from_peer == nullptr || e.to_peer == nullptr) {
    BIO_free(e.from_peer);
    BIO_free(e.to_peer);
    throw std::runtime_error("Unable to start TLS");
  }
  SSL_set_bio(e.ssl, e.from_peer, e.to_peer);
  SSL_set_connect_state(e.ssl);
  X509_VERIFY_PARAM* param = SSL_get0_param(e.ssl);
  if (IsIpLiteral(host_)) {
    X509_VERIFY_PARAM_set1_ip_asc(param, host_.c_str());
  } else {
    SSL_set_tlsext_host_name(e.ssl, host_.c_str());
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    X509_VERIFY_PARAM_set1_host(param, host_.c_str(), 0);
  }
}

TLSStream_OpenSSL::~TLSStream_OpenSSL() = default;

void TLSStream_OpenSSL::pump() {
  if (std::unique_ptr<NetBuffer> received = inner_->recv()) {
    BIO_write(engine_->from_peer, received->data.data(), static_cast<int>(received->size()));
  }
  const size_t pending = BIO_ctrl_pending(engine_->to_peer);
  if (pending > 0) {
    auto out = std::make_unique<NetBuffer>(pending);
    BIO_read(engine_->to_peer, out->data.data(), static_cast<int>(pending));
    inner_->send(std::move(out));
  }
}

bool TLSStream_OpenSSL::connect() {
  if (handshake_done_) return true;
  if (inner_->status() == Status::connecting && !inner_->connect()) return false;
  pump();
  ERR_clear_error();
  const int result = SSL_do_handshake(engine_->ssl);
  if (result == 1) {
    handshake_done_ = true;
    pump();
    return true;
  }
  const int error = SSL_get_error(engine_->ssl, result);
  pump();
  if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return false;
  throw std::runtime_error(EngineReason(engine_->ssl));
}

void TLSStream_OpenSSL::read_plain(size_t needed) {
  if (!handshake_done_) return;
  std::runtime_error inner_error("");
  bool inner_failed = false;
  try {
    pump();
  } catch (const std::runtime_error& error) {
    inner_error = error;
    inner_failed = true;
  }
  uint8_t chunk[16384];
  for (;;) {
    ERR_clear_error();
    const int got = SSL_read(engine_->ssl, chunk, sizeof chunk);
    if (got > 0) {
      plain_->append(chunk, static_cast<size_t>(got));
      continue;
    }
    const int error = SSL_get_error(engine_->ssl, got);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) break;
    if (error == SSL_ERROR_ZERO_RETURN) {
      peer_closed_ = true;
      break;
    }
    throw std::runtime_error(EngineReason(engine_->ssl));
  }
  if (plain_->size() >= needed && needed > 0) return;
  if (inner_failed) throw inner_error;
  if (peer_closed_ && plain_->size() < needed) throw std::runtime_error("Connection closed by peer");
}

std::unique_ptr<NetBuffer> TLSStream_OpenSSL::recv(size_t size) {
  if (plain_->size() < size) read_plain(size);
  if (plain_->size() < size) return nullptr;
  return plain_->split_front(size);
}

std::unique_ptr<NetBuffer> TLSStream_OpenSSL::recv() {
  read_plain(1);
  if (plain_->size() == 0) return nullptr;
  return std::exchange(plain_, std::make_unique<NetBuffer>());
}

NetBuffer* TLSStream_OpenSSL::peek(size_t size) {
  if (plain_->size() < size) read_plain(size);
  return plain_->size() >= size && plain_->size() > 0 ? plain_.get() : nullptr;
}

NetBuffer* TLSStream_OpenSSL::peek() { return peek(1); }

bool TLSStream_OpenSSL::send(std::unique_ptr<NetBuffer> buffer) {
  if (!handshake_done_) throw std::logic_error("Attempted to send data before the TLS handshake");
  // The engine writes into memory, which takes everything at once.
  size_t written = 0;
  if (buffer->size() > 0 && SSL_write_ex(engine_->ssl, buffer->data.data(), buffer->size(), &written) != 1)
    throw std::runtime_error(EngineReason(engine_->ssl));
  pump();
  return inner_->flush();
}

bool TLSStream_OpenSSL::sendto(std::unique_ptr<NetBuffer>, const Address&) {
  throw std::logic_error("Invalid call to zt::net::TLSStream_OpenSSL::sendto() - this isn't a UDP socket");
}

bool TLSStream_OpenSSL::flush() { return inner_->flush(); }

PollRequest TLSStream_OpenSSL::poll_request() {
  PollRequest request = inner_->poll_request();
  // Decrypted bytes or whole records already in the engine are not seen by a descriptor poll.
  if (plain_->size() > 0 || BIO_ctrl_pending(engine_->from_peer) > 0 || SSL_pending(engine_->ssl) > 0)
    request.immediate = true;
  return request;
}

Socket::Status TLSStream_OpenSSL::status() {
  const Status inner = inner_->status();
  if (inner == Status::connected && !handshake_done_) return Status::connecting;
  return inner;
}

}  // namespace zt::net
