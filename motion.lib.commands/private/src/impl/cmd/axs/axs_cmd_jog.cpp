/*
 * Jogs an axis in a given direction, either up to its position limit or by an increment cut off at
 * that limit. setCmdValues checks a request and stages it under a mutex; preExecute takes it over
 * in the cycle, computes target and distance through the preparation job list and then runs the
 * pre-execution list. After that, execute passes the interpolator output on to the axis until the
 * command is done. init must have succeeded before, since it registers the data the jobs exchange
 * and fetches the pointers execute reads.
 */
#include "motion/core/cmd/axs/axs_cmd_jog.h"

#include <algorithm>
#include <cmath>

#include "motion/core/axis_profile/axis_profile_adapter.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/cmd/cmd_helper.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/debug_trace.h"
#include "motion/core/i_obj.h"
#include "motion/core/obj_factory.h"
#include "motion/core/unit_helper.h"
#include "motion/core/job/shared_limits.h"

namespace motion::core::cmd::axs {

namespace {

constexpr double kEps = 1e-10;

// Registers a read and returns the datum itself, so later values are seen through the same
// pointer. A failed registration, a missing datum or a foreign ID gives nullptr; the ID check is
// what makes the cast below valid.
template <typename Datum>
const Datum* readExecFinal(job::IJobDataHandler* handler) {
  const IContainer* datum = nullptr;
  if (isCmdFailure(handler->registerRead(Datum::getMyID(), &job::SectionNameList::g_execFinal,
                                         job::SECTION_MATCH_EARLIER, "AxsCmdJog::execute()", datum)) ||
      datum == nullptr || datum->getID() != Datum::getMyID()) {
    return nullptr;
  }
  return static_cast<const Datum*>(datum);
}

dia::CmdSourceInfoInternal frameSource(const ICmdFrame* frame) {
  return frame != nullptr ? frame->getSourceInfo() : dia::CmdSourceInfoInternal{};
}

// A position in the axis' position unit, with the unit's text.
double inPosUnit(const cfg::IAxsCfg* axisCfg, double value, const char*& text) {
  const cfg::IObjUnitCfg* units = axisCfg != nullptr ? axisCfg->getUnitCfg() : nullptr;
  const Unit unit = units != nullptr ? units->getUnit(UnitValueType::POSITION) : UNIT_NONE;
  text = UnitHelper::unitToString(unit);
  if (text == nullptr) text = "";
  double converted = value;
  // NaN and infinity skip the conversion and are returned as they came.
  if (std::isfinite(converted)) {
    UnitHelper::convertFromSI(unit, converted);
  }
  return converted;
}

}  // namespace

// Both positions carry the set flag from the beginning, and later writes keep it at 1.
AxsCmdJog::AxsCmdJog(AxsCmdType type) : AxsCmd(type, false) {
  m_increment.getRef().isSet = 1;
  m_target.getRef().isSet = 1;
}

AxsCmdJog::~AxsCmdJog() {
  deleteOwnJobObjects(m_ownJobObjects);
}

statemachine::PlcOpenCmdAxis AxsCmdJog::getPlcOpenCmdType() const {
  return m_type == AxsCmdType::AXS_CMD_JOG_ABS ? statemachine::PlcOpenCmdAxis::POS_KIND1
                                               : statemachine::PlcOpenCmdAxis::POS_KIND3;
}

// Every check comes before staging, so a refused request leaves an earlier staged one as it was.
// The members the cycle works with are not written here. A second request that arrives before the
// takeover replaces the first.
CmdResult AxsCmdJog::setCmdValues(const IContainer* data, const dia::CmdSourceInfo& source, IObj* obj, bool) {
  CmdTrace trace;  // the cycle may be tracing into the command's own
  trace.init(getCmdName(), isBuffered());
  if (data == nullptr || data->getID() != AxsCmdJogDatum::getMyID()) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, "%s",
                        trace.createTraceMsg(ERR_WRONG_DATA_ID));
    return ERR_WRONG_DATA_ID;
  }
  const AxsCmdJogDataT& params = static_cast<const AxsCmdJogDatum*>(data)->get();
  IObjAxs* axis = obj != nullptr ? obj->toIObjAxs() : nullptr;
  const cfg::IAxsCfg* axisCfg = axis != nullptr ? axis->getAxsCfg() : nullptr;
  if (axisCfg == nullptr) {
    return ERR_INVALID_POINTER;
  }
  // A NaN direction has no sign, and a JogRel increment that is NaN or
  // negative would put the target beyond the limit it is clamped to.
  const bool badIncrement =
      m_type == AxsCmdType::AXS_CMD_JOG_REL && (std::isnan(params.increment) || params.increment < 0.0);
  if (std::isnan(params.direction) || badIncrement) {
    return ERR_NOK;
  }
  // obj cannot be null here: without it there is no axis and no axisCfg, and the method has
  // already returned. A direction of zero still passes and is refused later by calcTargetPos.
  dia::IDia* dia = obj->getDiagnosis();
  const cfg::IObjUnitCfg* units = axisCfg->getUnitCfg();
  DynamicLimitsDatum checked;
  // The adjusted limits in checked are what gets staged, while the test for meaningful limits
  // looks at the values as requested.
  CmdHelperPublic::checkAndSetDynamicLimits(checked, params.limits, axisCfg->getLim(), dia, source, units);
  if (!CmdHelperPublic::checkMeaningfulDynamicLimits(params.limits, axisCfg->getLim(), dia, source, units)) {
    return ERR_NOK;
  }
  std::lock_guard<std::mutex> lock(m_stageMutex);
  m_staged = Staged{params, checked.get(), source};
  // Set while the mutex is still held and after m_staged is complete, so a cycle that sees the
  // flag and gets the lock finds a whole request.
  m_hasStaged.store(true, std::memory_order_release);
  return STS_OK;
}

