/*
 * Carries out two axis commands, one with a target velocity and one with a target torque, from the
 * request to cyclic execution. For an unbuffered command, setCmdValues checks the request and
 * parks it under m_stageMutex, and preExecute later moves it into the published data without
 * waiting for the lock. A buffered velocity command stores its values at once and has them checked
 * in init. init has to succeed first, because it publishes the command's data, creates the job
 * objects and looks up the interpolated values. execute repeats preExecute until the preparation
 * jobs have finished, then passes the setpoints to CmdHelper::executeAxsMotionCmd.
 */
#include "motion/core/cmd/axs/axs_cmd_vel_trq.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/cmd/cmd_helper.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/debug_trace.h"
#include "motion/core/i_obj.h"
#include "motion/core/obj_factory.h"
#include "motion/core/job/shared_limits.h"

namespace motion::core::cmd::axs {

namespace {

// Absolute tolerance for the velocity comparisons, so rounding does not refuse a target that sits
// on its limit: with a limit of 10, 10.0000005 passes and 10.00001 is refused.
constexpr double kVelEps = 1e-6;

// Looks up a datum in the execFinal section and returns null for every kind of miss: failed
// registration, no datum, or a datum with another ID. Callers need only one null test.
template <typename Datum>
const Datum* readExecFinal(job::IJobDataHandler* handler, const char* reader) {
  const IContainer* datum = nullptr;
  // The order matters: the null test has to precede getID(), and the ID comparison is what
  // justifies the static_cast below.
  if (isCmdFailure(handler->registerRead(Datum::getMyID(), &job::SectionNameList::g_execFinal,
                                         job::SECTION_MATCH_EARLIER, reader, datum)) ||
      datum == nullptr || datum->getID() != Datum::getMyID()) {
    return nullptr;
  }
  return static_cast<const Datum*>(datum);
}

// Yields null when obj is null, is not an axis or has no configuration, so a non-null result also
// proves that obj may be dereferenced.
const cfg::IAxsCfg* cfgOf(IObj* obj) {
  IObjAxs* axis = obj != nullptr ? obj->toIObjAxs() : nullptr;
  return axis != nullptr ? axis->getAxsCfg() : nullptr;
}

// NaN never reaches a comparison or the interpolator (it would raise a
// floating-point flag there); infinity goes through the limit checks.
bool anyNaN(const DynamicLimitsT& l) {
  return std::isnan(l.vel) || std::isnan(l.acc) || std::isnan(l.dec) || std::isnan(l.jerkAcc) ||
         std::isnan(l.jerkDec);
}

// The command's trace text of r, with the reason behind it when there is one.
void traceRefusal(const char* name, bool buffered, CmdResult r, const char* text = nullptr) {
  CmdTrace trace;  // the cycle may be tracing into the command's own
  trace.init(name, buffered);
  if (text == nullptr) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, "%s", trace.createTraceMsg(r));
    return;
  }
  DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, "%s; %s", trace.createTraceMsg(r), text);
}

// Deletes the job objects in the command's list: those it created and those
// of its options, before the job data they read go with the command.
void releaseJobObjects(std::vector<job::IJobObject*>& objects) {
  for (job::IJobObject* object : objects) {
    delete object;
  }
  // Emptying the list leaves no dangling pointers for code that runs after the destructor body.
  objects.clear();
}

}  // namespace

// ---- velocity

AxsCmdVelocity::AxsCmdVelocity(bool buffered) : AxsCmd(AxsCmdType::AXS_CMD_VELOCITY, buffered) {}

AxsCmdVelocity::~AxsCmdVelocity() { releaseJobObjects(m_jobObjects); }

