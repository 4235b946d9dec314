// The logger, its console sink and the process registry, formatting through fmt.
#include "core/log.h"

#include <fcntl.h>
#include <fmt/args.h>
#include <unistd.h>

#include <cstdio>
#include <map>

#include "core/fmt_shared.h"

namespace zt::log {
namespace {

void Push(fmt::dynamic_format_arg_store<fmt::format_context>& store, const LogArg& a) {
  switch (a.kind) {
    case LogArg::Kind::Int: store.push_back(a.i); break;
    case LogArg::Kind::UInt: store.push_back(a.u); break;
    case LogArg::Kind::Double: store.push_back(a.d); break;
    case LogArg::Kind::Bool: store.push_back(a.b); break;
    case LogArg::Kind::Char: store.push_back(a.c); break;
    case LogArg::Kind::Text: store.push_back(fmt::string_view(a.s.data, a.s.size)); break;
    case LogArg::Kind::Pointer: store.push_back(a.p); break;
  }
}

void FormatInto(fmt::memory_buffer& out, std::string_view format, std::span<const LogArg> args) {
  fmt::dynamic_format_arg_store<fmt::format_context> store;
  store.reserve(args.size(), 0);
  for (const LogArg& a : args) Push(store, a);
  fmt::vformat_to(std::back_inserter(out), fmt::string_view(format.data(), format.size()), store);
}

struct LoggerRegistry {
  LoggerRegistry() {
    auto logger = std::make_shared<Logger>("");
    logger->AddSink(std::make_shared<ConsoleSink>());
    default_logger = logger;
    loggers.emplace(logger->name(), std::move(logger));
  }
  ~LoggerRegistry() {
    default_logger.reset();
    loggers.clear();
  }

  std::mutex lock;  // guards nothing yet: lookups by name come later
  std::map<std::string, std::shared_ptr<Logger>> loggers;
  std::shared_ptr<Logger> default_logger;
};

}  // namespace

std::string FormatArgs(std::string_view format, std::span<const LogArg> args) {
  fmt::memory_buffer out;
  FormatInto(out, format, args);
  return fmt::to_string(out);
}

template <class Lock>
ConsoleSinkBase<Lock>::ConsoleSinkBase() : stream_(stderr), handle_(-1) {
  const int fd = stream_ ? fileno(stream_) : -1;
  if (fd >= 0 && fcntl(fd, F_GETFD) != -1) handle_ = fd;
}

template <class Lock>
void ConsoleSinkBase<Lock>::Log(const Message& message) {
  std::scoped_lock guard(lock_);
  if (handle_ < 0) return;
  // One write per message; errors are ignored, as a log line is not worth failing over.
  [[maybe_unused]] ssize_t written = ::write(handle_, message.text, message.length);
  std::fflush(stream_);
}

template <class Lock>
void ConsoleSinkBase<Lock>::Flush() {
  std::scoped_lock guard(lock_);
  std::fflush(stream_);
}

template class ConsoleSinkBase<std::mutex>;

void Logger::Write(int32_t level, std::string_view format, std::span<const LogArg> args) {
  fmt::memory_buffer out;  // inline storage for short messages
  FormatInto(out, format, args);
  const Message message{out.data(), out.size(), level};
  for (const auto& sink : sinks_) sink->Log(message);
}

std::shared_ptr<Logger> GetDefaultLogger() {
  // Process-wide: logging works before the first runtime and after the last (thread-safe construction).
  static LoggerRegistry registry;
  return registry.default_logger;
}

void LogError(std::string_view format, std::string_view text) {
  GetDefaultLogger()->Log(log::Level::Error, format, text);
}

void LogVerbose(std::string_view text) { GetDefaultLogger()->Log(log::Level::Verbose, "{}", text); }

}  // namespace zt::log

namespace zt {
void LogInfoText(std::string_view text) { log::GetDefaultLogger()->Log(log::Level::Info, "{}", text); }
}  // namespace zt
