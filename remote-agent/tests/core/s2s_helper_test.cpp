#include "orvanet/utils/s2s_helper.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "../test_support.h"
#include "orvanet/services/authservice/authservice.h"
#include "platform/devservices/auth_tokens.h"
#include "platform/idm/token_issuer.h"

namespace ou = orvanet::utils;
namespace dev = platform::devservices;

namespace {

struct S2SHelper : ::testing::Test {
  orvanet_test::TempDir dir;
  platform::idm::TokenIssuer issuer;
  dev::AuthTokens service{issuer};

  void SetUp() override {
    ::setenv("SNAP_DATA", dir.path().c_str(), 1);
    std::filesystem::create_directories(dir.path() + "/auth-service");
    ASSERT_TRUE(service.startUnix(dir.path() + "/auth-service/auth-service.sock"));
  }
  void TearDown() override { ::unsetenv("SNAP_DATA"); }
};

}  // namespace

TEST_F(S2SHelper, TokenFromTheAuthenticationServiceWithTheAgentsCredentials) {
  std::string token;
  ASSERT_FALSE(ou::S2S().S2SUpdateToken(token));
  EXPECT_TRUE(issuer.isValid(token));
  const auto req = service.lastRequest();
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.target, "/services/auth/token");
  EXPECT_EQ(req.header("Authorization"), "");
  EXPECT_EQ(req.body,
            "{\"name\":\"Remote Agent Device Manager Certificates\",\"validity\":24,"
            "\"scopes\":[\"packagemanager.all.rw\",\"certificatemanager.all.rw\"]}\n");
}

TEST_F(S2SHelper, AnswerOtherThan201IsRefusedWithTheStatus) {
  service.answerNext({200, R"({"access_token":"t","token_type":"Bearer"})", "application/json", {}});
  std::string token = "old";
  const auto e = ou::S2S().S2SUpdateToken(token);
  EXPECT_EQ(e.message(), "failed to receive token: failed to receive token: status code 200");
  EXPECT_EQ(token, "old");
}

TEST_F(S2SHelper, ErrorAnswerAndMissingSocketAreReported) {
  service.answerNext({403, R"({"code":403,"message":"no"})", "application/json", {}});
  std::string token;
  auto e = ou::S2S().S2SUpdateToken(token);
  EXPECT_EQ(e.message().rfind("failed to receive token: failed to receive token: ", 0), 0u) << e.message();
  EXPECT_NE(e.message().find("403"), std::string::npos) << e.message();

  ::setenv("SNAP_DATA", (dir.path() + "/elsewhere").c_str(), 1);
  e = ou::S2S().S2SUpdateToken(token);
  EXPECT_TRUE(e);
  EXPECT_EQ(e.message().rfind("failed to receive token: failed to receive token: ", 0), 0u) << e.message();
}

namespace {

// The authentication service as the core holds it, answering as told.
class ScriptedAuthentication final : public authservice::AuthenticationApi {
 public:
  int status = 201;
  authservice::Token token;
  int calls = 0;
  authservice::ServiceCredentials asked;
  authservice::ApiResult<authservice::Token> CreateToken(const authservice::Context*,
                                                         const authservice::ServiceCredentials& credentials) override {
    ++calls;
    asked = credentials;
    authservice::ApiResult<authservice::Token> result;
    result.value = token;
    if (status != 0) {
      result.response.emplace();
      result.response->StatusCode = status;
    } else {
      result.error = orvanet::openapi::Error(orvanet::openapi::ErrorCode::Transport, "no socket");
    }
    return result;
  }
  authservice::ApiResult<void> DestroyToken(const authservice::Context*) override { return {}; }
};

}  // namespace

// The token request goes through the service's interface.
TEST(S2SHelperOverTheInterface, OnlyA201TokenIsTaken) {
  const struct {
    int status;
    const char* error;  // empty: the token is taken
  } cases[] = {
      {201, ""},
      {200, "failed to receive token: status code 200"},
      {0, "failed to receive token: no socket"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    ScriptedAuthentication api;
    api.status = c.status;
    api.token = {"access", "Bearer"};
    std::string access = "old", type;
    const auto e = ou::s2sHelperImpl::getToken(api, access, type);
    EXPECT_EQ(api.calls, 1);
    EXPECT_EQ(api.asked.Name, "Remote Agent Device Manager Certificates");
    EXPECT_EQ(api.asked.Validity, 24);
    EXPECT_EQ(e.message(), c.error);
    EXPECT_EQ(access, *c.error ? "old" : "access");
  }
}
