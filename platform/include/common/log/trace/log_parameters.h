#pragma once
// Parameter records of one log call. The caller builds one per call; the
// logger only reads it. The texts are borrowed for the call and may be null.

#include <cstdint>

namespace common::log::trace {

// Polymorphic base: the class type tells the logger which record it got.
class LogParameters {
 public:
  explicit LogParameters(uint32_t type) : classType(type) {}
  LogParameters(const LogParameters&) = default;
  LogParameters& operator=(const LogParameters&) = default;
  virtual ~LogParameters() = default;

  uint32_t classType;
};

// Class type 1: the record of a trace call, the only one a trace logger takes.
class LogParametersExtended : public LogParameters {
 public:
  static constexpr uint32_t CLASS_TYPE = 1;

  LogParametersExtended() : LogParameters(CLASS_TYPE) {}
  LogParametersExtended(const char* entityName, const char* originName, const char* file,
                        const char* function, int32_t sourceLine, const char* formatText)
      : LogParametersExtended(CLASS_TYPE, entityName, originName, file, function, sourceLine,
                              formatText) {}
  LogParametersExtended(uint32_t type, const char* entityName, const char* originName,
                        const char* file, const char* function, int32_t sourceLine,
                        const char* formatText)
      : LogParameters(type),
        entity(entityName),
        origin(originName),
        fileName(file),
        functionName(function),
        line(sourceLine),
        format(formatText) {}
  ~LogParametersExtended() override = default;

  const char* entity = nullptr;        // component that logs
  const char* origin = nullptr;        // application the component runs in
  const char* fileName = nullptr;      // source file of the call
  const char* functionName = nullptr;  // function of the call
  int32_t line = 0;                    // source line; 0 means none
  const char* format = nullptr;        // printf format of the dynamic description
};

}  // namespace common::log::trace
