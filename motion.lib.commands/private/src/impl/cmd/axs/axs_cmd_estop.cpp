/*
 * Brings an axis to rest and finishes the stop according to the object's error level. preExecute
 * clears the state of the last run and picks one of three routes: waiting for drive commands that
 * are aborting, following a deceleration profile planned here, or halting through the drive when
 * torque mode is on or planning failed. executeSpecific then advances that route once per call,
 * guided by the flags preExecute left behind. The light finish asks for no power off itself; the
 * severe finish does, and on the profile route it first waits for the position to settle.
 */
#include "motion/core/cmd/axs/axs_cmd_estop.h"

#include <algorithm>
#include <cmath>

#include "motion/core/axis_profile/axis_profile_adapter.h"
#include "motion/core/cfg/axs_cfg_parts.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cmd/cmd_helper.h"
#include "motion/core/cmd/drive_cmd_helper.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/debug_trace.h"
#include "motion/core/i_obj.h"
#include "motion/core/ipo/i_ipo.h"
#include "motion/core/modulo/modulo.h"

namespace motion::core::cmd::axs {

namespace {
constexpr std::uint32_t kMainDiag = 0x090F2060u;
constexpr MotionResult kDriveBusy = 0x140001u;
constexpr std::uint32_t kPowerOff = 1;
constexpr std::uint32_t kPowerOffTorqueFree = 3;
// Both waits count calls of the severe finish. An axis that stays away from its activation
// position uses up 50 calls here and 10 more for the delay, so the power off is requested in call
// 61.
constexpr std::int32_t kSettleCycles = 50;
constexpr std::int32_t kDelayCycles = 10;
// Upper bound of profile evaluations per stop: one without blending, three bisection steps, and a
// last one with the factor that was kept.
constexpr std::uint32_t kEvaluations = 5;

// The trace text of the result with the command's own words behind it.
void traceDevice(CmdTrace* trace, const char* file, const char* function, std::uint32_t line, const char* text) {
  if (traceEnabled(TraceType::TRACE_ERROR)) {
    DebugTrace::doTrace(TraceType::TRACE_ERROR, file, function, line, "%s; %s",
                        trace->createTraceMsg(ERR_DEVICE_PROFILE), text);
  }
}
}  // namespace

AxsCmdEmergencyStop::AxsCmdEmergencyStop() : AxsCmdStopAbortBase(AxsCmdType::AXS_CMD_E_STOP, false) {}

// Plans the stop from the start velocity and acceleration under the given limits. No start
// position is passed, so the resulting way is relative and callers add m_startPos. Each call
// replaces the plan held by m_ipo.
CmdResult AxsCmdEmergencyStop::doIpoPrepare(double v, double a, double dec, double jrk) {
  m_ipo->setStartVelocity(v);
  m_ipo->setStartAcceleration(a);
  m_ipo->setCmdMaxDeceleration(dec);
  m_ipo->setCmdMaxJerkDec(jrk);
  m_ipo->activateRecalculation();
  if (isMotionFailure(m_ipo->prepare())) {
    traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_IPO, "Ipo::prepare()");
    return ERR_IPO;
  }
  return STS_OK;
}

// The value returned without a drive differs from kDriveBusy, so the severe finish does not keep
// waiting for a drive that is not there.
MotionResult AxsCmdEmergencyStop::requestPower(std::uint32_t mode) {
  // A virtual axis has no drive to power off.
  IAxisProfileAdapter* drive = driveAdapter();
  return drive != nullptr ? drive->checkAndSetPowerMode(static_cast<AxisProfilePowerMode>(mode)) : 0x140000u;
}

