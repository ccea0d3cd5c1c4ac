/*
 * Passes a probe record from a writer to readers without a lock, using a counter. setValue makes
 * the counter odd, stores the fields and makes it even again; getValue compares the counter before
 * and after its copy. Writers must not overlap, since two at once would upset the meaning of odd
 * and even.
 */
#include "motion/core/data/probe_value.h"

// Defined only by test programs (write_seams.h): called between the
// writer's two counter increments.
extern "C" void mov_kernel_probe_write_seam(const void* probe, std::uint16_t counter) __attribute__((weak));

namespace motion::core::data {

ProbeValue::ProbeValue() {
  for (auto& v : m_values) {
    v.store(0.0, std::memory_order_relaxed);
  }
  for (auto& i : m_info) {
    i.store(0, std::memory_order_relaxed);
  }
}

void ProbeValue::setValue(const ActualProbeValueT& value) {
  if (m_counter.load(std::memory_order_relaxed) > COUNTER_RESTART) {
    m_counter.store(0, std::memory_order_relaxed);
  }
  const std::uint16_t odd = static_cast<std::uint16_t>(m_counter.fetch_add(1, std::memory_order_acq_rel) + 1);
  std::atomic_thread_fence(std::memory_order_release);
  for (int i = 0; i < 3; ++i) {
    m_values[i].store(value.values[i], std::memory_order_relaxed);
  }
  for (int i = 0; i < 5; ++i) {
    m_info[i].store(value.info[i], std::memory_order_relaxed);
  }
  if (mov_kernel_probe_write_seam != nullptr) {
    mov_kernel_probe_write_seam(this, odd);
  }
  std::atomic_thread_fence(std::memory_order_seq_cst);
  m_counter.fetch_add(1, std::memory_order_acq_rel);
}

bool ProbeValue::getValue(ActualProbeValueT& value) const {
  const std::uint16_t before = m_counter.load(std::memory_order_acquire);
  // An odd count means a write is under way. The copy is made anyway, and callers must look at
  // value.valid, because the function returns true in either case.
  value.valid = (before & 1u) == 0;
  for (int i = 0; i < 3; ++i) {
    value.values[i] = m_values[i].load(std::memory_order_relaxed);
  }
  for (int i = 0; i < 5; ++i) {
    value.info[i] = m_info[i].load(std::memory_order_relaxed);
  }
  std::atomic_thread_fence(std::memory_order_acquire);
  if (m_counter.load(std::memory_order_relaxed) != before) {
    value.valid = false;
  }
  return true;
}

}  // namespace motion::core::data
