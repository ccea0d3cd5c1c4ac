/*
 * Turns the axis configuration, command limits and geometry of a path command into zones, and
 * publishes the zones as well as the interpolated motion as job data. The raw interpolator fills
 * the zone manager, whose address goes out in m_zoneMgrOut, so that neighbouring commands can walk
 * from their own zones into these. Zones have to exist before the interpolator can plan over them,
 * so the preparing jobs come ahead of the cyclic one. Inputs are borrowed pointers, while outputs
 * are members and live only as long as this object.
 */
#pragma once
// Dynamics of a kinematics path command whose limits vary along the path:
// the path is divided into zones with the limits the axes allow there, the
// zone-based jerk-limited interpolator plans over them and the zones of the
// following commands, and each cycle advances it by the remaining cycle time.

#include <atomic>
#include <memory>
#include <string>

#include "motion/core/cmd/cmd_types.h"
#include "motion/core/ipo/i_ipo.h"
#include "motion/core/ipo/i_job_obj_ipo_kin.h"
#include "motion/core/ipo/ipo_ivaj.h"
#include "motion/core/ipo/ivaj/raw_ipo_ivaj.h"
#include "motion/core/ipo/ivaj/zone_manager.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/job/job_data_tags.h"
#include "motion/core/job/job_env.h"
#include "motion/core/job/misc/job_obj_kin_common.h"

namespace motion::core::data {
class OverrideDataVel;
class OverrideDataAcc;
}  // namespace motion::core::data

namespace motion::core::job {

// Start and end velocity of a command as the command transition gives them
// (path velocity, SI). The start is written by the preceding command's
// transition job, the end by the command's own; both in the preparation.
struct CmdTransitionLimitT {
  double start = 0.0;
  double end = 0.0;
};
struct AdditionalLimitsT {
  double add[4] = {0.0, 0.0, 0.0, 0.0};
};

}  // namespace motion::core::job

// An explicit specialization has to be declared before anything instantiates the general template
// for the same type. It therefore stands ahead of the JobNamedType aliases, and the job namespace
// is closed and reopened around it.
template <>
struct motion::core::TypeName<motion::core::job::CmdTransitionLimitT> {
  static std::string text() { return "motion::core::cmd::CmdTransitionLimitT"; }
};
template <>
struct motion::core::TypeName<motion::core::job::AdditionalLimitsT> {
  static std::string text() { return "motion::core::cmd::AdditionalLimitsT"; }
};

namespace motion::core::job {
using CmdTransitionLimitJD = JobNamedType<CmdTransitionLimitT, CmdTransitionLimit___t>;
using AdditionalLimitsJD = JobNamedType<AdditionalLimitsT, AdditionalLimits___t>;
using DynamicLimitsJD = JobNamedType<cmd::DynamicLimitsT, cmd::DynamicLimits___t>;
using FactPathDynJD = JobNamedType<double, FactPathDynFromAxsDyn___t>;
using RequestedPathVelStartJD = JobNamedType<double, RequestedPathVelStart___t>;
using FeedGroupPtrJD = JobNamedType<IJobObjFeedGroup*, IJobObjFeedGroupPtr___t>;
}  // namespace motion::core::job

namespace motion::core::ipo {

class JobObjKinIVAJ : public job::JobObjectBase, public IJobObjIpoKin {
 public:
  static constexpr const char* ID = "motion::core::ipo::JobObjKinIVAJ";

  JobObjKinIVAJ();
  ~JobObjKinIVAJ() override;
  // A copy would hold the same m_ipo pointer, which two destructors would then release, and its
  // m_zoneMgrOut would still point to the zones of the source object. New instances come from
  // createNew instead.
  JobObjKinIVAJ(const JobObjKinIVAJ&) = delete;
  JobObjKinIVAJ& operator=(const JobObjKinIVAJ&) = delete;
  JobObjKinIVAJ* createNew() const override;
  const char* getID() const override { return ID; }
  MotionResult addJobsToJoblist(job::IJobList* list, job::JobListTypes type) override;
  MotionResult registerOutputs(job::IJobDataHandler* handler) override;
  MotionResult registerInputs(job::IJobDataHandler* handler) override;
  std::string getJobString() const override;
  bool copyToInsertCmd() const override { return false; }

