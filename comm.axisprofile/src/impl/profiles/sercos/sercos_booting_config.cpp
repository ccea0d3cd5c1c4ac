/*
 * Reads the parameters of a Sercos drive during booting and turns them into firmware information,
 * brake data, operation modes, limits, feedback types and an output delay. The constructor
 * registers the steps in m_bootingMethods, and their order matters because some steps use what
 * earlier ones stored, such as the brake delay flag. The shown reads all go through the blocking
 * read(). Steps for optional data report a failed read and still succeed, while those for
 * operation modes and drive limits return an error. SercosCommand later uses the limits and
 * feedback types gathered in m_cfg.
 */
#include <cstdlib>
#include <cstring>

#include "comm/axisprofile/sercos_profile.h"

namespace comm::axisprofile::sercos {

SercosBootingConfig::SercosBootingConfig(ProfileBasicInfo& info, IScaling*& scaling)
    : AxisProfileBootingConfig(info, scaling) {
  // Slots 0 to 3 take S(32) to S(35) and slots 4 to 7 take S(284) to S(287), so the numbers are
  // not continuous across the eight slots.
  const uint16_t idns[8] = {S(32), S(33), S(34), S(35), S(284), S(285), S(286), S(287)};
  for (OperationMode slot = 0; slot < 8; ++slot) m_slots[slot] = GenParamU16{idns[slot], 0};
  // The lambdas capture this, so a copied or moved object would still run the steps on the
  // original one. Keep readDelayBrakeParam ahead of getDelayBrakeInfo, which relies on its flag.
  m_bootingMethods = {[this] { return getDeviceInformation(); }, [this] { return readDelayBrakeParam(); },
                      [this] { return getDelayBrakeInfo(); },    [this] { return getBrakeDynLimit(); },
                      [this] { return readOpModeParam(); },      [this] { return readDriveLimits(); },
                      [this] { return readEncodersTypes(); },    [this] { return readDcConfigInfo(); },
                      [this] { return readPosProcessMode(); }};
}

// `data` must have room for `size` bytes, since the reply is written there as raw bytes.
AxisProfileResult SercosBootingConfig::read(uint16_t idn, void* data, size_t size) {
  if (!m_info->fieldbusAdapter) return APR_NULL_POINTER;
  ReadParameterRequestDataSercos request(static_cast<uint16_t>(m_info->deviceAddress), 0, idn, ELEMENT_VALUE);
  return m_info->fieldbusAdapter->readSingleParamSync(request, size, static_cast<uint8_t*>(data));
}

// Returns null as long as the sharing object or its mapping handler is absent; the callers here
// treat that as nothing being mapped.
const ProfileAssignedInfo* SercosBootingConfig::assigned() const {
  if (m_sharing == nullptr || m_sharing->getMappingHandlerIF() == nullptr) return nullptr;
  return &m_sharing->getMappingHandlerIF()->getProfileAssignedInfo();
}

AxisProfileResult SercosBootingConfig::getDeviceInformation() {
  char text[44] = {};
  // Reads 40 bytes into a zeroed buffer of 44, so the text stays terminated for the trace below
  // even if the drive fills all 40.
  const AxisProfileResult r = read(S(30), text, 40);
  if (r < 0) {
    APR_DIAGNOSIS(0x090E0201, 0x0C580600, m_info->profileName.c_str(),
                  "failed to read device info param %u, error:0x%x",
                  30u, static_cast<unsigned>(r));
  }
  APR_TRACE_MSG("device address: %u, firmware version: %s", m_info->deviceAddress, text);
  DeviceInformation device;
  // Copies the full size of the firmware field, which therefore must not exceed the 44 bytes of
  // `text`.
  std::memcpy(device.firmware, text, sizeof(device.firmware));
  extractFirmwareInfo(device);
  return APR_OK;
}

void SercosBootingConfig::extractFirmwareInfo(const DeviceInformation& info) {
  // strnlen bounds the search, because a completely filled firmware field has no terminating zero.
  const std::string text(info.firmware, strnlen(info.firmware, sizeof(info.firmware)));
  m_deviceSeries = AxisProfileBootingConfig::getDeviceSeries(text, true);
  extractFirmwareByStr(text);
}

AxisProfileResult SercosBootingConfig::readDelayBrakeParam() {
  // Cleared first and set after the third successful read, so a partly read set of parameters
  // never counts as supported.
  m_brakeDelaySupported = false;
  const std::pair<uint16_t, uint16_t*> params[] = {{P(117), &m_p117}, {P(3892), &m_p3892}, {P(3893), &m_p3893}};
  for (const auto& [idn, target] : params) {
    const AxisProfileResult r = read(idn, target, 2);
    if (r < 0) {
      APR_DIAGNOSIS(0x090E0201, 0x0C580600, m_info->profileName.c_str(),
                    "failed to read delay brake param %u, error:0x%x", static_cast<unsigned>(idn),
                    static_cast<unsigned>(r));
      // A drive without one of these parameters is treated as having no brake delay, and booting
      // goes on.
      return APR_OK;
    }
  }
  m_brakeDelaySupported = true;
  return APR_OK;
}

AxisProfileResult SercosBootingConfig::getDelayBrakeInfo() {
  if (!m_brakeDelaySupported) {
    APR_TRACE_MSG("%s; The brake delay is not supported", m_info->trace.createTraceMsg(APR_OK));
    return APR_OK;
  }
  m_brakeDelay.clear();
  // Bits 0, 2 and 3 of m_p117 enable the delay per error class, and the raw times are scaled by
  // 0.001. With m_p117 = 0x5 and m_p3892 = 200, the light class gets {true, 0.2} and the critical
  // class is disabled. Fieldbus and critical errors share m_p3893.
  m_brakeDelay[DEV_ERR_LIGHT] = {(m_p117 & 0x1u) != 0, m_p3892 * 0.001};
  m_brakeDelay[DEV_ERR_FIELDBUS] = {(m_p117 & 0x4u) != 0, m_p3893 * 0.001};
  m_brakeDelay[DEV_ERR_CRITICAL] = {(m_p117 & 0x8u) != 0, m_p3893 * 0.001};
  return APR_OK;
}

AxisProfileResult SercosBootingConfig::getBrakeDynLimit() {
  const std::pair<uint16_t, std::pair<void*, size_t>> params[] = {{P(119), {&m_p119, 2}},
                                                                  {S(429), {&m_s429, 4}},
                                                                  {S(138), {&m_s138, 4}},
                                                                  {S(372), {&m_s372, 4}},
                                                                  {S(349), {&m_s349, 4}}};
  for (const auto& [idn, target] : params) {
    const AxisProfileResult r = read(idn, target.first, target.second);
    // A failed read does not end the loop: the remaining parameters are still read, and the
    // mapping below works with whatever the members hold.
    if (r < 0) {
      APR_DIAGNOSIS(0x090E0201, 0x0C580600, m_info->profileName.c_str(),
                    "failed to read delay brake param %u, error:0x%x", static_cast<unsigned>(idn),
                    static_cast<unsigned>(r));
    }
  }
  mappingBrakeInfo();
  return APR_OK;
}

// Bits 0 to 3 of m_p119 select the source of the limits for light and fieldbus errors, and bits 4
// to 7 decide about critical ones. For 0x43 the first two use the m_sel3 values, while critical
// errors use m_s429, or m_s138 if that is zero.
void SercosBootingConfig::mappingBrakeInfo() {
  // The acceleration weight must be calculated before this step runs; without a scaling object the
  // raw values are used unchanged. The same weight is applied to the jerk.
  const double w = m_scaling != nullptr ? m_scaling->getAccScalingLSBWeight() : 1.0;
  m_brakeDyn.clear();
  const uint16_t selection = m_p119 & 0xFu;
  uint32_t decelerationRaw = 0;
  uint32_t jerkRaw = m_s349;
  if (selection == 3) {
    decelerationRaw = m_sel3Deceleration;
    jerkRaw = m_sel3Jerk;
  } else if (selection == 4) {
    decelerationRaw = m_s429 != 0 ? m_s429 : m_s138;
  } else {
    decelerationRaw = m_s372 != 0 ? m_s372 : m_s138;
  }
  const std::pair<double, double> limits{decelerationRaw * w, jerkRaw * w};
  m_brakeDyn[DEV_ERR_LIGHT] = limits;
  m_brakeDyn[DEV_ERR_FIELDBUS] = limits;
  // With any other value in bits 4 to 7 the map has no entry for critical errors, so a lookup must
  // allow for its absence.
  if (((m_p119 >> 4) & 0xFu) == 4) m_brakeDyn[DEV_ERR_CRITICAL] = {(m_s429 != 0 ? m_s429 : m_s138) * w, m_s349 * w};
  m_brakeDynSupported = true;
}

AxisProfileResult SercosBootingConfig::readOpModeParam() {
  for (auto& [slot, param] : m_slots) {
    const AxisProfileResult r = read(param.idn, &param.value, 2);
    if (r < 0) {
      APR_DIAGNOSIS(0x090F0010, 0x0C580600, m_info->profileName.c_str(),
                    "failed to read operation mode parameter %u, error:0x%x", static_cast<unsigned>(param.idn),
                    static_cast<unsigned>(r));
      // The first failure ends the step before determineOpModeAvailable, so the mode table of an
      // earlier run is not rebuilt from mixed values.
      return APR_FIELDBUS_READ;
    }
  }
  determineOpModeAvailable();
  return APR_OK;
}

void SercosBootingConfig::determineOpModeAvailable() {
  m_opModes.positioning = {true, nullptr};
  m_opModes.velocity = {true, nullptr};
  m_opModes.torqueForce = {true, nullptr};
  m_opModes.modes.clear();
  for (const auto& [slot, param] : m_slots) {
    AxisProfileOperationMode mode = OPMODE_NONE;
    // Compares the whole word, not single bits: 259 is positioning because it is listed. An
    // unlisted value still gets a map entry, with OPMODE_NONE.
    switch (param.value) {
      case 2: mode = OPMODE_VELOCITY; break;
      case 0x8101: mode = OPMODE_TORQUE_FORCE; break;
      case 3: case 4: case 11: case 12: case 259: case 260: case 267: case 268: case 517: case 773:
        mode = OPMODE_POSITIONING;
        break;
      default: break;
    }
    m_opModes.modes[slot] = mode;
  }
}

AxisProfileResult SercosBootingConfig::readDriveLimits() {
  if (m_sharing == nullptr) return APR_NULL_POINTER;
  const ProfileAssignedInfo* flags = assigned();
  const bool position = flags != nullptr && (flags->input(IN_POSITION) || flags->output(OUT_POSITION));
  // The replies land in locals, so m_cfg changes only after all reads have succeeded and never
  // holds a mix of old and new limits.
  uint16_t s55 = 0;
  int32_t s49 = 0, s50 = 0, s38 = 0, s39 = 0;
  uint32_t s91 = 0, s138 = 0;
  std::vector<std::pair<uint16_t, std::pair<void*, size_t>>> params;
  // Position limits are requested just when position is mapped in at least one direction;
  // otherwise the position fields in m_cfg stay untouched.
  if (position) params = {{S(55), {&s55, 2}}, {S(49), {&s49, 4}}, {S(50), {&s50, 4}}};
  params.push_back({S(38), {&s38, 4}});
  params.push_back({S(39), {&s39, 4}});
  params.push_back({S(91), {&s91, 4}});
  params.push_back({S(138), {&s138, 4}});
  for (const auto& [idn, target] : params) {
    const AxisProfileResult r = read(idn, target.first, target.second);
    if (r < 0) {
      APR_DIAGNOSIS(0x090F0010, 0x0C580600, m_info->profileName.c_str(),
                    "failed to read drive limit parameter %u, error:0x%x", static_cast<unsigned>(idn),
                    static_cast<unsigned>(r));
      return r;
    }
  }
  if (position) {
    m_cfg.positivePositionLimit = s49;
    m_cfg.negativePositionLimit = s50;
    m_cfg.positionLimitsActive = ((s55 >> 4) & 1u) != 0;
  }
  // Negates in unsigned arithmetic, because negating the smallest int32_t directly would overflow.
  auto magnitude = [](int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); };
  // Zero or a value beyond s91 falls back to s91. With s91 = 3000, s38 = 5000 becomes 3000, s39 =
  // -2000 stays, and s39 = 0 becomes -3000.
  m_cfg.positiveVelocityLimit = (s38 == 0 || magnitude(s38) > s91) ? static_cast<int32_t>(s91) : s38;
  m_cfg.negativeVelocityLimit = (s39 == 0 || magnitude(s39) > s91) ? -static_cast<int32_t>(s91) : s39;
  // A zero from the drive is stored as -1, which keeps it distinct from a real limit.
  m_cfg.accelerationLimit = s138 != 0 ? static_cast<int32_t>(s138) : -1;
  return APR_OK;
}

