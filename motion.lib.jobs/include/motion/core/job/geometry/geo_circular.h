#pragma once
// Circular position elements: the 2D circle or helix in the active plane
// and the 3D circle through an intermediate point.
//
// The circle data are checked by the element itself (the CHECK_GEO step);
// what would go to the motion object's diagnosis is handed back in a
// CircleDiag record. The 3D circle recomputes its derived data when the
// geometry changes; the 2D circle at the first use after a change.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "motion/core/cmd/cmd_types.h"
#include "motion/core/job/geometry/geo_elements.h"
#include "motion/core/job/job_records.h"

namespace motion::core {
class IObj;
namespace dia {
class IDia;
}
namespace cmd {
class ICmd;
}
namespace job {
class IActivePlane;
}
}  // namespace motion::core

namespace motion::core::job {

enum CircleMeaning : std::uint16_t {
  CIRCLE_RADIUS = 0,
  CIRCLE_CP_X = 1,
  CIRCLE_CP_Y = 2,
  CIRCLE_CP_Z = 3,
  CIRCLE_IP_X = 4,
  CIRCLE_IP_Y = 5,
  CIRCLE_IP_Z = 6,
  CIRCLE_REV = 7,
  CIRCLE_UNDEF = 8,
};

}  // namespace motion::core::job

namespace motion::core::cmd {
// The commands and their callers name the circle meanings as theirs.
using CircleMeaning = job::CircleMeaning;
}  // namespace motion::core::cmd

namespace motion::core::job {

inline constexpr std::size_t kCircleMaxPairs = 8;
// Attribute of a centre coordinate: absolute; any other value is relative to the start.
inline constexpr std::uint16_t kCircleAttrAbsolute = 2;
// Attribute of an intermediate point coordinate: incremental to the start.
inline constexpr std::uint16_t kCircleAttrIncremental = 1;

struct CircleDataPair {
  double value{0.0};
  std::uint16_t meaning{CIRCLE_UNDEF};
  std::uint16_t attribute{0};
};

}  // namespace motion::core::job

namespace motion::core::cmd {

// One circle datum as the command interface and its callers name it.
using CmdCircleDataPair = job::CircleDataPair;

struct CmdCircleData {
  job::CircleDataPair pairs[job::kCircleMaxPairs]{};
  std::uint64_t count{0};
};

}  // namespace motion::core::cmd

namespace motion::core::job {

// A diagnosis of the geometry checks for the motion object: main and
// detailed code and the formatted text.
struct GeoDiag {
  std::uint32_t mainCode{0};
  std::uint32_t detailCode{0};
  std::string text;
  bool set{false};
  const char* function{""};  // the reporting function
  std::uint32_t line{0};
};
using CircleDiag = GeoDiag;

// One safe-zone check line (positions only; orientations stay identity).
struct ChordLine {
  Eigen::Vector3d start{Eigen::Vector3d::Zero()};
  Eigen::Vector3d end{Eigen::Vector3d::Zero()};
};

inline constexpr std::uint8_t kPlaneIdxNone = 255;
inline constexpr double kChordSagitta = 0.001;
// At most this many check lines per circle; a longer circle is refused.
inline constexpr std::size_t kMaxChordLines = 100000;
inline constexpr std::uint32_t kChordLinesFull = 0x80010018u;

inline constexpr std::uint32_t KIN_CMD_CIRCLE_3D = 20;
inline constexpr std::uint32_t KIN_CMD_CIRCLE_2D_CW = 21;
inline constexpr std::uint32_t KIN_CMD_CIRCLE_2D_CCW = 22;

class JobObjGeo2dCircularPos : public JobObjectBase, public IGeoPosCircular {
 public:
  static constexpr const char* ID = "motion::core::job::JobObjGeo2dCircularPos";

  JobObjGeo2dCircularPos* createNew() const override;
  const char* getID() const override { return ID; }
  MotionResult addJobsToJoblist(IJobList* list, JobListTypes type) override;
  MotionResult registerOutputs(IJobDataHandler* handler) override;
  MotionResult registerInputs(IJobDataHandler* handler) override;
  std::string getJobString() const override;
  bool copyToInsertCmd() const override { return false; }

  JobResult getGeoPos(double par, Eigen::Vector3d& pos, PathReference ref) override;
  JobResult getGeoPosStart(Eigen::Vector3d& pos) const override;
  JobResult getGeoPosEnd(Eigen::Vector3d& pos) const override;
  JobResult getGeoPosDeriv(double par, Eigen::Vector3d& value, DerivOrder order, PathReference ref) override;
  std::uint32_t getGeoPosPathType() const override { return m_pathType; }
  cmd::PosCap getPosCapInfo() const override { return m_posCap; }
  std::uint32_t getConsistencyCounter() const override { return m_consistencyCounter.load(std::memory_order_acquire); }
  JobResult setGeoPosStart(const Eigen::Vector3d& pos) override;
  JobResult setGeoPosEnd(const Eigen::Vector3d& pos) override;
  JobResult setPosCapInfo(cmd::PosCap cap) override;
  JobResult setDirty() override;
  JobResult getGeoParamMax(double& parMax) override;
  JobResult getGeoPosPathLength(double& length) override;
  JobResult getFlagPosMove(bool& moves) override;
  JobResult getRotationDir(RotationDirection& dir) override;
  JobResult getCenterPoint(Eigen::Vector3d& centre) const override;
  JobResult getRadius(double& radius) const override;
  JobResult getStartAngle(double& angle) override;
  JobResult getEndAngle(double& angle) override;
  JobResult getRotationAxis(Eigen::Vector3d& axis) override;
  JobResult setCenterPoint(const Eigen::Vector3d& centre) override;
  JobResult setRadius(const double& radius) override;