CmdResult AxsCmdEmergencyStop::preExecute() {
  // Leftovers would steer the new run: with m_stepDone still true, for example,
  // haltAndFinishSevere would skip the drive halt. The counters start at zero, so only a planned
  // profile makes the severe finish wait.
  m_torqueMode = readTorqueMode();
  m_stepDone = false;
  m_opModeRestored = false;
  m_opModeContext = opmode::OpModeSwitchHelper::Context{};
  m_planFailed = false;
  m_settleCounter = 0;
  m_delayCounter = 0;
  m_estopType = 0;
  if (getState() == CmdState::CREATED) {
    const CmdResult prepared = setCmdStatePrepared();
    if (isCmdFailure(prepared)) {
      return prepared;
    }
  }
  // The execution methods use these pointers without testing them again, so they rely on this
  // check having passed.
  if (m_axsData == nullptr || m_axsStm == nullptr || m_axsCfg == nullptr || !m_ipo) {
    return ERR_INVALID_POINTER;
  }
  m_posAtActivation = m_axsData->getActualPos();
  m_driveCmdsAborting = DriveCmdHelper::checkForDriveCmdState(DRIVE_CMD_STATE_ABORTING, getObj(), m_trace.get());
  if (!m_driveCmdsAborting && !m_torqueMode) {
    const cfg::DeviceErrType errType = m_axsData->getDevErrType();
    const cfg::AxsLimT lim = m_axsCfg->getLim();
    const cfg::AxsErrHandleCfg* errCfg = m_axsCfg->getErrHandleCfg();
    double dec0 = lim.dec;
    double jrk0 = lim.jerkDec;
    if (errCfg != nullptr) {
      m_estopType = errCfg->getEstopType(errType);
      cfg::EStopLimT estop;
      if (errCfg->getEstopLim(errType, estop)) {
        dec0 = estop.dec;
        jrk0 = estop.jerk;
      }
    }
    m_cycleTime = objCycleTime();
    // An unusable cycle time becomes 0, which makes usable false below and sends the stop down the
    // route without a profile.
    const double dt = std::isfinite(m_cycleTime) && m_cycleTime > 0.0 ? m_cycleTime : 0.0;
    m_startPos = m_axsData->getIpoPos();
    double v = m_axsData->getIpoVel();
    double a = m_axsData->getIpoAcc();
    const double j = m_axsData->getIpoJrk();
    // A broken actual value must not reach any arithmetic: the stop then
    // goes without a profile.
    bool usable = std::isfinite(m_startPos) && std::isfinite(v) && std::isfinite(a) && std::isfinite(j) && dt > 0.0;
    if (usable && m_axsData->getFlagIpoDerivIsNumerical()) {
      // Moves the start values one cycle ahead. The velocity must come first because it needs the
      // old acceleration: with v=1, a=2, j=10 and dt=0.01, v becomes 1.0205 and then a becomes
      // 2.1.
      v = v + dt * a + 0.5 * j * dt * dt;
      a = a + dt * j;
    }
    const double vmax = 3.0 * std::max(lim.velPos, lim.velNeg);
    // std::clamp needs a lower bound not above the upper one, hence the test for a finite,
    // non-negative vmax. Limits of 0.5 and 0.4 give a range of -1.5 to 1.5.
    if (usable && std::isfinite(vmax) && vmax >= 0.0) {
      v = std::clamp(v, -vmax, vmax);
    }
    double endPos = 0.0;
    CmdResult planned = usable ? STS_OK : ERR_IPO;
    if (!usable) {
      traceMsg(TraceType::TRACE_ERROR, __FILE__, __func__, __LINE__, ERR_IPO, "Ipo::prepare()");
    }
    if (usable) {
      const double limE = m_axsCfg->getLimDecEStop();
      const double decMax = std::isfinite(limE) ? std::max(dec0, limE) : dec0;
      double jrkMax = jrk0;
      if (std::isfinite(limE) && std::isfinite(lim.dec) && lim.dec > 0.0) {
        // The jerk limit grows five times as fast as the deceleration ratio: limE=20, lim.dec=10
        // and jrk0=100 give 100 * (1 + 5 * 1) = 600. A limE below lim.dec gives a smaller value,
        // and the maximum then keeps jrk0.
        jrkMax = std::max(jrk0, jrk0 * (1.0 + 5.0 * (limE / lim.dec - 1.0)));
      }
      const double moduloValue = m_axsCfg->getAxisModulo() ? m_axsCfg->getAxisModuloValue() : 0.0;
      const bool modulo = std::isfinite(moduloValue) && moduloValue > 0.0;
      // One evaluation: prepare with the blend factor, true when the stop
      // ends inside the position limits. A modulo axis' end counts where it
      // lands in the modulo range, as the axis' own limit check takes it:
      // a stop across the end of the range is no limit violation, one into
      // a part of the range outside limits narrower than the range is.
      auto evaluate = [&](double f, bool& inside) -> CmdResult {
        const CmdResult r = doIpoPrepare(v, a, dec0 * (1.0 - f) + decMax * f, jrk0 * (1.0 - f) + jrkMax * f);
        if (r != STS_OK) {
          return r;
        }
        // endPos stays unfolded for the active command data; only the copy used for the limit
        // check is folded.
        endPos = m_startPos + m_ipo->getTotalWaySigned();
        const double end = modulo && std::isfinite(endPos)
                               ? modulo::Modulo::calcModuloEps(endPos, moduloValue, 1e-6)
                               : endPos;
        inside = lim.posMin <= end && end <= lim.posMax;
        return STS_OK;
      };
      bool inside = false;
      // The configured limits are tried first, and harder braking is searched for only if they end
      // outside the position limits.
      planned = evaluate(0.0, inside);
      if (planned == STS_OK && !inside) {
        double lo = 0.0;
        double hi = 1.0;
        for (std::uint32_t i = 2; planned == STS_OK && i < kEvaluations; ++i) {
          // Bisection for the softest blend that still ends inside. If every midpoint is outside,
          // f runs 0.5, 0.75, 0.875 and hi stays 1.0; if every one is inside, hi falls to 0.125.
          const double f = (lo + hi) / 2.0;
          planned = evaluate(f, inside);
          (inside ? hi : lo) = f;
        }
        if (planned == STS_OK) {
          // The last midpoint may have been outside, while m_ipo and endPos hold whatever was
          // evaluated last. Planning hi again leaves the chosen profile in both. With hi still 1.0
          // the result is used even if it ends outside the limits.
          planned = evaluate(hi, inside);
        }
      }
    }
    if (planned == STS_OK) {
      m_elapsed = 0.0;
      m_totalTime = m_ipo->getTotalTime();
      data::ActiveAxsCmdDataT active;
      active.pos = endPos;
      active.limits.dec = m_ipo->getCmdMaxDeceleration();
      active.limits.jerkDec = m_ipo->getCmdMaxJerkDec();
      active.limits.jerkDec2 = m_ipo->getCmdMaxJerkDec();
      m_axsData->setActiveCmdData(active);
      m_profileFinished = false;
      m_settleCounter = kSettleCycles;
      m_delayCounter = kDelayCycles;
    } else {
      // No profile: the axis is brought to rest by the drive's halt and
      // the configured power off; the failure is reported at the end.
      m_planFailed = true;
      // No broken set-point stays: the axis holds where it is.
      data::IpoAxsDataT ipo = m_axsData->getIpoData();
      const double actual = m_axsData->getActualPos();
      ipo.pos = std::isfinite(ipo.pos) ? ipo.pos : (std::isfinite(actual) ? actual : 0.0);
      ipo.vel = 0.0;
      ipo.acc = 0.0;
      ipo.jrk = 0.0;
      m_axsData->setIpoData(ipo);
      // The preparation's error trace says why; the axis keeps the
      // diagnosis of the error that started the stop.
    }
  }
  const CmdResult activated = setCmdStateActive();
  // Other commands are aborted only once this one is active, and a failed activation leaves
  // m_preExecFinished unset.
  if (!isCmdFailure(activated)) {
    CmdHelper::setCmdsToAborted(getFrame(), 3);
    m_preExecFinished = true;
  }
  return activated;
}

