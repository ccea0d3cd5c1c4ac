/*
 * Applies constant offsets between coordinate systems to the poses of a kinematics command, one
 * class for frames and one for tool lengths. Both read a pose and hold their result under the same
 * data id, so such jobs can be chained: with the earlier-section match a reader gets the latest
 * pose published before its own section. The section a job registers in therefore decides which
 * pose it transforms. Each class has a backward and a forward transformation, and the capabilities
 * tell which parts of the pose are in use.
 */
#pragma once
// Constant frames of a kinematics command: the product coordinate system
// (between tool centre point and PCS) or, as a tool frame, the frame
// between flange and tool centre point; and the tool lengths between
// flange and tool centre point. Only the parts of a pose the path uses
// are transformed.

#include <memory>
#include <string>

#include "motion/core/cmd/kin_pose.h"
#include "motion/core/geo/affine_coord_trafo.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/job/job_data_tags.h"
#include "motion/core/job/job_records.h"

namespace motion::core::job {

using OptPCSJD = JobNamedType<OptionPCS, cmd::OptPCS___t>;
using OptTLCJD = JobNamedType<OptionTLC, cmd::OptTLC___t>;

class JobObjPCS : public JobObjectBase {
 public:
  static constexpr const char* ID = "motion::core::job::JobObjPCS";

  JobObjPCS();
  JobObjPCS* createNew() const override;
  const char* getID() const override { return ID; }
  MotionResult addJobsToJoblist(IJobList* list, JobListTypes type) override;
  MotionResult registerOutputs(IJobDataHandler* handler) override;
  MotionResult registerInputs(IJobDataHandler* handler) override;
  MotionResult setJobData(const IContainer* data) override;
  // Accepts every option and leaves the diagnosis untouched, so a zero from here says nothing
  // about whether the frame is usable.
  MotionResult checkParameter(const IContainer*, dia::IDia*) const override { return 0; }
  // A frame named Table gives "setPCS(Table)".
  std::string getJobString() const override { return "setPCS(" + m_optPCS.get().name + ")"; }
  const IContainer* getJobData() const override { return &m_optPCS; }
  const OptionPCS& getParam() const { return m_optPCS.get(); }

  // Public for C++ access but hidden in the library's symbol table, so only code linked into the
  // same library can call it.
  [[gnu::visibility("hidden")]] JobResult bwdTrafoGeometry();
  JobResult bwdTrafo(const JobListContext& context) const;
  JobResult fwdTrafo(const JobListContext& context) const;

 private:
  [[gnu::visibility("hidden")]] const IJobSection& geometrySection() const;
  // Returns a reference to the member pointer itself, which fits the out parameter of readJobData:
  // binding through it sets the chosen member. pairIn and pairOut must pick the same pair, or a
  // pose would be read from one chain and written to the other.
  [[gnu::visibility("hidden")]] const NamedType<cmd::KinPose, KinematicsPos___t>*& pairIn();
  [[gnu::visibility("hidden")]] JobNamedType<cmd::KinPose, KinematicsPos___t>& pairOut();
  [[gnu::visibility("hidden")]] cmd::KinCapabilitiesT caps() const;

  OptPCSJD m_optPCS;
  const NamedType<cmd::KinPose, KinematicsPos___t>* m_pcsPosIn{nullptr};
  JobNamedType<cmd::KinPose, KinematicsPos___t> m_pcsPosOut;
  const NamedType<cmd::KinPose, KinematicsPos___t>* m_toolPosIn{nullptr};
  JobNamedType<cmd::KinPose, KinematicsPos___t> m_toolPosOut;
  const NamedType<cmd::KinCapabilitiesT, KinCapabilities___t>* m_kinCapabilities{nullptr};
  // Null until a transformation is created. Sole ownership also makes the job non-copyable, so
  // createNew cannot simply copy this object.
  std::unique_ptr<geo::AffineCoordTrafo> m_affineTrafo;
};

// Works next to the frame job rather than inside it: backward leads from the tool centre point to
// the flange, forward returns. Unlike the frame job it does not override checkParameter, so the
// base class behaviour applies.
class JobObjToolLengths : public JobObjectBase {
 public:
  static constexpr const char* ID = "motion::core::job::JobObjToolLengths";

  JobObjToolLengths* createNew() const override;
  const char* getID() const override { return ID; }
  MotionResult addJobsToJoblist(IJobList* list, JobListTypes type) override;
  MotionResult registerOutputs(IJobDataHandler* handler) override;
  MotionResult registerInputs(IJobDataHandler* handler) override;
  MotionResult setJobData(const IContainer* data) override;
  std::string getJobString() const override { return "setToolLengths(" + m_optTLC.get().name + ")"; }
  const IContainer* getJobData() const override { return &m_optTLC; }
  const OptionTLC& getParam() const { return m_optTLC.get(); }

  bool applyRotToOri() const;
  // Tool centre point to flange, and back.
  JobResult bwdTrafo(const cmd::KinPose& in, cmd::KinPose& out) const;
  JobResult bwdTrafo(const JobListContext& context) const;
  JobResult fwdTrafo(const JobListContext& context) const;

 private:
  [[gnu::visibility("hidden")]] cmd::KinCapabilitiesT caps() const;

  OptTLCJD m_optTLC;
  const NamedType<cmd::KinPose, KinematicsPos___t>* m_toolPosIn{nullptr};
  // Published by address, so the job must outlive every reader that still holds the pointer.
  JobNamedType<cmd::KinPose, KinematicsPos___t> m_toolPosOut;
  const NamedType<cmd::KinCapabilitiesT, KinCapabilities___t>* m_kinCapabilities{nullptr};
};

}  // namespace motion::core::job
