// The program as a child process: bindings, routing and the end on SIGTERM.

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "agent_fixture.h"
#include "platform/idm/agent_token_signer.h"
#include "platform/idm/identity_manager.h"
#include "testing/build_path.h"

namespace {

class OrvanetProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = agent_test::freshDir();
    agent_test::writeFile(dir + "/static/index.html", "<html>app</html>");
    idm = std::make_unique<platform::idm::IdentityManager>(issuer, dir);
    ASSERT_TRUE(idm->start());
    idm->setSigningKey(signer.publicKeyPem());
  }
  void TearDown() override {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    idm->stop();
    std::filesystem::remove_all(dir);
  }

  void start(const std::string& listen, const char* retryDelayMs = "0") {
    pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const std::string err = dir + "/stderr.log";
      freopen(err.c_str(), "w", stderr);
      setenv("ORVANET_IDM_URL", ("https://127.0.0.1:" + std::to_string(idm->port())).c_str(), 1);
      setenv("ORVANET_IDM_CA", idm->caFile().c_str(), 1);
      // No certificate manager here: its lookups fail at once.
      setenv("ORVANET_LOCAL_HOST", "127.0.0.1:1", 1);
      setenv("ORVANET_RETRY_DELAY_MS", retryDelayMs, 1);
      const std::string st = "-static=" + dir + "/static";
      const std::string repo = "-repository=" + dir + "/conf";
      const std::string tmpl = "-template=" + dir + "/conf/devices.json.template";
      const std::string certs = "-certstore=" + dir + "/certs";
      execl(testing_support::buildPath(ORVANET_BINARY), "orvanet", st.c_str(), repo.c_str(), tmpl.c_str(), certs.c_str(), "-listen", listen.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
  }

  // Exit status, or -1 when the process is still running after a few seconds.
  int waitExit() {
    for (int i = 0; i < 500; ++i) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

  bool waitListening() {
    for (int i = 0; i < 300; ++i) {
      if (agent_test::readFile(dir + "/stderr.log").find("Listening on") != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  std::string dir;
  pid_t pid = -1;
  platform::idm::TokenIssuer issuer;
  platform::idm::AgentTokenSigner signer;
  std::unique_ptr<platform::idm::IdentityManager> idm;
};

TEST_F(OrvanetProcess, ServesOnTcpAndEndsCleanlyOnSigterm) {
  const int port = testing_support::freeTcpPort();
  start("http://127.0.0.1:" + std::to_string(port));
  ASSERT_TRUE(waitListening()) << agent_test::readFile(dir + "/stderr.log");
  httplib::Client client("127.0.0.1", port);
  for (const char* prefix : {"/remote-agent/api/v1/devices", "/remote-agent/api/v1.0/devices"}) {
    auto r = client.Get(prefix);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 403);
    const httplib::Headers granted{{"Authorization", "Bearer " + signer.mint("anna", {"kelvane-orvanet.r"}, 60)}};
    r = client.Get(prefix, granted);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body;
    platform::idm::AgentTokenSigner stranger;
    const httplib::Headers foreign{{"Authorization", "Bearer " + stranger.mint("anna", {"kelvane-orvanet.r"}, 60)}};
    r = client.Get(prefix, foreign);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 403);
  }
  // The client certificates of the store below its base path.
  agent_test::writeFile(dir + "/certs/own/certs/device.crt", "pem");
  auto certificates = client.Get("/remote-agent/api/v1/certificates",
                                 {{"Authorization", "Bearer " + signer.mint("anna", {"kelvane-orvanet.r"}, 60)}});
  ASSERT_TRUE(certificates);
  EXPECT_EQ(certificates->status, 200) << certificates->body;
  EXPECT_NE(certificates->body.find("device.crt"), std::string::npos) << certificates->body;
  auto page = client.Get("/remote-agent/some/page");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->body, "<html>app</html>");
  auto outside = client.Get("/elsewhere");
  ASSERT_TRUE(outside);
  EXPECT_EQ(outside->status, 404);
  // A byte range of a page is cut once, by the file server.
  agent_test::writeFile(dir + "/static/app.js", "console.log(1);");
  auto part = client.Get("/remote-agent/app.js", {{"Range", "bytes=8-"}});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->status, 206);
  EXPECT_EQ(part->body, "log(1);");
  EXPECT_EQ(part->get_header_value("Content-Range"), "bytes 8-14/15");
  EXPECT_FALSE(part->get_header_value("Last-Modified").empty());
  // What the file server answers whole stays whole on the way to the client.
  agent_test::writeFile(dir + "/static/empty.js", "");
  const struct {
    const char* path;
    httplib::Headers headers;
    int status;
    const char* body;
  } whole[] = {
      {"/remote-agent/app.js", {{"Range", "bytes=0-6"}, {"If-Range", "\"other\""}}, 200, "console.log(1);"},
      {"/remote-agent/empty.js", {{"Range", "bytes=-5"}}, 200, ""},
      {"/remote-agent/empty.js", {{"Range", "bytes=0-"}}, 416, "invalid range: failed to overlap\n"},
      // Ranges the HTTP layer cannot read reach the file server all the same.
      {"/remote-agent/app.js", {{"Range", "bytes=x-1"}}, 416, "invalid range\n"},
      {"/remote-agent/app.js", {{"range", "pages=1-2"}}, 416, "invalid range\n"},
      {"/remote-agent/app.js", {{"X-Orvanet-Range", "bytes=0-1"}}, 200, "console.log(1);"},
  };
  for (const auto& c : whole) {
    auto answer = client.Get(c.path, c.headers);
    ASSERT_TRUE(answer) << c.path;
    EXPECT_EQ(answer->status, c.status) << c.path << " " << c.headers.begin()->second;
    EXPECT_EQ(answer->body, c.body) << c.path << " " << c.headers.begin()->second;
  }
  // The REST API takes no ranges: such a header changes nothing there.
  auto api = client.Get("/remote-agent/api/v1/devices", {{"Range", "bytes=x-1"}});
  ASSERT_TRUE(api);
  EXPECT_EQ(api->status, 403);

  kill(pid, SIGTERM);
  EXPECT_EQ(waitExit(), 0);
  const std::string log = agent_test::readFile(dir + "/stderr.log");
  EXPECT_NE(log.find("Flag static:" + dir + "/static"), std::string::npos);
  EXPECT_NE(log.find("Server started"), std::string::npos);
  // Lines begin with the local date and time.
  EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(log[0])) && log[4] == '/' && log[7] == '/') << log;
}

