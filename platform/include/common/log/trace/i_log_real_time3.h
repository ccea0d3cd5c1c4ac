#pragma once
// The real-time log of one trace unit: the library's own journal writer
// (LogBuffered3) and the logger the outside trace service hands out both
// implement it. Bits 16 to 19 of the main code select the level
// (0xA message, 0xE warning, 0xF error).

#include <cstdarg>
#include <cstdint>

#include "common/log/trace/common_result.h"
#include "common/log/trace/log_parameters.h"

namespace common::log::trace {

class ILogRealTime3 {
 public:
  virtual ~ILogRealTime3() = default;

  // The record's format is filled with the variable arguments.
  virtual CommonResult logRealTime(uint32_t mainDiagnosisCode, const LogParameters* parameters,
                                   ...) = 0;
  virtual CommonResult logRealTimeVaList(uint32_t mainDiagnosisCode,
                                         const LogParameters* parameters, va_list args) = 0;

  // Form for callers that hold the record by reference.
  template <typename... Args>
  CommonResult logRealTime(uint32_t mainDiagnosisCode, const LogParameters& parameters,
                           Args... args) {
    return logRealTime(mainDiagnosisCode, &parameters, args...);
  }
};

}  // namespace common::log::trace
