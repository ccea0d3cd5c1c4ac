#pragma once

// Test access to the token verifier: its connection state, its socket path
// and the process-wide bound of its validation lines.

#include <cstdint>
#include <mutex>
#include <string>

#include "token_verifier.h"

namespace comm::datalayer {

struct TokenVerifierTestAccess {
  static bool isConnected(const TokenVerfier& verifier) { return verifier.isConnected(); }
  static const std::string& socketPath(const TokenVerfier& verifier) { return verifier.m_socketPath; }
  static void setVerifyLinesPerSecond(uint32_t lines) {
    LineLimiter& limiter = TokenVerfier::verifyLines();
    std::lock_guard<std::mutex> guard(limiter.m_lock);
    limiter.m_perWindow = lines;
  }
};

}  // namespace comm::datalayer
