/*
 * Runs the linear move of a kinematics, with a second form, KinCmdMoveEx, that takes its target as
 * a described pose instead of 16 plain values. setCmdValues puts the target, coordinate system and
 * main diagnosis into members, init publishes those members to the job objects it creates, and the
 * execution steps pass the jobs' results to the shared motion helper. init relies on the data
 * stored by setCmdValues, and the steps rely on the output pointers that init obtained. useIpoIVAJ
 * and kinPoseFrom16 also serve other commands of this namespace.
 */
#include "motion/core/cmd/kin/kin_cmd_move.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "motion/commands/ext_dep_mgr.h"
#include "impl/cmd/kin/kin_cmd_copy.h"
#include "motion/core/cfg/i_kin_cfg.h"
#include "motion/core/cmd/cmd_helper.h"
#include "motion/core/cmd/cmd_helper_public.h"
#include "motion/core/data/i_kin_data.h"
#include "motion/core/debug_trace.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/obj_factory.h"

namespace motion::core::cmd::kin {

namespace {

// Registers a read of the final execution data and checks the container type with the cast. The
// result is false, with out null, if either step fails.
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

// Decides which interpolation jobs a command creates. Without a system configuration the answer is
// false, so JOB_IPO_KIN and JOB_RAW_IPO are used.
bool useIpoIVAJ() {
  const commands::SysCfgItems* sys = commands::ExtDepMgr::getInstance().getSysCfg();
  return sys != nullptr && sys->getItem<bool>(cfg::SysCfgFlatItemsEnum::USE_IPO_IVAJ);
}

namespace {
constexpr const char* MOVE_PUBLISHER = "KinCmdMove::setCmdValues()";
constexpr const char* MOVE_READER = "KinCmdMove::execute()";
}  // namespace

KinCmdMove::KinCmdMove(KinCmdType type, bool buffered) : KinCmd(type, buffered) {
  m_startPos.getRef() = KinPose{};
}

KinCmdMove::~KinCmdMove() {
  // m_jobObjects holds owning raw pointers; the command deletes them and empties the list.
  for (job::IJobObject* object : m_jobObjects) {
    delete object;
  }
  m_jobObjects.clear();
}

statemachine::PlcOpenCmdGroup KinCmdMove::getPlcOpenCmdType() const {
  return static_cast<statemachine::PlcOpenCmdGroup>(0x1001);
}

DynamicLimitsT KinCmdMove::getCommandDataLimits() { return m_data.get().lim; }

// Pairs each of the 16 values with the default meaning for its coordinate system, so value 3 gets
// meaning 3 of the table for cos. The count is set to 16 even if some values are not used by the
// kinematics.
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

// Both setCmdValues forms end here, so the published target, coordinate system and main diagnosis
// are filled in one place whichever record was given.
void KinCmdMove::setCmdInputs(CmdKinPose& pose, CmdTargetCOS cos, unsigned int mainDiag) {
  m_targetCos.set(cos);
  m_targetPose.set(pose);
  m_mainDiag.set(mainDiag);
}

CmdResult KinCmdMove::setCmdValues(const IContainer* data, const dia::CmdSourceInfo&, IObj*, bool) {
  const auto* record = containerCast<KinCmdMoveDatum>(data);
  // The cast gives null for a record of another type, and the method leaves before any member is
  // changed.
  if (record == nullptr) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_WRONG_DATA_ID);
    return ERR_WRONG_DATA_ID;
  }
  const KinCmdMoveDataT& in = record->get();
  CmdKinPose pose = kinPoseFrom16(in.targetPos, in.cos);
  m_data.set(in);
  setCmdInputs(pose, in.cos, KIN_MOVE_MAIN_DIAG);
  return STS_OK;
}

