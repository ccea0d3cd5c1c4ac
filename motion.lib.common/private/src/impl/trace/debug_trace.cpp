#include "motion/core/debug_trace.h"

#include <cstring>

#include "common/log/immortal.h"
#include "common/log/trace/deferred_trace.h"
#include "common/log/trace/log_buffered3.h"
#include "common/trace/calls_in_flight.h"
#include "motion/core/cycle_trace_route.h"
#include "file_name.h"

// A test program may define this hook to take the controls of the cycle's
// trace queue; the library defines nothing of it.
extern "C" void mov_common_cycle_trace_seam(std::size_t (*flush)(), uint64_t (*dropped)(), void (*stop)(),
                                            bool (*inCycle)()) __attribute__((weak));

namespace motion::core {

using common::log::trace::DeferredTrace;
using common::log::trace::EnablingState;
using common::log::trace::ILogRealTime3;
using common::log::trace::IRegistrationRealTime3;
using common::log::trace::LogBuffered3;
using common::log::trace::LogParametersExtended;

namespace {

// A removal waits for calls that still use the service's logger.
constinit common::trace::CallsInFlight g_callsInFlight;
common::trace::CallsInFlight& callsInFlight() { return g_callsInFlight; }

// Built on first use, destroyed at process exit.
LogBuffered3& bufferedTrace() {
  static LogBuffered3 trace(TRACE_UNIT_NAME, true);
  return trace;
}

thread_local bool t_inCycle = false;

// The extensions' routes out of the cycle's queue. A slot, once claimed,
// keeps a copy of its origin (the text may go with an unloaded library);
// a route that went leaves its slot without a target.
struct Route {
  static constexpr std::size_t ORIGIN_SIZE = CycleTraceRoute::ORIGIN_SIZE;
  enum : int { FREE, CLAIMED, READY };
  std::atomic<int> state{FREE};
  char origin[ORIGIN_SIZE] = {};  // written before READY, then only read
  std::atomic<CycleTraceRoute::Deliver> deliver{nullptr};
};
constinit Route g_routes[CycleTraceRoute::MAX_ROUTES];

// True when the record belongs to a route (delivered, or dropped once the
// route went).
bool deliverRouted(uint32_t code, const LogParametersExtended& parameters, const char* text) {
  const char* origin = parameters.origin;
  if (origin == nullptr || std::strcmp(origin, TRACE_ORIGIN) == 0) return false;
  for (Route& route : g_routes) {
    if (route.state.load(std::memory_order_acquire) != Route::READY || std::strcmp(route.origin, origin) != 0) {
      continue;
    }
    CycleTraceRoute::Deliver deliver = route.deliver.load(std::memory_order_acquire);
    if (deliver != nullptr) deliver(code, parameters, text);
    return true;
  }
  return false;
}

// The drain thread hands a record of the cycle to whichever logger is
// current then.
void deliverCycleRecord(void*, uint32_t code, const LogParametersExtended& parameters, const char* text) {
  if (deliverRouted(code, parameters, text)) return;
  common::trace::CallsInFlight& calls = callsInFlight();
  const uint32_t token = calls.enter();
  ILogRealTime3* trace = DebugTrace::getGTrace();
  if (trace != nullptr) trace->logRealTime(code, &parameters, text);
  calls.leave(token);
}

// Records of every axis' cycle between two passes of the queue's thread,
// with room for the bursts of many axes at once (about 4.5 MB).
constexpr std::size_t CYCLE_QUEUE_CAPACITY = 4096;

// Never destroyed, so that a pointer to it stays valid for whatever still
// traces while the process ends; stopped when the statics go (its thread
// ended, its records delivered), after which every caller writes its own.
DeferredTrace& cycleQueue() {
  static common::log::Immortal<DeferredTrace> queue(&deliverCycleRecord, nullptr, TRACE_WARNING_MAIN_CODE,
                                                    TRACE_ORIGIN, CYCLE_QUEUE_CAPACITY);
  struct StopAtExit {
    DeferredTrace& queue;
    ~StopAtExit() { queue.stop(); }
  };
  static const StopAtExit stopAtExit{queue.get()};
  return queue.get();
}
std::atomic<DeferredTrace*> g_cycleQueue{nullptr};

// What a test program may ask of the queue: hand what is queued to the
// logger on the caller's thread, the records dropped, stop the queue's
// thread (the cycle then writes itself again), and whether the caller runs
// in the cycle.
std::size_t flushQueue() {
  DeferredTrace* queue = g_cycleQueue.load(std::memory_order_acquire);
  return queue != nullptr ? queue->drain() : 0;
}

uint64_t droppedRecords() {
  DeferredTrace* queue = g_cycleQueue.load(std::memory_order_acquire);
  return queue != nullptr ? queue->dropped() : 0;
}

void stopQueue() {
  DeferredTrace* queue = g_cycleQueue.load(std::memory_order_acquire);
  if (queue != nullptr) queue->stop();
}

bool markedInCycle() { return t_inCycle; }

// Handed to the program when the library is loaded.
[[maybe_unused]] const bool g_seamOffered = [] {
  if (mov_common_cycle_trace_seam != nullptr) {
    mov_common_cycle_trace_seam(&flushQueue, &droppedRecords, &stopQueue, &markedInCycle);
  }
  return true;
}();

}  // namespace

DebugTrace::CycleScope::CycleScope() noexcept : m_outer(t_inCycle) { t_inCycle = true; }
DebugTrace::CycleScope::~CycleScope() { t_inCycle = m_outer; }


bool DebugTrace::startCycleTrace() {
  DeferredTrace& queue = cycleQueue();
  if (!queue.start()) return false;
  g_cycleQueue.store(&queue, std::memory_order_release);
  return true;
}


CycleTraceRoute::CycleTraceRoute(const char* origin, Deliver deliver) noexcept : m_slot(-1) {
  if (origin == nullptr || deliver == nullptr || std::strcmp(origin, TRACE_ORIGIN) == 0) return;
  const std::size_t length = std::strlen(origin);
  if (length >= Route::ORIGIN_SIZE) return;
  for (int i = 0; i < MAX_ROUTES && m_slot < 0; ++i) {
    Route& route = g_routes[i];
    if (route.state.load(std::memory_order_acquire) == Route::READY && std::strcmp(route.origin, origin) == 0) {
      m_slot = i;
    }
  }
  for (int i = 0; i < MAX_ROUTES && m_slot < 0; ++i) {
    Route& route = g_routes[i];
    int expected = Route::FREE;
    if (!route.state.compare_exchange_strong(expected, Route::CLAIMED, std::memory_order_acq_rel)) continue;
    std::memcpy(route.origin, origin, length + 1);
    route.state.store(Route::READY, std::memory_order_release);
    m_slot = i;
  }
  if (m_slot >= 0) g_routes[m_slot].deliver.store(deliver, std::memory_order_release);
}

CycleTraceRoute::~CycleTraceRoute() {
  if (m_slot < 0) return;
  DeferredTrace* queue = g_cycleQueue.load(std::memory_order_acquire);
  if (queue != nullptr) queue->drain();
  g_routes[m_slot].deliver.store(nullptr, std::memory_order_release);
  // A pass of the queue's thread still inside the target is waited for.
  if (queue != nullptr) queue->drain();
}

bool CycleTraceRoute::active() noexcept {
  if (!t_inCycle) return false;
  DeferredTrace* queue = g_cycleQueue.load(std::memory_order_acquire);
  return queue != nullptr && queue->running();
}

bool CycleTraceRoute::push(uint32_t code, const LogParametersExtended& parameters, va_list args) noexcept {
  if (!t_inCycle) return false;
  DeferredTrace* queue = g_cycleQueue.load(std::memory_order_acquire);
  if (queue == nullptr || !queue->running()) return false;
  // Queued or, the queue being full, counted as dropped; stopped meanwhile,
  // the caller writes it itself.
  return queue->push(code, parameters, args) || queue->running();
}

std::atomic<ILogRealTime3*> DebugTrace::s_trace{&bufferedTrace()};
EnablingState DebugTrace::s_enablingState{true, true, true};

const char* trace_detail::reduceFileName(const char* file) {
  if (file == nullptr) {
    return nullptr;
  }
  const char* slash = std::strrchr(file, '/');
  const char* backslash = std::strrchr(file, '\\');
  const char* last = slash;
  if (last == nullptr || (backslash != nullptr && backslash > last)) {
    last = backslash;
  }
  return last != nullptr ? last + 1 : file;
}

namespace {

using trace_detail::reduceFileName;

__attribute__((format(printf, 5, 0))) void traceVaList(TraceType type, const char* file, const char* function,
                                                     uint32_t line, const char* format, va_list args) {
  uint32_t code = 0;
  switch (type) {
    case TraceType::TRACE_MESSAGE:
      code = TRACE_MESSAGE_MAIN_CODE;
      break;
    case TraceType::TRACE_WARNING:
      code = TRACE_WARNING_MAIN_CODE;
      break;
    case TraceType::TRACE_ERROR:
      code = TRACE_ERROR_MAIN_CODE;
      break;
  }
  if (!traceEnabled(type)) {
    return;
  }
  if (t_inCycle) {
    DeferredTrace* queue = g_cycleQueue.load(std::memory_order_acquire);
    if (queue != nullptr && queue->running()) {
      const LogParametersExtended parameters(LogParametersExtended::CLASS_TYPE, nullptr, TRACE_ORIGIN,
                                             reduceFileName(file), function, static_cast<int32_t>(line),
                                             format);
      // Queued or, the queue being full, counted as dropped.
      (void)queue->push(code, parameters, args);
      return;
    }
  }
  common::trace::CallsInFlight& calls = callsInFlight();
  const uint32_t token = calls.enter();
  ILogRealTime3* trace = DebugTrace::getGTrace();
  if (trace != nullptr) {
    const LogParametersExtended parameters(LogParametersExtended::CLASS_TYPE, nullptr, TRACE_ORIGIN,
                                           reduceFileName(file), function, static_cast<int32_t>(line),
                                           format);
    va_list copy;
    va_copy(copy, args);
    trace->logRealTimeVaList(code, &parameters, copy);
    va_end(copy);
  }
  calls.leave(token);
}

}  // namespace

void DebugTrace::doTrace(TraceType type, const char* file, const char* function, uint32_t line,
                         const char* format, ...) {
  va_list args;
  va_start(args, format);
  traceVaList(type, file, function, line, format, args);
  va_end(args);
}

ILogRealTime3* DebugTrace::getGTrace() { return s_trace.load(); }

void DebugTrace::setGTrace(ILogRealTime3* trace) {
  ILogRealTime3* previous = s_trace.exchange(trace);
  if (previous != trace) {
    // The caller may free the previous logger once this returns.
    callsInFlight().waitForPrevious();
  }
}

ILogRealTime3* DebugTrace::getBufferedTrace() { return &bufferedTrace(); }

EnablingState& DebugTrace::getTraceEnablingState() { return s_enablingState; }

void DebugTrace::setTraceEnablingState(const EnablingState& state) { s_enablingState = state; }


void DebugTrace::addTraceBundle(IRegistrationRealTime3* registration) {
  if (registration == nullptr) {
    return;
  }
  // The service writes into a slot of ours; the trace changes over in one store.
  ILogRealTime3* slot = s_trace.load();
  const int32_t result = registration->registerUnit(
      &slot, TRACE_UNIT_NAME, [](const EnablingState& state) { DebugTrace::setTraceEnablingState(state); });
  if (result < 0) {
    setGTrace(getBufferedTrace());
    MOV_TRACE_ERR("Calling 'registerUnit' failed with error code 0x%08X, so continue using buffered trace.",
                  static_cast<uint32_t>(result));
    return;
  }
  s_trace.store(slot);
  MOV_TRACE_MSG("Registered trace from bundle with pointer 0x%08X.",
                static_cast<uint32_t>(reinterpret_cast<uintptr_t>(slot)));
}

void DebugTrace::removeTraceBundle(IRegistrationRealTime3* registration) {
  ILogRealTime3* buffered = getBufferedTrace();
  if (s_trace.load() == buffered) {
    return;
  }
  ILogRealTime3* previous = s_trace.exchange(buffered);
  // No doTrace may still be inside the service's logger once it is handed back.
  callsInFlight().waitForPrevious();
  // The service is asked even for a logger it handed out as null: the unit
  // is registered there all the same.
  if (registration != nullptr) {
    const int32_t result = registration->unregisterUnit(&previous);
    if (result < 0) {
      MOV_TRACE_ERR("Calling 'unregisterUnit' failed with error code 0x%08X.", static_cast<uint32_t>(result));
    }
  }
  MOV_TRACE_MSG("%s", "Removed trace from bundle.");
}

}  // namespace motion::core