 private:
  // The jobs "initHelicalData()" (CHECK_GEO) and "calcLinesForSafeZones()"
  // (SAFE_ZONE_MOD) on the registered reads; diagnoses go to the motion object.
  [[gnu::visibility("hidden")]] JobResult initHelicalDataJob();
  [[gnu::visibility("hidden")]] JobResult calcLinesForSafeZonesJob();
  // The active plane's coordinate indices (first, second, normal; 255: none).
  [[gnu::visibility("hidden")]] void setPlaneCoordIdx(std::uint8_t u, std::uint8_t v, std::uint8_t w);
  // The CHECK_GEO step: circle data of the command of the given type.
  [[gnu::visibility("hidden")]] JobResult initHelicalData(const cmd::CmdCircleData& data, std::uint32_t cmdType,
                                                          CircleDiag& diag);
  // The SAFE_ZONE_MOD step: replaces the first line by chords of the arc.
  [[gnu::visibility("hidden")]] JobResult calcLinesForSafeZones(std::vector<ChordLine>& lines, CircleDiag& diag);
  [[gnu::visibility("hidden")]] Eigen::Vector3d toPlane(const Eigen::Vector3d& p) const;
  [[gnu::visibility("hidden")]] void fromPlane(const Eigen::Vector3d& plane, Eigen::Vector3d& out) const;
  [[gnu::visibility("hidden")]] JobResult checkCircleData(const cmd::CmdCircleData& data, CircleDiag& diag);
  [[gnu::visibility("hidden")]] JobResult checkCircle(bool& needModify, CircleDiag& diag);
  [[gnu::visibility("hidden")]] JobResult modifyCenterPoint(CircleDiag& diag);
  [[gnu::visibility("hidden")]] JobResult completeCircle(CircleDiag& diag);
  // Brings the derived data up to date when the geometry changed.
  [[gnu::visibility("hidden")]] void checkValidGeoData();
  [[gnu::visibility("hidden")]] void calcDerived();
  [[gnu::visibility("hidden")]] void changed();

  const NamedType<cmd::CmdCircleData, cmd::CmdCircleDataJD___t>* m_circleData{nullptr};
  const NamedType<cmd::ICmd*, ICmdPtr___t>* m_cmdItfData{nullptr};
  const NamedType<IObj*, IObjPtr___t>* m_objData{nullptr};
  const NamedType<IActivePlane*, IActivePlanePtr___t>* m_activePlaneData{nullptr};
  NamedType<cmd::SafeZoneAllLinesT, SafeZoneLines___t>* m_safeZoneLinesData{nullptr};
  JobNamedType<IGeoPos*, IGeoPosPtr___t> m_geoPosPtr;
  GroupParamGeometry m_groupParGeometry{GROUP_PAR_COMBINED};
  bool m_dirty{true};
  std::atomic<std::uint32_t> m_consistencyCounter{0};
  cmd::PosCap m_posCap{cmd::PosCap::NO_POS};
  Eigen::Vector3d m_start{Eigen::Vector3d::Zero()};
  Eigen::Vector3d m_end{Eigen::Vector3d::Zero()};
  double m_pathLength{0.0};
  std::uint32_t m_pathType{PATH_TYPE_CIRCULAR};
  std::uint16_t m_circleKind{0};
  bool m_helix{true};
  bool m_cpGiven[3]{false, false, false};
  RotationDirection m_rotationDir{ROT_DIR_NONE};
  Eigen::Vector3d m_centerPoint{Eigen::Vector3d::Zero()};
  double m_radius{0.0};
  double m_revolutions{0.0};
  Eigen::Vector3d m_rotationAxis{Eigen::Vector3d::Zero()};
  double m_startAngle{0.0};
  double m_endAngle{0.0};
  double m_arcLength{0.0};
  double m_height{0.0};
  double m_arcShare{0.0};
  double m_heightShare{0.0};
  // Start and end are stored before the active plane is taken (CHECK_GEO):
  // until then in the coordinates of the XY plane.
  std::uint8_t m_planeCoordIdx[3]{0, 1, 2};
  bool m_flagMove{false};
  dia::IDia* m_dia{nullptr};
};

class JobObjGeo3dCircularPos : public JobObjectBase, public IGeoPosCircular {
 public:
  static constexpr const char* ID = "motion::core::job::JobObjGeo3dCircularPos";

