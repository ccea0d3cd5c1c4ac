#pragma once
// One EtherCAT master instance: owns its instance data and features, creates
// and configures the master over the stack, its process-data memories and
// data-layer connections, and tears them down again.

#include <cstdint>

#include "ethercat_master/i_ethercat_master.h"
#include "features/data_holders/instance_data.h"
#include "features/data_holders/manager_data.h"

namespace comm::ethercat::master {

class LinkLayerInst;
class PathServiceInst;
class DataLayerRtInst;
class MasterConfigInst;
class TaskConfigInst;
class FeatureInstBase;
class SchedulerMgmt3;
class DiagnosisProxyInst;
class JobFactory;
class AsyncJobMgmt;
class BackgroundWorkerInst;
class SlaveStatisticsInst;
class MasterSyncUnitsInst;
class DataLayerNrtInst;

class EthercatMaster : public IEthercatMaster {
 public:
  EthercatMaster(ManagerData* managerData, uint32_t interfaceNumber);
  ~EthercatMaster() override;
  EthercatMaster(const EthercatMaster&) = delete;
  EthercatMaster& operator=(const EthercatMaster&) = delete;

  uint32_t u32GetInterfaceNumber(uint32_t* number) override;
  uint32_t u32SetSlaveStatisticsSingleShotInhibitTimeMs(uint32_t timeMs) override;
  uint32_t u32GetSlaveStatisticsSingleShotInhibitTimeMs(uint32_t* timeMs) override;
  uint32_t u32SetSlaveStatisticsAutoConfig(bool enable, uint32_t periodMs) override;
  uint32_t u32GetSlaveStatisticsAutoConfig(bool* enable, uint32_t* periodMs) override;
  uint32_t u32SetSlaveStatisticsSingleShotTrigger(bool force, bool* discarded) override;
  uint32_t u32GetCyclicCallableOnlineInfos(rCEM_CALLABLE_ONLINE_INFO* infos, uint32_t capacity,
                                           uint32_t* count) override;
  uint32_t u32GetMasterStatus(uint32_t* status) override;
  uint32_t u32GetMasterStateEx1(eECM_State* current, eECM_State* requested) override;
  uint32_t u32GetNumMasterSyncUnits(uint32_t* count) override;
  uint32_t u32GetMasterSyncUnitIdList(uint16_t* list, uint32_t capacity, uint32_t* count) override;
  uint32_t u32GetMasterSyncUnitConfigInfo(uint16_t id, rCEM_MASTER_SYNC_UNIT_CONFIG_INFO* info) override;
  uint32_t u32GetMasterSyncUnitOnlineInfo(uint16_t id, rCEM_MASTER_SYNC_UNIT_ONLINE_INFO* info) override;
  uint32_t u32GetLinkLayerConfigInfo(eCEM_LinkLayerType type, rCEM_LINK_LAYER_CONFIG_INFO* info) override;
  uint32_t u32GetLinkLayerOnlineInfo(eCEM_LinkLayerType type, rCEM_LINK_LAYER_ONLINE_INFO* info) override;
  uint32_t u32GetLinkLayerStatisticCounters(eCEM_LinkLayerType type,
                                            rCEM_LINK_LAYER_STATISTIC_COUNTERS* counters) override;
  uint32_t u32ResetLinkLayerStatisticCounters(eCEM_LinkLayerType type) override;
  uint32_t u32GetMasterConfigParams(uECM_MASTER_CONFIG_PARAMS* params) override;
  uint32_t u32GetConfigSyncMode(char* buffer, std::size_t size) override;
  uint32_t u32GetDcInputShiftTimeNs(int32_t* value) override;
  uint32_t u32GetDcOutputShiftTimeNs(uint32_t* value) override;
  uint32_t u32GetDcSyncOffsetConfigInfoNs(uint32_t* value) override;
  uint32_t u32GetDcSyncOffsetOnlineInfoNs(uint32_t* value) override;
  uint32_t u32GetDcSendOffsetConfigInfoNs(uint32_t* value) override;
  uint32_t u32GetDcSendOffsetOnlineInfoNs(uint32_t* value) override;
  uint32_t u32GetDcSyncWindowMonitoring(bool* value) override;
  uint32_t u32GetDcSyncWindowNs(uint32_t* value) override;
  uint32_t u32GetDcContiniousDelayCompensation(bool* value) override;
  uint32_t u32ProcessStartupLinkDelay() override;
  uint32_t u32GetProcessAllRxFramesCount(uint32_t* count) override;
  uint32_t u32GetNumCyclicFramesPerCycle(rCEM_MIN_ACT_MAX_UNSIGNED* value) override;
  uint32_t u32ResetNumCyclicFramesPerCycle() override;
  uint32_t u32GetNumAcyclicFramesPerCycle(rCEM_MIN_ACT_MAX_UNSIGNED* value) override;
  uint32_t u32ResetNumAcyclicFramesPerCycle() override;
  uint32_t u32GetNumEoeFramesPerCycle(rCEM_MIN_ACT_MAX_UNSIGNED* value) override;
  uint32_t u32ResetNumEoeFramesPerCycle() override;
  uint32_t u32Start() override;
  uint32_t u32Stop(bool force) override;
  uint32_t u32GetDataLayerUri(char* buffer, size_t size) override;
  uint32_t u32GetNumVariables(eCEM_AddressType type, uint16_t address, eCEM_ProcessDataType direction,
                              uint32_t* count) override;
  uint32_t u32GetVariableInfos(eCEM_AddressType type, uint16_t address, eCEM_ProcessDataType direction,
                               rCEM_VARIABLE_INFO* infos, uint32_t capacity, uint32_t* count) override;
  uint32_t u32GetInstanceName(char* buffer, size_t size) override;
  uint32_t u32SetInstanceName(const char* name) override;
  uint32_t u32GetFolderName(char* buffer, size_t size) override;
  uint32_t u32SetFolderName(const char* name) override;
  uint32_t u32GetWorkingDir(char* buffer, size_t size) override;
  uint32_t u32SetConfig(std::vector<unsigned char>& ini, std::vector<unsigned char>& eni) override;
  uint32_t u32GetConfig(std::vector<unsigned char>& ini, std::vector<unsigned char>& eni) override;
  uint32_t u32EoeGetConfigInfo(eECM_AddressType type, uint16_t address, rECM_EOE_CONFIG_INFO* info) override;
  uint32_t u32AoeGetNetId(eECM_AddressType type, uint16_t address, rECM_AOE_NET_ID* netId) override;
  uint32_t u32AoeGetDefaultLength(eECM_AddressType type, uint16_t address, uint32_t* length) override;
  uint32_t u32FoeDownloadRequest(eECM_AddressType type, uint16_t address, std::vector<unsigned char>& data,
                                 std::string& fileName, uint32_t password, uint32_t timeoutMs,
                                 CEM_FUNC_SET_STATE_HOOK hook, void* context) override;
  uint32_t u32FoeUploadRequest(eECM_AddressType type, uint16_t address, std::string& fileName, uint32_t maxSize,
                               uint32_t password, uint32_t timeoutMs, CEM_FUNC_SET_STATE_HOOK hook,
                               void* context) override;
  uint32_t u32GetComponentState(eCEM_SystemComponentState* state) override;
  uint32_t u32SetMasterState(eECM_State state, bool force, uint32_t timeoutMs) override;
  uint32_t u32GetUserDataUint32(bool persistent, uint32_t* value) override;
  uint32_t u32SetUserDataUint32(bool persistent, uint32_t value) override;
  uint32_t u32GetUserDataString(bool persistent, char* buffer, size_t size) override;
  uint32_t u32SetUserDataString(bool persistent, const char* text) override;
  uint32_t u32GetTaskDefaultConfig(rCEM_TASK_DEFAULT_CONFIG* config) override;
  uint32_t u32SetTrace(eCEM_TraceLogType kind, char const* format, ...) override __attribute__((format(printf, 3, 4)));
  uint32_t u32CreateAsyncJobCoeSdoUpload(uint32_t number, eECM_AddressType type, uint16_t address, uint16_t index,
                                         uint8_t subIndex, uint32_t completeAccess, uint8_t* buffer,
                                         uint32_t bufferSize, uint32_t* receivedLength, uint32_t timeout,
                                         CEM_FUNC_COE_SDO_UPLOAD_DONE callback, CEM_ASYNC_JOB_REPLY reply) override;
  uint32_t u32CreateAsyncJobCoeSdoDownload(uint32_t number, eECM_AddressType type, uint16_t address, uint16_t index,
                                           uint8_t subIndex, uint32_t completeAccess, uint8_t* data,
                                           uint32_t dataLength, uint32_t timeout,
                                           CEM_FUNC_COE_SDO_DOWNLOAD_DONE callback,
                                           CEM_ASYNC_JOB_REPLY reply) override;
  uint32_t u32CreateAsyncJobSoeParamRead(uint32_t number, eECM_AddressType type, uint16_t address, uint8_t driveNo,
                                         rECM_SOE_ELEMENT_FLAGS* flags, uint16_t idn, uint8_t* buffer,
                                         uint32_t bufferSize, uint32_t* receivedLength, uint32_t timeout,
                                         CEM_FUNC_SOE_PARAM_READ_DONE callback, CEM_ASYNC_JOB_REPLY reply) override;
  uint32_t u32CreateAsyncJobSoeParamWrite(uint32_t number, eECM_AddressType type, uint16_t address, uint8_t driveNo,
                                          rECM_SOE_ELEMENT_FLAGS* flags, uint16_t idn, uint8_t* data,
                                          uint32_t dataLength, uint32_t timeout,
                                          CEM_FUNC_SOE_PARAM_WRITE_DONE callback, CEM_ASYNC_JOB_REPLY reply) override;
  uint32_t u32GetTraceIndex() override;
  uint32_t u32CheckConsistentCycleTime(bool trace) override;
  uint32_t u32CheckValidCycleTime() override;
  uint32_t u32SetLinkLayerConfigInfo(eCEM_LinkLayerType type, const rCEM_LINK_LAYER_CONFIG_INFO* info) override;
  uint32_t u32SetEthercatTimeToLinkLayer() override;
  uint32_t u32MasterStartup() override;
  uint32_t u32MasterStartupAndSetConfig() override;
  uint32_t u32CheckCycleTime(bool trace) override;
  uint32_t u32GetTargetState(eCEM_SystemComponentState state, eECM_State* target) override;
  uint32_t u32GetInitialTaskDefaultConfig(const char* name, rCEM_TASK_DEFAULT_CONFIG* config) override;
  uint32_t u32SetTaskDefaultConfig(const rCEM_TASK_DEFAULT_CONFIG* config) override;
  uint32_t u32RegisterInstanceTrace() override;
  uint32_t u32GetDcStartTimeHookInstance(ECM_UINT32 number, eECM_AddressType type, ECM_UINT16 address,
                                         ECM_UINT64* startTime) override;
  uint32_t u32LinkLayerLogMsgHookInstance(unsigned int level, char const* text, ...) override;
  uint32_t u32CoeEmergencyHandler(rECM_EVENT_CALLBACK_PARAMS* params) override;
  uint32_t u32MasterEventStateChangedHandler(rECM_EVENT_CALLBACK_PARAMS* params) override;
  uint32_t u32MasterEventHookInstance(eECM_MasterEventType type, rECM_EVENT_CALLBACK_PARAMS* params) override;
  uint32_t u32CustomizeMasterOd() override;
  uint32_t u32SetConfigFiles(const char* ini, const char* eni) override;
  uint32_t u32SetConfigFilesInternalStopCyclic(const char* ini, const char* eni) override;
  uint32_t u32SetConfigFilesInternal(const char* ini, const char* eni) override;
  uint32_t u32LogMasterConfigParams(uECM_MASTER_CONFIG_PARAMS* params) override;
  uint32_t u32LogMasterDcConfigParams(uECM_DC_CONFIG_PARAMS* params) override;
  uint32_t u32LogMasterDcmConfigParams(uECM_DCM_CONFIG_PARAMS* params) override;
  uint32_t u32EoeEndpointLoad() override;
  uint32_t u32SetSyncStartOffset(const uint64_t* offsetNs) override;
  uint32_t u32CheckMasterStateTransition(eECM_State state) override;
  uint32_t u32BuildDataLayerRtUris() override;

