#include <algorithm>
#include <cmath>

#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cmd/cmd_helper.h"
#include "motion/core/cmd/cmd_helper_public.h"
#include "motion/core/cmd/kin/kin_cmd_move.h"
#include "motion/core/ipo/ipo_kin_async.h"
#include "motion/core/job/misc/job_obj_kin_common.h"

#include "../cmd_helper_public_internal.h"

namespace motion::core::cmd {

bool CmdHelperPublic::checkMeaningfulDynamicLimitsAsync(const DynamicLimitsT& commanded, const cfg::AxsLimT& lim,
                                                        dia::IDia* dia, const dia::CmdSourceInfo& source,
                                                        const cfg::IObjUnitCfg* unitCfg) {
  constexpr std::uint32_t MAIN = 0x090F2006;
  constexpr double YEAR = 31536000.0;
  DynamicLimitsT f = commanded;
  ipo::IpoKinAsyncHelper::prepareDynamicFactors(f);
  // A factor that is not a number or not finite passes every comparison
  // below, and 0 would be a divisor in the reports: none of them is a factor.
  // A negative factor is reported by the checks themselves.
  for (double v : {f.vel, f.acc, f.dec, f.jerkAcc, f.jerkDec}) {
    if (!std::isfinite(v) || v == 0.0) {
      sendDiagFull(0.0, std::isfinite(v) ? v : 0.0, UnitValueType::VELOCITY, dia, MAIN, 0x0C560100, source, unitCfg,
                   "less than lower limit; limit");
      return false;
    }
  }
  bool ok = true;
  if (lim.velNeg * f.vel < 1e-10) {
    sendDiagFull(1e-10 / f.vel, lim.velNeg, UnitValueType::VELOCITY, dia, MAIN, 0x0C560100, source, unitCfg,
                 "less than lower limit (vel negative); limit");
    ok = false;
  }
  if (lim.velPos * f.vel < 1e-10) {
    sendDiagFull(1e-10 / f.vel, lim.velPos, UnitValueType::VELOCITY, dia, MAIN, 0x0C560100, source, unitCfg,
                 "less than lower limit (vel positive); limit");
    ok = false;
  }
  const double minAcc = std::max(std::max(lim.velPos, lim.velNeg) / YEAR, 1e-10);
  if (lim.acc * f.acc < minAcc) {
    sendDiagFull(minAcc / f.acc, lim.acc, UnitValueType::ACCELERATION, dia, MAIN, 0x0C560101, source, unitCfg,
                 "less than lower limit; limit");
    ok = false;
  }
  if (lim.dec * f.dec < minAcc) {
    sendDiagFull(minAcc / f.dec, lim.dec, UnitValueType::ACCELERATION, dia, MAIN, 0x0C560102, source, unitCfg,
                 "less than lower limit; limit");
    ok = false;
  }
  if (std::fabs(lim.jerkAcc) >= 1e-4 || std::fabs(lim.jerkDec) >= 1e-4) {
    helper_internal::sendJerkCfgMessage(lim, dia, source, unitCfg);
    const double minJrkAcc = std::max(lim.acc / YEAR, 1e-4);
    if (lim.jerkAcc * f.jerkAcc < minJrkAcc) {
      sendDiagFull(minJrkAcc / f.jerkAcc, lim.jerkAcc, UnitValueType::JERK, dia, MAIN, 0x0C560103, source, unitCfg,
                   "less than lower limit; limit");
      ok = false;
    }
    const double minJrkDec = std::max(lim.dec / YEAR, 1e-4);
    if (lim.jerkDec * f.jerkDec < minJrkDec) {
      sendDiagFull(minJrkDec / f.jerkDec, lim.jerkDec, UnitValueType::JERK, dia, MAIN, 0x0C560104, source, unitCfg,
                   "less than lower limit; limit");
      ok = false;
    }
  }
  return ok;
}

}  // namespace motion::core::cmd

