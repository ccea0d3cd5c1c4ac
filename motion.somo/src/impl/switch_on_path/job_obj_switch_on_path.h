#pragma once
// The job of the switch-on-path option: once per cycle it compares the
// kinematics' position, or the one it will have after the pre-trigger time,
// with every unfired point and switches the point's signal.

#include <array>
#include <new>
#include <string>

#include "motion/core/cmd/cmd.h"
#include "motion/core/job/i_job_object.h"
#include "motion/somo/rt_signals.h"
#include "switch_on_path/job_data_switch_on_path.h"

namespace motion::somo::job {

class JobObjSwitchOnPath : public core::job::JobObjectBase {
 public:
  struct StaticInfo {
    std::string name;
    std::string readerName;
  };
  JobObjSwitchOnPath() : m_rtSignals(rt_data::RtSignals::getInstance()) {}
  core::job::IJobObject* createNew() const override { return new (std::nothrow) JobObjSwitchOnPath(); }
  const char* getID() const override { return "JobObjSwitchOnPath"; }
  core::MotionResult addJobsToJoblist(core::job::IJobList* list, core::job::JobListTypes type) override;
  core::MotionResult registerInputs(core::job::IJobDataHandler* handler) override;
  core::MotionResult setJobData(const core::IContainer* data) override;
  core::MotionResult checkParameter(const core::IContainer* data, core::dia::IDia* dia) const override;
  std::string getJobString() const override { return "JobObjSwitchOnPath"; }
  const core::IContainer* getJobData() const override { return &m_jobData; }
  static const StaticInfo& getStaticInfo();
  // One cycle.
  core::job::JobResult execute();

 private:
  friend struct SwitchOnPathTestAccess;
  // The cycle with the position and cycle time as the kernel gives them.
  core::job::JobResult execute(const std::array<double, 3>& pos, double cycleTime);

  SwitchOnPathParsList m_jobData;
  const core::job::JobNamedType<core::cmd::KinPose, core::KinematicsPos___t>* m_kinPos = nullptr;
  const core::job::IObjDatum* m_objPtr = nullptr;
  rt_data::RtSignals& m_rtSignals;
  bool m_firstCycle = true;
  std::array<double, 3> m_lastPos{0.0, 0.0, 0.0};
};

}  // namespace motion::somo::job
