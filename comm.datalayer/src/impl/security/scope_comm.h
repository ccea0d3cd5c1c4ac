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

struct ScopeCommOptions {
  std::string host = "127.0.0.1";
  // Trust anchors of the identity manager's certificate; both empty: the
  // system's.
  std::string caFile;
  std::string caPath;
  uint32_t periodMs = 1000;
};

class ScopeComm {
 public:

  // client must be the library's Client (its time-out handler runs the
  // timer); enable false: nothing is ever sent.
  ScopeComm(IClient* client, bool enable, int port, ScopeCommOptions options = {});
  virtual ~ScopeComm();
  ScopeComm(const ScopeComm&) = delete;
  ScopeComm& operator=(const ScopeComm&) = delete;

  void sendDynamicScopes(const std::vector<ScopeT>& scopes);
  void timer();
  DlResult getToken();
  DlResult sendScopes();
  bool isPending() const { return m_publishTimer.getActive(); }
  // The body a publication sends.
  static std::string buildBody(const std::vector<ScopeT>& scopes);

 private:
  static constexpr const char* kResource = "/identity-manager/api/v2/apps/kelvane-automation.datalayer/dynamic-scopes";
  InheritRecursiveMutex m_lock;
  std::vector<ScopeT> m_pendingScopes;
  TimeoutCyclic m_publishTimer;
  Client* m_client = nullptr;
  ScopeCommOptions m_options;
  std::unique_ptr<httplib::SSLClient> m_restClient;
  std::string m_serviceToken;
};

}  // namespace comm::datalayer
