/*
 * Captures formatted trace text in memory so that tests can check what the extension logged. A
 * trace service gives the unit a logger when it registers, and the recorder is one such logger: it
 * formats the message and appends it to a list that a mutex guards. A test calls use() with a
 * recorder, runs the code, reads the result through lines() or has(), and ends with release().
 */
#pragma once
// Keeps every trace line that reaches it, formatted.

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "common/log/trace/i_log_real_time3.h"
#include "common/log/trace/i_registration_real_time3.h"
#include "common/log/trace/log_parameters.h"
#include "motion/somo/debug_trace.h"

namespace somotest {

class TraceRecorder : public ::common::log::trace::ILogRealTime3 {
 public:
  struct Line {
    std::uint32_t code;
    std::string text;
    std::string file;
  };
  using ILogRealTime3::logRealTime;
  ::common::log::trace::CommonResult logRealTime(std::uint32_t code,
                                                 const ::common::log::trace::LogParameters* p, ...) override {
    // The variadic form only packs its arguments and forwards them, so formatting and storing live
    // in one place.
    va_list args;
    va_start(args, p);
    auto r = logRealTimeVaList(code, p, args);
    va_end(args);
    return r;
  }
  ::common::log::trace::CommonResult logRealTimeVaList(std::uint32_t code,
                                                       const ::common::log::trace::LogParameters* p,
                                                       va_list args) override {
    // The cast is unchecked: callers must pass a LogParametersExtended, because format and
    // fileName are read from it.
    const auto* e = static_cast<const ::common::log::trace::LogParametersExtended*>(p);
    char buffer[512];
    // Text is cut to 511 characters plus the terminator. Formatting into a local buffer needs no
    // lock, so the mutex covers just the append.
    std::vsnprintf(buffer, sizeof(buffer), e->format, args);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.push_back({code, buffer, e->fileName == nullptr ? "" : e->fileName});
    return ::common::log::COMMON_RESULT_OK;
  }
  // Returns a copy, so callers can iterate while other threads go on logging.
  std::vector<Line> lines() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
  }
  // Matches the whole text, not a part of it. It takes no lock itself because lines() does, and
  // std::mutex can't be locked twice by one thread.
  bool has(const std::string& text) const {
    for (const auto& l : lines()) {
      if (l.text == text) return true;
    }
    return false;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.clear();
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<Line> m_lines;
};

// A trace service that hands the unit the given logger: the extension's
// trace writes there between use() and release().
class TraceService : public ::common::log::trace::IRegistrationRealTime3 {
 public:
  using IRegistrationRealTime3::registerUnit;
  using IRegistrationRealTime3::unregisterUnit;
  int32_t registerUnit(::common::log::trace::ILogRealTime3** log, const char*,
                       ::common::log::trace::EnablingStateCallback) override {
    *log = m_log;
    return 0;
  }
  int32_t registerUnitWithState(::common::log::trace::ILogRealTime3** log, const char*,
                                ::common::log::trace::EnablingState*,
                                ::common::log::trace::EnablingStateCallback) override {
    *log = m_log;
    return 0;
  }
  int32_t unregisterUnit(::common::log::trace::ILogRealTime3**) override { return 0; }
  void use(::common::log::trace::ILogRealTime3* log) {
    // Set before the service is added, so a registerUnit() call made during addTraceBundle()
    // already hands out this logger.
    m_log = log;
    ::motion::somo::DebugTrace::addTraceBundle(this);
  }
  void release() { ::motion::somo::DebugTrace::removeTraceBundle(this); }

 private:
  ::common::log::trace::ILogRealTime3* m_log = nullptr;
};

// The extension's trace as the process-wide service the tests switch.
inline TraceService& traceService() {
  static TraceService service;
  return service;
}

}  // namespace somotest
