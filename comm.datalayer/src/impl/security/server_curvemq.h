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
// Validation at the service runs in a worker thread: a peer's requests wait
// in a bounded queue of that peer until its token is decided, other peers
// are served meanwhile. Tokens the service refused are remembered for a
// while, so the same garbage costs one validation only. Each peer has one
// validation in flight at most; peers whose tokens failed lately share only
// part of the budget and are served after the others, and after a few
// failures in a row a peer waits longer and longer before its next one.
// Until its token is confirmed a peer may send small messages only.
// Answers pass without a token only from peers that passed the check
// before: the broker sends requests to providers that registered, which
// took a token.
//
// Threads: everything but setTokenCheck and getPublicKey runs in the broker
// thread. The key handshake is served by a thread of its own (ZAP), the
// validations by another.

#include <zmq.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <unordered_map>
#include <vector>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "outgoing_queue.h"
#include "broker.h"
#include "token_scope_check.h"
#include "token_verifier.h"
#include "comm/datalayer/variant.h"
#include "zmq_key.h"

namespace comm::datalayer {

class DatalayerSystem;

struct ServerCurveMQOptions {
  // Base directory of the IPC endpoints; empty: no IPC endpoints.
  std::string basePath;
  // Interface of the TCP endpoints: every one; the tests narrow it to the
  // loopback.
  std::string tcpHost = "*";
  // Socket of the authentication service; empty: its default.
  std::string validationSocket;
  // The system whose configured key pair the servers take (a missing half:
  // a generated pair) and on whose internal provider the key node is
  // served; null: a generated pair and no node.
  DatalayerSystem* system = nullptr;
  // TCP ports of servers made without a system; a system's are its server
  // settings.
  uint32_t tcpPortFrontend = 2069;
  uint32_t tcpPortBackend = 2070;
  // Past this age of its last check a session's requests wait for the
  // service again.
  uint32_t recheckSeconds = 300;
  // Bytes a message of a peer may have before its token is confirmed;
  // beyond, refused with DL_LIMIT_MAX. Room for a token and a request.
  uint32_t maxUnconfirmedMessageSize = 65536;
  uint32_t validationTimeoutMs = 50;
  // Users besides root whose validation service is trusted.
  std::vector<uint32_t> validationUsers;
  // Requests of one peer waiting for the decision on its token; beyond,
  // refused with DL_TOO_MANY_OPERATIONS.
  uint32_t maxWaitingPerPeer = 64;
  // Tokens waiting for the service, all peers together; beyond, refused
  // with DL_TOO_MANY_OPERATIONS.
  uint32_t maxValidationsInFlight = 32;
  // Part of that budget that peers whose tokens failed lately cannot take.
  uint32_t reservedValidations = 8;
  // Failed tokens in a row after which a peer waits before its next
  // validation (refused meanwhile with DL_TOO_MANY_OPERATIONS): 1 s, then
  // twice as long after each further failure, at most maxBackoffSeconds.
  uint32_t failuresBeforeBackoff = 3;
  uint32_t maxBackoffSeconds = 30;
  // How long and how many refused tokens are remembered.
  uint32_t refusedTokenSeconds = 60;
  uint32_t refusedTokenCount = 4096;
  std::string frontendInproc = "inproc:///tmp/datalayer/frontend";
};

class ServerCurveMQ {
 public:
  using Handler = std::function<bool(ZmqMessage&, void*)>;
  struct ClientInfo {
    ClientInfo();
    ~ClientInfo();
    ClientInfo(ClientInfo&& other) noexcept;
    ClientInfo(const ClientInfo&) = delete;
    ClientInfo& operator=(const ClientInfo&) = delete;
    ClientInfo& operator=(ClientInfo&&) = delete;

    Variant token;        // token part of the peer's first message (or its last new one)
    Variant tokenRecord;  // record of the last successful check
    zmq_msg_t identity;   // owned copy of the peer's identity part
    int64_t lastSeen = 0;
    int64_t lastCheck = 0;
  };

  // The servers of the system's IPC endpoints below basePath and of its TCP
  // endpoints, with the system's key pair and validation service; creates
  // no socket.
  ServerCurveMQ(void* context, DatalayerSystem* system, std::string basePath);
  virtual ~ServerCurveMQ();
  ServerCurveMQ(const ServerCurveMQ&) = delete;
  ServerCurveMQ& operator=(const ServerCurveMQ&) = delete;

  void start();
  void setMaxMessageSize(uint32_t bytes);
  void setZmqHwm(uint32_t count);
  // The TCP ports are the system's server settings.
  void addSockets(std::vector<Broker::SocketInfo>& sockets, const Handler& backend);
  void stop();

  Handler handleFrontend(void* relay, bool check);
  Handler handleBackend(const Handler& backend, bool check);
  Handler handleBrokerFrontend(void* router);

