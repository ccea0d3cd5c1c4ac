#pragma once
// How far an axis still travels when it is stopped now: the emergency-stop
// distance (its configured deceleration) or the soft-stop distance (the
// limits of the motion it executes), followed into its gantry master or
// its kinematics. Stateless; values of some recent cycle, read without locks.

#include <cstdint>

#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/motion_result.h"
#include "motion/core/unit.h"

namespace motion::core {
class IObjAxs;
class IObjKin;
namespace obj_manager {
class IObjectManager;
}
namespace job {
class IJobDataHandler;
}

enum BrakingDistanceType : std::uint32_t {
  BRAKING_DISTANCE_ESTOP = 1,
  BRAKING_DISTANCE_SOFT_STOP = 2,
};

class MotionSysBrakeDist {
 public:
  static MotionResult getBrakingDistance(obj_manager::IObjectManager& objects, const char* axis,
                                         const BrakingDistanceType* types, std::uint32_t count, double& distance,
                                         BrakingDistanceType& used, bool resultInSI);
  static MotionResult getAxsBrakingDistance(IObjAxs* axis, std::uint32_t bits, double& distance,
                                            BrakingDistanceType& used);
  static MotionResult getKinAxsBrakingDistance(IObjKin* kin, IObjAxs* axis, std::uint32_t bits, double& distance,
                                               BrakingDistanceType& used);
  static MotionResult getAxsEStopDistance(IObjAxs& axis, double& distance);
  static MotionResult getAxsSoftStopDistance(job::IJobDataHandler& handler, IObjAxs& axis, double& distance);
  static MotionResult getKinLinearMotionAxsBrakingDistance(job::IJobDataHandler& handler, IObjKin& kin,
                                                           IObjAxs& axis, double& distance);
  static MotionResult getKinMoveDirectAsyncAxsBrakingDistance(job::IJobDataHandler& handler, IObjKin& kin,
                                                              IObjAxs& axis, double& distance);
  static bool validateBrakingDistanceType(BrakingDistanceType type);
  static MotionResult convertArrayToBitField(const BrakingDistanceType* types, std::uint32_t count,
                                             std::uint32_t& bits);
};

// One value between SI and the user unit configured for an axis or a kinematics.
class MotionSysUnits {
 public:
  static MotionResult convertFromSIToDefault(cfg::IAxsCfg* cfg, UnitValueType type, double value, double& out);
  static MotionResult convertFromSIToDefault(cfg::IKinCfg* cfg, UnitValueType type, double value, double& out);
  static MotionResult convertFromDefaultToSI(cfg::IAxsCfg* cfg, UnitValueType type, double value, double& out);
};

}  // namespace motion::core
