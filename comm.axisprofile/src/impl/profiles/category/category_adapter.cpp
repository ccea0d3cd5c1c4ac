/*
 * Translates between the cyclic process images of a device and the values its callers work with.
 * Reads take a copy of the input image m_at through readInputImage, while commands are written
 * straight into the output image m_mdt. The drive adapter scales values through m_scaling, shifts
 * positions by the home offset and uses the mapping flags to tell whether optional items such as
 * safety words or user data are available. CoE and SoE drives differ here in how they accept
 * command values. The encoder adapter passes raw counts through and refuses the drive functions
 * with a diagnosis.
 */
#include "comm/axisprofile/category_adapter.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "comm/axisprofile/axisprofile_command.h"
#include "comm/axisprofile/booting_config.h"
#include "comm/axisprofile/debug_trace.h"
#include "comm/axisprofile/probe.h"
#include "comm/axisprofile/state_machine.h"
#include "comm/axisprofile/status_control.h"

namespace comm::axisprofile {

namespace {
// Yields null when either the handler or its mapping part is missing, so callers need one test for
// both.
const ProfileAssignedInfo* assigned(IAxisProfileSharingHandler* handler) {
  if (handler == nullptr) return nullptr;
  IAxisProfileMappingHandlerInternal* mapping = handler->getMappingHandlerIF();
  return mapping != nullptr ? &mapping->getProfileAssignedInfo() : nullptr;
}
// The text belongs to the string table, not to the caller; an unlisted type gives an empty text.
const char* errorText(DataAccessCommonErrorType type) {
  const std::string* text = DataAccessCommonErrorTypeStrings.find(type);
  return text != nullptr ? text->c_str() : "";
}
}  // namespace

// This getter and the four below pass a missing part on as null, so a profile without that part
// needs no special handling.
const IAxisProfileCommandC* CategoryAdapterDrive::getCommandInterfaceC(const AxisProfileCommand* part) const {
  return part != nullptr ? part->getCInterface() : nullptr;
}
const IAxisProfileStatusControlC* CategoryAdapterDrive::getStatusControlInterfaceC(
    const IAxisProfileStatusControlInternal* part) const {
  return part != nullptr ? part->getCInterface() : nullptr;
}
const IAxisProfileDiagMsgC* CategoryAdapterDrive::getDiagMsgInterfaceC(const IAxisProfileDiagMsgInternal* part) const {
  return part != nullptr ? part->getCInterface() : nullptr;
}
const IAxisProfileBootingConfigC* CategoryAdapterDrive::getBootingConfigInterfaceC(
    AxisProfileBootingConfig* part) const {
  return part != nullptr ? part->getCInterface() : nullptr;
}
const IAxisProfileProbeC* CategoryAdapterDrive::getProbeInterfaceC(const AxisProfileProbe* part) const {
  return part != nullptr ? part->getCInterface() : nullptr;
}

AxisProfileResult CategoryAdapterDrive::getActualValuesDevice(IAxisProfileSharingHandler* handler,
                                                              const StateMachineState* state,
                                                              ActualValuesDevice* values) {
  if (state == nullptr || handler == nullptr || values == nullptr || m_scaling == nullptr) return APR_NULL_POINTER;
  IScaling* scaling = m_scaling;
  // Read from the cycle and from the boot of an axis alike.
  const AcknowledgeTelegram at = readInputImage(*m_at);
  // The home offset is added after scaling, in user units, and writeConvertedCommandValues
  // subtracts it again: a scaled 100 with offset 20 reads as 120, and a command of 120 goes out as
  // 100.
  values->position = scaling->convertPositionRawToScaled(at.position) + scaling->getHomeOffset();
  values->velocity = scaling->convertVelocityRawToScaled(at.velocity);
  values->torque = scaling->convertTorqueRawToScaled(at.torqueForce);
  values->torqueVelocityLimitStatus = getAnalyzedTorqueVelLimitStatus(handler);
  // The values above are filled in even when this is false, so callers have to look at valid and
  // not just at the result.
  values->valid = readStateMachineStatus(state) == SM_RUNNING && at.statusWord != 0;
  return APR_OK;
}

AxisProfileResult CategoryAdapterDrive::writeConvertedCommandValues(const CommandValuesDevice& values) {
  if (m_scaling == nullptr) return APR_NULL_POINTER;
  // Tested before the first write, so a refused position or velocity leaves the whole output image
  // as it was.
  if (!std::isfinite(values.position) || !std::isfinite(values.velocity)) return APR_FP_INVALID;
  IScaling* scaling = m_scaling;
  m_mdt->position = scaling->convertPositionScaledToRaw(values.position - scaling->getHomeOffset());
  m_mdt->velocity = scaling->convertVelocityScaledToRaw(values.velocity);
  // Keeps the low 16 bits, which preserves small negative torques: -5 becomes 0xFFFFFFFB and then
  // -5 again.
  m_mdt->torqueForce = static_cast<int16_t>(static_cast<uint32_t>(scaling->convertTorqueScaledToRaw(values.torque)));
  m_mdt->torqueHighVelLimit = scaling->convertVelocityScaledToRaw(values.torqueHighVelocityLimit);
  m_mdt->torqueLowVelLimit = scaling->convertVelocityScaledToRaw(values.torqueLowVelocityLimit);
  return APR_OK;
}

// Unlike the SoE version, this one does not look at running commands, so the handler goes unused.
AxisProfileResult DriveCategoryAdapterCoE::setCommandValuesDevice(IAxisProfileSharingHandler*,
                                                                  const CommandValuesDevice& values) {
  return writeConvertedCommandValues(values);
}

AxisProfileResult DriveCategoryAdapterSoE::setCommandValuesDevice(IAxisProfileSharingHandler* handler,
                                                                  const CommandValuesDevice& values) {
  if (handler == nullptr || handler->getCommandIF() == nullptr) return APR_NULL_POINTER;
  if (handler->getCommandIF()->getAxisProfileCommandState(CMD_SET_REFERENCING_POSITION) == CMD_STATE_WORKING) {
    // While the drive sets its reference it is told to stay where it is.
    const AcknowledgeTelegram at = readInputImage(*m_at);
    // Raw counts are copied back unscaled, so neither rounding nor the home offset can alter the
    // target. The passed values are dropped for this call, and the two torque velocity limits keep
    // what was last written.
    m_mdt->position = at.position;
    m_mdt->velocity = at.velocity;
    m_mdt->torqueForce = at.torqueForce;
    return APR_OK;
  }
  return writeConvertedCommandValues(values);
}

// Compares raw input values with the limits from the booting configuration, bounds included,
// without scaling or home offset. When the handler or the booting configuration is missing it
// returns false and leaves info untouched, so a false result does not necessarily come with a
// text.
bool CategoryAdapterDrive::checkIfMatchLimitation(IAxisProfileSharingHandler* handler, AxisProfileValueTypeID type,
                                                  DataAccessErrorInfo& info) {
  if (handler == nullptr || handler->getBootingConfigIF() == nullptr) return false;
  const DeviceCfgData& cfg = *handler->getBootingConfigIF()->getDeviceCfgData();
  const char* name = m_info.profileName.c_str();
  // Asked outside the cycle, which may be writing the image meanwhile.
  const AcknowledgeTelegram at = readInputImage(*m_at);
  switch (static_cast<int32_t>(type)) {
    case VALUE_POSITION:
      // Inactive position limits accept any position; velocity has no such switch and is compared
      // each time.
      if (!cfg.positionLimitsActive ||
          (cfg.negativePositionLimit <= at.position && at.position <= cfg.positivePositionLimit)) {
        return true;
      }
      info.type = DATA_ACCESS_BEYOND_LIMIT;
      info.text = std::string("POSITION : ") + errorText(DATA_ACCESS_BEYOND_LIMIT);
      Dia::sendDiagnosis(0x090F0000, 0x0C580001, name, "category_adapter_drive", "checkIfMatchLimitation", 205,
                         "check the actual position is out of position limitation on drive side.");
      return false;
    case VALUE_VELOCITY:
      if (cfg.negativeVelocityLimit <= at.velocity && at.velocity <= cfg.positiveVelocityLimit) return true;
      info.type = DATA_ACCESS_BEYOND_LIMIT;
      info.text = std::string("VELOCITY : ") + errorText(DATA_ACCESS_BEYOND_LIMIT);
      Dia::sendDiagnosis(0x090F0000, 0x0C580001, name, "category_adapter_drive", "checkIfMatchLimitation", 218,
                         "check the actual velocity is out of velocity limitation on drive side.");
      return false;
    case 2:
    case VALUE_TORQUE: return true;
    default:
      info.type = DATA_ACCESS_NOT_PROVIDED;
      info.text = errorText(DATA_ACCESS_NOT_PROVIDED);
      Dia::sendDiagnosis(0x090F0000, 0x0C580001, name, "category_adapter_drive", "checkIfMatchLimitation", 231,
                         "undefined axis profile value type ID.");
      return false;
  }
}

// The bit is delivered even when it is not mapped; APR_ITEM_MISSING then tells the caller that the
// item is not part of the mapping. An unknown type sets false and returns APR_FAILED.
AxisProfileResult CategoryAdapterDrive::getDigitalInputValueBit(IAxisProfileSharingHandler* handler,
                                                                DigitalInputValueBitType type, bool& value) {
  const ProfileAssignedInfo* flags = assigned(handler);
  if (handler == nullptr) return APR_NULL_POINTER;
  uint32_t id = 0;
  uint8_t raw = 0;
  switch (type) {
    case BIT_REF_SWITCH: id = IN_SWITCH_REF, raw = readInputImage(*m_at).switchRef; break;
    case BIT_POS_LIMIT: id = IN_SWITCH_POSLIM, raw = readInputImage(*m_at).switchPosLim; break;
    case BIT_NEG_LIMIT: id = IN_SWITCH_NEGLIM, raw = readInputImage(*m_at).switchNegLim; break;
    default: value = false; return APR_FAILED;
  }
  value = raw != 0;
  return (flags != nullptr && flags->input(id)) ? APR_OK : APR_ITEM_MISSING;
}

// Adds a device state test to checkSafetyOperationMode: the safety words are evaluated only while
// the state machine is in SM_RUNNING.
AxisProfileResult CategoryAdapterDrive::getSafetyOperationMode(const StateMachineState* state,
                                                               IAxisProfileSharingHandler* handler,
                                                               SafetyOperationMode& mode) {
  if (state == nullptr || m_at == nullptr || handler == nullptr) return APR_NULL_POINTER;
  if (readStateMachineStatus(state) != SM_RUNNING) return APR_WRONG_DEVICE_STATE;
  return checkSafetyOperationMode(handler, mode);
}

// Rates both words from 0 to 2 and returns the higher rating, so selection and status can each
// raise the mode but not lower it. Both must be mapped. For example, 0x0003C01C as selection rates
// 0 and 0x10 as status rates 1, which gives mode 1.
AxisProfileResult CategoryAdapterDrive::checkSafetyOperationMode(IAxisProfileSharingHandler* handler,
                                                                 SafetyOperationMode& mode) {
  const ProfileAssignedInfo* flags = assigned(handler);
  if (flags == nullptr || !flags->input(IN_SAFETY_SELECTION) || !flags->input(IN_SAFETY_STATUS)) return APR_NOT_MAPPED;
  constexpr uint32_t SAFE_HOLD_BITS = 0x0003C00C;
  const AcknowledgeTelegram at = readInputImage(*m_at);
  const uint32_t s = at.safetySelection;
  const uint32_t t = at.safetyStatus;
  // In the selection a cleared bit counts: one missing bit of SAFE_HOLD_BITS is enough for 2. With
  // those set, the rating is 0 if bit 4 is set and bits 26 to 30 are clear, otherwise 1. A
  // selection of zero therefore rates 2.
  const int selection = (s & SAFE_HOLD_BITS) != SAFE_HOLD_BITS ? 2 : ((s & 0x7C000010u) != 0x10u ? 1 : 0);
  // In the status the polarity is reversed: one set bit of SAFE_HOLD_BITS gives 2, otherwise bit 4
  // decides between 1 and 0.
  const int status = (t & SAFE_HOLD_BITS) != 0 ? 2 : static_cast<int>((t >> 4) & 1u);
  mode = static_cast<SafetyOperationMode>(selection > status ? selection : status);
  return APR_OK;
}

namespace {
// From version 606 on, when the whole text is a decimal number within 32 bits.
bool isNewerTorqueLimitFirmware(const std::string& version) {
  if (version.empty()) return false;
  // strtoll sets errno on overflow but does not clear it on success, so an old error would
  // otherwise reject a valid version.
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(version.c_str(), &end, 10);
  // Rejects overflow, a text without digits and trailing characters: 606 passes, 606a does not and
  // is treated as older firmware.
  if (errno != 0 || end == version.c_str() || *end != '\0') return false;
  if (value > INT32_MAX || value < INT32_MIN) return false;
  return value >= 606;
}
}  // namespace

TorqueVelocityLimitStatus CategoryAdapterDrive::getAnalyzedTorqueVelLimitStatus(
    IAxisProfileSharingHandler* handler) const {
  if (handler == nullptr || handler->getBootingConfigIF() == nullptr) return TORQUE_LIMIT_NONE;
  // Copied and parsed anew on every call: the booting configuration may
  // have read another firmware since.
  const DeviceFirmwareInfo firmware = handler->getBootingConfigIF()->getDeviceFirmwareInfo();
  if (firmware.deviceSeries != 2) return TORQUE_LIMIT_NONE;
  const uint16_t w = readInputImage(*m_at).torqueLimitStatus;
  // Newer firmware has the two flags one bit higher, at bits 1 and 2 instead of 0 and 1. The word
  // 0x2 thus means TORQUE_LIMIT_1 with version 606 and TORQUE_LIMIT_2 with 605. If both flags are
  // set, the first limit takes precedence.
  const int first = isNewerTorqueLimitFirmware(firmware.firmwareVersion) ? 1 : 0;
  if ((w >> first) & 1u) return TORQUE_LIMIT_1;
  if ((w >> (first + 1)) & 1u) return TORQUE_LIMIT_2;
  return TORQUE_LIMIT_NONE;
}

AxisProfileResult CategoryAdapterDrive::getSingleUserPDODataFromDevice(IAxisProfileSharingHandler* handler,
                                                                       uint8_t index, UserPDODataInfo& info) {
  const ProfileAssignedInfo* flags = assigned(handler);
  if (flags == nullptr) return APR_NULL_POINTER;
  // Has to come before the mapping test, which adds the index to IN_USER_PDO_INPUT1; a larger
  // index would ask about an unrelated ID.
  if (index > 5) return APR_INVALID_ARGUMENT;
  if (!flags->input(IN_USER_PDO_INPUT1 + index)) {
    info.valid = false;
    return APR_NOT_MAPPED;
  }
  const AcknowledgeTelegram at = readInputImage(*m_at);
  // Copies as many bytes as info.data holds without interpreting them, so the caller must know the
  // type behind the slot.
  std::memcpy(&info.data, &at.userPdoInput[index], sizeof(info.data));
  info.valid = true;
  return APR_OK;
}

// Writes straight into the output image, and only for a mapped slot; an unmapped one leaves the
// image unchanged.
AxisProfileResult CategoryAdapterDrive::setSingleUserPDODataToDevice(IAxisProfileSharingHandler* handler,
                                                                     uint8_t index, const UserPDODataInfo& info) {
  const ProfileAssignedInfo* flags = assigned(handler);
  if (flags == nullptr) return APR_NULL_POINTER;
  if (index > 5) return APR_INVALID_ARGUMENT;
  if (!flags->output(OUT_USER_PDO_OUTPUT1 + index)) return APR_NOT_MAPPED;
  std::memcpy(&m_mdt->userPdoOutput[index], &info.data, sizeof(info.data));
  return APR_OK;
}

// Answers false for a missing mapping, an index above 5 and an unmapped slot alike.
bool CategoryAdapterDrive::checkSingleUserPDOActiveFromDevice(IAxisProfileSharingHandler* handler, uint8_t index) {
  const ProfileAssignedInfo* flags = assigned(handler);
  return flags != nullptr && index <= 5 && flags->input(IN_USER_PDO_INPUT1 + index);
}

bool CategoryAdapterDrive::checkSingleUserPDOActiveToDevice(IAxisProfileSharingHandler* handler, uint8_t index) {
  const ProfileAssignedInfo* flags = assigned(handler);
  return flags != nullptr && index <= 5 && flags->output(OUT_USER_PDO_OUTPUT1 + index);
}

// ---------------------------------------------------------------------------

namespace {
void refuse(const char* function, uint32_t line, const char* text) {
  Dia::sendDiagnosis(0x090E0200, 0x0C580035, nullptr, "category_adapter_encoder", function, line, "%s", text);
}
}  // namespace

// Encoder values stay in raw counts; no scaling and no home offset are applied. Torque and limit
// status are left as the caller passed them, and valid depends on the state alone, not on the
// status word.
AxisProfileResult CategoryAdapterEncoder::getActualValuesDevice(IAxisProfileSharingHandler*,
                                                                const StateMachineState* state,
                                                                ActualValuesDevice* values) {
  if (state == nullptr || values == nullptr) return APR_NULL_POINTER;
  const AcknowledgeTelegram at = readInputImage(*m_at);
  values->position = static_cast<double>(at.position);
  values->velocity = static_cast<double>(at.velocity);
  values->valid = readStateMachineStatus(state) == SM_RUNNING;
  return APR_OK;
}
// Like the other refusals below, it sends a diagnosis on each call and leaves its arguments
// untouched.
AxisProfileResult CategoryAdapterEncoder::getSingleUserPDODataFromDevice(IAxisProfileSharingHandler*, uint8_t,
                                                                         UserPDODataInfo&) {
  refuse("getSingleUserPDODataFromDevice", 64, "to get single user pdo data from device function is not supported.");
  return APR_NOT_AVAILABLE;
}
AxisProfileResult CategoryAdapterEncoder::setSingleUserPDODataToDevice(IAxisProfileSharingHandler*, uint8_t,
                                                                       const UserPDODataInfo&) {
  refuse("setSingleUserPDODataToDevice", 70, "to set single user pdo data from device function is not supported.");
  return APR_NOT_AVAILABLE;
}
// False here looks the same as an inactive slot; the diagnosis is what tells them apart.
bool CategoryAdapterEncoder::checkSingleUserPDOActiveFromDevice(IAxisProfileSharingHandler*, uint8_t) {
  refuse("checkSingleUserPDOActiveFromDevice", 76,
         "to check single user pdo active from device function is not supported.");
  return false;
}
bool CategoryAdapterEncoder::checkSingleUserPDOActiveToDevice(IAxisProfileSharingHandler*, uint8_t) {
  refuse("checkSingleUserPDOActiveToDevice", 82, "to check single user pdo active to device function is not supported.");
  return false;
}
AxisProfileResult CategoryAdapterEncoder::setCommandValuesDevice(IAxisProfileSharingHandler*,
                                                                 const CommandValuesDevice&) {
  refuse("setCommandValuesDevice", 88, "set command values device function not supported.");
  return APR_NOT_AVAILABLE;
}
AxisProfileResult CategoryAdapterEncoder::getDigitalInputValueBit(IAxisProfileSharingHandler*,
                                                                  DigitalInputValueBitType, bool&) {
  refuse("getDigitalInputValueBit", 94, "get digital input value bit function not supported.");
  return APR_NOT_AVAILABLE;
}
AxisProfileResult CategoryAdapterEncoder::getSafetyOperationMode(const StateMachineState*,
                                                                 IAxisProfileSharingHandler*, SafetyOperationMode&) {
  refuse("getSafetyOperationMode", 100, "to get safe operation mode function is not supported.");
  return APR_NOT_AVAILABLE;
}

}  // namespace comm::axisprofile
