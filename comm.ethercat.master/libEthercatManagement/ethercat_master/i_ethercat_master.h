#pragma once
// The interface of one EtherCAT master instance, in slot order. Every
// operation answers a 32-bit result of the bundle (u32GetTraceIndex answers
// the index itself).

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "comm/datalayer/dl_result.h"
#include "comm/datalayer/variant.h"

#include "cem_types.h"
#include "masterstack/ecm_api.h"

// A callable's task configuration followed by its life-sign counter.
struct rCEM_CALLABLE_ONLINE_INFO {
  rCEM_TASK_CONFIG_INFO rTaskConfigInfo;
  uint64_t u64LifeSignCounter;
};
static_assert(sizeof(rCEM_CALLABLE_ONLINE_INFO) == 536);
// The online state of one master sync unit; 0xFFFFFFFF offsets, sizes 0 and
// bit offsets 0xFFFF when the stack does not know the unit.
struct rCEM_MASTER_SYNC_UNIT_ONLINE_INFO {
  uint16_t u16Id;
  uint32_t u32InputOffset;
  uint32_t u32InputSize;
  uint32_t u32OutputOffset;
  uint32_t u32OutputSize;
  uint16_t u16InWkcStateBit;
  uint16_t u16OutWkcStateBit;
  int32_t i32InWkcValidBit;
  int32_t i32OutWkcValidBit;
  bool boInWkcValid;
  bool boOutWkcValid;
};
// The state of a file transfer: 0 pending, 1 failed, 2 done, 3 running.
enum eCEM_TaskState : uint32_t {
  eCEM_TaskState_PENDING = 0,
  eCEM_TaskState_FAILED = 1,
  eCEM_TaskState_DONE = 2,
  eCEM_TaskState_RUNNING = 3
};
// Progress in percent; data and size carry an uploaded file in the final
// call of a successful upload (valid during the call only).
typedef void (*CEM_FUNC_SET_STATE_HOOK)(volatile void* context, eCEM_TaskState state, uint32_t progress,
                                        uint32_t result, const uint8_t* data, uint32_t size);
// The data-layer answer of the request that a mailbox job serves; the job
// keeps a copy and hands one to its callback.
using CEM_ASYNC_JOB_REPLY = std::function<void(comm::datalayer::DlResult, const comm::datalayer::Variant*)>;
// Called once, from the instance's job thread, with the stack's result. An
// upload or read passes back the caller's own buffer; element flags are
// those of the answer (0 on failure).
typedef void (*CEM_FUNC_COE_SDO_DOWNLOAD_DONE)(uint32_t result, CEM_ASYNC_JOB_REPLY reply);
typedef void (*CEM_FUNC_COE_SDO_UPLOAD_DONE)(uint32_t result, unsigned long receivedLength, uint8_t* buffer,
                                             CEM_ASYNC_JOB_REPLY reply);
typedef void (*CEM_FUNC_SOE_PARAM_READ_DONE)(uint32_t result, unsigned long receivedLength, uint8_t* buffer,
                                             rECM_SOE_ELEMENT_FLAGS flags, CEM_ASYNC_JOB_REPLY reply);
typedef void (*CEM_FUNC_SOE_PARAM_WRITE_DONE)(uint32_t result, rECM_SOE_ELEMENT_FLAGS flags,
                                              CEM_ASYNC_JOB_REPLY reply);

