/*
 * Hands out callbacks that turn an exception's task, code and context words into a Report and
 * store it. One mutex guards the reports, the drop count and the user count, so callbacks and
 * queries may run on different threads.
 */
#include "platform/exception/exception_recorder.h"

#include <cstdio>

namespace platform::exception {

ExceptionRecorder::ExceptionCallback ExceptionRecorder::getExceptionCallback() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_users;
  }
  // The callback captures this, so the recorder must outlive every copy of it; release only lowers
  // the count and does not disable it.
  return [this](void* osTask, uint32_t code, Context& context) {
    Report report;
    report.osTask = osTask;
    report.code = code;
    for (int i = 0; i < 3; ++i) report.context[i] = context.words[i];
    add(report);
  };
}

void ExceptionRecorder::release() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_users > 0) --m_users;
}

void ExceptionRecorder::add(const Report& report) {
  // For example, 0x10008 prints as signal 8, code 1.
  std::fprintf(stderr, "common exception: thread %p, signal %u, code %u\n", report.osTask, report.code & 0xFFFFu,
               report.code >> 16);
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_reports.size() >= MAX_REPORTS) {
    m_reports.erase(m_reports.begin());
    ++m_dropped;
  }
  m_reports.push_back(report);
}

std::vector<Report> ExceptionRecorder::reports() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Returns a copy made under the lock, so the caller can read it while new reports arrive.
  return m_reports;
}

size_t ExceptionRecorder::dropped() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_dropped;
}

int ExceptionRecorder::users() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_users;
}

}  // namespace platform::exception
