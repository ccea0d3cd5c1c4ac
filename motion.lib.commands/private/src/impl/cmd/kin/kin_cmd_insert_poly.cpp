/*
 * Runs a path command whose shape comes from fifth-degree polynomial jobs for position and
 * additional axes and a B-spline job for orientation. setCmdValues must come first, because init
 * checks the limits stored there. init publishes the command's members to the jobs, creates the
 * job objects, and keeps pointers to the interpolator outputs. Each execution step then passes
 * those outputs to the shared motion helper, after preExecute has made the command active.
 */
#include "motion/commands/ext_dep_mgr.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/cmd/cmd_helper.h"
#include "motion/core/cmd/cmd_helper_public.h"
#include "motion/core/cmd/kin/kin_cmd_move.h"
#include "motion/core/data/i_kin_data.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/obj_factory.h"

namespace motion::core::cmd::kin {

namespace {
// The transition traces under its source's name as the log readers know it.
constexpr const char* TRACE_FILE = "motion.lib.commands/private/src/impl/cmd/kin/kin_cmd_insert_poly";
constexpr const char* PUBLISHER = "KinCmdInsertPoly::setCmdValues()";
constexpr const char* READER = "KinCmdInsertPoly::execute()";

// registerRead yields an untyped container, and the cast turns it into the wanted datum. A failed
// registration and a container of another type both give false and leave out null.
template <typename D>
bool readExecFinal(job::IJobDataHandler* handler, const D*& out) {
  const IContainer* c = nullptr;
  out = nullptr;
  if (isMotionFailure(handler->registerRead(D::getMyID(), &job::SectionNameList::g_execFinal,
                                            job::SECTION_MATCH_EARLIER, READER, c))) {
    return false;
  }
  out = containerCast<D>(c);
  return out != nullptr;
}
}  // namespace

KinCmdInsertPoly::KinCmdInsertPoly() : KinCmd(KinCmdType::INSERT_POLY, true) { m_startPos.getRef() = KinPose{}; }

KinCmdInsertPoly::~KinCmdInsertPoly() {
  // The command owns the job objects in m_jobObjects, so they are deleted here and the list is
  // emptied to keep no dangling pointers.
  for (job::IJobObject* object : m_jobObjects) {
    delete object;
  }
  m_jobObjects.clear();
}

statemachine::PlcOpenCmdGroup KinCmdInsertPoly::getPlcOpenCmdType() const {
  return static_cast<statemachine::PlcOpenCmdGroup>(0x1001);
}

// Takes the same record type as the linear move. A record of another type is refused before any
// member is changed, so the former values stay.
CmdResult KinCmdInsertPoly::setCmdValues(const IContainer* data, const dia::CmdSourceInfo&, IObj*, bool) {
  const auto* record = containerCast<KinCmdMoveDatum>(data);
  if (record == nullptr) {
    traceMsg(TraceType::TRACE_ERROR, TRACE_FILE, __func__, __LINE__, ERR_WRONG_DATA_ID);
    return ERR_WRONG_DATA_ID;
  }
  const KinCmdMoveDataT& in = record->get();
  m_data.set(in);
  const auto cos = in.cos;
  m_targetPose.set(kinPoseFrom16(in.targetPos, cos));
  m_targetCos.set(cos);
  m_mainDiag.set(KIN_MOVE_MAIN_DIAG);
  return STS_OK;
}

CmdResult KinCmdInsertPoly::init(const dia::CmdSourceInfo& source) {
  const job::IJobSection* cmdData = &job::SectionNameList::g_cmdData;
  // The null test stands first because the chain stops at the first true term, so no call goes
  // through a missing handler. The start pose is published as mutable, since the command itself
  // only presets it with a default pose.
  if (m_jobDataHandler == nullptr ||
      isMotionFailure(m_jobDataHandler->registerPublishMutable(job::KinStartPosDatum::getMyID(), cmdData, PUBLISHER,
                                                               m_startPos)) ||
      isMotionFailure(
          m_jobDataHandler->registerPublish(job::KinCmdTargetCOSDatum::getMyID(), cmdData, PUBLISHER, &m_targetCos)) ||
      isMotionFailure(m_jobDataHandler->registerPublish(DynamicLimitsDatum::getMyID(), cmdData, PUBLISHER, &m_limits)) ||
      isMotionFailure(m_jobDataHandler->registerPublish(job::CmdTargetKinPoseDatum::getMyID(), cmdData, PUBLISHER,
                                                        &m_targetPose)) ||
      isMotionFailure(
          m_jobDataHandler->registerPublish(job::CmdMainDiagnosisDatum::getMyID(), cmdData, PUBLISHER, &m_mainDiag))) {
    traceMsg(TraceType::TRACE_ERROR, TRACE_FILE, __func__, __LINE__, ERR_JOB_REGISTER);
    return ERR_JOB_REGISTER;
  }
  // With IVAJ, JOB_KIN_IVAJ stands in for both JOB_IPO_KIN and JOB_RAW_IPO, which gives seven jobs
  // instead of eight. The geometry jobs are the same in both lists.
  const std::vector<const char*> names =
      useIpoIVAJ() ? std::vector<const char*>{JOB_GEO_POLY5_ADD_AXES, JOB_GEO_POLY5_POS, JOB_GEO_BSPLINE_ORI,
                                              JOB_GEO_BASE_PCS,       JOB_KIN_IVAJ,      JOB_KIN_COMMON,
                                              JOB_COS_POS}
                   : std::vector<const char*>{JOB_GEO_POLY5_ADD_AXES, JOB_GEO_POLY5_POS, JOB_GEO_BSPLINE_ORI,
                                              JOB_GEO_BASE_PCS,       JOB_IPO_KIN,       JOB_KIN_COMMON,
                                              JOB_RAW_IPO,            JOB_COS_POS};
  IObjFactory* factory = getCmdObjFactory();
  for (const char* name : names) {
    IAmCreatable* created = nullptr;
    if (factory == nullptr ||
        factory->createObj(name, ObjFactoryType::JOB_OBJECT, created) != result::OBJ_FACTORY_OK || created == nullptr) {
      return ERR_OBJ_FACTORY;
    }
    auto* object = dynamic_cast<job::IJobObject*>(created);
    // An object that is no job has not been handed to addJob yet, so it must be deleted here or it
    // would leak.
    if (object == nullptr) {
      delete created;
      return ERR_OBJ_FACTORY;
    }
    addJob(object);
  }
  // The base init comes after the job objects are added and before the outputs are read, as it
  // builds the job lists from which the command runs.
  const CmdResult base = KinCmd::init(source);
  if (isCmdFailure(base)) {
    return base;
  }
  if (!readExecFinal(m_jobDataHandler, m_ipoPos) || !readExecFinal(m_jobDataHandler, m_ipoVel) ||
      !readExecFinal(m_jobDataHandler, m_ipoAcc) || !readExecFinal(m_jobDataHandler, m_ipoJrk) ||
      !readExecFinal(m_jobDataHandler, m_jointTrafoCaps) || !readExecFinal(m_jobDataHandler, m_kinematicsPos)) {
    traceMsg(TraceType::TRACE_ERROR, TRACE_FILE, __func__, __LINE__, ERR_JOB_REGISTER);
    return ERR_JOB_REGISTER;
  }
  // Without the kinematics configuration no limit can be checked: refused
  // like limits out of range.
  if (m_kinCfg == nullptr) {
    return ERR_NOK;
  }
  const cfg::KinLimPathT pathLim = m_kinCfg->getPathLim();
  // Both checks work on the limits as commanded. m_limits was published by address further up, so
  // what is set here is what the readers of that datum get.
  const DynamicLimitsT& commanded = m_data.get().lim;
  if (CmdHelperPublic::checkAndSetDynamicLimits(m_limits, commanded, pathLim, m_dia, source,
                                                m_kinCfg->getUnitCfg()) != STS_OK ||
      !CmdHelperPublic::checkMeaningfulDynamicLimits(commanded, pathLim, m_dia, source, m_kinCfg->getUnitCfg())) {
    return ERR_NOK;
  }
  return STS_OK;
}

CmdResult KinCmdInsertPoly::preExecute() {
  const CmdState state = getState();
  if (state != CmdState::ACTIVE && state != CmdState::DONE) {
    const CmdResult r = KinCmd::preExecute();
    if (isCmdFailure(r)) {
      return r;
    }
    // The active command data are written once, on the way to ACTIVE, and after the base step has
    // succeeded.
    if (m_kinData != nullptr) {
      data::ActiveKinCmdDataT active{};
      const CmdKinPose& target = m_targetPose.get();
      for (std::uint32_t i = 0; i < 16; ++i) {
        // Only the values are taken over; the meaning of each pair is dropped, and the coordinate
        // system is passed beside them in active.cos.
        active.pos[i] = target.pairs[i].value;
      }
      active.limits = m_limits.get();
      active.cos = m_targetCos.get();
      m_kinData->setActiveCmdData(active);
    }
  }
  const CmdResult r = setCmdStateActive();
  // The flag stays false when the change to ACTIVE is refused, so the next step calls preExecute
  // again.
  if (!isCmdFailure(r)) {
    m_preExecFinished = true;
  }
  return r;
}

CmdResult KinCmdInsertPoly::execute() { return executeStep(false); }

CmdResult KinCmdInsertPoly::executeRecursive() { return executeStep(true); }

CmdResult KinCmdInsertPoly::executeStep(bool recursive) {
  // On a severe kinematics error the step ends with STS_OK. Setting the flag keeps later steps
  // from running preExecute for a command that is being ended.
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
  // The last argument is true for execute and false for executeRecursive; this is the one
  // difference between the two forms.
  return CmdHelper::executeKinMotionCmd(this, m_execJobList, m_trace.get(), m_kinData, m_kinStm, m_ipoPos->get(),
                                        m_ipoVel->get(), m_ipoAcc->get(), m_ipoJrk->get(), m_dia, !recursive);
}

}  // namespace motion::core::cmd::kin
