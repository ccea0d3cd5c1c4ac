// The device portal client's exchange limit as the agent's tests set it.
#include <atomic>

#include "../../pkg/deviceportal/generated/client_seam.h"

namespace {
std::atomic<long long> limitMs{30000};
}  // namespace

void deviceportalclient::seam::setExchangeLimit(std::chrono::milliseconds limit) { limitMs.store(limit.count()); }

extern "C" void orvanet_deviceportal_exchange_limit_seam(long long* limit) { *limit = limitMs.load(); }
