// The data layer's REST service stand-in linked to a real data layer: a
// broker with its TCP frontend behind the token check, the stand-in
// authentication service confirming the tokens, and a provider with a
// text, a number and a state record. Driven by the agent's own client and
// by plain curl.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/node_base.h"
#include "metadata_generated.h"
#include "orvanet/services/tessarine/client/client.h"
#include "platform/devservices/datalayer_rest.h"
#include "platform/idm/auth_service.h"
#include "platform/idm/token_issuer.h"
#include "rest_state_generated.h"
#include "test_support.h"
#include "testing/free_port.h"
#include "testing/host_child.h"

extern "C" {
extern const unsigned char rest_state_bfbs[];
extern const unsigned int rest_state_bfbs_len;
}

namespace ts = tessarineclient;
namespace dev = platform::devservices;
namespace dl = comm::datalayer;

namespace {

// Validation period of the data layer's TCP sessions in these tests.
constexpr uint32_t kRecheckSeconds = 3;

dl::Variant metadataOf(const char* description, bool write, const char* type) {
  flatbuffers::FlatBufferBuilder builder;
  const auto operations = dl::CreateAllowedOperations(builder, true, write, false, false, false);
  std::vector<flatbuffers::Offset<dl::Reference>> references;
  references.push_back(dl::CreateReferenceDirect(builder, "readType", type));
  if (write) references.push_back(dl::CreateReferenceDirect(builder, "writeType", type));
  builder.Finish(dl::CreateMetadataDirect(builder, dl::NodeClass_Variable, operations, description, "", nullptr,
                                          dl::DisplayFormat_Auto, nullptr, nullptr, &references));
  dl::Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return value;
}

// rest/text (read), rest/number (read and write), scheduler/admin/state (a
// State record, read and write).
class Nodes : public dl::NodeBase {
 public:
  void onRead(const std::string& address, const dl::Variant*, const ResponseCallback& callback) override {
    std::lock_guard<std::mutex> guard(m_lock);
    dl::Variant value;
    if (address == "rest/text") {
      value.setValue(std::string("hello"));
    } else if (address == "rest/number") {
      value.setValue(m_number);
    } else {
      flatbuffers::FlatBufferBuilder builder;
      builder.Finish(rest::test::CreateStateDirect(builder, m_state.c_str()));
      value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
    }
    callback(dl::DL_OK, &value);
  }
  void onWrite(const std::string& address, const dl::Variant* data, const ResponseCallback& callback) override {
    std::lock_guard<std::mutex> guard(m_lock);
    if (address == "rest/number" && data != nullptr && data->getType() == dl::VariantType::FLOAT64) {
      m_number = data->getFloat64();
      callback(dl::DL_OK, nullptr);
      return;
    }
    if (address == "scheduler/admin/state" && data != nullptr && data->getType() == dl::VariantType::FLATBUFFERS) {
      flatbuffers::Verifier verifier(static_cast<const uint8_t*>(data->getData()), data->getSize());
      if (verifier.VerifyBuffer<rest::test::State>(nullptr)) {
        const auto* state = flatbuffers::GetRoot<rest::test::State>(data->getData())->state();
        m_state = state != nullptr ? state->str() : "";
        callback(dl::DL_OK, nullptr);
        return;
      }
    }
    callback(dl::DL_TYPE_MISMATCH, nullptr);
  }
  void onBrowse(const std::string&, const ResponseCallback& callback) override {
    dl::Variant names;
    names.setValue(std::vector<std::string>{});
    callback(dl::DL_OK, &names);
  }
  void onMetadata(const std::string& address, const ResponseCallback& callback) override {
    const dl::Variant value = address == "rest/text"     ? metadataOf("a text", false, "types/datalayer/string")
                              : address == "rest/number" ? metadataOf("a number", true, "types/datalayer/float64")
                                                         : metadataOf("a state", true, "types/rest/state");
    callback(dl::DL_OK, &value);
  }
  double number() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_number;
  }
  std::string state() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_state;
  }

 private:
  std::mutex m_lock;
  double m_number = 1.5;
  std::string m_state = "RUNNING";
};

struct CurlRun {
  std::string body;
  int status = 0;
};

