#pragma once

// Stand-in of the device's identity manager: an HTTPS server on the IPv4
// loop-back address with a self-signed certificate (for 127.0.0.1 and
// localhost) in a folder of the caller, made at start unless the folder
// holds one that is still valid; the folder serves as SSL_CERT_DIR too.
// Routes:
//   POST   /identity-manager/api/v1.0/auth/token            login (201, "access_token")
//   DELETE /identity-manager/api/v1.0/auth/token            logout of the bearer token
//   GET    /automation/api/v1.0/datalayer/curvemq/publickey broker key ("value"), bearer token needed
//   GET, PUT /identity-manager/api/v2/apps/kelvane-automation.datalayer/dynamic-scopes
//                                                          dynamic scopes, service token needed
//   POST   /identity-manager/api/v2/auth/token?dryrun=true password check (204 or 401, no token)
//   GET    /identity-manager/api/v1/users, /groups, /users/{id}/membership,
//          /groups/{id}/members, /scopes/{scope}/users, /scopes/{scope}/groups
//                                                          directory, service token needed
//   POST   /storage/api/v1/tasks                           storage task (201), minted token needed
//   GET    /identity-manager/api/v1.0/auth/signing-key     public key of the token signer ("pem"),
//                                                          404 until one is set; no token needed
// The login and the storage task also answer the absolute form of their
// target ("https://127.0.0.1/...").

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/idm/token_issuer.h"

#include "platform/idm/gated_server.h"

namespace platform::idm {

struct User {
  std::string password;
  std::vector<std::string> scopes;
};

// A request to the directory, password-check or storage routes as it came.
struct RecordedRequest {
  std::string method;
  std::string target;
  // Path without the query and the absolute form's scheme and host.
  std::string path;
  std::multimap<std::string, std::string> headers;
  std::string body;
};

// A storage task as received, with the bearer token it carried.
struct StorageTask {
  std::string target;
  std::string body;
  std::string token;
};

class IdentityManager {
 public:
  IdentityManager(TokenIssuer& issuer, std::string certDir);
  ~IdentityManager();
  IdentityManager(const IdentityManager&) = delete;
  IdentityManager& operator=(const IdentityManager&) = delete;

  // Binds `port` on 127.0.0.1 (0: a free one); false when the certificate
  // or the server cannot be made.
  bool start(int port = 0);
  void stop();
  int port() const { return m_port; }
  // PEM file of the server certificate, the trust anchor for clients.
  std::string caFile() const { return m_certDir + "/idm-cert.pem"; }

  void addUser(const std::string& name, User user);
  void setTokenLifetime(int64_t seconds) { m_lifetime.store(seconds); }
  void setPublicKey(const std::string& key);
  void setServiceToken(const std::string& token);
  // PEM public key of the signer of the agent's tokens (empty: none).
  void setSigningKey(const std::string& pem);
  uint64_t signingKeyFetches() const { return m_signingKeyFetches.load(); }
  // Status of the next logins instead of 201 (0: normal).
  void setLoginStatus(int status) { m_loginStatus.store(status); }
  // Status and body of the dynamic-scopes GET (0: 200 with the stored list).
  void setScopesGetStatus(int status, std::string body);
  void setScopesPutStatus(int status) { m_putStatus.store(status); }

  // Directory: users and groups with their ids (texts) and display names,
  // memberships, and the users and groups holding a scope.
  void addDirectoryUser(const std::string& id, const std::string& name);
  void addDirectoryGroup(const std::string& id, const std::string& name);
  void addMembership(const std::string& userId, const std::string& groupId);
  void setScopeUsers(const std::string& scope, std::vector<std::string> userIds);
  void setScopeGroups(const std::string& scope, std::vector<std::string> groupIds);
  // Answer of one route ("GET /identity-manager/api/v1/users", the path
  // without query) instead of the normal one; status 0 removes it. The
  // service-token check comes first. A body larger than zero replaces
  // the answer's body.
  void setRouteAnswer(const std::string& methodAndPath, int status, std::string body = "");
  // The latest directory, password-check and storage requests (at most the
  // record bound), and the latest storage tasks likewise.
  std::vector<RecordedRequest> directoryRequests() const;
  std::vector<StorageTask> storageTasks() const;
  uint64_t passwordChecks() const { return m_passwordChecks.load(); }

