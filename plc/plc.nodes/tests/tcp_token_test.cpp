// Clients over TCP with tokens of the identity-manager stand-in, confirmed
// by its authentication service: the published PLC scopes decide what the
// broker lets through, the token's plchandle decides as which PLC user the
// symbol node asks the runtime.
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "app_idm_user_login_generated.h"
#include "comm/datalayer/datalayer_system.h"
#include "concentrator.h"
#include "platform/idm/auth_service.h"
#include "platform/idm/token_issuer.h"
#include "test_support.h"
#include "testing/free_port.h"

namespace plc::cmp::datalayer::test {
namespace {

using comm::datalayer::DlResult;
using comm::datalayer::Variant;

// The data layer's port options are unsigned.
uint32_t freeTcpPort() { return static_cast<uint32_t>(testing_support::freeTcpPort()); }

// Polls every 10 ms and stops at the first success. The default of 3000 gives 300 rounds; a value
// below 10 gives none, so the condition is then checked just once, by the last return.
template <typename F>
bool eventually(F condition, int milliseconds = 3000) {
  for (int i = 0; i < milliseconds / 10; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

// Works with two data layer systems: the inherited one listens on TCP, and a second one, remote,
// creates the TCP clients under test. The inherited client does the preparation and the
// administration calls.
class TcpTokenTest : public NodesTest {
 protected:
  void SetUp() override {
    NodesTest::SetUp();
    // Has to exist before adjustDatalayer() runs, which reads its path. The callback asks the
    // issuer at validation time, so a revocation made later in a test still counts.
    auth = std::make_unique<platform::idm::AuthService>(base + "/token-validation.sock",
                                                        [this](const std::string& t) { return issuer.isValid(t); });
    ASSERT_TRUE(auth->start());
    startRuntime();
    startDatalayer();
    concentrator = std::make_unique<Concentrator>(system->factory(), provider);
    ASSERT_EQ(concentrator->createRootNodes(), comm::datalayer::DL_OK);
    std::string why;
    ASSERT_EQ(plcrt::Sim::downloadText(fixtureText("line.app"), "line.app", &why), ERR_OK) << why;
    // A successful download alone is not taken as proof that the symbol nodes are there; without
    // this wait the first read could come too early.
    ASSERT_TRUE(eventually([&] {
      Variant v;
      return client->browseSync("plc/app/Line/sym", &v, "") == comm::datalayer::DL_OK;
    }));
    comm::datalayer::DatalayerSystemOptions options;
    options.startPauseMs = 0;
    options.tcpPortFrontend = 0;
    options.tcpPortBackend = 0;
    remote = std::make_unique<comm::datalayer::DatalayerSystem>(base + "/remote", options);
    remote->start(false);
    // Must be in place before connect() creates the first client from this system.
    ASSERT_EQ(remote->setRemotePublicKey(system->getServerPublicKey()), comm::datalayer::DL_OK);
  }
  void TearDown() override {
    // The client goes before the system whose factory made it. The null checks matter because
    // TearDown also runs after an ASSERT in SetUp has ended it early.
    delete tcp;
    tcp = nullptr;
    if (remote) remote->stop(false);
    remote.reset();
    concentrator.reset();
    NodesTest::TearDown();
    if (auth) auth->stop();
  }
  void adjustDatalayer(comm::datalayer::DatalayerSystemOptions& options) override {
    // Kept in a member because connect() builds the client address from it.
    port = freeTcpPort();
    options.tcpPortFrontend = port;
    options.tcpPortBackend = freeTcpPort();
    options.tokenValidationSocket = auth->path();
  }
  // A client over TCP that logs in with the token.
  comm::datalayer::IClient& connect(const std::string& token) {
    // One TCP client exists at a time, so a reference returned earlier is invalid after the next
    // call. The token is set before the client is created, so that the new connection uses it.
    delete tcp;
    EXPECT_EQ(remote->setRemoteToken(token), comm::datalayer::DL_OK);
    tcp = remote->factory()->createClient("tcp://127.0.0.1:" + std::to_string(port));
    EXPECT_TRUE(eventually([&] { return tcp->isConnected(); }));
    return *tcp;
  }
  // A handle of 0 means none: the plchandle claim is then left out of the token altogether.
  std::string token(const std::vector<std::string>& scopes, uint64_t plcHandle = 0) {
    nlohmann::json extra = nlohmann::json::object();
    if (plcHandle != 0) extra["plchandle"] = plcHandle;
    return issuer.mint("operator", scopes, 3600, extra);
  }

  // Declared before auth and so destroyed after it, since the service's callback uses the issuer.
  platform::idm::TokenIssuer issuer;
  std::unique_ptr<platform::idm::AuthService> auth;
  std::unique_ptr<Concentrator> concentrator;
  std::unique_ptr<comm::datalayer::DatalayerSystem> remote;
  comm::datalayer::IClient* tcp = nullptr;
  uint32_t port = 0;
};

Variant login(const char* user, const char* password) {
  flatbuffers::FlatBufferBuilder b;
  b.Finish(fbs::CreateAppIdmUserLoginDirect(b, user, password));
  Variant v;
  v.setFlatbuffers(b.GetBufferPointer(), b.GetSize());
  return v;
}

TEST_F(TcpTokenTest, ScopesAndThePlcHandleOfTheTokenDecide) {
  // A user handle of the runtime, made through the administration node.
  Variant handleValue = login("admin", "secret");
  ASSERT_EQ(client->createSync("plc/admin/identity-management/userhandles", &handleValue, ""), comm::datalayer::DL_OK);
  // The variant that carried the login in now holds the new handle. It must not be 0, or token()
  // would drop the claim and "view as admin" would test a token without a handle.
  const uint64_t admin = handleValue.getUint64();
  ASSERT_NE(admin, 0u);

  Variant count;
  count.setValue(int32_t{5});
  Variant v;
  struct Case {
    const char* what;
    std::vector<std::string> scopes;
    uint64_t handle;
    DlResult readCount;
    DlResult writeCount;
    bool readsSecret;
  };
  // Each row differs from a neighbour in scope or handle. With plc.view, the admin handle opens
  // GVL/secret while admin + 1000 fails even on GVL/count; its write is already refused for want
  // of plc.operate.
  const Case cases[] = {
      {"view without handle", {"plc.view"}, 0, comm::datalayer::DL_OK, comm::datalayer::DL_SEC_UNAUTHORIZED, false},
      {"operate without handle", {"plc.operate"}, 0, comm::datalayer::DL_OK, comm::datalayer::DL_OK, false},
      {"view as admin", {"plc.view"}, admin, comm::datalayer::DL_OK, comm::datalayer::DL_SEC_UNAUTHORIZED, true},
      // A handle the runtime never gave out is refused by the runtime.
      {"another handle", {"plc.view"}, admin + 1000, comm::datalayer::DL_SUBMODULE_FAILURE,
       comm::datalayer::DL_SEC_UNAUTHORIZED, false},
      {"no PLC scope", {"datalayer.base"}, admin, comm::datalayer::DL_SEC_UNAUTHORIZED,
       comm::datalayer::DL_SEC_UNAUTHORIZED, false},
  };
  for (const Case& c : cases) {
    comm::datalayer::IClient& remoteClient = connect(token(c.scopes, c.handle));
    v = Variant();
    EXPECT_EQ(remoteClient.readSync("plc/app/Line/sym/GVL/count", &v, ""), c.readCount) << c.what;
    count.setValue(int32_t{5});
    EXPECT_EQ(remoteClient.writeSync("plc/app/Line/sym/GVL/count", &count, ""), c.writeCount) << c.what;
    v = Variant();
    // Only success or failure is compared, as the refusals come from different places; the message
    // prints the actual code.
    const DlResult secret = remoteClient.readSync("plc/app/Line/sym/GVL/secret", &v, "");
    EXPECT_EQ(secret == comm::datalayer::DL_OK, c.readsSecret) << c.what << " " << secret.toString();
  }

  // A token the identity manager revoked is refused at the login.
  const std::string revoked = token({"plc.view"}, admin);
  // Scope and handle equal those of "view as admin", which could read the secret, so the
  // revocation alone accounts for the refusal.
  issuer.revoke(revoked);
  delete tcp;
  ASSERT_EQ(remote->setRemoteToken(revoked), comm::datalayer::DL_OK);
  // Created directly because connect() expects the connection to succeed. The wait after it is
  // short and its result ignored; the failing read decides.
  tcp = remote->factory()->createClient("tcp://127.0.0.1:" + std::to_string(port));
  (void)eventually([&] { return tcp->isConnected(); }, 500);
  v = Variant();
  EXPECT_NE(tcp->readSync("plc/app/Line/sym/GVL/secret", &v, ""), comm::datalayer::DL_OK);
}

}  // namespace
}  // namespace plc::cmp::datalayer::test
