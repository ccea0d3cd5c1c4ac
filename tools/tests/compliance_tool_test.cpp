// nodebus_compliance as a child process against the stand-alone host,
// started as another child with its own base folder and free ports; this
// process attaches a provider with known good and bad nodes to the host.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <zmq.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <mutex>

#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/iprovider.h"
#include "comm/datalayer/node_base.h"
#include "configitem_generated.h"
#include "metadata_generated.h"
#include "reverse_connection_generated.h"
#include "server_settings_generated.h"
#include "platform/idm/identity_manager.h"
#include "platform/idm/token_issuer.h"
#include "support/environment.h"
#include "support/host_process.h"
#include "support/wait.h"
#include "testing/build_path.h"

namespace comm::datalayer {
namespace {

namespace fs = std::filesystem;
using test::runProgram;

const std::string kBanner = "Compliance checker 2.6.4 - 58 rules installed";
const std::string kUsage =
    "\nUsage: nodebus_compliance <options>\n -rules: prints rules\n -connection: connection string to target\n"
    " -path: node of datalayer to be checked (default: all datalayer nodes will be checked)\n"
    " -ignore: ignore rules with format <ruleID1>:[<path1>,<path2>];<ruleID2>:[<path1>,<path3>]\n"
    " -verbose: verbose mode\n"
    " -iscompatible <referencepath> <newpath>: compares 2 directories containing BFBS files for\n" +
    std::string(42, ' ') + "compatible changes. Folder will be searched recursively.\n";

Variant metadata(NodeClass nodeClass, bool read, bool create) {
  flatbuffers::FlatBufferBuilder builder;
  const auto operations = CreateAllowedOperations(builder, read, false, create, false, true);
  const auto description = builder.CreateString("a node");
  const auto url = builder.CreateString("");
  MetadataBuilder table(builder);
  table.add_nodeClass(nodeClass);
  table.add_operations(operations);
  table.add_description(description);
  table.add_descriptionUrl(url);
  builder.Finish(table.Finish());
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return value;
}

// "ctool" (a Folder) with a good and a bad Variable.
class ToolNodes : public NodeBase {
 public:
  void onBrowse(const std::string& address, const ResponseCallback& callback) override {
    Variant names;
    if (address == "ctool") {
      names.setValue(std::vector<std::string>{"bad", "good"});
    } else {
      names.setValue(std::vector<std::string>{});
    }
    callback(DL_OK, &names);
  }
  void onRead(const std::string& address, const Variant*, const ResponseCallback& callback) override {
    if (address == "ctool") {
      callback(DL_INVALID_ADDRESS, nullptr);
      return;
    }
    Variant value;
    value.setValue(int32_t{7});
    callback(DL_OK, &value);
  }
  void onMetadata(const std::string& address, const ResponseCallback& callback) override {
    const Variant value = address == "ctool"       ? metadata(NodeClass_Folder, false, false)
                          : address == "ctool/bad" ? metadata(NodeClass_Variable, true, true)
                                                   : metadata(NodeClass_Variable, true, false);
    callback(DL_OK, &value);
  }
};

// Keys hold characters such as "&", "#" and "?" that end a query value.
std::string percentEncoded(const std::string& text) {
  static const char* const hex = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : text) {
    if (std::isalnum(c) != 0) {
      out.push_back(static_cast<char>(c));
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0xF];
    }
  }
  return out;
}

class ComplianceToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("SNAP_DATA");
    // Both folders are made below the run's temporary folder.
    const char* tmp = std::getenv("TMPDIR");
    ASSERT_FALSE(m_dir.path().empty() || m_toolTmp.path().empty()) << "no folder below " << (tmp != nullptr ? tmp : "/tmp");
    m_frontendPort = test::freeTcpPort();
    m_backendPort = test::freeTcpPort();
    std::vector<std::string> hostOptions{
        "--config",        test::writeHostConfig(m_dir.path(), testing_support::buildPathList(HOST_TEST_BUNDLES)),
        "--base-dir",      m_dir.path(),
        "--frontend-port", std::to_string(m_frontendPort),
        "--backend-port",  std::to_string(m_backendPort)};
    if (!m_tokenCheck) hostOptions.push_back("--no-token-check");
    ASSERT_TRUE(m_host.start(testing_support::buildPath(DATALAYER_HOST_PATH), hostOptions));
    ASSERT_TRUE(m_host.waitReady());
    // The tool's own system takes the temporary folder as its base.
    setenv("TMPDIR", m_toolTmp.path().c_str(), 1);

    DatalayerSystemOptions options;
    options.startPauseMs = 0;
    options.clientOptions.reconnectMs = 50;
    options.providerOptions.reconnectMs = 50;
    m_system = std::make_unique<DatalayerSystem>(m_dir.path(), options);
    m_system->start(false);
    m_provider = m_system->factory()->createProvider("ipc://");
    ASSERT_EQ(m_provider->registerNode("ctool", &m_nodes), DlResult(DL_OK));
    ASSERT_EQ(m_provider->registerNode("ctool/*", &m_nodes), DlResult(DL_OK));
    ASSERT_EQ(m_provider->start(), DlResult(DL_OK));
    IClient* client = m_system->factory()->createClient("ipc://");
    Variant value;
    EXPECT_TRUE(test::eventually([&] { return client->readSync("ctool/good", &value, "") == DlResult(DL_OK); }));
    delete client;
  }
  void TearDown() override {
    if (m_provider != nullptr) {
      m_provider->stop();
      delete m_provider;
    }
    m_system.reset();
    EXPECT_EQ(m_host.stop(), 0);
  }
  test::ProgramRun tool(const std::vector<std::string>& args) { return runProgram(testing_support::buildPath(NODEBUS_COMPLIANCE_PATH), args); }
  std::string ipcEndpoint() const { return m_host.value("listening ipc frontend "); }

  // Off: TCP peers pass with any token.
  bool m_tokenCheck = false;
  test::TempDir m_dir{"ctool"};
  test::TempDir m_toolTmp{"ctooltmp"};
  int m_frontendPort = 0;
  int m_backendPort = 0;
  test::HostProcess m_host;
  std::unique_ptr<DatalayerSystem> m_system;
  IProvider* m_provider = nullptr;
  ToolNodes m_nodes;
};

TEST_F(ComplianceToolTest, ChecksOverIpcWithBannerReportLinesAndSummary) {
  ASSERT_FALSE(ipcEndpoint().empty());
  const test::ProgramRun run = tool({"-connection", ipcEndpoint(), "-path", "ctool"});
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_EQ(run.out, kBanner + " \nconnect to " + ipcEndpoint() + "\n" +
                         "ctool/bad Rule0103: variable must not be createable\n" +
                         "\nPaths checked: 3 Errors: 1 Warnings: 0");
}

// "ipc://" alone finds the host below SNAP_DATA when it names the host's
// folder.
TEST_F(ComplianceToolTest, IpcWithoutPathReachesTheHostBelowSnapData) {
  const char* snap = std::getenv("SNAP_DATA");
  const std::string saved = snap != nullptr ? snap : "";
  setenv("SNAP_DATA", m_dir.path().c_str(), 1);
  const test::ProgramRun run = tool({"-connection", "ipc://", "-path", "ctool"});
  if (snap != nullptr) {
    setenv("SNAP_DATA", saved.c_str(), 1);
  } else {
    unsetenv("SNAP_DATA");
  }
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_EQ(run.out, kBanner + " \nconnect to ipc://\n" + "ctool/bad Rule0103: variable must not be createable\n" +
                         "\nPaths checked: 3 Errors: 1 Warnings: 0");
}

