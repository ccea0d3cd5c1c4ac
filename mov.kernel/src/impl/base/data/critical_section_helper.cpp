#include "motion/core/critical_section_helper.h"

#include <cerrno>
#include <ctime>

namespace motion::core {

namespace {
void sleepOneMs() {
  timespec request{0, 1000000};
  timespec remaining{0, 0};
  while (nanosleep(&request, &remaining) != 0 && errno == EINTR) {
    request = remaining;
  }
}
}  // namespace

bool CriticalSectionHelper::requestDisableAndBlockUntilWeAreNotInTheCriticalSectionAnymore(std::uint32_t polls) {
  m_state.fetch_or(m_disableMask, std::memory_order_acq_rel);
  for (std::uint32_t i = 0; i < polls; ++i) {
    if (m_state.load(std::memory_order_acquire) == m_disableMask) {
      return true;
    }
    sleepOneMs();
  }
  return false;
}

}  // namespace motion::core
