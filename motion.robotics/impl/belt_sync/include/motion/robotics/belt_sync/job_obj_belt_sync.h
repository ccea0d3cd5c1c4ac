/*
 * Gives the belt-sync calculation the shape of a job, so that the job lists can run its
 * preparation, cycle and transformation steps. Preparation goes through initData and adaptEndPose.
 * The cycle then runs preProcessBeltSync, executeBeltSync and finalProcessBeltSync in that order,
 * since the first starts the state machine that the other two rely on. The input members start as
 * null pointers to job data, while the outputs are held here by value. State that lasts from one
 * cycle to the next sits in the BeltSyncCalc object, not in the job methods.
 */
#pragma once
// The job object through which an active belt-sync option takes part in
// every kinematics command: a copy of the option data and one belt-sync
// calculation, wired into the command's job data and job lists.

#include <memory>
#include <new>
#include <string>

#include "motion/core/cmd/cmd_types.h"
#include "motion/core/cmd/kin_pose.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/job/job_data_tags.h"
#include "motion/core/job/job_records.h"
#include "motion/core/job/named_type.h"
#include "motion/robotics/belt_sync/belt_sync_calc.h"
#include "motion/robotics/belt_sync/cmd_opt_belt_sync.h"

namespace motion::core::job {
class IGeometryReadWrite;
}

namespace motion::robotics {

void registerBeltSyncJobData(motion::core::job::IJobDataIDMgr& mgr);

class JobObjBeltSync : public motion::core::job::JobObjectBase {
 public:
  using MotionResult = motion::core::MotionResult;
  using JobResult = motion::core::job::JobResult;
  using KinPose = motion::core::cmd::KinPose;
  using PoseJD = motion::core::job::JobNamedType<KinPose, motion::core::KinematicsPos___t>;
  using PoseIn = motion::core::NamedType<KinPose, motion::core::KinematicsPos___t>;
  using VelJD = motion::core::job::JobNamedType<double, motion::core::IpoKinVel___t>;
  using VelIn = motion::core::NamedType<double, motion::core::IpoKinVel___t>;
  using ObjIn = motion::core::NamedType<motion::core::IObj*, motion::core::IObjPtr___t>;
  using CmdIn = motion::core::NamedType<motion::core::cmd::ICmd*, motion::core::ICmdPtr___t>;
  using LengthIn = motion::core::NamedType<double, motion::core::InterpolatedLength___t>;
  using GeoIn = motion::core::NamedType<motion::core::job::IGeometryReadWrite*, motion::core::IGeometryReadWritePtr___t>;
  using LimitsIn = motion::core::NamedType<motion::core::cmd::DynamicLimitsT, motion::core::cmd::DynamicLimits___t>;
  using FactorJD = motion::core::job::JobNamedType<double, motion::core::FactPathDynFromAxsDyn___t>;
  using FactorIn = motion::core::NamedType<double, motion::core::FactPathDynFromAxsDyn___t>;
  using CapsIn = motion::core::NamedType<motion::core::cmd::KinCapabilitiesT, motion::core::KinCapabilities___t>;
  using TimeMinIn = motion::core::NamedType<double, motion::core::TotalTimeMinIpoMoveCmdJD___t>;
  using AttrIn =
      motion::core::NamedType<motion::core::job::KinProgAttributesRecord, motion::core::KinProgAttributesJD___t>;

  // Same text as CmdOptionBeltSync::JOB_ID; change the two together.
  static constexpr const char* ID = "motion::core::job::JobObjBeltSync";
  // These failure codes have the top bit set, the bit by which failed() in belt_sync_calc.cpp
  // tells an error from a success.
  static constexpr MotionResult E_INVALID = 0xF0000004u;
  static constexpr MotionResult E_LIST_TYPE = 0xF0000007u;
  static constexpr MotionResult E_NULL = 0xF0000008u;
  static constexpr MotionResult E_NO_PUBLISHER = 0xF000000Au;
  static constexpr MotionResult E_NO_EARLIER_PUBLISHER = 0xF000000Bu;
  static constexpr MotionResult E_JOB_DATA = 0xF0000016u;
  static constexpr std::uint32_t DETAIL_BELT_IN_KIN = 0x0C550424u;
  static constexpr std::uint32_t DETAIL_ACS = 0x0C550425u;