  // What passes the check goes on to forward, at once or once its token is
  // decided; what does not is answered on socket with the refusal.
  using Forward = std::function<void(ZmqMessage&, void*)>;
  [[gnu::visibility("hidden")]] void admit(ZmqMessage& message, void* socket, const Forward& forward);
  // The check of one token part at the authentication service: DL_OK with
  // the check switched off or when the service confirms it, else
  // DL_SEC_NOTOKEN or DL_SEC_INVALIDSESSION. Blocks up to the validation
  // time-out; the validation thread calls it.
  DlResult checkToken(const zmq_msg_t* tokenPart);
  static Variant convertToken(const ZmqMessage& message);

  DlResult setTokenCheck(bool on);
  std::string getPublicKey() const { return m_key.getKeyPublic(); }
 private:
  friend struct ServerCurveMQTestAccess;
  // The broker thread hands over its outgoing queues and its admission of
  // connections while it runs.
  friend class Broker;
  void setOutgoing(PeerQueues* queues) { m_outgoing = queues; }
  void setAdmission(std::function<bool(int)> admission) { m_admission = std::move(admission); }

  // Through the broker thread's outgoing queues once they are set.
  [[gnu::visibility("hidden")]] DlResult sendOut(void* socket, ZmqMessage& message);
  struct Waiting {
    std::unique_ptr<ZmqMessage> message;
    void* socket = nullptr;
    Forward forward;
  };
  struct Pending {
    uint64_t job = 0;
    uint64_t tokenKey = 0;
    // A check of a confirmed session's token; no message carries it.
    std::deque<Waiting> waiting;  // the first one carries the token decided
  };
  struct Job {
    uint64_t id = 0;
    std::string peer;
    std::string token;  // the token part as it came
  };
  struct Failures {
    uint32_t count = 0;   // in a row
    int64_t last = 0;
    int64_t notBefore = 0;
  };
  struct Result {
    uint64_t id = 0;
    std::string peer;
    bool valid = false;
    bool refusedByService = false;
  };

  [[gnu::visibility("hidden")]] DlResult refuse(ZmqMessage& message, void* socket, DlResult code);
  // Whether a message that passed the check goes on; refused if not.
  [[gnu::visibility("hidden")]] bool admitted(ZmqMessage& message, void* socket);
  // Whole seconds of the system clock.
  [[gnu::visibility("hidden")]] int64_t now();
  // Tells a program that watches the table (tests) its new sizes.
  [[gnu::visibility("hidden")]] void tableChanged() const;
  [[gnu::visibility("hidden")]] void admitRequest(ZmqMessage& message, void* socket, const Forward& forward, const std::string* knownPeer);
  [[gnu::visibility("hidden")]] void decided(Result result);
  [[gnu::visibility("hidden")]] void queueJob(Job job, bool low);
  [[gnu::visibility("hidden")]] void noteFailure(const std::string& peer, int64_t now);
  // Validations in flight a peer may still start beside the others.
  [[gnu::visibility("hidden")]] size_t budgetFor(bool failedLately) const;
  [[gnu::visibility("hidden")]] void drainResults();
  [[gnu::visibility("hidden")]] void remember(uint64_t tokenKey, int64_t now, DlResult code);
  // DL_OK when the token was not refused lately, else the refusal.
  [[gnu::visibility("hidden")]] DlResult refusedBefore(uint64_t tokenKey, int64_t now);
  [[gnu::visibility("hidden")]] void validationThread();
  [[gnu::visibility("hidden")]] void purge(int64_t now);
  [[gnu::visibility("hidden")]] void forget(std::map<std::string, ClientInfo>::iterator entry);
  [[gnu::visibility("hidden")]] void zapThread(void* control);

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
  // Peers by CurveZMQ public key (Z85).
  std::map<std::string, ClientInfo> m_clients;
  std::atomic<bool> m_tokenCheck{true};
  int64_t m_lastPurge = 0;

  // Validation worker: jobs in, results out, and a wake-up of the broker
  // thread through a pair of sockets.
  std::map<std::string, Pending> m_pending;
  uint64_t m_nextJob = 0;
  struct Refusal {
    int64_t until = 0;
    DlResult code = DL_SEC_INVALIDSESSION;
  };
  std::unordered_map<uint64_t, Refusal> m_refused;  // by token key
  std::list<uint64_t> m_refusedOrder;
  std::mutex m_jobLock;
  std::condition_variable m_jobWake;
  std::deque<Job> m_jobs;
  std::deque<Job> m_lowJobs;  // of peers whose tokens failed lately
  std::map<std::string, Failures> m_failures;  // broker thread only
  std::deque<Result> m_results;
  bool m_stopWorker = false;
  std::thread m_worker;
  void* m_wakeBroker = nullptr;  // broker thread reads
  void* m_wakeWorker = nullptr;  // worker writes
  std::string m_wakeAddress;
  PeerQueues* m_outgoing = nullptr;  // broker thread only
  std::function<bool(int)> m_admission;  // broker thread only

  void* m_zap = nullptr;
  void* m_zapControl = nullptr;
  std::atomic<bool> m_zapBound{false};
  std::thread m_zapThread;
  std::string m_zapControlAddress;
};

}  // namespace comm::datalayer
