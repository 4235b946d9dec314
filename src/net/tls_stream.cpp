/*
 * Runs an OpenSSL client session between two memory BIOs and carries its ciphertext to and from an
 * inner Socket, so the engine never touches a descriptor. Ssl() supplies the function table on
 * which every engine call here depends. pump() is the one place where ciphertext moves in either
 * direction; connect(), read_plain() and send() wrap it around their engine calls. Decrypted bytes
 * collect in plain_, from which the recv and peek calls are served. Reading yields nothing and
 * sending throws until connect() has returned true, so the owner must repeat connect() first.
 */
#include "net/tls_stream.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <stdexcept>
#include <utility>

#include "platform/library_loader.h"

namespace zt::net {

namespace {

// Ciphertext one read call feeds the engine at most; the rest waits for the next call.
constexpr size_t kReadCallBudget = size_t{4} << 20;

// OpenSSL, opened at the first TLS connection rather than linked: libssl and libcrypto would otherwise be
// loaded at every start-up, and libcrypto's thousands of symbol bindings made by the dynamic loader. The
// members carry the library's own names.
struct SslApi {
  // decltype takes each signature from the OpenSSL headers without evaluating the operand, so no
  // link-time reference to the library arises. The leading :: is needed because each member hides
  // the global function of the same name.
  decltype(&::SSL_get_verify_result) SSL_get_verify_result = nullptr;
  decltype(&::X509_verify_cert_error_string) X509_verify_cert_error_string = nullptr;
  decltype(&::ERR_get_error) ERR_get_error = nullptr;
  decltype(&::ERR_clear_error) ERR_clear_error = nullptr;
  decltype(&::ERR_error_string_n) ERR_error_string_n = nullptr;
  decltype(&::SSL_free) SSL_free = nullptr;
  decltype(&::SSL_CTX_free) SSL_CTX_free = nullptr;
  decltype(&::SSL_CTX_new) SSL_CTX_new = nullptr;
  decltype(&::TLS_client_method) TLS_client_method = nullptr;
  decltype(&::SSL_CTX_ctrl) SSL_CTX_ctrl = nullptr;
  decltype(&::SSL_CTX_set_default_verify_paths) SSL_CTX_set_default_verify_paths = nullptr;
  decltype(&::SSL_CTX_set_verify) SSL_CTX_set_verify = nullptr;
  decltype(&::SSL_new) SSL_new = nullptr;
  decltype(&::BIO_new) BIO_new = nullptr;
  decltype(&::BIO_s_mem) BIO_s_mem = nullptr;
  decltype(&::BIO_free) BIO_free = nullptr;
  decltype(&::SSL_set_bio) SSL_set_bio = nullptr;
  decltype(&::SSL_set_connect_state) SSL_set_connect_state = nullptr;
  decltype(&::SSL_get0_param) SSL_get0_param = nullptr;
  decltype(&::X509_VERIFY_PARAM_set1_ip_asc) X509_VERIFY_PARAM_set1_ip_asc = nullptr;
  decltype(&::SSL_ctrl) SSL_ctrl = nullptr;
  decltype(&::X509_VERIFY_PARAM_set_hostflags) X509_VERIFY_PARAM_set_hostflags = nullptr;
  decltype(&::X509_VERIFY_PARAM_set1_host) X509_VERIFY_PARAM_set1_host = nullptr;
  decltype(&::BIO_write) BIO_write = nullptr;
  decltype(&::BIO_ctrl_pending) BIO_ctrl_pending = nullptr;
  decltype(&::BIO_read) BIO_read = nullptr;
  decltype(&::SSL_do_handshake) SSL_do_handshake = nullptr;
  decltype(&::SSL_get_error) SSL_get_error = nullptr;
  decltype(&::SSL_read) SSL_read = nullptr;
  decltype(&::SSL_write_ex) SSL_write_ex = nullptr;
  decltype(&::SSL_pending) SSL_pending = nullptr;
  bool ok = false;
};


// Opened once per process and never closed (the library registers its own exit handler); ok is false
// when it cannot be opened or lacks an entry point.
const SslApi& Ssl() {
  // The static local runs its initializer once even when threads race here. A failed load is kept
  // too: ok then stays false for the rest of the process, and no later connection tries again.
  static const SslApi api = [] {
    SslApi a;
    platform::DynamicLibraryLoader loader;
    void* library = loader.Load("libssl.so.3");
    if (library == nullptr) return a;
    const auto Find = [&loader](void* module, const char* name, auto& slot) {
      return platform::FindFunctionAs(loader, module, name, slot);
    };
    // The && chain stops at the first lookup that fails and leaves the members after it null. Test
    // ok before calling through the table. A newly used function needs both a member and a lookup
    // here.
    a.ok = Find(library, "SSL_get_verify_result", a.SSL_get_verify_result) &&
           Find(library, "X509_verify_cert_error_string", a.X509_verify_cert_error_string) &&
           Find(library, "ERR_get_error", a.ERR_get_error) &&
           Find(library, "ERR_clear_error", a.ERR_clear_error) &&
           Find(library, "ERR_error_string_n", a.ERR_error_string_n) &&
           Find(library, "SSL_free", a.SSL_free) &&
           Find(library, "SSL_CTX_free", a.SSL_CTX_free) &&
           Find(library, "SSL_CTX_new", a.SSL_CTX_new) &&
           Find(library, "TLS_client_method", a.TLS_client_method) &&
           Find(library, "SSL_CTX_ctrl", a.SSL_CTX_ctrl) &&
           Find(library, "SSL_CTX_set_default_verify_paths", a.SSL_CTX_set_default_verify_paths) &&
           Find(library, "SSL_CTX_set_verify", a.SSL_CTX_set_verify) &&
           Find(library, "SSL_new", a.SSL_new) &&
           Find(library, "BIO_new", a.BIO_new) &&
           Find(library, "BIO_s_mem", a.BIO_s_mem) &&
           Find(library, "BIO_free", a.BIO_free) &&
           Find(library, "SSL_set_bio", a.SSL_set_bio) &&
           Find(library, "SSL_set_connect_state", a.SSL_set_connect_state) &&
           Find(library, "SSL_get0_param", a.SSL_get0_param) &&
           Find(library, "X509_VERIFY_PARAM_set1_ip_asc", a.X509_VERIFY_PARAM_set1_ip_asc) &&
           Find(library, "SSL_ctrl", a.SSL_ctrl) &&
           Find(library, "X509_VERIFY_PARAM_set_hostflags", a.X509_VERIFY_PARAM_set_hostflags) &&
           Find(library, "X509_VERIFY_PARAM_set1_host", a.X509_VERIFY_PARAM_set1_host) &&
           Find(library, "BIO_write", a.BIO_write) &&
           Find(library, "BIO_ctrl_pending", a.BIO_ctrl_pending) &&
           Find(library, "BIO_read", a.BIO_read) &&
           Find(library, "SSL_do_handshake", a.SSL_do_handshake) &&
           Find(library, "SSL_get_error", a.SSL_get_error) &&
           Find(library, "SSL_read", a.SSL_read) &&
           Find(library, "SSL_write_ex", a.SSL_write_ex) &&
           Find(library, "SSL_pending", a.SSL_pending);
    return a;
  }();
  return api;
}


// The engine's last reason, or the verification result when the certificate was refused.
std::string EngineReason(SSL* ssl) {
  // The verification result goes first because it names the actual cause, such as an expired
  // certificate, where the error queue only holds a general failure.
  const long verify = Ssl().SSL_get_verify_result(ssl);
  if (verify != X509_V_OK) return Ssl().X509_verify_cert_error_string(verify);
  // ERR_get_error takes the oldest entry of this thread's queue. Clearing the rest keeps it from
  // being blamed on a later engine call.
  const unsigned long code = Ssl().ERR_get_error();
  Ssl().ERR_clear_error();
  if (code == 0) return "TLS handshake failed";
  char text[256];
  Ssl().ERR_error_string_n(code, text, sizeof text);
  return text;
}

bool IsIpLiteral(const std::string& host) {
  unsigned char bytes[16];
  return inet_pton(AF_INET, host.c_str(), bytes) == 1 || inet_pton(AF_INET6, host.c_str(), bytes) == 1;
}

}  // namespace

// Owns the session and its context. The BIOs become the session's only at SSL_set_bio, so until
// then the constructor has to free them itself. The null checks also matter when the library did
// not load: with both pointers null, the destructor calls nothing through the table.
struct TLSStream_OpenSSL::Engine {
  SSL_CTX* context = nullptr;
  SSL* ssl = nullptr;
  BIO* from_peer = nullptr;  // owned by ssl
  BIO* to_peer = nullptr;    // owned by ssl
  ~Engine() {
    if (ssl != nullptr) Ssl().SSL_free(ssl);
    if (context != nullptr) Ssl().SSL_CTX_free(context);
  }
};

TLSStream_OpenSSL::TLSStream_OpenSSL(std::unique_ptr<Socket> inner, std::string host)
    : inner_(std::move(inner)), engine_(std::make_unique<Engine>()), host_(std::move(host)) {
  const SslApi& ssl = Ssl();
  if (!ssl.ok) throw std::runtime_error("Unable to start TLS");
  Engine& e = *engine_;
  e.context = ssl.SSL_CTX_new(ssl.TLS_client_method());
  if (e.context == nullptr) throw std::runtime_error("Unable to start TLS");
  ssl.SSL_CTX_ctrl(e.context, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION, nullptr);
  // The system store; the engine reads SSL_CERT_FILE and SSL_CERT_DIR itself when they are set.
  ssl.SSL_CTX_set_default_verify_paths(e.context);
  // A client context does not verify by default: without this mode the handshake would complete
  // even with a refused certificate.
  ssl.SSL_CTX_set_verify(e.context, SSL_VERIFY_PEER, nullptr);
  e.ssl = ssl.SSL_new(e.context);
  e.from_peer = ssl.BIO_new(ssl.BIO_s_mem());
  e.to_peer = ssl.BIO_new(ssl.BIO_s_mem());
  // If the constructor throws, the already built engine_ member is still destroyed and frees the
  // session and context. The BIOs are not attached yet, so they are freed here; BIO_free accepts
  // null.
  if (e.ssl == nullptr || e.from_peer == nullptr || e.to_peer == nullptr) {
    ssl.BIO_free(e.from_peer);
    ssl.BIO_free(e.to_peer);
    throw std::runtime_error("Unable to start TLS");
  }
  ssl.SSL_set_bio(e.ssl, e.from_peer, e.to_peer);
  ssl.SSL_set_connect_state(e.ssl);
  X509_VERIFY_PARAM* param = ssl.SSL_get0_param(e.ssl);
  // An address is compared with the certificate's IP entries and is not sent as a server name,
  // which TLS reserves for DNS names.
  if (IsIpLiteral(host_)) {
    ssl.X509_VERIFY_PARAM_set1_ip_asc(param, host_.c_str());
  } else {
    ssl.SSL_ctrl(e.ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                 const_cast<char*>(host_.c_str()));
    ssl.X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    ssl.X509_VERIFY_PARAM_set1_host(param, host_.c_str(), 0);
  }
}

// Defaulted here and not in the header, because unique_ptr needs the complete Engine type to
// delete it.
TLSStream_OpenSSL::~TLSStream_OpenSSL() = default;

size_t TLSStream_OpenSSL::pump() {
  size_t fed = 0;
  if (std::unique_ptr<NetBuffer> received = inner_->recv()) {
    fed = received->size();
    Ssl().BIO_write(engine_->from_peer, received->data.data(), static_cast<int>(received->size()));
  }
  // Output is drained even when nothing came in, since the engine may have produced handshake or
  // alert bytes by itself. What the inner socket cannot send at once is left to its own buffering
  // and a later flush().
  const size_t pending = Ssl().BIO_ctrl_pending(engine_->to_peer);
  if (pending > 0) {
    auto out = std::make_unique<NetBuffer>(pending);
    Ssl().BIO_read(engine_->to_peer, out->data.data(), static_cast<int>(pending));
    inner_->send(std::move(out));
  }
  return fed;
}

bool TLSStream_OpenSSL::connect() {
  if (handshake_done_) return true;
  if (inner_->status() == Status::connecting && !inner_->connect()) return false;
  pump();
  // SSL_get_error also looks at the thread's error queue, so a stale entry would turn a plain
  // "needs more bytes" into a failure.
  Ssl().ERR_clear_error();
  const int result = Ssl().SSL_do_handshake(engine_->ssl);
  if (result == 1) {
    handshake_done_ = true;
    // Sends the client's last handshake bytes. Application data that arrives with this pump stays
    // in the engine until the next read.
    pump();
    return true;
  }
  // The result is classified before pump() runs other library calls. The pump comes before the
  // throw so that an alert about a refused certificate still goes out to the peer.
  const int error = Ssl().SSL_get_error(engine_->ssl, result);
  pump();
  if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return false;
  throw std::runtime_error(EngineReason(engine_->ssl));
}

// Each round feeds one pump and then decrypts all that is complete. With needed at 5 and only part
// of a record received, the first round decrypts nothing, the second pump gets 0 bytes and ends
// the loop, and the caller finds plain_ still short.
void TLSStream_OpenSSL::read_plain(size_t needed) {
  if (!handshake_done_) return;
  std::runtime_error inner_error("");
  bool inner_failed = false;
  uint8_t chunk[16384];
  // Records are fed and decrypted until the need is met or the connection has nothing more, within a budget
  // of ciphertext per call.
  size_t fed = 0;
  for (bool more = true; more;) {
    try {
      const size_t got = pump();
      fed += got;
      more = got > 0 && fed < kReadCallBudget;
    } catch (const std::runtime_error& error) {
      // The error is held back because ciphertext fed earlier may still decrypt to enough for this
      // call. It is thrown after the loop only if the need stays unmet.
      inner_error = error;
      inner_failed = true;
      more = false;
    }
    for (;;) {
      Ssl().ERR_clear_error();
      const int got = Ssl().SSL_read(engine_->ssl, chunk, sizeof chunk);
      if (got > 0) {
        plain_->append(chunk, static_cast<size_t>(got));
        continue;
      }
      const int error = Ssl().SSL_get_error(engine_->ssl, got);
      // An empty memory BIO reports a retry, not an end of stream, so this only means that no
      // whole record is left.
      if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) break;
      // The peer's close notice ends the stream in order. Bytes decrypted before it stay in plain_
      // and can still be taken.
      if (error == SSL_ERROR_ZERO_RETURN) {
        peer_closed_ = true;
        more = false;
        break;
      }
      throw std::runtime_error(EngineReason(engine_->ssl));
    }
    if (needed > 0 && plain_->size() >= needed) return;
  }
  if (inner_failed) throw inner_error;
  if (peer_closed_ && plain_->size() < needed) throw std::runtime_error("Connection closed by peer");
}

