#pragma once

#include <string>

namespace orvanet::utils {

// A text in double quotes with backslash escapes ("%q" of the agent's
// messages): printable characters stay as they are, "<", ">" and "&" too;
// control characters and invalid bytes are escaped.
std::string quoted(const std::string& text);

}  // namespace orvanet::utils
