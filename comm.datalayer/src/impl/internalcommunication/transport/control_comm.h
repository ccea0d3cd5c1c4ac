#pragma once

// The control channel of a connection to a broker of another device: the
// ZeroMQ endpoint of the connection string, the login at the device's
// identity manager with the user and password of the string (HTTPS only),
// the renewal of the token before it expires, and the fetch of the remote
// broker's CurveZMQ public key (HTTPS only).
//
// Secrets: the password is sent only in the login body; neither it nor a
// token appears in traces, results or the masked connection string.
//
// Threads: the object belongs to the owning client's or provider's thread.
// Only the fixed broker key is shared: a user gives it to the client from
// any thread (setZmqTestPublicKey) while the client's thread reads it.

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "comm/datalayer/dl_result.h"
#include "token_verifier.h"

namespace httplib {
class SSLClient;
}

namespace comm::datalayer {

using HeaderFields = std::multimap<std::string, std::string>;
HeaderFields getHeaderDefault(const std::string& host);
HeaderFields getHeaderAuthorised(const std::string& host, const std::string& token);

namespace detail {
// A JSON number as an unsigned 32-bit number: an integer keeps its low 32
// bits, a fraction is cut off first.
[[gnu::visibility("hidden")]] inline uint32_t numberAsUint32(const nlohmann::json& value) {
  if (value.is_number_unsigned()) return static_cast<uint32_t>(value.get<uint64_t>());
  if (value.is_number_integer()) return static_cast<uint32_t>(value.get<int64_t>());
  const double number = value.get<double>();
  if (!std::isfinite(number) || number <= -9.2e18 || number >= 9.2e18) return 0;
  return static_cast<uint32_t>(static_cast<int64_t>(number));
}
}  // namespace detail

// Three quarters of the lifetime of a token in ms, as the timer takes it;
// false when the token tells none. The library's own: not exported.
[[gnu::visibility("hidden")]] inline bool renewalPeriodOf(const std::string& token, uint32_t& periodMs) {
  const size_t first = token.find('.');
  const size_t last = token.rfind('.');
  if (first == std::string::npos || first == last) return false;
  std::string payload;
  if (!decodeBase64Text(token.substr(first + 1, last - first - 1), payload)) return false;
  const nlohmann::json parsed = nlohmann::json::parse(payload.substr(0, payload.find('\0')), nullptr, false);
  if (!parsed.is_object() || !parsed.contains("iat") || !parsed.contains("exp") || !parsed["iat"].is_number() ||
      !parsed["exp"].is_number()) {
    return false;
  }
  // Unsigned 32-bit numbers and arithmetic throughout.
  const uint32_t iat = detail::numberAsUint32(parsed["iat"]);
  const uint32_t exp = detail::numberAsUint32(parsed["exp"]);
  periodMs = static_cast<uint32_t>((exp - iat) / 4u * 3000u);
  return true;
}
// DL_INVALID_VALUE when the user or the password of the string cannot be
// sent in a login (no UTF-8 text, or a user with control characters).
[[gnu::visibility("hidden")]] DlResult checkCredentials(const std::string& connectionString);

class ControlComm {
 public:
  // The device certificates are checked against the system's trust
  // anchors (SSL_CERT_FILE and SSL_CERT_DIR name others).
  ControlComm(const std::string& connectionString, uint32_t defaultPort);
  virtual ~ControlComm();
  ControlComm(const ControlComm&) = delete;
  ControlComm& operator=(const ControlComm&) = delete;

  DlResult login();
  DlResult logout();
  // The renewal step; returns the new state.
  int32_t renewToken();
  std::string getConnectString() const { return m_endpoint; }
  std::string getPublicKey();
  std::string getToken() const;
  uint32_t getTimeout() const;
  void setTestKey(const std::string& key);
  void setTestToken(const std::string& token);

  void createClient();
  DlResult loginIntern(std::string& token);
  void logoutIntern(std::string& token);
  void fetchPublicKey();

 private:
  mutable std::mutex m_keyLock;  // m_fixedKey alone
  std::string m_fixedKey;
  std::string m_fixedToken;
  std::unique_ptr<httplib::SSLClient> m_https;
  std::string m_user;
  std::string m_password;
  std::string m_host;
  std::string m_endpoint;
  std::string m_token;
  std::string m_previousToken;
  std::string m_brokerKey;
  // The key of the connection string's query: with a fixed token, the one
  // to fall back on when the device serves none.
  std::string m_queryKey;
  int32_t m_httpsPort = 443;
  int32_t m_httpPort = 0;
  // Renewal state: 0 none due, 1 a token held, 2 the previous one to log out.
  int32_t m_state = 0;
  uint32_t m_period = 0;
};

}  // namespace comm::datalayer