// Compares the target with two limits in turn, the axis limit for its direction and the velocity
// limit sent with the request. Its input comes from m_checked, m_checkCfg and m_checkDia, which
// checkRequest fills just before the call.
bool AxsCmdVelocity::checkVelocityLimit(const dia::CmdSourceInfo& source) {
  if (m_checkCfg == nullptr) {
    return false;
  }
  const cfg::IAxsCfg& axisCfg = *m_checkCfg;
  dia::IDia* dia = m_checkDia;
  const AxsCmdVelDataT& params = m_checked;
  const double v = params.targetVel;
  // Both configured limits are magnitudes, which is why the sign only selects one and fabs is
  // compared. With limits of 100 forward and 30 backward, a target of -40 is refused although +40
  // passes.
  const double limit = v >= 0.0 ? axisCfg.getLimVelPos() : axisCfg.getLimVelNeg();
  if (std::fabs(v) > limit + kVelEps) {
    CmdHelperPublic::sendDiag(limit, v, UnitValueType::VELOCITY, dia, 0x090F200Fu, 0x0C550172u, source,
                              axisCfg.getUnitCfg(), "");
    return false;
  }
  // A target within the axis limit can still contradict its own request: with an axis limit of
  // 100, a requested limit of 50 and a target of 60, the first test passes and this one refuses,
  // under a different detail code.
  if (std::fabs(v) > params.limits.vel + kVelEps) {
    CmdHelperPublic::sendDiag(params.limits.vel, v, UnitValueType::VELOCITY, dia, 0x090F200Fu, 0x0C550173u, source,
                              axisCfg.getUnitCfg(), "");
    return false;
  }
  return true;
}

// Shared by setCmdValues for unbuffered commands and by init for buffered ones. The output limits
// are written only on success; on a refusal the caller's variable stays untouched.
CmdResult AxsCmdVelocity::checkRequest(const AxsCmdVelDataT& params, IObj* obj, const dia::CmdSourceInfo& source,
                                       DynamicLimitsT& limits) {
  const cfg::IAxsCfg* axisCfg = cfgOf(obj);
  if (axisCfg == nullptr) {
    return ERR_INVALID_POINTER;
  }
  // This has to come before the limit checks: every ordered comparison with NaN is false, so a NaN
  // target would pass both tests in checkVelocityLimit.
  if (std::isnan(params.targetVel) || anyNaN(params.limits)) {
    return ERR_NOK;
  }
  dia::IDia* dia = obj->getDiagnosis();
  const cfg::IObjUnitCfg* units = axisCfg->getUnitCfg();
  // These members are the input of checkVelocityLimit and must be set before it runs. Unbuffered
  // requests write them while holding m_stageMutex, so two callers cannot mix their values.
  m_checked = params;
  m_checkCfg = axisCfg;
  m_checkDia = dia;
  DynamicLimitsDatum checked;
  // Evaluation stops at the first failure, so the target velocity is examined only once the
  // dynamic limits have been accepted.
  if (CmdHelperPublic::checkAndSetDynamicLimits(checked, params.limits, axisCfg->getLim(), dia, source, units) !=
          STS_OK ||
      !CmdHelperPublic::checkMeaningfulDynamicLimits(params.limits, axisCfg->getLim(), dia, source, units) ||
      !checkVelocityLimit(source)) {
    return ERR_NOK;
  }
  limits = checked.get();
  return STS_OK;
}

// Sets the values that need no checked result. m_limits is left out because it takes the limits
// produced by checkRequest, which each caller stores separately.
void AxsCmdVelocity::apply(const AxsCmdVelDataT& params) {
  m_params.set(params);
  m_opMode.set(params.velocityMode ? MOTION_AXS_OPMODE_VELOCITY : MOTION_AXS_OPMODE_POSITIONING);
  m_targetVel.set(params.targetVel);
}

// Success means different things here: an unbuffered request has been checked and staged, while a
// buffered one has only been stored and can still be refused by init.
CmdResult AxsCmdVelocity::setCmdValues(const IContainer* data, const dia::CmdSourceInfo& source, IObj* obj, bool) {
  if (data == nullptr || data->getID() != AxsCmdVelDatum::getMyID()) {
    traceRefusal(getCmdName(), isBuffered(), ERR_WRONG_DATA_ID);
    return ERR_WRONG_DATA_ID;
  }
  const AxsCmdVelDataT& params = static_cast<const AxsCmdVelDatum*>(data)->get();
  if (isBuffered()) {
    // Not queued yet: nobody else sees the command; init checks it.
    apply(params);
    // Kept because init checks the stored values later and reports any refusal against the source
    // of this request.
    m_cmdSource = source;
    return STS_OK;
  }
  // Checked under the stage lock: two callers may request at once.
  std::lock_guard<std::mutex> lock(m_stageMutex);
  DynamicLimitsT limits;
  const CmdResult r = checkRequest(params, obj, source, limits);
  if (r != STS_OK) {
    return r;
  }
  // A second request arriving before the takeover replaces the first one as a whole, so
  // parameters, limits and source always belong together.
  m_staged = Staged{params, limits, source};
  m_hasStaged.store(true, std::memory_order_release);
  return STS_OK;
}

