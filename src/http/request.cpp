// The lock-guarded state of one request.
#include <cstring>

#include "http/http.h"

namespace zt::http {

Request::Request(std::string url, int32_t state) : url_(std::move(url)), state_(state) {}

Request::~Request() = default;

int32_t Request::state() const {
  const std::lock_guard hold(lock_);
  return state_.load(std::memory_order_relaxed);
}

void Request::set_state(int32_t state) { state_.store(state, std::memory_order_release); }

int32_t Request::http_status() const {
  const std::lock_guard hold(lock_);
  return http_status_;
}

void Request::set_http_status(int32_t status) {
  const std::lock_guard hold(lock_);
  http_status_ = status;
}

HeaderMap Request::response_headers() const {
  const std::lock_guard hold(lock_);
  return response_headers_;
}

void Request::set_response_headers(const HeaderMap& headers) {
  const std::lock_guard hold(lock_);
  response_headers_ = headers;
}

std::optional<std::string> Request::header(std::string_view name) const {
  const std::lock_guard hold(lock_);
  const auto found = response_headers_.find(name);
  if (found == response_headers_.end()) return std::nullopt;
  return found->second;
}

std::span<const uint8_t> Request::body() const {
  const std::lock_guard hold(lock_);
  return {body_.data(), body_.size()};
}

int64_t Request::bytes_downloaded() const {
  const std::lock_guard hold(lock_);
  return streamed_ + (write_start_ >= 0 ? write_start_ : static_cast<int64_t>(body_.size()));
}

uint8_t* Request::BeginBodyWrite(size_t n) {
  const std::lock_guard hold(lock_);
  write_start_ = static_cast<int64_t>(body_.size());
  body_.resize(body_.size() + n);
  return body_.data() + write_start_;
}

void Request::EndBodyWrite(size_t n) {
  const std::lock_guard hold(lock_);
  body_.resize(static_cast<size_t>(write_start_) + n);
  write_start_ = -1;
}

void Request::AddStreamedBytes(size_t n) {
  const std::lock_guard hold(lock_);
  streamed_ += static_cast<int64_t>(n);
}

void Request::ReserveBody(size_t n) {
  const std::lock_guard hold(lock_);
  if (n > body_.capacity()) body_.reserve(n);
}

}  // namespace zt::http
