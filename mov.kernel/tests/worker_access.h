#pragma once
// What the tests read of the workers beyond their interfaces: the posts
// nobody has waited for yet.

#include <cstdint>

#include "motion/core/system/execute.h"
#include "semaphore_test_access.h"

namespace motion::core {

struct WorkerTestAccess {
  static std::uint64_t pendingWakeups(Prepare& p) { return SemaphoreTestAccess::count(p.m_semaphore); }
  static std::uint64_t pendingWakeups(HighPrioPrepare& p) { return SemaphoreTestAccess::count(p.m_semaphore); }
};

}  // namespace motion::core
