// The HTTP client over libcurl: one thread and one easy handle per request, at most eight running and the
// rest waiting in arrival order; finished threads are collected on the main thread by ReapHttpThreads.
// libcurl is opened on the first request, not linked: it brings two dozen libraries of its own (TLS, LDAP,
// Kerberos, SSH, IDN and others) that would otherwise be loaded and relocated at every start-up.
#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "core/log.h"
#include "http/http_client.h"
#include "http/http_world.h"
#include "platform/os_files.h"
#include "platform/library_loader.h"

namespace zt::http {
namespace {

constexpr const char* kUserAgent = "Tessalune HTTP";
constexpr long kMaxRedirects = 10;
// The first write reserves the announced length up to this, so a lying Content-Length cannot make it
// allocate more than the bytes that actually arrive.
constexpr size_t kMaxFirstReserve = size_t{1} << 20;
// Raw response headers kept beyond this fail the request: a server cannot make the client hold more.
constexpr size_t kMaxRawHeaderBytes = size_t{1} << 20;
// A body held in memory beyond this fails the request, whether its length was announced or it never ends
// (the network's messages have the same limit). A download to a file has none.
constexpr size_t kMaxBodyBytes = size_t{256} << 20;
// The request line and headers libcurl builds may take this much at most (its own limit, which it reports as
// running out of memory); its own headers beside the script's take less than kLibraryHeaderBytes.
constexpr size_t kMaxRequestHeadBytes = size_t{1} << 20;
constexpr size_t kLibraryHeaderBytes = 1024;
// A transfer slower than a byte a second for this long is given up.
constexpr long kStallSeconds = 60;
// Bytes a transfer reads from the connection at a time (libcurl's own is 16 KiB). A 256 MiB download from a
// local server took 0.94 s with 16 KiB pieces and 0.71-0.84 s with 64-512 KiB ones, as fast as `curl -o`.
constexpr long kReceiveBufferBytes = 256 * 1024;

// The libcurl entry points the client uses.
struct CurlApi {
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_global_cleanup) global_cleanup = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_perform) easy_perform = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
  decltype(&curl_slist_append) slist_append = nullptr;
  decltype(&curl_slist_free_all) slist_free_all = nullptr;
  std::string error;  // why the library could not be opened; empty when every entry point was found
};


// Opened once per process, on the main thread, and never closed (its TLS library registers exit handlers).
const CurlApi& Curl() {
  static const CurlApi api = [] {
    CurlApi a;
    platform::DynamicLibraryLoader loader;
    void* library = loader.Load("libcurl.so.4");
    const auto Find = [&loader](void* module, const char* name, auto& slot) {
      return platform::FindFunctionAs(loader, module, name, slot);
    };
    const bool found = library != nullptr &&
        Find(library, "curl_global_init", a.global_init) && Find(library, "curl_global_cleanup", a.global_cleanup) &&
        Find(library, "curl_easy_init", a.easy_init) && Find(library, "curl_easy_cleanup", a.easy_cleanup) &&
        Find(library, "curl_easy_setopt", a.easy_setopt) && Find(library, "curl_easy_getinfo", a.easy_getinfo) &&
        Find(library, "curl_easy_perform", a.easy_perform) && Find(library, "curl_easy_strerror", a.easy_strerror) &&
        Find(library, "curl_slist_append", a.slist_append) && Find(library, "curl_slist_free_all", a.slist_free_all);
    if (!found) a.error = loader.errors().empty() ? "libcurl.so.4 could not be opened" : loader.errors().front();
    return a;
  }();
  return api;
}

void LogLine(log::Level level, std::string_view format, const auto&... args) {
  log::GetDefaultLogger()->Log(level, format, args...);
}

