/*
 * Moves a kinematics along a commanded direction instead of to a target pose. prepare first asks
 * isAllowed, which refuses a jog while the kinematics moves or another command is still running.
 * init publishes the jog record with the usual command data, creates a fixed set of job objects
 * and checks the limits taken from setCmdValues. execute runs the motion through the shared helper
 * and sends a diagnosis when the jog ended before its distance was covered.
 */
#include <cmath>
#include <new>

#include "impl/cmd/kin/kin_cmd_copy.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/cmd/cmd_helper.h"
#include "motion/core/cmd/cmd_helper_public.h"
#include "motion/core/cmd/kin/kin_cmd_move.h"
#include "motion/core/data/i_kin_data.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/obj_factory.h"
#include "motion/core/unit_helper.h"

namespace motion::core::cmd::kin {

namespace {
// Path velocities with a magnitude below this count as standstill in isAllowed; the value itself
// already counts as moving.
constexpr double STANDSTILL_VEL = 1e-6;
// Serves twice in execute: as the least distance that counts as travel, and as the tolerance when
// the travelled distance is compared with the increment.
constexpr double DIST_EPS = 1e-10;
constexpr std::uint32_t JOG_MAIN = 0x090F2013;
constexpr const char* PUBLISHER = "KinCmdJog::setCmdValues()";

// The reader name is a parameter because init reads the transformation data under another name
// than the interpolator outputs. On failure out is null.
template <typename D>
bool readJogFinal(job::IJobDataHandler* handler, const D*& out, const char* reader = "KinCmdJog::execute()") {
  const IContainer* c = nullptr;
  out = nullptr;
  if (isMotionFailure(handler->registerRead(D::getMyID(), &job::SectionNameList::g_execFinal,
                                            job::SECTION_MATCH_EARLIER, reader, c))) {
    return false;
  }
  out = containerCast<D>(c);
  return out != nullptr;
}

// The transformation data are read under the linear move's name.
constexpr const char* TRAFO_READER = "KinCmdMove::execute()";

// The order of the names must follow the numeric values of CmdState. Index 3 gives "ACTIVE", and a
// value of 7 or more gives an empty text instead of a read past the table.
const char* frameStateName(CmdState state) {
  static const char* const names[] = {"CREATED", "INBUFFER", "PREPARED", "ACTIVE", "DONE", "ABORTED", "OUTDATED"};
  const auto i = static_cast<std::uint32_t>(state);
  return i < 7 ? names[i] : "";
}

ICmdFrame* activeFrameOf(IObj* obj) { return obj != nullptr ? obj->getActiveCommand() : nullptr; }
}  // namespace

KinCmdJog::KinCmdJog(KinCmdType type) : KinCmd(type, true) { m_startPos.getRef() = KinPose{}; }

KinCmdJog::~KinCmdJog() {
  // The job objects belong to the command and are deleted with it.
  for (job::IJobObject* object : m_jobObjects) {
    delete object;
  }
  m_jobObjects.clear();
}

statemachine::PlcOpenCmdGroup KinCmdJog::getPlcOpenCmdType() const {
  return static_cast<statemachine::PlcOpenCmdGroup>(0x1001);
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
  m_targetPose.set(pose);
  m_data.set(record->get());
  m_targetCos.set(record->get().cos);
  m_mainDiag.set(JOG_MAIN);
  return STS_OK;
}

// Unlike the linear move, the target pose is published as mutable, because the command holds no
// target of its own, and the jog record itself is published as well.
CmdResult KinCmdJog::init(const dia::CmdSourceInfo& source) {
  const job::IJobSection* cmdData = &job::SectionNameList::g_cmdData;
  if (m_jobDataHandler == nullptr ||
      isMotionFailure(
          m_jobDataHandler->registerPublishMutable(job::KinStartPosDatum::getMyID(), cmdData, PUBLISHER, m_startPos)) ||
      isMotionFailure(
          m_jobDataHandler->registerPublish(job::KinCmdTargetCOSDatum::getMyID(), cmdData, PUBLISHER, &m_targetCos)) ||
      isMotionFailure(m_jobDataHandler->registerPublish(DynamicLimitsDatum::getMyID(), cmdData, PUBLISHER, &m_limits)) ||
      isMotionFailure(m_jobDataHandler->registerPublishMutable(job::CmdTargetKinPoseDatum::getMyID(), cmdData,
                                                               PUBLISHER, m_targetPose)) ||
      isMotionFailure(m_jobDataHandler->registerPublish(KinCmdJogDatum::getMyID(), cmdData, PUBLISHER, &m_data)) ||
      isMotionFailure(
          m_jobDataHandler->registerPublish(job::CmdMainDiagnosisDatum::getMyID(), cmdData, PUBLISHER, &m_mainDiag))) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_JOB_REGISTER);
    return ERR_JOB_REGISTER;
  }
  IObjFactory* factory = getCmdObjFactory();
  // The list does not depend on useIpoIVAJ: a jog runs with JOB_KIN_IVAJ in either configuration,
  // together with JOB_KIN_JOG.
  for (const char* name : {JOB_GEO_LINEAR_POS, JOB_GEO_LINEAR_ADD_AXES, JOB_GEO_SLERP_ORI, JOB_GEO_BASE_PCS,
                           JOB_KIN_SINGULARITY, JOB_KIN_JOG, JOB_KIN_IVAJ, JOB_KIN_COMMON, JOB_COS_POS}) {
    IAmCreatable* created = nullptr;
    if (factory == nullptr ||
        factory->createObj(name, ObjFactoryType::JOB_OBJECT, created) != result::OBJ_FACTORY_OK || created == nullptr) {
      return ERR_OBJ_FACTORY;
    }
    auto* object = dynamic_cast<job::IJobObject*>(created);
    // Here created is still owned by this method, as addJob has not been reached, so it is deleted
    // before the return.
    if (object == nullptr) {
      delete created;
      return ERR_OBJ_FACTORY;
    }
    addJob(object);
  }
  // The outputs are read after this call, once the base has built the job lists from the objects
  // added above.
  const CmdResult base = KinCmd::init(source);
  if (isCmdFailure(base)) {
    return base;
  }
  if (!readJogFinal(m_jobDataHandler, m_ipoPos) || !readJogFinal(m_jobDataHandler, m_ipoVel) ||
      !readJogFinal(m_jobDataHandler, m_ipoAcc) || !readJogFinal(m_jobDataHandler, m_ipoJrk) ||
      !readJogFinal(m_jobDataHandler, m_jointTrafoCaps, TRAFO_READER) ||
      !readJogFinal(m_jobDataHandler, m_kinematicsPos, TRAFO_READER)) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_JOB_REGISTER);
    return ERR_JOB_REGISTER;
  }
  // Without the kinematics configuration no limit can be checked: refused
  // like limits out of range.
  if (m_kinCfg == nullptr) {
    return ERR_NOK;
  }
  const cfg::KinLimPathT pathLim = m_kinCfg->getPathLim();
  const DynamicLimitsT commanded = m_data.get().lim;
  // The first call must succeed and the second must return true; if either objects, the command is
  // refused with ERR_NOK.
  if (CmdHelperPublic::checkAndSetDynamicLimits(m_limits, commanded, pathLim, m_dia, source,
                                                m_kinCfg->getUnitCfg()) != STS_OK ||
      !CmdHelperPublic::checkMeaningfulDynamicLimits(commanded, pathLim, m_dia, source, m_kinCfg->getUnitCfg())) {
    return ERR_NOK;
  }
  return STS_OK;
}

