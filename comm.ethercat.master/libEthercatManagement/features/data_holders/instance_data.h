#pragma once
// The store of one master instance. Values shared between the cycle, the
// provider threads, the stack's hooks and the job threads are atomics;
// multi-field records (master status record, link-layer records, frame and
// link-layer statistics) are published through a sequence counter and
// copied out whole, so what the cycle reads neither locks nor allocates.
// Texts, settings and lists change only on the configuration path and are
// guarded by one priority-inheriting mutex that the cycle never takes.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "cem_results.h"
#include "cem_types.h"
#include "ecatlink/link_contract.h"
#include "features/data_holders/master_settings.h"
#include "features/data_holders/seq_record.h"
#include "filesystem_helper/inherit_mutex.h"

namespace comm::datalayer {
class IProvider;
class IClient;
}  // namespace comm::datalayer

namespace common::systemhandler {
class IComponent;
}

namespace comm::ethercat::master {

class INodeBuilderInstance;
class EthercatCallableFactory;
class EthercatCallableFactory2;

static_assert(sizeof(rEMLL_ECM_IP_CORE_FUNCTION_ITF) == 408);

// The master status record of an instance (124 bytes).
using MasterStaticRecord = SeqRecord<sizeof(rCEM_DATA_LAYER_RT_INPUT_MASTER_STATIC)>;

// Per-kind frame statistics: state, then min/act/max.
struct rCEM_FRAME_STATISTICS_STATE {
  uint32_t u32State;
  rCEM_MIN_ACT_MAX_UNSIGNED rValues;
};

class DiagnosisProxyInst;

class InstanceData final {
 public:
  InstanceData();
  ~InstanceData();
  InstanceData(const InstanceData&) = delete;
  InstanceData& operator=(const InstanceData&) = delete;

  // Slave statistics settings (raw values: 0 until set).
  virtual uint32_t u32GetSlaveStatisticsSingleShotLastTriggerEpochMs(uint64_t* out) const;
  virtual uint32_t u32SetSlaveStatisticsSingleShotLastTriggerEpochMs(uint64_t value);
  virtual uint32_t u32GetSlaveStatisticsSingleShotInhibitTimeRawMs(uint32_t* out) const;
  virtual uint32_t u32SetSlaveStatisticsSingleShotInhibitTimeRawMs(uint32_t value);
  virtual uint32_t u32GetSlaveStatisticsAutoEnable(bool* out) const;
  virtual uint32_t u32SetSlaveStatisticsAutoEnable(bool value);
  virtual uint32_t u32GetSlaveStatisticsAutoIdleTimeRawMs(uint32_t* out) const;
  virtual uint32_t u32SetSlaveStatisticsAutoIdleTimeRawMs(uint32_t value);

  // Link-layer records (type 0 only; type 1 answers 0xF0ECFFFF).
  virtual uint32_t u32GetLinkLayerConfigInfo(eCEM_LinkLayerType type, rCEM_LINK_LAYER_CONFIG_INFO* out) const;
  virtual uint32_t u32SetLinkLayerConfigInfo(eCEM_LinkLayerType type, const rCEM_LINK_LAYER_CONFIG_INFO* in);
  virtual uint32_t u32GetLinkLayerOnlineInfo(eCEM_LinkLayerType type, rCEM_LINK_LAYER_CONFIG_INFO* out) const;
  virtual uint32_t u32SetLinkLayerOnlineInfo(eCEM_LinkLayerType type, const rCEM_LINK_LAYER_CONFIG_INFO* in);
  virtual uint32_t u32GetLinkLayerRefClockSupported(bool* out) const;
  virtual uint32_t u32SetLinkLayerRefClockSupported(bool value);
  virtual uint32_t u32GetLinkLayerHandle(eCEM_LinkLayerType type, void** out) const;
  virtual uint32_t u32SetLinkLayerHandle(eCEM_LinkLayerType type, void* handle);
  virtual uint32_t u32GetLinkLayerFunctionItf(eCEM_LinkLayerType type, rEMLL_ECM_IP_CORE_FUNCTION_ITF* out) const;
  virtual uint32_t u32SetLinkLayerFunctionItf(eCEM_LinkLayerType type, const rEMLL_ECM_IP_CORE_FUNCTION_ITF* in);

