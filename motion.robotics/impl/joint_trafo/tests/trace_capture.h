/*
 * Makes itself the robotics trace while it lives and keeps every formatted line with its function,
 * file and code. These go into four vectors in which one index belongs to one line, all under one
 * mutex. Tests create it before the calls of interest and then search the lines by part of their
 * text.
 */
#pragma once
// Collects the formatted robotics trace lines that a test provokes.

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "motion/robotics/debug_trace.h"

namespace joint_trafo_test {

class TraceCapture : public ::common::log::trace::ILogRealTime3 {
 public:
  // Hands out a plain pointer to this object, hence the deleted copies.
  TraceCapture() { motion::robotics::DebugTrace::setTrace(this); }
  // Sets the buffered trace, not the one active before: after an inner capture ends, an outer one
  // receives nothing more.
  ~TraceCapture() override { motion::robotics::DebugTrace::setTrace(motion::robotics::DebugTrace::getBufferedTrace()); }
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  ::common::log::trace::CommonResult logRealTime(std::uint32_t, const ::common::log::trace::LogParameters*,
                                                 ...) override {
    return 0;
  }
  ::common::log::trace::CommonResult logRealTimeVaList(std::uint32_t code, const ::common::log::trace::LogParameters* p,
                                                       va_list args) override {
    // Relies on the caller passing the extended parameters; the cast does not check.
    const auto* e = static_cast<const ::common::log::trace::LogParametersExtended*>(p);
    // Longer lines are cut to 511 characters, and text beyond that is not found.
    char text[512];
    std::vsnprintf(text, sizeof text, e->format, args);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.emplace_back(text);
    // A null name becomes an empty string, as std::string cannot be built from null.
    m_functions.emplace_back(e->functionName != nullptr ? e->functionName : "");
    m_files.emplace_back(e->fileName != nullptr ? e->fileName : "");
    m_codes.push_back(code);
    return 0;
  }
  bool contains(const std::string& text) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const std::string& l : m_lines) {
      if (l.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // The source file of the first line with this text; empty when none.
  std::string fileOf(const std::string& text) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
      if (m_lines[i].find(text) != std::string::npos) return m_files[i];
    }
    return {};
  }
  // How many error lines with this text the function wrote.
  std::size_t errorsFrom(const std::string& function, const std::string& text) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::size_t n = 0;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
      if (m_codes[i] == motion::robotics::ROBOTICS_TRACE_ERROR_CODE && m_functions[i] == function &&
          m_lines[i].find(text) != std::string::npos) {
        ++n;
      }
    }
    return n;
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<std::string> m_lines;
  std::vector<std::string> m_functions;
  std::vector<std::string> m_files;
  std::vector<std::uint32_t> m_codes;
};

}  // namespace joint_trafo_test
