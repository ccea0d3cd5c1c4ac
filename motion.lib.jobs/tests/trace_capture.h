/*
 * Puts itself in place of the global motion trace for its lifetime and keeps each logged call as a
 * line that tests can search. Both log entry points end in logRealTimeVaList, which formats the
 * text and appends it under a mutex, so several threads may trace at once. The searches work on
 * copies of the list.
 */
#pragma once
// Collects the motion traces of a test as formatted texts with their
// source file, for checks of trace texts.

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "common/log/trace/i_log_real_time3.h"
#include "common/log/trace/log_parameters.h"
#include "motion/core/debug_trace.h"

namespace jobs_test {

class TraceCapture : public common::log::trace::ILogRealTime3 {
 public:
  struct Line {
    std::uint32_t mainCode;
    std::string file;
    std::string text;
    std::string function;
  };

  TraceCapture() {
    m_previous = motion::core::DebugTrace::getGTrace();
    m_state = motion::core::DebugTrace::getTraceEnablingState();
    motion::core::DebugTrace::setGTrace(this);
    motion::core::DebugTrace::setTraceEnablingState(common::log::trace::EnablingState(true, true, true));
  }
  // Puts back what the constructor saved, so nested captures must end in reverse order, and no
  // thread may still trace into this one.
  ~TraceCapture() override {
    motion::core::DebugTrace::setGTrace(m_previous);
    motion::core::DebugTrace::setTraceEnablingState(m_state);
  }

  common::log::trace::CommonResult logRealTime(std::uint32_t code, const common::log::trace::LogParameters* p,
                                               ...) override {
    va_list args;
    va_start(args, p);
    const auto r = logRealTimeVaList(code, p, args);
    va_end(args);
    return r;
  }
  common::log::trace::CommonResult logRealTimeVaList(std::uint32_t code,
                                                     const common::log::trace::LogParameters* p,
                                                     va_list args) override {
    Line line{code, {}, {}, {}};
    // The tag must be checked before the cast; other parameters leave file, function and text
    // empty, but the line still counts.
    if (p != nullptr && p->classType == common::log::trace::LogParametersExtended::CLASS_TYPE) {
      const auto* ext = static_cast<const common::log::trace::LogParametersExtended*>(p);
      line.file = ext->fileName != nullptr ? ext->fileName : "";
      line.function = ext->functionName != nullptr ? ext->functionName : "";
      if (ext->format != nullptr) {
        // Longer texts are cut to 511 characters plus the terminator.
        char buffer[512];
        std::vsnprintf(buffer, sizeof buffer, ext->format, args);
        line.text = buffer;
      }
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.push_back(line);
    return common::log::COMMON_RESULT_OK;
  }

  std::vector<Line> lines() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
  }
  // Counts lines, not occurrences: a text holding the part twice adds one.
  std::size_t count(const std::string& part) const {
    std::size_t n = 0;
    for (const Line& l : lines()) {
      if (l.text.find(part) != std::string::npos) ++n;
    }
    return n;
  }
  // The result points into m_snapshot and is valid until the next find(). Lines traced meanwhile
  // do not move it.
  const Line* find(const std::string& part) {
    m_snapshot = lines();
    for (const Line& l : m_snapshot) {
      if (l.text.find(part) != std::string::npos) return &l;
    }
    return nullptr;
  }

 private:
  common::log::trace::ILogRealTime3* m_previous = nullptr;
  common::log::trace::EnablingState m_state;
  mutable std::mutex m_mutex;
  std::vector<Line> m_lines;
  std::vector<Line> m_snapshot;
};

}  // namespace jobs_test
