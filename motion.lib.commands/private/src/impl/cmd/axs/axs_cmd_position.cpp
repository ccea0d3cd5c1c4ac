/*
 * Runs an absolute, relative or additive positioning command from the request to the interpolated
 * values in the axis data. An unbuffered request is checked and staged by the caller under a
 * mutex, and the cycle takes it over before activation; a buffered one is stored directly and
 * checked in init. init connects the command to the job data and adds the job that works out
 * target and distance. After that, execute repeats the preparation until both job lists have
 * finished, and from then on passes on the interpolation results, which it reads through pointers
 * obtained in init.
 */
#include "motion/core/cmd/axs/axs_cmd_position.h"

#include <cmath>

#include "motion/core/axis_profile/axis_profile_adapter.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/cmd/axs/axs_cmd_math.h"
#include "motion/core/cmd/cmd_helper.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/debug_trace.h"
#include "motion/core/i_obj.h"
#include "motion/core/obj_factory.h"
#include "motion/core/modulo/modulo.h"
#include "motion/core/unit_helper.h"
#include "motion/core/job/shared_limits.h"

namespace motion::core::cmd::axs {

namespace {


// Answers null for a null object and for one that is not an axis, so callers need a single test.
const cfg::IAxsCfg* cfgOf(IObj* obj) {
  IObjAxs* axis = obj != nullptr ? obj->toIObjAxs() : nullptr;
  return axis != nullptr ? axis->getAxsCfg() : nullptr;
}

// Registers the command as a reader and returns the typed datum, or null when the registration
// fails or a different datum comes back. The ID comparison is what justifies the static_cast at
// the end.
template <typename Datum>
const Datum* readExecFinal(job::IJobDataHandler* handler) {
  // The interpolation job publishes in an earlier execution section.
  const IContainer* datum = nullptr;
  if (isCmdFailure(handler->registerRead(Datum::getMyID(), &job::SectionNameList::g_execFinal,
                                         job::SECTION_MATCH_EARLIER, "AxsCmdPosition::execute()", datum)) ||
      datum == nullptr || datum->getID() != Datum::getMyID()) {
    return nullptr;
  }
  return static_cast<const Datum*>(datum);
}

}  // namespace

AxsCmdPosition::AxsCmdPosition(AxsCmdType type, bool buffered) : AxsCmd(type, buffered) {
  m_cmdTarget.getRef().isSet = 1;
  m_absTarget.getRef().isSet = 1;
}

AxsCmdPosition::~AxsCmdPosition() {
  // Releases the job objects that init had created for this command.
  deleteOwnJobObjects(m_ownJobObjects);
}

statemachine::PlcOpenCmdAxis AxsCmdPosition::getPlcOpenCmdType() const {
  switch (m_type) {
    case AxsCmdType::AXS_CMD_POS_ABS: return statemachine::PlcOpenCmdAxis::POS_KIND1;
    case AxsCmdType::AXS_CMD_POS_ADD: return statemachine::PlcOpenCmdAxis::POS_KIND2;
    case AxsCmdType::AXS_CMD_POS_REL: return statemachine::PlcOpenCmdAxis::POS_KIND3;
    default: return statemachine::PlcOpenCmdAxis::NO_PLCOPEN;
  }
}

// Shared by both request paths: setCmdValues calls it for an unbuffered command, init for a
// buffered one. The limits parameter is written only on success, so a refused request leaves the
// caller's copy as it was.
CmdResult AxsCmdPosition::checkRequest(const AxsCmdPosDataT& params, IObj* obj, const dia::CmdSourceInfo& source,
                                       DynamicLimitsT& limits) {
  dia::IDia* dia = obj != nullptr ? obj->getDiagnosis() : nullptr;
  const cfg::IAxsCfg* axisCfg = cfgOf(obj);
  if (axisCfg == nullptr) {
    return ERR_INVALID_POINTER;
  }
  // A target or modulo value the arithmetic cannot use would raise a
  // floating-point flag in the cycle.
  if (!std::isfinite(params.target) ||
      (axisCfg->getAxisModulo() &&
       !(std::isfinite(axisCfg->getAxisModuloValue()) && axisCfg->getAxisModuloValue() > 0.0))) {
    return ERR_PARAM_ERR_ID;
  }
  // The limits are worked out in a local datum first and must pass the second check before they
  // are handed out.
  DynamicLimitsDatum checked;
  const cfg::IObjUnitCfg* units = axisCfg->getUnitCfg();
  CmdHelperPublic::checkAndSetDynamicLimits(checked, params.limits, axisCfg->getLim(), dia, source, units);
  if (!CmdHelperPublic::checkMeaningfulDynamicLimits(checked.get(), axisCfg->getLim(), dia, source, units)) {
    return ERR_NOK;
  }
  limits = checked.get();
  return STS_OK;
}

CmdResult AxsCmdPosition::setCmdValues(const IContainer* data, const dia::CmdSourceInfo& source, IObj* obj,
                                       bool /*buffered*/) {
  // The cycle may be running this very command: the caller traces into
  // its own buffer and stages the values under the lock.
  CmdTrace trace;
  trace.init(getCmdName(), isBuffered());
  if (data == nullptr || data->getID() != AxsCmdPosDatum::getMyID()) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, "%s",
                        trace.createTraceMsg(ERR_WRONG_DATA_ID));
    return ERR_WRONG_DATA_ID;
  }
  const AxsCmdPosDataT& params = static_cast<const AxsCmdPosDatum*>(data)->get();
  if (isBuffered()) {
    // Not queued yet: nobody else sees the command. Limits are checked in init.
    m_params.set(params);
    m_cmdSource = source;
    m_cmdTarget.getRef() = CmdAxisPositionT{params.target, 1};
    return STS_OK;
  }
  // Held through the check and the copy, so the cycle cannot pick up a half-written request. A
  // refused request returns before the assignment, and an earlier staged one stays in place.
  std::lock_guard<std::mutex> lock(m_stageMutex);
  DynamicLimitsT limits;
  const CmdResult checked = checkRequest(params, obj, source, limits);
  if (checked != STS_OK) {
    return checked;
  }
  m_staged = Staged{params, limits, source};
  // Set last, once the staged values are complete. A further request that arrives before the cycle
  // has taken this one simply replaces it.
  m_hasStaged.store(true, std::memory_order_release);
  return STS_OK;
}

