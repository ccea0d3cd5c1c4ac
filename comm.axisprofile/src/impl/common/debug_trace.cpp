/*
 * Routes trace messages to a replaceable sink, which starts as a built-in buffered trace and can
 * be swapped for a registered one and back. A write first checks the enable flag of its level.
 * Inside the motion cycle it tries to queue the record for later delivery; otherwise, or if
 * queuing fails, it writes directly to the current sink. Both ways of reaching the sink are
 * counted as calls in flight, so that setTrace() can wait until the old sink is out of use. Two
 * mutex types with priority inheritance are also built here.
 */
#include "comm/axisprofile/debug_trace.h"

#include <pthread.h>

#include <cstdarg>
#include <cstring>

#include "common/log/immortal.h"
#include "common/trace/calls_in_flight.h"
#include "motion/core/cycle_trace_route.h"

namespace comm::axisprofile {

namespace {
// Never destroyed: static destructors may still trace.
common::log::trace::LogBuffered3& bufferedTrace() {
  static common::log::Immortal<common::log::trace::LogBuffered3> trace(AXISPROFILE_UNIT, true);
  return trace.get();
}
std::atomic<common::log::trace::ILogRealTime3*> s_trace{&bufferedTrace()};
// Indexed by level: 0 message, 1 warning, 2 error. All start disabled.
std::atomic<bool> s_enablingState[3] = {false, false, false};
// A trace being replaced is handed back only when no write still uses it.
constinit common::trace::CallsInFlight g_callsInFlight;

// On the cycle queue's thread: to the trace current then.
void deliverQueued(uint32_t code, const common::log::trace::LogParametersExtended& parameters, const char* text) {
  // Entering must come before loading s_trace. Otherwise setTrace() could swap the sink and finish
  // waiting between the two steps, while this call still held the old pointer.
  const uint32_t token = g_callsInFlight.enter();
  common::log::trace::ILogRealTime3* trace = s_trace.load(std::memory_order_acquire);
  if (trace != nullptr) trace->logRealTime(code, &parameters, text);
  g_callsInFlight.leave(token);
}

// Built after the buffered trace, so that at exit it goes before it.
const motion::core::CycleTraceRoute& cycleRoute() {
  // The comma operator runs bufferedTrace() first and discards its result, which fixes the
  // construction order.
  static const motion::core::CycleTraceRoute route(((void)bufferedTrace(), AXISPROFILE_UNIT), &deliverQueued);
  return route;
}
}  // namespace

// Returns a pointer into path, not a copy, so it lives only as long as path does. Both slash
// styles count: "src/a.cpp" gives "a.cpp".
const char* sourceBaseName(const char* path) {
  if (path == nullptr) return nullptr;
  const char* last = nullptr;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') last = p;
  }
  if (last == nullptr || last == path) return path;
  return last + 1;
}

common::log::trace::ILogRealTime3* DebugTrace::getTrace() { return s_trace.load(std::memory_order_acquire); }
void DebugTrace::setTrace(common::log::trace::ILogRealTime3* trace) {
  common::log::trace::ILogRealTime3* previous = s_trace.exchange(trace, std::memory_order_acq_rel);
  // After this wait the caller may give up the previous sink. Setting the same sink again replaces
  // nothing, so there is no wait.
  if (previous != trace) g_callsInFlight.waitForPrevious();
}
common::log::trace::LogBuffered3* DebugTrace::getBufferedTrace() { return &bufferedTrace(); }
std::atomic<bool>* DebugTrace::getEnableStates() { return s_enablingState; }
bool traceEnabled(int level) {
  // The range check must come first, as it guards the array index.
  return level >= 0 && level <= 2 && s_enablingState[level].load(std::memory_order_relaxed);
}

