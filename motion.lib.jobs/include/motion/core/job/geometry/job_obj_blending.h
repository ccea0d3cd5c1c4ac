#pragma once
// Two consecutive kinematic path commands overlapping by superposition:
// the older one is planned to stop at its end, the newer one starts while
// the older still moves, executes it within its own cycle and adds the
// older one's remaining motion to its own axis values.

#include <atomic>
#include <string>

#include "motion/core/cmd/kin_pose.h"
#include "motion/core/cmd/opt/cmd_opt_records.h"
#include "motion/core/ipo/i_job_obj_ipo_kin.h"
#include "motion/core/job/geometry/job_obj_safe_zones.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/job/job_data_tags.h"

namespace motion::core::job {

class JobObjBlending : public JobObjectBase {
 public:
  static constexpr const char* ID = "motion::core::job::JobObjBlending";
  static constexpr double NO_SWITCH = 1e9;

  JobObjBlending* createNew() const override;
  const char* getID() const override { return ID; }
  MotionResult addJobsToJoblist(IJobList* list, JobListTypes type) override;
  MotionResult registerOutputs(IJobDataHandler* handler) override;
  MotionResult registerInputs(IJobDataHandler* handler) override;
  MotionResult setJobData(const IContainer* data) override;
  MotionResult checkParameter(const IContainer* data, dia::IDia* dia) const override;
  std::string getJobString() const override;
  const IContainer* getJobData() const override { return &m_option; }
  MotionResult setCmdOptMetaInfo(OptMetaInfo info) override {
    m_metaInfo = info;
    return 0;
  }
  OptMetaInfo getCmdOptMetaInfo() const override { return m_metaInfo; }

  // Used by the blending job of the newer command.
  const cmd::OptionBlendingT& getParam() const { return m_option.get(); }
  const cmd::KinPose& getBlendedPos() const { return m_blendedPos.get(); }
  double getBlendedVel() const { return m_blendedVel.get(); }
  // Written by the newer command's preparation while this command's cycle
  // compares it: an atomic double.
  void setSwitchLength(double s) { m_switchLength.store(s, std::memory_order_release); }

  JobResult calcAdditionalSafeZoneLineJob();
  JobResult enforceFullStopJob();
  JobResult calcSwitchTimeJob();
  JobResult execBlendingJob();

 private:
  friend struct TestAccess;
  double getSwitchLength() const { return m_switchLength.load(std::memory_order_acquire); }
  bool isRecursive() const { return m_recursive.load(std::memory_order_acquire); }
  // Time at which an interpolator reaches distance d from its end ("older")
  // or from its start ("newer"), rounded outwards by half a cycle.
  [[gnu::visibility("hidden")]]
  static JobResult blendTime(ipo::IJobObjIpoKin& job, ipo::IIpo& ipo, double d, bool older, double cycleTime,
                             double& t);
  bool getOlderBlending();
  JobResult calcBlendTime(cmd::ICmd* older, JobObjBlending* olderBlending);

  cmd::OptBlendingDatum m_option;
  std::atomic<double> m_switchLength{NO_SWITCH};
  std::atomic<bool> m_recursive{false};
  cmd::ICmd* m_olderCmd{nullptr};
  JobObjBlending* m_olderBlending{nullptr};
  cmd::KinPose m_oldTarget;
  OptMetaInfo m_metaInfo{1};
  JobNamedType<cmd::KinPose, IpoKinPos___t> m_blendedPos;
  JobNamedType<double, IpoKinVel___t> m_blendedVel{0.0};
  JobNamedType<bool, StopAtCmdEnd___t> m_stopAtEnd{false};
  JobNamedType<bool, SuppressBlending___t> m_suppress{false};

  bool m_bound{false};
  const NamedType<cmd::ICmd*, ICmdPtr___t>* m_cmd{nullptr};
  const NamedType<IObj*, IObjPtr___t>* m_obj{nullptr};
  const NamedType<ipo::IJobObjIpoKin*, IJobObjIpoKinPtr___t>* m_ipoJob{nullptr};
  const NamedType<double, InterpolatedLength___t>* m_length{nullptr};
  const NamedType<cmd::KinPose, IpoKinPos___t>* m_posIn{nullptr};
  const NamedType<double, IpoKinVel___t>* m_velIn{nullptr};
  const NamedType<bool, NoBlendingToPrevCmd___t>* m_noBlending{nullptr};
  SafeZoneLinesJD* m_lines{nullptr};
  bool m_tracedFirst{false};
  bool m_tracedSwitch{false};
  bool m_tracedRecursive{false};
  bool m_tracedActive{false};
};

}  // namespace motion::core::job
