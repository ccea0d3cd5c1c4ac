/*
 * Prepares a drive to press against a fixed stop, detects in each cycle whether the stop is
 * reached, and releases the drive again. Preparation runs a table of steps in one blocking call:
 * it compares the stand-still window with the command velocity, then requests the clamping torque,
 * the cyclic stand-still check and the positive stop from the axis profile. The cycle check uses
 * the same window and the profile's stand-still answer to set m_fsChecked, which is published to
 * other jobs. The reset job has a step table of its own and advances it by at most one step per
 * call. Without a command interface the drive requests count as done, so a simulated axis passes
 * through the same sequences.
 */
#include "jobs/axs/job_obj_fixed_stop.h"

#include <cerrno>
#include <cmath>
#include <ctime>

#include "motion/core/axis_profile/axis_profile_adapter.h"
#include "motion/core/cfg/i_axs_cfg.h"
#include "motion/core/cfg/i_obj_unit_cfg.h"
#include "motion/core/cmd/i_cmd.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/i_obj.h"
#include "motion/core/obj_axs.h"
#include "motion/core/unit_helper.h"

namespace motion::drivecmd::job::axs {

using core::job::JobResult;
using core::job::SECTION_MATCH_EARLIER;
using core::job::SECTION_MATCH_EXACT;

namespace {

// Follows object, axis, adapter and profile; a missing link anywhere gives null, which the callers
// treat as simulation.
const core::AxisProfileC* profileOf(const ObjPtrDatum* obj) {
  core::IObj* o = obj != nullptr ? obj->get() : nullptr;
  core::IObjAxs* axis = o != nullptr ? o->toIObjAxs() : nullptr;
  core::IAxisProfileAdapter* adapter = axis != nullptr ? axis->getAxisProfileAdapter() : nullptr;
  return adapter != nullptr ? adapter->getProfile() : nullptr;
}

// A request the profile answered: 0 finished, 1 still working, else failure.
JobResult requestResult(std::int32_t r) { return r == 0 ? JOB_STEP_DONE : r == 1 ? JOB_STEP_AGAIN : JOB_ERR_OWN; }

// When a signal interrupts the sleep, nanosleep stores the remaining time in left, so the loop
// sleeps only for the rest. Any other error ends the wait early.
void sleepTwoMs() {
  timespec left{0, 2000000};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

// A value for a trace, in the axis' unit; unchanged when the unit is unknown.
double toUser(const core::cfg::IAxsCfg* cfg, core::UnitValueType type, double value) {
  const core::cfg::IObjUnitCfg* units = cfg != nullptr ? cfg->getUnitCfg() : nullptr;
  if (units == nullptr) return value;
  // The conversion changes value in place. The unit text it also delivers is not needed, and its
  // result code is dropped because the value only goes into messages.
  const char* text = "";
  (void)core::UnitHelper::convertFromSI(type, units->getCfg(), text, value);
  return value;
}

}  // namespace

core::MotionResult JobObjFixedStop::registerOutputs(core::job::IJobDataHandler* handler) {
  const JobStaticInfo& info = getStaticInfo();
  if (handlerMissing(handler, info.registerOutputsName)) return JOB_ERR_NULL;
  // The flag is published once here and changed later by the cycle check. JobObjPosAbs reads its
  // m_fsChecked from the same section and ends its command when that is set.
  const core::MotionResult r = core::job::publishJobData(*handler, *Frame::getInstance().getSection(EXEC_FINAL),
                                                         info.registerOutputsName.c_str(), m_fsChecked);
  if (r != 0) return r;
  DRVCMD_TRACE_MSG("%s: success.", info.registerOutputsName.c_str());
  return 0;
}

core::MotionResult JobObjFixedStop::registerInputs(core::job::IJobDataHandler* handler) {
  const JobStaticInfo& info = getStaticInfo();
  if (handlerMissing(handler, info.registerInputsName)) return JOB_ERR_NULL;
  const Frame& f = Frame::getInstance();
  const char* name = info.registerInputsName.c_str();
  const core::job::IJobSection& objData = *f.getSection(OBJ_DATA);
  const core::job::IJobSection& cmdData = *f.getSection(CMD_DATA);
  core::MotionResult r = 0;
  if ((r = core::job::readJobData(*handler, objData, SECTION_MATCH_EXACT, name, m_obj)) != 0) return r;
  if ((r = core::job::readJobData(*handler, objData, SECTION_MATCH_EXACT, name, m_axsData)) != 0) return r;
  if ((r = core::job::readJobData(*handler, objData, SECTION_MATCH_EXACT, name, m_axsCfg)) != 0) return r;
  if ((r = core::job::readJobData(*handler, cmdData, SECTION_MATCH_EXACT, name, m_maxTorque)) != 0) return r;
  if ((r = core::job::readJobData(*handler, cmdData, SECTION_MATCH_EXACT, name, m_limits)) != 0) return r;
  // The interpolated velocity is the one input here that is not matched exactly; JobObjPosAbs
  // reads its interpolated values with the same EARLIER match.
  if ((r = core::job::readJobData(*handler, *f.getSection(EXEC_FINAL), SECTION_MATCH_EARLIER, name, m_ipoVel)) != 0)
    return r;
  if ((r = core::job::readJobData(*handler, cmdData, SECTION_MATCH_EXACT, name, m_cmd)) != 0) return r;
  DRVCMD_TRACE_MSG("%s: success.", name);
  return 0;
}

// Both pointers are cleared first, so that no interface from a previous preparation stays in use.
// A profile that lacks one of the getters leaves just that pointer null, and the code depending on
// it then does nothing.
JobResult JobObjFixedStop::getAxisprofileITF() {
  const core::AxisProfileC* profile = profileOf(m_obj);
  m_cmdIf = nullptr;
  m_statusIf = nullptr;
  if (profile != nullptr) {
    m_cmdIf = profile->getCommandInterfaceC != nullptr ? profile->getCommandInterfaceC(profile->handle) : nullptr;
    m_statusIf =
        profile->getStatusControlInterfaceC != nullptr ? profile->getStatusControlInterfaceC(profile->handle) : nullptr;
    DRVCMD_TRACE_MSG("%s: Get axisprofile succeed.", ID);
  } else {
    DRVCMD_TRACE_MSG("%s: In simulate mode.", ID);
  }
  return JOB_STEP_DONE;
}

// Runs the whole table before returning, so the caller is blocked while the drive works. All steps
// share one budget of 300 passes: with four passes needed to complete the four steps, 296 are left
// for waiting, which is about 592 ms of sleep. The index starts at 0 on each call, so a new
// preparation repeats every step.
JobResult JobObjFixedStop::enableFixedStopSteps() {
  (void)getAxisprofileITF();
  m_stepIndex = 0;
  for (int budget = STEP_BUDGET; budget > 0;) {
    const JobResult r = (this->*m_steps[m_stepIndex])();
    if (core::isMotionFailure(r)) return r;
    if (r == JOB_STEP_DONE) {
      if (++m_stepIndex == m_steps.size()) return JOB_STEP_DONE;
      --budget;
      continue;
    }
    // A busy drive is asked again after a pause; without the pause the budget would be used up
    // almost at once.
    if (r == JOB_STEP_AGAIN) sleepTwoMs();
    --budget;
  }
  DRVCMD_TRACE_MSG("%s", "FixedStop enable timeout.");
  return JOB_ERR_OWN;
}

// The profile answers 0 for done, 1 for still working and anything else for failure; a missing
// function is treated as failure through -1. The other request steps follow the same convention.
JobResult JobObjFixedStop::readStandStillWindow() {
  if (m_cmdIf == nullptr) return JOB_STEP_DONE;
  m_window = 0.0;
  const std::int32_t r =
      m_cmdIf->getStandStillWindow != nullptr ? m_cmdIf->getStandStillWindow(m_cmdIf->handle, &m_window) : -1;
  // The velocity is checked within this step, so an unsuitable window stops the table before any
  // torque is requested.
  if (r == 0) return checkCmdVelocity();
  if (r == 1) return JOB_STEP_AGAIN;
  DRVCMD_TRACE_ERR("%s: read standstill window failed, RetVal = 0x%8x.", ID, static_cast<unsigned>(r));
  return JOB_ERR_OWN;
}

JobResult JobObjFixedStop::checkCmdVelocity() {
  const core::cfg::IAxsCfg* cfg = m_axsCfg != nullptr ? m_axsCfg->get() : nullptr;
  const double window = toUser(cfg, core::UnitValueType::VELOCITY, m_window);
  DRVCMD_TRACE_MSG("%s: read standstill window done, %.6f.", ID, window);
  // Without a limits datum the velocity counts as 0, and a window of 0 or more is then refused.
  const double vel = m_limits != nullptr ? m_limits->get().vel : 0.0;
  // A window that is not a finite number could never be compared; refused too.
  if (!std::isfinite(m_window) || m_window >= vel) {
    // Equal values are refused too: cycleCheckDriveToFixedStop counts only cycles whose
    // interpolated velocity is strictly above the window, so with a window of 5 a command velocity
    // of 5 would never be counted. The comparison uses the raw values; the conversion is for the
    // message alone.
    const double velUser = toUser(cfg, core::UnitValueType::VELOCITY, vel);
    core::IObj* obj = m_obj != nullptr ? m_obj->get() : nullptr;
    core::dia::IDia* dia = obj != nullptr ? obj->getDiagnosis() : nullptr;
    core::cmd::ICmd* cmd = m_cmd != nullptr ? m_cmd->get() : nullptr;
    core::cmd::ICmdFrame* frame = cmd != nullptr ? cmd->getFrame() : nullptr;
    if (dia != nullptr) {
      const core::dia::CmdSourceInfoInternal source =
          frame != nullptr ? frame->getSourceInfo() : core::dia::CmdSourceInfoInternal{};
      dia->setNewDiag(0x090E0000, 0x0C560100, source, __FILE__, __func__, __LINE__,
                      "%s: standstill window=%.6f is greater than command velocity=%.6f.", ID, window, velUser);
      dia->sendDiagnosis(__FILE__, __func__, __LINE__);
    }
    return 0xF0000016u;
  }
  return JOB_STEP_DONE;
}

JobResult JobObjFixedStop::setMaxTorque() {
  if (m_cmdIf == nullptr) return JOB_STEP_DONE;
  const double torque = m_maxTorque != nullptr ? m_maxTorque->get() : 0.0;
  // The same call starts the request and polls it: as long as it answers 1, the step loop repeats
  // it with the same torque.
  const std::int32_t r = m_cmdIf->setAndCheckClampingTorque != nullptr
                             ? m_cmdIf->setAndCheckClampingTorque(m_cmdIf->handle, torque)
                             : -1;
  if (r == 0) {
    // The axis type only selects the unit shown in the trace; the torque value is passed on
    // unchanged.
    const bool rotational =
        m_axsCfg != nullptr && m_axsCfg->get() != nullptr && m_axsCfg->get()->getAxisType() == core::cfg::AXS_TYPE_ROTATIONAL;
    DRVCMD_TRACE_MSG("%s: set clamping torque to %.2f %s.", ID, torque, rotational ? "N.m" : "N");
    return JOB_STEP_DONE;
  }
  if (r == 1) return JOB_STEP_AGAIN;
  DRVCMD_TRACE_MSG("%s: set clamping torque failed, RetVal = 0x%8x.", ID, static_cast<unsigned>(r));
  return JOB_ERR_OWN;
}

JobResult JobObjFixedStop::enableCyclicStandStillCheck() {
  if (m_cmdIf == nullptr) return JOB_STEP_DONE;
  const std::int32_t r = m_cmdIf->activateCyclicStandStillCheck != nullptr
                             ? m_cmdIf->activateCyclicStandStillCheck(m_cmdIf->handle)
                             : -1;
  if (r == 0) {
    DRVCMD_TRACE_MSG("%s: activate standstill cyclic checking.", ID);
    m_standStillCount = 0;
    return JOB_STEP_DONE;
  }
  if (r == 1) return JOB_STEP_AGAIN;
  DRVCMD_TRACE_MSG("%s: active standstill cyclic checking failed, RetVal = 0x%8x.", ID, static_cast<unsigned>(r));
  return JOB_ERR_OWN;
}

// Last step of the table. The detection state is reset only once the drive has confirmed, so that
// the cycle check starts fresh with the stop active. m_lastPos is not reset, which is why the
// cycle check discards its first result.
JobResult JobObjFixedStop::enablePositiveStop() {
  if (m_cmdIf == nullptr) return JOB_STEP_DONE;
  const std::int32_t r = m_cmdIf->setAndCheckPositiveStop != nullptr
                             ? m_cmdIf->setAndCheckPositiveStop(m_cmdIf->handle, POSITIVE_STOP_SET)
                             : -1;
  if (r == 0) {
    DRVCMD_TRACE_MSG("%s: enable fixed stop cyclic check.", ID);
    m_tick = 0;
    m_moving = false;
    m_standStillCount = 0;
    m_fsChecked.set(false);
    return JOB_STEP_DONE;
  }
  if (r == 1) return JOB_STEP_AGAIN;
  DRVCMD_TRACE_ERR("%s: enable fixed stop cyclic check failed, RetVal = 0x%8x.", ID, static_cast<unsigned>(r));
  return JOB_ERR_OWN;
}

// Works in two phases. First it waits until the axis has really moved faster than the window;
// m_moving then stays set. After that it counts cycles in which motion is still commanded but the
// profile reports stand-still. Without the first phase, an axis that has not started yet could be
// taken for one held by the stop.
void JobObjFixedStop::cycleCheckDriveToFixedStop() {
  if (m_statusIf == nullptr || m_statusIf->cyclicStandStillCheck == nullptr || m_axsData == nullptr ||
      m_axsData->get() == nullptr || m_obj == nullptr) {
    return;
  }
  const core::IObj* axis = m_obj->get();
  const double p = m_axsData->get()->getActualPos();
  const double previous = m_lastPos;
  const double dt = axis != nullptr ? axis->getCycleTime() : 0.0;
  m_lastPos = p;
  ++m_tick;
  // In the first cycle m_lastPos is not from the cycle before, so the difference can look like
  // motion: from 0 to 100 with a cycle time of 0.004 gives 25000. The second cycle throws that
  // verdict away, and from the third on both positions are from consecutive cycles.
  if (m_tick == 2) {
    m_moving = false;
    return;
  }
  if (!m_moving) {
    // No cycle time, no velocity: the axis is not seen moving.
    if (dt > 0.0) m_moving = std::fabs((p - previous) / dt) > m_window;
    return;
  }
  const double ipoVel = m_ipoVel != nullptr ? m_ipoVel->get() : 0.0;
  // Cycles without sufficient commanded velocity, or with a NaN velocity, are left out: they
  // neither raise nor clear the count.
  if (!(std::fabs(ipoVel) > m_window)) return;
  // One answer of no stand-still starts the count again, so a short hesitation does not pass for
  // the stop.
  if (!m_statusIf->cyclicStandStillCheck(m_statusIf->handle)) {
    m_standStillCount = 0;
    return;
  }
  // n is the count before the increment. The values 0 to 5 return, so the seventh counted cycle
  // sets the flag. Once set, the flag stays until enablePositiveStop clears it, and the trace
  // appears just once.
  const std::uint32_t n = m_standStillCount++;
  if (n <= 5 || m_fsChecked.get()) return;
  m_standStillCount = 0;
  m_fsChecked.set(true);
  DRVCMD_TRACE_MSG("%s: fixed stop is checked, actual pos = %.6f, tick = %d.", ID,
                   toUser(m_axsCfg != nullptr ? m_axsCfg->get() : nullptr, core::UnitValueType::POSITION, p), m_tick);
}

// Only the object and its axis data are needed, because releasing the drive takes no values from
// the command.
core::MotionResult JobObjResetFixedStop::registerInputs(core::job::IJobDataHandler* handler) {
  const JobStaticInfo& info = getStaticInfo();
  if (handlerMissing(handler, info.registerInputsName)) return JOB_ERR_NULL;
  const core::job::IJobSection& objData = *Frame::getInstance().getSection(OBJ_DATA);
  const char* name = info.registerInputsName.c_str();
  core::MotionResult r = 0;
  if ((r = core::job::readJobData(*handler, objData, SECTION_MATCH_EXACT, name, m_obj)) != 0) return r;
  if ((r = core::job::readJobData(*handler, objData, SECTION_MATCH_EXACT, name, m_axsData)) != 0) return r;
  DRVCMD_TRACE_MSG("%s: success.", name);
  return 0;
}

// Runs at most one step per call and returns AGAIN while more remain. If each of the four steps
// finishes at its first attempt, three calls return AGAIN and the fourth reports the command
// finished. A busy or failed step does not advance the index, so the next call would repeat it.
JobResult JobObjResetFixedStop::onExecute() {
  // Past the last step the command has finished.
  if (m_stepIndex >= m_steps.size()) return JOB_CMD_FINISHED;
  const JobResult r = (this->*m_steps[m_stepIndex])();
  if (core::isMotionFailure(r) || r == JOB_STEP_AGAIN) return r;
  if (r != JOB_STEP_DONE) return JOB_ERR_OWN;
  return ++m_stepIndex < m_steps.size() ? JOB_STEP_AGAIN : JOB_CMD_FINISHED;
}

// A step in the table here, placed first because the two release requests depend on m_cmdIf.
JobResult JobObjResetFixedStop::getAxisprofileITF() {
  const core::AxisProfileC* profile = profileOf(m_obj);
  m_cmdIf = nullptr;
  if (profile != nullptr) {
    m_cmdIf = profile->getCommandInterfaceC != nullptr ? profile->getCommandInterfaceC(profile->handle) : nullptr;
    DRVCMD_TRACE_MSG("%s: get axisprofile succeed.", ID);
  } else {
    DRVCMD_TRACE_MSG("%s: in simulate mode.", ID);
  }
  return JOB_STEP_DONE;
}

// Brings the interpolated state to where the axis really stands, before the stop is released. If
// the command aimed at 120 and the axis was held at 100, the set position becomes 100 and no jump
// of 20 is left over.
JobResult JobObjResetFixedStop::setActualPosToIpoPos() {
  core::data::IAxsData* data = m_axsData != nullptr ? m_axsData->get() : nullptr;
  if (data == nullptr) return JOB_ERR_OWN;
  data->setIpoPos(data->getActualPos());
  data->setIpoVel(0.0);
  data->setIpoAcc(0.0);
  data->setIpoJrk(0.0);
  return JOB_STEP_DONE;
}

JobResult JobObjResetFixedStop::disablePositiveStop() {
  if (m_cmdIf == nullptr) return JOB_STEP_DONE;
  const std::int32_t r = m_cmdIf->setAndCheckPositiveStop != nullptr
                             ? m_cmdIf->setAndCheckPositiveStop(m_cmdIf->handle, POSITIVE_STOP_CLEAR)
                             : -1;
  if (r == 0) DRVCMD_TRACE_MSG("%s: disable fixed stop cyclic check.", ID);
  // 1 means still working and is not traced as a failure; requestResult turns it into AGAIN, so
  // the step is repeated.
  if (r != 0 && r != 1) {
    DRVCMD_TRACE_MSG("%s: disable fixed stop cyclic check failed, RetVal = 0x%8x.", ID, static_cast<unsigned>(r));
  }
  return requestResult(r);
}

// Comes after the positive stop has been cleared, which reverses the order used for enabling.
JobResult JobObjResetFixedStop::disableCyclicStandStillCheck() {
  if (m_cmdIf == nullptr) return JOB_STEP_DONE;
  const std::int32_t r = m_cmdIf->deactivateCyclicStandStillCheck != nullptr
                             ? m_cmdIf->deactivateCyclicStandStillCheck(m_cmdIf->handle)
                             : -1;
  if (r == 0) DRVCMD_TRACE_MSG("%s: deactivate standstill cyclic check.", ID);
  if (r != 0 && r != 1) {
    DRVCMD_TRACE_MSG("%s: deactivate standstill cyclic check failed, RetVal = 0x%8x.", ID, static_cast<unsigned>(r));
  }
  return requestResult(r);
}

}  // namespace motion::drivecmd::job::axs
