/*
 * Switches an axis to another operation mode step by step: the caller repeats the call while it
 * gets JOB_IN_WORK. opModeSwitchWithCheck first settles whether the axis may change at all, then
 * calls opModeSwitch and turns its failures into diagnoses. Progress lives in two places that have
 * to agree, the caller's Context and the ongoing flag in the axis data. While the drive has not
 * yet reported the new mode, the setpoints are made to follow the actual values.
 */
#include "motion/core/opmode/op_mode_switch_helper.h"

#include <cmath>

#include "motion/core/axis_profile/axis_profile_adapter.h"
#include "motion/core/capability/capability_mgr.h"
#include "motion/core/data/i_axs_data.h"
#include "motion/core/debug_trace.h"
#include "motion/core/i_obj.h"
#include "motion/core/job/i_job_list.h"

namespace motion::core::opmode {

namespace {
constexpr const char* TRACE_FILE = "motion.lib.jobs/private/src/impl/operationmode/op_mode_switch_helper";
// The starting call sets the count to 0 and later ones add 1, and the test is "greater than", so
// the timeout comes on the 502nd call, with the count at 501.
constexpr std::uint32_t MAX_REPEATED_CALLS = 500;
constexpr std::uint32_t CAP_OPMODE_VELOCITY = 0;
constexpr std::uint32_t CAP_OPMODE_POSITION = 1;
constexpr std::uint32_t CAP_OPMODE_TORQUE = 2;
constexpr std::uint32_t CAP_OPMODE_CYCLIC = 15;
// The text stands as the system writes it, blank flag included; kept in a
// writable array so that the format check does not read it.
char MOVING_NOT_CYCLIC[] =
    "Switching to OpMode % s not possible.Axis was moving and OpMode is not cyclic available.";

// Mode texts of the traces.
const char* modeText(std::uint32_t mode) {
  switch (mode) {
    case MOTION_AXS_OPMODE_UNDEFINED:
      return "UNDEFINED";
    case MOTION_AXS_OPMODE_POSITIONING:
      return "POSITIONING";
    case MOTION_AXS_OPMODE_VELOCITY:
      return "VELOCITY";
    case MOTION_AXS_OPMODE_TORQUE:
      return "TORQUE";
    default:
      return "INVALID";
  }
}

// Mode texts of the diagnoses.
const char* diagModeText(std::uint32_t mode) {
  switch (mode) {
    case MOTION_AXS_OPMODE_VELOCITY:
      return "VELOCITY";
    case MOTION_AXS_OPMODE_TORQUE:
      return "TORQUE";
    default:
      // Undefined and invalid modes end up here too. The requested mode has been filtered before
      // this text is taken, but the drive's last commanded mode, used in the ongoing diagnosis,
      // has not.
      return "POSITIONING";
  }
}

#define OPMODE_TRACE(type, ...) DebugTrace::doTrace(type, TRACE_FILE, __func__, __LINE__, __VA_ARGS__)

// Ends a switch on success and failure alike. Both marks are cleared together: a leftover
// inProgress would make the next switch carry on with the old count, and a leftover axis flag
// would have other modes refused.
MotionResult finish(data::IAxsData* data, OpModeSwitchHelper::Context& context, MotionResult result) {
  context.inProgress = false;
  data->setOpModeSwitchOngoing(false);
  return result;
}

// The capability's entry when the axis' manager reports it missing, else null.
const CapabilityError* missingCapability(const AxsCapabilityMgr& capabilities, std::uint32_t capability,
                                         CapabilityRead& read) {
  // The returned pointer leads into read, so it is valid just as long as the caller keeps read and
  // does not fill it again.
  read = capabilities.readTableElement(static_cast<AxsCapability>(capability));
  return read.error.get();
}
}  // namespace


bool OpModeSwitchHelper::isStandstill(MotionAxsOperationMode mode, data::IAxsData* data) {
  if (data == nullptr) {
    return false;
  }
  // Judged by the setpoint velocity, not the measured one. In torque or undefined mode the answer
  // is false even at zero velocity, and a velocity that is not a number also counts as moving.
  return (mode == MOTION_AXS_OPMODE_POSITIONING || mode == MOTION_AXS_OPMODE_VELOCITY) &&
         std::fabs(data->getIpoVel()) < 1e-6;
}

// Performs one step of the switch. The order matters: refusal and completion are tested before
// anything is requested, and the setpoints are written after the request and the extrapolation
// have succeeded.
MotionResult OpModeSwitchHelper::opModeSwitch(IObjAxs* axis, MotionAxsOperationMode mode, Context& context) {
  data::IAxsData* data = axis != nullptr ? axis->getData() : nullptr;
  IAxisProfileAdapter* drive = axis != nullptr ? axis->getAxisProfileAdapter() : nullptr;
  if (data == nullptr || drive == nullptr) {
    return job::JOB_E_NULL;
  }
  const char* text = modeText(mode);
  const MotionAxsOperationMode last = drive->getLastCmdMotionOperationMode();
  // A repeated call for the mode that was commanded last passes, as it continues the running
  // switch; a call for a different mode is refused.
  if (data->getOpModeSwitchOngoing() && last != mode) {
    OPMODE_TRACE(TraceType::TRACE_ERROR, "Switching to OpMode %s not possible. Switch ongoing LastCmdOpMode %s.", text,
                 modeText(last));
    // A refusal also ends the flag: a switch whose command is gone would
    // otherwise refuse every other mode from now on.
    return finish(data, context, job::JOB_E_OPMODE_SWITCH_ONGOING);
  }
  // The mode reported by the drive decides on completion. An axis already in the wanted mode
  // therefore ends here on the first call, with no request sent and its setpoints untouched.
  if (drive->getMotionOperationMode() == mode) {
    OPMODE_TRACE(TraceType::TRACE_MESSAGE, "Switching to OpMode %s --> done.", text);
    return finish(data, context, 0);
  }
  const bool first = !context.inProgress;
  if (first) {
    OPMODE_TRACE(TraceType::TRACE_MESSAGE, "Start switching to OpMode %s", text);
    context.count = 0;
    data->setOpModeSwitchOngoing(true);
  } else {
    ++context.count;
  }
  // Repeated on each call until the drive reports the mode, and ahead of the timeout test, so a
  // failed request is reported as such even on the last call.
  const MotionResult requested = drive->setAndCheckOperationMode(mode);
  if (isMotionFailure(requested)) {
    OPMODE_TRACE(TraceType::TRACE_ERROR, "Switching to OpMode %s failed with result: 0x0%x", text, requested);
    return finish(data, context, job::JOB_E_STEP_FAILED);
  }
  if (context.count > MAX_REPEATED_CALLS) {
    OPMODE_TRACE(TraceType::TRACE_ERROR, "Switching to OpMode %s not possible. Got timeout.", text);
    return finish(data, context, job::JOB_E_OPMODE_TIMEOUT);
  }
  const MotionResult extrapolated = axis->extrapolateOpModeSwitch(first);
  if (isMotionFailure(extrapolated)) {
    OPMODE_TRACE(TraceType::TRACE_ERROR, "Switching to OpMode %s extrapolation failed with result: 0x0%x", text,
                 extrapolated);
    return finish(data, context, job::JOB_E_STEP_FAILED);
  }
  if (mode == MOTION_AXS_OPMODE_UNDEFINED) {
    OPMODE_TRACE(TraceType::TRACE_ERROR, "Switching to OpMode %s not supported", "UNDEFINED");
    return finish(data, context, job::JOB_E_STEP_FAILED);
  }
  const double pos = data->getExtrapolatedOpModeActualPos();
  // The drive still reports the old mode here. If the axis was standing in it, zero is taken, so
  // that a small residue in the extrapolated velocity does not become a setpoint.
  const double vel = isStandstill(drive->getMotionOperationMode(), data) ? 0.0 : data->getExtrapolatedOpModeActualVel();
  const double acc = data->getExtrapolatedOpModeActualAcc();
  const double trq = data->getActualTrq();
  // Has to stay ahead of the setters, because it prints the old setpoints next to the new ones.
  OPMODE_TRACE(TraceType::TRACE_MESSAGE,
               "use actual values pos %0.4f, vel %0.4f, acc %0.4f, trq %0.4f as new ipo position (old ipo values: pos "
               "%0.4f, vel %0.4f, acc %0.4f, trq %0.4f)",
               pos, vel, acc, trq, data->getIpoPos(), data->getIpoVel(), data->getIpoAcc(), data->getIpoTrq());
  // Written again on each step, so that the setpoints stay with the axis while the drive changes
  // over and there is no jump once the new mode takes effect.
  data->setIpoPos(pos);
  data->setIpoPosOrig(pos);
  data->setIpoVel(vel);
  data->setIpoAcc(acc);
  data->setIpoTrq(trq);
  // Set after all steps went through; from the next call on, the count rises instead of starting
  // again.
  context.inProgress = true;
  return job::JOB_IN_WORK;
}

// Tests run from the request to the axis: known mode, capability for that mode, then the
// capability to change while moving. They are repeated on each call of a running switch.
MotionResult OpModeSwitchHelper::opModeSwitchWithCheck(IObjAxs* axis, MotionAxsOperationMode mode, Context& context,
                                                       std::uint32_t mainDiag,
                                                       const dia::CmdSourceInfoInternal& source) {
  if (mode != MOTION_AXS_OPMODE_POSITIONING && mode != MOTION_AXS_OPMODE_VELOCITY &&
      mode != MOTION_AXS_OPMODE_TORQUE) {
    OPMODE_TRACE(TraceType::TRACE_ERROR, "Switching to OpMode %s not supported",
                 mode == MOTION_AXS_OPMODE_UNDEFINED ? "UNDEFINED" : "INVALID");
    return job::JOB_E_STEP_FAILED;
  }
  const AxsCapabilityMgr* capabilities = axis != nullptr ? axis->getCapabilityMgr() : nullptr;
  IObj* obj = axis != nullptr ? axis->toIObj() : nullptr;
  dia::IDia* diag = obj != nullptr ? obj->getDiagnosis() : nullptr;
  if (capabilities == nullptr || diag == nullptr) {
    return job::JOB_E_NULL;
  }
  const char* text = diagModeText(mode);
  // The capability numbers do not follow the mode order: velocity is 0 and position is 1.
  const std::uint32_t capability = mode == MOTION_AXS_OPMODE_POSITIONING ? CAP_OPMODE_POSITION
                                   : mode == MOTION_AXS_OPMODE_VELOCITY  ? CAP_OPMODE_VELOCITY
                                                                         : CAP_OPMODE_TORQUE;
  CapabilityRead read;
  if (const CapabilityError* missing = missingCapability(*capabilities, capability, read)) {
    diag->setNewDiag(mainDiag, missing->detailedCode, source, TRACE_FILE, __func__, __LINE__,
                     "Requested opMode: %s; AddInfo: %s", text, missing->description.c_str());
    return job::JOB_E_CAPABILITY;
  }
  // The drive is needed from here on only.
  IAxisProfileAdapter* drive = axis->getAxisProfileAdapter();
  data::IAxsData* data = axis->getData();
  if (drive == nullptr || data == nullptr) {
    return job::JOB_E_NULL;
  }
  const MotionAxsOperationMode current = drive->getMotionOperationMode();
  // An axis positioning at setpoint velocity 5.0 needs CAP_OPMODE_CYCLIC, at 0.0 it does not.
  // Leaving torque mode needs it at any velocity, since isStandstill is false there.
  if (current != mode && !isStandstill(current, data)) {
    if (const CapabilityError* missing = missingCapability(*capabilities, CAP_OPMODE_CYCLIC, read)) {
      OPMODE_TRACE(TraceType::TRACE_ERROR, MOVING_NOT_CYCLIC, text);
      diag->setNewDiag(mainDiag, missing->detailedCode, source, TRACE_FILE, __func__, __LINE__,
                       "Requested opMode: %s; AddInfo: %s", text, missing->description.c_str());
      return job::JOB_E_CAPABILITY;
    }
  }
  const MotionResult r = opModeSwitch(axis, mode, context);
  if (isMotionFailure(r)) {
    if (r == job::JOB_E_OPMODE_SWITCH_ONGOING) {
      // The refused call sent no request of its own, so the drive still names the mode of the
      // switch that was under way.
      diag->setNewDiag(mainDiag, 0x0C550186u, source, TRACE_FILE, __func__, __LINE__,
                       "Requested opMode: %s, Active switch to: %s", text,
                       diagModeText(drive->getLastCmdMotionOperationMode()));
    } else if (r == job::JOB_E_OPMODE_TIMEOUT) {
      diag->setNewDiag(mainDiag, 0x0C550180u, source, TRACE_FILE, __func__, __LINE__, "Requested opMode: %s", text);
    } else {
      diag->setNewDiag(mainDiag, 0x0C550182u, source, TRACE_FILE, __func__, __LINE__, "Requested opMode: %s; Result %x",
                       text, r);
    }
  }
  return r;
}

}  // namespace motion::core::opmode
