#pragma once

// Fresh service-to-service tokens from the device's authentication service
// over its UNIX socket. No state: every call makes a new client and
// connection, and no token is cached here.

#include <string>

#include "orvanet/errors/error.h"

namespace authservice {
class AuthenticationApi;
}

namespace orvanet::utils {

class S2SHelper {
 public:
  virtual ~S2SHelper() = default;
  virtual errors::Error S2SUpdateToken(std::string& token) const = 0;
};

class s2sHelperImpl final : public S2SHelper {
 public:
  errors::Error S2SUpdateToken(std::string& token) const override;
  // The token request with the agent's service credentials.
  static errors::Error getToken(authservice::AuthenticationApi& api, std::string& accessToken,
                                std::string& tokenType);
};

const S2SHelper& S2S();

}  // namespace orvanet::utils
