#pragma once
// What the unit tests look at inside the asynchronous interpolator and its
// job: the moving axes and the job's own state.

#include <vector>

#include "motion/core/ipo/ipo_kin_async.h"
#include "motion/core/ipo/job_obj_ipo_kin_async.h"

namespace motion::core::ipo {

struct IpoKinAsyncInspect {
  static const std::vector<IpoKinAsync::SingleAxisData>& axes(const IpoKinAsync& ipo) { return ipo.m_axes; }
};

struct JobObjIpoKinAsyncInspect {
  static const IpoKinAsync& interpolator(const JobObjIpoKinAsync& job) { return job.m_ipo; }
  static const AsyncPositions& currentPositions(const JobObjIpoKinAsync& job) { return job.m_current; }
  static double interpolatedLength(const JobObjIpoKinAsync& job) { return job.m_length.get(); }
  static double targetIpoDistance(const JobObjIpoKinAsync& job) { return job.m_targetDistance.get(); }
  static const cmd::KinPose& kinematicsPos(const JobObjIpoKinAsync& job) { return job.m_kinematicsPos.get(); }
};

}  // namespace motion::core::ipo
