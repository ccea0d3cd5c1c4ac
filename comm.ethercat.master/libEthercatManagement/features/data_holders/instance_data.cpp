#include "features/data_holders/instance_data.h"

#include <cstddef>
#include <cstring>

#include "misc/cem_tools.h"

namespace comm::ethercat::master {

namespace {
using Static = rCEM_DATA_LAYER_RT_INPUT_MASTER_STATIC;

template <class T, class A>
uint32_t loadTo(const A& atom, T* out) {
  if (out == nullptr) return CEM_E_INVALID_ARG;
  *out = atom.load(std::memory_order_acquire);
  return CEM_S_OK;
}
template <class T, class A>
uint32_t storeFrom(A& atom, T value) {
  atom.store(value, std::memory_order_release);
  return CEM_S_OK;
}
}  // namespace

InstanceData::InstanceData() {
  for (auto& c : m_counters) c.store(0);
}

InstanceData::~InstanceData() = default;

uint32_t InstanceData::u32GetLinkLayerIdx(eCEM_LinkLayerType type, unsigned int* index) const {
  if (index == nullptr) return CEM_E_INVALID_ARG;
  if (type == eCEM_LinkLayerType_MAIN) {
    *index = 0;
    return CEM_S_OK;
  }
  if (type == eCEM_LinkLayerType_REDUNDANCY) {
    *index = 1;
    return CEM_E_NOT_SUPPORTED;
  }
  return CEM_E_INVALID_ARG;
}

#define CEM_LINK_INDEX(type)                               \
  unsigned int idx = 0;                                    \
  if (const uint32_t r = u32GetLinkLayerIdx(type, &idx); cemFailed(r)) return r

uint32_t InstanceData::u32GetSlaveStatisticsSingleShotLastTriggerEpochMs(uint64_t* out) const {
  return loadTo(m_statsLastTriggerMs, out);
}
uint32_t InstanceData::u32SetSlaveStatisticsSingleShotLastTriggerEpochMs(uint64_t value) {
  return storeFrom(m_statsLastTriggerMs, value);
}
uint32_t InstanceData::u32GetSlaveStatisticsSingleShotInhibitTimeRawMs(uint32_t* out) const {
  return loadTo(m_statsInhibitRawMs, out);
}
uint32_t InstanceData::u32SetSlaveStatisticsSingleShotInhibitTimeRawMs(uint32_t value) {
  return storeFrom(m_statsInhibitRawMs, value);
}
uint32_t InstanceData::u32GetSlaveStatisticsAutoEnable(bool* out) const { return loadTo(m_statsAutoEnable, out); }
uint32_t InstanceData::u32SetSlaveStatisticsAutoEnable(bool value) { return storeFrom(m_statsAutoEnable, value); }
uint32_t InstanceData::u32GetSlaveStatisticsAutoIdleTimeRawMs(uint32_t* out) const {
  return loadTo(m_statsAutoIdleRawMs, out);
}
uint32_t InstanceData::u32SetSlaveStatisticsAutoIdleTimeRawMs(uint32_t value) {
  return storeFrom(m_statsAutoIdleRawMs, value);
}

uint32_t InstanceData::u32GetLinkLayerConfigInfo(eCEM_LinkLayerType type, rCEM_LINK_LAYER_CONFIG_INFO* out) const {
  if (out == nullptr) return CEM_E_INVALID_ARG;
  CEM_LINK_INDEX(type);
  m_linkConfig[idx].read(out);
  return CEM_S_OK;
}
uint32_t InstanceData::u32SetLinkLayerConfigInfo(eCEM_LinkLayerType type, const rCEM_LINK_LAYER_CONFIG_INFO* in) {
  if (in == nullptr) return CEM_E_INVALID_ARG;
  CEM_LINK_INDEX(type);
  rCEM_LINK_LAYER_CONFIG_INFO copy = *in;
  copy.acPort[255] = copy.acLinkLayerType[255] = copy.acLinkLayerArgs[255] = 0;
  m_linkConfig[idx].writeAll(&copy);
  return CEM_S_OK;
}
uint32_t InstanceData::u32GetLinkLayerOnlineInfo(eCEM_LinkLayerType type, rCEM_LINK_LAYER_CONFIG_INFO* out) const {
  if (out == nullptr) return CEM_E_INVALID_ARG;
  CEM_LINK_INDEX(type);
  m_linkOnline[idx].read(out);
  return CEM_S_OK;
}
uint32_t InstanceData::u32SetLinkLayerOnlineInfo(eCEM_LinkLayerType type, const rCEM_LINK_LAYER_CONFIG_INFO* in) {
  if (in == nullptr) return CEM_E_INVALID_ARG;
  CEM_LINK_INDEX(type);
  m_linkOnline[idx].writeAll(in);
  return CEM_S_OK;
}
uint32_t InstanceData::u32GetLinkLayerRefClockSupported(bool* out) const { return loadTo(m_refClockSupported, out); }
uint32_t InstanceData::u32SetLinkLayerRefClockSupported(bool value) { return storeFrom(m_refClockSupported, value); }
uint32_t InstanceData::u32GetLinkLayerHandle(eCEM_LinkLayerType type, void** out) const {
  if (out == nullptr) return CEM_E_INVALID_ARG;
  CEM_LINK_INDEX(type);
  *out = m_linkHandle[idx].load();
  return CEM_S_OK;
}
uint32_t InstanceData::u32SetLinkLayerHandle(eCEM_LinkLayerType type, void* handle) {
  CEM_LINK_INDEX(type);
  m_linkHandle[idx].store(handle);
  return CEM_S_OK;
}
uint32_t InstanceData::u32GetLinkLayerFunctionItf(eCEM_LinkLayerType type, rEMLL_ECM_IP_CORE_FUNCTION_ITF* out) const {
  if (out == nullptr) return CEM_E_INVALID_ARG;
  CEM_LINK_INDEX(type);
  m_linkItf[idx].read(out);
  return CEM_S_OK;
}
uint32_t InstanceData::u32SetLinkLayerFunctionItf(eCEM_LinkLayerType type, const rEMLL_ECM_IP_CORE_FUNCTION_ITF* in) {
  if (in == nullptr) return CEM_E_INVALID_ARG;
  CEM_LINK_INDEX(type);
  m_linkItf[idx].writeAll(in);
  return CEM_S_OK;
}
uint32_t InstanceData::u32GetLinkLayerStatisticCounters(eCEM_LinkLayerType type, rCEM_LINK_LAYER_STATISTIC_COUNTERS* out) const {
  if (out == nullptr) return CEM_E_INVALID_ARG;
  CEM_LINK_INDEX(type);
  m_linkStatistics.read(out);
  out->u32PhysicalErrorCount = 0;
  out->u32TelegramErrorCount = 0;
  return CEM_S_OK;
}
uint32_t InstanceData::u32SetLinkLayerStatisticCounters(eCEM_LinkLayerType type, const rCEM_LINK_LAYER_STATISTIC_COUNTERS* in) {
  if (in == nullptr) return CEM_E_INVALID_ARG;
  CEM_LINK_INDEX(type);
  rCEM_LINK_LAYER_STATISTIC_COUNTERS copy = *in;
  copy.u32PhysicalErrorCount = 0;
  copy.u32TelegramErrorCount = 0;
  m_linkStatistics.writeAll(&copy);
  return CEM_S_OK;
}
uint32_t InstanceData::u32GetNumThreadedIrqInfos(eCEM_LinkLayerType type, unsigned int* out) const {
  if (out == nullptr || type > 1) return CEM_E_INVALID_ARG;
  std::lock_guard<InheritMutex> lock(m_mutex);
  *out = static_cast<unsigned int>(m_irqInfos[type].size());
  return CEM_S_OK;
}
uint32_t InstanceData::u32GetThreadedIrqInfos(eCEM_LinkLayerType type, rEMLL_ECM_IP_CORE_THREADED_IRQ_INFO* out,
                                              unsigned int capacity, unsigned int* count) const {
  if (out == nullptr || count == nullptr || type > 1) return CEM_E_INVALID_ARG;
  std::lock_guard<InheritMutex> lock(m_mutex);
  if (capacity < m_irqInfos[type].size()) return CEM_E_NO_MEMORY;
  for (size_t i = 0; i < m_irqInfos[type].size(); ++i) out[i] = m_irqInfos[type][i];
  *count = static_cast<unsigned int>(m_irqInfos[type].size());
  return CEM_S_OK;
}
uint32_t InstanceData::u32SetThreadedIrqInfos(eCEM_LinkLayerType type, const rEMLL_ECM_IP_CORE_THREADED_IRQ_INFO* in,
                                              unsigned int count) {
  if (type > 1) return CEM_E_INVALID_ARG;
  if (count > 16) return CEM_E_NO_MEMORY;
  if (in == nullptr && count != 0) return CEM_E_INVALID_ARG;
  std::lock_guard<InheritMutex> lock(m_mutex);
  m_irqInfos[type].assign(in, in + count);
  return CEM_S_OK;
}

uint32_t InstanceData::u32GetFrames(FrameKind kind, rCEM_MIN_ACT_MAX_UNSIGNED* out) const {
  if (out == nullptr || kind > 2) return CEM_E_INVALID_ARG;
  m_frameStat[kind].read(out);
  return CEM_S_OK;
}
uint32_t InstanceData::u32SetFrames(FrameKind kind, const rCEM_MIN_ACT_MAX_UNSIGNED* in) {
  if (in == nullptr || kind > 2) return CEM_E_INVALID_ARG;
  m_frameStat[kind].writeAll(in);
  return CEM_S_OK;
}
uint32_t InstanceData::u32GetFrameState(FrameKind kind, eCEM_FrameStatisticsState* out) const {
  if (out == nullptr || kind > 2) return CEM_E_INVALID_ARG;
  *out = m_frameStatState[kind].load();
  return CEM_S_OK;
}
uint32_t InstanceData::u32SetFrameState(FrameKind kind, eCEM_FrameStatisticsState state) {
  if (kind > 2) return CEM_E_INVALID_ARG;
  m_frameStatState[kind].store(state);
  return CEM_S_OK;
}

uint32_t InstanceData::u32GetCounter(Counter c, uint32_t* out) const {
  if (out == nullptr) return CEM_E_INVALID_ARG;
  *out = m_counters[c].load(std::memory_order_relaxed);
  return CEM_S_OK;
}
uint32_t InstanceData::u32SetCounter(Counter c, uint32_t value) {
  m_counters[c].store(value, std::memory_order_relaxed);
  return CEM_S_OK;
}
uint32_t InstanceData::u32IncCounter(Counter c) {
  m_counters[c].fetch_add(1u, std::memory_order_relaxed);
  return CEM_S_OK;
}

uint32_t InstanceData::u32GetCyclic(bool* out) const { return loadTo(m_cyclic, out); }
uint32_t InstanceData::u32SetCyclic(bool value) { return storeFrom(m_cyclic, value); }
uint32_t InstanceData::u32GetCreateTime(int64_t* out) const { return loadTo(m_createTime, out); }
uint32_t InstanceData::u32SetCreateTime(int64_t value) { return storeFrom(m_createTime, value); }
uint32_t InstanceData::u32GetInterfaceNumber(uint32_t* out) const { return loadTo(m_interfaceNumber, out); }
uint32_t InstanceData::u32SetInterfaceNumber(uint32_t value) { return storeFrom(m_interfaceNumber, value); }
uint32_t InstanceData::u32GetTraceIndex(uint32_t* out) const { return loadTo(m_traceIndex, out); }
uint32_t InstanceData::u32SetTraceIndex(uint32_t value) { return storeFrom(m_traceIndex, value); }
uint32_t InstanceData::u32GetMasterHookHandle(uint64_t* out) const { return loadTo(m_hookHandle, out); }
uint32_t InstanceData::u32SetMasterHookHandle(uint64_t value) { return storeFrom(m_hookHandle, value); }
uint32_t InstanceData::u32GetInvalidOrInconsistentField(uint32_t* out) const { return loadTo(m_invalidField, out); }
uint32_t InstanceData::u32SetInvalidOrInconsistentField(uint32_t value) { return storeFrom(m_invalidField, value); }
uint32_t InstanceData::u32ChangeInvalidOrInconsistentBits(uint32_t mask, bool set, uint32_t* before, uint32_t* after) {
  if (before == nullptr || after == nullptr) return CEM_E_INVALID_ARG;
  *before = set ? m_invalidField.fetch_or(mask) : m_invalidField.fetch_and(~mask);
  *after = set ? (*before | mask) : (*before & ~mask);
  return CEM_S_OK;
}
uint32_t InstanceData::u32GetPortError(bool* out) const {
  if (out == nullptr) return CEM_E_INVALID_ARG;
  *out = (m_statusWord.load() & (1u << 29)) != 0u;
  return CEM_S_OK;
}
uint32_t InstanceData::u32SetPortError(bool value) {
  if (value)
    m_statusWord.fetch_or(1u << 29);
  else
    m_statusWord.fetch_and(~(1u << 29));
  return CEM_S_OK;
}
uint32_t InstanceData::u32GetMasterStatus(uCEM_MASTER_STATUS* out) const {
  if (out == nullptr) return CEM_E_INVALID_ARG;
  out->u32Value = m_statusWord.load(std::memory_order_acquire);
  return CEM_S_OK;
}
uint32_t InstanceData::u32GetPrevProcessDataCycleMasterState(eCEM_State* out) const { return loadTo(m_prevCycleState, out); }
uint32_t InstanceData::u32SetPrevProcessDataCycleMasterState(eCEM_State value) { return storeFrom(m_prevCycleState, value); }
uint32_t InstanceData::u32GetBaseCycleStartTimeLatchState(eCEM_LatchState* out) const { return loadTo(m_latchState, out); }
uint32_t InstanceData::u32SetBaseCycleStartTimeLatchState(eCEM_LatchState value) { return storeFrom(m_latchState, value); }
uint32_t InstanceData::u32GetStartupLinkDelay(eCEM_StartUpLinkState* out) const { return loadTo(m_startupLinkState, out); }
uint32_t InstanceData::u32SetStartupLinkDelay(eCEM_StartUpLinkState value) { return storeFrom(m_startupLinkState, value); }
uint32_t InstanceData::u32GetNicTimeSyncStatus(eCEM_NicTimeSyncStatus* out) const { return loadTo(m_nicTimeSync, out); }
uint32_t InstanceData::u32SetNicTimeSyncStatus(eCEM_NicTimeSyncStatus value) { return storeFrom(m_nicTimeSync, value); }
uint32_t InstanceData::u32GetNodeBuilderInstance(INodeBuilderInstance** out) const { return loadTo(m_nodeBuilder, out); }
uint32_t InstanceData::u32SetNodeBuilderInstance(INodeBuilderInstance* value) { return storeFrom(m_nodeBuilder, value); }
uint32_t InstanceData::u32GetNrtProvider(comm::datalayer::IProvider** out) const { return loadTo(m_nrtProvider, out); }
uint32_t InstanceData::u32SetNrtProvider(comm::datalayer::IProvider* value) { return storeFrom(m_nrtProvider, value); }
uint32_t InstanceData::u32GetRtProvider(comm::datalayer::IProvider** out) const { return loadTo(m_rtProvider, out); }
uint32_t InstanceData::u32SetRtProvider(comm::datalayer::IProvider* value) { return storeFrom(m_rtProvider, value); }
uint32_t InstanceData::u32GetDlClient(comm::datalayer::IClient** out) const { return loadTo(m_dlClient, out); }
uint32_t InstanceData::u32SetDlClient(comm::datalayer::IClient* value) { return storeFrom(m_dlClient, value); }

#define CEM_TEXT_PAIR(Name, member)                                             \
  uint32_t InstanceData::u32Get##Name(char* buffer, size_t size) const {        \
    std::lock_guard<InheritMutex> lock(m_mutex);                                \
    return u32CemLoadText(member, buffer, size);                         \
  }                                                                             \
  uint32_t InstanceData::u32Set##Name(const char* text) {                       \
    std::lock_guard<InheritMutex> lock(m_mutex);                                \
    return u32CemStoreText(member, sizeof member, text);                 \
  }
