#pragma once
// Records the traces of the mathematics library for a test to read: the
// motion trace front end's logger is replaced by this one (all types on)
// while it is installed, as the trace service would replace it.

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "common/log/trace/i_log_real_time3.h"
#include "common/log/trace/log_parameters.h"
#include "motion/core/debug_trace.h"
#include "motion/core/math/trace_sink.h"

namespace math_test {

// Formats each entry of the front end and hands its type and text on.
class FormattingTraceSink : public common::log::trace::ILogRealTime3 {
public:
  virtual void onText(motion::core::math::MathTraceType type, const char* func, const char* text) = 0;

  common::log::trace::CommonResult logRealTime(std::uint32_t code, const common::log::trace::LogParameters* p,
                                               ...) override {
    va_list args;
    va_start(args, p);
    const auto r = logRealTimeVaList(code, p, args);
    va_end(args);
    return r;
  }
  common::log::trace::CommonResult logRealTimeVaList(std::uint32_t code, const common::log::trace::LogParameters* p,
                                                     va_list args) override {
    using motion::core::math::MathTraceType;
    const std::uint32_t level = (code >> 16) & 0xFu;
    const MathTraceType type =
        level == 0xFu ? MathTraceType::ERROR : level == 0xEu ? MathTraceType::WARNING : MathTraceType::MESSAGE;
    char buffer[1024] = "";
    const char* func = "";
    if (p != nullptr && p->classType == common::log::trace::LogParametersExtended::CLASS_TYPE) {
      const auto* ext = static_cast<const common::log::trace::LogParametersExtended*>(p);
      if (ext->functionName != nullptr) func = ext->functionName;
      if (ext->format != nullptr) std::vsnprintf(buffer, sizeof buffer, ext->format, args);
    }
    onText(type, func, buffer);
    return common::log::COMMON_RESULT_OK;
  }
};

class RecordingTraceSink final : public FormattingTraceSink {
public:
  struct Record {
    motion::core::math::MathTraceType type;
    std::string func;
    std::string text;
  };

  void onText(motion::core::math::MathTraceType type, const char* func, const char* text) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_records.push_back(Record{type, func, text});
  }

  std::vector<Record> records() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_records;
  }
  std::size_t count() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_records.size();
  }
  // Whether a record from index from on holds the text.
  bool containsFrom(std::size_t from, const std::string& part) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (std::size_t i = from; i < m_records.size(); ++i) {
      if (m_records[i].text.find(part) != std::string::npos) return true;
    }
    return false;
  }
  bool contains(const std::string& part) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& r : m_records) {
      if (r.text.find(part) != std::string::npos) return true;
    }
    return false;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_records.clear();
  }

private:
  mutable std::mutex m_mutex;
  std::vector<Record> m_records;
};

namespace detail {
struct SavedFrontEnd {
  bool saved = false;
  common::log::trace::ILogRealTime3* trace = nullptr;
  common::log::trace::EnablingState state;
};
inline SavedFrontEnd& savedFrontEnd() {
  static SavedFrontEnd s;
  return s;
}
}  // namespace detail

// Installs the sink as the front end's logger with every type on; null
// gives the front end back what it had before.
inline void setTraceSink(common::log::trace::ILogRealTime3* sink) {
  using motion::core::DebugTrace;
  detail::SavedFrontEnd& s = detail::savedFrontEnd();
  if (sink != nullptr) {
    if (!s.saved) {
      s.trace = DebugTrace::getGTrace();
      s.state = DebugTrace::getTraceEnablingState();
      s.saved = true;
    }
    DebugTrace::setGTrace(sink);
    DebugTrace::setTraceEnablingState(common::log::trace::EnablingState(true, true, true));
  } else if (s.saved) {
    DebugTrace::setGTrace(s.trace);
    DebugTrace::setTraceEnablingState(s.state);
    s.saved = false;
  }
}

}  // namespace math_test
