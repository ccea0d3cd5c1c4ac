#pragma once
// What the tests read of the workers beyond their interfaces: the passes of
// the preparation loop and the posts nobody has waited for yet.

#include <cstdint>

#include "motion/core/system/execute.h"

namespace motion::core {

struct WorkerTestAccess {
  static std::uint64_t passCount(const Prepare& p) { return p.m_passes.load(); }
  static std::uint64_t pendingWakeups(Prepare& p) { return p.m_semaphore.count(); }
  static std::uint64_t pendingWakeups(HighPrioPrepare& p) { return p.m_semaphore.count(); }
};

}  // namespace motion::core
