#include "platform/idm/identity_manager.h"

#include <fcntl.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/idm/pem_file.h"

namespace platform::idm {

namespace {

const char* kTokenPath = "/identity-manager/api/v1.0/auth/token";
// The login also in the absolute form of its target.
const char* kLoginPattern = R"((?:https://127\.0\.0\.1)?/identity-manager/api/v1\.0/auth/token)";
const char* kAbsolutePrefix = "https://127.0.0.1";
const char* kKeyPath = "/automation/api/v1.0/datalayer/curvemq/publickey";
const char* kScopesPath = "/identity-manager/api/v2/apps/kelvane-automation.datalayer/dynamic-scopes";

std::string bearer(const httplib::Request& request) {
  const std::string value = request.get_header_value("Authorization");
  static const std::string prefix = "Bearer ";
  return value.compare(0, prefix.size(), prefix) == 0 ? value.substr(prefix.size()) : std::string();
}

const char* kCredentialsExpected = "a JSON object with the texts \"name\" and \"password\" is expected";
const char* kTokenNeeded = "a valid bearer token is needed";
const char* kServiceTokenNeeded = "the service token is needed";

// A refusal says why.
void refuse(httplib::Response& response, int status, const char* cause) {
  response.status = status;
  response.set_content(nlohmann::json{{"message", cause}}.dump(), "application/json");
}

bool addExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) return false;
  const bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

}  // namespace

IdentityManager::IdentityManager(TokenIssuer& issuer, std::string certDir)
    : m_issuer(issuer), m_certDir(std::move(certDir)) {}

IdentityManager::~IdentityManager() { stop(); }

bool IdentityManager::makeCertificate(const std::string& certFile, const std::string& keyFile) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (key == nullptr) return false;
  X509* cert = X509_new();
  bool ok = cert != nullptr;
  if (ok) {
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), static_cast<long>(std::time(nullptr)));
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 30L * 24L * 3600L);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    ok = addExtension(cert, NID_basic_constraints, "critical,CA:TRUE") &&
         addExtension(cert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") &&
         X509_sign(cert, key, EVP_sha256()) > 0;
  }
  if (ok) {
    FILE* out = createPemFile(certFile, 0644);
    ok = out != nullptr && PEM_write_X509(out, cert) == 1;
    if (out != nullptr) std::fclose(out);
  }
  if (ok) {
    FILE* out = createPemFile(keyFile, 0600);
    ok = out != nullptr && PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    if (out != nullptr) std::fclose(out);
  }
  X509_free(cert);
  EVP_PKEY_free(key);
  return ok;
}

bool IdentityManager::keepCertificate(const std::string& certFile, const std::string& keyFile) {
  X509* cert = nullptr;
  EVP_PKEY* key = nullptr;
  if (FILE* in = std::fopen(certFile.c_str(), "r")) {
    cert = PEM_read_X509(in, nullptr, nullptr, nullptr);
    std::fclose(in);
  }
  if (FILE* in = std::fopen(keyFile.c_str(), "r")) {
    key = PEM_read_PrivateKey(in, nullptr, nullptr, nullptr);
    std::fclose(in);
  }
  // Valid for one more day at least and made for this key.
  bool ok = cert != nullptr && key != nullptr && X509_check_private_key(cert, key) == 1;
  if (ok) {
    const time_t dayAhead = std::time(nullptr) + 24 * 3600;
    ok = X509_cmp_time(X509_get0_notAfter(cert), const_cast<time_t*>(&dayAhead)) > 0;
  }
  X509_free(cert);
  EVP_PKEY_free(key);
  return ok;
}

