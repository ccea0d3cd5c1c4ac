#pragma once
// Keeps the kinematics' interpolated position in machine, world and product
// coordinates up to date each cycle: copied from what the command's
// geometry chain published per coordinate system, or carried through the
// command's forward chain. Which of the two, per system, is settled when
// the job registers its inputs.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "motion/core/cmd/kin_pose.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/job/job_data_tags.h"
#include "motion/core/job/job_records.h"

namespace motion::core {
class IObj;
namespace cmd {
class ICmd;
namespace kin {
class IKinCmd;
}
}
namespace data {
class IKinData;
}
}  // namespace motion::core

namespace motion::core::job {

struct CosPosTestAccess;

class JobObjCosPos : public JobObjectBase {
 public:
  static constexpr const char* ID = "motion::core::job::JobObjCosPos";

  JobObjCosPos* createNew() const override;
  const char* getID() const override { return ID; }
  MotionResult addJobsToJoblist(IJobList* list, JobListTypes type) override;
  MotionResult registerInputs(IJobDataHandler* handler) override;
  std::string getJobString() const override { return "updateIpoKinData()"; }
  bool copyToInsertCmd() const override { return false; }

  JobResult updateIpoKinData();
  JobResult redirectPose();

  friend struct CosPosTestAccess;

 private:
  using PoseJD = NamedType<cmd::KinPose, KinematicsPos___t>;
  using IpoPoseJD = NamedType<cmd::KinPose, IpoKinPos___t>;

  // Writes the flat form of a pose with one of the kinematics data's setters.
  [[gnu::visibility("hidden")]] void writePose(void (data::IKinData::*setter)(const double*), const cmd::KinPose& pose);
  [[gnu::visibility("hidden")]] JobResult transform(const cmd::KinPose& in, cmd::KinPose& out, cmd::CoordSys from, cmd::CoordSys to);
  [[gnu::visibility("hidden")]] data::IKinData* kinData() const;

  JobNamedType<cmd::KinPose, KinematicsPos___t> m_workPose;
  const NamedType<cmd::ICmd*, ICmdPtr___t>* m_cmdItfData{nullptr};
  const NamedType<IObj*, IObjPtr___t>* m_objData{nullptr};
  const NamedType<data::IKinData*, ObjKinData___t>* m_kinData{nullptr};
  const PoseJD* m_kinPosPCSData{nullptr};
  const PoseJD* m_kinPosMCSData{nullptr};
  const PoseJD* m_kinPosWCSData{nullptr};
  const IpoPoseJD* m_ipoKinPosGeoData{nullptr};
  const IpoPoseJD* m_ipoKinPosFinalData{nullptr};
  const NamedType<CapabilitiesAll, JointTrafoCapabilities___t>* m_jointTrafoCapData{nullptr};
  cmd::OriCap m_oriCap{cmd::OriCap::NO_ORI};
  std::vector<std::function<JobResult()>> m_updates;
};

}  // namespace motion::core::job
