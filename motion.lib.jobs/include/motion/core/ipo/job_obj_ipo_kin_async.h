/*
 * Takes the place of both the path interpolation and the geometry of a command, because axes that
 * finish at different times share no common path law. The planned interpolator is a member, and
 * each cycle turns it into a joint pose plus the length, time and dynamics other jobs expect of a
 * path command. Preparation has to come first, since the safe-zone lines and the execution both
 * need a planned interpolator. A change of override or drive safety mode leads to a new plan from
 * the current axis positions.
 */
#pragma once
// Interpolation job of an asynchronous direct move: every axis of the
// kinematics on its own time law to the target joint position. Towards the
// command it publishes path length and dynamics like the path
// interpolation job, and in the geometry lists it is the command's
// geometry: the straight joint-space line.

#include <array>
#include <memory>
#include <string>

#include "motion/core/cmd/cmd_types.h"
#include "motion/core/data/axs_data_types.h"
#include "motion/core/ipo/i_job_obj_ipo_kin.h"
#include "motion/core/ipo/ipo_kin_async.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/job/job_data_tags.h"
#include "motion/core/job/job_env.h"
#include "motion/core/job/job_records.h"
#include "motion/core/job/misc/job_obj_kin_common.h"

namespace motion::core::data {
class OverrideDataVel;
class OverrideDataAcc;
class IKinData;
}  // namespace motion::core::data

namespace motion::core::ipo {

class JobObjIpoKinAsync : public job::JobObjectBase, public IJobObjIpoKin {
 public:
  static constexpr const char* ID = "motion::core::ipo::JobObjIpoKinAsync";

  JobObjIpoKinAsync* createNew() const override;
  const char* getID() const override { return ID; }
  MotionResult addJobsToJoblist(job::IJobList* list, job::JobListTypes type) override;
  MotionResult registerOutputs(job::IJobDataHandler* handler) override;
  MotionResult registerInputs(job::IJobDataHandler* handler) override;
  std::string getJobString() const override;
  bool copyToInsertCmd() const override { return false; }

  IIpo* getIpoCopy() const override;
  job::JobResult executeAbs(IIpo* ipo, double t, double* way, double* vel, double* acc, double* jrk) override;
  job::JobResult prepareAbs(IIpo* ipo) override;

  job::JobResult prepareJob();
  job::JobResult setPathStartVelJob();
  // The line calculation executes its interpolator at other times than the current one. It
  // therefore has to get a copy, or it would disturb the state of m_ipo that drives the command.
  job::JobResult calcAdditionalSafeZoneLinesJob();
  job::JobResult executionJob();
  job::JobResult calculateIPOPoint();
  // Being const and writing only to the caller's pose, this overload leaves the job's published
  // position alone, so it can be asked for points other than the current one.
  void calculateIPOPoint(double x, cmd::KinPose& pose) const;
  job::JobResult calculateIPOPoint(const job::JobListContext& context) const;


 private:
  // The unit tests look at the job's own state.
  friend struct JobObjIpoKinAsyncInspect;
  MotionResult prepareDriveSLSData();
  // The interpolator is a parameter and the method is const, so the same set-up serves m_ipo and
  // separate copies alike.
  [[gnu::visibility("hidden")]] MotionResult initIpo(IpoKinAsync& ipo) const;
  // Positions and safety mode are passed in, so the new plan starts from the state the caller has
  // just determined and not from whatever the members still hold.
  job::JobResult replan(const AsyncPositions& pos, double v, double a, data::DriveSafetyOperationMode m);
  bool ipoFinished(bool recursive);
  [[gnu::visibility("hidden")]] void setSourceInfo();
  [[gnu::visibility("hidden")]] dia::IDia* diagnosis() const;

  IpoKinAsync m_ipo;
  double m_t{0.0};
  double m_timeOffset{0.0};
  // Starts at the neutral factor 1.0, as does the acceleration value below. Both belong with
  // m_lastMode to the conditions of a plan and have to be kept in step with it.
  double m_lastVelOverride{1.0};
  double m_lastAccOverride{1.0};
  AsyncPositions m_current{};
  // Indexed by axis like m_slsAdapt, so an entry in one array goes with the same index in the
  // other. Both start zeroed, which means no axis is marked for adaptation.
  std::array<double, cmd::KIN_POSE_ADD_AXES> m_slsVel{};
  std::array<bool, cmd::KIN_POSE_ADD_AXES> m_slsAdapt{};
  data::DriveSafetyOperationMode m_lastMode{data::SOM_NORMAL_MODE};
  const NamedType<IObj*, IObjPtr___t>* m_obj{nullptr};
  const NamedType<data::IKinData*, ObjKinData___t>* m_kinData{nullptr};
  const NamedType<cmd::ICmd*, ICmdPtr___t>* m_cmd{nullptr};
  const NamedType<cmd::KinPose, cmd::CmdKinPosition___t>* m_target{nullptr};
  // Uses the record type that elsewhere carries absolute limits. Only the tag shows that these are
  // factors, so the values must not be taken for velocities or accelerations.
  const NamedType<cmd::DynamicLimitsT, cmd::DynamicLimitsFact___t>* m_factors{nullptr};
  const NamedType<cmd::KinPose, KinStartPos___t>* m_start{nullptr};
  const job::KinAxsCfgJD* m_axsCfg{nullptr};
  // The only bound datum here that is not const: the job writes its lines into a record held
  // elsewhere, so it must not assume that the content is its own.
  NamedType<cmd::SafeZoneAllLinesT, SafeZoneLines___t>* m_safeZoneLines{nullptr};
  const NamedType<double, RequestedPathVelStart___t>* m_pathVelStart{nullptr};
  const NamedType<double, GeometryInputLength___t>* m_geometryInput{nullptr};
  const data::OverrideDataVel* m_velOverride{nullptr};
  const data::OverrideDataAcc* m_accOverride{nullptr};
  job::JobNamedType<IJobObjIpoKin*, IJobObjIpoKinPtr___t> m_selfPtr{nullptr};
  job::JobNamedType<double, TargetIpoDistance___t> m_targetDistance{0.0};
  job::JobNamedType<double, InterpolatedLength___t> m_length{0.0};
  job::JobNamedType<double, InterpolatedTime___t> m_time{0.0};
  job::JobNamedType<double, IpoKinVel___t> m_vel{0.0};
  job::JobNamedType<double, IpoKinAcc___t> m_acc{0.0};
  job::JobNamedType<double, IpoKinJrk___t> m_jrk{0.0};
  job::JobNamedType<cmd::KinPose, KinematicsPos___t> m_kinematicsPos;
};

}  // namespace motion::core::ipo
