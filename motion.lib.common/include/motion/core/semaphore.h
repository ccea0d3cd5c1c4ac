#pragma once
// A counting semaphore whose mutex inherits priority: the state-switch
// worker waits on it while real-time scheduler threads post.

#include <pthread.h>

#include <cstdint>

namespace motion::core {

class InheritMutex {
 public:
  InheritMutex();
  virtual ~InheritMutex();
  InheritMutex(const InheritMutex&) = delete;
  InheritMutex& operator=(const InheritMutex&) = delete;

  void lock();
  void unlock();
  pthread_mutex_t* native() { return &m_mutex; }

 private:
  pthread_mutex_t m_mutex;
};

class Semaphore {
 public:
  Semaphore();
  virtual ~Semaphore();
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  void post();
  void wait();
  // Forgets the posts nobody waited for (a worker starting afresh).
  void reset();

 private:
  friend struct SemaphoreTestAccess;

  InheritMutex m_mutex;
  pthread_cond_t m_cond;
  uint64_t m_count = 0;
};

}  // namespace motion::core
