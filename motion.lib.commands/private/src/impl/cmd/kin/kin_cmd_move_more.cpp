#include <new>

#include "motion/core/cmd/cmd_helper.h"
#include "motion/core/cmd/kin/kin_cmd_move.h"
#include "motion/core/debug_trace.h"
#include "motion/core/helper/kin_basic_helper.h"
#include "motion/core/ipo/ivaj/zone_manager.h"
#include "motion/core/job/geometry/i_geo_elements.h"

namespace motion::core::cmd::kin {

namespace {
constexpr std::uint32_t CIRCLE_2D_MAIN = 0x090F201F;
constexpr MotionResult JOB_E_DATUM_NOT_PUBLISHED = 0xF000000A;
constexpr job::JobResult JOB_E_SAFE_ZONE_LINES = 0xF000000D;

}  // namespace

// ---- direct moves -------------------------------------------------------------

KinCmdMoveDirect::KinCmdMoveDirect(KinCmdType type, bool buffered) : KinCmdMove(type, buffered) {}

std::vector<KinCmdMove::Published> KinCmdMoveDirect::publishOrder() const {
  return {Published::START_POS, Published::LIMITS, Published::TARGET_COS, Published::TARGET_POSE,
          Published::MAIN_DIAG};
}

void KinCmdMoveDirect::setCmdInputs(const CmdKinPose& pose, CmdTargetCOS cos, unsigned int mainDiag,
                                    const DynamicLimitsT& limits) {
  KinCmdMove::setCmdInputs(pose, cos, mainDiag);
  m_limits.set(limits);
}

std::vector<const char*> KinCmdMoveDirect::jobObjectNames() const {
  std::vector<const char*> names;
  if (useIpoIVAJ()) {
    names = {JOB_GEO_BASE_ACS, JOB_GEO_LINEAR_ADD_AXES, JOB_KIN_IVAJ, JOB_KIN_COMMON, JOB_COS_POS, JOB_SLS_MOVE_DIRECT};
  } else {
    names = {JOB_GEO_BASE_ACS, JOB_GEO_LINEAR_ADD_AXES, JOB_IPO_KIN, JOB_KIN_COMMON, JOB_RAW_IPO, JOB_COS_POS};
  }
  if (!isBuffered()) {
    names.push_back(JOB_KIN_CHASING);
    names.push_back(JOB_KIN_NONBUFFERED);
  }
  return names;
}

CmdResult KinCmdMoveDirect::setCmdValues(const IContainer* data, const dia::CmdSourceInfo&, IObj*, bool) {
  const auto* record = containerCast<KinCmdMoveDirectDatum>(data);
  if (record == nullptr) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_WRONG_DATA_ID);
    return ERR_WRONG_DATA_ID;
  }
  const KinCmdMoveDirectDataT& in = record->get();
  const CmdKinPose pose = kinPoseFrom16(in.pose.addAxes, static_cast<CmdTargetCOS>(in.cos));
  m_data.set(KinCmdMoveDataT{in.pose, in.cos, DynamicLimitsT{}});
  setCmdInputs(pose, static_cast<CmdTargetCOS>(in.cos), KIN_MOVE_MAIN_DIAG, placeholderLimits());
  return STS_OK;
}

CmdResult KinCmdMoveDirectEx::setCmdValues(const IContainer* data, const dia::CmdSourceInfo&, IObj*, bool) {
  const auto* record = containerCast<KinCmdMoveDirectExDatum>(data);
  if (record == nullptr) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_WRONG_DATA_ID);
    return ERR_WRONG_DATA_ID;
  }
  CmdKinPose pose;
  const CmdResult copied = CmdHelper::copyKinPose(record->get().pose, pose);
  if (isCmdFailure(copied)) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, copied);
    return copied;
  }
  setCmdInputs(pose, static_cast<CmdTargetCOS>(record->get().cos), KIN_MOVE_MAIN_DIAG, placeholderLimits());
  m_dataEx.set(record->get());
  return STS_OK;
}

