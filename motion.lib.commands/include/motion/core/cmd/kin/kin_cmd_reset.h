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

// What the reset needs of the kinematics object beyond IObjKin and
// IKinObjView: its master coupling, its own first reset step, its
// preparation tick and error reaction. The kinematics object answers it;
// a kinematics without it cannot be reset by this command.
class IKinResetView {
 public:
  virtual ~IKinResetView() = default;
  virtual bool kinErrorReactionFinished() const = 0;
  virtual bool kinIsEnabled() const = 0;
  // Advances each time the preparation thread has run for the kinematics.
  virtual std::uint64_t kinPreparationTick() const = 0;
  virtual void kinTriggerCmdGarbageCollection() = 0;
  // Non-negative when the object was reset.
  virtual MotionResult kinResetFirstStep() = 0;
  // The master coupling's saved slave configuration and its reset.
  virtual std::vector<std::string> masterSavedSlaveConfig() const = 0;
  virtual void masterRemoveAllSlaves() = 0;
  virtual std::uint32_t masterNumberOfSlaves() const = 0;
  virtual void masterResetStart() = 0;
  virtual void masterResetFinished() = 0;
  virtual void masterResetSlaveConfig() = 0;
};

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
  void finishCommand();
  axs::IAxsCmd* createAxsCommand(axs::AxsCmdType type, IObjAxs* axis);

 private:
  const char* axisName(IObjAxs* axis) const;
  CmdResult addToAxis(IObjAxs* axis, axs::IAxsCmd* command);

 protected:
  IObjKin* m_kinObj = nullptr;
  obj_manager::IObjectManager* m_objectManager;
  IKinResetView* m_view = nullptr;
  std::vector<std::string> m_savedSlaveConfig;
  std::vector<IObjAxs*> m_axes;
  std::vector<axs::IAxsCmd*> m_axsCmds;
  std::uint32_t m_phase = 1;
  bool m_wasEnabled = false;
  std::int64_t m_prepTick = 0;
};

}  // namespace motion::core::cmd::kin
