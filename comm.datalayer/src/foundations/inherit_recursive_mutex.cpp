/*
 * Wraps a recursive pthread mutex that asks for priority inheritance and falls back to a plain
 * protocol. The constructor settles the protocol, and the lock methods then work the same with
 * either.
 */
#include "inherit_recursive_mutex.h"

#include <cerrno>
#include <system_error>

namespace comm::datalayer {
inline namespace v2_6_4 {

InheritRecursiveMutex::InheritRecursiveMutex() {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  // Without priority inheritance (some emulators refuse it) the mutex still
  // works as a recursive mutex.
  if (pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_INHERIT) != 0) {
    pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_NONE);
  }
  // The attribute can be accepted and the mutex still refused, hence a second attempt; attr keeps
  // its recursive type for it.
  if (pthread_mutex_init(&m_mutex, &attr) != 0) {
    pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_NONE);
    pthread_mutex_init(&m_mutex, &attr);
  }
  pthread_mutexattr_destroy(&attr);
}

InheritRecursiveMutex::~InheritRecursiveMutex() { pthread_mutex_destroy(&m_mutex); }

void InheritRecursiveMutex::lock() {
  const int rc = pthread_mutex_lock(&m_mutex);
  if (rc != 0) {
    throw std::system_error(rc, std::system_category(), "InheritRecursiveMutex::lock");
  }
}

// Also true for the thread that already holds the mutex; each success needs its own unlock.
bool InheritRecursiveMutex::try_lock() noexcept { return pthread_mutex_trylock(&m_mutex) == 0; }

void InheritRecursiveMutex::unlock() noexcept { pthread_mutex_unlock(&m_mutex); }

}  // namespace v2_6_4
}  // namespace comm::datalayer
