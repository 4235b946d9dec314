// A named lock, re-entrant for the thread that holds it. The name only labels the lock for diagnostics.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace zt {

class Mutex {
 public:
  static Mutex* Create(std::string_view name);
  static void Destroy(Mutex* mutex);

  explicit Mutex(std::string_view name);
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  // Waits for and takes the lock; always true.
  bool Lock();
  void Unlock();
  const std::string& name() const { return name_; }

  // BasicLockable, so std::scoped_lock works on it.
  void lock() { Lock(); }
  void unlock() { Unlock(); }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string name_;
};

}  // namespace zt
