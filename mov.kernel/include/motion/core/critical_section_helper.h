#pragma once
// One real-time thread enters a short section without ever blocking; a
// non-real-time thread shuts the section, waits until the real-time thread
// has left, works and opens it again.

#include <atomic>
#include <cstdint>

namespace motion::core {

class CriticalSectionHelper {
 public:
  CriticalSectionHelper(std::uint64_t disableMask, std::uint64_t inSectionMask, std::uint64_t state)
      : m_disableMask(disableMask), m_inSectionMask(inSectionMask), m_state(state) {}
  virtual ~CriticalSectionHelper() = default;

  bool enterCriticalSection() {
    std::uint64_t s = m_state.load(std::memory_order_acquire);
    if ((s & m_disableMask) != 0) {
      return false;
    }
    return m_state.compare_exchange_strong(s, m_inSectionMask, std::memory_order_acq_rel, std::memory_order_acquire);
  }
  void exitCriticalSection() { m_state.fetch_and(~m_inSectionMask, std::memory_order_acq_rel); }
  bool requestDisableAndBlockUntilWeAreNotInTheCriticalSectionAnymore(std::uint32_t polls);
  void enableCriticalSection() { m_state.fetch_and(~m_disableMask, std::memory_order_acq_rel); }
  bool isCriticalSectionEnabled() const { return (m_state.load(std::memory_order_acquire) & m_disableMask) == 0; }

 private:
  const std::uint64_t m_disableMask;
  const std::uint64_t m_inSectionMask;
  std::atomic<std::uint64_t> m_state;
};

}  // namespace motion::core