namespace motion::core::cmd::kin {

namespace {
constexpr job::JobResult JOB_E_LIMITS = 0xF0000004;
using KinAxsCfgDatum = job::JobNamedType<job::KinAxsCfgRecord, KinAxsCfg___t>;
}  // namespace

KinCmdMoveDirectAsync::KinCmdMoveDirectAsync(KinCmdType type, bool buffered) : KinCmdMove(type, buffered) {}

std::vector<const char*> KinCmdMoveDirectAsync::jobObjectNames() const {
  std::vector<const char*> names = {JOB_GEO_BASE_ASYNC, JOB_GEO_ASYNC_ADD_AXES, JOB_IPO_KIN_ASYNC, JOB_KIN_COMMON,
                                    JOB_COS_POS};
  if (!isBuffered()) {
    names.push_back(JOB_KIN_CHASING);
    names.push_back(JOB_KIN_NONBUFFERED);
  }
  return names;
}

CmdResult KinCmdMoveDirectAsync::setCmdValues(const IContainer* data, const dia::CmdSourceInfo&, IObj*, bool) {
  const auto* record = containerCast<KinCmdMoveDirectAsyncDatum>(data);
  if (record == nullptr) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_WRONG_DATA_ID);
    return ERR_WRONG_DATA_ID;
  }
  const CmdKinPose pose = kinPoseFrom16(record->get().pose.addAxes, static_cast<CmdTargetCOS>(record->get().cos));
  m_data.set(record->get());
  setCmdInputs(pose, static_cast<CmdTargetCOS>(record->get().cos), KIN_MOVE_MAIN_DIAG);
  m_factors.set(record->get().lim);
  return STS_OK;
}

CmdResult KinCmdMoveDirectAsyncEx::setCmdValues(const IContainer* data, const dia::CmdSourceInfo&, IObj*, bool) {
  const auto* record = containerCast<KinCmdMoveDirectAsyncExDatum>(data);
  if (record == nullptr) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_WRONG_DATA_ID);
    return ERR_WRONG_DATA_ID;
  }
  m_dataEx.set(record->get());
  CmdKinPose pose;
  const CmdResult copied = CmdHelper::copyKinPose(record->get().pose, pose);
  if (isCmdFailure(copied)) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, copied);
    return copied;
  }
  setCmdInputs(pose, static_cast<CmdTargetCOS>(record->get().cos), KIN_MOVE_MAIN_DIAG);
  m_factors.set(record->get().lim);
  return STS_OK;
}

// The factors in the place of the limits, right after the start pose.
std::vector<KinCmdMove::Published> KinCmdMoveDirectAsync::publishOrder() const {
  return {Published::START_POS, Published::LIMITS, Published::TARGET_COS, Published::TARGET_POSE,
          Published::MAIN_DIAG};
}

CmdResult KinCmdMoveDirectAsync::registerLimits(const char* registrant) {
  return m_jobDataHandler->registerPublish(DynamicLimitsFactDatum::getMyID(), &job::SectionNameList::g_cmdData,
                                           registrant, &m_factors);
}

// The axis configurations, read between the interpolator outputs and the
// joint-transformation data.
bool KinCmdMoveDirectAsync::readAfterIpo() {
  const IContainer* axes = nullptr;
  m_axsCfg = nullptr;
  if (isMotionFailure(m_jobDataHandler->registerRead(KinAxsCfgDatum::getMyID(),
                                                     &job::SectionNameList::g_commonPrepDataReady,
                                                     job::SECTION_MATCH_EARLIER,
                                                     "KinCmdMoveDirectAsync::checkDynamicLimits()", axes)) ||
      containerCast<KinAxsCfgDatum>(axes) == nullptr) {
    return false;
  }
  m_axsCfg = axes;
  return true;
}

CmdResult KinCmdMoveDirectAsync::finishInit(const dia::CmdSourceInfo&) {
  if (m_geoList == nullptr || m_prepJobList == nullptr) {
    return ERR_INVALID_POINTER;
  }
  if (m_geoList->setStartSection(job::SectionNameList::g_geometryPathACS.id) != 0) {
    return ERR_START_SEC_AFTER_LAST_JOB;
  }
  (void)m_prepJobList->addJob([this]() -> job::JobResult { return checkDynamicLimits(); },
                              "KinCmdMoveDirectAsync::checkDynamicLimits()",
                              job::SectionNameList::g_commonPrepDataReady.id);
  return STS_OK;
}

job::JobResult KinCmdMoveDirectAsync::checkDynamicLimits() {
  const auto* axes = containerCast<KinAxsCfgDatum>(m_axsCfg);
  if (axes == nullptr) {
    return job::JOB_OK;
  }
  ICmdFrame* frame = getFrame();
  const dia::CmdSourceInfoInternal internal = frame != nullptr ? frame->getSourceInfo() : dia::CmdSourceInfoInternal{};
  const dia::CmdSourceInfo source{internal.type, internal.number, internal.name};
  const DynamicLimitsT factors = getCommandDataLimFact();
  dia::IDia* dia = m_obj != nullptr ? m_obj->getDiagnosis() : m_dia;
  for (const cfg::IAxsCfg* axis : axes->get().cfg) {
    if (axis == nullptr) {
      continue;
    }
    if (!CmdHelperPublic::checkMeaningfulDynamicLimitsAsync(factors, axis->getLim(), dia, source,
                                                            axis->getUnitCfg())) {
      return JOB_E_LIMITS;
    }
  }
  return job::JOB_OK;
}

}  // namespace motion::core::cmd::kin
