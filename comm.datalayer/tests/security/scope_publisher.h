#pragma once

// A provider of the broker's directory that publishes its scopes, as a
// register-scope message reaches the directory: from a process of the host
// (no token part) or from a remote peer (its token record in front).

#include <zmq.h>

#include <cstring>
#include <string>
#include <vector>

#include "secured_fixture.h"
#include "server_directory.h"
#include "support/message_values.h"
#include "timeout.h"
#include "token_scope_check.h"

namespace comm::datalayer::testing {

class ScopePublisher {
 public:
  ScopePublisher(TokenScopeCheck& check, const std::string& identity)
      : m_directory(nullptr, &m_handler, [](ServerDirectory::ServerData*) {}, [](ServerDirectory::ServerData*) {},
                    &check) {
    zmq_msg_init_size(&m_identity, identity.size());
    std::memcpy(zmq_msg_data(&m_identity), identity.data(), identity.size());
    const char address[] = "published/by/provider";
    zmq_msg_init_size(&m_address, sizeof address);
    std::memcpy(zmq_msg_data(&m_address), address, sizeof address);
    DlResult result = DL_OK;
    m_directory.addServer(&m_address, &m_identity, nullptr, result);
  }
  ~ScopePublisher() {
    zmq_msg_close(&m_identity);
    zmq_msg_close(&m_address);
  }
  ScopePublisher(const ScopePublisher&) = delete;
  ScopePublisher& operator=(const ScopePublisher&) = delete;

  // The answer's status; token: the peer's record, null for a host process.
  DlResult publish(const Variant* scopes, const Variant* token = nullptr) {
    ZmqMessage message(ZmqMessage::REGISTER_SCOPE, "", 1, Variant());
    prependIdentity(message, &m_identity);
    if (scopes != nullptr) message.setData(scopes, 0);
    if (token != nullptr) message.setToken(token);
    m_directory.registerScope(message);
    return message.getStatusCode(0);
  }
  DlResult publish(const std::vector<ScopeT>& scopes, const Variant* token = nullptr) {
    const Variant value = scopesValue(scopes);
    return publish(&value, token);
  }
  // The provider leaves the directory, and its scopes with it.
  void leave() { m_directory.removeServerByAddr(&m_identity); }

 private:
  TimeoutHandler m_handler;
  ServerDirectory m_directory;
  zmq_msg_t m_identity;
  zmq_msg_t m_address;
};

}  // namespace comm::datalayer::testing
