/*
 * Produces the distance along a path, with its velocity, acceleration, jerk and time,
 * independently of the path's shape. Two interpolators are owned and one is used through m_active,
 * which is null until a preparation has chosen it. Last velocity, last acceleration and the
 * offsets bridge the change from one plan to the next, so that the motion carries on without a
 * jump. Through IJobObjIpoKin, other code can take a copy of the interpolator and run it apart
 * from the moving command.
 */
#pragma once
// Time law of a kinematics path command with constant limits: a
// one-dimensional profile over the path's interpolation length, planned in
// preparation, advanced by the kinematics' remaining cycle time each cycle,
// re-planned from the current state when an override changes.

#include <memory>
#include <string>

#include "motion/core/cmd/cmd_types.h"
#include "motion/core/ipo/i_ipo.h"
#include "motion/core/ipo/i_job_obj_ipo_kin.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/job/job_data_tags.h"
#include "motion/core/job/job_env.h"

namespace motion::core::data {
class OverrideDataVel;
class OverrideDataAcc;
}  // namespace motion::core::data

namespace motion::core::ipo {

class JobObjIpoKin : public job::JobObjectBase, public IJobObjIpoKin {
 public:
  static constexpr const char* ID = "motion::core::ipo::JobObjIpoKin";

  JobObjIpoKin();
  ~JobObjIpoKin() override;
  JobObjIpoKin* createNew() const override;
  const char* getID() const override { return ID; }
  MotionResult addJobsToJoblist(job::IJobList* list, job::JobListTypes type) override;
  MotionResult registerOutputs(job::IJobDataHandler* handler) override;
  MotionResult registerInputs(job::IJobDataHandler* handler) override;
  std::string getJobString() const override;
  bool copyToInsertCmd() const override { return false; }

  IIpo* getIpoCopy() const override;
  job::JobResult executeAbs(IIpo* ipo, double t, double* way, double* vel, double* acc, double* jrk) override;
  // Works on the interpolator handed in, which has to be prepared before executeAbs can evaluate
  // it.
  job::JobResult prepareAbs(IIpo* ipo) override;

  job::JobResult prepareJob();
  job::JobResult calculateLength();

 private:
  double getActCommandVelocity() const;
  double getActCommandAcceleration() const;
  job::JobResult prepare();
  bool ipoFinished(bool recursive);
  // The kinematics object published now, as the cycle sees it.
  IObj* obj() const { return m_obj != nullptr ? m_obj->get() : nullptr; }

  std::unique_ptr<IIpo> m_ipoVA;
  std::unique_ptr<IIpo> m_ipoVAJ;
  // Borrowed from one of the two owners above. Replacing that interpolator without setting this
  // pointer again leaves it dangling.
  IIpo* m_active{nullptr};
  double m_t{0.0};
  double m_timeOffset{0.0};
  double m_totalTime{0.0};
  double m_lastVel{0.0};
  double m_lastAcc{0.0};
  double m_p{0.0};
  double m_distanceOffset{0.0};
  const NamedType<IObj*, IObjPtr___t>* m_obj{nullptr};
  const NamedType<cmd::ICmd*, ICmdPtr___t>* m_cmd{nullptr};
  const NamedType<job::IGeometryRead*, motion::sdk::containers::sdk_jobdata>* m_geometry{nullptr};
  // The command's limits and m_limits share one type and tag, so only the binding keeps them apart
  // and a swap still compiles.
  const NamedType<cmd::DynamicLimitsT, cmd::DynamicLimits___t>* m_cmdLimits{nullptr};
  const NamedType<cmd::DynamicLimitsT, cmd::DynamicLimits___t>* m_limits{nullptr};
  const data::OverrideDataVel* m_velOverride{nullptr};
  const data::OverrideDataAcc* m_accOverride{nullptr};
  job::JobNamedType<double, InterpolatedLength___t> m_length{0.0};
  job::JobNamedType<double, InterpolatedTime___t> m_time{0.0};
  job::JobNamedType<double, IpoKinVel___t> m_vel{0.0};
  job::JobNamedType<double, IpoKinAcc___t> m_acc{0.0};
  job::JobNamedType<double, IpoKinJrk___t> m_jrk{0.0};
  // Holds this object as an IJobObjIpoKin. With two base classes that address can differ from the
  // one of the JobObjectBase part, so it needs a real C++ conversion and never a reinterpreted
  // pointer.
  job::JobNamedType<IJobObjIpoKin*, IJobObjIpoKinPtr___t> m_selfPtr{nullptr};
};

}  // namespace motion::core::ipo
