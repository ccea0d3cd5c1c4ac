#include "features/settings_files/ethercat_ini.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "cem_results.h"
#include "misc/cem_tools.h"
#include "qorm_utils/StringHelper.h"
#include "qorm_utils/iQORM_IniFileHandler.h"

namespace comm::ethercat::master {

namespace {
constexpr uint32_t kQormOk = 0x00200000u;

struct Text {
  int32_t value;
  const char* text;
  bool readable;
};
constexpr Text kConfigModes[] = {{0, "RESET", true}, {1, "ENI_FILE", true}, {2, "GEN_PREOP_CONFIG", true},
                                 {3, "GEN_OP_CONFIG", true}};
constexpr Text kSyncModes[] = {{0, "FREERUN", true},          {2, "DC_ENABLE", true},
                               {3, "DCM_BUS_SHIFT", true},    {4, "DCM_MASTER_SHIFT", false},
                               {5, "DCM_LINK_LAYER_REF_CLOCK", true}, {-1, "DCM_AUTO", true},
                               {5, "DCM_LINK_LAYER_REF_CLOCK_DEV", true}};
constexpr Text kStates[] = {{0, "UNKNOWN", false}, {1, "INIT", true},  {2, "PREOP", true},  {3, "BOOTSTRAP", false},
                            {4, "SAFEOP", true},   {8, "OP", true},    {-1, "AUTO", true}, {-2, "DISCARD", true}};
constexpr Text kWkcModes[] = {{0, "IGNORE_INPUTS", true}, {1, "COPY_INPUTS", true}, {2, "CLEAR_INPUTS", true}};

template <size_t N>
bool fromText(const Text (&table)[N], const char* text, int32_t* out) {
  for (const auto& t : table)
    if (t.readable && StringHelper::i32StrIcaseCmp(text, t.text) == 0) {
      *out = t.value;
      return true;
    }
  return false;
}

template <size_t N>
uint32_t toText(const Text (&table)[N], int32_t value, char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return CEM_E_INVALID_ARG;
  for (const auto& t : table)
    if (t.value == value) {
      vCemCopyCut(buffer, size, t.text);
      return CEM_S_OK;
    }
  return CEM_E_INVALID_ARG;
}

std::string section(const char* format, const char* a, const char* b = nullptr) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, format, a, b);
  return buffer;
}

bool getString(QORM_HANDLE h, const std::string& sect, const char* key, char* buffer, size_t size, const char* def) {
  return u32QORM_IniFileHandler_GetValueString(h, sect.c_str(), key, buffer, size, def) == kQormOk;
}
bool getU32(QORM_HANDLE h, const std::string& sect, const char* key, uint32_t* out, uint32_t def) {
  return u32QORM_IniFileHandler_GetValueUint32(h, sect.c_str(), key, out, def) == kQormOk;
}
bool getBool(QORM_HANDLE h, const std::string& sect, const char* key, uint32_t* out, int32_t def) {
  int32_t v = 0;
  const bool ok = u32QORM_IniFileHandler_GetValueBool32(h, sect.c_str(), key, &v, def) == kQormOk;
  *out = v != 0 ? 1u : 0u;
  return ok;
}
bool setString(QORM_HANDLE h, const std::string& sect, const char* key, const char* value) {
  return u32QORM_IniFileHandler_SetValueString(h, sect.c_str(), key, value) == kQormOk;
}
bool setU32(QORM_HANDLE h, const std::string& sect, const char* key, uint32_t value) {
  return u32QORM_IniFileHandler_SetValueUint32(h, sect.c_str(), key, value) == kQormOk;
}
bool setBool(QORM_HANDLE h, const std::string& sect, const char* key, uint32_t value) {
  return u32QORM_IniFileHandler_SetValueBool32(h, sect.c_str(), key, value != 0 ? 1 : 0) == kQormOk;
}
}  // namespace

