#pragma once
// The geometry job base of a kinematics command: wires the command's path
// elements into its geometry handler, computes start and end pose through
// the command's transformations from the programmed target, and publishes
// the pose on the path for the geometry lists.

#include <cstdint>
#include <string>

#include "motion/core/cmd/cmd_types.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/job/geometry/geometry_handler.h"
#include "motion/core/job/geometry/target_pose.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/job/job_data_tags.h"
#include "motion/core/job/job_env.h"
#include "motion/core/job/job_records.h"
#include "motion/core/job/misc/job_obj_kin_common.h"
#include "motion/core/orientation/euler_angle.h"

namespace motion::core {
class IObj;
namespace dia {
class IDia;
}
}  // namespace motion::core

namespace motion::core::job {

using KinematicsPosJD = JobNamedType<cmd::KinPose, KinematicsPos___t>;
using KinPoseEndOrigJD = JobNamedType<cmd::KinPose, KinPoseEndOrig___t>;
using GeometryInputLengthJD = NamedType<double, GeometryInputLength___t>;
using JointTrafoCapabilitiesJD = JobNamedType<CapabilitiesAll, JointTrafoCapabilities___t>;
using KinCapabilitiesJD = JobNamedType<cmd::KinCapabilitiesT, KinCapabilities___t>;
using OriDir1DJD = JobNamedType<AddAttributesValue, OriDir1D___t>;
using OriMetaDataJD = JobNamedType<orientation::OriHints, OriMetaData___t>;
using KinProgAttributesJD = JobNamedType<KinProgAttributesRecord, KinProgAttributesJD___t>;

// Positioning of the additional axes: 1 takes the shortest way on modulo axes.
enum PositioningMode : std::uint32_t { POSITIONING_NONE = 0, POSITIONING_SHORTEST_WAY = 1 };

// Target coordinate system of a command (1 PCS, 2 WCS, 3 MCS, 4 ACS, 5 CCS, 6 TCS).
cmd::CoordSys targetCoordSys(std::uint32_t cmdTargetCos);

class JobObjGeoBase : public JobObjectBase {
 public:
  JobObjGeoBase();
  MotionResult addJobsToJoblist(IJobList* list, JobListTypes type) override;
  MotionResult registerOutputs(IJobDataHandler* handler) override;
  MotionResult registerInputs(IJobDataHandler* handler) override;
  std::string getJobString() const override { return "geoBase()"; }
  bool copyToInsertCmd() const override { return false; }
  MotionResult copyOutputs(IJobObject* other) const override;
  virtual const IJobSection& getGeoSectionID() const = 0;
  virtual bool addGeometryJobListJobs() const { return true; }

  // Inputs of the preparation, as the registered reads deliver them.
  struct Inputs {
    cmd::kin::IKinCmd* kinCmd{nullptr};
    cmd::KinPose kinStartPos;  // axis coordinates
    TargetKinPose target;
    std::uint32_t cmdTargetCos{1};
    cmd::KinCapabilitiesT caps{cmd::PosCap::POS_3D, cmd::OriCap::ORI_3D};
    std::array<cmd::AxisInfo, cmd::KIN_POSE_ADD_AXES> axisInfo{};
    double rotToLinFactor{1.0};
    bool allowInvMeaning{false};
    std::uint32_t mainDiag{kTargetMainDiag};
    // With the joint transformations' capabilities, the pose capabilities
    // come from them instead of caps; with the kinematics' axis
    // assignment, the axis infos come from it instead of axisInfo.
    const CapabilitiesAll* jointCaps{nullptr};
    const IJobKinAxisAssignment* assignment{nullptr};
    // The kinematics' axis configurations (modulo additional axes), or null.
    const KinAxsCfgRecord* axsCfg{nullptr};
  };

  JobResult initGeometryHandler();
  JobResult initBaseData(const Inputs& in, GeoDiag& diag);
  JobResult generateKinPoseInfo(const Inputs& in, GeoDiag& diag);
  JobResult calculateKinPoseStart(const Inputs& in, GeoDiag& diag);
  JobResult calculateKinPoseEnd(const Inputs& in, GeoDiag& diag);
  void positioningLogic(PositioningMode mode, const Inputs& in, const std::array<double, cmd::KIN_POSE_ADD_AXES>& start,
                        std::array<double, cmd::KIN_POSE_ADD_AXES>& end) const;
  void adaptOrientation2D();
  // The job "JobObjGeoBase::initGeneralData()" of the transformation initialisation.
  JobResult initBaseInsertData();
  // The job of GET_ABS_END_POS on the given inputs.
  JobResult initKinPoses(const Inputs& in, GeoDiag& diag);
  // The geometry-list job: the pose at the geometry input length.
  JobResult calcCurrentKinPose();
  JobResult calcCurrentKinPose(const JobListContext& context);

  // The job "JobObjGeoBase::initKinPoses()": the inputs from the registered
  // reads; what would go to the kinematics' diagnosis is kept.
  JobResult initKinPosesJob();
  // Inputs of the registered reads (and the kinematics object's), on the
  // settings of setKinematicsInputs.
  Inputs collectInputs() const;
  const GeoDiag& getLastDiag() const { return m_lastDiag; }
  // Settings of the kinematics that the job takes over (capabilities, axis
  // infos, rotation-to-linear factor) until their data are read.
  void setKinematicsInputs(const Inputs& in) { m_inputs = in; }