void AxsCmdJog::takeOverStaged() {
  if (!m_hasStaged.load(std::memory_order_acquire)) {
    return;
  }
  // The cycle only tries the lock and does not wait for a caller. If it fails, m_hasStaged stays
  // true, which tells preExecute to come back later.
  std::unique_lock<std::mutex> lock(m_stageMutex, std::try_to_lock);
  if (!lock.owns_lock()) {
    return;
  }
  m_params.set(m_staged.params);
  core::job::storeShared(m_limits, m_staged.limits);
  m_cmdSource = m_staged.source;
  m_direction.set(m_staged.params.direction);
  m_increment.getRef() = CmdAxisPositionT{m_staged.params.increment, 1};
  // Cleared before the lock is released; cleared afterwards, it could wipe out the flag of a
  // request staged in between.
  m_hasStaged.store(false, std::memory_order_release);
}

// The members are registered by address, so values written later by takeOverStaged and
// determineCmdDistance reach the readers without registering again. Any failed step ends the setup
// with its error.
CmdResult AxsCmdJog::init(const dia::CmdSourceInfo& source) {
  const CmdResult base = AxsCmd::init(source);
  if (isCmdFailure(base)) {
    return base;
  }
  job::IJobDataHandler* h = m_jobDataHandler;
  m_opMode.set(MOTION_AXS_OPMODE_POSITIONING);
  if (isCmdFailure(h->registerPublish(CmdAxisPositionDatum::getMyID(), &job::SectionNameList::g_cmdData,
                                      "AxsCmdJog::setCmdValues()", &m_increment)) ||
      isCmdFailure(h->registerPublish(DynamicLimitsDatum::getMyID(), &job::SectionNameList::g_cmdData,
                                      "AxsCmdJog::setCmdValues()", &m_limits)) ||
      isCmdFailure(h->registerPublish(CmdAxisPositionDatum::getMyID(), &job::SectionNameList::g_targetPosReady,
                                      "AxsCmdJog::setCmdValues()", &m_target)) ||
      isCmdFailure(h->registerPublish(TargetIpoDistanceDatum::getMyID(), &job::SectionNameList::g_preExec,
                                      "AxsCmdJog::preExecute()", &m_distance)) ||
      isCmdFailure(h->registerPublish(TargetAxisOperationModeDatum::getMyID(), &job::SectionNameList::g_preExecOpMode,
                                      "AxsCmdJog::preExecute()", &m_opMode))) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_JOB_REGISTER);
    return ERR_JOB_REGISTER;
  }
  const CmdResult bound = createOwnJobObjects({JOB_OBJ_IPO_AXS, JOB_OBJ_OP_MODE}, m_ownJobObjects, h);
  if (isCmdFailure(bound)) {
    return bound;
  }
  // Translates the command result for the job list. A failure becomes a failed step, which
  // preExecute reports as ERR_JOB_PREP_FAILED.
  const auto distanceJob = [this]() -> job::JobResult {
    const CmdResult r = determineCmdDistance();
    if (r == STS_PENDING) return job::JOB_IN_WORK;
    return isCmdFailure(r) ? job::JOB_E_STEP_FAILED : job::JOB_OK;
  };
  if (isMotionFailure(m_prepJobList->addJob(distanceJob, "AxsCmdJog::determineCmdDistance()",
                                              job::SectionNameList::g_cmdData.id))) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_JOB_ADD);
    return ERR_JOB_ADD;
  }
  m_ipoPos = readExecFinal<IpoAxsPosDatum>(h);
  m_ipoVel = readExecFinal<IpoAxsVelDatum>(h);
  m_ipoAcc = readExecFinal<IpoAxsAccDatum>(h);
  m_ipoJrk = readExecFinal<IpoAxsJrkDatum>(h);
  if (m_ipoPos == nullptr || m_ipoVel == nullptr || m_ipoAcc == nullptr || m_ipoJrk == nullptr) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_JOB_REGISTER);
    return ERR_JOB_REGISTER;
  }
  return STS_OK;
}

