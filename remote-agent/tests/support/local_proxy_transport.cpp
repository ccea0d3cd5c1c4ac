#include "local_proxy_transport.h"

#include <atomic>

#include "../../pkg/rdaproxy/proxy_seam.h"

namespace {
std::atomic<long long> waitMs{0};
}  // namespace

void local_proxy_test::setPortalWaits(std::chrono::milliseconds wait) { waitMs = wait.count(); }

extern "C" void orvanet_local_proxy_transport_seam(orvanet::openapi::HttpClientOptions* options) {
  const long long ms = waitMs.load();
  if (ms <= 0) return;
  options->connectTimeout = std::chrono::milliseconds(ms);
  options->readTimeout = std::chrono::milliseconds(ms);
  options->writeTimeout = std::chrono::milliseconds(ms);
}