  JobObjBeltSync();
  ~JobObjBeltSync() override;
  JobObjBeltSync(const JobObjBeltSync&) = delete;
  JobObjBeltSync& operator=(const JobObjBeltSync&) = delete;

  // Null also when the constructor runs out of memory: nothing is thrown
  // through the factory.
  JobObjBeltSync* createNew() const override {
    try {
      return new JobObjBeltSync();
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  const char* getID() const override { return ID; }
  MotionResult addJobsToJoblist(motion::core::job::IJobList* list, motion::core::job::JobListTypes type) override;
  MotionResult registerOutputs(motion::core::job::IJobDataHandler* handler) override;
  MotionResult registerInputs(motion::core::job::IJobDataHandler* handler) override;
  MotionResult setJobData(const motion::core::IContainer* data) override;
  std::string getJobString() const override;
  // Hands out the address of the member itself, so the pointer is valid no longer than this job
  // object.
  const motion::core::IContainer* getJobData() const override { return &m_data; }
  // BeltSyncCalc::initData takes its own copy of the meta information, so a value stored here
  // later does not reach a calculation that is already prepared.
  MotionResult setCmdOptMetaInfo(motion::core::job::OptMetaInfo info) override {
    m_meta = info;
    return 0;
  }
  motion::core::job::OptMetaInfo getCmdOptMetaInfo() const override { return m_meta; }

  // The jobs.
  JobResult initData();
  JobResult checkForUnsupportedUsage() const;
  // Needs a completed initData: without geometry or kinematics data the calculation answers
  // JOB_E_NULL.
  JobResult adaptEndPose() { return m_calc->adaptEndPose(); }
  JobResult preProcessBeltSync() { return m_calc->preProcessBeltSync(); }
  JobResult executeBeltSync();
  // JOB_NOT_FINISHED is a normal answer here and means that the command has to go on cycling.
  JobResult finalProcessBeltSync() { return m_calc->finalProcessBeltSync(); }
  JobResult bwdTrafoPCS(const motion::core::job::JobListContext& c) const;
  JobResult fwdTrafoPCS(const motion::core::job::JobListContext& c) const;
  JobResult bwdTrafoCCS(const motion::core::job::JobListContext& c) const;
  JobResult fwdTrafoCCS(const motion::core::job::JobListContext& c) const;
  // Takes its poses as arguments instead of from a job list context, and is not const like the
  // overload above.
  JobResult bwdTrafoPCS(const PoseIn* in, PoseJD& out);

 private:
  enum class Trafo { BWD_PCS, FWD_PCS, BWD_CCS, FWD_CCS };
  [[gnu::visibility("hidden")]] JobResult runTrafo(const motion::core::job::JobListContext& c, Trafo which) const;

  const PoseIn* m_poseIn = nullptr;
  const VelIn* m_velIn = nullptr;
  PoseJD m_poseOut;
  VelJD m_velOut{0.0};
  const ObjIn* m_objIn = nullptr;
  const CmdIn* m_cmdIn = nullptr;
  const LengthIn* m_lengthIn = nullptr;
  const GeoIn* m_geoIn = nullptr;
  const LimitsIn* m_limitsIn = nullptr;
  // 1.0 is the neutral start: the calculation takes the smaller of the incoming factor and one
  // minus the belt's share, so the value can stay or go down but not rise.
  FactorJD m_factorOut{1.0};
  // The transformations have their own input and output pose, apart from the pair above, so that
  // converting a pose does not overwrite the interpolated one.
  const PoseIn* m_trafoPoseIn = nullptr;
  PoseJD m_trafoPoseOut;
  const CapsIn* m_capsIn = nullptr;
  const TimeMinIn* m_timeMinIn = nullptr;
  const AttrIn* m_attrIn = nullptr;
  OptBeltSync m_data;
  motion::core::job::OptMetaInfo m_meta = motion::core::job::OPT_META_PERM_FIRST_CMD;
  motion::core::IObj* m_belt = nullptr;
  // Owned by this job alone, which is why the class cannot be copied. The inline jobs above
  // dereference it without a check, so it has to exist before the first of them runs.
  std::unique_ptr<BeltSyncCalc> m_calc;
};

}  // namespace motion::robotics