CEM_TEXT_PAIR(InstanceName, m_instanceName)
CEM_TEXT_PAIR(FolderName, m_folderName)
CEM_TEXT_PAIR(DataLayerRtInputUri, m_rtInputUri)
CEM_TEXT_PAIR(DataLayerRtOutputUri, m_rtOutputUri)
#undef CEM_TEXT_PAIR

uint32_t InstanceData::u32GetDataLayerRtInputMasterStatic(MasterStaticRecord** out) const {
  return loadTo(m_masterStatic, out);
}
uint32_t InstanceData::u32SetDataLayerRtInputMasterStatic(MasterStaticRecord* record) {
  if (record == nullptr) return CEM_E_INVALID_ARG;
  m_masterStatic.store(record);
  return CEM_S_OK;
}
uint32_t InstanceData::u32GetDataLayerRtOutputMasterStatic(rCEM_DATA_LAYER_RT_OUTPUT_MASTER_STATIC** out) const {
  return loadTo(m_outputMasterStatic, out);
}
uint32_t InstanceData::u32SetDataLayerRtOutputMasterStatic(rCEM_DATA_LAYER_RT_OUTPUT_MASTER_STATIC* record) {
  if (record == nullptr) return CEM_E_INVALID_ARG;
  m_outputMasterStatic.store(record);
  return CEM_S_OK;
}

