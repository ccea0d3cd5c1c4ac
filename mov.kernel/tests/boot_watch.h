#pragma once
// What a test sees of the boots: a boot has ended when its end time stamp
// is written; each boot leaves "Booting" by the boot thread's own request
// just before, so counting those exits counts the boots.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "motion/core/state/i_state_machine.h"
#include "motion/core/system/boot_mgr.h"

namespace boottest {

inline bool bootEnded(const motion::core::cfg::IBootMgr& boots) {
  double elapsed = 0.0;
  double own = 0.0;
  std::string start;
  std::string end;
  boots.getBootingTimes(elapsed, own, start, end);
  return !end.empty();
}

class BootWatch {
 public:
  // Watches from now on; the state machine may outlive the watch.
  bool watch(motion::core::state::IStateMachine* stm) {
    if (stm == nullptr) return false;
    auto exits = m_exits;
    motion::core::state::StateEntry left = [exits](const motion::core::state::StateIDType& previous,
                                                   const motion::core::state::StateIDType&) {
      if (previous == motion::core::state::STATE_BOOTING) exits->fetch_add(1);
    };
    return stm->addCallback(motion::core::state::STATE_CONFIGURATION, left) &&
           stm->addCallback(motion::core::state::STATE_RUNNING, left);
  }
  // At least `count` boots ended since the watch began.
  bool ended(const motion::core::cfg::IBootMgr* boots, std::uint64_t count) const {
    return boots != nullptr && m_exits->load() >= count && bootEnded(*boots);
  }

 private:
  std::shared_ptr<std::atomic<std::uint64_t>> m_exits = std::make_shared<std::atomic<std::uint64_t>>(0);
};

}  // namespace boottest
