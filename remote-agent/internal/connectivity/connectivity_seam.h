#pragma once

// What the agent's own tests change of the connectivity check; not part of
// its interface.

#include <chrono>

namespace orvanet::connectivity::seam {

// The total time limit of one request (20 s) for the checks from now on;
// the test programs define it, and the hook below that hands it over.
void setRequestLimit(std::chrono::milliseconds limit);

}  // namespace orvanet::connectivity::seam

// Defined only by test programs: replaces the request limit, in ms, the
// default starts.
extern "C" void orvanet_connectivity_request_limit_seam(long long* limitMs) __attribute__((weak));
