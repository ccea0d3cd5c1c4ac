#include "log.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>

#include "common/log/clock.h"
#include "common/log/constants.h"
#include "common/log/journal_sink.h"
#include "common/log/send_log.h"

namespace fw {

namespace {

bool journalListens() {
  struct stat info {};
  return ::stat(common::log::JOURNAL_SOCKET_PATH, &info) == 0 && S_ISSOCK(info.st_mode);
}

}  // namespace

void logMessage(LogLevel level, const char* format, ...) {
  // Where no journal listens a trace entry becomes a line on standard
  // error; what started and stopped the host reports on standard output.
  static const bool journal = journalListens();
  if (!journal && level == LogLevel::info) return;
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  const common::log::PriorityType priority = level == LogLevel::error     ? common::log::PRIORITY_ERROR
                                             : level == LogLevel::warning ? common::log::PRIORITY_WARNING
                                                                          : common::log::PRIORITY_INFO;
  const char* mainCode = level == LogLevel::error ? "080F0FFF" : level == LogLevel::warning ? "080E0FFF" : "080A0FFF";
  const common::log::Timestamp now = common::log::Clock(common::log::CLOCK_ID_REALTIME).getTimestamp();
  common::log::sendLogNoVaList(common::log::ENTRY_TYPE_TRACE, priority, now, "", mainCode, "", "", "", "framework",
                               "platform.fw", "platform.fw", "", "", "", text);
  if (!journal || level == LogLevel::info) return;
  const char* prefix = level == LogLevel::error ? "error" : "warning";
  std::fprintf(stderr, "fw %s: %s\n", prefix, text);
}

}  // namespace fw
