#pragma once
// Trace entities and targets. A component describes itself once as a trace
// entity and each of its trace units as a target. A target always logs:
// through its own LogBuffered3 until the entity is attached to the outside
// trace service, then through the logger the service returned. The service
// switches the target's levels through a callback; all levels start off.

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/log/trace/enabling_state.h"
#include "common/log/trace/i_log_real_time3.h"
#include "common/log/trace/i_registration_real_time3.h"
#include "common/log/trace/log_buffered3.h"
#include "common/trace/calls_in_flight.h"

namespace common::trace {

enum class TraceLevel { Message, Warning, Error };

// The targets of a module are of the library revision it is built with.
COMMON_LOG_REVISION_BEGIN

class TraceTarget;
struct TraceTestAccess;

// Owned by the component; must outlive its targets. Does not own them.
class TraceEntity {
 public:
  TraceEntity(std::string name, uint32_t errorCode, uint32_t warningCode, uint32_t messageCode);
  virtual ~TraceEntity();

  TraceEntity(const TraceEntity&) = delete;
  TraceEntity& operator=(const TraceEntity&) = delete;

  // Appends the target; TraceTarget's constructor calls this.
  void registerTrace(TraceTarget* target);
  // Registers every target at the service (null: nothing). A target that is
  // already attached makes the whole entity detach first.
  void attach(log::trace::IRegistrationRealTime3* registration);
  // Puts every attached target back on its own logger (null: nothing).
  void detach(log::trace::IRegistrationRealTime3* registration);

 private:
  friend class TraceTarget;
  friend struct TraceTestAccess;
  const char* getName() const { return m_name.c_str(); }
  // "SNAP_NAME" at construction, else "unknownSnap".
  const char* getOrigin() const { return m_origin.c_str(); }
  uint32_t getErrorCode() const { return m_errorCode; }
  uint32_t getWarningCode() const { return m_warningCode; }
  uint32_t getMessageCode() const { return m_messageCode; }
  uint32_t getCode(TraceLevel level) const;
  std::vector<TraceTarget*> getTargets() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_targets;
  }
  [[gnu::visibility("hidden")]] void detachLocked(log::trace::IRegistrationRealTime3* registration);

  const uint32_t m_errorCode;
  const uint32_t m_warningCode;
  const uint32_t m_messageCode;
  const std::string m_name;
  const std::string m_origin;
  mutable std::mutex m_mutex;  // guards m_targets; attach and detach hold it
  std::vector<TraceTarget*> m_targets;
};

// One trace unit, e.g. "comm.datalayer.client". Must be detached before it
// is destroyed and outlive every later use of its entity: it does not leave
// the entity's list.
class TraceTarget {
 public:
  TraceTarget(std::string unitName, TraceEntity& entity);
  virtual ~TraceTarget();

  TraceTarget(const TraceTarget&) = delete;
  TraceTarget& operator=(const TraceTarget&) = delete;

  // The function the service calls with the unit's new enabling state.
  std::function<void(const log::trace::EnablingState&)> enableStateCallback();

  // Writes one trace of `level` when the level is on: the logger's
  // logRealTime with the entity's code for the level, a
  // LogParametersExtended of the entity and the call site, and the format
  // with its arguments. The logger's result is not looked at.
  // A detach waits for the calls in progress, so that no call still logs
  // through a logger handed back to the service.
  template <typename... Args>
  void trace(TraceLevel level, const char* fileName, const char* functionName, int32_t line,
             const char* format, Args... args);

 private:
  friend class TraceEntity;
  friend struct TraceTestAccess;
  friend bool levelOn(const TraceTarget& target, TraceLevel level);
  // True while the current logger is not the fallback logger. Inline and
  // hidden: each program that looks keeps its own copy.
  [[gnu::visibility("hidden")]] bool isAttached() const { return m_current.load() != m_fallback.get(); }
  const std::string& getUnitName() const { return m_unitName; }
  [[gnu::visibility("hidden")]] log::trace::ILogRealTime3* getCurrentLogger() const { return m_current.load(); }
  log::trace::LogBuffered3* getFallbackLogger() const { return m_fallback.get(); }
  // Called by the entity under its lock.
  [[gnu::visibility("hidden")]] void attachTo(log::trace::IRegistrationRealTime3* registration,
                log::trace::ILogRealTime3* previous);
  [[gnu::visibility("hidden")]] void detachFrom(log::trace::IRegistrationRealTime3* registration);
  // Waits until no trace call still uses a logger loaded before the switch.
  [[gnu::visibility("hidden")]] void waitForCallsInFlight();

