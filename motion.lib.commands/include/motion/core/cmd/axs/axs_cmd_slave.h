#pragma once
// The commands an axis runs while it is coupled: the kinematics slave turns
// the kinematics' axis position into position, velocity, acceleration and
// jerk; the gantry slave copies its master's values plus a constant offset.
// Both copy severe errors between master and slave and stop the slave with
// its pre-allocated emergency stop; both end when the master is gone.

#include <atomic>
#include <cstdint>

#include "motion/core/cfg/axs_cfg_types.h"
#include "motion/core/cmd/axs/axs_cmd.h"
#include "motion/core/ipo/trajectory_param.h"
#include "motion/core/pos_log_helper.h"

namespace motion::core::cmd::axs {

class IAxsSlaveView;
class IAxsDriveView;
}  // namespace motion::core::cmd::axs
namespace motion::core::cmd {
class IObjActiveCmd;
}
namespace motion::core::cmd::axs {

struct AxsCmdSyncSlaveDataT {
  IObj* master = nullptr;
};
using AxsCmdSyncSlaveDatum = job::JobNamedType<AxsCmdSyncSlaveDataT, AxsCmdSyncSlaveData___t>;

class AxsCmdSlaveBase : public AxsCmd {
 public:
  AxsCmdSlaveBase(AxsCmdType type) : AxsCmd(type, false) {}
  CmdResult init(const dia::CmdSourceInfo& source) override;
  CmdResult isAllowed() override { return STS_OK; }
  CmdResult preExecute() override { return STS_OK; }
  statemachine::PlcOpenCmdAxis getPlcOpenCmdType() const override { return statemachine::PlcOpenCmdAxis::NO_PLCOPEN; }

 protected:
  // Raises the axis' error level; true when it rose.
  bool raiseErrLevel(IObj* obj, ErrLevel level);
  // Runs the axis' pre-allocated emergency stop once now; without one the
  // axis goes to SEVERE and ERR_CREATE_COMMAND is answered.
  CmdResult runEStopOnce();
  const char* axisName() const;
  // Looked up in the first cycle: the axis builds its commands while it is
  // itself being built, when it does not answer its full type yet.
  bool lookUpViews();

  IAxsSlaveView* m_slave = nullptr;
  IAxsDriveView* m_driveView = nullptr;
  IObjActiveCmd* m_cycleView = nullptr;
  bool m_viewsLooked = false;
  CmdResult m_eStopResult = STS_OK;
};

class AxsCmdSlave : public AxsCmdSlaveBase {
 public:
  AxsCmdSlave() : AxsCmdSlaveBase(AxsCmdType::AXS_CMD_SLAVE) {}
  CmdResult execute() override;

  bool checkForPositionGap(ipo::TrajectoryParam& values);
  bool handleMasterState(ErrLevel level);
  bool checkGantry();

 private:
  ipo::TrajectoryParam m_last;
  double m_posList[4] = {};
  PosLogHelper m_posLog;
  std::int32_t m_gapTolerance = 1;
  std::int32_t m_remainingTolerance = 1;
  bool m_velGap = false;
  bool m_accGap = false;
  bool m_severeGap = false;
  double m_velAtGap = 0.0;
  double m_accAtGap = 0.0;
  bool m_gapReported = false;
  double m_objCycleTime = 0.0;
};

class AxsCmdGantrySlave : public AxsCmdSlaveBase {
 public:
  AxsCmdGantrySlave() : AxsCmdSlaveBase(AxsCmdType::AXS_CMD_GANTRY_SLAVE) {}
  CmdResult execute() override;
  CmdResult checkObjectState() override;
  CmdResult setCmdValues(const IContainer* data, const dia::CmdSourceInfo& source, IObj* obj,
                         bool buffered) override;
  bool deviceHasToFollow() const override;

  bool handleMasterState(ErrLevel level);

 private:
  friend struct AxsCmdTestAccess;  // the tests read what the command keeps
  // Written by the coupling (outside the cycle, or in it), read in the cycle.
  std::atomic<IObj*> m_master{nullptr};
  double m_offset = 0.0;
  bool m_masterHomed = false;
  bool m_slaveHomed = false;
};

}  // namespace motion::core::cmd::axs

MOTION_TYPE_NAME(motion::core::cmd::axs::AxsCmdSyncSlaveDataT);
