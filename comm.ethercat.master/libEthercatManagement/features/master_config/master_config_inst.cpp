#include "features/master_config/master_config_inst.h"

#include <cstdio>
#include <cstring>

#include "features/settings_files/ethercat_ini.h"
#include "features/trace_mgmt/cem_trace.h"
#include "misc/cem_tools.h"

namespace comm::ethercat::master {

MasterConfigInst::MasterConfigInst(ManagerData** managerData, InstanceData** instanceData)
    : FeatureInstBase(managerData, instanceData) {
  CEM_INST_MSG(m_u32TraceIndex, "MasterconfigInst %d", 6);
}

MasterConfigInst::~MasterConfigInst() { m_u32Status = CEM_STATUS_DESTROYED; }

uint32_t MasterConfigInst::u32LoadIniFileAndGetSettings(const char* path, MasterIniSettings* out) {
  if (out == nullptr) return CEM_E_INVALID_ARG;
  EthercatIni ini;
  const uint32_t parsed = ini.u32ParseFile(path);
  if (cemFailed(parsed)) return parsed;
  bool ok = true;
  auto step = [&ok](uint32_t r) { ok &= cemSucceeded(r); };
  out->u32SetMasterConfigType(3);
  uint32_t u32 = 0;
  int32_t i32 = 0;
  bool b = false;
  step(ini.u32GetConfigMode(&u32));
  eECM_ConfigMode configMode = eECM_ConfigMode_RESET;
  step(EcmTools::u32CemConfigModeToEcm(static_cast<eCEM_ConfigMode>(u32), &configMode));
  step(out->u32SetMasterConfigMode(configMode));
  step(ini.u32GetSyncMode(&i32));
  step(out->u32SetMasterSyncMode(static_cast<eCEM_SyncMode>(i32)));
  step(ini.u32GetCycleTimeUs(&u32));
  step(out->u32SetMasterCycleTimeUs(u32));
  step(ini.u32GetWkcErrorMode(&u32));
  eECM_WkcErrorMode wkcErrorMode = eECM_WkcErrorMode_IGNORE_INPUTS;
  step(EcmTools::u32CemWkcErrorModeToEcm(static_cast<eCEM_WkcErrorMode>(u32), &wkcErrorMode));
  step(out->u32SetMasterWkcErrorMode(wkcErrorMode));
  step(ini.u32GetAllSlavesMustReachMasterState(&b));
  step(out->u32SetAllSlavesMustReachMasterState(b));
  rCEM_MASTER_TIMEOUTS timeouts{};
  rECM_MASTER_TIMEOUTS ecmTimeouts{};
  step(ini.u32GetTimeouts(&timeouts));
  step(EcmTools::u32CemMasterTimeoutsToEcm(&timeouts, &ecmTimeouts));
  step(out->u32SetMasterTimeouts(ecmTimeouts));
  step(ini.u32GetStartupTargetMode(&i32));
  step(out->u32SetStartupTargetState(static_cast<eCEM_State>(i32)));
  rCEM_TARGET_MODES targets{};
  step(ini.u32GetTargetModes(&targets));
  step(out->u32SetServiceTargetState(static_cast<eCEM_State>(targets.eService)));
  step(out->u32SetSetupTargetState(static_cast<eCEM_State>(targets.eSetup)));
  step(out->u32SetOperatingTargetState(static_cast<eCEM_State>(targets.eOperating)));
  rCEM_EOE_ENDPOINT_CONFIG_INFO eoe{};
  step(ini.u32GetEoeEndpointConfig(&eoe));
  step(out->u32SetEoeEndPointConfig(&eoe));
  rCEM_AOE_NET_ID netId{};
  rECM_AOE_NET_ID ecmNetId{};
  step(ini.u32GetAoeNetId(&netId));
  step(EcmTools::u32CemAoeNetIdToEcm(&netId, &ecmNetId));
  step(out->u32SetAoeNetId(&ecmNetId));
  step(ini.u32GetInputShiftTimeNs(&i32));
  step(out->u32SetInputShiftTimeNs(i32));
  step(ini.u32GetOutputShiftTimeNs(&u32));
  step(out->u32SetOutputShiftTimeNs(u32));
  step(ini.u32GetContinuousDelayCompensation(&b));
  step(out->u32SetContinuousDelayCompensation(b));
  step(ini.u32GetSyncWindowMonitoring(&b));
  step(out->u32SetSyncWindowMonitoring(b));
  step(ini.u32GetSyncWindowDevLimitNs(&u32));
  step(out->u32SetSyncWindowDevLimitNs(u32));
  uint32_t exponent = 0;
  step(EthercatIniTools::u32ConvertDeviationLimitNsToExponent(u32, &exponent));
  step(out->u32SetSyncWindowDevLimitExponent(exponent));
  step(ini.u32GetSendOffsetNs(&u32));
  step(out->u32SetSendOffsetNs(u32));
  step(ini.u32GetSyncOffsetNs(&u32));
  step(out->u32SetSyncOffsetNs(u32));
  uint32_t units = 0;
  step(ini.u32GetNumMasterSyncUnits(&units));
  if (units != 0) {
    std::vector<rCEM_MASTER_SYNC_UNIT_CONFIG_INFO> array(units);
    uint32_t count = 0;
    step(ini.u32GetMasterSyncUnits(array.data(), units, &count));
    step(out->u32SetMsuConfigInfos(array.data(), count));
  }
  return ok ? CEM_S_OK : CEM_E_FAILED;
}

uint32_t MasterConfigInst::u32LoadIniFile(const char* path) {
  InstanceData* data = id();
  if (data == nullptr) return CEM_E_NOT_AVAILABLE;
  MasterIniSettings ini;
  if (const uint32_t r = u32LoadIniFileAndGetSettings(path, &ini); cemFailed(r)) return r;
  if (const uint32_t r = data->u32SetMasterIniSettings(&ini); cemFailed(r)) return r;
  MasterActSettings act;
  if (const uint32_t r = u32ComputeSettings(&ini, &act); cemFailed(r)) return r;
  return data->u32SetMasterActSettings(&act);
}

uint32_t MasterConfigInst::u32ComputeSettings(const MasterIniSettings* ini, MasterActSettings* act) {
  if (ini == nullptr || act == nullptr) return CEM_E_INVALID_ARG;
  *act = *ini;
  if (const uint32_t r = u32ComputeTargetStates(ini, act); cemFailed(r)) return r;
  if (const uint32_t r = u32ComputeSyncMode(ini, act); cemFailed(r)) return r;
  return u32ComputeDC(ini, act);
}

uint32_t MasterConfigInst::u32ComputeTargetStates(const MasterIniSettings* ini, MasterActSettings* act) {
  if (ini == nullptr || act == nullptr) return CEM_E_INVALID_ARG;
  auto resolve = [](eCEM_State v, eCEM_State autoDefault) {
    if (v == eCEM_State_AUTO) return autoDefault;
    if (v == eCEM_State_UNKNOWN) return eCEM_State_DISCARD;
    return v;
  };
  eCEM_State v = eCEM_State_UNKNOWN;
  act->u32GetOperatingTargetState(&v);
  act->u32SetOperatingTargetState(resolve(v, eCEM_State_OP));
  act->u32GetSetupTargetState(&v);
  act->u32SetSetupTargetState(resolve(v, eCEM_State_INIT));
  act->u32GetServiceTargetState(&v);
  act->u32SetServiceTargetState(resolve(v, eCEM_State_INIT));
  return CEM_S_OK;
}

uint32_t MasterConfigInst::u32ComputeSyncMode(const MasterIniSettings* ini, MasterActSettings* act) {
  if (ini == nullptr || act == nullptr) return CEM_E_INVALID_ARG;
  eCEM_SyncMode mode = eCEM_SyncMode_FREERUN;
  act->u32GetMasterSyncMode(&mode);
  if (mode == eCEM_SyncMode_DCM_AUTO) {
    bool refClock = false;
    if (InstanceData* data = id(); data != nullptr) data->u32GetLinkLayerRefClockSupported(&refClock);
    act->u32SetMasterSyncMode(refClock ? eCEM_SyncMode_DCM_LINK_LAYER_REF_CLOCK : eCEM_SyncMode_DCM_BUS_SHIFT);
  }
  return CEM_S_OK;
}

uint32_t MasterConfigInst::u32ComputeDC(const MasterIniSettings* ini, MasterActSettings* act) {
  if (ini == nullptr || act == nullptr) return CEM_E_INVALID_ARG;
  eCEM_SyncMode mode = eCEM_SyncMode_FREERUN;
  uint32_t send = 0, sync = 0;
  act->u32GetMasterSyncMode(&mode);
  act->u32GetSendOffsetNs(&send);
  act->u32GetSyncOffsetNs(&sync);
  if (mode != eCEM_SyncMode_DCM_LINK_LAYER_REF_CLOCK) {
    act->u32SetSyncOffsetNs(send + sync);
    act->u32SetSendOffsetNs(0);
  }
  return CEM_S_OK;
}

uint32_t MasterConfigInst::u32GetMasterInitParams(rECM_MASTER_INIT_PARAMS_TYPE02* params) {
  if (params == nullptr) return CEM_E_INVALID_ARG;
  std::memset(params, 0, sizeof *params);
  params->u32Type = 2;
  const uint32_t values[9] = {2000, 2048, 32, 2, 2, 4096, 4, 1, 4};
  std::memcpy(params->au32Values, values, sizeof values);
  params->u32Value52 = 5;
  return CEM_S_OK;
}

uint32_t MasterConfigInst::u32GetMasterConfigParams(uECM_MASTER_CONFIG_PARAMS* params) {
  if (params == nullptr) return CEM_E_INVALID_ARG;
  InstanceData* data = id();
  if (data == nullptr) return CEM_E_NOT_AVAILABLE;
  MasterActSettings act;
  if (const uint32_t r = data->u32GetMasterActSettings(&act); cemFailed(r)) return r;
  std::memset(params, 0, sizeof *params);
  uint32_t u32 = 0;
  bool b = false;
  eCEM_SyncMode mode = eCEM_SyncMode_FREERUN;
  eECM_ConfigMode configMode = eECM_ConfigMode_RESET;
  if (const uint32_t r = act.u32GetMasterConfigMode(&configMode); cemFailed(r)) return r;
  params->rType03.eConfigMode = static_cast<uint32_t>(configMode);
  if (const uint32_t r = act.u32GetAllSlavesMustReachMasterState(&b); cemFailed(r)) return r;
  params->rType03.bo32AllSlavesMustReachMasterState = b ? 1 : 0;
  eECM_WkcErrorMode wkcErrorMode = eECM_WkcErrorMode_IGNORE_INPUTS;
  if (const uint32_t r = act.u32GetMasterWkcErrorMode(&wkcErrorMode); cemFailed(r)) return r;
  params->rType03.eWkcErrorMode = static_cast<uint32_t>(wkcErrorMode);
  if (const uint32_t r = act.u32GetMasterCycleTimeUs(&u32); cemFailed(r)) return r;
  params->rType03.u32CycleTimeUs = u32;
  if (const uint32_t r = act.u32GetMasterConfigType(&u32); cemFailed(r)) return r;
  params->rType03.u32Type = u32;
  if (const uint32_t r = act.u32GetMasterSyncMode(&mode); cemFailed(r)) return r;
  if (mode == eCEM_SyncMode_DCM_AUTO) return CEM_E_INVALID_ARG;
  params->rType03.eSyncMode = (mode >= 2 && mode <= 5) ? mode : 0;
  rECM_MASTER_TIMEOUTS timeouts{};
  if (const uint32_t r = act.u32GetMasterTimeouts(&timeouts); cemFailed(r)) return r;
  // Only the four time-outs the stack reads here; the rest of the record stays 0.
  params->rType03.rTimeouts.u32MasterStateChangeTimeoutMs = timeouts.u32MasterStateChangeTimeoutMs;
  params->rType03.rTimeouts.u32InitCommandRetryTimeoutMs = timeouts.u32InitCommandRetryTimeoutMs;
  params->rType03.rTimeouts.u32MailboxCommandTimeoutMs = timeouts.u32MailboxCommandTimeoutMs;
  params->rType03.rTimeouts.u32MailboxPollingCycleMs = timeouts.u32MailboxPollingCycleMs;
  return CEM_S_OK;
}

uint32_t MasterConfigInst::u32GetMasterDcConfigParams(uECM_DC_CONFIG_PARAMS* params) {
  if (params == nullptr) return CEM_E_INVALID_ARG;
  InstanceData* data = id();
  if (data == nullptr) return CEM_E_NOT_AVAILABLE;
  uint32_t number = 0;
  data->u32GetInterfaceNumber(&number);
  MasterActSettings act;
  if (const uint32_t r = data->u32GetMasterActSettings(&act); cemFailed(r)) return r;
  uint32_t exponent = 0;
  if (const uint32_t r = act.u32GetSyncWindowDevLimitExponent(&exponent); cemFailed(r)) return r;
  std::memset(params, 0, sizeof *params);
  params->rType01.u32Type = 1;
  params->rType01.u32TimeoutMs = 60000;
  params->rType01.u32DeviationLimit = exponent;
  params->rType01.u32SettleTimeoutMs = 1500;
  params->rType01.u32NumBurstFrames = 10000;
  params->rType01.u32NumBurstFramesPerBulk = 5;
  params->rType01.bo32BulkInLinkLayer = 0;
  params->rType01.bo32AcyclicDistributionDisabled = 1;
  params->rType01.u32DcStartTimeGridNs = 0;
  return CEM_S_OK;
}

uint32_t MasterConfigInst::u32GetMasterDcmConfigParams(uECM_DCM_CONFIG_PARAMS* params) {
  if (params == nullptr) return CEM_E_INVALID_ARG;
  InstanceData* data = id();
  if (data == nullptr) return CEM_E_NOT_AVAILABLE;
  uint32_t number = 0;
  data->u32GetInterfaceNumber(&number);
  MasterActSettings act;
  if (const uint32_t r = data->u32GetMasterActSettings(&act); cemFailed(r)) return r;
  uint32_t shift = 0, cycleUs = 0;
  eCEM_SyncMode mode = eCEM_SyncMode_FREERUN;
  act.u32GetOutputShiftTimeNs(&shift);
  act.u32GetMasterCycleTimeUs(&cycleUs);
  act.u32GetMasterSyncMode(&mode);
  std::memset(params, 0, sizeof *params);
  if (mode == eCEM_SyncMode_DCM_BUS_SHIFT) {
    auto& bus = params->rBusShift;
    bus.eDcmMode = 1;
    bus.i32CtrlSetValNs = static_cast<int32_t>(shift);
    bus.i32CtrlGainPpt = 2;
    bus.i32CtrlDriftErrorGain = 3;
    bus.i32MaxValidValue = 0;
    bus.bo32Logging = 1;
    bus.u32InSyncLimtNs = cycleUs * 1000u / 5u;
    bus.u32InSyncSettleTimeMs = 1500;
    bus.bo32CtrlOff = 0;
    bus.u32DcmInSyncTimeoutMs = 0xFFFFFFFFu;
    CEM_INST_WARN(m_u32TraceIndex, "Configure DCM Bus Shift: 0x%08x", CEM_S_OK);
    return CEM_S_OK;
  }
  if (mode == eCEM_SyncMode_DCM_LINK_LAYER_REF_CLOCK) {
    auto& ref = params->rLinkLayerRefClock;
    ref.eDcmMode = 4;
    ref.i32CtrlSetValNs = static_cast<int32_t>(shift);
    ref.bo32Logging = 1;
    CEM_INST_WARN(m_u32TraceIndex, "Configure DCM Link Layer Reference Clock: 0x%08x", CEM_S_OK);
    return CEM_S_OK;
  }
  return CEM_E_INVALID_ARG;
}

uint32_t MasterConfigInst::u32GetTargetState(eCEM_SystemComponentState state, eECM_State* out) {
  if (out == nullptr) return CEM_E_INVALID_ARG;
  InstanceData* data = id();
  if (data == nullptr) return CEM_E_NOT_AVAILABLE;
  MasterActSettings act;
  if (const uint32_t r = data->u32GetMasterActSettings(&act); cemFailed(r)) return r;
  eCEM_State chosen = eCEM_State_UNKNOWN;
  switch (static_cast<int32_t>(state)) {
    case 1: act.u32GetServiceTargetState(&chosen); break;
    case 2: act.u32GetSetupTargetState(&chosen); break;
    case 3: act.u32GetOperatingTargetState(&chosen); break;
    case 4: return CEM_E_INVALID_ARG;
    default: chosen = eCEM_State_UNKNOWN; break;
  }
  *out = EcmTools::eCemStateToEcm(static_cast<eCEM_State>(chosen));
  return CEM_S_OK;
}

}  // namespace comm::ethercat::master
