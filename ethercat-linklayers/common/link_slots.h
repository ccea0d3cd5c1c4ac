// Function-table slots of the IP-core layers that are the same code in
// several layers. Each macro defines the layer's own functions, prefix##Name,
// so the traced texts stay the layer's own signatures. CALL is the layer's
// macro that declares `call` and `instance` from `handle`.
#pragma once

#include <string.h>

#include "link_common.h"

// The static state of a layer over discovered interfaces, its own in each
// library: the log parameters, the open instances, the interface list (it
// lives as long as the library) and the handle check instanceOf.
#define ECATLINK_DEFINE_INTERFACE_LAYER_STATE(InstanceType, signature)                                   \
  EC_T_LOG_PARMS S_oLogParms = {3u, nullptr, nullptr, {0, 0, 0, 0}};                                     \
  ecatlink::InstanceList<InstanceType> S_instances;                                                      \
  ecatlink::InterfaceNode* S_interfaces = nullptr;                                                       \
  bool S_discovered = false;                                                                             \
                                                                                                         \
  __attribute__((destructor)) void releaseInterfaces() {                                                 \
    ecatlink::freeInterfaces(S_interfaces);                                                              \
    S_interfaces = nullptr;                                                                              \
  }                                                                                                      \
                                                                                                         \
  InstanceType* instanceOf(void* handle) { return S_instances.find(handle, signature); }

// GetNumInterfaces and GetInterfaceInfo over a discovered interface list.
#define ECATLINK_DEFINE_INTERFACE_QUERIES(prefix, list)                                          \
  EC_T_DWORD prefix##GetNumInterfaces(EC_T_DWORD* count) {                                       \
    if (count == nullptr) return EC_E_BADPARAM;                                                  \
    *count += ecatlink::countInterfaces(list);                                                   \
    return EC_E_NOERROR;                                                                         \
  }                                                                                              \
                                                                                                 \
  EC_T_DWORD prefix##GetInterfaceInfo(EC_T_DWORD index, EC_T_ECM_IP_CORE_INTERFACE_INFO* info) { \
    const ecatlink::InterfaceNode* node = ecatlink::interfaceAt(list, index);                    \
    if (node == nullptr || info == nullptr) return EC_E_BADPARAM;                                \
    memcpy(info, &node->info, sizeof *info);                                                     \
    return EC_E_NOERROR;                                                                         \
  }

// GetInterfaceInfoEx1: a null output is checked before the index.
#define ECATLINK_DEFINE_INTERFACE_INFO_EX1(prefix, list, nameText)                                     \
  EC_T_DWORD prefix##GetInterfaceInfoEx1(EC_T_DWORD index, EC_T_ECM_IP_CORE_INTERFACE_INFO_EX1* info) { \
    if (info == nullptr) return EC_E_BADPARAM;                                                         \
    const ecatlink::InterfaceNode* node = ecatlink::interfaceAt(list, index);                          \
    if (node == nullptr) return EC_E_FAILED;                                                           \
    ecatlink::fillInfoEx1(node, nameText, info);                                                       \
    return EC_E_NOERROR;                                                                               \
  }

// The station address kept in the instance's 6-byte mac field.
#define ECATLINK_DEFINE_ETHERNET_ADDRESS_FUNCTIONS(prefix, CALL)                    \
  EC_T_DWORD prefix##GetEthernetAddress(void* handle, EC_T_BYTE* mac) {             \
    CALL("EC_T_DWORD " #prefix "GetEthernetAddress(void*, EC_T_BYTE*)");            \
    if (instance == nullptr || mac == nullptr) return call.done(EC_E_BADPARAM);     \
    memcpy(mac, instance->mac, 6);                                                  \
    return call.done(EC_E_NOERROR);                                                 \
  }                                                                                 \
                                                                                    \
  EC_T_DWORD prefix##SetEthernetAddress(void* handle, const EC_T_BYTE* mac) {       \
    CALL("EC_T_DWORD " #prefix "SetEthernetAddress(void*, const EC_T_BYTE*)");      \
    if (instance == nullptr || mac == nullptr) return call.done(EC_E_BADPARAM);     \
    memcpy(instance->mac, mac, 6);                                                  \
    return call.done(EC_E_NOERROR);                                                 \
  }

