#pragma once
// The lines of the unit "plc.mov" as a test sees them: a trace service for
// the unit whose logger hands each formatted line to the test's sink. The
// library reaches it the way it reaches the real one, through
// DebugTrace::addTraceBundle.

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "common/log/trace/i_log_real_time3.h"
#include "common/log/trace/i_registration_real_time3.h"
#include "common/log/trace/log_parameters.h"
#include "plc/cmp/motion/debug_trace.h"

namespace plc::cmp::motion {

class ITraceSink {
 public:
  virtual ~ITraceSink() = default;
  virtual void logRealTime(uint32_t mainCode, const char* unit, const char* file, const char* function, int line,
                           const char* text) = 0;
};

class TraceSinkService : public ::common::log::trace::IRegistrationRealTime3,
                         public ::common::log::trace::ILogRealTime3 {
 public:
  using IRegistrationRealTime3::registerUnit;
  using IRegistrationRealTime3::unregisterUnit;
  using ILogRealTime3::logRealTime;

  int32_t registerUnit(ILogRealTime3** log, const char*, ::common::log::trace::EnablingStateCallback) override {
    *log = this;
    return 0;
  }
  int32_t registerUnitWithState(ILogRealTime3** log, const char* unit, ::common::log::trace::EnablingState*,
                                ::common::log::trace::EnablingStateCallback callback) override {
    return registerUnit(log, unit, std::move(callback));
  }
  int32_t unregisterUnit(ILogRealTime3**) override { return 0; }

  ::common::log::CommonResult logRealTime(uint32_t code, const ::common::log::trace::LogParameters* parameters,
                                          ...) override {
    va_list args;
    va_start(args, parameters);
    const auto result = logRealTimeVaList(code, parameters, args);
    va_end(args);
    return result;
  }
  ::common::log::CommonResult logRealTimeVaList(uint32_t code, const ::common::log::trace::LogParameters* parameters,
                                                va_list args) override {
    ITraceSink* to = sink.load();
    if (to == nullptr) return ::common::log::COMMON_RESULT_OK;
    const auto* p = static_cast<const ::common::log::trace::LogParametersExtended*>(parameters);
    char text[1024] = {};
    if (p->format != nullptr) std::vsnprintf(text, sizeof text, p->format, args);
    to->logRealTime(code, p->origin, p->fileName, p->functionName, p->line, text);
    return ::common::log::COMMON_RESULT_OK;
  }

  std::atomic<ITraceSink*> sink{nullptr};
};

inline TraceSinkService& traceSinkService() {
  static TraceSinkService service;
  return service;
}

// The library's lines go to `sink` until detachTraceSink.
inline void attachTraceSink(ITraceSink* sink) {
  DebugTrace::addTraceBundle(&traceSinkService());
  traceSinkService().sink.store(sink);
}

// Back to the buffered trace, as at load.
inline void detachTraceSink() {
  DebugTrace::removeTraceBundle(&traceSinkService());
  traceSinkService().sink.store(nullptr);
}

}  // namespace plc::cmp::motion
