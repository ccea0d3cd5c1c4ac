/*
 * Holds waits per state machine address until the hook collects them. Each entry serves one
 * collection, and setting again before that overwrites it.
 */
#include "motion/core/testing/object_timing.h"

#include <map>
#include <mutex>

namespace {
using motion::core::obj_manager::ObjectManagerTiming;
using motion::core::state::IStateMachine;

struct Settings {
  std::mutex mutex;
  std::map<const IStateMachine*, ObjectManagerTiming> byStateMachine;
};
Settings& settings() {
  static Settings s;
  return s;
}
}  // namespace

extern "C" void mov_kernel_object_timing_seam(const IStateMachine* stateMachine, ObjectManagerTiming* timing) {
  Settings& s = settings();
  std::lock_guard<std::mutex> lock(s.mutex);
  const auto it = s.byStateMachine.find(stateMachine);
  // A null timing returns before the erase, so the stored waits remain for a later call.
  if (it == s.byStateMachine.end() || timing == nullptr) {
    return;
  }
  *timing = it->second;
  // Erasing here gives the next manager over this state machine the kernel's own waits.
  s.byStateMachine.erase(it);
}

namespace motion::core::testing {

void setObjectManagerTiming(const IStateMachine& stateMachine, ObjectManagerTiming timing) {
  Settings& s = settings();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.byStateMachine[&stateMachine] = timing;
}

}  // namespace motion::core::testing
