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
// Threads: login, logout, renewal and the key fetch run in the owning
// client's or provider's thread; the getters may be called from others.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "client_control.h"

namespace httplib {
class SSLClient;
}

namespace comm::datalayer {

using HeaderFields = std::multimap<std::string, std::string>;
HeaderFields getHeaderDefault(const std::string& host);
HeaderFields getHeaderAuthorised(const std::string& host, const std::string& token);

struct ControlCommOptions {
  // Trust anchors of the device certificates; both empty: the system's.
  std::string caFile;
  std::string caPath;
  // Pause before an old token is logged out after a renewal.
  uint32_t logoutDelayMs = 10000;
  uint32_t connectionTimeoutMs = 1000;
};

class ControlComm : public IClientControl {
 public:
  enum RenewState : int32_t { IDLE = 0, HOLDING = 1, REPLACED = 2 };

  ControlComm(const std::string& connectionString, uint32_t defaultPort, ControlCommOptions options = {},
              const std::string& ipcEndpoint = "");
  ~ControlComm() override;
  ControlComm(const ControlComm&) = delete;
  ControlComm& operator=(const ControlComm&) = delete;

  DlResult login() override;
  DlResult logout() override;
  // The renewal step; returns the new state.
  int32_t renewToken() override;
  std::string getConnectString() const override { return m_endpoint; }
  std::string getMaskedConnectString() const override { return m_masked; }
  std::string getPublicKey() override;
  std::string getToken() const override;
  uint32_t getTimeout() const override;
  void setTestKey(const std::string& key) override;
  void setTestToken(const std::string& token) override;

  // Parts of the connection string, for callers and tests.
  const std::string& getHost() const { return m_host; }
  int32_t getHttpsPort() const { return m_httpsPort; }
  int32_t getHttpPort() const { return m_httpPort; }
  const std::string& getUser() const { return m_user; }
  uint32_t getRenewalPeriod() const;
  int32_t getRenewState() const;

  DlResult loginIntern(std::string& token);
  // DL_INVALID_VALUE when the user or the password of the string cannot
  // be sent in a login (no UTF-8 text, or a user with control characters).
  static DlResult checkCredentials(const std::string& connectionString);
  void logoutIntern(std::string& token);
  void fetchPublicKey();
  // Three quarters of the lifetime of a token in ms (saturated); false
  // when the token tells none.
  static bool renewalPeriodOf(const std::string& token, uint32_t& periodMs);

 private:
  bool createClient();

  ControlCommOptions m_options;
  std::string m_masked;
  std::string m_endpoint;
  std::string m_user;
  std::string m_password;
  std::string m_host;
  int32_t m_httpsPort = 443;
  int32_t m_httpPort = 0;
  bool m_tcp = false;
  bool m_readableCredentials = true;
  std::unique_ptr<httplib::SSLClient> m_https;

  mutable std::mutex m_lock;  // the fields below
  std::string m_fixedKey;
  std::string m_fixedToken;
  std::string m_token;
  std::string m_previousToken;
  std::string m_brokerKey;
  // The key of the connection string's query: the first connection's, and
  // the one to fall back on when the device serves none.
  std::string m_queryKey;
  int32_t m_state = IDLE;
  uint32_t m_period = 0;
};

}  // namespace comm::datalayer