  // Hooks the stack calls with the instance as context.
  static ECM_UINT32 u32MasterEventHookStatic(void* context, ECM_UINT32 number, eECM_MasterEventType type,
                                             rECM_EVENT_CALLBACK_PARAMS* params);
  static ECM_UINT32 u32GetDcStartTimeHook(void* context, ECM_UINT32 number, eECM_AddressType type,
                                          ECM_UINT16 address, ECM_UINT64* startTime);
  static uint32_t u32LinkLayerLogMsgHook(void* context, uint32_t level, const char* format, ...)
      __attribute__((format(printf, 3, 4)));

 private:
  // The parts of the instance, for the module's tests; a callable reaches the
  // instance's job factory.
  friend struct EthercatMasterParts;
  friend class EthercatCallable2;
  InstanceData* instanceData() const { return m_poInstanceData; }
  LinkLayerInst* linkLayer() const { return m_poLinkLayer; }
  DataLayerRtInst* dataLayerRt() const { return m_poDataLayerRt; }
  SchedulerMgmt3* schedulerMgmt() const { return m_poSchedulerMgmt; }
  DiagnosisProxyInst* diagnosis() const { return m_poDiagnosis; }
  JobFactory* jobFactory() const { return m_poJobFactory; }
  AsyncJobMgmt* asyncJobs() const { return m_poAsyncJobs; }
  BackgroundWorkerInst* fileTransfers() const { return m_poBackgroundWorker; }
  DataLayerNrtInst* dataLayerNrt() const { return m_poDataLayerNrt; }

