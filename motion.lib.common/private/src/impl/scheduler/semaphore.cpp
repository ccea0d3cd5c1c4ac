/*
 * A counting semaphore made of a condition variable and a mutex with priority inheritance: post
 * raises m_count and signals, wait blocks while it is zero and then takes one, and reset drops
 * what was posted but not yet taken.
 */
#include "motion/core/semaphore.h"

namespace motion::core {

InheritMutex::InheritMutex() {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_INHERIT);
  pthread_mutex_init(&m_mutex, &attr);
  pthread_mutexattr_destroy(&attr);
}

InheritMutex::~InheritMutex() { pthread_mutex_destroy(&m_mutex); }

void InheritMutex::lock() { pthread_mutex_lock(&m_mutex); }

void InheritMutex::unlock() { pthread_mutex_unlock(&m_mutex); }

Semaphore::Semaphore() { pthread_cond_init(&m_cond, nullptr); }

Semaphore::~Semaphore() { pthread_cond_destroy(&m_cond); }

void Semaphore::post() {
  m_mutex.lock();
  ++m_count;
  pthread_cond_signal(&m_cond);
  m_mutex.unlock();
}

void Semaphore::wait() {
  m_mutex.lock();
  // A loop, since pthread_cond_wait may return spuriously or after another waiter has taken the
  // count.
  while (m_count == 0) {
    pthread_cond_wait(&m_cond, m_mutex.native());
  }
  --m_count;
  m_mutex.unlock();
}

void Semaphore::reset() {
  m_mutex.lock();
  m_count = 0;
  m_mutex.unlock();
}

}  // namespace motion::core