// The jobs of the preparation and the optional reads, before the reads of
// the outputs.
CmdResult KinCmdMoveDirect::afterBaseInit() {
  if (m_prepJobList == nullptr || m_geoList == nullptr) {
    return ERR_INVALID_POINTER;
  }
  (void)m_prepJobList->addJob([this]() -> job::JobResult { return copyDynamicLimitsBackJob(); },
                              "KinCmdMoveDirect::copyDynamicLimitsBackJob()",
                              job::SectionNameList::g_prepLimitsBlending.id);
  const IContainer* zone = nullptr;
  m_zoneMgr = isMotionFailure(m_jobDataHandler->readWhenAvailable(tagDataId<IZoneMgr___t>(),
                                                                  &job::SectionNameList::g_cmdData,
                                                                  job::SECTION_MATCH_EXACT, zone))
                  ? nullptr
                  : zone;
  (void)m_prepJobList->addJob([this]() -> job::JobResult { return calcLinesForSafeZones(); },
                              "KinCmdMoveDirect::calcLinesForSafeZones()", job::SectionNameList::g_safeZoneMod.id);
  IContainer* lines = nullptr;
  using LinesDatum = job::JobNamedType<job::SafeZoneAllLines, SafeZoneLines___t>;
  const MotionResult r = m_jobDataHandler->registerReadMutable(
      LinesDatum::getMyID(), &job::SectionNameList::g_safeZoneMod, job::SECTION_MATCH_EARLIER,
      "KinCmdMoveDirect::calcLinesForSaveZones()", lines);
  if (!isMotionFailure(r)) {
    m_safeZoneLines = containerCastMutable<LinesDatum>(lines);
  } else if (r != JOB_E_DATUM_NOT_PUBLISHED) {
    return ERR_JOB_REGISTER;
  }
  return STS_OK;
}

CmdResult KinCmdMoveDirect::finishInit(const dia::CmdSourceInfo&) {
  const IContainer* geometry = nullptr;
  if (isMotionFailure(m_jobDataHandler->registerRead(job::GeometryReadDatum::getMyID(),
                                                     &job::SectionNameList::g_cmdData, job::SECTION_MATCH_EXACT,
                                                     "KinCmdMoveDirect::calcLinesForSafeZones()", geometry)) ||
      (m_geometry = containerCast<job::GeometryReadDatum>(geometry)) == nullptr) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_JOB_REGISTER);
    return ERR_JOB_REGISTER;
  }
  if (m_geoList->setStartSection(job::SectionNameList::g_geometryPathACS.id) != 0) {
    return ERR_START_SEC_AFTER_LAST_JOB;
  }
  return STS_OK;
}

job::JobResult KinCmdMoveDirect::copyDynamicLimitsBackJob() {
  // The zone interpolator planned the move: its first zone's effective
  // limits are the ones the command runs with. Without a zone manager or a
  // zone the placeholder limits stay.
  const auto* datum = containerCast<job::ZoneMgrJD>(m_zoneMgr);
  ipo::IZoneManager* zones = datum != nullptr ? datum->get() : nullptr;
  const ipo::Zone* first = zones != nullptr ? zones->getFirstZoneOfCmd() : nullptr;
  if (first == nullptr) {
    return job::JOB_OK;
  }
  DynamicLimitsT limits = m_limits.get();
  limits.vel = first->limits.velMax;
  limits.acc = first->limits.accMax;
  limits.dec = first->limits.decMax;
  limits.jerkAcc = first->limits.jrkAccMax;
  limits.jerkDec = first->limits.jrkDecMax;
  m_limits.set(limits);
  return job::JOB_OK;
}

job::JobResult KinCmdMoveDirect::calcLinesForSafeZones() {
  if (m_safeZoneLines == nullptr || m_geometry == nullptr || m_geometry->get() == nullptr) {
    return job::JOB_OK;
  }
  KinPose start;
  KinPose end;
  (void)m_geometry->get()->getGeoKinPoseStart(start);
  (void)m_geometry->get()->getGeoKinPoseEnd(end);
  job::SafeZoneLines computed;
  const std::uint32_t r = job::KinBasicHelper::getSafeZoneLinesForACSMotion(start.addAxes.data(), end.addAxes.data(), this,
                                                                               computed);
  if (isMotionFailure(r)) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, "SafeZone lines calculation failed: 0x%x",
                        r);
    return JOB_E_SAFE_ZONE_LINES;
  }
  std::vector<job::SafeZoneLine>& list = m_safeZoneLines->getRef().lines;
  if (!list.empty()) {
    list.erase(list.begin());
  }
  list.insert(list.end(), computed.begin(), computed.end());
  return job::JOB_OK;
}

// ---- arcs ------------------------------------------------------------------------

KinCmdMoveCircle::KinCmdMoveCircle(KinCmdType type) : KinCmdMove(type, true) {}

