// Sercos asynchronous parameter access, diagnosis number, status and
// control word, and the profile itself.

#include "comm/axisprofile/sercos_profile.h"
#include "profiles/mapping_id_mask.h"

namespace comm::axisprofile::sercos {

// --- asynchronous access -----------------------------------------------------

AxisProfileResult SercosAsyncHandler::readAndCheckParamDataAsync(uint16_t idn, void* buffer, size_t size,
                                                                 AsyncCommandStatemachine& sm) {
  // The device address is cut to 16 bits for the request. ELEMENT_VALUE asks for the parameter's
  // operation data, while the state variant below differs only in asking for ELEMENT_DATA_STATUS.
  ReadParameterRequestDataSercos request(static_cast<uint16_t>(m_info.deviceAddress), 0, idn, ELEMENT_VALUE);
  return AxisProfileAsyncHandler::readAndCheckParamAsync(request, static_cast<uint8_t*>(buffer), size, sm);
}

AxisProfileResult SercosAsyncHandler::readAndCheckParamStateAsync(uint16_t idn, void* buffer, size_t size,
                                                                  AsyncCommandStatemachine& sm) {
  ReadParameterRequestDataSercos request(static_cast<uint16_t>(m_info.deviceAddress), 0, idn, ELEMENT_DATA_STATUS);
  return AxisProfileAsyncHandler::readAndCheckParamAsync(request, static_cast<uint8_t*>(buffer), size, sm);
}

AxisProfileResult SercosAsyncHandler::writeAndCheckParamAsync(uint16_t idn, const void* buffer, size_t size,
                                                              AsyncCommandStatemachine& sm) {
  // The request is built with a null data pointer and length 0, because the payload travels
  // separately as buffer and size in the call below.
  WriteParameterRequestDataSercos request(nullptr, 0, static_cast<uint16_t>(m_info.deviceAddress), 0, idn);
  return AxisProfileAsyncHandler::writeAndCheckParamAsync(request, static_cast<const uint8_t*>(buffer), size, sm);
}

// Works through the list one entry per completed transfer, so the caller repeats the call with the
// same list and state machine while it gets APR_BUSY. With three entries, the first two
// completions return APR_BUSY and the third returns APR_OK. The list is consumed on the way, and a
// further call on the emptied list yields APR_LIST_MISMATCH, so stop at APR_OK.
AxisProfileResult SercosAsyncHandler::accessAndCheckParamListAsync(std::list<SercosParamStruct>& list,
                                                                   AsyncCommandStatemachine& sm) {
  if (list.empty()) {
    APR_TRACE_MSG("%s; %s.", m_info.trace.createTraceMsg(APR_OK), "Parameter list is empty");
    return APR_LIST_MISMATCH;
  }
  SercosParamStruct& entry = list.front();
  const AxisProfileResult result = entry.write ? writeAndCheckParamAsync(entry.idn, entry.data, entry.size, sm)
                                               : readAndCheckParamDataAsync(entry.idn, entry.data, entry.size, sm);
  // Any result other than APR_OK, busy included, leaves the entry at the front, so the next call
  // addresses the same parameter again.
  if (result != APR_OK) return result;
  // This destroys the element that entry refers to; entry must not be used after this line.
  list.pop_front();
  return list.empty() ? APR_OK : APR_BUSY;
}

// --- diagnosis number ----------------------------------------------------------

AxisProfileResult SercosDiagMsg::analyzeDiagMsg() {
  // -1 marks the code as not available and is what remains when there is no telegram to read.
  m_errorCode.store(-1, std::memory_order_release);
  if (m_at == nullptr) return APR_NULL_POINTER;
  const uint32_t number = readInputImage(*m_at).diagCode;
  m_errorCode.store(static_cast<int32_t>(number), std::memory_order_release);
  if (number == 0) {
    m_bit20 = false;
    m_class = 0;
    m_status = 0;
    return APR_OK;
  }
  // The order matters: detemineErrorType() reads no telegram but works on m_class and m_subClass,
  // which the two calls before it fill. For 0x000F4002 they give class 0xF, status 0x4002 and
  // subclass 4, and the error type becomes DEV_ERR_FIELDBUS.
  determineMsgClassFromAT();
  determineStatusCodeFromAT();
  detemineErrorType();
  return APR_OK;
}

// Takes bit 20 as a flag and bits 19 to 16 as the class. Without a telegram the number counts as
// 0, so the fields are cleared and the result is still APR_OK.
AxisProfileResult SercosDiagMsg::determineMsgClassFromAT() {
  const uint32_t number = m_at != nullptr ? readInputImage(*m_at).diagCode : 0;
  m_bit20 = ((number >> 20) & 1u) != 0;
  m_class = static_cast<uint16_t>((number >> 16) & 0xFu);
  return APR_OK;
}

AxisProfileResult SercosDiagMsg::determineStatusCodeFromAT() {
  const uint32_t number = m_at != nullptr ? readInputImage(*m_at).diagCode : 0;
  m_status = static_cast<uint16_t>(number & 0xFFFFu);
  // The subclass is the top hex digit of the 16-bit status code, so it overlaps m_status: status
  // 0x8060 has subclass 8.
  m_subClass = static_cast<uint16_t>((number >> 12) & 0xFu);
  return APR_OK;
}

AxisProfileResult SercosDiagMsg::detemineErrorType() {
  AxisProfileDeviceErrorType type = DEV_ERR_NONE;
  // Only class 0xF is graded as an error; every other class ends as DEV_ERR_NONE. Within 0xF, a
  // subclass without a case of its own becomes DEV_ERR_NOT_DEFINED.
  if (m_class == 0xF) {
    switch (m_subClass) {
      case 2:
      case 3: type = DEV_ERR_LIGHT; break;
      case 4: type = DEV_ERR_FIELDBUS; break;
      case 6:
      case 7: type = DEV_ERR_CRITICAL; break;
      case 8: type = DEV_ERR_FATAL; break;
      default: type = DEV_ERR_NOT_DEFINED; break;
    }
  }
  m_errorType.store(type, std::memory_order_release);
  return APR_OK;
}

// --- status and control word ---------------------------------------------------

namespace {
const char* modeText(AxisProfileOperationMode mode) {
  switch (mode) {
    case OPMODE_POSITIONING: return "Positioning";
    case OPMODE_VELOCITY: return "Velocity";
    case OPMODE_TORQUE_FORCE: return "TorqueForce with velocity limitation";
    default: return "Unknown";
  }
}
const char* opModeErrorText(OpModeSupportedErrorType type) {
  const std::string* text = OpModeSupportedErrorTypeStrings.find(type);
  // The fallback is an empty string and not null, since checkOperationModeSupported() appends the
  // result to a std::string, which must not be given a null pointer.
  return text != nullptr ? text->c_str() : "";
}
}  // namespace

SercosStatusControl::SercosStatusControl(ProfileBasicInfo& info, AcknowledgeTelegram* at, MasterDataTelegram* mdt)
    : AxisProfileStatusControl(info), m_at(at), m_mdt(mdt) {
  m_initMethods.push_back([this] { return updateOpModeSupportedInfo(); });
}

// Splits one snapshot of the status word into the members that the other methods use, so those
// reflect the last call and not the live telegram. Example: 0xD208 gives ready 3 and therefore
// POWER_ON, no error, warning set, mode index 2 and bit 3 set.
AxisProfileResult SercosStatusControl::analyzeStatusWord() {
  if (m_at == nullptr) return APR_NULL_POINTER;
  const uint16_t sw = readInputImage(*m_at).statusWord;
  if (sw == 0) {
    m_ready.store(0);
    m_error.store(false);
    m_warning.store(false);
    m_bit11 = m_bit7 = m_bit5 = m_bit4 = m_bit2 = m_bit1 = m_bit0 = false;
    m_bit6.store(false);
    m_bit3.store(false);
    m_modeIndex.store(0);
    return APR_OK;
  }
  // Bits 15 and 14 form a value from 0 to 3. Only 3 counts as powered, while setPowerMode()
  // already accepts 2 for switching on.
  const uint32_t ready = sw >> 14;
  m_ready.store(ready);
  storePowerMode(ready == 3 ? POWER_ON : POWER_OFF);
  m_error.store(((sw >> 13) & 1u) != 0);
  m_warning.store(((sw >> 12) & 1u) != 0);
  m_bit11 = ((sw >> 11) & 1u) != 0;
  const uint16_t index = static_cast<uint16_t>((sw >> 8) & 0x7u);
  m_modeIndex.store(index);
  // The index is only a slot number; which mode sits in it comes from the booting configuration.
  // An unknown slot, or no configuration at all, gives OPMODE_NONE.
  AxisProfileOperationMode mode = OPMODE_NONE;
  if (m_opModes != nullptr) {
    const auto it = m_opModes->modes.find(index);
    if (it != m_opModes->modes.end()) mode = it->second;
  }
  m_mode.store(mode);
  m_bit7 = ((sw >> 7) & 1u) != 0;
  m_bit6.store(((sw >> 6) & 1u) != 0);
  m_bit5 = ((sw >> 5) & 1u) != 0;
  m_bit4 = ((sw >> 4) & 1u) != 0;
  m_bit3.store(((sw >> 3) & 1u) != 0);
  m_bit2 = ((sw >> 2) & 1u) != 0;
  m_bit1 = ((sw >> 1) & 1u) != 0;
  m_bit0 = (sw & 1u) != 0;
  return APR_OK;
}

// Replaces the whole word except bit 10, which keeps its current state because toggleIpoSyncBit()
// owns it. A request of 0xE400 while bit 10 is clear therefore results in 0xE000.
AxisProfileResult SercosStatusControl::setControlWord(unsigned short controlWord) {
  if (m_mdt == nullptr) return APR_NULL_POINTER;
  updateControlWord(*m_mdt, [&](uint16_t cw) { return (controlWord & ~0x0400u) | (cw & 0x0400u); });
  return APR_OK;
}

void SercosStatusControl::toggleIpoSyncBit() {
  // The flip is a single atomic read-modify-write, so it leaves the other 15 bits as they are at
  // that moment. Without an output telegram the call does nothing.
  if (m_mdt != nullptr) controlWordOf(*m_mdt).fetch_xor(0x0400u, std::memory_order_relaxed);
}

AxisProfileResult SercosStatusControl::setPowerMode(AxisProfilePowerMode mode) {
  if (m_mdt == nullptr) return APR_NULL_POINTER;
  // the telegram is packed: no reference to its fields
  const uint16_t cw = loadControlWord(*m_mdt);
  // The switch runs on the integer value because the torque-free variant is matched as plain 3.
  // All three cases change only bits 15 to 13 and keep the lower 13 bits, which hold the mode
  // selection and bit 10.
  switch (static_cast<int32_t>(mode)) {
    case POWER_ON:
      // m_ready comes from the last analyzeStatusWord(). Below 2 the control word stays untouched
      // and the caller gets APR_WRONG_DEVICE_STATE.
      if (m_ready.load() >= 2) {
        APR_TRACE_MSG("Set 'PowerOn' in Controlword");
        controlWordOf(*m_mdt).store(static_cast<uint16_t>(cw | 0xE000u), std::memory_order_relaxed);
        return APR_OK;
      }
      APR_TRACE_ERR("%s; StatusWord: 0x%08X", m_info.trace.createTraceMsg(APR_WRONG_DEVICE_STATE, "PowerOn"),
                    static_cast<unsigned>(getStatusWord()));
      return APR_WRONG_DEVICE_STATE;
    case POWER_OFF:
      APR_TRACE_MSG("Set 'PowerOff' in Controlword");
      controlWordOf(*m_mdt).store(static_cast<uint16_t>((cw & 0x1FFFu) | 0x4000u), std::memory_order_relaxed);
      return APR_OK;
    case 3:
      APR_TRACE_MSG("Set 'PowerOff TorqueFree' in Controlword");
      controlWordOf(*m_mdt).store(static_cast<uint16_t>((cw & 0x1FFFu) | 0xA000u), std::memory_order_relaxed);
      return APR_OK;
    default: return APR_FAILED;
  }
}

// Halt and release differ only in bit 13: with bit 10 set, halting turns 0xE400 into 0xC400 and
// releasing restores 0xE400. Both patterns keep bits 15 and 14 set, which is why the device must
// already be powered on.
AxisProfileResult SercosStatusControl::setDriveHaltMode(bool halt) {
  if (m_mdt == nullptr) return APR_NULL_POINTER;
  if (getPowerMode() != POWER_ON) {
    APR_DIAGNOSIS(0x090F0009, 0x0C580102, m_info.profileName.c_str(), "device disabled");
    return APR_WRONG_DEVICE_STATE;
  }
  updateControlWord(*m_mdt, [&](uint16_t cw) { return (cw & 0x1FFFu) | (halt ? 0xC000u : 0xE000u); });
  return APR_OK;
}

AxisProfileResult SercosStatusControl::getDriveHaltMode(bool& halt) const {
  if (m_sharing == nullptr) {
    APR_TRACE_ERR("The sharing handler is nullptr.");
    return APR_NULL_POINTER;
  }
  AxisProfileCommand* command = m_sharing->getCommandIF();
  if (command == nullptr) return APR_NULL_POINTER;
  const AxisProfileResult result = command->checkIfDeviceHalt(halt);
  // Every negative result is reported as APR_WRONG_DEVICE_STATE, hiding the specific code from the
  // caller; other results pass through unchanged.
  return result < 0 ? APR_WRONG_DEVICE_STATE : result;
}

// Checks in a fixed order and reports the first failure: valid mode, configured on the device,
// inputs mapped, outputs mapped. info is filled on every path, success included.
bool SercosStatusControl::checkOperationModeSupported(AxisProfileOperationMode mode, OpModeErrorInfo& info) {
  auto fail = [&info](OpModeSupportedErrorType type, const char* prefix) {
    info.type = type;
    info.text = std::string(prefix) + opModeErrorText(type);
    return false;
  };
  if (mode == OPMODE_NONE) return fail(OPMODE_NOT_DEFINED, "");
  // The range test relies on the enum order from OPMODE_POSITIONING to OPMODE_TORQUE_FORCE. The
  // final else below takes any value in the range that is neither positioning nor velocity as
  // torque/force, so a mode added in between would land there.
  if (mode < OPMODE_POSITIONING || mode > OPMODE_TORQUE_FORCE) return fail(OPMODE_NOT_SUPPORTED, "");
  // This is the copy taken by updateOpModeSupportedInfo(); later mapping changes have no effect
  // here until that method runs again.
  const ProfileAssignedInfo& f = m_assignedCopy;
  bool available = false, input = false, output = false;
  if (mode == OPMODE_POSITIONING) {
    available = m_opModes != nullptr && m_opModes->positioning.available;
    input = f.input(IN_POSITION);
    output = f.output(OUT_POSITION);
  } else if (mode == OPMODE_VELOCITY) {
    available = m_opModes != nullptr && m_opModes->velocity.available;
    input = f.input(IN_VELOCITY);
    output = f.output(OUT_VELOCITY);
  } else {
    available = m_opModes != nullptr && m_opModes->torqueForce.available;
    // Torque/force needs more than its own value: the limit status as input, and both velocity
    // limits as outputs. One missing item is enough to refuse the mode.
    input = f.input(IN_TORQUE_FORCE) && f.input(IN_TORQUE_LIMIT_STATUS);
    output = f.output(OUT_TORQUE_FORCE) && f.output(OUT_TORQUE_HIGH_VEL_LIMIT) && f.output(OUT_TORQUE_LOW_VEL_LIMIT);
  }
  if (!available) return fail(OPMODE_NOT_CONFIGURED, "");
  if (!input) return fail(OPMODE_NOT_ASSIGNED, "input ");
  if (!output) return fail(OPMODE_NOT_ASSIGNED, "output ");
  info.type = OPMODE_NO_ERROR;
  info.text = opModeErrorText(OPMODE_NO_ERROR);
  return true;
}

AxisProfileResult SercosStatusControl::setOperationMode(AxisProfileOperationMode mode) {
  if (m_mdt == nullptr) return APR_NULL_POINTER;
  OpModeErrorInfo info;
  if (!checkOperationModeSupported(mode, info)) {
    // Only a missing configuration or mapping raises a diagnosis; undefined and unsupported modes
    // just return APR_FAILED.
    if (info.type == OPMODE_NOT_CONFIGURED) {
      APR_DIAGNOSIS(0x090F0005, 0x0C580300, m_info.profileName.c_str(), "%s mode %s", modeText(mode),
                    info.text.c_str());
    } else if (info.type == OPMODE_NOT_ASSIGNED) {
      APR_DIAGNOSIS(0x090F0001, 0x0C580097, m_info.profileName.c_str(), "%s mode %s", modeText(mode),
                    info.text.c_str());
    }
    return APR_FAILED;
  }
  int32_t index = -1;
  // m_opModes cannot be null here, since the check above succeeds only if it is set. If several
  // slots hold the same mode, the first one in iteration order is used.
  for (const auto& [slot, slotMode] : m_opModes->modes) {
    if (slotMode == mode) {
      index = slot;
      break;
    }
  }
  if (index < 0) return APR_FAILED;
  APR_TRACE_MSG("%s; Set OperationMode '%s' in Controlword", m_info.trace.createTraceMsg(APR_OK), modeText(mode));
  // The slot index is not contiguous in the control word: its two low bits go to bits 8 and 9, its
  // third bit to bit 11, skipping bit 10. Slot 5 (binary 101) gives 0x0100 | 0x0800 = 0x0900. The
  // mask 0xF4FF below clears exactly bits 8, 9 and 11.
  const uint32_t bits = ((static_cast<uint32_t>(index) & 0x3u) << 8) | (((static_cast<uint32_t>(index) >> 2) & 1u) << 11);
  updateControlWord(*m_mdt, [&](uint16_t cw) { return (cw & 0xF4FFu) | bits; });
  return APR_OK;
}

AxisProfileResult SercosStatusControl::updateOpModeSupportedInfo() {
  if (m_sharing == nullptr) {
    APR_TRACE_ERR("SharingHandler is nullptr, can not check if operation mode is supported.");
    return APR_FAILED;
  }
  auto* booting = dynamic_cast<SercosBootingConfig*>(m_sharing->getBootingConfigIF());
  // A booting configuration of another type leaves m_opModes null. The method still returns
  // APR_OK, but every mode is then refused as not configured. The pointer is borrowed, so its
  // source must outlive its use here.
  m_opModes = booting != nullptr ? static_cast<const SercosOpModeInfo*>(booting->getOpModeAvailInfo()) : nullptr;
  if (m_sharing->getMappingHandlerIF() != nullptr) {
    m_assignedCopy = m_sharing->getMappingHandlerIF()->getProfileAssignedInfo();
  }
  return APR_OK;
}

// --- the profile ---------------------------------------------------------------

namespace {
// The value ids that have a place on this profile type.
uint64_t inputIds() {
  // The mask is computed on the first call and reused afterwards, as the function-local static is
  // initialised once. Inputs use a 64-bit mask, outputs a 32-bit one.
  static const uint64_t ids = mappingIdMask<uint64_t>(INPUT_ALL_MAPPING);
  return ids;
}
uint32_t outputIds() {
  static const uint32_t ids = mappingIdMask<uint32_t>(OUTPUT_ALL_MAPPING);
  return ids;
}
}  // namespace

SercosProfile::SercosProfile(const std::string& name, NetworkTechnology technology)
    : AxisProfile(name, APR_TYPE_SOE, DRIVE_PROFILE_SOE, technology) {
  try {
    // The scaling strategy comes first because the parts below receive the pointer by value, and
    // the category adapter must exist before the mapping handler and cyclic data. Reordering would
    // hand them a pointer that is not yet set.
    m_scaling = ScalingStrategyFactory::createScalingStrategy(m_info, STRATEGY_SOE_STANDARD);
    m_categoryAdapter = new DriveCategoryAdapterSoE(m_info, m_scaling, &m_at, &m_mdt);
    m_mappingHandler = new AxisProfileMappingHandler(m_info, m_categoryAdapter);
    m_bootingConfig = new SercosBootingConfig(m_info, m_scaling);
    m_asyncHandler = new SercosAsyncHandler(m_info);
    m_command = new SercosCommand(m_info, m_scaling, &m_at);
    m_statusControl = new SercosStatusControl(m_info, &m_at, &m_mdt);
    m_diagMsg = new SercosDiagMsg(&m_info.trace, &m_at, &m_mdt);
    m_cyclicData = new AxisProfileCyclicData(m_info, m_categoryAdapter);
    m_probe = new SercosProbe(m_info, m_scaling, &m_at);
    m_auxJobHandler = new AuxJobHandler();
  } catch (...) {
    // A destructor does not run for an object whose constructor throws, so the parts created so
    // far have to be released here before rethrowing.
    deleteParts();
    throw;
  }
  registerParts({{SHARING_MAPPING_HANDLER, m_mappingHandler},
                 {SHARING_BOOTING_CONFIG, m_bootingConfig},
                 {SHARING_COMMAND, m_command},
                 {SHARING_STATUS_CONTROL, m_statusControl},
                 {SHARING_CYCLIC_DATA, m_cyclicData},
                 {SHARING_PROBE, m_probe},
                 {SHARING_AUX_JOB, m_auxJobHandler},
                 {SHARING_ASYNC_HANDLER, m_asyncHandler},
                 {SHARING_SCALING, m_scaling}});
  // These steps are only queued here, not executed. The status control step is queued behind
  // generateBootingInformation() because it picks up the operation mode information from the
  // booting configuration. The lambdas capture this, so they are valid only while the profile
  // stays at its address.
  m_initMethods.push_back([this] { return m_scaling != nullptr ? m_scaling->calcScalingLSBWeights() : APR_NULL_POINTER; });
  m_initMethods.push_back([this] { return m_scaling != nullptr ? m_scaling->checkScalingUniform() : APR_NULL_POINTER; });
  m_initMethods.push_back([this] { return m_command != nullptr ? m_command->initAxisprofileCommands() : APR_NULL_POINTER; });
  m_initMethods.push_back(
      [this] { return m_bootingConfig != nullptr ? m_bootingConfig->generateBootingInformation() : APR_NULL_POINTER; });
  m_initMethods.push_back([this] {
    return m_statusControl != nullptr ? m_statusControl->initAxisprofileStatusControl() : APR_NULL_POINTER;
  });
  m_initMethods.push_back([this] { return m_probe != nullptr ? m_probe->initProbeCommands() : APR_NULL_POINTER; });
  regiesterAuxJob();
}

// Preloads the input telegram with a state that decodes as ready 3, no error, no warning and mode
// index 0, plus diagnosis number 0. Until real inputs are copied in, analyzeStatusWord() thus
// reports POWER_ON.
AxisProfileResult SercosProfile::init() {
  // The writer object lives until the function returns, so both field writes fall within its
  // scope.
  InputImageWriter writing(m_at);
  writeInputField<uint16_t>(m_at, offsetof(AcknowledgeTelegram, statusWord), 0xC000);
  writeInputField<uint32_t>(m_at, offsetof(AcknowledgeTelegram, diagCode), 0);
  return APR_OK;
}

AxisProfileResult SercosProfile::processDataAt(unsigned char* buffer) {
  const AxisProfileResult result = copyInputs(buffer, inputIds());
  // Only a null pointer ends the cycle early. With any other result the status word is still
  // decoded, and that result goes back to the caller; the results of the analysis calls are not
  // passed on.
  if (result == APR_NULL_POINTER) return result;
  if (m_statusControl != nullptr) m_statusControl->analyzeStatusWord();
  // The diagnosis number is decoded only when IN_DIAGCODE is mapped; otherwise the members of
  // m_diagMsg stay as they were. This must follow copyInputs(), which supplies the data to decode.
  if (m_diagMsg != nullptr && m_mappingHandler != nullptr &&
      m_mappingHandler->getProfileAssignedInfo().input(IN_DIAGCODE)) {
    m_diagMsg->analyzeDiagMsg();
  }
  return result;
}

AxisProfileResult SercosProfile::processDataMdt(unsigned char* buffer) { return copyOutputs(buffer, outputIds()); }

}  // namespace comm::axisprofile::sercos