  IIpo* getIpoCopy() const override;
  // The interpolator is an argument, so a caller can evaluate a copy from getIpoCopy at any t it
  // needs while m_ipo stays with the running command.
  job::JobResult executeAbs(IIpo* ipo, double t, double* way, double* vel, double* acc, double* jrk) override;
  job::JobResult prepareAbs(IIpo* ipo) override;

  job::JobResult rawIpoJob();
  job::JobResult ivajPrepareJob();
  job::JobResult ivajPhaseEndCondJob();
  job::JobResult ivajExecutionJob();
  // Has the shape of job::PoseFunction, through which PathConstrains asks for poses. One evaluated
  // path position takes seven of them, and a single false makes the axis derivatives there fail,
  // so false must mean that no pose could be made.
  bool calcAxesPosForRawIpo(double s, cmd::KinPose& pose);


 private:
  friend struct job::TestAccess;
  double getActCommandVelocity() const;
  job::JobResult ivajExecutionJobNoMotion();
  [[gnu::visibility("hidden")]] job::JobResult fail(std::uint32_t main, std::uint32_t detail, const char* func, int line,
                                                    const char* fmt, int r);
  [[gnu::visibility("hidden")]] cmd::ICmd* command() const;
  [[gnu::visibility("hidden")]] IObj* object() const;

  IIpo* m_ipo{nullptr};  // owned, released with the job object
  // Keeps the zone manager and both axis configurations it is given as pointers, but the command
  // limits by value. The pointed-to records have to stay valid until createZones has returned.
  job::RawIpoIVAJ m_rawIpo;
  job::ZoneManager m_zoneMgr;
  bool m_firstCycle{true};
  job::ZoneLimits m_cmdLimits;
  bool m_noMotion{false};

  const NamedType<job::IGeometryRead*, motion::sdk::containers::sdk_jobdata>* m_geometry{nullptr};
  const NamedType<cmd::DynamicLimitsT, cmd::DynamicLimits___t>* m_limitsIn{nullptr};
  const NamedType<IObj*, IObjPtr___t>* m_obj{nullptr};
  const NamedType<data::IKinData*, ObjKinData___t>* m_kinDataIn{nullptr};
  // This input and the next have the same job-data type, so the compiler cannot notice if they are
  // swapped.
  const job::KinAxsCfgJD* m_axsCfgPrep{nullptr};
  const job::KinAxsCfgJD* m_axsCfgMod{nullptr};
  const NamedType<cmd::ICmd*, ICmdPtr___t>* m_cmd{nullptr};
  const NamedType<cmd::KinPose, KinematicsPos___t>* m_kinPos{nullptr};
  const job::RequestedPathVelStartJD* m_reqVelStart{nullptr};
  const job::VelDriveSLSKinJD* m_velSLS{nullptr};
  const job::FactPathDynJD* m_factIn{nullptr};
  // The bare interface pointer is kept here, not the job datum around it as in the fields nearby.
  // A later change of that datum does not show through this field.
  job::IJobObjFeedGroup* m_feedGroup{nullptr};
  const job::CmdTransitionLimitJD* m_transLimit{nullptr};
  const data::OverrideDataVel* m_velOverride{nullptr};
  const data::OverrideDataAcc* m_accOverride{nullptr};

  // The same job-data type is also read through m_factIn. As a factor, 1.0 leaves the value it
  // multiplies unchanged.
  job::FactPathDynJD m_fact{1.0};
  job::ZoneMgrJD m_zoneMgrOut{&m_zoneMgr};
  job::JobNamedType<double, InterpolatedLength___t> m_length{0.0};
  job::JobNamedType<double, InterpolatedTime___t> m_time{0.0};
  job::JobNamedType<double, IpoKinVel___t> m_vel{0.0};
  job::JobNamedType<double, IpoKinAcc___t> m_acc{0.0};
  job::JobNamedType<double, IpoKinJrk___t> m_jrk{0.0};
  job::JobNamedType<IJobObjIpoKin*, IJobObjIpoKinPtr___t> m_selfPtr{nullptr};
  job::DynamicLimitsJD m_dynLimits{cmd::DynamicLimitsT{}};
  job::AdditionalLimitsJD m_addLimits{job::AdditionalLimitsT{}};
  // No duration is negative, so the initial -1.0 cannot be mistaken for a computed time, as 0.0
  // could.
  job::JobNamedType<double, TotalTimeMinIpoMoveCmdJD___t> m_totalTimeMin{-1.0};
};

}  // namespace motion::core::ipo
