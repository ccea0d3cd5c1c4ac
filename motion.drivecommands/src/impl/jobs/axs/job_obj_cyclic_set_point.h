/*
 * Keeps what the job needs from one cycle to the next: the last accepted trajectory, the set-point
 * ring and the datum pointers filled by registerInputs.
 */
#pragma once
// The cyclic set-point's job: reads the axis's external set-point each
// cycle and writes the accepted interpolated values.

#include <cstdint>

#include "data/motion_cmd_defs.h"
#include "jobs/axs/cyclic_set_point_step.h"
#include "jobs/base/job_base_generic.h"

namespace motion::drivecmd::job::axs {

class JobObjCyclicSetPoint : public JobObjGeneric<JobObjCyclicSetPoint> {
 public:
  static constexpr const char* ID = "motion::drivecmd::job::JobObjCyclicSetPoint";
  core::MotionResult registerInputs(core::job::IJobDataHandler* handler) override;
  core::job::JobResult onPrepare() override { return JOB_STEP_DONE; }
  core::job::JobResult onPreExecute() override;
  core::job::JobResult onExecute() override;

 private:
  void fail(std::uint32_t main, std::uint32_t detail);

  // Last accepted values; the next cycle derives its velocity, acceleration and jerk from them.
  Trajectory m_trajectory;
  double m_history[8] = {};
  // Next slot to write, kept within 0 to 7 by onExecute.
  std::int32_t m_historyIndex = 0;
  const ObjPtrDatum* m_obj = nullptr;
  const ObjAxsDataDatum* m_axsData = nullptr;
  const ObjAxsCfgDatum* m_axsCfg = nullptr;
  const ObjAxsStmDatum* m_stm = nullptr;
  const CmdPtrDatum* m_cmd = nullptr;
};

}  // namespace motion::drivecmd::job::axs
