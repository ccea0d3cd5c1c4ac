#pragma once
// Console lines of the client on standard output, each write whole.

#include <string>

namespace comm::idm::client {

void console(const std::string& text);

// Wipes a buffer that held a secret.
void wipe(std::string& secret);

}  // namespace comm::idm::client