#define CEM_STATIC_GET(Name, Type, field)                                       \
  uint32_t InstanceData::u32Get##Name(Type* out) const {                        \
    if (out == nullptr) return CEM_E_INVALID_ARG;                               \
    MasterStaticRecord* r = m_masterStatic.load();                              \
    if (r == nullptr) return CEM_E_NO_MEMORY;                                   \
    *out = r->get<Type>(offsetof(Static, field));                               \
    return CEM_S_OK;                                                            \
  }
#define CEM_STATIC_SET(Name, Type, field)                                       \
  uint32_t InstanceData::u32Set##Name(Type value) {                             \
    MasterStaticRecord* r = m_masterStatic.load();                              \
    if (r == nullptr) return CEM_E_NO_MEMORY;                                   \
    r->set<Type>(offsetof(Static, field), value);                               \
    return CEM_S_OK;                                                            \
  }
CEM_STATIC_GET(MasterStateCurrent, uint32_t, u32MasterStateCurrent)
CEM_STATIC_SET(MasterStateCurrent, uint32_t, u32MasterStateCurrent)
CEM_STATIC_GET(MasterStateRequested, uint32_t, u32MasterStateRequested)
CEM_STATIC_SET(MasterStateRequested, uint32_t, u32MasterStateRequested)
CEM_STATIC_GET(BaseCycleTimeNs, uint32_t, u32BaseCycleTimeNs)
CEM_STATIC_GET(SendOffsetNs, uint32_t, u32SendOffsetNs)
CEM_STATIC_GET(DcSyncShiftTimeNs, uint32_t, u32DcSyncShiftTimeNs)
CEM_STATIC_GET(BaseCycleStartTimeCalculatedNs, uint64_t, u64BaseCycleStartTimeCalcNs)
CEM_STATIC_SET(BaseCycleStartTimeCalculatedNs, uint64_t, u64BaseCycleStartTimeCalcNs)
#undef CEM_STATIC_GET
#undef CEM_STATIC_SET

