// The request builtins' bodies (their rows sit in the file-system family): each checks the URL, builds the
// header text, starts the request and puts a handler for it on the async list.
#include <fmt/format.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <span>
#include <string>

#include "core/boxes.h"
#include "core/core.h"
#include "core/conversions.h"
#include "core/log.h"
#include "files/buffer.h"
#include "files/files.h"
#include "http/http.h"
#include "http/http_world.h"
#include "http/request_handlers.h"
#include "jobs/async_queue.h"
#include "script/binding.h"
#include "sandbox/filesystem.h"
#include "stdlib/ds_arguments.h"
#include "stdlib/ds_structures.h"

namespace zt {
namespace {

std::span<const uint8_t> Bytes(std::string_view text) {
  // Up to the first zero byte, as a C text would end.
  const size_t end = std::min(text.size(), text.find('\0'));
  return {reinterpret_cast<const uint8_t*>(text.data()), end};
}

bool IsHttpUrl(std::string_view url) { return url.starts_with("http://") || url.starts_with("https://"); }

// The leading integer of a text, as strtol reads it; 0 without one.
int64_t LeadingInteger(std::string_view text) { return std::strtoll(std::string(text).c_str(), nullptr, 10); }

// Parses the header text strictly, makes the request and queues its handler; -1 when creation fails.
template <class Handler, class... Extra>
double SubmitHttpRequest(std::string_view url, std::string_view verb, std::string_view header_text,
                         std::span<const uint8_t> body, int32_t timeout, std::string download_path,
                         Extra&&... extra) {
  try {
    http::RequestSettings settings;
    settings.download_path = std::move(download_path);
    settings.verb = verb;
    settings.url = url;
    settings.headers = http::parse_headers(header_text, true);
    settings.body.assign(body.begin(), body.end());
    settings.connect_timeout_ms = timeout;
    auto request = http::CreateHttpRequest(std::move(settings));
    return AddAsyncHandler(std::make_unique<Handler>(std::move(request), std::string(url), std::forward<Extra>(extra)...));
  } catch (const std::exception& e) {
    log::GetDefaultLogger()->Log(log::Level::Error, "Error creating HTTP request: {}\n", e.what());
    return -1;
  }
}

std::string DisplayText(ztval v) {
  std::string text;
  AppendDisplayText(text, v);
  return text;
}

double HttpPostString(std::string_view uri, std::string_view post_string) {
  if (!IsHttpUrl(uri)) return -1;
  return SubmitHttpRequest<HttpRequestCallback>(uri, "POST", "Content-Type: application/x-www-form-urlencoded\r\n",
                                                Bytes(post_string), GetConnectTimeout(), "");
}

double HttpGet(std::string_view uri) {
  if (!IsHttpUrl(uri)) return -1;
  return SubmitHttpRequest<HttpRequestCallback>(uri, "GET", "", {}, GetConnectTimeout(), "");
}

double HttpGetFile(std::string_view uri, std::string_view filename) {
  if (!IsHttpUrl(uri)) return -1;
  std::string target = LoadSave::MakeSavePath(filename);
  if (!target.empty()) {
    platform::Filesystem::CreateDirectories(platform::ParentPath(target));
    // The request's thread will replace the file: the script's open readers of it load it now.
    ReadersOfFileLoadWhole(target);
  }
  // A refused name still makes its request; its final event reports -1.
  const std::string download = target;
  return SubmitHttpRequest<HttpGetFileCallback>(uri, "GET", "", {}, GetConnectTimeout(), download, std::move(target));
}

}  // namespace

std::string BuildHeaderText(const CDS_Map& map, int64_t& content_length) {
  std::string text;
  map.ForEach([&](const DSMapEntry& entry) {
    const QXString* key = ValueAsString(entry.key);
    const QXString* value = ValueAsString(entry.value);
    const std::string name = key != nullptr ? std::string(key->view()) : DisplayText(entry.key);
    const std::string given = value != nullptr ? std::string(value->view()) : DisplayText(entry.value);
    // A line break would end the line early and let the rest through as headers of its own.
    if (name.find_first_of("\r\n") != std::string::npos || given.find_first_of("\r\n") != std::string::npos)
      throw std::invalid_argument(fmt::format("header {} holds a line break", http::EscapedText(name)));
    if (key == nullptr || value == nullptr || name != "Content-Length") {
      text.append(name).append(": ").append(given).append("\r\n");
    } else {
      const int64_t stated = LeadingInteger(given);
      if (content_length == -1 || stated < content_length) content_length = stated;
      text += fmt::format("Content-Length: {}\r\n", content_length);
    }
  });
  return text;
}

namespace {

double HttpRequest(std::string_view url, std::string_view method, CDS_Map* map, ztval body) {
  const QXString* text_body = ValueAsString(body);
  const int32_t buffer_id = text_body ? -1 : ValueToInt32(body);
  IBuffer* buffer = text_body ? nullptr : GetBuffer(buffer_id);
  int64_t content_length = buffer != nullptr && buffer->used_size != 0 ? buffer->used_size : -1;
  if (!IsHttpUrl(url)) return -1;
  std::string header_text;
  try {
    header_text = BuildHeaderText(*map, content_length);
  } catch (const std::invalid_argument& e) {
    log::GetDefaultLogger()->Log(log::Level::Error, "Error creating HTTP request: {}\n", e.what());
    return -1;
  }
  const int32_t timeout = GetConnectTimeout();
  if (text_body != nullptr) {
    return SubmitHttpRequest<HttpRequestCallback>(url, method, header_text, Bytes(text_body->view()), timeout, "");
  }
  if (buffer != nullptr && buffer->used_size != 0) {
    return SubmitHttpRequest<HttpRequestCallback>(url, method, header_text, {buffer->data, buffer->used_size}, timeout, "");
  }
  if (buffer != nullptr) {
    return SubmitHttpRequest<HttpBufferRequestCallback>(url, method, header_text, {}, timeout, "",
                                                        std::make_unique<HttpBufferPin>(buffer, buffer_id));
  }
  return SubmitHttpRequest<HttpRequestCallback>(url, method, header_text, {}, timeout, "");
}

constexpr Builtin kHttpRequestBuiltins[] = {
    Bind<HttpPostString, "http_post_string", "uri", "postString">(),
    Bind<HttpGet, "http_get", "uri">(),
    Bind<HttpGetFile, "http_get_file", "uri", "filename">(),
    Bind<HttpRequest, "http_request", "url", "method", "map", "body">(),
};

}  // namespace

extern const BuiltinFamily kHttpRequestFamily = {"HTTP requests", FunctionLanguage::Script, nullptr,
                                                 kHttpRequestBuiltins};

}  // namespace zt
