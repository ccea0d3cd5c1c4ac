#include "platform/idm/agent_token_signer.h"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>

#include <atomic>
#include <chrono>

#include "platform/idm/token_issuer.h"

namespace platform::idm {

struct AgentTokenSigner::Key {
  EVP_PKEY* pkey = nullptr;
  ~Key() { EVP_PKEY_free(pkey); }
};

namespace {
std::atomic<uint64_t> serial{0};
}

AgentTokenSigner::AgentTokenSigner(KeyType type) : m_key(std::make_unique<Key>()), m_type(type) {
  m_key->pkey = type == KeyType::EcP256 ? EVP_EC_gen("P-256") : EVP_RSA_gen(2048);
  if (!m_key->pkey) return;
  BIO* bio = BIO_new(BIO_s_mem());
  if (PEM_write_bio_PUBKEY(bio, m_key->pkey) == 1) {
    char* data = nullptr;
    long size = BIO_get_mem_data(bio, &data);
    m_publicPem.assign(data, static_cast<size_t>(size));
  }
  BIO_free(bio);
}

AgentTokenSigner::~AgentTokenSigner() = default;

std::string AgentTokenSigner::algorithm() const { return m_type == KeyType::EcP256 ? "ES256" : "RS256"; }

std::string AgentTokenSigner::signBytes(const std::string& input) const {
  if (!m_key->pkey) return {};
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  std::string out;
  size_t length = 0;
  if (EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, m_key->pkey) == 1 &&
      EVP_DigestSign(ctx, nullptr, &length, reinterpret_cast<const unsigned char*>(input.data()), input.size()) == 1) {
    std::string der(length, '\0');
    if (EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(der.data()), &length,
                       reinterpret_cast<const unsigned char*>(input.data()), input.size()) == 1) {
      der.resize(length);
      out = der;
    }
  }
  EVP_MD_CTX_free(ctx);
  if (m_type == KeyType::Rsa2048 || out.empty()) return out;
  // ECDSA: DER sequence to the fixed-width r || s of the token format.
  const unsigned char* p = reinterpret_cast<const unsigned char*>(out.data());
  ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(out.size()));
  if (!sig) return {};
  std::string raw(64, '\0');
  BN_bn2binpad(ECDSA_SIG_get0_r(sig), reinterpret_cast<unsigned char*>(raw.data()), 32);
  BN_bn2binpad(ECDSA_SIG_get0_s(sig), reinterpret_cast<unsigned char*>(raw.data()) + 32, 32);
  ECDSA_SIG_free(sig);
  return raw;
}

std::string AgentTokenSigner::mintRaw(const std::string& headerText, const std::string& payloadText) const {
  const std::string head = TokenIssuer::base64Url(headerText) + "." + TokenIssuer::base64Url(payloadText);
  return head + "." + TokenIssuer::base64Url(signBytes(head));
}

std::string AgentTokenSigner::mint(const std::string& name, const std::vector<std::string>& scopes,
                                   int64_t lifetimeSeconds, const nlohmann::json& extra) const {
  const int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  unsigned char nonce[12];
  RAND_bytes(nonce, sizeof nonce);
  nlohmann::json payload;
  payload["name"] = name;
  payload["id"] = "user-" + std::to_string(++serial);
  payload["nonce"] = TokenIssuer::base64Url(std::string(reinterpret_cast<const char*>(nonce), sizeof nonce));
  payload["plchandle"] = 0;
  payload["exp"] = now + lifetimeSeconds;
  payload["iat"] = now;
  payload["scope"] = scopes;
  payload["remoteauth"] = "";
  for (const auto& [key, value] : extra.items()) {
    if (value.is_null()) payload.erase(key);
    else payload[key] = value;
  }
  const std::string header = nlohmann::json{{"alg", algorithm()}, {"typ", "JWT"}}.dump();
  return mintRaw(header, payload.dump());
}

}  // namespace platform::idm
