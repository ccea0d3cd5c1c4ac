#pragma once

// Mints the access tokens that the remote agent checks: JSON Web Tokens
// signed with an asymmetric key made at construction (ES256 on P-256 or
// RS256 on a 2048-bit RSA key), with the agent's claims "name", "id",
// "nonce", "plchandle", "exp", "iat", "scope" and "remoteauth". The public
// key (PEM) is what the identity manager serves to its verifiers.
// Thread-safe after construction.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform::idm {

class AgentTokenSigner {
 public:
  enum class KeyType { EcP256, Rsa2048 };
  explicit AgentTokenSigner(KeyType type = KeyType::EcP256);
  ~AgentTokenSigner();
  AgentTokenSigner(const AgentTokenSigner&) = delete;
  AgentTokenSigner& operator=(const AgentTokenSigner&) = delete;

  // `extra` overrides or adds claims; a null value removes a claim.
  std::string mint(const std::string& name, const std::vector<std::string>& scopes, int64_t lifetimeSeconds,
                   const nlohmann::json& extra = nlohmann::json::object()) const;
  // Header and payload as given (their text is kept byte for byte), signed
  // with the key's own algorithm whatever the header names.
  std::string mintRaw(const std::string& headerText, const std::string& payloadText) const;
  std::string publicKeyPem() const { return m_publicPem; }
  // "ES256" or "RS256".
  std::string algorithm() const;
  // The signature of `input` as a token carries it (before base64url).
  std::string signBytes(const std::string& input) const;

 private:
  struct Key;
  std::unique_ptr<Key> m_key;
  KeyType m_type;
  std::string m_publicPem;
};

}  // namespace platform::idm
