#pragma once

// The authentication service as the agent's core holds it: the two
// operations of the client's one service.

#include <memory>

#include "orvanet/services/authservice/client/client.h"

namespace authservice {

class AuthenticationApi {
 public:
  virtual ~AuthenticationApi() = default;
  virtual ApiResult<Token> CreateToken(const Context* ctx, const ServiceCredentials& credentials) = 0;
  virtual ApiResult<void> DestroyToken(const Context* ctx) = 0;
};

// The client's service behind that interface; the client lives as long as
// the interface.
inline std::shared_ptr<AuthenticationApi> NewAuthenticationApi(std::shared_ptr<APIClient> client) {
  class Service final : public orvanet::openapi::Over<AuthenticationApi, APIClient> {
   public:
    using Over::Over;
    ApiResult<Token> CreateToken(const Context* ctx, const ServiceCredentials& credentials) override {
      return client->AuthenticationApi.CreateToken(ctx, credentials);
    }
    ApiResult<void> DestroyToken(const Context* ctx) override { return client->AuthenticationApi.DestroyToken(ctx); }
  };
  return std::make_shared<Service>(std::move(client));
}

}  // namespace authservice
