#pragma once

#include <pthread.h>

namespace comm::datalayer {
inline namespace v2_6_4 {

// Recursive mutex with the priority-inheritance protocol: a real-time thread
// waiting for it lends its priority to the holder. Meets the Lockable
// requirements, so it works with std::lock_guard and std::unique_lock.
// Not copyable or movable: the operating-system mutex lives in the object.
class InheritRecursiveMutex {
 public:
  InheritRecursiveMutex();
  virtual ~InheritRecursiveMutex();
  InheritRecursiveMutex(const InheritRecursiveMutex&) = delete;
  InheritRecursiveMutex& operator=(const InheritRecursiveMutex&) = delete;

  // Throws std::system_error when the system refuses the lock.
  void lock();
  bool try_lock() noexcept;
  void unlock() noexcept;

  pthread_mutex_t* native_handle() noexcept { return &m_mutex; }

 private:
  pthread_mutex_t m_mutex;
};

}  // namespace v2_6_4
}  // namespace comm::datalayer
