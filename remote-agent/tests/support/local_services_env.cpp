// The local services of the stand-ins, named by the environment:
// ORVANET_LOCAL_HOST, ORVANET_LOCAL_CA, ORVANET_RETRY_DELAY_MS,
// ORVANET_IDM_URL and ORVANET_IDM_CA.

#include <cstdlib>

#include "../../internal/localservices/local_services.h"

namespace orvanet::localservices {
namespace {
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}
}  // namespace

Settings Get() {
  Settings s;
  s.host = env("ORVANET_LOCAL_HOST");
  s.caFile = env("ORVANET_LOCAL_CA");
  const std::string delay = env("ORVANET_RETRY_DELAY_MS");
  char* end = nullptr;
  const long long ms = delay.empty() ? -1 : std::strtoll(delay.c_str(), &end, 10);
  if (!delay.empty() && end && *end == '\0' && ms >= 0 && ms <= 600000) s.retryDelay = std::chrono::milliseconds(ms);
  s.idmUrl = env("ORVANET_IDM_URL");
  s.idmCaFile = env("ORVANET_IDM_CA");
  return s;
}

}  // namespace orvanet::localservices