  GeometryHandler& geometry() { return m_geometryHandler; }
  const cmd::KinPose& getKinPoseStart() const { return m_kinPoseStart; }
  const cmd::KinPose& getKinPoseEnd() const { return m_kinPoseEnd; }
  const cmd::KinPose& getKinPoseEndOrig() const { return m_kinPoseEndOrig.get(); }
  const cmd::KinPose& getKinematicsPos() const { return m_kinematicsPos.get(); }
  const KinematicsPosJD& getKinematicsPosDatum() const { return m_kinematicsPos; }
  const TargetPoseGen& targetGen() const { return m_target; }
  cmd::CoordSys getGeoCOS() const { return m_geoCOS; }
  const cmd::KinPoseInfo& getKinPoseInfo() const { return m_target.poseInfo; }
  JointTrafoCapabilitiesJD& jointTrafoCapabilities() { return m_jointTrafoCapabilities; }
  const cmd::KinCapabilitiesT& getKinCapabilities() const { return m_kinCapabilities.get(); }
  std::uint16_t getOriDir1D() const { return m_oriDir1D.get().value; }
  const orientation::OriHints& getOriMetaData() const { return m_oriMetaData.get(); }
  const KinProgAttributesRecord& getKinProgAttributes() const { return m_kinProgAttributes.get(); }
  // Elements and feed group as the reads deliver them (for wiring without a handler).
  void setElements(IGeoPos* pos, IGeoOri* ori, IGeoAddAxes* addAxes, IJobObjFeedGroup* fg);
  void setGeometryInputLength(const GeometryInputLengthJD* length) { m_geometryInputLengthData = length; }

 protected:
  JobNamedType<IGeometryReadWrite*, IGeometryReadWritePtr___t> m_geometryReadWrite;
  JobNamedType<IGeometryRead*, motion::sdk::containers::sdk_jobdata> m_geometryRead;
  GroupParGeometryJD m_groupParGeometry;
  KinPoseEndOrigJD m_kinPoseEndOrig;
  KinematicsPosJD m_kinematicsPos;
  JointTrafoCapabilitiesJD m_jointTrafoCapabilities;
  KinCapabilitiesJD m_kinCapabilities;
  OriDir1DJD m_oriDir1D;
  OriMetaDataJD m_oriMetaData;
  KinProgAttributesJD m_kinProgAttributes;
  const NamedType<IObj*, IObjPtr___t>* m_objData{nullptr};
  const KinAxsCfgJD* m_kinAxsCfgData{nullptr};
  const NamedType<unsigned int, CmdMainDiagnosis___t>* m_cmdMainDiagnosisData{nullptr};
  const NamedType<bool, AllowInvMeaningJD___t>* m_allowInvMeaningData{nullptr};
  dia::IDia* m_dia{nullptr};
  cmd::CoordSys m_geoCOS{cmd::CoordSys::PCS};
  cmd::KinPose m_kinPoseStart;
  cmd::KinPose m_kinPoseEnd;
  TargetPoseGen m_target;
  bool m_noTarget{false};
  const GeometryInputLengthJD* m_geometryInputLengthData{nullptr};
  IGeoPos* m_geoPos{nullptr};
  IGeoOri* m_geoOri{nullptr};
  IGeoAddAxes* m_geoAddAxes{nullptr};
  IJobObjFeedGroup* m_feedgroup{nullptr};
  double m_rotToLinFactor{1.0};
  const NamedType<cmd::ICmd*, ICmdPtr___t>* m_cmdItfData{nullptr};
  const NamedType<cmd::KinPose, KinStartPos___t>* m_kinStartPosData{nullptr};
  const NamedType<cmd::CmdKinPose, cmd::CmdTargetKinPose___t>* m_cmdTargetKinPoseData{nullptr};
  const NamedType<cmd::kin::CmdTargetCOS, KinCmdTargetCOS___t>* m_kinCmdTargetCOSData{nullptr};
  Inputs m_inputs;
  GeoDiag m_lastDiag;
  GeometryHandler m_geometryHandler;
};

class JobObjGeoBasePCS : public JobObjGeoBase {
 public:
  static constexpr const char* ID = "motion::core::job::JobObjGeoBasePCS";
  JobObjGeoBasePCS* createNew() const override;
  const char* getID() const override { return ID; }
  const IJobSection& getGeoSectionID() const override { return SectionNameList::g_geometryPathPCS; }
};

class JobObjGeoBaseACS : public JobObjGeoBase {
 public:
  static constexpr const char* ID = "motion::core::job::JobObjGeoBaseACS";
  JobObjGeoBaseACS* createNew() const override;
  const char* getID() const override { return ID; }
  const IJobSection& getGeoSectionID() const override { return SectionNameList::g_geometryPathACS; }
  MotionResult registerOutputs(IJobDataHandler* handler) override;

 private:
  KinematicsPosJD m_dummyOutput;
};

class JobObjGeoBaseAsync : public JobObjGeoBaseACS {
 public:
  static constexpr const char* ID = "motion::core::job::JobObjGeoBaseAsync";
  JobObjGeoBaseAsync* createNew() const override;
  const char* getID() const override { return ID; }
  bool addGeometryJobListJobs() const override { return false; }
};

}  // namespace motion::core::job
