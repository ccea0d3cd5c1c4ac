/*
 * Reports diagnoses of an instance to the log and tracks in the instance data which ones are
 * active. The set and reset methods all go through u32Change, which drops requests that change
 * nothing and passes the rest to u32Log. DiagConv stands apart from this and turns stack result
 * codes into diagnosis codes.
 */
#include "features/diagnosis_mgmt/diagnosis_proxy_inst.h"

#include <cstdio>
#include <memory>

#include "features/trace_mgmt/cem_trace.h"

namespace comm::ethercat::master {

// Calls u32Log directly and clears each list in one go afterwards, even if a log call failed. The
// instance data can still be reached here, because the base destructor that nulls the pointer runs
// later.
DiagnosisProxyInst::~DiagnosisProxyInst() {
  InstanceData* data = id();
  if (data != nullptr) {
    for (uint32_t code : data->activeDiagnoses(false))
      if (cemFailed(u32Log(1, CEM_DIAG_MAIN_ERROR, code, nullptr)))
        CEM_BUNDLE_ERR("\n~DiagnosisProxyInst(): Could not reset active error u32DetailedDiagnosisCode: %08X", code);
    data->vClearDiagnoses(false);
    for (uint32_t code : data->activeDiagnoses(true))
      if (cemFailed(u32Log(1, CEM_DIAG_MAIN_WARNING, code, nullptr)))
        CEM_BUNDLE_ERR("\n~DiagnosisProxyInst(): Could not reset active warning u32DetailedDiagnosisCode: %08X", code);
    data->vClearDiagnoses(true);
  }
  m_u32Status = CEM_STATUS_DESTROYED;
}

uint32_t DiagnosisProxyInst::u32Change(bool warning, bool set, uint32_t code, const char* text) {
  InstanceData* data = id();
  if (data == nullptr) return CEM_E_NOT_AVAILABLE;
  if (data->boDiagnosisActive(warning, code) == set) return CEM_S_OK;
  const uint32_t r = u32Log(set ? 0 : 1, warning ? CEM_DIAG_MAIN_WARNING : CEM_DIAG_MAIN_ERROR, code, text);
  // Marked only after logging succeeded, so a failed set or reset can be tried again instead of
  // being dropped as already done.
  if (cemSucceeded(r)) data->vSetDiagnosisActive(warning, code, set);
  return r;
}

uint32_t DiagnosisProxyInst::u32SetError(uint32_t code, const char* text) { return u32Change(false, true, code, text); }
uint32_t DiagnosisProxyInst::u32ResetError(uint32_t code, const char* text) { return u32Change(false, false, code, text); }
uint32_t DiagnosisProxyInst::u32SetWarning(uint32_t code, const char* text) { return u32Change(true, true, code, text); }
uint32_t DiagnosisProxyInst::u32ResetWarning(uint32_t code, const char* text) {
  return u32Change(true, false, code, text);
}

uint32_t DiagnosisProxyInst::u32Log(common::log::diagnosis::LogType type, uint32_t mainCode, uint32_t code,
                                    const char* text) {
  ManagerData* manager = md();
  InstanceData* data = id();
  if (manager == nullptr || data == nullptr) return CEM_E_NOT_AVAILABLE;
  std::shared_ptr<common::log::diagnosis::ILog4> log;
  if (const uint32_t r = manager->u32GetLogReference(log); cemFailed(r)) return r;
  char path[CEM_TEXT_SIZE] = {}, name[CEM_TEXT_SIZE] = {};
  if (const uint32_t r = manager->u32GetDatalayerEthercatInstancesPath(path, sizeof path); cemFailed(r)) return r;
  if (const uint32_t r = data->u32GetInstanceName(name, sizeof name); cemFailed(r)) return r;
  char entity[CEM_TEXT_SIZE];
  const int n = std::snprintf(entity, sizeof entity, "%s/%s", path, name);
  // snprintf returns the length the full text would need, so this rejects a cut-off entity path.
  if (n < 0 || n > static_cast<int>(CEM_TEXT_SIZE) - 1) return CEM_E_FAILED;
  // Having no logger counts as success, so u32Change still updates the active state.
  if (!log) return CEM_S_OK;
  common::log::diagnosis::LogParametersExtended p;
  p.detailedDiagnosisCode = code;
  p.entity = entity;
  // The text is data, never a format.
  p.format = "%s";
  p.origin = "";
  p.unitName = "comm.ethercat.master";
  p.fileName = "diagnosis_proxy_inst.cpp";
  p.functionName = "u32Log";
  p.line = __LINE__;
  log->log(type, mainCode, p, text != nullptr ? text : "");
  return CEM_S_OK;
}

// Returns the main code in the upper 32 bits and the detailed code in the lower, or 0 if the top
// four bits of the result are clear. For example, 0x80ED0005 selects case 0xED and gives
// 0x0C0F00000C850005. An unlisted second byte gives the general detail 0x0C880001.
uint64_t DiagConv::u64EcmRetStatusToDiagCode(uint32_t result) {
  if ((result & 0xF0000000u) == 0) return 0;
  uint32_t detail = 0x0C880001u;
  switch ((result >> 16) & 0xFFu) {
    case 0xEC: detail = 0x0C880000u + (result & 0xFFFFu); break;
    case 0xED: detail = 0x0C850000u + (result & 0xFFFFu); break;
    case 0xEE: detail = 0x0C870000u + (result & 0xFFFFu); break;
    case 0xEF: detail = 0x0C860000u + (result & 0xFFFFu); break;
    default: break;
  }
  return (static_cast<uint64_t>(CEM_DIAG_MAIN_ERROR) << 32) | detail;
}

}  // namespace comm::ethercat::master
