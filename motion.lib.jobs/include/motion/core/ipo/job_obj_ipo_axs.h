/*
 * Moves one axis to a target position with one of two interpolators, both owned here and used
 * through m_active. Preparation has to come first, because it makes the plan that the execution
 * job advances. Distance, limits, overrides and axis data come in through borrowed pointers, and
 * position, velocity, acceleration, jerk and time go out through members. Planning values and
 * progress stay in the object between cycles, so both jobs must run on the same instance.
 */
#pragma once
// Axis interpolation job of position commands: plans a one-dimensional
// profile in preparation and advances it by the object's remaining cycle
// time in every execution cycle.

#include <atomic>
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

class JobObjIpoAxs : public job::JobObjectBase {
 public:
  static constexpr const char* ID = "motion::core::ipo::JobObjIpoAxs";

  JobObjIpoAxs();
  ~JobObjIpoAxs() override;
  JobObjIpoAxs* createNew() const override;
  const char* getID() const override { return ID; }
  MotionResult addJobsToJoblist(job::IJobList* list, job::JobListTypes type) override;
  MotionResult registerOutputs(job::IJobDataHandler* handler) override;
  MotionResult registerInputs(job::IJobDataHandler* handler) override;
  std::string getJobString() const override;
  bool copyToInsertCmd() const override { return false; }

  // 1 moving, 2 at the target, 0 otherwise.
  std::uint32_t getState() const;

  job::JobResult prepare();
  job::JobResult execute();

 private:
  void copyDataToIpo();
  // Not const, unlike the acceleration getter below, so a call may change the object's state.
  // Adding, dropping or reordering calls is not necessarily neutral.
  double getActCommandVelocity();
  double getActCommandAcceleration() const;
  // One routine serves the first plan and later ones, told apart by the flag. It can fail, so
  // callers have to look at the result before they go on with the profile.
  MotionResult recalculate(bool first);
  void checkAndSetVelLimDiag(const char* direction, double limit, double commanded);
  [[gnu::visibility("hidden")]] bool isBuffered() const;
  [[gnu::visibility("hidden")]] bool isRecursiveCall() const;
  [[gnu::visibility("hidden")]] double targetPosition() const;

  // Borrowed from m_ipoVA or m_ipoVAJ, so it must never be deleted, and it dangles once the owner
  // it points into is reset. Switching it means updating m_activeIsVA as well, since that flag is
  // what the other thread goes by.
  IIpo* m_active = nullptr;
  // Which of the two m_active is, for the job text a state node builds in
  // its own thread.
  std::atomic<bool> m_activeIsVA{false};
  std::unique_ptr<IIpo> m_ipoVA;
  std::unique_ptr<IIpo> m_ipoVAJ;
  double m_time = 0.0;
  double m_timeEarlier = 0.0;
  double m_totalTime = 0.0;
  double m_planVel = 0.0;
  double m_planAcc = 0.0;
  double m_length = 0.0;
  double m_lengthEarlier = 0.0;
  double m_startPos = 0.0;
  double m_velLimit = 0.0;
  // A limit of 0.0 looks the same as the initial value of m_velLimit, so this has to be a separate
  // flag.
  bool m_velLimitChosen = false;
  double m_absDistance = 0.0;
  double m_direction = 1.0;

  const NamedType<double, TargetIpoDistance___t>* m_targetDistance = nullptr;
  const NamedType<cmd::CmdAxisPositionT, cmd::CmdAxisPosition___t>* m_cmdAxisPosition = nullptr;
  const NamedType<cmd::DynamicLimitsT, cmd::DynamicLimits___t>* m_limits = nullptr;
  const NamedType<cmd::ICmd*, ICmdPtr___t>* m_cmd = nullptr;
  const NamedType<data::IAxsData*, ObjAxsData___t>* m_axsData = nullptr;
  const NamedType<const cfg::IAxsCfg*, ObjAxsCfg___t>* m_axsCfg = nullptr;
  const NamedType<IObj*, IObjPtr___t>* m_obj = nullptr;
  const data::OverrideDataVel* m_velOverride = nullptr;
  const data::OverrideDataAcc* m_accOverride = nullptr;

  job::JobNamedType<double, IpoAxsPos___t> m_ipoPos;
  job::JobNamedType<double, IpoAxsVel___t> m_ipoVel;
  job::JobNamedType<double, IpoAxsAcc___t> m_ipoAcc;
  job::JobNamedType<double, IpoAxsJrk___t> m_ipoJrk;
  job::JobNamedType<double, InterpolatedTime___t> m_ipoTime;
};

}  // namespace motion::core::ipo
