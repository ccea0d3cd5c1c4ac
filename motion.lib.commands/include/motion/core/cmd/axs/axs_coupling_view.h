#pragma once
// What the membership commands need of the axes and the kinematics beyond
// their interfaces: the state-machine state, whether an axis is a
// kinematics axis, and the coupling calls of the axis object. The axis and
// kinematics objects answer them; without them the commands refuse with a
// clear diagnosis.

#include <cstdint>

#include "motion/core/motion_result.h"

namespace motion::core {
class IObj;
class IContainer;
namespace cmd {
class ICmdFrame;
using ::motion::core::IContainer;
}  // namespace cmd
}  // namespace motion::core

namespace motion::core::cmd::axs {

class IAxsCouplingView {
 public:
  virtual ~IAxsCouplingView() = default;
  // The axis state machine's state (PlcOpenStateAxis).
  virtual std::int32_t getAxisStateCode() const = 0;
  // True while the axis is a slave of a kinematics.
  virtual bool isKinematicsAxis() const = 0;
  // The axis object's coupling; with add false only the test.
  virtual MotionResult coupleToGantryMaster(IObj& master, const char* masterName, const IContainer* data,
                                            bool add) = 0;
  virtual MotionResult uncoupleFromGantryMaster() = 0;
  virtual MotionResult coupleToKinematics(IObj& kinematics, bool add) = 0;
  virtual MotionResult uncoupleFromKinematics() = 0;
};

class IKinCouplingView {
 public:
  virtual ~IKinCouplingView() = default;
  // 0 DISABLED, 1 STANDBY, 2 MOVING, 3 STOPPING, 4 ERRORSTOP, 5 OUTDATED.
  virtual std::int32_t getKinStateCode() const = 0;
  virtual ICmdFrame* getKinActiveCommand() const = 0;
};

}  // namespace motion::core::cmd::axs
