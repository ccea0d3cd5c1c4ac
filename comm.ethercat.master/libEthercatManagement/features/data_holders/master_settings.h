#pragma once
// The settings of one instance, as read from ethercat.ini (MasterIniSettings)
// and as made active (MasterActSettings). A plain value holder: getters copy
// out (null gives 0xF0EC0007), setters store unchecked. The configuration
// mode and the working-counter error mode are kept in the stack's forms.

#include <cstdint>
#include <cstring>
#include <vector>

#include "cem_results.h"
#include "cem_types.h"

namespace comm::ethercat::master {

#define CEM_SETTING(Type, Name, member)                                          \
  virtual uint32_t u32Get##Name(Type* out) {                               \
    if (out == nullptr) return CEM_E_INVALID_ARG;                                \
    *out = member;                                                               \
    return CEM_S_OK;                                                             \
  }                                                                              \
  virtual uint32_t u32Set##Name(Type value) {                                    \
    member = value;                                                              \
    return CEM_S_OK;                                                             \
  }

class MasterIniSettings {
 public:
  MasterIniSettings() { vDefaults(); }
  MasterIniSettings(const MasterIniSettings& other) { assign(other); }
  virtual ~MasterIniSettings() = default;
  MasterIniSettings& operator=(const MasterIniSettings& other) {
    if (this != &other) assign(other);
    return *this;
  }

  virtual uint32_t u32GetAoeNetId(rECM_AOE_NET_ID* out) {
    if (out == nullptr) return CEM_E_INVALID_ARG;
    *out = m_aoeNetId;
    return CEM_S_OK;
  }
  virtual uint32_t u32SetAoeNetId(const rECM_AOE_NET_ID* in) {
    if (in == nullptr) return CEM_E_INVALID_ARG;
    m_aoeNetId = *in;
    return CEM_S_OK;
  }
  virtual uint32_t u32GetEoeEndPointConfig(rCEM_EOE_ENDPOINT_CONFIG_INFO* out) {
    if (out == nullptr) return CEM_E_INVALID_ARG;
    *out = m_eoe;
    return CEM_S_OK;
  }
  virtual uint32_t u32SetEoeEndPointConfig(const rCEM_EOE_ENDPOINT_CONFIG_INFO* in) {
    if (in == nullptr) return CEM_E_INVALID_ARG;
    m_eoe = *in;
    return CEM_S_OK;
  }
  CEM_SETTING(eCEM_State, StartupTargetState, m_startupTarget)
  CEM_SETTING(eCEM_State, ServiceTargetState, m_serviceTarget)
  CEM_SETTING(eCEM_State, SetupTargetState, m_setupTarget)
  CEM_SETTING(eCEM_State, OperatingTargetState, m_operatingTarget)
  CEM_SETTING(int32_t, InputShiftTimeNs, m_inputShift)
  CEM_SETTING(uint32_t, OutputShiftTimeNs, m_outputShift)
  CEM_SETTING(uint32_t, SendOffsetNs, m_sendOffset)
  CEM_SETTING(uint32_t, SyncOffsetNs, m_syncOffset)
  CEM_SETTING(uint32_t, SyncWindowDevLimitNs, m_devLimit)
  CEM_SETTING(bool, ContinuousDelayCompensation, m_delayCompensation)
  CEM_SETTING(uint32_t, SyncWindowDevLimitExponent, m_devLimitExponent)
  CEM_SETTING(bool, SyncWindowMonitoring, m_syncWindowMonitoring)
  CEM_SETTING(uint32_t, MasterConfigType, m_configType)
  CEM_SETTING(eECM_ConfigMode, MasterConfigMode, m_configMode)
  CEM_SETTING(eCEM_SyncMode, MasterSyncMode, m_syncMode)
  CEM_SETTING(uint32_t, MasterCycleTimeUs, m_cycleTimeUs)
  CEM_SETTING(eECM_WkcErrorMode, MasterWkcErrorMode, m_wkcErrorMode)
  CEM_SETTING(bool, AllSlavesMustReachMasterState, m_allSlaves)
  virtual uint32_t u32GetMasterTimeouts(rECM_MASTER_TIMEOUTS* out) {
    if (out == nullptr) return CEM_E_INVALID_ARG;
    *out = m_timeouts;
    return CEM_S_OK;
  }
  virtual uint32_t u32SetMasterTimeouts(rECM_MASTER_TIMEOUTS in) {
    m_timeouts = in;
    return CEM_S_OK;
  }
  virtual uint32_t u32GetNumMasterSyncUnits(uint32_t* out) {
    if (out == nullptr) return CEM_E_INVALID_ARG;
    *out = static_cast<uint32_t>(m_msu.size());
    return CEM_S_OK;
  }
  virtual uint32_t u32GetMsuConfigInfos(rCEM_MASTER_SYNC_UNIT_CONFIG_INFO* array, uint32_t capacity,
                                        uint32_t* count) {
    if (array == nullptr || count == nullptr) return CEM_E_INVALID_ARG;
    if (capacity < m_msu.size()) return CEM_E_NO_MEMORY;
    for (size_t i = 0; i < m_msu.size(); ++i) array[i] = m_msu[i];
    *count = static_cast<uint32_t>(m_msu.size());
    return CEM_S_OK;
  }
  virtual uint32_t u32SetMsuConfigInfos(const rCEM_MASTER_SYNC_UNIT_CONFIG_INFO* array, uint32_t count) {
    if (array == nullptr && count != 0) return CEM_E_INVALID_ARG;
    m_msu.assign(array, array + count);
    return CEM_S_OK;
  }
  virtual uint32_t u32Reset() {
    vDefaults();
    return CEM_S_OK;
  }

