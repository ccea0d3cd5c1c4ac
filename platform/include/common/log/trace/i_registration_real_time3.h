#pragma once
// The outside real-time trace registration service. A component registers
// each of its trace units; on success the service writes the logger through
// which the unit logs from then on into the given slot, and reports the
// unit's enabling state through the callback whenever it changes (possibly
// from its own thread). The callback object passed in is destroyed when the
// call returns; the service keeps its own copy. An empty callback is allowed.
// Results: negative (as signed 32-bit) means refused.

#include <cstdint>
#include <functional>

#include "common/log/trace/enabling_state.h"
#include "common/log/trace/i_log_real_time3.h"

namespace common::log::trace {

inline constexpr const char* REGISTRATION_REAL_TIME3_SERVICE_NAME =
    "com.velorkelvane.common.log.trace.realtime3";

using EnablingStateCallback = std::function<void(const EnablingState&)>;

class IRegistrationRealTime3 {
 public:
  virtual ~IRegistrationRealTime3() = default;

  // Slot: in, the caller's current logger; out, the service's logger.
  virtual int32_t registerUnit(ILogRealTime3** log, const char* unitName,
                               EnablingStateCallback callback) = 0;
  // As registerUnit; the service may read and set the unit's flags through
  // `state` during the call. Later changes come through the callback.
  virtual int32_t registerUnitWithState(ILogRealTime3** log, const char* unitName,
                                        EnablingState* state,
                                        EnablingStateCallback callback) = 0;
  // Slot holds the logger the service handed out; the service may clear it.
  virtual int32_t unregisterUnit(ILogRealTime3** log) = 0;
  // Sets the flags of the unit whose logger the service handed out as `log`;
  // the unit hears of the new state through its callback, as of any other
  // change. A service that takes no such request refuses it.
  virtual int32_t setEnablingState(ILogRealTime3* log, const EnablingState& state) {
    (void)log;
    (void)state;
    return SET_STATE_REFUSED;
  }
  static constexpr int32_t SET_STATE_REFUSED = -1;

  // Forms other callers use. An implementation that overrides the virtual
  // operations brings these back into scope with
  // `using IRegistrationRealTime3::registerUnit;` (and unregisterUnit).
  int32_t registerUnit(ILogRealTime3*& log, const char* unitName, EnablingStateCallback callback) {
    return registerUnit(&log, unitName, std::move(callback));
  }
  int32_t registerUnit(ILogRealTime3** log, const char* unitName, EnablingState* state,
                       EnablingStateCallback callback) {
    return registerUnitWithState(log, unitName, state, std::move(callback));
  }
  int32_t registerUnit(ILogRealTime3** log, const char* unitName, EnablingStateCallback callback,
                       EnablingState* state) {
    return registerUnitWithState(log, unitName, state, std::move(callback));
  }
  int32_t unregisterUnit(ILogRealTime3*& log) { return unregisterUnit(&log); }
};

// One flag of a unit's enabling state switched. While the unit is
// registered at `service` under `log` the service is asked, and its
// callback brings the change back; otherwise the flag changes here.
inline int32_t switchEnablingFlag(IRegistrationRealTime3* service, ILogRealTime3* log, EnablingState& state,
                                  std::atomic<bool> EnablingState::*flag, bool on) {
  if (service == nullptr || log == nullptr) {
    (state.*flag).store(on);
    return 0;
  }
  EnablingState wanted = state;
  (wanted.*flag).store(on);
  return service->setEnablingState(log, wanted);
}

}  // namespace common::log::trace
