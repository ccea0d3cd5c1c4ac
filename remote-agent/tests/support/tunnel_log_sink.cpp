// The tunnel's root log lines as the agent's tests and benchmarks take them.
#include <mutex>

#include "../../tunnel/logger_seam.h"

namespace {
std::mutex lock;
std::function<void(const std::string&)> current;
}  // namespace

void orvanet::tunnel::seam::setRootSink(std::function<void(const std::string& line)> sink) {
  std::lock_guard<std::mutex> guard(lock);
  current = std::move(sink);
}

extern "C" bool orvanet_tunnel_log_seam(const char* line, size_t length) {
  std::function<void(const std::string&)> sink;
  {
    std::lock_guard<std::mutex> guard(lock);
    sink = current;
  }
  if (!sink) return false;
  sink(std::string(line, length));
  return true;
}
