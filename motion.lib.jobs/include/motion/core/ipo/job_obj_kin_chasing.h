#pragma once
// A command that takes over moving axes without buffering: every axis
// follows the command's joint position through a chasing interpolator
// from its own current state, within its limits, until all axes have
// caught up; from then on the command's pose passes unchanged.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "motion/core/cmd/kin_pose.h"
#include "motion/core/ipo/chasing_ipo.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/job/job_data_tags.h"
#include "motion/core/job/job_records.h"
#include "motion/core/job/misc/job_obj_kin_common.h"

namespace motion::core::data {
class IAxsData;
class IKinData;
class OverrideDataVel;
class OverrideDataAcc;
}  // namespace motion::core::data

namespace motion::core::ipo {

class JobObjKinChasing : public job::JobObjectBase {
 public:
  static constexpr const char* ID = "motion::core::ipo::JobObjKinChasing";

  struct SingleAxis {
    // Of the chasing kind (checked when it is made); owned, released with
    // the job object.
    IIpo* ipo{nullptr};
    data::IAxsData* data{nullptr};
    std::size_t index{0};
    double lastPos{0.0};
    double lastVel{0.0};
    double lastAcc{0.0};
    double velLimit{0.0};
    double accLimit{0.0};
  };

  JobObjKinChasing() = default;
  ~JobObjKinChasing() override;
  JobObjKinChasing(const JobObjKinChasing&) = delete;
  JobObjKinChasing& operator=(const JobObjKinChasing&) = delete;

  JobObjKinChasing* createNew() const override { return new (std::nothrow) JobObjKinChasing(); }
  const char* getID() const override { return ID; }
  MotionResult addJobsToJoblist(job::IJobList* list, job::JobListTypes type) override;
  MotionResult registerOutputs(job::IJobDataHandler* handler) override;
  MotionResult registerInputs(job::IJobDataHandler* handler) override;
  std::string getJobString() const override { return "chasingIpo"; }
  bool copyToInsertCmd() const override { return false; }

  bool allSyncd() const { return m_syncd; }
  void getBrakePos(cmd::KinPose& pose, double factor) const;
  double getVelAxsIpoEff(double vel, double slsVel, bool adapt) const;

 private:
  job::JobResult initKinAxsDataJob();
  job::JobResult calcAdditionalSafeZoneLinesJob();
  job::JobResult getKinAxesStateJob();
  job::JobResult calculateChasingStateJob();
  [[gnu::visibility("hidden")]] void releaseAxes();

  // The unit tests look at the chased pose and axes.
  friend struct JobObjKinChasingInspect;
  // The command's configuration of the axis (KinAxsCfg), whose limits chasing keeps.
  [[gnu::visibility("hidden")]] const cfg::IAxsCfg* axisCfg(const SingleAxis& a) const;
  static IChasingIpo& chasing(const SingleAxis& a) { return *static_cast<IChasingIpo*>(a.ipo); }
  [[gnu::visibility("hidden")]] double velOverride() const;
  [[gnu::visibility("hidden")]] double accOverride() const;

  std::vector<SingleAxis> m_axes;
  bool m_axesStateRead{false};
  double m_cycleTime{0.0};
  double m_chasingTime{0.0};
  bool m_syncd{false};
  std::array<double, cmd::KIN_POSE_ADD_AXES> m_slsVel{};
  std::array<bool, cmd::KIN_POSE_ADD_AXES> m_slsAdapt{};
  const NamedType<cmd::KinPose, IpoKinPos___t>* m_ipoKinPosIn{nullptr};
  IObj* m_obj{nullptr};
  cmd::ICmd* m_cmd{nullptr};
  data::IKinData* m_kinData{nullptr};
  const job::KinAxsCfgJD* m_axsCfg{nullptr};
  const NamedType<cmd::KinPose, cmd::CmdKinPosition___t>* m_target{nullptr};
  NamedType<cmd::SafeZoneAllLinesT, SafeZoneLines___t>* m_safeZoneLines{nullptr};
  const data::OverrideDataVel* m_velOverride{nullptr};
  const data::OverrideDataAcc* m_accOverride{nullptr};
  job::JobNamedType<cmd::KinPose, IpoKinPos___t> m_ipoKinPos;
};

}  // namespace motion::core::ipo