 protected:
  void assign(const MasterIniSettings& o) {
    m_startupTarget = o.m_startupTarget;
    m_serviceTarget = o.m_serviceTarget;
    m_setupTarget = o.m_setupTarget;
    m_operatingTarget = o.m_operatingTarget;
    m_eoe = o.m_eoe;
    m_aoeNetId = o.m_aoeNetId;
    m_outputShift = o.m_outputShift;
    m_inputShift = o.m_inputShift;
    m_sendOffset = o.m_sendOffset;
    m_syncOffset = o.m_syncOffset;
    m_devLimit = o.m_devLimit;
    m_delayCompensation = o.m_delayCompensation;
    m_devLimitExponent = o.m_devLimitExponent;
    m_syncWindowMonitoring = o.m_syncWindowMonitoring;
    m_configType = o.m_configType;
    m_configMode = o.m_configMode;
    m_syncMode = o.m_syncMode;
    m_cycleTimeUs = o.m_cycleTimeUs;
    m_wkcErrorMode = o.m_wkcErrorMode;
    m_allSlaves = o.m_allSlaves;
    m_timeouts = o.m_timeouts;
    m_msu = o.m_msu;
  }
  void vDefaults() {
    m_startupTarget = eCEM_State_OP;
    m_serviceTarget = eCEM_State_INIT;
    m_setupTarget = eCEM_State_INIT;
    m_operatingTarget = eCEM_State_OP;
    m_eoe = {};
    m_aoeNetId = {};
    m_outputShift = 0;
    m_inputShift = 0;
    m_sendOffset = 0;
    m_syncOffset = 0;
    m_devLimit = 0;
    m_delayCompensation = false;
    m_devLimitExponent = 0;
    m_syncWindowMonitoring = false;
    m_configType = 3;
    m_configMode = eECM_ConfigMode_ENI_FILE;
    m_syncMode = eCEM_SyncMode_FREERUN;
    m_cycleTimeUs = 0;
    m_wkcErrorMode = eECM_WkcErrorMode_CLEAR_INPUTS;
    m_allSlaves = false;
    m_timeouts = {};
    m_msu.clear();
  }

  uint32_t m_status = CEM_STATUS_ALIVE;
  eCEM_State m_startupTarget;
  eCEM_State m_serviceTarget;
  eCEM_State m_setupTarget;
  eCEM_State m_operatingTarget;
  rCEM_EOE_ENDPOINT_CONFIG_INFO m_eoe;
  rECM_AOE_NET_ID m_aoeNetId;
  uint32_t m_outputShift;
  int32_t m_inputShift;
  uint32_t m_sendOffset;
  uint32_t m_syncOffset;
  uint32_t m_devLimit;
  bool m_delayCompensation;
  uint32_t m_devLimitExponent;
  bool m_syncWindowMonitoring;
  uint32_t m_configType;
  eECM_ConfigMode m_configMode;
  eCEM_SyncMode m_syncMode;
  uint32_t m_cycleTimeUs;
  eECM_WkcErrorMode m_wkcErrorMode;
  bool m_allSlaves;
  rECM_MASTER_TIMEOUTS m_timeouts;
  std::vector<rCEM_MASTER_SYNC_UNIT_CONFIG_INFO> m_msu;
};

#undef CEM_SETTING

class MasterActSettings : public MasterIniSettings {
 public:
  MasterActSettings() = default;
  MasterActSettings(const MasterActSettings& other) : MasterIniSettings() { *this = other; }
  ~MasterActSettings() override { m_status = CEM_STATUS_DESTROYED; }
  uint32_t u32Reset() override { return MasterIniSettings::u32Reset(); }
  MasterActSettings& operator=(const MasterIniSettings& other) {
    if (this != &other) {
      u32Reset();
      assign(other);
    }
    return *this;
  }
  MasterActSettings& operator=(const MasterActSettings& other) {
    return *this = static_cast<const MasterIniSettings&>(other);
  }
};

}  // namespace comm::ethercat::master
