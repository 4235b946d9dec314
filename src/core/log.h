// The process logger: levels, sinks and "{}" formatting.
//
// Levels: 1 notice (always shown), 2 error, 3 warning, 4 information (the default threshold), 5 verbose.
// A message above the threshold is dropped before its format text is looked at. Sinks receive exactly the
// formatted bytes: no level name, time or newline is added. A malformed format text throws
// std::runtime_error (the formatter's error) and no sink sees the message.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace zt::log {

// One formatting argument, erased so that this header needs no formatting library.
struct LogArg {
  enum class Kind : uint8_t { Int, UInt, Double, Bool, Char, Text, Pointer };
  Kind kind;
  union {
    int64_t i;
    uint64_t u;
    double d;
    bool b;
    char c;
    struct {
      const char* data;
      size_t size;
    } s;
    const void* p;
  };
};

template <class T>
LogArg MakeLogArg(const T& v) {
  LogArg a{};
  using D = std::decay_t<T>;
  if constexpr (std::is_same_v<D, bool>) {
    a.kind = LogArg::Kind::Bool, a.b = v;
  } else if constexpr (std::is_same_v<D, char>) {
    a.kind = LogArg::Kind::Char, a.c = v;
  } else if constexpr (std::is_integral_v<D> && std::is_signed_v<D>) {
    a.kind = LogArg::Kind::Int, a.i = v;
  } else if constexpr (std::is_integral_v<D>) {
    a.kind = LogArg::Kind::UInt, a.u = v;
  } else if constexpr (std::is_enum_v<D>) {
    a.kind = LogArg::Kind::Int, a.i = static_cast<int64_t>(v);
  } else if constexpr (std::is_floating_point_v<D>) {
    a.kind = LogArg::Kind::Double, a.d = v;
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    const std::string_view view(v);
    a.kind = LogArg::Kind::Text, a.s = {view.data(), view.size()};
  } else if constexpr (std::is_pointer_v<D>) {
    a.kind = LogArg::Kind::Pointer, a.p = static_cast<const void*>(v);
  } else {
    static_assert(!sizeof(T), "unsupported log argument type");
  }
  return a;
}

// "{}" formatting of erased arguments; throws std::runtime_error on a bad format text.
std::string FormatArgs(std::string_view format, std::span<const LogArg> args);

template <class... Args>
std::string Format(std::string_view format, const Args&... args) {
  const LogArg packed[sizeof...(Args) + 1] = {MakeLogArg(args)...};
  return FormatArgs(format, std::span<const LogArg>(packed, sizeof...(Args)));
}

// Message levels. A logger writes a message when its level is at or below the logger's threshold; the
// default threshold, 4, drops only verbose messages.
enum class Level : int32_t {
  Notice = 1,  // shown at every threshold
  Error = 2,
  Warning = 3,
  Info = 4,
  Verbose = 5,
};

// A message in flight: the text is not NUL-terminated and lives only during the call.
struct Message {
  const char* text;
  size_t length;
  int32_t level;
};

class Sink {
 public:
  virtual ~Sink() = default;
  virtual void Log(const Message& message) = 0;
  virtual void Flush() = 0;
};

// Writes each message to the process's standard error in one write, under its own lock, so that messages
// from several threads never interleave. Without a valid error stream every message is dropped.
template <class Lock>
class ConsoleSinkBase : public Sink {
 public:
  ConsoleSinkBase();
  void Log(const Message& message) override;
  void Flush() override;

 private:
  Lock lock_;
  std::FILE* stream_;
  int handle_;  // -1 when the process has no error stream
};
using ConsoleSink = ConsoleSinkBase<std::mutex>;

class Logger {
 public:
  static constexpr int32_t kDefaultThreshold = 4;

  explicit Logger(std::string name) : name_(std::move(name)) {}

  template <class... Args>
  void Log(Level level, std::string_view format, const Args&... args) {
    // Fast path: one comparison, nothing formatted.
    if (threshold_ < static_cast<int32_t>(level)) return;
    const LogArg packed[sizeof...(Args) + 1] = {MakeLogArg(args)...};
    Write(static_cast<int32_t>(level), format, std::span<const LogArg>(packed, sizeof...(Args)));
  }

  // Sinks are added on the main thread only; there is no removal.
  void AddSink(std::shared_ptr<Sink> sink) { sinks_.push_back(std::move(sink)); }
  const std::string& name() const { return name_; }
  int32_t threshold() const { return threshold_; }
  void set_threshold(int32_t threshold) { threshold_ = threshold; }

 private:
  void Write(int32_t level, std::string_view format, std::span<const LogArg> args);

  std::string name_;
  std::vector<std::shared_ptr<Sink>> sinks_;
  int32_t threshold_ = kDefaultThreshold;
};

// The default logger (name "", one console sink on standard error, threshold 4); made thread-safely on
// first use.
std::shared_ptr<Logger> GetDefaultLogger();

// Level 2 on the default logger.
void LogError(std::string_view format, std::string_view text);
// The text as it stands (not a format) at level 5 on the default logger.
void LogVerbose(std::string_view text);

}  // namespace zt::log

namespace zt {
// The text as it stands at level 4 on the default logger.
void LogInfoText(std::string_view text);
}  // namespace zt