// Runs in the cycle and therefore only tries the lock instead of waiting for it. When the lock is
// busy the flag stays set, which preExecute uses to put the activation off to a later cycle.
void AxsCmdPosition::takeOverStaged() {
  if (!m_hasStaged.load(std::memory_order_acquire)) {
    return;
  }
  // The caller holds the lock only while it copies a request.
  std::unique_lock<std::mutex> lock(m_stageMutex, std::try_to_lock);
  if (!lock.owns_lock()) {
    return;
  }
  m_params.set(m_staged.params);
  core::job::storeShared(m_limits, m_staged.limits);
  m_cmdSource = m_staged.source;
  m_cmdTarget.getRef() = CmdAxisPositionT{m_staged.params.target, 1};
  // Cleared while the lock is still held; otherwise a request staged between the copy and this
  // line would lose its flag and be forgotten.
  m_hasStaged.store(false, std::memory_order_release);
}

CmdResult AxsCmdPosition::init(const dia::CmdSourceInfo& source) {
  const CmdResult base = AxsCmd::init(source);
  if (isCmdFailure(base)) {
    return base;
  }
  job::IJobDataHandler* h = m_jobDataHandler;
  m_opMode.set(MOTION_AXS_OPMODE_POSITIONING);
  // The same datum type is published twice in different sections: m_cmdTarget carries the value as
  // commanded, m_absTarget the target that determineCmdDistance works out from it. Distance and
  // operation mode follow in the sections that run before execution.
  if (isCmdFailure(h->registerPublish(CmdAxisPositionDatum::getMyID(), &job::SectionNameList::g_cmdData,
                                      "AxsCmdPosition::setCmdValues()", &m_cmdTarget)) ||
      isCmdFailure(h->registerPublish(DynamicLimitsDatum::getMyID(), &job::SectionNameList::g_cmdData,
                                      "AxsCmdPosition::setCmdValues()", &m_limits)) ||
      isCmdFailure(h->registerPublish(CmdAxisPositionDatum::getMyID(), &job::SectionNameList::g_targetPosReady,
                                      "AxsCmdPosition::setCmdValues()", &m_absTarget)) ||
      isCmdFailure(h->registerPublish(TargetIpoDistanceDatum::getMyID(), &job::SectionNameList::g_preExec,
                                      "AxsCmdPosition::preExecute()", &m_distance)) ||
      isCmdFailure(h->registerPublish(TargetAxisOperationModeDatum::getMyID(), &job::SectionNameList::g_preExecOpMode,
                                      "AxsCmdPosition::preExecute()", &m_opMode))) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_JOB_REGISTER);
    return ERR_JOB_REGISTER;
  }
  const CmdResult bound = createOwnJobObjects({JOB_OBJ_IPO_AXS, JOB_OBJ_OP_MODE}, m_ownJobObjects, h);
  if (isCmdFailure(bound)) {
    return bound;
  }
  // Translates the command's results for the job list: pending keeps the job in work, a lookahead
  // request is passed on, a failure stops the step, and anything else counts as done. The lambda
  // holds this, so the command has to outlive the list's use of it.
  const auto distanceJob = [this]() -> job::JobResult {
    const CmdResult r = determineCmdDistance();
    if (r == STS_PENDING) return job::JOB_IN_WORK;
    if (r == STS_LOOKAHEAD_REQUIRED) return job::JOB_LOOKAHEAD_REQUIRED;
    return isCmdFailure(r) ? job::JOB_E_STEP_FAILED : job::JOB_OK;
  };
  if (isMotionFailure(m_prepJobList->addJob(distanceJob, "AxsCmdPosition::determineCmdDistance()",
                                              job::SectionNameList::g_cmdData.id))) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_JOB_ADD);
    return ERR_JOB_ADD;
  }
  // The pointers are fetched once and kept; execute reads the current values through them in each
  // cycle. A missing one makes init fail.
  m_ipoPos = readExecFinal<IpoAxsPosDatum>(h);
  m_ipoVel = readExecFinal<IpoAxsVelDatum>(h);
  m_ipoAcc = readExecFinal<IpoAxsAccDatum>(h);
  m_ipoJrk = readExecFinal<IpoAxsJrkDatum>(h);
  if (m_ipoPos == nullptr || m_ipoVel == nullptr || m_ipoAcc == nullptr || m_ipoJrk == nullptr) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_JOB_REGISTER);
    return ERR_JOB_REGISTER;
  }
  // setCmdValues stored a buffered request without checking its limits, so that is made up for
  // here, before they are used for the braking distance.
  if (isBuffered()) {
    DynamicLimitsT limits;
    const CmdResult checked = checkRequest(m_params.get(), getObj(), m_cmdSource, limits);
    if (checked != STS_OK) {
      // Apart from a parameter error, each failure is reported as ERR_NOK; an invalid pointer, for
      // example, is not passed on as such.
      return checked == ERR_PARAM_ERR_ID ? ERR_PARAM_ERR_ID : ERR_NOK;
    }
    core::job::storeShared(m_limits, limits);
  }
  return STS_OK;
}