uint32_t InstanceData::u32ExtrapolateBaseCycleStartTimeCalculatedNs() {
  MasterStaticRecord* r = m_masterStatic.load();
  if (r == nullptr) return CEM_E_FAILED;
  Static s;
  r->read(&s);
  r->set<uint64_t>(offsetof(Static, u64BaseCycleStartTimeCalcNs), s.u64BaseCycleStartTimeCalcNs + s.u32BaseCycleTimeNs);
  return CEM_S_OK;
}

uint32_t InstanceData::u32GetMasterIniSettings(MasterIniSettings* out) const {
  if (out == nullptr) return CEM_E_INVALID_ARG;
  std::lock_guard<InheritMutex> lock(m_mutex);
  *out = m_iniSettings;
  return CEM_S_OK;
}
uint32_t InstanceData::u32SetMasterIniSettings(const MasterIniSettings* in) {
  if (in == nullptr) return CEM_E_INVALID_ARG;
  std::lock_guard<InheritMutex> lock(m_mutex);
  m_iniSettings = *in;
  return CEM_S_OK;
}
uint32_t InstanceData::u32GetMasterActSettings(MasterActSettings* out) const {
  if (out == nullptr) return CEM_E_INVALID_ARG;
  std::lock_guard<InheritMutex> lock(m_mutex);
  *out = m_actSettings;
  return CEM_S_OK;
}
uint32_t InstanceData::u32SetMasterActSettings(const MasterActSettings* in) {
  uint32_t result = CEM_E_INVALID_ARG;
  uint32_t outputShift = 0, cycleUs = 0, sendOffset = 0;
  int32_t inputShift = 0;
  eCEM_SyncMode syncMode = eCEM_SyncMode_FREERUN;
  if (in != nullptr) {
    std::lock_guard<InheritMutex> lock(m_mutex);
    m_actSettings = *in;
    // Every value is read even after one fails: the record gets all it can.
    bool ok = cemSucceeded(m_actSettings.u32GetOutputShiftTimeNs(&outputShift));
    ok = cemSucceeded(m_actSettings.u32GetInputShiftTimeNs(&inputShift)) && ok;
    ok = cemSucceeded(m_actSettings.u32GetMasterCycleTimeUs(&cycleUs)) && ok;
    ok = cemSucceeded(m_actSettings.u32GetSendOffsetNs(&sendOffset)) && ok;
    ok = cemSucceeded(m_actSettings.u32GetMasterSyncMode(&syncMode)) && ok;
    result = ok ? CEM_S_OK : CEM_E_FAILED;
    // Without new settings the active ones stay, and so does their mode.
    eCEM_SyncMode mode = eCEM_SyncMode_FREERUN;
    m_actSettings.u32GetMasterSyncMode(&mode);
    m_actSyncMode.store(mode);
  }
  if (MasterStaticRecord* r = m_masterStatic.load(); r != nullptr) {
    Static s;
    r->read(&s);
    s.u32DcSyncShiftTimeNs = outputShift;
    s.u32SyncMode = static_cast<uint32_t>(syncMode);
    s.u32BaseCycleTimeNs = cycleUs * 1000u;
    s.u32SendOffsetNs = sendOffset;
    r->write(offsetof(Static, u32SyncMode), &s.u32SyncMode, 2 * sizeof(uint32_t));
    r->write(offsetof(Static, u32DcSyncShiftTimeNs), &s.u32DcSyncShiftTimeNs, sizeof(uint32_t));
    r->write(offsetof(Static, u32SendOffsetNs), &s.u32SendOffsetNs, sizeof(uint32_t));
  }
  return result;
}
uint32_t InstanceData::u32GetMasterActSyncMode(eCEM_SyncMode* out) const {
  if (out == nullptr) return CEM_E_INVALID_ARG;
  *out = static_cast<eCEM_SyncMode>(m_actSyncMode.load());
  return CEM_S_OK;
}

