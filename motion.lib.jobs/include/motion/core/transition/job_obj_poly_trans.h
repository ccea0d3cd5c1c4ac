#pragma once
// Polynomial transition: rounds the corner between a command and the next
// by inserting a command between them whose path joins both with
// continuous tangent and curvature, and cutting both paths to its ends.

#include <cstdint>
#include <string>

#include "motion/core/cmd/opt/cmd_opt_records.h"
#include "motion/core/job/geometry/i_geo_elements.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/job/job_data_tags.h"

namespace motion::core::transition {

using OptPolyTransJD = job::JobNamedType<cmd::OptionPolyTransT, cmd::OptPolyTrans___t>;

class JobObjPolyTrans : public job::JobObjectBase {
 public:
  static constexpr const char* ID = "motion::core::transition::JobObjPolyTrans";
  static constexpr std::uint32_t MODE_L1L2 = 0;
  static constexpr std::uint32_t MODE_EPS = 1;

  JobObjPolyTrans* createNew() const override;
  const char* getID() const override { return ID; }
  MotionResult addJobsToJoblist(job::IJobList* list, job::JobListTypes type) override;
  MotionResult registerInputs(job::IJobDataHandler* handler) override;
  MotionResult setJobData(const IContainer* data) override;
  std::string getJobString() const override;
  const IContainer* getJobData() const override { return &m_opt; }
  MotionResult setCmdOptMetaInfo(job::OptMetaInfo info) override {
    m_metaInfo = info;
    return 0;
  }
  job::OptMetaInfo getCmdOptMetaInfo() const override { return m_metaInfo; }

  job::JobResult calcAndInsertPolyAtCorner();


 private:
  friend struct job::TestAccess;
  // Whether the corner to the next command gets a transition.
  [[gnu::visibility("hidden")]]
  job::JobResult checkTransition(job::IGeometryReadWrite& pre, job::IGeometryReadWrite& post,
                                 const job::IJobObjFeedGroup& preFg, const job::IJobObjFeedGroup& postFg,
                                 bool& wanted) const;
  // The job of the command before, when it put a transition in front of this one.
  void setUncutLength(double length) { m_uncutLength = length; }
  // Insertion of the transition command and its parameterisation from both
  // neighbours; the EPS search narrows the lengths until the corner fits.
  [[gnu::visibility("hidden")]]
  job::JobResult insertCommand(job::IGeometryReadWrite& pre, job::IGeometryReadWrite& post,
                               const job::IJobObjFeedGroup& ownFg);
  [[gnu::visibility("hidden")]] job::JobResult parameterizeInsertCommand(job::IGeometryReadWrite& pre, job::IGeometryReadWrite& post,
                                                                         job::IGeometryReadWrite& ins, const job::IJobObjFeedGroup& ownFg);
  [[gnu::visibility("hidden")]] job::JobResult pathFitsEpsParameter(job::IGeometryReadWrite& ins, job::IJobObjFeedGroup& ownFg, bool& fits);
  OptPolyTransJD m_opt;
  const IContainer* m_cmd{nullptr};
  const IContainer* m_obj{nullptr};
  const IContainer* m_cmdKinPosition{nullptr};
  const IContainer* m_dynLimits{nullptr};
  const IContainer* m_targetCOS{nullptr};
  const IContainer* m_feedGroup{nullptr};
  double m_uncutLength{-1.0};
  double m_effL1{0.0};
  double m_effL2{0.0};
  cmd::KinPose m_corner;
  job::KinPoseAndDerivs m_start;
  job::KinPoseAndDerivs m_end;
  cmd::KinPoseInfo m_info;
  double m_rotToLin{1.0};
  int m_epsState{0};
  double m_upper{0.0};
  double m_lower{0.0};
  double m_lastFit{0.0};
  bool m_transition{false};
  job::OptMetaInfo m_metaInfo{0};
};

}  // namespace motion::core::transition
