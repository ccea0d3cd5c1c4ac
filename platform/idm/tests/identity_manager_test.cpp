// The identity-manager stand-in says why it refuses a request, takes no
// body larger than a request of its own can need, and, as a running
// service, keeps no request once answered.

#include <gtest/gtest.h>

#include <httplib.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/idm/identity_manager.h"
#include "platform/idm/token_issuer.h"
#include "testing/temp_folder.h"

namespace {

using platform::idm::IdentityManager;

class IdmAnswers : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = testing_support::tempPattern("idm_answers_XXXXXX");
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
    m_idm = std::make_unique<IdentityManager>(m_issuer, m_dir);
    m_idm->addUser("admin", platform::idm::User{"pw", {"scope.a"}});
    m_idm->setServiceToken("service-token");
    ASSERT_TRUE(m_idm->start());
  }
  void TearDown() override {
    m_idm.reset();
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
  }

  // A new client each time: every request on a connection of its own.
  std::unique_ptr<httplib::SSLClient> fresh() {
    auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", m_idm->port());
    c->set_ca_cert_path(m_idm->caFile().c_str());
    c->enable_server_certificate_verification(true);
    c->set_read_timeout(30, 0);
    return c;
  }

  platform::idm::TokenIssuer m_issuer;
  std::string m_dir;
  std::unique_ptr<IdentityManager> m_idm;
};

const char* kLogin = "/identity-manager/api/v1.0/auth/token";

TEST_F(IdmAnswers, RefusalsGiveTheirCause) {
  const std::string scopes = "/identity-manager/api/v2/apps/kelvane-automation.datalayer/dynamic-scopes";
  const httplib::Headers service{{"Authorization", "Bearer service-token"}};
  const httplib::Headers made{{"Authorization", "Bearer made-up"}};
  struct Case {
    const char* what;
    std::string method;
    std::string path;
    httplib::Headers headers;
    std::string body;
    int status;
    const char* cause;  // part of the message
  } cases[] = {
      {"login, no JSON", "POST", kLogin, {}, "name=admin", 400, "\"name\" and \"password\""},
      {"login, no password", "POST", kLogin, {}, R"({"name":"admin"})", 400, "\"name\" and \"password\""},
      {"login, wrong password", "POST", kLogin, {}, R"({"name":"admin","password":"no"})", 401, "not known"},
      {"login, unknown user", "POST", kLogin, {}, R"({"name":"eve","password":"pw"})", 401, "not known"},
      {"logout, made-up token", "DELETE", kLogin, made, "", 401, "not valid"},
      {"broker key, no token", "GET", "/automation/api/v1.0/datalayer/curvemq/publickey", {}, "", 401, "bearer token"},
      {"scopes, no service token", "GET", scopes, made, "", 401, "service token"},
      {"scopes put, no service token", "PUT", scopes, {}, "[]", 401, "service token"},
      {"scopes put, no list", "PUT", scopes, service, R"({"a":1})", 400, "array"},
      {"password check, no dry run", "POST", "/identity-manager/api/v2/auth/token", service,
       R"({"name":"admin","password":"pw"})", 400, "dryrun=true"},
      {"password check, no JSON", "POST", "/identity-manager/api/v2/auth/token?dryrun=true", service, "x", 400,
       "\"name\" and \"password\""},
      {"password check, wrong", "POST", "/identity-manager/api/v2/auth/token?dryrun=true", service,
       R"({"name":"admin","password":"no"})", 401, "not known"},
      {"directory, no service token", "GET", "/identity-manager/api/v1/users", made, "", 401, "service token"},
      {"storage task, no token", "POST", "/storage/api/v1/tasks", made, "{}", 401, "bearer token"},
  };
  for (const Case& c : cases) {
    auto client = fresh();
    httplib::SSLClient& http = *client;
    httplib::Result r = c.method == "GET"      ? http.Get(c.path.c_str(), c.headers)
                        : c.method == "DELETE" ? http.Delete(c.path.c_str(), c.headers)
                        : c.method == "PUT"    ? http.Put(c.path.c_str(), c.headers, c.body, "application/json")
                                               : http.Post(c.path.c_str(), c.headers, c.body, "application/json");
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->status, c.status) << c.what;
    EXPECT_EQ(r->get_header_value("Content-Type"), "application/json") << c.what;
    const nlohmann::json body = nlohmann::json::parse(r->body, nullptr, false);
    ASSERT_TRUE(body.is_object() && body.contains("message") && body["message"].is_string()) << c.what << ": " << r->body;
    EXPECT_NE(body["message"].get<std::string>().find(c.cause), std::string::npos) << c.what << ": " << r->body;
  }
}

// A body beyond the bound is refused (413) whatever the route, and one at
// the bound is still read.
TEST_F(IdmAnswers, BodiesAreBounded) {
  const std::string padding(IdentityManager::kBodyBytes - 40, ' ');
  const std::string atBound = R"({"name":"admin","password":"pw")" + padding;
  const std::string fits = atBound + std::string(IdentityManager::kBodyBytes - atBound.size() - 1, ' ') + "}";
  ASSERT_EQ(fits.size(), IdentityManager::kBodyBytes);
  auto r = fresh()->Post(kLogin, fits, "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 201);
  for (const char* path : {kLogin, "/storage/api/v1/tasks",
                           "/identity-manager/api/v2/apps/kelvane-automation.datalayer/dynamic-scopes"}) {
    auto big = fresh()->Post(path, fits + " ", "application/json");
    ASSERT_TRUE(big) << path;
    EXPECT_EQ(big->status, 413) << path;
  }
}

// Records of logins, directory requests and storage tasks: the latest up
// to the bound, none at 0 (as the program runs).
TEST_F(IdmAnswers, RecordsKeepTheLatestUpToTheBoundAndNoneAtZero) {
  const std::string token = m_issuer.mint("admin", {}, 3600);
  const httplib::Headers service{{"Authorization", "Bearer service-token"}};
  const httplib::Headers bearer{{"Authorization", "Bearer " + token}};
  for (const size_t bound : {size_t{0}, size_t{2}}) {
    m_idm->setRecordBound(bound);
    for (int i = 0; i < 3; ++i) {
      const std::string n = std::to_string(bound) + "-" + std::to_string(i);
      ASSERT_TRUE(fresh()->Post(kLogin, R"({"name":"admin","password":"pw","n":")" + n + "\"}", "application/json"));
      ASSERT_TRUE(fresh()->Get(("/identity-manager/api/v1/users?n=" + n).c_str(), service));
      ASSERT_TRUE(fresh()->Post("/storage/api/v1/tasks", bearer, R"({"n":")" + n + "\"}", "application/json"));
    }
    const auto logins = m_idm->loginBodies();
    const auto tasks = m_idm->storageTasks();
    ASSERT_EQ(logins.size(), bound);
    ASSERT_EQ(tasks.size(), bound);
    if (bound == 0) {
      // The storage tasks' requests are directory records too.
      EXPECT_TRUE(m_idm->directoryRequests().empty());
      continue;
    }
    EXPECT_NE(logins.back().find("\"2-2\""), std::string::npos) << logins.back();
    EXPECT_NE(logins.front().find("\"2-1\""), std::string::npos) << logins.front();
    EXPECT_NE(tasks.back().body.find("\"2-2\""), std::string::npos) << tasks.back().body;
    const auto requests = m_idm->directoryRequests();
    ASSERT_EQ(requests.size(), bound);
    EXPECT_EQ(requests.back().method, "POST");
  }
}

}  // namespace
