#pragma once

// Token route of the device's authentication service, HTTP over its UNIX
// socket: POST /services/auth/token mints a service token with the identity
// manager stand-in's token issuer; DELETE /auth/token revokes the bearer
// token of the request.

#include <string>
#include <vector>

#include "platform/devservices/stand_in.h"

namespace platform::idm {
class TokenIssuer;
}

namespace platform::devservices {

class AuthTokens : public StandIn {
 public:
  explicit AuthTokens(idm::TokenIssuer& issuer);
  // Requests of the minted tokens, in order: name and scopes.
  std::vector<std::string> mintedNames() const;

 private:
  idm::TokenIssuer& m_issuer;
  std::vector<std::string> m_names;
};

}  // namespace platform::devservices
