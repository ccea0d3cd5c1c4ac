#pragma once

// Access tokens of the data layer: validation at the device's
// authentication service over its UNIX sequenced-packet socket, and the
// decoding of a token into the data layer's token record (the FlatBuffers
// table Token). Decoding checks nothing; only validation says whether a
// token may be used.
//
// One verifier belongs to one thread; the conversions are free functions of
// the class and may run anywhere.

#include <zmq.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base64.h"
#include "comm/datalayer/variant.h"

namespace comm::datalayer {

// Validation lines ("verify:<length>") written per second, process-wide; a
// peer must not flood the output with them. Beyond, they are counted and the
// count is written before the next line.
inline constexpr uint32_t kTokenVerifyLinesPerSecond = 20;

// At most `perWindow` lines per window; the lines left out are counted and
// reported with the next line let through. Thread-safe. The library's own:
// not exported.
class [[gnu::visibility("hidden")]] LineLimiter {
 public:
  LineLimiter(uint32_t perWindow, int64_t windowMs, std::function<int64_t()> clockMs = {})
      : m_perWindow(perWindow), m_windowMs(windowMs), m_clock(clockMs ? std::move(clockMs) : steadyMs) {}
  // Whether a line may go now; left is the count left out before it.
  bool allow(uint64_t& left) {
    std::lock_guard<std::mutex> guard(m_lock);
    const int64_t now = m_clock();
    if (!m_started || now - m_windowStart >= m_windowMs) {
      m_started = true;
      m_windowStart = now;
      m_inWindow = 0;
    }
    if (m_inWindow >= m_perWindow) {
      ++m_left;
      left = 0;
      return false;
    }
    ++m_inWindow;
    left = m_left;
    m_left = 0;
    return true;
  }
  void setPerWindow(uint32_t perWindow) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_perWindow = perWindow;
  }

 private:
  static int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  std::mutex m_lock;
  uint32_t m_perWindow;
  int64_t m_windowMs;
  std::function<int64_t()> m_clock;
  int64_t m_windowStart = 0;
  uint32_t m_inWindow = 0;
  uint64_t m_left = 0;
  bool m_started = false;
};

// Base64 text as the shared decoder reads it (both alphabets, padding
// optional, other bytes as zeros); true. The shared decoder refuses
// nothing: a payload it reads wrongly fails as JSON afterwards.
[[gnu::visibility("hidden")]] inline bool decodeBase64Text(const std::string& text, std::string& out) {
  out = Base64::decode(text.data(), text.size());
  return true;
}

class TokenVerfier {
 public:
  // Empty path: $SNAP_DATA/auth-service/token-validation.sock when SNAP_DATA
  // is set, else /var/tmp/token-validation.sock. No connection is made.
  // The default folder is open to every user: a connection counts only when
  // the service runs as root or as one of the trusted users (SO_PEERCRED),
  // which the secured servers take from their settings.
  explicit TokenVerfier(const std::string& socketPath);
  virtual ~TokenVerfier();
  TokenVerfier(const TokenVerfier&) = delete;
  TokenVerfier& operator=(const TokenVerfier&) = delete;

  // True when the service confirmed the token of a token part (a serialised
  // string Variant, optionally "Bearer "-prefixed). timeoutMs 0 waits
  // without limit; retry allows one new attempt after a failed send.
  bool validateToken(const zmq_msg_t* tokenPart, uint32_t timeoutMs, bool retry);

  bool connectit();
  int closeit();

  // The token record of a token text, or an empty Variant.
  static Variant convertTokenVariant(const std::string& text);
  // The record of a token part: string parts are decoded, FlatBuffers parts
  // copied as they are, other values copied unchanged; empty for a missing or
  // malformed part.
  static Variant convertTokenVariant(const zmq_msg_t* tokenPart);

 private:
  friend class ServerCurveMQ;
  friend struct TokenVerifierTestAccess;

  // The bound of the validation lines, shared by every verifier.
  // Its count per second: kTokenVerifyLinesPerSecond, or what a test
  // program's hook gives.
  [[gnu::visibility("hidden")]] static LineLimiter& verifyLines();
  bool isConnected() const { return m_connected; }
  [[gnu::visibility("hidden")]] void setTrustedUsers(std::vector<uint32_t> users) { m_trustedUsers = std::move(users); }

  [[gnu::visibility("hidden")]] bool validateBytes(const char* token, size_t length, uint32_t timeoutMs, bool retry);
  [[gnu::visibility("hidden")]] bool trustedPeer(int fd) const;

  std::string m_socketPath;
  std::vector<uint32_t> m_trustedUsers;
  int m_socket = -1;
  bool m_connected = false;
};

}  // namespace comm::datalayer