// The header lines as they go on the wire: the body's own length always wins over a supplied
// Content-Length; Expect is never sent; GET sends no Accept unless the script gave one, other verbs "*/*".
HeaderMap WireHeaders(const RequestSettings& settings) {
  // The method goes on the wire as it is: anything but a token could end the request line early.
  if (!IsToken(settings.verb))
    throw std::invalid_argument(fmt::format("method \"{}\" is not an HTTP token", EscapedText(settings.verb)));
  HeaderMap headers = settings.headers;
  size_t header_bytes = 0;
  for (const auto& [name, value] : headers) {
    if (name.find_first_of("\r\n") != std::string::npos || value.find_first_of("\r\n") != std::string::npos) {
      throw std::invalid_argument(fmt::format("header {} holds a line break", EscapedText(name)));
    }
    header_bytes += name.size() + value.size() + 4;
  }
  const size_t room = kMaxRequestHeadBytes - kLibraryHeaderBytes;
  const size_t beside = settings.verb.size() + header_bytes;
  if (beside > room) {
    throw std::invalid_argument(fmt::format("headers of {} bytes are too long: a request's method and headers may "
                                            "take {} bytes at most", header_bytes, room));
  }
  if (settings.url.size() > room - beside) {
    throw std::invalid_argument(fmt::format("URL of {} bytes is too long: beside {} bytes of method and headers it "
                                            "may take {} bytes at most", settings.url.size(), beside, room - beside));
  }
  if (const auto length = headers.find("Content-Length"); length != headers.end()) {
    if (length->second != std::to_string(settings.body.size())) {
      LogLine(log::Level::Warning, "HTTP request to {}: Content-Length {} replaced by the body's length {}\n",
              settings.url, length->second, settings.body.size());
    }
    headers.erase(length);
  }
  headers.erase("Expect");
  return headers;
}

