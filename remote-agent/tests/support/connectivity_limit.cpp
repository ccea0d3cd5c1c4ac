// The connectivity check's request limit as the agent's tests set it.
#include <atomic>

#include "../../internal/connectivity/connectivity_seam.h"

namespace {
std::atomic<long long> limitMs{20000};
}  // namespace

void orvanet::connectivity::seam::setRequestLimit(std::chrono::milliseconds limit) { limitMs.store(limit.count()); }

extern "C" void orvanet_connectivity_request_limit_seam(long long* limit) { *limit = limitMs.load(); }
