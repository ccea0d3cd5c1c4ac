/*
 * Declares two jobs that both work through a table of member functions: the first completes its
 * table inside onPrepare and leaves onExecute to the detection, the second takes its steps in
 * onExecute. They share no members, and each fetches the command interface for itself.
 */
#pragma once
// The drive side of the fixed-stop command (clamping torque, cyclic
// stand-still check, positive stop, then the detection each cycle), and the
// job that releases the drive again.

#include <array>
#include <cstdint>

#include "comm/axisprofile/axisprofile_c.h"
#include "data/motion_cmd_defs.h"
#include "jobs/base/job_base_generic.h"

namespace motion::drivecmd::job::axs {

class JobObjFixedStop : public JobObjGeneric<JobObjFixedStop> {
 public:
  static constexpr const char* ID = "motion::drivecmd::job::JobObjFixedStop";
  // Counts loop passes, not time, and covers all steps together.
  static constexpr int STEP_BUDGET = 300;
  static constexpr std::int32_t POSITIVE_STOP_SET = 2;

  core::MotionResult registerOutputs(core::job::IJobDataHandler* handler) override;
  core::MotionResult registerInputs(core::job::IJobDataHandler* handler) override;
  core::job::JobResult onPrepare() override { return enableFixedStopSteps(); }
  core::job::JobResult onPreExecute() override { return JOB_STEP_DONE; }
  // Reports the step as done whatever the detection finds; a reached stop is signalled only
  // through m_fsChecked.
  core::job::JobResult onExecute() override {
    cycleCheckDriveToFixedStop();
    return JOB_STEP_DONE;
  }

 private:
  core::job::JobResult getAxisprofileITF();
  core::job::JobResult enableFixedStopSteps();
  core::job::JobResult readStandStillWindow();
  core::job::JobResult checkCmdVelocity();
  core::job::JobResult setMaxTorque();
  core::job::JobResult enableCyclicStandStillCheck();
  core::job::JobResult enablePositiveStop();
  void cycleCheckDriveToFixedStop();

  // Actual position of the previous cycle, used to derive the velocity.
  double m_lastPos = 0.0;
  std::int32_t m_tick = 0;
  // Set once the axis has been seen moving faster than m_window; stand-still is not counted before
  // that.
  bool m_moving = false;
  std::uint32_t m_stepIndex = 0;
  std::uint32_t m_standStillCount = 0;
  using Step = core::job::JobResult (JobObjFixedStop::*)();
  // The order matters: the window is checked against the command before the drive is changed, and
  // the positive stop comes last because it resets the detection state.
  const std::array<Step, 4> m_steps{&JobObjFixedStop::readStandStillWindow, &JobObjFixedStop::setMaxTorque,
                                    &JobObjFixedStop::enableCyclicStandStillCheck,
                                    &JobObjFixedStop::enablePositiveStop};
  // Null on a simulated axis; each drive step then reports done without a request.
  const comm::axisprofile::IAxisProfileCommandC* m_cmdIf = nullptr;
  const comm::axisprofile::IAxisProfileStatusControlC* m_statusIf = nullptr;
  // Stand-still window as the profile delivers it, unconverted. It is the velocity threshold for
  // both the preparation check and the cycle check.
  double m_window = 0.0;
  const ObjPtrDatum* m_obj = nullptr;
  const ObjAxsDataDatum* m_axsData = nullptr;
  const ObjAxsCfgDatum* m_axsCfg = nullptr;
  const FSMaxTorque* m_maxTorque = nullptr;
  const DynamicLimitsDatum* m_limits = nullptr;
  const IpoAxsVel* m_ipoVel = nullptr;
  const CmdPtrDatum* m_cmd = nullptr;
  FSChecked m_fsChecked{false};
};

class JobObjResetFixedStop : public JobObjGeneric<JobObjResetFixedStop> {
 public:
  static constexpr const char* ID = "motion::drivecmd::job::JobObjResetFixedStop";
  static constexpr std::int32_t POSITIVE_STOP_CLEAR = 0;

  core::MotionResult registerInputs(core::job::IJobDataHandler* handler) override;
  core::job::JobResult onPrepare() override { return JOB_STEP_DONE; }
  core::job::JobResult onPreExecute() override { return JOB_STEP_DONE; }
  core::job::JobResult onExecute() override;

 private:
  core::job::JobResult getAxisprofileITF();
  core::job::JobResult setActualPosToIpoPos();
  core::job::JobResult disablePositiveStop();
  core::job::JobResult disableCyclicStandStillCheck();

  // Kept between calls and advanced only by onExecute; at the table size the job reports finished.
  std::uint32_t m_stepIndex = 0;
  using Step = core::job::JobResult (JobObjResetFixedStop::*)();
  // The interface has to be fetched first, and the set position has to match the actual one before
  // the positive stop is cleared.
  const std::array<Step, 4> m_steps{&JobObjResetFixedStop::getAxisprofileITF,
                                    &JobObjResetFixedStop::setActualPosToIpoPos,
                                    &JobObjResetFixedStop::disablePositiveStop,
                                    &JobObjResetFixedStop::disableCyclicStandStillCheck};
  const comm::axisprofile::IAxisProfileCommandC* m_cmdIf = nullptr;
  const ObjPtrDatum* m_obj = nullptr;
  const ObjAxsDataDatum* m_axsData = nullptr;
};

}  // namespace motion::drivecmd::job::axs
