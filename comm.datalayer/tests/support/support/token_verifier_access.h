#pragma once

// Test access to the token verifier: its connection state, its socket path
// and the process-wide bound of its validation lines.

#include <cstdint>
#include <string>
#include <vector>

#include "token_verifier.h"

namespace comm::datalayer {

struct TokenVerifierTestAccess {
  static bool isConnected(const TokenVerfier& verifier) { return verifier.isConnected(); }
  static const std::string& socketPath(const TokenVerfier& verifier) { return verifier.m_socketPath; }
  static void setTrustedUsers(TokenVerfier& verifier, std::vector<uint32_t> users) {
    verifier.setTrustedUsers(std::move(users));
  }
  // Lines per second of every verifier of this program, through the hook
  // the library asks (support.cpp).
  static void setVerifyLinesPerSecond(uint32_t lines);
};

}  // namespace comm::datalayer