class LinkedRest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_ca.ok());
    ASSERT_TRUE(m_auth.start());
    m_port = testing_support::freeTcpPort();
    dl::DatalayerSystemOptions options;
    options.startPauseMs = 0;
    options.brokerStartDelayMs = 20;
    options.tcpPortFrontend = static_cast<uint32_t>(m_port);
    options.tcpPortBackend = 0;
    options.tokenValidationSocket = m_dir.path() + "/auth.sock";
    options.tokenServiceUsers = {static_cast<uint32_t>(getuid())};
    options.tokenRecheckSeconds = kRecheckSeconds;
    options.clientOptions.reconnectMs = 50;
    m_system = std::make_unique<dl::DatalayerSystem>(m_dir.path(), options);
    m_system->start(true);
    m_provider = m_system->factory()->createProvider("ipc://");
    for (const char* address : {"rest/text", "rest/number", "scheduler/admin/state"}) {
      ASSERT_EQ(m_provider->registerNode(address, &m_nodes), dl::DlResult(dl::DL_OK));
    }
    dl::Variant schema;
    schema.setFlatbuffers(rest_state_bfbs, rest_state_bfbs_len);
    ASSERT_EQ(m_provider->registerType("types/rest/state", schema), dl::DlResult(dl::DL_OK));
    ASSERT_EQ(m_provider->start(), dl::DlResult(dl::DL_OK));

    std::unique_ptr<dl::IClient> local(m_system->factory()->createClient("ipc://"));
    dl::Variant key;
    dl::Variant text;
    for (int i = 0; i < 200 && static_cast<int32_t>(local->readSync("rest/text", &text, "")) < 0; ++i) usleep(10000);
    ASSERT_EQ(local->readSync("datalayer/curvemq/publickey", &key, ""), dl::DlResult(dl::DL_OK));
    dev::DatalayerLink link;
    link.factory = m_system->factory();
    link.json = m_system->jsonConverter();
    link.broker = "tcp://127.0.0.1:" + std::to_string(m_port);
    link.publicKey = key.getString();
    m_rest = std::make_unique<dev::DatalayerRest>(m_ca, link);
    ASSERT_TRUE(m_rest->start());

    auto cfg = ts::NewConfiguration();
    cfg->Host = "127.0.0.1:" + std::to_string(m_rest->port());
    cfg->Scheme = "https";
    cfg->HTTPClient = orvanet_test::httpsClient(m_ca);
    m_client = ts::NewAPIClient(cfg);
  }
  void TearDown() override {
    m_rest.reset();
    if (m_provider != nullptr) {
      m_provider->stop();
      delete m_provider;
    }
    if (m_system) m_system->stop(true);
    m_auth.stop();
  }

  CurlRun curl(const std::string& token, const std::string& method, const std::string& path,
               const std::string& body = "") {
    const std::string bodyFile = m_dir.path() + "/body.json";
    std::string command = "curl -s -S --cacert " + m_ca.caFile() + " -X " + method + " -w '\\n%{http_code}'";
    if (!token.empty()) command += " -H 'Authorization: Bearer " + token + "'";
    if (!body.empty()) {
      FILE* file = std::fopen(bodyFile.c_str(), "w");
      std::fputs(body.c_str(), file);
      std::fclose(file);
      command += " -H 'Content-Type: application/json' --data-binary @" + bodyFile;
    }
    command += " '" + m_rest->origin() + "/automation/api/v2/nodes/" + path + "'";
    CurlRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char chunk[4096];
    std::string out;
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, got);
    pclose(pipe);
    const size_t last = out.rfind('\n');
    if (last == std::string::npos) return run;
    run.body = out.substr(0, last);
    run.status = std::atoi(out.c_str() + last + 1);
    return run;
  }

  // One GET of rest/text through a fresh HTTPS connection; the status (0
  // without an answer) and the seconds it took.
  std::pair<int, double> timedRead(const std::string& token) {
    const auto begin = std::chrono::steady_clock::now();
    httplib::SSLClient client("127.0.0.1", m_rest->port());
    client.set_ca_cert_path(m_ca.caFile().c_str());
    client.enable_server_certificate_verification(true);
    client.set_connection_timeout(60, 0);
    client.set_read_timeout(60, 0);
    const auto answer =
        client.Get("/automation/api/v2/nodes/rest%2Ftext", httplib::Headers{{"Authorization", "Bearer " + token}});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    return {answer ? answer->status : 0, seconds};
  }

  orvanet_test::TempDir m_dir;
  dev::TestCa m_ca{m_dir.path()};
  platform::idm::TokenIssuer m_issuer;
  platform::idm::AuthService m_auth{m_dir.path() + "/auth.sock",
                                    [this](const std::string& token) { return m_issuer.isValid(token); }};
  int m_port = 0;
  std::unique_ptr<dl::DatalayerSystem> m_system;
  dl::IProvider* m_provider = nullptr;
  Nodes m_nodes;
  std::unique_ptr<dev::DatalayerRest> m_rest;
  std::shared_ptr<ts::APIClient> m_client;
  const std::string m_token = m_issuer.mint("operator", {"kelvane-device.all.rwx"}, 3600);
};

}  // namespace

