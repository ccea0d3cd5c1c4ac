#include "platform/idm/identity_manager.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <cstdio>

namespace platform::idm {

namespace {

const char* kTokenPath = "/identity-manager/api/v1.0/auth/token";
const char* kKeyPath = "/automation/api/v1.0/datalayer/curvemq/publickey";
const char* kScopesPath = "/identity-manager/api/v2/apps/kelvane-automation.datalayer/dynamic-scopes";

std::string bearer(const httplib::Request& request) {
  const std::string value = request.get_header_value("Authorization");
  static const std::string prefix = "Bearer ";
  return value.compare(0, prefix.size(), prefix) == 0 ? value.substr(prefix.size()) : std::string();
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
    X509_gmtime_adj(X509_getm_notAfter(cert), 24L * 3600L);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    ok = addExtension(cert, NID_basic_constraints, "critical,CA:TRUE") &&
         addExtension(cert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") &&
         X509_sign(cert, key, EVP_sha256()) > 0;
  }
  if (ok) {
    FILE* out = std::fopen(certFile.c_str(), "w");
    ok = out != nullptr && PEM_write_X509(out, cert) == 1;
    if (out != nullptr) std::fclose(out);
  }
  if (ok) {
    FILE* out = std::fopen(keyFile.c_str(), "w");
    ok = out != nullptr && PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    if (out != nullptr) std::fclose(out);
  }
  X509_free(cert);
  EVP_PKEY_free(key);
  return ok;
}

bool IdentityManager::start() {
  if (m_server) return true;
  const std::string keyFile = m_certDir + "/idm-key.pem";
  if (!makeCertificate(caFile(), keyFile)) return false;
  m_server = std::make_unique<httplib::SSLServer>(caFile().c_str(), keyFile.c_str());
  if (!m_server->is_valid()) {
    m_server.reset();
    return false;
  }
  httplib::SSLServer& server = *m_server;

  server.Post(kTokenPath, [this](const httplib::Request& request, httplib::Response& response) {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_loginBodies.push_back(request.body);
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
      response.status = 400;
      return;
    }
    User user;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      auto it = m_users.find(body["name"].get<std::string>());
      if (it == m_users.end() || it->second.password != body["password"].get<std::string>()) {
        response.status = 401;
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
      response.status = 401;
      return;
    }
    m_issuer.revoke(token);
    response.status = 204;
  });

  server.Get(kKeyPath, [this](const httplib::Request& request, httplib::Response& response) {
    m_keyFetches.fetch_add(1);
    if (!m_issuer.isValid(bearer(request))) {
      response.status = 401;
      return;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    response.status = 200;
    response.set_content(nlohmann::json{{"type", "string"}, {"value", m_publicKey}}.dump(), "application/json");
  });

  auto serviceOk = [this](const httplib::Request& request) {
    std::lock_guard<std::mutex> guard(m_lock);
    return !m_serviceToken.empty() && bearer(request) == m_serviceToken;
  };
  server.Get(kScopesPath, [this, serviceOk](const httplib::Request& request, httplib::Response& response) {
    m_gets.fetch_add(1);
    if (!serviceOk(request)) {
      response.status = 401;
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
      response.status = 401;
      return;
    }
    if (const int status = m_putStatus.load(); status != 0) {
      response.status = status;
      return;
    }
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_array()) {
      response.status = 400;
      return;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_scopes = request.body;
    response.status = 204;
  });

  m_port = server.bind_to_any_port("127.0.0.1");
  if (m_port <= 0) {
    m_server.reset();
    return false;
  }
  m_thread = std::thread([this] { m_server->listen_after_bind(); });
  // Serving once the thread entered its accept loop.
  for (int i = 0; i < 500 && !m_server->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return true;
}

void IdentityManager::stop() {
  if (!m_server) return;
  m_server->stop();
  if (m_thread.joinable()) m_thread.join();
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

void IdentityManager::setServiceToken(const std::string& token) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_serviceToken = token;
}

void IdentityManager::setScopesGetStatus(int status, std::string body) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_getStatus = status;
  m_getBody = std::move(body);
}

std::string IdentityManager::dynamicScopes() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_scopes;
}

std::vector<std::string> IdentityManager::loginBodies() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_loginBodies;
}

}  // namespace platform::idm