// Prepares the command in a fixed order: publish the inputs, create the jobs, run the base init,
// fetch the outputs, check the limits. The first failure ends it with its own error code.
CmdResult KinCmdMove::init(const dia::CmdSourceInfo& source) {
  const job::IJobSection* cmdData = &job::SectionNameList::g_cmdData;
  // Evaluation stops at the first failure, so the handler is tested before it is used and later
  // entries are not registered after an error.
  if (m_jobDataHandler == nullptr ||
      isMotionFailure(m_jobDataHandler->registerPublishMutable(job::KinStartPosDatum::getMyID(), cmdData,
                                                               MOVE_PUBLISHER, m_startPos)) ||
      isMotionFailure(m_jobDataHandler->registerPublish(job::KinCmdTargetCOSDatum::getMyID(), cmdData,
                                                        MOVE_PUBLISHER, &m_targetCos)) ||
      isMotionFailure(
          m_jobDataHandler->registerPublish(DynamicLimitsDatum::getMyID(), cmdData, MOVE_PUBLISHER, &m_limits)) ||
      isMotionFailure(m_jobDataHandler->registerPublish(job::CmdTargetKinPoseDatum::getMyID(), cmdData,
                                                        MOVE_PUBLISHER, &m_targetPose)) ||
      isMotionFailure(m_jobDataHandler->registerPublish(job::CmdMainDiagnosisDatum::getMyID(), cmdData,
                                                        MOVE_PUBLISHER, &m_mainDiag))) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_JOB_REGISTER);
    return ERR_JOB_REGISTER;
  }
  std::vector<const char*> names;
  // The IVAJ list has eight names and the other nine, because JOB_KIN_IVAJ replaces both
  // JOB_IPO_KIN and JOB_RAW_IPO.
  if (useIpoIVAJ()) {
    names = {JOB_GEO_LINEAR_POS, JOB_GEO_LINEAR_ADD_AXES, JOB_GEO_SLERP_ORI, JOB_GEO_BASE_PCS,
             JOB_KIN_SINGULARITY, JOB_KIN_IVAJ,           JOB_KIN_COMMON,    JOB_COS_POS};
  } else {
    names = {JOB_GEO_LINEAR_POS, JOB_GEO_LINEAR_ADD_AXES, JOB_GEO_SLERP_ORI, JOB_GEO_BASE_PCS, JOB_KIN_SINGULARITY,
             JOB_IPO_KIN,        JOB_KIN_COMMON,          JOB_RAW_IPO,       JOB_COS_POS};
  }
  // A command that is not buffered gets the chasing and the nonbuffered job and loses the
  // singularity job. From the IVAJ list that makes 8 + 2 - 1 = 9 jobs, from the other 9 + 2 - 1 =
  // 10.
  if (!isBuffered()) {
    names.push_back(JOB_KIN_CHASING);
    names.push_back(JOB_KIN_NONBUFFERED);
    // The names are C strings, so a plain comparison would compare addresses; strcmp compares the
    // text.
    const auto it = std::find_if(names.begin(), names.end(),
                                 [](const char* n) { return std::strcmp(n, JOB_KIN_SINGULARITY) == 0; });
    // The test guards the erase, which must not be called with the end iterator.
    if (it != names.end()) names.erase(it);
  }
  IObjFactory* factory = getCmdObjFactory();
  for (const char* name : names) {
    IAmCreatable* created = nullptr;
    if (factory == nullptr ||
        factory->createObj(name, ObjFactoryType::JOB_OBJECT, created) != result::OBJ_FACTORY_OK || created == nullptr) {
      return ERR_OBJ_FACTORY;
    }
    auto* object = dynamic_cast<job::IJobObject*>(created);
    // The factory has created something that is no job object. Nobody else holds it yet, so it is
    // freed here.
    if (object == nullptr) {
      delete created;
      return ERR_OBJ_FACTORY;
    }
    addJob(object);
  }
  // The base init needs the job objects in place and has to run before the results of the jobs are
  // looked up.
  const CmdResult base = KinCmd::init(source);
  if (isCmdFailure(base)) {
    return base;
  }
  // The four interpolator outputs go through readHandle, which also checks their type. The two
  // transformation data are registered directly and kept as containers.
  if (!readHandle(m_jobDataHandler, m_ipoPos, MOVE_READER) || !readHandle(m_jobDataHandler, m_ipoVel, MOVE_READER) ||
      !readHandle(m_jobDataHandler, m_ipoAcc, MOVE_READER) || !readHandle(m_jobDataHandler, m_ipoJrk, MOVE_READER) ||
      isMotionFailure(m_jobDataHandler->registerRead(job::JointTrafoCapabilitiesDatum::getMyID(),
                                                     &job::SectionNameList::g_execFinal, job::SECTION_MATCH_EARLIER,
                                                     MOVE_READER, m_jointTrafoCaps)) ||
      isMotionFailure(m_jobDataHandler->registerRead(job::KinematicsPosDatum::getMyID(),
                                                     &job::SectionNameList::g_execFinal, job::SECTION_MATCH_EARLIER,
                                                     MOVE_READER, m_kinematicsPos))) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_JOB_REGISTER);
    return ERR_JOB_REGISTER;
  }
  // Without the kinematics configuration no limit can be checked: refused
  // like limits out of range.
  if (m_kinCfg == nullptr) {
    return ERR_NOK;
  }
  const cfg::KinLimPathT pathLim = m_kinCfg->getPathLim();
  const DynamicLimitsT commanded = getCommandDataLimits();
  // commanded goes into both checks unchanged, while m_limits, published above, takes the outcome
  // of the first.
  if (CmdHelperPublic::checkAndSetDynamicLimits(m_limits, commanded, pathLim, m_dia, source,
                                                m_kinCfg->getUnitCfg()) != STS_OK ||
      !CmdHelperPublic::checkMeaningfulDynamicLimits(commanded, pathLim, m_dia, source, m_kinCfg->getUnitCfg())) {
    return ERR_NOK;
  }
  return STS_OK;
}

