#pragma once

// Publishes the data layer's dynamic scopes to the local identity manager:
// one second after each change it probes the resource and replaces the
// list, and tries again every second until the list is accepted. It signs
// in with the application's service token.
//
// Threads: sendDynamicScopes runs in the caller's thread, the publication
// in the thread of the given client (its time-out handler runs the timer);
// one recursive lock serialises them.

#include <memory>
#include <string>
#include <vector>

#include "control_comm.h"
#include "inherit_recursive_mutex.h"
#include "timeout.h"
#include "scope_generated.h"

namespace httplib {
class SSLClient;
}

namespace comm::datalayer {

class IClient;
class Client;

HeaderFields getHeaderDefault2(const std::string& host);
HeaderFields getHeaderAuthorised2(const std::string& host, const std::string& token);

// The compact JSON array that a publication sends: per scope, in list
// order, "description", "identifier" and "name".

class ScopeComm {
 public:
  // client must be the library's Client (its time-out handler runs the
  // timer); enable false: nothing is ever sent.
  ScopeComm(IClient* client, bool enable, int port);
  virtual ~ScopeComm();
  ScopeComm(const ScopeComm&) = delete;
  ScopeComm& operator=(const ScopeComm&) = delete;

  void sendDynamicScopes(const std::vector<ScopeT>& scopes);
  void timer();
  DlResult getToken();
  DlResult sendScopes();

 private:
  friend struct ScopeCommDeployment;
  friend struct ScopeCommTestAccess;

  InheritRecursiveMutex m_lock;
  std::vector<ScopeT> m_pendingScopes;
  TimeoutCyclic m_publishTimer;
  Client* m_client = nullptr;
  std::unique_ptr<httplib::SSLClient> m_restClient;
  std::string m_serviceToken;
};

// The deployment's settings of a publisher, which its owner applies right
// after making it: the trust anchor of the identity manager's certificate
// (empty: the system's) and the wait after a change, in ms. Hidden from the
// library's interface.
struct [[gnu::visibility("hidden")]] ScopeCommDeployment {
  static void apply(ScopeComm& comm, const std::string& caFile, uint32_t periodMs);
};

}  // namespace comm::datalayer
