#pragma once
// Trace units of the bundle: named units and indexed units (one per master
// instance trace index) that write through their buffered journal writer
// until the outside real-time trace service takes them over. The writer in
// force and the flags are atomics: traces read them from every thread
// without waiting while attach and detach change them.

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/log/trace/enabling_state.h"
#include "common/log/trace/i_registration_real_time3.h"
#include "common/log/trace/log_buffered3.h"

namespace common::log::trace {

inline constexpr uint32_t TRACE_CODE_MESSAGE = 0x0C0A00FFu;
inline constexpr uint32_t TRACE_CODE_WARNING = 0x0C0E00FFu;
inline constexpr uint32_t TRACE_CODE_ERROR = 0x0C0F00FFu;
inline constexpr int32_t TRACE_RESULT_OK = 1;
inline constexpr int32_t TRACE_RESULT_INVALID = static_cast<int32_t>(0xF0000003u);
inline constexpr int32_t TRACE_RESULT_NOT_AVAILABLE = static_cast<int32_t>(0xF0000004u);

enum class TraceLevel { message = 0, warning = 1, error = 2 };

class TraceInstance;

class TraceUnit {
 public:
  // A named unit, to be registered at the next attach.
  TraceUnit(TraceInstance& instance, const char* name, const EnablingState& state);
  // An unnamed unit of an index.
  TraceUnit(TraceInstance& instance, uint32_t index, const EnablingState& state);
  ~TraceUnit();
  TraceUnit(const TraceUnit&) = delete;
  TraceUnit& operator=(const TraceUnit&) = delete;

  [[gnu::visibility("hidden")]] bool enabled(TraceLevel level) const;
  [[gnu::visibility("hidden")]] void write(TraceLevel level, const char* file, const char* function, int line, const char* format,
                                           va_list args) __attribute__((format(printf, 6, 0)));
  [[gnu::visibility("hidden")]] std::string name() const;
  [[gnu::visibility("hidden")]] void setName(const std::string& name);
  int state() const { return m_state.load(); }
  void setState(int state) { m_state.store(state); }
  bool bufferedInForce() const { return m_inForce.load() == m_buffered.get(); }
  [[gnu::visibility("hidden")]] void setBufferedFlags(bool message, bool warning, bool error);
  // Switches the buffered messages and warnings off; the error flag stays as it is.
  [[gnu::visibility("hidden")]] void clearBufferedMessagesAndWarnings();

  // Handed to the service at registration: takes over a new enabling state
  // as the flags valid while registered.
  void enablingStateCallback(const EnablingState& state);

  // Service side, called by the instance on attach and detach.
  [[gnu::visibility("hidden")]] int32_t registerWith(IRegistrationRealTime3* service);
  [[gnu::visibility("hidden")]] int32_t unregisterFrom(IRegistrationRealTime3* service);

 private:
  TraceInstance& m_instance;
  std::unique_ptr<LogBuffered3> m_buffered;
  std::atomic<ILogRealTime3*> m_inForce;
  ILogRealTime3* m_serviceWriter = nullptr;
  EnablingState m_registeredFlags;
  EnablingState m_bufferedFlags{true, true, true};
  std::atomic<int> m_state{0};
  mutable std::mutex m_nameMutex;
  std::string m_name;
};

class TraceConnect;

class TraceInstance {
 public:
  TraceInstance(uint32_t messageCode, uint32_t warningCode, uint32_t errorCode, const char* entity, const char* origin,
                TraceConnect& connect);
  ~TraceInstance();
  int32_t registerTraceUnits();
  int32_t unregisterTraceUnits(bool all);
  void disableAllBufferedTraceUnits();
  void setOrigin(const char* origin);
  [[gnu::visibility("hidden")]] void add(TraceUnit* unit);
  [[gnu::visibility("hidden")]] void remove(TraceUnit* unit);
  [[gnu::visibility("hidden")]] uint32_t code(TraceLevel level) const;
  const char* entity() const { return m_entity.c_str(); }
  const char* origin() const { return m_origin.load(); }
  TraceConnect& connect() { return m_connect; }

 private:
  uint32_t m_codes[3];
  std::string m_entity;
  // Traces read the origin from every thread without waiting: a replaced
  // text stays allocated as long as the instance.
  std::mutex m_originMutex;
  std::vector<std::unique_ptr<std::string>> m_origins;
  std::atomic<const char*> m_origin{""};
  TraceConnect& m_connect;
  std::mutex m_unitsMutex;
  std::vector<TraceUnit*> m_units;
};

class TraceConnect {
 public:
  static TraceConnect& singleton();
  int32_t attachTrace(IRegistrationRealTime3* service);
  int32_t detachTrace();
  void setOrigin(const char* origin);
  void disableAllBufferedTraceUnits();
  IRegistrationRealTime3* service() const { return m_service.load(); }
  [[gnu::visibility("hidden")]] void add(TraceInstance* instance);
  [[gnu::visibility("hidden")]] void remove(TraceInstance* instance);

 private:
  std::atomic<IRegistrationRealTime3*> m_service{nullptr};
  std::mutex m_mutex;
  std::vector<TraceInstance*> m_instances;
};

class TraceUnitIndexed {
 public:
  TraceUnitIndexed(TraceInstance& instance, uint32_t count, const EnablingState& state);
  ~TraceUnitIndexed();
  int32_t registerTraceUnitIndexed(uint32_t index, const char* name);
  int32_t unregisterTraceUnitIndexed(uint32_t index);
  void disableAllBufferedTraceUnitsIndexed();
  [[gnu::visibility("hidden")]] void enableBuffered(uint32_t index, bool on);
  [[gnu::visibility("hidden")]] TraceUnit* unit(uint32_t index) const;
  uint32_t count() const { return static_cast<uint32_t>(m_units.size()); }

 private:
  TraceInstance& m_instance;
  std::vector<std::unique_ptr<TraceUnit>> m_units;
};

}  // namespace common::log::trace
