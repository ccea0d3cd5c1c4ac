/*
 * Switches a drive's power, halt and operation mode through the CiA 402 control and status words.
 * The status word is unpacked into atomic flags for the queries, while commands go into the output
 * image. Power and mode changes are step machines: a call does one step, the caller repeats it
 * while the result is pending, and members remember the step in between. Power on and power off
 * draw on one timeout counter. The mode travels in process data where mapped, otherwise by
 * asynchronous parameter access.
 */
#include "comm/axisprofile/canopen_status_control.h"

#include "comm/axisprofile/debug_trace.h"

namespace comm::axisprofile::canopen {

namespace {
// Power on adds one bit per command: 6 is 0110b, 7 is 0111b, 15 is 1111b. Bit 2 is set in all
// three because quick stop works inverted: clearing the bit requests the stop.
constexpr uint16_t CW_DISABLE_VOLTAGE = 0;
constexpr uint16_t CW_SHUTDOWN = 6;
constexpr uint16_t CW_SWITCH_ON = 7;
constexpr uint16_t CW_ENABLE_OPERATION = 15;
constexpr uint16_t CW_QUICK_STOP_BIT = 1u << 2;
constexpr uint16_t SW_OPERATION_ENABLED = 1u << 2;
// The device state lies in status bits 0-3, 5 and 6; bit 2 alone is also
// set in Quick Stop Active and Fault Reaction Active.
constexpr uint16_t SW_STATE_MASK = 0x006F;
// The two states differ in bit 5 only, which is low while a quick stop is active. Status 0x0237
// masked with 0x006F gives 0x0027, enabled; 0x0217 gives 0x0007, quick stop.
constexpr uint16_t SW_STATE_OPERATION_ENABLED = 0x0027;
constexpr uint16_t SW_STATE_QUICK_STOP_ACTIVE = 0x0007;
// Switch On Disabled: bits 0-3 clear, bit 6 set; bit 5 is either.
constexpr uint16_t SW_SWITCH_ON_DISABLED_MASK = 0x004F;
constexpr uint16_t SW_STATE_SWITCH_ON_DISABLED = 0x0040;
// Checks a drive may stay switch on disabled after the sequence before it
// gets the sequence again: longer than any drive takes for its shutdown.
constexpr int16_t POWER_ON_RESTART_CHECKS = 50;

uint16_t deviceState(const AcknowledgeTelegram& at) { return readInputImage(at).statusWord & SW_STATE_MASK; }
}  // namespace

// Other CiA 402 modes, such as 6 for homing, become OPMODE_NONE. determineCanopenMode holds the
// opposite conversion, so both must change together.
AxisProfileOperationMode cia402ToOperationMode(int32_t mode) {
  switch (mode) {
    case 8: return OPMODE_POSITIONING;
    case 9: return OPMODE_VELOCITY;
    case 10: return OPMODE_TORQUE_FORCE;
    default: return OPMODE_NONE;
  }
}

CanopenStatusControl::CanopenStatusControl(ProfileBasicInfo& info, AcknowledgeTelegram* at, MasterDataTelegram* mdt,
                                           IScaling*& scaling)
    : AxisProfileStatusControl(info), m_at(at), m_mdt(mdt), m_scaling(scaling) {}

// Only the low five bits of the drive number count: drive 0 uses the base index unchanged, and 32
// would come out like 0.
uint16_t CanopenStatusControl::axisObject(uint16_t base) const {
  return static_cast<uint16_t>(base + AXIS_OFFSET * (m_info.driveNumber & 0x1F));
}

uint32_t CanopenStatusControl::getStatusWord() const { return m_at != nullptr ? readInputImage(*m_at).statusWord : 0; }

// A single read feeds the flags, so after the call they belong to one cycle. For 0x0237, bits 0,
// 1, 2, 4, 5 and 9 are set: ready, switched on, enabled, voltage, no quick stop, remote.
AxisProfileResult CanopenStatusControl::analyzeStatusWord() {
  if (m_at == nullptr) return APR_NULL_POINTER;
  const uint16_t status = readInputImage(*m_at).statusWord;
  auto store = [status](std::atomic<bool>& flag, int bit) {
    flag.store(((status >> bit) & 1u) != 0, std::memory_order_release);
  };
  store(m_readyToSwitchOn, 0);
  store(m_switchedOn, 1);
  store(m_operationEnabled, 2);
  store(m_fault, 3);
  store(m_voltageEnabled, 4);
  store(m_quickStop, 5);
  store(m_switchOnDisabled, 6);
  store(m_warning, 7);
  store(m_remote, 9);
  store(m_targetReached, 10);
  store(m_internalLimitActive, 11);
  store(m_opModeSpecific12, 12);
  store(m_opModeSpecific13, 13);
  // Bit 2 alone decides, so an axis in quick stop still counts as POWER_ON. setDriveHaltMode
  // depends on this: its power check must pass for the halt to be released again.
  storePowerMode((status & SW_OPERATION_ENABLED) != 0 ? POWER_ON : POWER_OFF);
  return APR_OK;
}

// Turns the lowest four status bits into a level from 0 to 3. They must fill up from below: 0x3
// gives 2, while a gap such as 0x2, or the fault bit 0x8, gives 0xFFFFFFFF. Quick stop also reads
// as 3.
uint32_t CanopenStatusControl::checkReadyToOperate() {
  const auto bit = [](const std::atomic<bool>& flag, int n) {
    return flag.load(std::memory_order_acquire) ? 1u << n : 0u;
  };
  switch (bit(m_fault, 3) | bit(m_operationEnabled, 2) | bit(m_switchedOn, 1) | bit(m_readyToSwitchOn, 0)) {
    case 0x0: return 0;
    case 0x1: return 1;
    case 0x3: return 2;
    case 0x7: return 3;
    default: return 0xFFFFFFFFu;
  }
}

bool CanopenStatusControl::inputMapped(uint32_t id) const {
  const IAxisProfileMappingHandlerInternal* mapping = m_sharing != nullptr ? m_sharing->getMappingHandlerIF() : nullptr;
  return mapping != nullptr && mapping->getProfileAssignedInfo().input(id);
}

bool CanopenStatusControl::outputMapped(uint32_t id) const {
  const IAxisProfileMappingHandlerInternal* mapping = m_sharing != nullptr ? m_sharing->getMappingHandlerIF() : nullptr;
  return mapping != nullptr && mapping->getProfileAssignedInfo().output(id);
}

// A mapped display gives the drive's mode as of the latest inputs; otherwise the answer is only as
// recent as the last value stored by cacheOperationMode.
AxisProfileOperationMode CanopenStatusControl::getOperationMode() const {
  // Also asked outside the cycle, which may be writing the image meanwhile.
  if (inputMapped(IN_OPMODE_DISPLAY) && m_at != nullptr)
    return cia402ToOperationMode(readInputImage(*m_at).opModeDisplay);
  return cia402ToOperationMode(m_cachedMode.load(std::memory_order_acquire));
}

// Bit 12 says that the drive follows the command value only in the cyclic synchronous modes; in
// other CiA 402 modes it means something else, hence the mode test in front.
bool CanopenStatusControl::isDeviceFollowsControl() const {
  const AxisProfileOperationMode mode = getOperationMode();
  return (mode == OPMODE_POSITIONING || mode == OPMODE_VELOCITY || mode == OPMODE_TORQUE_FORCE) &&
         m_opModeSpecific12.load(std::memory_order_acquire);
}

AxisProfileResult CanopenStatusControl::setControlWord(unsigned short controlWord) {
  if (m_mdt == nullptr) return APR_NULL_POINTER;
  controlWordOf(*m_mdt).store(controlWord, std::memory_order_relaxed);
  return APR_OK;
}

// 6, 7 and 15 go out in separate calls, then the state is checked. Each command overwrites the one
// before, so the calls must be at least a cycle apart for the drive to see them all. After a
// failed check the calls normally alternate between writing 15 and checking, so the timeout counts
// checks, not calls.
AxisProfileResult CanopenStatusControl::powerOn() {
  if (m_scaling != nullptr && m_at != nullptr) m_scaling->initModuloPosCmp(readInputImage(*m_at).position);
  AxisProfileResult result = APR_BUSY;
  switch (m_powerOnStep) {
    case 0:
      // An enabled drive that is told to stay enabled is powered: a shutdown
      // would take it out of operation, and its status of a cycle ago would
      // still show it enabled.
      if (deviceState(*m_at) == SW_STATE_OPERATION_ENABLED &&
          (controlWordOf(*m_mdt).load(std::memory_order_relaxed) & 0x8F) == CW_ENABLE_OPERATION) {
        // Mask 0x8F keeps bits 0 to 3 and the fault reset bit 7. A control word of 0x1F passes, as
        // 0x1F & 0x8F is 0x0F; one of 0x8F does not, and the sequence runs.
        result = APR_OK;
        m_timeoutCounter = TIMEOUT_RELOAD;
        break;
      }
      controlWordOf(*m_mdt).store(CW_SHUTDOWN, std::memory_order_relaxed);
      m_powerOnStep = 1;
      break;
    case 1:
      controlWordOf(*m_mdt).store(CW_SWITCH_ON, std::memory_order_relaxed);
      m_powerOnStep = 2;
      break;
    case 2:
      controlWordOf(*m_mdt).store(CW_ENABLE_OPERATION, std::memory_order_relaxed);
      m_powerOnStep = 3;
      break;
    case 3:
      if (deviceState(*m_at) == SW_STATE_OPERATION_ENABLED) {
        result = APR_OK;
        m_powerOnStep = 0;
        m_timeoutCounter = TIMEOUT_RELOAD;
      } else if (--m_timeoutCounter < 0) {
        // The counter is decremented before the test: from a reload of N the first N failed checks
        // go on and check N+1 reports the timeout.
        result = APR_TIMEOUT;
        m_powerOnStep = 0;
        m_timeoutCounter = TIMEOUT_RELOAD;
      } else if ((readInputImage(*m_at).statusWord & SW_SWITCH_ON_DISABLED_MASK) == SW_STATE_SWITCH_ON_DISABLED &&
                 (TIMEOUT_RELOAD - m_timeoutCounter) % POWER_ON_RESTART_CHECKS == 0) {
        // Its shutdown did not reach the drive: a sequence taken up where an
        // earlier caller left it (steps and budget live across calls), or a
        // cycle whose outputs the bus did not carry. Enable operation alone
        // never leaves this state, so the power on of a healthy drive would
        // fail; the sequence starts again with its shutdown, within the same
        // budget.
        m_powerOnStep = 0;
      } else {
        // TIMEOUT_RELOAD minus the counter is the number of failed checks. From a full budget, a
        // drive in Switch On Disabled comes here on checks 1 to 49 and gets the whole sequence
        // again on check 50.
        m_powerOnStep = 2;  // write 15 again and check again
      }
      break;
    default:
      controlWordOf(*m_mdt).store(0, std::memory_order_relaxed);
      m_timeoutCounter = TIMEOUT_RELOAD;
      m_powerOnStep = 0;
      result = APR_FAILED;
      break;
  }
  if (result < 0) {
    // Sent under the operation that asked for the power.
    APR_DIAGNOSIS_AS("setPowerMode", 0x090F0002, 0x0C580101, m_info.profileName.c_str(), "Timeout of power on command");
  }
  return result;
}

// One call writes the command, the next checks the status, and a failed check returns to step 0.
// Off means that bit 2 is clear, so Quick Stop Active does not pass yet.
AxisProfileResult CanopenStatusControl::powerOff() {
  switch (m_powerOffStep) {
    case 0:
      // Quick Stop Active has no shutdown transition: only Disable Voltage
      // switches it off, and it stays the command once given.
      if (deviceState(*m_at) == SW_STATE_QUICK_STOP_ACTIVE ||
          controlWordOf(*m_mdt).load(std::memory_order_relaxed) == CW_DISABLE_VOLTAGE) {
        controlWordOf(*m_mdt).store(CW_DISABLE_VOLTAGE, std::memory_order_relaxed);
      } else {
        controlWordOf(*m_mdt).store(CW_SHUTDOWN, std::memory_order_relaxed);
      }
      m_powerOffStep = 1;
      return APR_BUSY;
    case 1:
      if ((readInputImage(*m_at).statusWord & SW_OPERATION_ENABLED) == 0) {
        // Set here as well so that the stored power mode agrees with the returned APR_OK without
        // waiting for the next analyzeStatusWord.
        storePowerMode(POWER_OFF);
        m_powerOffStep = 0;
        m_timeoutCounter = TIMEOUT_RELOAD;
        return APR_OK;
      }
      if (--m_timeoutCounter < 0) {
        m_powerOffStep = 0;
        m_timeoutCounter = TIMEOUT_RELOAD;
        return APR_TIMEOUT;
      }
      m_powerOffStep = 0;  // the next call writes its command again
      return APR_BUSY;
    default:
      m_powerOffStep = 0;
      m_timeoutCounter = TIMEOUT_RELOAD;
      return APR_FAILED;
  }
}

AxisProfileResult CanopenStatusControl::setPowerMode(AxisProfilePowerMode mode) {
  // powerOn and powerOff dereference both images on the strength of this test.
  if (m_at == nullptr || m_mdt == nullptr) return APR_NULL_POINTER;
  if (mode == POWER_ON) return powerOn();
  if (mode == POWER_OFF) return powerOff();
  return APR_FAILED;
}

// Works through the quick stop bit alone: halting turns a control word of 15 into 11, releasing
// turns it back, and other bits stay.
AxisProfileResult CanopenStatusControl::setDriveHaltMode(bool halt) {
  if (m_mdt == nullptr) return APR_NULL_POINTER;
  if (getPowerMode() != POWER_ON) {
    APR_DIAGNOSIS(0x090F0009, 0x0C580102, m_info.profileName.c_str(), "device disabled");
    return APR_WRONG_DEVICE_STATE;
  }
  if (halt) {
    updateControlWord(*m_mdt, [&](uint16_t cw) { return cw & ~CW_QUICK_STOP_BIT; });
  } else {
    updateControlWord(*m_mdt, [&](uint16_t cw) { return cw | CW_QUICK_STOP_BIT; });
  }
  return APR_OK;
}

AxisProfileResult CanopenStatusControl::getDriveHaltMode(bool& halt) const {
  // Status bit 5 is low during a quick stop. This is the drive's report at the last
  // analyzeStatusWord, not the last request.
  halt = !m_quickStop.load(std::memory_order_acquire);
  return APR_OK;
}

// Reports the first failure found, in this order: undefined, out of range, not configured, input
// missing, output missing. On success info is filled too.
bool CanopenStatusControl::checkOperationModeSupported(AxisProfileOperationMode mode, OpModeErrorInfo& info) {
  auto fail = [&info](OpModeSupportedErrorType type, const std::string& text) {
    info.type = type;
    info.text = text;
    return false;
  };
  if (mode == OPMODE_NONE) return fail(OPMODE_NOT_DEFINED, *OpModeSupportedErrorTypeStrings.find(OPMODE_NOT_DEFINED));
  // Relies on the three modes being adjacent in the enum; the later branches treat whatever is not
  // positioning or velocity as torque.
  if (mode < OPMODE_POSITIONING || mode > OPMODE_TORQUE_FORCE) {
    return fail(OPMODE_NOT_SUPPORTED, *OpModeSupportedErrorTypeStrings.find(OPMODE_NOT_SUPPORTED));
  }
  IAxisProfileBootingConfigInternal* booting = m_sharing != nullptr ? m_sharing->getBootingConfigIF() : nullptr;
  const OpModeAvailInfo::Mode* avail = nullptr;
  bool input = false;
  bool output = false;
  if (booting != nullptr) {
    const OpModeAvailInfo& modes = *booting->getOpModeAvailInfo();
    avail = mode == OPMODE_POSITIONING ? &modes.positioning : mode == OPMODE_VELOCITY ? &modes.velocity
                                                                                      : &modes.torqueForce;
  }
  switch (mode) {
    case OPMODE_POSITIONING:
      input = inputMapped(IN_POSITION);
      output = outputMapped(OUT_POSITION);
      break;
    case OPMODE_VELOCITY:
      input = inputMapped(IN_VELOCITY);
      output = outputMapped(OUT_VELOCITY);
      break;
    default:
      input = inputMapped(IN_TORQUE_FORCE) && inputMapped(IN_TORQUE_LIMIT_STATUS);
      output = outputMapped(OUT_TORQUE_FORCE) && outputMapped(OUT_TORQUE_HIGH_VEL_LIMIT) &&
               outputMapped(OUT_TORQUE_LOW_VEL_LIMIT);
      break;
  }
  const std::string& notAssigned = *OpModeSupportedErrorTypeStrings.find(OPMODE_NOT_ASSIGNED);
  if (avail == nullptr || !avail->available) {
    const bool hint = avail != nullptr && avail->hint != nullptr;
    return fail(OPMODE_NOT_CONFIGURED,
                hint ? std::string(avail->hint) : *OpModeSupportedErrorTypeStrings.find(OPMODE_NOT_CONFIGURED));
  }
  if (!input) return fail(OPMODE_NOT_ASSIGNED, "input " + notAssigned);
  if (!output) return fail(OPMODE_NOT_ASSIGNED, "output " + notAssigned);
  info.type = OPMODE_NO_ERROR;
  info.text = *OpModeSupportedErrorTypeStrings.find(OPMODE_NO_ERROR);
  return true;
}

// A mode out of range gives APR_NOT_AVAILABLE, one that fails the support check APR_FAILED. cia402
// is written on success only.
AxisProfileResult CanopenStatusControl::determineCanopenMode(AxisProfileOperationMode mode, uint8_t& cia402) {
  // Sent under the operation that asked for the mode.
  const char* const function = "setOperationMode";
  if (mode < OPMODE_POSITIONING || mode > OPMODE_TORQUE_FORCE) {
    APR_DIAGNOSIS_AS(function, 0x090F0000, 0x0C580035, m_info.profileName.c_str(),
                  "Converting '%s' to CANopen operation mode is not supported.", "Unknown");
    return APR_NOT_AVAILABLE;
  }
  OpModeErrorInfo info;
  if (!checkOperationModeSupported(mode, info)) {
    if (info.type == OPMODE_NOT_CONFIGURED) {
      APR_DIAGNOSIS_AS(function, 0x090F0005, 0x0C580300, m_info.profileName.c_str(), "%s mode %s",
                    axisProfileOperationModeToString(mode), info.text.c_str());
    } else if (info.type == OPMODE_NOT_ASSIGNED) {
      APR_DIAGNOSIS_AS(function, 0x090F0001, 0x0C580097, m_info.profileName.c_str(), "%s mode %s",
                    axisProfileOperationModeToString(mode), info.text.c_str());
    }
    return APR_FAILED;
  }
  cia402 = static_cast<uint8_t>(mode == OPMODE_POSITIONING ? 8 : mode == OPMODE_VELOCITY ? 9 : 10);
  return APR_OK;
}

// A mapped display is stored at once; otherwise each call advances one asynchronous read tracked
// by m_readMode. A pending or failed read leaves the previous mode in the cache.
AxisProfileResult CanopenStatusControl::cacheOperationMode() {
  AxisProfileResult result = APR_OK;
  if (inputMapped(IN_OPMODE_DISPLAY) && m_at != nullptr) {
    m_cachedMode.store(readInputImage(*m_at).opModeDisplay, std::memory_order_release);
  } else {
    AxisProfileAsyncHandler* async = m_sharing != nullptr ? m_sharing->getAsyncHandlerIF() : nullptr;
    if (async == nullptr) return APR_NULL_POINTER;
    int16_t mode = 0;  // a one-byte answer fills the low byte only
    ReadParameterRequestDataCanopen request(static_cast<uint16_t>(m_info.deviceAddress),
                                            axisObject(OBJ_MODES_OF_OPERATION_DISPLAY), 0);
    result = async->readAndCheckParamAsync(request, reinterpret_cast<uint8_t*>(&mode), sizeof(mode), m_readMode);
    if (result == APR_OK) m_cachedMode.store(mode, std::memory_order_release);
    if (result < 0) {
      APR_TRACE_ERR("%s; Cannot read the current operation mode, result=0x%08X.",
                    m_info.trace.createTraceMsg(APR_OK), static_cast<unsigned>(result));
    }
  }
  // After every read step, also while the answer is still awaited.
  APR_TRACE_MSG("%s; The current operation mode is (%s).", m_info.trace.createTraceMsg(APR_OK),
                axisProfileOperationModeToString(getOperationMode()));
  return result;
}

// Step 0 writes the mode, step 1 reads it back into the cache. The caller repeats the call with
// the same mode while the result is positive; step 1 no longer looks at the argument.
AxisProfileResult CanopenStatusControl::setOperationMode(AxisProfileOperationMode mode) {
  if (m_mdt == nullptr) return APR_NULL_POINTER;
  switch (m_switchStep) {
    case 0: {
      uint8_t cia402 = 0;
      const AxisProfileResult determined = determineCanopenMode(mode, cia402);
      if (determined != APR_OK) return determined;
      if (outputMapped(OUT_OPMODE)) {
        m_mdt->opMode = cia402;
        // getOperationMode reads a mapped display directly, so no read back is needed. APR_OK then
        // means that the mode is in the outputs, not that the drive has changed over.
        if (inputMapped(IN_OPMODE_DISPLAY)) return APR_OK;
        m_switchStep = 1;
        return APR_BUSY;  // the display is still to be read
      }
      AxisProfileAsyncHandler* async = m_sharing != nullptr ? m_sharing->getAsyncHandlerIF() : nullptr;
      if (async == nullptr) return APR_NULL_POINTER;
      // The request is built from the byte at once; later calls only poll for the answer.
      WriteParameterRequestDataCanopen request(nullptr, 0, static_cast<uint16_t>(m_info.deviceAddress),
                                               axisObject(OBJ_MODES_OF_OPERATION), 0);
      const AxisProfileResult written = async->writeAndCheckParamAsync(request, &cia402, 1, m_writeMode);
      if (written < 0) {
        APR_TRACE_WARN("%s; Setting the operation mode (%d:%s) failed, result=0x%08X.",
                       m_info.trace.createTraceMsg(APR_OK), static_cast<int>(mode),
                       axisProfileOperationModeToString(mode), static_cast<unsigned>(written));
        m_switchStep = 0;
        return written;
      }
      // The step stays 0 while the answer is awaited, so the next call comes back to the same
      // write in m_writeMode.
      if (written > 0) return written;
      m_switchStep = 1;
      return APR_BUSY;
    }
    case 1: {
      const AxisProfileResult cached = cacheOperationMode();
      if (cached > 0) return cached;
      m_switchStep = 0;
      return cached;
    }
    default:
      m_switchStep = 0;
      return APR_FAILED;
  }
}

}  // namespace comm::axisprofile::canopen
