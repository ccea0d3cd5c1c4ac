/*
 * Drives an axis at a commanded velocity with no end position, so the plan has to survive changes
 * while it runs. Whenever an override, the safety mode or a modulo wrap makes the plan stale, a
 * new one is made from the motion reached so far. That is why last velocity, last acceleration and
 * the offsets are members and not locals. The pre-execution job has to run before the first
 * execution, which relies on its plan.
 */
#pragma once
// Axis interpolation job of velocity commands: accelerates to the target
// velocity and keeps it; re-plans on override and safety-mode changes and
// re-bases the position of a modulo axis after it wrapped.

#include <memory>
#include <string>

#include "motion/core/cmd/cmd_types.h"
#include "motion/core/ipo/i_ipo.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/job/job_data_tags.h"
#include "motion/core/job/job_env.h"

namespace motion::core::data {
class OverrideDataVel;
class OverrideDataAcc;
}  // namespace motion::core::data

namespace motion::core::ipo {

class JobObjIpoAxsVel : public job::JobObjectBase {
 public:
  static constexpr const char* ID = "motion::core::ipo::JobObjIpoAxsVel";

  JobObjIpoAxsVel();
  ~JobObjIpoAxsVel() override;
  JobObjIpoAxsVel* createNew() const override;
  const char* getID() const override { return ID; }
  MotionResult addJobsToJoblist(job::IJobList* list, job::JobListTypes type) override;
  MotionResult registerOutputs(job::IJobDataHandler* handler) override;
  MotionResult registerInputs(job::IJobDataHandler* handler) override;
  std::string getJobString() const override;
  bool copyToInsertCmd() const override { return false; }

  job::JobResult preexecute();
  job::JobResult execute();

 private:
  double getActCommandVelocity() const;
  double getActCommandAcceleration() const;
  // Being const, this can only give the answer. Changing m_wrapped and making the new plan remain
  // with non-const code such as recalculate.
  bool checkForRecalculateBecauseOfModulo() const;
  MotionResult copyDataToIpo();
  MotionResult recalculate();

  std::unique_ptr<IIpo> m_ipo;
  double m_time = 0.0;
  // A new plan counts time and distance from its own origin, so the offsets belong to one
  // particular plan and have to change together with it.
  double m_timeOffset = 0.0;
  double m_relPos = 0.0;
  double m_distOffset = 0.0;
  double m_lastVel = 0.0;
  double m_lastAcc = 0.0;
  double m_startPos = 0.0;
  double m_targetVel = 0.0;
  double m_direction = 1.0;
  // A private copy of the record type that m_limits points to. Changes to the input do not reach
  // it until it is copied again.
  cmd::DynamicLimitsT m_lim{};
  std::uint32_t m_cyclesSincePlan = 0;
  bool m_modulo = false;
  // Starts non-zero, so a division or remainder by it is defined even before another range has
  // been set.
  double m_moduloValue = 360.0;
  bool m_wrapped = false;

  const NamedType<double, TargetIpoVelocity___t>* m_target = nullptr;
  const NamedType<cmd::DynamicLimitsT, cmd::DynamicLimits___t>* m_limits = nullptr;
  const NamedType<data::IAxsData*, ObjAxsData___t>* m_axsData = nullptr;
  const NamedType<const cfg::IAxsCfg*, ObjAxsCfg___t>* m_axsCfg = nullptr;
  const NamedType<IObj*, IObjPtr___t>* m_obj = nullptr;
  const NamedType<cmd::ICmd*, ICmdPtr___t>* m_cmd = nullptr;
  const data::OverrideDataVel* m_velOverride = nullptr;
  const data::OverrideDataAcc* m_accOverride = nullptr;

  job::JobNamedType<double, InterpolatedTime___t> m_ipoTime;
  job::JobNamedType<double, IpoAxsPos___t> m_ipoPos;
  job::JobNamedType<double, IpoAxsVel___t> m_ipoVel;
  job::JobNamedType<double, IpoAxsAcc___t> m_ipoAcc;
  job::JobNamedType<double, IpoAxsJrk___t> m_ipoJrk;
};

}  // namespace motion::core::ipo
