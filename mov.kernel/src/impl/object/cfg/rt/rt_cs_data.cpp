#include "motion/core/cfg/rt/rt_cs_data.h"

#include "motion/core/debug_trace.h"

namespace motion::core::cfg::rt {

bool RTCSData::init(ISystem* system) {
  (void)system;
  // Real-time memories cannot be created in this build: say so, do not
  // pretend a memory exists.
  m_hasMemory.store(false, std::memory_order_release);
  MOV_TRACE_ERR("Real-time memory %s not available: creation unsupported", CYCLIC_STATUS_MEMORY_NAME);
  return false;
}

void RTCSData::clear() { m_hasMemory.store(false, std::memory_order_release); }

void RTCSData::copyRTCSData() {
  m_calls.fetch_add(1, std::memory_order_relaxed);
  if (!m_hasMemory.load(std::memory_order_acquire)) {
    return;
  }
  m_copies.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace motion::core::cfg::rt
