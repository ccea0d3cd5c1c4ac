/*
 * Collects what the axis needs to know about its drive at start-up and answers later queries from
 * the stored results. generateBootingInformation runs the steps in m_bootingMethods one after the
 * other; the CANopen part fills that list with blocking object reads. Most read failures are
 * reported and then passed over, so that a drive lacking an optional object still boots, while a
 * failed read of the supported modes ends the sequence. The steps share members, above all
 * m_deviceSeries, which the device information step sets and the quick stop check reads.
 */
#include "comm/axisprofile/booting_config.h"

#include <cstdlib>
#include <cstring>

#include "comm/axisprofile/c_tables.h"
#include "comm/axisprofile/canopen_status_control.h"
#include "comm/axisprofile/debug_trace.h"

namespace comm::axisprofile {

namespace {
// Both parts live in this file; each reports under its own name.
constexpr const char* BASE_SOURCE = "axisprofile_booting_config";
constexpr const char* CANOPEN_SOURCE = "canopen_booting_config";
}  // namespace

AxisProfileBootingConfig::AxisProfileBootingConfig(ProfileBasicInfo& info, IScaling*& scaling)
    : m_info(&info), m_scaling(scaling) {
  m_cfg.positivePositionLimit = 2147483647;
  // The int32 minimum is written as a difference, because the literal 2147483648 does not fit an
  // int and its negation would have a wider type.
  m_cfg.negativePositionLimit = -2147483647 - 1;
  m_cfg.positiveVelocityLimit = 2147483647;
  m_cfg.negativeVelocityLimit = -2147483647 - 1;
  m_cfg.accelerationLimit = -1;
  fillBootingConfigTable(&m_cTable, this);
}

// The map entry holds the enabled flag first and the delay second. Both outputs keep their old
// values when the type is undefined or has no entry.
AxisProfileResult AxisProfileBootingConfig::getErrorBrakeDelayInfo(AxisProfileDeviceErrorType type, bool& enabled,
                                                                   double& delay) {
  if (type == DEV_ERR_NOT_DEFINED) {
    APR_DIAGNOSIS_FROM(BASE_SOURCE, 0x090F0001, 0x0C580005, nullptr, "Invalid error type of brake delay.");
    return APR_INVALID_ARGUMENT;
  }
  const auto it = m_brakeDelay.find(type);
  if (it == m_brakeDelay.end()) {
    APR_DIAGNOSIS_FROM(BASE_SOURCE, 0x090F0001, 0x0C580005, nullptr,
                       "The selected error type does not support the brake delay.");
    return APR_INVALID_ARGUMENT;
  }
  enabled = it->second.first;
  delay = it->second.second;
  return APR_OK;
}

AxisProfileResult AxisProfileBootingConfig::getErrorBrakeDynLimit(AxisProfileDeviceErrorType type,
                                                                  double& deceleration, double& jerk) {
  if (type == DEV_ERR_NOT_DEFINED) {
    APR_DIAGNOSIS_FROM(BASE_SOURCE, 0x090F0001, 0x0C580005, nullptr, "Invalid error type of brake dynamic limit.");
    return APR_INVALID_ARGUMENT;
  }
  const auto it = m_brakeDyn.find(type);
  // An entry in the map is not enough: without m_brakeDynSupported the request is refused as if
  // the type were unknown.
  if (!m_brakeDynSupported || it == m_brakeDyn.end()) {
    APR_DIAGNOSIS_FROM(BASE_SOURCE, 0x090F0001, 0x0C580005, nullptr,
                       "Selected best possible deceleration not support the deceleration limit.");
    return APR_INVALID_ARGUMENT;
  }
  deceleration = it->second.first;
  jerk = it->second.second;
  return APR_OK;
}

// A missing scaling gives APR_FAILED here but APR_NULL_POINTER in checkAndSetModulo, so callers
// cannot test both for the same code.
AxisProfileResult AxisProfileBootingConfig::getPositionDataFormat(AxisProfilePosDataFormat& format) {
  if (m_scaling == nullptr) return APR_FAILED;
  format = m_scaling->getPosDataFormat();
  return APR_OK;
}

AxisProfileResult AxisProfileBootingConfig::checkAndSetModulo(double modulo, std::string& text) {
  if (m_scaling == nullptr) {
    text = "Profile scaling missing";
    return APR_NULL_POINTER;
  }
  return m_scaling->checkAndSetModulo(modulo, text);
}

AxisProfileResult AxisProfileBootingConfig::getDCSync0ShiftTime(double& time) {
  // m_dcValid follows the dcActive flag from readDcConfigInfo, so a drive without active
  // distributed clocks gives APR_NOT_AVAILABLE and leaves time untouched.
  if (!m_dcValid) return APR_NOT_AVAILABLE;
  time = m_sync0ShiftTime;
  return APR_OK;
}

AxisProfileResult AxisProfileBootingConfig::getOutputEffectiveDelay(double& delay) {
  if (!m_outputDelayValid) return APR_NOT_AVAILABLE;
  delay = m_outputDelay;
  return APR_OK;
}

// Stops at the first step that does not return APR_OK and hands that result on; an empty entry
// counts as APR_NULL_POINTER. A step whose failure is tolerable must therefore return APR_OK
// itself.
AxisProfileResult AxisProfileBootingConfig::generateBootingInformation() {
  for (auto& method : m_bootingMethods) {
    const AxisProfileResult result = method ? method() : APR_NULL_POINTER;
    if (result != APR_OK) return result;
  }
  return APR_OK;
}

// Gives 1 or 2 for the two recognised families and 3 for everything else, including a foreign
// vendor or an empty text. The order of the searches decides a text that contains both marks: it
// yields 1.
uint16_t AxisProfileBootingConfig::getDeviceSeries(const std::string& text, bool vendorMatches) {
  if (!vendorMatches || text.empty()) return 3;
  if (text.find("TOVRV") != std::string::npos) return 1;
  if (text.find("AXS") != std::string::npos) return 2;
  return 3;
}

// Needs m_deviceSeries to be set already, since the position of the version depends on it. For
// ABCDEFGHIJKLMNOPQRST, series 2 takes OPQR, and series 1 takes PQ and ST and skips the R between
// them. The size tests keep the start positions inside the text, as substr throws beyond its end;
// a shorter text leaves the former version in place.
void AxisProfileBootingConfig::extractFirmwareByStr(const std::string& text) {
  m_firmwareText = text;
  if (m_deviceSeries == 2 && text.size() > 14) {
    m_firmwareVersion = text.substr(14, 4);
  } else if (m_deviceSeries == 1 && text.size() > 18) {
    m_firmwareVersion = text.substr(15, 2) + text.substr(18, 2);
  }
}

AxisProfileResult AxisProfileBootingConfig::readDcConfigInfo() {
  // A missing adapter and a failed read both end in APR_OK, so clock information stays optional
  // for booting and the members keep their values.
  if (!m_info->fieldbusAdapter) return APR_OK;
  DcConfigInfo dc;
  const AxisProfileResult result =
      m_info->fieldbusAdapter->readSlaveDcConfigInfoSync(static_cast<uint16_t>(m_info->deviceAddress), dc);
  if (result < 0) {
    APR_DIAGNOSIS_FROM(BASE_SOURCE, 0x090E0201, 0x0C580600, m_info->profileName.c_str(),
                       "failed to read distribution clock config information, error:0x%x",
                       static_cast<unsigned>(result));
    return APR_OK;
  }
  m_dcValid = dc.dcActive;
  // The factor 1e-9 turns nanoseconds into seconds: 125000 becomes 0.000125.
  m_sync0ShiftTime = static_cast<double>(dc.sync0ShiftTime) * 1e-9;
  m_secondDcTime = static_cast<double>(dc.dcTimeForOutputDelay) * 1e-9;
  return APR_OK;
}

// ---------------------------------------------------------------------------

namespace canopen {

CanopenBootingConfig::CanopenBootingConfig(ProfileBasicInfo& info, IScaling*& scaling, AcknowledgeTelegram* at,
                                           MasterDataTelegram* mdt)
    : AxisProfileBootingConfig(info, scaling), m_at(at), m_mdt(mdt) {
  // The order matters: getDeviceInformation must precede checkDeviceQuickStopCfg, which skips its
  // check unless m_deviceSeries is 1 or 2. The lambdas capture this and so stay bound to this very
  // object.
  m_bootingMethods = {[this] { return determineOpModeAvailable(); }, [this] { return getDeviceInformation(); },
                      [this] { return checkDeviceQuickStopCfg(); }, [this] { return readProbeLatchedParam(); },
                      [this] { return readDcConfigInfo(); }};
}

// Returns null while the sharing object or its mapping handler is absent; callers treat that as
// nothing being mapped.
const ProfileAssignedInfo* CanopenBootingConfig::assigned() const {
  if (m_sharing == nullptr || m_sharing->getMappingHandlerIF() == nullptr) return nullptr;
  return &m_sharing->getMappingHandlerIF()->getProfileAssignedInfo();
}

AxisProfileResult CanopenBootingConfig::readObject(uint16_t index, uint8_t sub, void* data, size_t size,
                                                   bool axisOffset) {
  if (!m_info->fieldbusAdapter) return APR_NULL_POINTER;
  // Objects of a drive lie AXIS_OFFSET apart per drive number. The mask keeps the low five bits,
  // so drive number 33 addresses the same objects as 1. With axisOffset false the index is sent as
  // given.
  const uint16_t sent = axisOffset ? static_cast<uint16_t>(index + AXIS_OFFSET * (m_info->driveNumber & 0x1F)) : index;
  ReadParameterRequestDataCanopen request(static_cast<uint16_t>(m_info->deviceAddress), sent, sub);
  return m_info->fieldbusAdapter->readSingleParamSync(request, size, static_cast<uint8_t*>(data));
}

AxisProfileResult CanopenBootingConfig::determineOpModeAvailable() {
  uint32_t modes = 0;
  const AxisProfileResult read = readObject(0x6502, 0, &modes, 4);
  if (read < 0) {
    APR_DIAGNOSIS_FROM(CANOPEN_SOURCE, 0x090F0010, 0x0C580600, m_info->profileName.c_str(),
                       "cannot read the param 0x%x : supported drive modes information",
                       static_cast<unsigned>(0x6502 + AXIS_OFFSET * (m_info->driveNumber & 0x1F)));
    return read;
  }
  // Bits 7, 8 and 9 of 0x6502 stand for the cyclic synchronous position, velocity and torque
  // modes. A value of 0x300 offers velocity and torque but no positioning.
  m_opModes.positioning = {((modes >> 7) & 1u) != 0, nullptr};
  m_opModes.velocity = {((modes >> 8) & 1u) != 0, nullptr};
  m_opModes.torqueForce = {((modes >> 9) & 1u) != 0, nullptr};
  if (m_opModes.torqueForce.available) {
    uint8_t option = 0;
    if (readObject(0x60CA, 0, &option, 1) < 0) {
      option = 0;
      APR_DIAGNOSIS_FROM(CANOPEN_SOURCE, 0x090A0201, 0x0C580600, nullptr,
                         "cannot read the parameter 0x%x : supported drive torque option information",
                         static_cast<unsigned>(0x60CA + AXIS_OFFSET * (m_info->driveNumber & 0x1F)));
    }
    // A failed read left option at 0, so it withdraws the torque mode too and stores the hint for
    // the user.
    if (option != 1 && option != 4) m_opModes.torqueForce = {false, "Please set PDO 0x60CA to 1 or 4"};
  }
  const ProfileAssignedInfo* flags = assigned();
  if (flags != nullptr && flags->output(OUT_OPMODE) && m_mdt != nullptr) {
    // Preselects the first available mode in the order 8, 9, 10; 0x300 from the drive gives 9.
    // With none available it falls back to 8. The telegram is written only if the mode is mapped
    // as an output.
    m_mdt->opMode = m_opModes.positioning.available ? 8
                    : m_opModes.velocity.available  ? 9
                    : m_opModes.torqueForce.available ? 10
                                                      : 8;
  }
  return APR_OK;
}

// The second read is tried even if the first one failed, and the result is APR_OK in either case,
// so an unreadable identity does not stop the booting.
AxisProfileResult CanopenBootingConfig::getDeviceInformation() {
  DeviceInformation device;
  bool failed = false;
  AxisProfileResult r = readObject(0x100A, 0, device.firmware, sizeof(device.firmware));
  if (r < 0) {
    failed = true;
    APR_DIAGNOSIS_FROM(CANOPEN_SOURCE, 0x090E0201, 0x0C580600, m_info->profileName.c_str(),
                       "failed to read device info param %u, error:0x%x", 0x100Au, static_cast<unsigned>(r));
  }
  r = readObject(0x1018, 1, &device.vendorId, 4);
  if (r < 0) {
    failed = true;
    APR_DIAGNOSIS_FROM(CANOPEN_SOURCE, 0x090E0201, 0x0C580600, m_info->profileName.c_str(),
                       "failed to read device info param %u, error:0x%x", 0x1018u, static_cast<unsigned>(r));
  }
  // The text may fill all 40 characters; the trace prints a terminated copy.
  char text[sizeof(device.firmware) + 1] = {};
  std::memcpy(text, device.firmware, sizeof(device.firmware));
  if (failed)
    APR_TRACE_FROM(CANOPEN_SOURCE, TRACE_MESSAGE, "%u is not a kelvane device, some features may not be supported",
                   m_info->deviceAddress);
  APR_TRACE_FROM(CANOPEN_SOURCE, TRACE_MESSAGE, "device address: %u, vendor id: 0x%08X, firmware version: %s",
                 m_info->deviceAddress, device.vendorId, text);
  extractFirmwareInfo(device);
  return APR_OK;
}

void CanopenBootingConfig::extractFirmwareInfo(const DeviceInformation& info) {
  // The firmware field may fill its array without a terminator, hence the bounded length. The
  // series must be stored before extractFirmwareByStr runs, which picks the character positions by
  // it.
  const std::string text(info.firmware, strnlen(info.firmware, sizeof(info.firmware)));
  m_deviceSeries = getDeviceSeries(text, info.vendorId == OWN_VENDOR_ID);
  extractFirmwareByStr(text);
}

// Checks the drive only for the two recognised series and merely reports. A failed read sets
// option to 0 and so also leads to the diagnosis below, after its own trace.
AxisProfileResult CanopenBootingConfig::checkDeviceQuickStopCfg() {
  const uint16_t series = m_deviceSeries;
  if (series != 1 && series != 2) return APR_OK;
  uint16_t option = 0;
  if (readObject(0x605A, 0, &option, 2) < 0) {
    option = 0;
    APR_TRACE_FROM(
        CANOPEN_SOURCE, TRACE_MESSAGE,
        "The object %d is not write into device correctly, please check if the recognize device %s supports this "
        "object.",
        static_cast<int>(0x605A + AXIS_OFFSET * (m_info->driveNumber & 0x1F)),
        series == 1 ? "TovriDrive" : "OrdixDrive");
  }
  if (option != 6) {
    APR_DIAGNOSIS_FROM(CANOPEN_SOURCE, 0x090F0010, 0x0C580302, m_info->profileName.c_str(),
                       "Quick stop option code configure improper in drive, please check if 0x605A:00 is set to 6");
  }
  return APR_OK;
}

AxisProfileResult CanopenBootingConfig::readProbeLatchedParam() {
  // The flag turns true only after all four reads succeed. If the third fails, m_latch already
  // holds two new values, but the flag stays false, so it has to be tested before the array is
  // used.
  m_latchSupported = false;
  const uint16_t objects[4] = {0x60D5, 0x60D6, 0x60D7, 0x60D8};
  for (int i = 0; i < 4; ++i) {
    const AxisProfileResult r = readObject(objects[i], 0, &m_latch[i], 2, false);
    if (r < 0) {
      APR_TRACE_FROM(CANOPEN_SOURCE, TRACE_MESSAGE,
                     "%s; read probe latched times parameters failed, please check if the device supports this ...",
                     m_info->trace.createTraceMsg(r));
      return APR_OK;
    }
  }
  m_latchSupported = true;
  return APR_OK;
}

AxisProfileResult CanopenBootingConfig::readDelayBrakeParam() {
  m_brakeDelaySupported = false;
  return APR_OK;
}

AxisProfileResult CanopenBootingConfig::getBrakeDynLimit() {
  // With the flag cleared, getErrorBrakeDynLimit refuses each type, whatever the map holds.
  m_brakeDynSupported = false;
  return APR_OK;
}

// Function 0 needs the operation mode as output and its display as input, both mapped cyclically.
// info is written only when the answer is false: code 3 for the missing mapping, -1 for an unknown
// function.
bool CanopenBootingConfig::checkFunctionSupported(FunctionSupport function, FunctionSupportErrorInfo& info) {
  if (function == 0) {
    const ProfileAssignedInfo* flags = assigned();
    if (flags != nullptr && flags->output(OUT_OPMODE) && flags->input(IN_OPMODE_DISPLAY)) return true;
    info.code = 3;
    info.text = "without mode of operation cyclic data mapping";
    return false;
  }
  info.code = -1;
  info.text = "invalid input parameter";
  return false;
}

}  // namespace canopen
}  // namespace comm::axisprofile
