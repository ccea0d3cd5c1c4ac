// Mount tasks: login at the identity manager, then the task with the
// user's access token, the exact bodies and headers, the console line
// without the password, and every way the token step can fail.

#include <gtest/gtest.h>

#include "comm/idm/client/comm_idm_client.h"
#include "idm_fixture.h"
#include "rest_session.h"

namespace comm::idm::client {
namespace {

class SharesTest : public test::IdmTest {
 protected:
  void SetUp() override {
    test::IdmTest::SetUp();
    m_idm->addUser("mounter", {"login-pass", {"storage.all.rwx"}});
  }
  NetworkSharesNfs nfs(uint16_t port = 2049, bool isVolatile = false) const {
    return {"mounter", "login-pass", "nas.local", "/export/plc", port, isVolatile};
  }
  // The share's user and password differ from the login's, so a test can tell which of the two
  // went where or showed up on the console.
  NetworkSharesSmb smb() const {
    return {"mounter", "login-pass", "filer", "plcshare", "WORKGROUP", "smbuser", "smb-pass", true};
  }
};

std::string header(const std::multimap<std::string, std::string>& headers, const std::string& name) {
  const auto found = headers.find(name);
  return found == headers.end() ? "<none>" : found->second;
}

TEST_F(SharesTest, NfsTaskWithAccessTokenAndExactBody) {
  CommIdmClient client;
  testing::internal::CaptureStdout();
  EXPECT_EQ(client.mountNetworkShareNfs(nfs()), IDM_OK);
  const std::string out = testing::internal::GetCapturedStdout();
  // The mask has eight stars for a password of ten characters, so the length does not show either.
  EXPECT_NE(out.find("\n  requeststoragetoken: \"{\"name\":\"mounter\",\"password\":\"********\"}\""), std::string::npos)
      << out;
  EXPECT_EQ(out.find("login-pass"), std::string::npos);

  const auto logins = m_idm->loginBodies();
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0], R"({"name":"mounter","password":"login-pass"})");
  const auto tasks = m_idm->storageTasks();
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks[0].target, "https://127.0.0.1/storage/api/v1/tasks");
  EXPECT_EQ(tasks[0].body,
            R"({"action":"mountNfs","parameters":{"port":2049,"protocol":"tcp","server":"nas.local",)"
            R"("share":"/export/plc","volatile":false}})");
  // The task must carry a token issued for the user who logged in, not the service token used for
  // directory reads.
  EXPECT_TRUE(m_issuer.isValid(tasks[0].token));
  EXPECT_NE(tasks[0].token, kServiceToken);

  const auto requests = m_idm->directoryRequests();
  // The login is recorded in a list of its own, so the single request here is the task.
  ASSERT_EQ(requests.size(), 1u);
  const auto& headers = requests[0].headers;
  EXPECT_EQ(header(headers, "Authorization"), "Bearer " + tasks[0].token);
  EXPECT_EQ(header(headers, "Origin"), "http://");
  // Sent with an empty value, which the server's parser drops.
  const std::string host = header(headers, "Host");
  EXPECT_TRUE(host.empty() || host == "<none>") << host;
  EXPECT_EQ(header(headers, "Accept"), "application/json");
  EXPECT_EQ(header(headers, "Accept-Encoding"), "gzip, deflate");
  EXPECT_EQ(header(headers, "Accept-Language"), "en-US;q=0.9");
  EXPECT_EQ(header(headers, "Content-Length"), std::to_string(tasks[0].body.size()));
}

TEST_F(SharesTest, NfsPortLimits) {
  CommIdmClient client;
  // Both ends of the 16-bit range go out as they are; 0 is not replaced by a default port.
  for (const uint16_t port : {uint16_t{0}, uint16_t{65535}}) {
    EXPECT_EQ(client.mountNetworkShareNfs(nfs(port, true)), IDM_OK);
  }
  const auto tasks = m_idm->storageTasks();
  ASSERT_EQ(tasks.size(), 2u);
  EXPECT_EQ(json::parse(tasks[0].body)["parameters"]["port"], 0);
  EXPECT_EQ(json::parse(tasks[1].body)["parameters"]["port"], 65535);
  EXPECT_EQ(json::parse(tasks[1].body)["parameters"]["volatile"], true);
}

