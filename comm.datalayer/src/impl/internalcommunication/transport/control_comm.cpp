#include "control_comm.h"

#include <httplib.h>
#include <openssl/crypto.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "text_check.h"
#include "token_verifier.h"
#include "uri.h"
#include "security_trace.h"

namespace comm::datalayer {

namespace {

constexpr const char* kTokenPath = "/identity-manager/api/v1.0/auth/token";
constexpr const char* kKeyPath = "/automation/api/v1.0/datalayer/curvemq/publickey";
// The old token stays valid this long after a renewal.
constexpr uint32_t kLogoutDelayMs = 10000;

// Renewal states: no renewal due, a token held, a previous token to log out.
constexpr int32_t IDLE = 0;
constexpr int32_t HOLDING = 1;
constexpr int32_t REPLACED = 2;

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void appendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// "%" with two hexadecimal digits, "%u" with four; "+" stays a "+".
std::string percentDecode(const std::string& text) {
  std::string out;
  const size_t size = text.size();
  for (size_t i = 0; i < size; ++i) {
    if (text[i] == '%') {
      if (i + 5 < size && text[i + 1] == 'u') {
        const int a = hexValue(text[i + 2]), b = hexValue(text[i + 3]);
        const int c = hexValue(text[i + 4]), d = hexValue(text[i + 5]);
        if (a >= 0 && b >= 0 && c >= 0 && d >= 0) {
          appendUtf8(out, static_cast<uint32_t>((a << 12) | (b << 8) | (c << 4) | d));
          i += 5;
          continue;
        }
      }
      if (i + 2 < size) {
        const int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
        if (hi >= 0 && lo >= 0) {
          out.push_back(static_cast<char>((hi << 4) | lo));
          i += 2;
          continue;
        }
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// The decoded user and password of a parsed connection string; both empty
// without a user.
void readCredentials(const uri& record, std::string& user, std::string& password) {
  if (record.user == nullptr) return;
  user = percentDecode(record.user);
  password = record.password != nullptr ? percentDecode(record.password) : std::string();
}

// UTF-8 text, NUL characters included (JSON escapes them).
bool isUtf8WithNul(const std::string& text) {
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = std::min(text.find('\0', start), text.size());
    if (!isUtf8Text(std::string_view(text).substr(start, end - start))) return false;
    start = end + 1;
  }
  return true;
}

// The login body is JSON: a user or password that is no UTF-8 text cannot
// be sent.
bool sendableCredentials(const std::string& user, const std::string& password) {
  return isUtf8WithNul(user) && isUtf8WithNul(password);
}

bool startsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

httplib::Headers toHeaders(const HeaderFields& fields) {
  httplib::Headers headers;
  for (const auto& [key, value] : fields) headers.emplace(key, value);
  return headers;
}

}  // namespace

HeaderFields getHeaderDefault(const std::string& host) {
  HeaderFields fields;
  fields.emplace("Accept", "application/json");
  fields.emplace("Accept-Encoding", "gzip, deflate");
  fields.emplace("Accept-Language", "en-US;q=0.9");
  fields.emplace("Host", host);
  fields.emplace("Origin", "http://" + host);
  return fields;
}

HeaderFields getHeaderAuthorised(const std::string& host, const std::string& token) {
  HeaderFields fields = getHeaderDefault(host);
  fields.emplace("Authorization", "Bearer " + token);
  return fields;
}

ControlComm::ControlComm(const std::string& connectionString, uint32_t defaultPort) {
  auto record = std::make_unique<uri>();
  uriparse(connectionString.c_str(), record.get());
  const bool hasHost = record->host != nullptr && record->host[0] != '\0';
  const std::string scheme = record->scheme != nullptr ? record->scheme : "";
  if (!scheme.empty()) m_endpoint = scheme + "://";
  if (hasHost) m_endpoint += record->host;
  if (record->port != nullptr) {
    m_endpoint += std::string(":") + record->port;
  } else if (scheme == "tcp") {
    m_endpoint += ":" + std::to_string(defaultPort);
  }
  if (record->path != nullptr) m_endpoint += record->path;

  m_host = hasHost ? record->host : "127.0.0.1";
  readCredentials(*record, m_user, m_password);
  if (record->query != nullptr) {
    const std::string query = record->query;
    size_t start = 0;
    while (start <= query.size()) {
      const size_t amp = std::min(query.find('&', start), query.size());
      const std::string piece = query.substr(start, amp - start);
      start = amp + 1;
      const size_t eq = piece.find('=');
      // Exactly two parts; either may be empty.
      if (eq == std::string::npos || piece.find('=', eq + 1) != std::string::npos) {
        continue;
      }
      const std::string key = piece.substr(0, eq);
      const std::string value = piece.substr(eq + 1);
      if (key == "sslport") {
        const int32_t port = static_cast<int32_t>(std::strtol(value.c_str(), nullptr, 10));
        m_httpsPort = port != 0 ? port : 443;
      } else if (key == "httpport") {
        m_httpPort = static_cast<int32_t>(std::strtol(value.c_str(), nullptr, 10));
      } else if (key == "publickey") {
        m_brokerKey = percentDecode(value);
        m_queryKey = m_brokerKey;
      } else if (key == "token") {
        m_fixedToken = percentDecode(value);
      }
    }
  }
  // The record held the password and the token too.
  OPENSSL_cleanse(record->buffer, sizeof record->buffer);
}

DlResult checkCredentials(const std::string& connectionString) {
  auto record = std::make_unique<uri>();
  uriparse(connectionString.c_str(), record.get());
  std::string user;
  std::string password;
  readCredentials(*record, user, password);
  // A user name that a forward list names holds no control characters.
  const bool readable = isNameText(user) && sendableCredentials(user, password);
  OPENSSL_cleanse(record->buffer, sizeof record->buffer);
  OPENSSL_cleanse(password.data(), password.size());
  return readable ? DlResult(DL_OK) : DlResult(DL_INVALID_VALUE);
}

ControlComm::~ControlComm() {
  logout();
  m_https.reset();
  OPENSSL_cleanse(m_password.data(), m_password.size());
}

void ControlComm::createClient() {
  // Plain HTTP would carry the password, the token and the broker key
  // open to anybody on the way: with an HTTP port there is no exchange.
  if (m_httpPort != 0) return;
  if (!m_https) {
    m_https = std::make_unique<httplib::SSLClient>(m_host, m_httpsPort);
    m_https->set_connection_timeout(1, 0);
    m_https->enable_server_certificate_verification(true);
  }
}

DlResult ControlComm::login() {
  if (!m_fixedToken.empty()) return DL_OK;
  if (!startsWith(m_endpoint, "tcp://") && m_user.empty()) return DL_OK;
  std::string token;
  const DlResult result = loginIntern(token);
  if (static_cast<int32_t>(result) >= 0) m_token = std::move(token);
  m_state = IDLE;
  return result;
}

DlResult ControlComm::loginIntern(std::string& token) {
  // The login body is JSON: credentials that are no UTF-8 text cannot be
  // sent.
  if (!sendableCredentials(m_user, m_password)) return DL_INVALID_VALUE;
  // No login over plain HTTP: it would carry the password in the clear.
  createClient();
  if (!m_https) return DL_OK;
  const std::string body = nlohmann::json{{"name", m_user}, {"password", m_password}}.dump();
  HeaderFields fields = getHeaderDefault(m_host);
  fields.emplace("Content-Length", std::to_string(body.size()));
  auto answer = m_https->Post(kTokenPath, toHeaders(fields), body, "application/json");
  if (!answer) {
    SECURITY_TRACE_MSG("Control: got no token \"%s\"", m_host.c_str());
    return DL_CLIENT_NOT_CONNECTED;
  }
  if (answer->status != 201) {
    SECURITY_TRACE_MSG("Control: got no token \"%s\"", m_host.c_str());
    return DL_SEC_UNAUTHORIZED;
  }
  const nlohmann::json parsed = nlohmann::json::parse(answer->body, nullptr, false);
  if (!parsed.is_object() || !parsed.contains("access_token") || !parsed["access_token"].is_string()) {
    return DL_SEC_NOTOKEN;
  }
  token = parsed["access_token"].get<std::string>();
  SECURITY_TRACE_MSG("Control: got token \"%s\"", m_host.c_str());
  uint32_t period = 0;
  if (renewalPeriodOf(token, period)) m_period = period;
  return DL_OK;
}

int32_t ControlComm::renewToken() {
  switch (m_state) {
    case IDLE:
      m_state = m_period != 0 ? HOLDING : IDLE;
      break;
    case HOLDING: {
      m_previousToken = m_token;
      std::string token;
      if (static_cast<int32_t>(loginIntern(token)) >= 0) {
        m_token = std::move(token);
        m_state = REPLACED;
      } else {
        // The old token stays in use; no renewal until the next login.
        m_state = IDLE;
      }
      break;
    }
    case REPLACED:
      logoutIntern(m_previousToken);
      m_state = HOLDING;
      break;
    default:
      break;
  }
  return m_state;
}

void ControlComm::logoutIntern(std::string& token) {
  if (!token.empty() && m_httpPort == 0 && m_https) {
    m_https->Delete(kTokenPath, toHeaders(getHeaderAuthorised(m_host, token)));
  }
  OPENSSL_cleanse(token.data(), token.size());
  token.clear();
}

DlResult ControlComm::logout() {
  // The broker's key goes with the connection, also with a fixed token: a
  // broker that started again has a new one, fetched at the next connect.
  m_brokerKey.clear();
  if (!m_fixedToken.empty()) return DL_OK;
  logoutIntern(m_token);
  logoutIntern(m_previousToken);
  m_state = IDLE;
  m_period = 0;
  return DL_OK;
}

void ControlComm::fetchPublicKey() {
  createClient();
  if (!m_https) {
    SECURITY_TRACE_MSG("Control: got no public key \"%s\"", m_host.c_str());
    return;
  }
  auto answer = m_https->Get(kKeyPath, toHeaders(getHeaderAuthorised(m_host, getToken())));
  if (answer && answer->status == 200) {
    const nlohmann::json parsed = nlohmann::json::parse(answer->body, nullptr, false);
    if (parsed.is_object() && parsed.contains("value") && parsed["value"].is_string()) {
      m_brokerKey = parsed["value"].get<std::string>();
      SECURITY_TRACE_MSG("Control: got public key \"%s\"", m_host.c_str());
      return;
    }
  }
  SECURITY_TRACE_MSG("Control: got no public key \"%s\"", m_host.c_str());
}

std::string ControlComm::getPublicKey() {
  {
    std::lock_guard<std::mutex> guard(m_keyLock);
    if (!m_fixedKey.empty()) return m_fixedKey;
  }
  if (m_brokerKey.empty()) fetchPublicKey();
  // With a fixed token the key of the connection string outlives a logout
  // (only fetched anew for a broker that started again): a device without
  // the key service is connected with it, as before.
  if (m_brokerKey.empty() && !m_fixedToken.empty()) return m_queryKey;
  return m_brokerKey;
}

std::string ControlComm::getToken() const { return m_fixedToken.empty() ? m_token : m_fixedToken; }

uint32_t ControlComm::getTimeout() const {
  switch (m_state) {
    case HOLDING:
      return m_period;
    case REPLACED:
      return kLogoutDelayMs;
    default:
      return 0;
  }
}

void ControlComm::setTestKey(const std::string& key) {
  std::lock_guard<std::mutex> guard(m_keyLock);
  m_fixedKey = key;
}

void ControlComm::setTestToken(const std::string& token) {
  if (m_fixedToken.empty()) m_fixedToken = token;
}

}  // namespace comm::datalayer
