#pragma once

// Client of the device's authentication service, reached over its UNIX
// socket: service-to-service tokens.

#include <string>
#include <vector>

#include "orvanet/openapi/http_client.h"
#include "orvanet/openapi/json.h"
#include "orvanet/openapi/package.h"

namespace authservice {

ORVANET_CLIENT_PACKAGE(.name = "authservice");

using orvanet::json::field;
using orvanet::json::Omit;

// "$SNAP_DATA/auth-service/auth-service.sock"
extern const char* const kSocketPath;

struct ServiceCredentials {
  std::string Name;
  int32_t Validity = 0;
  std::vector<std::string> Scopes;
  static constexpr const char* jsonName = "ServiceCredentials";
  static constexpr auto jsonFields() {
    return std::make_tuple(field("name", &ServiceCredentials::Name), field("validity", &ServiceCredentials::Validity),
                           field("scopes", &ServiceCredentials::Scopes, Omit::Empty));
  }
};

struct Token {
  std::string AccessToken;
  std::string TokenType;
  static constexpr const char* jsonName = "Token";
  static constexpr auto jsonFields() {
    return std::make_tuple(field("access_token", &Token::AccessToken), field("token_type", &Token::TokenType));
  }
};

struct Error {
  int32_t Code = 0;
  std::string Message;
  std::string MoreInfo;
  std::string Details;
  static constexpr const char* jsonName = "Error";
  static constexpr auto jsonFields() {
    using R = authservice::Error;
    return std::make_tuple(field("code", &R::Code), field("message", &R::Message),
                           field("moreInfo", &R::MoreInfo, Omit::Empty), field("details", &R::Details, Omit::Empty));
  }
};

class APIClient;

class AuthenticationApiService {
 public:
  explicit AuthenticationApiService(APIClient* client) : client(client) {}
  ApiResult<Token> CreateToken(const Context* ctx, const ServiceCredentials& credentials) const;
  ApiResult<void> DestroyToken(const Context* ctx) const;

 private:
  APIClient* client;
};

class APIClient : public Core {
 public:
  explicit APIClient(std::shared_ptr<Configuration> cfg) : Core(std::move(cfg)), AuthenticationApi(this) {}
  APIClient(const APIClient&) = delete;
  APIClient& operator=(const APIClient&) = delete;
  AuthenticationApiService AuthenticationApi;
};

std::shared_ptr<Configuration> NewConfiguration();
std::shared_ptr<APIClient> NewAPIClient(std::shared_ptr<Configuration> cfg);
// HTTP over the service's socket (`path` with the environment expanded).
std::shared_ptr<orvanet::openapi::StandardHttpClient> NewSocketHttpClient(const std::string& path = kSocketPath);

}  // namespace authservice
