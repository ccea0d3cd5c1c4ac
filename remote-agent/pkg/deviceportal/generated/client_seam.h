#pragma once

// What the agent's own tests change of the device portal client; not part
// of its interface.

#include <chrono>

namespace deviceportalclient::seam {

// The limit of one whole exchange with the portal (30 s) for the clients
// made from now on; the test programs define it, and the hook below that
// hands it over.
void setExchangeLimit(std::chrono::milliseconds limit);

}  // namespace deviceportalclient::seam

// Defined only by test programs: replaces the exchange limit, in ms, the
// default starts.
extern "C" void orvanet_deviceportal_exchange_limit_seam(long long* limitMs) __attribute__((weak));
