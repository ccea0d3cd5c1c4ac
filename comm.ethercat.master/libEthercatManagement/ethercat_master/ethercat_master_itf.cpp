// The instance interface: accessors, hooks of the stack and parameter logs.
#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "ethercat_master/ethercat_master.h"
#include "features/async_job_mgmt/async_job_mgmt.h"
#include "features/background_worker/background_worker_inst.h"
#include "features/data_layer/rt/data_layer_rt_inst.h"
#include "features/link_layer/link_layer_man.h"
#include "features/master_config/master_config_inst.h"
#include "features/master_sync_units/master_sync_units_inst.h"
#include "features/node_builder/node_builder_factory.h"
#include "features/scheduler_mgmt/scheduler_mgmt3.h"
#include "features/slave_statistics/slave_statistics_inst.h"
#include "features/paths/path_service.h"
#include "features/trace_mgmt/cem_trace.h"
#include "misc/cem_tools.h"
#include "qorm_utils/StringHelper.h"

namespace comm::ethercat::master {

// The body of an operation between its entry and exit traces.
#define CEM_TRACED(...)                                                 \
  CEM_INST_ENTRY(m_u32TraceIndex);                                      \
  const uint32_t cemTracedResult = [&]() -> uint32_t { __VA_ARGS__ }(); \
  CEM_INST_EXIT(m_u32TraceIndex, cemTracedResult);                      \
  return cemTracedResult

// ---- identity and names ----------------------------------------------------
uint32_t EthercatMaster::u32GetInterfaceNumber(uint32_t* number) {
  CEM_TRACED(return m_poInstanceData->u32GetInterfaceNumber(number););
}
uint32_t EthercatMaster::u32GetInstanceName(char* buffer, size_t size) {
  CEM_TRACED(return m_poInstanceData->u32GetInstanceName(buffer, size););
}
uint32_t EthercatMaster::u32SetInstanceName(const char* name) {
  CEM_TRACED(return m_poInstanceData->u32SetInstanceName(name););
}
uint32_t EthercatMaster::u32GetFolderName(char* buffer, size_t size) {
  CEM_TRACED(return m_poInstanceData->u32GetFolderName(buffer, size););
}
uint32_t EthercatMaster::u32SetFolderName(const char* name) {
  CEM_TRACED(return m_poInstanceData->u32SetFolderName(name););
}
uint32_t EthercatMaster::u32GetWorkingDir(char* buffer, size_t size) {
  CEM_TRACED(return m_poPathService->u32GetWorkingDir(buffer, size););
}
uint32_t EthercatMaster::u32GetTraceIndex() { return m_u32TraceIndex; }

uint32_t EthercatMaster::u32GetDataLayerUri(char* buffer, size_t size) {
  CEM_TRACED(
      if (buffer == nullptr) return CEM_E_INVALID_ARG;
      INodeBuilderInstance* builder = nullptr;
      if (m_poInstanceData == nullptr || cemFailed(m_poInstanceData->u32GetNodeBuilderInstance(&builder)) ||
          builder == nullptr)
        return CEM_E_FAILED;
      vCemCopyCut(buffer, size, builder->getInstanceAddress().c_str());
      return CEM_S_OK;
  );
}

// ---- state and status ----------------------------------------------------------
uint32_t EthercatMaster::u32GetMasterStatus(uint32_t* status) {
  CEM_TRACED(
      if (status == nullptr) return CEM_E_INVALID_ARG;
      *status = 0;
      uint32_t number = 0, field = 0;
      uCEM_MASTER_STATUS own{};
      ECM_UINT32 stack = 0;
      uint32_t r = m_poInstanceData->u32GetInterfaceNumber(&number);
      if (cemSucceeded(r)) r = EcmTools::u32EcmErrorsToCem(u32ECM_GetMasterStatus(number, &stack));
      if (cemSucceeded(r)) r = m_poInstanceData->u32GetInvalidOrInconsistentField(&field);
      if (cemSucceeded(r)) r = m_poInstanceData->u32GetMasterStatus(&own);
      if (cemFailed(r)) return r;
      const uint32_t word = field != 0 ? (own.u32Value | (1u << 28)) : (own.u32Value & ~(1u << 28));
      *status = word | stack;
      return CEM_S_OK;
  );
}

uint32_t EthercatMaster::u32GetMasterStateEx1(eECM_State* current, eECM_State* requested) {
  CEM_TRACED(
      if (current == nullptr || requested == nullptr) return CEM_E_INVALID_ARG;
      uint32_t number = 0;
      if (const uint32_t r = m_poInstanceData->u32GetInterfaceNumber(&number); cemFailed(r)) return r;
      return EcmTools::u32EcmErrorsToCem(u32ECM_GetMasterStateEx1(number, current, requested));
  );
}

uint32_t EthercatMaster::u32GetTargetState(eCEM_SystemComponentState state, eECM_State* target) {
  return m_poMasterConfig->u32GetTargetState(state, target);
}


// Slave statistics, master sync units, callables, jobs and FoE: runtime services.
uint32_t EthercatMaster::u32SetSlaveStatisticsSingleShotInhibitTimeMs(uint32_t ms) {
  CEM_TRACED(return m_poSlaveStatistics->u32SetSlaveStatisticsSingleShotInhibitTimeMs(ms););
}
uint32_t EthercatMaster::u32GetSlaveStatisticsSingleShotInhibitTimeMs(uint32_t* ms) {
  CEM_TRACED(return m_poSlaveStatistics->u32GetSlaveStatisticsSingleShotInhibitTimeMs(ms););
}
uint32_t EthercatMaster::u32SetSlaveStatisticsAutoConfig(bool enable, uint32_t periodMs) {
  CEM_TRACED(return m_poSlaveStatistics->u32SetSlaveStatisticsAutoConfig(enable, periodMs););
}
uint32_t EthercatMaster::u32GetSlaveStatisticsAutoConfig(bool* enable, uint32_t* periodMs) {
  CEM_TRACED(return m_poSlaveStatistics->u32GetSlaveStatisticsAutoConfig(enable, periodMs););
}
uint32_t EthercatMaster::u32SetSlaveStatisticsSingleShotTrigger(bool force, bool* discarded) {
  CEM_TRACED(return m_poSlaveStatistics->u32SetSlaveStatisticsSingleShotTrigger(force, discarded););
}
uint32_t EthercatMaster::u32GetNumMasterSyncUnits(uint32_t* count) {
  CEM_TRACED(return m_poMasterSyncUnits->u32GetNumMsu(count););
}
uint32_t EthercatMaster::u32GetMasterSyncUnitIdList(uint16_t* list, uint32_t capacity, uint32_t* count) {
  CEM_TRACED(return m_poMasterSyncUnits->u32GetIdList(list, capacity, count););
}
namespace {
// A bit of the working-counter-valid section as a bit of the whole input image.
int32_t absoluteWkcBit(uint16_t bit, uint32_t sectionOffset) {
  if (bit == 0xFFFF) return -1;
  const uint64_t absolute = uint64_t{bit} + 8ull * sectionOffset;
  return absolute > static_cast<uint64_t>(INT32_MAX) ? -1 : static_cast<int32_t>(absolute);
}
}  // namespace

uint32_t EthercatMaster::u32GetMasterSyncUnitConfigInfo(uint16_t unit, rCEM_MASTER_SYNC_UNIT_CONFIG_INFO* info) {
  CEM_TRACED(
      const uint32_t r = m_poMasterSyncUnits->u32GetConfigInfo(unit, info);
      if (cemFailed(r)) return r;
      uint32_t offset = 0;
      if (m_poDataLayerRt == nullptr) return CEM_E_FAILED;
      if (const uint32_t o = m_poDataLayerRt->u32GetMsuWkcValidSectionOffset(&offset); cemFailed(o)) return o;
      info->i32InWkcValidBit = absoluteWkcBit(info->u16InWkcStateBit, offset);
      info->i32OutWkcValidBit = absoluteWkcBit(info->u16OutWkcStateBit, offset);
      return r;
  );
}
uint32_t EthercatMaster::u32GetMasterSyncUnitOnlineInfo(uint16_t unit, rCEM_MASTER_SYNC_UNIT_ONLINE_INFO* info) {
  CEM_TRACED(
      const uint32_t r = m_poMasterSyncUnits->u32GetOnlineInfo(unit, info);
      if (cemFailed(r)) return r;
      // The online record does without the section: offset 0 when it is not known.
      uint32_t offset = 0;
      if (m_poDataLayerRt == nullptr || cemFailed(m_poDataLayerRt->u32GetMsuWkcValidSectionOffset(&offset))) offset = 0;
      info->i32InWkcValidBit = absoluteWkcBit(info->u16InWkcStateBit, offset);
      info->i32OutWkcValidBit = absoluteWkcBit(info->u16OutWkcStateBit, offset);
      return r;
  );
}
uint32_t EthercatMaster::u32FoeDownloadRequest(eECM_AddressType type, uint16_t address,
                                               std::vector<unsigned char>& data, std::string& fileName,
                                               uint32_t password, uint32_t timeoutMs, CEM_FUNC_SET_STATE_HOOK hook,
                                               void* context) {
  CEM_INST_ENTRY(m_u32TraceIndex);
  CEM_INST_MSG(m_u32TraceIndex, "File: %s, time-out: %u ms", fileName.c_str(), timeoutMs);
  const uint32_t r =
      m_poBackgroundWorker->u32StartFoeDownload(type, address, data, fileName, password, timeoutMs, hook, context);
  CEM_INST_EXIT(m_u32TraceIndex, r);
  return r;
}
uint32_t EthercatMaster::u32FoeUploadRequest(eECM_AddressType type, uint16_t address, std::string& fileName,
                                             uint32_t maxSize, uint32_t password, uint32_t timeoutMs,
                                             CEM_FUNC_SET_STATE_HOOK hook, void* context) {
  CEM_INST_ENTRY(m_u32TraceIndex);
  CEM_INST_MSG(m_u32TraceIndex, "File: %s, time-out: %u ms", fileName.c_str(), timeoutMs);
  const uint32_t r =
      m_poBackgroundWorker->u32StartFoeUpload(type, address, fileName, maxSize, password, timeoutMs, hook, context);
  CEM_INST_EXIT(m_u32TraceIndex, r);
  return r;
}
uint32_t EthercatMaster::u32CreateAsyncJobCoeSdoUpload(uint32_t number, eECM_AddressType type, uint16_t address,
                                                       uint16_t index, uint8_t subIndex, uint32_t completeAccess,
                                                       uint8_t* buffer, uint32_t bufferSize, uint32_t* receivedLength,
                                                       uint32_t timeout, CEM_FUNC_COE_SDO_UPLOAD_DONE callback,
                                                       CEM_ASYNC_JOB_REPLY reply) {
  return m_poAsyncJobs->u32CreateAsyncJobCoeSdoUpload(number, type, address, index, subIndex, completeAccess, buffer,
                                                      bufferSize, receivedLength, timeout, callback, reply);
}
uint32_t EthercatMaster::u32CreateAsyncJobCoeSdoDownload(uint32_t number, eECM_AddressType type, uint16_t address,
                                                         uint16_t index, uint8_t subIndex, uint32_t completeAccess,
                                                         uint8_t* data, uint32_t dataLength, uint32_t timeout,
                                                         CEM_FUNC_COE_SDO_DOWNLOAD_DONE callback,
                                                         CEM_ASYNC_JOB_REPLY reply) {
  return m_poAsyncJobs->u32CreateAsyncJobCoeSdoDownload(number, type, address, index, subIndex, completeAccess, data,
                                                        dataLength, timeout, callback, reply);
}
uint32_t EthercatMaster::u32CreateAsyncJobSoeParamRead(uint32_t number, eECM_AddressType type, uint16_t address,
                                                       uint8_t driveNo, rECM_SOE_ELEMENT_FLAGS* flags,
                                                       uint16_t idn, uint8_t* buffer, uint32_t bufferSize,
                                                       uint32_t* receivedLength, uint32_t timeout,
                                                       CEM_FUNC_SOE_PARAM_READ_DONE callback,
                                                       CEM_ASYNC_JOB_REPLY reply) {
  return m_poAsyncJobs->u32CreateAsyncJobSoeParamRead(number, type, address, driveNo, flags, idn, buffer, bufferSize,
                                                      receivedLength, timeout, callback, reply);
}
uint32_t EthercatMaster::u32CreateAsyncJobSoeParamWrite(uint32_t number, eECM_AddressType type, uint16_t address,
                                                        uint8_t driveNo, rECM_SOE_ELEMENT_FLAGS* flags,
                                                        uint16_t idn, uint8_t* data, uint32_t dataLength,
                                                        uint32_t timeout, CEM_FUNC_SOE_PARAM_WRITE_DONE callback,
                                                        CEM_ASYNC_JOB_REPLY reply) {
  return m_poAsyncJobs->u32CreateAsyncJobSoeParamWrite(number, type, address, driveNo, flags, idn, data, dataLength,
                                                       timeout, callback, reply);
}

// ---- link layer -----------------------------------------------------------------
uint32_t EthercatMaster::u32GetLinkLayerConfigInfo(eCEM_LinkLayerType type, rCEM_LINK_LAYER_CONFIG_INFO* info) {
  CEM_TRACED(return m_poInstanceData->u32GetLinkLayerConfigInfo(type, info););
}
uint32_t EthercatMaster::u32SetLinkLayerConfigInfo(eCEM_LinkLayerType type, const rCEM_LINK_LAYER_CONFIG_INFO* info) {
  CEM_TRACED(return m_poInstanceData->u32SetLinkLayerConfigInfo(type, info););
}
uint32_t EthercatMaster::u32GetLinkLayerOnlineInfo(eCEM_LinkLayerType type, rCEM_LINK_LAYER_ONLINE_INFO* info) {
  CEM_TRACED(return m_poLinkLayer->u32GetOnlineInfo(type, info););
}
uint32_t EthercatMaster::u32GetLinkLayerStatisticCounters(eCEM_LinkLayerType type,
                                                          rCEM_LINK_LAYER_STATISTIC_COUNTERS* counters) {
  CEM_TRACED(return m_poLinkLayer->u32GetStatisticCounters(type, counters););
}
uint32_t EthercatMaster::u32ResetLinkLayerStatisticCounters(eCEM_LinkLayerType type) {
  CEM_TRACED(return m_poLinkLayer->u32ResetStatisticCounters(type););
}

// ---- frame statistics -----------------------------------------------------------
uint32_t EthercatMaster::u32GetProcessAllRxFramesCount(uint32_t* count) {
  CEM_TRACED(return m_poInstanceData->u32GetProcessAllRxFramesCnt(count););
}
uint32_t EthercatMaster::u32GetNumCyclicFramesPerCycle(rCEM_MIN_ACT_MAX_UNSIGNED* v) {
  return m_poInstanceData->u32GetNumCyclicFramesPerCycle(v);
}
uint32_t EthercatMaster::u32ResetNumCyclicFramesPerCycle() {
  return m_poInstanceData->u32SetNumCyclicFramesPerCycleStatisticsState(eCEM_FrameStatisticsState_RESET);
}
uint32_t EthercatMaster::u32GetNumAcyclicFramesPerCycle(rCEM_MIN_ACT_MAX_UNSIGNED* v) {
  return m_poInstanceData->u32GetNumAcyclicFramesPerCycle(v);
}
uint32_t EthercatMaster::u32ResetNumAcyclicFramesPerCycle() {
  return m_poInstanceData->u32SetNumAcyclicFramesPerCycleStatisticsState(eCEM_FrameStatisticsState_RESET);
}
uint32_t EthercatMaster::u32GetNumEoeFramesPerCycle(rCEM_MIN_ACT_MAX_UNSIGNED* v) {
  return m_poInstanceData->u32GetNumEoeFramesPerCycle(v);
}
uint32_t EthercatMaster::u32ResetNumEoeFramesPerCycle() {
  return m_poInstanceData->u32SetNumEoeFramesPerCycleStatisticsState(eCEM_FrameStatisticsState_RESET);
}

// ---- configuration values -----------------------------------------------------
uint32_t EthercatMaster::u32GetMasterConfigParams(uECM_MASTER_CONFIG_PARAMS* params) {
  CEM_TRACED(return m_poMasterConfig->u32GetMasterConfigParams(params););
}

uint32_t EthercatMaster::u32GetConfigSyncMode(char* buffer, std::size_t size) {
  CEM_TRACED(
      if (buffer == nullptr) return CEM_E_INVALID_ARG;
      MasterIniSettings ini;
      if (const uint32_t r = m_poInstanceData->u32GetMasterIniSettings(&ini); cemFailed(r)) return r;
      eCEM_SyncMode mode = eCEM_SyncMode_FREERUN;
      ini.u32GetMasterSyncMode(&mode);
      vCemCopyCut(buffer, size, CemTools::pcGetSyncModeName(mode));
      return CEM_S_OK;
  );
}

// A value of the active (Act) or the configured (Ini) settings.
#define CEM_SETTINGS_VALUE(Op, Type, Kind, Getter)                                                     \
  uint32_t EthercatMaster::Op(Type* value) {                                                          \
    CEM_TRACED(if (value == nullptr) return CEM_E_INVALID_ARG; Master##Kind##Settings settings;       \
               if (const uint32_t r = m_poInstanceData->u32GetMaster##Kind##Settings(&settings); cemFailed(r)) \
                   return r;                                                                        \
               return settings.Getter(value););                                                     \
  }
#define CEM_ACT_VALUE(Op, Type, Getter) CEM_SETTINGS_VALUE(Op, Type, Act, Getter)
#define CEM_INI_VALUE(Op, Type, Getter) CEM_SETTINGS_VALUE(Op, Type, Ini, Getter)
CEM_ACT_VALUE(u32GetDcInputShiftTimeNs, int32_t, u32GetInputShiftTimeNs)
CEM_ACT_VALUE(u32GetDcOutputShiftTimeNs, uint32_t, u32GetOutputShiftTimeNs)
CEM_INI_VALUE(u32GetDcSyncOffsetConfigInfoNs, uint32_t, u32GetSyncOffsetNs)
CEM_INI_VALUE(u32GetDcSendOffsetConfigInfoNs, uint32_t, u32GetSendOffsetNs)
CEM_ACT_VALUE(u32GetDcSyncOffsetOnlineInfoNs, uint32_t, u32GetSyncOffsetNs)
CEM_ACT_VALUE(u32GetDcSendOffsetOnlineInfoNs, uint32_t, u32GetSendOffsetNs)
CEM_ACT_VALUE(u32GetDcSyncWindowMonitoring, bool, u32GetSyncWindowMonitoring)
CEM_ACT_VALUE(u32GetDcSyncWindowNs, uint32_t, u32GetSyncWindowDevLimitNs)
CEM_ACT_VALUE(u32GetDcContiniousDelayCompensation, bool, u32GetContinuousDelayCompensation)
#undef CEM_ACT_VALUE
#undef CEM_INI_VALUE
#undef CEM_SETTINGS_VALUE

uint32_t EthercatMaster::u32SetSyncStartOffset(const uint64_t* offsetNs) {
  CEM_INST_ENTRY(m_u32TraceIndex);
  uint32_t result = CEM_E_INVALID_ARG;
  uint32_t number = 0;
  if (offsetNs != nullptr && cemSucceeded(result = m_poInstanceData->u32GetInterfaceNumber(&number))) {
    CEM_INST_MSG(m_u32TraceIndex, "SetSyncStartOffset: %lu ns", static_cast<unsigned long>(*offsetNs));
    result = EcmTools::u32EcmErrorsToCem(u32ECM_SetSyncStartOffset(number, *offsetNs));
  }
  CEM_INST_EXIT(m_u32TraceIndex, result);
  return result;
}

// ---- process data -----------------------------------------------------------------
uint32_t EthercatMaster::u32GetNumVariables(eCEM_AddressType type, uint16_t address, eCEM_ProcessDataType direction,
                                            uint32_t* count) {
  CEM_TRACED(return m_poDataLayerRt->u32GetNumVariables(type, address, direction, count););
}
uint32_t EthercatMaster::u32GetVariableInfos(eCEM_AddressType type, uint16_t address, eCEM_ProcessDataType direction,
                                             rCEM_VARIABLE_INFO* infos, uint32_t capacity, uint32_t* count) {
  CEM_TRACED(return m_poDataLayerRt->u32GetVariableInfos(type, address, direction, infos, capacity, count););
}

// ---- mailbox services -------------------------------------------------------------
uint32_t EthercatMaster::u32EoeGetConfigInfo(eECM_AddressType type, uint16_t address, rECM_EOE_CONFIG_INFO* info) {
  CEM_TRACED(
      if (info == nullptr) return CEM_E_INVALID_ARG;
      uint32_t number = 0;
      if (const uint32_t r = m_poInstanceData->u32GetInterfaceNumber(&number); cemFailed(r)) return r;
      if (!(type == eECM_AddressType_STATION && address == 0))
        return EcmTools::u32EcmErrorsToCem(u32ECM_EoeGetConfigInfo(number, type, address, info));
      rCEM_EOE_ENDPOINT_CONFIG_INFO eoe{};
      if (const uint32_t r = m_poInstanceData->u32GetEoeEndpointConfigInfo(&eoe); cemFailed(r)) return r;
      if (eoe.u8EndpointLoaded == 0) return CEM_E_NOT_SUPPORTED;
      std::memset(info, 0, sizeof *info);
      info->u8ValidFlags = 0x07;
      std::memcpy(info->abyMac, eoe.au8MacAddress, 6);
      rGPP_IP_ADDR ip{}, mask{};
      StringHelper::vGetIpAddressOctets(std::string(eoe.acIpAddress, strnlen(eoe.acIpAddress, 64)).c_str(), &ip);
      StringHelper::vGetIpAddressOctets(std::string(eoe.acSubnetMask, strnlen(eoe.acSubnetMask, 64)).c_str(), &mask);
      std::memcpy(info->abyIpAddress, ip.au8Byte, 4);
      std::memcpy(info->abySubnetMask, mask.au8Byte, 4);
      return CEM_S_OK;
  );
}

uint32_t EthercatMaster::u32AoeGetNetId(eECM_AddressType type, uint16_t address, rECM_AOE_NET_ID* netId) {
  CEM_TRACED(
      if (netId == nullptr) return CEM_E_INVALID_ARG;
      uint32_t number = 0;
      if (const uint32_t r = m_poInstanceData->u32GetInterfaceNumber(&number); cemFailed(r)) return r;
      MasterActSettings act;
      if (const uint32_t r = m_poInstanceData->u32GetMasterActSettings(&act); cemFailed(r)) return r;
      if (!(type == eECM_AddressType_STATION && address == 0))
        return EcmTools::u32EcmErrorsToCem(u32ECM_AoeGetNetId(number, type, address, netId));
      rECM_AOE_NET_ID own{};
      act.u32GetAoeNetId(&own);
      if (std::all_of(own.abyNetId, own.abyNetId + 6, [](uint8_t b) { return b == 0; })) return CEM_E_NOT_SUPPORTED;
      *netId = own;
      return CEM_S_OK;
  );
}

uint32_t EthercatMaster::u32AoeGetDefaultLength(eECM_AddressType type, uint16_t address, uint32_t* length) {
  CEM_INST_ENTRY(m_u32TraceIndex);
  uint32_t result = CEM_S_OK;
  uint32_t number = 0;
  do {
    if (length == nullptr) {
      result = CEM_E_INVALID_ARG;
      break;
    }
    if (cemFailed(result = m_poInstanceData->u32GetInterfaceNumber(&number))) break;
    if (type == eECM_AddressType_POSITION) {
      rECM_SLAVE_ONLINE_INFO online{};
      result = EcmTools::u32EcmErrorsToCem(u32ECM_GetSlaveOnlineInfo(number, type, address, &online));
      if (cemFailed(result)) break;
      type = eECM_AddressType_STATION;
      address = online.u16StationAddress;
    }
    rECM_SLAVE_CONFIG_INFO config{};
    result = EcmTools::u32EcmErrorsToCem(u32ECM_GetSlaveConfigInfo(number, type, address, &config));
    if (cemFailed(result)) break;
    if (config.rMbxIn.u32Size <= 50) {
      result = CEM_E_FAILED;
      break;
    }
    *length = config.rMbxIn.u32Size - 50;
    // Traced here, not inside a lambda, so the entry carries this operation's name.
    CEM_INST_MSG(m_u32TraceIndex, "Calculated default length / bytes: %u", *length);
    result = CEM_S_OK;
  } while (false);
  CEM_INST_EXIT(m_u32TraceIndex, result);
  return result;
}

// ---- user data and task configuration --------------------------------------------
uint32_t EthercatMaster::u32GetUserDataUint32(bool, uint32_t* value) {
  CEM_TRACED(
      if (value == nullptr) return CEM_E_INVALID_ARG;
      *value = 0;
      return CEM_S_OK;
  );
}
uint32_t EthercatMaster::u32SetUserDataUint32(bool, uint32_t) {
  CEM_TRACED(return CEM_S_OK;);
}
uint32_t EthercatMaster::u32GetUserDataString(bool, char* buffer, size_t size) {
  CEM_TRACED(
      if (buffer != nullptr) std::memset(buffer, 0, size);
      return CEM_S_OK;
  );
}
uint32_t EthercatMaster::u32SetUserDataString(bool, const char*) {
  CEM_TRACED(return CEM_S_OK;);
}
uint32_t EthercatMaster::u32GetTaskDefaultConfig(rCEM_TASK_DEFAULT_CONFIG* config) {
  CEM_TRACED(return m_poInstanceData->u32GetTaskDefaultConfig(config););
}
uint32_t EthercatMaster::u32GetInitialTaskDefaultConfig(const char* name, rCEM_TASK_DEFAULT_CONFIG* config) {
  CEM_TRACED(return TaskConfigInst::u32GetInitialTaskDefaultConfig(name, config););
}
uint32_t EthercatMaster::u32SetTaskDefaultConfig(const rCEM_TASK_DEFAULT_CONFIG* config) {
  CEM_TRACED(
      char file[CEM_TEXT_SIZE] = {};
      std::string schema;
      if (const uint32_t r = m_poPathService->u32GetTaskDefaultConfigPathFileName(file, sizeof file); cemFailed(r)) return r;
      if (const uint32_t r = m_poPathService->u32GetEthercatTaskDefaultConfigBfbsPathFileName(schema); cemFailed(r))
        return r;
      return m_poTaskConfig->u32SetTaskDefaultConfig(config, schema.c_str(), file);
  );
}

// ---- trace ---------------------------------------------------------------------------
uint32_t EthercatMaster::u32SetTrace(eCEM_TraceLogType kind, char const* format, ...) {
  if (kind > eCEM_TraceLogType_ERROR || format == nullptr) return CEM_S_OK;
  const TraceLevel level = static_cast<TraceLevel>(kind);
  if (!boCemInstanceTraceEnabled(m_u32TraceIndex, level)) return CEM_S_OK;
  // The caller's format and values go to the trace record as they are.
  va_list args;
  va_start(args, format);
  vCemInstanceTraceWriteVa(m_u32TraceIndex, level, __FILE_NAME__, __func__, __LINE__, format, args);
  va_end(args);
  return CEM_S_OK;
}

// ---- hooks of the stack --------------------------------------------------------------
ECM_UINT32 EthercatMaster::u32MasterEventHookStatic(void* context, ECM_UINT32, eECM_MasterEventType type,
                                                    rECM_EVENT_CALLBACK_PARAMS* params) {
  if (context == nullptr) return CEM_E_INVALID_ARG;
  return static_cast<EthercatMaster*>(context)->u32MasterEventHookInstance(type, params);
}

ECM_UINT32 EthercatMaster::u32GetDcStartTimeHook(void* context, ECM_UINT32 number, eECM_AddressType type,
                                                 ECM_UINT16 address, ECM_UINT64* startTime) {
  if (context == nullptr) return CEM_E_INVALID_ARG;
  return static_cast<EthercatMaster*>(context)->u32GetDcStartTimeHookInstance(number, type, address, startTime);
}

uint32_t EthercatMaster::u32LinkLayerLogMsgHook(void* context, uint32_t level, const char* format, ...) {
  if (context == nullptr) return CEM_S_OK;
  char text[256] = {};
  if (format != nullptr) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
  }
  return static_cast<EthercatMaster*>(context)->u32LinkLayerLogMsgHookInstance(level, text);
}

uint32_t EthercatMaster::u32LinkLayerLogMsgHookInstance(unsigned int level, char const* text, ...) {
  const TraceLevel kind = level == 4 ? TraceLevel::message : (level == 3 ? TraceLevel::warning : TraceLevel::error);
  // The text is written as it is, never read as a format again.
  CEM_INST_TRACE(m_u32TraceIndex, kind, "%s", text != nullptr ? text : "");
  return CEM_S_OK;
}

uint32_t EthercatMaster::u32MasterEventHookInstance(eECM_MasterEventType type, rECM_EVENT_CALLBACK_PARAMS* params) {
  CEM_INST_ENTRY(m_u32TraceIndex);
  CEM_INST_MSG(m_u32TraceIndex, "eECM_MasterEventType: %u", static_cast<unsigned>(type));
  CEM_INST_MSG(m_u32TraceIndex, "rECM_EVENT_CALLBACK_PARAMS: %p", static_cast<void*>(params));
  uint32_t result = CEM_S_OK;
  switch (static_cast<uint32_t>(type)) {
    case 0x80003u: result = u32CoeEmergencyHandler(params); break;
    case 0x80005u: result = u32MasterEventStateChangedHandler(params); break;
    case 0x80006u:
    case 0x80007u:
    case 0x80008u:
    case 0x80009u: result = m_poInstanceData->u32SetAsyncJobMgmtMailboxRspEvent(); break;
    default: break;
  }
  CEM_INST_EXIT(m_u32TraceIndex, result);
  return result;
}

uint32_t EthercatMaster::u32MasterEventStateChangedHandler(rECM_EVENT_CALLBACK_PARAMS* params) {
  CEM_INST_ENTRY(m_u32TraceIndex);
  uint32_t result = CEM_S_OK;
  if (params == nullptr || params->pvData == nullptr || params->u32DataSize != 8) {
    result = CEM_E_INVALID_ARG;
  } else {
    uint32_t states[2];
    std::memcpy(states, params->pvData, sizeof states);
    // Preset to latched, in case the read fails.
    eCEM_LatchState latch = static_cast<eCEM_LatchState>(3);
    if (cemFailed(m_poInstanceData->u32GetBaseCycleStartTimeLatchState(&latch))) latch = static_cast<eCEM_LatchState>(3);
    m_poSchedulerMgmt->u32PublishSystemComponentState(static_cast<eECM_State>(states[1]));
    m_poInstanceData->u32SetMasterStateCurrent(states[1]);
    if (states[1] == eECM_State_INIT && latch == 1)
      m_poInstanceData->u32SetBaseCycleStartTimeLatchState(static_cast<eCEM_LatchState>(2));
  }
  CEM_INST_EXIT(m_u32TraceIndex, result);
  return result;
}

uint32_t EthercatMaster::u32CoeEmergencyHandler(rECM_EVENT_CALLBACK_PARAMS* params) {
  CEM_INST_ENTRY(m_u32TraceIndex);
  uint32_t result = CEM_S_OK;
  if (params == nullptr || params->pvData == nullptr || params->u32DataSize == 0) {
    result = CEM_E_INVALID_ARG;
  } else {
    const auto* bytes = static_cast<const uint8_t*>(params->pvData);
    char text[128] = {};
    size_t used = 0;
    for (uint32_t i = 0; i < params->u32DataSize && used + 3 < sizeof text; ++i)
      used += static_cast<size_t>(std::snprintf(text + used, sizeof text - used, "%02X ", bytes[i]));
    CEM_INST_WARN(m_u32TraceIndex, "CoE emergency: %s", text);
  }
  CEM_INST_EXIT(m_u32TraceIndex, result);
  return result;
}

uint32_t EthercatMaster::u32GetDcStartTimeHookInstance(ECM_UINT32, eECM_AddressType, ECM_UINT16,
                                                       ECM_UINT64* startTime) {
  CEM_INST_ENTRY(m_u32TraceIndex);
  uint32_t result = CEM_S_OK;
  uint32_t sendOffset = 0, shift = 0, cycle = 0;
  uint64_t start = 0;
  if (startTime == nullptr) {
    result = CEM_E_INVALID_ARG;
  } else if (cemFailed(m_poInstanceData->u32GetSendOffsetNs(&sendOffset)) ||
             cemFailed(m_poInstanceData->u32GetDcSyncShiftTimeNs(&shift)) ||
             cemFailed(m_poInstanceData->u32GetBaseCycleTimeNs(&cycle)) ||
             cemFailed(m_poInstanceData->u32GetBaseCycleStartTimeCalculatedNs(&start))) {
    result = CEM_E_FAILED;
  } else {
    const uint32_t cycles = cycle * 125u;
    const uint32_t offset = cycles > 250000000u ? cycles : 250000000u;
    const uint64_t value = start + shift + cycle + offset;
    CEM_INST_MSG(m_u32TraceIndex, "u64BaseCycleStartTimeCalculatedNs:  0x%016llx", static_cast<unsigned long long>(start));
    CEM_INST_MSG(m_u32TraceIndex, "u32BaseCycleTimeNs:                 0x%08x", cycle);
    CEM_INST_MSG(m_u32TraceIndex, "u32SendOffsetNs:                    0x%08x", sendOffset);
    CEM_INST_MSG(m_u32TraceIndex, "u32SyncShiftTimeNs:                 0x%08x", shift);
    CEM_INST_MSG(m_u32TraceIndex, "u32DcSyncStartTimeOffsetNs:         0x%08x", offset);
    CEM_INST_MSG(m_u32TraceIndex, "%s", std::string(101, '-').c_str());
    CEM_INST_MSG(m_u32TraceIndex, "u64DcStartTime:                     0x%016llx", static_cast<unsigned long long>(value));
    *startTime = value;
  }
  CEM_INST_EXIT(m_u32TraceIndex, result);
  return result;
}

// ---- parameter logs ------------------------------------------------------------------------
uint32_t EthercatMaster::u32LogMasterConfigParams(uECM_MASTER_CONFIG_PARAMS* p) {
  if (p == nullptr || p->rType03.u32Type != 3) return CEM_S_OK;
  const auto& c = p->rType03;
  CEM_INST_MSG(m_u32TraceIndex, "puConfigParams->bo32AllSlavesMustReachMasterState %X", c.bo32AllSlavesMustReachMasterState);
  CEM_INST_MSG(m_u32TraceIndex, "puConfigParams->eConfigMode %X", c.eConfigMode);
  CEM_INST_MSG(m_u32TraceIndex, "puConfigParams->eSyncMode %X", static_cast<unsigned>(c.eSyncMode));
  CEM_INST_MSG(m_u32TraceIndex, "puConfigParams->eWkcErrorMode %X", c.eWkcErrorMode);
  CEM_INST_MSG(m_u32TraceIndex, "puConfigParams->u32CycleTimeUs %d", static_cast<int>(c.u32CycleTimeUs));
  CEM_INST_MSG(m_u32TraceIndex, "puConfigParams->u32Type %X", c.u32Type);
  CEM_INST_MSG(m_u32TraceIndex, "puConfigParams->rTimeouts.u32InitCommandRetryTimeoutMs %d",
               static_cast<int>(c.rTimeouts.u32InitCommandRetryTimeoutMs));
  CEM_INST_MSG(m_u32TraceIndex, "puConfigParams->rTimeouts.u32MailboxCommandTimeoutMs %d",
               static_cast<int>(c.rTimeouts.u32MailboxCommandTimeoutMs));
  CEM_INST_MSG(m_u32TraceIndex, "puConfigParams->rTimeouts.u32MailboxPollingCycleMs %d",
               static_cast<int>(c.rTimeouts.u32MailboxPollingCycleMs));
  CEM_INST_MSG(m_u32TraceIndex, "puConfigParams->rTimeouts.u32MasterStateChangeTimeoutMs %d",
               static_cast<int>(c.rTimeouts.u32MasterStateChangeTimeoutMs));
  return CEM_S_OK;
}

uint32_t EthercatMaster::u32LogMasterDcConfigParams(uECM_DC_CONFIG_PARAMS* p) {
  if (p == nullptr || p->rType01.u32Type != 1) return CEM_S_OK;
  const auto& d = p->rType01;
  CEM_INST_MSG(m_u32TraceIndex, "prDcConfigParams->rType01.bo32AcyclicDistributionDisabled %X", d.bo32AcyclicDistributionDisabled);
  CEM_INST_MSG(m_u32TraceIndex, "prDcConfigParams->rType01.bo32BulkInLinkLayer %X", d.bo32BulkInLinkLayer);
  CEM_INST_MSG(m_u32TraceIndex, "prDcConfigParams->rType01.u32DcStartTimeGridNs %d", static_cast<int>(d.u32DcStartTimeGridNs));
  CEM_INST_MSG(m_u32TraceIndex, "prDcConfigParams->rType01.u32DeviationLimit %d", static_cast<int>(d.u32DeviationLimit));
  CEM_INST_MSG(m_u32TraceIndex, "prDcConfigParams->rType01.u32NumBurstFrames %d", static_cast<int>(d.u32NumBurstFrames));
  CEM_INST_MSG(m_u32TraceIndex, "prDcConfigParams->rType01.u32NumBurstFramesPerBulk %d", static_cast<int>(d.u32NumBurstFramesPerBulk));
  CEM_INST_MSG(m_u32TraceIndex, "prDcConfigParams->rType01.u32SettleTimeoutMs %d", static_cast<int>(d.u32SettleTimeoutMs));
  CEM_INST_MSG(m_u32TraceIndex, "prDcConfigParams->rType01.u32TimeoutMs %d", static_cast<int>(d.u32TimeoutMs));
  CEM_INST_MSG(m_u32TraceIndex, "prDcConfigParams->rType01.u32Type %X", d.u32Type);
  return CEM_S_OK;
}

uint32_t EthercatMaster::u32LogMasterDcmConfigParams(uECM_DCM_CONFIG_PARAMS* p) {
  if (p == nullptr) return CEM_S_OK;
  CEM_INST_MSG(m_u32TraceIndex, "prDcmConfigParams->rCommon.eDcmMode %X", p->rCommon.eDcmMode);
  if (p->rCommon.eDcmMode == 1) {
    const auto& b = p->rBusShift;
    CEM_INST_MSG(m_u32TraceIndex, "prDcmConfigParams->rBusShift.bo32CtrlOff %X", b.bo32CtrlOff);
    CEM_INST_MSG(m_u32TraceIndex, "prDcmConfigParams->rBusShift.bo32Logging %X", b.bo32Logging);
    CEM_INST_MSG(m_u32TraceIndex, "prDcmConfigParams->rBusShift.eDcmMode %X", b.eDcmMode);
    CEM_INST_MSG(m_u32TraceIndex, "prDcmConfigParams->rBusShift.i32CtrlDriftErrorGain %d", b.i32CtrlDriftErrorGain);
    CEM_INST_MSG(m_u32TraceIndex, "prDcmConfigParams->rBusShift.i32CtrlGainPpt %d", b.i32CtrlGainPpt);
    CEM_INST_MSG(m_u32TraceIndex, "prDcmConfigParams->rBusShift.i32CtrlSetValNs %d", b.i32CtrlSetValNs);
    CEM_INST_MSG(m_u32TraceIndex, "prDcmConfigParams->rBusShift.i32MaxValidValue %d", b.i32MaxValidValue);
    CEM_INST_MSG(m_u32TraceIndex, "prDcmConfigParams->rBusShift.u32DcmInSyncTimeoutMs %d",
                 static_cast<int>(b.u32DcmInSyncTimeoutMs));
    CEM_INST_MSG(m_u32TraceIndex, "prDcmConfigParams->rBusShift.u32InSyncLimtNs %d", static_cast<int>(b.u32InSyncLimtNs));
    CEM_INST_MSG(m_u32TraceIndex, "prDcmConfigParams->rBusShift.u32InSyncSettleTimeMs %d",
                 static_cast<int>(b.u32InSyncSettleTimeMs));
  } else if (p->rCommon.eDcmMode == 4) {
    const auto& r = p->rLinkLayerRefClock;
    CEM_INST_MSG(m_u32TraceIndex, "prDcmConfigParams->rLinkLayerRefClock.bo32Logging %X", r.bo32Logging);
    CEM_INST_MSG(m_u32TraceIndex, "prDcmConfigParams->rLinkLayerRefClock.eDcmMode %X", r.eDcmMode);
    CEM_INST_MSG(m_u32TraceIndex, "prDcmConfigParams->rLinkLayerRefClock.i32CtrlSetValNs %d", r.i32CtrlSetValNs);
    // The two 64-bit members at bytes 20 and 12, in hexadecimal as the other lines.
    uint64_t hook = 0, context = 0;
    std::memcpy(&hook, p->abyRaw + 20, sizeof hook);
    std::memcpy(&context, p->abyRaw + 12, sizeof context);
    CEM_INST_MSG(m_u32TraceIndex, "prDcmConfigParams->rLinkLayerRefClock.pfStartTimeHook %llX",
                 static_cast<unsigned long long>(hook));
    CEM_INST_MSG(m_u32TraceIndex, "prDcmConfigParams->rLinkLayerRefClock.pvStartTimeHookContext %llX",
                 static_cast<unsigned long long>(context));
  }
  return CEM_S_OK;
}

}  // namespace comm::ethercat::master