TEST_F(OrvanetProcess, EndsOnSigtermWhileItWaitsForTheLocalServices) {
  // The certificate look-up waits ten minutes between its tries.
  start("http://127.0.0.1:" + std::to_string(testing_support::freeTcpPort()), "600000");
  bool started = false;
  for (int i = 0; i < 300 && !started; ++i) {
    started = agent_test::readFile(dir + "/stderr.log").find("Flag static:") != std::string::npos;
    if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(started) << agent_test::readFile(dir + "/stderr.log");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  kill(pid, SIGTERM);
  // Not yet serving: the signal itself ends the program.
  EXPECT_EQ(waitExit(), 128 + SIGTERM);
  const std::string log = agent_test::readFile(dir + "/stderr.log");
  EXPECT_EQ(log.find("Server started"), std::string::npos) << log;
}

TEST_F(OrvanetProcess, UnixSocketReplacesAStaleSocket) {
  const std::string path = dir + "/agent.sock";
  start("unix://" + path);
  ASSERT_TRUE(waitListening());
  kill(pid, SIGKILL);  // leaves the socket file behind
  waitExit();
  struct stat info {};
  ASSERT_EQ(lstat(path.c_str(), &info), 0);
  ASSERT_TRUE(S_ISSOCK(info.st_mode));

  std::filesystem::remove(dir + "/stderr.log");
  start("unix://" + path);
  ASSERT_TRUE(waitListening()) << agent_test::readFile(dir + "/stderr.log");
  EXPECT_NE(agent_test::readFile(dir + "/stderr.log").find("Unix domain socket already exists, deleting"),
            std::string::npos);
  httplib::Client client(path);
  client.set_address_family(AF_UNIX);
  auto r = client.Get("/remote-agent/api/v1/devices");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 403);
  r = client.Get("/remote-agent/api/v1/devices?token=" + signer.mint("anna", {"kelvane-device.all.rwx"}, 60));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200) << r->body;
  kill(pid, SIGINT);
  EXPECT_EQ(waitExit(), 0);
}

TEST_F(OrvanetProcess, BadBindingsEndWithStatusOne) {
  std::filesystem::create_directories(dir + "/full-folder");
  agent_test::writeFile(dir + "/full-folder/file", "keep me");
  struct Case {
    std::string listen;
    std::string message;
  };
  const Case cases[] = {
      {"https://127.0.0.1:1", "Error initializing server - restarting. err: Skipping unsupported binding https://127.0.0.1:1"},
      {"unix://" + dir + "/full-folder", "Can not delete existing domain socket at " + dir + "/full-folder: remove " +
                                             dir + "/full-folder: Directory not empty"},
      {"http://127.0.0.1:notaport", "Skipping invalid binding http://127.0.0.1:notaport"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.listen);
    start(c.listen);
    EXPECT_EQ(waitExit(), 1);
    EXPECT_NE(agent_test::readFile(dir + "/stderr.log").find(c.message), std::string::npos)
        << agent_test::readFile(dir + "/stderr.log");
  }
  EXPECT_EQ(agent_test::readFile(dir + "/full-folder/file"), "keep me");
}

TEST_F(OrvanetProcess, UnixSocketPathTakesThePlaceOfAFile) {
  const std::string path = dir + "/left-over";
  agent_test::writeFile(path, "not a socket");
  start("unix://" + path);
  ASSERT_TRUE(waitListening()) << agent_test::readFile(dir + "/stderr.log");
  EXPECT_NE(agent_test::readFile(dir + "/stderr.log").find("Unix domain socket already exists, deleting"),
            std::string::npos);
  struct stat info {};
  ASSERT_EQ(lstat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  kill(pid, SIGINT);
  EXPECT_EQ(waitExit(), 0);
}

}  // namespace
