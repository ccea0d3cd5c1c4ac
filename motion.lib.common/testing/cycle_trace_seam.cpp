/*
 * Keeps the four functions handed to mov_common_cycle_trace_seam and forwards the test program's
 * calls to them; while a pointer is null, its wrapper answers 0 or false, or does nothing.
 */
#include "motion/common/testing/cycle_trace_seam.h"

#include <atomic>

namespace {
// Constant-initialised, so pointers stored by the hook during start-up are not overwritten by a
// later initialiser.
std::atomic<std::size_t (*)()> g_flush{nullptr};
std::atomic<uint64_t (*)()> g_dropped{nullptr};
std::atomic<void (*)()> g_stop{nullptr};
std::atomic<bool (*)()> g_inCycle{nullptr};
}  // namespace

// Called by the motion common library when it is loaded.
extern "C" void mov_common_cycle_trace_seam(std::size_t (*flush)(), uint64_t (*dropped)(), void (*stop)(),
                                            bool (*inCycle)()) {
  g_flush.store(flush);
  g_dropped.store(dropped);
  g_stop.store(stop);
  g_inCycle.store(inCycle);
}

namespace motion::common::testing {

std::size_t flushCycleTrace() {
  // Loaded once, so that the pointer tested is the one called.
  auto* flush = g_flush.load();
  return flush != nullptr ? flush() : 0;
}

uint64_t cycleTraceDropped() {
  auto* dropped = g_dropped.load();
  return dropped != nullptr ? dropped() : 0;
}

void stopCycleTrace() {
  auto* stop = g_stop.load();
  if (stop != nullptr) stop();
}

bool inCycle() {
  auto* inCycle = g_inCycle.load();
  return inCycle != nullptr && inCycle();
}

}  // namespace motion::common::testing
