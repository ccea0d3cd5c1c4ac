#include "features/slave_statistics/slave_statistics_inst.h"

#include "features/async_job_mgmt/async_job_mgmt.h"
#include "features/data_holders/instance_data.h"
#include "features/trace_mgmt/cem_trace.h"
#include "masterstack/ecm_api.h"
#include "misc/cem_tools.h"

namespace comm::ethercat::master {

namespace {
// A raw inhibit or idle time of 0 reads as 5000 ms.
constexpr uint32_t kDefaultMs = 5000;
uint32_t orDefault(uint32_t raw) { return raw == 0 ? kDefaultMs : raw; }
}  // namespace

uint32_t SlaveStatisticsInst::u32SetSlaveStatisticsSingleShotInhibitTimeMs(uint32_t ms) {
  return id()->u32SetSlaveStatisticsSingleShotInhibitTimeRawMs(ms);
}
uint32_t SlaveStatisticsInst::u32GetSlaveStatisticsSingleShotInhibitTimeMs(uint32_t* ms) {
  if (ms == nullptr) return CEM_E_INVALID_ARG;
  uint32_t raw = 0;
  if (const uint32_t r = id()->u32GetSlaveStatisticsSingleShotInhibitTimeRawMs(&raw); cemFailed(r)) return r;
  *ms = orDefault(raw);
  return CEM_S_OK;
}
uint32_t SlaveStatisticsInst::u32SetSlaveStatisticsAutoIdleTimeMs(uint32_t ms) {
  return id()->u32SetSlaveStatisticsAutoIdleTimeRawMs(ms);
}
uint32_t SlaveStatisticsInst::u32GetSlaveStatisticsAutoIdleTimeMs(uint32_t* ms) {
  if (ms == nullptr) return CEM_E_INVALID_ARG;
  uint32_t raw = 0;
  if (const uint32_t r = id()->u32GetSlaveStatisticsAutoIdleTimeRawMs(&raw); cemFailed(r)) return r;
  *ms = orDefault(raw);
  return CEM_S_OK;
}

uint32_t SlaveStatisticsInst::u32SetSlaveStatisticsAutoConfig(bool enable, uint32_t periodMs) {
  if (periodMs == 0) return CEM_E_INVALID_ARG;
  uint32_t number = 0;
  if (const uint32_t r = id()->u32GetInterfaceNumber(&number); cemFailed(r)) return r;
  const uint32_t r = EcmTools::u32EcmErrorsToCem(u32ECM_SetSlaveStatisticsPeriod(number, enable ? periodMs : 0));
  if (cemFailed(r)) return r;
  if (const uint32_t s = id()->u32SetSlaveStatisticsAutoEnable(enable); cemFailed(s)) return s;
  return id()->u32SetSlaveStatisticsAutoIdleTimeRawMs(periodMs);
}

uint32_t SlaveStatisticsInst::u32GetSlaveStatisticsAutoConfig(bool* enable, uint32_t* periodMs) {
  if (enable == nullptr || periodMs == nullptr) return CEM_E_INVALID_ARG;
  uint32_t number = 0;
  if (const uint32_t r = id()->u32GetInterfaceNumber(&number); cemFailed(r)) return r;
  ECM_UINT32 period = 0;
  if (const uint32_t r = EcmTools::u32EcmErrorsToCem(u32ECM_GetSlaveStatisticsPeriod(number, &period)); cemFailed(r))
    return r;
  // The stack's period is mirrored in the instance data.
  id()->u32SetSlaveStatisticsAutoEnable(period != 0);
  if (period != 0) id()->u32SetSlaveStatisticsAutoIdleTimeRawMs(period);
  uint32_t raw = 0;
  id()->u32GetSlaveStatisticsAutoEnable(enable);
  id()->u32GetSlaveStatisticsAutoIdleTimeRawMs(&raw);
  *periodMs = orDefault(raw);
  return CEM_S_OK;
}

uint32_t SlaveStatisticsInst::u32SetSlaveStatisticsSingleShotTrigger(bool force, bool* discarded) {
  const uint64_t now = u64CemMonotonicMs();
  uint32_t number = 0;
  if (const uint32_t r = id()->u32GetInterfaceNumber(&number); cemFailed(r)) return r;
  uint32_t inhibit = 0;
  if (const uint32_t r = u32GetSlaveStatisticsSingleShotInhibitTimeMs(&inhibit); cemFailed(r)) return r;
  uint64_t last = 0;
  if (const uint32_t r = id()->u32GetSlaveStatisticsSingleShotLastTriggerEpochMs(&last); cemFailed(r)) return r;
  const uint64_t passed = now - last;
  if (force || passed >= inhibit) {
    const uint32_t r =
        EcmTools::u32EcmErrorsToCem(u32ECM_ForceSlaveStatisticsCollection(number, static_cast<ECM_UINT32>(now)));
    id()->u32SetSlaveStatisticsSingleShotLastTriggerEpochMs(now);
    if (cemSucceeded(r) && discarded != nullptr) *discarded = false;
    return r;
  }
  CEM_INST_MSG(m_u32TraceIndex,
               "u32SingleShotSlaveStatisticsCollection() call discarded: Passed since last call: %u ms  Inhibit time: "
               "%u ms",
               static_cast<unsigned>(passed), inhibit);
  if (discarded != nullptr) *discarded = true;
  return CEM_S_OK;
}

}  // namespace comm::ethercat::master
