#pragma once
// The trace front end each extension keeps for its own unit: the buffered
// journal writer of the unit until the trace service takes the unit, and
// again after it went. An extension instantiates it with its own names and
// codes. Writing takes no lock and allocates nothing; the sink and the
// three flags are atomics. In a thread of the motion cycle, while the
// kernel's cycle queue runs, the records go into that queue instead, as
// the kernel's own do.

#include <atomic>
#include <cstdarg>
#include <cstdint>

#include "common/log/immortal.h"
#include "common/log/trace/enabling_state.h"
#include "common/log/trace/i_log_real_time3.h"
#include "common/log/trace/i_registration_real_time3.h"
#include "common/log/trace/log_buffered3.h"
#include "common/trace/calls_in_flight.h"
#include "motion/core/cycle_trace_route.h"

namespace motion::common {

struct ExtensionTraceNames {
  const char* unit;              // of the journal entries
  const char* registrationUnit;  // under which the unit registers with the trace service
  std::uint32_t messageCode;
  std::uint32_t warningCode;
  std::uint32_t errorCode;
  // A trace type other than message (0), warning (1) and error (2) is
  // written as an error, or not at all.
  bool unknownAsError;
  // The sink and the flags where the extension's class keeps them; left
  // null, this front end keeps its own.
  std::atomic<::common::log::trace::ILogRealTime3*>* trace = nullptr;
  ::common::log::trace::EnablingState* enablingState = nullptr;
};

template <const ExtensionTraceNames& Names>
class ExtensionTrace {
 public:
  using ILog = ::common::log::trace::ILogRealTime3;
  using IRegistration = ::common::log::trace::IRegistrationRealTime3;
  using EnablingState = ::common::log::trace::EnablingState;

  ExtensionTrace() = delete;

  // `file` as it goes into the entry.
  static void write(std::uint32_t type, const char* file, const char* function, std::uint32_t line,
                    const char* format, va_list args) {
    std::uint32_t code = Names.errorCode;
    bool enabled = false;
    switch (type) {
      case 0:
        code = Names.messageCode;
        enabled = isMessageEnabled();
        break;
      case 1:
        code = Names.warningCode;
        enabled = isWarningEnabled();
        break;
      case 2:
        enabled = isErrorEnabled();
        break;
      default:
        enabled = Names.unknownAsError && isErrorEnabled();
        break;
    }
    if (!enabled) return;
    const ::common::log::trace::LogParametersExtended parameters(
        ::common::log::trace::LogParametersExtended::CLASS_TYPE, nullptr, Names.unit, file, function,
        static_cast<std::int32_t>(line), format);
    if (::motion::core::CycleTraceRoute::active() && cycleRoute().added()) {
      va_list copy;
      va_copy(copy, args);
      const bool queued = ::motion::core::CycleTraceRoute::push(code, parameters, copy);
      va_end(copy);
      if (queued) return;
    }
    const std::uint32_t token = calls().enter();
    ILog* trace = sink().load(std::memory_order_acquire);
    if (trace != nullptr) {
      va_list copy;
      va_copy(copy, args);
      trace->logRealTimeVaList(code, &parameters, copy);
      va_end(copy);
    }
    calls().leave(token);
  }

  static ILog* getTrace() { return sink().load(std::memory_order_acquire); }
  // A sink being replaced is handed back only when no write still uses it.
  static void setTrace(ILog* trace) {
    ILog* previous = sink().exchange(trace);
    if (previous != trace) calls().waitForPrevious();
  }
  // Never destroyed: static destructors may still trace.
  static ILog* getBufferedTrace() {
    static ::common::log::Immortal<::common::log::trace::LogBuffered3> trace(Names.unit, true);
    return &trace.get();
  }
  static EnablingState& getEnablingState() {
    if constexpr (Names.enablingState != nullptr) {
      return *Names.enablingState;
    } else {
      static EnablingState state{true, true, true};
      return state;
    }
  }
  static void setEnablingState(const EnablingState& state) { getEnablingState() = state; }
  static bool isMessageEnabled() { return getEnablingState().message.load(std::memory_order_relaxed); }
  static bool isWarningEnabled() { return getEnablingState().warning.load(std::memory_order_relaxed); }
  static bool isErrorEnabled() { return getEnablingState().error.load(std::memory_order_relaxed); }

