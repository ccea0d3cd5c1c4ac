#pragma once
// Switches an axis' drive on or off. Switching on also reads the homed
// status, switches to the default operation mode and waits until the drive
// follows; switching off waits until the drive no longer reports power on. The interpolated position is held, velocity 0, every cycle.

#include <atomic>
#include <mutex>

#include "motion/core/cmd/axs/axs_cmd.h"
#include "motion/core/cmd/axs/axs_drive_view.h"
#include "motion/core/opmode/op_mode_switch_helper.h"

namespace comm::axisprofile {
enum AxisProfilePowerMode : std::int32_t;
}

namespace motion::core {
class IAxisProfileAdapter;
}

namespace motion::core::cmd::axs {

struct AxsCmdPowerDataT {
  bool power = false;
};
using AxsCmdPowerDatum = job::JobNamedType<AxsCmdPowerDataT, AxsCmdPowerData___t>;

class AxsCmdPower : public AxsCmd {
 public:
  explicit AxsCmdPower(bool buffered, AxsCmdType type = AxsCmdType::AXS_CMD_POWER);

  CmdResult execute() override;
  CmdResult setCmdValues(const IContainer* data, const dia::CmdSourceInfo& source, IObj* obj,
                         bool buffered) override;
  CmdResult preExecute() override;
  bool deviceHasToFollow() const override { return false; }
  statemachine::PlcOpenCmdAxis getPlcOpenCmdType() const override;

  CmdResult doPowerOn();
  CmdResult doPowerOff();
  CmdResult doPowerSwitch(comm::axisprofile::AxisProfilePowerMode mode);
  CmdResult checkAndSetHomedStatus();
  CmdResult switchOperationMode();
  CmdResult handleOpModeSwitchError(job::JobResult result);
  CmdResult finishCmd();

 private:
  friend struct AxsCmdTestAccess;  // the tests read what the command keeps
  // The axis' drive adapter; null for an axis without.
  [[gnu::visibility("hidden")]] IAxisProfileAdapter* driveAdapter() const;
  // The mode the switch on asks for.
  [[gnu::visibility("hidden")]] ::motion::core::MotionAxsOperationMode defaultOpMode() const;
  AxsCmdPowerDatum m_params;
  double m_holdPos = 0.0;
  bool m_powerSwitched = false;
  opmode::OpModeSwitchHelper::Context m_opModeContext;
  bool m_homedDiagSent = false;
  // Requests of the non-buffered command wait for the cycle to take them.
  std::mutex m_stageMutex;
  AxsCmdPowerDataT m_staged;
  CmdSourceCopy m_stagedSource;
  std::atomic<bool> m_hasStaged{false};
  std::atomic<bool> m_requestedPower{false};
};

}  // namespace motion::core::cmd::axs

MOTION_TYPE_NAME(motion::core::cmd::axs::AxsCmdPowerDataT);