CmdResult AxsCmdEmergencyStop::executeSpecific() {
  if (getState() == CmdState::DONE) {
    return STS_OK;
  }
  if (m_driveCmdsAborting) {
    return eStopDriveCmdsExecute();
  }
  if (m_planFailed) {
    const CmdResult r = haltAndFinishSevere();
    // ERR_IPO replaces the result only in the call that reaches DONE; later calls return STS_OK at
    // the top.
    return getState() == CmdState::DONE && !isCmdFailure(r) ? ERR_IPO : r;
  }
  if (!m_torqueMode) {
    return eStopIpoExecute();
  }
  return haltAndFinishSevere();
}

// Repeats the halt request until it reports STS_OK, and m_stepDone keeps it from being sent again.
// The same flag tells the severe finish that there is a halt to lift.
CmdResult AxsCmdEmergencyStop::haltAndFinishSevere() {
  if (!m_stepDone) {
    const CmdResult r = doDriveHalt(true);
    if (r != STS_OK) {
      return r;
    }
    m_stepDone = true;
  }
  return finishCmdWithSevereError();
}

CmdResult AxsCmdEmergencyStop::eStopIpoExecute() {
  // Time advances before sampling, so the first set-point belongs to one cycle after the start.
  // With a cycle of 0.004 and a total time of 0.01, the samples are 0.004, 0.008 and 0.012, and
  // the third call also begins the finish.
  m_elapsed += m_cycleTime;
  if (!m_profileFinished) {
    double p = 0.0, v = 0.0, a = 0.0, j = 0.0;
    if (isMotionFailure(m_ipo->execute(m_elapsed, &p, &v, &a, &j))) {
      return ERR_IPO;
    }
    double pos = m_startPos + p;
    if (m_axsCfg->getAxisModulo()) {
      const double m = m_axsCfg->getAxisModuloValue();
      if (std::isfinite(m) && m > 0.0) {
        pos = modulo::Modulo::calcModulo(pos, m);
      }
    }
    data::IpoAxsDataT ipo;
    ipo.pos = pos;
    ipo.vel = v;
    ipo.acc = a;
    ipo.jrk = j;
    m_axsData->setIpoData(ipo);
  }
  CmdResult result = STS_IN_WORK;
  if (m_elapsed >= m_totalTime) {
    m_profileFinished = true;
    // The level is read again in each finishing call, so a change of level while the finish is
    // still in work can switch between light and severe.
    const ErrLevel level = getObj() != nullptr ? getObj()->getErrLevel()->load() : ErrLevel::UNDEFINED;
    result = level <= ErrLevel::LIGHT ? finishCmdWithLightError() : finishCmdWithSevereError();
  }
  // Runs in every cycle, also while the profile is still moving. A failed torque free request
  // changes the type, so the plain power off below is tried in the same call; if that fails too,
  // its error replaces the result of the finish.
  if (m_estopType == ESTOP_TORQUE_FREE && isMotionFailure(requestPower(kPowerOffTorqueFree))) {
    traceDevice(m_trace.get(), __FILE__, __func__, __LINE__, "Could not power off torque free, try to power off axis");
    m_estopType = ESTOP_POWER_OFF;
  }
  if (m_estopType == ESTOP_POWER_OFF && isMotionFailure(requestPower(kPowerOff))) {
    traceDevice(m_trace.get(), __FILE__, __func__, __LINE__, "Could not power off axis");
    return ERR_DEVICE_PROFILE;
  }
  return result;
}

