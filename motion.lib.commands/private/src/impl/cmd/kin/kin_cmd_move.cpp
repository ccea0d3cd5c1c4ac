#include "motion/core/cmd/kin/kin_cmd_move.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "motion/commands/ext_dep_mgr.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/cmd/cmd_helper.h"
#include "motion/core/cmd/cmd_helper_public.h"
#include "motion/core/data/i_kin_data.h"
#include "motion/core/debug_trace.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/obj_factory.h"

namespace motion::core::cmd::kin {

namespace {

template <typename D>
bool readHandle(job::IJobDataHandler* handler, const D*& out, const char* reader) {
  const IContainer* c = nullptr;
  out = nullptr;
  if (isMotionFailure(handler->registerRead(D::getMyID(), &job::SectionNameList::g_execFinal,
                                            job::SECTION_MATCH_EARLIER, reader, c))) {
    return false;
  }
  out = containerCast<D>(c);
  return out != nullptr;
}
}  // namespace

bool useIpoIVAJ() {
  const commands::SysCfgItems* sys = commands::ExtDepMgr::getInstance().getSysCfg();
  return sys != nullptr && sys->getItem<bool>(cfg::SysCfgFlatItemsEnum::USE_IPO_IVAJ);
}

KinCmdMove::KinCmdMove(KinCmdType type, bool buffered) : KinCmd(type, buffered) {
  m_startPos.getRef() = KinPose{};
}

const char* KinCmdMove::traceFile() const { return __FILE__; }

std::vector<KinCmdMove::Published> KinCmdMove::publishOrder() const {
  return {Published::START_POS,   Published::TARGET_COS, Published::LIMITS,
          Published::TARGET_POSE, Published::RECORD,     Published::MAIN_DIAG};
}

// The base deletes every job object of the list, the options' included.
KinCmdMove::~KinCmdMove() = default;

void KinCmdMove::deleteOwnJobObjects() {
  // Only the objects this command created: option jobs handed to it stay.
  for (IAmCreatable* object : m_ownJobObjects) {
    auto* job = dynamic_cast<job::IJobObject*>(object);
    const auto it = std::find(m_jobObjects.begin(), m_jobObjects.end(), job);
    if (job != nullptr && it != m_jobObjects.end()) {
      m_jobObjects.erase(it);
    }
    delete object;
  }
  m_ownJobObjects.clear();
}

statemachine::PlcOpenCmdGroup KinCmdMove::getPlcOpenCmdType() const {
  return static_cast<statemachine::PlcOpenCmdGroup>(0x1001);
}

CmdKinPose kinPoseFrom16(const std::array<double, KIN_POSE_ADD_AXES>& values, CmdTargetCOS cos) {
  std::uint32_t meanings[16] = {};
  CmdHelper::setDefaultMeaning(cos, meanings);
  CmdKinPose pose;
  for (std::uint32_t i = 0; i < 16; ++i) {
    pose.pairs[i].value = values[i];
    pose.pairs[i].meaning = meanings[i];
  }
  pose.count = 16;
  return pose;
}

void KinCmdMove::setCmdInputs(const CmdKinPose& pose, CmdTargetCOS cos, unsigned int mainDiag) {
  m_targetCos.set(cos);
  m_targetPose.set(pose);
  m_mainDiag.set(mainDiag);
}

CmdResult KinCmdMove::setCmdValues(const IContainer* data, const dia::CmdSourceInfo&, IObj*, bool) {
  const auto* record = containerCast<KinCmdMoveDatum>(data);
  if (record == nullptr) {
    traceMsg(TraceType::TRACE_ERROR, traceFile(), __func__, __LINE__, ERR_WRONG_DATA_ID);
    return ERR_WRONG_DATA_ID;
  }
  const KinCmdMoveDataT& in = record->get();
  const CmdKinPose pose = kinPoseFrom16(in.pose.addAxes, static_cast<CmdTargetCOS>(in.cos));
  m_data.set(in);
  setCmdInputs(pose, static_cast<CmdTargetCOS>(in.cos), KIN_MOVE_MAIN_DIAG);
  return STS_OK;
}

std::vector<const char*> KinCmdMove::jobObjectNames() const {
  std::vector<const char*> names;
  if (useIpoIVAJ()) {
    names = {JOB_GEO_LINEAR_POS, JOB_GEO_LINEAR_ADD_AXES, JOB_GEO_SLERP_ORI, JOB_GEO_BASE_PCS,
             JOB_KIN_SINGULARITY, JOB_KIN_IVAJ,           JOB_KIN_COMMON,    JOB_COS_POS};
  } else {
    names = {JOB_GEO_LINEAR_POS, JOB_GEO_LINEAR_ADD_AXES, JOB_GEO_SLERP_ORI, JOB_GEO_BASE_PCS, JOB_KIN_SINGULARITY,
             JOB_IPO_KIN,        JOB_KIN_COMMON,          JOB_RAW_IPO,       JOB_COS_POS};
  }
  if (!isBuffered()) {
    names.push_back(JOB_KIN_CHASING);
    names.push_back(JOB_KIN_NONBUFFERED);
    const auto it = std::find_if(names.begin(), names.end(),
                                 [](const char* n) { return std::strcmp(n, JOB_KIN_SINGULARITY) == 0; });
    if (it != names.end()) names.erase(it);
  }
  return names;
}

CmdResult KinCmdMove::createJobObjects(const std::vector<const char*>& names) {
  IObjFactory* factory = getCmdObjFactory();
  for (const char* name : names) {
    IAmCreatable* created = nullptr;
    if (factory == nullptr ||
        factory->createObj(name, ObjFactoryType::JOB_OBJECT, created) != result::OBJ_FACTORY_OK || created == nullptr) {
      // A job object that does not exist is a plain refusal: the move is
      // never reported without its jobs.
      return ERR_OBJ_FACTORY;
    }
    auto* object = dynamic_cast<job::IJobObject*>(created);
    if (object == nullptr) {
      delete created;
      return ERR_OBJ_FACTORY;
    }
    m_ownJobObjects.push_back(created);
    addJob(object);
  }
  return STS_OK;
}

CmdResult KinCmdMove::init(const dia::CmdSourceInfo& source) {
  if (m_jobDataHandler == nullptr) {
    traceMsg(TraceType::TRACE_ERROR, traceFile(), __func__, __LINE__, ERR_OBJ_FACTORY);
    return ERR_OBJ_FACTORY;
  }
  const job::IJobSection* cmdData = &job::SectionNameList::g_cmdData;
  const char* const REG_SET = publishRegistrant();
  for (const Published datum : publishOrder()) {
    std::uint32_t r = 0;
    switch (datum) {
      case Published::START_POS:
        r = m_jobDataHandler->registerPublishMutable(job::KinStartPosDatum::getMyID(), cmdData, REG_SET, m_startPos);
        break;
      case Published::TARGET_COS:
        r = m_jobDataHandler->registerPublish(job::KinCmdTargetCOSDatum::getMyID(), cmdData, REG_SET, &m_targetCos);
        break;
      case Published::LIMITS:
        r = registerLimits(REG_SET);
        break;
      case Published::TARGET_POSE:
        r = targetPoseMutable() ? m_jobDataHandler->registerPublishMutable(job::CmdTargetKinPoseDatum::getMyID(),
                                                                           cmdData, REG_SET, m_targetPose)
                                : m_jobDataHandler->registerPublish(job::CmdTargetKinPoseDatum::getMyID(), cmdData,
                                                                    REG_SET, &m_targetPose);
        break;
      case Published::RECORD:
        r = registerRecord();
        break;
      case Published::MAIN_DIAG:
        r = m_jobDataHandler->registerPublish(job::CmdMainDiagnosisDatum::getMyID(), cmdData, REG_SET, &m_mainDiag);
        break;
      case Published::EXTRA:
        r = registerExtra();
        break;
    }
    if (isMotionFailure(r)) {
      traceMsg(TraceType::TRACE_ERROR, traceFile(), __func__, __LINE__, ERR_JOB_REGISTER);
      return ERR_JOB_REGISTER;
    }
  }
  deleteOwnJobObjects();
  const CmdResult created = createJobObjects(jobObjectNames());
  if (isCmdFailure(created)) {
    return created;
  }
  const CmdResult base = KinCmd::init(source);
  if (isCmdFailure(base)) {
    return base;
  }
  const CmdResult after = afterBaseInit();
  if (isCmdFailure(after)) {
    return after;
  }
  const IContainer* caps = nullptr;
  const IContainer* kinPos = nullptr;
  const char* const ipoReader = ipoReadRegistrant();
  if (!readHandle(m_jobDataHandler, m_ipoPos, ipoReader) || !readHandle(m_jobDataHandler, m_ipoVel, ipoReader) ||
      !readHandle(m_jobDataHandler, m_ipoAcc, ipoReader) || !readHandle(m_jobDataHandler, m_ipoJrk, ipoReader) ||
      !readAfterIpo() ||
      (readsTrafoInfo() && (isMotionFailure(m_jobDataHandler->registerRead(job::JointTrafoCapabilitiesDatum::getMyID(),
                                                     &job::SectionNameList::g_execFinal, job::SECTION_MATCH_EARLIER,
                                                     trafoInfoReadRegistrant(), caps)) ||
      isMotionFailure(m_jobDataHandler->registerRead(job::KinematicsPosDatum::getMyID(),
                                                     &job::SectionNameList::g_execFinal, job::SECTION_MATCH_EARLIER,
                                                     trafoInfoReadRegistrant(), kinPos))))) {
    traceMsg(TraceType::TRACE_ERROR, traceFile(), __func__, __LINE__, ERR_JOB_REGISTER);
    return ERR_JOB_REGISTER;
  }
  m_jointTrafoCaps = caps;
  m_kinematicsPos = kinPos;
  return finishInit(source);
}

CmdResult KinCmdMove::finishInit(const dia::CmdSourceInfo& source) {
  if (m_kinCfg == nullptr) {
    traceMsg(TraceType::TRACE_ERROR, traceFile(), __func__, __LINE__, ERR_INVALID_POINTER, "m_kinCfg");
    return ERR_INVALID_POINTER;
  }
  const cfg::KinLimPathT pathLim = m_kinCfg->getPathLim();
  const DynamicLimitsT commanded = getCommandDataLimits();
  if (CmdHelperPublic::checkAndSetDynamicLimits(m_limits, commanded, pathLim, m_dia, source,
                                                m_kinCfg->getUnitCfg()) != STS_OK ||
      !CmdHelperPublic::checkMeaningfulDynamicLimits(commanded, pathLim, m_dia, source, m_kinCfg->getUnitCfg())) {
    return ERR_NOK;
  }
  return STS_OK;
}

CmdResult KinCmdMove::preExecute() {
  const CmdState state = getState();
  if (state != CmdState::ACTIVE && state != CmdState::DONE) {
    const CmdResult r = KinCmd::preExecute();
    if (isCmdFailure(r)) {
      return r;
    }
    if (m_kinData != nullptr) {
      data::ActiveKinCmdDataT active{};
      double pos[16] = {};
      fillActiveTarget(pos);
      std::copy(std::begin(pos), std::end(pos), active.pos.begin());
      active.limits = activeLimits();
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

CmdResult KinCmdMove::registerLimits(const char* registrant) {
  return m_jobDataHandler->registerPublish(DynamicLimitsDatum::getMyID(), &job::SectionNameList::g_cmdData, registrant,
                                           &m_limits);
}

void KinCmdMove::fillActiveTarget(double (&pos)[16]) const {
  CmdHelper::copyCmdPoseToActivCmdTargetPos(m_targetPose.get(), pos);
}

CmdResult KinCmdMove::executeInternal(bool recursive) {
  if (recursive && marksRecursion()) {
    setRecursiveCall();
  }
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
    traceMsg(TraceType::TRACE_ERROR, traceFile(), __func__, __LINE__, ERR_INVALID_POINTER, "interpolator outputs");
    return ERR_INVALID_POINTER;
  }
  // Called by a blending successor, the command neither writes the
  // kinematics' set-points nor ends its motion in the state machine: the
  // successor does both.
  return CmdHelper::executeKinMotionCmd(this, m_execJobList, m_trace.get(), m_kinData, m_kinStm, m_ipoPos->get(),
                                        m_ipoVel->get(), m_ipoAcc->get(), m_ipoJrk->get(), m_dia, !recursive);
}

CmdResult KinCmdMove::createCopyWithCmdData(IKinCmd*& copy) {
  copy = nullptr;
  auto* command = new (std::nothrow) KinCmdMove(m_type, true);
  if (command == nullptr) {
    return ERR_OUT_OF_MEMORY;
  }
  copy = command;
  return command->setCmdValues(&m_data, dia::CmdSourceInfo{}, nullptr, true);
}

// ---- KinCmdMoveEx ------------------------------------------------------------

KinCmdMoveEx::KinCmdMoveEx(KinCmdType type, bool buffered) : KinCmdMove(type, buffered) {}

CmdResult KinCmdMoveEx::setCmdValues(const IContainer* data, const dia::CmdSourceInfo&, IObj*, bool) {
  const auto* record = containerCast<KinCmdMoveExDatum>(data);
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
  setCmdInputs(pose, static_cast<CmdTargetCOS>(record->get().cos), KIN_MOVE_MAIN_DIAG);
  m_dataEx.set(record->get());
  return STS_OK;
}

CmdResult KinCmdMoveEx::createCopyWithCmdData(IKinCmd*& copy) {
  copy = nullptr;
  auto* command = new (std::nothrow) KinCmdMoveEx(m_type, true);
  if (command == nullptr) {
    return ERR_OUT_OF_MEMORY;
  }
  copy = command;
  return command->setCmdValues(&m_dataEx, dia::CmdSourceInfo{}, nullptr, true);
}

}  // namespace motion::core::cmd::kin
