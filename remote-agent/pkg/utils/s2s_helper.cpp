#include "orvanet/utils/s2s_helper.h"

#include "orvanet/services/authservice/authservice.h"

namespace orvanet::utils {

namespace {

using errors::Code;
using errors::Error;

constexpr const char* kFailed = "failed to receive token: ";

}  // namespace

Error s2sHelperImpl::getToken(authservice::AuthenticationApi& api, std::string& accessToken,
                              std::string& tokenType) {
  const authservice::ServiceCredentials credentials{
      "Remote Agent Device Manager Certificates", 24, {"packagemanager.all.rw", "certificatemanager.all.rw"}};
  auto result = api.CreateToken(nullptr, credentials);
  if (result.error) return Error(Code::Remote, kFailed + result.error.message());
  const int status = result.response ? result.response->StatusCode : 0;
  if (status != 201) return Error(Code::Remote, kFailed + std::string("status code ") + std::to_string(status));
  accessToken = result.value.AccessToken;
  tokenType = result.value.TokenType;
  return {};
}

Error s2sHelperImpl::S2SUpdateToken(std::string& token) const {
  auto cfg = authservice::NewConfiguration();
  // The socket path is expanded at each call, so a changed SNAP_DATA counts.
  cfg->HTTPClient = authservice::NewSocketHttpClient(authservice::kSocketPath);
  auto api = authservice::NewAuthenticationApi(authservice::NewAPIClient(cfg));
  std::string accessToken;
  std::string tokenType;
  if (auto e = getToken(*api, accessToken, tokenType)) {
    return Error(e.code(), kFailed + e.message());
  }
  token = std::move(accessToken);
  return {};
}

const S2SHelper& S2S() {
  static const s2sHelperImpl instance;
  return instance;
}

}  // namespace orvanet::utils
