#pragma once
// Reset of a kinematics out of an error: wait until its preparation has
// ended, reset the object, reset its axes in ERRORSTOP with their own reset
// commands, couple them again with add-to-kinematics commands, check every
// axis is coupled, enable again if it was enabled, clear the diagnosis.

#include <cstdint>
#include <string>
#include <vector>

#include "motion/core/cmd/axs/axs_cmd_type.h"
#include "motion/core/cmd/kin/kin_cmd.h"

namespace motion::core {
class IObjAxs;
}

namespace motion::core::cmd::kin {

class KinCmdReset : public KinCmd {
 public:
  explicit KinCmdReset(obj_manager::IObjectManager* objectManager);
  ~KinCmdReset() override;

  CmdResult prepare(std::uint32_t level) override;
  CmdResult execute() override;
  CmdResult isAllowed() override;
  bool isResetCmd() const override { return true; }
  CmdResult preExecute() override;
  statemachine::PlcOpenCmdGroup getPlcOpenCmdType() const override;

  CmdResult waitForPrepEnd();
  CmdResult resetAxsError();
  CmdResult checkAxsReset();
  CmdResult addAxsToKin();
  CmdResult checkAddAxs();
  CmdResult checkEnableGroup();
  CmdResult finishCommand();
  axs::IAxsCmd* createAxsCommand(axs::AxsCmdType type, IObjAxs* axis);

 private:
  [[gnu::visibility("hidden")]] const char* axisName(IObjAxs* axis) const;
  [[gnu::visibility("hidden")]] CmdResult addToAxis(IObjAxs* axis, axs::IAxsCmd* command);

 protected:
  IObjKin* m_kinObj = nullptr;
  obj_manager::IObjectManager* m_objectManager;
  // Copies: the master's own list is emptied while the reset runs.
  std::vector<std::string> m_savedSlaveConfig;
  std::vector<IObjAxs*> m_axes;
  std::vector<axs::IAxsCmd*> m_axsCmds;
  std::uint32_t m_phase = 1;
  bool m_wasEnabled = false;
  std::int64_t m_prepTick = 0;
};

}  // namespace motion::core::cmd::kin
