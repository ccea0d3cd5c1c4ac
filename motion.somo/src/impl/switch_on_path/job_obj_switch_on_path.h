#pragma once
// The job of the switch-on-path option: once per cycle it compares the
// kinematics' position, or the one it will have after the pre-trigger time,
// with every unfired point and switches the point's signal.

#include <array>
#include <cmath>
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
  // The cycle with the position and cycle time as the kernel gives them;
  // inline and not exported.
  [[gnu::visibility("hidden")]] core::job::JobResult execute(const std::array<double, 3>& p, double cycleTime) {
    for (const auto& point : m_jobData.get().points) {
      if (point == nullptr || point->triggered.load(std::memory_order_acquire)) continue;
      std::array<double, 3> q = p;
      // A cycle time of 0 would divide by zero: no extrapolation then.
      if (point->preTriggerTime != 0.0 && !m_firstCycle && cycleTime > 0.0) {
        const double n = point->preTriggerTime / cycleTime;
        for (std::size_t k = 0; k < 3; ++k) q[k] = p[k] + n * (p[k] - m_lastPos[k]);
      }
      double sum = 0.0;
      for (std::size_t k = 0; k < 3; ++k) {
        const double d = point->targetPos[k] - q[k];
        sum += d * d;
      }
      // A non-finite target or position never fires and raises no flag.
      if (std::isgreaterequal(point->radius, std::sqrt(sum))) {
        point->triggered.store(true, std::memory_order_release);
        const bool ok = point->action == SwitchOnPathAction::SET_SIGNAL     ? m_rtSignals.set(point->signalId)
                        : point->action == SwitchOnPathAction::RESET_SIGNAL ? m_rtSignals.reset(point->signalId)
                                                                            : false;
        if (!ok) return signalActionFailed();
      }
    }
    m_lastPos = p;
    m_firstCycle = false;
    return 0;
  }
  static core::job::JobResult signalActionFailed();

  SwitchOnPathParsList m_jobData;
  const core::job::JobNamedType<core::cmd::KinPose, core::KinematicsPos___t>* m_kinPos = nullptr;
  const core::job::IObjDatum* m_objPtr = nullptr;
  rt_data::RtSignals& m_rtSignals;
  bool m_firstCycle = true;
  std::array<double, 3> m_lastPos{0.0, 0.0, 0.0};
};

}  // namespace motion::somo::job