uint32_t EthercatIniTools::u32ConfigModeFromText(const char* text, uint32_t* out) {
  if (text == nullptr || out == nullptr) return CEM_E_FAILED;
  int32_t v = 0;
  const bool ok = fromText(kConfigModes, text, &v);
  *out = ok ? static_cast<uint32_t>(v) : 0u;
  return ok ? CEM_S_OK : CEM_E_FAILED;
}
uint32_t EthercatIniTools::u32SyncModeFromText(const char* text, int32_t* out) {
  if (text == nullptr || out == nullptr) return CEM_E_FAILED;
  const bool ok = fromText(kSyncModes, text, out);
  if (!ok) *out = 0;
  return ok ? CEM_S_OK : CEM_E_FAILED;
}
uint32_t EthercatIniTools::u32StateFromText(const char* text, int32_t* out) {
  if (text == nullptr || out == nullptr) return CEM_E_FAILED;
  const bool ok = fromText(kStates, text, out);
  if (!ok) *out = eCEM_State_INIT;
  return ok ? CEM_S_OK : CEM_E_FAILED;
}
uint32_t EthercatIniTools::u32WkcErrorModeFromText(const char* text, uint32_t* out) {
  if (text == nullptr || out == nullptr) return CEM_E_FAILED;
  int32_t v = 0;
  *out = fromText(kWkcModes, text, &v) ? static_cast<uint32_t>(v) : 0u;
  return CEM_S_OK;
}
uint32_t EthercatIniTools::u32ConfigModeToText(uint32_t value, char* buffer, size_t size) {
  return toText(kConfigModes, static_cast<int32_t>(value), buffer, size);
}
uint32_t EthercatIniTools::u32SyncModeToText(int32_t value, char* buffer, size_t size) {
  return toText(kSyncModes, value, buffer, size);
}
uint32_t EthercatIniTools::u32StateToText(int32_t value, char* buffer, size_t size) {
  return toText(kStates, value, buffer, size);
}
uint32_t EthercatIniTools::u32WkcErrorModeToText(uint32_t value, char* buffer, size_t size) {
  return toText(kWkcModes, static_cast<int32_t>(value), buffer, size);
}

uint32_t EthercatIniTools::u32GetAoeNetId(const char* text, rCEM_AOE_NET_ID* out) {
  if (text == nullptr || out == nullptr) return CEM_E_FAILED;
  std::memset(out, 0, sizeof *out);
  const size_t length = strnlen(text, 24);
  if (length >= 24) return CEM_E_FAILED;
  size_t pos = 0;
  for (int i = 0; i < 6 && pos < length; ++i) {
    uint32_t value = 0;
    size_t digits = 0;
    while (pos < length && text[pos] >= '0' && text[pos] <= '9') {
      value = value * 10u + static_cast<uint32_t>(text[pos] - '0');
      ++pos;
      ++digits;
    }
    out->au8NetId[i] = static_cast<uint8_t>(value & 0xFFu);
    ++pos;  // the separator
    (void)digits;
  }
  return CEM_S_OK;
}

uint32_t EthercatIniTools::u32ConvertDeviationLimitNsToExponent(uint32_t limitNs, uint32_t* exponent) {
  if (exponent == nullptr) return CEM_E_INVALID_ARG;
  if (limitNs == 0) return CEM_S_OK;
  for (uint32_t n = 1; n <= 31; ++n)
    if (limitNs == (1u << n) - 1u) {
      *exponent = n;
      return CEM_S_OK;
    }
  *exponent = 0;
  return CEM_E_INVALID_ARG;
}