  // Scheduler registration: the factories and the component live here
  // between registration and unregistration.
  virtual uint32_t u32GetCallableFactory(std::shared_ptr<EthercatCallableFactory>& out) const;
  virtual uint32_t u32SetCallableFactory(std::shared_ptr<EthercatCallableFactory> in);
  virtual uint32_t u32GetCallableFactory2(std::shared_ptr<EthercatCallableFactory2>& out) const;
  virtual uint32_t u32SetCallableFactory2(std::shared_ptr<EthercatCallableFactory2> in);

  virtual uint32_t u32GetBaseCycleTimeNs(uint32_t* out) const;
  virtual uint32_t u32GetSendOffsetNs(uint32_t* out) const;

  // Statistics states: 0 reset requested, 1 first sample, 2 running.
  virtual uint32_t u32GetLinkLayerStatisticsState(eCEM_LinkLayerStatisticsState* out) const;
  virtual uint32_t u32SetLinkLayerStatisticsState(eCEM_LinkLayerStatisticsState value);
  virtual uint32_t u32GetNumAcyclicFramesPerCycleStatisticsState(eCEM_FrameStatisticsState* out) const {
    return u32GetFrameState(kAcyclicFrames, out);
  }
  virtual uint32_t u32SetNumAcyclicFramesPerCycleStatisticsState(eCEM_FrameStatisticsState value) {
    return u32SetFrameState(kAcyclicFrames, value);
  }
  virtual uint32_t u32GetNumCyclicFramesPerCycleStatisticsState(eCEM_FrameStatisticsState* out) const {
    return u32GetFrameState(kCyclicFrames, out);
  }
  virtual uint32_t u32SetNumCyclicFramesPerCycleStatisticsState(eCEM_FrameStatisticsState value) {
    return u32SetFrameState(kCyclicFrames, value);
  }
  virtual uint32_t u32GetNumEoeFramesPerCycleStatisticsState(eCEM_FrameStatisticsState* out) const {
    return u32GetFrameState(kEoeFrames, out);
  }
  virtual uint32_t u32SetNumEoeFramesPerCycleStatisticsState(eCEM_FrameStatisticsState value) {
    return u32SetFrameState(kEoeFrames, value);
  }
  virtual uint32_t u32GetNumCyclicFramesPerCycle(rCEM_MIN_ACT_MAX_UNSIGNED* out) const {
    return u32GetFrames(kCyclicFrames, out);
  }
  virtual uint32_t u32SetNumCyclicFramesPerCycle(const rCEM_MIN_ACT_MAX_UNSIGNED* in) {
    return u32SetFrames(kCyclicFrames, in);
  }
  virtual uint32_t u32GetNumAcyclicFramesPerCycle(rCEM_MIN_ACT_MAX_UNSIGNED* out) const {
    return u32GetFrames(kAcyclicFrames, out);
  }
  virtual uint32_t u32SetNumAcyclicFramesPerCycle(const rCEM_MIN_ACT_MAX_UNSIGNED* in) {
    return u32SetFrames(kAcyclicFrames, in);
  }
  virtual uint32_t u32GetNumEoeFramesPerCycle(rCEM_MIN_ACT_MAX_UNSIGNED* out) const {
    return u32GetFrames(kEoeFrames, out);
  }
  virtual uint32_t u32SetNumEoeFramesPerCycle(const rCEM_MIN_ACT_MAX_UNSIGNED* in) {
    return u32SetFrames(kEoeFrames, in);
  }

