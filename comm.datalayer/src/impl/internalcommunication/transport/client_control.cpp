#include "client_control.h"

#include <cstring>
#include <memory>

#include "client_trace.h"
#include "uri.h"

namespace comm::datalayer {

namespace {

bool startsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

}  // namespace

std::string ClientControl::mask(const std::string& connectionString) {
  auto record = std::make_unique<uri>();
  uriparse(connectionString.c_str(), record.get());
  if (record->scheme == nullptr) return "";
  if (record->host == nullptr && record->path == nullptr && record->user == nullptr && record->query == nullptr &&
      connectionString.find("://") == std::string::npos) {
    // A bare word ("intern") has nothing to hide.
    return record->scheme;
  }
  return uriGenerate(*record, true);
}

ClientControl::ClientControl(const std::string& connectionString, uint32_t defaultPort,
                             const std::string& ipcEndpoint) {
  m_masked = mask(connectionString);
  m_tcp = startsWith(connectionString, "tcp://");
  auto record = std::make_unique<uri>();
  uriparse(connectionString.c_str(), record.get());
  m_hasUser = record->user != nullptr && record->user[0] != '\0';
  if (m_tcp) {
    const std::string host = (record->host == nullptr || record->host[0] == '\0') ? "127.0.0.1" : record->host;
    const std::string port =
        (record->port == nullptr || record->port[0] == '\0') ? std::to_string(defaultPort) : record->port;
    m_connectString = "tcp://" + host + ":" + port;
  } else if (startsWith(connectionString, "ipc://")) {
    if (record->path != nullptr && record->path[0] != '\0' && (record->host == nullptr || record->host[0] == '\0')) {
      m_connectString = std::string("ipc://") + record->path;
    } else {
      m_connectString = ipcEndpoint;
    }
  } else {
    m_connectString = connectionString;
  }
}

DlResult ClientControl::login() {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_hasTestToken) return DL_OK;
  }
  if (!m_tcp && !m_hasUser) return DL_OK;
  CLIENT_TRACE_ERROR("Client: no identity service to log in at %s", m_masked.c_str());
  return DL_UNSUPPORTED;
}

DlResult ClientControl::logout() { return DL_OK; }

std::string ClientControl::getPublicKey() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_testKey;
}

std::string ClientControl::getToken() const {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_testToken;
}

void ClientControl::setTestKey(const std::string& key) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_testKey = key;
}

void ClientControl::setTestToken(const std::string& token) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_hasTestToken) return;
  m_testToken = token;
  m_hasTestToken = true;
}

}  // namespace comm::datalayer
