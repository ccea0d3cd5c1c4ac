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

inline constexpr unsigned int KIN_MOVE_MAIN_DIAG = 0x090F2019;

using KinCmdMoveDataT = bundle_if::KinCmdMoveDataT;
using KinCmdMoveDataExT = bundle_if::KinCmdMoveExDataT;
using KinCmdMoveDatum = bundle_if::KinCmdMoveDatum;
using KinCmdMoveExDatum = bundle_if::KinCmdMoveExDatum;
using KinCmdJogDataT = bundle_if::KinCmdJogDataT;
using KinCmdJogDatum = bundle_if::KinCmdJogDatum;

// The system configuration's use-ipo-ivaj item (item 2): true when there is
// no configuration or the item is set.
bool useIpoIVAJ();

class KinCmdMove : public KinCmd {
 public:
  KinCmdMove(KinCmdType type, bool buffered);
  ~KinCmdMove() override;

  CmdResult setCmdValues(const IContainer* data, const dia::CmdSourceInfo& source, IObj* obj,
                         bool buffered) override;
  CmdResult init(const dia::CmdSourceInfo& source) override;
  CmdResult preExecute() override;
  CmdResult execute() override { return executeInternal(false); }
  CmdResult executeRecursive() override { return executeInternal(true); }
  CmdResult createCopyWithCmdData(IKinCmd*& copy) override;
  statemachine::PlcOpenCmdGroup getPlcOpenCmdType() const override;
  virtual DynamicLimitsT getCommandDataLimits() const { return m_data.get().lim; }

  void setCmdInputs(const CmdKinPose& pose, CmdTargetCOS cos, unsigned int mainDiag);

  // The job-object class names init builds, in their order.
  virtual std::vector<const char*> jobObjectNames() const;
  const job::CmdTargetKinPoseDatum& getTargetPose() const { return m_targetPose; }
  const job::KinCmdTargetCOSDatum& getTargetCos() const { return m_targetCos; }
  const job::CmdMainDiagnosisDatum& getMainDiag() const { return m_mainDiag; }
  const DynamicLimitsDatum& getLimits() const { return m_limits; }

 protected:
  // Hooks of the commands that follow the move pattern.
  virtual const char* publishRegistrant() const { return "KinCmdMove::setCmdValues()"; }
  virtual CmdResult registerRecord() { return STS_OK; }
  virtual void fillActiveTarget(double (&pos)[16]) const;
  CmdResult executeInternal(bool recursive);
  CmdResult createJobObjects(const std::vector<const char*>& names);
  void deleteOwnJobObjects();

  job::JobNamedType<KinCmdMoveDataT, KinCmdMoveData___t> m_data;
  DynamicLimitsDatum m_limits;
  job::KinCmdTargetCOSDatum m_targetCos{CmdTargetCOS::NONE};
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
  std::vector<IAmCreatable*> m_ownJobObjects;
};

class KinCmdMoveEx : public KinCmdMove {
 public:
  KinCmdMoveEx(KinCmdType type, bool buffered);
  ~KinCmdMoveEx() override = default;

  CmdResult setCmdValues(const IContainer* data, const dia::CmdSourceInfo& source, IObj* obj,
                         bool buffered) override;
  CmdResult createCopyWithCmdData(IKinCmd*& copy) override;
  DynamicLimitsT getCommandDataLimits() const override { return m_dataEx.get().lim; }

 protected:
  KinCmdMoveExDatum m_dataEx;
};

// Jogs a kinematics along a direction: JogAbs (8) until it is stopped,
// JogRel (9) by an increment. Accepted only at standstill with no other
// command active; an early end sends an information diagnosis.
class KinCmdJog : public KinCmdMove {
 public:
  explicit KinCmdJog(KinCmdType type);
  ~KinCmdJog() override = default;

  CmdResult setCmdValues(const IContainer* data, const dia::CmdSourceInfo& source, IObj* obj,
                         bool buffered) override;
  CmdResult isAllowed() override;
  CmdResult prepare(std::uint32_t level) override;
  CmdResult execute() override;
  CmdResult executeRecursive() override { return ERR_NOT_IMPLEMENTED; }
  CmdResult createCopyWithCmdData(IKinCmd*& copy) override;
  DynamicLimitsT getCommandDataLimits() const override { return m_jog.get().lim; }
  std::vector<const char*> jobObjectNames() const override;
  const KinCmdJogDataT& getJogData() const { return m_jog.get(); }

 protected:
  const char* publishRegistrant() const override { return "KinCmdJog::setCmdValues()"; }
  CmdResult registerRecord() override;
  void fillActiveTarget(double (&pos)[16]) const override;

  KinCmdJogDatum m_jog;
};

}  // namespace motion::core::cmd::kin
