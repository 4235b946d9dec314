// The client's private parts: the request context its worker thread fills, and the client's lists.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "http/http.h"

namespace zt::platform {
class FileReplacement;
}

namespace zt::http {

// A request and what its thread needs to make it. The thread writes the Request part through its locked
// accessors, error_text before it exits, and exit_code last; the main thread reads error_text only after
// seeing exit_code.
class RequestContext : public Request {
 public:
  explicit RequestContext(RequestSettings settings);

  const std::string verb;
  const HeaderMap headers;  // as they go on the wire, Accept and Expect settled
  const std::vector<uint8_t> body;
  const int32_t connect_timeout_ms;
  // With a download path, the thread writes the body to a temporary file beside it and, when the request
  // succeeded, syncs it and renames it over the path before it exits.
  const std::string download_path;
  platform::FileReplacement* download_file = nullptr;  // the thread's, while it runs
  bool download_saved = false;
  std::string download_error;  // why the file was not saved, when it was not
  std::string error_text;  // "context: reason" of the failure, when one was recorded
  std::atomic<int32_t> exit_code{-1};  // -1 while the thread runs; then 0 success, 1 failure
  std::atomic<bool> cancel{false};      // asks the thread to stop at its next progress check
};

// The thread's work: 0 on success, 1 on failure.
int32_t HttpRequestThread(RequestContext& request);

inline constexpr size_t kMaxRunningRequests = 8;

struct RunningRequest {
  std::thread thread;
  std::shared_ptr<RequestContext> request;
};

// Touched only on the main thread.
struct HttpClientState {
  HttpClientState();
  // Asks every running request to stop and waits for its thread.
  ~HttpClientState();
  HttpClientState(const HttpClientState&) = delete;
  HttpClientState& operator=(const HttpClientState&) = delete;

  std::vector<RunningRequest> running;
  std::deque<std::shared_ptr<RequestContext>> waiting;
  bool curl_initialised = false;  // libcurl's global set-up was made, at the first request
};

}  // namespace zt::http
