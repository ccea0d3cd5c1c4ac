#pragma once
// What the slave commands need of an axis' slave part: whether it has a
// master, the master's error level and interpolated values, detaching from
// a kinematics or gantry master, and the axis' emergency stop. The axis
// object answers it from its slave part; an axis without it cannot run the
// library's slave commands.

#include <cstdint>

#include "motion/core/motion_result.h"
#include "motion/core/object_type.h"

namespace motion::core::cmd::axs {

class IAxsSlaveView {
 public:
  virtual ~IAxsSlaveView() = default;
  virtual bool slaveHasMaster() const = 0;
  // 0x140000 when read; negative when the master cannot be read.
  virtual MotionResult readSlaveMasterState(ErrLevel& level, std::uint32_t index) const = 0;
  virtual MotionResult readSlaveMasterValues(double* pos, double* vel, double* acc, std::uint32_t index) const = 0;
  virtual MotionResult detachFromKinMaster() = 0;
  virtual MotionResult detachFromGantryMaster() = 0;
  // Adds the axis' emergency stop, activated at once when asked.
  virtual MotionResult addAxisEStop(bool activate) = 0;
};

}  // namespace motion::core::cmd::axs