// Layers without a phase register: no phase is kept; the cycle time is an
// instance field.
#define ECATLINK_DEFINE_PHASE_AND_CYCLE_TIME_FUNCTIONS(prefix, CALL)                     \
  EC_T_DWORD prefix##GetPhase(void* handle, EC_T_WORD* phase) {                          \
    CALL("EC_T_DWORD " #prefix "GetPhase(void*, EC_T_WORD*)");                           \
    if (instance == nullptr || phase == nullptr) return call.done(EC_E_BADPARAM);        \
    return call.done(EC_E_NOERROR);                                                      \
  }                                                                                      \
                                                                                         \
  EC_T_DWORD prefix##SetPhase(void* handle, EC_T_WORD) {                                 \
    CALL("EC_T_DWORD " #prefix "SetPhase(void*, EC_T_WORD)");                            \
    return call.done(instance == nullptr ? EC_E_BADPARAM : EC_E_NOERROR);                \
  }                                                                                      \
                                                                                         \
  EC_T_DWORD prefix##GetCycleTime(void* handle, EC_T_DWORD* cycleTime) {                 \
    CALL("EC_T_DWORD " #prefix "GetCycleTime(void*, EC_T_DWORD*)");                      \
    if (instance == nullptr || cycleTime == nullptr) return call.done(EC_E_BADPARAM);    \
    *cycleTime = instance->cycleTime;                                                    \
    return call.done(EC_E_NOERROR);                                                      \
  }                                                                                      \
                                                                                         \
  EC_T_DWORD prefix##SetCycleTime(void* handle, EC_T_DWORD cycleTime) {                  \
    CALL("EC_T_DWORD " #prefix "SetCycleTime(void*, EC_T_DWORD)");                       \
    if (instance == nullptr) return call.done(EC_E_BADPARAM);                            \
    instance->cycleTime = cycleTime;                                                     \
    return call.done(EC_E_NOERROR);                                                      \
  }

// Layers without an IP-core watchdog or error counters: the watchdog calls
// only check the handle, the counters read zero and accept only zero, the
// statistic counters are not available.
#define ECATLINK_DEFINE_WATCHDOG_AND_COUNTER_STUBS(prefix, CALL)                                                  \
  EC_T_DWORD prefix##ResetWatchdog(void* handle, EC_T_DWORD) {                                                    \
    return instanceOf(handle) == nullptr ? EC_E_BADPARAM : EC_E_NOERROR;                                          \
  }                                                                                                               \
                                                                                                                  \
  EC_T_DWORD prefix##AcknowledgeWatchdog(void* handle) {                                                          \
    return instanceOf(handle) == nullptr ? EC_E_BADPARAM : EC_E_NOERROR;                                          \
  }                                                                                                               \
                                                                                                                  \
  EC_T_DWORD prefix##GetWatchdogInfo(void* handle, EC_T_DWORD* info) {                                            \
    CALL("EC_T_DWORD " #prefix "GetWatchdogInfo(void*, EC_T_DWORD*)");                                           \
    if (instance == nullptr || info == nullptr) return call.done(EC_E_BADPARAM);                                  \
    *info = 0;                                                                                                    \
    return call.done(EC_E_NOERROR);                                                                               \
  }                                                                                                               \
                                                                                                                  \
  EC_T_DWORD prefix##GetErrorCnt(void* handle, EC_T_ECM_IP_CORE_ERROR_CNT_TYPE, EC_T_DWORD* count) {              \
    CALL("EC_T_DWORD " #prefix "GetErrorCnt(void*, EC_T_ECM_IP_CORE_ERROR_CNT_TYPE, EC_T_DWORD*)");               \
    if (instance == nullptr || count == nullptr) return call.done(EC_E_BADPARAM);                                 \
    *count = 0;                                                                                                   \
    return call.done(EC_E_NOERROR);                                                                               \
  }                                                                                                               \
                                                                                                                  \
  EC_T_DWORD prefix##SetErrorCnt(void* handle, EC_T_ECM_IP_CORE_ERROR_CNT_TYPE, EC_T_DWORD value) {               \
    CALL("EC_T_DWORD " #prefix "SetErrorCnt(void*, EC_T_ECM_IP_CORE_ERROR_CNT_TYPE, EC_T_DWORD)");                \
    if (instance == nullptr || value != 0) return call.done(EC_E_BADPARAM);                                       \
    return call.done(EC_E_NOERROR);                                                                               \
  }                                                                                                               \
                                                                                                                  \
  EC_T_DWORD prefix##GetStatisticCounters(void* handle, EC_T_ECM_IP_CORE_STATISTIC_COUNTERS* counters) {          \
    CALL("EC_T_DWORD " #prefix "GetStatisticCounters(void*, EC_T_ECM_IP_CORE_STATISTIC_COUNTERS*)");              \
    if (instance == nullptr || counters == nullptr) return call.done(EC_E_BADPARAM);                              \
    return call.done(EC_E_FAILED);                                                                                \
  }                                                                                                               \
                                                                                                                  \
  EC_T_DWORD prefix##ResetStatisticCounters(void* handle) {                                                       \
    CALL("EC_T_DWORD " #prefix "ResetStatisticCounters(void*)");                                                  \
    (void)instance;                                                                                               \
    return call.done(EC_E_FAILED);                                                                                \
  }