  [[gnu::visibility("hidden")]] void vDeleteFeatures();
  [[gnu::visibility("hidden")]] uint32_t u32ResetIrqThreads();

  // In the order of the instance's composition.
  SchedulerMgmt3* m_poSchedulerMgmt = nullptr;
  JobFactory* m_poJobFactory = nullptr;
  uint32_t m_u32Status = CEM_STATUS_DESTROYED;
  ManagerData* m_poManagerData;
  InstanceData* m_poInstanceData = nullptr;
  SlaveStatisticsInst* m_poSlaveStatistics = nullptr;
  DiagnosisProxyInst* m_poDiagnosis = nullptr;
  LinkLayerInst* m_poLinkLayer = nullptr;
  PathServiceInst* m_poPathService = nullptr;
  BackgroundWorkerInst* m_poBackgroundWorker = nullptr;
  AsyncJobMgmt* m_poAsyncJobs = nullptr;
  DataLayerRtInst* m_poDataLayerRt = nullptr;
  DataLayerNrtInst* m_poDataLayerNrt = nullptr;
  MasterConfigInst* m_poMasterConfig = nullptr;
  TaskConfigInst* m_poTaskConfig = nullptr;
  MasterSyncUnitsInst* m_poMasterSyncUnits = nullptr;
  uint32_t m_u32TraceIndex = 0;
};

}  // namespace comm::ethercat::master
