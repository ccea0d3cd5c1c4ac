#include "orvanet/services/authservice/client/client.h"

namespace authservice {

using orvanet::openapi::Call;

const char* const kSocketPath = "$SNAP_DATA/auth-service/auth-service.sock";

std::shared_ptr<Configuration> NewConfiguration() {
  return std::make_shared<Configuration>("http://localhost", orvanet::openapi::kUserAgent);
}

std::shared_ptr<APIClient> NewAPIClient(std::shared_ptr<Configuration> cfg) {
  return std::make_shared<APIClient>(std::move(cfg));
}

std::shared_ptr<orvanet::openapi::StandardHttpClient> NewSocketHttpClient(const std::string& path) {
  orvanet::openapi::HttpClientOptions options;
  options.unixSocket = orvanet::openapi::expandEnvironment(path);
  return std::make_shared<orvanet::openapi::StandardHttpClient>(options);
}

ApiResult<Token> AuthenticationApiService::CreateToken(const Context* ctx, const ServiceCredentials& credentials) const {
  Call call;
  call.method = "POST";
  call.url = Tag::configuration(*client)->BasePath + "/services/auth/token";
  call.contentTypes = {"application/json"};
  call.accepts = {"application/json"};
  call.body = Body::json(credentials);
  call.errorModels = {400};
  auto result = Tag::execute<Error, Token>(*client, ctx, call);
  if (result.error && result.error.code() != ErrorCode::Decode) result.value = Token{};
  return result;
}

ApiResult<void> AuthenticationApiService::DestroyToken(const Context* ctx) const {
  Call call;
  call.method = "DELETE";
  call.url = Tag::configuration(*client)->BasePath + "/auth/token";
  call.accepts = {"application/json"};
  call.errorModels = {400, 401, 403, 404, 500};
  return Tag::execute<Error, void>(*client, ctx, call);
}

}  // namespace authservice