void traceWrite(int level, const char* file, const char* function, int line, const char* format, ...) {
  if (!traceEnabled(level)) return;
  static constexpr uint32_t CODES[3] = {TRACE_MAIN_MESSAGE, TRACE_MAIN_WARNING, TRACE_MAIN_ERROR};
  const common::log::trace::LogParametersExtended parameters(nullptr, AXISPROFILE_UNIT, sourceBaseName(file),
                                                             function, line, format);
  // In the cycle the record goes into the motion cycle's queue.
  if (motion::core::CycleTraceRoute::active() && cycleRoute().added()) {
    va_list args;
    va_start(args, format);
    const bool queued = motion::core::CycleTraceRoute::push(CODES[level], parameters, args);
    va_end(args);
    // If the queue did not take the record, it falls through to the direct write, which needs a
    // fresh va_start because the first argument list may have been consumed.
    if (queued) return;
  }
  const uint32_t token = g_callsInFlight.enter();
  common::log::trace::ILogRealTime3* trace = DebugTrace::getTrace();
  if (trace != nullptr) {
    va_list args;
    va_start(args, format);
    trace->logRealTimeVaList(CODES[level], &parameters, args);
    va_end(args);
  }
  g_callsInFlight.leave(token);
}

void DebugTrace::addTrace(common::log::trace::IRegistrationRealTime3* registration) {
  if (registration == nullptr) return;
  common::log::trace::ILogRealTime3* slot = getTrace();
  // The slot goes in holding the current sink, and registerUnit() may replace it through the
  // pointer. The lambda copies the enable flags whenever it is called.
  const int32_t result = registration->registerUnit(&slot, AXISPROFILE_UNIT,
                                                    [](const common::log::trace::EnablingState& state) {
                                                      s_enablingState[0].store(state.message.load());
                                                      s_enablingState[1].store(state.warning.load());
                                                      s_enablingState[2].store(state.error.load());
                                                    });
  if (result < 0) {
    setTrace(&bufferedTrace());
    APR_TRACE_ERR("Calling 'registerUnit' failed with error code 0x%08X, so continue using buffered trace.",
                  static_cast<unsigned>(result));
    return;
  }
  setTrace(slot);
  APR_TRACE_MSG("Registered trace from bundle with pointer 0x%08X.",
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(slot)));
}

// Does nothing if the buffered trace is already current. Otherwise the sink is swapped before
// unregistering, so no write is still using the old one when it is handed back.
void DebugTrace::removeTrace(common::log::trace::IRegistrationRealTime3* registration) {
  common::log::trace::ILogRealTime3* old = getTrace();
  if (old == &bufferedTrace() || registration == nullptr) return;
  setTrace(&bufferedTrace());
  const int32_t result = registration->unregisterUnit(&old);
  if (result < 0) APR_TRACE_ERR("Calling 'unregisterUnit' failed with error code 0x%08X.", static_cast<unsigned>(result));
  APR_TRACE_MSG("Removed trace from bundle.");
}

InheritMutex::InheritMutex() {
  // Re-create the native mutex with priority inheritance; the standard
  // mutex and condition variables keep working on the same handle.
  pthread_mutex_t* native = native_handle();
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT);
  // An initialised mutex must be destroyed before it is initialised again. No other thread can
  // hold it yet, since this is the constructor.
  pthread_mutex_destroy(native);
  const int rc = pthread_mutex_init(native, &attributes);
  pthread_mutexattr_destroy(&attributes);
  // If priority inheritance is refused, a default mutex is still usable.
  if (rc != 0) pthread_mutex_init(native, nullptr);
}

RecursiveInheritMutex::RecursiveInheritMutex() {
  pthread_mutex_t* native = native_handle();
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT);
  pthread_mutex_destroy(native);
  int rc = pthread_mutex_init(native, &attributes);
  // The fallback gives up only priority inheritance. The recursive type must stay, or an owner
  // locking again would block itself.
  if (rc != 0) {
    pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_NONE);
    rc = pthread_mutex_init(native, &attributes);
  }
  pthread_mutexattr_destroy(&attributes);
}

}  // namespace comm::axisprofile