TEST_F(SharesTest, SmbTaskCarriesItsOwnCredentials) {
  CommIdmClient client;
  testing::internal::CaptureStdout();
  EXPECT_EQ(client.mountNetworkShareSmb(smb()), IDM_OK);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("login-pass"), std::string::npos);
  EXPECT_EQ(out.find("smb-pass"), std::string::npos);
  const auto tasks = m_idm->storageTasks();
  ASSERT_EQ(tasks.size(), 1u);
  // In the SMB task "username" and "password" belong to the share, while the login body checked
  // below has the identity manager's pair.
  EXPECT_EQ(tasks[0].body,
            R"({"action":"mountSmb","parameters":{"domain":"WORKGROUP","password":"smb-pass","server":"filer",)"
            R"("share":"plcshare","username":"smbuser","volatile":true}})");
  EXPECT_EQ(m_idm->loginBodies()[0], R"({"name":"mounter","password":"login-pass"})");
}

// One way for the token step to fail. An empty text means that the console must not mention
// responseStatus at all.
struct TokenFailure {
  int loginStatus;     // 0: normal login
  const char* password;
  const char* text;
};

class TokenStep : public SharesTest, public ::testing::WithParamInterface<TokenFailure> {};

TEST_P(TokenStep, FailsWithoutTask) {
  const TokenFailure& c = GetParam();
  m_idm->setLoginStatus(c.loginStatus);
  CommIdmClient client;
  NetworkSharesNfs request = nfs();
  request.password = c.password;
  testing::internal::CaptureStdout();
  EXPECT_EQ(client.mountNetworkShareNfs(request), IDM_ERROR);
  const std::string out = testing::internal::GetCapturedStdout();
  if (c.text[0] != '\0') {
    EXPECT_NE(out.find(c.text), std::string::npos) << out;
  } else {
    EXPECT_EQ(out.find("responseStatus"), std::string::npos) << out;
  }
  // Without a token no task may go out. Both lists are checked, as the second also holds requests
  // that were answered with an error.
  EXPECT_TRUE(m_idm->storageTasks().empty());
  EXPECT_TRUE(m_idm->directoryRequests().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, TokenStep,
    ::testing::Values(TokenFailure{200, "login-pass", "\n responseStatus != 201 "},
                      // 201 without "access_token" in its body: no status text, as the status was 201.
                      TokenFailure{201, "login-pass", ""},
                      TokenFailure{0, "wrong", "\n responseStatus token not ok: \"401\""},
                      TokenFailure{401, "login-pass", "\n responseStatus token not ok: \"401\""},
                      TokenFailure{403, "login-pass", "\n responseStatus token not ok: \"403\""},
                      TokenFailure{500, "login-pass", "\n responseStatus != 201 "}));

TEST_F(SharesTest, NoAnswerToTheLoginShowsStatusZero) {
  const std::string otherCa = m_dir.path() + "/other.pem";
  ASSERT_TRUE(platform::idm::IdentityManager::makeCertificate(otherCa, m_dir.path() + "/other-key.pem"));
  setenv("COMM_IDM_CLIENT_CA_FILE", otherCa.c_str(), 1);
  CommIdmClient client;
  testing::internal::CaptureStdout();
  EXPECT_EQ(client.mountNetworkShareNfs(nfs()), IDM_ERROR);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("\n responseStatus token not ok: \"0\""), std::string::npos);
  EXPECT_EQ(m_idm->logins(), 0u);
}

TEST_F(SharesTest, RefusedTaskGivesError) {
  CommIdmClient client;
  m_idm->setRouteAnswer("POST /storage/api/v1/tasks", 500);
  testing::internal::CaptureStdout();
  EXPECT_EQ(client.mountNetworkShareNfs(nfs()), IDM_ERROR);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("\n responseStatus != 201 "), std::string::npos);
  // A task counts as accepted with 201, so 200 is an error too, although the login before it
  // succeeded.
  m_idm->setRouteAnswer("POST /storage/api/v1/tasks", 200);
  EXPECT_EQ(client.mountNetworkShareSmb(smb()), IDM_ERROR);
  m_idm->setRouteAnswer("POST /storage/api/v1/tasks", 0);
  EXPECT_EQ(client.mountNetworkShareSmb(smb()), IDM_OK);
}

}  // namespace
}  // namespace comm::idm::client
