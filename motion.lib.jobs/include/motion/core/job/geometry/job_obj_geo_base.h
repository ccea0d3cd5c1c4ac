/*
 * Prepares the geometry of a command and then evaluates it. The programmed target is taken apart
 * element by element, with flags recording what was programmed; from this come the target pose
 * and, through the transformations, the end pose in the coordinate system of the geometry. The
 * embedded GeometryHandler receives the path elements and is offered to other jobs through read
 * and read-write interface pointers. calcCurrentKinPose later turns the input length into the
 * current pose. The derived classes choose the job section and whether the geometry list jobs are
 * added.
 */
#pragma once
// The geometry job base of a kinematics command: wires the command's path
// elements into its geometry handler, computes start and end pose through
// the command's transformations from the programmed target, and publishes
// the pose on the path for the geometry lists.

#include <array>
#include <cstdint>
#include <string>

#include "motion/core/cmd/cmd_types.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/job/geometry/geometry_handler.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/job/job_data_tags.h"
#include "motion/core/job/job_records.h"
#include "motion/core/job/misc/job_obj_kin_common.h"
#include "motion/core/orientation/euler_angle.h"

namespace motion::core {
class IObj;
class IObjMaster;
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
[[gnu::visibility("hidden")]] cmd::CoordSys targetCoordSys(std::uint32_t cmdTargetCos);

// Abstract: a concrete class must supply createNew, getID and getGeoSectionID. The embedded
// handler cannot be copied, so neither can this class; a new instance comes from createNew, and
// outputs are carried over with copyOutputs.
class JobObjGeoBase : public JobObjectBase {
 public:
  JobObjGeoBase();
  // Redeclared as pure with a narrower return type, so each concrete class has to create its own
  // kind and callers get a geometry job without a cast.
  JobObjGeoBase* createNew() const override = 0;
  const char* getID() const override = 0;
  MotionResult addJobsToJoblist(IJobList* list, JobListTypes type) override;
  MotionResult registerOutputs(IJobDataHandler* handler) override;
  MotionResult registerInputs(IJobDataHandler* handler) override;
  std::string getJobString() const override { return "geoBase()"; }
  bool copyToInsertCmd() const override { return false; }
  MotionResult copyOutputs(IJobObject* other) const override;
  // The section of the geometry list jobs.
  virtual const IJobSection& getGeoSectionID() const = 0;
  // Hook for variants that prepare the geometry but do not evaluate it in the geometry lists;
  // returning false leaves those jobs out.
  virtual bool addGeometryJobListJobs() const { return true; }

 protected:
  using AxesValues = std::array<double, cmd::KIN_POSE_ADD_AXES>;

  JobResult initGeometryHandler();
  JobResult initBaseData();
  JobResult generateKinPoseInfo();
  JobResult calculateKinPoseStart();
  JobResult generateTargetPose();
  JobResult checkInvalidMeanings();
  JobResult calculateKinPoseEnd();
  // Start is only read while end is adjusted in place, so both must be filled first. On an axis
  // with a modulo of 360, going from 350 to 10 the shortest way means 20 forward instead of 340
  // back.
  void positioningLogic(PositioningMode mode, const AxesValues& start, AxesValues& end);
  void adaptOrientation2D();
  // The job "JobObjGeoBase::initKinPoses()".
  JobResult initKinPoses();
  // The job "JobObjGeoBase::initGeneralData()" of the transformation initialisation.
  JobResult initBaseInsertData();
  JobResult calcCurrentKinPose();
  JobResult calcCurrentKinPose(const JobListContext& context);

