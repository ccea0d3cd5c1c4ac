#pragma once
// The linear kinematics moves: MoveAbs (2) and MoveRel (3) with a target of
// 16 values whose meanings follow from the target coordinate system, and
// MoveEx (23) with up to 25 (value, meaning) pairs. The command publishes
// its target, limits and diagnosis code, builds the job objects of the
// move by class name and writes the interpolated values each cycle; it
// interpolates nothing itself. Values arrive in SI.

#include <cstdint>
#include <string>
#include <vector>

#include "motion/core/bundle_if/kin_cmd_records.h"
#include "motion/core/cmd/cmd_helper_public.h"
#include "motion/core/cmd/kin/kin_cmd.h"
#include "motion/core/job/geometry/geo_circular.h"
#include "motion/core/job/job_records.h"

namespace motion::core::job {
using KinCmdTargetCOSDatum = JobNamedType<cmd::kin::CmdTargetCOS, KinCmdTargetCOS___t>;
using CmdTargetKinPoseDatum = JobNamedType<cmd::CmdKinPose, cmd::CmdTargetKinPose___t>;
using CmdMainDiagnosisDatum = JobNamedType<unsigned int, CmdMainDiagnosis___t>;
using IpoKinPosDatum = NamedType<cmd::KinPose, IpoKinPos___t>;
using IpoKinVelDatum = NamedType<double, IpoKinVel___t>;
using IpoKinAccDatum = NamedType<double, IpoKinAcc___t>;
using IpoKinJrkDatum = NamedType<double, IpoKinJrk___t>;
}  // namespace motion::core::job

namespace motion::core::cmd::kin {

// Job objects of the moves, by class name.
inline constexpr const char* JOB_GEO_LINEAR_POS = "motion::core::job::JobObjGeoLinearPos";
inline constexpr const char* JOB_GEO_LINEAR_ADD_AXES = "motion::core::job::JobObjGeoLinearAddAxes";
inline constexpr const char* JOB_GEO_SLERP_ORI = "motion::core::job::JobObjGeoSlerpOri";
inline constexpr const char* JOB_GEO_BASE_PCS = "motion::core::job::JobObjGeoBasePCS";
inline constexpr const char* JOB_KIN_SINGULARITY = "motion::core::job::JobObjKinSingularity";
inline constexpr const char* JOB_KIN_IVAJ = "motion::core::ipo::JobObjKinIVAJ";
inline constexpr const char* JOB_IPO_KIN = "motion::core::ipo::JobObjIpoKin";
inline constexpr const char* JOB_KIN_COMMON = "motion::core::job::JobObjKinCommon";
inline constexpr const char* JOB_RAW_IPO = "motion::core::raw_ipo::JobObjRawIpo";
inline constexpr const char* JOB_COS_POS = "motion::core::job::JobObjCosPos";
inline constexpr const char* JOB_KIN_CHASING = "motion::core::ipo::JobObjKinChasing";
inline constexpr const char* JOB_KIN_NONBUFFERED = "motion::core::job::JobObjKinNonbuffered";
inline constexpr const char* JOB_KIN_JOG = "motion::core::job::JobObjKinJog";
inline constexpr const char* JOB_GEO_BASE_ACS = "motion::core::job::JobObjGeoBaseACS";
inline constexpr const char* JOB_SLS_MOVE_DIRECT = "motion::core::job::JobObjSLSMoveDirect";
inline constexpr const char* JOB_GEO_2D_CIRCULAR = "motion::core::job::JobObjGeo2dCircularPos";
inline constexpr const char* JOB_GEO_3D_CIRCULAR = "motion::core::job::JobObjGeo3dCircularPos";
inline constexpr const char* JOB_GEO_POLY5_ADD_AXES = "motion::core::job::JobObjGeoPoly5AddAxes";
inline constexpr const char* JOB_GEO_POLY5_POS = "motion::core::job::JobObjGeoPoly5Pos";
inline constexpr const char* JOB_GEO_BSPLINE_ORI = "motion::core::job::JobObjGeoBSplinePolytransOri";
inline constexpr const char* JOB_GEO_BASE_ASYNC = "motion::core::job::JobObjGeoBaseAsync";
inline constexpr const char* JOB_GEO_ASYNC_ADD_AXES = "motion::core::job::JobObjGeoAsyncAddAxes";
inline constexpr const char* JOB_IPO_KIN_ASYNC = "motion::core::ipo::JobObjIpoKinAsync";

inline constexpr unsigned int KIN_MOVE_MAIN_DIAG = 0x090F2019;

using KinCmdMoveDatum = bundle_if::KinCmdMoveDatum;

// The target pose of a record's 16 values with the coordinate system's
// meanings, one pair each (the geometry refuses values that are not finite).
[[gnu::visibility("hidden")]] CmdKinPose kinPoseFrom16(const std::array<double, KIN_POSE_ADD_AXES>& values,
                                                        CmdTargetCOS cos);
using KinCmdMoveExDatum = bundle_if::KinCmdMoveExDatum;
using KinCmdJogDatum = bundle_if::KinCmdJogDatum;
using KinCmdMoveDirectDatum = bundle_if::KinCmdMoveDirectDatum;
using KinCmdMoveDirectExDatum = bundle_if::KinCmdMoveDirectExDatum;
using KinCmdMoveDirectAsyncDatum = bundle_if::KinCmdMoveDirectAsyncDatum;
using KinCmdMoveDirectAsyncExDatum = bundle_if::KinCmdMoveDirectAsyncExDatum;
using DynamicLimitsFactDatum = job::JobNamedType<DynamicLimitsT, DynamicLimitsFact___t>;

// The record of both arcs: circle data, target pairs, coordinate system,
// limits and the 3D arc's inverse-meaning flag.
struct KinCmdMoveCircleDataT {
  cmd::CmdCircleData circleData;
  CmdKinPose targetPose;
  CmdTargetCOS cos = CmdTargetCOS::PCS;
  DynamicLimitsT lim;
  // A bool in a 64-bit field: the record's layout is shared with the jobs.
  std::uint64_t allowInvalidMeanings = 0;
};
struct KinCmdMoveCircleData___t {};

// The system configuration's use-ipo-ivaj item (item 2); without a system
// configuration the moves take the raw interpolator.
[[gnu::visibility("hidden")]] bool useIpoIVAJ();

class KinCmdMove : public KinCmd {
 public:
  KinCmdMove(KinCmdType type, bool buffered);
  ~KinCmdMove() override;
  CmdResult init(const dia::CmdSourceInfo& source) override;
  CmdResult execute() override;
  CmdResult executeRecursive() override;
  CmdResult setCmdValues(const IContainer* data, const dia::CmdSourceInfo& source, IObj* obj,
                         bool buffered) override;
  CmdResult preExecute() override;
  CmdResult createCopyWithCmdData(IKinCmd*& copy) override;
  statemachine::PlcOpenCmdGroup getPlcOpenCmdType() const override;
  virtual DynamicLimitsT getCommandDataLimits();

