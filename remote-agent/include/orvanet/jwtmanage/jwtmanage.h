#pragma once

// Tokens of the agent's REST requests: taken from the request, their
// claims read with exact integers, the signature checked against the
// identity manager's token-signing key, and the scopes matched.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "orvanet/errors/error.h"
#include "orvanet/errors/problem.h"
#include "orvanet/models/idm.h"

namespace orvanet::jwtmanage {

inline constexpr const char* kDeviceWideScope = "kelvane-device.all.rwx";

struct Jwtclaims {
  std::string Name;
  std::string ID;
  std::vector<std::string> Scope;
  // Whole seconds: every signed 64-bit count of seconds is a point here.
  std::chrono::sys_seconds Expired{};
  std::chrono::sys_seconds Issued{};
  uint64_t PlcHandle = 0;
  std::string Nonce;
  std::string RemoteAuth;

  bool ValidScopes(const std::vector<std::string>& scopes) const;
  bool ValidExpire() const;
};

errors::Error ParseTokenFromHTTPRequest(const models::Request& request, std::string& token);
errors::Error ParseClaims(const std::string& token, Jwtclaims& claims);

// A public key that verifies token signatures. The algorithms it accepts
// follow from its type alone: RS256 and PS256 for RSA, ES256 for P-256.
class VerifyKey {
 public:
  // Null and an error when the PEM text holds no usable public key.
  static std::shared_ptr<VerifyKey> FromPem(const std::string& pem, errors::Error& error);
  ~VerifyKey();
  bool Verify(const std::string& algorithm, const std::string& signingInput, const std::string& signature) const;

 private:
  VerifyKey() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Where the current token-signing key comes from.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // Null when no key can be had now.
  virtual std::shared_ptr<VerifyKey> Key() = 0;
};

// Fetches the key from the identity manager over HTTPS (server certificate
// verified against `caFile`, or the system's trust store when empty) and
// keeps it for `keep`; a failed fetch is tried again at the next request.
struct IdmKeySourceOptions {
  std::string baseUrl = "https://127.0.0.1";
  std::string path = "/identity-manager/api/v1.0/auth/signing-key";
  std::string caFile;
  std::chrono::seconds keep{300};
  std::chrono::seconds timeout{5};
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
};
std::unique_ptr<KeySource> NewIdmKeySource(IdmKeySourceOptions options);

// Checks the token of the request against the identity manager's
// token-signing key; the claims when one of the scopes (or the device-wide
// scope) is granted, the Unauthorized or Forbidden problem otherwise. A
// refused scope is traced through the identity-manager logger.
std::optional<errors::Problem> RequestAuthorized(const models::Request& request,
                                                 const std::vector<std::string>& acceptedScopes,
                                                 std::optional<Jwtclaims>& claims);

// Base64url without padding; false on any other character or a bad tail.
bool DecodeBase64Url(const std::string& text, std::string& out);

}  // namespace orvanet::jwtmanage
