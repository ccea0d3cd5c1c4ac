#pragma once

// The agent's standard log: standard error, the local date and time before
// each line. Safe from any thread.

#include <string>

namespace orvanet::utils {

// Writes one line; a line end is added when the text has none.
void logLine(const std::string& text);

}  // namespace orvanet::utils
