#include "set_point_log.h"

#include <atomic>
#include <cstdint>

namespace plc::cmp::motion {

namespace {
// Tasks calling at once only need the count to advance by one per call.
std::atomic<int32_t> g_logCount{0};
}  // namespace

void resetLogCount() { g_logCount.store(0, std::memory_order_relaxed); }

bool doLog() {
  int32_t old = g_logCount.load(std::memory_order_relaxed);
  int32_t next = 0;
  do {
    next = (old + 1) % 50;
  } while (!g_logCount.compare_exchange_weak(old, next, std::memory_order_relaxed));
  return next == 1;
}

}  // namespace plc::cmp::motion
