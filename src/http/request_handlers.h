// The async handlers that watch requests for scripts and turn their progress and results into events.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "http/http_client.h"
#include "jobs/async_queue.h"

namespace zt {

class CDS_Map;
class IBuffer;

// The header text of http_request's map: "name: value" lines in the map's order. A Content-Length entry
// takes its leading integer when that is below content_length (or content_length is -1) and gives the line
// with content_length; an entry whose key or value is not a string gives the line of their display texts.
// std::invalid_argument when a name or value holds a CR or LF, which would smuggle in lines of its own.
std::string BuildHeaderText(const CDS_Map& map, int64_t& content_length);

// Async subtype of the HTTP events (ev_async_web).
inline constexpr int32_t kHttpAsyncSubtype = 62;

// One reference on a buffer for as long as a request may write into it, so scripts cannot delete it
// meanwhile. Released by its owner, or by the HTTP world when the runtime ends first.
class HttpBufferPin {
 public:
  HttpBufferPin(IBuffer* buffer, int32_t id);
  ~HttpBufferPin();
  HttpBufferPin(const HttpBufferPin&) = delete;
  HttpBufferPin& operator=(const HttpBufferPin&) = delete;
  // The buffer while pinned, else null.
  IBuffer* buffer() const { return buffer_; }
  void Release();
  // Called by the HTTP world as it ends: released, and no longer on its list.
  void Unlist();

 private:
  IBuffer* buffer_;
  int32_t id_;
  bool listed_ = true;
};

// Watches one request: progress events while the body arrives, then one final event whose map each
// subclass fills.
class HttpHandler : public AsyncHandler {
 public:
  HttpHandler(std::shared_ptr<http::RequestContext> request, std::string url)
      : request_(std::move(request)), url_(std::move(url)) {}
  int32_t Process(uint32_t id) override;
  AsyncEventData GetPartialEvent(uint32_t id) override;

 protected:
  http::Request& request() const { return *request_; }
  http::RequestContext& context() const { return *request_; }
  const std::string& url() const { return url_; }

 private:
  std::shared_ptr<http::RequestContext> request_;
  std::string url_;  // as the script gave it
};

class HttpRequestCallback final : public HttpHandler {
 public:
  using HttpHandler::HttpHandler;
  AsyncEventData GetEvent(uint32_t id) override;
};

class HttpGetFileCallback final : public HttpHandler {
 public:
  HttpGetFileCallback(std::shared_ptr<http::RequestContext> request, std::string url, std::string target)
      : HttpHandler(std::move(request), std::move(url)), target_(std::move(target)) {}
  AsyncEventData GetEvent(uint32_t id) override;

 private:
  std::string target_;  // resolved into the save area; the request streams into a temporary beside it
};

class HttpBufferRequestCallback final : public HttpHandler {
 public:
  HttpBufferRequestCallback(std::shared_ptr<http::RequestContext> request, std::string url,
                            std::unique_ptr<HttpBufferPin> pin)
      : HttpHandler(std::move(request), std::move(url)), pin_(std::move(pin)) {}
  AsyncEventData GetEvent(uint32_t id) override;

 private:
  std::unique_ptr<HttpBufferPin> pin_;
};

}  // namespace zt
