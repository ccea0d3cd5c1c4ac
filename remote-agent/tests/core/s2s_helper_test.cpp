#include "orvanet/utils/s2s_helper.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "../test_support.h"
#include "orvanet/services/authservice/client/client.h"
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
