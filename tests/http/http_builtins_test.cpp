// The request builtins against tests/http/server.py on loopback: what goes on the wire, the eight-thread
// limit, the async maps of results, failures and hostile servers, downloads into files and buffers, and TLS.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <set>

#include "files/buffer.h"
#include "http/http_client.h"
#include "http_test_support.h"

namespace zt::testing_http {
namespace {
namespace fs = std::filesystem;

// Byte i is i modulo 256, so byte 257 is 1. The zero bytes in it would expose a body cut at the
// first zero, and the steady count a lost or doubled piece.
std::string Pattern(size_t n) {
  std::string bytes(n, '\0');
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i & 0xff);
  return bytes;
}

// A port nothing listens on: bound, then closed.
int RefusedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, so the port is 0 and bind lets the kernel choose a free one.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  // Reads back the port the kernel chose. It comes in network byte order, hence the ntohs below.
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// Gives each test a server of its own, so the requests it has recorded are those of that test. The
// base is set up first because the server's directory lies under root_, and the server goes before
// the base is torn down.
class HttpBuiltinsTest : public HttpTest {
 protected:
  void SetUp() override {
    HttpTest::SetUp();
    server_ = std::make_unique<LocalServer>(root_ / "server");
  }
  void TearDown() override {
    server_.reset();
    HttpTest::TearDown();
  }
  // A ds_map of string entries, as http_request takes it.
  static ztval HeaderMapValue(std::vector<std::pair<std::string, std::string>> entries) {
    CDS_Map* map = NewDSMap();
    for (const auto& [k, v] : entries) map->SetString(k, v);
    return MakeTaggedNativeValue(map);
  }
  // Picks out the failures of requests that were started. Refusals before the start are logged as
  // "Error creating HTTP request" and are checked through Errors() instead.
  std::vector<std::string> HttpErrors() const {
    std::vector<std::string> lines;
    for (const std::string& line : logs_.lines()) {
      if (line.starts_with("2: HttpError:")) lines.push_back(line);
    }
    return lines;
  }
  std::unique_ptr<LocalServer> server_;
};

TEST_F(HttpBuiltinsTest, GetAndPostCarryTheirHeadersOnTheWire) {
  const double get = Number(Call("http_get", {Str(server_->Url("/text"))}));
  // The explicit length of 12 carries the zero byte and "tail" into the script string; built from
  // the bare literal, the string would end after "a=1&b=2" and the check on the posted text would
  // prove nothing.
  const double post = Number(Call("http_post_string", {Str(server_->Url("/form")), Str(std::string("a=1&b=2\0tail", 12))}));
  ASSERT_GT(get, 0);
  // Ids grow from call to call, and -1 stands for a refused request.
  ASSERT_GT(post, get);
  const EventMap got = RunUntilFinal(get).back();
  EXPECT_EQ(got.at("status"), "0");
  EXPECT_EQ(got.at("http_status"), "200");
  EXPECT_EQ(got.at("result"), "hello from the server");
  EXPECT_EQ(got.at("url"), server_->Url("/text"));
  // One name=value per line in the header map's order, with no line break after the last.
  EXPECT_EQ(got.at("response_headers"),
            "Content-Length=21\nContent-Type=text/plain\nDate=Thu, 01 Jan 2026 00:00:00 GMT\nServer=TestServer");
  const EventMap posted = RunUntilFinal(post).back();
  EXPECT_EQ(posted.at("result"), "got a=1&b=2") << "the text ends at its first zero byte";

  // The two run side by side: the server records them in either order.
  std::vector<std::string> requests = server_->Requests();
  ASSERT_EQ(requests.size(), 2u);
  // Puts the GET at index 0 and the POST at index 1, which the checks by index below rely on.
  if (requests[0].find(R"("method": "POST")") != std::string::npos) std::swap(requests[0], requests[1]);
  for (const std::string& r : requests) {
    EXPECT_NE(r.find(R"(["User-Agent", "Tessalune HTTP"])"), std::string::npos) << r;
    // An Expect header would have the client wait for the server's go-ahead before sending a body.
    EXPECT_EQ(r.find(R"(["Expect")"), std::string::npos) << r;
  }
  EXPECT_EQ(requests[0].find(R"(["Accept")"), std::string::npos) << "GET sends no Accept: " << requests[0];
  EXPECT_NE(requests[1].find(R"(["Accept", "*/*"])"), std::string::npos) << requests[1];
  EXPECT_NE(requests[1].find(R"(["Content-Type", "application/x-www-form-urlencoded"])"), std::string::npos);
  EXPECT_NE(requests[1].find(R"("method": "POST")"), std::string::npos);
  EXPECT_NE(requests[1].find(R"("body": "a=1&b=2")"), std::string::npos);
}

TEST_F(HttpBuiltinsTest, RequestSendsTheBodysOwnLengthAndItsHeaders) {
  // The map claims 5 bytes for a body of 11. Sent as claimed, the server would read "hello" and
  // take the rest for something else, so the length on the wire must come from the body.
  const double id = Number(Call("http_request", {Str(server_->Url("/echo")), Str("PUT"),
                                                 HeaderMapValue({{"Content-Length", "5"}, {"X-Custom", "yes"}}),
                                                 Str("hello world")}));
  ASSERT_GT(id, 0);
  EXPECT_EQ(RunUntilFinal(id).back().at("result"), "hello world");
  const std::vector<std::string> requests = server_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].find(R"(["Content-Length", "11"])"), std::string::npos) << requests[0];
  EXPECT_NE(requests[0].find(R"(["X-Custom", "yes"])"), std::string::npos) << requests[0];
  EXPECT_NE(requests[0].find(R"("method": "PUT")"), std::string::npos);
  const auto& lines = logs_.lines();
  // The replacement is a warning logged exactly once, and the request goes ahead.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
              return l.starts_with("3: ") && l.find("Content-Length 5 replaced by the body's length 11") != std::string::npos;
            }),
            1);
}

TEST_F(HttpBuiltinsTest, RefusedRequestsAnswerMinusOneWithoutAnEvent) {
  const std::string bad_urls[] = {"ftp://x", "HTTP://x", "Https://x", "x"};
  for (const std::string& url : bad_urls) {
    SCOPED_TRACE(url);
    EXPECT_EQ(Number(Call("http_get", {Str(url)})), -1);
    EXPECT_EQ(Number(Call("http_post_string", {Str(url), Str("a")})), -1);
    EXPECT_EQ(Number(Call("http_get_file", {Str(url), Str("f.bin")})), -1);
    EXPECT_EQ(Number(Call("http_request", {Str(url), Str("GET"), HeaderMapValue({}), Str("")})), -1);
  }
  // A bad URL is refused silently, unlike the bad headers, methods and sizes below, which each log
  // one error.
  EXPECT_TRUE(logs_.lines().empty());

  // A line break in a name or value would send what follows it as a header of its own.
  const std::pair<std::string, std::string> broken[] = {
      {"X-A", "a\r\nb"}, {"X-A", "a\r\nX-Injected: yes"}, {"X-A\r\nX-Injected", "yes"}, {"X-A", "a\nb"},
      {"X-A", "a\rb"}, {"X-A", "\r\n"}};
  // A lone CR or LF counts as a line break too, in the name as in the value.
  for (const auto& [name, value] : broken) {
    SCOPED_TRACE(name + ": " + value);
    logs_.Clear();
    EXPECT_EQ(Number(Call("http_request", {Str(server_->Url("/text")), Str("GET"), HeaderMapValue({{name, value}}),
                                           Str("")})),
              -1);
    // The error shows the name with its line break escaped, so the log entry stays on one line,
    // and leaves the value out.
    const std::string shown = name == "X-A" ? "X-A" : "X-A\\r\\nX-Injected";
    EXPECT_EQ(Errors(), std::vector<std::string>{"2: Error creating HTTP request: header " + shown +
                                                 " holds a line break\n"});
  }
  // The method goes on the wire as it is: only a token may.
  const std::pair<std::string, std::string> methods[] = {
      {"GET /x HTTP/1.1\r\nX-Injected: yes\r\nX-A:", "GET /x HTTP/1.1\\r\\nX-Injected: yes\\r\\nX-A:"},
      {"", ""}, {"GET /x", "GET /x"}, {"G\tT", "G\\x09T"}, {"P\x7fST", "P\\x7FST"}};
  // The empty method is refused as well: a token has at least one byte. The message escapes
  // control bytes, so a tab shows as \x09.
  for (const auto& [method, shown] : methods) {
    SCOPED_TRACE(shown);
    logs_.Clear();
    EXPECT_EQ(Number(Call("http_request", {Str(server_->Url("/text")), Str(method), HeaderMapValue({}), Str("")})), -1);
    EXPECT_EQ(Errors(), std::vector<std::string>{"2: Error creating HTTP request: method \"" + shown +
                                                 "\" is not an HTTP token\n"});
  }
  // A request's head (its line and headers) has room for 1 MiB, some of it the library's own headers.
  logs_.Clear();
  // Exactly one byte over the limit: the server's base URL is padded to 1047550 bytes. With the 3
  // bytes of "GET", 1047549 would just fill the 1047552 that the head may take.
  const std::string long_url = server_->Url("/") + std::string(1047549 - server_->Url("/").size() + 1, 'a');
  EXPECT_EQ(Number(Call("http_get", {Str(long_url)})), -1);
  EXPECT_EQ(Errors(), std::vector<std::string>{"2: Error creating HTTP request: URL of 1047550 bytes is too long: "
                                               "beside 3 bytes of method and headers it may take 1047549 bytes at most\n"});
  logs_.Clear();
  // The value alone is 1048576 bytes, already past the 1047552 allowed, so the headers are refused
  // whatever the URL's length.
  EXPECT_EQ(Number(Call("http_request", {Str(server_->Url("/text")), Str("GET"),
                                         HeaderMapValue({{"X-Big", std::string(1 << 20, 'b')}}), Str("")})),
            -1);
  EXPECT_EQ(Errors(), std::vector<std::string>{"2: Error creating HTTP request: headers of 1048585 bytes are too "
                                               "long: a request's method and headers may take 1047552 bytes at most\n"});

  // An argument of the wrong type raises a script error, where a bad value in a valid argument
  // returns -1.
  const std::optional<std::string> raised =
      Raised("http_request", {Str(server_->Url("/text")), Str("GET"), Real(3), Str("")});
  ASSERT_TRUE(raised.has_value());
  EXPECT_TRUE(raised->starts_with("argument 'map' was invalid in call to 'http_request'")) << *raised;

  // A few polls give a request started by mistake the chance to deliver its event. The server's
  // empty list then shows that nothing went out either.
  for (int i = 0; i < 3; ++i) Poll();
  EXPECT_TRUE(FiredEvents().empty());
  EXPECT_TRUE(server_->Requests().empty());
}

// The longest URL a request takes reaches the server (whose reader refuses a line that long with 414) instead of
// failing in the library.
TEST_F(HttpBuiltinsTest, TheLongestURLIsSent) {
  // One byte shorter than the URL refused in the test above; the two together pin the limit from
  // both sides.
  const std::string url = server_->Url("/") + std::string(1047549 - server_->Url("/").size(), 'a');
  ASSERT_EQ(url.size(), 1047549u);
  const double id = Number(Call("http_get", {Str(url)}));
  ASSERT_GT(id, 0);
  const EventMap got = RunUntilFinal(id).back();
  // Any complete response counts as success, so a 414 comes with status 0.
  EXPECT_EQ(got.at("status"), "0");
  EXPECT_EQ(got.at("http_status"), "414");
  EXPECT_TRUE(HttpErrors().empty());
}

TEST_F(HttpBuiltinsTest, ConnectTimeoutIsKeptInRange) {
  // Values are clamped to 1 through 600000 and not refused: 0 and -5 both read back as 1, 10000000
  // as 600000.
  const std::pair<double, double> cases[] = {{0, 1}, {1, 1}, {2, 2}, {-5, 1}, {600000, 600000}, {10000000, 600000}};
  for (const auto& [set, want] : cases) {
    SCOPED_TRACE(set);
    Call("http_set_connect_timeout", {Real(set)});
    EXPECT_EQ(Number(Call("http_get_connect_timeout")), want);
  }
}

TEST_F(HttpBuiltinsTest, ErrorStatusesSucceedAndTransportFailuresFail) {
  const double missing = Number(Call("http_get", {Str(server_->Url("/status/404"))}));
  // A 404 is an answer from the server: the request succeeds, its body is delivered and no error
  // is logged.
  const EventMap not_found = RunUntilFinal(missing).back();
  EXPECT_EQ(not_found.at("status"), "0");
  EXPECT_EQ(not_found.at("http_status"), "404");
  EXPECT_EQ(not_found.at("result"), "status 404");
  EXPECT_TRUE(HttpErrors().empty());

  const std::string refused_url = "http://127.0.0.1:" + std::to_string(RefusedPort()) + "/";
  const double refused = Number(Call("http_get", {Str(refused_url)}));
  const std::vector<EventMap> events = RunUntilFinal(refused);
  // A connection that was never made has no progress to report, so the failure is the one event.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].at("status"), "-1");
  EXPECT_EQ(events[0].at("http_status"), "0");
  // A failure has no "result" key at all, while "response_headers" is there but empty; a handler
  // has to look at the status first.
  EXPECT_EQ(events[0].count("result"), 0u);
  EXPECT_EQ(events[0].at("response_headers"), "");
  // The log names the stage that failed, here Connect, then the reason.
  EXPECT_EQ(HttpErrors(), std::vector<std::string>{"2: HttpError:Connect: Couldn't connect to server\n"});
}

TEST_F(HttpBuiltinsTest, ALargeBodyReportsProgressBeforeItsResult) {
  // 1048576 bytes in pieces of 65536 make 16 pieces, and the pauses between them let the polls see
  // the download half done.
  const double id = Number(Call("http_get", {Str(server_->Url("/pieces?size=1048576&piece=65536&pause=40"))}));
  const std::vector<EventMap> events = RunUntilFinal(id);
  // Three progress events at least, and the final one.
  ASSERT_GE(events.size(), 4u);
  // Starts below zero so that a first event with nothing downloaded yet passes.
  double last = -1;
  std::set<std::string> sizes;
  // Stops before the last event, which has other keys and is checked after the loop.
  for (size_t i = 0; i + 1 < events.size(); ++i) {
    const EventMap& e = events[i];
    EXPECT_EQ(e.size(), 5u);
    EXPECT_EQ(e.at("status"), "1");
    EXPECT_EQ(e.at("url"), server_->Url("/pieces?size=1048576&piece=65536&pause=40"));
    EXPECT_EQ(e.at("contentLength"), "1048576");
    const double size = std::stod(e.at("sizeDownloaded"));
    EXPECT_GE(size, last);
    EXPECT_LE(size, 1048576);
    last = size;
    // Repeated sizes are allowed above, so a counter stuck at one value would pass there; the set
    // counts the distinct ones.
    sizes.insert(e.at("sizeDownloaded"));
  }
  EXPECT_GE(sizes.size(), 3u) << "the size grows between events";
  const EventMap& final_event = events.back();
  // The exact number of keys catches a progress field left in the final event or a new one added.
  EXPECT_EQ(final_event.size(), 6u);
  EXPECT_EQ(final_event.at("status"), "0");
  EXPECT_EQ(final_event.at("result"), Pattern(1048576));
}

TEST_F(HttpBuiltinsTest, EightRunAtOnceAndTheRestStartAsReapsFreePlaces) {
  std::vector<double> ids;
  // /hold/ requests stay open until released by name, which keeps all started threads busy for as
  // long as the test wants.
  for (int i = 0; i < 10; ++i) ids.push_back(Number(Call("http_get", {Str(server_->Url("/hold/h" + std::to_string(i)))})));
  const auto arrived = [this] { return server_->CountPath("/hold/"); };
  const auto wait_for = [&](size_t n) {
    // Waits at most 1000 times 10 ms, about ten seconds, and gives up without failing: the caller
    // checks the count.
    for (int i = 0; i < 1000 && arrived() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // time for a wrong extra one to show
  };
  wait_for(8);
  EXPECT_EQ(arrived(), 8u);
  // Ten asked for, eight started, two queued.
  EXPECT_EQ(http::RunningHttpRequests(), 8u);
  EXPECT_EQ(http::WaitingHttpRequests(), 2u);

  server_->Release("h3");
  // Meant to run out its ten seconds: h3 is answered, but with no poll in between the ninth
  // request must not arrive.
  wait_for(9);
  EXPECT_EQ(arrived(), 8u) << "a finished thread frees its place only when reaped";
  // The poll reaps the thread of h3 and so lets one waiting request start.
  Poll();
  wait_for(9);
  ASSERT_EQ(arrived(), 9u);
  // Requests are recorded in order of arrival, so index 8 is the ninth. h8 was queued before h9.
  EXPECT_NE(server_->Requests()[8].find("/hold/h8"), std::string::npos) << "the longest waiting goes first";

  server_->Release("h0");
  wait_for(10);
  EXPECT_EQ(arrived(), 9u);
  Poll();
  wait_for(10);
  ASSERT_EQ(arrived(), 10u);
  EXPECT_NE(server_->Requests()[9].find("/hold/h9"), std::string::npos);

  // h8 and h9 started late and are still held like the rest; releasing h0 and h3 a second time
  // does no harm to the results below.
  for (int i = 0; i < 10; ++i) server_->Release("h" + std::to_string(i));
  for (size_t i = 0; i < ids.size(); ++i) {
    // Each id must get the text of its own path, so results swapped between threads would show.
    EXPECT_EQ(RunUntilFinal(ids[i]).back().at("result"), "released h" + std::to_string(i));
  }
  // The last final event comes after its thread was reaped, so no place is still taken.
  EXPECT_EQ(http::RunningHttpRequests(), 0u);
}

TEST_F(HttpBuiltinsTest, GetFileReplacesTheTargetOnlyWhenTheRequestSucceeds) {
  const double id = Number(Call("http_get_file", {Str(server_->Url("/file/300000")), Str("downloads/level.bin")}));
  const EventMap done = RunUntilFinal(id).back();
  EXPECT_EQ(done.at("status"), "0");
  EXPECT_EQ(done.at("http_status"), "200");
  // For a download into a file the result is the path in the save directory, not the body. The
  // folder "downloads" did not have to be made first.
  EXPECT_EQ(done.at("result"), Save("downloads/level.bin"));
  EXPECT_EQ(Read(Save("downloads/level.bin")), Pattern(300000));

  // Stands in for a file the player already has: each failed download below must leave it with
  // this content.
  Write(Save("keep.bin"), "the old save");
  const std::string refused_url = "http://127.0.0.1:" + std::to_string(RefusedPort()) + "/";
  const EventMap failed = RunUntilFinal(Number(Call("http_get_file", {Str(refused_url), Str("keep.bin")}))).back();
  EXPECT_EQ(failed.at("status"), "-1");
  EXPECT_EQ(failed.at("http_status"), "0");
  EXPECT_EQ(Read(Save("keep.bin")), "the old save");
  // A body cut off halfway was already being written beside the target: the target stays as it was.
  const EventMap cut = RunUntilFinal(Number(Call("http_get_file", {Str(server_->Url("/reset")), Str("keep.bin")}))).back();
  EXPECT_EQ(cut.at("status"), "-1");
  EXPECT_EQ(Read(Save("keep.bin")), "the old save");
  // A target that did not exist before must not appear after a failure, not even empty.
  EXPECT_EQ(RunUntilFinal(Number(Call("http_get_file", {Str(refused_url), Str("never.bin")}))).back().at("status"), "-1");
  // Lists the top of the save directory, where both failing targets would have left their traces.
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(Save())) left.insert(entry.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"downloads", "keep.bin"})) << "no target and no temporary for a failure";
}

TEST_F(HttpBuiltinsTest, AnEmptyBufferReceivesTheBodyAndStaysPinnedMeanwhile) {
  // Starts at size 1 and must grow to take the 10 bytes of the body.
  const int32_t buffer = BufferTable::Create(1, kBufferGrow, 1);
  const double id = Number(Call("http_request", {Str(server_->Url("/hold/b")), Str("GET"), HeaderMapValue({}), Real(buffer)}));
  ASSERT_GT(id, 0);
  // The server holds the response until the release below, so the count is read while the request
  // is surely running. The request keeps one reference meanwhile and gives it back at the end,
  // when the count is 0 again.
  EXPECT_EQ(GetBuffer(buffer)->reference_count, 1);
  server_->Release("b");
  const EventMap done = RunUntilFinal(id).back();
  EXPECT_EQ(done.at("status"), "0");
  // With a buffer as target the result is the number of bytes written, as text: "released b" has
  // 10.
  EXPECT_EQ(done.at("result"), "10");
  EXPECT_EQ(done.at("sizeDownloaded"), "10");
  EXPECT_EQ(done.at("contentLength"), "10");
  IBuffer* b = GetBuffer(buffer);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b->data), 10), "released b");
  // The cursor is left after the body, so the next write appends to it.
  EXPECT_EQ(b->cursor, 10u);
  EXPECT_EQ(b->reference_count, 0);

  // A buffer with bytes is a body: sent whole, from its start.
  BufferTable::WriteBytes(buffer, "+more", 5);
  // The cursor now stands at 15, behind the last byte. Sending from there would give an empty
  // body, and the echo shows that all 15 bytes go out.
  const double echo = Number(Call("http_request", {Str(server_->Url("/echo")), Str("POST"), HeaderMapValue({}), Real(buffer)}));
  EXPECT_EQ(RunUntilFinal(echo).back().at("result"), "released b+more");
}

TEST_F(HttpBuiltinsTest, RedirectsAreFollowedUpToTen) {
  const EventMap three = RunUntilFinal(Number(Call("http_get", {Str(server_->Url("/redirect/3"))}))).back();
  EXPECT_EQ(three.at("status"), "0");
  EXPECT_EQ(three.at("http_status"), "200");
  EXPECT_EQ(three.at("result"), "arrived");
  EXPECT_EQ(three.at("response_headers").find("Location"), std::string::npos) << "the last response's headers";
  EXPECT_EQ(RunUntilFinal(Number(Call("http_get", {Str(server_->Url("/redirect/10"))}))).back().at("status"), "0");
  // A chain of n redirects takes n + 1 requests: 4 for /redirect/3 and 11 for /redirect/10.
  EXPECT_EQ(server_->CountPath("/redirect/"), 15u);
  const EventMap loop = RunUntilFinal(Number(Call("http_get", {Str(server_->Url("/loop"))}))).back();
  // Going past the limit is a failed request with http_status 0, not a success with the last
  // redirect's status.
  EXPECT_EQ(loop.at("status"), "-1");
  EXPECT_EQ(loop.at("http_status"), "0");
  // The first request and the ten redirects followed; the next redirect ends it.
  EXPECT_EQ(server_->CountPath("/loop"), 11u);
}

// The expected values are strings because the event maps hold their entries as text.
struct HostileCase {
  const char* path;
  const char* status;
  const char* http_status;
};

TEST_F(HttpBuiltinsTest, HostileServersEndInAFinalEvent) {
  // The first four break the exchange and must fail. /bad-bytes has odd header bytes in an
  // otherwise whole response, and that succeeds.
  const HostileCase cases[] = {
      {"/bad-status", "-1", "0"}, {"/many-headers", "-1", "0"}, {"/liar", "-1", "0"}, {"/reset", "-1", "0"},
      {"/bad-bytes", "0", "200"},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.path);
    logs_.Clear();
    const EventMap got = RunUntilFinal(Number(Call("http_get", {Str(server_->Url(c.path))}))).back();
    EXPECT_EQ(got.at("status"), c.status);
    EXPECT_EQ(got.at("http_status"), c.http_status);
    // A failure logs one line, not one for each layer it passes through, and a success logs none.
    EXPECT_EQ(HttpErrors().size(), std::string(c.status) == "-1" ? 1u : 0u);
  }
  const EventMap bytes = RunUntilFinal(Number(Call("http_get", {Str(server_->Url("/bad-bytes"))}))).back();
  // The space in the name and the bytes 0x01 and 0xff are kept as received. The literal is split
  // because 'b' and 'c' are hex digits and would otherwise be read as part of the escapes before
  // them.
  EXPECT_EQ(bytes.at("response_headers"), "Bad Name=v\nConnection=close\nContent-Length=2\nX-Value=a\x01" "b\xff" "c");
  EXPECT_EQ(bytes.at("result"), "ok");
}

TEST_F(HttpBuiltinsTest, ABodyPastTheLimitFailsWhetherItsLengthWasAnnouncedOrItNeverEnds) {
  // /endless sends 1 MiB pieces without a Content-Length until the client goes; /liar announces 4,000,000,000.
  for (const char* path : {"/endless", "/liar"}) {
    SCOPED_TRACE(path);
    logs_.Clear();
    // The 60 is passed just here: /endless has to deliver 256 MiB before the request fails, far
    // more than the other bodies.
    const std::vector<EventMap> events = RunUntilFinal(Number(Call("http_get", {Str(server_->Url(path))})), 60);
    ASSERT_FALSE(events.empty());
    for (const EventMap& e : events) {
      // Progress events carry this key and the failing final event may not, so the limit is
      // checked where there is a size.
      if (e.count("sizeDownloaded")) {
        EXPECT_LE(std::stod(e.at("sizeDownloaded")), 256.0 * 1024 * 1024);
      }
    }
    EXPECT_EQ(events.back().at("status"), "-1");
    EXPECT_EQ(events.back().at("http_status"), "0");
    EXPECT_EQ(events.back().count("result"), 0u);
    // Both paths end with the same message, whether the announced length was already over
    // 268435456 bytes or the bytes received went past it.
    EXPECT_EQ(HttpErrors(), std::vector<std::string>{"2: HttpError:ReadResponse: response body over 256 MiB\n"});
  }
}

// The CA and the server's certificate for 127.0.0.1, made by openssl.
void MakeCertificates(const fs::path& dir) {
  // The directory is quoted for the shell, and all files are made inside it by relative names.
  const std::string d = dir.string();
  // Makes a self-signed CA, then a server key and request, then signs that request with the CA.
  // The address has to be in subjectAltName, since that is where a client looks when the URL holds
  // an IP address. -nodes leaves the keys without a passphrase, so the server can start
  // unattended.
  const std::string commands =
      "cd '" + d + "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 "
      "-subj '/CN=Test CA' 2>/dev/null && openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr "
      "-subj '/CN=127.0.0.1' 2>/dev/null && printf 'subjectAltName=IP:127.0.0.1\\n' > ext.cnf && "
      "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 "
      "-extfile ext.cnf 2>/dev/null";
  // The commands are chained with &&, so a failure in any of them gives a non-zero result here.
  ASSERT_EQ(std::system(commands.c_str()), 0);
}

TEST_F(HttpBuiltinsTest, HttpsIsVerifiedAgainstTheStoreAndSslCertFile) {
  const fs::path certs = root_ / "certs";
  fs::create_directories(certs);
  MakeCertificates(certs);
  // A second server beside the plain one of the fixture, with a directory of its own; it stops
  // when the test body ends, before TearDown.
  const LocalServer tls(root_ / "tls", (certs / "server.pem").string(), (certs / "server.key").string());

  // A value inherited from the caller's environment could change which CAs are accepted.
  unsetenv("SSL_CERT_FILE");
  const EventMap unknown = RunUntilFinal(Number(Call("http_get", {Str(tls.Url("/text", "https"))}))).back();
  EXPECT_EQ(unknown.at("status"), "-1") << "a certificate from an unknown CA";
  // Takes effect for the next request in the same process: the file is not read just once at the
  // start.
  setenv("SSL_CERT_FILE", (certs / "ca.pem").c_str(), 1);
  const EventMap trusted = RunUntilFinal(Number(Call("http_get", {Str(tls.Url("/text", "https"))}))).back();
  EXPECT_EQ(trusted.at("status"), "0");
  EXPECT_EQ(trusted.at("result"), "hello from the server");

  // The scheme decides, not the port: with the CA trusted, plain http to the TLS server's port still goes
  // plain (and fails), https to the plain server fails.
  EXPECT_EQ(RunUntilFinal(Number(Call("http_get", {Str(tls.Url("/text"))}))).back().at("status"), "-1");
  EXPECT_EQ(RunUntilFinal(Number(Call("http_get", {Str(server_->Url("/text", "https"))}))).back().at("status"), "-1");
  // The environment belongs to the whole process, so a test run after this one would otherwise see
  // the variable.
  unsetenv("SSL_CERT_FILE");
}

}  // namespace
}  // namespace zt::testing_http