  // The trace service takes the unit; refused, or handing back no sink, the
  // buffered writer stays.
  static void addTrace(IRegistration* registration) {
    if (registration == nullptr) return;
    ILog* slot = sink().load();
    const std::int32_t r = registration->registerUnit(
        &slot, Names.registrationUnit, [](const EnablingState& state) { setEnablingState(state); });
    if (r < 0 || slot == nullptr) {
      setTrace(getBufferedTrace());
      own(2, __func__, __LINE__,
          "Calling 'registerUnit' failed with error code 0x%08X, so continue using buffered trace.",
          static_cast<std::uint32_t>(r));
      return;
    }
    setTrace(slot);
    own(0, __func__, __LINE__, "Registered trace from bundle with pointer 0x%08X.",
        static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(slot)));
  }

  static void removeTrace(IRegistration* registration) {
    ILog* buffered = getBufferedTrace();
    if (sink().load() == buffered) return;
    ILog* previous = sink().exchange(buffered);
    calls().waitForPrevious();
    if (registration != nullptr) {
      const std::int32_t r = registration->unregisterUnit(&previous);
      if (r < 0) {
        own(2, __func__, __LINE__, "Calling 'unregisterUnit' failed with error code 0x%08X.",
            static_cast<std::uint32_t>(r));
      }
    }
    own(0, __func__, __LINE__, "%s", "Removed trace from bundle.");
  }

  // The part after the last '/' or '\'.
  static const char* afterLastSeparator(const char* file) {
    if (file == nullptr || *file == '\0') return file;
    const char* last = file;
    for (const char* p = file; *p != '\0'; ++p) {
      if (*p == '/' || *p == '\\') last = p + 1;
    }
    return last;
  }

 private:
  static std::atomic<ILog*>& sink() {
    if constexpr (Names.trace != nullptr) {
      return *Names.trace;
    } else {
      static std::atomic<ILog*> trace{getBufferedTrace()};
      return trace;
    }
  }
  // The unit's route out of the kernel's cycle queue; built after the sink
  // and the buffered writer, so that at exit it goes before them.
  static const ::motion::core::CycleTraceRoute& cycleRoute() {
    static const ::motion::core::CycleTraceRoute route(((void)sink(), Names.unit), &deliverQueued);
    return route;
  }
  // On the queue's thread: to the sink current then.
  static void deliverQueued(std::uint32_t code, const ::common::log::trace::LogParametersExtended& parameters,
                            const char* text) {
    const std::uint32_t token = calls().enter();
    ILog* trace = sink().load(std::memory_order_acquire);
    if (trace != nullptr) trace->logRealTime(code, &parameters, text);
    calls().leave(token);
  }
  static ::common::trace::CallsInFlight& calls() {
    static constinit ::common::trace::CallsInFlight inFlight;
    return inFlight;
  }
  // The front end's own entries.
  __attribute__((format(printf, 4, 5))) static void own(std::uint32_t type, const char* function, std::uint32_t line,
                                                        const char* format, ...) {
    va_list args;
    va_start(args, format);
    write(type, "extension_trace.h", function, line, format, args);
    va_end(args);
  }
};

}  // namespace motion::common

// The accessors of an extension's own trace class, each handed to its
// ExtensionTrace instance; written once here since every extension's class
// has the same ones.
#define MOTION_EXTENSION_TRACE_ACCESSORS(Class, Trace)                                                   \
  ::common::log::trace::ILogRealTime3* Class::getTrace() { return Trace::getTrace(); }                    \
  void Class::setTrace(::common::log::trace::ILogRealTime3* trace) { Trace::setTrace(trace); }            \
  ::common::log::trace::ILogRealTime3* Class::getBufferedTrace() { return Trace::getBufferedTrace(); }    \
  ::common::log::trace::EnablingState& Class::getTraceEnablingState() { return Trace::getEnablingState(); } \
  void Class::setTraceEnablingState(const ::common::log::trace::EnablingState& state) {                    \
    Trace::setEnablingState(state);                                                                        \
  }                                                                                                        \
  bool Class::isMessageEnabled() { return Trace::isMessageEnabled(); }                                     \
  bool Class::isWarningEnabled() { return Trace::isWarningEnabled(); }                                     \
  bool Class::isErrorEnabled() { return Trace::isErrorEnabled(); }                                         \
  void Class::addTraceBundle(::common::log::trace::IRegistrationRealTime3* registration) {                 \
    Trace::addTrace(registration);                                                                         \
  }                                                                                                        \
  void Class::removeTraceBundle(::common::log::trace::IRegistrationRealTime3* registration) {              \
    Trace::removeTrace(registration);                                                                      \
  }
