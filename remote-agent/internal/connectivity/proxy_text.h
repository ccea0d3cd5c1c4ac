#pragma once

// How the connectivity check writes a proxy's URL to the log.

#include <string>

namespace orvanet::connectivity {

// The proxy URL with a password replaced by "xxxxx"; a URL it cannot read
// unchanged.
std::string maskedProxy(const std::string& proxyUrl);

}  // namespace orvanet::connectivity
