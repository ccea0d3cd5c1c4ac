#pragma once
// Stop and abort of an axis: braking with the stop interpolator, following
// aborting drive commands, the drive halt and the return to the default
// operation mode. Both are non-buffered only.

#include <atomic>
#include <memory>
#include <mutex>

#include "motion/core/cmd/axs/axs_cmd.h"
#include "motion/core/cmd/axs/axs_drive_view.h"
#include "motion/core/cmd/cmd_helper_public.h"
#include "motion/core/opmode/op_mode_switch_helper.h"

namespace motion::core {
class IAxisProfileAdapter;
}

namespace motion::core::ipo {
class IIpo;
}

namespace motion::core::cmd::axs {

struct AxsCmdStopDataT {
  bool stop = true;
  DynamicBreakLimitsT limits;
};
using AxsCmdStopDatum = job::JobNamedType<AxsCmdStopDataT, AxsCmdStopData___t>;
using AxsCmdAbortDatum = job::JobNamedType<DynamicBreakLimitsT, AxsCmdAbortData___t>;

class AxsCmdStopAbortBase : public AxsCmd {
 public:
  AxsCmdStopAbortBase(AxsCmdType type, bool buffered);
  ~AxsCmdStopAbortBase() override;

  CmdResult execute() override;
  virtual CmdResult executeSpecific() = 0;

 protected:
  friend struct AxsCmdTestAccess;  // the tests read what the command keeps
  CmdResult preExecution(IObj* axis, double dec, double jrkDec, double dataDec, double dataJrkDec,
                         double dataJrk2, std::uint32_t mainDiag);
  CmdResult stopIpoExecute();
  CmdResult stopDriveCmdsExecute();
  CmdResult doDriveHalt(bool halt);
  // Interrupt commands of the axis' additional slots end with the stop.
  [[gnu::visibility("hidden")]] void endInterruptsInAdditionalSlots();
  CmdResult switchOpMode(std::uint32_t mainDiag);
  CmdResult checkAndSetDynamicLimits(const DynamicBreakLimitsT& commanded, double& dec, double& jrk,
                                     const dia::CmdSourceInfo& source);
  // Steps 4 to 6 of the parameter check: the limits can stop the axis.
  [[gnu::visibility("hidden")]]
  CmdResult checkBrakingLimits(IObj* obj, double dec, double jrk, std::uint32_t mainDiag,
                               const dia::CmdSourceInfo& source);
  [[gnu::visibility("hidden")]] CmdResult finishWithCmdDone();
  // Torque mode as the axis' drive adapter reports it; false without one.
  [[gnu::visibility("hidden")]] bool readTorqueMode();
  // The axis' drive adapter; null for an object without.
  [[gnu::visibility("hidden")]] IAxisProfileAdapter* driveAdapter() const;
  // The object's cycle time; 0 without an object.
  [[gnu::visibility("hidden")]] double objCycleTime() const;

  double m_cycleTime = 0.0;
  double m_elapsed = 0.0;
  double m_totalTime = 0.0;
  double m_startPos = 0.0;
  opmode::OpModeSwitchHelper::Context m_opModeContext;
  bool m_profileFinished = false;
  std::unique_ptr<ipo::IIpo> m_ipo;
  CmdAxisPositionDatum m_target;
  bool m_driveCmdsAborting = false;
  bool m_torqueMode = false;
  bool m_stepDone = false;
  bool m_opModeRestored = false;
};

class AxsCmdStop : public AxsCmdStopAbortBase {
 public:
  AxsCmdStop();
  CmdResult setCmdValues(const IContainer* data, const dia::CmdSourceInfo& source, IObj* obj,
                         bool buffered) override;
  CmdResult preExecute() override;
  bool deviceHasToFollow() const override;
  statemachine::PlcOpenCmdAxis getPlcOpenCmdType() const override;
  CmdResult executeSpecific() override;

 private:
  friend struct AxsCmdTestAccess;  // the tests read what the command keeps
  CmdResult doStop();
  CmdResult doUnStop();
  // A request's values wait here until the command starts afresh in the cycle.
  std::mutex m_stageMutex;
  AxsCmdStopDataT m_staged;
  CmdSourceCopy m_stagedSource;
  std::atomic<bool> m_hasStaged{false};
  std::atomic<bool> m_requestedStop{true};
  AxsCmdStopDatum m_params;
  DynamicLimitsDatum m_limits;
  bool m_stopActive = true;
  bool m_stopFlag = true;
};

class AxsCmdAbort : public AxsCmdStopAbortBase {
 public:
  AxsCmdAbort();
  CmdResult setCmdValues(const IContainer* data, const dia::CmdSourceInfo& source, IObj* obj,
                         bool buffered) override;
  CmdResult preExecute() override;
  bool deviceHasToFollow() const override;
  bool isAbortCmd() const override { return true; }
  statemachine::PlcOpenCmdAxis getPlcOpenCmdType() const override { return statemachine::PlcOpenCmdAxis::ABORT; }
  CmdResult executeSpecific() override;

 private:
  friend struct AxsCmdTestAccess;  // the tests read what the command keeps
  std::mutex m_stageMutex;
  DynamicBreakLimitsT m_staged;
  CmdSourceCopy m_stagedSource;
  std::atomic<bool> m_hasStaged{false};
  AxsCmdAbortDatum m_params;
  DynamicLimitsDatum m_limits;
};

}  // namespace motion::core::cmd::axs

MOTION_TYPE_NAME(motion::core::cmd::axs::AxsCmdStopDataT);
