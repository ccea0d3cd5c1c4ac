/*
 * Computes one path velocity from the object and the geometry, both reached through containers
 * this class does not own, and holds the result in a container of its own.
 */
#pragma once
// The path velocity that keeps drives running a safely-limited speed below
// their limit at the start of a direct move.

#include "motion/core/i_obj.h"
#include "motion/core/job/geometry/i_geo_elements.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/job/job_data_tags.h"
#include "motion/core/job/misc/job_obj_kin_common.h"

namespace motion::core::job {

class JobObjSLSMoveDirect : public JobObjectBase {
 public:
  static constexpr const char* ID = "motion::core::job::JobObjSLSMoveDirect";

  JobObjSLSMoveDirect* createNew() const override;
  const char* getID() const override { return ID; }
  MotionResult addJobsToJoblist(IJobList* list, JobListTypes type) override;
  MotionResult registerOutputs(IJobDataHandler* handler) override;
  MotionResult registerInputs(IJobDataHandler* handler) override;
  bool copyToInsertCmd() const override { return false; }
  MotionResult copyOutputs(IJobObject* other) const override;

  JobResult calcSLSMoveDirect();

 private:
  friend struct job::TestAccess;
  // Null until an input is connected, as is the geometry below; the calculation depends on both.
  const NamedType<IObj*, IObjPtr___t>* m_obj{nullptr};
  const NamedType<IGeometryRead*, motion::sdk::containers::sdk_jobdata>* m_geometry{nullptr};
  // Same container type as the velocity member of JobObjKinCommon, hence the same data id; it
  // reads 0.0 until a value is set.
  VelDriveSLSKinJD m_vel{0.0};
};

}  // namespace motion::core::job