uint32_t InstanceData::u32GetEoeEndpointConfigInfo(rCEM_EOE_ENDPOINT_CONFIG_INFO* out) const {
  if (out == nullptr) return CEM_E_INVALID_ARG;
  std::lock_guard<InheritMutex> lock(m_mutex);
  *out = m_eoe;
  return CEM_S_OK;
}
uint32_t InstanceData::u32SetEoeEndpointConfigInfo(const rCEM_EOE_ENDPOINT_CONFIG_INFO* in) {
  if (in == nullptr) return CEM_E_INVALID_ARG;
  std::lock_guard<InheritMutex> lock(m_mutex);
  m_eoe = *in;
  return CEM_S_OK;
}
uint32_t InstanceData::u32GetTaskDefaultConfig(rCEM_TASK_DEFAULT_CONFIG* out) const {
  if (out == nullptr) return CEM_E_INVALID_ARG;
  std::lock_guard<InheritMutex> lock(m_mutex);
  *out = m_taskConfig;
  return CEM_S_OK;
}
uint32_t InstanceData::u32SetTaskDefaultConfig(const rCEM_TASK_DEFAULT_CONFIG* in) {
  if (in == nullptr) return CEM_E_INVALID_ARG;
  std::lock_guard<InheritMutex> lock(m_mutex);
  vCemCopyCut(m_taskConfig.acName, sizeof m_taskConfig.acName, in->acName);
  vCemCopyCut(m_taskConfig.acCore, sizeof m_taskConfig.acCore, in->acCore);
  vCemCopyCut(m_taskConfig.acPriority, sizeof m_taskConfig.acPriority, in->acPriority);
  m_taskConfig.before = in->before;
  m_taskConfig.after = in->after;
  return CEM_S_OK;
}