bool IdentityManager::placeCertificate() {
  const std::string certFile = caFile();
  const std::string keyFile = m_certDir + "/idm-key.pem";
  // Stand-ins of one user may share the folder: one makes the pair while
  // the others wait, and a pair comes into place whole (key first).
  const int lock = ::open((m_certDir + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
    if (lock >= 0) ::close(lock);
    return false;
  }
  bool ok = keepCertificate(certFile, keyFile);
  if (!ok) {
    const std::string suffix = ".tmp" + std::to_string(::getpid());
    ok = makeCertificate(certFile + suffix, keyFile + suffix) &&
         ::rename((keyFile + suffix).c_str(), keyFile.c_str()) == 0 &&
         ::rename((certFile + suffix).c_str(), certFile.c_str()) == 0;
    ::unlink((certFile + suffix).c_str());
    ::unlink((keyFile + suffix).c_str());
  }
  // The folder doubles as a trust folder of OpenSSL (SSL_CERT_DIR): the
  // certificate also under the hash of its subject.
  X509* cert = nullptr;
  if (ok) {
    if (FILE* in = std::fopen(certFile.c_str(), "r")) {
      cert = PEM_read_X509(in, nullptr, nullptr, nullptr);
      std::fclose(in);
    }
    ok = cert != nullptr;
  }
  if (ok) {
    char name[16];
    std::snprintf(name, sizeof name, "%08lx.0", X509_subject_name_hash(cert));
    const std::string link = m_certDir + "/" + name;
    const std::string tmp = link + ".tmp" + std::to_string(::getpid());
    ::unlink(tmp.c_str());
    ok = ::symlink("idm-cert.pem", tmp.c_str()) == 0 && ::rename(tmp.c_str(), link.c_str()) == 0;
    if (!ok) ::unlink(tmp.c_str());
  }
  X509_free(cert);
  ::close(lock);
  return ok;
}

bool IdentityManager::start(int port) {
  if (m_server) return true;
  const std::string keyFile = m_certDir + "/idm-key.pem";
  if (!placeCertificate()) return false;
  // Behind the gate: a peer that connects and says nothing, or sends its
  // request slowly, holds no worker, so it cannot hold up a login.
  const GatedServer::Tls tls{caFile(), keyFile, ""};
  GateLimits limits = m_limits;
  limits.bodyBytes = kBodyBytes;
  m_server = std::make_unique<GatedServer>(&tls, limits, [this](httplib::Server& server) { installRoutes(server); });
  m_port = m_server->start(port);
  if (m_port <= 0) {
    m_server.reset();
    m_port = 0;
    return false;
  }
  return true;
}

void IdentityManager::installRoutes(httplib::Server& server) {

  server.Post(kLoginPattern, [this](const httplib::Request& request, httplib::Response& response) {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      keepLatest(m_loginBodies, std::string(request.body));
    }
    m_logins.fetch_add(1);
    if (const int status = m_loginStatus.load(); status != 0) {
      response.status = status;
      response.set_content(R"({"message":"refused"})", "application/json");
      return;
    }
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("name") || !body["name"].is_string() || !body.contains("password") ||
        !body["password"].is_string()) {
      refuse(response, 400, kCredentialsExpected);
      return;
    }
    User user;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      auto it = m_users.find(body["name"].get<std::string>());
      if (it == m_users.end() || it->second.password != body["password"].get<std::string>()) {
        refuse(response, 401, "the user and password are not known");
        return;
      }
      user = it->second;
    }
    const std::string token = m_issuer.mint(body["name"].get<std::string>(), user.scopes, m_lifetime.load());
    response.status = 201;
    response.set_content(nlohmann::json{{"access_token", token}, {"token_type", "Bearer"}}.dump(), "application/json");
  });

  server.Delete(kTokenPath, [this](const httplib::Request& request, httplib::Response& response) {
    m_logouts.fetch_add(1);
    const std::string token = bearer(request);
    if (!m_issuer.isValid(token)) {
      refuse(response, 401, "the bearer token is not valid");
      return;
    }
    m_issuer.revoke(token);
    response.status = 204;
  });

  server.Get(kKeyPath, [this](const httplib::Request& request, httplib::Response& response) {
    m_keyFetches.fetch_add(1);
    if (!m_issuer.isValid(bearer(request))) {
      refuse(response, 401, kTokenNeeded);
      return;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    response.status = 200;
    response.set_content(nlohmann::json{{"type", "string"}, {"value", m_publicKey}}.dump(), "application/json");
  });

  server.Get("/identity-manager/api/v1.0/auth/signing-key", [this](const httplib::Request&, httplib::Response& response) {
    m_signingKeyFetches.fetch_add(1);
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_signingKey.empty()) {
      response.status = 404;
      return;
    }
    response.status = 200;
    response.set_content(nlohmann::json{{"pem", m_signingKey}}.dump(), "application/json");
  });

  auto serviceOk = [this](const httplib::Request& request) {
    std::lock_guard<std::mutex> guard(m_lock);
    return !m_serviceToken.empty() && bearer(request) == m_serviceToken;
  };
  server.Get(kScopesPath, [this, serviceOk](const httplib::Request& request, httplib::Response& response) {
    m_gets.fetch_add(1);
    if (!serviceOk(request)) {
      refuse(response, 401, kServiceTokenNeeded);
      return;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_getStatus != 0) {
      response.status = m_getStatus;
      if (!m_getBody.empty()) response.set_content(m_getBody, "application/json");
      return;
    }
    response.status = 200;
    response.set_content(m_scopes, "application/json");
  });
  server.Put(kScopesPath, [this, serviceOk](const httplib::Request& request, httplib::Response& response) {
    m_puts.fetch_add(1);
    if (!serviceOk(request)) {
      refuse(response, 401, kServiceTokenNeeded);
      return;
    }
    if (const int status = m_putStatus.load(); status != 0) {
      response.status = status;
      return;
    }
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_array()) {
      refuse(response, 400, "a JSON array of scopes is expected");
      return;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_scopes = request.body;
    response.status = 204;
  });

  installDirectoryRoutes(server);
}

