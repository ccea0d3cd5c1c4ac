// The bundle in the controller host, a child process with its own base
// directory and ports, next to the platform bundles: the component starts
// once its four required services are there and serves its nodes; without
// the scheduler it waits and serves none.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <array>
#include <memory>
#include <algorithm>
#include <set>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "channel_cfg_generated.h"
#include "comm/osci/osci_state.h"
#include "comm/datalayer/datalayer_factory.h"
#include "comm/datalayer/datalayer_system.h"
#include "comm/datalayer/iclient.h"
#include "diagnosis_generated.h"
#include "metadata_generated.h"
#include "oscilloscope_rec_generated.h"
#include "oscilloscope_state_generated.h"
#include "rec_allsignals_generated.h"
#include "osci_influxDB_generated.h"
#include "persistence_param_generated.h"
#include "platform/idm/auth_service.h"
#include "platform/idm/token_issuer.h"
#include "buffer_cfg_generated.h"
#include "scope_generated.h"
#include "time_generated.h"
#include "trigger_cfg_generated.h"
#include "view_channel_generated.h"
#include "testing/free_port.h"
#include "testing/host_child.h"
#include "support/osci_test_support.h"
#include "oscilloscope/instance/osci_utf8.h"
#include "testing/build_path.h"

namespace osci_test {
using testing_support::HostChild;
namespace {

namespace dl = comm::datalayer;
constexpr const char* COMPONENT = "component com.velorkelvane.comm.oscilloscope/osciRuntime ";

using testing_support::freeTcpPort;

template <class Check>
bool eventually(Check check, int timeoutMs = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (check()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return check();
}

class HostBundleTest : public ::testing::Test {
 protected:
  void SetUp() override { unsetenv("SNAP_DATA"); }
  void TearDown() override {
    tcp.reset();
    if (remote) remote->stop(false);
    remote.reset();
    delete client;
    client = nullptr;
    if (system) system->stop(false);
    system.reset();
    host.finish(true);
    if (auth) auth->stop();
  }
  std::string config(const std::vector<std::string>& bundles) {
    std::string list;
    for (const std::string& b : bundles) list += (list.empty() ? "\"" : ", \"") + b + "\"";
    const std::string path = dir.path() + "/host.json";
    std::ofstream(path) << R"({"properties": {}, "bundles": [)" << list << "]}";
    return path;
  }
  // With the token check, TCP peers need a token that the authentication
  // stand-in below the host's SNAP_DATA confirms.
  bool startHost(const std::vector<std::string>& bundles, bool tokenCheck = false) {
    frontendPort = freeTcpPort();
    std::vector<std::string> args = {"--config",        config(bundles),
                                     "--base-dir",      dir.path(),
                                     "--frontend-port", std::to_string(frontendPort),
                                     "--backend-port",  std::to_string(freeTcpPort())};
    if (tokenCheck) {
      std::filesystem::create_directories(dir.path() + "/data/auth-service");
      auth = std::make_unique<platform::idm::AuthService>(dir.path() + "/data/auth-service/token-validation.sock",
                                                          [this](const std::string& t) { return issuer.isValid(t); });
      if (!auth->start()) return false;
    } else {
      args.push_back("--no-token-check");
    }
    return host.start(testing_support::buildPath(HOST_PROGRAM), args) && host.readUntil("ready");
  }
  // A client over TCP whose token grants the scopes.
  dl::IClient* connectTcp(const std::vector<std::string>& scopes) {
    std::string key;
    for (const std::string& line : host.lines())
      if (line.rfind("server public key ", 0) == 0) key = line.substr(18);
    dl::DatalayerSystemOptions options;
    options.startPauseMs = 0;
    options.tcpPortFrontend = 0;
    options.tcpPortBackend = 0;
    options.clientOptions.reconnectMs = 50;
    remote = std::make_unique<dl::DatalayerSystem>(dir.path() + "/remote", options);
    remote->start(false);
    EXPECT_EQ(remote->setRemotePublicKey(key), dl::DL_OK);
    EXPECT_EQ(remote->setRemoteToken(issuer.mint("operator", scopes, 3600, nlohmann::json::object())), dl::DL_OK);
    tcp.reset(remote->factory()->createClient("tcp://127.0.0.1:" + std::to_string(frontendPort)));
    EXPECT_TRUE(eventually([&] { return tcp->isConnected(); }));
    return tcp.get();
  }
  void connect() {
    dl::DatalayerSystemOptions options;
    options.startPauseMs = 0;
    options.tcpPortFrontend = 0;
    options.tcpPortBackend = 0;
    options.clientOptions.reconnectMs = 50;
    system = std::make_unique<dl::DatalayerSystem>(dir.path(), options);
    system->start(false);
    client = system->factory()->createClient("ipc://");
    ASSERT_TRUE(eventually([&] { return client->isConnected(); }));
  }
  bool operating() {
    dl::Variant state;
    return client->readSync("system/state", &state, "") == dl::DL_OK && state.getType() == dl::VariantType::STRING &&
           std::string(state.getString()) == "OPERATING";
  }
  std::set<std::string> listedNodes() {
    dl::Variant list;
    std::set<std::string> out;
    if (static_cast<int32_t>(client->readSync("datalayer/nodes", &list, "")) < 0) return out;
    const char* const* table = list.getStringTable();
    for (size_t i = 0; table != nullptr && i < list.getCount(); ++i) out.insert(table[i]);
    return out;
  }

  // A scope of the broker for the tokens that name it.
  void grantScope(const std::string& identifier, std::vector<std::string> rwx, std::vector<std::string> r) {
    dl::ScopeT scope;
    scope.identifier = identifier;
    scope.permissionsRWX = std::move(rwx);
    scope.permissionsR = std::move(r);
    flatbuffers::FlatBufferBuilder builder;
    builder.Finish(dl::Scope::Pack(builder, &scope));
    dl::Variant value;
    value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
    ASSERT_EQ(client->createSync("datalayer/security/scopes", &value, ""), dl::DL_OK);
  }
  std::vector<std::string> instances() {
    dl::Variant list;
    std::vector<std::string> out;
    if (static_cast<int32_t>(client->browseSync("oscilloscope/instances", &list, "")) < 0) return out;
    const char* const* table = list.getStringTable();
    for (size_t i = 0; table != nullptr && i < list.getCount(); ++i) out.push_back(table[i]);
    std::sort(out.begin(), out.end());
    return out;
  }
  void makeInstance(const std::string& instance) {
    dl::Variant name;
    name.setValue(instance);
    ASSERT_EQ(client->createSync("oscilloscope/instances", &name, ""), dl::DL_OK) << instance;
  }

  TempDir dir;
  HostChild host;
  std::unique_ptr<dl::DatalayerSystem> system;
  dl::IClient* client = nullptr;
  int frontendPort = 0;
  platform::idm::TokenIssuer issuer;
  std::unique_ptr<platform::idm::AuthService> auth;
  std::unique_ptr<dl::DatalayerSystem> remote;
  std::unique_ptr<dl::IClient> tcp;
};

dl::Variant channelValue(const std::string& name, const std::string& source, int8_t type) {
  flatbuffers::FlatBufferBuilder builder;
  builder.ForceDefaults(true);
  builder.Finish(comm::osci::fbtypes::CreateChannelCfgDirect(builder, name.c_str(), "", source.c_str(), "", type, ""));
  dl::Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return value;
}

std::string diagnosisText(const dl::Variant& value) {
  if (value.getType() != dl::VariantType::FLATBUFFERS) return "<no table>";
  const auto* diagnosis = flatbuffers::GetRoot<dl::Diagnosis>(value.getData());
  return diagnosis->dynamicDescription() != nullptr ? diagnosis->dynamicDescription()->str() : "<no text>";
}

dl::Variant persistenceRequest(const std::string& path, const std::string& phase) {
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(dl::CreatePersistenceParamDirect(builder, path.c_str(), "id", phase.c_str()));
  dl::Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return value;
}

dl::Variant influxValue(const std::string& host, const std::string& org, const std::string& token,
                        const std::string& bucket) {
  flatbuffers::FlatBufferBuilder builder;
  builder.ForceDefaults(true);
  builder.Finish(
      comm::osci::fbtypes::CreateinfluxDBDirect(builder, false, host.c_str(), org.c_str(), token.c_str(), bucket.c_str()));
  dl::Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return value;
}

const comm::osci::fbtypes::influxDB* influxOf(const dl::Variant& value) {
  return flatbuffers::GetRoot<comm::osci::fbtypes::influxDB>(value.getData());
}

// The storage file below the host's persistence root, wherever that lies.
std::string storageFileText(const std::string& base) {
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(base, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->path().filename() != "osci-storageConfiguration.json") continue;
    std::ifstream in(it->path());
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  return {};
}

dl::Variant channelTexts(const std::string& name, const std::string& alias, const std::string& source,
                         const std::string& unit) {
  flatbuffers::FlatBufferBuilder builder;
  builder.ForceDefaults(true);
  builder.Finish(comm::osci::fbtypes::CreateChannelCfgDirect(builder, name.c_str(), alias.c_str(), source.c_str(), "",
                                                             1, unit.c_str()));
  dl::Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return value;
}

dl::Variant viewValue(const std::string& source, const std::string& color) {
  flatbuffers::FlatBufferBuilder builder;
  builder.ForceDefaults(true);
  builder.Finish(comm::osci::fbtypes::CreateViewChannelDirect(builder, source.c_str(), color.c_str(), true, 0));
  dl::Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return value;
}

// With trigger type 0 (none) the name and level are kept as they are given.
dl::Variant triggerValue(const std::string& name, const std::string& level) {
  flatbuffers::FlatBufferBuilder builder;
  builder.ForceDefaults(true);
  builder.Finish(comm::osci::fbtypes::CreateTriggerCfgDirect(builder, 0, name.c_str(), level.c_str(), 10.0));
  dl::Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return value;
}

// An instance's saved file below the host's persistence root.
std::string instanceFileText(const std::string& base, const std::string& instance) {
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(base, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->path().filename() != instance + ".json") continue;
    std::ifstream in(it->path());
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  return {};
}

const std::vector<std::string> PLATFORM = {testing_support::buildPath(DLSERVICE_BUNDLE), testing_support::buildPath(LOGSVC_BUNDLE), testing_support::buildPath(SCHED_BUNDLE), testing_support::buildPath(SYSHANDLER_BUNDLE)};

TEST_F(HostBundleTest, StartsWithThePlatformBundlesAndServesItsNodes) {
  std::vector<std::string> bundles = PLATFORM;
  bundles.push_back(testing_support::buildPath(OSCI_BUNDLE));
  ASSERT_TRUE(startHost(bundles)) << host.errors();
  // The component's start registered "osciruntime" at the scheduler: a
  // refusal would have failed it.
  EXPECT_TRUE(host.readUntil(std::string(COMPONENT) + "started")) << host.errors();
  const long init = host.position("call of 'Oscilloscope: comm::osci::OsciBundle::init'...");
  ASSERT_GE(init, 0);
  EXPECT_EQ(host.position("Initializing Comm.Osci 1.0.0"), init + 1);
  EXPECT_GT(host.position("call of 'Oscilloscope: comm::osci::OsciBundle::start'..."), init);
  // Its diagnosis texts were found in the bundle and taken by the log service.
  EXPECT_EQ(host.errors().find("Calling 'registerDefaultDiagnoses' failed"), std::string::npos) << host.errors();
  connect();
  ASSERT_TRUE(eventually([&] { return listedNodes().count("oscilloscope/instances/*") != 0; })) << host.errors();
  const std::set<std::string> listed = listedNodes();
  for (const char* address : {"oscilloscope/system/cfg/save", "oscilloscope/admin/cfg/load", "oscilloscope/storage",
                              "oscilloscope/instances/*/cfg/save"})
    EXPECT_EQ(listed.count(address), 1u) << address;

  // The restore of the saved configuration after boot runs once the
  // callable has its task's cycle, which the scheduler hands over in
  // SERVICE, before the system goes on to OPERATING.
  ASSERT_TRUE(eventually([&] { return operating(); }, 15000));

  // An instance made over ipc, saved and listed; its schema came from the
  // bundle's bfbs/ folder.
  // Names that are no UTF-8 pass the node's name rule and are refused by
  // the instance manager; they would be taken and then fail every save.
  for (const std::string bad : {"scope\xC3", "sc\xBFope", "scope\xC0\xAF"}) {
    dl::Variant refused;
    refused.setValue(bad);
    EXPECT_EQ(client->createSync("oscilloscope/instances", &refused, ""), dl::DL_CREATION_FAILED) << bad;
  }
  dl::Variant name;
  name.setValue(std::string("hostscope"));
  ASSERT_EQ(client->createSync("oscilloscope/instances", &name, ""), dl::DL_OK);
  dl::Variant browse;
  ASSERT_EQ(client->browseSync("oscilloscope/instances", &browse, ""), dl::DL_OK);
  ASSERT_EQ(browse.getCount(), 1u);
  EXPECT_STREQ(browse.getStringTable()[0], "hostscope");
  dl::Variant schema;
  EXPECT_EQ(client->readSync("types/oscilloscope/instances/cfg", &schema, ""), dl::DL_OK);
  dl::Variant none;
  EXPECT_EQ(client->createSync("oscilloscope/instances/hostscope/cfg/save", &none, ""), dl::DL_OK);

  // A new single-shot instance without channels: every command but stop is
  // refused and the instance stays unconfigured.
  const std::pair<const char*, dl::DlResult> commands[] = {
      {"start", dl::DL_SUBMODULE_FAILURE}, {"stop", dl::DL_OK},    {"trigger", dl::DL_FAILED},
      {"reset", dl::DL_FAILED},            {"disable", dl::DL_FAILED}, {"recovery", dl::DL_FAILED}};
  for (const auto& [command, expected] : commands) {
    dl::Variant any;
    EXPECT_EQ(client->createSync(std::string("oscilloscope/instances/hostscope/cmd/") + command, &any, ""), expected)
        << command;
  }
  dl::Variant unconfigured;
  ASSERT_EQ(client->readSync("oscilloscope/instances/hostscope/state/opstate", &unconfigured, ""), dl::DL_OK);
  EXPECT_EQ(unconfigured.getType(), dl::VariantType::INT32);
  EXPECT_EQ(unconfigured.getInt32(), 0);

  // Answers a client gets from the save and load nodes and the number
  // nodes of an instance: every failed save or load alike, whatever the
  // persistence manager refused.
  // The trigger writes: a table with every field, and one whose writer
  // left out the scalars that hold their defaults.
  enum Op { Create, Read, Remove, Browse, WriteTrigger, WriteTriggerNoDefaults, WriteBuffer, WriteBufferNoDefaults };
  struct Case {
    Op op;
    std::string address;
    std::string folder;  // the create's string value; empty for none
    dl::DlResult result;
    std::string text;    // the diagnosis text; empty for a success
    uint32_t main;
    uint32_t detail;
  };
  const std::string failedSaveLoad = "backup or restore failed ,DLResult: DL_SUBMODULE_FAILURE";
  const Case cases[] = {
      {Create, "oscilloscope/instances/ghost/cfg/save", "", dl::DL_SUBMODULE_FAILURE, failedSaveLoad, 0x100F0009,
       0x0C310394},
      {Create, "oscilloscope/instances/ghost/cfg/load", "", dl::DL_SUBMODULE_FAILURE, failedSaveLoad, 0x100F0009,
       0x0C310394},
      {Create, "oscilloscope/system/cfg/save", "../outside", dl::DL_SUBMODULE_FAILURE, failedSaveLoad, 0x100F0009,
       0x0C310394},
      {Create, "oscilloscope/instances/hostscope/cfg/save", "/etc", dl::DL_SUBMODULE_FAILURE, failedSaveLoad,
       0x100F0009, 0x0C310394},
      {Read, "oscilloscope/instances/ghost/recordcounter", "", dl::DL_INVALID_HANDLE,
       "ghost: not found  ,DLResult: DL_INVALID_HANDLE", 0x100F0003, 0x0C310413},
      {Read, "oscilloscope/instances/ghost/state/opstate", "", dl::DL_INVALID_HANDLE,
       "ghost: not found  ,DLResult: DL_INVALID_HANDLE", 0x100F0003, 0x0C310413},
      {Read, "oscilloscope/instances/hostscope/recordcounter", "", dl::DL_OK, "", 0, 0},
      {Read, "oscilloscope/instances/hostscope/state/opstate", "", dl::DL_OK, "", 0, 0},
      // Commands of an instance that is not there, and what a command node
      // does not serve.
      {Create, "oscilloscope/instances/ghost/cmd/start", "", dl::DL_INVALID_HANDLE,
       "ghost: no find osci instance  ,DLResult: DL_INVALID_HANDLE", 0x100F0003, 0x0C310413},
      {Create, "oscilloscope/instances/ghost/cmd/stop", "", dl::DL_INVALID_HANDLE,
       "ghost: not found  ,DLResult: DL_INVALID_HANDLE", 0x100F0003, 0x0C310413},
      {Create, "oscilloscope/instances/hostscope/cmd/stop", "", dl::DL_OK, "", 0, 0},
      // A refused command: the node's own result, detail code and text,
      // never the engine's code.
      {Create, "oscilloscope/instances/hostscope/cmd/start", "", dl::DL_SUBMODULE_FAILURE,
       "start osci instance failed ,DLResult: DL_SUBMODULE_FAILURE", 0x100F0003, 0x0C310480},
      {Create, "oscilloscope/instances/hostscope/cmd/trigger", "", dl::DL_FAILED,
       "trigger osci instance failed ,DLResult: DL_FAILED", 0x100F0003, 0x0C310500},
      {Create, "oscilloscope/instances/hostscope/cmd/reset", "", dl::DL_FAILED,
       "reset osci instance failed ,DLResult: DL_FAILED", 0x100F0003, 0x0C310530},
      {Create, "oscilloscope/instances/hostscope/cmd/disable", "", dl::DL_FAILED,
       "Disable osci instance failed ,DLResult: DL_FAILED", 0x100F0003, 0x0C310510},
      {Create, "oscilloscope/instances/hostscope/cmd/recovery", "", dl::DL_FAILED,
       "Recovery osci instance failed ,DLResult: DL_FAILED", 0x100F0003, 0x0C310520},
      {Create, "oscilloscope/instances/ghost/cmd/trigger", "", dl::DL_INVALID_HANDLE,
       "ghost: not found  ,DLResult: DL_INVALID_HANDLE", 0x100F0003, 0x0C310413},
      {Create, "oscilloscope/instances/ghost/cmd/reset", "", dl::DL_INVALID_HANDLE,
       "ghost: not found  ,DLResult: DL_INVALID_HANDLE", 0x100F0003, 0x0C310413},
      {Create, "oscilloscope/instances/ghost/cmd/disable", "", dl::DL_INVALID_HANDLE,
       "ghost: not found  ,DLResult: DL_INVALID_HANDLE", 0x100F0003, 0x0C310413},
      {Create, "oscilloscope/instances/ghost/cmd/recovery", "", dl::DL_INVALID_HANDLE,
       "ghost: not found  ,DLResult: DL_INVALID_HANDLE", 0x100F0003, 0x0C310413},
      {Read, "oscilloscope/instances/hostscope/cmd/start", "", dl::DL_INVALID_VALUE,
       "not implemented ,DLResult: DL_INVALID_VALUE", 0x100F0003, 0x0C310000},
      // The instances and an instance's diagrams.
      {Create, "oscilloscope/instances", "", dl::DL_TYPE_MISMATCH,
       "type of data is not string ,DLResult: DL_TYPE_MISMATCH", 0x100F0003, 0x0C310001},
      {Create, "oscilloscope/instances", "1scope", dl::DL_INVALID_VALUE,
       "Invalid instance name: 1scope ,DLResult: DL_INVALID_VALUE", 0x100F0002, 0x0C310401},
      {Create, "oscilloscope/instances", "hostscope", dl::DL_CREATION_FAILED,
       "Create instance failed ,DLResult: DL_CREATION_FAILED", 0x100F0003, 0x0C310400},
      // A remove answers its code only.
      {Remove, "oscilloscope/instances/ghost", "", dl::DL_FAILED, "", 0, 0},
      {Remove, "oscilloscope/instances/*", "", dl::DL_INVALID_ADDRESS, "", 0, 0},
      {Read, "oscilloscope/instances/ghost", "", dl::DL_OK, "", 0, 0},
      {Create, "oscilloscope/instances/hostscope/cfg/diagrams", "", dl::DL_TYPE_MISMATCH,
       "type of data not string ,DLResult: DL_TYPE_MISMATCH", 0x100F0003, 0x0C311000},
      {Create, "oscilloscope/instances/hostscope/cfg/diagrams", "a-b", dl::DL_INVALID_ADDRESS,
       "Invalid diagram name: a-b ,DLResult: DL_INVALID_ADDRESS", 0x100F0003, 0x0C310802},
      {Create, "oscilloscope/instances/hostscope/cfg/diagrams", "Diagram_0", dl::DL_FAILED,
       "The default diagram Diagram_0 cannot be created again ,DLResult: DL_FAILED", 0x100F0003, 0x0C310803},
      {Create, "oscilloscope/instances/ghost/cfg/diagrams", "D1", dl::DL_INVALID_HANDLE,
       "ghost: not found  ,DLResult: DL_INVALID_HANDLE", 0x100F0003, 0x0C310413},
      {Remove, "oscilloscope/instances/hostscope/cfg/diagrams/Diagram_9", "", dl::DL_FAILED, "", 0, 0},
      {Read, "oscilloscope/instances/hostscope/cfg/diagrams/nothere", "", dl::DL_OK, "", 0, 0},
      // Channels: a read needs the channel element, and a create checks its
      // payload before it looks for the instance.
      {Read, "oscilloscope/instances/hostscope/cfg/channels", "", dl::DL_INVALID_VALUE,
       "channel name is empty ,DLResult: DL_INVALID_VALUE", 0x100F0003, 0x0C310714},
      {Read, "oscilloscope/instances/ghost/cfg/channels/ch1", "", dl::DL_INVALID_HANDLE,
       "ghost: not found  ,DLResult: DL_INVALID_HANDLE", 0x100F0003, 0x0C310413},
      {Create, "oscilloscope/instances/ghost/cfg/channels", "ch1", dl::DL_TYPE_MISMATCH, "", 0, 0},
      {Create, "oscilloscope/instances/hostscope/cfg/channels", "ch1", dl::DL_TYPE_MISMATCH, "", 0, 0},
      // State, diagnosis and recorded values.
      {Read, "oscilloscope/instances/ghost/state", "", dl::DL_INVALID_HANDLE,
       "ghost: not found  ,DLResult: DL_INVALID_HANDLE", 0x100F0003, 0x0C310413},
      {Read, "oscilloscope/instances/ghost/state/diag-info", "", dl::DL_INVALID_HANDLE,
       "ghost: not found  ,DLResult: DL_INVALID_HANDLE", 0x100F0003, 0x0C310413},
      {Read, "oscilloscope/instances/ghost/rec-values", "", dl::DL_INVALID_HANDLE,
       "ghost: not found  ,DLResult: DL_INVALID_HANDLE", 0x100F0003, 0x0C310413},
      {Read, "oscilloscope/instances/ghost/rec-values/allsignals", "", dl::DL_INVALID_HANDLE,
       "ghost: not found  ,DLResult: DL_INVALID_HANDLE", 0x100F0003, 0x0C310413},
      {Read, "oscilloscope/instances/hostscope/rec-values/signals/sig1", "", dl::DL_FAILED,
       "hostscope/signal/sig1: get slices failed! ,DLResult: DL_FAILED", 0x100F0003, 0x0C310003},
      {Read, "oscilloscope/instances/ghost/rec-values/signals/sig1", "", dl::DL_INVALID_HANDLE,
       "ghost: not found  ,DLResult: DL_INVALID_HANDLE", 0x100F0003, 0x0C310413},
      {Read, "oscilloscope/instances/hostscope/state/diag-info", "", dl::DL_OK, "", 0, 0},
      {Read, "oscilloscope/instances/hostscope/rec-values/signals/sig1/1500", "", dl::DL_FAILED,
       "hostscope/signal/sig1/1500: get slice failed! ,DLResult: DL_FAILED", 0x100F0003, 0x0C310003},
      // A signal's slices: none recorded yet, and a slice address names no
      // signal; both browse as an empty list.
      {Browse, "oscilloscope/instances/hostscope/rec-values/signals/sig1", "", dl::DL_OK, "", 0, 0},
      {Browse, "oscilloscope/instances/hostscope/rec-values/signals/sig1/1500", "", dl::DL_OK, "", 0, 0},
      // The node refuses an instance that is not there; the broker answers
      // the client that nothing of that name lies below.
      {Browse, "oscilloscope/instances/ghost/rec-values/signals/sig1", "", dl::DL_INVALID_ADDRESS, "", 0, 0},
      // The trigger time: only read, by an instance that is there.
      {Read, "oscilloscope/instances/ghost/rec-values/trigger-time", "", dl::DL_INVALID_HANDLE,
       "ghost: not found  ,DLResult: DL_INVALID_HANDLE", 0x100F0003, 0x0C310413},
      {Read, "oscilloscope/instances/hostscope/rec-values/trigger-time", "", dl::DL_OK, "", 0, 0},
      {Create, "oscilloscope/instances/hostscope/rec-values/trigger-time", "", dl::DL_INVALID_VALUE,
       "not implemented ,DLResult: DL_INVALID_VALUE", 0x100F0003, 0x0C310000},
      {Remove, "oscilloscope/instances/hostscope/rec-values/trigger-time", "", dl::DL_INVALID_VALUE, "", 0, 0},
      // The trigger and the whole configuration of an instance.
      {Read, "oscilloscope/instances/ghost/cfg/trigger", "", dl::DL_INVALID_ADDRESS,
       "find oscilloscop config failed ,DLResult: DL_INVALID_ADDRESS", 0x100F0003, 0x0C310413},
      {WriteTrigger, "oscilloscope/instances/ghost/cfg/trigger", "", dl::DL_INVALID_ADDRESS,
       "config interface nullptr ,DLResult: DL_INVALID_ADDRESS", 0x100F0003, 0x0C310003},
      {WriteTriggerNoDefaults, "oscilloscope/instances/hostscope/cfg/trigger", "", dl::DL_TYPE_MISMATCH,
       "extract flatbuffer failed ,DLResult: DL_TYPE_MISMATCH", 0x100F0003, 0x0C311000},
      {WriteTrigger, "oscilloscope/instances/hostscope/cfg/trigger", "", dl::DL_OK, "", 0, 0},
      {Read, "oscilloscope/instances/hostscope/cfg/trigger", "", dl::DL_OK, "", 0, 0},
      // The buffer configuration: every field of the table is needed, also
      // those a writer leaves out when they hold their defaults.
      {Read, "oscilloscope/instances/ghost/cfg/buffer", "", dl::DL_INVALID_HANDLE,
       "find oscilloscop instance failed ,DLResult: DL_INVALID_HANDLE", 0x100F0003, 0x0C310413},
      {WriteBuffer, "oscilloscope/instances/ghost/cfg/buffer", "", dl::DL_INVALID_HANDLE,
       "Config interface nullptr! ,DLResult: DL_INVALID_HANDLE", 0x100F0003, 0x0C310003},
      {WriteBufferNoDefaults, "oscilloscope/instances/hostscope/cfg/buffer", "", dl::DL_TYPE_MISMATCH,
       "extract flatbuffer failed, invalid recording time/interval value ,DLResult: DL_TYPE_MISMATCH", 0x100F0003,
       0x0C310001},
      {WriteBuffer, "oscilloscope/instances/hostscope/cfg/buffer", "", dl::DL_OK, "", 0, 0},
      {Read, "oscilloscope/instances/hostscope/cfg/buffer", "", dl::DL_OK, "", 0, 0},
      // View channels of a diagram that is not there.
      {Read, "oscilloscope/instances/hostscope/cfg/diagrams/Diagram_9/views/sig", "", dl::DL_FAILED,
       "hostscope: get view failed  ,DLResult: DL_FAILED", 0x100F0003, 0x0C310003},
      {Remove, "oscilloscope/instances/hostscope/cfg/diagrams/Diagram_9/views/sig", "", dl::DL_FAILED, "", 0, 0},
      {Read, "oscilloscope/instances/ghost/cfg", "", dl::DL_INVALID_HANDLE,
       "ghost: not found  ,DLResult: DL_INVALID_HANDLE", 0x100F0003, 0x0C310413},
      {Read, "oscilloscope/instances/hostscope/cfg", "", dl::DL_OK, "", 0, 0},
  };
  for (const Case& c : cases) {
    dl::Variant value;
    if (!c.folder.empty()) value.setValue(c.folder);
    dl::DlResult result = dl::DL_OK;
    if (c.op == Create) result = client->createSync(c.address, &value, "");
    if (c.op == Read) result = client->readSync(c.address, &value, "");
    if (c.op == Remove) result = client->removeSync(c.address, "");
    if (c.op == Browse) result = client->browseSync(c.address, &value, "");
    if (c.op == WriteTrigger || c.op == WriteTriggerNoDefaults) {
      flatbuffers::FlatBufferBuilder builder;
      builder.ForceDefaults(c.op == WriteTrigger);
      builder.Finish(comm::osci::fbtypes::CreateTriggerCfgDirect(builder, 0, "", "0", 0.0));
      value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
      result = client->writeSync(c.address, &value, "");
    }
    if (c.op == WriteBuffer || c.op == WriteBufferNoDefaults) {
      flatbuffers::FlatBufferBuilder builder;
      builder.ForceDefaults(c.op == WriteBuffer);
      const auto time = comm::osci::fbtypes::CreateTime(builder, 100000000);
      const auto interval = comm::osci::fbtypes::CreateTime(builder, 20000);
      builder.Finish(comm::osci::fbtypes::CreateBufferCfg(builder, time, 0, interval));
      value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
      result = client->writeSync(c.address, &value, "");
    }
    EXPECT_EQ(result, c.result) << c.address;
    if (c.op == Browse && c.result == dl::DL_OK) {
      EXPECT_EQ(value.getType(), dl::VariantType::ARRAY_STRING) << c.address;
      EXPECT_EQ(value.getCount(), 0u) << c.address;
    }
    if (c.text.empty()) continue;
    ASSERT_EQ(value.getType(), dl::VariantType::FLATBUFFERS) << c.address;
    const auto* diagnosis = flatbuffers::GetRoot<dl::Diagnosis>(value.getData());
    ASSERT_NE(diagnosis->dynamicDescription(), nullptr) << c.address;
    EXPECT_EQ(diagnosis->dynamicDescription()->str(), c.text) << c.address;
    EXPECT_EQ(diagnosis->mainDiagnosisCode(), c.main) << c.address;
    EXPECT_EQ(diagnosis->detailedDiagnosisCode(), c.detail) << c.address;
  }
  // An instance's read answers the name from the address, there or not.
  dl::Variant named;
  ASSERT_EQ(client->readSync("oscilloscope/instances/scope1", &named, ""), dl::DL_OK);
  ASSERT_EQ(named.getType(), dl::VariantType::STRING);
  EXPECT_STREQ(named.getString(), "scope1");
  // The tables of a new instance carry every field, defaults included.
  dl::Variant state;
  ASSERT_EQ(client->readSync("oscilloscope/instances/hostscope/state", &state, ""), dl::DL_OK);
  ASSERT_EQ(state.getType(), dl::VariantType::FLATBUFFERS);
  {
    const auto* table = flatbuffers::GetRoot<comm::osci::fbtypes::OscilloscopeState>(state.getData());
    const auto* raw = reinterpret_cast<const flatbuffers::Table*>(table);
    EXPECT_TRUE(raw->CheckField(comm::osci::fbtypes::OscilloscopeState::VT_OPSTATE));
    EXPECT_TRUE(raw->CheckField(comm::osci::fbtypes::OscilloscopeState::VT_BUFFERLEVEL));
    ASSERT_NE(table->diagnosis(), nullptr);
    EXPECT_NE(table->diagnosis()->dynamicDesc(), nullptr);
  }
  // Before any trigger the time table carries its field, holding 0; its
  // metadata names the type that follows from the address.
  dl::Variant triggerTime;
  ASSERT_EQ(client->readSync("oscilloscope/instances/hostscope/rec-values/trigger-time", &triggerTime, ""), dl::DL_OK);
  {
    ASSERT_EQ(triggerTime.getType(), dl::VariantType::FLATBUFFERS);
    const auto* table = flatbuffers::GetRoot<comm::osci::fbtypes::Time>(triggerTime.getData());
    EXPECT_TRUE(reinterpret_cast<const flatbuffers::Table*>(table)->CheckField(comm::osci::fbtypes::Time::VT_TICKS));
    EXPECT_EQ(table->ticks(), 0u);
  }
  dl::Variant timeMeta;
  ASSERT_EQ(client->metadataSync("oscilloscope/instances/hostscope/rec-values/trigger-time", &timeMeta, ""), dl::DL_OK);
  {
    const auto* md = flatbuffers::GetRoot<dl::Metadata>(timeMeta.getData());
    EXPECT_EQ(md->nodeClass(), dl::NodeClass_Variable);
    ASSERT_NE(md->description(), nullptr);
    EXPECT_EQ(md->description()->str(), "oscilloscope signals trigger time");
    EXPECT_EQ(md->descriptionUrl()->str(), "url");
    EXPECT_TRUE(md->operations()->read());
    EXPECT_FALSE(md->operations()->write());
    EXPECT_FALSE(md->operations()->create());
    EXPECT_FALSE(md->operations()->delete_());
    ASSERT_NE(md->references(), nullptr);
    ASSERT_EQ(md->references()->size(), 1u);
    EXPECT_EQ(md->references()->Get(0)->type()->str(), "readType");
    EXPECT_EQ(md->references()->Get(0)->targetAddress()->str(), "types/oscilloscope/instances/rec-values/trigger-time");
  }
  dl::Variant recorded;
  ASSERT_EQ(client->readSync("oscilloscope/instances/hostscope/rec-values", &recorded, ""), dl::DL_OK);
  {
    const auto* table = flatbuffers::GetRoot<comm::osci::fbtypes::OscilloscopeRec>(recorded.getData());
    ASSERT_NE(table->triggerTime(), nullptr);
    EXPECT_EQ(table->triggerTime()->ticks(), 0u);
    ASSERT_NE(table->channels(), nullptr);
    EXPECT_EQ(table->channels()->size(), 0u);
  }
  dl::Variant all;
  ASSERT_EQ(client->readSync("oscilloscope/instances/hostscope/rec-values/allsignals", &all, ""), dl::DL_OK);
  {
    const auto* table = flatbuffers::GetRoot<comm::osci::fbtypes::RecAllSignals>(all.getData());
    ASSERT_NE(table->signals(), nullptr);
    EXPECT_EQ(table->signals()->size(), 0u);
  }
  // The instance's diagnosis: both codes and the text, always present.
  dl::Variant diagnosis;
  ASSERT_EQ(client->readSync("oscilloscope/instances/hostscope/state/diag-info", &diagnosis, ""), dl::DL_OK);
  {
    ASSERT_EQ(diagnosis.getType(), dl::VariantType::FLATBUFFERS);
    const auto* table = flatbuffers::GetRoot<comm::osci::fbtypes::OscilloscopeDiagnosis>(diagnosis.getData());
    const auto* raw = reinterpret_cast<const flatbuffers::Table*>(table);
    EXPECT_TRUE(raw->CheckField(comm::osci::fbtypes::OscilloscopeDiagnosis::VT_MAINCODE));
    EXPECT_TRUE(raw->CheckField(comm::osci::fbtypes::OscilloscopeDiagnosis::VT_DETAILCODE));
    EXPECT_NE(table->dynamicDesc(), nullptr);
  }
  // The folder of recorded signals: its browse lists the recorded channels
  // (none yet), its metadata is a collection without operations or type.
  const std::string signals = "oscilloscope/instances/hostscope/rec-values/signals";
  dl::Variant recordedNames;
  ASSERT_EQ(client->browseSync(signals, &recordedNames, ""), dl::DL_OK);
  EXPECT_EQ(recordedNames.getType(), dl::VariantType::ARRAY_STRING);
  EXPECT_EQ(recordedNames.getCount(), 0u);
  for (const auto& [address, collection] :
       {std::pair<std::string, bool>{signals, true}, {signals + "/sig1", false}}) {
    dl::Variant folderMeta;
    ASSERT_EQ(client->metadataSync(address, &folderMeta, ""), dl::DL_OK) << address;
    const auto* table = flatbuffers::GetRoot<dl::Metadata>(folderMeta.getData());
    EXPECT_EQ(table->nodeClass(), collection ? dl::NodeClass_Collection : dl::NodeClass_Variable) << address;
    ASSERT_NE(table->operations(), nullptr);
    EXPECT_EQ(table->operations()->read(), !collection) << address;
    ASSERT_NE(table->description(), nullptr);
    EXPECT_EQ(table->description()->str(), "oscilloscope instance record channels");
    ASSERT_NE(table->references(), nullptr);
    EXPECT_EQ(table->references()->size(), collection ? 0u : 1u) << address;
  }
  // A save node: a program that creates, named by the persistence type.
  dl::Variant saveMeta;
  ASSERT_EQ(client->metadataSync("oscilloscope/instances/hostscope/cfg/save", &saveMeta, ""), dl::DL_OK);
  {
    const auto* table = flatbuffers::GetRoot<dl::Metadata>(saveMeta.getData());
    EXPECT_EQ(table->nodeClass(), dl::NodeClass_Program);
    ASSERT_NE(table->operations(), nullptr);
    EXPECT_TRUE(table->operations()->create());
    ASSERT_NE(table->description(), nullptr);
    EXPECT_EQ(table->description()->str(), "savesingle osci instance");
    ASSERT_NE(table->references(), nullptr);
    ASSERT_EQ(table->references()->size(), 1u);
    EXPECT_EQ(table->references()->Get(0)->targetAddress()->str(), "types/datalayer/persistence_param");
  }
  // A command node: a program that only creates, without a type.
  dl::Variant meta;
  ASSERT_EQ(client->metadataSync("oscilloscope/instances/hostscope/cmd/recovery", &meta, ""), dl::DL_OK);
  {
    const auto* table = flatbuffers::GetRoot<dl::Metadata>(meta.getData());
    EXPECT_EQ(table->nodeClass(), dl::NodeClass_Program);
    ASSERT_NE(table->operations(), nullptr);
    EXPECT_TRUE(table->operations()->create());
    EXPECT_FALSE(table->operations()->read());
    ASSERT_NE(table->description(), nullptr);
    EXPECT_EQ(table->description()->str(), "oscilloscope cmds");
    ASSERT_NE(table->references(), nullptr);
    EXPECT_EQ(table->references()->size(), 0u);
  }
  // The instances: the collection only creates, one instance reads and is
  // removed; both by a string and both browsable.
  struct InstancesMeta {
    std::string address;
    dl::NodeClass nodeClass;
    std::string flags;      // read, write, create, delete as 0/1
    std::string reference;  // "type=target"
  };
  for (const InstancesMeta& m :
       {InstancesMeta{"oscilloscope/instances", dl::NodeClass_Collection, "0010", "createType=types/datalayer/string"},
        InstancesMeta{"oscilloscope/instances/hostscope", dl::NodeClass_Resource, "1001",
                      "readType=types/datalayer/string"}}) {
    dl::Variant instancesMeta;
    ASSERT_EQ(client->metadataSync(m.address, &instancesMeta, ""), dl::DL_OK) << m.address;
    const auto* table = flatbuffers::GetRoot<dl::Metadata>(instancesMeta.getData());
    EXPECT_EQ(table->nodeClass(), m.nodeClass) << m.address;
    ASSERT_NE(table->operations(), nullptr);
    const auto* ops = table->operations();
    EXPECT_EQ(std::string() + (ops->read() ? "1" : "0") + (ops->write() ? "1" : "0") + (ops->create() ? "1" : "0") +
                  (ops->delete_() ? "1" : "0"),
              m.flags)
        << m.address;
    EXPECT_TRUE(ops->browse()) << m.address;
    ASSERT_NE(table->description(), nullptr);
    EXPECT_EQ(table->description()->str(), "oscilloscopes");
    EXPECT_EQ(table->descriptionUrl()->str(), "url");
    ASSERT_NE(table->references(), nullptr);
    ASSERT_EQ(table->references()->size(), 1u) << m.address;
    EXPECT_EQ(table->references()->Get(0)->type()->str() + "=" + table->references()->Get(0)->targetAddress()->str(),
              m.reference)
        << m.address;
  }
  // The local switch takes a bool8 only; the type check answers itself.
  dl::Variant number;
  number.setValue(int32_t{1});
  EXPECT_EQ(client->writeSync("oscilloscope/storage/local", &number, ""), dl::DL_TYPE_MISMATCH);
  dl::Variant on;
  on.setValue(true);
  EXPECT_EQ(client->writeSync("oscilloscope/storage/local", &on, ""), dl::DL_OK);
  dl::Variant local;
  ASSERT_EQ(client->readSync("oscilloscope/storage/local", &local, ""), dl::DL_OK);
  EXPECT_EQ(local.getType(), dl::VariantType::BOOL8);
  EXPECT_TRUE(local.getBool8());

  dl::Variant counter;
  ASSERT_EQ(client->readSync("oscilloscope/instances/hostscope/recordcounter", &counter, ""), dl::DL_OK);
  EXPECT_EQ(counter.getType(), dl::VariantType::UINT32);
  EXPECT_EQ(counter.getUint32(), 0u);
  dl::Variant opstate;
  ASSERT_EQ(client->readSync("oscilloscope/instances/hostscope/state/opstate", &opstate, ""), dl::DL_OK);
  EXPECT_EQ(opstate.getType(), dl::VariantType::INT32);

  delete client;
  client = nullptr;
  system->stop(false);
  system.reset();
  EXPECT_EQ(host.finish(true), 0) << host.errors();
  const long stop = host.position("call of 'Oscilloscope: comm::osci::OsciBundle::stop'...");
  EXPECT_GE(stop, 0);
  EXPECT_GT(host.position("call of 'Oscilloscope: comm::osci::OsciBundle::deinit'..."), stop);
  EXPECT_GE(host.position("call of 'Activator::deinit'..."), 0);
  EXPECT_LT(host.position("bundle stopped com.velorkelvane.comm.oscilloscope"),
            host.position("bundle stopped com.velorkelvane.common.scheduler"));
}

// A channel reads its source with the oscilloscope's rights, so the client
// that configures it must be allowed to read the source itself.
TEST_F(HostBundleTest, AChannelSourceTheConfiguringClientMayNotReadIsRefused) {
  std::vector<std::string> bundles = PLATFORM;
  bundles.push_back(testing_support::buildPath(OSCI_BUNDLE));
  ASSERT_TRUE(startHost(bundles, true)) << host.errors();
  connect();
  // The controller booted, the saved configuration restored.
  ASSERT_TRUE(eventually([&] { return operating(); }, 15000))
      << host.errors();
  dl::ScopeT scope;
  scope.identifier = "datalayer.osci";
  scope.permissionsRWX = {"oscilloscope/**"};
  scope.permissionsR = {"system/state"};
  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(dl::Scope::Pack(builder, &scope));
  dl::Variant scopeValue;
  scopeValue.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  ASSERT_EQ(client->createSync("datalayer/security/scopes", &scopeValue, ""), dl::DL_OK);
  // A local client without token is not checked, as at the broker.
  dl::Variant name;
  name.setValue(std::string("local"));
  ASSERT_EQ(client->createSync("oscilloscope/instances", &name, ""), dl::DL_OK);
  dl::Variant local = channelValue("secret", "datalayer/server/settings", 1);
  EXPECT_EQ(client->createSync("oscilloscope/instances/local/cfg/channels", &local, ""), dl::DL_OK);

  dl::IClient& limited = *connectTcp({"datalayer.osci"});
  dl::Variant secret;
  ASSERT_EQ(limited.readSync("datalayer/server/settings", &secret, ""), dl::DL_SEC_UNAUTHORIZED);
  name.setValue(std::string("limited"));
  ASSERT_EQ(limited.createSync("oscilloscope/instances", &name, ""), dl::DL_OK);
  const std::string channels = "oscilloscope/instances/limited/cfg/channels";

  struct Case {
    const char* name;
    const char* source;
    int8_t type;
    dl::DlResult result;
  };
  const Case cases[] = {
      {"open", "system/state", 1, dl::DL_OK},
      {"secret", "datalayer/server/settings", 1, dl::DL_SEC_UNAUTHORIZED},
      // A real-time channel reads the memory before the "#".
      {"secretrt", "datalayer/server/settings#x", 0, dl::DL_SEC_UNAUTHORIZED},
      {"openrt", "oscilloscope/none#x", 0, dl::DL_OK},
  };
  for (const Case& c : cases) {
    dl::Variant value = channelValue(c.name, c.source, c.type);
    EXPECT_EQ(limited.createSync(channels, &value, ""), c.result) << c.name;
    if (c.result != static_cast<uint32_t>(dl::DL_SEC_UNAUTHORIZED)) continue;
    const std::string source = c.source;
    EXPECT_EQ(diagnosisText(value),
              source.substr(0, source.find('#')) + ": no read access to the source  ,DLResult: DL_SEC_UNAUTHORIZED")
        << c.name;
  }
  dl::Variant list;
  ASSERT_EQ(limited.browseSync(channels, &list, ""), dl::DL_OK);
  ASSERT_EQ(list.getCount(), 2u);

  // Nor can a written channel take such a source: it keeps its own.
  dl::Variant rewrite = channelValue("open", "datalayer/server/settings", 1);
  EXPECT_EQ(limited.writeSync(channels + "/open", &rewrite, ""), dl::DL_SEC_UNAUTHORIZED);
  dl::Variant kept;
  ASSERT_EQ(limited.readSync(channels + "/open", &kept, ""), dl::DL_OK);
  EXPECT_EQ(flatbuffers::GetRoot<comm::osci::fbtypes::ChannelCfg>(kept.getData())->source()->str(), "system/state");
}

// A load replaces every instance, and the storage settings from a folder
// that holds them. A peer whose token lets it write one instance only
// cannot remove the others with a load of an empty folder, nor restore
// the storage settings: the load is refused and everything stays; a load
// that changes only what it may write goes through, and a peer that may
// write everything loads.
TEST_F(HostBundleTest, ALoadReplacesOnlyWhatTheRequesterMayWrite) {
  std::vector<std::string> bundles = PLATFORM;
  bundles.push_back(testing_support::buildPath(OSCI_BUNDLE));
  ASSERT_TRUE(startHost(bundles, true)) << host.errors();
  connect();
  ASSERT_TRUE(eventually([&] { return operating(); }, 15000)) << host.errors();
  grantScope("datalayer.oscimine",
             {"oscilloscope/admin/**", "oscilloscope/system/**", "oscilloscope/instances/mine",
              "oscilloscope/instances/mine/**"},
             {"oscilloscope/**", "system/state"});
  grantScope("datalayer.osciall", {"oscilloscope/**"}, {"system/state"});
  makeInstance("mine");
  makeInstance("other");
  // A solution folder without oscilloscope configuration: a load of it
  // leaves no instance.
  const std::string empty = dir.path() + "/common/solutions";

  dl::IClient& limited = *connectTcp({"datalayer.oscimine"});
  dl::Variant load = persistenceRequest(empty, "load");
  EXPECT_EQ(limited.createSync("oscilloscope/admin/cfg/load", &load, ""), dl::DL_SEC_UNAUTHORIZED);
  EXPECT_EQ(diagnosisText(load), "no write access to the instance other ,DLResult: DL_SEC_UNAUTHORIZED");
  dl::Variant folder;
  folder.setValue(std::string("backup"));
  EXPECT_EQ(limited.createSync("oscilloscope/system/cfg/load", &folder, ""), dl::DL_SEC_UNAUTHORIZED);
  EXPECT_EQ(diagnosisText(folder), "no write access to the instance other ,DLResult: DL_SEC_UNAUTHORIZED");
  // Its own instance alone it may load (there is no file of it).
  dl::Variant none;
  EXPECT_EQ(limited.createSync("oscilloscope/instances/mine/cfg/load", &none, ""), dl::DL_SUBMODULE_FAILURE);
  EXPECT_EQ(limited.createSync("oscilloscope/instances/other/cfg/load", &none, ""), dl::DL_SEC_UNAUTHORIZED);
  EXPECT_EQ(instances(), (std::vector<std::string>{"mine", "other"}));
  // The query changes nothing and is not asked about.
  dl::Variant query = persistenceRequest(empty, "query");
  EXPECT_EQ(limited.createSync("oscilloscope/admin/cfg/load", &query, ""), dl::DL_OK);
  EXPECT_TRUE(operating());

  // With its own instance alone there: the saved default folder also
  // holds the storage settings, which it may not write.
  ASSERT_EQ(client->removeSync("oscilloscope/instances/other", ""), dl::DL_OK);
  dl::Variant save;
  ASSERT_EQ(client->createSync("oscilloscope/system/cfg/save", &save, ""), dl::DL_OK);
  dl::Variant defaultFolder;
  defaultFolder.setValue(std::string(""));
  EXPECT_EQ(limited.createSync("oscilloscope/system/cfg/load", &defaultFolder, ""), dl::DL_SEC_UNAUTHORIZED);
  EXPECT_EQ(diagnosisText(defaultFolder),
            "no write access to oscilloscope/storage/influxDB ,DLResult: DL_SEC_UNAUTHORIZED");
  EXPECT_EQ(instances(), (std::vector<std::string>{"mine"}));
  // A folder without the storage file changes its own instance only.
  dl::Variant ownLoad = persistenceRequest(empty, "load");
  EXPECT_EQ(limited.createSync("oscilloscope/admin/cfg/load", &ownLoad, ""), dl::DL_OK) << diagnosisText(ownLoad);
  EXPECT_TRUE(instances().empty());

  makeInstance("mine");
  makeInstance("other");
  tcp.reset();
  remote->stop(false);
  remote.reset();
  dl::IClient& full = *connectTcp({"datalayer.osciall"});
  dl::Variant restore;
  restore.setValue(std::string(""));
  EXPECT_EQ(full.createSync("oscilloscope/system/cfg/load", &restore, ""), dl::DL_OK) << diagnosisText(restore);
  EXPECT_EQ(instances(), (std::vector<std::string>{"mine"})) << "the saved set";
  dl::Variant again = persistenceRequest(empty, "load");
  EXPECT_EQ(full.createSync("oscilloscope/admin/cfg/load", &again, ""), dl::DL_OK) << diagnosisText(again);
  EXPECT_TRUE(instances().empty());

  // A peer that may load any instance's configuration but write no
  // instance: the name it gives in the address goes into the refusal as
  // it stands, percent signs and all.
  grantScope("datalayer.oscicfgload", {"oscilloscope/instances/*/cfg/load"}, {"oscilloscope/**", "system/state"});
  tcp.reset();
  remote->stop(false);
  remote.reset();
  dl::IClient& loader = *connectTcp({"datalayer.oscicfgload"});
  dl::Variant percent;
  EXPECT_EQ(loader.createSync("oscilloscope/instances/a%d%x%s/cfg/load", &percent, ""), dl::DL_SEC_UNAUTHORIZED);
  EXPECT_EQ(diagnosisText(percent), "no write access to the instance a%d%x%s ,DLResult: DL_SEC_UNAUTHORIZED");
  EXPECT_TRUE(operating());
}

// A peer that may write the InfluxDB settings but reads the token only
// masked: writing the mask back keeps the token for the same server only;
// naming its own host clears it, so it is never sent there. Texts that the
// storage file cannot hold are refused when written, and saves go on.
TEST_F(HostBundleTest, TheStoredTokenStaysWithItsServerAndSavesGoOn) {
  std::vector<std::string> bundles = PLATFORM;
  bundles.push_back(testing_support::buildPath(OSCI_BUNDLE));
  ASSERT_TRUE(startHost(bundles, true)) << host.errors();
  connect();
  ASSERT_TRUE(eventually([&] { return operating(); }, 15000)) << host.errors();
  grantScope("datalayer.oscistorage", {"oscilloscope/storage/influxDB"}, {"oscilloscope/**", "system/state"});
  dl::Variant settings = influxValue("10.1.1.1", "plant", "s3cret-token", "line1");
  ASSERT_EQ(client->writeSync("oscilloscope/storage/influxDB", &settings, ""), dl::DL_OK);
  dl::Variant none;
  ASSERT_EQ(client->createSync("oscilloscope/system/cfg/save", &none, ""), dl::DL_OK);
  EXPECT_NE(storageFileText(dir.path()).find("\"s3cret-token\""), std::string::npos);

  dl::IClient& peer = *connectTcp({"datalayer.oscistorage"});
  dl::Variant shown;
  ASSERT_EQ(peer.readSync("oscilloscope/storage/influxDB", &shown, ""), dl::DL_OK);
  EXPECT_EQ(influxOf(shown)->token()->str(), "***");
  // The same server written back: the token is kept.
  dl::Variant same = influxValue("10.1.1.1", "plant", "***", "line1");
  ASSERT_EQ(peer.writeSync("oscilloscope/storage/influxDB", &same, ""), dl::DL_OK);
  ASSERT_EQ(client->createSync("oscilloscope/system/cfg/save", &none, ""), dl::DL_OK);
  EXPECT_NE(storageFileText(dir.path()).find("\"s3cret-token\""), std::string::npos);
  // Texts that are no UTF-8 are refused and change nothing.
  for (const std::string& bad : {std::string("line\xFF"), std::string("line\xC3"), std::string("\xED\xA0\x80")}) {
    dl::Variant refused = influxValue("10.1.1.1", "plant", "***", bad);
    EXPECT_EQ(peer.writeSync("oscilloscope/storage/influxDB", &refused, ""), dl::DL_FAILED);
  }
  dl::Variant kept;
  ASSERT_EQ(client->readSync("oscilloscope/storage/influxDB", &kept, ""), dl::DL_OK);
  EXPECT_EQ(influxOf(kept)->bucket()->str(), "line1");
  EXPECT_EQ(client->createSync("oscilloscope/system/cfg/save", &none, ""), dl::DL_OK);
  // Another host, organisation or bucket with the mask: the token goes.
  const std::vector<std::array<std::string, 3>> moved = {
      {"127.0.0.1", "plant", "line1"}, {"10.1.1.1", "mine", "line1"}, {"10.1.1.1", "plant", "mine"}};
  for (const auto& [hostName, org, bucket] : moved) {
    SCOPED_TRACE(hostName + " " + org + " " + bucket);
    dl::Variant restore = influxValue("10.1.1.1", "plant", "s3cret-token", "line1");
    ASSERT_EQ(client->writeSync("oscilloscope/storage/influxDB", &restore, ""), dl::DL_OK);
    dl::Variant redirect = influxValue(hostName, org, "***", bucket);
    ASSERT_EQ(peer.writeSync("oscilloscope/storage/influxDB", &redirect, ""), dl::DL_OK);
    dl::Variant now;
    ASSERT_EQ(client->readSync("oscilloscope/storage/influxDB", &now, ""), dl::DL_OK);
    EXPECT_EQ(influxOf(now)->token()->str(), "");
    EXPECT_EQ(influxOf(now)->host()->str(), hostName);
    ASSERT_EQ(client->createSync("oscilloscope/system/cfg/save", &none, ""), dl::DL_OK);
    EXPECT_EQ(storageFileText(dir.path()).find("s3cret-token"), std::string::npos);
  }
  EXPECT_TRUE(operating());
}

// Every text of an instance's configuration goes into its saved file, which
// holds UTF-8 only: a text that is none is refused when written, on every
// node that takes one, and the instance's saves go on with the old text. A
// UTF-8 text beyond ASCII is taken.
TEST_F(HostBundleTest, InstanceTextsThatAreNoUtf8AreRefusedAndSavesGoOn) {
  std::vector<std::string> bundles = PLATFORM;
  bundles.push_back(testing_support::buildPath(OSCI_BUNDLE));
  ASSERT_TRUE(startHost(bundles)) << host.errors();
  connect();
  ASSERT_TRUE(eventually([&] { return operating(); }, 15000)) << host.errors();
  makeInstance("texts");
  const std::string cfg = "oscilloscope/instances/texts/cfg";
  const std::string views = cfg + "/diagrams/Diagram_0/views";
  dl::Variant signal;
  ASSERT_EQ(client->readSync(cfg + "/signalType", &signal, ""), dl::DL_OK);
  const std::string signalType = signal.getString();

  enum Op { Create, Write };
  struct Case {
    const char* what;
    Op op;
    std::string address;
    std::function<dl::Variant(const std::string&)> value;  // the text in the field under test
    std::string refusal;                                   // the diagnosis text answered
    std::string kept;                                      // the old text, as the saved file holds it
    dl::DlResult code = dl::DL_FAILED;                     // the node's code for a refused setting
  };
  const std::string notUtf8[] = {"line\xFF", "line\xC3", "\xED\xA0\x80", "scope\xC0\xAF"};
  const auto refusedAndSaved = [&](const Case& c) {
    SCOPED_TRACE(c.what);
    for (const std::string& bad : notUtf8) {
      dl::Variant value = c.value(bad);
      const dl::DlResult result =
          c.op == Create ? client->createSync(c.address, &value, "") : client->writeSync(c.address, &value, "");
      EXPECT_EQ(result, c.code);
      EXPECT_EQ(diagnosisText(value), c.refusal + " ,DLResult: " + (c.code == static_cast<uint32_t>(dl::DL_FAILED) ? "DL_FAILED"
                                                                  : c.code == static_cast<uint32_t>(dl::DL_INVALID_ADDRESS) ? "DL_INVALID_ADDRESS"
                                                                                                     : "DL_INVALID_HANDLE"));
    }
    dl::Variant none;
    ASSERT_EQ(client->createSync(cfg + "/save", &none, ""), dl::DL_OK) << diagnosisText(none);
    const std::string saved = instanceFileText(dir.path(), "texts");
    EXPECT_TRUE(comm::osci::isWellFormedUtf8(saved));
    EXPECT_NE(saved.find(c.kept), std::string::npos) << saved;
  };
  // The signal type keeps only "Drive" or "Ordix CORE": any other text,
  // one that is no UTF-8 too, is taken as "Ordix CORE" (written while the
  // instance is unconfigured only).
  for (const std::string& bad : notUtf8) {
    dl::Variant value;
    value.setValue(bad);
    EXPECT_EQ(client->writeSync(cfg + "/signalType", &value, ""), dl::DL_OK) << diagnosisText(value);
    dl::Variant back;
    ASSERT_EQ(client->readSync(cfg + "/signalType", &back, ""), dl::DL_OK);
    EXPECT_STREQ(back.getString(), "Ordix CORE");
  }
  {
    dl::Variant none;
    ASSERT_EQ(client->createSync(cfg + "/save", &none, ""), dl::DL_OK) << diagnosisText(none);
    const std::string saved = instanceFileText(dir.path(), "texts");
    EXPECT_TRUE(comm::osci::isWellFormedUtf8(saved));
    EXPECT_NE(saved.find("\"Ordix CORE\""), std::string::npos) << saved;
  }
  dl::Variant signalBack;
  signalBack.setValue(signalType);
  ASSERT_EQ(client->writeSync(cfg + "/signalType", &signalBack, ""), dl::DL_OK);

  dl::Variant channel = channelTexts("sig", "Temp", "system/state", "K");
  ASSERT_EQ(client->createSync(cfg + "/channels", &channel, ""), dl::DL_OK) << diagnosisText(channel);
  dl::Variant view = viewValue("sig", "#FF0000");
  ASSERT_EQ(client->createSync(views, &view, ""), dl::DL_OK) << diagnosisText(view);
  dl::Variant trigger = triggerValue("sig", "1.5");
  ASSERT_EQ(client->writeSync(cfg + "/trigger", &trigger, ""), dl::DL_OK) << diagnosisText(trigger);
  const Case cases[] = {
      {"created channel alias", Create, cfg + "/channels",
       [](const std::string& t) { return channelTexts("new", t, "system/state", "K"); }, "create channel failed",
       "\"Temp\""},
      // A drive channel's name escapes the object-name rule.
      {"created channel name", Create, cfg + "/channels",
       [](const std::string& t) { return channelTexts(t, "Temp", "devices/drives/x", "K"); }, "create channel failed",
       "\"sig\""},
      {"channel alias", Write, cfg + "/channels/sig",
       [](const std::string& t) { return channelTexts("sig", t, "system/state", "K"); }, "sig: set channel failed ",
       "\"Temp\""},
      {"channel source", Write, cfg + "/channels/sig",
       [](const std::string& t) { return channelTexts("sig", "Temp", "system/" + t, "K"); },
       "sig: set channel failed ", "\"system/state\""},
      {"channel unit", Write, cfg + "/channels/sig",
       [](const std::string& t) { return channelTexts("sig", "Temp", "system/state", t); }, "sig: set channel failed ",
       "\"K\""},
      {"created view colour", Create, views, [](const std::string& t) { return viewValue("sig", t); },
       "texts:create view failed ", "\"#FF0000\""},
      {"view colour", Write, views + "/sig", [](const std::string& t) { return viewValue("sig", t); },
       "texts:set view failed ", "\"#FF0000\""},
      {"trigger name", Write, cfg + "/trigger", [](const std::string& t) { return triggerValue(t, "1.5"); },
       "set trigger failed", "\"sig\"", dl::DL_INVALID_ADDRESS},
      {"trigger level", Write, cfg + "/trigger", [](const std::string& t) { return triggerValue("sig", t); },
       "set trigger failed", "\"1.5\"", dl::DL_INVALID_ADDRESS},
  };
  for (const Case& c : cases) refusedAndSaved(c);
  dl::Variant list;
  ASSERT_EQ(client->browseSync(cfg + "/channels", &list, ""), dl::DL_OK);
  EXPECT_EQ(list.getCount(), 1u);
  ASSERT_EQ(client->browseSync(views, &list, ""), dl::DL_OK);
  EXPECT_EQ(list.getCount(), 1u);
  dl::Variant none;
  EXPECT_EQ(client->createSync("oscilloscope/system/cfg/save", &none, ""), dl::DL_OK) << diagnosisText(none);

  // A UTF-8 text with a character past ASCII is taken and saved.
  const std::string umlaut = "Motor Temperatur \xC2\xB0" "C";
  dl::Variant motor = channelTexts("sig", umlaut, "system/state", umlaut);
  ASSERT_EQ(client->writeSync(cfg + "/channels/sig", &motor, ""), dl::DL_OK) << diagnosisText(motor);
  dl::Variant colour = viewValue("sig", umlaut);
  ASSERT_EQ(client->writeSync(views + "/sig", &colour, ""), dl::DL_OK) << diagnosisText(colour);
  dl::Variant level = triggerValue("sig", umlaut);
  ASSERT_EQ(client->writeSync(cfg + "/trigger", &level, ""), dl::DL_OK) << diagnosisText(level);
  dl::Variant read;
  ASSERT_EQ(client->readSync(cfg + "/channels/sig", &read, ""), dl::DL_OK);
  const auto* stored = flatbuffers::GetRoot<comm::osci::fbtypes::ChannelCfg>(read.getData());
  EXPECT_EQ(stored->alias()->str(), umlaut);
  EXPECT_EQ(stored->unit()->str(), umlaut);
  ASSERT_EQ(client->readSync(views + "/sig", &read, ""), dl::DL_OK);
  EXPECT_EQ(flatbuffers::GetRoot<comm::osci::fbtypes::ViewChannel>(read.getData())->color()->str(), umlaut);
  ASSERT_EQ(client->readSync(cfg + "/trigger", &read, ""), dl::DL_OK);
  EXPECT_EQ(flatbuffers::GetRoot<comm::osci::fbtypes::TriggerCfg>(read.getData())->level()->str(), umlaut);
  EXPECT_EQ(client->createSync("oscilloscope/system/cfg/save", &none, ""), dl::DL_OK) << diagnosisText(none);
  const std::string saved = instanceFileText(dir.path(), "texts");
  EXPECT_NE(saved.find("Motor Temperatur "), std::string::npos) << saved;
  EXPECT_TRUE(operating());
}

// A channel whose source is one of the oscilloscope's own nodes: the start
// runs on the oscilloscope's provider thread, which cannot answer the read
// of that source meanwhile. It is refused at once and the nodes answer.
TEST_F(HostBundleTest, AChannelOnTheOscilloscopesOwnNodeDoesNotStallTheStart) {
  std::vector<std::string> bundles = PLATFORM;
  bundles.push_back(testing_support::buildPath(OSCI_BUNDLE));
  ASSERT_TRUE(startHost(bundles)) << host.errors();
  connect();
  ASSERT_TRUE(eventually([&] { return operating(); }, 15000)) << host.errors();
  makeInstance("outer");
  makeInstance("self");
  dl::Variant open = channelValue("sig", "system/state", 1);
  ASSERT_EQ(client->createSync("oscilloscope/instances/outer/cfg/channels", &open, ""), dl::DL_OK);
  dl::Variant own = channelValue("sig", "oscilloscope/instances/outer/state/opstate", 1);
  ASSERT_EQ(client->createSync("oscilloscope/instances/self/cfg/channels", &own, ""), dl::DL_OK);
  const auto begin = std::chrono::steady_clock::now();
  dl::Variant start;
  const dl::DlResult started = client->createSync("oscilloscope/instances/self/cmd/start", &start, "");
  const auto took = std::chrono::steady_clock::now() - begin;
  EXPECT_TRUE(static_cast<int32_t>(started) < 0) << diagnosisText(start);
  EXPECT_LT(took, std::chrono::milliseconds(1500));
  dl::Variant state;
  EXPECT_EQ(client->readSync("oscilloscope/instances/self/state/opstate", &state, ""), dl::DL_OK);
  // The same configuration with a source of another provider starts.
  dl::Variant any;
  EXPECT_EQ(client->createSync("oscilloscope/instances/outer/cmd/start", &any, ""), dl::DL_OK) << diagnosisText(any);
  dl::Variant stop;
  EXPECT_EQ(client->createSync("oscilloscope/instances/outer/cmd/stop", &stop, ""), dl::DL_OK);
}

// The signal kind as a client writes and reads it: only "Drive" is taken as
// such, anything else reads "Ordix CORE"; once the instance has a channel
// (state 1) the kind stays. The channel node describes the list as a
// collection and every channel address as a resource, existing or not.
TEST_F(HostBundleTest, SignalKindAndChannelAddressesAsAClientMeetsThem) {
  std::vector<std::string> bundles = PLATFORM;
  bundles.push_back(testing_support::buildPath(OSCI_BUNDLE));
  ASSERT_TRUE(startHost(bundles)) << host.errors();
  connect();
  ASSERT_TRUE(eventually([&] { return operating(); }, 15000)) << host.errors();
  makeInstance("kind");
  const std::string cfg = "oscilloscope/instances/kind/cfg";
  const auto readKind = [&] {
    dl::Variant back;
    EXPECT_EQ(client->readSync(cfg + "/signalType", &back, ""), dl::DL_OK);
    return back.getType() == dl::VariantType::STRING ? std::string(back.getString()) : std::string("<no text>");
  };
  EXPECT_EQ(readKind(), "Ordix CORE");
  const std::pair<std::string, std::string> kinds[] = {
      {"Drive", "Drive"}, {"drive", "Ordix CORE"}, {"Drive ", "Ordix CORE"}, {"", "Ordix CORE"}, {"Drive", "Drive"}};
  for (const auto& [written, read] : kinds) {
    dl::Variant value;
    value.setValue(written);
    EXPECT_EQ(client->writeSync(cfg + "/signalType", &value, ""), dl::DL_OK) << written;
    EXPECT_EQ(readKind(), read) << written;
  }
  // The kind chooses the limits of the buffer: 0.5 ms between samples is the
  // drive recording's least, below the controller's own cycle.
  const auto writeInterval = [&](uint64_t interval) {
    flatbuffers::FlatBufferBuilder builder;
    builder.ForceDefaults(true);
    const auto time = comm::osci::fbtypes::CreateTime(builder, 100000000);
    const auto every = comm::osci::fbtypes::CreateTime(builder, interval);
    builder.Finish(comm::osci::fbtypes::CreateBufferCfg(builder, time, 0, every));
    dl::Variant value;
    value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
    return client->writeSync(cfg + "/buffer", &value, "");
  };
  const std::pair<const char*, dl::DlResult> limits[] = {
      {"Drive", dl::DL_OK}, {"Ordix CORE", dl::DL_INVALID_HANDLE}, {"Drive", dl::DL_OK}};
  for (const auto& [written, result] : limits) {
    dl::Variant value;
    value.setValue(std::string(written));
    ASSERT_EQ(client->writeSync(cfg + "/signalType", &value, ""), dl::DL_OK) << written;
    EXPECT_EQ(writeInterval(5000), result) << written;
  }
  // What a client learns of the kind, the state and the diagnosis nodes.
  struct Described {
    std::string address, description, url, type;
    bool write;
  };
  const Described nodes[] = {
      {cfg + "/signalType", "signal type", "url osci signal type", "types/datalayer/string", true},
      {"oscilloscope/instances/kind/state", "oscilloscope state", "url", "types/oscilloscope/instances/state", false},
      {"oscilloscope/instances/kind/state/diag-info", "oscilloscope diagnosis", "url",
       "types/oscilloscope/instances/state/diag-info", false},
      {"oscilloscope/instances/kind/rec-values", "oscilloscope instance record channels", "url",
       "types/oscilloscope/instances/rec-values", false},
      {"oscilloscope/storage", "oscilloscope storage node", "url", "types/oscilloscope/storage", false},
      {"oscilloscope/storage/influxDB", "influxDB configuration", "url", "types/oscilloscope/storage/influxDB", true},
      {"oscilloscope/storage/local", "local storage", "url osci local storage", "types/datalayer/bool8", true},
  };
  for (const Described& n : nodes) {
    dl::Variant meta;
    ASSERT_EQ(client->metadataSync(n.address, &meta, ""), dl::DL_OK) << n.address;
    const auto* table = flatbuffers::GetRoot<dl::Metadata>(meta.getData());
    EXPECT_EQ(table->nodeClass(), dl::NodeClass_Variable) << n.address;
    ASSERT_NE(table->operations(), nullptr) << n.address;
    EXPECT_TRUE(table->operations()->read()) << n.address;
    EXPECT_EQ(table->operations()->write(), n.write) << n.address;
    EXPECT_FALSE(table->operations()->create()) << n.address;
    ASSERT_NE(table->description(), nullptr) << n.address;
    EXPECT_EQ(table->description()->str(), n.description);
    ASSERT_NE(table->descriptionUrl(), nullptr) << n.address;
    EXPECT_EQ(table->descriptionUrl()->str(), n.url);
    ASSERT_NE(table->references(), nullptr) << n.address;
    ASSERT_GE(table->references()->size(), 1u) << n.address;
    for (const auto* reference : *table->references())
      EXPECT_EQ(reference->targetAddress()->str(), n.type) << n.address;
  }

  struct Case {
    const char* what;
    bool write;
    std::string address;
    std::optional<dl::Variant> value;
    dl::DlResult result;
    std::string text;  // the diagnosis text; empty: none looked at
  };
  dl::Variant drive;
  drive.setValue(std::string("Ordix CORE"));
  dl::Variant number;
  number.setValue(int32_t(5));
  const Case cases[] = {
      {"integer", true, cfg + "/signalType", number, dl::DL_TYPE_MISMATCH, ""},
      {"read of no instance", false, "oscilloscope/instances/ghost/cfg/signalType", std::nullopt, dl::DL_INVALID_HANDLE,
       "find oscillsocope instance/config failed ,DLResult: DL_INVALID_HANDLE"},
      {"write of no instance", true, "oscilloscope/instances/ghost/cfg/signalType", drive, dl::DL_INVALID_HANDLE,
       "Config interface nullptr! ,DLResult: DL_INVALID_HANDLE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dl::Variant value = c.value ? *c.value : dl::Variant();
    const dl::DlResult result = c.write ? client->writeSync(c.address, &value, "") : client->readSync(c.address, &value, "");
    EXPECT_EQ(result, c.result);
    if (!c.text.empty()) {
      EXPECT_EQ(diagnosisText(value), c.text);
      const auto* diagnosis = flatbuffers::GetRoot<dl::Diagnosis>(value.getData());
      EXPECT_EQ(diagnosis->mainDiagnosisCode(), 0x100F0003u);
      EXPECT_EQ(diagnosis->detailedDiagnosisCode(), 0x0C310003u);
    }
  }
  EXPECT_EQ(readKind(), "Drive");

  // A create sent to a channel's address creates the channel its table names.
  dl::Variant channel = channelValue("b", "system/state", 1);
  ASSERT_EQ(client->createSync(cfg + "/channels/a", &channel, ""), dl::DL_OK) << diagnosisText(channel);
  // The list is read at the collection; below it the broker's own rule
  // answers a browse.
  {
    dl::Variant list;
    ASSERT_EQ(client->browseSync(cfg + "/channels", &list, ""), dl::DL_OK);
    ASSERT_EQ(list.getCount(), 1u);
    EXPECT_STREQ(list.getStringTable()[0], "b");
  }
  const std::pair<std::string, dl::NodeClass> described[] = {
      {cfg + "/channels", dl::NodeClass_Collection}, {cfg + "/channels/b", dl::NodeClass_Resource},
      {cfg + "/channels/nothere", dl::NodeClass_Resource}};
  for (const auto& [at, nodeClass] : described) {
    dl::Variant meta;
    ASSERT_EQ(client->metadataSync(at, &meta, ""), dl::DL_OK) << at;
    const auto* table = flatbuffers::GetRoot<dl::Metadata>(meta.getData());
    EXPECT_EQ(table->nodeClass(), nodeClass) << at;
    ASSERT_NE(table->operations(), nullptr) << at;
    EXPECT_EQ(table->operations()->create(), nodeClass == dl::NodeClass_Collection) << at;
    EXPECT_EQ(table->operations()->read(), nodeClass == dl::NodeClass_Resource) << at;
    ASSERT_NE(table->references(), nullptr) << at;
    ASSERT_GE(table->references()->size(), 1u) << at;
    for (const auto* reference : *table->references())
      EXPECT_EQ(reference->targetAddress()->str(), "types/oscilloscope/instances/cfg/channels") << at;
  }

  // With a channel the instance is configured (state 1): the kind stays.
  dl::Variant back;
  back.setValue(std::string("Ordix CORE"));
  EXPECT_EQ(client->writeSync(cfg + "/signalType", &back, ""), dl::DL_INVALID_HANDLE);
  EXPECT_EQ(diagnosisText(back), "Set signal type failed! ,DLResult: DL_INVALID_HANDLE");
  EXPECT_EQ(readKind(), "Drive");
}

TEST_F(HostBundleTest, WithoutTheSchedulerTheComponentWaitsAndServesNothing) {
  const std::vector<std::string> bundles = {testing_support::buildPath(DLSERVICE_BUNDLE), testing_support::buildPath(LOGSVC_BUNDLE), testing_support::buildPath(OSCI_BUNDLE)};
  ASSERT_TRUE(startHost(bundles)) << host.errors();
  bool waiting = false;
  for (const std::string& line : host.lines()) {
    if (line.rfind(COMPONENT, 0) == 0 && line.find("waiting for required services") != std::string::npos &&
        line.find("com.velorkelvane.common.scheduler") != std::string::npos)
      waiting = true;
  }
  EXPECT_TRUE(waiting) << host.errors();
  EXPECT_LT(host.position("call of 'Oscilloscope: comm::osci::OsciBundle::init'..."), 0);
  connect();
  EXPECT_EQ(listedNodes().count("oscilloscope/instances/*"), 0u);
  EXPECT_EQ(host.finish(true), 0) << host.errors();
}

}  // namespace
}  // namespace osci_test
