#pragma once

// The broker's servers for other processes and devices: a frontend for
// clients and a backend for providers, each as an IPC endpoint below the
// base path (plain, no token check: local processes are trusted by the
// file-system rights of the endpoint) and as a TCP endpoint with CurveZMQ
// and token validation. Frontend messages are relayed to the broker's
// in-process frontend; backend messages go straight to the broker's
// backend handling.
//
// TCP peers: every request must carry a token that the authentication
// service confirms; the confirmed token is replaced by its token record,
// which the scope check reads. A peer is known by its CurveZMQ public key,
// which a peer cannot choose for another; its record is reused for at most
// the recheck period and never past its expiry.
//
// Threads: everything but setTokenCheck and getPublicKey runs in the broker
// thread. The key handshake is served by a thread of its own (ZAP).

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "secured_servers.h"
#include "token_scope_check.h"
#include "token_verifier.h"
#include "comm/datalayer/variant.h"
#include "zmq_key.h"

namespace comm::datalayer {

struct ServerCurveMQOptions {
  // Base directory of the IPC endpoints; empty: no IPC endpoints.
  std::string basePath;
  // Interface of the TCP endpoints.
  std::string tcpHost = "*";
  // Socket of the authentication service; empty: its default.
  std::string validationSocket;
  // Configured broker key pair; a missing half: a generated pair.
  std::string publicKey;
  std::string privateKey;
  // Provider of the key node; null: none.
  IProvider* keyProvider = nullptr;
  uint32_t recheckSeconds = 300;
  uint32_t validationTimeoutMs = 50;
  std::string frontendInproc = "inproc:///tmp/datalayer/frontend";
};

class ServerCurveMQ : public ISecuredServers {
 public:
  struct ClientInfo {
    Variant token;        // token part of the peer's first message (or its last new one)
    Variant tokenRecord;  // record of the last successful check
    int64_t lastSeen = 0;
    int64_t lastCheck = 0;
  };

  ServerCurveMQ(void* context, ServerCurveMQOptions options);
  ~ServerCurveMQ() override;
  ServerCurveMQ(const ServerCurveMQ&) = delete;
  ServerCurveMQ& operator=(const ServerCurveMQ&) = delete;

  void start() override;
  void setMaxMessageSize(uint32_t bytes) override;
  void setZmqHwm(uint32_t count) override;
  void addSockets(std::vector<Broker::SocketInfo>& sockets, const BrokerSettings& settings,
                  const Handler& backend) override;
  void stop() override;
  // The scope check of the tokens these servers verify; the broker uses it
  // unless it is given another one. Scope nodes add their scopes here.
  IAccessCheck* getAccessCheck() override { return &m_scopeCheck; }
  TokenScopeCheck& getScopeCheck() { return m_scopeCheck; }

  Handler handleFrontend(void* relay, bool check);
  Handler handleBackend(const Handler& backend, bool check);
  Handler handleBrokerFrontend(void* router);

  // DL_OK when the message may pass; else it has been answered on socket.
  DlResult checkToken(ZmqMessage& message, void* socket);
  DlResult checkToken(const zmq_msg_t* tokenPart);
  static Variant convertToken(const ZmqMessage& message);

  DlResult setTokenCheck(bool on);
  std::string getPublicKey() const { return m_key.getKeyPublic(); }
  // Peers in the table; readable from any thread.
  size_t getClientCount() const { return m_clientCount.load(); }
  // Whether peers are told apart by their CurveZMQ key (the key handshake
  // handler could be bound in this ZeroMQ context).
  bool knowsPeerKeys() const { return m_zapBound.load(); }

  // Time source of the checks in whole seconds; tests replace it.
  void setClock(std::function<int64_t()> clock);

 private:
  DlResult refuse(ZmqMessage& message, void* socket, DlResult code);
  void purge(int64_t now);
  void forget(std::map<std::string, ClientInfo>::iterator entry);
  void zapThread(void* control);

  void* m_context;
  ServerCurveMQOptions m_options;
  void* m_tcpFrontend = nullptr;
  void* m_tcpFrontendRelay = nullptr;
  void* m_tcpBackend = nullptr;
  void* m_ipcFrontend = nullptr;
  void* m_ipcFrontendRelay = nullptr;
  void* m_ipcBackend = nullptr;
  ZmqKey m_key;
  TokenVerfier m_verifier;
  TokenScopeCheck m_scopeCheck;
  // Peers by CurveZMQ public key (Z85).
  std::map<std::string, ClientInfo> m_clients;
  std::atomic<size_t> m_clientCount{0};
  std::atomic<bool> m_tokenCheck{true};
  std::mutex m_clockLock;
  std::function<int64_t()> m_clock;
  int64_t m_lastPurge = 0;

  void* m_zap = nullptr;
  void* m_zapControl = nullptr;
  std::atomic<bool> m_zapBound{false};
  std::thread m_zapThread;
  std::string m_zapControlAddress;
};

}  // namespace comm::datalayer