void IdentityManager::stop() {
  if (!m_server) return;
  m_server->stop();
  m_server.reset();
}

void IdentityManager::addUser(const std::string& name, User user) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_users[name] = std::move(user);
}

void IdentityManager::setPublicKey(const std::string& key) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_publicKey = key;
}

void IdentityManager::setSigningKey(const std::string& pem) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_signingKey = pem;
}

void IdentityManager::setServiceToken(const std::string& token) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_serviceToken = token;
}

void IdentityManager::setScopesGetStatus(int status, std::string body) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_getStatus = status;
  m_getBody = std::move(body);
}

void IdentityManager::installDirectoryRoutes(httplib::Server& server) {
  // Records the request; true when the handler is to go on (service token
  // right and no injected answer).
  auto admit = [this](const httplib::Request& request, httplib::Response& response, bool serviceToken) {
    RecordedRequest record;
    record.method = request.method;
    record.target = request.target;
    record.path = request.path;
    if (record.path.compare(0, std::strlen(kAbsolutePrefix), kAbsolutePrefix) == 0) {
      record.path.erase(0, std::strlen(kAbsolutePrefix));
    }
    for (const auto& [name, value] : request.headers) record.headers.emplace(name, value);
    record.body = request.body;
    const std::string key = record.method + " " + record.path;
    std::lock_guard<std::mutex> guard(m_lock);
    keepLatest(m_requests, std::move(record));
    if (serviceToken && (m_serviceToken.empty() || bearer(request) != m_serviceToken)) {
      refuse(response, 401, kServiceTokenNeeded);
      return false;
    }
    const auto answer = m_routeAnswers.find(key);
    if (answer != m_routeAnswers.end()) {
      response.status = answer->second.status;
      if (!answer->second.body.empty()) response.set_content(answer->second.body, "application/json");
      return false;
    }
    return true;
  };
  auto listOf = [](const std::vector<std::pair<std::string, DirectoryEntry>>& entries,
                   const std::vector<std::string>* only) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [id, entry] : entries) {
      if (only != nullptr && std::find(only->begin(), only->end(), id) == only->end()) continue;
      list.push_back({{"id", id}, {"name", entry.name}});
    }
    return list.dump();
  };

  server.Post("/identity-manager/api/v2/auth/token", [this, admit](const httplib::Request& request,
                                                                  httplib::Response& response) {
    m_passwordChecks.fetch_add(1);
    if (!admit(request, response, true)) return;
    if (request.get_param_value("dryrun") != "true") {
      refuse(response, 400, "only the password check (query dryrun=true) is served here");
      return;
    }
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("name") || !body["name"].is_string() || !body.contains("password") ||
        !body["password"].is_string()) {
      refuse(response, 400, kCredentialsExpected);
      return;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    const auto it = m_users.find(body["name"].get<std::string>());
    if (it == m_users.end() || it->second.password != body["password"].get<std::string>()) {
      return refuse(response, 401, "the user and password are not known");
    }
    response.status = 204;
  });

  server.Get("/identity-manager/api/v1/users", [this, admit, listOf](const httplib::Request& request,
                                                                    httplib::Response& response) {
    if (!admit(request, response, true)) return;
    std::lock_guard<std::mutex> guard(m_lock);
    response.set_content(listOf(m_directoryUsers, nullptr), "application/json");
  });
  server.Get("/identity-manager/api/v1/groups", [this, admit, listOf](const httplib::Request& request,
                                                                     httplib::Response& response) {
    if (!admit(request, response, true)) return;
    std::lock_guard<std::mutex> guard(m_lock);
    response.set_content(listOf(m_directoryGroups, nullptr), "application/json");
  });
  // Memberships: the groups of a user, the users of a group.
  server.Get("/identity-manager/api/v1/users/(.+)/membership", [this, admit, listOf](const httplib::Request& request,
                                                                                    httplib::Response& response) {
    if (!admit(request, response, true)) return;
    const std::string id = request.matches[1];
    std::lock_guard<std::mutex> guard(m_lock);
    const auto user = std::find_if(m_directoryUsers.begin(), m_directoryUsers.end(),
                                   [&](const auto& entry) { return entry.first == id; });
    if (user == m_directoryUsers.end()) {
      response.status = 404;
      return;
    }
    response.set_content(listOf(m_directoryGroups, &user->second.links), "application/json");
  });
  server.Get("/identity-manager/api/v1/groups/(.+)/members", [this, admit, listOf](const httplib::Request& request,
                                                                                  httplib::Response& response) {
    if (!admit(request, response, true)) return;
    const std::string id = request.matches[1];
    std::lock_guard<std::mutex> guard(m_lock);
    const auto group = std::find_if(m_directoryGroups.begin(), m_directoryGroups.end(),
                                    [&](const auto& entry) { return entry.first == id; });
    if (group == m_directoryGroups.end()) {
      response.status = 404;
      return;
    }
    response.set_content(listOf(m_directoryUsers, &group->second.links), "application/json");
  });
  server.Get("/identity-manager/api/v1/scopes/([^/]+)/users", [this, admit, listOf](const httplib::Request& request,
                                                                                   httplib::Response& response) {
    if (!admit(request, response, true)) return;
    std::lock_guard<std::mutex> guard(m_lock);
    const std::vector<std::string>& ids = m_scopeUsers[request.matches[1]];
    response.set_content(listOf(m_directoryUsers, &ids), "application/json");
  });
  server.Get("/identity-manager/api/v1/scopes/([^/]+)/groups", [this, admit, listOf](const httplib::Request& request,
                                                                                    httplib::Response& response) {
    if (!admit(request, response, true)) return;
    std::lock_guard<std::mutex> guard(m_lock);
    const std::vector<std::string>& ids = m_scopeGroups[request.matches[1]];
    response.set_content(listOf(m_directoryGroups, &ids), "application/json");
  });

  // The storage service: a task needs an access token of a login.
  server.Post(R"((?:https://127\.0\.0\.1)?/storage/api/v1/tasks)", [this, admit](const httplib::Request& request,
                                                                                  httplib::Response& response) {
    if (!admit(request, response, false)) return;
    const std::string token = bearer(request);
    if (!m_issuer.isValid(token)) {
      refuse(response, 401, kTokenNeeded);
      return;
    }
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object()) {
      refuse(response, 400, "a JSON object is expected");
      return;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    keepLatest(m_tasks, StorageTask{request.target, request.body, token});
    response.status = 201;
    response.set_content(nlohmann::json{{"id", "task-" + std::to_string(++m_taskCount)}}.dump(), "application/json");
  });
}

