#pragma once
// Sets the interpolated position to the actual one, after the drive
// confirmed stand-still where there is a drive.

#include <vector>
#include <cstdint>

#include "comm/axisprofile/axisprofile_c.h"
#include "data/motion_cmd_defs.h"
#include "jobs/base/job_base_generic.h"

namespace motion::drivecmd::job::axs {

class JobObjSetIpoPosFromActPos : public JobObjGeneric<JobObjSetIpoPosFromActPos> {
 public:
  static constexpr const char* ID = "motion::drivecmd::job::JobObjSetIpoPosFromActPos";

  JobObjSetIpoPosFromActPos() : m_position(core::cmd::CmdAxisPositionT{0.0, 0}) {}
  ~JobObjSetIpoPosFromActPos() override = default;
  core::MotionResult registerOutputs(core::job::IJobDataHandler* handler) override;
  core::MotionResult registerInputs(core::job::IJobDataHandler* handler) override;
  core::job::JobResult onPreExecute() override;
  core::job::JobResult onExecute() override;

 private:
  core::job::JobResult checkStandStill();
  core::job::JobResult setIpoPosition();

  const ObjPtrDatum* m_obj = nullptr;
  CmdAxisPosition m_position;
  const comm::axisprofile::IAxisProfileCommandC* m_cmdIf = nullptr;
  std::uint32_t m_stepIndex = 0;
  // Chosen at pre-execution.
  using Step = core::job::JobResult (JobObjSetIpoPosFromActPos::*)();
  std::vector<Step> m_steps;
};

}  // namespace motion::drivecmd::job::axs
