/*
 * Runs a direct move whose dynamic limits are given as factors on the limits of the single axes.
 * setCmdValues stores the target and the factors, and init publishes them and creates the
 * asynchronous geometry and interpolation jobs. The factors cannot be judged in init itself, so
 * init adds checkDynamicLimits to the preparation list, where it runs at the section in which the
 * axis configurations are ready. That job passes each axis to checkMeaningfulDynamicLimitsAsync,
 * the first function here. The execution steps then work as in the other motion commands, on
 * output pointers obtained by init.
 */
#include <algorithm>
#include <cmath>

#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cmd/cmd_helper.h"
#include "motion/core/cmd/cmd_helper_public.h"
#include "motion/core/cmd/kin/kin_cmd_move.h"
#include "motion/core/ipo/ipo_kin_async.h"
#include "motion/core/job/misc/job_obj_kin_common.h"
#include "motion/core/obj_factory.h"
#include "motion/core/job/i_job_object.h"
#include "motion/core/data/i_kin_data.h"

#include "../cmd_helper_public_internal.h"

namespace motion::core::cmd {

// Multiplies each axis limit by its factor and demands that the product reaches a minimum. After
// the first test of the factors, the checks do not stop at a failure, so one call can report
// several limits; the result is false if any of them failed.
bool CmdHelperPublic::checkMeaningfulDynamicLimitsAsync(const DynamicLimitsT& commanded, const cfg::AxsLimT& lim,
                                                        dia::IDia* dia, const dia::CmdSourceInfo& source,
                                                        const cfg::IObjUnitCfg* unitCfg) {
  constexpr std::uint32_t MAIN = 0x090F2006;
  // 365 days of 86400 seconds. It bounds how long reaching the full velocity or acceleration may
  // take.
  constexpr double YEAR = 31536000.0;
  // The factors are prepared in a copy, because the helper changes its argument and commanded must
  // stay as given.
  DynamicLimitsT f = commanded;
  ipo::IpoKinAsyncHelper::prepareDynamicFactors(f);
  // A factor that is not a number or not finite passes every comparison
  // below, and 0 would be a divisor in the reports: none of them is a factor.
  // A negative factor is reported by the checks themselves.
  for (double v : {f.vel, f.acc, f.dec, f.jerkAcc, f.jerkDec}) {
    if (!std::isfinite(v) || v == 0.0) {
      // A factor that is not finite is shown as 0 in the report. This test ends the function at
      // once, since the divisions below need usable factors.
      sendDiagFull(0.0, std::isfinite(v) ? v : 0.0, UnitValueType::VELOCITY, dia, MAIN, 0x0C560100, source, unitCfg,
                   "less than lower limit; limit");
      return false;
    }
  }
  bool ok = true;
  // With velNeg 100 and factor 0.5 the product 50 passes; with factor -0.1 it is -10 and fails.
  // The report gives 1e-10 divided by the factor, which is the axis limit at which the product
  // would just reach the bound.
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
  // The acceleration must be able to reach the larger velocity limit within a year, and is at
  // least 1e-10. For velocities 63072 and 31536 the minimum is 63072 / 31536000 = 0.002; an
  // acceleration of 0.003 with factor 0.5 gives 0.0015 and fails, and the report names 0.002 / 0.5
  // = 0.004.
  const double minAcc = std::max(std::max(lim.velPos, lim.velNeg) / YEAR, 1e-10);
  if (lim.acc * f.acc < minAcc) {
    sendDiagFull(minAcc / f.acc, lim.acc, UnitValueType::ACCELERATION, dia, MAIN, 0x0C560101, source, unitCfg,
                 "less than lower limit; limit");
    ok = false;
  }
  // The deceleration is held against the same minimum as the acceleration but has its own
  // diagnosis number.
  if (lim.dec * f.dec < minAcc) {
    sendDiagFull(minAcc / f.dec, lim.dec, UnitValueType::ACCELERATION, dia, MAIN, 0x0C560102, source, unitCfg,
                 "less than lower limit; limit");
    ok = false;
  }
  // Jerk is checked as soon as one of the two limits is set. With jerkAcc 100 and jerkDec 0 both
  // are checked, and the 0 fails against the minimum of at least 1e-4; with both at 0 the block is
  // skipped and jerk plays no part.
  if (std::fabs(lim.jerkAcc) >= 1e-4 || std::fabs(lim.jerkDec) >= 1e-4) {
    helper_internal::sendJerkCfgMessage(lim, dia, source, unitCfg);
    // The same rule one order higher: the jerk has to build up the axis acceleration within a
    // year, with 1e-4 as the floor.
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
// Result with which checkDynamicLimits ends the preparation job when the limits of an axis are
// refused.
constexpr job::JobResult JOB_E_LIMITS = 0xF0000004;
using KinAxsCfgDatum = job::JobNamedType<job::KinAxsCfgRecord, KinAxsCfg___t>;
}  // namespace

namespace {
constexpr const char* ASYNC_PUBLISHER = "KinCmdMoveDirectAsync::setCmdValues()";
constexpr const char* ASYNC_READER = "KinCmdMoveDirectAsync::execute()";
// Typed read of the final execution data, used for the interpolator outputs. It also fails when
// the container is not of type D.
template <typename D>
bool readAsyncFinal(job::IJobDataHandler* handler, const D*& out) {
  const IContainer* c = nullptr;
  out = nullptr;
  if (isMotionFailure(handler->registerRead(D::getMyID(), &job::SectionNameList::g_execFinal,
                                            job::SECTION_MATCH_EARLIER, ASYNC_READER, c))) {
    return false;
  }
  out = containerCast<D>(c);
  return out != nullptr;
}

// Untyped read in which the caller chooses section and reader name. It does not look at the type,
// so the caller has to cast and test where that matters.
bool readAsync(job::IJobDataHandler* handler, unsigned long id, const job::IJobSection& section, const char* reader,
               const IContainer*& out) {
  out = nullptr;
  return !isMotionFailure(handler->registerRead(id, &section, job::SECTION_MATCH_EARLIER, reader, out));
}
}  // namespace

KinCmdMoveDirectAsync::KinCmdMoveDirectAsync(KinCmdType type, bool buffered) : KinCmd(type, buffered) {
  m_startPos.getRef() = KinPose{};
}

KinCmdMoveDirectAsync::~KinCmdMoveDirectAsync() = default;

statemachine::PlcOpenCmdGroup KinCmdMoveDirectAsync::getPlcOpenCmdType() const {
  return static_cast<statemachine::PlcOpenCmdGroup>(0x1001);
}

// checkDynamicLimits takes the factors from here; the Ex form has its own version, as its record
// lies in m_dataEx.
DynamicLimitsT KinCmdMoveDirectAsync::getCommandDataLimFact() const { return m_data.get().lim; }

// Fills the four published members. The factors have a member of their own, because the jobs get
// them as factors and not as absolute limits.
void KinCmdMoveDirectAsync::setCmdInputs(const CmdKinPose& pose, CmdTargetCOS cos, unsigned int mainDiag,
                                         const DynamicLimitsT& factors) {
  m_targetCos.set(cos);
  m_targetPose.set(pose);
  m_factors.set(factors);
  m_mainDiag.set(mainDiag);
}

// The 16 plain values are given their default meanings for the coordinate system before they are
// stored. A record of the wrong type changes nothing.
CmdResult KinCmdMoveDirectAsync::setCmdValues(const IContainer* data, const dia::CmdSourceInfo&, IObj*, bool) {
  const auto* record = containerCast<KinCmdMoveDirectAsyncDatum>(data);
  if (record == nullptr) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_WRONG_DATA_ID);
    return ERR_WRONG_DATA_ID;
  }
  const CmdKinPose pose = kinPoseFrom16(record->get().targetPos, record->get().cos);
  m_data.set(record->get());
  setCmdInputs(pose, record->get().cos, KIN_MOVE_MAIN_DIAG, record->get().lim);
  return STS_OK;
}