// Threshold and force-link-down slots that only read or store an instance
// field. CALL is the layer's macro that declares `call` and `instance` from
// `handle`; the traced texts are the layer's own function signatures.
#define ECATLINK_DEFINE_THRESHOLD_TIME_FUNCTIONS(prefix, CALL)                          \
  EC_T_DWORD prefix##GetSendThresholdTime(void* handle, EC_T_UINT64* time) {            \
    CALL("EC_T_DWORD " #prefix "GetSendThresholdTime(void*, uint64_t*)");               \
    if (instance == nullptr || time == nullptr) return call.done(EC_E_BADPARAM);        \
    *time = instance->sendThresholdTime;                                                \
    return call.done(EC_E_NOERROR);                                                     \
  }                                                                                     \
                                                                                        \
  EC_T_DWORD prefix##SetSendThresholdTime(void* handle, const EC_T_UINT64* time) {      \
    CALL("EC_T_DWORD " #prefix "SetSendThresholdTime(void*, const uint64_t*)");         \
    if (instance == nullptr || time == nullptr) return call.done(EC_E_BADPARAM);        \
    instance->sendThresholdTime = *time;                                                \
    return call.done(EC_E_NOERROR);                                                     \
  }

// A BOOL slot pair over a DWORD field, stored as given.
#define ECATLINK_DEFINE_BOOL_FIELD_FUNCTIONS(prefix, CALL, name, field)                 \
  EC_T_DWORD prefix##Get##name(void* handle, EC_T_BOOL* state) {                        \
    CALL("EC_T_DWORD " #prefix "Get" #name "(void*, EC_T_BOOL*)");                      \
    if (instance == nullptr || state == nullptr) return call.done(EC_E_BADPARAM);       \
    *state = static_cast<EC_T_BOOL>(instance->field);                                   \
    return call.done(EC_E_NOERROR);                                                     \
  }                                                                                     \
                                                                                        \
  EC_T_DWORD prefix##Set##name(void* handle, EC_T_BOOL state) {                         \
    CALL("EC_T_DWORD " #prefix "Set" #name "(void*, EC_T_BOOL)");                       \
    if (instance == nullptr) return call.done(EC_E_BADPARAM);                           \
    instance->field = static_cast<EC_T_DWORD>(state);                                   \
    return call.done(EC_E_NOERROR);                                                     \
  }

#define ECATLINK_DEFINE_THRESHOLD_FUNCTIONS(prefix, CALL)                               \
  ECATLINK_DEFINE_BOOL_FIELD_FUNCTIONS(prefix, CALL, SendThresholdState, sendThresholdState) \
  ECATLINK_DEFINE_THRESHOLD_TIME_FUNCTIONS(prefix, CALL)                                \
  ECATLINK_DEFINE_BOOL_FIELD_FUNCTIONS(prefix, CALL, ForceLinkDownState, forceLinkDown)