  const std::string m_unitName;
  TraceEntity& m_entity;
  std::unique_ptr<log::trace::LogBuffered3> m_fallback;
  std::atomic<log::trace::ILogRealTime3*> m_current;
  log::trace::EnablingState m_enablingState;
  // Trace calls in progress: a detach never hands a logger back to the
  // service while a call still uses it.
  CallsInFlight m_calls;
};

// The target's flag for the level, as every call site reads it before it
// builds the trace's arguments.
inline bool levelOn(const TraceTarget& target, TraceLevel level) {
  switch (level) {
    case TraceLevel::Message:
      return target.m_enablingState.message.load(std::memory_order_relaxed);
    case TraceLevel::Warning:
      return target.m_enablingState.warning.load(std::memory_order_relaxed);
    case TraceLevel::Error:
      break;
  }
  return target.m_enablingState.error.load(std::memory_order_relaxed);
}

template <typename... Args>
void TraceTarget::trace(TraceLevel level, const char* fileName, const char* functionName, int32_t line,
                        const char* format, Args... args) {
  if (!levelOn(*this, level)) {
    return;
  }
  const uint32_t token = m_calls.enter();
  log::trace::ILogRealTime3* logger = m_current.load();
  if (logger != nullptr) {
    const log::trace::LogParametersExtended parameters(m_entity.getName(), m_entity.getOrigin(), fileName,
                                                       functionName, line, format);
    logger->logRealTime(m_entity.getCode(level), &parameters, args...);
  }
  m_calls.leave(token);
}

// Lets the compiler check a trace's format against its arguments; never
// called.
inline void checkTraceFormat(const char*, ...) __attribute__((format(printf, 1, 2)));
inline void checkTraceFormat(const char*, ...) {}

// `count` targets named by the printf format `nameFormat` filled with their
// number 1..count as unsigned 64-bit ("%lu"), at most 99 characters. Owns them.
class TraceTargetIndexed {
 public:
  TraceTargetIndexed(const std::string& nameFormat, TraceEntity& entity, uint64_t count);
  virtual ~TraceTargetIndexed();

  TraceTargetIndexed(const TraceTargetIndexed&) = delete;
  TraceTargetIndexed& operator=(const TraceTargetIndexed&) = delete;

 private:
  friend struct TraceTestAccess;
  uint64_t size() const { return m_targets.size(); }
  // Number 1..count as in the unit name; null outside.
  TraceTarget* getTarget(uint64_t number) const {
    return number == 0 || number > m_targets.size() ? nullptr : m_targets[number - 1].get();
  }

  std::vector<std::unique_ptr<TraceTarget>> m_targets;
};

COMMON_LOG_REVISION_END
}  // namespace common::trace

// Call-site forms: the arguments are evaluated only when the level is on;
// the file name is the base name of the source file.
#define COMMON_TRACE_AT(target, level, ...)                                          \
  do {                                                                               \
    if (false) ::common::trace::checkTraceFormat(__VA_ARGS__);                       \
    if (::common::trace::levelOn((target), (level))) {                               \
      (target).trace((level), __FILE_NAME__, __func__, __LINE__, __VA_ARGS__);       \
    }                                                                                \
  } while (0)
#define COMMON_TRACE_MESSAGE(target, ...) \
  COMMON_TRACE_AT(target, ::common::trace::TraceLevel::Message, __VA_ARGS__)
#define COMMON_TRACE_WARNING(target, ...) \
  COMMON_TRACE_AT(target, ::common::trace::TraceLevel::Warning, __VA_ARGS__)
#define COMMON_TRACE_ERROR(target, ...) \
  COMMON_TRACE_AT(target, ::common::trace::TraceLevel::Error, __VA_ARGS__)
