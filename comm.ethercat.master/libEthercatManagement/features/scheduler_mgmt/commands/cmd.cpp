#include "features/scheduler_mgmt/commands/cmd.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "ecat_utils/iECAT_DateTime.h"
#include "features/trace_mgmt/cem_trace.h"
#include "masterstack/ecm_api.h"
#include "misc/cem_tools.h"

namespace comm::ethercat::master {

namespace {
constexpr eCEM_LatchState kLatchRequested = static_cast<eCEM_LatchState>(2);
constexpr eCEM_LatchState kLatched = static_cast<eCEM_LatchState>(3);
constexpr uint32_t kSetLinkLayerSystemTime = 0xCA000030u;
constexpr eCEM_SyncMode kSyncModeLinkLayerRefClock = eCEM_SyncMode_DCM_LINK_LAYER_REF_CLOCK;

using SetThresholdState = decltype(rEMLL_ECM_IP_CORE_FUNCTION_ITF::SetSendThresholdState);
}  // namespace

namespace {
uint32_t u32MinMaxAct(bool first, uint32_t value, rCEM_MIN_ACT_MAX_UNSIGNED* record) {
  if (record == nullptr) return CEM_E_INVALID_ARG;
  record->u32Act = value;
  if (first) {
    record->u32Min = value;
    record->u32Max = value;
  } else {
    record->u32Min = std::min(record->u32Min, value);
    record->u32Max = std::max(record->u32Max, value);
  }
  return CEM_S_OK;
}
}  // namespace

uint32_t FrameStatisitcsHelper::u32HandleMinMaxAct(eCEM_FrameStatisticsState state, uint32_t value,
                                                   rCEM_MIN_ACT_MAX_UNSIGNED* record) {
  return u32MinMaxAct(state == eCEM_FrameStatisticsState_FIRST, value, record);
}

uint32_t CmdProcessAllRxFrames::u32HandleMinMaxAct(eCEM_LinkLayerStatisticsState state, uint32_t value,
                                                   rCEM_MIN_ACT_MAX_UNSIGNED* record) {
  return u32MinMaxAct(state == eCEM_LinkLayerStatisticsState_FIRST, value, record);
}

Cmd::Cmd(ManagerData* managerData, InstanceData* instanceData)
    : m_poManagerData(managerData), m_poInstanceData(instanceData) {
  if (m_poInstanceData != nullptr) m_poInstanceData->u32GetTraceIndex(&m_u32TraceIndex);
}

uint32_t Cmd::u32Execute() {
  CEM_INST_ENTRY_EXIT(m_u32TraceIndex);
  return cemExit(CEM_S_OK);
}

uint32_t CmdBaseCycleBegin::u32Execute() {
  CEM_INST_ENTRY_EXIT(m_u32TraceIndex);
  uint32_t number = 0;
  uint32_t r = m_poInstanceData->u32GetInterfaceNumber(&number);
  if (cemFailed(r)) return cemExit(r);
  if (cemFailed(r = m_poInstanceData->u32IncBaseCycleStartCnt())) return cemExit(r);
  bool provided = false;
  uint64_t unixNs = 0;
  if (cemFailed(m_poInstanceData->u32GetCalculatedStartTimeProvidedByScheduler(&provided)) || !provided ||
      cemFailed(m_poInstanceData->u32GetCalculatedStartTimeProvidedByScheduler(&unixNs))) {
    if (const uint32_t t = EcmTools::u32EcatErrorsToCem(u32ECAT_DateTimeUtils_GetUnixTimeUtc(&unixNs)); cemFailed(t))
      return cemExit(t);
  }
  uint64_t ecat = 0;
  u32ECAT_DateTimeConverter_UnixToEthercatEpoche(&unixNs, &ecat);
  eCEM_LatchState latch = eCEM_LatchState_NONE;
  if (cemFailed(r = m_poInstanceData->u32GetBaseCycleStartTimeLatchState(&latch))) return cemExit(r);
  if (cemFailed(r = m_poInstanceData->u32SetBaseCycleStartTimeCurrentNs(ecat))) return cemExit(r);
  if (latch != kLatchRequested) {
    r = m_poInstanceData->u32ExtrapolateBaseCycleStartTimeCalculatedNs();
    return cemExit(r);
  }
  eCEM_NicTimeSyncStatus sync = eCEM_NicTimeSyncStatus_UNKNOWN;
  m_poInstanceData->u32GetNicTimeSyncStatus(&sync);
  if (sync == eCEM_NicTimeSyncStatus_PHC_SYNC) {
    CEM_INST_MSG(m_u32TraceIndex, "ECM don't write time to ip core");
  } else {
    CEM_INST_MSG(m_u32TraceIndex, "ECM write time to ip core");
    ECM_UINT32 written = 0;
    rECM_LINK_CONTROL_PARAMS p{reinterpret_cast<ECM_UINT8*>(&ecat), sizeof ecat, nullptr, 0, &written};
    u32ECM_LinkControl(number, kSetLinkLayerSystemTime, &p);
  }
  MasterStaticRecord* record = nullptr;
  if (cemSucceeded(m_poInstanceData->u32GetDataLayerRtInputMasterStatic(&record)) && record != nullptr) {
    const uint8_t zero[48] = {};
    record->write(offsetof(rCEM_DATA_LAYER_RT_INPUT_MASTER_STATIC, abyDcmOnlineInfo), zero, sizeof zero);
  }
  m_poInstanceData->u32SetBaseCycleStartTimeCalculatedNs(ecat);
  m_poInstanceData->u32SetBaseCycleStartTimeLatchState(kLatched);
  m_poInstanceData->u32SetLinkLayerStatisticsState(eCEM_LinkLayerStatisticsState_RESET);
  return cemExit(CEM_S_OK);
}

uint32_t CmdProcessAllRxFrames::u32Execute() {
  CEM_INST_ENTRY_EXIT(m_u32TraceIndex);
  uint32_t number = 0;
  uint32_t r = m_poInstanceData->u32GetInterfaceNumber(&number);
  if (cemFailed(r)) return cemExit(r);
  r = m_poInstanceData->u32IncProcessAllRxFramesCnt();
  if (cemSucceeded(r)) {
    u32ECM_ProcessAllRxFrames(number, nullptr);
    u32ExecuteLinkLayerStatistics();
  }
  return cemExit(r);
}

uint32_t CmdProcessAllRxFrames::u32ExecuteLinkLayerStatistics() {
  CEM_INST_ENTRY_EXIT(m_u32TraceIndex);
  eCEM_LinkLayerStatisticsState state = eCEM_LinkLayerStatisticsState_RESET;
  uint32_t r = m_poInstanceData->u32GetLinkLayerStatisticsState(&state);
  if (cemFailed(r)) return cemExit(r);
  rCEM_LINK_LAYER_STATISTIC_COUNTERS counters{};
  m_poInstanceData->u32GetLinkLayerStatisticCounters(eCEM_LinkLayerType_MAIN, &counters);
  void* handle = nullptr;
  m_poInstanceData->u32GetLinkLayerHandle(eCEM_LinkLayerType_MAIN, &handle);
  rEMLL_ECM_IP_CORE_FUNCTION_ITF table{};
  m_poInstanceData->u32GetLinkLayerFunctionItf(eCEM_LinkLayerType_MAIN, &table);
  for (auto& e : counters.arEntries) e.boValid = false;
  const auto get = table.GetLinkLayerStatistics;
  const auto reset = table.ResetLinkLayerStatistics;
  if (get == nullptr || reset == nullptr || state == 0) {
    if (state == 0) {
      std::memset(&counters, 0, sizeof counters);
      m_poInstanceData->u32SetLinkLayerStatisticsState(eCEM_LinkLayerStatisticsState_FIRST);
    }
    if (reset != nullptr) reset(handle);
    return cemExit(m_poInstanceData->u32SetLinkLayerStatisticCounters(eCEM_LinkLayerType_MAIN, &counters));
  }
  uint64_t start = 0;
  uint32_t cycle = 0, offset = 0;
  m_poInstanceData->u32GetBaseCycleStartTimeCalculatedNs(&start);
  m_poInstanceData->u32GetBaseCycleTimeNs(&cycle);
  r = m_poInstanceData->u32GetSendOffsetNs(&offset);
  EC_T_ECM_IP_CORE_LINK_LAYER_STATISTICS statistics{};
  get(handle, &statistics);
  // Only frames that carried the system-time datagram make a sample.
  if (statistics.dwNumTimeWriteFrames != 0) {
    // The reference clock's time: the datagram's data, 10 bytes into its
    // header and data (byte 50 of the record).
    uint64_t referenceTime = 0;
    std::memcpy(&referenceTime, statistics.abyFirstTimeWrite + 10, sizeof referenceTime);
    const uint32_t t1 = static_cast<uint32_t>(statistics.qwFirstFrameTime);
    const uint32_t t2 = static_cast<uint32_t>(statistics.qwLastFrameTime);
    const uint32_t t3 = static_cast<uint32_t>(statistics.qwFirstTimeWriteTime);
    const uint32_t t4 = static_cast<uint32_t>(referenceTime);
    const uint32_t s = static_cast<uint32_t>(start);
    auto feed = [&](int entry, uint32_t value) {
      auto& e = counters.arEntries[entry - 1];
      rCEM_MIN_ACT_MAX_UNSIGNED v = e.rValues;
      u32HandleMinMaxAct(state, value, &v);
      e.rValues = v;
      e.boValid = true;
    };
    feed(2, t3 - t4);
    feed(1, cycle - (s - t4));
    feed(5, t1 + cycle - s);
    feed(6, t2 + cycle - s);
    feed(3, (t4 - t3) + counters.arEntries[4].rValues.u32Act);
    feed(4, (t4 - t3) + counters.arEntries[5].rValues.u32Act);
    if (state == eCEM_LinkLayerStatisticsState_FIRST)
      m_poInstanceData->u32SetLinkLayerStatisticsState(eCEM_LinkLayerStatisticsState_RUNNING);
  }
  reset(handle);
  if (cemFailed(r)) return cemExit(r);
  return cemExit(m_poInstanceData->u32SetLinkLayerStatisticCounters(eCEM_LinkLayerType_MAIN, &counters));
}

namespace {
// The frame statistics of one kind of frames: the state and record of the
// kind, fed with the count of the last call.
struct FrameKind {
  uint32_t (InstanceData::*getState)(eCEM_FrameStatisticsState*) const;
  uint32_t (InstanceData::*setState)(eCEM_FrameStatisticsState);
  uint32_t (InstanceData::*getRecord)(rCEM_MIN_ACT_MAX_UNSIGNED*) const;
  uint32_t (InstanceData::*setRecord)(const rCEM_MIN_ACT_MAX_UNSIGNED*);
};
constexpr FrameKind kCyclicFrames{&InstanceData::u32GetNumCyclicFramesPerCycleStatisticsState,
                                  &InstanceData::u32SetNumCyclicFramesPerCycleStatisticsState,
                                  &InstanceData::u32GetNumCyclicFramesPerCycle,
                                  &InstanceData::u32SetNumCyclicFramesPerCycle};
constexpr FrameKind kAcyclicFrames{&InstanceData::u32GetNumAcyclicFramesPerCycleStatisticsState,
                                   &InstanceData::u32SetNumAcyclicFramesPerCycleStatisticsState,
                                   &InstanceData::u32GetNumAcyclicFramesPerCycle,
                                   &InstanceData::u32SetNumAcyclicFramesPerCycle};
constexpr FrameKind kEoeFrames{&InstanceData::u32GetNumEoeFramesPerCycleStatisticsState,
                               &InstanceData::u32SetNumEoeFramesPerCycleStatisticsState,
                               &InstanceData::u32GetNumEoeFramesPerCycle, &InstanceData::u32SetNumEoeFramesPerCycle};

uint32_t u32FrameStatistics(InstanceData* data, const FrameKind& kind, uint32_t frames) {
  eCEM_FrameStatisticsState state = eCEM_FrameStatisticsState_RESET;
  rCEM_MIN_ACT_MAX_UNSIGNED record{};
  uint32_t r = (data->*kind.getState)(&state);
  if (cemSucceeded(r)) r = (data->*kind.getRecord)(&record);
  if (cemFailed(r)) return r;
  if (state == eCEM_FrameStatisticsState_RESET) state = eCEM_FrameStatisticsState_FIRST;
  FrameStatisitcsHelper::u32HandleMinMaxAct(state, frames, &record);
  (data->*kind.setState)(eCEM_FrameStatisticsState_RUNNING);
  return (data->*kind.setRecord)(&record);
}
}  // namespace

uint32_t CmdSendAllCyclicFrames::u32ExecuteFrameStatistics() {
  CEM_INST_ENTRY_EXIT(m_u32TraceIndex);
  return cemExit(u32FrameStatistics(m_poInstanceData, kCyclicFrames, m_u32Frames.load(std::memory_order_relaxed)));
}
uint32_t CmdSendAllAcyclicFrames::u32ExecuteFrameStatistics() {
  CEM_INST_ENTRY_EXIT(m_u32TraceIndex);
  return cemExit(u32FrameStatistics(m_poInstanceData, kAcyclicFrames, m_u32Frames.load(std::memory_order_relaxed)));
}
uint32_t CmdEoeSwitchFrames::u32ExecuteFrameStatistics() {
  CEM_INST_ENTRY_EXIT(m_u32TraceIndex);
  return cemExit(u32FrameStatistics(m_poInstanceData, kEoeFrames, m_u32Frames.load(std::memory_order_relaxed)));
}

uint32_t CmdSendAllCyclicFrames::u32Execute() {
  CEM_INST_ENTRY_EXIT(m_u32TraceIndex);
  u32ExecuteSendAllCyclicFrames();
  u32ExecuteFrameStatistics();
  return cemExit(CEM_S_OK);
}

uint32_t CmdSendAllCyclicFrames::u32ExecuteSendAllCyclicFrames() {
  CEM_INST_ENTRY_EXIT(m_u32TraceIndex);
  uint32_t number = 0, offset = 0;
  eCEM_SyncMode sync = eCEM_SyncMode_FREERUN;
  uint32_t r = m_poInstanceData->u32GetInterfaceNumber(&number);
  if (cemSucceeded(r)) r = m_poInstanceData->u32GetSendOffsetNs(&offset);
  if (cemSucceeded(r)) r = m_poInstanceData->u32GetMasterActSyncMode(&sync);
  if (cemFailed(r)) return cemExit(r);
  SetThresholdState thresholdState = nullptr;
  void* handle = nullptr;
  do {
    if (offset != 0 && sync == kSyncModeLinkLayerRefClock) {
      rEMLL_ECM_IP_CORE_FUNCTION_ITF table{};
      m_poInstanceData->u32GetLinkLayerHandle(eCEM_LinkLayerType_MAIN, &handle);
      m_poInstanceData->u32GetLinkLayerFunctionItf(eCEM_LinkLayerType_MAIN, &table);
      uint64_t start = 0;
      if (cemFailed(r = m_poInstanceData->u32GetBaseCycleStartTimeCalculatedNs(&start))) break;
      const uint64_t sendTime = start + offset;
      const auto thresholdTime = table.SetSendThresholdTime;
      thresholdState = table.SetSendThresholdState;
      if (thresholdTime != nullptr && thresholdState != nullptr) {
        thresholdTime(handle, &sendTime);
        thresholdState(handle, 1);
      }
    }
    m_poInstanceData->u32IncSendAllCyclicFramesCnt();
    ECM_UINT32 frames = 0;
    m_u32Frames.store(0, std::memory_order_relaxed);
    r = EcmTools::u32EcmErrorsToCem(u32ECM_SendAllCyclicFrames(number, &frames));
    m_u32Frames.store(frames, std::memory_order_relaxed);
  } while (false);
  if (thresholdState != nullptr) thresholdState(handle, 0);
  return cemExit(r);
}

uint32_t CmdSendAllAcyclicFrames::u32Execute() {
  CEM_INST_ENTRY_EXIT(m_u32TraceIndex);
  u32ExecuteSendAllAcyclicFrames();
  u32ExecuteFrameStatistics();
  return cemExit(CEM_S_OK);
}

uint32_t CmdSendAllAcyclicFrames::u32ExecuteSendAllAcyclicFrames() {
  CEM_INST_ENTRY_EXIT(m_u32TraceIndex);
  uint32_t number = 0;
  if (const uint32_t r = m_poInstanceData->u32GetInterfaceNumber(&number); cemFailed(r)) return cemExit(r);
  m_poInstanceData->u32IncSendAllAcyclicFramesCnt();
  ECM_UINT32 frames = 0;
  m_u32Frames.store(0, std::memory_order_relaxed);
  const uint32_t r = u32ECM_SendAllAcyclicFrames(number, &frames);
  m_u32Frames.store(frames, std::memory_order_relaxed);
  return cemExit(EcmTools::u32EcmErrorsToCem(r));
}

uint32_t CmdEoeSwitchFrames::u32Execute() {
  CEM_INST_ENTRY_EXIT(m_u32TraceIndex);
  u32ExecuteSwitchFrames();
  u32ExecuteFrameStatistics();
  return cemExit(CEM_S_OK);
}

uint32_t CmdEoeSwitchFrames::u32ExecuteSwitchFrames() {
  CEM_INST_ENTRY_EXIT(m_u32TraceIndex);
  uint32_t number = 0;
  if (const uint32_t r = m_poInstanceData->u32GetInterfaceNumber(&number); cemFailed(r)) return cemExit(r);
  m_poInstanceData->u32IncEoeSwitchingFramesCnt();
  ECM_UINT32 frames = 0;
  const uint32_t r = u32ECM_ProcessEoeFrameSwitching(number, &frames);
  m_u32Frames.store(frames, std::memory_order_relaxed);
  return cemExit(EcmTools::u32EcmErrorsToCem(r));
}

uint32_t CmdProcessAdmin::u32Execute() {
  CEM_INST_ENTRY_EXIT(m_u32TraceIndex);
  uint32_t number = 0;
  if (const uint32_t r = m_poInstanceData->u32GetInterfaceNumber(&number); cemFailed(r)) return cemExit(r);
  m_poInstanceData->u32IncProcessAdminCnt();
  u32ECM_ProcessAdministration(number, nullptr);
  return cemExit(m_poInstanceData->u32CheckAsyncJobMgmtMailboxRspEvent());
}

uint32_t CmdEoeEndpointProcessAdmin::u32Execute() {
  CEM_INST_ENTRY_EXIT(m_u32TraceIndex);
  uint32_t number = 0;
  if (const uint32_t r = m_poInstanceData->u32GetInterfaceNumber(&number); cemFailed(r)) return cemExit(r);
  m_poInstanceData->u32IncEoeEndpointProcessAdminCnt();
  return cemExit(EcmTools::u32EcmErrorsToCem(u32ECM_EoeEndpointProcessAdministration(number)));
}

uint32_t CmdDebug::u32Execute() {
  CEM_INST_ENTRY_EXIT(m_u32TraceIndex);
  uint32_t number = 0;
  const uint32_t r = m_poInstanceData->u32GetInterfaceNumber(&number);
  u32ECM_ProcessAdministration(0xFFFF, nullptr);
  return cemExit(r);
}

}  // namespace comm::ethercat::master
