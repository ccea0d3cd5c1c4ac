#include "plc/cmp/motion/debug_trace.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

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

// Writes through a real-time logger: the buffered trace, or the one the
// trace service hands out.
class LoggerSink : public ITraceSink {
 public:
  explicit LoggerSink(tr::ILogRealTime3* fixed = nullptr) : writer(fixed) {}
  void logRealTime(uint32_t mainCode, const char*, const char* file, const char* function, int line,
                   const char* text) override {
    if (tr::ILogRealTime3* log = writer.load(); log != nullptr) {
      const tr::LogParametersExtended parameters(nullptr, "plc.mov", file, function, line, "%s");
      (void)log->logRealTime(mainCode, &parameters, text);
    }
  }
  std::atomic<tr::ILogRealTime3*> writer;
};

LoggerSink& bufferedSink() {
  static ::common::log::Immortal<LoggerSink> sink(&bufferedTrace());
  return sink.get();
}

// Until the trace service takes the unit over, the buffered trace writes.
std::atomic<ITraceSink*> s_sink{&bufferedSink()};

// On the motion cycle queue's thread: to the sink in use then, cut as a
// direct write's text.
void deliverQueued(uint32_t mainCode, const ::common::log::trace::LogParametersExtended& parameters,
                   const char* text) {
  ITraceSink* sink = s_sink.load(std::memory_order_acquire);
  if (sink == nullptr) return;
  char cut[512];
  std::snprintf(cut, sizeof cut, "%s", text != nullptr ? text : "");
  sink->logRealTime(mainCode, "plc.mov", parameters.fileName, parameters.functionName, parameters.line, cut);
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

void DebugTrace::setSink(ITraceSink* sink) { s_sink.store(sink); }
ITraceSink* DebugTrace::getSink() { return s_sink.load(); }

void DebugTrace::write(uint32_t mainCode, const char* file, const char* function, int line, const char* format, ...) {
  const EnablingState& on = getEnableStates();
  const bool enabled = mainCode == TRACE_MESSAGE   ? on.messages.load(std::memory_order_relaxed)
                       : mainCode == TRACE_WARNING ? on.warnings.load(std::memory_order_relaxed)
                                                   : on.errors.load(std::memory_order_relaxed);
  ITraceSink* sink = s_sink.load(std::memory_order_acquire);
  if (!enabled || sink == nullptr) return;
  if (const char* block = TraceFunctionScope::current()) function = block;
  if (::motion::core::CycleTraceRoute::active() && cycleRoute().added()) {
    const ::common::log::trace::LogParametersExtended parameters(nullptr, "plc.mov", file, function, line, format);
    va_list args;
    va_start(args, format);
    const bool queued = ::motion::core::CycleTraceRoute::push(mainCode, parameters, args);
    va_end(args);
    if (queued) return;
  }
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  sink->logRealTime(mainCode, "plc.mov", file, function, line, text);
}

ITraceSink* DebugTrace::getBufferedSink() { return &bufferedSink(); }
tr::LogBuffered3* DebugTrace::getBufferedTrace() { return &bufferedTrace(); }

namespace {
LoggerSink s_serviceSink;
std::mutex s_registrationMutex;
}  // namespace

void DebugTrace::addTraceBundle(tr::IRegistrationRealTime3* registration) {
  if (registration == nullptr) return;
  std::lock_guard lock(s_registrationMutex);
  tr::ILogRealTime3* writer = nullptr;
  const int32_t r = registration->registerUnit(&writer, "plc.mov", [](const tr::EnablingState& state) {
    EnablingState& on = getEnableStates();
    on.messages.store(state.message.load());
    on.warnings.store(state.warning.load());
    on.errors.store(state.error.load());
  });
  if (r < 0 || writer == nullptr) {
    if (getSink() == &s_serviceSink) setSink(&bufferedSink());
    s_serviceSink.writer.store(nullptr);
    PLC_MOV_ERR("debug_trace", "Calling 'registerUnit' failed with error code 0x%08X, so continue using buffered trace.",
                static_cast<unsigned>(r));
    return;
  }
  s_serviceSink.writer.store(writer);
  setSink(&s_serviceSink);
  PLC_MOV_MSG("debug_trace", "Registered trace from bundle with pointer 0x%08X.",
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(writer)));
}

void DebugTrace::removeTraceBundle(tr::IRegistrationRealTime3* registration) {
  if (registration == nullptr) return;
  std::lock_guard lock(s_registrationMutex);
  tr::ILogRealTime3* writer = s_serviceSink.writer.load();
  if (writer == nullptr) return;
  if (getSink() == &s_serviceSink) setSink(&bufferedSink());
  s_serviceSink.writer.store(nullptr);
  const int32_t r = registration->unregisterUnit(&writer);
  if (r < 0) PLC_MOV_ERR("debug_trace", "Calling 'unregisterUnit' failed with error code 0x%08X.", static_cast<unsigned>(r));
  PLC_MOV_MSG("debug_trace", "Removed trace from bundle.");
}

}  // namespace plc::cmp::motion
