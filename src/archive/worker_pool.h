// WorkerPool: a fixed set of threads that runs batches of indexed tasks, one batch at a time.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zt {

// Runs batches of tasks on a fixed set of threads. Run returns when every task of its batch has ended and
// reports how many threw; a throwing task ends only its own element's work.
class WorkerPool {
 public:
  explicit WorkerPool(unsigned workers) {
    for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
  }
  ~WorkerPool() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  size_t Run(size_t count, const std::function<void(size_t)>& task) {
    if (count == 0) return 0;
    std::unique_lock lock(mutex_);
    task_ = &task;
    count_ = count;
    next_ = 0;
    done_ = 0;
    failed_ = 0;
    wake_.notify_all();
    finished_.wait(lock, [this] { return done_ == count_; });
    task_ = nullptr;
    return failed_;
  }

 private:
  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || (task_ != nullptr && next_ < count_); });
      if (stopping_) return;
      const size_t index = next_++;
      const std::function<void(size_t)>* task = task_;
      lock.unlock();
      bool ok = true;
      try {
        (*task)(index);
      } catch (...) {
        ok = false;
      }
      lock.lock();
      if (!ok) ++failed_;
      if (++done_ == count_) finished_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  std::vector<std::thread> threads_;
  const std::function<void(size_t)>* task_ = nullptr;
  size_t count_ = 0, next_ = 0, done_ = 0, failed_ = 0;
  bool stopping_ = false;
};

}  // namespace zt
