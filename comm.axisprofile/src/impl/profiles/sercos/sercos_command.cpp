/*
 * Runs drive commands as state machines that advance a little with each call and return APR_BUSY
 * until they finish. Some commands are advanced by the caller repeating the same call. For
 * absolute position and axis referencing, the public method just prepares the machine, and the
 * jobs registered by addAuxCyclicJobs do the work. State 2 handles parameter lists, states 10 to
 * 13 the write and poll sequence of a Sercos procedure command, and state 15 the closing step.
 * Drive access needs m_async, so initAsyncAccessHandler has to run first. The buffers m_readU16,
 * m_readI32 and m_clampingRaw are shared by several commands.
 */
#include <cmath>

#include "comm/axisprofile/sercos_profile.h"

namespace comm::axisprofile::sercos {

namespace {
// Moves the machine on, with 21 as the highest state, and readies its request so the new state can
// issue its own. The release store pairs with the acquire load in stateOf: whoever sees the new
// state also sees the lists and values written before it.
void nextState(AsyncCommandStatemachine& sm, uint16_t state) {
  sm.commandState.store(state > 21 ? 21 : state, std::memory_order_release);
  sm.request.makeReady();
}
uint16_t stateOf(const AsyncCommandStatemachine& sm) { return sm.commandState.load(std::memory_order_acquire); }
}  // namespace

// The telegram is kept as a plain pointer and dereferenced in setReferencingPosition, so it has to
// outlive that use.
SercosCommand::SercosCommand(ProfileBasicInfo& info, IScaling*& scaling, AcknowledgeTelegram* at)
    : AxisProfileCommand(info, scaling), m_at(at) {
  m_initFunctions = {[this] { return resetAllAxisprofileCommands(); }, [this] { return initAsyncAccessHandler(); }};
}

AxisProfileResult SercosCommand::initAsyncAccessHandler() {
  if (m_sharing == nullptr) return APR_NULL_POINTER;
  // The cast gives null for a handler of another type. This step still succeeds, and the drive
  // accesses then answer APR_NULL_POINTER.
  m_async = dynamic_cast<SercosAsyncHandler*>(m_sharing->getAsyncHandlerIF());
  return APR_OK;
}

// The jobs capture this, so the object must stay alive as long as the handler may run them.
AxisProfileResult SercosCommand::addAuxCyclicJobs() {
  IAuxJobHandler* jobs = m_sharing != nullptr ? m_sharing->getAuxJobHandlerIF() : nullptr;
  if (jobs == nullptr) return APR_NULL_POINTER;
  jobs->addAuxJob([this] { return executeSetAbsolutePosition(); });
  jobs->addAuxJob([this] { return executeReferencingAxis(); });
  jobs->addAuxJob([this] { return executeResetReferencingAxis(); });
  jobs->addAuxJob([this] { return executeResetAbsolutePosition(); });
  return APR_OK;
}

// May return null. Callers then skip the limit check and take the encoder type as 0.
const DeviceCfgData* SercosCommand::deviceCfg() const {
  IAxisProfileBootingConfigInternal* booting = m_sharing != nullptr ? m_sharing->getBootingConfigIF() : nullptr;
  return booting != nullptr ? booting->getDeviceCfgData() : nullptr;
}

AxisProfileResult SercosCommand::readStep(uint16_t idn, void* data, size_t size, AsyncCommandStatemachine& sm) {
  return m_async != nullptr ? m_async->readAndCheckParamDataAsync(idn, data, size, sm) : APR_NULL_POINTER;
}
AxisProfileResult SercosCommand::writeStep(uint16_t idn, const void* data, size_t size, AsyncCommandStatemachine& sm) {
  return m_async != nullptr ? m_async->writeAndCheckParamAsync(idn, data, size, sm) : APR_NULL_POINTER;
}
// `entries` and the buffers it points to must last over several calls, which is why callers pass
// member lists instead of locals.
AxisProfileResult SercosCommand::list(std::list<SercosParamStruct>& entries, AsyncCommandStatemachine& sm) {
  return m_async != nullptr ? m_async->accessAndCheckParamListAsync(entries, sm) : APR_NULL_POINTER;
}

// Each command keeps its own procedure values: several run in the same cycles.
SercosCommand::ProcedureData* SercosCommand::procedureData(const AsyncCommandStatemachine& sm) {
  // Finds the command type by comparing machine addresses. The test against CMD_COUNT keeps the
  // index inside m_procedure.
  for (const auto& [type, machine] : m_commands)
    if (machine.get() == &sm && type < CMD_COUNT) return &m_procedure[type];
  return nullptr;
}

// Complete sequence: write 0, write 3, poll until the status is 3, then write 0 again. APR_OK
// appears only after the last write. A pollLimit of 0 means polling without a limit.
AxisProfileResult SercosCommand::executeSercosProcedureCommandAsync(uint16_t idn, AsyncCommandStatemachine& sm,
                                                                     uint32_t pollLimit) {
  return procedureStep(Procedure::Full, idn, sm, pollLimit);
}
// Sets the command and ends after polling, without the closing write of 0, so the command stays
// set in the drive until something clears it.
AxisProfileResult SercosCommand::setSercosProcedureCommandAsync(uint16_t idn, AsyncCommandStatemachine& sm,
                                                                uint32_t pollLimit) {
  return procedureStep(Procedure::Set, idn, sm, pollLimit);
}
AxisProfileResult SercosCommand::interruptSercosProcedureCommandAsync(uint16_t idn, AsyncCommandStatemachine& sm,
                                                                      uint32_t pollLimit) {
  return procedureStep(Procedure::Interrupt, idn, sm, pollLimit);
}
AxisProfileResult SercosCommand::clearSercosProcedureCommandAsync(uint16_t idn, AsyncCommandStatemachine& sm,
                                                                  uint32_t pollLimit) {
  return procedureStep(Procedure::Clear, idn, sm, pollLimit);
}

// Common engine of the four procedure variants. One call performs at most one step for the current
// state, and `kind` decides which values are written and which status ends the polling. The
// machine must already be in state 10 or later.
AxisProfileResult SercosCommand::procedureStep(Procedure kind, uint16_t idn, AsyncCommandStatemachine& sm,
                                               uint32_t pollLimit) {
  if (m_async == nullptr) return APR_NULL_POINTER;
  ProcedureData* found = procedureData(sm);
  if (found == nullptr) return APR_CMD_NOT_FOUND;
  ProcedureData& data = *found;
  const uint16_t state = stateOf(sm);
  // The value is stored in the command's ProcedureData and not in a local, because the write
  // stretches over several calls and needs a buffer that persists.
  auto write = [&](uint16_t value, uint16_t next) -> AxisProfileResult {
    data.value = value;
    const AxisProfileResult r = m_async->writeAndCheckParamAsync(idn, &data.value, 2, sm);
    // Covers APR_BUSY as well as errors: the state does not change, so the next call repeats the
    // same step.
    if (r != APR_OK) return r;
    nextState(sm, next);
    // The poll counter is loaded on entry to the polling state, so the limit applies to this run
    // and not to leftovers of an earlier one.
    if (next == 12) data.pollCounter = pollLimit;
    return APR_BUSY;
  };
  // Reads the data status; `done` tells whether it ends the polling.
  auto poll = [&](auto done, uint16_t next) -> AxisProfileResult {
    const AxisProfileResult r = m_async->readAndCheckParamStateAsync(idn, &data.dataStatus, 2, sm);
    if (r != APR_OK) return r;
    const bool finished = done(data.dataStatus);
    // Reaching the limit is handled like a finished command. With pollLimit = 3 the first two
    // unfinished polls return APR_BUSY and the third moves on; with 0 the counter is not touched.
    if (!finished && !(pollLimit != 0 && --data.pollCounter == 0)) {
      // Readies the request again, so the next call fetches a fresh status instead of reusing the
      // completed read.
      sm.request.makeReady();
      return APR_BUSY;
    }
    // A `next` of 0 means that polling is the last step of this variant, so the procedure ends
    // here with APR_OK.
    if (next == 0) return APR_OK;
    nextState(sm, next);
    return APR_BUSY;
  };
  switch (kind) {
    case Procedure::Full:
      switch (state) {
        case 10:
          // Gives the procedure the full timeout from its start, whatever the preceding states
          // have used up.
          sm.timeoutCounter = static_cast<int32_t>(sm.timeoutReload);
          return write(0, 11);
        case 11: return write(3, 12);
        case 12: return poll([](uint16_t s) { return s == 3; }, 13);
        case 13: {
          // The state stays at 13 and the result of the write is passed on, so its APR_OK tells
          // the caller that the whole sequence is complete.
          data.value = 0;
          return m_async->writeAndCheckParamAsync(idn, &data.value, 2, sm);
        }
        default:
          APR_TRACE_AS("executeSercosProcedureCommandAsync", TRACE_ERROR, "invalid state to execute Command.");
          return APR_NOT_ALLOWED;
      }
    case Procedure::Set:
      switch (state) {
        case 10: return write(0, 11);
        case 11: return write(3, 12);
        case 12:
        // Status 3 or 7 ends the wait here, whereas the full sequence accepts 3 alone.
        case 13: return poll([](uint16_t s) { return s == 3 || s == 7; }, 0);
        default:
          APR_TRACE_AS("setSercosProcedureCommandAsync", TRACE_ERROR, "invalid state to set Command.");
          return APR_NOT_ALLOWED;
      }
    case Procedure::Interrupt:
      switch (state) {
        case 10: return write(1, 11);
        case 11: return write(1, 12);
        // Three status values count as interrupted: 0, 3 and 5.
        case 12:
        case 13: return poll([](uint16_t s) { return s == 0 || s == 3 || s == 5; }, 0);
        default: return APR_FAILED;
      }
    case Procedure::Clear:
      switch (state) {
        case 10: return write(0, 11);
        case 11: return write(0, 12);
        case 12:
        case 13: return poll([](uint16_t s) { return s == 0; }, 0);
        default: return APR_FAILED;
      }
  }
  return APR_FAILED;
}

AxisProfileResult SercosCommand::clearDeviceError() {
  if (m_sharing == nullptr || m_sharing->getCyclicDataIF() == nullptr) return APR_NULL_POINTER;
  // Runs on every call, before the machine is raised, so it is repeated while the command is still
  // busy.
  if (auto* cyclic = dynamic_cast<AxisProfileCyclicData*>(m_sharing->getCyclicDataIF())) cyclic->resetFPUFlag();
  AsyncCommandStatemachine* sm = nullptr;
  const AxisProfileResult raised = raiseAndGetStatemachine(CMD_CLEAR_DEVICE_ERROR, &sm);
  if (raised != APR_OK) return raised;
  // Skips directly to the procedure states, as there are no parameters to prepare; the first write
  // is started in the same call.
  if (stateOf(*sm) == AsyncCommandStatemachine::STATE_RAISED) nextState(*sm, 10);
  AxisProfileResult result = executeSercosProcedureCommandAsync(S(99), *sm, 0);
  return resultHandlingCycle(CMD_CLEAR_DEVICE_ERROR, *sm, result);
}

AxisProfileResult SercosCommand::setAndCheckPositiveStop(AxisProfilePositiveStop stop) {
  AsyncCommandStatemachine* sm = nullptr;
  const AxisProfileResult raised = raiseAndGetStatemachine(CMD_SET_CHECK_POSITIVE_STOP, &sm);
  if (raised != APR_OK) return raised;
  if (stateOf(*sm) == AsyncCommandStatemachine::STATE_RAISED) nextState(*sm, 10);
  // Stays in force for a `stop` other than 0, 1 or 2, so resultHandlingCycle receives an error.
  // The caller must pass the same value until the command ends, because each call picks the
  // variant anew while the state carries over.
  AxisProfileResult result = APR_INVALID_ARGUMENT;
  if (stop == 2) result = setSercosProcedureCommandAsync(S(149), *sm, 0);
  if (stop == 1) result = interruptSercosProcedureCommandAsync(S(149), *sm, 0);
  if (stop == 0) result = clearSercosProcedureCommandAsync(S(149), *sm, 0);
  return resultHandlingCycle(CMD_SET_CHECK_POSITIVE_STOP, *sm, result);
}

AxisProfileResult SercosCommand::setAndCheckClampingTorque(double torque) {
  // The negated comparison also rejects NaN. It stands before the machine is raised, so a bad
  // value leaves no command open.
  if (!(torque >= 1e-6)) {
    APR_TRACE_ERR("torque out of range.");
    return APR_INVALID_ARGUMENT;
  }
  AsyncCommandStatemachine* sm = nullptr;
  const AxisProfileResult raised = raiseAndGetStatemachine(CMD_SET_CHECK_CLAMPING_TORQUE, &sm);
  if (raised != APR_OK) return raised;
  AxisProfileResult result = APR_BUSY;
  if (stateOf(*sm) == AsyncCommandStatemachine::STATE_RAISED) {
    if (m_scaling == nullptr) return APR_NULL_POINTER;
    // Converted once, in the raised state. Later calls do not touch the buffer while the write in
    // state 2 is using it, even if they pass another torque.
    m_clampingRaw = static_cast<int16_t>(static_cast<uint32_t>(m_scaling->convertTorqueScaledToRaw(torque)));
    nextState(*sm, 2);
  } else if (stateOf(*sm) == 2) {
    result = writeStep(S(530), &m_clampingRaw, 2, *sm);
  } else {
    APR_TRACE_ERR("invalid state to execute setAndCheckClampingTorque.");
    result = APR_NOT_ALLOWED;
  }
  return resultHandlingCycle(CMD_SET_CHECK_CLAMPING_TORQUE, *sm, result);
}

AxisProfileResult SercosCommand::getClampingTorque(double* torque) {
  AsyncCommandStatemachine* sm = nullptr;
  const AxisProfileResult raised = raiseAndGetStatemachine(CMD_GET_CLAMPING_TORQUE, &sm);
  if (raised != APR_OK) return raised;
  if (torque == nullptr) {
    APR_TRACE_ERR("nullptr of clampingTorque.");
    return APR_NULL_POINTER;
  }
  AxisProfileResult result = readStep(S(530), &m_clampingRaw, 2, *sm);
  // The caller's variable is written only on completion and keeps its old value while the command
  // is busy. Without a scaling object the result is 0.0.
  if (result == APR_OK) *torque = m_scaling != nullptr ? m_scaling->convertTorqueRawToScaled(m_clampingRaw) : 0.0;
  return resultHandlingCycle(CMD_GET_CLAMPING_TORQUE, *sm, result);
}

AxisProfileResult SercosCommand::checkStandStill(bool* standStill) {
  AsyncCommandStatemachine* sm = nullptr;
  const AxisProfileResult raised = raiseAndGetStatemachine(CMD_CHECK_STANDSTILL, &sm);
  if (raised != APR_OK) return raised;
  if (standStill == nullptr) {
    APR_TRACE_ERR("nullptr of checkStandStill.");
    return APR_NULL_POINTER;
  }
  AxisProfileResult result = readStep(S(331), &m_readU16, 2, *sm);
  // Bit 0 of S(331) is the answer; the other bits are ignored, so a raw 3 also reports standstill.
  if (result == APR_OK) *standStill = (m_readU16 & 1u) != 0;
  return resultHandlingCycle(CMD_CHECK_STANDSTILL, *sm, result);
}

AxisProfileResult SercosCommand::setAndCheckStandStillWindow(double window) {
  AsyncCommandStatemachine* sm = nullptr;
  const AxisProfileResult raised = raiseAndGetStatemachine(CMD_SET_CHECK_STANDSTILL, &sm);
  if (raised != APR_OK) return raised;
  // The range check follows the raise, so the machine has to be released before returning, or it
  // would stay occupied. NaN fails the check as well.
  if (!(window >= 1e-6 && window <= 50000.0)) {
    APR_TRACE_ERR("standStillWindow out of range.");
    sm->release();
    return APR_INVALID_ARGUMENT;
  }
  // This command stays in the raised state while writing, so an idle request is what marks the
  // first call. Converting later could change m_readI32 under a running write.
  if (stateOf(*sm) == AsyncCommandStatemachine::STATE_RAISED && sm->request.requestState == RequestStatemachine::REQ_IDLE) {
    m_readI32 = m_scaling != nullptr ? m_scaling->convertVelocityScaledToRaw(window) : 0;
  }
  AxisProfileResult result = writeStep(S(124), &m_readI32, 4, *sm);
  return resultHandlingCycle(CMD_SET_CHECK_STANDSTILL, *sm, result);
}

AxisProfileResult SercosCommand::getStandStillWindow(double* window) {
  AsyncCommandStatemachine* sm = nullptr;
  const AxisProfileResult raised = raiseAndGetStatemachine(CMD_GET_STANDSTILL_WINDOW, &sm);
  if (raised != APR_OK) return raised;
  if (window == nullptr) {
    APR_TRACE_ERR("nullptr of getStandStillWindow.");
    return APR_NULL_POINTER;
  }
  AxisProfileResult result = readStep(S(124), &m_readI32, 4, *sm);
  if (result == APR_OK) *window = m_scaling != nullptr ? m_scaling->convertVelocityRawToScaled(m_readI32) : 0.0;
  return resultHandlingCycle(CMD_GET_STANDSTILL_WINDOW, *sm, result);
}

AxisProfileResult SercosCommand::activateCyclicStandStillCheck() {
  // Already active means success without raising a machine. It also protects the saved values: a
  // second activation would save the ones written by the first.
  if (m_standStillActive) return APR_OK;
  AsyncCommandStatemachine* sm = nullptr;
  const AxisProfileResult raised = raiseAndGetStatemachine(CMD_ACTIVATE_STANDSTILL_CHECK, &sm);
  if (raised != APR_OK) return raised;
  AxisProfileResult result = APR_BUSY;
  if (stateOf(*sm) == AsyncCommandStatemachine::STATE_RAISED) {
    m_s305 = 331;
    m_s415 = 0;
    // The two reads come before the writes, so the drive's own settings are saved first and
    // deactivateCyclicStandStillCheck can put them back.
    m_activateList = {{false, S(305), &m_s305Saved, 2},
                      {false, S(415), &m_s415Saved, 2},
                      {true, S(305), &m_s305, 2},
                      {true, S(415), &m_s415, 2}};
    nextState(*sm, 2);
  } else {
    result = list(m_activateList, *sm);
    // Set only once the whole list is done; an activation that fails midway does not count as
    // active.
    if (result == APR_OK) m_standStillActive = true;
  }
  return resultHandlingCycle(CMD_ACTIVATE_STANDSTILL_CHECK, *sm, result);
}

AxisProfileResult SercosCommand::deactivateCyclicStandStillCheck() {
  if (!m_standStillActive) return APR_OK;
  AsyncCommandStatemachine* sm = nullptr;
  const AxisProfileResult raised = raiseAndGetStatemachine(CMD_DEACTIVATE_STANDSTILL_CHECK, &sm);
  if (raised != APR_OK) return raised;
  AxisProfileResult result = APR_BUSY;
  if (stateOf(*sm) == AsyncCommandStatemachine::STATE_RAISED) {
    // Writes back what activation saved. The m_standStillActive check above ensures that those
    // values exist.
    m_deactivateList = {{true, S(305), &m_s305Saved, 2}, {true, S(415), &m_s415Saved, 2}};
    nextState(*sm, 2);
  } else {
    result = list(m_deactivateList, *sm);
    // After a failure the flag stays true, so another call can try the restore again.
    if (result == APR_OK) m_standStillActive = false;
  }
  return resultHandlingCycle(CMD_DEACTIVATE_STANDSTILL_CHECK, *sm, result);
}

// Checks and prepares the request; executeSetAbsolutePosition then does the drive access as a
// cyclic job. Calls made after the machine has left the raised state change nothing and return the
// raise result.
AxisProfileResult SercosCommand::setAbsolutePosition(double position, AxisProfileEncoder encoder, bool flag) {
  AsyncCommandStatemachine* sm = nullptr;
  const AxisProfileResult raised = raiseAndGetStatemachine(CMD_SET_ABSOLUT_POSITION, &sm);
  if (raised != APR_OK || stateOf(*sm) != AsyncCommandStatemachine::STATE_RAISED) return raised;
  const AxisProfileResult prepared = initSetAbsolutePosition(position, encoder, flag);
  if (prepared != APR_OK) return prepared;
  // Published last, since state 2 lets the job use m_absList, which must be complete by then.
  nextState(*sm, 2);
  return APR_BUSY;
}

AxisProfileResult SercosCommand::initSetAbsolutePosition(double position, AxisProfileEncoder encoder, bool flag) {
  if (m_scaling == nullptr) return APR_NULL_POINTER;
  const int32_t raw = m_scaling->convertPositionScaledToRaw(position);
  const DeviceCfgData* cfg = deviceCfg();
  // Compares raw values with raw limits, so no scaling is involved. Without configuration data or
  // active limits, any position passes.
  if (cfg != nullptr && cfg->positionLimitsActive &&
      (raw > cfg->positivePositionLimit || raw < cfg->negativePositionLimit)) {
    APR_DIAGNOSIS(0x090F0000, 0x0C580001, m_info.profileName.c_str(), "set position out of drive limits");
    return APR_INVALID_ARGUMENT;
  }
  m_absFlag = flag;
  m_absRaw = raw;
  // The control word combines the flag with the encoder choice: flag set and encoder 1 give 4 + 2
  // = 6, flag clear and encoder 0 give 1.
  m_s448 = flag ? 4 : 0;
  // An encoder type is absolute if bit 8 is set or bits 6 and 7 hold exactly 1: 0x100 and 0x40
  // qualify, 0xC0 does not.
  auto absolute = [](int32_t type) { return ((type >> 8) & 1) != 0 || ((type >> 6) & 0x3) == 1; };
  if (encoder == 0 || encoder == 1) {
    // Without configuration data the type is 0, which is not absolute, so the request is refused.
    const int32_t type = cfg != nullptr ? cfg->feedbackTypes[encoder] : 0;
    if (!absolute(type)) {
      APR_DIAGNOSIS(0x090F0009, 0x0C580302, m_info.profileName.c_str(), "drive not in absolute measuring system");
      m_idnDistance = 0;
      return APR_WRONG_DEVICE_STATE;
    }
    m_s448 = static_cast<uint16_t>(m_s448 + (encoder == 0 ? 1 : 2));
    m_idnDistance = encoder == 0 ? S(52) : S(54);
  } else {
    APR_DIAGNOSIS(0x090F0009, 0x0C580302, m_info.profileName.c_str(), "undefined referencing encoder");
    return APR_INVALID_ARGUMENT;
  }
  // Saves both parameters before overwriting them, because executeSetAbsolutePosition restores
  // them once the command has run.
  m_absList = {{false, S(448), &m_s448Saved, 2},
               {false, m_idnDistance, &m_distanceSaved, 4},
               {true, S(448), &m_s448, 2},
               {true, m_idnDistance, &m_absRaw, 4}};
  return APR_OK;
}

// Cyclic job with the sequence 2, 10 to 12, 13, 15: save and write the parameters, run S(447),
// prepare the restore list, write the old values back. It does nothing while the machine is idle
// or aborted.
AxisProfileResult SercosCommand::executeSetAbsolutePosition() {
  AsyncCommandStatemachine* sm = getAsyncStatemachine(CMD_SET_ABSOLUT_POSITION);
  if (sm == nullptr) return APR_CMD_NOT_FOUND;
  const uint16_t state = stateOf(*sm);
  if (state == AsyncCommandStatemachine::STATE_IDLE || state == AsyncCommandStatemachine::STATE_ABORT) return APR_OK;
  AxisProfileResult result = APR_BUSY;
  if (state == 2) {
    result = list(m_absList, *sm);
    if (result == APR_OK) {
      nextState(*sm, 10);
      result = APR_BUSY;
    }
  } else if (state >= 10 && state <= 12) {
    // With m_absFlag set, one finished status read is enough to move on, whatever the status says;
    // otherwise polling continues until the status is 3.
    result = executeSercosProcedureCommandAsync(S(447), *sm, m_absFlag ? 1 : 0);
    if (result == APR_OK) result = APR_BUSY;
  } else if (state == 13) {
    m_absList = {{true, S(448), &m_s448Saved, 2}, {true, m_idnDistance, &m_distanceSaved, 4}};
    nextState(*sm, 15);
  } else if (state == 15) {
    // APR_OK from the restore list is the result that completes the whole command.
    result = list(m_absList, *sm);
  } else {
    APR_TRACE_ERR("invalid state to execute executeSetAbsolutePosition.");
    result = APR_NOT_ALLOWED;
  }
  return resultHandlingCycle(CMD_SET_ABSOLUT_POSITION, *sm, result);
}

// Only starts the clearing and reports APR_BUSY; executeResetAbsolutePosition carries it out as a
// cyclic job.
AxisProfileResult SercosCommand::resetAbsolutePosition() {
  AsyncCommandStatemachine* sm = nullptr;
  const AxisProfileResult raised = raiseAndGetStatemachine(CMD_RESET_ABSOLUTE_POSITION, &sm);
  if (raised != APR_OK) return raised;
  if (stateOf(*sm) == AsyncCommandStatemachine::STATE_RAISED) nextState(*sm, 10);
  return APR_BUSY;
}

AxisProfileResult SercosCommand::executeResetAbsolutePosition() {
  AsyncCommandStatemachine* sm = getAsyncStatemachine(CMD_RESET_ABSOLUTE_POSITION);
  if (sm == nullptr) return APR_CMD_NOT_FOUND;
  const uint16_t state = stateOf(*sm);
  if (state == AsyncCommandStatemachine::STATE_IDLE || state == AsyncCommandStatemachine::STATE_ABORT) return APR_OK;
  AxisProfileResult result = clearSercosProcedureCommandAsync(S(447), *sm, 0);
  return resultHandlingCycle(CMD_RESET_ABSOLUTE_POSITION, *sm, result);
}

AxisProfileResult SercosCommand::initReferencingScaling(double position, AxisProfileEncoder encoder, RefMode mode) {
  if (m_scaling == nullptr) return APR_NULL_POINTER;
  const int32_t raw = m_scaling->convertPositionScaledToRaw(position);
  // Other modes need just the raw position: limits and encoder are not checked, and the parameter
  // numbers keep their former values.
  if (mode != 0) {
    m_refRaw = raw;
    return APR_OK;
  }
  const DeviceCfgData* cfg = deviceCfg();
  if (cfg != nullptr && cfg->positionLimitsActive &&
      (raw > cfg->positivePositionLimit || raw < cfg->negativePositionLimit)) {
    APR_DIAGNOSIS(0x090F0000, 0x0C580001, m_info.profileName.c_str(), "homing position is out of range");
    return APR_INVALID_ARGUMENT;
  }
  // Picks the pair of distance and offset parameters that belong to the encoder; the list built
  // afterwards depends on both numbers.
  if (encoder == 0) {
    m_idnDistance = S(52);
    m_idnOffset = S(150);
  } else if (encoder == 1) {
    m_idnDistance = S(54);
    m_idnOffset = S(151);
  } else {
    APR_DIAGNOSIS(0x090F0000, 0x0C580001, m_info.profileName.c_str(), "undefined referencing encoder");
    return APR_INVALID_ARGUMENT;
  }
  m_refRaw = raw;
  APR_TRACE_MSG("New reference position %d", raw);
  return APR_OK;
}

// Shared sequence for referencingAxis and setReferencingPosition: access the list in state 2, run
// S(148) in states 10 to 13, finish in state 15. `entries` must read S(147) when checkMethod is
// true, since the check evaluates m_s147.
AxisProfileResult SercosCommand::establishReference(AsyncCommandStatemachine& sm, bool checkMethod,
                                                    std::list<SercosParamStruct>& entries) {
  const uint16_t state = stateOf(sm);
  switch (state) {
    case 2: {
      const AxisProfileResult r = list(entries, sm);
      if (r != APR_OK) return r;
      // Bits 5 and 6 must be set and bits 9 and 10 clear; the rest is ignored. 0x60 and 0x61 pass,
      // 0x20 and 0x260 are refused before the procedure starts.
      if (checkMethod && (m_s147 & 0x660u) != 0x60u) {
        APR_DIAGNOSIS(0x090F0000, 0x0C580102, m_info.profileName.c_str(),
                      "The reference method is incorrect on profile %s, please open drive engineering to check if "
                      "reference method correct",
                      m_info.profileName.c_str());
        return APR_INVALID_ARGUMENT;
      }
      nextState(sm, 10);
      return APR_BUSY;
    }
    case 12:
      // Called at every poll of the procedure: only an offset still in force is reset and traced.
      if (m_scaling != nullptr && m_scaling->getHomeOffset() != 0.0) resetHomeOffset();
      [[fallthrough]];
    case 10:
    case 11:
    case 13: {
      const AxisProfileResult r = executeSercosProcedureCommandAsync(S(148), sm, 0);
      // APR_OK arrives only after the closing write of state 13, so state 15 means that the
      // command has also been cleared in the drive.
      if (r == APR_OK) {
        nextState(sm, 15);
        return APR_BUSY;
      }
      return r;
    }
    case 14: {
      ProcedureData* data = procedureData(sm);
      if (data == nullptr) return APR_CMD_NOT_FOUND;
      // Uses the command's own ProcedureData as the write buffer, so the value survives the calls
      // until the write is done.
      data->value = 0;
      const AxisProfileResult r = writeStep(S(148), &data->value, 2, sm);
      if (r != APR_OK) return r;
      nextState(sm, 15);
      return APR_BUSY;
    }
    case 15: return APR_OK;
    default: APR_TRACE_ERR("invalid state to execute establishReference."); return APR_NOT_ALLOWED;
  }
}

AxisProfileResult SercosCommand::referencingAxis(double position, AxisProfileEncoder encoder) {
  AsyncCommandStatemachine* sm = nullptr;
  const AxisProfileResult raised = raiseAndGetStatemachine(CMD_REFERENCING_AXIS, &sm);
  if (raised != APR_OK || stateOf(*sm) != AsyncCommandStatemachine::STATE_RAISED) return raised;
  setMethod(REF_MODE_DRIVE);
  const AxisProfileResult prepared = initReferencingScaling(position, encoder, REF_MODE_DRIVE);
  if (prepared != APR_OK) return prepared;
  m_refList = {{true, m_idnDistance, &m_refRaw, 4}};
  // Both have to be zeroed: the procedure copies timeoutReload into timeoutCounter in state 10 and
  // would otherwise bring the old timeout back.
  sm->timeoutReload = 0;
  sm->timeoutCounter = 0;
  nextState(*sm, 2);
  return APR_BUSY;
}

AxisProfileResult SercosCommand::executeReferencingAxis() {
  AsyncCommandStatemachine* sm = getAsyncStatemachine(CMD_REFERENCING_AXIS);
  if (sm == nullptr) return APR_CMD_NOT_FOUND;
  const uint16_t state = stateOf(*sm);
  if (state == AsyncCommandStatemachine::STATE_IDLE) return APR_OK;
  // No method check here, because m_refList just writes the distance and does not read S(147).
  AxisProfileResult result = establishReference(*sm, false, m_refList);
  return resultHandlingCycle(CMD_REFERENCING_AXIS, *sm, result);
}

AxisProfileResult SercosCommand::resetReferencingAxis() {
  AsyncCommandStatemachine* sm = nullptr;
  const AxisProfileResult raised = raiseAndGetStatemachine(CMD_RESET_REFERENCING_AXIS, &sm);
  if (raised != APR_OK) return raised;
  if (stateOf(*sm) == AsyncCommandStatemachine::STATE_RAISED) nextState(*sm, 10);
  return APR_BUSY;
}

// Cyclic job that writes 0 to S(148) twice and polls until the status is 0, which ends the
// referencing command in the drive.
AxisProfileResult SercosCommand::executeResetReferencingAxis() {
  AsyncCommandStatemachine* sm = getAsyncStatemachine(CMD_RESET_REFERENCING_AXIS);
  if (sm == nullptr) return APR_CMD_NOT_FOUND;
  const uint16_t state = stateOf(*sm);
  if (state == AsyncCommandStatemachine::STATE_IDLE || state == AsyncCommandStatemachine::STATE_ABORT) return APR_OK;
  AxisProfileResult result = clearSercosProcedureCommandAsync(S(148), *sm, 0);
  return resultHandlingCycle(CMD_RESET_REFERENCING_AXIS, *sm, result);
}

// Unlike referencingAxis, this is advanced by the caller's repeated calls and not by a cyclic job.
// The first call prepares and later ones execute, selecting the path by m_refMode instead of the
// argument.
AxisProfileResult SercosCommand::setReferencingPosition(double position, AxisProfileEncoder encoder, RefMode mode) {
  AsyncCommandStatemachine* sm = nullptr;
  const AxisProfileResult raised = raiseAndGetStatemachine(CMD_SET_REFERENCING_POSITION, &sm);
  if (raised != APR_OK) return raised;
  AxisProfileResult result = APR_BUSY;
  if (stateOf(*sm) == AsyncCommandStatemachine::STATE_RAISED) {
    setMethod(mode);
    // A refused preparation ends the command like any failed step.
    result = initReferencingScaling(position, encoder, mode);
    if (result == APR_OK) {
      if (mode == 0) {
        // The drive's offset is written as 0 ahead of the new distance, so no earlier offset
        // remains in that parameter. S(147) is read first for the method check in
        // establishReference.
        m_refOffsetValue = 0;
        m_setRefList = {{false, S(147), &m_s147, 2},
                        {true, m_idnOffset, &m_refOffsetValue, 4},
                        {true, m_idnDistance, &m_refRaw, 4}};
      }
      nextState(*sm, 2);
      result = APR_BUSY;
    }
  } else {
    switch (m_refMode) {
      case 0: result = establishReference(*sm, true, m_setRefList); break;
      case 1:
        if (m_scaling == nullptr) return APR_NULL_POINTER;
        // This mode writes nothing to the drive: the offset is set from the wanted position and
        // the actual position in the current input telegram, so it finishes in one call.
        setHomeOffset(position, m_scaling->convertPositionRawToScaled(readInputImage(*m_at).position));
        result = APR_OK;
        break;
      case 2: result = APR_OK; break;
      default:
        APR_TRACE_ERR("invalid set new position mode has been selected, please check the input parameters.");
        result = APR_NOT_ALLOWED;
        break;
    }
  }
  return resultHandlingCycle(CMD_SET_REFERENCING_POSITION, *sm, result);
}

// `homed` is set to false on each call that gets the machine, so its value counts only once the
// result is APR_OK. In mode 2 the axis is homed by definition and the drive is not asked.
AxisProfileResult SercosCommand::checkAxisHomed(bool& homed) {
  AsyncCommandStatemachine* sm = nullptr;
  const AxisProfileResult raised = raiseAndGetStatemachine(CMD_CHECK_AXIS_HOMED, &sm);
  if (raised != APR_OK) return raised;
  homed = false;
  AxisProfileResult result = APR_OK;
  if (m_refMode == 2) {
    homed = true;
  } else {
    result = readStep(S(403), &m_readU16, 2, *sm);
    // Bit 0 is required together with bit 1 or bit 2: 3, 5 and 7 count as homed, 1 and 6 do not.
    if (result == APR_OK) homed = (m_readU16 & 3u) == 3u || (m_readU16 & 5u) == 5u;
  }
  return resultHandlingCycle(CMD_CHECK_AXIS_HOMED, *sm, result);
}

AxisProfileResult SercosCommand::checkIfDeviceHalt(bool& halted) {
  AsyncCommandStatemachine* sm = nullptr;
  const AxisProfileResult raised = raiseAndGetStatemachine(CMD_CHECK_DEVICE_HALTED, &sm);
  if (raised != APR_OK) {
    APR_DIAGNOSIS(0x090F0009, 0x0C580102, m_info.profileName.c_str(), "could not get drive halt status");
    return raised;
  }
  halted = false;
  AxisProfileResult result = readStep(P(115), &m_readU16, 2, *sm);
  // Bit 4 of P(115) reports the halt, so a raw 0x10 gives true and 0x0F gives false. Until the
  // read completes, `halted` stays false.
  if (result == APR_OK) halted = ((m_readU16 >> 4) & 1u) != 0;
  return resultHandlingCycle(CMD_CHECK_DEVICE_HALTED, *sm, result);
}

}  // namespace comm::axisprofile::sercos
