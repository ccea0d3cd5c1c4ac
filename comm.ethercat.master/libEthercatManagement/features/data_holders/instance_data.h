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

// The master status record of an instance (124 bytes).
using MasterStaticRecord = SeqRecord<sizeof(rCEM_DATA_LAYER_RT_INPUT_MASTER_STATIC)>;

// Per-kind frame statistics: state, then min/act/max.
struct rCEM_FRAME_STATISTICS_STATE {
  uint32_t u32State;
  rCEM_MIN_ACT_MAX_UNSIGNED rValues;
};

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
  virtual uint32_t u32GetLinkLayerConfigInfo(uint32_t type, rCEM_LINK_LAYER_CONFIG_INFO* out) const;
  virtual uint32_t u32SetLinkLayerConfigInfo(uint32_t type, const rCEM_LINK_LAYER_CONFIG_INFO* in);
  virtual uint32_t u32GetLinkLayerOnlineInfo(uint32_t type, rCEM_LINK_LAYER_CONFIG_INFO* out) const;
  virtual uint32_t u32SetLinkLayerOnlineInfo(uint32_t type, const rCEM_LINK_LAYER_CONFIG_INFO* in);
  virtual uint32_t u32GetLinkLayerRefClockSupported(bool* out) const;
  virtual uint32_t u32SetLinkLayerRefClockSupported(bool value);
  virtual uint32_t u32GetLinkLayerHandle(uint32_t type, void** out) const;
  virtual uint32_t u32SetLinkLayerHandle(uint32_t type, void* handle);
  virtual uint32_t u32GetLinkLayerFunctionItf(uint32_t type, rCEM_IP_CORE_FUNCTION_ENTRIES* out) const;
  virtual uint32_t u32SetLinkLayerFunctionItf(uint32_t type, const rCEM_IP_CORE_FUNCTION_ENTRIES* in);
  virtual uint32_t u32GetLinkLayerStatisticCounters(uint32_t type, rCEM_LINK_LAYER_STATISTIC_COUNTERS* out) const;
  virtual uint32_t u32SetLinkLayerStatisticCounters(uint32_t type, const rCEM_LINK_LAYER_STATISTIC_COUNTERS* in);
  virtual uint32_t u32GetNumThreadedIrqInfos(uint32_t type, unsigned int* out) const;
  virtual uint32_t u32GetThreadedIrqInfos(uint32_t type, rEMLL_ECM_IP_CORE_THREADED_IRQ_INFO* out, unsigned int capacity,
                                          unsigned int* count) const;
  virtual uint32_t u32SetThreadedIrqInfos(uint32_t type, const rEMLL_ECM_IP_CORE_THREADED_IRQ_INFO* in,
                                          unsigned int count);

  // Frame statistics per cycle: kind 0 cyclic, 1 acyclic, 2 EoE.
  virtual uint32_t u32GetFramesPerCycle(uint32_t kind, rCEM_MIN_ACT_MAX_UNSIGNED* out) const;
  virtual uint32_t u32SetFramesPerCycle(uint32_t kind, const rCEM_MIN_ACT_MAX_UNSIGNED* in);
  virtual uint32_t u32GetFramesPerCycleStatisticsState(uint32_t kind, uint32_t* out) const;
  virtual uint32_t u32SetFramesPerCycleStatisticsState(uint32_t kind, uint32_t state);

  // Cycle counters (wrap at 2^32): 0 base-cycle starts, 1 rx processing,
  // 2 EoE endpoint admin, 3 EoE switching, 4 admin, 5 acyclic, 6 cyclic.
  enum Counter { kBaseCycleStart, kProcessAllRx, kEoeEndpointAdmin, kEoeSwitching, kProcessAdmin, kSendAcyclic,
                 kSendCyclic, kCounters };
  uint32_t u32GetCounter(Counter c, uint32_t* out) const;
  uint32_t u32SetCounter(Counter c, uint32_t value);
  uint32_t u32IncCounter(Counter c);
  virtual uint32_t u32GetProcessAllRxFramesCnt(uint32_t* out) const { return u32GetCounter(kProcessAllRx, out); }
  virtual uint32_t u32IncSendAllCyclicFramesCnt() { return u32IncCounter(kSendCyclic); }
  virtual uint32_t u32GetSendAllCyclicFramesCnt(uint32_t* out) const { return u32GetCounter(kSendCyclic, out); }
  virtual uint32_t u32SetSendAllCyclicFramesCnt(uint32_t v) { return u32SetCounter(kSendCyclic, v); }

  // Plain values.
  virtual uint32_t u32GetCyclic(bool* out) const;
  virtual uint32_t u32SetCyclic(bool value);
  virtual bool boCyclic() const { return m_cyclic.load(std::memory_order_acquire); }
  virtual uint32_t u32GetCreateTime(int64_t* out) const;
  virtual uint32_t u32SetCreateTime(int64_t value);
  virtual uint32_t u32GetInterfaceNumber(uint32_t* out) const;
  virtual uint32_t u32SetInterfaceNumber(uint32_t value);
  virtual uint32_t u32GetTraceIndex(uint32_t* out) const;
  virtual uint32_t u32SetTraceIndex(uint32_t value);
  virtual uint32_t u32GetMasterHookHandle(uint64_t* out) const;
  virtual uint32_t u32SetMasterHookHandle(uint64_t value);
  virtual uint32_t u32GetInvalidOrInconsistentField(uint32_t* out) const;
  virtual uint32_t u32SetInvalidOrInconsistentField(uint32_t value);
  // Sets or clears the bits of mask in one atomic step; before and after
  // receive the field around it.
  virtual uint32_t u32ChangeInvalidOrInconsistentBits(uint32_t mask, bool set, uint32_t* before, uint32_t* after);
  virtual uint32_t u32GetPortError(bool* out) const;
  virtual uint32_t u32SetPortError(bool value);
  virtual uint32_t u32GetMasterStatus(uint32_t* out) const;
  virtual uint32_t u32GetPrevProcessDataCycleMasterState(int32_t* out) const;
  virtual uint32_t u32SetPrevProcessDataCycleMasterState(int32_t value);
  virtual uint32_t u32GetBaseCycleStartTimeLatchState(uint32_t* out) const;
  virtual uint32_t u32SetBaseCycleStartTimeLatchState(uint32_t value);
  virtual uint32_t u32GetStartupLinkDelay(uint32_t* out) const;
  virtual uint32_t u32SetStartupLinkDelay(uint32_t value);
  virtual uint32_t u32GetNicTimeSyncStatus(uint32_t* out) const;
  virtual uint32_t u32SetNicTimeSyncStatus(uint32_t value);
  virtual uint32_t u32GetNodeBuilderInstance(INodeBuilderInstance** out) const;
  virtual uint32_t u32SetNodeBuilderInstance(INodeBuilderInstance* value);
  virtual uint32_t u32GetNrtProvider(comm::datalayer::IProvider** out) const;
  virtual uint32_t u32SetNrtProvider(comm::datalayer::IProvider* value);
  virtual uint32_t u32GetRtProvider(comm::datalayer::IProvider** out) const;
  virtual uint32_t u32SetRtProvider(comm::datalayer::IProvider* value);
  virtual uint32_t u32GetDlClient(comm::datalayer::IClient** out) const;
  virtual uint32_t u32SetDlClient(comm::datalayer::IClient* value);

  // Texts of at most 511 characters.
  virtual uint32_t u32GetInstanceName(char* buffer, size_t size) const;
  virtual uint32_t u32SetInstanceName(const char* text);
  virtual uint32_t u32GetFolderName(char* buffer, size_t size) const;
  virtual uint32_t u32SetFolderName(const char* text);
  virtual uint32_t u32GetDataLayerRtInputUri(char* buffer, size_t size) const;
  virtual uint32_t u32SetDataLayerRtInputUri(const char* text);
  virtual uint32_t u32GetDataLayerRtOutputUri(char* buffer, size_t size) const;
  virtual uint32_t u32SetDataLayerRtOutputUri(const char* text);

  // Master status record.
  virtual uint32_t u32GetDataLayerRtInputMasterStatic(MasterStaticRecord** out) const;
  virtual uint32_t u32SetDataLayerRtInputMasterStatic(MasterStaticRecord* record);
  // The output master record: not owned, only kept and handed back.
  virtual uint32_t u32GetDataLayerRtOutputMasterStatic(rCEM_DATA_LAYER_RT_OUTPUT_MASTER_STATIC** out) const;
  virtual uint32_t u32SetDataLayerRtOutputMasterStatic(rCEM_DATA_LAYER_RT_OUTPUT_MASTER_STATIC* record);
  virtual uint32_t u32GetMasterStateCurrent(uint32_t* out) const;
  virtual uint32_t u32SetMasterStateCurrent(uint32_t value);
  virtual uint32_t u32GetMasterStateRequested(uint32_t* out) const;
  virtual uint32_t u32SetMasterStateRequested(uint32_t value);
  virtual uint32_t u32GetBaseCycleTimeNs(uint32_t* out) const;
  virtual uint32_t u32GetSendOffsetNs(uint32_t* out) const;
  virtual uint32_t u32GetDcSyncShiftTimeNs(uint32_t* out) const;
  virtual uint32_t u32GetBaseCycleStartTimeCalculatedNs(uint64_t* out) const;
  virtual uint32_t u32SetBaseCycleStartTimeCalculatedNs(uint64_t value);
  virtual uint32_t u32ExtrapolateBaseCycleStartTimeCalculatedNs();

  // Settings, EoE endpoint, task configuration.
  virtual uint32_t u32GetMasterIniSettings(MasterIniSettings* out) const;
  virtual uint32_t u32SetMasterIniSettings(const MasterIniSettings* in);
  virtual uint32_t u32GetMasterActSettings(MasterActSettings* out) const;
  virtual uint32_t u32SetMasterActSettings(const MasterActSettings* in);
  virtual uint32_t u32GetMasterActSyncMode(eCEM_SyncMode* out) const;
  virtual uint32_t u32GetEoeEndpointConfigInfo(rCEM_EOE_ENDPOINT_CONFIG_INFO* out) const;
  virtual uint32_t u32SetEoeEndpointConfigInfo(const rCEM_EOE_ENDPOINT_CONFIG_INFO* in);
  virtual uint32_t u32GetTaskDefaultConfig(rCEM_TASK_DEFAULT_CONFIG* out) const;
  virtual uint32_t u32SetTaskDefaultConfig(const rCEM_TASK_DEFAULT_CONFIG* in);

  // Job thread event.
  virtual uint32_t u32SetAsyncJobMgmtMailboxRspEvent();
  virtual uint32_t u32CheckAsyncJobMgmtMailboxRspEvent();
  virtual uint32_t u32SetAsyncJobMgmtThreadEvent();
  virtual uint32_t u32WaitAsyncJobMgmtThreadEvent();
  // As above, but returns after the time at the latest; `signalled` tells
  // whether the event came.
  virtual uint32_t u32WaitAsyncJobMgmtThreadEventFor(uint32_t ms, bool* signalled = nullptr);

  uint32_t u32GetLinkLayerIdx(uint32_t type, unsigned int* index) const;

  // Scheduler registration: the factory and the component live here
  // between registration and unregistration.
  virtual uint32_t u32GetCallableFactory(std::shared_ptr<EthercatCallableFactory>& out) const;
  virtual uint32_t u32SetCallableFactory(std::shared_ptr<EthercatCallableFactory> in);
  virtual uint32_t u32GetCallableFactory2(std::shared_ptr<EthercatCallableFactory2>& out) const;
  virtual uint32_t u32SetCallableFactory2(const std::shared_ptr<EthercatCallableFactory2>& in);
  virtual uint32_t u32GetSystemComponent(std::shared_ptr<common::systemhandler::IComponent>& out) const;
  virtual uint32_t u32SetSystemComponent(const std::shared_ptr<common::systemhandler::IComponent>& in);
  virtual uint32_t u32GetTaskConfigInfo(rCEM_TASK_CONFIG_INFO* out) const;
  virtual uint32_t u32SetTaskConfigInfo(const rCEM_TASK_CONFIG_INFO* in);
  // The start time the scheduler handed with the tick (Unix ns).
  virtual uint32_t u32GetCalculatedStartTimeProvidedByScheduler(bool* provided, uint64_t* value) const;
  virtual uint32_t u32SetCalculatedStartTimeProvidedByScheduler(bool provided, uint64_t value);
  virtual uint32_t u32SetBaseCycleStartTimeCurrentNs(uint64_t value);
  virtual uint32_t u32GetBaseCycleStartTimeCurrentNs(uint64_t* out) const;
  virtual uint32_t u32GetLinkLayerStatisticsState(uint32_t* out) const;
  virtual uint32_t u32SetLinkLayerStatisticsState(uint32_t value);
  virtual uint32_t u32GetBaseCycleTimeUs(uint32_t* out) const;

  // Active diagnoses of the instance (detailed codes).
  uint32_t u32IsDiagnosisActive(bool warning, uint32_t code, bool* active) const;
  uint32_t u32SetDiagnosisActive(bool warning, uint32_t code, bool active);
  std::vector<uint32_t> activeDiagnoses(bool warning) const;
  void vClearDiagnoses(bool warning);

 private:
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
  SeqRecord<sizeof(rCEM_IP_CORE_FUNCTION_ENTRIES)> m_linkItf[2];
  std::vector<rEMLL_ECM_IP_CORE_THREADED_IRQ_INFO> m_irqInfos[2];
  char m_instanceName[CEM_TEXT_SIZE] = {};
  char m_folderName[CEM_TEXT_SIZE] = {};
  std::atomic<uint32_t> m_statusWord{0};
  std::atomic<int32_t> m_prevCycleState{0};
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
  std::atomic<uint32_t> m_latchState{0};
  std::atomic<uint32_t> m_startupLinkState{0};
  MasterIniSettings m_iniSettings;
  MasterActSettings m_actSettings;
  std::atomic<int32_t> m_actSyncMode{0};  // the active settings' mode, for the cycle
  rCEM_TASK_DEFAULT_CONFIG m_taskConfig;
  SeqRecord<sizeof(rCEM_LINK_LAYER_STATISTIC_COUNTERS)> m_linkStatistics;
  std::atomic<uint32_t> m_frameStatState[3]{};
  SeqRecord<sizeof(rCEM_MIN_ACT_MAX_UNSIGNED)> m_frameStat[3];
  std::atomic<uint32_t> m_mailboxRspCount{0};
  std::condition_variable_any m_jobCondition;
  InheritMutex m_jobMutex;
  bool m_jobPending = false;  // under m_jobMutex
  std::atomic<uint32_t> m_nicTimeSync{0};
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
  std::atomic<uint32_t> m_linkStatState{0};
};

}  // namespace comm::ethercat::master
