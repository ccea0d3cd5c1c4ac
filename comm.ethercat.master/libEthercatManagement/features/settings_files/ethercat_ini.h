#pragma once
// The settings file ethercat.ini of an instance: read into a record of
// values with the ini handler of the utility library and written back.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "cem_types.h"
#include "qorm_utils/QORM_Types.h"

namespace comm::ethercat::master {

class EthercatIniTools {
 public:
  [[gnu::visibility("hidden")]] static uint32_t u32ConfigModeFromText(const char* text, uint32_t* out);
  [[gnu::visibility("hidden")]] static uint32_t u32SyncModeFromText(const char* text, int32_t* out);
  [[gnu::visibility("hidden")]] static uint32_t u32StateFromText(const char* text, int32_t* out);
  [[gnu::visibility("hidden")]] static uint32_t u32WkcErrorModeFromText(const char* text, uint32_t* out);
  [[gnu::visibility("hidden")]] static uint32_t u32ConfigModeToText(uint32_t value, char* buffer, size_t size);
  [[gnu::visibility("hidden")]] static uint32_t u32SyncModeToText(int32_t value, char* buffer, size_t size);
  [[gnu::visibility("hidden")]] static uint32_t u32StateToText(int32_t value, char* buffer, size_t size);
  [[gnu::visibility("hidden")]] static uint32_t u32WkcErrorModeToText(uint32_t value, char* buffer, size_t size);
  static uint32_t u32GetAoeNetId(const char* text, rCEM_AOE_NET_ID* out);
  static uint32_t u32ConvertDeviationLimitNsToExponent(uint32_t limitNs, uint32_t* exponent);
};

class EthercatIniBase {
 public:
  EthercatIniBase();
  virtual ~EthercatIniBase();
  EthercatIniBase(const EthercatIniBase& other);
  EthercatIniBase& operator=(const EthercatIniBase& other);
  static constexpr const char* m_acRootSection = "EtherCAT.Master";