EthercatIniBase::EthercatIniBase() { u32QORM_IniFileHandler_Create(&m_hHandle); }
EthercatIniBase::~EthercatIniBase() {
  if (m_hHandle != QORM_HANDLE_INVALID) u32QORM_IniFileHandler_Delete(&m_hHandle);
}
EthercatIniBase::EthercatIniBase(const EthercatIniBase& other) {
  u32QORM_IniFileHandler_Create(&m_hHandle);
  copyValues(other);
}
EthercatIniBase& EthercatIniBase::operator=(const EthercatIniBase& other) {
  if (this != &other) {
    if (m_hHandle != QORM_HANDLE_INVALID) u32QORM_IniFileHandler_Delete(&m_hHandle);
    u32QORM_IniFileHandler_Create(&m_hHandle);
    copyValues(other);
  }
  return *this;
}
uint32_t EthercatIniBase::u32StoreMasterSyncUnits(const rCEM_MASTER_SYNC_UNIT_CONFIG_INFO* array, uint32_t count) {
  std::unique_ptr<rCEM_MASTER_SYNC_UNIT_CONFIG_INFO[]> units;
  if (count > 0) {
    units.reset(new (std::nothrow) rCEM_MASTER_SYNC_UNIT_CONFIG_INFO[count]);
    if (!units) return CEM_E_NO_MEMORY;
    std::memcpy(units.get(), array, sizeof(rCEM_MASTER_SYNC_UNIT_CONFIG_INFO) * count);
  }
  m_prMsu = std::move(units);
  m_u32NumMsu = count;
  return CEM_S_OK;
}

void EthercatIniBase::copyValues(const EthercatIniBase& o) {
  m_configMode = o.m_configMode;
  m_cycleTimeUs = o.m_cycleTimeUs;
  m_wkcErrorMode = o.m_wkcErrorMode;
  m_allSlaves = o.m_allSlaves;
  m_timeouts = o.m_timeouts;
  m_targetModes = o.m_targetModes;
  m_startupTargetMode = o.m_startupTargetMode;
  u32StoreMasterSyncUnits(o.m_prMsu.get(), o.m_u32NumMsu);
  m_eoe = o.m_eoe;
  m_netId = o.m_netId;
  m_syncMode = o.m_syncMode;
  m_outputShift = o.m_outputShift;
  m_inputShift = o.m_inputShift;
  m_sendOffset = o.m_sendOffset;
  m_syncOffset = o.m_syncOffset;
  m_syncWindowMonitoring = o.m_syncWindowMonitoring;
  m_devLimit = o.m_devLimit;
  m_delayCompensation = o.m_delayCompensation;
}

uint32_t EthercatIniParser::u32ParseFile(const char* path) {
  const uint32_t r = QormTools::u32QormErrorsToCem(u32QORM_IniFileHandler_ParseFile(m_hHandle, path));
  if (cemFailed(r)) return r;
  return u32Parse(m_hHandle);
}

uint32_t EthercatIniParser::u32Parse(QORM_HANDLE h) {
  bool ok = true;
  const std::string root = m_acRootSection;
  ok &= getU32(h, root, "CycleTimeUs", &m_cycleTimeUs, 0);
  ok &= getBool(h, root, "AllSlavesMustReachMasterState", &m_allSlaves, 0);
  char text[128];
  m_configMode = eCEM_ConfigMode_RESET;
  if (getString(h, root, "ConfigMode", text, sizeof text, "")) {
    uint32_t mode = 0;
    ok &= cemSucceeded(EthercatIniTools::u32ConfigModeFromText(text, &mode));
    m_configMode = static_cast<eCEM_ConfigMode>(mode);
  } else {
    ok = false;
  }
  m_wkcErrorMode = eCEM_WkcErrorMode_IGNORE_INPUTS;
  if (getString(h, root, "WkcErrorMode", text, sizeof text, "IGNORE_INPUTS")) {
    uint32_t mode = 0;
    EthercatIniTools::u32WkcErrorModeFromText(text, &mode);
    m_wkcErrorMode = static_cast<eCEM_WkcErrorMode>(mode);
  } else {
    ok = false;
  }
  m_startupTargetMode = eCEM_State_OP;
  if (getString(h, root, "StartupTargetMode", text, sizeof text, "OP")) {
    int32_t state = eCEM_State_OP;
    ok &= cemSucceeded(EthercatIniTools::u32StateFromText(text, &state));
    m_startupTargetMode = static_cast<eCEM_State>(state);
  } else {
    ok = false;
  }
  ok &= cemSucceeded(u32ParseTimeouts(h));
  ok &= cemSucceeded(u32ParseDC(h));
  ok &= cemSucceeded(u32ParseOrdix(h));
  ok &= cemSucceeded(u32ParseAoE(h));
  ok &= cemSucceeded(u32ParseEoE(h));
  ok &= cemSucceeded(u32ParseMsu(h));
  ok &= cemSucceeded(u32ParseDebug(h));
  return ok ? CEM_S_OK : CEM_E_FAILED;
}