KinCmdMoveDirectAsyncEx::KinCmdMoveDirectAsyncEx(KinCmdType type, bool buffered)
    : KinCmdMoveDirectAsync(type, buffered) {}

KinCmdMoveDirectAsyncEx::~KinCmdMoveDirectAsyncEx() = default;

DynamicLimitsT KinCmdMoveDirectAsyncEx::getCommandDataLimFact() const { return m_dataEx.get().lim; }

CmdResult KinCmdMoveDirectAsyncEx::setCmdValues(const IContainer* data, const dia::CmdSourceInfo&, IObj*, bool) {
  const auto* record = containerCast<KinCmdMoveDirectAsyncExDatum>(data);
  if (record == nullptr) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_WRONG_DATA_ID);
    return ERR_WRONG_DATA_ID;
  }
  m_dataEx.set(record->get());
  CmdKinPose pose;
  // Unlike the plain form, the target already carries its description, so it is converted by
  // copyKinPose, whose error is traced and returned as it is.
  const CmdResult copied = CmdHelper::copyKinPose(record->get().targetPose, pose);
  if (isCmdFailure(copied)) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, copied);
    return copied;
  }
  setCmdInputs(pose, record->get().cos, KIN_MOVE_MAIN_DIAG, record->get().lim);
  return STS_OK;
}