  JobObjGeo3dCircularPos* createNew() const override;
  const char* getID() const override { return ID; }
  MotionResult addJobsToJoblist(IJobList* list, JobListTypes type) override;
  MotionResult registerOutputs(IJobDataHandler* handler) override;
  MotionResult registerInputs(IJobDataHandler* handler) override;
  std::string getJobString() const override;
  bool copyToInsertCmd() const override { return false; }

  JobResult getGeoPos(double par, Eigen::Vector3d& pos, PathReference ref) override;
  JobResult getGeoPosStart(Eigen::Vector3d& pos) const override;
  JobResult getGeoPosEnd(Eigen::Vector3d& pos) const override;
  JobResult getGeoPosDeriv(double par, Eigen::Vector3d& value, DerivOrder order, PathReference ref) override;
  JobResult getGeoParamMax(double& parMax) override;
  JobResult getGeoPosPathLength(double& length) override;
  std::uint32_t getGeoPosPathType() const override { return m_pathType; }
  cmd::PosCap getPosCapInfo() const override { return m_posCap; }
  std::uint32_t getConsistencyCounter() const override { return m_consistencyCounter.load(std::memory_order_acquire); }
  JobResult getFlagPosMove(bool& moves) override;
  JobResult setGeoPosStart(const Eigen::Vector3d& pos) override;
  JobResult setGeoPosEnd(const Eigen::Vector3d& pos) override;
  JobResult setPosCapInfo(cmd::PosCap cap) override;
  JobResult setDirty() override;
  JobResult getRotationDir(RotationDirection& dir) override;
  JobResult getCenterPoint(Eigen::Vector3d& centre) const override;
  JobResult getRadius(double& radius) const override;
  JobResult getStartAngle(double& angle) override;
  JobResult getEndAngle(double& angle) override;
  JobResult getRotationAxis(Eigen::Vector3d& axis) override;
  JobResult setCenterPoint(const Eigen::Vector3d& centre) override;
  JobResult setRadius(const double& radius) override;

 private:
  // The jobs "getIntermediatePoint()" (CHECK_GEO) and
  // "calcLinesForSafeZones()" (SAFE_ZONE_MOD).
  [[gnu::visibility("hidden")]] JobResult getIntermediatePoint();
  [[gnu::visibility("hidden")]] JobResult calcLinesForSafeZones();
  // The derived data brought up to date when dirty.
  [[gnu::visibility("hidden")]] JobResult update();
  [[gnu::visibility("hidden")]] JobResult checkPoints();
  [[gnu::visibility("hidden")]] JobResult calcGeoData();
  [[gnu::visibility("hidden")]] JobResult report(std::uint32_t mainCode, std::uint32_t detail, const char* text,
                                                 JobResult result, const char* function = __builtin_FUNCTION(),
                                                 std::uint32_t line = __builtin_LINE());

  JobNamedType<IGeoPos*, IGeoPosPtr___t> m_geoPosPtr;
  const NamedType<cmd::kin::CmdTargetCOS, KinCmdTargetCOS___t>* m_kinCmdTargetCOSData{nullptr};
  const NamedType<cmd::CmdCircleData, cmd::CmdCircleDataJD___t>* m_circleData{nullptr};
  const NamedType<cmd::ICmd*, ICmdPtr___t>* m_cmdItfData{nullptr};
  const NamedType<IObj*, IObjPtr___t>* m_objData{nullptr};
  NamedType<cmd::SafeZoneAllLinesT, SafeZoneLines___t>* m_safeZoneLinesData{nullptr};
  bool m_dirty{true};
  std::atomic<std::uint32_t> m_consistencyCounter{0};
  Eigen::Vector3d m_start{Eigen::Vector3d::Zero()};
  Eigen::Vector3d m_end{Eigen::Vector3d::Zero()};
  double m_pathLength{0.0};
  std::uint32_t m_pathType{PATH_TYPE_CIRCULAR};
  cmd::PosCap m_posCap{cmd::PosCap::NO_POS};
  RotationDirection m_rotationDir{ROT_DIR_NONE};
  Eigen::Vector3d m_centerPoint{Eigen::Vector3d::Zero()};
  double m_radius{0.0};
  double m_startAngle{0.0};
  double m_endAngle{0.0};
  Eigen::Vector3d m_rotationAxis{Eigen::Vector3d::Zero()};
  Eigen::Quaterniond m_planeRotation{Eigen::Quaterniond::Identity()};
  Eigen::Vector3d m_intermediatePoint{Eigen::Vector3d::Zero()};
  Eigen::Vector3d m_planeCenter{Eigen::Vector3d::Zero()};
  double m_planeHeight{0.0};
  bool m_circleDefined{true};
  bool m_flagMove{false};
  bool m_dirFixed{false};
  dia::IDia* m_dia{nullptr};
  // The geometry's own jobs ask for the length before CHECK_GEO has given
  // the intermediate point: until then the arc is not derived.
  bool m_pointKnown{false};
};

}  // namespace motion::core::job

template <>
struct motion::core::TypeName<motion::core::cmd::CmdCircleData> {
  static std::string text() { return "motion::core::cmd::CmdCircleData"; }
};
