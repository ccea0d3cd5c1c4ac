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

namespace motion::core {
class IObjSlave;
}

namespace motion::core::cmd::axs {

struct AxsCmdSyncSlaveDataT {
  IObj* master = nullptr;
};
using AxsCmdSyncSlaveDatum = job::JobNamedType<AxsCmdSyncSlaveDataT, AxsCmdSyncSlaveData___t>;

class AxsCmdSlave : public AxsCmd {
 public:
  AxsCmdSlave() : AxsCmd(AxsCmdType::AXS_CMD_SLAVE, false) {}
  ~AxsCmdSlave() override;
  CmdResult init(const dia::CmdSourceInfo& source) override;
  CmdResult execute() override;
  CmdResult isAllowed() override { return STS_OK; }
  statemachine::PlcOpenCmdAxis getPlcOpenCmdType() const override { return statemachine::PlcOpenCmdAxis::NO_PLCOPEN; }

  bool checkForPositionGap(ipo::TrajectoryParam& values);
  bool handleMasterState(ErrLevel level);
  bool checkGantry();

 private:
  // Kept once taken: the axis initialises its slave command once and adds
  // it again at every coupling.
  IObjSlave* m_slave = nullptr;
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
};

class AxsCmdGantrySlave : public AxsCmd {
 public:
  AxsCmdGantrySlave() : AxsCmd(AxsCmdType::AXS_CMD_GANTRY_SLAVE, false) {}
  ~AxsCmdGantrySlave() override;
  CmdResult init(const dia::CmdSourceInfo& source) override;
  CmdResult execute() override;
  CmdResult checkObjectState() override;
  CmdResult isAllowed() override { return STS_OK; }
  CmdResult setCmdValues(const IContainer* data, const dia::CmdSourceInfo& source, IObj* obj,
                         bool buffered) override;
  bool deviceHasToFollow() const override;
  statemachine::PlcOpenCmdAxis getPlcOpenCmdType() const override { return statemachine::PlcOpenCmdAxis::NO_PLCOPEN; }

  bool handleMasterState(ErrLevel level);

 private:
  friend struct AxsCmdTestAccess;  // the tests read what the command keeps
  IObjSlave* m_slave = nullptr;  // kept once taken, as for the kinematics slave
  // Written by the coupling (outside the cycle, or in it), read in the cycle.
  std::atomic<IObj*> m_master{nullptr};
  double m_offset = 0.0;
  bool m_masterHomed = false;
  bool m_slaveHomed = false;
};

}  // namespace motion::core::cmd::axs

MOTION_TYPE_NAME(motion::core::cmd::axs::AxsCmdSyncSlaveDataT);
