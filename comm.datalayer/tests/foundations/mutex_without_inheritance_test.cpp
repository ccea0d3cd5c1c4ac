// An InheritRecursiveMutex where the system refuses priority inheritance
// (some emulators and kernels without priority-inheriting futexes): this
// program stands in for the system's mutex set-up and refuses the protocol.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

#include "inherit_recursive_mutex.h"

namespace {
std::atomic<bool> g_refuseInheritance{false};
std::atomic<int> g_refused{0};
}  // namespace

#if !defined(__SANITIZE_THREAD__)
// Takes the place of the C library's function for the whole program,
// libnodebus included.
extern "C" int pthread_mutex_init(pthread_mutex_t* mutex, const pthread_mutexattr_t* attr) {
  using Init = int (*)(pthread_mutex_t*, const pthread_mutexattr_t*);
  static const Init real = reinterpret_cast<Init>(dlsym(RTLD_NEXT, "pthread_mutex_init"));
  int protocol = PTHREAD_PRIO_NONE;
  if (g_refuseInheritance && attr != nullptr && pthread_mutexattr_getprotocol(attr, &protocol) == 0 &&
      protocol == PTHREAD_PRIO_INHERIT) {
    ++g_refused;
    return ENOTSUP;
  }
  return real(mutex, attr);
}
#endif

TEST(InheritRecursiveMutexRefusedTest, StaysARecursiveMutexWhenInheritanceIsRefused) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the thread sanitizer keeps the mutex set-up to itself";
#else
  g_refuseInheritance = true;
  comm::datalayer::InheritRecursiveMutex sut;
  g_refuseInheritance = false;
  ASSERT_GE(g_refused.load(), 1) << "the refusal was not reached";
  {
    std::lock_guard<comm::datalayer::InheritRecursiveMutex> outer(sut);
    std::lock_guard<comm::datalayer::InheritRecursiveMutex> inner(sut);
    bool otherGotIt = true;
    std::thread other([&] { otherGotIt = sut.try_lock(); });
    other.join();
    EXPECT_FALSE(otherGotIt);
  }
  EXPECT_TRUE(sut.try_lock());
  sut.unlock();
#endif
}