  // Keeps two facts apart that the value alone cannot show: a coordinate programmed as 0 is
  // programmed but not non-zero, while an omitted one is neither. The outputs are meaningful only
  // if the result reports success.
  JobResult genTargetElement(std::uint64_t pairIdx, std::uint16_t attribute, double& targetValue, bool& programmed,
                             bool& nonZero);
  void setPosKinProgAttributesJD(std::uint16_t attribute, std::uint32_t coordinate);
  // angleIdx is the place of the angle in the rotation sequence and oriAxis the axis it turns
  // about. The two differ: in a Z-Y-Z sequence the third angle, at index 2, turns about Z again.
  JobResult checkAndSetEulerAngles(cmd::OriRepresentation representation, std::uint64_t pairIdx,
                                   std::uint16_t attribute, std::uint32_t angleIdx, std::uint32_t oriAxis,
                                   std::uint32_t& detailedCode);
  JobResult checkOriRepresentation(cmd::OriRepresentation representation);
  void initTargetOriRepresentation();
  JobResult checkOriAttribute(std::uint16_t attribute);
  // Needs the representation and all three angles, so it has to follow the per-angle checks; a
  // quaternion cannot be formed from a partly collected set.
  JobResult convertOriRepresentationToQuaternions();

  // Sends a report of this job to the kinematics' diagnosis and returns r.
  JobResult report(const char* function, std::uint32_t line, std::uint32_t mainCode, std::uint32_t detailedCode,
                   const std::string& text, JobResult r) const;