uint32_t EthercatIniParser::u32ParseTimeouts(QORM_HANDLE h) {
  const std::string s = section("%s.Timeouts", m_acRootSection);
  std::memset(&m_timeouts, 0, sizeof m_timeouts);
  bool ok = true;
  ok &= getU32(h, s, "MasterStateChangeTimeoutMs", &m_timeouts.u32MasterStateChangeTimeoutMs, 60000);
  ok &= getU32(h, s, "InitCommandRetryTimeoutMs", &m_timeouts.u32InitCommandRetryTimeoutMs, 10);
  ok &= getU32(h, s, "MailboxCommandTimeoutMs", &m_timeouts.u32MailboxCommandTimeoutMs, 10000);
  ok &= getU32(h, s, "MailboxPollingCycleMs", &m_timeouts.u32MailboxPollingCycleMs, 10);
  return ok ? CEM_S_OK : CEM_E_FAILED;
}

uint32_t EthercatIniParser::u32ParseDC(QORM_HANDLE h) {
  m_syncMode = eCEM_SyncMode_FREERUN;
  m_outputShift = 0;
  m_inputShift = 0;
  m_sendOffset = 0;
  m_syncOffset = 0;
  m_syncWindowMonitoring = 0;
  m_devLimit = 0;
  m_delayCompensation = 0;
  const std::string root = m_acRootSection;
  char text[128];
  int32_t mode = eCEM_SyncMode_FREERUN;
  bool ok = getString(h, root, "SyncMode", text, sizeof text, "") &&
            cemSucceeded(EthercatIniTools::u32SyncModeFromText(text, &mode));
  m_syncMode = static_cast<eCEM_SyncMode>(mode);
  if (m_syncMode == eCEM_SyncMode_FREERUN) return ok ? CEM_S_OK : CEM_E_FAILED;
  const std::string dc = section("%s.DC", m_acRootSection);
  int32_t exists = 0;
  u32QORM_IniFileHandler_KeyExists(h, dc.c_str(), "OutputShiftTimeNs", &exists);
  ok &= getU32(h, dc, exists ? "OutputShiftTimeNs" : "SyncShiftTimeNs", &m_outputShift, m_cycleTimeUs * 300u);
  ok &= getU32(h, dc, "SendOffsetNs", &m_sendOffset, 0);
  exists = 0;
  u32QORM_IniFileHandler_KeyExists(h, dc.c_str(), "SyncOffsetNs", &exists);
  if (exists)
    ok &= getU32(h, dc, "SyncOffsetNs", &m_syncOffset, m_outputShift);
  else
    m_syncOffset = m_outputShift;
  ok &= u32QORM_IniFileHandler_GetValueInt32(h, dc.c_str(), "InputShiftTimeNs", &m_inputShift, 0) == kQormOk;
  const std::string swm = section("%s.SyncWindowMonitoring", dc.c_str());
  ok &= getBool(h, swm, "Enabled", &m_syncWindowMonitoring, 0);
  if (m_syncWindowMonitoring != 0)
    ok &= getU32(h, swm, "DeviationLimitNs", &m_devLimit, 0);
  else
    m_devLimit = 0;
  ok &= getBool(h, dc, "ContinuousDelayCompensation", &m_delayCompensation, 0);
  return ok ? CEM_S_OK : CEM_E_FAILED;
}