std::vector<const char*> KinCmdMoveCircle::jobObjectNames() const {
  if (is3D()) {
    return {JOB_GEO_3D_CIRCULAR, JOB_GEO_SLERP_ORI,   JOB_GEO_LINEAR_ADD_AXES, JOB_GEO_BASE_PCS,
            JOB_KIN_SINGULARITY, JOB_KIN_IVAJ,        JOB_KIN_COMMON,          JOB_COS_POS};
  }
  return {JOB_GEO_2D_CIRCULAR, JOB_GEO_LINEAR_ADD_AXES, JOB_GEO_SLERP_ORI, JOB_GEO_BASE_PCS,
          JOB_KIN_SINGULARITY, JOB_KIN_IVAJ,            JOB_KIN_COMMON,    JOB_COS_POS};
}

CmdResult KinCmdMoveCircle::setCmdValues(const IContainer* data, const dia::CmdSourceInfo&, IObj* obj, bool) {
  using Datum = job::JobNamedType<KinCmdMoveCircleDataT, KinCmdMoveCircleData___t>;
  const auto* record = containerCast<Datum>(data);
  if (record == nullptr) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_WRONG_DATA_ID);
    return ERR_WRONG_DATA_ID;
  }
  const KinCmdMoveCircleDataT& in = record->get();
  m_circleRecord.set(in);
  m_targetCos.set(static_cast<CmdTargetCOS>(in.cos));
  if (is3D()) {
    m_invMeaning.set(in.allowInvMeaning != 0);
  }
  dia::IDia* dia = obj != nullptr ? obj->getDiagnosis() : m_dia;
  if (in.circle.count > job::kCircleMaxPairs) {
    const CmdResult r = ERR_OUT_OF_MEMORY;
    if (dia != nullptr) {
      dia->setNewDiag(CIRCLE_2D_MAIN, 0x0C5604B4, __FILE__, __func__, __LINE__, "copyCircleData failed with result %d",
                      static_cast<int>(r));
    }
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, r);
    return r;
  }
  m_circle.set(in.circle);
  CmdKinPose pose;
  const CmdResult copied = CmdHelper::copyKinPose(in.pose, pose);
  if (isCmdFailure(copied)) {
    if (dia != nullptr) {
      dia->setNewDiag(CIRCLE_2D_MAIN, 0x0C5604B4, __FILE__, __func__, __LINE__, "copyKinPose failed with result %d",
                      static_cast<int>(copied));
    }
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, copied);
    return copied;
  }
  m_targetPose.set(pose);
  m_mainDiag.set(is3D() ? KIN_MOVE_MAIN_DIAG : CIRCLE_2D_MAIN);
  return STS_OK;
}

// The circle data first; the 3D arc's inverse-meaning flag last.
std::vector<KinCmdMove::Published> KinCmdMoveCircle::publishOrder() const {
  return {Published::RECORD,      Published::START_POS, Published::TARGET_COS, Published::LIMITS,
          Published::TARGET_POSE, Published::MAIN_DIAG, Published::EXTRA};
}

CmdResult KinCmdMoveCircle::registerRecord() {
  if (isMotionFailure(m_jobDataHandler->registerPublish(m_circle.getMyID(), &job::SectionNameList::g_cmdData,
                                                        publishRegistrant(), &m_circle))) {
    return ERR_JOB_REGISTER;
  }
  return STS_OK;
}

CmdResult KinCmdMoveCircle::registerExtra() {
  if (is3D() && isMotionFailure(m_jobDataHandler->registerPublish(m_invMeaning.getMyID(),
                                                                  &job::SectionNameList::g_cmdData,
                                                                  publishRegistrant(), &m_invMeaning))) {
    return ERR_JOB_REGISTER;
  }
  return STS_OK;
}

CmdResult KinCmdMoveCircle::createCopyWithCmdData(IKinCmd*& copy) {
  copy = nullptr;
  KinCmdMoveCircle* command = nullptr;
  if (is3D()) {
    command = new (std::nothrow) KinCmdMoveCircle3D(m_type);
  } else {
    command = new (std::nothrow) KinCmdMoveCircle2D(m_type);
  }
  if (command == nullptr) {
    return ERR_OUT_OF_MEMORY;
  }
  copy = command;
  return command->setCmdValues(&m_circleRecord, dia::CmdSourceInfo{}, nullptr, true);
}

}  // namespace motion::core::cmd::kin