// A jog may start only from STANDSTILL. Any other state is refused with a diagnosis naming the
// command and the state, provided a diagnosis object exists.
CmdResult AxsCmdJog::isAllowed() {
  const CmdResult base = AxsCmd::isAllowed();
  if (base != STS_OK) {
    return base;
  }
  if (m_axsStm->getState() == statemachine::PlcOpenStateAxis::STANDSTILL) {
    return STS_OK;
  }
  if (m_dia != nullptr) {
    m_dia->setNewDiag(0x090F2002u, 0x0C570100u, __FILE__, __func__, __LINE__, "cmd: %s, axsState: %s",
                      getAxsCmdTypeName(m_type), axsStateName());
  }
  return ERR_INVALID_AXS_STATE;
}

CmdResult AxsCmdJog::calcTargetPos(AxsCmdType type, double min, double max, double start, double increment,
                                   double direction, double& target) {
  // Only the sign of the direction counts, not its size. The negated comparison refuses NaN as
  // well as values too close to zero, such as 1e-11.
  if (!(std::fabs(direction) >= kEps)) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, "axis jog command without a jog direction!");
    if (m_dia != nullptr) {
      m_dia->setNewDiag(0x090F2007u, 0x0C550142u, frameSource(getFrame()), __FILE__, __func__, __LINE__, "%s", "");
    }
    return ERR_NOK;
  }
  const bool positive = direction > 0.0;
  // At or beyond a limit, the middle of the range tells which side the axis is on. With limits 0
  // and 100 and start 100, a positive jog is stopped here, while a negative one goes on to the
  // switch and leads back inside.
  if (start > max - kEps || start < min + kEps) {
    const double mid = (min + max) / 2.0;
    if ((positive && start > mid) || (!positive && start < mid)) {
      const double limit = positive ? max : min;
      DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__,
                          "axis jogging outside allowed area! limit: %03.03f, startPos: %03.03f, direction: %s", limit,
                          start, positive ? "positive" : "negative");
      // The target equals the start, so the distance is 0 and the preparation still succeeds: the
      // blocked jog is reported as a diagnosis and not as a failed command.
      target = start;
      if (m_dia != nullptr) {
        const char* unit = nullptr;
        const double l = inPosUnit(m_axsCfg, limit, unit);
        const double s = inPosUnit(m_axsCfg, start, unit);
        m_dia->setNewDiag(0x090E0010u, 0x0C550145u, frameSource(getFrame()), __FILE__, __func__, __LINE__,
                          "limit: %03.03f, startPos: %03.03f, targetPos: %03.03f", l, s, s);
        m_dia->sendDiagnosis(__FILE__, __func__, __LINE__);
      }
      return STS_OK;
    }
  }
  switch (type) {
    case AxsCmdType::AXS_CMD_JOG_ABS:
      target = positive ? max : min;
      return STS_OK;
    case AxsCmdType::AXS_CMD_JOG_REL:
      // The increment is cut at the limit: start 95, increment 10 and max 100 give a target of
      // 100, not 105.
      target = positive ? std::min(start + increment, max) : std::max(start - increment, min);
      return STS_OK;
    default:
      DebugTrace::doTrace(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, "invalid axis jog command!");
      return ERR_NOK;
  }
}