uint32_t EthercatIniParser::u32ParseOrdix(QORM_HANDLE h) {
  const std::string s = section("%s.Ordix.ComponentState.Mapping.TargetModes", m_acRootSection);
  bool ok = true;
  // Parsed into locals: the record lies packed in the parser, a pointer to
  // its fields may be misaligned.
  int32_t targets[3] = {-1, -1, -1};
  const char* keys[3] = {"Service", "Setup", "Operating"};
  for (int i = 0; i < 3; ++i) {
    char text[128];
    if (getString(h, s, keys[i], text, sizeof text, "AUTO"))
      ok &= cemSucceeded(EthercatIniTools::u32StateFromText(text, &targets[i]));
    else
      ok = false;
  }
  m_targetModes.eService = static_cast<eCEM_State>(targets[0]);
  m_targetModes.eSetup = static_cast<eCEM_State>(targets[1]);
  m_targetModes.eOperating = static_cast<eCEM_State>(targets[2]);
  return ok ? CEM_S_OK : CEM_E_FAILED;
}

uint32_t EthercatIniParser::u32ParseAoE(QORM_HANDLE h) {
  const std::string s = section("%s.AoE", m_acRootSection);
  std::memset(&m_netId, 0, sizeof m_netId);
  char text[128];
  if (!getString(h, s, "NetId", text, sizeof text, "")) return CEM_E_FAILED;
  return EthercatIniTools::u32GetAoeNetId(text, &m_netId);
}

uint32_t EthercatIniParser::u32ParseEoE(QORM_HANDLE h) {
  const std::string s = section("%s.EoE.Endpoint", m_acRootSection);
  std::memset(&m_eoe, 0, sizeof m_eoe);
  uint32_t enabled = 0;
  bool ok = getBool(h, s, "Enabled", &enabled, 0);
  m_eoe.u8Enabled = enabled != 0 ? 1 : 0;
  if (enabled != 0) {
    ok &= getString(h, s, "IpAddress", m_eoe.acIpAddress, sizeof m_eoe.acIpAddress, "172.31.254.254");
    ok &= getString(h, s, "SubnetMask", m_eoe.acSubnetMask, sizeof m_eoe.acSubnetMask, "255.255.0.0");
  }
  return ok ? CEM_S_OK : CEM_E_FAILED;
}

uint32_t EthercatIniParser::u32ParseMsu(QORM_HANDLE h) {
  m_prMsu.reset();
  m_u32NumMsu = 0;
  int32_t exists = 0;
  uint32_t r = QormTools::u32QormErrorsToCem(
      u32QORM_IniFileHandler_KeyExists(h, m_acRootSection, "MasterSyncUnits", &exists));
  if (cemFailed(r)) return r;
  if (!exists) return CEM_S_OK;
  uint64_t length = 0;
  r = QormTools::u32QormErrorsToCem(u32QORM_IniFileHandler_GetValueLength(h, m_acRootSection, "MasterSyncUnits", &length));
  if (cemFailed(r)) return r;
  std::string value(length + 1, '\0');
  r = QormTools::u32QormErrorsToCem(
      u32QORM_IniFileHandler_GetValueString(h, m_acRootSection, "MasterSyncUnits", value.data(), length + 1, ""));
  if (cemFailed(r)) return r;
  uint32_t words = 0;
  StringHelper::u32GetNumWords(value.c_str(), &words);
  std::vector<rCEM_MASTER_SYNC_UNIT_CONFIG_INFO> units(words);
  for (uint32_t i = 0; i < words; ++i) {
    auto& u = units[i];
    std::memset(&u, 0, sizeof u);
    StringHelper::u32GetWord(value.c_str(), i, u.acName, sizeof u.acName);
    const std::string s = section("%s.MasterSyncUnits.%s", m_acRootSection, u.acName);
    uint16_t id = 0;
    u32QORM_IniFileHandler_GetValueUint16(h, s.c_str(), "MsuId", &id, 0);
    u.u16Id = id;
  }
  // The result is that of the last query; a failing "MsuId" read is not one.
  u32StoreMasterSyncUnits(units.data(), words);
  return CEM_S_OK;
}