// Moves a staged request into the data the jobs read. It only tries the lock, so the cycle never
// waits for a caller that is still checking; in that case the flag stays set and preExecute tries
// again in a later cycle.
void AxsCmdVelocity::takeOverStaged() {
  if (!m_hasStaged.load(std::memory_order_acquire)) {
    return;
  }
  std::unique_lock<std::mutex> lock(m_stageMutex, std::try_to_lock);
  if (!lock.owns_lock()) {
    return;
  }
  apply(m_staged.params);
  core::job::storeShared(m_limits, m_staged.limits);
  m_cmdSource = m_staged.source;
  // Cleared while the lock is still held. If it were cleared after unlocking, a request staged in
  // between would lose its flag and never be taken over.
  m_hasStaged.store(false, std::memory_order_release);
}

CmdResult AxsCmdVelocity::init(const dia::CmdSourceInfo& source) {
  const CmdResult base = AxsCmd::init(source);
  if (isCmdFailure(base)) {
    return base;
  }
  job::IJobDataHandler* h = m_jobDataHandler;
  // The handler receives the addresses of members, not values. Later changes by apply or
  // takeOverStaged therefore go into the same registered objects, with no new registration.
  if (isCmdFailure(h->registerPublish(DynamicLimitsDatum::getMyID(), &job::SectionNameList::g_cmdData,
                                      "AxsCmdVelocity::setCmdValues()", &m_limits)) ||
      isCmdFailure(h->registerPublish(TargetIpoVelocityDatum::getMyID(), &job::SectionNameList::g_cmdData,
                                      "AxsCmdVelocity::setCmdValues()", &m_targetVel)) ||
      isCmdFailure(h->registerPublish(TargetAxisOperationModeDatum::getMyID(), &job::SectionNameList::g_preExecOpMode,
                                      "AxsCmdVelocity::setCmdValues()", &m_opMode))) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_JOB_REGISTER);
    return ERR_JOB_REGISTER;
  }
  // The job-object list owns what was created; an object that is no job
  // is not in it and goes at once.
  std::vector<IAmCreatable*> created;
  const CmdResult jobs = createOwnJobObjects({JOB_OBJ_IPO_AXS_VEL, JOB_OBJ_OP_MODE}, created, h);
  // Runs before the result of the creation is tested, so objects that are no jobs are also deleted
  // when creation failed part of the way.
  for (IAmCreatable* object : created) {
    if (dynamic_cast<job::IJobObject*>(object) == nullptr) {
      delete object;
    }
  }
  if (isCmdFailure(jobs)) {
    return jobs;
  }
  m_ipoPos = readExecFinal<IpoAxsPosDatum>(h, "AxsCmdVelocity::execute()");
  m_ipoVel = readExecFinal<IpoAxsVelDatum>(h, "AxsCmdVelocity::execute()");
  m_ipoAcc = readExecFinal<IpoAxsAccDatum>(h, "AxsCmdVelocity::execute()");
  m_ipoJrk = readExecFinal<IpoAxsJrkDatum>(h, "AxsCmdVelocity::execute()");
  if (m_ipoPos == nullptr || m_ipoVel == nullptr || m_ipoAcc == nullptr || m_ipoJrk == nullptr) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_JOB_REGISTER);
    return ERR_JOB_REGISTER;
  }
  if (isBuffered()) {
    DynamicLimitsT limits;
    // Uses the source saved by setCmdValues, not the one passed to init, so a diagnosis names
    // whoever requested the motion.
    if (checkRequest(m_params.get(), getObj(), m_cmdSource, limits) != STS_OK) {
      return ERR_NOK;
    }
    core::job::storeShared(m_limits, limits);
  }
  return STS_OK;
}