// Publishes the factors under DynamicLimitsFactDatum, where the linear move publishes its limits
// under DynamicLimitsDatum. No limit is checked here; that is left to the job added at the end.
CmdResult KinCmdMoveDirectAsync::init(const dia::CmdSourceInfo& source) {
  const job::IJobSection* cmdData = &job::SectionNameList::g_cmdData;
  if (m_jobDataHandler == nullptr ||
      isMotionFailure(m_jobDataHandler->registerPublishMutable(job::KinStartPosDatum::getMyID(), cmdData,
                                                               ASYNC_PUBLISHER, m_startPos)) ||
      isMotionFailure(m_jobDataHandler->registerPublish(DynamicLimitsFactDatum::getMyID(), cmdData, ASYNC_PUBLISHER,
                                                        &m_factors)) ||
      isMotionFailure(m_jobDataHandler->registerPublish(job::KinCmdTargetCOSDatum::getMyID(), cmdData,
                                                        ASYNC_PUBLISHER, &m_targetCos)) ||
      isMotionFailure(m_jobDataHandler->registerPublish(job::CmdTargetKinPoseDatum::getMyID(), cmdData,
                                                        ASYNC_PUBLISHER, &m_targetPose)) ||
      isMotionFailure(m_jobDataHandler->registerPublish(job::CmdMainDiagnosisDatum::getMyID(), cmdData,
                                                        ASYNC_PUBLISHER, &m_mainDiag))) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_JOB_REGISTER);
    return ERR_JOB_REGISTER;
  }
  // Five jobs for a buffered command. One that is not buffered gets two more, seven in all, and
  // there is no singularity job to take out.
  std::vector<const char*> names = {JOB_GEO_BASE_ASYNC, JOB_GEO_ASYNC_ADD_AXES, JOB_IPO_KIN_ASYNC, JOB_KIN_COMMON,
                                    JOB_COS_POS};
  if (!isBuffered()) {
    names.push_back(JOB_KIN_CHASING);
    names.push_back(JOB_KIN_NONBUFFERED);
  }
  IObjFactory* factory = getCmdObjFactory();
  for (const char* name : names) {
    IAmCreatable* created = nullptr;
    if (factory == nullptr ||
        factory->createObj(name, ObjFactoryType::JOB_OBJECT, created) != result::OBJ_FACTORY_OK || created == nullptr) {
      return ERR_OBJ_FACTORY;
    }
    auto* object = dynamic_cast<job::IJobObject*>(created);
    // addJob has not taken the object yet, so it is deleted before leaving.
    if (object == nullptr) {
      delete created;
      return ERR_OBJ_FACTORY;
    }
    addJob(object);
  }
  // Must precede the reads and the use of m_geoList and m_prepJobList below, because those lists
  // exist only after it.
  const CmdResult base = KinCmd::init(source);
  if (isCmdFailure(base)) {
    return base;
  }
  // The axis configuration is read at g_commonPrepDataReady, the section to which the limit check
  // is added, while the others are read at the end of execution. Its type is tested right here, so
  // that a wrong container fails init and not the later job.
  if (!readAsyncFinal(m_jobDataHandler, m_ipoPos) || !readAsyncFinal(m_jobDataHandler, m_ipoVel) ||
      !readAsyncFinal(m_jobDataHandler, m_ipoAcc) || !readAsyncFinal(m_jobDataHandler, m_ipoJrk) ||
      !readAsync(m_jobDataHandler, KinAxsCfgDatum::getMyID(), job::SectionNameList::g_commonPrepDataReady,
                 "KinCmdMoveDirectAsync::checkDynamicLimits()", m_axsCfg) ||
      containerCast<KinAxsCfgDatum>(m_axsCfg) == nullptr ||
      !readAsync(m_jobDataHandler, job::JointTrafoCapabilitiesDatum::getMyID(), job::SectionNameList::g_execFinal,
                 ASYNC_READER, m_jointTrafoCaps) ||
      !readAsync(m_jobDataHandler, job::KinematicsPosDatum::getMyID(), job::SectionNameList::g_execFinal,
                 ASYNC_READER, m_kinematicsPos)) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_JOB_REGISTER);
    return ERR_JOB_REGISTER;
  }
  // KinCmd::init built both lists; without them it has failed above.
  if (m_geoList == nullptr || m_prepJobList == nullptr) {
    return ERR_INVALID_POINTER;
  }
  // The geometry work of this command starts at the section g_geometryPathACS. A result other than
  // 0 means the start was not accepted, and init fails before the limit check is added to the
  // list.
  if (m_geoList->setStartSection(job::SectionNameList::g_geometryPathACS.id) != 0) {
    return ERR_START_SEC_AFTER_LAST_JOB;
  }
  (void)m_prepJobList->addJob([this]() -> job::JobResult { return checkDynamicLimits(); },
                              "KinCmdMoveDirectAsync::checkDynamicLimits()",
                              job::SectionNameList::g_commonPrepDataReady.id);
  return STS_OK;
}

