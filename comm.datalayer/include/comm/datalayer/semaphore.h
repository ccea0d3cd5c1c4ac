#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace comm::datalayer {

// Counting semaphore, count starting at 0.
class Semaphore {
 public:
  Semaphore() = default;
  virtual ~Semaphore() = default;
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  // count + 1, wakes one waiter.
  void post();
  // Waits while the count is 0, then count - 1.
  void wait();

 private:
  std::mutex m_mutex;
  std::condition_variable m_cond;
  int32_t m_count = 0;
};

}  // namespace comm::datalayer