// Tests a position in SI units and may move it onto a limit it exceeds by rounding alone. A real
// violation is reported in the axis' own position unit and ends in ERR_PARAM_ERR_ID.
CmdResult AxsCmdPosition::checkCmdAbsPosLimit(double& pos) {
  if (m_axsCfg == nullptr) {
    return ERR_INVALID_POINTER;
  }
  const double min = m_axsCfg->getLimPosMin();
  const double max = m_axsCfg->getLimPosMax();
  const int side = AxsCmdMath::checkAbsPosLimit(pos, min, max);
  if (side == 0) {
    return STS_OK;
  }
  const cfg::IObjUnitCfg* units = m_axsCfg->getUnitCfg();
  const Unit unit = units != nullptr ? units->getUnit(UnitValueType::POSITION) : UNIT_NONE;
  // Copies are converted for the message, so the caller's position stays in SI units. A commanded
  // value that is not finite is printed without conversion.
  double commanded = pos;
  double bound = side < 0 ? min : max;
  if (std::isfinite(commanded)) {
    UnitHelper::convertFromSI(unit, commanded);
  }
  UnitHelper::convertFromSI(unit, bound);
  const char* unitText = UnitHelper::unitToString(unit);
  if (m_dia != nullptr) {
    m_dia->setNewDiag(0x090F2006u, side < 0 ? 0x0C560106u : 0x0C560107u, m_cmdSource, __FILE__, __func__, __LINE__,
                      side < 0 ? "Commanded %G %s, lower position limit %G %s"
                               : "Commanded %G %s, upper position limit %G %s",
                      commanded, unitText != nullptr ? unitText : "", bound, unitText != nullptr ? unitText : "");
  }
  return ERR_PARAM_ERR_ID;
}