  virtual uint32_t u32GetDcSyncShiftTimeNs(uint32_t* out) const;
  virtual uint32_t u32GetBaseCycleStartTimeLatchState(eCEM_LatchState* out) const;
  virtual uint32_t u32SetBaseCycleStartTimeLatchState(eCEM_LatchState value);
  // The start time the scheduler handed with the tick (Unix ns) and the
  // flag that it did.
  virtual uint32_t u32GetCalculatedStartTimeProvidedByScheduler(bool* provided) const;
  virtual uint32_t u32SetCalculatedStartTimeProvidedByScheduler(bool provided);
  virtual uint32_t u32GetCalculatedStartTimeProvidedByScheduler(uint64_t* value) const;
  virtual uint32_t u32SetCalculatedStartTimeProvidedByScheduler(uint64_t value);
  virtual uint32_t u32GetStartupLinkDelay(eCEM_StartUpLinkState* out) const;
  virtual uint32_t u32SetStartupLinkDelay(eCEM_StartUpLinkState value);
  virtual uint32_t u32GetBaseCycleStartTimeCurrentNs(uint64_t* out) const;
  virtual uint32_t u32SetBaseCycleStartTimeCurrentNs(uint64_t value);
  virtual uint32_t u32GetBaseCycleStartTimeCalculatedNs(uint64_t* out) const;
  virtual uint32_t u32SetBaseCycleStartTimeCalculatedNs(uint64_t value);
  virtual uint32_t u32ExtrapolateBaseCycleStartTimeCalculatedNs();
  virtual uint32_t u32GetNodeBuilderInstance(INodeBuilderInstance** out) const;
  virtual uint32_t u32SetNodeBuilderInstance(INodeBuilderInstance* value);
  virtual uint32_t u32GetInstanceName(char* buffer, size_t size) const;
  virtual uint32_t u32SetInstanceName(const char* text);
  virtual uint32_t u32GetSystemComponent(std::shared_ptr<common::systemhandler::IComponent>& out) const;
  virtual uint32_t u32SetSystemComponent(std::shared_ptr<common::systemhandler::IComponent> in);

  // Cycle counters, wrapping at 2^32.
  virtual uint32_t u32GetSendAllAcyclicFramesCnt(uint32_t* out) const { return u32GetCounter(kSendAcyclic, out); }
  virtual uint32_t u32SetSendAllAcyclicFramesCnt(uint32_t value) { return u32SetCounter(kSendAcyclic, value); }
  virtual uint32_t u32IncSendAllAcyclicFramesCnt() { return u32IncCounter(kSendAcyclic); }
  virtual uint32_t u32GetSendAllCyclicFramesCnt(uint32_t* out) const { return u32GetCounter(kSendCyclic, out); }
  virtual uint32_t u32SetSendAllCyclicFramesCnt(uint32_t value) { return u32SetCounter(kSendCyclic, value); }
  virtual uint32_t u32IncSendAllCyclicFramesCnt() { return u32IncCounter(kSendCyclic); }
  virtual uint32_t u32GetEoeEndpointProcessAdminCnt(uint32_t* out) const {
    return u32GetCounter(kEoeEndpointAdmin, out);
  }
  virtual uint32_t u32SetEoeEndpointProcessAdminCnt(uint32_t value) { return u32SetCounter(kEoeEndpointAdmin, value); }
  virtual uint32_t u32IncEoeEndpointProcessAdminCnt() { return u32IncCounter(kEoeEndpointAdmin); }
  virtual uint32_t u32GetEoeSwitchingFramesCnt(uint32_t* out) const { return u32GetCounter(kEoeSwitching, out); }
  virtual uint32_t u32SetEoeSwitchingFramesCnt(uint32_t value) { return u32SetCounter(kEoeSwitching, value); }
  virtual uint32_t u32IncEoeSwitchingFramesCnt() { return u32IncCounter(kEoeSwitching); }
  virtual uint32_t u32GetProcessAdminCnt(uint32_t* out) const { return u32GetCounter(kProcessAdmin, out); }
  virtual uint32_t u32SetProcessAdminCnt(uint32_t value) { return u32SetCounter(kProcessAdmin, value); }
  virtual uint32_t u32IncProcessAdminCnt() { return u32IncCounter(kProcessAdmin); }
  virtual uint32_t u32GetProcessAllRxFramesCnt(uint32_t* out) const { return u32GetCounter(kProcessAllRx, out); }
  virtual uint32_t u32SetProcessAllRxFramesCnt(uint32_t value) { return u32SetCounter(kProcessAllRx, value); }
  virtual uint32_t u32IncProcessAllRxFramesCnt() { return u32IncCounter(kProcessAllRx); }
  virtual uint32_t u32GetBaseCycleStartCnt(uint32_t* out) const { return u32GetCounter(kBaseCycleStart, out); }
  virtual uint32_t u32SetBaseCycleStartCnt(uint32_t value) { return u32SetCounter(kBaseCycleStart, value); }
  virtual uint32_t u32IncBaseCycleStartCnt() { return u32IncCounter(kBaseCycleStart); }

