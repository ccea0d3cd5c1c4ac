/*
 * Hands counted wake-ups between threads: a post raises the count under the mutex and wakes one
 * waiter, and wait takes one count, so a post made before the wait is kept.
 */
#pragma once
// Counting semaphore on the library's priority-inheriting mutex.

#include <condition_variable>
#include <cstdint>

#include "comm/axisprofile/debug_trace.h"

namespace comm::axisprofile {

class Semaphore {
 public:
  Semaphore() = default;
  virtual ~Semaphore() = default;
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  void post() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_count;
    m_cond.notify_one();
  }
  void wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate covers spurious wake-ups and posts that came first.
    m_cond.wait(lock, [this] { return m_count > 0; });
    --m_count;
  }
  // Forgets the posts not yet taken.
  void reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_count = 0;
  }

 private:
  InheritMutex m_mutex;
  std::condition_variable m_cond;
  uint64_t m_count = 0;
};

}  // namespace comm::axisprofile
