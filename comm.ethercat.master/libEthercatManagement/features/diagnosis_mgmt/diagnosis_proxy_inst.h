#pragma once
// Sets and resets the diagnoses of one instance, each once, and resets all
// that are still active when the instance goes away.

#include <cstdint>

#include "common/log/diagnosis/i_log4.h"
#include "features/feature_base.h"

namespace comm::ethercat::master {

inline constexpr uint32_t CEM_DIAG_MAIN_ERROR = 0x0C0F0000u;
inline constexpr uint32_t CEM_DIAG_MAIN_WARNING = 0x0C0E0000u;
inline constexpr uint32_t CEM_DIAG_INVALID_CYCLE_TIME = 0x0C884085u;
inline constexpr uint32_t CEM_DIAG_INCONSISTENT_CYCLE_TIME = 0x0C884086u;

class DiagnosisProxyInst : public FeatureInstBase {
 public:
  DiagnosisProxyInst(ManagerData** managerData, InstanceData** instanceData)
      : FeatureInstBase(managerData, instanceData) {}
  ~DiagnosisProxyInst() override;

  virtual uint32_t u32SetError(uint32_t code, const char* text);
  virtual uint32_t u32ResetError(uint32_t code, const char* text);
  virtual uint32_t u32SetWarning(uint32_t code, const char* text);
  virtual uint32_t u32ResetWarning(uint32_t code, const char* text);
  virtual uint32_t u32Log(common::log::diagnosis::LogType type, uint32_t mainCode, uint32_t code, const char* text);

 private:
  [[gnu::visibility("hidden")]] uint32_t u32Change(bool warning, bool set, uint32_t code, const char* text);
};

// Result codes to (main, detailed) diagnosis pairs.
class DiagConv {
 public:
  static uint64_t u64EcmRetStatusToDiagCode(uint32_t result);
  static uint32_t u32GetMainDiagnosis(uint64_t code) { return static_cast<uint32_t>(code >> 32); }
  static uint32_t u32GetDetailedDiagnosis(uint64_t code) { return static_cast<uint32_t>(code); }
};

}  // namespace comm::ethercat::master