// Safe to repeat in this sense: once the command is ACTIVE or DONE, the base step and the active
// command data are left alone and only the state change is asked for again.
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
      // The helper writes to a plain array, which is then copied into active.pos; the array starts
      // as zeros, so entries the helper leaves out are 0.
      CmdHelper::copyCmdPoseToActivCmdTargetPos(m_targetPose.get(), pos);
      std::copy(std::begin(pos), std::end(pos), active.pos.begin());
      active.limits = m_limits.get();
      active.cos = m_targetCos.get();
      m_kinData->setActiveCmdData(active);
    }
  }
  const CmdResult r = setCmdStateActive();
  if (!isCmdFailure(r)) {
    // Set only after the state change succeeded, as executeStep takes this flag as the sign that
    // it may run the jobs.
    m_preExecFinished = true;
  }
  return r;
}

CmdResult KinCmdMove::execute() { return executeStep(false); }

CmdResult KinCmdMove::executeRecursive() { return executeStep(true); }

CmdResult KinCmdMove::executeStep(bool recursive) {
  // The recursive mark is set before anything else, so it is in place even when the step leaves
  // early on an error.
  if (recursive) {
    setRecursiveCall();
  }
  // With a severe error the helper takes over the step. The flag is set so that preExecute does
  // not run afterwards, and the caller sees STS_OK.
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
  // Called by a blending successor, the command neither writes the
  // kinematics' set-points nor ends its motion in the state machine: the
  // successor does both.
  return CmdHelper::executeKinMotionCmd(this, m_execJobList, m_trace.get(), m_kinData, m_kinStm, m_ipoPos->get(),
                                        m_ipoVel->get(), m_ipoAcc->get(), m_ipoJrk->get(), m_dia, !recursive);
}

// The copy keeps the type but is created as buffered, whatever the original was.
CmdResult KinCmdMove::createCopyWithCmdData(IKinCmd*& copy) {
  copy = nullptr;
  return copyWithCmdData(newOrNull<KinCmdMove>(m_type, true), m_data, copy);
}

// ---- KinCmdMoveEx ------------------------------------------------------------

KinCmdMoveEx::KinCmdMoveEx(KinCmdType type, bool buffered) : KinCmdMove(type, buffered) {}

// The pose is converted before any member is set, so a target that copyKinPose refuses leaves the
// former command data untouched.
CmdResult KinCmdMoveEx::setCmdValues(const IContainer* data, const dia::CmdSourceInfo&, IObj*, bool) {
  const auto* record = containerCast<KinCmdMoveExDatum>(data);
  if (record == nullptr) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_WRONG_DATA_ID);
    return ERR_WRONG_DATA_ID;
  }
  CmdKinPose pose;
  const CmdResult copied = CmdHelper::copyKinPose(record->get().targetPose, pose);
  if (isCmdFailure(copied)) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, copied);
    return copied;
  }
  setCmdInputs(pose, record->get().cos, KIN_MOVE_MAIN_DIAG);
  m_dataEx.set(record->get());
  return STS_OK;
}

// Passes on m_dataEx and not m_data, since this form's setCmdValues stores its record there.
CmdResult KinCmdMoveEx::createCopyWithCmdData(IKinCmd*& copy) {
  copy = nullptr;
  return copyWithCmdData(newOrNull<KinCmdMoveEx>(m_type, true), m_dataEx, copy);
}

}  // namespace motion::core::cmd::kin
