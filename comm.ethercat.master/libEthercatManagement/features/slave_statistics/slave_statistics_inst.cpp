#include "features/slave_statistics/slave_statistics_inst.h"

#include "features/async_job_mgmt/async_job_mgmt.h"
#include "features/trace_mgmt/cem_trace.h"
#include "masterstack/ecm_api.h"
#include "misc/cem_tools.h"

namespace comm::ethercat::master {

namespace {
uint32_t orDefault(uint32_t raw) { return raw == 0 ? SlaveStatisticsInst::kDefaultMs : raw; }
}  // namespace

uint32_t SlaveStatisticsInst::u32SetSlaveStatisticsSingleShotInhibitTimeMs(uint32_t ms) {
  m_u32InhibitRaw.store(ms);
  return CEM_S_OK;
}
uint32_t SlaveStatisticsInst::u32GetSlaveStatisticsSingleShotInhibitTimeMs(uint32_t* ms) {
  if (ms == nullptr) return CEM_E_INVALID_ARG;
  *ms = orDefault(m_u32InhibitRaw.load());
  return CEM_S_OK;
}
uint32_t SlaveStatisticsInst::u32SetSlaveStatisticsAutoIdleTimeMs(uint32_t ms) {
  m_u32IdleRaw.store(ms);
  return CEM_S_OK;
}
uint32_t SlaveStatisticsInst::u32GetSlaveStatisticsAutoIdleTimeMs(uint32_t* ms) {
  if (ms == nullptr) return CEM_E_INVALID_ARG;
  *ms = orDefault(m_u32IdleRaw.load());
  return CEM_S_OK;
}

uint32_t SlaveStatisticsInst::u32SetSlaveStatisticsAutoConfig(bool enable, uint32_t periodMs) {
  if (periodMs == 0) return CEM_E_INVALID_ARG;
  uint32_t number = 0;
  if (const uint32_t r = id()->u32GetInterfaceNumber(&number); cemFailed(r)) return r;
  const uint32_t r = EcmTools::u32EcmErrorsToCem(u32ECM_SetSlaveStatisticsPeriod(number, enable ? periodMs : 0));
  if (cemFailed(r)) return r;
  m_boAuto.store(enable);
  m_u32IdleRaw.store(periodMs);
  return CEM_S_OK;
}

uint32_t SlaveStatisticsInst::u32GetSlaveStatisticsAutoConfig(bool* enable, uint32_t* periodMs) {
  if (enable == nullptr || periodMs == nullptr) return CEM_E_INVALID_ARG;
  uint32_t number = 0;
  if (const uint32_t r = id()->u32GetInterfaceNumber(&number); cemFailed(r)) return r;
  ECM_UINT32 period = 0;
  if (const uint32_t r = EcmTools::u32EcmErrorsToCem(u32ECM_GetSlaveStatisticsPeriod(number, &period)); cemFailed(r))
    return r;
  if (period != 0) {
    m_boAuto.store(true);
    m_u32IdleRaw.store(period);
  } else {
    m_boAuto.store(false);
  }
  *enable = m_boAuto.load();
  *periodMs = orDefault(m_u32IdleRaw.load());
  return CEM_S_OK;
}

uint32_t SlaveStatisticsInst::u32SetSlaveStatisticsSingleShotTrigger(bool force, bool* discarded) {
  const uint64_t now = u64CemMonotonicMs();
  uint32_t number = 0;
  if (const uint32_t r = id()->u32GetInterfaceNumber(&number); cemFailed(r)) return r;
  const uint32_t inhibit = orDefault(m_u32InhibitRaw.load());
  const uint64_t last = m_u64LastTriggerMs.load();
  const uint64_t passed = now - last;
  if (force || last == 0 || passed >= inhibit) {
    const uint32_t r =
        EcmTools::u32EcmErrorsToCem(u32ECM_ForceSlaveStatisticsCollection(number, static_cast<ECM_UINT32>(now)));
    m_u64LastTriggerMs.store(now);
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