TEST_F(ComplianceToolTest, IgnoreAndVerbose) {
  const test::ProgramRun run =
      tool({"-connection", ipcEndpoint(), "-path", "ctool", "-ignore", "103:ctool/b.*", "-verbose", "1"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.out, kBanner + " \nconnect to " + ipcEndpoint() + "\nctool \nctool/bad \nctool/good \n" +
                         "\nPaths checked: 3 Errors: 0 Warnings: 0");
  // Verbose as the last argument stays off.
  const test::ProgramRun quiet = tool({"-connection", ipcEndpoint(), "-path", "ctool/good", "-verbose"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.out.find("ctool/good \n"), std::string::npos);
}

TEST_F(ComplianceToolTest, ChecksOverTcpWithKeyAndTokenInTheQuery) {
  const std::string key = m_host.value("server public key ");
  ASSERT_EQ(key.size(), 40u);
  const std::string connection =
      "tcp://127.0.0.1:" + std::to_string(m_frontendPort) + "?publickey=" + percentEncoded(key) + "&token=tooltoken";
  const test::ProgramRun run = tool({"-connection", connection, "-path", "ctool"});
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_NE(run.out.find("ctool/bad Rule0103: variable must not be createable\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("tooltoken"), std::string::npos);
  EXPECT_NE(run.out.find("\nPaths checked: 3 Errors: 1 Warnings: 0"), std::string::npos);
}

TEST_F(ComplianceToolTest, UnreachableDataLayerFailsWithOneError) {
  const std::string connection = "tcp://127.0.0.1:" + std::to_string(test::freeTcpPort());
  const test::ProgramRun run = tool({"-connection", connection});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, kBanner + " \nconnect to " + connection + "\n  ... failed\n\nPaths checked: 0 Errors: 1 Warnings: 0");
}

// Host A forwards "plcB2" to host B and serves B a reverse connection, under
// which B shows A as "plcA": A's tree holds B's, which holds A's again. The
// check of A walks B once and does not enter A again below B.
TEST_F(ComplianceToolTest, ForwardAndReverseConnectionBetweenTwoHostsAreWalkedOnce) {
  test::TempDir dirB{"ctoolb"};
  test::HostProcess hostB;
  ASSERT_TRUE(hostB.start(testing_support::buildPath(DATALAYER_HOST_PATH),
                          {"--config", test::writeHostConfig(dirB.path(), testing_support::buildPathList(HOST_TEST_BUNDLES)),
                           "--base-dir", dirB.path(), "--frontend-port", std::to_string(test::freeTcpPort()),
                           "--backend-port", std::to_string(test::freeTcpPort()), "--no-token-check"}));
  ASSERT_TRUE(hostB.waitReady());
  const auto table = [](flatbuffers::FlatBufferBuilder& builder) {
    Variant value;
    value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
    return value;
  };
  std::unique_ptr<IClient> onA(m_system->factory()->createClient("ipc://"));
  {
    flatbuffers::FlatBufferBuilder builder;
    builder.Finish(remote::CreateConfigItem(builder, builder.CreateString("plcB2"),
                                            builder.CreateString("ipc://" + dirB.path() + "/.datalayer/frontend/2069")));
    Variant item = table(builder);
    ASSERT_TRUE(test::eventually([&] { return onA->createSync("devices/remotes", &item, "") == DlResult(DL_OK); }));
  }
  {
    Variant current;
    ASSERT_EQ(onA->readSync("datalayer/server/settings", &current, ""), DlResult(DL_OK));
    ServerSettingsT settings;
    flatbuffers::GetRoot<ServerSettings>(current.getData())->UnPackTo(&settings);
    settings.experimentalFeatures = {"reverse-connections"};
    flatbuffers::FlatBufferBuilder builder;
    builder.Finish(ServerSettings::Pack(builder, &settings));
    Variant written = table(builder);
    ASSERT_EQ(onA->writeSync("datalayer/server/settings", &written, ""), DlResult(DL_OK));
  }
  {
    flatbuffers::FlatBufferBuilder builder;
    builder.Finish(remote::CreateReverseConnection(
        builder, builder.CreateString("r1"), builder.CreateString("ipc://" + dirB.path() + "/.datalayer/backend/2070"),
        builder.CreateString("plcA")));
    const Variant record = table(builder);
    ASSERT_TRUE(test::eventually([&] {
      Variant copy = record;
      return onA->createSync("datalayer/reverse-connections", &copy, "") == DlResult(DL_OK);
    }));
  }
  Variant value;
  ASSERT_TRUE(test::eventually([&] {
    return onA->readSync("devices/remotes/plcB2/devices/remotes/plcA/ctool/good", &value, "") == DlResult(DL_OK);
  })) << "the loop through both hosts is up";

  const test::ProgramRun run = tool({"-connection", ipcEndpoint(), "-verbose", "1"});
  ASSERT_GE(run.status, 0) << "the check did not end\n" << run.out.substr(run.out.size() > 4000 ? run.out.size() - 4000 : 0);
  const std::string loop = "devices/remotes/plcB2/devices/remotes/plcA";
  EXPECT_NE(run.out.find("\n" + loop + " data layer checked already (remote loop), not entered again\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("\n" + loop + "/"), std::string::npos) << "A is walked again below B";
  EXPECT_NE(run.out.find("\ndevices/remotes/plcB2/datalayer/curvemq/publickey \n"), std::string::npos) << "B is walked";
  // A's own nodes once each, and the walk goes on after the remotes.
  const size_t bad = run.out.find("\nctool/bad Rule0103: variable must not be createable\n");
  EXPECT_NE(bad, std::string::npos);
  EXPECT_EQ(run.out.find("ctool/bad Rule0103", bad + 2), std::string::npos);
  EXPECT_NE(run.out.find("\ntypes \n", run.out.find(loop)), std::string::npos) << "the walk ends after the remotes";
  EXPECT_NE(run.out.find("\nPaths checked: "), std::string::npos);
  onA.reset();
  EXPECT_EQ(hostB.stop(), 0);
}

// A host that checks tokens and has no service that could confirm one:
// the broker refuses every request of the tool, so the start node answers
// nothing and its rules report that, as for any node without data.
class ComplianceToolTokenTest : public ComplianceToolTest {
 protected:
  ComplianceToolTokenTest() { m_tokenCheck = true; }
  // The certificate folder of an identity manager beside the host.
  test::TempDir m_idmDir{"ctoolidm"};
};

TEST_F(ComplianceToolTokenTest, RefusedTokenLeavesTheStartNodeWithoutDataAndFails) {
  const std::string key = m_host.value("server public key ");
  ASSERT_EQ(key.size(), 40u);
  const std::string base = "tcp://127.0.0.1:" + std::to_string(m_frontendPort) + "?publickey=" + percentEncoded(key);
  for (const std::string token : {"tooltoken", "eyJhbGciOiJub25lIn0.eyJzdWIiOiJ0b29sIn0.c2lnbmF0dXJl"}) {
    for (const std::string path : {"ctool", ""}) {
      const test::ProgramRun run = tool({"-connection", base + "&token=" + token, "-path", path});
      EXPECT_EQ(run.status, 3) << run.out << run.err;
      EXPECT_EQ(run.out, kBanner + " \nconnect to " + base + "&token=***\n" + path +
                             " Rule0001: metadata does not exist\n" + path +
                             " Rule0003: metadata is not from type types/datalayer/metadata\n" + path +
                             " Rule0407: Top level must be a folder\n\nPaths checked: 1 Errors: 3 Warnings: 0")
          << "token " << token << ", path \"" << path << "\"";
    }
  }
}

// A forward whose token the remote refuses has nothing to walk below it;
// one without its remote answers through dlcall as the forward's answer.
TEST_F(ComplianceToolTokenTest, ForwardsWhoseRemoteRefusesOrIsAwayShowNothingBelow) {
  const std::string key = m_host.value("server public key ");
  ASSERT_EQ(key.size(), 40u);
  std::unique_ptr<IClient> onA(m_system->factory()->createClient("ipc://"));
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(remote::CreateConfigItem(
      builder, builder.CreateString("plcR"),
      builder.CreateString("tcp://127.0.0.1:" + std::to_string(m_frontendPort) + "?publickey=" + percentEncoded(key) +
                           "&token=refusedtoken")));
  Variant item;
  item.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  ASSERT_TRUE(test::eventually([&] {
    Variant copy = item;
    return onA->createSync("devices/remotes", &copy, "") == DlResult(DL_OK);
  }));
  Variant value;
  DlResult read(DL_OK);
  ASSERT_TRUE(test::eventually([&] {
    read = onA->readSync("devices/remotes/plcR/ctool/good", &value, "");
    return read == DlResult(DL_SEC_INVALIDSESSION);
  })) << read.toString();
  const test::ProgramRun run = tool({"-connection", ipcEndpoint(), "-path", "devices/remotes"});
  EXPECT_EQ(run.out.find("not entered"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("\ndevices/remotes/plcR/"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("refusedtoken"), std::string::npos) << run.out;
  EXPECT_EQ(onA->removeSync("devices/remotes/plcR", ""), DlResult(DL_OK));

  // A forward with nobody at its remote: dlcall shows the local host's
  // answer for it, not a lost connection to the host.
  flatbuffers::FlatBufferBuilder nobody;
  nobody.Finish(remote::CreateConfigItem(
      nobody, nobody.CreateString("plcN"),
      nobody.CreateString("tcp://127.0.0.1:" + std::to_string(test::freeTcpPort()) + "?publickey=" +
                          percentEncoded(key) + "&token=abc")));
  Variant unreachable;
  unreachable.setFlatbuffers(nobody.GetBufferPointer(), nobody.GetSize());
  ASSERT_EQ(onA->createSync("devices/remotes", &unreachable, ""), DlResult(DL_OK));
  ASSERT_TRUE(test::eventually([&] {
    return onA->readSync("devices/remotes/plcN/ctool/good", &value, "") == DlResult(DL_CLIENT_NOT_CONNECTED);
  }));
  const test::ProgramRun call = runProgram(testing_support::buildPath(DLCALL_PATH),
                                           {"--base-dir", m_dir.path(), "read", "devices/remotes/plcN/ctool/good"});
  EXPECT_EQ(call.status, 1) << call.out << call.err;
  EXPECT_EQ(call.out, "DL_CLIENT_NOT_CONNECTED\n");
  EXPECT_EQ(call.err, "dlcall: the answer of the forward devices/remotes/plcN: it has no connection to its remote\n");
  EXPECT_EQ(onA->removeSync("devices/remotes/plcN", ""), DlResult(DL_OK));
}

// A connection that does not come up, whichever part of the string is
// wrong: the check fails with its one error, and dlcall names the client's
// status and what is missing or refused.
TEST_F(ComplianceToolTokenTest, EachConnectFailureFailsTheCheckAndDlcallNamesItsCause) {
  const std::string key = m_host.value("server public key ");
  ASSERT_EQ(key.size(), 40u);
  platform::idm::TokenIssuer issuer;
  platform::idm::IdentityManager idm(issuer, m_idmDir.path());
  idm.addUser("admin", platform::idm::User{"secret", {"kelvane-device.all.rwx"}});
  ASSERT_TRUE(idm.start());
  const std::string host = "127.0.0.1:" + std::to_string(m_frontendPort);
  const std::string nobody = "127.0.0.1:" + std::to_string(test::freeTcpPort());
  const std::string withKey = "publickey=" + percentEncoded(key);
  // A key of the right form that is not the broker's, as one of an earlier
  // start; and the broker's key with a character that ends a query value.
  char other[41] = {};
  char otherSecret[41] = {};
  ASSERT_EQ(zmq_curve_keypair(other, otherSecret), 0);
  const std::string oldKey = "publickey=" + percentEncoded(other);
  const std::string unencoded = "publickey=" + key.substr(0, 20) + "#" + key.substr(21);
  const std::string idmAt = "https://127.0.0.1:" + std::to_string(idm.port());
  const std::string noBroker =
      "DL_CLIENT_NOT_CONNECTED: no broker answered with that public key: the key is not the running broker's (new "
      "at each start), or no broker listens there";
  struct Case {
    std::string connection;
    bool trustIdm;
    std::string why;
  };
  const std::vector<Case> cases = {
      {"tcp://" + host + "?" + withKey, false,
       "DL_CLIENT_NOT_CONNECTED: the token is missing (token=... or user:password@ in the connection string)"},
      {"tcp://" + host + "?token=abc", false,
       "DL_INVALID_CONFIGURATION: the broker's public key is missing (publickey=... in the connection string)"},
      {"tcp://" + host + "?token=abc&publickey=short", false,
       "DL_INVALID_CONFIGURATION: the broker's public key is not 40 characters (percent-encode it in publickey=...)"},
      {"tcp://" + host + "?token=abc&" + unencoded, false,
       "DL_INVALID_CONFIGURATION: the broker's public key is cut by a \"#\" in it (percent-encode it in "
       "publickey=..., \"#\" as %23)"},
      {"tcp://" + host + "?token=abc&" + oldKey, false, noBroker},
      // The key before the token, with a "#" of its own: the token would be a fragment. It is refused
      // before any connect, and the token stays masked ("wrong" must not show).
      {"tcp://" + host + "?publickey=" + percentEncoded(key.substr(0, 20)) + "#" + percentEncoded(key.substr(21)) +
           "&token=wrong",
       false,
       "DL_INVALID_CONFIGURATION: the broker's public key is cut by a \"#\" in it (percent-encode it in "
       "publickey=..., \"#\" as %23)"},
      // The same with a "&" before the "#", which ends the key's value first.
      {"tcp://" + host + "?publickey=" + percentEncoded(key.substr(0, 10)) + "&" + percentEncoded(key.substr(11, 9)) +
           "#" + percentEncoded(key.substr(21)) + "&token=wrong",
       false,
       "DL_INVALID_CONFIGURATION: the broker's public key is cut by a \"#\" in it (percent-encode it in "
       "publickey=..., \"#\" as %23)"},
      {"tcp://" + nobody + "?token=abc&" + withKey, false, noBroker},
      {"tcp://admin:wrong@" + host + "?sslport=" + std::to_string(idm.port()) + "&" + withKey, true,
       "DL_SEC_UNAUTHORIZED: the user and password were refused by the identity manager at " + idmAt},
      {"tcp://admin:secret@" + host + "?sslport=" + std::to_string(idm.port()) + "&" + withKey, false,
       "DL_CLIENT_NOT_CONNECTED: the login at " + idmAt +
           " got no answer or its certificate cannot be verified (sslport=PORT of its identity manager; "
           "SSL_CERT_FILE or SSL_CERT_DIR names the certificates to trust)"},
  };
  for (const Case& c : cases) {
    if (c.trustIdm) {
      setenv("SSL_CERT_FILE", idm.caFile().c_str(), 1);
    } else {
      unsetenv("SSL_CERT_FILE");
    }
    const test::ProgramRun run = tool({"-connection", c.connection, "-path", "ctool"});
    unsetenv("SSL_CERT_FILE");
    EXPECT_EQ(run.status, 1) << c.connection << "\n" << run.out << run.err;
    EXPECT_NE(run.out.find("\n  ... failed\n\nPaths checked: 0 Errors: 1 Warnings: 0"), std::string::npos)
        << c.connection << "\n" << run.out;
    EXPECT_EQ(run.out.find("wrong"), std::string::npos) << "the password shows: " << run.out;
    // The report says it all: nothing beside it on standard error.
    EXPECT_EQ(run.err.find("nodebus_compliance"), std::string::npos) << c.connection << "\n" << run.err;
  }
  // dlcall: the cause after "no connection to".
  struct DlcallCase {
    std::vector<std::string> args;
    std::string why;
  };
  const std::vector<DlcallCase> calls = {
      {{"--tcp", host, "--public-key", key},
       "DL_CLIENT_NOT_CONNECTED: the token is missing (token=... or user:password@ in the connection string)"},
      {{"--tcp", nobody, "--public-key", key, "--token", "abc"}, noBroker},
      {{"--tcp", host, "--public-key", other, "--token", "abc"}, noBroker},
      {{"--tcp", host, "--public-key", "short", "--token", "abc"},
       "DL_INVALID_CONFIGURATION: the broker's public key is not 40 characters (give --public-key the 40 characters "
       "of the host's \"server public key\" line)"},
  };
  for (const DlcallCase& c : calls) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"read", "ctool/good"});
    const test::ProgramRun run = runProgram(testing_support::buildPath(DLCALL_PATH), args);
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_EQ(run.err, "dlcall: no connection to tcp://" + c.args[1] + " (" + c.why + ")\n") << c.args[1];
  }
}

// The modes that need no data layer.
class ComplianceToolModes : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TMPDIR", m_tmp.path().c_str(), 1);
    fs::create_directories(oldDir());
    fs::create_directories(newDir());
  }
  std::string oldDir() const { return m_tmp.path() + "/old"; }
  std::string newDir() const { return m_tmp.path() + "/new"; }
  // A compiled test schema: "value" or "value_changed".
  static std::string bfbs(const std::string& name) {
    return testing_support::buildPath(TOOLS_BFBS_DIR) + std::string("/tool_") + name + ".bfbs";
  }
  test::TempDir m_tmp{"ctoolmode"};
};

TEST_F(ComplianceToolModes, UsageWithoutConnectionOrWithHelp) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"-h"}, {"--help", "-connection", "ipc://"}, {"-?"}, {"-connection", ""}}) {
    const test::ProgramRun run = runProgram(testing_support::buildPath(NODEBUS_COMPLIANCE_PATH), args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, kBanner + kUsage);
  }
}

