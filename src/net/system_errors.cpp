// System error texts and the socket-library user count.
#include "net/system_errors.h"

#include <cstring>
#include <mutex>

#include "net/net_world.h"

namespace zt::net {
namespace {

// strerror_r comes in two shapes: the GNU one returns the text, the POSIX one fills the buffer.
[[maybe_unused]] const char* ErrorText(int result, const char* buffer) { return result == 0 ? buffer : nullptr; }
[[maybe_unused]] const char* ErrorText(const char* result, const char*) { return result; }

}  // namespace

std::string FormatSystemError(int code) {
  char buffer[256] = {};
  const char* found = ErrorText(strerror_r(code, buffer, sizeof buffer), buffer);
  std::string message = found != nullptr ? found : "";
  // glibc answers an unknown code with a made-up text, which says no more than the number.
  if (message.empty() || message == "Unknown error " + std::to_string(code)) return "error code " + std::to_string(code);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
    message.pop_back();
  return message + " (" + std::to_string(code) + ")";
}

SocketLibraryUser::SocketLibraryUser() : count_(&GetNetWorld().socket_library) {
  const std::lock_guard lock(count_->mutex);
  if (count_->users++ == 0) ++count_->startups;
}

SocketLibraryUser::SocketLibraryUser(const SocketLibraryUser& other) : count_(other.count_) {
  const std::lock_guard lock(count_->mutex);
  if (count_->users++ == 0) ++count_->startups;
}

SocketLibraryUser::~SocketLibraryUser() {
  const std::lock_guard lock(count_->mutex);
  --count_->users;
}

int32_t SocketLibraryUsers() {
  SocketLibraryCount& count = GetNetWorld().socket_library;
  const std::lock_guard lock(count.mutex);
  return count.users;
}

int32_t SocketLibraryStartups() {
  SocketLibraryCount& count = GetNetWorld().socket_library;
  const std::lock_guard lock(count.mutex);
  return count.startups;
}

}  // namespace zt::net