uint32_t EthercatIniParser::u32ParseDebug(QORM_HANDLE) {
  (void)section("%s.Debug", m_acRootSection);
  return CEM_S_OK;
}

uint32_t EthercatIniGenerator::u32GenerateFile(const char* path, bool overwrite) {
  if (path == nullptr) return CEM_E_INVALID_ARG;
  QORM_HANDLE h = QORM_HANDLE_INVALID;
  uint32_t result = QormTools::u32QormErrorsToCem(u32QORM_IniFileHandler_Create(&h));
  if (cemSucceeded(result)) {
    // A key that could not be filled fails the call, but the file still
    // holds every other value.
    const uint32_t filled = u32Generate(h);
    // The handler refuses an existing file without overwrite and replaces
    // the file whole, never leaving a half-written one.
    const uint32_t written =
        QormTools::u32QormErrorsToCem(u32QORM_IniFileHandler_GenerateFile(h, path, overwrite ? 1 : 0));
    result = cemFailed(filled) ? filled : written;
  }
  const uint32_t released = QormTools::u32QormErrorsToCem(u32QORM_IniFileHandler_Delete(&h));
  return cemFailed(result) ? result : released;
}

uint32_t EthercatIniGenerator::u32Generate(QORM_HANDLE h) {
  bool ok = true;
  const std::string root = m_acRootSection;
  char text[128];
  ok &= setU32(h, root, "CycleTimeUs", m_cycleTimeUs);
  ok &= setBool(h, root, "AllSlavesMustReachMasterState", m_allSlaves);
  ok &= cemSucceeded(EthercatIniTools::u32ConfigModeToText(m_configMode, text, sizeof text)) &&
        setString(h, root, "ConfigMode", text);
  ok &= cemSucceeded(EthercatIniTools::u32WkcErrorModeToText(m_wkcErrorMode, text, sizeof text)) &&
        setString(h, root, "WkcErrorMode", text);
  ok &= cemSucceeded(EthercatIniTools::u32StateToText(m_startupTargetMode, text, sizeof text)) &&
        setString(h, root, "StartupTargetMode", text);
  ok &= cemSucceeded(u32GenerateTimeouts(h));
  ok &= cemSucceeded(u32GenerateDC(h));
  ok &= cemSucceeded(u32GenerateOrdix(h));
  ok &= cemSucceeded(u32GenerateAoE(h));
  ok &= cemSucceeded(u32GenerateEoE(h));
  ok &= cemSucceeded(u32GenerateMsu(h));
  return ok ? CEM_S_OK : CEM_E_FAILED;
}

uint32_t EthercatIniGenerator::u32GenerateTimeouts(QORM_HANDLE h) {
  const std::string s = section("%s.Timeouts", m_acRootSection);
  bool ok = setU32(h, s, "MasterStateChangeTimeoutMs", m_timeouts.u32MasterStateChangeTimeoutMs);
  ok &= setU32(h, s, "InitCommandRetryTimeoutMs", m_timeouts.u32InitCommandRetryTimeoutMs);
  ok &= setU32(h, s, "MailboxCommandTimeoutMs", m_timeouts.u32MailboxCommandTimeoutMs);
  ok &= setU32(h, s, "MailboxPollingCycleMs", m_timeouts.u32MailboxPollingCycleMs);
  return ok ? CEM_S_OK : CEM_E_FAILED;
}

