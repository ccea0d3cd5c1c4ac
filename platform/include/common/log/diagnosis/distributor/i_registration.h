#pragma once
// The outside diagnosis distributor: callbacks by event number, called on
// the distributor's own thread. unregisterCallbacks returns when none of the
// given callbacks runs any more; none is called afterwards.

#include <cstdint>
#include <functional>
#include <vector>

namespace common::log::diagnosis::distributor {

inline constexpr const char* DISTRIBUTOR_SERVICE_NAME = "com.velorkelvane.common.log.diagnosis.distributor";

// parameterKind: 0 this record only, 2 CallbackParametersCommonEntity,
// 3 CallbackParametersEntities.
struct CallbackParameters {
  uint32_t eventNumber = 0;
  uint32_t parameterKind = 0;
  virtual ~CallbackParameters() = default;
};

struct CallbackParametersCommonEntity : CallbackParameters {
  uint32_t mainDiagnosisCode = 0;
  uint32_t detailedDiagnosisCode = 0;
  const char* entity = nullptr;  // may be null
};

struct EntityEntry {
  const char* entity = nullptr;
};

struct CallbackParametersEntities : CallbackParameters {
  std::vector<EntityEntry> entries;
};

using Callback = std::function<void(const CallbackParameters&)>;

struct RegistrationInfo {
  uint32_t eventNumber = 0;
  uint32_t second = 1;  // 1 or 99
  uint32_t parameterKind = 0;
  Callback callback;
};

class IRegistration {
 public:
  virtual ~IRegistration() = default;
  virtual int32_t registerCallbacks(const std::vector<RegistrationInfo>& registrations) = 0;
  virtual int32_t unregisterCallbacks(const std::vector<RegistrationInfo>& registrations) = 0;
};

}  // namespace common::log::diagnosis::distributor