  virtual uint32_t u32GetCyclic(bool* out) const;
  virtual uint32_t u32SetCyclic(bool value);
  virtual bool boCyclic() const { return m_cyclic.load(std::memory_order_acquire); }
  virtual uint32_t u32GetCreateTime(int64_t* out) const;
  virtual uint32_t u32SetCreateTime(int64_t value);
  virtual uint32_t u32GetFolderName(char* buffer, size_t size) const;
  virtual uint32_t u32SetFolderName(const char* text);
  virtual uint32_t u32GetPortError(bool* out) const;
  virtual uint32_t u32SetPortError(bool value);
  virtual uint32_t u32GetMasterStatus(uCEM_MASTER_STATUS* out) const;
  virtual uint32_t u32GetPrevProcessDataCycleMasterState(eCEM_State* out) const;
  virtual uint32_t u32SetPrevProcessDataCycleMasterState(eCEM_State value);
  virtual uint32_t u32GetMasterHookHandle(uint64_t* out) const;
  virtual uint32_t u32SetMasterHookHandle(uint64_t value);
  virtual uint32_t u32GetInterfaceNumber(uint32_t* out) const;
  virtual uint32_t u32SetInterfaceNumber(uint32_t value);
  virtual uint32_t u32GetInvalidOrInconsistentField(uint32_t* out) const;
  virtual uint32_t u32SetInvalidOrInconsistentField(uint32_t value);
  virtual uint32_t u32GetMasterStateRequested(uint32_t* out) const;
  virtual uint32_t u32SetMasterStateRequested(uint32_t value);
  virtual uint32_t u32GetMasterStateCurrent(uint32_t* out) const;
  virtual uint32_t u32SetMasterStateCurrent(uint32_t value);
  virtual uint32_t u32GetEoeEndpointConfigInfo(rCEM_EOE_ENDPOINT_CONFIG_INFO* out) const;
  virtual uint32_t u32SetEoeEndpointConfigInfo(const rCEM_EOE_ENDPOINT_CONFIG_INFO* in);
  virtual uint32_t u32GetDataLayerRtInputUri(char* buffer, size_t size) const;
  virtual uint32_t u32SetDataLayerRtInputUri(const char* text);
  virtual uint32_t u32GetDataLayerRtOutputUri(char* buffer, size_t size) const;
  virtual uint32_t u32SetDataLayerRtOutputUri(const char* text);
  virtual uint32_t u32GetDataLayerRtInputMasterStatic(MasterStaticRecord** out) const;
  virtual uint32_t u32SetDataLayerRtInputMasterStatic(MasterStaticRecord* record);
  // The output master record: not owned, only kept and handed back.
  virtual uint32_t u32GetDataLayerRtOutputMasterStatic(rCEM_DATA_LAYER_RT_OUTPUT_MASTER_STATIC** out) const;
  virtual uint32_t u32SetDataLayerRtOutputMasterStatic(rCEM_DATA_LAYER_RT_OUTPUT_MASTER_STATIC* record);
  virtual uint32_t u32GetNrtProvider(comm::datalayer::IProvider** out) const;
  virtual uint32_t u32SetNrtProvider(comm::datalayer::IProvider* value);
  virtual uint32_t u32GetRtProvider(comm::datalayer::IProvider** out) const;
  virtual uint32_t u32SetRtProvider(comm::datalayer::IProvider* value);
  virtual uint32_t u32GetDlClient(comm::datalayer::IClient** out) const;
  virtual uint32_t u32SetDlClient(comm::datalayer::IClient* value);
  virtual uint32_t u32GetMasterIniSettings(MasterIniSettings* out) const;
  virtual uint32_t u32SetMasterIniSettings(const MasterIniSettings* in);
  virtual uint32_t u32GetMasterActSettings(MasterActSettings* out) const;
  virtual uint32_t u32SetMasterActSettings(const MasterActSettings* in);
  virtual uint32_t u32GetMasterActSyncMode(eCEM_SyncMode* out) const;
  virtual uint32_t u32GetTaskDefaultConfig(rCEM_TASK_DEFAULT_CONFIG* out) const;
  virtual uint32_t u32SetTaskDefaultConfig(const rCEM_TASK_DEFAULT_CONFIG* in);

  // Job thread event.
  virtual uint32_t u32SetAsyncJobMgmtMailboxRspEvent();
  virtual uint32_t u32CheckAsyncJobMgmtMailboxRspEvent();
  virtual uint32_t u32SetAsyncJobMgmtThreadEvent();
  virtual uint32_t u32WaitAsyncJobMgmtThreadEvent();