  // The published target coordinate system, target pose and main diagnosis code.
  void setCmdInputs(CmdKinPose& pose, CmdTargetCOS cos, unsigned int mainDiag);

 protected:
  [[gnu::visibility("hidden")]] CmdResult executeStep(bool recursive);

  job::JobNamedType<KinCmdMoveDataT, KinCmdMoveData___t> m_data;
  DynamicLimitsDatum m_limits;
  job::KinCmdTargetCOSDatum m_targetCos{CmdTargetCOS::UNDEF};
  job::CmdTargetKinPoseDatum m_targetPose;
  job::CmdMainDiagnosisDatum m_mainDiag{0u};
  const job::IpoKinPosDatum* m_ipoPos = nullptr;
  const job::IpoKinVelDatum* m_ipoVel = nullptr;
  const job::IpoKinAccDatum* m_ipoAcc = nullptr;
  const job::IpoKinJrkDatum* m_ipoJrk = nullptr;
  job::KinStartPosDatum m_startPos;
  const IContainer* m_jointTrafoCaps = nullptr;
  const IContainer* m_kinematicsPos = nullptr;
  std::uint32_t m_severeCounter = 0;
};

class KinCmdMoveEx : public KinCmdMove {
 public:
  KinCmdMoveEx(KinCmdType type, bool buffered);
  ~KinCmdMoveEx() override = default;

  CmdResult setCmdValues(const IContainer* data, const dia::CmdSourceInfo& source, IObj* obj,
                         bool buffered) override;
  CmdResult createCopyWithCmdData(IKinCmd*& copy) override;
  DynamicLimitsT getCommandDataLimits() override { return m_dataEx.get().lim; }

