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

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "comm/datalayer/dl_result.h"

namespace httplib {
class SSLClient;
}

namespace comm::datalayer {

using HeaderFields = std::multimap<std::string, std::string>;
HeaderFields getHeaderDefault(const std::string& host);
HeaderFields getHeaderAuthorised(const std::string& host, const std::string& token);

// Three quarters of the lifetime of a token in ms, as the timer takes it;
// false when the token tells none.
bool renewalPeriodOf(const std::string& token, uint32_t& periodMs);
// DL_INVALID_VALUE when the user or the password of the string cannot be
// sent in a login (no UTF-8 text, or a user with control characters).
DlResult checkCredentials(const std::string& connectionString);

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
