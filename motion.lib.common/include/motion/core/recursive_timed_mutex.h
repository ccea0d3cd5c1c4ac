#pragma once
// A mutex its owner may take again, and that others wait for only until a
// time-out: the global state switch and the configuration's save and load
// both hold it across calls that may come back into them.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace motion::core {

class RecursiveTimedMutex {
 public:
  // True when taken (again, by its owner); false when another thread held
  // it for the whole time-out.
  bool tryLockFor(std::chrono::milliseconds timeout) {
    const auto self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_depth > 0 && m_owner == self) {
      ++m_depth;
      return true;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    if (!m_released.wait_until(lock, deadline, [this] { return m_depth == 0; })) {
      return false;
    }
    m_owner = self;
    m_depth = 1;
    return true;
  }

  void unlock() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_depth > 0 && --m_depth == 0) {
      m_owner = std::thread::id();
      m_released.notify_one();
    }
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_released;
  std::thread::id m_owner;
  std::uint32_t m_depth = 0;
};

}  // namespace motion::core