// All or nothing: with 6 of 10 bytes decrypted it returns null and keeps the 6 for a later call. A
// size of 0 reads nothing.
std::unique_ptr<NetBuffer> TLSStream_OpenSSL::recv(size_t size) {
  if (plain_->size() < size) read_plain(size);
  if (plain_->size() < size) return nullptr;
  return plain_->split_front(size);
}

std::unique_ptr<NetBuffer> TLSStream_OpenSSL::recv() {
  // Unlike the sized call, this pumps even when plain_ already holds bytes, so the caller also
  // gets what has just arrived.
  read_plain(1);
  if (plain_->size() == 0) return nullptr;
  return std::exchange(plain_, std::make_unique<NetBuffer>());
}

// The buffer stays owned by this object, and a later recv() takes bytes from it or hands it away.
// A size of 0 gives null when nothing is buffered.
NetBuffer* TLSStream_OpenSSL::peek(size_t size) {
  if (plain_->size() < size) read_plain(size);
  return plain_->size() >= size && plain_->size() > 0 ? plain_.get() : nullptr;
}

NetBuffer* TLSStream_OpenSSL::peek() { return peek(1); }

bool TLSStream_OpenSSL::send(std::unique_ptr<NetBuffer> buffer) {
  if (!handshake_done_) throw std::logic_error("Attempted to send data before the TLS handshake");
  // The engine writes into memory, which takes everything at once.
  size_t written = 0;
  if (buffer->size() > 0 && Ssl().SSL_write_ex(engine_->ssl, buffer->data.data(), buffer->size(), &written) != 1)
    throw std::runtime_error(EngineReason(engine_->ssl));
  // Moves the new records to the inner socket. Ciphertext received on the way waits in the engine,
  // which poll_request() reports as immediate. The result is true once the inner socket holds
  // nothing unsent.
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
  if (plain_->size() > 0 || Ssl().BIO_ctrl_pending(engine_->from_peer) > 0 || Ssl().SSL_pending(engine_->ssl) > 0)
    request.immediate = true;
  return request;
}

Socket::Status TLSStream_OpenSSL::status() {
  const Status inner = inner_->status();
  // Still connecting during the handshake, so that an owner going by the status keeps calling
  // connect() and does not send too early.
  if (inner == Status::connected && !handshake_done_) return Status::connecting;
  return inner;
}

}  // namespace zt::net
