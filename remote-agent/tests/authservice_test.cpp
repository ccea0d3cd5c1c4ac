#include "orvanet/services/authservice/client/client.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/devservices/auth_tokens.h"
#include "platform/idm/token_issuer.h"
#include "test_support.h"

namespace as = authservice;
namespace dev = platform::devservices;
using orvanet::openapi::ErrorCode;

namespace {

struct AuthService : ::testing::Test {
  orvanet_test::TempDir dir;
  platform::idm::TokenIssuer issuer;
  dev::AuthTokens service{issuer};
  std::shared_ptr<as::APIClient> client;

  void SetUp() override {
    ::setenv("SNAP_DATA", dir.path().c_str(), 1);
    std::filesystem::create_directories(dir.path() + "/auth-service");
    ASSERT_TRUE(service.startUnix(dir.path() + "/auth-service/auth-service.sock"));
    auto cfg = as::NewConfiguration();
    cfg->HTTPClient = as::NewSocketHttpClient();
    client = as::NewAPIClient(cfg);
  }
};

}  // namespace

TEST_F(AuthService, CreateTokenOverTheSocket) {
  auto r = client->AuthenticationApi.CreateToken(
      nullptr, as::ServiceCredentials{"orvanet", 24, {"packagemanager.all.rw", "certificatemanager.all.rw"}});
  ASSERT_FALSE(r.error) << r.error.message();
  EXPECT_EQ(r.response->StatusCode, 201);
  EXPECT_EQ(r.value.TokenType, "Bearer");
  EXPECT_TRUE(issuer.isValid(r.value.AccessToken));
  const auto req = service.lastRequest();
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.target, "/services/auth/token");
  EXPECT_EQ(req.header("Content-Type"), "application/json");
  EXPECT_EQ(req.header("Accept"), "application/json");
  EXPECT_EQ(req.body,
            "{\"name\":\"orvanet\",\"validity\":24,\"scopes\":[\"packagemanager.all.rw\",\"certificatemanager.all.rw\"]}\n");
}

TEST_F(AuthService, EmptyCredentialsKeepNameAndValidityAndDecodeTheError) {
  auto r = client->AuthenticationApi.CreateToken(nullptr, as::ServiceCredentials{});
  EXPECT_EQ(service.lastRequest().body, "{\"name\":\"\",\"validity\":0}\n");
  ASSERT_EQ(r.error.code(), ErrorCode::Status);
  const auto* model = std::any_cast<as::Error>(&r.error.as<as::GenericOpenAPIError>()->Model());
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->Code, 400);
  EXPECT_TRUE(r.value.AccessToken.empty());

  service.answerNext({401, R"({"code":401,"message":"no"})", "application/json", {}});
  r = client->AuthenticationApi.CreateToken(nullptr, as::ServiceCredentials{"a", 1, {}});
  EXPECT_EQ(r.error.message(), "401 Unauthorized");
  EXPECT_EQ(std::any_cast<as::Error>(&r.error.as<as::GenericOpenAPIError>()->Model()), nullptr);
}

TEST_F(AuthService, DestroyTokenActsOnTheContextsToken) {
  const std::string token = issuer.mint("orvanet", {}, 3600);
  const as::Context ctx = as::Context().withValue(as::ContextAccessToken, token);
  auto r = client->AuthenticationApi.DestroyToken(&ctx);
  ASSERT_FALSE(r.error) << r.error.message();
  EXPECT_EQ(r.response->StatusCode, 204);
  EXPECT_FALSE(issuer.isValid(token));
  EXPECT_EQ(service.lastRequest().headerCount("Content-Type"), 0u);

  for (int status : {401, 403, 404}) {
    service.answerNext({status, R"({"code":)" + std::to_string(status) + R"(,"message":"m"})", "application/json", {}});
    r = client->AuthenticationApi.DestroyToken(&ctx);
    const auto* model = std::any_cast<as::Error>(&r.error.as<as::GenericOpenAPIError>()->Model());
    ASSERT_NE(model, nullptr) << status;
    EXPECT_EQ(model->Code, status);
  }
}

TEST_F(AuthService, MissingSocketIsATransportError) {
  auto cfg = as::NewConfiguration();
  cfg->HTTPClient = as::NewSocketHttpClient(dir.path() + "/none.sock");
  auto r = as::NewAPIClient(cfg)->AuthenticationApi.CreateToken(nullptr, as::ServiceCredentials{"a", 1, {}});
  EXPECT_EQ(r.error.code(), ErrorCode::Transport);
  EXPECT_FALSE(r.response.has_value());
}