 protected:
  KinCmdMoveExDatum m_dataEx;
};

// Jogs a kinematics along a direction: JogAbs (8) until it is stopped,
// JogRel (9) by an increment. Accepted only at standstill with no other
// command active; an early end sends an information diagnosis.
class KinCmdJog : public KinCmd {
 public:
  explicit KinCmdJog(KinCmdType type);
  ~KinCmdJog() override;
  CmdResult init(const dia::CmdSourceInfo& source) override;
  CmdResult prepare(std::uint32_t level) override;
  CmdResult execute() override;
  CmdResult isAllowed() override;
  CmdResult setCmdValues(const IContainer* data, const dia::CmdSourceInfo& source, IObj* obj,
                         bool buffered) override;
  CmdResult preExecute() override;
  CmdResult createCopyWithCmdData(IKinCmd*& copy) override;
  statemachine::PlcOpenCmdGroup getPlcOpenCmdType() const override;

 protected:
  KinCmdJogDatum m_data;
  DynamicLimitsDatum m_limits;
  job::CmdTargetKinPoseDatum m_targetPose;
  job::KinCmdTargetCOSDatum m_targetCos{CmdTargetCOS::PCS};
  job::CmdMainDiagnosisDatum m_mainDiag{0u};
  const job::IpoKinPosDatum* m_ipoPos = nullptr;
  const job::IpoKinVelDatum* m_ipoVel = nullptr;
  const job::IpoKinAccDatum* m_ipoAcc = nullptr;
  const job::IpoKinJrkDatum* m_ipoJrk = nullptr;
  job::KinStartPosDatum m_startPos;
  const job::JointTrafoCapabilitiesDatum* m_jointTrafoCaps = nullptr;
  const job::KinematicsPosDatum* m_kinematicsPos = nullptr;
  std::uint32_t m_severeCounter = 0;
};

// Direct moves (12, 13; 24 with pairs): planned and interpolated in joint
// space; they run with the limits of the zone interpolator's first zone
// (placeholder limits until it has planned one); the joint path's Cartesian
// lines feed the safe-zone check.
class KinCmdMoveDirect : public KinCmd {
 public:
  KinCmdMoveDirect(KinCmdType type, bool buffered);
  ~KinCmdMoveDirect() override;
  CmdResult init(const dia::CmdSourceInfo& source) override;
  CmdResult execute() override;
  CmdResult executeRecursive() override;
  CmdResult setCmdValues(const IContainer* data, const dia::CmdSourceInfo& source, IObj* obj,
                         bool buffered) override;
  CmdResult preExecute() override;
  statemachine::PlcOpenCmdGroup getPlcOpenCmdType() const override;

  // The target, its coordinate system, the main diagnosis code and the limits.
  void setCmdInputs(const CmdKinPose& pose, CmdTargetCOS cos, unsigned int mainDiag, const DynamicLimitsT& limits);
  job::JobResult copyDynamicLimitsBackJob();
  job::JobResult calcLinesForSafeZones();

 protected:
  using SafeZoneLinesDatum = job::JobNamedType<cmd::SafeZoneAllLinesT, SafeZoneLines___t>;
  [[gnu::visibility("hidden")]] CmdResult executeStep(bool recursive);

  KinCmdMoveDirectDatum m_data;
  DynamicLimitsDatum m_limits;
  job::KinCmdTargetCOSDatum m_targetCos{CmdTargetCOS::UNDEF};
  job::CmdTargetKinPoseDatum m_targetPose;
  job::CmdMainDiagnosisDatum m_mainDiag{0u};
  const job::IpoKinPosDatum* m_ipoPos = nullptr;
  const job::IpoKinVelDatum* m_ipoVel = nullptr;
  const job::IpoKinAccDatum* m_ipoAcc = nullptr;
  const job::IpoKinJrkDatum* m_ipoJrk = nullptr;
  const IContainer* m_zoneMgr = nullptr;
  job::KinStartPosDatum m_startPos;
  const IContainer* m_jointTrafoCaps = nullptr;
  const IContainer* m_kinematicsPos = nullptr;
  SafeZoneLinesDatum* m_safeZoneLines = nullptr;
  const job::GeometryReadDatum* m_geometry = nullptr;
  std::uint32_t m_severeCounter = 0;
};

class KinCmdMoveDirectEx : public KinCmdMoveDirect {
 public:
  KinCmdMoveDirectEx(KinCmdType type, bool buffered);
  ~KinCmdMoveDirectEx() override;
  CmdResult setCmdValues(const IContainer* data, const dia::CmdSourceInfo& source, IObj* obj,
                         bool buffered) override;

