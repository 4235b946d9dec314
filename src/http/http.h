// HTTP: requests made on worker threads (at most eight at a time, the rest queued), their shared state, the
// header parser, and the script-facing request builtins, whose async events carry progress and results.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zt {

// ---- The subsystem's state

// Makes the HTTP world in the installed runtime; the program makes the worlds in layer order.
void MakeHttpWorld();
// http_post_string, http_get, http_get_file and http_request, registered between the file-system family's two
// parts (kFileSystemFamily, kFileSystemTailFamily) at their places; its set-up installs the reap of finished
// request threads into the async queue.
struct BuiltinFamily;
extern const BuiltinFamily kHttpRequestFamily;

namespace http {

// ---- Header maps: names compare without case, a name keeps the letters it was first inserted with

struct HeaderNameLess {
  bool operator()(std::string_view a, std::string_view b) const;
  using is_transparent = void;
};
using HeaderMap = std::map<std::string, std::string, HeaderNameLess>;

// Header text (lines of name, ':' and value, separated by CR LF) into a map; repeated names join their values
// with ','. Strict mode throws std::invalid_argument at the first fault; lenient mode throws only for a
// continuation line, logs bad bytes and keeps the header, and skips lines without a colon.
HeaderMap parse_headers(std::string_view text, bool strict);

// ---- One request's state, shared by its worker thread and the main thread

enum RequestState : int32_t { kCreated = 0, kConnected = 1, kReceiving = 2, kDone = 3, kFailed = 4 };

class Request {
 public:
  explicit Request(std::string url, int32_t state = kCreated);
  virtual ~Request();
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  const std::string& url() const { return url_; }
  int32_t state() const;
  void set_state(int32_t state);
  int32_t http_status() const;
  void set_http_status(int32_t status);
  HeaderMap response_headers() const;
  void set_response_headers(const HeaderMap& headers);
  std::optional<std::string> header(std::string_view name) const;
  // The received bytes; read them only once the request is done or failed.
  std::span<const uint8_t> body() const;
  // While a write is pending, the size before it: bytes not written yet are never counted.
  int64_t bytes_downloaded() const;
  // Reserves n bytes at the body's end for the writer, who fills them without the lock.
  uint8_t* BeginBodyWrite(size_t n);
  void EndBodyWrite(size_t n);
  // Lets the first write reserve room for a body of announced size.
  void ReserveBody(size_t n);
  // Counts body bytes that went to a download file instead of the body.
  void AddStreamedBytes(size_t n);

 private:
  mutable std::mutex lock_;
  const std::string url_;
  std::atomic<int32_t> state_;
  int32_t http_status_ = -1;
  HeaderMap response_headers_;
  std::vector<uint8_t> body_;
  int64_t write_start_ = -1;
  int64_t streamed_ = 0;
};

// The leading decimal number of a Content-Length value as unsigned 32 bits; nothing when it does not begin
// with digits or does not fit.
std::optional<uint32_t> ParseContentLength(std::string_view value);

// Whether the text is an HTTP token (one or more of the bytes a header name may hold), as a method must be.
bool IsToken(std::string_view text);
// The text with CR, LF and the other control bytes written as \r, \n and \xNN, for a one-line message.
std::string EscapedText(std::string_view text);
// Why a response's Content-Length cannot frame its body (a value that is not a decimal number of at most
// 2^63 - 1, or repeated fields that disagree), or nothing when it can or there is none. Transfer-Encoding
// frames the body by itself: then the length is not looked at.
std::optional<std::string> ContentLengthFault(const HeaderMap& headers);

// ---- The client

// What the script-facing layer hands the client. The body is copied.
struct RequestSettings {
  std::string verb;
  std::string url;
  HeaderMap headers;
  std::vector<uint8_t> body;
  int32_t connect_timeout_ms = 60000;
  // When set, the response body goes to a temporary file beside this path instead of memory; the file
  // replaces the path only when the request succeeded (CommitHttpDownload).
  std::string download_path;
};

class RequestContext;
// Makes the request and starts its thread, or queues it behind the eight running. Throws on a header line
// that cannot be sent.
std::shared_ptr<RequestContext> CreateHttpRequest(RequestSettings settings);
// Once the request is done: syncs its download file and renames it over the path; false when that failed or
// the request had no download. A request that is dropped uncommitted leaves the path untouched.
bool CommitHttpDownload(RequestContext& context);
// Collects finished threads, sets their requests' final states and starts queued requests in their place.
// Main thread, first thing of every async poll; nothing before the client's world is made.
void ReapHttpThreads();
// Requests with a running thread, and requests waiting for one.
size_t RunningHttpRequests();
size_t WaitingHttpRequests();

}  // namespace http
}  // namespace zt