TEST_F(LinkedRest, TheAgentsClientReadsAndUpdatesNodesOfTheDataLayer) {
  ts::Context ctx = ts::Context().withValue(ts::ContextAccessToken, m_token);
  auto text = m_client->GenericApi.ReadNode(&ctx, "rest/text", nullptr);
  ASSERT_FALSE(text.error) << text.error.message();
  EXPECT_EQ(text.value.Type, "string");
  EXPECT_EQ(text.value.Value, "hello");

  auto state = m_client->GenericApi.ReadNode(&ctx, "scheduler/admin/state", nullptr);
  ASSERT_FALSE(state.error) << state.error.message();
  EXPECT_EQ(state.value.Type, "object");
  EXPECT_EQ(state.value.Value["state"], "RUNNING");
  EXPECT_EQ(state.value.Schema, "types/rest/state");

  ts::Data data;
  data.Type = "object";
  data.Value["state"] = "SERVICE";
  ts::UpdateNodeOpts opts;
  opts.Data = data;
  auto update = m_client->GenericApi.UpdateNode(&ctx, "scheduler/admin/state", &opts);
  ASSERT_FALSE(update.error) << update.error.message();
  EXPECT_EQ(m_nodes.state(), "SERVICE");

  ts::ReadNodeOpts browse{std::string("browse")};
  auto names = m_client->GenericApi.ReadNode(&ctx, "rest", &browse);
  ASSERT_FALSE(names.error) << names.error.message();
  EXPECT_EQ(names.value.Type, "arstring");
  EXPECT_EQ(names.value.Value, nlohmann::json::array({"number", "text"}));

  auto missing = m_client->GenericApi.ReadNode(&ctx, "rest/none", nullptr);
  ASSERT_TRUE(missing.error);
  ASSERT_TRUE(missing.response.has_value());
  EXPECT_EQ(missing.response->StatusCode, 404);
}

TEST_F(LinkedRest, CurlReadsWritesAndGetsMetadata) {
  CurlRun read = curl(m_token, "GET", "rest%2Fnumber");
  EXPECT_EQ(read.status, 200) << read.body;
  EXPECT_EQ(nlohmann::json::parse(read.body, nullptr, false), (nlohmann::json{{"type", "double"}, {"value", 1.5}}));

  CurlRun write = curl(m_token, "PUT", "rest%2Fnumber", R"({"type": "double", "value": 2.5})");
  EXPECT_EQ(write.status, 200) << write.body;
  EXPECT_EQ(m_nodes.number(), 2.5);

  CurlRun wrongType = curl(m_token, "PUT", "rest%2Fnumber", R"({"type": "string", "value": "x"})");
  EXPECT_EQ(wrongType.status, 400) << wrongType.body;
  EXPECT_EQ(m_nodes.number(), 2.5);

  CurlRun metadata = curl(m_token, "GET", "rest%2Fnumber?type=metadata");
  ASSERT_EQ(metadata.status, 200) << metadata.body;
  const nlohmann::json record = nlohmann::json::parse(metadata.body, nullptr, false);
  EXPECT_EQ(record["type"], "object");
  EXPECT_EQ(record["value"]["nodeClass"], "Variable");
  EXPECT_EQ(record["value"]["description"], "a number");
  EXPECT_EQ(record["value"]["operations"]["write"], true);
}

