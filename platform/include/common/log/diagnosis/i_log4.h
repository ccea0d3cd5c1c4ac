#pragma once
// The diagnosis log a diagnosis registration hands out. Results are 32-bit,
// negative on failure. The record's texts are borrowed for the call and may
// be null (logged as empty text).

#include <cstdarg>
#include <cstdint>

namespace common::log::diagnosis {

using LogType = int32_t;

struct LogParametersExtended {
  static constexpr uint32_t CLASS_TYPE = 3;
  uint32_t classType = CLASS_TYPE;
  uint32_t detailedDiagnosisCode = 0;
  const char* entity = nullptr;
  const char* format = nullptr;  // printf format of the dynamic description
  const char* origin = nullptr;
  const char* unitName = nullptr;
  const char* fileName = nullptr;
  const char* functionName = nullptr;
  int32_t line = 0;
};

// The same record with the id of the user on whose behalf it is sent.
struct LogParametersExtendedUserId : LogParametersExtended {
  static constexpr uint32_t CLASS_TYPE = 4;
  LogParametersExtendedUserId() { classType = CLASS_TYPE; }
  uint32_t userId = 0;
};

class ILog4 {
 public:
  virtual ~ILog4() = default;
  // The record's format is filled with the variable arguments.
  virtual int32_t logParameters(const LogType& logType, uint32_t mainDiagnosisCode,
                                const LogParametersExtended* parameters, ...) = 0;
  virtual int32_t logVaList(const LogType& logType, uint32_t mainDiagnosisCode,
                            const LogParametersExtended& parameters, va_list args) = 0;

  // The forms callers use; both end in the first slot.
  template <typename... Args>
  int32_t log(const LogType& logType, uint32_t mainDiagnosisCode, const LogParametersExtended& parameters,
              Args... args) {
    return logParameters(logType, mainDiagnosisCode, &parameters, args...);
  }
  template <typename... Args>
  int32_t logExtended(const LogType& logType, uint32_t mainDiagnosisCode, const LogParametersExtended& parameters,
                      Args... args) {
    return logParameters(logType, mainDiagnosisCode, &parameters, args...);
  }
};

}  // namespace common::log::diagnosis