 protected:
  [[gnu::visibility("hidden")]] void copyValues(const EthercatIniBase& other);
  // Replaces the unit array by a copy of count records (none for 0).
  [[gnu::visibility("hidden")]] uint32_t u32StoreMasterSyncUnits(const rCEM_MASTER_SYNC_UNIT_CONFIG_INFO* array, uint32_t count);
  QORM_HANDLE m_hHandle = QORM_HANDLE_INVALID;
  eCEM_ConfigMode m_configMode = eCEM_ConfigMode_RESET;
  uint32_t m_cycleTimeUs = 0;
  eCEM_WkcErrorMode m_wkcErrorMode = eCEM_WkcErrorMode_CLEAR_INPUTS;
  uint32_t m_allSlaves = 0;
  rCEM_MASTER_TIMEOUTS m_timeouts{};
  rCEM_TARGET_MODES m_targetModes{};
  eCEM_State m_startupTargetMode = eCEM_State_UNKNOWN;
  std::unique_ptr<rCEM_MASTER_SYNC_UNIT_CONFIG_INFO[]> m_prMsu;
  uint32_t m_u32NumMsu = 0;
  rCEM_EOE_ENDPOINT_CONFIG_INFO m_eoe{};
  rCEM_AOE_NET_ID m_netId{};
  eCEM_SyncMode m_syncMode = eCEM_SyncMode_FREERUN;
  uint32_t m_outputShift = 0;
  int32_t m_inputShift = 0;
  uint32_t m_sendOffset = 0;
  uint32_t m_syncOffset = 0;
  uint32_t m_syncWindowMonitoring = 0;
  uint32_t m_devLimit = 0;
  uint32_t m_delayCompensation = 0;
};

class EthercatIniParser : public EthercatIniBase {
 public:
  virtual uint32_t u32ParseFile(const char* path);
  virtual uint32_t u32Parse(QORM_HANDLE handle);
  virtual uint32_t u32ParseTimeouts(QORM_HANDLE handle);
  virtual uint32_t u32ParseAoE(QORM_HANDLE handle);
  virtual uint32_t u32ParseEoE(QORM_HANDLE handle);
  virtual uint32_t u32ParseMsu(QORM_HANDLE handle);
  virtual uint32_t u32ParseDC(QORM_HANDLE handle);
  virtual uint32_t u32ParseOrdix(QORM_HANDLE handle);
  virtual uint32_t u32ParseDebug(QORM_HANDLE handle);
};

class EthercatIniGenerator : public EthercatIniParser {
 public:
  virtual uint32_t u32GenerateFile(const char* path, bool overwrite);
  virtual uint32_t u32Generate(QORM_HANDLE handle);
  virtual uint32_t u32GenerateTimeouts(QORM_HANDLE handle);
  virtual uint32_t u32GenerateDC(QORM_HANDLE handle);
  virtual uint32_t u32GenerateOrdix(QORM_HANDLE handle);
  virtual uint32_t u32GenerateAoE(QORM_HANDLE handle);
  virtual uint32_t u32GenerateEoE(QORM_HANDLE handle);
  virtual uint32_t u32GenerateMsu(QORM_HANDLE handle);
  virtual uint32_t u32GenerateDebug(QORM_HANDLE handle);
};

class EthercatIniGetter : public EthercatIniGenerator {
 public:
  virtual uint32_t u32GetConfigMode(uint32_t* out) const;
  virtual uint32_t u32GetSyncMode(int32_t* out) const;
  virtual uint32_t u32GetCycleTimeUs(uint32_t* out) const;
  virtual uint32_t u32GetWkcErrorMode(uint32_t* out) const;
  virtual uint32_t u32GetAllSlavesMustReachMasterState(bool* out) const;
  virtual uint32_t u32GetTimeouts(rCEM_MASTER_TIMEOUTS* out) const;
  virtual uint32_t u32GetTargetModes(rCEM_TARGET_MODES* out) const;
  virtual uint32_t u32GetStartupTargetMode(int32_t* out) const;
  virtual uint32_t u32GetEoeEndpointConfig(rCEM_EOE_ENDPOINT_CONFIG_INFO* out) const;
  virtual uint32_t u32GetAoeNetId(rCEM_AOE_NET_ID* out) const;
  virtual uint32_t u32GetOutputShiftTimeNs(uint32_t* out) const;
  virtual uint32_t u32GetInputShiftTimeNs(int32_t* out) const;
  virtual uint32_t u32GetContinuousDelayCompensation(bool* out) const;
  virtual uint32_t u32GetSyncWindowMonitoring(bool* out) const;
  virtual uint32_t u32GetSyncWindowDevLimitNs(uint32_t* out) const;
  virtual uint32_t u32GetSendOffsetNs(uint32_t* out) const;
  virtual uint32_t u32GetSyncOffsetNs(uint32_t* out) const;
  virtual uint32_t u32GetNumMasterSyncUnits(uint32_t* out) const;
  virtual uint32_t u32GetMasterSyncUnits(rCEM_MASTER_SYNC_UNIT_CONFIG_INFO* array, uint32_t capacity,
                                         uint32_t* count) const;
};

class EthercatIniSetter : public EthercatIniGetter {
 public:
  virtual uint32_t u32SetConfigMode(uint32_t v) { m_configMode = static_cast<eCEM_ConfigMode>(v); return 0x00EC0000u; }
  virtual uint32_t u32SetSyncMode(int32_t v) { m_syncMode = static_cast<eCEM_SyncMode>(v); return 0x00EC0000u; }
  virtual uint32_t u32SetCycleTimeUs(uint32_t v) { m_cycleTimeUs = v; return 0x00EC0000u; }
  virtual uint32_t u32SetWkcErrorMode(uint32_t v) { m_wkcErrorMode = static_cast<eCEM_WkcErrorMode>(v); return 0x00EC0000u; }
  virtual uint32_t u32SetAllSlavesMustReachMasterState(bool v) { m_allSlaves = v ? 1 : 0; return 0x00EC0000u; }
  virtual uint32_t u32SetTimeouts(const rCEM_MASTER_TIMEOUTS* v);
  virtual uint32_t u32SetTargetModes(const rCEM_TARGET_MODES* v);
  virtual uint32_t u32SetStartupTargetMode(int32_t v) { m_startupTargetMode = static_cast<eCEM_State>(v); return 0x00EC0000u; }
  virtual uint32_t u32SetEoeEndpointConfig(const rCEM_EOE_ENDPOINT_CONFIG_INFO* v);
  virtual uint32_t u32SetAoeNetId(const rCEM_AOE_NET_ID* v);
  virtual uint32_t u32SetOutputShiftTimeNs(uint32_t v) { m_outputShift = v; return 0x00EC0000u; }
  virtual uint32_t u32SetInputShiftTimeNs(int32_t v) { m_inputShift = v; return 0x00EC0000u; }
  virtual uint32_t u32SetContinuousDelayCompensation(bool v) { m_delayCompensation = v ? 1 : 0; return 0x00EC0000u; }
  virtual uint32_t u32SetSyncWindowMonitoring(bool v) { m_syncWindowMonitoring = v ? 1 : 0; return 0x00EC0000u; }
  virtual uint32_t u32SetSyncWindowDevLimitNs(uint32_t v) { m_devLimit = v; return 0x00EC0000u; }
  virtual uint32_t u32SetSendOffsetNs(uint32_t v) { m_sendOffset = v; return 0x00EC0000u; }
  virtual uint32_t u32SetSyncOffsetNs(uint32_t v) { m_syncOffset = v; return 0x00EC0000u; }
  virtual uint32_t u32SetMasterSyncUnits(const rCEM_MASTER_SYNC_UNIT_CONFIG_INFO* array, uint32_t count);
};

class EthercatIni : public EthercatIniSetter {};

// The bundle's built-in files.
class xResourceManager {
 public:
  static xResourceManager* poGetInstance();
  uint32_t u32GetResourcePointerByName(const char* name, const uint8_t** data, size_t* size) const;
  uint32_t u32GetResourceFileByName(const char* name, const char* path, bool flag) const;

 private:
  struct Resource {
    const char* name;
    const char* description;
    const uint8_t* data;
    size_t size;
  };
  [[gnu::visibility("hidden")]] static const Resource* find(const char* name);
  static const Resource m_arResources[2];
};

}  // namespace comm::ethercat::master
