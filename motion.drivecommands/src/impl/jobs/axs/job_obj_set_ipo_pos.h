#pragma once
// Sets the interpolated position to the actual one, after the drive
// confirmed stand-still where there is a drive.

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
  // The steps: the stand-still check first where there is a drive, then
  // setting the position; each finished step ends its cycle.
  bool m_standStillPending = false;
  bool m_prepared = false;
};

}  // namespace motion::drivecmd::job::axs