// Prepares the motion and may take several cycles. STS_OK alone does not mean it is ready;
// m_preExecFinished tells whether execute may go on.
CmdResult AxsCmdVelocity::preExecute() {
  // Staged values are taken only in state CREATED, so a request staged after the command has left
  // that state does not alter the motion under way.
  if (!isBuffered() && getState() == CmdState::CREATED) {
    takeOverStaged();
    // A request still being copied holds the lock: its values are taken in
    // a later cycle, never the ones of the request before.
    if (m_hasStaged.load(std::memory_order_acquire)) {
      return STS_OK;
    }
  }
  const CmdResult base = AxsCmd::preExecute();
  if (isCmdFailure(base)) {
    return base;
  }
  if (m_axsData == nullptr || m_preExecJobList == nullptr) {
    return ERR_INVALID_POINTER;
  }
  data::ActiveAxsCmdDataT active;
  active.vel = m_targetVel.get();
  active.limits = m_limits.get();
  m_axsData->setActiveCmdData(active);
  // A velocity motion has no end position, so a target left in the axis data by another command is
  // overwritten.
  m_axsData->setAbsTargetPos(0.0);
  m_preExecJobList->resetJobListExecution();
  if (isMotionFailure(m_preExecJobList->runAllJobs())) {
    // A main code that is already set stays, as it is closer to the cause. Otherwise the general
    // code is added and the existing detail code is passed back in unchanged.
    if (m_dia != nullptr && m_dia->getMainDiagCode() == 0) {
      m_dia->setDiagCode(0x090F200Fu, m_dia->getDetailedDiagCode(), __FILE__, __func__, __LINE__);
    }
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_JOB_PREP_FAILED,
             m_preExecJobList->getErrJobName().c_str());
    return ERR_JOB_PREP_FAILED;
  }
  m_preExecFinished = m_preExecJobList->finishedAllJobs();
  // The command becomes active only when all preparation jobs are done; until then the base result
  // is returned and execute stops there for this cycle.
  return m_preExecFinished ? setCmdStateActive() : base;
}

CmdResult AxsCmdVelocity::execute() {
  if (getState() == CmdState::DONE) {
    return STS_OK;
  }
  if (!m_preExecFinished) {
    const CmdResult pre = preExecute();
    if (isCmdFailure(pre) || !m_preExecFinished) {
      return pre;
    }
  }
  // Testing m_ipoPos alone relies on a successful init, which fails unless all four interpolated
  // values were found.
  if (m_ipoPos == nullptr || m_axsData == nullptr) {
    return ERR_INVALID_POINTER;
  }
  const bool modulo = m_axsCfg != nullptr && m_axsCfg->getAxisModulo();
  const double m = m_axsCfg != nullptr ? m_axsCfg->getAxisModuloValue() : 0.0;
  // The torque comes from the axis data because this command interpolates motion only. Modulo
  // handling needs a finite, positive range: 360 enables it, while 0, NaN or infinity turns it off
  // even if the axis is configured as modulo.
  return CmdHelper::executeAxsMotionCmd(this, m_execJobList, m_trace.get(), m_axsData, m_axsStm, m_ipoPos->get(),
                                        m_ipoVel->get(), m_ipoAcc->get(), m_ipoJrk->get(), m_axsData->getIpoTrq(),
                                        modulo && std::isfinite(m) && m > 0.0, m, m_dia, true);
}

// ---- torque

AxsCmdTorque::AxsCmdTorque() : AxsCmd(AxsCmdType::AXS_CMD_TORQUE, false) {}

AxsCmdTorque::~AxsCmdTorque() { releaseJobObjects(m_jobObjects); }

// Takes configuration, diagnosis and source from members that setCmdValues sets beforehand, and
// refuses if configuration or source is missing. Unlike the velocity check it has no tolerance:
// with a limit of 5, exactly 5 passes and anything above is refused.
CmdResult AxsCmdTorque::checkTorqueWithPosOrNegLimit(double torque) {
  if (m_checkCfg == nullptr || m_checkSource == nullptr) {
    return ERR_NOK;
  }
  const cfg::IAxsCfg& axisCfg = *m_checkCfg;
  dia::IDia* dia = m_checkDia;
  const dia::CmdSourceInfo& source = *m_checkSource;
  const bool positive = torque > 0.0;
  // The negative limit is a magnitude too: a torque of -12 against a negative limit of 10 compares
  // 12 with 10 and is refused.
  const double limit = positive ? axisCfg.getLimTrqPos() : axisCfg.getLimTrqNeg();
  if (std::fabs(torque) > limit) {
    // Without a diagnosis object only the message is dropped; the torque is still refused.
    if (dia != nullptr) {
      dia->setNewDiag(0x090F2006u, 0x0C56010Cu, source, __FILE__, __func__, __LINE__,
                      "%s torque limit: %0.3f %s, commanded: %0.3f %s", positive ? "positive" : "negative", limit, "",
                      torque, "");
      dia->sendDiagnosis(__FILE__, __func__, __LINE__);
    }
    return ERR_NOK;
  }
  return STS_OK;
}