// Slots 1 to 42 of the function table, filled into `table` from functions
// named prefix##Slot.
#define ECATLINK_BASE_SLOTS(prefix)                                        \
  table.GetNumInterfaces = &prefix##GetNumInterfaces;                \
  table.GetInterfaceInfo = &prefix##GetInterfaceInfo;                \
  table.GetEthernetAddress = &prefix##GetEthernetAddress;            \
  table.SetEthernetAddress = &prefix##SetEthernetAddress;            \
  table.GetPhase = &prefix##GetPhase;                                \
  table.SetPhase = &prefix##SetPhase;                                \
  table.GetCycleTime = &prefix##GetCycleTime;                        \
  table.SetCycleTime = &prefix##SetCycleTime;                        \
  table.GetSystemTime = &prefix##GetSystemTime;                      \
  table.SetSystemTime = &prefix##SetSystemTime;                      \
  table.AllocWdgFrame = &prefix##AllocWdgFrame;                      \
  table.EnqueueWdgFrame = &prefix##EnqueueWdgFrame;                  \
  table.FreeWdgFrame = &prefix##FreeWdgFrame;                        \
  table.EnqueueAndFreeWdgFrame = &prefix##EnqueueAndFreeWdgFrame;    \
  table.ResetWatchdog = &prefix##ResetWatchdog;                      \
  table.AcknowledgeWatchdog = &prefix##AcknowledgeWatchdog;          \
  table.GetWatchdogInfo = &prefix##GetWatchdogInfo;                  \
  table.GetErrorCnt = &prefix##GetErrorCnt;                          \
  table.SetErrorCnt = &prefix##SetErrorCnt;                          \
  table.GetStatisticCounters = &prefix##GetStatisticCounters;        \
  table.ResetStatisticCounters = &prefix##ResetStatisticCounters;    \
  ECATLINK_NAME_SLOTS(prefix);                                       \
  table.SampleSystemTime = &prefix##SampleSystemTime;                \
  table.GetSampledSystemTime = &prefix##GetSampledSystemTime;        \
  table.WaitForSystemTime = &prefix##WaitForSystemTime;              \
  table.GetSendThresholdState = &prefix##GetSendThresholdState;      \
  table.SetSendThresholdState = &prefix##SetSendThresholdState;      \
  table.GetSendThresholdTime = &prefix##GetSendThresholdTime;        \
  table.SetSendThresholdTime = &prefix##SetSendThresholdTime;        \
  table.GetForceLinkDownState = &prefix##GetForceLinkDownState;      \
  table.SetForceLinkDownState = &prefix##SetForceLinkDownState;      \
  table.GetInterfaceInfoEx1 = &prefix##GetInterfaceInfoEx1;          \
  table.GetIpCoreVersion = &prefix##GetIpCoreVersion;                \
  table.GetNumResources = &prefix##GetNumResources;                  \
  table.GetResourcePath = &prefix##GetResourcePath;                  \
  table.GetResourceInfo = &prefix##GetResourceInfo                  

// Layers without resources: none counted, every index refused.
#define ECATLINK_DEFINE_NO_RESOURCE_FUNCTIONS(prefix, CALL)                                  \
  EC_T_DWORD prefix##GetNumResources(void* handle, EC_T_DWORD* count) {                      \
    CALL("EC_T_DWORD " #prefix "GetNumResources(void*, EC_T_DWORD*)");                       \
    if (instance == nullptr || count == nullptr) return call.done(EC_E_BADPARAM);            \
    *count = 0;                                                                              \
    return call.done(EC_E_NOERROR);                                                          \
  }                                                                                          \
                                                                                             \
  EC_T_DWORD prefix##GetResourcePath(void* handle, EC_T_DWORD, char*, EC_T_DWORD) {          \
    CALL("EC_T_DWORD " #prefix "GetResourcePath(void*, EC_T_DWORD, char*, EC_T_DWORD)");     \
    (void)instance;                                                                          \
    return call.done(EC_E_BADPARAM);                                                         \
  }                                                                                          \
                                                                                             \
  EC_T_DWORD prefix##GetResourceInfo(void* handle, EC_T_DWORD, char*, EC_T_DWORD) {          \
    CALL("EC_T_DWORD " #prefix "GetResourceInfo(void*, EC_T_DWORD, char*, EC_T_DWORD)");     \
    (void)instance;                                                                          \
    return call.done(EC_E_BADPARAM);                                                         \
  }
