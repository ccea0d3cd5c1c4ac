#include "plc/cmp/motion/debug_trace.h"

#include <cstdarg>
#include <cstdio>

namespace plc::cmp::motion {

namespace {
std::atomic<ITraceSink*> s_sink{nullptr};
}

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
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  sink->logRealTime(mainCode, "plc.mov", file, function, line, text);
}

}  // namespace plc::cmp::motion
