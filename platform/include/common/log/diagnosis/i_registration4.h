#pragma once
// The outside diagnosis registration: a component registers its diagnostics
// file (JSON of the registration schema) and gets the diagnosis log through
// which it sends. Results are 32-bit, negative on failure.

#include <cstdint>
#include <memory>
#include <string>

#include "common/log/diagnosis/i_log4.h"

namespace common::log::diagnosis {

inline constexpr const char* REGISTRATION4_SERVICE_NAME = "com.velorkelvane.common.log.diagnosis4";

class IRegistration4 {
 public:
  virtual ~IRegistration4() = default;
  virtual int32_t registerDefaultDiagnoses(const std::string& path, std::shared_ptr<ILog4>& log) = 0;
  virtual int32_t unregisterDefaultDiagnoses(const std::string& path) = 0;
  // Text of a (main, detailed) pair from the registered files.
  virtual int32_t getDetailedDiagnosisText(uint32_t mainDiagnosisCode, uint32_t detailedDiagnosisCode,
                                           std::string& text) = 0;
};

}  // namespace common::log::diagnosis
