#include <cmath>
#include <new>

#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/cmd/cmd_helper.h"
#include "motion/core/cmd/cmd_helper_public.h"
#include "motion/core/cmd/kin/kin_cmd_move.h"
#include "motion/core/data/i_kin_data.h"
#include "motion/core/unit_helper.h"

namespace motion::core::cmd::kin {

namespace {
constexpr double STANDSTILL_VEL = 1e-6;
constexpr double DIST_EPS = 1e-10;
constexpr std::uint32_t JOG_MAIN = 0x090F2013;

const char* frameStateName(CmdState state) {
  static const char* const names[] = {"CREATED", "INBUFFER", "PREPARED", "ACTIVE", "DONE", "ABORTED", "OUTDATED"};
  const auto i = static_cast<std::uint32_t>(state);
  return i < 7 ? names[i] : "";
}

// The kernel's objects offer their active frame through the job library's
// cycle view; the tests' objects through the command library's view.
ICmdFrame* activeFrameOf(IObj* obj) {
  if (auto* cycle = dynamic_cast<job::IJobObjCycle*>(obj)) {
    return cycle->getActiveCommand();
  }
  if (auto* view = dynamic_cast<IObjActiveCmd*>(obj)) {
    return view->getActiveCommand();
  }
  return nullptr;
}
}  // namespace

KinCmdJog::KinCmdJog(KinCmdType type) : KinCmdMove(type, true) { m_targetCos.set(CmdTargetCOS::PCS); }

std::vector<const char*> KinCmdJog::jobObjectNames() const {
  return {JOB_GEO_LINEAR_POS, JOB_GEO_LINEAR_ADD_AXES, JOB_GEO_SLERP_ORI, JOB_GEO_BASE_PCS, JOB_KIN_SINGULARITY,
          JOB_KIN_JOG,        JOB_KIN_IVAJ,            JOB_KIN_COMMON,    JOB_COS_POS};
}

CmdResult KinCmdJog::setCmdValues(const IContainer* data, const dia::CmdSourceInfo&, IObj*, bool) {
  const auto* record = containerCast<KinCmdJogDatum>(data);
  if (record == nullptr) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_WRONG_DATA_ID);
    return ERR_WRONG_DATA_ID;
  }
  // A jog has no target position: 16 pairs, all UNDEF.
  CmdKinPose pose;
  pose.count = 16;
  m_jog.set(record->get());
  setCmdInputs(pose, static_cast<CmdTargetCOS>(record->get().cos), JOG_MAIN);
  return STS_OK;
}

CmdResult KinCmdJog::registerRecord() {
  return m_jobDataHandler->registerPublish(KinCmdJogDatum::getMyID(), &job::SectionNameList::g_cmdData,
                                           publishRegistrant(), &m_jog);
}

void KinCmdJog::fillActiveTarget(double (&pos)[16]) const {
  for (std::uint32_t i = 0; i < 16; ++i) pos[i] = m_jog.get().dir.addAxes[i];
}

CmdResult KinCmdJog::isAllowed() {
  ICmdFrame* own = getFrame();
  if (own != nullptr && own->getSubId() != 0) {
    return STS_OK;  // inserted or split behind another command
  }
  const CmdResult base = KinCmd::isAllowed();
  if (isCmdFailure(base)) {
    return base;
  }
  const double v = m_kinData != nullptr ? m_kinData->getIpoVel() : 0.0;
  ICmdFrame* active = activeFrameOf(m_obj);
  const bool standing = std::fabs(v) < STANDSTILL_VEL;
  if (active == nullptr || active->getCmdState() == CmdState::DONE) {
    if (standing) {
      return STS_OK;
    }
  } else if (standing) {
    if (m_dia != nullptr) {
      m_dia->setNewDiag(JOG_MAIN, 0x0C550146, __FILE__, "isAllowed", __LINE__, "cmdState: %s",
                        frameStateName(active->getCmdState()));
    }
    return ERR_OBJ_MOVING;
  }
  double shown = v;
  const char* unit = "";
  const cfg::IObjUnitCfg* units = m_kinCfg != nullptr ? m_kinCfg->getUnitCfg() : nullptr;
  if (units != nullptr) {
    (void)UnitHelper::convertFromSI(UnitValueType::VELOCITY, units->getCfg(), unit, shown);
  }
  if (m_dia != nullptr) {
    m_dia->setNewDiag(JOG_MAIN, 0x0C550120, __FILE__, "isAllowed", __LINE__, "kinV: %0.3f %s", shown,
                      unit != nullptr ? unit : "");
  }
  return ERR_OBJ_MOVING;
}

CmdResult KinCmdJog::prepare(std::uint32_t level) {
  const CmdResult allowed = isAllowed();
  if (isCmdFailure(allowed)) {
    ICmdFrame* frame = getFrame();
    dia::IDia* dia = m_obj != nullptr ? m_obj->getDiagnosis() : nullptr;
    if (dia != nullptr && frame != nullptr) {
      dia->setCmdSourceInfo(frame->getSourceInfo());
    }
    return allowed;
  }
  return KinCmd::prepare(level);
}

CmdResult KinCmdJog::execute() {
  if (CmdHelper::checkForSevereKinError(m_obj, this, m_severeCounter, m_trace.get())) {
    m_preExecFinished = true;
    return STS_OK;
  }
  if (!m_preExecFinished) {
    const CmdResult r = preExecute();
    if (isCmdFailure(r) || !m_preExecFinished) {
      return r;
    }
  }
  if (m_ipoPos == nullptr || m_ipoVel == nullptr || m_ipoAcc == nullptr || m_ipoJrk == nullptr) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_INVALID_POINTER, "interpolator outputs");
    return ERR_INVALID_POINTER;
  }
  const CmdState before = getState();
  const CmdResult r = CmdHelper::executeKinMotionCmd(this, m_execJobList, m_trace.get(), m_kinData, m_kinStm,
                                                     m_ipoPos->get(), m_ipoVel->get(), m_ipoAcc->get(),
                                                     m_ipoJrk->get(), m_dia, true);
  if (before == CmdState::ACTIVE && getState() == CmdState::DONE && m_kinData != nullptr) {
    const double dist = std::fabs(m_kinData->getDistFromStart());
    const bool early = dist > DIST_EPS && (m_type == KinCmdType::JOG_ABS ||
                                           (m_type == KinCmdType::JOG_REL && dist < m_jog.get().incr - DIST_EPS));
    ICmdFrame* frame = getFrame();
    if (early && m_dia != nullptr && frame != nullptr) {
      m_dia->setNewDiag(0x090A0011, 0x0C550147, frame->getSourceInfo(), __FILE__, "execute", __LINE__, "%s", "");
      m_dia->sendDiagnosis(__FILE__, __func__, __LINE__);
    }
  }
  return r;
}

CmdResult KinCmdJog::createCopyWithCmdData(IKinCmd*& copy) {
  copy = nullptr;
  auto* command = new (std::nothrow) KinCmdJog(m_type);
  if (command == nullptr) {
    return ERR_OUT_OF_MEMORY;
  }
  copy = command;
  return command->setCmdValues(&m_jog, dia::CmdSourceInfo{}, nullptr, true);
}

}  // namespace motion::core::cmd::kin
