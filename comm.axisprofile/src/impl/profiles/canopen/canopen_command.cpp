/*
 * Carries out drive commands, fault reset and homing, as state machines that advance by at most
 * one state per call, exchanging control and status words with the cyclic telegrams and parameters
 * through m_async. A command is raised, moved to its entry state, and its result goes through
 * resultHandlingCycle. clearDeviceError and setReferencingPosition advance when the caller repeats
 * them, whereas referencingAxis merely prepares and leaves the steps to a cyclic job. Both homing
 * commands use establishReference and share m_refList and its value members.
 * initAsyncAccessHandler and addAuxCyclicJobs must have run before homing can proceed.
 */
#include "comm/axisprofile/canopen_profile.h"

namespace comm::axisprofile {

namespace {
// The traces and diagnoses of this part name their source unit so.
constexpr const char* kSource = "canopen_command";
}  // namespace

#define SOURCE_TRACE(level, ...) APR_TRACE_FROM(kSource, ::comm::axisprofile::level, __VA_ARGS__)
#define SOURCE_DIAGNOSIS(...) APR_DIAGNOSIS_FROM(kSource, __VA_ARGS__)

namespace canopen {

CanopenCommand::CanopenCommand(ProfileBasicInfo& info, IScaling*& scaling, AcknowledgeTelegram* at,
                               MasterDataTelegram* mdt)
    : AxisProfileCommand(info, scaling), m_at(at), m_mdt(mdt) {
  m_initFunctions = {[this] { return resetAllAxisprofileCommands(); }, [this] { return initAsyncAccessHandler(); }};
}

// Takes the name of the calling function so that the trace points to the unsupported command
// rather than to this helper.
AxisProfileResult CanopenCommand::notImplemented(AxisProfileCommandType type, const char* function) {
  if (traceEnabled(TRACE_ERROR)) {
    traceWrite(TRACE_ERROR, kSource, function, __LINE__, "%s not implemented.",
                      m_info.trace.createTraceMsg(axisProfileCommandTypeToString(type)));
  }
  return APR_NOT_SUPPORTED;
}

AxisProfileResult CanopenCommand::initAsyncAccessHandler() {
  if (m_sharing == nullptr) return APR_NULL_POINTER;
  // The cast yields null for a handler of another type, and the result is still APR_OK; the steps
  // that send parameters therefore test m_async themselves.
  m_async = dynamic_cast<CanopenAsyncHandler*>(m_sharing->getAsyncHandlerIF());
  return APR_OK;
}

AxisProfileResult CanopenCommand::addAuxCyclicJobs() {
  IAuxJobHandler* jobs = m_sharing != nullptr ? m_sharing->getAuxJobHandlerIF() : nullptr;
  if (jobs == nullptr) return APR_NULL_POINTER;
  // Both jobs capture this, so the object must outlive their registration. They run whether or not
  // a command is raised; executeReferencingAxis returns at once while its command is idle.
  jobs->addAuxJob([this] { return executeReferencingAxis(); });
  jobs->addAuxJob([this] { return executeResetReferencingAxis(); });
  return APR_OK;
}

bool CanopenCommand::opmodeByPdo() const {
  const IAxisProfileMappingHandlerInternal* mapping = m_sharing != nullptr ? m_sharing->getMappingHandlerIF() : nullptr;
  return mapping != nullptr && mapping->getProfileAssignedInfo().output(OUT_OPMODE);
}

bool CanopenCommand::inputAssigned(uint32_t id) const {
  const IAxisProfileMappingHandlerInternal* mapping = m_sharing != nullptr ? m_sharing->getMappingHandlerIF() : nullptr;
  return mapping != nullptr && mapping->getProfileAssignedInfo().input(id);
}

namespace {
// Moves to the given state and readies the request, so that the next step can begin a transfer of
// its own.
void nextState(AsyncCommandStatemachine& sm, uint16_t state) {
  sm.commandState.store(state, std::memory_order_release);
  sm.request.makeReady();
}
}  // namespace

// To be repeated until the result is no longer APR_BUSY. The first call raises the command and
// already performs state 10, so a reset takes at least three calls: bit cleared, bit set, fault
// seen gone.
AxisProfileResult CanopenCommand::clearDeviceError() {
  if (m_sharing == nullptr || m_sharing->getCyclicDataIF() == nullptr) return APR_NULL_POINTER;
  if (auto* cyclic = dynamic_cast<AxisProfileCyclicData*>(m_sharing->getCyclicDataIF())) cyclic->resetFPUFlag();
  AsyncCommandStatemachine* sm = nullptr;
  const AxisProfileResult raised = raiseAndGetStatemachine(CMD_CLEAR_DEVICE_ERROR, &sm);
  if (raised != APR_OK) return raised;
  if (sm->commandState.load() == AsyncCommandStatemachine::STATE_RAISED) nextState(*sm, 10);
  AxisProfileResult result = executeClearDeviceError(*sm);
  return resultHandlingCycle(CMD_CLEAR_DEVICE_ERROR, *sm, result);
}

AxisProfileResult CanopenCommand::executeClearDeviceError(AsyncCommandStatemachine& sm) {
  switch (sm.commandState.load()) {
    case 10:
      sm.timeoutCounter = static_cast<int32_t>(sm.timeoutReload);
      // The drive reacts to the rising edge of control word bit 7. Clearing it here and setting it
      // one call later gives that edge even if the bit was already set.
      updateControlWord(*m_mdt, [&](uint16_t cw) { return cw & ~0x80u; });
      nextState(sm, 11);
      return APR_BUSY;
    case 11:
      updateControlWord(*m_mdt, [&](uint16_t cw) { return cw | 0x80u; });
      nextState(sm, 12);
      return APR_BUSY;
    case 12:
    case 13:
      // Status word bit 3 reports the fault. The reset bit stays set until the drive has dropped
      // it.
      if ((readInputImage(*m_at).statusWord & 0x8u) != 0) return APR_BUSY;
      updateControlWord(*m_mdt, [&](uint16_t cw) { return cw & ~0x80u; });
      nextState(sm, 15);
      return APR_OK;
    default: SOURCE_TRACE(TRACE_ERROR, "%s; invalid state to execute Command.", m_info.trace.createTraceMsg(APR_OK)); return APR_NOT_ALLOWED;
  }
}

AxisProfileResult CanopenCommand::initReferencingAxis(double position) {
  if (m_scaling == nullptr) return APR_NULL_POINTER;
  const int32_t raw = m_scaling->convertPositionScaledToRaw(position);
  IAxisProfileBootingConfigInternal* booting = m_sharing != nullptr ? m_sharing->getBootingConfigIF() : nullptr;
  if (booting != nullptr) {
    const DeviceCfgData& cfg = *booting->getDeviceCfgData();
    // The limits are compared as raw device units, after scaling. This test is skipped without a
    // booting configuration, but that case is rejected further down.
    if (raw > cfg.positivePositionLimit || raw < cfg.negativePositionLimit) {
      SOURCE_DIAGNOSIS(0x090F0000, 0x0C580001, m_info.profileName.c_str(), "homing newRefPos %d is out of range [%d, %d].",
                    raw, cfg.negativePositionLimit, cfg.positivePositionLimit);
      return APR_INVALID_ARGUMENT;
    }
  }
  m_newRefPosition = raw;
  // Of bits 0, 2 and 3, bit 0 must not stand alone: status 0x0021 gives 1 and is refused, 0x0027
  // gives 5 and goes on.
  if ((readInputImage(*m_at).statusWord & 0xDu) == 0x1u) {
    SOURCE_DIAGNOSIS(0x090F0000, 0x0C580001, m_info.profileName.c_str(), "homing is only allow when standstill.");
    return APR_NOT_ALLOWED;
  }
  auto* bootingConfig = dynamic_cast<AxisProfileBootingConfig*>(booting);
  if (bootingConfig == nullptr) {
    SOURCE_TRACE(TRACE_ERROR, "%s; The booting configuration interface of %s is invalid", m_info.trace.createTraceMsg(APR_OK),
                 m_info.profileName.c_str());
    return APR_INVALID_ARGUMENT;
  }
  m_refList.clear();
  // The other reference modes need no position written to the drive.
  if (m_refMode != 0) return APR_OK;
  m_refSecondValue = 0;
  // Entries point to members, not locals, because the list is worked off in later calls, long
  // after this function has returned.
  auto write = [this](uint16_t index, uint8_t sub, void* data, size_t size) {
    m_refList.push_back(CanopenParamStruct{1, axisObject(index), sub, static_cast<uint8_t*>(data), size});
  };
  // Series 1 takes the new position in 0x2034:01 and a zero in 0x607C. The others take it in
  // 0x607C, and series 2 also gets a zero in 0x2505:02.
  if (bootingConfig->getDeviceSeries() == 1) {
    write(0x2034, 1, &m_newRefPosition, 4);
    write(0x607C, 0, &m_refSecondValue, 4);
  } else {
    write(0x607C, 0, &m_newRefPosition, 4);
    if (bootingConfig->getDeviceSeries() == 2) write(0x2505, 2, &m_refSecondValue, 4);
  }
  return APR_OK;
}

AxisProfileResult CanopenCommand::initReferenceSet(double position, RefMode mode, AxisProfileCommandType type) {
  AsyncCommandStatemachine* sm = nullptr;
  const AxisProfileResult raised = raiseAndGetStatemachine(type, &sm);
  if (raised != APR_OK) return raised;
  // Preparation belongs to the first call. Later calls leave here with APR_OK, so a changed
  // position or mode has no effect on a running command.
  if (sm->commandState.load() != AsyncCommandStatemachine::STATE_RAISED) return raised;
  m_referencingFailed.store(false);
  setMethod(mode);
  const AxisProfileResult prepared = initReferencingAxis(position);
  if (prepared != APR_OK) return prepared;
  if (type == CMD_SET_REFERENCING_POSITION && mode == 0) {
    m_refList.push_back(CanopenParamStruct{1, axisObject(0x6098), 0, &m_homingMethod, 1});
  }
  m_refModeOfOperation = 6;
  // Switching to homing mode, 6, comes last, so the drive has its position and method before the
  // mode changes.
  m_refList.push_back(CanopenParamStruct{1, axisObject(0x6060), 0, &m_refModeOfOperation, 1});
  sm->timeoutReload = 0;
  sm->timeoutCounter = 0;
  // State 2 is where establishReference starts to send the list.
  nextState(*sm, 2);
  return APR_BUSY;
}

// Only starts the homing: APR_BUSY means that the start was accepted. executeReferencingAxis then
// does the steps as a cyclic job. The encoder argument is not used.
AxisProfileResult CanopenCommand::referencingAxis(double position, AxisProfileEncoder) {
  return initReferenceSet(position, REF_MODE_DRIVE, CMD_REFERENCING_AXIS);
}

AxisProfileResult CanopenCommand::executeReferencingAxis() {
  AsyncCommandStatemachine* sm = getAsyncStatemachine(CMD_REFERENCING_AXIS);
  if (sm == nullptr || sm->commandState.load() == AsyncCommandStatemachine::STATE_IDLE) return APR_OK;
  AxisProfileResult result = establishReference(*sm);
  // before the release, so that whoever sees the command idle sees the failure too
  if (result < 0) m_referencingFailed.store(true);
  return resultHandlingCycle(CMD_REFERENCING_AXIS, *sm, result);
}

// Sends the parameters (2), waits for homing mode (10), starts (11), waits for the end (12), drops
// the start bit (13), returns to position mode (14) and finishes (15). Each state returns to the
// caller, so the drive sees the control words in separate cycles.
AxisProfileResult CanopenCommand::establishReference(AsyncCommandStatemachine& sm) {
  const bool byPdo = opmodeByPdo();
  const uint16_t state = sm.commandState.load();
  // Repeated per call while homing runs. In state 14 the case below replaces this 6 with 8 within
  // the same call.
  if (byPdo && state >= 3 && state <= 14) m_mdt->opMode = 6;
  switch (state) {
    case 2: {
      // The value 15 enables operation with the homing start bit, bit 4, cleared, so that state 11
      // can produce a rising edge.
      controlWordOf(*m_mdt).store(15, std::memory_order_relaxed);
      if (m_async == nullptr) return APR_NULL_POINTER;
      const AxisProfileResult r = m_async->accessAndCheckParamListAsync(m_refList, sm);
      if (r == APR_BUSY) return APR_BUSY;
      // A refused parameter is traced but does not end the homing; the sequence goes on to state
      // 10.
      if (r < 0) SOURCE_TRACE(TRACE_WARNING, "%s; Homing offset parameter 0x607C may not support, please check in drive.", m_info.trace.createTraceMsg(APR_OK));
      nextState(sm, 10);
      return APR_BUSY;
    }
    case 10:
      // Clears the halt bit, bit 8. Homing is not started until the drive itself displays mode 6,
      // which is why the display must be mapped.
      updateControlWord(*m_mdt, [&](uint16_t cw) { return cw & ~0x100u; });
      if (!inputAssigned(IN_OPMODE_DISPLAY)) {
        SOURCE_DIAGNOSIS(0x090F0002, 0x0C580098, m_info.profileName.c_str(), "Operation mode display not assgined");
        return APR_HOMING_FAILED;
      }
      if (readInputImage(*m_at).opModeDisplay == 6) nextState(sm, 11);
      return APR_BUSY;
    case 11:
      updateControlWord(*m_mdt, [&](uint16_t cw) { return cw | 0x10u; });
      // Bit 12 means homing attained, bit 13 homing error. If bit 12 is still set from an earlier
      // run, the step waits for it to fall; otherwise state 12 could take the old result for the
      // new one.
      if ((readInputImage(*m_at).statusWord & 0x1000u) != 0 && (readInputImage(*m_at).statusWord & 0x2000u) == 0) return APR_BUSY;
      nextState(sm, 12);
      resetHomeOffset();
      return APR_BUSY;
    case 12:
      if ((readInputImage(*m_at).statusWord & 0x2000u) != 0) {
        SOURCE_TRACE(TRACE_ERROR, "%s; Homing error occurred during drive processing of %s.",
                     m_info.trace.createTraceMsg(APR_OK), m_info.profileName.c_str());
        return APR_HOMING_FAILED;
      }
      // Needs attained (bit 12) and target reached (bit 10) together: 0x1437 passes, 0x1037 keeps
      // waiting.
      if ((readInputImage(*m_at).statusWord & 0x1400u) == 0x1400u) nextState(sm, 13);
      return APR_BUSY;
    case 13:
      controlWordOf(*m_mdt).store(15, std::memory_order_relaxed);
      nextState(sm, 14);
      return APR_BUSY;
    case 14: {
      // With the mode mapped cyclically, writing the telegram is enough; otherwise 0x6060 is
      // written as a parameter, and the state advances once that write is confirmed.
      if (byPdo) {
        m_mdt->opMode = 8;
        nextState(sm, 15);
        return APR_BUSY;
      }
      if (m_async == nullptr) return APR_NULL_POINTER;
      // The request carries a copy of the value from the step that sends it.
      const uint8_t cyclicPositionMode = 8;
      const AxisProfileResult r = m_async->writeAndCheckParamAsync(axisObject(0x6060), 0, &cyclicPositionMode, 1, sm);
      if (r != APR_OK) return r;
      nextState(sm, 15);
      return APR_BUSY;
    }
    case 15: controlWordOf(*m_mdt).store(15, std::memory_order_relaxed); return APR_OK;
    default: SOURCE_TRACE(TRACE_ERROR, "%s; invalid state to execute executeReferencingAxis.", m_info.trace.createTraceMsg(APR_OK)); return APR_NOT_ALLOWED;
  }
}

// The caller repeats this until it is no longer busy, as no cyclic job advances this command. Mode
// 0 runs the drive's homing; mode 1 sets an offset from the present actual position, and mode 2
// has nothing to do, so both finish in the first call.
AxisProfileResult CanopenCommand::setReferencingPosition(double position, AxisProfileEncoder, RefMode mode) {
  const AxisProfileResult prepared = initReferenceSet(position, mode, CMD_SET_REFERENCING_POSITION);
  // APR_BUSY from the preparation is not an error: the first step is done in the same call.
  if (prepared < 0) return prepared;
  AsyncCommandStatemachine* sm = getAsyncStatemachine(CMD_SET_REFERENCING_POSITION);
  if (sm == nullptr) return APR_CMD_NOT_FOUND;
  AxisProfileResult result = APR_OK;
  switch (m_refMode) {
    case 1:
      if (m_scaling == nullptr) return APR_NULL_POINTER;
      setHomeOffset(position, m_scaling->convertPositionRawToScaled(readInputImage(*m_at).position));
      result = APR_OK;
      break;
    case 2: result = APR_OK; break;
    case 0: result = establishReference(*sm); break;
    default:
      SOURCE_TRACE(TRACE_ERROR, "%s; invalid set new position mode has been selected, please check the input parameters.", m_info.trace.createTraceMsg(APR_OK));
      result = APR_NOT_ALLOWED;
      break;
  }
  if (result < 0) m_referencingFailed.store(true);
  return resultHandlingCycle(CMD_SET_REFERENCING_POSITION, *sm, result);
}

// Requires both the mode output and its display to be mapped. It raises the command and sets state
// 10, but does none of the steps itself. Repeating the call while the command runs returns
// APR_BUSY without starting it afresh.
AxisProfileResult CanopenCommand::resetReferencingAxis() {
  const IAxisProfileMappingHandlerInternal* mapping = m_sharing != nullptr ? m_sharing->getMappingHandlerIF() : nullptr;
  if (mapping == nullptr || !mapping->getProfileAssignedInfo().output(OUT_OPMODE) ||
      !mapping->getProfileAssignedInfo().input(IN_OPMODE_DISPLAY)) {
    SOURCE_DIAGNOSIS(0x090F0002, 0x0C580098, m_info.profileName.c_str(),
                  "Homing could not execute when operation mode or operation mode display has not been assgined to "
                  "PDO");
    return APR_ITEM_MISSING;
  }
  AsyncCommandStatemachine* sm = nullptr;
  const AxisProfileResult raised = raiseAndGetStatemachine(CMD_RESET_REFERENCING_AXIS, &sm);
  if (raised != APR_OK) return raised;
  if (sm->commandState.load() == AsyncCommandStatemachine::STATE_RAISED) {
    sm->timeoutCounter = static_cast<int32_t>(sm->timeoutReload);
    nextState(*sm, 10);
  }
  return APR_BUSY;
}

}  // namespace canopen

}  // namespace comm::axisprofile