struct SlistDeleter {
  void operator()(curl_slist* list) const { Curl().slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

struct EasyDeleter {
  void operator()(CURL* easy) const { Curl().easy_cleanup(easy); }
};

Slist HeaderList(const RequestContext& request) {
  const CurlApi& curl = Curl();
  curl_slist* list = nullptr;
  const auto append = [&list, &curl](const std::string& line) {
    curl_slist* grown = curl.slist_append(list, line.c_str());
    if (grown == nullptr) throw std::bad_alloc();
    list = grown;
  };
  try {
    for (const auto& [name, value] : request.headers) {
      // "Name:" would tell the library to drop its own header; "Name;" sends the header empty.
      append(value.empty() ? name + ";" : name + ": " + value);
    }
    // Empty forms remove what the library would add on its own.
    append("Expect:");
    if (!request.headers.contains("Content-Type")) append("Content-Type:");
    if (request.verb == "GET" && !request.headers.contains("Accept")) append("Accept:");
  } catch (...) {
    curl.slist_free_all(list);
    throw;
  }
  return Slist(list);
}

// What the callbacks share during one transfer, on the worker thread.
struct Transfer {
  RequestContext* request = nullptr;
  CURL* easy = nullptr;
  std::string raw_headers;  // of the latest response only
  bool headers_done = false;
  bool header_overflow = false;
  size_t body_bytes = 0;  // held in memory so far
  bool body_overflow = false;
  std::string framing_fault;  // why a response's Content-Length could not frame its body
};

// Settles the final response's status and headers, once, before its first body byte (or at the end of a
// body-less transfer).
void FinishHeaders(Transfer& transfer) {
  if (transfer.headers_done) return;
  transfer.headers_done = true;
  RequestContext& request = *transfer.request;
  long status = 0;
  Curl().easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
  request.set_http_status(static_cast<int32_t>(status));
  const size_t status_end = transfer.raw_headers.find("\r\n");
  if (status_end != std::string::npos) {
    try {
      request.set_response_headers(parse_headers(std::string_view(transfer.raw_headers).substr(status_end + 2), false));
    } catch (const std::invalid_argument& e) {
      LogLine(log::Level::Info, "Not setting response headers due to error when parsing: {}\n", e.what());
    }
  }
  request.set_state(kReceiving);
  if (const auto length = request.header("Content-Length")) {
    if (const auto announced = ParseContentLength(*length); announced && *announced != 0) {
      if (request.download_path.empty() && *announced > kMaxBodyBytes) transfer.body_overflow = true;
      request.ReserveBody(std::min<size_t>(*announced, kMaxFirstReserve));
    }
  }
}

size_t OnHeader(char* bytes, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::string_view line(bytes, size * count);
  // Every response (redirects and interim ones included) starts with its status line: keep the latest only.
  if (line.starts_with("HTTP/")) transfer.raw_headers.clear();
  if (transfer.raw_headers.size() + line.size() > kMaxRawHeaderBytes) {
    transfer.header_overflow = true;
    return 0;
  }
  transfer.raw_headers.append(line);
  // At the end of each response's header block: a length that cannot frame the body makes the whole response
  // unreadable, whatever the library would make of it.
  if (const size_t status_end = transfer.raw_headers.find("\r\n");
      (line == "\r\n" || line == "\n") && status_end != std::string::npos) {
    try {
      const HeaderMap headers = parse_headers(std::string_view(transfer.raw_headers).substr(status_end + 2), false);
      if (auto fault = ContentLengthFault(headers)) {
        transfer.framing_fault = std::move(*fault);
        return 0;
      }
    } catch (const std::invalid_argument&) {
      // The header block is judged once more, and its fault logged, when the response is settled.
    }
  }
  return line.size();
}

size_t OnBody(char* bytes, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  FinishHeaders(transfer);
  if (!transfer.request->download_path.empty()) {
    // A short write (a full disk) fails the transfer; without a file the bytes are counted and dropped.
    platform::FileReplacement* file = transfer.request->download_file;
    const size_t written = file ? file->Write(bytes, n) : n;
    transfer.request->AddStreamedBytes(written);
    return written;
  }
  // Returning less than it was given makes the library fail the transfer.
  if (transfer.body_overflow || n > kMaxBodyBytes - transfer.body_bytes) {
    transfer.body_overflow = true;
    return 0;
  }
  transfer.body_bytes += n;
  uint8_t* place = transfer.request->BeginBodyWrite(n);
  std::memcpy(place, bytes, n);
  transfer.request->EndBodyWrite(n);
  return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->request->cancel.load(std::memory_order_relaxed) ? 1 : 0;
}

// Called once the connection is made, before the request goes out.
int OnConnected(void* user, char*, char*, int, int) {
  static_cast<Transfer*>(user)->request->set_state(kConnected);
  return CURL_PREREQFUNC_OK;
}

// Where a failure happened, for its error line.
const char* FailureContext(int32_t state) {
  switch (state) {
    case kCreated:
      return "Connect";
    case kConnected:
      return "SendRequest";
    default:
      return "ReadResponse";
  }
}

int32_t Fail(RequestContext& request, const char* context, std::string_view reason) {
  request.error_text = fmt::format("{}: {}", context, reason);
  return 1;
}

void StartHttpThread(HttpClientState& client, std::shared_ptr<RequestContext> request) {
  if (client.running.size() >= kMaxRunningRequests) {
    client.waiting.push_back(std::move(request));
    return;
  }
  // The library's global set-up, on this thread before any transfer runs; a library that could not be
  // opened fails each request on its thread instead.
  if (!client.curl_initialised && Curl().error.empty()) {
    Curl().global_init(CURL_GLOBAL_DEFAULT);
    client.curl_initialised = true;
  }
  try {
    RequestContext* context = request.get();
    std::thread thread([context] { context->exit_code.store(HttpRequestThread(*context), std::memory_order_release); });
    client.running.push_back({std::move(thread), std::move(request)});
  } catch (const std::system_error& e) {
    LogLine(log::Level::Verbose, "{}: {}\n", "Create Http Thread", e.what());
    request->set_state(kFailed);
  }
}

}  // namespace

RequestContext::RequestContext(RequestSettings settings)
    : Request(settings.url),
      verb(settings.verb),
      headers(WireHeaders(settings)),
      body(std::move(settings.body)),
      connect_timeout_ms(settings.connect_timeout_ms),
      download_path(std::move(settings.download_path)) {}

namespace {

int32_t RunTransfer(RequestContext& request);

}  // namespace

int32_t HttpRequestThread(RequestContext& request) {
  if (request.download_path.empty()) return RunTransfer(request);
  // Made on this thread: its temporary's name carries this live thread's id, so no other writer shares it.
  platform::FileReplacement file(request.download_path);
  request.download_file = file.stream() != nullptr ? &file : nullptr;
  const int32_t result = RunTransfer(request);
  request.download_file = nullptr;
  if (file.stream() == nullptr) {
    request.download_error = file.error().message();
  } else if (result == 0) {
    const std::error_code error = file.Commit();
    request.download_saved = !error;
    if (error) request.download_error = error.message();
  }
  return result;
}

namespace {

int32_t RunTransfer(RequestContext& request) {
  const CurlApi& curl = Curl();
  if (!curl.error.empty()) return Fail(request, "Connect", curl.error);
  const std::unique_ptr<CURL, EasyDeleter> easy(curl.easy_init());
  if (!easy) return Fail(request, "Connect", "the transfer handle could not be made");
  Transfer transfer;
  transfer.request = &request;
  transfer.easy = easy.get();
  Slist header_list;
  try {
    header_list = HeaderList(request);
  } catch (const std::bad_alloc&) {
    return Fail(request, "SendRequest", curl.easy_strerror(CURLE_OUT_OF_MEMORY));
  }
  CURL* e = easy.get();
  curl.easy_setopt(e, CURLOPT_URL, request.url().c_str());
  curl.easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl.easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl.easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.verb.c_str());
  if (request.verb == "HEAD") curl.easy_setopt(e, CURLOPT_NOBODY, 1L);
  curl.easy_setopt(e, CURLOPT_USERAGENT, kUserAgent);
  curl.easy_setopt(e, CURLOPT_HTTPHEADER, header_list.get());
  curl.easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout_ms));
  curl.easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl.easy_setopt(e, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
  curl.easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl.easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl.easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl.easy_setopt(e, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  if (!request.body.empty()) {
    curl.easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl.easy_setopt(e, CURLOPT_POSTFIELDS, request.body.data());
  }
  // The system's certificate store, plus the file SSL_CERT_FILE names when it is set.
  if (const char* extra = std::getenv("SSL_CERT_FILE"); extra != nullptr && *extra != '\0') {
    curl.easy_setopt(e, CURLOPT_CAINFO, extra);
    curl.easy_setopt(e, CURLOPT_CAPATH, "/etc/ssl/certs");
  }
  curl.easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
  curl.easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
  curl.easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
  curl.easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
  curl.easy_setopt(e, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl.easy_setopt(e, CURLOPT_XFERINFODATA, &transfer);
  curl.easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl.easy_setopt(e, CURLOPT_PREREQFUNCTION, OnConnected);
  curl.easy_setopt(e, CURLOPT_PREREQDATA, &transfer);
  const CURLcode code = curl.easy_perform(e);
  if (code != CURLE_OK) {
    if (!transfer.framing_fault.empty()) return Fail(request, "ReadResponse", transfer.framing_fault);
    if (transfer.header_overflow) return Fail(request, "ReadResponse", "response headers over 1 MiB");
    if (transfer.body_overflow) return Fail(request, "ReadResponse", "response body over 256 MiB");
    return Fail(request, FailureContext(request.state()), curl.easy_strerror(code));
  }
  FinishHeaders(transfer);
  return 0;
}

}  // namespace

HttpClientState::HttpClientState() = default;

HttpClientState::~HttpClientState() {
  for (RunningRequest& entry : running) entry.request->cancel.store(true, std::memory_order_relaxed);
  for (RunningRequest& entry : running) entry.thread.join();
  if (curl_initialised) Curl().global_cleanup();
}

std::shared_ptr<RequestContext> CreateHttpRequest(RequestSettings settings) {
  auto request = std::make_shared<RequestContext>(std::move(settings));
  StartHttpThread(GetHttpWorld().client, request);
  return request;
}

bool CommitHttpDownload(RequestContext& context) {
  if (context.download_path.empty()) return false;
  if (!context.download_error.empty()) {
    LogLine(log::Level::Error, "Could not save the download of {} to {}: {}\n", context.url(), context.download_path,
            context.download_error);
  }
  return context.download_saved;
}

void ReapHttpThreads() {
  HttpWorld* world = GetRuntime().Find<HttpWorld>();
  if (world == nullptr) return;
  HttpClientState& client = world->client;
  for (size_t i = 0; i < client.running.size(); ++i) {
    RunningRequest& entry = client.running[i];
    const int32_t exit_code = entry.request->exit_code.load(std::memory_order_acquire);
    if (exit_code < 0) continue;
    entry.thread.join();
    if (!entry.request->error_text.empty()) {
      LogLine(log::Level::Error, "HttpError:{}\n", entry.request->error_text);
    }
    entry.request->set_state(exit_code == 0 ? kDone : kFailed);
    // The last entry moves into this place and is looked at by the next reap.
    if (i + 1 != client.running.size()) entry = std::move(client.running.back());
    client.running.pop_back();
  }
  // A place freed (or never taken, when a thread could not start) goes to the longest waiting request.
  while (client.running.size() < kMaxRunningRequests && !client.waiting.empty()) {
    std::shared_ptr<RequestContext> next = std::move(client.waiting.front());
    client.waiting.pop_front();
    StartHttpThread(client, std::move(next));
  }
}

size_t RunningHttpRequests() { return GetHttpWorld().client.running.size(); }
size_t WaitingHttpRequests() { return GetHttpWorld().client.waiting.size(); }

}  // namespace zt::http
