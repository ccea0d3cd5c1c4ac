#include "scope_comm.h"

#include <httplib.h>

#include <nlohmann/json.hpp>

#include <mutex>

#include "client.h"
#include "comm/datalayer/servicetoken_helper.h"

namespace comm::datalayer {

namespace {

// The identity manager listens on the local host only.
constexpr const char* kHost = "127.0.0.1";
constexpr uint32_t kPeriodMs = 1000;
constexpr const char* kResource = "/identity-manager/api/v2/apps/kelvane-automation.datalayer/dynamic-scopes";

httplib::Headers toHeaders(const HeaderFields& fields) {
  httplib::Headers headers;
  for (const auto& [key, value] : fields) headers.emplace(key, value);
  return headers;
}

// One object per scope, keys in alphabetical order.
std::string dynamicScopesBody(const std::vector<ScopeT>& scopes) {
  nlohmann::json list = nlohmann::json::array();
  for (const ScopeT& scope : scopes) {
    list.push_back({{"description", scope.description}, {"identifier", scope.identifier}, {"name", scope.name}});
  }
  // The scope node takes UTF-8 only; anything else that reached the list
  // must not throw in the publishing thread.
  return list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

HeaderFields getHeaderDefault2(const std::string& host) { return getHeaderDefault(host); }

HeaderFields getHeaderAuthorised2(const std::string& host, const std::string& token) {
  return getHeaderAuthorised(host, token);
}

ScopeComm::ScopeComm(IClient* client, bool enable, int port)
    : m_publishTimer([this] { timer(); }), m_client(dynamic_cast<Client*>(client)) {
  // Another client's time-out handler would never run the timer.
  if (!enable || m_client == nullptr) return;
  m_restClient = std::make_unique<httplib::SSLClient>(kHost, port);
  m_restClient->set_connection_timeout(1, 0);
  m_restClient->set_read_timeout(5, 0);
  m_restClient->set_write_timeout(5, 0);
  m_restClient->enable_server_certificate_verification(true);
  m_publishTimer.setTimeout(kPeriodMs);
  m_publishTimer.setActive(false);
  m_client->addTimeoutHandler(&m_publishTimer);
}

void ScopeCommDeployment::apply(ScopeComm& comm, const std::string& caFile, uint32_t periodMs) {
  std::lock_guard<InheritRecursiveMutex> guard(comm.m_lock);
  if (!comm.m_restClient) return;
  if (!caFile.empty()) comm.m_restClient->set_ca_cert_path(caFile.c_str());
  comm.m_publishTimer.setTimeout(periodMs);
}

ScopeComm::~ScopeComm() {
  if (m_restClient) {
    m_client->removeTimeoutHandler(&m_publishTimer);
    std::lock_guard<InheritRecursiveMutex> guard(m_lock);
    m_restClient->stop();
    m_restClient.reset();
  }
}

void ScopeComm::sendDynamicScopes(const std::vector<ScopeT>& scopes) {
  std::lock_guard<InheritRecursiveMutex> guard(m_lock);
  if (!m_restClient) return;
  m_pendingScopes = scopes;
  m_publishTimer.setActive(true);  // also wakes the client's loop
}

void ScopeComm::timer() {
  std::lock_guard<InheritRecursiveMutex> guard(m_lock);
  if (!m_restClient) return;
  if (static_cast<int32_t>(getToken()) >= 0 && static_cast<int32_t>(sendScopes()) >= 0) m_publishTimer.setActive(false);
}

DlResult ScopeComm::getToken() {
  if (!m_serviceToken.empty()) return DL_OK;
  return ServicetokenHelper::getServiceToken(m_serviceToken);
}

DlResult ScopeComm::sendScopes() {
  if (!m_restClient) return DL_FAILED;
  const std::string body = dynamicScopesBody(m_pendingScopes);
  const httplib::Headers headers = toHeaders(getHeaderAuthorised2(kHost, m_serviceToken));
  auto probe = m_restClient->Get(kResource, headers);
  if (probe && probe->status == 401) m_serviceToken.clear();
  if (!probe || probe->status != 200 || probe->body.empty()) return DL_FAILED;
  auto answer = m_restClient->Put(kResource, headers, body, "application/json");
  if (!answer) return DL_FAILED;
  if (answer->status == 401) {
    m_serviceToken.clear();
    return DL_FAILED;
  }
  return answer->status >= 200 && answer->status <= 299 ? DlResult(DL_OK) : DlResult(DL_FAILED);
}

}  // namespace comm::datalayer