// Takes the current interpolator position as the start and publishes target and distance from it.
// It runs as a job of the preparation list.
CmdResult AxsCmdJog::determineCmdDistance() {
  if (m_axsData == nullptr || m_axsCfg == nullptr) {
    return ERR_INVALID_POINTER;
  }
  const double start = m_axsData->getIpoPos();
  double min = m_axsCfg->getLimPosMin();
  double max = m_axsCfg->getLimPosMax();
  if (m_axsCfg->getAxisModulo()) {
    // The modulo range itself is no limit.
    const double m = m_axsCfg->getAxisModuloValue();
    // A limit on the edge of the modulo range is opened wide: with m=360, limits 0 and 360 become
    // -1e9 and 1e9, so the axis can turn past the edge. Limits inside the range, such as 10 and
    // 350, stay in force.
    if (min <= kEps) min = -1e9;
    if (max >= m - kEps) max = 1e9;
  }
  double target = 0.0;
  const CmdResult r = calcTargetPos(m_type, min, max, start, m_increment.get().pos, m_direction.get(), target);
  if (isCmdFailure(r)) {
    return r;
  }
  m_target.getRef() = CmdAxisPositionT{target, 1};
  m_distance.set(target - start);
  data::ActiveAxsCmdDataT active;
  active.pos = target;
  active.limits = m_limits.get();
  m_axsData->setActiveCmdData(active);
  m_axsData->setAbsTargetPos(target);
  return STS_OK;
}

// True once the drive reports power on and positioning mode. An axis without a drive adapter is
// not ready, so execute only holds its set-points.
bool AxsCmdJog::readyForExecution() const {
  IObj* obj = getObj();
  IObjAxs* axis = obj != nullptr ? obj->toIObjAxs() : nullptr;
  IAxisProfileAdapter* drive = axis != nullptr ? axis->getAxisProfileAdapter() : nullptr;
  return drive != nullptr && drive->getPowerMode() == APR_POWER_ON &&
         drive->getMotionOperationMode() == MOTION_AXS_OPMODE_POSITIONING;
}

