// The system's error texts, and the count of socket-library users that every socket-owning object holds.
#pragma once

#include <cstdint>
#include <string>

namespace zt::net {

struct SocketLibraryCount;

// "<message> (<code>)", or "error code <code>" when the system has no text for the code.
std::string FormatSystemError(int code);

// Held by every object that owns system sockets for as long as it lives. The first user starts the socket
// library and the last one stops it; POSIX sockets need neither step, so only the count is kept. Any thread.
class SocketLibraryUser {
 public:
  SocketLibraryUser();
  ~SocketLibraryUser();
  SocketLibraryUser(const SocketLibraryUser&);
  SocketLibraryUser& operator=(const SocketLibraryUser&) = delete;

 private:
  SocketLibraryCount* count_;
};

// How many users the installed runtime has, and how many times the library was started (0 users to 1).
int32_t SocketLibraryUsers();
int32_t SocketLibraryStartups();

}  // namespace zt::net
