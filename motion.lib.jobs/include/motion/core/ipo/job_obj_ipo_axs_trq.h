/*
 * Runs the one-dimensional interpolator over torque instead of position. The pre-execution job
 * sets up what the execution job then advances, and start torque, ramp distance and progress are
 * held in members between the two. Each cycle yields an interpolated time, a torque and a velocity
 * limit as job data. The limit matters because an axis under torque control would otherwise speed
 * up as long as the load gives way.
 */
#pragma once
// Axis interpolation job of torque commands: the target torque at once or
// along a ramp of the given slope, and every cycle the velocity limit the
// drive keeps in torque control.

#include <memory>
#include <string>

#include "motion/core/cmd/cmd_types.h"
#include "motion/core/ipo/i_ipo.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/job/job_data_tags.h"
#include "motion/core/job/job_env.h"

namespace motion::core::data {
class OverrideDataVel;
}

namespace motion::core::ipo {

class JobObjIpoAxsTrq : public job::JobObjectBase {
 public:
  static constexpr const char* ID = "motion::core::ipo::JobObjIpoAxsTrq";

  JobObjIpoAxsTrq();
  ~JobObjIpoAxsTrq() override;
  JobObjIpoAxsTrq* createNew() const override;
  const char* getID() const override { return ID; }
  MotionResult addJobsToJoblist(job::IJobList* list, job::JobListTypes type) override;
  MotionResult registerOutputs(job::IJobDataHandler* handler) override;
  MotionResult registerInputs(job::IJobDataHandler* handler) override;
  std::string getJobString() const override;
  bool copyToInsertCmd() const override { return false; }

  // Returns the stored m_delta as it is, without adding m_startTrq, and so gives 0.0 until
  // something has been stored.
  double getActCommandTorque() const { return m_delta; }
  job::JobResult preexecute();
  job::JobResult execute();

 private:
  double getMaxVelocity() const;
  MotionResult copyDataToIpo();
  MotionResult recalculate();
  [[gnu::visibility("hidden")]] bool isRecursiveCall() const;

  // Sole owner of the interpolator, empty until one is assigned. The unique_ptr also makes the job
  // object non-copyable.
  std::unique_ptr<IIpo> m_ipo;
  double m_totalTime = 0.0;
  double m_time = 0.0;
  double m_rampPos = 0.0;
  double m_rampDist = 0.0;
  double m_startTrq = 0.0;
  double m_delta = 0.0;
  double m_direction = 1.0;
  // Tells a running ramp from a torque set at once. The ramp fields alone cannot show this, since
  // zeros are also valid ramp values.
  bool m_rampActive = false;

  const NamedType<double, TargetIpoTorque___t>* m_target = nullptr;
  const NamedType<double, TorqueRampLimit___t>* m_ramp = nullptr;
  const NamedType<cmd::DynamicLimitsT, cmd::DynamicLimits___t>* m_limits = nullptr;
  const NamedType<data::IAxsData*, ObjAxsData___t>* m_axsData = nullptr;
  const NamedType<const cfg::IAxsCfg*, ObjAxsCfg___t>* m_axsCfg = nullptr;
  const NamedType<IObj*, IObjPtr___t>* m_obj = nullptr;
  const NamedType<cmd::ICmd*, ICmdPtr___t>* m_cmd = nullptr;
  // Only the velocity override is an input here. There is none for acceleration, unlike in the
  // position and velocity jobs.
  const data::OverrideDataVel* m_velOverride = nullptr;

  job::JobNamedType<double, InterpolatedTime___t> m_ipoTime;
  job::JobNamedType<double, IpoAxsTrq___t> m_ipoTrq;
  job::JobNamedType<double, TorqueVelLimit___t> m_velLimit;
};

}  // namespace motion::core::ipo