  virtual uint32_t u32GetLinkLayerStatisticCounters(eCEM_LinkLayerType type,
                                                    rCEM_LINK_LAYER_STATISTIC_COUNTERS* out) const;
  virtual uint32_t u32SetLinkLayerStatisticCounters(eCEM_LinkLayerType type,
                                                    const rCEM_LINK_LAYER_STATISTIC_COUNTERS* in);
  virtual uint32_t u32GetNumThreadedIrqInfos(eCEM_LinkLayerType type, unsigned int* out) const;
  virtual uint32_t u32GetThreadedIrqInfos(eCEM_LinkLayerType type, rEMLL_ECM_IP_CORE_THREADED_IRQ_INFO* out,
                                          unsigned int capacity, unsigned int* count) const;
  virtual uint32_t u32SetThreadedIrqInfos(eCEM_LinkLayerType type, const rEMLL_ECM_IP_CORE_THREADED_IRQ_INFO* in,
                                          unsigned int count);
  virtual uint32_t u32GetNicTimeSyncStatus(eCEM_NicTimeSyncStatus* out) const;
  virtual uint32_t u32SetNicTimeSyncStatus(eCEM_NicTimeSyncStatus value);
  virtual uint32_t u32GetTraceIndex(uint32_t* out) const;
  virtual uint32_t u32SetTraceIndex(uint32_t value);
  virtual uint32_t u32GetTaskConfigInfo(rCEM_TASK_CONFIG_INFO* out) const;
  virtual uint32_t u32SetTaskConfigInfo(rCEM_TASK_CONFIG_INFO in);

  uint32_t u32GetLinkLayerIdx(eCEM_LinkLayerType type, unsigned int* index) const;

 private:
  // The instance's cycle-time checks change the field through the atomic
  // step below; the module's tests reach it through their access.
  friend class EthercatMaster;
  friend struct CemTestAccess;
  // Sets or clears the bits of mask in one atomic step, so that the two
  // cycle-time checks never lose each other's bit; before and after receive
  // the field around it.
  [[gnu::visibility("hidden")]] uint32_t u32ChangeInvalidOrInconsistentBits(uint32_t mask, bool set,
                                                                          uint32_t* before, uint32_t* after);
  // The diagnosis proxy works on the active sets directly.
  friend class DiagnosisProxyInst;
  [[gnu::visibility("hidden")]] bool boDiagnosisActive(bool warning, uint32_t code) const;
  [[gnu::visibility("hidden")]] void vSetDiagnosisActive(bool warning, uint32_t code, bool active);
  [[gnu::visibility("hidden")]] std::vector<uint32_t> activeDiagnoses(bool warning) const;
  [[gnu::visibility("hidden")]] void vClearDiagnoses(bool warning);

  enum Counter { kBaseCycleStart, kProcessAllRx, kEoeEndpointAdmin, kEoeSwitching, kProcessAdmin, kSendAcyclic,
                 kSendCyclic, kCounters };
  enum FrameKind { kCyclicFrames, kAcyclicFrames, kEoeFrames };
  [[gnu::visibility("hidden")]] uint32_t u32GetCounter(Counter c, uint32_t* out) const;
  [[gnu::visibility("hidden")]] uint32_t u32SetCounter(Counter c, uint32_t value);
  [[gnu::visibility("hidden")]] uint32_t u32IncCounter(Counter c);
  [[gnu::visibility("hidden")]] uint32_t u32GetFrames(FrameKind kind, rCEM_MIN_ACT_MAX_UNSIGNED* out) const;
  [[gnu::visibility("hidden")]] uint32_t u32SetFrames(FrameKind kind, const rCEM_MIN_ACT_MAX_UNSIGNED* in);
  [[gnu::visibility("hidden")]] uint32_t u32GetFrameState(FrameKind kind, eCEM_FrameStatisticsState* out) const;
  [[gnu::visibility("hidden")]] uint32_t u32SetFrameState(FrameKind kind, eCEM_FrameStatisticsState state);

