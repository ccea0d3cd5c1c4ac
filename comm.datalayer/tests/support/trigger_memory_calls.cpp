/*
 * Stores the table of calls that the library passes to a C hook and gives it to tests by
 * reference; the pointer is atomic, so setting and reading may happen on different threads.
 */
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "support/trigger_memory_access.h"

namespace {

// Set while the library loads, before any test runs.
std::atomic<const comm::datalayer::trigger::TriggerMemoryCalls*> g_triggerCalls{nullptr};

}  // namespace

extern "C" void nodebusTriggerMemoryCalls(const comm::datalayer::trigger::TriggerMemoryCalls* calls) {
  g_triggerCalls.store(calls);
}

const comm::datalayer::trigger::TriggerMemoryCalls& comm::datalayer::test::triggerMemoryCalls() {
  const auto* calls = g_triggerCalls.load();
  if (calls == nullptr) {
    std::fprintf(stderr, "the library handed no trigger memory calls\n");
    std::abort();
  }
  return *calls;
}
