#pragma once

// Mints and judges the access tokens of the stand-in identity manager:
// JSON Web Tokens signed with HMAC-SHA256 under a key made at construction.
// A token is valid while its signature holds, its "exp" lies ahead and it
// was not logged out. Thread-safe.

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform::idm {

class AgentTokenSigner;

class TokenIssuer {
 public:
  TokenIssuer();

  // A token for `name` with the scopes and a lifetime; `extra` adds claims
  // to the payload (they override the standard ones).
  std::string mint(const std::string& name, const std::vector<std::string>& scopes, int64_t lifetimeSeconds,
                   const nlohmann::json& extra = nlohmann::json::object());
  // A token signed with the given payload as it is.
  std::string mintPayload(const nlohmann::json& payload);
  bool isValid(const std::string& token) const;
  // Signs with the signer's RSA key (RS256) instead of the HMAC key, so
  // that holders of its public key can check the tokens, and adds the
  // claims "nonce" and "plchandle" of a device's login. The signer must be
  // an RSA one (its signatures are deterministic: a token is checked by
  // signing it again) and outlive the issuer; set before the first mint.
  void useSigner(const AgentTokenSigner* signer) { m_signer = signer; }
  void revoke(const std::string& token);
  // Base64 of the URL-safe alphabet without padding.
  static std::string base64Url(const std::string& bytes);

 private:
  std::string sign(const std::string& text) const;

  std::string m_key;
  const AgentTokenSigner* m_signer = nullptr;
  mutable std::mutex m_lock;
  std::set<std::string> m_revoked;
  uint64_t m_serial = 0;
};

}  // namespace platform::idm
