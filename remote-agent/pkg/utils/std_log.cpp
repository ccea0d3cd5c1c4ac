#include "orvanet/utils/std_log.h"

#include <cstdio>
#include <ctime>
#include <mutex>

namespace orvanet::utils {

namespace {
std::mutex logMutex;
}  // namespace

void logLine(const std::string& text) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &local);
  std::lock_guard lock(logMutex);
  std::string line = stamp + text;
  if (line.empty() || line.back() != '\n') line += '\n';
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace orvanet::utils
