#pragma once
// What other job objects (blending) need of a kinematics command's time
// law: a fresh copy of its interpolator and its evaluation at absolute times.

#include "motion/core/ipo/i_ipo.h"
#include "motion/core/job/i_job_list.h"

namespace motion::core::ipo {

class IJobObjIpoKin {
 public:
  virtual ~IJobObjIpoKin() = default;
  // A new interpolator for the whole command, owned by the caller; to be
  // prepared with prepareAbs before it is evaluated. Null when none could be made.
  virtual IIpo* getIpoCopy() const = 0;
  virtual job::JobResult executeAbs(IIpo* ipo, double t, double* way, double* vel, double* acc, double* jrk) = 0;
  virtual job::JobResult prepareAbs(IIpo* ipo) = 0;
};

}  // namespace motion::core::ipo