  mutable InheritMutex m_mutex;  // texts, settings, lists; never taken by the cycle
  rCEM_EOE_ENDPOINT_CONFIG_INFO m_eoe{};
  std::atomic<INodeBuilderInstance*> m_nodeBuilder{nullptr};
  std::atomic<bool> m_cyclic{false};
  std::atomic<uint32_t> m_counters[kCounters];
  std::atomic<int64_t> m_createTime{0};
  std::atomic<uint32_t> m_interfaceNumber{0};
  char m_rtInputUri[CEM_TEXT_SIZE] = {};
  char m_rtOutputUri[CEM_TEXT_SIZE] = {};
  SeqRecord<sizeof(rCEM_LINK_LAYER_CONFIG_INFO)> m_linkConfig[2];
  SeqRecord<sizeof(rCEM_LINK_LAYER_CONFIG_INFO)> m_linkOnline[2];
  std::atomic<void*> m_linkHandle[2]{};
  SeqRecord<sizeof(rEMLL_ECM_IP_CORE_FUNCTION_ITF)> m_linkItf[2];
  std::vector<rEMLL_ECM_IP_CORE_THREADED_IRQ_INFO> m_irqInfos[2];
  char m_instanceName[CEM_TEXT_SIZE] = {};
  char m_folderName[CEM_TEXT_SIZE] = {};
  std::atomic<uint32_t> m_statusWord{0};
  std::atomic<eCEM_State> m_prevCycleState{eCEM_State_UNKNOWN};
  std::atomic<bool> m_refClockSupported{false};
  std::atomic<uint64_t> m_hookHandle{0};
  std::atomic<uint32_t> m_invalidField{0};
  std::atomic<MasterStaticRecord*> m_masterStatic{nullptr};
  std::atomic<rCEM_DATA_LAYER_RT_OUTPUT_MASTER_STATIC*> m_outputMasterStatic{nullptr};
  std::atomic<uint64_t> m_statsLastTriggerMs{0};
  std::atomic<uint32_t> m_statsInhibitRawMs{0};
  std::atomic<bool> m_statsAutoEnable{false};
  std::atomic<uint32_t> m_statsAutoIdleRawMs{0};
  std::atomic<comm::datalayer::IProvider*> m_nrtProvider{nullptr};
  std::atomic<comm::datalayer::IProvider*> m_rtProvider{nullptr};
  std::atomic<comm::datalayer::IClient*> m_dlClient{nullptr};
  std::atomic<eCEM_LatchState> m_latchState{eCEM_LatchState_NONE};
  std::atomic<eCEM_StartUpLinkState> m_startupLinkState{eCEM_StartUpLinkState_NONE};
  MasterIniSettings m_iniSettings;
  MasterActSettings m_actSettings;
  std::atomic<int32_t> m_actSyncMode{0};  // the active settings' mode, for the cycle
  rCEM_TASK_DEFAULT_CONFIG m_taskConfig;
  SeqRecord<sizeof(rCEM_LINK_LAYER_STATISTIC_COUNTERS)> m_linkStatistics;
  std::atomic<eCEM_FrameStatisticsState> m_frameStatState[3]{};
  SeqRecord<sizeof(rCEM_MIN_ACT_MAX_UNSIGNED)> m_frameStat[3];
  std::atomic<uint32_t> m_mailboxRspCount{0};
  std::condition_variable_any m_jobCondition;
  InheritMutex m_jobMutex;
  bool m_jobPending = false;  // under m_jobMutex
  std::atomic<eCEM_NicTimeSyncStatus> m_nicTimeSync{eCEM_NicTimeSyncStatus_UNKNOWN};
  std::atomic<uint32_t> m_traceIndex{0};
  mutable std::mutex m_sharedMutex;  // factory, component, task properties, diagnoses
  std::shared_ptr<EthercatCallableFactory> m_factory1;
  std::shared_ptr<EthercatCallableFactory2> m_factory;
  std::shared_ptr<common::systemhandler::IComponent> m_component;
  rCEM_TASK_CONFIG_INFO m_taskInfo{};
  std::set<uint32_t> m_activeErrors;
  std::set<uint32_t> m_activeWarnings;
  std::atomic<bool> m_schedStartProvided{false};
  std::atomic<uint64_t> m_schedStartTime{0};
  std::atomic<eCEM_LinkLayerStatisticsState> m_linkStatState{eCEM_LinkLayerStatisticsState_RESET};
};

}  // namespace comm::ethercat::master
