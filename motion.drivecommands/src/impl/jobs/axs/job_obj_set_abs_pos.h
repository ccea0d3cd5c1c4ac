#pragma once
// Set absolute position: at the drive (with a power cycle when it is
// powered), at the encoder offset, or on the interpolated position alone.

#include <cstdint>
#include <functional>
#include <vector>

#include "comm/axisprofile/axisprofile_c.h"
#include "data/motion_cmd_defs.h"
#include "jobs/base/job_base_generic.h"

namespace motion::drivecmd::job::axs {

class JobObjSetAbsPos : public JobObjGeneric<JobObjSetAbsPos> {
 public:
  static constexpr const char* ID = "motion::drivecmd::job::JobObjSetAbsPos";
  static constexpr std::uint16_t CHECK_STAND_STILL = 4;
  static constexpr std::uint16_t SET_ABSOLUT_POSITION = 9;
  static constexpr std::uint16_t RESET_ABSOLUTE_POSITION = 14;

  JobObjSetAbsPos();
  core::MotionResult registerOutputs(core::job::IJobDataHandler* handler) override;
  core::MotionResult registerInputs(core::job::IJobDataHandler* handler) override;
  core::job::JobResult onPrepare() override { return JOB_STEP_DONE; }
  core::job::JobResult onPreExecute() override;
  core::job::JobResult onExecute() override;

 private:
  // A step takes the job it runs on, so a copied job runs its own steps.
  using Step = std::function<core::job::JobResult(JobObjSetAbsPos&)>;
  void getAxisprofileITF();
  core::job::JobResult establishTask();
  core::job::JobResult setPosOffsetToAxsEncoder();
  core::job::JobResult setAbsPostoIpo();
  core::job::JobResult setAbsPostoDrive(bool powered);
  core::job::JobResult checkStandStill();
  core::job::JobResult rePowerOn();
  core::job::JobResult setDrivePowerMode(std::int32_t mode);
  core::job::JobResult resetAbsPos();
  double position() const { return m_position != nullptr ? m_position->get() : 0.0; }

  std::int32_t m_ipoWrites = 3;
  std::uint32_t m_stepIndex = 0;
  std::vector<Step> m_steps;
  const comm::axisprofile::IAxisProfileCommandC* m_cmdIf = nullptr;
  const comm::axisprofile::IAxisProfileStatusControlC* m_statusIf = nullptr;
  const CmdPosition* m_position = nullptr;
  const ObjPtrDatum* m_obj = nullptr;
  const ObjAxsDataDatum* m_axsData = nullptr;
  const ObjAxsCfgDatum* m_axsCfg = nullptr;
  CmdAxisPosition m_positionOut;
  std::int16_t m_positionRequested = 0;
  std::int16_t m_resetRequested = 0;
  bool m_ipoWritten = false;
};

}  // namespace motion::drivecmd::job::axs