CmdResult AxsCmdJog::preExecute() {
  if (getState() == CmdState::CREATED) {
    // Values are taken over only in the CREATED state, so a request staged later cannot change a
    // jog already under way.
    takeOverStaged();
    // A request still being copied holds the lock: its values are taken in
    // a later cycle, never the ones of the request before.
    if (m_hasStaged.load(std::memory_order_acquire)) {
      // m_preExecFinished is still false, so execute returns as well and tries again with the next
      // call.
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
  // Resetting the list makes the distance job run again in each call, so target and distance
  // follow the current start position until pre-execution is finished.
  m_prepJobList->resetJobListExecution();
  const job::JobResult prep = m_prepJobList->runAllJobs();
  if (isMotionFailure(prep)) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_JOB_PREP_FAILED,
             m_prepJobList->getErrJobName().c_str());
    return ERR_JOB_PREP_FAILED;
  }
  if (!m_prepJobList->finishedAllJobs()) {
    return base;
  }
  // The active command shows the jog's own value; the target stays published.
  data::ActiveAxsCmdDataT active;
  // Must come after the preparation list, because determineCmdDistance writes the target into the
  // same active command data.
  active.pos = m_increment.get().pos;
  active.limits = m_limits.get();
  m_axsData->setActiveCmdData(active);
  m_preExecJobList->resetJobListExecution();
  const job::JobResult pre = m_preExecJobList->runAllJobs();
  if (isMotionFailure(pre)) {
    // A main code that is already set is kept, as it names the cause more closely; otherwise one
    // is added and the detailed code stays.
    if (m_dia != nullptr && m_dia->getMainDiagCode() == 0) {
      m_dia->setDiagCode(0x090F2007u, m_dia->getDetailedDiagCode(), __FILE__, __func__, __LINE__);
    }
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_JOB_PREP_FAILED,
             m_preExecJobList->getErrJobName().c_str());
    return ERR_JOB_PREP_FAILED;
  }
  // If jobs are still open, the next call starts again with both lists; the command becomes active
  // only when all have finished.
  m_preExecFinished = m_preExecJobList->finishedAllJobs();
  if (m_preExecFinished) {
    return setCmdStateActive();
  }
  return base;
}

// Reports a jog that ended at a position limit. A distance of about zero is skipped, since
// calcTargetPos has already reported a jog blocked at its start. With limits 0 and 100, an end at
// 100 is reported and one at 60 is not.
void AxsCmdJog::reportLimitReached() {
  if (m_axsCfg == nullptr || m_dia == nullptr || !(std::fabs(m_distance.get()) > kEps)) {
    return;
  }
  const double pos = m_axsData->getIpoPos();
  const double min = m_axsCfg->getLimPosMin();
  const double max = m_axsCfg->getLimPosMax();
  const bool atMax = pos >= max - kEps;
  if (!atMax && !(pos <= min + kEps)) {
    return;
  }
  const char* unit = nullptr;
  const double l = inPosUnit(m_axsCfg, atMax ? max : min, unit);
  const double p = inPosUnit(m_axsCfg, pos, unit);
  m_dia->setNewDiag(0x090A0010u, 0x0C550147u, frameSource(getFrame()), __FILE__, __func__, __LINE__,
                    "limit: %03.03f, targetPos: %03.03f", l, p);
  m_dia->sendDiagnosis(__FILE__, __func__, __LINE__);
}

// Once pre-execution finishes, the same call goes on to the motion part, so no cycle is lost
// between them.
CmdResult AxsCmdJog::execute() {
  if (getState() == CmdState::DONE) {
    return STS_OK;
  }
  CmdResult pre = STS_OK;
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
  // While the drive is not ready, the interpolator values are copied to the axis but m_execJobList
  // is not run, so the motion does not advance before the drive can follow.
  if (!readyForExecution()) {
    m_axsData->setIpoPos(m_ipoPos->get());
    m_axsData->setIpoVel(m_ipoVel->get());
    m_axsData->setIpoAcc(m_ipoAcc->get());
    m_axsData->setIpoJrk(m_ipoJrk->get());
    return pre;
  }
  const double trq = m_axsData->getIpoTrq();
  const bool modulo = m_axsCfg != nullptr && m_axsCfg->getAxisModulo();
  const double m = m_axsCfg != nullptr ? m_axsCfg->getAxisModuloValue() : 0.0;
  // The modulo flag is passed as true only with a finite, positive range, so a broken
  // configuration value is not used for folding. The torque set-point is handed through as it
  // stands.
  const CmdResult r = CmdHelper::executeAxsMotionCmd(this, m_execJobList, m_trace.get(), m_axsData, m_axsStm,
                                                     m_ipoPos->get(), m_ipoVel->get(), m_ipoAcc->get(),
                                                     m_ipoJrk->get(), trq, modulo && std::isfinite(m) && m > 0.0, m,
                                                     m_dia, true);
  // Reached only in the call that completes the command, because later calls return at the top;
  // the limit is therefore reported once.
  if (getState() == CmdState::DONE) {
    reportLimitReached();
  }
  return r;
}

}  // namespace motion::core::cmd::axs
