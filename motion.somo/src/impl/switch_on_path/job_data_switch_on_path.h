#pragma once
// The points of the switch-on-path option and the list that carries them
// from the option to its jobs.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "motion/core/job/job_data_id_mgr.h"
#include "motion/core/job/named_type.h"
#include "motion/somo/switch_on_path_mode.h"

namespace motion::somo {

struct SwitchOnPathPars {
  SwitchOnPathMode mode = SwitchOnPathMode::ENTER_SPHERE;
  std::uint32_t signalId = 0;
  SwitchOnPathAction action = SwitchOnPathAction::SET_SIGNAL;
  std::array<double, 3> targetPos{0.0, 0.0, 0.0};
  double radius = 0.0;
  double preTriggerTime = 0.0;
  // Written by the cycle only (false to true); the preparation reads it.
  std::atomic<bool> triggered{false};
};

// Copies share the points, so option, option handler and jobs see one flag.
struct SwitchOnPathParsListT {
  std::vector<std::shared_ptr<SwitchOnPathPars>> points;
};
struct SwitchOnPathParsList___t {};

}  // namespace motion::somo

MOTION_TYPE_NAME(motion::somo::SwitchOnPathParsListT);
MOTION_DATA_TAG(motion::somo::SwitchOnPathParsList___t, "motion::somo::SwitchOnPathParsListT");

namespace motion::somo {

using SwitchOnPathParsList = core::job::JobNamedType<SwitchOnPathParsListT, SwitchOnPathParsList___t>;

void registerOptionSwitchOnPathDataTypes(core::job::IJobDataIDMgr& mgr);

}  // namespace motion::somo
