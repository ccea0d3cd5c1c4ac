/*
 * Formats math trace messages and hands them to the installed sink, or to DebugTrace while the
 * sink pointer is null. That pointer is one process-wide atomic, stored with release and loaded
 * with acquire, so whatever was written to a sink before it was installed is visible to the thread
 * that loads it. Ownership of the sink is not taken. RecordingTraceSink appends messages to a
 * list, and its methods here hold the same mutex around it.
 */
#include "motion/core/math/trace_sink.h"

#include "motion/core/debug_trace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace motion::core::math {

std::atomic<IMathTraceSink*> g_mathTraceSink{nullptr};

void setMathTraceSink(IMathTraceSink* sink) noexcept { g_mathTraceSink.store(sink, std::memory_order_release); }

IMathTraceSink* getMathTraceSink() noexcept { return g_mathTraceSink.load(std::memory_order_acquire); }

void mathTrace(MathTraceType type, const char* file, const char* func, int line, const char* fmt, ...) noexcept {
  IMathTraceSink* sink = getMathTraceSink();
  va_list ap;
  va_start(ap, fmt);
  if (sink == nullptr) {
    // The motion libraries' one trace front end.
    DebugTrace::doTraceVaList(static_cast<TraceType>(type), file, func, static_cast<uint32_t>(line), fmt, ap);
    va_end(ap);
    return;
  }
  char buf[1024];
  // Text beyond 1023 characters is cut off here; the result is always zero-terminated.
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  sink->trace(type, file, func, line, buf);
}

void RecordingTraceSink::trace(MathTraceType type, const char*, const char* func, int, const char* text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_records.push_back(Record{type, func != nullptr ? func : "", text != nullptr ? text : ""});
}

std::vector<RecordingTraceSink::Record> RecordingTraceSink::records() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_records;
}

std::size_t RecordingTraceSink::count() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_records.size();
}

bool RecordingTraceSink::contains(const std::string& part) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const auto& r : m_records) {
    if (r.text.find(part) != std::string::npos) {
      return true;
    }
  }
  return false;
}

void RecordingTraceSink::clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_records.clear();
}

}  // namespace motion::core::math