  std::string dynamicScopes() const;
  uint64_t logins() const { return m_logins.load(); }
  uint64_t logouts() const { return m_logouts.load(); }
  uint64_t keyFetches() const { return m_keyFetches.load(); }
  uint64_t scopePuts() const { return m_puts.load(); }
  uint64_t scopeGets() const { return m_gets.load(); }
  // Bodies of the latest login requests, as received (at most the record
  // bound; older ones go first).
  std::vector<std::string> loginBodies() const;

  // How many logins, directory requests and storage tasks are kept: every
  // peer may send them, so the records may not grow without end. 0 keeps
  // none: a running service keeps no request once answered.
  static constexpr size_t kRecordBound = 1024;
  void setRecordBound(size_t bound) { m_recordBound.store(bound); }
  // The largest request body taken (a login, a list of scopes, a storage
  // task); a larger one is answered 413 unread.
  static constexpr size_t kBodyBytes = 1 << 20;
  // What peers may hold of the server (handshake, whole-request deadline,
  // connections per peer, workers); taken at the next start.
  void setGateLimits(const GateLimits& limits) { m_limits = limits; }

  // Writes a self-signed certificate and its key (PEM) for 127.0.0.1,
  // valid for 30 days.
  static bool makeCertificate(const std::string& certFile, const std::string& keyFile);
  // True when the pair in the files matches and holds for a day at least.
  static bool keepCertificate(const std::string& certFile, const std::string& keyFile);

 private:
  TokenIssuer& m_issuer;
  // The certificate folder's pair, kept across starts while it holds, so
  // that peers that trust it go on trusting it.
  bool placeCertificate();
  std::string m_certDir;
  std::unique_ptr<GatedServer> m_server;
  GateLimits m_limits;
  int m_port = 0;
  std::atomic<int64_t> m_lifetime{3600};
  std::atomic<int> m_loginStatus{0};
  std::atomic<int> m_putStatus{0};
  std::atomic<uint64_t> m_logins{0}, m_logouts{0}, m_keyFetches{0}, m_puts{0}, m_gets{0};
  mutable std::mutex m_lock;
  std::map<std::string, User> m_users;
  std::string m_publicKey;
  std::string m_serviceToken;
  std::string m_scopes = "[]";
  int m_getStatus = 0;
  std::string m_getBody;
  std::atomic<size_t> m_recordBound{kRecordBound};
  std::deque<std::string> m_loginBodies;

  struct DirectoryEntry {
    std::string name;
    std::vector<std::string> links;
  };
  struct Answer {
    int status = 0;
    std::string body;
  };
  void installRoutes(httplib::Server& server);
  void installDirectoryRoutes(httplib::Server& server);
  std::atomic<uint64_t> m_passwordChecks{0};
  std::atomic<uint64_t> m_signingKeyFetches{0};
  std::string m_signingKey;
  // Insertion order is the order of the answers.
  std::vector<std::pair<std::string, DirectoryEntry>> m_directoryUsers;
  std::vector<std::pair<std::string, DirectoryEntry>> m_directoryGroups;
  std::map<std::string, std::vector<std::string>> m_scopeUsers;
  std::map<std::string, std::vector<std::string>> m_scopeGroups;
  std::map<std::string, Answer> m_routeAnswers;
  std::deque<RecordedRequest> m_requests;
  std::deque<StorageTask> m_tasks;
  uint64_t m_taskCount = 0;
  // Under m_lock: keeps `record` among the latest (record bound).
  template <typename T>
  void keepLatest(std::deque<T>& records, T record);
};

}  // namespace platform::idm