  // Inputs are held as pointers to const data of other jobs: null at construction, never written
  // through here, and not owned.
  const NamedType<cmd::KinPose, KinStartPos___t>* m_kinStartPosData{nullptr};
  const NamedType<cmd::CmdKinPose, cmd::CmdTargetKinPose___t>* m_cmdTargetKinPoseData{nullptr};
  const NamedType<cmd::kin::CmdTargetCOS, KinCmdTargetCOS___t>* m_kinCmdTargetCOSData{nullptr};
  const NamedType<bool, AllowInvMeaningJD___t>* m_allowInvMeaningData{nullptr};
  GroupParGeometryJD m_groupParGeometry;
  const NamedType<cmd::ICmd*, ICmdPtr___t>* m_cmdItfData{nullptr};
  const KinAxsCfgJD* m_kinAxsCfgData{nullptr};
  const NamedType<IObj*, IObjPtr___t>* m_objData{nullptr};
  const NamedType<unsigned int, CmdMainDiagnosis___t>* m_cmdMainDiagnosisData{nullptr};
  JointTrafoCapabilitiesJD m_jointTrafoCapabilities;
  KinCapabilitiesJD m_kinCapabilities;
  OriDir1DJD m_oriDir1D;
  // The system in which the path is computed. It is distinct from m_targetCOS, the system of the
  // target, and when the two differ the poses have to be transformed between them.
  cmd::CoordSys m_geoCOS{cmd::CoordSys::PCS};
  KinProgAttributesJD m_kinProgAttributes;
  // Start and end pose exist twice: this pair without suffix, and the Target pair below. Keep them
  // apart, since equal numbers in two coordinate systems describe different points.
  cmd::KinPose m_kinPoseStart;
  cmd::KinPose m_kinPoseEnd;
  cmd::KinPose m_kinPoseStartTarget;
  cmd::KinPose m_kinPoseTarget;
  KinPoseEndOrigJD m_kinPoseEndOrig;
  IObjMaster* m_objMaster{nullptr};
  bool m_relative{false};
  bool m_noTarget{false};
  // Summary flags over the axes, so later steps need not scan the arrays. Both can be true at once
  // when a command mixes the two attributes.
  bool m_addAxisAttrIncr{false};  // some additional axis programmed with attribute 1
  bool m_addAxisAttrAbs{false};   // some additional axis programmed with attribute 2
  cmd::CoordSys m_targetCOS{cmd::CoordSys::PCS};
  bool m_checkMeanings{true};
  // The arrays below are indexed by axis and value-initialised to false, so an axis counts as not
  // programmed until its target element has been processed.
  std::array<bool, cmd::KIN_POSE_ADD_AXES> m_addAxisProgrammed{};
  std::array<bool, cmd::KIN_POSE_ADD_AXES> m_addAxisProgIncr{};
  std::array<bool, cmd::KIN_POSE_ADD_AXES> m_addAxisProgAbs{};
  std::array<bool, cmd::KIN_POSE_ADD_AXES> m_addAxisNonZero{};
  // Programmed and non-zero are tracked separately so that an explicit 0 can be told from an
  // omitted coordinate.
  std::array<bool, 3> m_posProgrammed{};
  std::array<bool, 3> m_posNonZero{};
  std::array<bool, 3> m_eulerProgrammed{};
  std::array<bool, 3> m_eulerNonZero{};
  // Indexed by Cartesian axis, unlike m_eulerProgrammed, which goes by angle. A sequence that uses
  // one axis twice has three angles but touches only two entries here.
  std::array<bool, 3> m_oriAxisProgrammed{};  // orientation about X, Y, Z
  cmd::OriRepresentation m_oriRepresentation{0};
  double m_eulerAngles[3]{0.0, 0.0, 0.0};
  bool m_allowInvMeaning{false};
  OriMetaDataJD m_oriMetaData;
  const GeometryInputLengthJD* m_geometryInputLengthData{nullptr};
  KinematicsPosJD m_kinematicsPos;
  // Held by value, so it lives exactly as long as this job. Interface pointers to it must not be
  // used after the job is destroyed.
  GeometryHandler m_geometryHandler;
  JobNamedType<IGeometryReadWrite*, IGeometryReadWritePtr___t> m_geometryReadWrite;
  JobNamedType<IGeometryRead*, motion::sdk::containers::sdk_jobdata> m_geometryRead;
  const JobNamedType<IGeoPos*, IGeoPosPtr___t>* m_geoPosData{nullptr};
  const JobNamedType<IGeoAddAxes*, IGeoAddAxesPtr___t>* m_geoAddAxesData{nullptr};
  const JobNamedType<IGeoOri*, IGeoOriPtr___t>* m_geoOriData{nullptr};
  // Borrowed and null until wired, like m_dia below; the defaulted lifetime of this class does not
  // include either object.
  IJobObjFeedGroup* m_feedgroup{nullptr};
  dia::IDia* m_dia{nullptr};
  std::uint32_t m_mainDiag{0x090F201Bu};
};

// Runs the geometry in the section for product coordinates and otherwise inherits the base
// behaviour unchanged.
class JobObjGeoBasePCS : public JobObjGeoBase {
 public:
  static constexpr const char* ID = "motion::core::job::JobObjGeoBasePCS";
  JobObjGeoBasePCS* createNew() const override;
  const char* getID() const override { return ID; }
  const IJobSection& getGeoSectionID() const override { return SectionNameList::g_geometryPathPCS; }
};

// Runs in the section for axis coordinates and registers its outputs differently from the base;
// inputs and jobs are still registered by the base class.
class JobObjGeoBaseACS : public JobObjGeoBase {
 public:
  static constexpr const char* ID = "motion::core::job::JobObjGeoBaseACS";
  JobObjGeoBaseACS* createNew() const override;
  const char* getID() const override { return ID; }
  const IJobSection& getGeoSectionID() const override { return SectionNameList::g_geometryPathACS; }
  MotionResult registerOutputs(IJobDataHandler* handler) override;

 protected:
  // A second pose of the same job data type as the inherited m_kinematicsPos. Because the types
  // match, the compiler will not notice if the two are mixed up.
  KinematicsPosJD m_dummyOutput;
};

// Takes section and output registration from the axis-coordinate variant but keeps the geometry
// list jobs out. It needs its own ID and createNew, otherwise a new instance would be of the
// parent type and would add those jobs again.
class JobObjGeoBaseAsync : public JobObjGeoBaseACS {
 public:
  static constexpr const char* ID = "motion::core::job::JobObjGeoBaseAsync";
  JobObjGeoBaseAsync* createNew() const override;
  const char* getID() const override { return ID; }
  bool addGeometryJobListJobs() const override { return false; }
};

}  // namespace motion::core::job
