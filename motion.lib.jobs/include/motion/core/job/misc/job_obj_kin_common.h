#pragma once
// What every kinematics command needs around its path: the axes'
// configurations, the end position in axis coordinates and its check
// against the axes' position limits, the cyclic pose from the geometry,
// and the modulo reduction of axis positions in both chains.

#include <array>
#include <string>

#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/i_obj.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/job/geometry/geo_circular.h"
#include "motion/core/job/geometry/i_geo_elements.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/job/job_data_tags.h"

namespace motion::core::cmd::kin {
class IKinCmd;
}

namespace motion::core::cmd {

// The configurations of the kinematics' 16 axis slots (null: not assigned).
struct KinAxsCfgT {
  std::array<const cfg::IAxsCfg*, KIN_POSE_ADD_AXES> cfg{};
};

}  // namespace motion::core::cmd

namespace motion::core::job {
using KinAxsCfgRecord = cmd::KinAxsCfgT;
}  // namespace motion::core::job

template <>
struct motion::core::TypeName<motion::core::cmd::KinAxsCfgT> {
  static std::string text() { return "motion::core::cmd::KinAxsCfgT"; }
};

namespace motion::core::job {

using KinAxsCfgJD = JobNamedType<KinAxsCfgRecord, KinAxsCfg___t>;
using IpoKinPosJD = JobNamedType<cmd::KinPose, IpoKinPos___t>;
using CmdKinPositionJD = JobNamedType<cmd::KinPose, cmd::CmdKinPosition___t>;
using VelDriveSLSKinJD = JobNamedType<double, VelDriveSLSKinJD___t>;
using GeometryReadJD = JobNamedType<IGeometryRead*, motion::sdk::containers::sdk_jobdata>;

class JobObjKinCommon : public JobObjectBase {
 public:
  static constexpr const char* ID = "motion::core::job::JobObjKinCommon";

  JobObjKinCommon* createNew() const override;
  const char* getID() const override { return ID; }
  MotionResult addJobsToJoblist(IJobList* list, JobListTypes type) override;
  MotionResult registerOutputs(IJobDataHandler* handler) override;
  MotionResult registerInputs(IJobDataHandler* handler) override;
  bool copyToInsertCmd() const override { return false; }
  MotionResult copyOutputs(IJobObject* other) const override;

  JobResult initKinAxsCfg();
  JobResult setCmdEndPosACS();
  JobResult calcPosACS();
  JobResult checkPosACS();
  JobResult callGeometryJobList();
  [[gnu::visibility("hidden")]] JobResult moduloCalculation(const JobListContext& context);


 private:
  // Tests set the inputs and read the published data directly.
  friend struct job::TestAccess;
  [[gnu::visibility("hidden")]] bool reduceSlot(std::size_t slot, double& v) const;
  IObj* obj() const { return m_objData != nullptr ? m_objData->get() : nullptr; }
  cmd::ICmd* command() const { return m_cmdData != nullptr ? m_cmdData->get() : nullptr; }
  IGeometryRead* geometry() const { return m_geometryData != nullptr ? m_geometryData->get() : nullptr; }
  [[gnu::visibility("hidden")]] JobResult sendDiag(const GeoDiag& diag, JobResult r);

  const NamedType<cmd::ICmd*, ICmdPtr___t>* m_cmdData{nullptr};
  const NamedType<IObj*, IObjPtr___t>* m_objData{nullptr};
  const cfg::IKinCfg* m_kinCfg{nullptr};
  const NamedType<double, InterpolatedLength___t>* m_ipoLength{nullptr};
  const NamedType<cmd::KinPose, KinematicsPos___t>* m_geoOutput{nullptr};
  const NamedType<cmd::KinPose, KinStartPos___t>* m_startPos{nullptr};
  const GeometryReadJD* m_geometryData{nullptr};
  KinAxsCfgJD m_kinAxsCfg;
  VelDriveSLSKinJD m_velDriveSLS{0.0};
  IpoKinPosJD m_ipoKinPos;
  CmdKinPositionJD m_cmdKinPosition;
  JobNamedType<cmd::KinPose, KinStartPos___t> m_startACS;
  CmdKinPositionJD m_endACS;
};

}  // namespace motion::core::job
