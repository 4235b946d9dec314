// The named lock over a recursive standard mutex.
#include "core/core.h"

#include <mutex>

namespace zt {

struct Mutex::Impl {
  std::recursive_mutex lock;
};

Mutex* Mutex::Create(std::string_view name) { return new Mutex(name); }
void Mutex::Destroy(Mutex* mutex) { delete mutex; }

Mutex::Mutex(std::string_view name) : impl_(new Impl), name_(name) {}
Mutex::~Mutex() { delete impl_; }

bool Mutex::Lock() {
  impl_->lock.lock();
  return true;
}

void Mutex::Unlock() { impl_->lock.unlock(); }

}  // namespace zt