// This command is never buffered, so each request is checked here and staged, and init has no
// values left to check.
CmdResult AxsCmdTorque::setCmdValues(const IContainer* data, const dia::CmdSourceInfo& source, IObj* obj, bool) {
  if (data == nullptr || data->getID() != AxsCmdTorqueDatum::getMyID()) {
    traceRefusal(getCmdName(), isBuffered(), ERR_WRONG_DATA_ID);
    return ERR_WRONG_DATA_ID;
  }
  const AxsCmdTorqueDataT& params = static_cast<const AxsCmdTorqueDatum*>(data)->get();
  const cfg::IAxsCfg* axisCfg = cfgOf(obj);
  if (axisCfg == nullptr) {
    return ERR_INVALID_POINTER;
  }
  if (std::isnan(params.targetTorque) || std::isnan(params.torqueRamp) || anyNaN(params.limits)) {
    return ERR_NOK;
  }
  dia::IDia* dia = obj->getDiagnosis();
  // Checked under the stage lock: two callers may request at once.
  std::lock_guard<std::mutex> lock(m_stageMutex);
  m_checkCfg = axisCfg;
  m_checkDia = dia;
  m_checkSource = &source;
  const CmdResult torque = checkTorqueWithPosOrNegLimit(params.targetTorque);
  // The pointer refers to the caller's argument, which may not outlive this call, so it is dropped
  // as soon as the check is over.
  m_checkSource = nullptr;
  if (isCmdFailure(torque)) {
    return torque;
  }
  const cfg::IObjUnitCfg* units = axisCfg->getUnitCfg();
  DynamicLimitsDatum checked;
  if (CmdHelperPublic::checkAndSetDynamicLimits(checked, params.limits, axisCfg->getLim(), dia, source, units) !=
          STS_OK ||
      !CmdHelperPublic::checkMeaningfulDynamicLimits(params.limits, axisCfg->getLim(), dia, source, units)) {
    return ERR_NOK;
  }
  // Reached only after every check has passed, so a refused request leaves an earlier staged one
  // in place.
  m_staged = Staged{params, checked.get(), source};
  m_hasStaged.store(true, std::memory_order_release);
  return STS_OK;
}

// Same handover as for velocity, with the operation mode fixed to torque and the ramp published as
// a value of its own.
void AxsCmdTorque::takeOverStaged() {
  if (!m_hasStaged.load(std::memory_order_acquire)) {
    return;
  }
  std::unique_lock<std::mutex> lock(m_stageMutex, std::try_to_lock);
  if (!lock.owns_lock()) {
    return;
  }
  m_params.set(m_staged.params);
  m_opMode.set(MOTION_AXS_OPMODE_TORQUE);
  m_targetTrq.set(m_staged.params.targetTorque);
  m_ramp.set(m_staged.params.torqueRamp);
  core::job::storeShared(m_limits, m_staged.limits);
  m_cmdSource = m_staged.source;
  m_hasStaged.store(false, std::memory_order_release);
}

CmdResult AxsCmdTorque::init(const dia::CmdSourceInfo& source) {
  const CmdResult base = AxsCmd::init(source);
  if (isCmdFailure(base)) {
    return base;
  }
  job::IJobDataHandler* h = m_jobDataHandler;
  if (isCmdFailure(h->registerPublish(DynamicLimitsDatum::getMyID(), &job::SectionNameList::g_cmdData,
                                      "AxsCmdTorque::setCmdValues()", &m_limits)) ||
      isCmdFailure(h->registerPublish(TargetIpoTorqueDatum::getMyID(), &job::SectionNameList::g_cmdData,
                                      "AxsCmdTorque::setCmdValues()", &m_targetTrq)) ||
      isCmdFailure(h->registerPublish(TorqueRampLimitDatum::getMyID(), &job::SectionNameList::g_cmdData,
                                      "AxsCmdTorque::setCmdValues()", &m_ramp)) ||
      isCmdFailure(h->registerPublish(TargetAxisOperationModeDatum::getMyID(), &job::SectionNameList::g_preExecOpMode,
                                      "AxsCmdTorque::setCmdValues()", &m_opMode))) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_JOB_REGISTER);
    return ERR_JOB_REGISTER;
  }
  // The job-object list owns what was created; an object that is no job
  // is not in it and goes at once.
  std::vector<IAmCreatable*> created;
  const CmdResult jobs = createOwnJobObjects({JOB_OBJ_IPO_AXS_TRQ, JOB_OBJ_OP_MODE}, created, h);
  for (IAmCreatable* object : created) {
    if (dynamic_cast<job::IJobObject*>(object) == nullptr) {
      delete object;
    }
  }
  if (isCmdFailure(jobs)) {
    return jobs;
  }
  // Besides the torque, the command needs the velocity limit found here, which writeVelLimits
  // passes on to the axis data.
  m_ipoTrq = readExecFinal<IpoAxsTrqDatum>(h, "AxsCmdTorque::execute()");
  m_velLimit = readExecFinal<TorqueVelLimitDatum>(h, "AxsCmdTorque::execute()");
  if (m_ipoTrq == nullptr || m_velLimit == nullptr) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_JOB_REGISTER);
    return ERR_JOB_REGISTER;
  }
  return STS_OK;
}