CmdResult KinCmdJog::preExecute() {
  const CmdState state = getState();
  if (state != CmdState::ACTIVE && state != CmdState::DONE) {
    const CmdResult r = KinCmd::preExecute();
    if (isCmdFailure(r)) {
      return r;
    }
    if (m_kinData != nullptr) {
      data::ActiveKinCmdDataT active{};
      for (std::uint32_t i = 0; i < 16; ++i) {
        // For a jog the position field carries the 16 direction values and not a pose, so whoever
        // reads the active command data has to consider the command type.
        active.pos[i] = m_data.get().jogDir[i];
      }
      active.limits = m_limits.get();
      active.cos = m_targetCos.get();
      m_kinData->setActiveCmdData(active);
    }
  }
  const CmdResult r = setCmdStateActive();
  if (!isCmdFailure(r)) {
    m_preExecFinished = true;
  }
  return r;
}

// Grants a jog when the kinematics stands still and no command is unfinished. Otherwise it sets
// one diagnosis, which names the state of the running command or the present velocity.
CmdResult KinCmdJog::isAllowed() {
  ICmdFrame* own = getFrame();
  if (own != nullptr && own->getSubId() != 0) {
    return STS_OK;  // inserted or split behind another command
  }
  const CmdResult base = KinCmd::isAllowed();
  if (isCmdFailure(base)) {
    return base;
  }
  // Without kinematics data the velocity is taken as 0, which counts as standing.
  const double v = m_kinData != nullptr ? m_kinData->getIpoVel() : 0.0;
  ICmdFrame* active = activeFrameOf(getObj());
  const bool standing = std::fabs(v) < STANDSTILL_VEL;
  // With no active command, or one that is DONE, velocity 0 is granted and 0.2 is reported as a
  // velocity. With an ACTIVE command, velocity 0 is reported with the state "ACTIVE", while 0.2
  // again leads to the velocity report below.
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
  // The value is converted for the message only. Without a unit configuration it is shown
  // unconverted and with an empty unit.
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

// isAllowed sets its diagnosis without a command source, so the source of the frame is added here
// before the refusal is returned. The base prepare is not reached in that case.
CmdResult KinCmdJog::prepare(std::uint32_t level) {
  const CmdResult allowed = isAllowed();
  if (isCmdFailure(allowed)) {
    ICmdFrame* frame = getFrame();
    dia::IDia* dia = getObj() != nullptr ? getObj()->getDiagnosis() : nullptr;
    if (dia != nullptr && frame != nullptr) {
      dia->setCmdSourceInfo(frame->getSourceInfo());
    }
    return allowed;
  }
  return KinCmd::prepare(level);
}

CmdResult KinCmdJog::execute() {
  // A severe error ends the step with STS_OK and marks the preparation as finished, so it is not
  // started later.
  if (CmdHelper::checkForSevereKinError(getObj(), this, m_severeCounter, m_trace.get())) {
    m_preExecFinished = true;
    return STS_OK;
  }
  if (!m_preExecFinished) {
    const CmdResult r = preExecute();
    if (isCmdFailure(r) || !m_preExecFinished) {
      return r;
    }
  }
  // Only a command whose init failed lacks the outputs; the kernel never runs one.
  if (m_ipoPos == nullptr || m_ipoVel == nullptr || m_ipoAcc == nullptr || m_ipoJrk == nullptr) {
    return ERR_INVALID_POINTER;
  }
  // The state is kept from before the step, so that the check below sees the one step in which the
  // command goes from ACTIVE to DONE and reports just once.
  const CmdState before = getState();
  const CmdResult r = CmdHelper::executeKinMotionCmd(this, m_execJobList, m_trace.get(), m_kinData, m_kinStm,
                                                     m_ipoPos->get(), m_ipoVel->get(), m_ipoAcc->get(),
                                                     m_ipoJrk->get(), m_dia, true);
  if (before == CmdState::ACTIVE && getState() == CmdState::DONE && m_kinData != nullptr) {
    const double dist = std::fabs(m_kinData->getDistFromStart());
    // JOG_ABS counts as early after any real travel, JOG_REL only when short of its increment.
    // With an increment of 10, a distance of 4 is early and 10 is not, since 10 is not below 10
    // less the tolerance. A distance of 0 is not reported for either type.
    const bool early = dist > DIST_EPS && (m_type == KinCmdType::JOG_ABS ||
                                           (m_type == KinCmdType::JOG_REL && dist < m_data.get().jogIncr - DIST_EPS));
    ICmdFrame* frame = getFrame();
    if (early && m_dia != nullptr && frame != nullptr) {
      // The report does not change the result: the jog is still DONE and r is returned as the
      // helper gave it.
      m_dia->setNewDiag(0x090A0011, 0x0C550147, frame->getSourceInfo(), __FILE__, "execute", __LINE__, "%s", "");
      m_dia->sendDiagnosis(__FILE__, __func__, __LINE__);
    }
  }
  return r;
}

// The copy has the same type and is given the jog record; copy is cleared first so that the caller
// does not keep an old pointer on failure.
CmdResult KinCmdJog::createCopyWithCmdData(IKinCmd*& copy) {
  copy = nullptr;
  return copyWithCmdData(newOrNull<KinCmdJog>(m_type), m_data, copy);
}

}  // namespace motion::core::cmd::kin