// The broker confirms the token and checks its scopes: no token, a token
// the authentication service does not know and a token without the scope
// of the node get nothing.
TEST_F(LinkedRest, TokensAreCheckedByTheDataLayer) {
  struct Case {
    std::string token;
    int status;
  };
  const Case cases[] = {
      {"", 401},
      {"not-a-token", 401},
      {platform::idm::TokenIssuer().mint("stranger", {"kelvane-device.all.rwx"}, 3600), 401},
      {m_issuer.mint("viewer", {}, 3600), 403},
      {m_token, 200},
  };
  for (const Case& c : cases) {
    CurlRun run = curl(c.token, "GET", "rest%2Ftext");
    EXPECT_EQ(run.status, c.status) << c.token << " " << run.body;
  }
  CurlRun refused = curl(m_issuer.mint("viewer", {}, 3600), "PUT", "rest%2Fnumber", R"({"type": "double", "value": 9})");
  EXPECT_EQ(refused.status, 403) << refused.body;
  EXPECT_EQ(m_nodes.number(), 1.5);
}

// A token logged out at the identity manager stops working through REST
// at its session's next validation, although the session stays open.
TEST_F(LinkedRest, ARevokedTokenIsRefusedWithinSeconds) {
  const std::string token = m_issuer.mint("leaver", {"kelvane-device.all.rwx"}, 3600);
  ASSERT_EQ(timedRead(token).first, 200);
  m_issuer.revoke(token);
  // Until the session's next validation, seconds away, the token still
  // passes: the revocation is seen at the recheck, not at once.
  EXPECT_EQ(timedRead(token).first, 200) << "refused before its recheck";
  const auto revoked = std::chrono::steady_clock::now();
  int status = 200;
  while (status == 200 && std::chrono::steady_clock::now() - revoked < std::chrono::seconds(60)) {
    status = timedRead(token).first;
    if (status == 200) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The loop ended because the recheck refused the token.
  EXPECT_EQ(status, 401) << "the recheck never refused the revoked token";
  EXPECT_EQ(timedRead(m_token).first, 200);
}

int connectTo(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// 64 connections that say nothing, each opened again as soon as the
// service closes it: a request beside them is answered at once.
TEST_F(LinkedRest, SilentConnectionsDoNotStallARequest) {
  ASSERT_EQ(timedRead(m_token).first, 200);
  std::atomic<bool> done{false};
  std::atomic<int> reopened{0};
  std::thread attacker([&] {
    std::vector<pollfd> silent;
    for (int i = 0; i < 64; ++i) silent.push_back({connectTo(m_rest->port()), POLLIN, 0});
    while (!done) {
      poll(silent.data(), silent.size(), 20);
      for (pollfd& p : silent) {
        if (p.fd >= 0 && p.revents == 0) continue;
        if (p.fd >= 0) close(p.fd);
        p.fd = connectTo(m_rest->port());
        p.revents = 0;
        ++reopened;
      }
    }
    for (pollfd& p : silent) {
      if (p.fd >= 0) close(p.fd);
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto requests = [&](const char* when) {
    for (int i = 0; i < 3; ++i) {
      const auto [status, seconds] = timedRead(m_token);
      EXPECT_EQ(status, 200) << when << " " << i;
      // Without the gate the silent ones took every thread of the service
      // for their handshake time, 18 s and more for this request.
      EXPECT_LT(seconds, 8.0) << when << " " << i;
    }
  };
  requests("beside the first silent ones");
  // The service ends their wait for a handshake; those opened again in
  // their place change nothing.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (reopened.load() < 64 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_GE(reopened.load(), 64) << "the service did not close the silent connections";
  requests("beside silent ones opened again");
  done = true;
  attacker.join();
}

// Requests with made-up tokens, each one a broker client that the broker
// refuses, run beside requests with a good token: those are not held up
// by the others' connects.
TEST_F(LinkedRest, MadeUpTokensDoNotSlowOtherRequests) {
  ASSERT_EQ(timedRead(m_token).first, 200);
  std::atomic<bool> done{false};
  std::vector<std::thread> strangers;
  for (int t = 0; t < 16; ++t) {
    strangers.emplace_back([&, t] {
      for (int i = 0; !done; ++i) timedRead("made-up-" + std::to_string(t) + "-" + std::to_string(i));
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  double slowest = 0;
  for (int i = 0; i < 5; ++i) {
    const auto [status, seconds] = timedRead(m_token);
    EXPECT_EQ(status, 200);
    slowest = std::max(slowest, seconds);
  }
  done = true;
  for (std::thread& stranger : strangers) stranger.join();
  // A made-up token's client waits for the broker's refusal (some 100 ms
  // here, up to 3 s); behind a lock across that, a good request waited for
  // several of them.
  EXPECT_LT(slowest, 1.0);
  std::printf("slowest request with a good token: %.3f s\n", slowest);
}

// The program beside a running host makes its CA in a temporary folder of
// its own (0700) and removes it, the CA's key with it, when it stops.
TEST_F(LinkedRest, TheProgramLeavesNoFolderWithItsKeyBehind) {
  const std::string tmp = m_dir.path() + "/tmp";
  ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
  const char* oldSnap = getenv("SNAP_DATA");
  const std::string savedSnap = oldSnap != nullptr ? oldSnap : "";
  const char* oldTmp = getenv("TMPDIR");
  const std::string savedTmp = oldTmp != nullptr ? oldTmp : "";
  // The host is found by "ipc://" below SNAP_DATA, as a client of its user
  // finds it.
  setenv("SNAP_DATA", m_dir.path().c_str(), 1);
  setenv("TMPDIR", tmp.c_str(), 1);
  testing_support::HostChild program;
  const bool started = program.start(DATALAYER_REST_STANDIN, {"--broker-port", std::to_string(m_port)});
  oldSnap != nullptr ? setenv("SNAP_DATA", savedSnap.c_str(), 1) : unsetenv("SNAP_DATA");
  oldTmp != nullptr ? setenv("TMPDIR", savedTmp.c_str(), 1) : unsetenv("TMPDIR");
  ASSERT_TRUE(started);
  auto announced = [&] {
    for (const std::string& line : program.lines()) {
      if (line.rfind("data-layer REST ", 0) == 0) return true;
    }
    return false;
  };
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!announced() && program.running() && std::chrono::steady_clock::now() < end) program.readUntil("\x01none", 100);
  ASSERT_TRUE(announced()) << program.errors();
  std::vector<std::string> made;
  for (const auto& entry : std::filesystem::directory_iterator(tmp)) made.push_back(entry.path().string());
  ASSERT_EQ(made.size(), 1u);
  struct stat st {};
  ASSERT_EQ(stat(made[0].c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << made[0];
  EXPECT_TRUE(std::filesystem::exists(made[0] + "/ca-key.pem"));
  EXPECT_EQ(program.finish(true), 0) << program.errors();
  EXPECT_TRUE(std::filesystem::is_empty(tmp)) << made[0] << " is left";
}

// The REST stand-in alone, with the gate limits of a test.
class GatedStandIn : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_ca.ok()); }
  dev::DatalayerRest& start(const dev::GateLimits& limits) {
    m_service = std::make_unique<dev::DatalayerRest>(m_ca);
    m_service->setGateLimits(limits);
    EXPECT_TRUE(m_service->start());
    return *m_service;
  }

  orvanet_test::TempDir m_dir;
  dev::TestCa m_ca{m_dir.path()};
  std::unique_ptr<dev::DatalayerRest> m_service;
};

// A raw TLS connection to the stand-in, without checking its certificate,
// for peers that speak as slowly as they like.
class RawTls {
 public:
  explicit RawTls(int port) : m_ctx(SSL_CTX_new(TLS_client_method())) {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (m_ctx == nullptr || m_fd < 0 ||
        ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      return;
    }
    m_ssl = SSL_new(m_ctx);
    SSL_set_fd(m_ssl, m_fd);
    m_open = SSL_connect(m_ssl) == 1;
  }
  ~RawTls() {
    if (m_ssl != nullptr) SSL_free(m_ssl);
    if (m_fd >= 0) ::close(m_fd);
    if (m_ctx != nullptr) SSL_CTX_free(m_ctx);
  }
  bool open() const { return m_open; }
  bool send(const std::string& bytes) {
    return m_open && SSL_write(m_ssl, bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
  }
  // The status line of the answer to a request sent now; empty when the
  // connection is gone.
  std::string ask(const std::string& request) { return send(request) ? statusLine() : std::string(); }
  // The next status line the service sends (an interim one too); empty
  // when the connection is gone or nothing comes within 10 s.
  std::string statusLine() {
    if (!m_open) return {};
    const timeval wait{10, 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char chunk[512];
    while (m_received.find("\r\n") == std::string::npos) {
      const int n = SSL_read(m_ssl, chunk, sizeof chunk);
      if (n <= 0) return {};
      m_received.append(chunk, static_cast<size_t>(n));
    }
    const std::string line = m_received.substr(0, m_received.find("\r\n"));
    // An interim answer ends with its empty line; a final one is kept whole.
    const size_t end = m_received.find("\r\n\r\n");
    if (line.find(" 100 ") != std::string::npos && end != std::string::npos) m_received.erase(0, end + 4);
    return line;
  }
  // Everything received so far, the answer's body included once it came.
  std::string received() {
    char chunk[4096];
    int n = 0;
    while ((n = SSL_read(m_ssl, chunk, sizeof chunk)) > 0) m_received.append(chunk, static_cast<size_t>(n));
    return m_received;
  }
  // True when the service closed the connection within 10 s.
  bool closedByService() {
    if (!m_open) return true;
    const timeval wait{10, 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char chunk[512];
    const int n = SSL_read(m_ssl, chunk, sizeof chunk);
    const int error = SSL_get_error(m_ssl, n);
    return n <= 0 && error != SSL_ERROR_WANT_READ && (errno != EAGAIN || error == SSL_ERROR_ZERO_RETURN);
  }

 private:
  SSL_CTX* m_ctx;
  SSL* m_ssl = nullptr;
  int m_fd = -1;
  bool m_open = false;
  std::string m_received;
};

namespace {

const char* const kStatePath = "/automation/api/v2/nodes/scheduler%2Fadmin%2Fstate";

// The status of a GET of a node on a new connection; 0 without an answer
// within 10 s.
int getState(dev::DatalayerRest& service, const dev::TestCa& ca) {
  httplib::SSLClient client("127.0.0.1", service.port());
  client.set_ca_cert_path(ca.caFile().c_str());
  client.enable_server_certificate_verification(true);
  client.set_read_timeout(10, 0);
  const auto answer = client.Get(kStatePath);
  return answer ? answer->status : 0;
}

// Peers that each send a PUT whose body of 1000 bytes comes a byte at a
// time, `pause` apart, until they are stopped or the service cuts them.
class SlowSenders {
 public:
  SlowSenders(int port, int count, std::chrono::milliseconds pause) {
    for (int i = 0; i < count; ++i) {
      m_threads.emplace_back([this, port, pause] {
        RawTls peer(port);
        bool sent = peer.send(std::string("PUT ") + kStatePath +
                              " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 1000\r\n\r\n ");
        if (sent) ++m_sending;
        for (int n = 1; sent && n < 1000 && !m_stop; ++n) {
          std::this_thread::sleep_for(pause);
          sent = peer.send(" ");
        }
        if (!sent) ++m_cut;
      });
    }
  }
  ~SlowSenders() { stop(); }
  void stop() {
    m_stop = true;
    for (std::thread& t : m_threads) {
      if (t.joinable()) t.join();
    }
  }
  // Waits (10 s at most) until `count` of them have begun their body.
  bool sending(int count) const {
    for (int i = 0; i < 1000 && m_sending.load() < count; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return m_sending.load() >= count;
  }
  // Waits (30 s at most) until `count` of them were cut.
  bool cut(int count) const {
    for (int i = 0; i < 600 && m_cut.load() < count; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return m_cut.load() >= count;
  }
  int cutSoFar() const { return m_cut.load(); }

 private:
  std::vector<std::thread> m_threads;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_sending{0};
  std::atomic<int> m_cut{0};
};

}  // namespace

// More idle TLS connections and senders of a body a byte at a time than
// there are workers: the idle ones wait without a worker, the slow ones
// are cut at the request's deadline, and a normal request is served while
// both are still at it.
TEST_F(GatedStandIn, IdleConnectionsAndSlowBodiesDoNotHoldTheWorkers) {
  dev::GateLimits limits;
  limits.workers = 4;
  limits.idleMs = 60000;
  limits.requestMs = 1500;
  dev::DatalayerRest& service = start(limits);

  std::vector<std::unique_ptr<RawTls>> idle;
  for (int i = 0; i < 4; ++i) {
    idle.push_back(std::make_unique<RawTls>(service.port()));
    ASSERT_TRUE(idle.back()->open());
  }
  SlowSenders slow(service.port(), 4, std::chrono::milliseconds(300));
  ASSERT_TRUE(slow.sending(4));

  // Served while the slow bodies are still coming and the idle ones are
  // still within their idle time.
  EXPECT_EQ(getState(service, m_ca), 200);
  for (const auto& connection : idle) {
    EXPECT_EQ(connection->ask(std::string("GET ") + kStatePath + " HTTP/1.1\r\nHost: x\r\n\r\n"), "HTTP/1.1 200 OK");
  }
  EXPECT_TRUE(slow.cut(4)) << "each slow body is cut at the request's deadline";
  slow.stop();
}

// With every worker busy and the queue of handshaken connections full, a
// further request is answered 503 at once; those waiting are served later.
TEST_F(GatedStandIn, ARequestBeyondTheQueueIsAnswered503) {
  dev::GateLimits limits;
  limits.workers = 1;
  limits.queued = 1;
  dev::DatalayerRest& service = start(limits);
  service.setSilent(true);
  auto get = [&] {
    httplib::SSLClient client("127.0.0.1", service.port());
    client.set_ca_cert_path(m_ca.caFile().c_str());
    client.enable_server_certificate_verification(true);
    client.set_read_timeout(30, 0);
    const auto answer = client.Get("/automation/api/v2/nodes/scheduler%2Fadmin%2Fstate");
    return answer ? answer->status : 0;
  };
  int first = 0;
  int second = 0;
  std::thread serving([&] { first = get(); });
  for (int i = 0; i < 500 && service.requestCount() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(service.requestCount(), 1u);
  std::thread queued([&] { second = get(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(get(), 503);
  service.setSilent(false);
  serving.join();
  queued.join();
  EXPECT_EQ(first, 200);
  EXPECT_EQ(second, 200);
}

// More peers that send their bodies a byte at a time than there are
// workers, with a request deadline far beyond the client's patience: a
// normal request is answered while every one of them is still sending,
// since the gate reads bodies before a worker takes the request.
TEST_F(GatedStandIn, SlowBodiesHoldNoWorker) {
  dev::GateLimits limits;
  limits.workers = 2;
  limits.idleMs = 60000;
  limits.requestMs = 60000;
  dev::DatalayerRest& service = start(limits);

  SlowSenders slow(service.port(), 6, std::chrono::milliseconds(100));
  ASSERT_TRUE(slow.sending(6));
  // Their bodies have begun to come in before the request is made.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(getState(service, m_ca), 200);
  EXPECT_EQ(getState(service, m_ca), 200);
  EXPECT_EQ(slow.cutSoFar(), 0) << "the slow peers are still within their time";
  slow.stop();
}

// What the gate refuses while it reads: headers or a body beyond their
// bounds, answered at once with the bound, before the body is sent; a
// chunked body within the bound, and a body after "100 Continue", are
// served.
TEST_F(GatedStandIn, RequestsAreReadWithinTheirBounds) {
  dev::GateLimits limits;
  limits.headerBytes = 2048;
  limits.bodyBytes = 4096;
  dev::DatalayerRest& service = start(limits);
  const std::string put = std::string("PUT ") + kStatePath + " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n";
  const std::string value = R"({"type":"object","value":{"state":"STOPPED"}})";
  auto chunk = [](const std::string& data) {
    char size[16];
    std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    return size + data + "\r\n";
  };
  struct Case {
    const char* what;
    std::string head;     // sent first
    std::string rest;     // sent after the first status line when it is "100 Continue"
    std::string status;   // the final status line
    std::string inBody;   // part of the answer
  } cases[] = {
      {"body beyond its bound", put + "Content-Length: 4097\r\n\r\n", "", "HTTP/1.1 413 Payload Too Large", "4096 bytes"},
      {"body at its bound", put + "Content-Length: 4096\r\n\r\n" + value + std::string(4096 - value.size(), ' '), "",
       "HTTP/1.1 200 OK", "STOPPED"},
      {"chunked body beyond its bound", put + "Transfer-Encoding: chunked\r\n\r\n" + chunk(std::string(3000, ' ')) +
       chunk(std::string(1100, ' ')), "", "HTTP/1.1 413 Payload Too Large", "4096 bytes"},
      {"chunked body", put + "Transfer-Encoding: chunked\r\n\r\n" + chunk(value.substr(0, 10)) + chunk(value.substr(10)) +
       "0\r\n\r\n", "", "HTTP/1.1 200 OK", "STOPPED"},
      {"headers beyond their bound", put + "X-Long: " + std::string(2048, 'h') + "\r\n\r\n", "",
       "HTTP/1.1 431 Request Header Fields Too Large", "2048 bytes"},
      {"expecting 100 Continue", put + "Expect: 100-continue\r\nContent-Length: " + std::to_string(value.size()) +
       "\r\n\r\n", value, "HTTP/1.1 200 OK", "STOPPED"},
  };
  for (const Case& c : cases) {
    RawTls peer(service.port());
    ASSERT_TRUE(peer.send(c.head)) << c.what;
    std::string status = peer.statusLine();
    if (!c.rest.empty()) {
      EXPECT_EQ(status, "HTTP/1.1 100 Continue") << c.what;
      ASSERT_TRUE(peer.send(c.rest)) << c.what;
      status = peer.statusLine();
    }
    EXPECT_EQ(status, c.status) << c.what;
    const std::string answer = peer.received();
    EXPECT_NE(answer.find(c.inBody), std::string::npos) << c.what << ": " << answer;
    EXPECT_EQ(answer.find("100 Continue"), std::string::npos) << c.what << ": said twice";
  }
  EXPECT_EQ(getState(service, m_ca), 200);
}

// Requests being read hold at most the gate's buffer bound together: past
// it the one that holds the most is closed, the others go on.
TEST_F(GatedStandIn, TheLargestRequestBeingReadGoesPastTheBufferBound) {
  dev::GateLimits limits;
  limits.bodyBytes = 64 << 10;
  limits.bufferedBytes = 96 << 10;
  dev::DatalayerRest& service = start(limits);
  const std::string value = R"({"type":"object","value":{"state":"STOPPED"}})";
  const std::string head = std::string("PUT ") + kStatePath +
                           " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: " +
                           std::to_string(60 << 10) + "\r\n\r\n" + value;
  RawTls small(service.port());
  RawTls large(service.port());
  ASSERT_TRUE(small.send(head + std::string(20 << 10, ' ')));
  ASSERT_TRUE(large.send(head + std::string(50 << 10, ' ')));
  EXPECT_EQ(getState(service, m_ca), 200);
  // The two held 70 KiB and more; a third one's 40 KiB is past the bound.
  RawTls third(service.port());
  ASSERT_TRUE(third.send(head + std::string(40 << 10, ' ')));
  EXPECT_TRUE(large.closedByService());
  ASSERT_TRUE(small.send(std::string((60 << 10) - value.size() - (20 << 10), ' ')));
  EXPECT_EQ(small.statusLine(), "HTTP/1.1 200 OK");
  ASSERT_TRUE(third.send(std::string((60 << 10) - value.size() - (40 << 10), ' ')));
  EXPECT_EQ(third.statusLine(), "HTTP/1.1 200 OK");
}

// The latest requests are kept up to the bound, none at 0, as the
// programs run their services.
TEST_F(GatedStandIn, RecordsKeepTheLatestUpToTheBoundAndNoneAtZero) {
  dev::DatalayerRest& service = start(dev::GateLimits{});
  for (const size_t bound : {size_t{0}, size_t{2}}) {
    service.setRecordBound(bound);
    service.clearRequests();
    for (int i = 0; i < 3; ++i) {
      httplib::SSLClient client("127.0.0.1", service.port());
      client.set_ca_cert_path(m_ca.caFile().c_str());
      client.enable_server_certificate_verification(true);
      const auto answer = client.Put(kStatePath, R"({"type":"object","value":{"n":)" + std::to_string(i) + "}}",
                                     "application/json");
      ASSERT_TRUE(answer);
    }
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), bound);
    ASSERT_EQ(service.requestCount(), bound);
    if (bound == 0) continue;
    EXPECT_NE(requests.front().body.find("\"n\":1"), std::string::npos) << requests.front().body;
    EXPECT_NE(requests.back().body.find("\"n\":2"), std::string::npos) << requests.back().body;
  }
}