namespace comm::ethercat::master {

class IEthercatMaster {
 public:
  virtual ~IEthercatMaster() = default;
  virtual uint32_t u32GetInterfaceNumber(uint32_t* number) = 0;
  virtual uint32_t u32SetSlaveStatisticsSingleShotInhibitTimeMs(uint32_t timeMs) = 0;
  virtual uint32_t u32GetSlaveStatisticsSingleShotInhibitTimeMs(uint32_t* timeMs) = 0;
  virtual uint32_t u32SetSlaveStatisticsAutoConfig(bool enable, uint32_t periodMs) = 0;
  virtual uint32_t u32GetSlaveStatisticsAutoConfig(bool* enable, uint32_t* periodMs) = 0;
  virtual uint32_t u32SetSlaveStatisticsSingleShotTrigger(bool force, bool* discarded) = 0;
  virtual uint32_t u32GetCyclicCallableOnlineInfos(rCEM_CALLABLE_ONLINE_INFO* infos, uint32_t capacity,
                                                   uint32_t* count) = 0;
  virtual uint32_t u32GetMasterStatus(uint32_t* status) = 0;
  virtual uint32_t u32GetMasterStateEx1(eECM_State* current, eECM_State* requested) = 0;
  virtual uint32_t u32GetNumMasterSyncUnits(uint32_t* count) = 0;
  virtual uint32_t u32GetMasterSyncUnitIdList(uint16_t* list, uint32_t capacity, uint32_t* count) = 0;
  virtual uint32_t u32GetMasterSyncUnitConfigInfo(uint16_t id, rCEM_MASTER_SYNC_UNIT_CONFIG_INFO* info) = 0;
  virtual uint32_t u32GetMasterSyncUnitOnlineInfo(uint16_t id, rCEM_MASTER_SYNC_UNIT_ONLINE_INFO* info) = 0;
  virtual uint32_t u32GetLinkLayerConfigInfo(eCEM_LinkLayerType type, rCEM_LINK_LAYER_CONFIG_INFO* info) = 0;
  virtual uint32_t u32GetLinkLayerOnlineInfo(eCEM_LinkLayerType type, rCEM_LINK_LAYER_ONLINE_INFO* info) = 0;
  virtual uint32_t u32GetLinkLayerStatisticCounters(eCEM_LinkLayerType type,
                                                    rCEM_LINK_LAYER_STATISTIC_COUNTERS* counters) = 0;
  virtual uint32_t u32ResetLinkLayerStatisticCounters(eCEM_LinkLayerType type) = 0;
  virtual uint32_t u32GetMasterConfigParams(uECM_MASTER_CONFIG_PARAMS* params) = 0;
  virtual uint32_t u32GetConfigSyncMode(char* buffer, std::size_t size) = 0;
  virtual uint32_t u32GetDcInputShiftTimeNs(int32_t* value) = 0;
  virtual uint32_t u32GetDcOutputShiftTimeNs(uint32_t* value) = 0;
  virtual uint32_t u32GetDcSyncOffsetConfigInfoNs(uint32_t* value) = 0;
  virtual uint32_t u32GetDcSyncOffsetOnlineInfoNs(uint32_t* value) = 0;
  virtual uint32_t u32GetDcSendOffsetConfigInfoNs(uint32_t* value) = 0;
  virtual uint32_t u32GetDcSendOffsetOnlineInfoNs(uint32_t* value) = 0;
  virtual uint32_t u32GetDcSyncWindowMonitoring(bool* value) = 0;
  virtual uint32_t u32GetDcSyncWindowNs(uint32_t* value) = 0;
  virtual uint32_t u32GetDcContiniousDelayCompensation(bool* value) = 0;
  virtual uint32_t u32ProcessStartupLinkDelay() = 0;
  virtual uint32_t u32GetProcessAllRxFramesCount(uint32_t* count) = 0;
  virtual uint32_t u32GetNumCyclicFramesPerCycle(rCEM_MIN_ACT_MAX_UNSIGNED* value) = 0;
  virtual uint32_t u32ResetNumCyclicFramesPerCycle() = 0;
  virtual uint32_t u32GetNumAcyclicFramesPerCycle(rCEM_MIN_ACT_MAX_UNSIGNED* value) = 0;
  virtual uint32_t u32ResetNumAcyclicFramesPerCycle() = 0;
  virtual uint32_t u32GetNumEoeFramesPerCycle(rCEM_MIN_ACT_MAX_UNSIGNED* value) = 0;
  virtual uint32_t u32ResetNumEoeFramesPerCycle() = 0;
  virtual uint32_t u32Start() = 0;
  virtual uint32_t u32Stop(bool force) = 0;
  virtual uint32_t u32GetDataLayerUri(char* buffer, size_t size) = 0;
  virtual uint32_t u32GetNumVariables(eCEM_AddressType type, uint16_t address, eCEM_ProcessDataType direction,
                                      uint32_t* count) = 0;
  virtual uint32_t u32GetVariableInfos(eCEM_AddressType type, uint16_t address, eCEM_ProcessDataType direction,
                                       rCEM_VARIABLE_INFO* infos, uint32_t capacity, uint32_t* count) = 0;
  virtual uint32_t u32GetInstanceName(char* buffer, size_t size) = 0;
  virtual uint32_t u32SetInstanceName(const char* name) = 0;
  virtual uint32_t u32GetFolderName(char* buffer, size_t size) = 0;
  virtual uint32_t u32SetFolderName(const char* name) = 0;
  virtual uint32_t u32GetWorkingDir(char* buffer, size_t size) = 0;
  virtual uint32_t u32SetConfig(std::vector<unsigned char>& ini, std::vector<unsigned char>& eni) = 0;
  virtual uint32_t u32GetConfig(std::vector<unsigned char>& ini, std::vector<unsigned char>& eni) = 0;
  virtual uint32_t u32EoeGetConfigInfo(eECM_AddressType type, uint16_t address, rECM_EOE_CONFIG_INFO* info) = 0;
  virtual uint32_t u32AoeGetNetId(eECM_AddressType type, uint16_t address, rECM_AOE_NET_ID* netId) = 0;
  virtual uint32_t u32AoeGetDefaultLength(eECM_AddressType type, uint16_t address, uint32_t* length) = 0;
  virtual uint32_t u32FoeDownloadRequest(eECM_AddressType type, uint16_t address, std::vector<unsigned char>& data,
                                         std::string& fileName, uint32_t password, uint32_t timeoutMs,
                                         CEM_FUNC_SET_STATE_HOOK hook, void* context) = 0;
  virtual uint32_t u32FoeUploadRequest(eECM_AddressType type, uint16_t address, std::string& fileName,
                                       uint32_t maxSize, uint32_t password, uint32_t timeoutMs,
                                       CEM_FUNC_SET_STATE_HOOK hook, void* context) = 0;
  virtual uint32_t u32GetComponentState(eCEM_SystemComponentState* state) = 0;
  virtual uint32_t u32SetMasterState(eECM_State state, bool force, uint32_t timeoutMs) = 0;
  virtual uint32_t u32GetUserDataUint32(bool persistent, uint32_t* value) = 0;
  virtual uint32_t u32SetUserDataUint32(bool persistent, uint32_t value) = 0;
  virtual uint32_t u32GetUserDataString(bool persistent, char* buffer, size_t size) = 0;
  virtual uint32_t u32SetUserDataString(bool persistent, const char* text) = 0;
  virtual uint32_t u32GetTaskDefaultConfig(rCEM_TASK_DEFAULT_CONFIG* config) = 0;
  virtual uint32_t u32SetTrace(eCEM_TraceLogType kind, char const* format, ...) __attribute__((format(printf, 3, 4))) = 0;
  virtual uint32_t u32CreateAsyncJobCoeSdoUpload(uint32_t number, eECM_AddressType type, uint16_t address,
                                                 uint16_t index, uint8_t subIndex, uint32_t completeAccess,
                                                 uint8_t* buffer, uint32_t bufferSize, uint32_t* receivedLength,
                                                 uint32_t timeout, CEM_FUNC_COE_SDO_UPLOAD_DONE callback,
                                                 CEM_ASYNC_JOB_REPLY reply) = 0;
  virtual uint32_t u32CreateAsyncJobCoeSdoDownload(uint32_t number, eECM_AddressType type, uint16_t address,
                                                   uint16_t index, uint8_t subIndex, uint32_t completeAccess,
                                                   uint8_t* data, uint32_t dataLength, uint32_t timeout,
                                                   CEM_FUNC_COE_SDO_DOWNLOAD_DONE callback,
                                                   CEM_ASYNC_JOB_REPLY reply) = 0;
  virtual uint32_t u32CreateAsyncJobSoeParamRead(uint32_t number, eECM_AddressType type, uint16_t address,
                                                 uint8_t driveNo, rECM_SOE_ELEMENT_FLAGS* flags, uint16_t idn,
                                                 uint8_t* buffer, uint32_t bufferSize, uint32_t* receivedLength,
                                                 uint32_t timeout, CEM_FUNC_SOE_PARAM_READ_DONE callback,
                                                 CEM_ASYNC_JOB_REPLY reply) = 0;
  virtual uint32_t u32CreateAsyncJobSoeParamWrite(uint32_t number, eECM_AddressType type, uint16_t address,
                                                  uint8_t driveNo, rECM_SOE_ELEMENT_FLAGS* flags, uint16_t idn,
                                                  uint8_t* data, uint32_t dataLength, uint32_t timeout,
                                                  CEM_FUNC_SOE_PARAM_WRITE_DONE callback,
                                                  CEM_ASYNC_JOB_REPLY reply) = 0;
  virtual uint32_t u32GetTraceIndex() = 0;
  virtual uint32_t u32CheckConsistentCycleTime(bool trace) = 0;
  virtual uint32_t u32CheckValidCycleTime() = 0;
  virtual uint32_t u32SetLinkLayerConfigInfo(eCEM_LinkLayerType type, const rCEM_LINK_LAYER_CONFIG_INFO* info) = 0;
  virtual uint32_t u32SetEthercatTimeToLinkLayer() = 0;
  virtual uint32_t u32MasterStartup() = 0;
  virtual uint32_t u32MasterStartupAndSetConfig() = 0;
  virtual uint32_t u32CheckCycleTime(bool trace) = 0;
  virtual uint32_t u32GetTargetState(eCEM_SystemComponentState state, eECM_State* target) = 0;
  virtual uint32_t u32GetInitialTaskDefaultConfig(const char* name, rCEM_TASK_DEFAULT_CONFIG* config) = 0;
  virtual uint32_t u32SetTaskDefaultConfig(const rCEM_TASK_DEFAULT_CONFIG* config) = 0;
  virtual uint32_t u32RegisterInstanceTrace() = 0;
  virtual uint32_t u32GetDcStartTimeHookInstance(ECM_UINT32 number, eECM_AddressType type, ECM_UINT16 address,
                                                 ECM_UINT64* startTime) = 0;
  virtual uint32_t u32LinkLayerLogMsgHookInstance(unsigned int level, char const* text, ...) = 0;
  virtual uint32_t u32CoeEmergencyHandler(rECM_EVENT_CALLBACK_PARAMS* params) = 0;
  virtual uint32_t u32MasterEventStateChangedHandler(rECM_EVENT_CALLBACK_PARAMS* params) = 0;
  virtual uint32_t u32MasterEventHookInstance(eECM_MasterEventType type, rECM_EVENT_CALLBACK_PARAMS* params) = 0;
  virtual uint32_t u32CustomizeMasterOd() = 0;
  virtual uint32_t u32SetConfigFiles(const char* ini, const char* eni) = 0;
  virtual uint32_t u32SetConfigFilesInternalStopCyclic(const char* ini, const char* eni) = 0;
  virtual uint32_t u32SetConfigFilesInternal(const char* ini, const char* eni) = 0;
  virtual uint32_t u32LogMasterConfigParams(uECM_MASTER_CONFIG_PARAMS* params) = 0;
  virtual uint32_t u32LogMasterDcConfigParams(uECM_DC_CONFIG_PARAMS* params) = 0;
  virtual uint32_t u32LogMasterDcmConfigParams(uECM_DCM_CONFIG_PARAMS* params) = 0;
  virtual uint32_t u32EoeEndpointLoad() = 0;
  virtual uint32_t u32SetSyncStartOffset(const uint64_t* offsetNs) = 0;
  virtual uint32_t u32CheckMasterStateTransition(eECM_State state) = 0;
  virtual uint32_t u32BuildDataLayerRtUris() = 0;
};

}  // namespace comm::ethercat::master
