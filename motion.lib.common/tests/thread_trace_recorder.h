#pragma once
// A logger that notes each entry with the thread that wrote it: a record of
// the cycle that went through the queue arrives on another thread than the
// cycle's.

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/log/trace/i_log_real_time3.h"

namespace movtest {

class ThreadTraceRecorder : public common::log::trace::ILogRealTime3 {
 public:
  struct Line {
    uint32_t code = 0;
    std::string origin, file, function;
    int32_t line = 0;
    std::string text;
    std::thread::id thread;
  };

  using ILogRealTime3::logRealTime;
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
    const auto* p = static_cast<const common::log::trace::LogParametersExtended*>(parameters);
    char text[1024] = {};
    if (p->format != nullptr) std::vsnprintf(text, sizeof text, p->format, args);
    add(Line{code, p->origin ? p->origin : "", p->fileName ? p->fileName : "",
             p->functionName ? p->functionName : "", p->line, text, std::this_thread::get_id()});
    return common::log::COMMON_RESULT_OK;
  }

  void add(Line line) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.push_back(std::move(line));
  }
  // The entry whose text holds `part`; `found` false when there is none.
  Line find(const std::string& part, bool* found = nullptr) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Line& l : m_lines) {
      if (l.text.find(part) != std::string::npos) {
        if (found != nullptr) *found = true;
        return l;
      }
    }
    if (found != nullptr) *found = false;
    return Line{};
  }
  bool has(const std::string& part) const {
    bool found = false;
    (void)find(part, &found);
    return found;
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<Line> m_lines;
};

}  // namespace movtest
