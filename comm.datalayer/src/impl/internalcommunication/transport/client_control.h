#pragma once

// The control channel of one client connection: the ZeroMQ address to
// connect to, the login at the identity service of a remote device, the
// token in use and the remote broker's CurveZMQ public key.

#include <cstdint>
#include <mutex>
#include <string>

#include "comm/datalayer/dl_result.h"

namespace comm::datalayer {

class IClientControl {
 public:
  virtual ~IClientControl() = default;
  // DL_OK when nothing had to be done or the login worked; the error else.
  virtual DlResult login() = 0;
  virtual DlResult logout() = 0;
  // Advances the renewal of a logged-in token; the new renewal state.
  virtual int32_t renewToken() = 0;
  // The ZeroMQ address the DEALER socket connects to; it holds no user,
  // password or token.
  virtual std::string getConnectString() const = 0;
  // The connection string as given, with user, password and token masked:
  // the form of traces and error texts that name the given string.
  virtual std::string getMaskedConnectString() const = 0;
  // The broker's CurveZMQ public key, 40 characters Z85; empty when unknown.
  virtual std::string getPublicKey() = 0;
  // The token to use (may be empty).
  virtual std::string getToken() const = 0;
  // Renewal period in ms; 0 when there is nothing to renew.
  virtual uint32_t getTimeout() const = 0;
  // A fixed broker public key that replaces the fetched one.
  virtual void setTestKey(const std::string& key) = 0;
  // The token to use, only when none is set yet; no login takes place then.
  virtual void setTestToken(const std::string& token) = 0;
};

// The control channel of a connection string. It knows no identity
// service: a login that would need one (a "tcp://" address without a fixed
// token, or any address with a user) answers DL_UNSUPPORTED, and the broker
// key of a remote device must be given with setTestKey.
class ClientControl : public IClientControl {
 public:
  // ipcEndpoint: ZeroMQ address of the local broker's IPC frontend, used for
  // "ipc://" without a path of its own. defaultPort: port of a "tcp://"
  // address that names none.
  explicit ClientControl(const std::string& connectionString, uint32_t defaultPort = 2069,
                         const std::string& ipcEndpoint = "");

  DlResult login() override;
  DlResult logout() override;
  int32_t renewToken() override { return 0; }
  std::string getConnectString() const override { return m_connectString; }
  std::string getMaskedConnectString() const override { return m_masked; }
  std::string getPublicKey() override;
  std::string getToken() const override;
  uint32_t getTimeout() const override { return 0; }
  void setTestKey(const std::string& key) override;
  void setTestToken(const std::string& token) override;

  // Masked form of any connection string (user, password, "token" query
  // value as "***").
  static std::string mask(const std::string& connectionString);

 private:
  std::string m_connectString;
  std::string m_masked;
  bool m_tcp = false;
  bool m_hasUser = false;
  mutable std::mutex m_lock;
  std::string m_testKey;
  std::string m_testToken;
  bool m_hasTestToken = false;
};

}  // namespace comm::datalayer