uint32_t EthercatIniGenerator::u32GenerateDC(QORM_HANDLE h) {
  char text[128];
  bool ok = cemSucceeded(EthercatIniTools::u32SyncModeToText(m_syncMode, text, sizeof text)) &&
            setString(h, m_acRootSection, "SyncMode", text);
  if (m_syncMode == eCEM_SyncMode_FREERUN) return ok ? CEM_S_OK : CEM_E_FAILED;
  const std::string dc = section("%s.DC", m_acRootSection);
  ok &= setU32(h, dc, "OutputShiftTimeNs", m_outputShift);
  ok &= setU32(h, dc, "SendOffsetNs", m_sendOffset);
  ok &= setU32(h, dc, "SyncOffsetNs", m_syncOffset);
  ok &= u32QORM_IniFileHandler_SetValueInt32(h, dc.c_str(), "InputShiftTimeNs", m_inputShift) == kQormOk;
  ok &= setBool(h, dc, "ContinuousDelayCompensation", m_delayCompensation);
  const std::string swm = section("%s.SyncWindowMonitoring", dc.c_str());
  ok &= setBool(h, swm, "Enabled", m_syncWindowMonitoring);
  if (m_syncWindowMonitoring != 0) ok &= setU32(h, swm, "DeviationLimitNs", m_devLimit);
  return ok ? CEM_S_OK : CEM_E_FAILED;
}

uint32_t EthercatIniGenerator::u32GenerateOrdix(QORM_HANDLE h) {
  const std::string s = section("%s.Ordix.ComponentState.Mapping.TargetModes", m_acRootSection);
  const int32_t values[3] = {m_targetModes.eService, m_targetModes.eSetup, m_targetModes.eOperating};
  const char* keys[3] = {"Service", "Setup", "Operating"};
  bool ok = true;
  for (int i = 0; i < 3; ++i) {
    char text[128];
    ok &= cemSucceeded(EthercatIniTools::u32StateToText(values[i], text, sizeof text)) && setString(h, s, keys[i], text);
  }
  return ok ? CEM_S_OK : CEM_E_FAILED;
}

uint32_t EthercatIniGenerator::u32GenerateAoE(QORM_HANDLE h) {
  char text[32];
  const uint8_t* b = m_netId.au8NetId;
  std::snprintf(text, sizeof text, "%u.%u.%u.%u.%u.%u", b[0], b[1], b[2], b[3], b[4], b[5]);
  return setString(h, section("%s.AoE", m_acRootSection), "NetId", text) ? CEM_S_OK : CEM_E_FAILED;
}

uint32_t EthercatIniGenerator::u32GenerateEoE(QORM_HANDLE h) {
  const std::string s = section("%s.EoE.Endpoint", m_acRootSection);
  bool ok = setBool(h, s, "Enabled", m_eoe.u8Enabled);
  if (m_eoe.u8Enabled != 0) {
    char ip[64], mask[64];
    vCemCopyCut(ip, sizeof ip, std::string(m_eoe.acIpAddress, strnlen(m_eoe.acIpAddress, 64)).c_str());
    vCemCopyCut(mask, sizeof mask, std::string(m_eoe.acSubnetMask, strnlen(m_eoe.acSubnetMask, 64)).c_str());
    ok &= setString(h, s, "IpAddress", ip);
    ok &= setString(h, s, "SubnetMask", mask);
  }
  return ok ? CEM_S_OK : CEM_E_FAILED;
}

uint32_t EthercatIniGenerator::u32GenerateMsu(QORM_HANDLE h) {
  if (m_u32NumMsu == 0) return CEM_S_OK;
  bool ok = true;
  std::string names;
  for (uint32_t i = 0; i < m_u32NumMsu; ++i) {
    const rCEM_MASTER_SYNC_UNIT_CONFIG_INFO& u = m_prMsu[i];
    const std::string name(u.acName, strnlen(u.acName, sizeof u.acName));
    ok &= u32QORM_IniFileHandler_SetValueUint16(h, section("%s.MasterSyncUnits.%s", m_acRootSection, name.c_str()).c_str(),
                                                "MsuId", u.u16Id) == kQormOk;
    if (!names.empty()) names += " ";
    names += name;
  }
  ok &= setString(h, m_acRootSection, "MasterSyncUnits", names.c_str());
  return ok ? CEM_S_OK : CEM_E_FAILED;
}

uint32_t EthercatIniGenerator::u32GenerateDebug(QORM_HANDLE) {
  (void)section("%s.Debug", m_acRootSection);
  return CEM_S_OK;
}

