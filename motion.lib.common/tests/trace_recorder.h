/*
 * Keeps trace records in memory so that a test can search them by text and code. Both logging
 * entry points end in one function that formats the record and appends it under a mutex, as
 * writers may run on other threads. The queries and clear() first flush the cycle's queue and only
 * then take that mutex: the flush delivers into the same recorder, so the reverse order would
 * deadlock. TracedTest puts a recorder in place before each test and takes it out afterwards.
 */
#pragma once
// Records what the motion trace front end writes: installed as its logger
// for the duration of a test, all three kinds on.

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "motion/core/debug_trace.h"
#include "motion/common/testing/cycle_trace_seam.h"

namespace movtest {

class TraceRecorder : public common::log::trace::ILogRealTime3 {
 public:
  struct Line {
    uint32_t code;
    std::string origin;
    std::string file;
    std::string function;
    int32_t line;
    std::string text;
  };

  using ILogRealTime3::logRealTime;
  // Variadic arguments cannot be passed on directly, so they travel as a va_list, which stays
  // valid until va_end.
  common::log::CommonResult logRealTime(uint32_t code, const common::log::trace::LogParameters* parameters,
                                        ...) override {
    va_list args;
    va_start(args, parameters);
    const auto result = logRealTimeVaList(code, parameters, args);
    va_end(args);
    return result;
  }

  common::log::CommonResult logRealTimeVaList(uint32_t code, const common::log::trace::LogParameters* parameters,
                                              va_list args) override {
    // An unchecked downcast: callers must pass the extended parameters, as the motion trace does.
    const auto* p = static_cast<const common::log::trace::LogParametersExtended*>(parameters);
    // Holds 1023 characters and the terminator; longer text is cut. Without a format the text
    // stays empty.
    char text[1024] = {};
    if (p->format != nullptr) std::vsnprintf(text, sizeof text, p->format, args);
    std::lock_guard<std::mutex> lock(m_mutex);
    // Null names become empty strings, since a std::string must not be built from a null pointer.
    m_lines.push_back(Line{code, p->origin ? p->origin : "", p->fileName ? p->fileName : "",
                           p->functionName ? p->functionName : "", p->line, text});
    return common::log::COMMON_RESULT_OK;
  }

  // Records the cycle queued are handed over first.
  std::vector<Line> lines() const {
    motion::common::testing::flushCycleTrace();
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
  }
  // Code 0 matches any code; otherwise text and code must agree in the same record.
  bool contains(const std::string& part, uint32_t code = 0) const {
    motion::common::testing::flushCycleTrace();
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& l : m_lines)
      if (l.text.find(part) != std::string::npos && (code == 0 || l.code == code)) return true;
    return false;
  }
  // A record the worker or the queue's thread may still be writing: until
  // it is there, the cap only ends a run that would never see it.
  bool appears(const std::string& part, uint32_t code = 0, std::chrono::milliseconds cap = std::chrono::seconds(60)) const {
    // The steady clock keeps the cap immune to clock changes. The record is looked for before the
    // time is checked, so even a cap of zero gets one look.
    const auto end = std::chrono::steady_clock::now() + cap;
    while (!contains(part, code)) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // Counts records, not occurrences: a text that holds `part` twice adds 1.
  size_t count(const std::string& part) const {
    motion::common::testing::flushCycleTrace();
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t n = 0;
    for (const auto& l : m_lines)
      if (l.text.find(part) != std::string::npos) ++n;
    return n;
  }
  void clear() {
    // Without the flush, records queued before the clear would turn up after it.
    motion::common::testing::flushCycleTrace();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.clear();
  }

 private:
  // Mutable, so that the const queries can lock it.
  mutable std::mutex m_mutex;
  std::vector<Line> m_lines;
};

inline constexpr uint32_t MSG = motion::core::TRACE_MESSAGE_MAIN_CODE;
inline constexpr uint32_t WARN = motion::core::TRACE_WARNING_MAIN_CODE;
inline constexpr uint32_t ERR = motion::core::TRACE_ERROR_MAIN_CODE;

// Installs a TraceRecorder for the test; the buffered trace afterwards.
template <typename Base>
class TracedTest : public Base {
 protected:
  void SetUp() override {
    motion::core::DebugTrace::setTraceEnablingState(common::log::trace::EnablingState(true, true, true));
    // The logger is a raw pointer to a member, so TearDown must replace it before the fixture is
    // destroyed.
    motion::core::DebugTrace::setGTrace(&m_trace);
  }
  void TearDown() override {
    motion::core::DebugTrace::setGTrace(motion::core::DebugTrace::getBufferedTrace());
    motion::core::DebugTrace::setTraceEnablingState(common::log::trace::EnablingState(true, true, true));
  }
  TraceRecorder m_trace;
};

}  // namespace movtest