// Runs as a job of the preparation list. It fixes the starting point, calculates target and
// distance, checks the limits and only then publishes, so a failure leaves the previously
// published target in place.
CmdResult AxsCmdPosition::determineCmdDistance() {
  if (m_axsData == nullptr || m_axsCfg == nullptr) {
    return ERR_INVALID_POINTER;
  }
  const data::IpoAxsDataT ipo = m_axsData->getIpoData();
  const bool modulo = m_axsCfg->getAxisModulo();
  const double m = m_axsCfg->getAxisModuloValue();
  const double window = m_axsCfg->getFlatItems().getItem<double>(cfg::AxsCfgFlatItemsEnum::TARGET_POS_WINDOW_MODULO);
  const AxsCmdPosDataT& params = m_params.get();

  double start = ipo.pos;
  double base = ipo.pos;
  double pending = 0.0;
  // A buffered command starts where the one before it will end, not at the present position. If
  // that end cannot be told yet, the result goes back to the job list, which receives it as a
  // lookahead request.
  if (isBuffered()) {
    const CmdResult prev = CmdHelperPublic::determinePrevAxsCmdPos(getObj(), m_axsData, getFrame(), start);
    if (isCmdFailure(prev) || prev == STS_LOOKAHEAD_REQUIRED) {
      return prev;
    }
    base = start;
  } else if (m_axsStateSnapshot == static_cast<std::int32_t>(statemachine::PlcOpenStateAxis::DISCRETE_MOTION) ||
             m_axsStateSnapshot == static_cast<std::int32_t>(statemachine::PlcOpenStateAxis::ABORTING)) {
    // While another motion runs, an additive command builds on that motion's target and takes over
    // its remaining distance. From any other state, base stays at the current position and nothing
    // is pending.
    base = m_axsData->getAbsTargetPos();
    pending = ipo.distToTarget;
  }
  double target = 0.0;
  double distance = 0.0;
  CmdResult r = STS_OK;
  if (m_type == AxsCmdType::AXS_CMD_POS_ABS && modulo) {
    r = calcIpoDistanceForPosAbsModuloAxis(start, ipo.vel, ipo.acc, m, window, target, distance);
  } else {
    r = AxsCmdMath::calcIpoDistance(m_type, isBuffered(), start, pending, params.target, base, modulo, m, target,
                                    distance);
  }
  if (isCmdFailure(r)) {
    return r;
  }
  // On a modulo axis the limits are tested against the reduced position: a target of 365 with
  // modulo 360 is checked as 5. The target itself keeps its full turns, as they carry the
  // direction of travel.
  const bool reduced = modulo && std::isfinite(m) && m > 0.0;
  double checked = reduced ? core::modulo::Modulo::calcModulo(target, m) : target;
  const CmdResult limit = checkCmdAbsPosLimit(checked);
  if (isCmdFailure(limit)) {
    return limit;
  }
  if (!reduced) {
    target = checked;  // the target itself was tested: it is kept within the limits
  }
  m_absTarget.getRef() = CmdAxisPositionT{target, 1};
  // Also kept in the axis data, where a later additive command that interrupts this one reads it
  // as its base.
  m_axsData->setAbsTargetPos(target);
  m_distance.set(distance);
  return STS_OK;
}

CmdResult AxsCmdPosition::calcIpoDistanceForPosAbsModuloAxis(double start, double vel, double acc, double moduloValue,
                                                             double window, double& target, double& distance) const {
  const AxsCmdPosDataT& params = m_params.get();
  AxsCmdMath::ModuloInput in;
  in.buffered = isBuffered();
  in.start = start;
  in.value = params.target;
  in.vel = vel;
  in.acc = acc;
  // The deceleration comes from the checked limits, not from the raw request, so m_limits has to
  // be filled before the distance job runs.
  in.dec = m_limits.get().dec;
  in.jerkDec = m_limits.get().jerkDec;
  in.moduloValue = moduloValue;
  in.window = window;
  in.direction = params.direction;
  return AxsCmdMath::calcIpoDistanceForPosAbsModuloAxis(in, target, distance);
}

// Without a drive adapter the answer is false. Otherwise the drive has to report both power on and
// positioning mode.
bool AxsCmdPosition::readyForExecution() const {
  IObj* obj = getObj();
  IObjAxs* axis = obj != nullptr ? obj->toIObjAxs() : nullptr;
  IAxisProfileAdapter* drive = axis != nullptr ? axis->getAxisProfileAdapter() : nullptr;
  return drive != nullptr && drive->getPowerMode() == APR_POWER_ON &&
         drive->getMotionOperationMode() == MOTION_AXS_OPMODE_POSITIONING;
}

