#include "plc/cmp/motion/debug_trace.h"

#include <cstdarg>
#include <cstdio>

#include "common/log/immortal.h"
#include "common/log/trace/i_registration_real_time3.h"
#include "common/log/trace/log_buffered3.h"
#include "common/log/trace/log_parameters.h"
#include "motion/core/cycle_trace_route.h"

namespace plc::cmp::motion {

namespace {
namespace tr = ::common::log::trace;

// Never destroyed: static destructors may still trace.
tr::LogBuffered3& bufferedTrace() {
  static ::common::log::Immortal<tr::LogBuffered3> trace("plc.mov", true);
  return trace.get();
}

// Until the trace service takes the unit over, the buffered trace writes.
std::atomic<tr::ILogRealTime3*> s_trace{&bufferedTrace()};

void writeText(tr::ILogRealTime3* trace, uint32_t mainCode, const char* file, const char* function, int line,
               const char* text) {
  const tr::LogParametersExtended parameters(nullptr, "plc.mov", file, function, line, "%s");
  (void)trace->logRealTime(mainCode, &parameters, text);
}

// On the motion cycle queue's thread: to the trace object in use then, cut
// as a direct write's text.
void deliverQueued(uint32_t mainCode, const ::common::log::trace::LogParametersExtended& parameters,
                   const char* text) {
  tr::ILogRealTime3* trace = s_trace.load(std::memory_order_acquire);
  if (trace == nullptr) return;
  char cut[512];
  std::snprintf(cut, sizeof cut, "%s", text != nullptr ? text : "");
  writeText(trace, mainCode, parameters.fileName, parameters.functionName, parameters.line, cut);
}

const ::motion::core::CycleTraceRoute& cycleRoute() {
  static const ::motion::core::CycleTraceRoute route("plc.mov", &deliverQueued);
  return route;
}
}  // namespace

namespace {
thread_local const char* t_block = nullptr;
}

TraceFunctionScope::TraceFunctionScope(const char* function) : m_previous(t_block) { t_block = function; }
TraceFunctionScope::~TraceFunctionScope() { t_block = m_previous; }
const char* TraceFunctionScope::current() { return t_block; }

DebugTrace::EnablingState& DebugTrace::getEnableStates() {
  static EnablingState state;
  return state;
}

tr::ILogRealTime3* DebugTrace::getGTrace() { return s_trace.load(); }

void writeTrace(uint32_t mainCode, const char* file, const char* function, int line, const char* format, ...) {
  const DebugTrace::EnablingState& on = DebugTrace::getEnableStates();
  const bool enabled = mainCode == TRACE_MESSAGE   ? on.messages.load(std::memory_order_relaxed)
                       : mainCode == TRACE_WARNING ? on.warnings.load(std::memory_order_relaxed)
                                                   : on.errors.load(std::memory_order_relaxed);
  tr::ILogRealTime3* trace = s_trace.load(std::memory_order_acquire);
  if (!enabled || trace == nullptr) return;
  if (const char* block = TraceFunctionScope::current()) function = block;
  if (::motion::core::CycleTraceRoute::active() && cycleRoute().added()) {
    const ::common::log::trace::LogParametersExtended parameters(nullptr, "plc.mov", file, function, line, format);
    va_list args;
    va_start(args, format);
    const bool queued = ::motion::core::CycleTraceRoute::push(mainCode, parameters, args);
    va_end(args);
    if (queued) return;
  }
  // The trace object gets the caller's format with its arguments.
  const tr::LogParametersExtended parameters(nullptr, "plc.mov", file, function, line, format);
  va_list args;
  va_start(args, format);
  (void)trace->logRealTimeVaList(mainCode, &parameters, args);
  va_end(args);
}

tr::LogBuffered3* DebugTrace::getBufferedTrace() { return &bufferedTrace(); }

void DebugTrace::addTraceBundle(tr::IRegistrationRealTime3* registration) {
  if (registration == nullptr) return;
  tr::ILogRealTime3* trace = s_trace.load();
  const int32_t r = registration->registerUnit(&trace, "plc.mov", [](const tr::EnablingState& state) {
    EnablingState& on = getEnableStates();
    on.messages.store(state.message.load());
    on.warnings.store(state.warning.load());
    on.errors.store(state.error.load());
  });
  if (r < 0) {
    s_trace.store(&bufferedTrace());
    PLC_MOV_ERR("debug_trace", "Calling 'registerUnit' failed with error code 0x%08X, so continue using buffered trace.",
                static_cast<unsigned>(r));
    return;
  }
  s_trace.store(trace);
  PLC_MOV_MSG("debug_trace", "Registered trace from bundle with pointer 0x%08X.",
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(trace)));
}

void DebugTrace::removeTraceBundle(tr::IRegistrationRealTime3* registration) {
  if (registration == nullptr) return;
  tr::ILogRealTime3* previous = s_trace.load();
  if (previous == &bufferedTrace()) return;
  s_trace.store(&bufferedTrace());
  const int32_t r = registration->unregisterUnit(&previous);
  if (r < 0) PLC_MOV_ERR("debug_trace", "Calling 'unregisterUnit' failed with error code 0x%08X.", static_cast<unsigned>(r));
  PLC_MOV_MSG("debug_trace", "Removed trace from bundle.");
}

}  // namespace plc::cmp::motion