#define CEM_INI_GET(Name, Type, expr)                             \
  uint32_t EthercatIniGetter::u32Get##Name(Type* out) const {     \
    if (out == nullptr) return CEM_E_INVALID_ARG;                 \
    *out = (expr);                                                \
    return CEM_S_OK;                                              \
  }
CEM_INI_GET(ConfigMode, uint32_t, m_configMode)
CEM_INI_GET(SyncMode, int32_t, m_syncMode)
CEM_INI_GET(CycleTimeUs, uint32_t, m_cycleTimeUs)
CEM_INI_GET(WkcErrorMode, uint32_t, m_wkcErrorMode)
CEM_INI_GET(AllSlavesMustReachMasterState, bool, m_allSlaves != 0)
CEM_INI_GET(Timeouts, rCEM_MASTER_TIMEOUTS, m_timeouts)
CEM_INI_GET(TargetModes, rCEM_TARGET_MODES, m_targetModes)
CEM_INI_GET(StartupTargetMode, int32_t, m_startupTargetMode)
CEM_INI_GET(EoeEndpointConfig, rCEM_EOE_ENDPOINT_CONFIG_INFO, m_eoe)
CEM_INI_GET(AoeNetId, rCEM_AOE_NET_ID, m_netId)
CEM_INI_GET(OutputShiftTimeNs, uint32_t, m_outputShift)
CEM_INI_GET(InputShiftTimeNs, int32_t, m_inputShift)
CEM_INI_GET(ContinuousDelayCompensation, bool, m_delayCompensation != 0)
CEM_INI_GET(SyncWindowMonitoring, bool, m_syncWindowMonitoring != 0)
CEM_INI_GET(SyncWindowDevLimitNs, uint32_t, m_devLimit)
CEM_INI_GET(SendOffsetNs, uint32_t, m_sendOffset)
CEM_INI_GET(SyncOffsetNs, uint32_t, m_syncOffset)
CEM_INI_GET(NumMasterSyncUnits, uint32_t, m_u32NumMsu)
#undef CEM_INI_GET

uint32_t EthercatIniGetter::u32GetMasterSyncUnits(rCEM_MASTER_SYNC_UNIT_CONFIG_INFO* array, uint32_t capacity,
                                                  uint32_t* count) const {
  if (array == nullptr || count == nullptr || capacity < m_u32NumMsu) return CEM_E_INVALID_ARG;
  for (uint32_t i = 0; i < m_u32NumMsu; ++i) array[i] = m_prMsu[i];
  *count = m_u32NumMsu;
  return CEM_S_OK;
}

uint32_t EthercatIniSetter::u32SetTimeouts(const rCEM_MASTER_TIMEOUTS* v) {
  if (v == nullptr) return CEM_E_INVALID_ARG;
  m_timeouts = *v;
  return CEM_S_OK;
}
uint32_t EthercatIniSetter::u32SetTargetModes(const rCEM_TARGET_MODES* v) {
  if (v == nullptr) return CEM_E_INVALID_ARG;
  m_targetModes = *v;
  return CEM_S_OK;
}
uint32_t EthercatIniSetter::u32SetEoeEndpointConfig(const rCEM_EOE_ENDPOINT_CONFIG_INFO* v) {
  if (v == nullptr) return CEM_E_INVALID_ARG;
  m_eoe = *v;
  return CEM_S_OK;
}
uint32_t EthercatIniSetter::u32SetAoeNetId(const rCEM_AOE_NET_ID* v) {
  if (v == nullptr) return CEM_E_INVALID_ARG;
  m_netId = *v;
  return CEM_S_OK;
}
uint32_t EthercatIniSetter::u32SetMasterSyncUnits(const rCEM_MASTER_SYNC_UNIT_CONFIG_INFO* array, uint32_t count) {
  if (array == nullptr) return CEM_E_INVALID_ARG;
  return u32StoreMasterSyncUnits(array, count);
}

}  // namespace comm::ethercat::master
