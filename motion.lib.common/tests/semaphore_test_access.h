#pragma once
// What the tests read of a semaphore beyond its interface: the posts
// nobody has waited for yet.

#include <cstdint>

#include "motion/core/semaphore.h"

namespace motion::core {

struct SemaphoreTestAccess {
  static std::uint64_t count(Semaphore& s) {
    s.m_mutex.lock();
    const std::uint64_t n = s.m_count;
    s.m_mutex.unlock();
    return n;
  }
};

}  // namespace motion::core
