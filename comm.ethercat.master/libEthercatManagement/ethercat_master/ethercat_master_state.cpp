// Cycle-time checks, bus state requests, the component state and the
// link layer's interrupt threads of an instance.
#include <cstring>
#include <memory>
#include <vector>

#include "ethercat_master/ethercat_master.h"
#include "features/diagnosis_mgmt/diagnosis_proxy_inst.h"
#include "features/job_mgmt/job_factory.h"
#include "features/scheduler_mgmt/factories/ethercat_callable_factory2.h"
#include "features/scheduler_mgmt/scheduler_mgmt3.h"
#include "features/trace_mgmt/cem_trace.h"
#include "misc/cem_tools.h"

namespace comm::ethercat::master {

uint32_t EthercatMaster::u32CheckValidCycleTime() {
  CEM_INST_ENTRY(m_u32TraceIndex);
  MasterActSettings act;
  uint32_t field = 0, cycle = 0;
  uint32_t result = m_poInstanceData->u32GetMasterActSettings(&act);
  if (cemSucceeded(result)) result = act.u32GetMasterCycleTimeUs(&cycle);
  if (cemSucceeded(result)) result = m_poInstanceData->u32GetInvalidOrInconsistentField(&field);
  if (cemSucceeded(result)) {
    const bool valid = cycle >= 1000 && cycle <= 128000 && cycle % 125 == 0;
    uint32_t next = 0;
    result = m_poInstanceData->u32ChangeInvalidOrInconsistentBits(2u, !valid, &field, &next);
    if (cemSucceeded(result)) {
      if (next != field) {
        if (next > field)
          m_poDiagnosis->u32SetError(CEM_DIAG_INVALID_CYCLE_TIME, "");
        else
          m_poDiagnosis->u32ResetError(CEM_DIAG_INVALID_CYCLE_TIME, "");
      }
      result = (next & 2u) != 0 ? CEM_E_FAILED : CEM_S_OK;
    }
  }
  CEM_INST_EXIT(m_u32TraceIndex, result);
  return result;
}

uint32_t EthercatMaster::u32CheckConsistentCycleTime(bool trace) {
  CEM_INST_ENTRY(m_u32TraceIndex);
  uint32_t field = 0;
  uint32_t result = m_poInstanceData->u32GetInvalidOrInconsistentField(&field);
  if (cemSucceeded(result)) {
    const bool inconsistent = cemFailed(m_poSchedulerMgmt->u32CheckConsistentCycleTime());
    CEM_INST_MSG(m_u32TraceIndex, inconsistent ? "Inconsistent" : "Consistent");
    uint32_t next = 0;
    result = m_poInstanceData->u32ChangeInvalidOrInconsistentBits(1u, inconsistent, &field, &next);
    CEM_INST_MSG(m_u32TraceIndex, "Set invalid or inconsistent field: 0x%08x", next);
    if (cemSucceeded(result) && next != field) {
      if (next > field) {
        if (trace)
          m_poDiagnosis->u32SetError(CEM_DIAG_INCONSISTENT_CYCLE_TIME, "");
        else
          m_poDiagnosis->u32SetWarning(CEM_DIAG_INCONSISTENT_CYCLE_TIME, "");
      } else {
        m_poDiagnosis->u32ResetError(CEM_DIAG_INCONSISTENT_CYCLE_TIME, "");
        m_poDiagnosis->u32ResetWarning(CEM_DIAG_INCONSISTENT_CYCLE_TIME, "");
      }
    }
  }
  CEM_INST_EXIT(m_u32TraceIndex, result);
  return result;
}

uint32_t EthercatMaster::u32CheckCycleTime(bool trace) {
  const uint32_t valid = u32CheckValidCycleTime();
  const uint32_t consistent = u32CheckConsistentCycleTime(trace);
  return cemSucceeded(valid) && cemSucceeded(consistent) ? CEM_S_OK : CEM_E_FAILED;
}

uint32_t EthercatMaster::u32CheckMasterStateTransition(eECM_State target) {
  uint32_t number = 0;
  uint32_t result = m_poInstanceData->u32GetInterfaceNumber(&number);
  if (cemFailed(result)) return result;
  eECM_State current = eECM_State_UNKNOWN;
  result = EcmTools::u32EcmErrorsToCem(u32ECM_GetMasterState(number, &current));
  if (cemFailed(result)) return result;
  if (target > eECM_State_PREOP && target > current) {
    u32CheckCycleTime(true);
    uint32_t status = 0;
    if (cemFailed(result = u32GetMasterStatus(&status))) return result;
    if ((status & (1u << 28)) != 0) return CEM_E_FAILED;
  }
  eCEM_SystemComponentState commanded = eCEM_SystemComponentState_NONE;
  if (cemFailed(result = m_poSchedulerMgmt->u32GetCommandedComponentState(&commanded))) return result;
  if (commanded == eCEM_SystemComponentState_SERVICE && target != eECM_State_INIT) return CEM_E_FAILED;
  return result;
}

uint32_t EthercatMaster::u32SetMasterState(eECM_State target, bool force, uint32_t timeoutMs) {
  CEM_INST_ENTRY(m_u32TraceIndex);
  uint32_t number = 0;
  uint32_t result = m_poInstanceData->u32GetInterfaceNumber(&number);
  do {
    if (cemFailed(result)) break;
    if (!force && cemFailed(result = u32CheckMasterStateTransition(target))) break;
    result = EcmTools::u32EcmErrorsToCem(u32ECM_SetMasterState(number, target, timeoutMs));
    eECM_State current = eECM_State_UNKNOWN, requested = eECM_State_UNKNOWN;
    (void)u32ECM_GetMasterStateEx1(number, &current, &requested);
    m_poInstanceData->u32SetMasterStateRequested(static_cast<uint32_t>(requested));
  } while (false);
  CEM_INST_EXIT(m_u32TraceIndex, result);
  return result;
}

uint32_t EthercatMaster::u32GetComponentState(eCEM_SystemComponentState* state) {
  CEM_INST_ENTRY(m_u32TraceIndex);
  const uint32_t result = m_poSchedulerMgmt->u32GetSystemComponentState(state);
  CEM_INST_EXIT(m_u32TraceIndex, result);
  return result;
}

uint32_t EthercatMaster::u32GetCyclicCallableOnlineInfos(rCEM_CALLABLE_ONLINE_INFO* infos, uint32_t capacity,
                                                         uint32_t* count) {
  CEM_INST_ENTRY(m_u32TraceIndex);
  uint32_t result = CEM_S_OK;
  do {
    if (infos == nullptr || count == nullptr) {
      result = CEM_E_INVALID_ARG;
      break;
    }
    std::memset(infos, 0, sizeof(rCEM_CALLABLE_ONLINE_INFO) * capacity);
    std::shared_ptr<EthercatCallableFactory2> factory;
    m_poInstanceData->u32GetCallableFactory2(factory);
    if (!factory) break;
    std::vector<std::shared_ptr<EthercatCallable2>> callables;
    factory->getEthercatCallables2(callables);
    for (const auto& c : callables) {
      eCEM_CallableType type = eCEM_CallableType_UNDEFINED;
      if (!c || cemFailed(c->u32GetType(&type)) || type != eCEM_CallableType_CYCLIC) continue;
      if (*count >= capacity) {
        result = CEM_E_NO_MEMORY;
        break;
      }
      if (cemSucceeded(c->u32GetCallableOnlineInfo(&infos[*count]))) ++*count;
    }
  } while (false);
  CEM_INST_EXIT(m_u32TraceIndex, result);
  return result;
}

namespace {
// The interrupt-thread records of one link-layer type that name a thread.
bool irqThreads(InstanceData* data, eCEM_LinkLayerType type, std::vector<rEMLL_ECM_IP_CORE_THREADED_IRQ_INFO>& out,
                uint32_t* result) {
  unsigned int n = 0;
  *result = data->u32GetNumThreadedIrqInfos(type, &n);
  if (cemFailed(*result)) return false;
  out.assign(n, rEMLL_ECM_IP_CORE_THREADED_IRQ_INFO{});
  unsigned int got = 0;
  if (n != 0) *result = data->u32GetThreadedIrqInfos(type, out.data(), n, &got);
  if (cemFailed(*result)) return false;
  out.resize(got);
  for (auto& info : out) info.acName[sizeof info.acName - 1] = '\0';
  return true;
}
}  // namespace

uint32_t EthercatMaster::u32ResetIrqThreads() {
  uint32_t result = CEM_S_OK;
  for (uint32_t kind = 0; kind <= 1; ++kind) {
    std::vector<rEMLL_ECM_IP_CORE_THREADED_IRQ_INFO> infos;
    if (!irqThreads(m_poInstanceData, static_cast<eCEM_LinkLayerType>(kind), infos, &result)) break;
    for (const auto& info : infos) {
      if (info.u32Kind != 1 && info.u32Kind != 2) continue;
      JobSetThreadProperties job(&m_poInstanceData, m_u32TraceIndex);
      job.u32InitSetThreadProperties(info.acName, 49, 0);
      job.u32ExecuteJobOnBackGroundWorker();
    }
  }
  return result;
}

}  // namespace comm::ethercat::master
