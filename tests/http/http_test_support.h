// The HTTP tests' fixture: tests/http/server.py run on 127.0.0.1 (optionally with TLS, from a CA and a
// certificate made by openssl), what it recorded of each request, and the async events the requests fire,
// captured as plain text maps.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/script_object.h"
#include "files/files_test_support.h"
#include "http/http.h"
#include "jobs/async_queue.h"
#include "stdlib/ds_structures.h"
#include "stdlib/stdlib.h"

extern char** environ;

namespace zt::testing_http {

// One event's map: numbers as text in the shortest form that reads back ("404", "-1", "1.5"), strings as
// themselves, a nested map as its entries "name=value" joined by "\n" in name order.
using EventMap = std::map<std::string, std::string>;

// Every fired event of this process's current test, in firing order.
inline std::vector<EventMap>& FiredEvents() {
  static std::vector<EventMap> events;
  return events;
}

inline std::string ValueText(ztval v);

inline EventMap MapEntries(const CDS_Map& map) {
  EventMap entries;
  map.ForEach([&](const DSMapEntry& e) { entries[ValueText(e.key)] = ValueText(e.value); });
  return entries;
}

inline std::string ValueText(ztval v) {
  if (const QXString* s = ValueAsString(v)) return std::string(s->view());
  if (ValueAsTaggedNative(v) != nullptr) {
    const CDS_Map* map = ValueToDSMap(v);
    std::string text;
    for (const auto& [k, value] : MapEntries(*map)) text += (text.empty() ? "" : "\n") + k + "=" + value;
    return text;
  }
  char number[64];
  snprintf(number, sizeof number, "%.17g", ValueToReal(v));
  return number;
}

inline void RecordEvent(int32_t subtype) {
  EXPECT_EQ(subtype, 62);
  FiredEvents().push_back(MapEntries(*GetCurrentAsyncPayload()));
}

class LocalServer {
 public:
  // Starts server.py; cert and key make it serve TLS.
  LocalServer(const std::filesystem::path& folder, const std::string& cert = "", const std::string& key = "")
      : control_(folder) {
    std::filesystem::create_directories(folder);
    const std::string port_file = (folder / "port").string();
    std::vector<std::string> args = {"python3", ZT_HTTP_SERVER, "--port-file", port_file, "--control", folder.string()};
    if (!cert.empty()) args.insert(args.end(), {"--tls", cert, key});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(posix_spawnp(&pid_, "python3", nullptr, nullptr, argv.data(), environ), 0);
    for (int i = 0; i < 1000 && !std::filesystem::exists(port_file); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream(port_file) >> port_;
    EXPECT_NE(port_, 0) << "the server did not start";
  }
  ~LocalServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  int port() const { return port_; }
  std::string Url(const std::string& path, const char* scheme = "http") const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + path;
  }
  void Release(const std::string& name) const { std::ofstream(control_ / ("release-" + name)); }
  // The recorded requests, one JSON line each.
  std::vector<std::string> Requests() const {
    std::vector<std::string> lines;
    std::ifstream in(control_ / "requests.jsonl");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // How many recorded requests have a path beginning with the prefix.
  size_t CountPath(const std::string& prefix) const {
    size_t n = 0;
    for (const std::string& line : Requests()) n += line.find("\"path\": \"" + prefix) != std::string::npos;
    return n;
  }

 private:
  std::filesystem::path control_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// A runtime with the file-system family (whose rows carry the request builtins) and the HTTP layer's bodies
// installed, and events captured.
class HttpTest : public testing_files::FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    MakeHttpWorld();
    RegisterBuiltinFamily(kHttpRequestFamily);
    FiredEvents().clear();
  }
  void TearDown() override {
    FiredEvents().clear();
    FilesTest::TearDown();
  }

  // The room step's async poll: the finished request threads are collected first.
  static void Poll() {
    http::ReapHttpThreads();
    PollAsyncHandlers(RecordEvent);
  }

  // Polls the async list until the request's final event (one without "status" 1) fired; its events.
  std::vector<EventMap> RunUntilFinal(double id, int seconds = 30) {
    const std::string wanted = ValueText(MakeRealValue(id));
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < give_up) {
      Poll();
      std::vector<EventMap> mine;
      bool final_seen = false;
      for (const EventMap& e : FiredEvents()) {
        if (e.count("id") == 0 || e.at("id") != wanted) continue;
        mine.push_back(e);
        final_seen = final_seen || e.at("status") != "1";
      }
      if (final_seen) return mine;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "no final event for request " << id;
    return {};
  }
  static ztval MapValue(CDS_Map* map) { return MakeTaggedNativeValue(map); }
};

}  // namespace zt::testing_http