TEST_F(ComplianceToolModes, DlcallSegmentHelpListsTheTestAids) {
  const test::ProgramRun run = runProgram(testing_support::buildPath(DLCALL_PATH), {"segment", "help"});
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<std::string> verbs;
  for (size_t at = 0; at < run.out.size(); at = run.out.find('\n', at) + 1) {
    verbs.push_back(run.out.substr(at, run.out.find(' ', at) - at));
  }
  EXPECT_EQ(verbs, (std::vector<std::string>{"fault", "clear", "lag", "lost", "back", "eeprom", "refuse", "slow",
                                              "<slave>"}))
      << run.out;
  EXPECT_NE(run.out.find("refuse <slave> <state> <AL status> "), std::string::npos) << run.out;
  // The usage names it.
  const test::ProgramRun usage = runProgram(testing_support::buildPath(DLCALL_PATH), {});
  EXPECT_EQ(usage.status, 2);
  EXPECT_NE(usage.err.find("dlcall segment help lists them"), std::string::npos) << usage.err;
}

TEST_F(ComplianceToolModes, RulesThenUsage) {
  const test::ProgramRun run = runProgram(testing_support::buildPath(NODEBUS_COMPLIANCE_PATH), {"-rules"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.rfind(kBanner + " \nList of all rules\n Rule0001: Metadata must exists\n", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("\n Rule0803: Types in types/events must derive from each other (if subtype)\n" + kUsage),
            std::string::npos);
}

TEST_F(ComplianceToolModes, IsCompatibleComparesFoldersAndWinsOverHelp) {
  fs::copy_file(bfbs("value"), oldDir() + "/value.bfbs");
  fs::copy_file(bfbs("value_changed"), newDir() + "/value.bfbs");
  fs::copy_file(bfbs("value"), oldDir() + "/same.bfbs");
  fs::copy_file(bfbs("value"), newDir() + "/same.bfbs");
  fs::copy_file(bfbs("value"), oldDir() + "/gone.bfbs");
  const test::ProgramRun run =
      runProgram(testing_support::buildPath(NODEBUS_COMPLIANCE_PATH), {"-h", "-iscompatible", oldDir(), newDir(), "-connection", "ipc://"});
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find(oldDir() + "/value.bfbs \n\tschemas are not compatible: "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(oldDir() + "/gone.bfbs \n\tmissing in new directory\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Usage"), std::string::npos);
  EXPECT_EQ(run.out.find("Paths checked"), std::string::npos);

  const test::ProgramRun missing = runProgram(testing_support::buildPath(NODEBUS_COMPLIANCE_PATH), {"-iscompatible", m_tmp.path() + "/none"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, kBanner + " path did not exist or is no directory\n");
}

TEST_F(ComplianceToolModes, TwoHundredFiftySixErrorsDoNotEndWithStatusZero) {
  // The low eight bits of 256 are 0: a run with errors would pass as clean.
  for (int i = 0; i < 256; ++i) {
    fs::copy_file(bfbs("value"), oldDir() + "/v" + std::to_string(i) + ".bfbs");
    fs::copy_file(bfbs("value_changed"), newDir() + "/v" + std::to_string(i) + ".bfbs");
  }
  const test::ProgramRun run =
      runProgram(testing_support::buildPath(NODEBUS_COMPLIANCE_PATH), {"-iscompatible", oldDir(), newDir()});
  EXPECT_EQ(run.status, 255) << run.out;
}

TEST_F(ComplianceToolModes, ValuesThatDoNotConvertAreRefused) {
  const test::ProgramRun run = runProgram(testing_support::buildPath(NODEBUS_COMPLIANCE_PATH), {"-connection", "tcp://h\xff\xfe"});
  // Under a locale that takes any byte the value converts and the run
  // fails to connect instead; either way it ends with an error.
  EXPECT_EQ(run.status, 1) << run.out << run.err;
}

TEST_F(ComplianceToolModes, ValuesOutsideAsciiAreRefusedInTheLocaleTheToolStartsWith) {
  // The tool keeps the C locale whatever the environment names: an address
  // in UTF-8 does not convert, and nothing is connected.
  const test::ProgramRun run = runProgram(testing_support::buildPath(NODEBUS_COMPLIANCE_PATH),
                                          {"-connection", "ipc://", "-path", "gr\xc3\xbc\xc3\x9f"});
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_NE(run.err.find("error: argument 4 cannot be converted in the current locale"), std::string::npos)
      << run.err;
  EXPECT_EQ(run.out.find("connect to"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace comm::datalayer
