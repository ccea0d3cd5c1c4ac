#pragma once
// The common exception service as the stand-in offers it: every report is
// kept (the oldest go first beyond the bound, counted) and written to the
// standard error stream.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "app/automationframework/i_common_exception.h"

namespace platform::exception {

inline constexpr const char* COMMON_EXCEPTION_SERVICE_NAME = "com.velorkelvane.common.exception";

struct Report {
  void* osTask = nullptr;
  uint32_t code = 0;  // signal in the low 16 bits, sub-code in the high 16 bits
  uintptr_t context[3] = {0, 0, 0};
};

class ExceptionRecorder : public app::automationframework::ICommonException {
 public:
  static constexpr size_t MAX_REPORTS = 1024;

  ExceptionCallback getExceptionCallback() override;
  void release() override;

  std::vector<Report> reports() const;
  size_t dropped() const;
  int users() const;

 private:
  void add(const Report& report);

  mutable std::mutex m_mutex;
  std::vector<Report> m_reports;
  size_t m_dropped = 0;
  int m_users = 0;
};

}  // namespace platform::exception
