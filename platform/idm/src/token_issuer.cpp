#include "platform/idm/token_issuer.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <chrono>
#include <cstring>

#include "platform/idm/agent_token_signer.h"

namespace platform::idm {

namespace {

int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool decodeBase64Url(const std::string& text, std::string& out) {
  out.clear();
  uint32_t buffer = 0;
  int bits = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '-') v = 62;
    else if (c == '_') v = 63;
    else return false;
    buffer = (buffer << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  return true;
}

}  // namespace

TokenIssuer::TokenIssuer() {
  unsigned char key[32];
  RAND_bytes(key, sizeof key);
  m_key.assign(reinterpret_cast<const char*>(key), sizeof key);
}

std::string TokenIssuer::base64Url(const std::string& bytes) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  uint32_t buffer = 0;
  int bits = 0;
  for (unsigned char c : bytes) {
    buffer = (buffer << 8) | c;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out.push_back(alphabet[(buffer >> bits) & 0x3F]);
    }
  }
  if (bits > 0) out.push_back(alphabet[(buffer << (6 - bits)) & 0x3F]);
  return out;
}

std::string TokenIssuer::sign(const std::string& text) const {
  if (m_signer != nullptr) return base64Url(m_signer->signBytes(text));
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), m_key.data(), static_cast<int>(m_key.size()), reinterpret_cast<const unsigned char*>(text.data()),
       text.size(), mac, &length);
  return base64Url(std::string(reinterpret_cast<const char*>(mac), length));
}

std::string TokenIssuer::mintPayload(const nlohmann::json& payload) {
  const std::string header = m_signer != nullptr ? R"({"alg":"RS256","typ":"JWT"})" : R"({"alg":"HS256","typ":"JWT"})";
  const std::string head = base64Url(header) + "." + base64Url(payload.dump());
  return head + "." + sign(head);
}

std::string TokenIssuer::mint(const std::string& name, const std::vector<std::string>& scopes, int64_t lifetimeSeconds,
                              const nlohmann::json& extra) {
  const int64_t now = nowSeconds();
  nlohmann::json payload;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    payload["id"] = "token-" + std::to_string(++m_serial);
  }
  payload["name"] = name;
  payload["iat"] = now;
  payload["exp"] = now + lifetimeSeconds;
  payload["scope"] = scopes;
  if (m_signer != nullptr) {
    unsigned char nonce[12];
    RAND_bytes(nonce, sizeof nonce);
    payload["nonce"] = base64Url(std::string(reinterpret_cast<const char*>(nonce), sizeof nonce));
    payload["plchandle"] = 0;
  }
  for (const auto& [key, value] : extra.items()) payload[key] = value;
  return mintPayload(payload);
}

bool TokenIssuer::isValid(const std::string& token) const {
  const size_t first = token.find('.');
  const size_t last = token.rfind('.');
  if (first == std::string::npos || first == last) return false;
  const std::string expected = sign(token.substr(0, last));
  const std::string given = token.substr(last + 1);
  if (expected.size() != given.size() || CRYPTO_memcmp(expected.data(), given.data(), given.size()) != 0) return false;
  std::string payloadText;
  if (!decodeBase64Url(token.substr(first + 1, last - first - 1), payloadText)) return false;
  const nlohmann::json payload = nlohmann::json::parse(payloadText, nullptr, false);
  if (!payload.is_object() || !payload.contains("exp") || !payload["exp"].is_number()) return false;
  if (payload["exp"].get<double>() <= static_cast<double>(nowSeconds())) return false;
  std::lock_guard<std::mutex> guard(m_lock);
  return m_revoked.count(token) == 0;
}

void TokenIssuer::revoke(const std::string& token) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_revoked.insert(token);
}

}  // namespace platform::idm