void IdentityManager::addDirectoryUser(const std::string& id, const std::string& name) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_directoryUsers.push_back({id, DirectoryEntry{name, {}}});
}

void IdentityManager::addDirectoryGroup(const std::string& id, const std::string& name) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_directoryGroups.push_back({id, DirectoryEntry{name, {}}});
}

void IdentityManager::addMembership(const std::string& userId, const std::string& groupId) {
  std::lock_guard<std::mutex> guard(m_lock);
  for (auto& [id, entry] : m_directoryUsers) {
    if (id == userId) entry.links.push_back(groupId);
  }
  for (auto& [id, entry] : m_directoryGroups) {
    if (id == groupId) entry.links.push_back(userId);
  }
}

void IdentityManager::setScopeUsers(const std::string& scope, std::vector<std::string> userIds) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_scopeUsers[scope] = std::move(userIds);
}

void IdentityManager::setScopeGroups(const std::string& scope, std::vector<std::string> groupIds) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_scopeGroups[scope] = std::move(groupIds);
}

void IdentityManager::setRouteAnswer(const std::string& methodAndPath, int status, std::string body) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (status == 0) {
    m_routeAnswers.erase(methodAndPath);
  } else {
    m_routeAnswers[methodAndPath] = Answer{status, std::move(body)};
  }
}

std::vector<RecordedRequest> IdentityManager::directoryRequests() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return {m_requests.begin(), m_requests.end()};
}

std::vector<StorageTask> IdentityManager::storageTasks() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return {m_tasks.begin(), m_tasks.end()};
}

template <typename T>
void IdentityManager::keepLatest(std::deque<T>& records, T record) {
  const size_t bound = m_recordBound.load();
  while (!records.empty() && records.size() >= bound) records.pop_front();
  if (bound > 0) records.push_back(std::move(record));
}

std::string IdentityManager::dynamicScopes() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_scopes;
}

std::vector<std::string> IdentityManager::loginBodies() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return {m_loginBodies.begin(), m_loginBodies.end()};
}

FILE* createPemFile(const std::string& path, mode_t mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return nullptr;
  if (::fchmod(fd, mode) != 0) {
    ::close(fd);
    return nullptr;
  }
  FILE* out = ::fdopen(fd, "w");
  if (out == nullptr) ::close(fd);
  return out;
}

}  // namespace platform::idm