CmdResult KinCmdMoveDirectAsync::preExecute() {
  const CmdState state = getState();
  // The active data are written on the first pass only; a command that is ACTIVE or DONE goes
  // straight to the state change.
  if (state != CmdState::ACTIVE && state != CmdState::DONE) {
    const CmdResult r = KinCmd::preExecute();
    if (isCmdFailure(r)) {
      return r;
    }
    if (m_kinData != nullptr) {
      data::ActiveKinCmdDataT active{};
      double pos[16] = {};
      CmdHelper::copyCmdPoseToActivCmdTargetPos(m_targetPose.get(), pos);
      std::copy(std::begin(pos), std::end(pos), active.pos.begin());
      // The limits field holds the factors for this command, not absolute values as for the linear
      // move.
      active.limits = m_factors.get();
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

// Neither form marks a recursive execution.
CmdResult KinCmdMoveDirectAsync::execute() { return executeStep(false); }

// Differs from execute just in the flag handed to the motion helper at the end of executeStep.
CmdResult KinCmdMoveDirectAsync::executeRecursive() { return executeStep(true); }

CmdResult KinCmdMoveDirectAsync::executeStep(bool recursive) {
  // The step counts as successful when a severe error is being handled, and the flag keeps
  // preExecute from running later.
  if (CmdHelper::checkForSevereKinError(getObj(), this, m_severeCounter, m_trace.get())) {
    m_preExecFinished = true;
    return STS_OK;
  }
  if (!m_preExecFinished) {
    const CmdResult r = preExecute();
    // Also leaves when preExecute returned no failure but did not finish; the jobs must not run
    // before the command is ACTIVE.
    if (isCmdFailure(r) || !m_preExecFinished) {
      return r;
    }
  }
  // Only a command whose init failed lacks the outputs; the kernel never runs one.
  if (m_ipoPos == nullptr || m_ipoVel == nullptr || m_ipoAcc == nullptr || m_ipoJrk == nullptr) {
    return ERR_INVALID_POINTER;
  }
  return CmdHelper::executeKinMotionCmd(this, m_execJobList, m_trace.get(), m_kinData, m_kinStm, m_ipoPos->get(),
                                        m_ipoVel->get(), m_ipoAcc->get(), m_ipoJrk->get(), m_dia, !recursive);
}

// Called from the preparation list through a lambda that holds this, so the command must outlive
// that list's run. It goes through the configured axes with the same factors and turns the first
// refusal into the job's result.
job::JobResult KinCmdMoveDirectAsync::checkDynamicLimits() {
  const auto* axes = containerCast<KinAxsCfgDatum>(m_axsCfg);
  if (axes == nullptr) {
    return job::JOB_OK;
  }
  ICmdFrame* frame = getFrame();
  // Without a frame an empty source is used, so the check itself still takes place.
  const dia::CmdSourceInfoInternal internal = frame != nullptr ? frame->getSourceInfo() : dia::CmdSourceInfoInternal{};
  const dia::CmdSourceInfo source{internal.type, internal.number, internal.name};
  const DynamicLimitsT factors = getCommandDataLimFact();
  // The diagnosis of the object is preferred; m_dia is used only when the command has no object.
  dia::IDia* dia = getObj() != nullptr ? getObj()->getDiagnosis() : m_dia;
  for (const cfg::IAxsCfg* axis : axes->get().cfg) {
    // The configuration array can have empty places, which are passed over.
    if (axis == nullptr) {
      continue;
    }
    // The loop ends at the first axis that fails, so its findings are reported but axes after it
    // are not checked. If the second of six axes is refused, the last four are not looked at.
    if (!CmdHelperPublic::checkMeaningfulDynamicLimitsAsync(factors, axis->getLim(), dia, source,
                                                            axis->getUnitCfg())) {
      return JOB_E_LIMITS;
    }
  }
  return job::JOB_OK;
}

}  // namespace motion::core::cmd::kin