CmdResult AxsCmdEmergencyStop::eStopDriveCmdsExecute() {
  if (DriveCmdHelper::checkForDriveCmdState(DRIVE_CMD_STATE_ABORTING, getObj(), m_trace.get())) {
    return STS_IN_WORK;
  }
  const ErrLevel level = getObj() != nullptr ? getObj()->getErrLevel()->load() : ErrLevel::UNDEFINED;
  return level <= ErrLevel::LIGHT ? finishCmdWithLightError() : finishCmdWithSevereError();
}

CmdResult AxsCmdEmergencyStop::finishCmdWithLightError() {
  // Torque mode is read afresh instead of using m_torqueMode, so a mode entered during the stop
  // still leads to the power off.
  if (readTorqueMode()) {
    return finishCmdWithSevereError();
  }
  if (m_driveCmdsAborting) {
    (void)m_axsStm->iCmdDone();
    return setCmdStateDone();
  }
  // Each call ends what the state machine remembers, also while the
  // switch still runs or after it failed.
  const CmdResult switched = switchOpMode(kMainDiag);
  (void)m_axsStm->iCmdDone();
  if (switched != STS_OK) {
    return switched;
  }
  return setCmdStateDone();
}

// Called again each cycle until the command is done. It settles, powers off and, after a drive
// halt, lifts the halt and switches the operation mode; a step that is not through yet returns
// early.
CmdResult AxsCmdEmergencyStop::finishCmdWithSevereError() {
  if (!m_driveCmdsAborting) {
    double d = std::fabs(m_axsData->getActualPos() - m_posAtActivation);
    if (m_axsCfg->getAxisModulo()) {
      const double m = m_axsCfg->getAxisModuloValue();
      // Two positions on either side of the modulo edge are close although their difference is
      // nearly the whole range: 359.999995 against 0 with m=360 gives d=0.000005.
      if (std::isfinite(m) && std::isfinite(d) && std::fabs(d - m) < 1e-5) {
        d = std::fabs(d - m);
      }
    }
    // The negated comparison makes a NaN distance count as not settled. Each such call also
    // restarts the delay, so the 10 calls run without a break after settling.
    if (!(d <= 1e-5) && m_settleCounter != 0) {
      --m_settleCounter;
      m_delayCounter = kDelayCycles;
      return STS_IN_WORK;
    }
    if (m_delayCounter != 0) {
      --m_delayCounter;
      return STS_IN_WORK;
    }
  }
  const MotionResult power = requestPower(kPowerOff);
  if (isMotionFailure(power)) {
    traceDevice(m_trace.get(), __FILE__, __func__, __LINE__, "Could not power off drive");
    return ERR_DEVICE_PROFILE;
  }
  if (power == kDriveBusy) {
    return STS_IN_WORK;
  }
  CmdResult result = STS_OK;
  if (m_stepDone) {
    // The position set-point is kept; motion and torque set-points are zeroed before the halt is
    // lifted, so none of them is left over from before the stop.
    data::IpoAxsDataT ipo = m_axsData->getIpoData();
    ipo.vel = 0.0;
    ipo.acc = 0.0;
    ipo.jrk = 0.0;
    ipo.trq = 0.0;
    m_axsData->setIpoData(ipo);
    result = doDriveHalt(false);
    if (result == STS_OK) {
      result = switchOpMode(kMainDiag);
      m_opModeRestored = true;
      if (result == STS_OK) {
        result = setCmdStateDone();
      }
    }
  } else {
    result = setCmdStateDone();
  }
  // Every cycle past the power off ends what the state machine remembers.
  (void)m_axsStm->iCmdDone();
  return result;
}

}  // namespace motion::core::cmd::axs
