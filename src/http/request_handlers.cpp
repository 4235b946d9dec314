// The request handlers' events: progress maps while a body arrives, and each handler kind's final map.
#include "http/request_handlers.h"

#include <algorithm>

#include "core/gc_heap.h"
#include "core/log.h"
#include "core/script_object.h"
#include "files/buffer.h"
#include "http/http_world.h"
#include "stdlib/ds_structures.h"

namespace zt {
namespace {

// Built while rooted: filling a map allocates.
class EventMap {
 public:
  EventMap() : map_(NewDSMapSized(16)), root_(MakeTaggedNativeValue(map_)) {}
  CDS_Map* operator->() const { return map_; }
  CDS_Map* get() const { return map_; }

 private:
  CDS_Map* map_;
  ScopedValueRoot root_;
};

double ContentLengthOf(const http::Request& request) {
  const auto value = request.header("Content-Length");
  if (!value) return -1;
  const auto length = http::ParseContentLength(*value);
  return length ? static_cast<double>(*length) : -1.0;
}

// A copy of the response headers as a new map of strings.
void SetResponseHeaders(const EventMap& event, const http::Request& request) {
  const EventMap headers;
  for (const auto& [name, value] : request.response_headers()) headers->SetString(name, value);
  event->SetValue("response_headers", MakeTaggedNativeValue(headers.get()));
}

double HttpStatusIfDone(const http::Request& request, bool done) { return done ? request.http_status() : 0; }

}  // namespace

HttpBufferPin::HttpBufferPin(IBuffer* buffer, int32_t id) : buffer_(buffer), id_(id) {
  ++buffer_->reference_count;
  GetHttpWorld().buffer_pins.push_back(this);
}

HttpBufferPin::~HttpBufferPin() {
  Release();
  if (listed_) std::erase(GetHttpWorld().buffer_pins, this);
}

void HttpBufferPin::Unlist() {
  Release();
  listed_ = false;
}

void HttpBufferPin::Release() {
  if (buffer_ == nullptr) return;
  // Only a buffer still in its slot is touched: a pinned one cannot be deleted by scripts, but the
  // runtime's own teardown may have gone first.
  if (GetBuffer(id_) == buffer_) {
    if (buffer_->reference_count <= 0) {
      log::GetDefaultLogger()->Log(log::Level::Verbose, "Decrementing buffer ref count to less than zero\n");
    } else {
      --buffer_->reference_count;
    }
  }
  buffer_ = nullptr;
}

int32_t HttpHandler::Process(uint32_t) {
  switch (request_->state()) {
    case http::kReceiving:
      return kAsyncPartialEvent;
    case http::kDone:
    case http::kFailed:
      return kAsyncFinished;
    default:
      return kAsyncPending;
  }
}

AsyncEventData HttpHandler::GetPartialEvent(uint32_t id) {
  const EventMap event;
  event->SetReal("id", id);
  event->SetReal("status", 1);
  event->SetString("url", url_);
  event->SetReal("sizeDownloaded", static_cast<double>(request_->bytes_downloaded()));
  event->SetReal("contentLength", ContentLengthOf(*request_));
  return {kHttpAsyncSubtype, event.get(), true};
}

AsyncEventData HttpRequestCallback::GetEvent(uint32_t id) {
  const bool done = request().state() == http::kDone;
  const EventMap event;
  event->SetReal("id", id);
  event->SetString("url", url());
  event->SetReal("http_status", HttpStatusIfDone(request(), done));
  event->SetReal("status", done ? 0 : -1);
  SetResponseHeaders(event, request());
  if (done) {
    const auto body = request().body();
    event->SetString("result", std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
  }
  return {kHttpAsyncSubtype, event.get(), true};
}

AsyncEventData HttpGetFileCallback::GetEvent(uint32_t id) {
  const bool done = request().state() == http::kDone;
  // The body went to a temporary beside the target, which replaces it only now; a failed request or a
  // failed sync leaves whatever was there.
  const bool written = done && http::CommitHttpDownload(context());
  const EventMap event;
  event->SetReal("id", id);
  event->SetString("url", url());
  event->SetString("result", target_);
  event->SetReal("http_status", HttpStatusIfDone(request(), done));
  SetResponseHeaders(event, request());
  event->SetReal("status", written ? 0 : -1);
  return {kHttpAsyncSubtype, event.get(), true};
}

AsyncEventData HttpBufferRequestCallback::GetEvent(uint32_t id) {
  const bool done = request().state() == http::kDone;
  int32_t position = 0;
  if (IBuffer* buffer = pin_->buffer()) {
    const auto body = request().body();
    const auto size = static_cast<int32_t>(std::min<size_t>(body.size(), INT32_MAX));
    const int32_t end = CopyBytesIntoBuffer(buffer, body.data(), size, 0, size, static_cast<int32_t>(buffer->cursor),
                                            buffer->type == kBufferGrow, buffer->type == kBufferWrap, false);
    position = std::max(end, 0);
    buffer->Seek(kBufferSeekStart, position);
  }
  pin_->Release();
  const EventMap event;
  event->SetReal("id", id);
  event->SetString("url", url());
  event->SetReal("result", position);
  event->SetReal("http_status", HttpStatusIfDone(request(), done));
  SetResponseHeaders(event, request());
  event->SetReal("sizeDownloaded", static_cast<double>(request().bytes_downloaded()));
  event->SetReal("status", done ? 0 : -1);
  event->SetReal("contentLength", ContentLengthOf(request()));
  return {kHttpAsyncSubtype, event.get(), true};
}

}  // namespace zt
