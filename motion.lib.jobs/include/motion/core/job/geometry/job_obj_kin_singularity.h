/*
 * Finds the first singular stretch of a path and hands it on as a small record. The path parameter
 * is turned into axis values, segments between two parameters are judged by the axis values at
 * their ends, and the finding goes into a record that the jog job reads through the same data id.
 * Detection has to come before handling, because handling depends on what was found.
 */
#pragma once
// The first stretch of a straight kinematics path where the joints move
// disproportionately fast against the path parameter (a singularity of the
// joint transformation), found by sampling the path in joint space.

#include <array>
#include <string>

#include "motion/core/cmd/kin_pose.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/job/job_data_tags.h"
#include "motion/core/job/misc/job_obj_kin_common.h"

namespace motion::core::dia {
class IDia;
}
namespace motion::core::cmd::kin {
class IKinCmd;
}

namespace motion::core::job {

// The stretch lies around centre, so centre 40 with halfWidth 5 covers 35 to 45. While found is
// false the two numbers carry no meaning; their zeros do not describe a stretch at the path start.
struct FirstKinSingularityT {
  bool found = false;
  double centre = 0.0;
  double halfWidth = 0.0;
};

}  // namespace motion::core::job

// Stands outside the job namespace because a specialization must be declared in a scope enclosing
// its template, and ahead of the alias below so that it is known before first use. The text says
// cmd although the struct lives in job, so do not derive one from the other.
template <>
struct motion::core::TypeName<motion::core::job::FirstKinSingularityT> {
  static std::string text() { return "motion::core::cmd::FirstKinSingularityT"; }
};

namespace motion::core::job {

using FirstKinSingularityJD = JobNamedType<FirstKinSingularityT, FirstKinSingularity___t>;

class JobObjKinSingularity : public JobObjectBase {
 public:
  static constexpr const char* ID = "motion::core::job::JobObjKinSingularity";
  using Axes = std::array<double, cmd::KIN_POSE_ADD_AXES>;

  JobObjKinSingularity* createNew() const override;
  const char* getID() const override { return ID; }
  MotionResult addJobsToJoblist(IJobList* list, JobListTypes type) override;
  MotionResult registerOutputs(IJobDataHandler* handler) override;
  MotionResult registerInputs(IJobDataHandler* handler) override;
  bool copyToInsertCmd() const override { return false; }

  JobResult detectSingularityJob();
  JobResult handleSingularityJob();

 private:
  friend struct job::TestAccess;
  [[gnu::visibility("hidden")]] double epsilon() const;
  [[gnu::visibility("hidden")]] JobResult axesAt(double s, Axes& q);
  // qa and qc must be the axis values at exactly a and c; a mismatched pair would give a false
  // joint speed for the segment.
  [[gnu::visibility("hidden")]] JobResult checkSegment(double a, double c, const Axes& qa, const Axes& qc);
  [[gnu::visibility("hidden")]] JobResult directSegment(double a, double c, const Axes& qa, const Axes& qc);
  [[gnu::visibility("hidden")]] JobResult maxDeviation(IGeometryReadWrite& geo, double b, double e, double& deviation);
  [[gnu::visibility("hidden")]] void diag(std::uint32_t main, std::uint32_t detail, const char* func, int line, const char* text);

  cmd::kin::IKinCmd* m_kinCmd{nullptr};
  dia::IDia* m_dia{nullptr};
  const cfg::IKinCfg* m_kinCfg{nullptr};
  const NamedType<IGeometryReadWrite*, IGeometryReadWritePtr___t>* m_geometry{nullptr};
  const NamedType<cmd::KinPose, KinematicsPos___t>* m_kinPos{nullptr};
  const KinAxsCfgJD* m_axsCfg{nullptr};
  cmd::IInsertCmdHelper* m_insert{nullptr};
  cmd::ISplitCmdHelper* m_split{nullptr};
  FirstKinSingularityJD m_first;
  // A member, not a local, so its value outlasts a single checkSegment call.
  double m_openStart{0.0};
};

}  // namespace motion::core::job