// May be called over several cycles until the command is active. Returning without
// m_preExecFinished set makes execute call it again.
CmdResult AxsCmdPosition::preExecute() {
  // The value 11 means that the state has to be read afresh. Any other snapshot is kept over
  // repeated calls, so the distance is based on the state found at the start; a successful
  // activation puts 11 back.
  if (m_axsStateSnapshot == 11 && m_axsStm != nullptr) {
    m_axsStateSnapshot = static_cast<std::int32_t>(m_axsStm->getState());
  }
  // New values are taken only before activation; a request staged later does not alter a command
  // that is already moving.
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
  if (m_axsData == nullptr || m_preExecJobList == nullptr || m_prepJobList == nullptr) {
    return ERR_INVALID_POINTER;
  }
  // Written before the job lists run, so that a job reading the active command's data finds the
  // values of this command.
  data::ActiveAxsCmdDataT active;
  active.pos = m_cmdTarget.get().pos;
  active.limits = m_limits.get();
  m_axsData->setActiveCmdData(active);

  m_preExecJobList->resetJobListExecution();
  const job::JobResult pre = m_preExecJobList->runAllJobs();
  if (isMotionFailure(pre)) {
    // Adds a main code only where the failed job left none, and keeps the detailed code it did
    // leave.
    if (m_dia != nullptr && m_dia->getMainDiagCode() == 0) {
      m_dia->setDiagCode(0x090F2061u, m_dia->getDetailedDiagCode(), __FILE__, __func__, __LINE__);
    }
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_JOB_PREP_FAILED,
             m_preExecJobList->getErrJobName().c_str());
    return ERR_JOB_PREP_FAILED;
  }
  m_preExecFinished = m_preExecJobList->finishedAllJobs();
  // For a buffered command the preparation list is not run here; the condition further down just
  // asks whether it has finished.
  if (!isBuffered()) {
    m_prepJobList->resetJobListExecution();
    const job::JobResult prep = m_prepJobList->runAllJobs();
    if (isMotionFailure(prep)) {
      traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_JOB_PREP_FAILED,
               m_prepJobList->getErrJobName().c_str());
      return ERR_JOB_PREP_FAILED;
    }
  }
  if (m_prepJobList->finishedAllJobs() && m_preExecFinished) {
    const CmdResult activated = setCmdStateActive();
    if (!isCmdFailure(activated)) {
      m_axsStateSnapshot = 11;
    }
    return activated;
  }
  m_preExecFinished = false;  // both lists run again from their start next cycle
  return base;
}

CmdResult AxsCmdPosition::execute() {
  if (getState() == CmdState::DONE) {
    return STS_OK;
  }
  CmdResult pre = STS_OK;
  // When the preparation finishes in this call, execution follows at once in the same cycle.
  if (!m_preExecFinished) {
    pre = preExecute();
    if (isCmdFailure(pre) || !m_preExecFinished) {
      return pre;
    }
  }
  if (m_ipoPos == nullptr || m_ipoVel == nullptr || m_ipoAcc == nullptr || m_ipoJrk == nullptr ||
      m_axsData == nullptr) {
    return ERR_INVALID_POINTER;
  }
  if (readyForExecution()) {
    const double trq = m_axsData->getIpoTrq();
    const bool modulo = m_axsCfg != nullptr && m_axsCfg->getAxisModulo();
    const double m = m_axsCfg != nullptr ? m_axsCfg->getAxisModuloValue() : 0.0;
    // The modulo flag is passed as true only with a finite, positive modulo value, so the callee
    // is not told to reduce positions by an unusable one.
    return CmdHelper::executeAxsMotionCmd(this, m_execJobList, m_trace.get(), m_axsData, m_axsStm,
                                          m_ipoPos->get(), m_ipoVel->get(), m_ipoAcc->get(), m_ipoJrk->get(), trq,
                                          modulo && std::isfinite(m) && m > 0.0, m, m_dia, true);
  }
  // The drive does not take positions yet, or there is no adapter. The axis data still follows the
  // interpolation, but the shared motion execution is not called.
  m_axsData->setIpoPos(m_ipoPos->get());
  m_axsData->setIpoVel(m_ipoVel->get());
  m_axsData->setIpoAcc(m_ipoAcc->get());
  m_axsData->setIpoJrk(m_ipoJrk->get());
  return pre;
}

}  // namespace motion::core::cmd::axs
