#pragma once

// Where the agent's own tests and benchmarks take the root logger's lines;
// not part of the tunnel's interface.

#include <cstddef>
#include <functional>
#include <string>

// Defined only by test and bench programs: takes one whole line of the root
// logger; false leaves it to standard output.
extern "C" bool orvanet_tunnel_log_seam(const char* line, size_t length) __attribute__((weak));

namespace orvanet::tunnel::seam {

// Defined beside the hook: replaces where the root lines go; an empty sink
// gives them back to standard output.
void setRootSink(std::function<void(const std::string& line)> sink);

}  // namespace orvanet::tunnel::seam
