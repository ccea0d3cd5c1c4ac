#pragma once
// The library's own real-time log of one trace unit: writes every accepted
// call at once as journal entries and keeps no queue. Used while no outside
// trace service has taken the unit over. Any number of threads may log
// through one instance; nothing changes after construction.

#include <cstdarg>
#include <cstdint>
#include <memory>

#include "common/log/revision.h"
#include "common/log/snap_name.h"
#include "common/log/trace/i_log_real_time3.h"

namespace common::log::trace {
COMMON_LOG_REVISION_BEGIN

class LogBuffered3 : public ILogRealTime3 {
 public:
  // A null or empty unit name becomes "unknown buffered3 trace".
  LogBuffered3(const char* unitName, bool enabled);
  ~LogBuffered3() override;

  // Owns its SnapName and its unit text; one logger per unit.
  LogBuffered3(const LogBuffered3&) = delete;
  LogBuffered3& operator=(const LogBuffered3&) = delete;

  using ILogRealTime3::logRealTime;
  CommonResult logRealTime(uint32_t mainDiagnosisCode, const LogParameters* parameters,
                           ...) override;
  CommonResult logRealTimeVaList(uint32_t mainDiagnosisCode, const LogParameters* parameters,
                                 va_list args) override;

  // Validates, cuts and splits a ready dynamic description (may be null)
  // and writes the trace entries.
  CommonResult logFinal(uint32_t mainDiagnosisCode, const LogParameters* parameters,
                        const char* dynamicDescription);

 private:
  // The lines are those of the reports of the calling function.
  [[gnu::visibility("hidden")]] CommonResult logVaList(uint32_t mainDiagnosisCode, const LogParameters* parameters, va_list args,
                         const char* function, int classTypeLine, int formatLine, int cutLine);
  // Record of a report about itself.
  [[gnu::visibility("hidden")]] LogParametersExtended reportParameters(const char* function, int line, const char* format) const;

  static constexpr int UNIT_NAME_SIZE = 64;  // 63 characters and the zero

  const bool m_enabled;
  char m_unitName[UNIT_NAME_SIZE];
  std::unique_ptr<SnapName> m_snapName;
};

COMMON_LOG_REVISION_END
}  // namespace common::log::trace
