/*
 * Lets a move begin at a pose and path velocity taken over at run time, through separate jobs for
 * the start position, the start velocity and its check. Inputs are reached through pointers to
 * containers owned elsewhere, while the results live in containers inside the object, so it must
 * outlive their readers.
 */
#pragma once
// The non-buffered start of a kinematics move from the kinematics' current
// interpolated state.

#include <string>

#include "motion/core/cmd/kin_pose.h"
#include "motion/core/ipo/ivaj/zone_manager.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/job/job_data_tags.h"
#include "motion/core/job/misc/job_obj_kin_common.h"
#include "motion/core/job/misc/job_obj_sls_move_direct.h"

namespace motion::core::job {

using KinStartPosJD = JobNamedType<cmd::KinPose, KinStartPos___t>;
using NoBlendingToPrevCmdJD = JobNamedType<bool, NoBlendingToPrevCmd___t>;

class JobObjKinNonbuffered : public JobObjectBase {
 public:
  static constexpr const char* ID = "motion::core::job::JobObjKinNonbuffered";

  JobObjKinNonbuffered* createNew() const override;
  const char* getID() const override { return ID; }
  MotionResult addJobsToJoblist(IJobList* list, JobListTypes type) override;
  MotionResult registerOutputs(IJobDataHandler* handler) override;
  MotionResult registerInputs(IJobDataHandler* handler) override;
  std::string getJobString() const override { return "nonBufferedStartPos"; }
  bool copyToInsertCmd() const override { return false; }

  JobResult changeStartPosJob();
  JobResult changeStartVelJob();
  JobResult checkStartVelJob();

 private:
  friend struct job::TestAccess;
  double m_step{1e-5};
  // The const covers the container only; the IKinData pointer it yields still allows changes to
  // the kinematics data.
  const NamedType<data::IKinData*, ObjKinData___t>* m_kinData{nullptr};
  const NamedType<cmd::KinPose, KinematicsPos___t>* m_acsPos{nullptr};
  IObj* m_obj{nullptr};
  cmd::kin::IKinCmd* m_kinCmd{nullptr};
  ipo::IZoneManager* m_zones{nullptr};
  // JobNamedType adds no id of its own, so this has the same data id as the start pose
  // JobObjKinCommon takes as input.
  KinStartPosJD m_startPos;
  JobNamedType<double, RequestedPathVelStart___t> m_velStart{0.0};
  // Starts as true, so a reader sees blending ruled out even before a job has run.
  NoBlendingToPrevCmdJD m_noBlending{true};
};

}  // namespace motion::core::job