 protected:
  KinCmdMoveDirectExDatum m_dataEx;
};

// Arcs: 2D in the active plane (21 clockwise, 22 counter-clockwise) by
// radius or centre, 3D (20) through an intermediate point. Always buffered.
using KinCmdMoveCircleDatum = job::JobNamedType<KinCmdMoveCircleDataT, KinCmdMoveCircleData___t>;

class KinCmdMoveCircle2D : public KinCmd {
 public:
  explicit KinCmdMoveCircle2D(KinCmdType type);
  ~KinCmdMoveCircle2D() override;
  CmdResult init(const dia::CmdSourceInfo& source) override;
  CmdResult execute() override;
  CmdResult executeRecursive() override;
  CmdResult setCmdValues(const IContainer* data, const dia::CmdSourceInfo& source, IObj* obj,
                         bool buffered) override;
  CmdResult preExecute() override;
  CmdResult createCopyWithCmdData(IKinCmd*& copy) override;
  statemachine::PlcOpenCmdGroup getPlcOpenCmdType() const override;

 protected:
  [[gnu::visibility("hidden")]] CmdResult executeStep(bool recursive);

  KinCmdMoveCircleDatum m_data;
  std::uint32_t m_severeCounter = 0;
  job::JobNamedType<cmd::CmdCircleData, CmdCircleDataJD___t> m_circle;
  DynamicLimitsDatum m_limits;
  job::KinCmdTargetCOSDatum m_targetCos{CmdTargetCOS::UNDEF};
  job::CmdTargetKinPoseDatum m_targetPose;
  job::CmdMainDiagnosisDatum m_mainDiag{0u};
  job::KinStartPosDatum m_startPos;
  const job::IpoKinPosDatum* m_ipoPos = nullptr;
  const job::IpoKinVelDatum* m_ipoVel = nullptr;
  const job::IpoKinAccDatum* m_ipoAcc = nullptr;
  const job::IpoKinJrkDatum* m_ipoJrk = nullptr;
};

class KinCmdMoveCircle3D : public KinCmd {
 public:
  explicit KinCmdMoveCircle3D(KinCmdType type);
  ~KinCmdMoveCircle3D() override;
  CmdResult init(const dia::CmdSourceInfo& source) override;
  CmdResult execute() override;
  CmdResult executeRecursive() override;
  CmdResult setCmdValues(const IContainer* data, const dia::CmdSourceInfo& source, IObj* obj,
                         bool buffered) override;
  CmdResult preExecute() override;
  CmdResult createCopyWithCmdData(IKinCmd*& copy) override;
  statemachine::PlcOpenCmdGroup getPlcOpenCmdType() const override;

 protected:
  [[gnu::visibility("hidden")]] CmdResult executeStep(bool recursive);

  KinCmdMoveCircleDatum m_data;
  job::JobNamedType<cmd::CmdCircleData, CmdCircleDataJD___t> m_circle;
  DynamicLimitsDatum m_limits;
  job::KinCmdTargetCOSDatum m_targetCos{CmdTargetCOS::UNDEF};
  job::CmdTargetKinPoseDatum m_targetPose;
  job::CmdMainDiagnosisDatum m_mainDiag{0u};
  job::JobNamedType<bool, AllowInvMeaningJD___t> m_invMeaning{false};
  const job::IpoKinPosDatum* m_ipoPos = nullptr;
  const job::IpoKinVelDatum* m_ipoVel = nullptr;
  const job::IpoKinAccDatum* m_ipoAcc = nullptr;
  const job::IpoKinJrkDatum* m_ipoJrk = nullptr;
  job::KinStartPosDatum m_startPos;
  const IContainer* m_jointTrafoCaps = nullptr;
  const IContainer* m_kinematicsPos = nullptr;
  std::uint32_t m_severeCounter = 0;
};

// Asynchronous direct moves (15, 16; 25 with pairs): each axis to its joint
// target with its own dynamics, the limits given as factors of each axis'
// limits and checked per axis in preparation.
class KinCmdMoveDirectAsync : public KinCmd {
 public:
  KinCmdMoveDirectAsync(KinCmdType type, bool buffered);
  ~KinCmdMoveDirectAsync() override;
  CmdResult init(const dia::CmdSourceInfo& source) override;
  CmdResult execute() override;
  CmdResult executeRecursive() override;
  CmdResult setCmdValues(const IContainer* data, const dia::CmdSourceInfo& source, IObj* obj,
                         bool buffered) override;
  CmdResult preExecute() override;
  statemachine::PlcOpenCmdGroup getPlcOpenCmdType() const override;
  virtual DynamicLimitsT getCommandDataLimFact() const;

