#pragma once
// The outside pending-diagnostics service as a C table: the first word is
// the handle every function takes first. Results are 32-bit, negative on
// failure. Null functions are slots this system does not use.

#include <cstdint>
#include <list>

namespace common::log::diagnosis {

inline constexpr const char* PENDING_DIAGNOSTICS_SERVICE_NAME = "com.velorkelvane.common.log.diagnosis.pending";

// One diagnosis; the entity text is NUL-terminated within the array.
struct DiagnosticIdentification {
  uint32_t mainDiagnosisCode = 0;
  uint32_t detailedDiagnosisCode = 0;
  char entity[256] = {};
};

}  // namespace common::log::diagnosis

extern "C" {
struct PendingDiagnosticsItf {
  void* handle;
  int32_t (*listPending)(void* handle, std::list<common::log::diagnosis::DiagnosticIdentification>* out);
  // Highest pending: class nibble (bits 16 to 19) F above E above A, then
  // bits 12 to 15. Nothing pending: a zero record and a positive result.
  int32_t (*getHighestPending)(void* handle, common::log::diagnosis::DiagnosticIdentification* record);
  int32_t (*countPending)(void* handle, uint32_t* count);
  int32_t (*reserved4)(void* handle);
  int32_t (*reserved5)(void* handle);
  int32_t (*reserved6)(void* handle);
  int32_t (*resetAllPending)(void* handle);
  int32_t (*clearSpecificPending)(void* handle, const common::log::diagnosis::DiagnosticIdentification* id);
  int32_t (*clearAllPending)(void* handle);
  // Resets the pending diagnoses whose entity matches the pattern; "*"
  // stands for any text.
  int32_t (*resetPendingOfEntity)(void* handle, const char* entityPattern);
};
}