uint32_t InstanceData::u32SetAsyncJobMgmtMailboxRspEvent() {
  m_mailboxRspCount.fetch_add(1u);
  return CEM_S_OK;
}
uint32_t InstanceData::u32CheckAsyncJobMgmtMailboxRspEvent() {
  if (m_mailboxRspCount.exchange(0u) != 0u) u32SetAsyncJobMgmtThreadEvent();
  return CEM_S_OK;
}
uint32_t InstanceData::u32SetAsyncJobMgmtThreadEvent() {
  {
    std::lock_guard<InheritMutex> lock(m_jobMutex);
    m_jobPending = true;
  }
  m_jobCondition.notify_one();
  return CEM_S_OK;
}
uint32_t InstanceData::u32WaitAsyncJobMgmtThreadEvent() {
  std::unique_lock<InheritMutex> lock(m_jobMutex);
  m_jobCondition.wait(lock, [this] { return m_jobPending; });
  m_jobPending = false;
  return CEM_S_OK;
}

}  // namespace comm::ethercat::master

namespace comm::ethercat::master {

uint32_t InstanceData::u32GetCallableFactory(std::shared_ptr<EthercatCallableFactory>& out) const {
  std::lock_guard<std::mutex> lock(m_sharedMutex);
  out = m_factory1;
  return CEM_S_OK;
}
uint32_t InstanceData::u32SetCallableFactory(std::shared_ptr<EthercatCallableFactory> in) {
  {
    std::lock_guard<std::mutex> lock(m_sharedMutex);
    m_factory1.swap(in);
  }
  return CEM_S_OK;  // the old reference goes outside the lock
}
uint32_t InstanceData::u32GetCallableFactory2(std::shared_ptr<EthercatCallableFactory2>& out) const {
  std::lock_guard<std::mutex> lock(m_sharedMutex);
  out = m_factory;
  return CEM_S_OK;
}
uint32_t InstanceData::u32SetCallableFactory2(std::shared_ptr<EthercatCallableFactory2> in) {
  {
    std::lock_guard<std::mutex> lock(m_sharedMutex);
    m_factory.swap(in);
  }
  return CEM_S_OK;  // the old reference goes outside the lock
}
uint32_t InstanceData::u32GetSystemComponent(std::shared_ptr<common::systemhandler::IComponent>& out) const {
  std::lock_guard<std::mutex> lock(m_sharedMutex);
  out = m_component;
  return CEM_S_OK;
}
uint32_t InstanceData::u32SetSystemComponent(std::shared_ptr<common::systemhandler::IComponent> in) {
  {
    std::lock_guard<std::mutex> lock(m_sharedMutex);
    m_component.swap(in);
  }
  return CEM_S_OK;
}
uint32_t InstanceData::u32GetTaskConfigInfo(rCEM_TASK_CONFIG_INFO* out) const {
  if (out == nullptr) return CEM_E_INVALID_ARG;
  std::lock_guard<std::mutex> lock(m_sharedMutex);
  *out = m_taskInfo;
  return CEM_S_OK;
}
uint32_t InstanceData::u32SetTaskConfigInfo(rCEM_TASK_CONFIG_INFO in) {
  std::lock_guard<std::mutex> lock(m_sharedMutex);
  m_taskInfo = in;
  m_taskInfo.acName[sizeof m_taskInfo.acName - 1] = '\0';
  m_taskInfo.acType[sizeof m_taskInfo.acType - 1] = '\0';
  return CEM_S_OK;
}
// The value is stored before the flag that it was provided, and read after it.
uint32_t InstanceData::u32GetCalculatedStartTimeProvidedByScheduler(bool* provided) const {
  return loadTo(m_schedStartProvided, provided);
}
uint32_t InstanceData::u32SetCalculatedStartTimeProvidedByScheduler(bool provided) {
  return storeFrom(m_schedStartProvided, provided);
}
uint32_t InstanceData::u32GetCalculatedStartTimeProvidedByScheduler(uint64_t* value) const {
  return loadTo(m_schedStartTime, value);
}
uint32_t InstanceData::u32SetCalculatedStartTimeProvidedByScheduler(uint64_t value) {
  return storeFrom(m_schedStartTime, value);
}
uint32_t InstanceData::u32SetBaseCycleStartTimeCurrentNs(uint64_t value) {
  MasterStaticRecord* r = m_masterStatic.load();
  if (r == nullptr) return CEM_E_NO_MEMORY;
  r->set<uint64_t>(offsetof(rCEM_DATA_LAYER_RT_INPUT_MASTER_STATIC, u64BaseCycleStartTimeCurrentNs), value);
  return CEM_S_OK;
}
uint32_t InstanceData::u32GetBaseCycleStartTimeCurrentNs(uint64_t* out) const {
  if (out == nullptr) return CEM_E_INVALID_ARG;
  MasterStaticRecord* r = m_masterStatic.load();
  if (r == nullptr) return CEM_E_NO_MEMORY;
  rCEM_DATA_LAYER_RT_INPUT_MASTER_STATIC s;
  r->read(&s);
  *out = s.u64BaseCycleStartTimeCurrentNs;
  return CEM_S_OK;
}
uint32_t InstanceData::u32GetLinkLayerStatisticsState(eCEM_LinkLayerStatisticsState* out) const { return loadTo(m_linkStatState, out); }
uint32_t InstanceData::u32SetLinkLayerStatisticsState(eCEM_LinkLayerStatisticsState value) { return storeFrom(m_linkStatState, value); }

bool InstanceData::boDiagnosisActive(bool warning, uint32_t code) const {
  std::lock_guard<std::mutex> lock(m_sharedMutex);
  const auto& set = warning ? m_activeWarnings : m_activeErrors;
  return set.count(code) != 0;
}
void InstanceData::vSetDiagnosisActive(bool warning, uint32_t code, bool active) {
  std::lock_guard<std::mutex> lock(m_sharedMutex);
  auto& set = warning ? m_activeWarnings : m_activeErrors;
  if (active)
    set.insert(code);
  else
    set.erase(code);
}
std::vector<uint32_t> InstanceData::activeDiagnoses(bool warning) const {
  std::lock_guard<std::mutex> lock(m_sharedMutex);
  const auto& set = warning ? m_activeWarnings : m_activeErrors;
  return {set.begin(), set.end()};
}
void InstanceData::vClearDiagnoses(bool warning) {
  std::lock_guard<std::mutex> lock(m_sharedMutex);
  (warning ? m_activeWarnings : m_activeErrors).clear();
}

}  // namespace comm::ethercat::master
