// The event-stream client's numbers as the agent's tests set them.
#include <mutex>

#include "../../pkg/services/rdaproxy/sseclient/sseclient_seam.h"

namespace {
std::mutex lock;
rdaproxysseclient::SseOptions current;
}  // namespace

void rdaproxysseclient::seam::setOptions(SseOptions options) {
  std::lock_guard<std::mutex> guard(lock);
  current = options;
}

extern "C" void orvanet_sse_options_seam(rdaproxysseclient::SseOptions* options) {
  std::lock_guard<std::mutex> guard(lock);
  *options = current;
}