AxisProfileResult SercosBootingConfig::readEncodersTypes() {
  uint16_t types[2] = {0, 0};
  const uint16_t idns[2] = {S(277), S(115)};
  for (int i = 0; i < 2; ++i) {
    if (read(idns[i], &types[i], 2) < 0) {
      APR_DIAGNOSIS(0x090E0201, 0x0C580000, m_info->profileName.c_str(),
                    "failed to read encoder type, some commands might be affected");
    }
    // The index matches the encoder number in SercosCommand::initSetAbsolutePosition. A type left
    // at 0 after a failed read makes that encoder count as not absolute there.
    m_cfg.feedbackTypes[i] = types[i];
  }
  return APR_OK;
}

AxisProfileResult SercosBootingConfig::readPosProcessMode() {
  // A boot that cannot tell the mode leaves no delay of an earlier boot valid.
  m_outputDelayValid = false;
  uint16_t value = 0;
  const AxisProfileResult r = read(P(187), &value, 2);
  if (r < 0) {
    APR_DIAGNOSIS(0x090A0201, 0x0C580600, m_info->profileName.c_str(),
                  "failed to read position process mode parameter %u, error:0x%x", static_cast<unsigned>(P(187)),
                  static_cast<unsigned>(r));
    return 8;
  }
  const int mode = value & 0xF;
  if (mode > 2) {
    APR_TRACE_MSG("%s; Unknown position process mode of drive, mode = %d", m_info->trace.createTraceMsg(APR_OK), mode);
    return 8;
  }
  // Mode 0 delays by one m_secondDcTime, modes 1 and 2 by two: 0.002 gives 0.002 or 0.004.
  // m_secondDcTime has to be set before this step.
  m_outputDelay = mode == 0 ? m_secondDcTime : 2.0 * m_secondDcTime;
  m_outputDelayValid = true;
  return APR_OK;
}

// Function 0 needs the status word as input and the control word as output. `info` is written only
// when the answer is false.
bool SercosBootingConfig::checkFunctionSupported(FunctionSupport function, FunctionSupportErrorInfo& info) {
  if (function == 0) {
    const ProfileAssignedInfo* flags = assigned();
    if (flags != nullptr && flags->input(IN_STATUSWORD) && flags->output(OUT_CONTROLWORD)) return true;
    info.code = 3;
    info.text = "without cyclic data mapping for operation mode";
    return false;
  }
  info.code = -1;
  info.text = "invalid input parameter";
  return false;
}

}  // namespace comm::axisprofile::sercos