CmdResult AxsCmdTorque::preExecute() {
  if (getState() == CmdState::CREATED) {
    takeOverStaged();
    // A request still being copied holds the lock: its values are taken in
    // a later cycle, never the ones of the request before.
    if (m_hasStaged.load(std::memory_order_acquire)) {
      return STS_OK;
    }
  }
  const CmdResult base = AxsCmd::preExecute();
  if (isCmdFailure(base)) {
    return base;
  }
  if (m_axsData == nullptr || m_preExecJobList == nullptr) {
    return ERR_INVALID_POINTER;
  }
  data::ActiveAxsCmdDataT active;
  active.trq = m_targetTrq.get();
  active.limits = m_limits.get();
  m_axsData->setActiveCmdData(active);
  m_axsData->setAbsTargetPos(0.0);
  m_preExecJobList->resetJobListExecution();
  if (isMotionFailure(m_preExecJobList->runAllJobs())) {
    // Fills in a main code only if the failed job left none, keeping its detail code.
    if (m_dia != nullptr && m_dia->getMainDiagCode() == 0) {
      m_dia->setDiagCode(0x090F2066u, m_dia->getDetailedDiagCode(), __FILE__, __func__, __LINE__);
    }
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_JOB_PREP_FAILED,
             m_preExecJobList->getErrJobName().c_str());
    return ERR_JOB_PREP_FAILED;
  }
  m_preExecFinished = m_preExecJobList->finishedAllJobs();
  return m_preExecFinished ? setCmdStateActive() : base;
}

// Narrows the velocity limits for torque operation to the smaller of the interpolated and the
// configured value, per direction. An interpolated limit of 50 with configured limits of 100 and
// 30 gives +50 and -30.
void AxsCmdTorque::writeVelLimits() {
  if (m_axsData == nullptr || m_axsCfg == nullptr || m_velLimit == nullptr) {
    return;
  }
  const double limit = m_velLimit->get();
  // With NaN the limits written earlier stay in force; std::min would otherwise pass the NaN on to
  // the axis data.
  if (std::isnan(limit)) {
    return;
  }
  m_axsData->setTrqVelLimitPos(std::min(limit, m_axsCfg->getLimVelPos()));
  m_axsData->setTrqVelLimitNeg(-std::min(limit, m_axsCfg->getLimVelNeg()));
}

CmdResult AxsCmdTorque::execute() {
  if (getState() == CmdState::DONE) {
    return STS_OK;
  }
  CmdResult result = STS_OK;
  // Unlike the velocity command, unfinished preparation does not end the call here, so the
  // velocity limits are written in those cycles as well. Only a failure returns early.
  if (!m_preExecFinished) {
    result = preExecute();
    if (isCmdFailure(result)) {
      return result;
    }
  }
  if (m_preExecFinished) {
    if (m_ipoTrq == nullptr || m_axsData == nullptr) {
      return ERR_INVALID_POINTER;
    }
    // Position, velocity, acceleration and jerk stay as they are.
    const data::IpoAxsDataT ipo = m_axsData->getIpoData();
    const bool modulo = m_axsCfg != nullptr && m_axsCfg->getAxisModulo();
    const double m = m_axsCfg != nullptr ? m_axsCfg->getAxisModuloValue() : 0.0;
    result = CmdHelper::executeAxsMotionCmd(this, m_execJobList, m_trace.get(), m_axsData, m_axsStm, ipo.pos, ipo.vel,
                                            ipo.acc, ipo.jrk, m_ipoTrq->get(), modulo && std::isfinite(m) && m > 0.0,
                                            m, m_dia, true);
  }
  // Comes after the motion step and does not touch result, so an error from that step still
  // reaches the caller.
  writeVelLimits();
  return result;
}

}  // namespace motion::core::cmd::axs
