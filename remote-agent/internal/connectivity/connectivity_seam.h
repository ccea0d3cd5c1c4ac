#pragma once

// What the agent's own tests change of the connectivity check; not part of
// its interface.

#include <chrono>
#include <string>

namespace orvanet::connectivity::seam {

// The total time limit of one request (20 s).
void setRequestLimit(std::chrono::milliseconds limit);
// The proxy URL with a password replaced by "xxxxx", as it is logged.
std::string maskedProxy(const std::string& proxyUrl);

}  // namespace orvanet::connectivity::seam