  // The target, its coordinate system, the main diagnosis code and the factors.
  void setCmdInputs(const CmdKinPose& pose, CmdTargetCOS cos, unsigned int mainDiag, const DynamicLimitsT& factors);
  job::JobResult checkDynamicLimits();

 protected:
  [[gnu::visibility("hidden")]] CmdResult executeStep(bool recursive);

  KinCmdMoveDirectAsyncDatum m_data;
  DynamicLimitsFactDatum m_factors;
  job::KinCmdTargetCOSDatum m_targetCos{CmdTargetCOS::UNDEF};
  job::CmdTargetKinPoseDatum m_targetPose;
  job::CmdMainDiagnosisDatum m_mainDiag{0u};
  const job::IpoKinPosDatum* m_ipoPos = nullptr;
  const job::IpoKinVelDatum* m_ipoVel = nullptr;
  const job::IpoKinAccDatum* m_ipoAcc = nullptr;
  const job::IpoKinJrkDatum* m_ipoJrk = nullptr;
  const IContainer* m_axsCfg = nullptr;
  job::KinStartPosDatum m_startPos;
  const IContainer* m_jointTrafoCaps = nullptr;
  const IContainer* m_kinematicsPos = nullptr;
  std::uint32_t m_severeCounter = 0;
};

class KinCmdMoveDirectAsyncEx : public KinCmdMoveDirectAsync {
 public:
  KinCmdMoveDirectAsyncEx(KinCmdType type, bool buffered);
  ~KinCmdMoveDirectAsyncEx() override;
  CmdResult setCmdValues(const IContainer* data, const dia::CmdSourceInfo& source, IObj* obj,
                         bool buffered) override;
  DynamicLimitsT getCommandDataLimFact() const override;

 protected:
  KinCmdMoveDirectAsyncExDatum m_dataEx;
};

// The polynomial transition (17) that the transition job inserts at the
// corner between two path commands. Always buffered.
class KinCmdInsertPoly : public KinCmd {
 public:
  KinCmdInsertPoly();
  ~KinCmdInsertPoly() override;
  CmdResult init(const dia::CmdSourceInfo& source) override;
  CmdResult execute() override;
  CmdResult executeRecursive() override;
  CmdResult setCmdValues(const IContainer* data, const dia::CmdSourceInfo& source, IObj* obj,
                         bool buffered) override;
  CmdResult preExecute() override;
  statemachine::PlcOpenCmdGroup getPlcOpenCmdType() const override;

 private:
  [[gnu::visibility("hidden")]] CmdResult executeStep(bool recursive);

  job::JobNamedType<KinCmdMoveDataT, KinCmdMoveData___t> m_data;
  DynamicLimitsDatum m_limits;
  job::CmdTargetKinPoseDatum m_targetPose;
  job::KinCmdTargetCOSDatum m_targetCos{CmdTargetCOS::UNDEF};
  job::CmdMainDiagnosisDatum m_mainDiag{0u};
  const job::IpoKinPosDatum* m_ipoPos = nullptr;
  const job::IpoKinVelDatum* m_ipoVel = nullptr;
  const job::IpoKinAccDatum* m_ipoAcc = nullptr;
  const job::IpoKinJrkDatum* m_ipoJrk = nullptr;
  const job::JointTrafoCapabilitiesDatum* m_jointTrafoCaps = nullptr;
  const job::KinematicsPosDatum* m_kinematicsPos = nullptr;
  job::KinStartPosDatum m_startPos;
  std::uint32_t m_severeCounter = 0;
};

}  // namespace motion::core::cmd::kin

MOTION_TYPE_NAME(motion::core::cmd::kin::KinCmdMoveCircleDataT);
MOTION_TYPE_NAME(motion::core::cmd::kin::KinCmdMoveCircleData___t);
