#pragma once
// The move of the fixed-stop command to its absolute target: target and
// distance for the interpolation, the interpolated values handed to the
// axis each cycle, and the end at the actual position once the stop is seen.

#include <cstdint>

#include "data/motion_cmd_defs.h"
#include "jobs/base/job_base_generic.h"
#include "motion/core/dia/i_dia.h"

namespace motion::drivecmd::job::axs {

class JobObjPosAbs : public JobObjGeneric<JobObjPosAbs> {
 public:
  static constexpr const char* ID = "motion::drivecmd::job::JobObjPosAbs";
  static constexpr core::MotionResult ERR_POS_LIMIT = 0xF0000016u;

  JobObjPosAbs();
  core::MotionResult registerOutputs(core::job::IJobDataHandler* handler) override;
  core::MotionResult registerInputs(core::job::IJobDataHandler* handler) override;
  core::job::JobResult onPrepare() override { return getCmdDistance(); }
  core::job::JobResult onPreExecute() override { return setCmdData(); }
  core::job::JobResult onExecute() override { return setIpoResult(); }

  core::MotionResult getCmdStartPos(double& position) const;
  core::MotionResult checkCmdAbsPosLimit(double position) const;
  core::MotionResult getCmdDistance();
  core::MotionResult setCmdData();
  core::job::JobResult setIpoResult();

 private:
  core::dia::CmdSourceInfo m_source{};
  const ObjPtrDatum* m_obj = nullptr;
  const CmdPtrDatum* m_cmd = nullptr;
  const ObjAxsDataDatum* m_axsData = nullptr;
  const ObjAxsCfgDatum* m_axsCfg = nullptr;
  const ObjAxsStmDatum* m_stm = nullptr;
  const CmdAxisPosition* m_position = nullptr;
  const DynamicLimitsDatum* m_limits = nullptr;
  const IpoAxsPos* m_ipoPos = nullptr;
  const IpoAxsVel* m_ipoVel = nullptr;
  const IpoAxsAcc* m_ipoAcc = nullptr;
  const IpoAxsJrk* m_ipoJrk = nullptr;
  const FSChecked* m_fsChecked = nullptr;
  CmdAxisPosition m_targetOut;
  TargetIpoDistance m_distanceOut{0.0};
};

}  // namespace motion::drivecmd::job::axs
