/*
 * Counts posts under a mutex; wait blocks until the count is positive, then takes one.
 */
#include "comm/datalayer/semaphore.h"

namespace comm::datalayer {

void Semaphore::post() {
  std::lock_guard<std::mutex> lock(m_mutex);
  ++m_count;
  m_cond.notify_one();
}

void Semaphore::wait() {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_cond.wait(lock, [this] { return m_count > 0; });
  --m_count;
}

}  // namespace comm::datalayer
