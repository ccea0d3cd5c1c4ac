// Forwarding between two data-layer systems in one process: requests,
// metadata and subscriptions through devices/remotes/<name>, reverse
// connections, and the configuration files with their sealed credentials.

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "credential_vault.h"
#include "forward_manager.h"
#include "remote_util.h"
#include "support/traced_unit.h"
#include "forwarding_fixture.h"

namespace comm::datalayer::remotetest {
namespace {

using RequestsTest = TwoSystems;

TEST_F(RequestsTest, ReadWriteCreateRemoveBrowseAndMetadataReachTheRemote) {
  addForward("plc2", remoteIpc());
  Variant value;
  ASSERT_EQ(readThrough("devices/remotes/plc2/test/value", &value), DlResult(DL_OK));
  EXPECT_EQ(value.getInt32(), 42);

  Variant written;
  written.setValue(int32_t{7});
  EXPECT_EQ(localClient->writeSync("devices/remotes/plc2/test/value", &written, ""), DlResult(DL_OK));
  Variant direct;
  ASSERT_EQ(remoteClient->readSync("test/value", &direct, ""), DlResult(DL_OK));
  EXPECT_EQ(direct.getInt32(), 7);

  Variant created;
  created.setValue(std::string("new"));
  EXPECT_EQ(localClient->createSync("devices/remotes/plc2/test/fresh", &created, ""), DlResult(DL_OK));
  Variant children;
  ASSERT_EQ(localClient->browseSync("devices/remotes/plc2/test", &children, ""), DlResult(DL_OK));
  EXPECT_EQ(names(children), (std::vector<std::string>{"fresh", "value"}));
  EXPECT_EQ(localClient->removeSync("devices/remotes/plc2/test/fresh", ""), DlResult(DL_OK));
  EXPECT_EQ(localClient->removeSync("devices/remotes/plc2/test/fresh", ""), DlResult(DL_INVALID_ADDRESS))
      << "the remote's answer passes unchanged";

  // The forward's own address browses the remote's root.
  Variant root;
  Variant remoteRoot;
  ASSERT_EQ(localClient->browseSync("devices/remotes/plc2", &root, ""), DlResult(DL_OK));
  ASSERT_EQ(remoteClient->browseSync("", &remoteRoot, ""), DlResult(DL_OK));
  EXPECT_EQ(names(root), names(remoteRoot));
  EXPECT_FALSE(names(root).empty());

  Variant metadata;
  ASSERT_EQ(localClient->metadataSync("devices/remotes/plc2/test/value", &metadata, ""), DlResult(DL_OK));
  flatbuffers::Verifier verifier(static_cast<const uint8_t*>(metadata.getData()), metadata.getSize());
  ASSERT_TRUE(verifier.VerifyBuffer<Metadata>(nullptr));
  const Metadata* md = flatbuffers::GetRoot<Metadata>(metadata.getData());
  EXPECT_EQ(md->description()->str(), "a value");
  ASSERT_NE(md->references(), nullptr);
  EXPECT_EQ(md->references()->LookupByKey("readType")->targetAddress()->str(),
            "devices/remotes/plc2/types/datalayer/int32");
  EXPECT_EQ(md->descriptions(), nullptr);
  // The rewritten reference is reachable through the same forward.
  Variant schema;
  EXPECT_EQ(localClient->readSync("devices/remotes/plc2/types/datalayer/int32", &schema, ""), DlResult(DL_OK));
}

TEST_F(RequestsTest, TheForwardingConfigurationReadsMaskedAndBrowsesByName) {
  Variant empty;
  ASSERT_EQ(localClient->browseSync("devices/remotes", &empty, ""), DlResult(DL_OK));
  EXPECT_EQ(empty.getType(), VariantType::ARRAY_STRING);
  EXPECT_TRUE(names(empty).empty()) << "start-up without files";

  addForward("b", "tcp://boss:secret@127.0.0.1:" + std::to_string(test::freeTcpPort()) + "?token=T0KEN");
  addForward("a", remoteIpc());
  Variant listed;
  ASSERT_EQ(localClient->browseSync("devices/remotes", &listed, ""), DlResult(DL_OK));
  EXPECT_EQ(names(listed), (std::vector<std::string>{"a", "b"}));
  Variant config;
  ASSERT_EQ(localClient->readSync("devices/remotes", &config, ""), DlResult(DL_OK));
  remote::RemoteConfigT all;
  flatbuffers::GetRoot<remote::RemoteConfig>(config.getData())->UnPackTo(&all);
  ASSERT_EQ(all.remotes.size(), 2u);
  EXPECT_EQ(all.remotes[1]->address.find("secret"), std::string::npos);
  EXPECT_EQ(all.remotes[1]->address.find("T0KEN"), std::string::npos);
  // An unreachable remote is listed; its requests are refused here.
  Variant value;
  EXPECT_EQ(localClient->readSync("devices/remotes/b/test/value", &value, ""), DlResult(DL_CLIENT_NOT_CONNECTED));
  EXPECT_EQ(localClient->removeSync("devices/remotes/b", ""), DlResult(DL_OK));
  Variant bad;
  bad.setValue(std::string("x"));
  EXPECT_EQ(localClient->createSync("devices/remotes", &bad, ""), DlResult(DL_INVALID_VALUE));
  Variant slash = configItem("x/y", remoteIpc());
  EXPECT_EQ(localClient->createSync("devices/remotes", &slash, ""), DlResult(DL_INVALID_VALUE));
}

// The node of devices/remotes: what concerns the configuration is answered
// here, whatever is deeper goes to the remote.
TEST_F(RequestsTest, TheRemotesNodeAnswersEachOperationByWhereTheAddressEnds) {
  addForward("a", remoteIpc());
  Variant value;
  ASSERT_EQ(readThrough("devices/remotes/a/test/value", &value), DlResult(DL_OK));
  using Call = DlResult (IClient::*)(const std::string&, Variant*, const std::string&);
  const Call read = static_cast<Call>(&IClient::readSync);
  const Call write = &IClient::writeSync;
  const Call browse = &IClient::browseSync;
  const Call metadata = &IClient::metadataSync;
  struct Case {
    const char* what;
    Call call;  // null: a remove
    std::string address;
    DlResult expected;
  };
  const Case cases[] = {
      // The node refuses them; the provider answers from its metadata
      // database instead.
      {"metadata of the base path", metadata, "devices/remotes", DL_OK},
      {"metadata of a forward", metadata, "devices/remotes/a", DL_OK},
      {"metadata below a forward", metadata, "devices/remotes/a/test/value", DL_OK},
      {"read of a forward's configuration", read, "devices/remotes/a", DL_OK},
      {"read of a name not listed", read, "devices/remotes/zz", DL_INVALID_ADDRESS},
      {"read below a name not listed", read, "devices/remotes/zz/test/value", DL_INVALID_ADDRESS},
      {"write of a name not listed", write, "devices/remotes/zz", DL_INVALID_ADDRESS},
      {"write of the base path: an empty name", write, "devices/remotes", DL_INVALID_ADDRESS},
      {"remove of the base path: an empty name", nullptr, "devices/remotes", DL_INVALID_ADDRESS},
      {"remove of a name not listed", nullptr, "devices/remotes/zz", DL_INVALID_ADDRESS},
      {"browse of a forward: the remote's root", browse, "devices/remotes/a", DL_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Variant data = configItem("zz", remoteIpc());
    const DlResult result =
        c.call != nullptr ? (localClient->*c.call)(c.address, &data, "") : localClient->removeSync(c.address, "");
    EXPECT_EQ(result, c.expected);
    if (c.call == metadata && result == DlResult(DL_OK)) {
      flatbuffers::Verifier verifier(static_cast<const uint8_t*>(data.getData()), data.getSize());
      ASSERT_TRUE(verifier.VerifyBuffer<Metadata>(nullptr));
      const Metadata* md = flatbuffers::GetRoot<Metadata>(data.getData());
      const bool below = c.address.size() > std::string("devices/remotes/a").size();
      EXPECT_EQ(md->description()->str(), below ? "a value" : "Connection to remote datalayer");
    }
  }
  Variant item;
  ASSERT_EQ(localClient->readSync("devices/remotes/a", &item, ""), DlResult(DL_OK));
  remote::ConfigItemT configured;
  flatbuffers::GetRoot<remote::ConfigItem>(item.getData())->UnPackTo(&configured);
  EXPECT_EQ(configured.name, "a");
  Variant listed;
  ASSERT_EQ(localClient->browseSync("devices/remotes", &listed, ""), DlResult(DL_OK));
  EXPECT_EQ(names(listed), (std::vector<std::string>{"a"})) << "nothing was created or removed";
}

// A broker key with a "#" that is not percent-encoded ends the query there:
// the rest of the key (and a token after it) is a fragment no client reads,
// so the forward could never connect. Its create and its change are refused
// with the cause; the key encoded is taken.
// How many forwards and reverse connections a host keeps is a setting of
// its system; one more is refused with the code of a full resource.
TEST_F(RequestsTest, TheBoundsOfForwardsAndReverseConnectionsAreSettingsOfTheSystem) {
  stopLocal();
  DatalayerSystemOptions options = systemOptions(localDir.path());
  options.forwardMaxCount = 1;
  options.reverseConnectionMaxCount = 1;
  localSystem = std::make_unique<DatalayerSystem>(localDir.path(), options);
  localSystem->start(true);
  localSystem->enableExperimentalFeatures({"reverse-connections"});
  localClient = localSystem->factory()->createClient("ipc://");
  ASSERT_TRUE(eventually([&] {
    Variant ids;
    return localClient->isConnected() && localClient->browseSync("datalayer/reverse-connections", &ids, "") == DlResult(DL_OK);
  }));
  Variant one = configItem("one", remoteIpc());
  EXPECT_EQ(localClient->createSync("devices/remotes", &one, ""), DlResult(DL_OK));
  Variant two = configItem("two", remoteIpc());
  EXPECT_EQ(localClient->createSync("devices/remotes", &two, ""), DlResult(DL_TOO_MANY_OPERATIONS));
  Variant first = reverseConnection("id1", remoteIpcBackend(), "plcA");
  EXPECT_EQ(localClient->createSync("datalayer/reverse-connections", &first, ""), DlResult(DL_OK));
  Variant second = reverseConnection("id2", remoteIpcBackend(), "plcB");
  EXPECT_EQ(localClient->createSync("datalayer/reverse-connections", &second, ""), DlResult(DL_TOO_MANY_OPERATIONS));
  Variant listed;
  ASSERT_EQ(localClient->browseSync("devices/remotes", &listed, ""), DlResult(DL_OK));
  EXPECT_EQ(names(listed), std::vector<std::string>{"one"});
}

// A "#" in the key starts the address's fragment, so such a forward cannot
// connect; it is still a valid item: listed, answered as not connected,
// and changed like any other.
TEST_F(RequestsTest, AForwardWhoseBrokerKeyIsCutByAHashIsListedAndNeverConnected) {
  const std::string key = "abcdefghij#lmnopqrstuvwxyzABCDEFGHIJKLMN";
  const std::string encoded = "abcdefghij%23lmnopqrstuvwxyzABCDEFGHIJKLMN";
  const std::string endpoint = "tcp://127.0.0.1:" + std::to_string(test::freeTcpPort()) + "?sslport=1&publickey=";
  struct Case {
    const char* name;
    std::string address;
  };
  const Case cases[] = {
      {"cutlast", endpoint + key},
      {"cuttoken", endpoint + key + "&token=eyJ.abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Variant item = configItem(c.name, c.address);
    EXPECT_EQ(localClient->createSync("devices/remotes", &item, ""), DlResult(DL_OK));
    Variant value;
    EXPECT_EQ(localClient->readSync(std::string("devices/remotes/") + c.name + "/any/node", &value, ""),
              DlResult(DL_CLIENT_NOT_CONNECTED));
  }
  Variant listed;
  ASSERT_EQ(localClient->browseSync("devices/remotes", &listed, ""), DlResult(DL_OK));
  EXPECT_EQ(names(listed), (std::vector<std::string>{"cutlast", "cuttoken"}));

  Variant good = configItem("cut", endpoint + encoded);
  ASSERT_EQ(localClient->createSync("devices/remotes", &good, ""), DlResult(DL_OK));
  Variant change = configItem("cut", endpoint + key);
  EXPECT_EQ(localClient->writeSync("devices/remotes/cut", &change, ""), DlResult(DL_OK));
  Variant item;
  ASSERT_EQ(localClient->readSync("devices/remotes/cut", &item, ""), DlResult(DL_OK));
  remote::ConfigItemT configured;
  flatbuffers::GetRoot<remote::ConfigItem>(item.getData())->UnPackTo(&configured);
  EXPECT_EQ(configured.address.find("publickey=" + encoded), std::string::npos) << "the change took the new address";
  for (const char* name : {"cut", "cutlast", "cuttoken"}) {
    EXPECT_EQ(localClient->removeSync(std::string("devices/remotes/") + name, ""), DlResult(DL_OK)) << name;
  }
}

TEST_F(RequestsTest, SubscriptionThroughAForwardIsOneNestedRemoteSubscription) {
  addForward("plc2", remoteIpc());
  Variant value;
  ASSERT_EQ(readThrough("devices/remotes/plc2/test/value", &value), DlResult(DL_OK));

  subtest::Collector collector;
  subtest::Props props;
  props.id = "local1";
  props.publish = 50;
  ASSERT_EQ(localClient->createSubscriptionSync(subtest::properties(props), collector.callback(), ""), DlResult(DL_OK));
  EXPECT_EQ(localClient->subscribeSync("local1", "devices/remotes/plc2/sub/x"), DlResult(DL_OK));
  EXPECT_EQ(localClient->subscribeSync("local1", "devices/remotes/plc2/sub/y"), DlResult(DL_OK));
  ASSERT_TRUE(eventually([&] { return publisher.seen().size() == 2; }));
  EXPECT_EQ(publisher.seen(), (std::vector<std::string>{"sub local1_nested sub/x", "sub local1_nested sub/y"}));

  ASSERT_TRUE(publisher.publish("sub/x", 1.5));
  ASSERT_TRUE(collector.waitFor([](const subtest::Seen& s) { return s.node == "devices/remotes/plc2/sub/x"; }));
  ASSERT_TRUE(publisher.publish("sub/y", 2.5));
  ASSERT_TRUE(collector.waitFor([](const subtest::Seen& s) { return s.node == "devices/remotes/plc2/sub/y"; }));

  // An error notification reaches the subscriber; the node stays
  // subscribed, and its next value comes through.
  ASSERT_TRUE(publisher.publish("sub/y", 0, DL_INVALID_ADDRESS));
  ASSERT_TRUE(collector.waitFor([](const subtest::Seen& s) { return s.result == DlResult(DL_INVALID_ADDRESS); }));
  ASSERT_TRUE(publisher.publish("sub/y", 4.5));
  ASSERT_TRUE(collector.waitFor([](const subtest::Seen& s) {
    return s.node == "devices/remotes/plc2/sub/y" && s.result == DlResult(DL_OK) && s.number == 4.5;
  }));

  EXPECT_EQ(localClient->unsubscribeSync("local1", "devices/remotes/plc2/sub/x"), DlResult(DL_OK));
  ASSERT_TRUE(eventually([&] {
    const auto seen = publisher.seen();
    return std::find(seen.begin(), seen.end(), "unsub local1_nested sub/x") != seen.end();
  }));
  EXPECT_FALSE(publisher.publish("sub/x", 3.5)) << "the remote subscription has ended";
  localClient->unsubscribeSync("local1");
}

TEST_F(RequestsTest, ReverseConnectionShowsTheLocalDataLayerInsideTheRemote) {
  IProvider* localProvider = localSystem->factory()->createProvider("ipc://");
  TreeNode localTree;
  ASSERT_EQ(localProvider->registerNode("test/**", &localTree), DlResult(DL_OK));
  ASSERT_EQ(localProvider->start(), DlResult(DL_OK));
  Variant direct;
  ASSERT_TRUE(eventually([&] { return static_cast<int32_t>(localClient->readSync("test/value", &direct, "")) >= 0; }));

  Variant refused = reverseConnection("id1", remoteIpcBackend(), "plcA");
  EXPECT_EQ(localClient->createSync("datalayer/reverse-connections", &refused, ""), DlResult(DL_INVALID_ADDRESS))
      << "not served while the feature is off";
  localSystem->enableExperimentalFeatures({"reverse-connections"});
  Variant record = reverseConnection("id1", remoteIpcBackend(), "plcA");
  DlResult created = DL_INVALID_ADDRESS;
  ASSERT_TRUE(eventually([&] {
    Variant copy = record;
    created = localClient->createSync("datalayer/reverse-connections", &copy, "");
    return created != DlResult(DL_INVALID_ADDRESS);
  }));
  ASSERT_EQ(created, DlResult(DL_OK));
  // Entered at once; the remote shows it once the provider there has started.
  Variant ids;
  ASSERT_EQ(localClient->browseSync("datalayer/reverse-connections", &ids, ""), DlResult(DL_OK));
  EXPECT_EQ(names(ids), std::vector<std::string>{"id1"});
  Variant seen;
  DlResult shown = DL_INVALID_ADDRESS;
  ASSERT_TRUE(eventually([&] {
    shown = remoteClient->readSync("devices/remotes/plcA/test/value", &seen, "");
    return shown != DlResult(DL_INVALID_ADDRESS);
  }));
  EXPECT_EQ(shown, DlResult(DL_OK));
  EXPECT_EQ(seen.getInt32(), 42);

  localSystem->enableExperimentalFeatures({});
  EXPECT_TRUE(eventually([&] {
    return remoteClient->readSync("devices/remotes/plcA/test/value", &seen, "") == DlResult(DL_INVALID_ADDRESS);
  }));
  delete localProvider;
}

// A connection whose remote cannot be reached is closed by its removal,
// which is answered well within the requester's time-out; it is no longer
// listed.
TEST_F(RequestsTest, ARemovedConnectionToAnUnreachableRemoteIsAnsweredAtOnce) {
  localSystem->enableExperimentalFeatures({"reverse-connections"});
  const std::string nobody = "ipc://" + localDir.path() + "/nobody-listens";
  Variant record = reverseConnection("lost", nobody, "plcLost");
  DlResult created = DL_INVALID_ADDRESS;
  ASSERT_TRUE(eventually([&] {
    Variant copy = record;
    created = localClient->createSync("datalayer/reverse-connections", &copy, "");
    return created != DlResult(DL_INVALID_ADDRESS);
  }));
  ASSERT_EQ(created, DlResult(DL_OK));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(localClient->removeSync("datalayer/reverse-connections/lost", ""), DlResult(DL_OK));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
  Variant ids;
  ASSERT_EQ(localClient->browseSync("datalayer/reverse-connections", &ids, ""), DlResult(DL_OK));
  EXPECT_TRUE(names(ids).empty());
  localSystem->enableExperimentalFeatures({});
}

// ---- configuration files -------------------------------------------------------

using PersistenceTest = TwoSystems;

// Stores the remotes as the file a load reads.
DlResult storeRemotes(DatalayerSystem& system, const remote::RemoteConfigT& config) {
  Variant type;
  if (const DlResult got = system.jsonConverter()->getType(IFlatbufferJson::SCHEMA_REMOTE_CONFIG, &type);
      static_cast<int32_t>(got) < 0) {
    return got;
  }
  flatbuffers::FlatBufferBuilder builder(4096);
  builder.Finish(remote::RemoteConfig::Pack(builder, &config));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return system.persistenceHelper()->save(value, type, "comm/datalayer/remote_config.bfbs",
                                          "datalayer/remotes/remote_config.json");
}

// Credentials that cannot be protected (no key can be made) are never
// written in the clear: the configuration save reports the failure and the
// file is not written.
TEST_F(PersistenceTest, ASaveWhoseCredentialsCannotBeProtectedFailsAndWritesNothing) {
  // The key's place is taken by a folder: no key can be read or made.
  std::filesystem::create_directories(localDir.path() + "/keys/credentials.key");
  addForward("far", "tcp://boss:secret@127.0.0.1:" + std::to_string(test::freeTcpPort()) + "?publickey=PK");
  EXPECT_LT(static_cast<int32_t>(localSystem->saveConfig()), 0);
  EXPECT_FALSE(std::filesystem::exists(persistenceRoot(localDir) + "datalayer/remotes/remote_config.json"));
}

TEST_F(PersistenceTest, SaveStopStartLoadGivesTheSameForwardsAndConnectionsWithSealedCredentials) {
  const std::string unreachable = "tcp://boss:secret@127.0.0.1:" + std::to_string(test::freeTcpPort()) +
                                  "?publickey=PK&token=T0KEN";
  addForward("plc2", remoteIpc());
  addForward("far", unreachable);
  localSystem->enableExperimentalFeatures({"reverse-connections"});
  Variant record = reverseConnection("id1", remoteIpcBackend() + "?token=pw1T0K", "plcA");
  ASSERT_TRUE(eventually([&] {
    Variant copy = record;
    return localClient->createSync("datalayer/reverse-connections", &copy, "") != DlResult(DL_INVALID_ADDRESS);
  }));
  localSystem->saveConfig();

  const std::string remotesFile = persistenceRoot(localDir) + "datalayer/remotes/remote_config.json";
  const std::string reverseFile =
      persistenceRoot(localDir) + "datalayer/reverse-connections/reverse-connections.json";
  for (const std::string& file : {remotesFile, reverseFile}) {
    const std::string text = readFile(file);
    ASSERT_FALSE(text.empty()) << file;
    for (const char* secret : {"boss", "secret", "T0KEN", "pw1T0K"}) {
      EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << file;
    }
    EXPECT_NE(text.find(remote::CredentialVault::kMarker), std::string::npos) << file;
  }

  stopLocal();
  startLocal();
  localSystem->enableExperimentalFeatures({"reverse-connections"});
  Variant listed;
  ASSERT_TRUE(eventually([&] {
    localClient->browseSync("devices/remotes", &listed, "");
    return names(listed).size() == 2;
  }));
  EXPECT_EQ(names(listed), (std::vector<std::string>{"far", "plc2"}));
  Variant value;
  EXPECT_EQ(readThrough("devices/remotes/plc2/test/value", &value), DlResult(DL_OK));
  Variant ids;
  ASSERT_TRUE(eventually([&] {
    return static_cast<int32_t>(localClient->browseSync("datalayer/reverse-connections", &ids, "")) >= 0 && names(ids).size() == 1;
  }));

  // The same credentials: the next save seals the same clear addresses.
  localSystem->saveConfig();
  remote::CredentialVault vault(localDir.path() + "/keys/credentials.key");
  const std::string text = readFile(remotesFile);
  const size_t at = text.find("tcp://");
  ASSERT_NE(at, std::string::npos);
  std::string restored;
  ASSERT_EQ(vault.restore(text.substr(at, text.find('"', at) - at), restored), DlResult(DL_OK));
  EXPECT_EQ(restored, unreachable);
}

TEST_F(PersistenceTest, ClearCredentialsLoadAndTheNextSaveSealsThemAndDamagedOnesAreKept) {
  PersistenceHelper* helper = localSystem->persistenceHelper();
  Variant type;
  ASSERT_EQ(localSystem->jsonConverter()->getType(IFlatbufferJson::SCHEMA_REMOTE_CONFIG, &type), DlResult(DL_OK));
  remote::RemoteConfigT config;
  config.remotes.push_back(std::make_unique<remote::ConfigItemT>());
  config.remotes.back()->name = "clear";
  config.remotes.back()->address = "tcp://boss:secret@127.0.0.1:1?token=T0KEN";
  config.remotes.push_back(std::make_unique<remote::ConfigItemT>());
  config.remotes.back()->name = "damaged";
  config.remotes.back()->address = "tcp://dlenc1.AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA:x@127.0.0.1:1";
  flatbuffers::FlatBufferBuilder builder(512);
  builder.Finish(remote::RemoteConfig::Pack(builder, &config));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  ASSERT_EQ(helper->save(value, type, "comm/datalayer/remote_config.bfbs", "datalayer/remotes/remote_config.json"),
            DlResult(DL_OK));

  localSystem->loadConfig(startupParam());
  Variant listed;
  ASSERT_TRUE(eventually([&] {
    localClient->browseSync("devices/remotes", &listed, "");
    return !names(listed).empty();
  }));
  EXPECT_EQ(names(listed), std::vector<std::string>{"clear"}) << "a damaged credential creates no forward";

  localSystem->saveConfig();
  const std::string text = readFile(persistenceRoot(localDir) + "datalayer/remotes/remote_config.json");
  EXPECT_EQ(text.find("secret"), std::string::npos);
  EXPECT_EQ(text.find("T0KEN"), std::string::npos);
  EXPECT_NE(text.find(config.remotes[1]->address), std::string::npos) << "kept as stored";
  EXPECT_LT(text.find("\"clear\""), text.find("\"damaged\"")) << "sorted by name";
}

// Remotes of these names, each on an address where nothing listens.
remote::RemoteConfigT unreachableRemotes(const std::vector<std::string>& names, const std::string& folder) {
  remote::RemoteConfigT config;
  for (const std::string& name : names) {
    config.remotes.push_back(std::make_unique<remote::ConfigItemT>());
    config.remotes.back()->name = name;
    config.remotes.back()->address = "ipc://" + folder + "/none-" + name;
  }
  return config;
}

// Another provider serving the address, once the broker lists it; null if
// it never does. The caller stops and deletes it.
IProvider* serveElsewhere(DatalayerSystem& system, IClient& client, IProviderNode& node, const std::string& address) {
  std::unique_ptr<IProvider> other(system.factory()->createProvider("ipc://"));
  if (static_cast<int32_t>(other->registerNode(address, &node)) < 0 || static_cast<int32_t>(other->start()) < 0) return nullptr;
  const bool listed = eventually([&] {
    Variant nodes;
    if (static_cast<int32_t>(client.readSync("datalayer/nodes", &nodes, "")) < 0) return false;
    const auto table = nodes.getStringTable();
    return std::find(table, table + nodes.getCount(), address) != table + nodes.getCount();
  });
  if (!listed) {
    other->stop();
    return nullptr;
  }
  return other.release();
}

// Loads the stored remotes and saves at once while another provider serves
// the name a moment longer (as a just removed forward does while the broker
// takes its addresses away), so that its loaded forward is still connecting
// during the save; the text of the file written. Empty if it cannot be set up.
std::string saveRightAfterLoad(DatalayerSystem& system, IClient& client, IProviderNode& node, const std::string& served,
                               const remote::RemoteConfigT& config, const std::string& file) {
  std::unique_ptr<IProvider> other(serveElsewhere(system, client, node, "devices/remotes/" + served));
  if (other == nullptr || static_cast<int32_t>(storeRemotes(system, config)) < 0) {
    ADD_FAILURE() << "not set up";
    if (other) other->stop();
    return "";
  }
  system.loadConfig(startupParam());
  system.saveConfig();
  other->stop();
  return readFile(file);
}

// A loaded remote whose name another provider serves is not made, and the
// manager writes nothing about it. A client that creates a forward on that
// name learns it from the code.
TEST_F(PersistenceTest, ALoadedRemoteOnANameAnotherProviderServesIsNotMadeAndNotTraced) {
  test::TracedUnit traces(trace::CORETRACE, "comm.datalayer.core", common::log::trace::EnablingState(true, true, true));
  const auto traced = [&](const std::string& text) { return traces.count(text); };
  IProvider* other = serveElsewhere(*localSystem, *localClient, tree, "devices/remotes/taken");
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(storeRemotes(*localSystem, unreachableRemotes({"free", "taken"}, localDir.path())), DlResult(DL_OK));
  localSystem->loadConfig(startupParam());
  Variant listed;
  remote::RemoteConfigT made;
  ASSERT_TRUE(eventually([&] {
    if (static_cast<int32_t>(localClient->readSync("devices/remotes", &listed, "")) < 0 || !remote::isTable<remote::RemoteConfig>(&listed)) {
      return false;
    }
    made = remote::RemoteConfigT();
    flatbuffers::GetRoot<remote::RemoteConfig>(listed.getData())->UnPackTo(&made);
    return !made.remotes.empty();
  }));
  ASSERT_EQ(made.remotes.size(), 1u);
  EXPECT_EQ(made.remotes[0]->name, "free");

  Variant taken = configItem("taken", "ipc://" + localDir.path() + "/none-again");
  // Answered once its connect task has waited for the name as long as the
  // loaded one, which started first.
  EXPECT_EQ(localClient->createSync("devices/remotes", &taken, ""), DlResult(DL_ALREADY_EXISTS));
  EXPECT_EQ(traced("ForwardManager"), 0u);
  EXPECT_EQ(traced("'taken'"), 0u);

  other->stop();
  delete other;
}

// A saved reverse connection whose remote does not take it (nobody answers
// its port) holds neither the load nor the stop: its provider's start still
// waits for an answer when they return. The wait is set far beyond the
// test's time-out, so a load or stop that waited for it never ends.
TEST(ReverseConnectionStartStopTest, ASavedConnectionNobodyTakesHoldsNeitherLoadNorStop) {
  unsetenv("SNAP_DATA");
  unsetenv("SNAP_COMMON");
  TempDir dir;
  DatalayerSystemOptions options = systemOptions(dir.path());
  options.providerOptions.ackWaitMs = 3600000;
  auto system = std::make_unique<DatalayerSystem>(dir.path(), options);
  system->start(true);
  remote::ReverseConnectionsT file;
  file.reverse_connections.push_back(std::make_unique<remote::ReverseConnectionT>());
  file.reverse_connections.back()->connectionId = "id1";
  file.reverse_connections.back()->connectionAddress =
      "tcp://127.0.0.1:" + std::to_string(test::freeTcpPort()) + "?token=T0KEN";
  file.reverse_connections.back()->name = "nobody";
  flatbuffers::FlatBufferBuilder builder(512);
  builder.Finish(remote::ReverseConnections::Pack(builder, &file));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  Variant type;
  ASSERT_EQ(system->jsonConverter()->getType(IFlatbufferJson::SCHEMA_REVERSE_CONNECTIONS, &type), DlResult(DL_OK));
  ASSERT_EQ(system->persistenceHelper()->save(value, type, "comm/datalayer/reverse_connections.bfbs",
                                              "datalayer/reverse-connections/reverse-connections.json"),
            DlResult(DL_OK));

  // The feature loads the file at once; a configuration load loads it again
  // and so closes the connection the first load made.
  system->enableExperimentalFeatures({"reverse-connections"});
  system->loadConfig(startupParam());
  system->loadConfig(startupParam());
  IClient* client = system->factory()->createClient("ipc://");
  Variant ids;
  EXPECT_TRUE(eventually([&] {
    return static_cast<int32_t>(client->browseSync("datalayer/reverse-connections", &ids, "")) >= 0 &&
           ids.getType() == VariantType::ARRAY_STRING && ids.getCount() == 1 &&
           std::string(ids.getStringTable()[0]) == "id1";
  }));
  delete client;
  system->stop(false);
  system.reset();
}

// A load answers before its forwards are connected; the save that follows a
// load at once (as datalayer/admin/cfg/load does) still writes every one.
TEST_F(PersistenceTest, ASaveRightAfterALoadKeepsTheForwardsStillConnecting) {
  const std::string file = persistenceRoot(localDir) + "datalayer/remotes/remote_config.json";
  const std::string text = saveRightAfterLoad(*localSystem, *localClient, tree, "late",
                                              unreachableRemotes({"late", "soon"}, localDir.path()), file);
  for (const char* name : {"\"late\"", "\"soon\""}) EXPECT_NE(text.find(name), std::string::npos) << text;
  EXPECT_EQ(text.find("\"late\""), text.rfind("\"late\"")) << "written once";

  // The name freed within the connect task's wait: the forward is made.
  Variant listed;
  EXPECT_TRUE(eventually([&] {
    localClient->browseSync("devices/remotes", &listed, "");
    return names(listed) == std::vector<std::string>{"late", "soon"};
  }));
  localSystem->saveConfig();
  EXPECT_EQ(readFile(file).find("\"late\""), readFile(file).rfind("\"late\"")) << "written once";
}

// A name stored twice, first with credentials that cannot be restored (kept
// as stored), then in full (its forward still connecting): a save right
// after the load writes the name once, with the forward's address sealed.
TEST_F(PersistenceTest, ASaveRightAfterALoadWritesANameKeptAndConnectingOnce) {
  remote::RemoteConfigT config;
  const std::string damaged = "tcp://dlenc1.AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA:x@127.0.0.1:1";
  config.remotes.push_back(std::make_unique<remote::ConfigItemT>());
  config.remotes.back()->name = "dup";
  config.remotes.back()->address = damaged;
  config.remotes.push_back(std::move(unreachableRemotes({"dup"}, localDir.path()).remotes.front()));
  config.remotes.back()->address = "tcp://boss:secret@127.0.0.1:" + std::to_string(test::freeTcpPort()) + "?token=T0KEN";
  const std::string text = saveRightAfterLoad(*localSystem, *localClient, tree, "dup", config,
                                              persistenceRoot(localDir) + "datalayer/remotes/remote_config.json");
  EXPECT_NE(text.find("\"dup\""), std::string::npos) << text;
  EXPECT_EQ(text.find("\"dup\""), text.rfind("\"dup\"")) << "written once: " << text;
  EXPECT_EQ(text.find(damaged), std::string::npos) << "the forward's address, not the kept one: " << text;
  for (const char* secret : {"boss", "secret", "T0KEN"}) EXPECT_EQ(text.find(secret), std::string::npos) << text;
  EXPECT_NE(text.find(remote::CredentialVault::kMarker), std::string::npos) << text;
}

// A file with more remotes than the list holds: the ones beyond the bound
// are not made, and the next save still writes every one of them (sealed).
TEST_F(PersistenceTest, RemotesBeyondTheBoundAreKeptByTheNextSave) {
  const size_t kItems = size_t{DatalayerSystemOptions{}.forwardMaxCount} + 2;
  remote::RemoteConfigT config;
  std::vector<std::string> all;
  for (size_t i = 0; i < kItems; ++i) {
    char name[24];
    std::snprintf(name, sizeof name, "r%02zu", i);
    all.emplace_back(name);
    config.remotes.push_back(std::make_unique<remote::ConfigItemT>());
    config.remotes.back()->name = name;
    config.remotes.back()->address = "ipc://" + localDir.path() + "/none-" + name;
  }
  // The last one carries credentials in the clear.
  config.remotes.back()->address = "tcp://boss:secret@127.0.0.1:1?token=T0KEN";
  ASSERT_EQ(storeRemotes(*localSystem, config), DlResult(DL_OK));

  localSystem->loadConfig(startupParam());
  Variant listed;
  ASSERT_TRUE(eventually([&] {
    localClient->browseSync("devices/remotes", &listed, "");
    return names(listed).size() == size_t{DatalayerSystemOptions{}.forwardMaxCount};
  }));
  localSystem->saveConfig();
  const std::string text = readFile(persistenceRoot(localDir) + "datalayer/remotes/remote_config.json");
  for (const std::string& name : all) EXPECT_NE(text.find('"' + name + '"'), std::string::npos) << name;
  EXPECT_EQ(text.find("secret"), std::string::npos) << "a kept item is sealed as well";
  EXPECT_EQ(text.find("T0KEN"), std::string::npos);

  // Loaded again (the present forwards stay), nothing is lost either.
  localSystem->loadConfig(startupParam());
  localSystem->saveConfig();
  const std::string again = readFile(persistenceRoot(localDir) + "datalayer/remotes/remote_config.json");
  for (const std::string& name : all) EXPECT_NE(again.find('"' + name + '"'), std::string::npos) << name;
}

TEST_F(PersistenceTest, ReverseFileWithARepeatedIdLeavesOneConnectionAndNoFileLeavesNone) {
  localSystem->saveConfig();  // the remote configuration file must exist for a reload
  Variant type;
  ASSERT_EQ(localSystem->jsonConverter()->getType(IFlatbufferJson::SCHEMA_REVERSE_CONNECTIONS, &type),
            DlResult(DL_OK));
  remote::ReverseConnectionsT file;
  for (const char* name : {"first", "second"}) {
    file.reverse_connections.push_back(std::make_unique<remote::ReverseConnectionT>());
    file.reverse_connections.back()->connectionId = "dup";
    file.reverse_connections.back()->connectionAddress = remoteIpcBackend();
    file.reverse_connections.back()->name = name;
  }
  flatbuffers::FlatBufferBuilder builder(512);
  builder.Finish(remote::ReverseConnections::Pack(builder, &file));
  Variant value;
  value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  const std::string path = "datalayer/reverse-connections/reverse-connections.json";
  ASSERT_EQ(localSystem->persistenceHelper()->save(value, type, "comm/datalayer/reverse_connections.bfbs", path),
            DlResult(DL_OK));

  localSystem->enableExperimentalFeatures({"reverse-connections"});
  Variant ids;
  ASSERT_TRUE(eventually([&] {
    return static_cast<int32_t>(localClient->browseSync("datalayer/reverse-connections", &ids, "")) >= 0 && names(ids).size() == 1;
  }));
  Variant record;
  ASSERT_EQ(localClient->readSync("datalayer/reverse-connections/dup", &record, ""), DlResult(DL_OK));
  remote::ReverseConnectionT read;
  flatbuffers::GetRoot<remote::ReverseConnection>(record.getData())->UnPackTo(&read);
  // The JSON parser sorts a keyed vector without keeping the order of
  // equal keys: which record comes later is the parser's choice.
  EXPECT_TRUE(read.name == "first" || read.name == "second") << read.name;
  Variant seen;
  EXPECT_TRUE(eventually([&] {
    return remoteClient->browseSync("devices/remotes/" + read.name, &seen, "") != DlResult(DL_INVALID_ADDRESS);
  })) << "a loaded connection is shown on its remote under its name";

  ASSERT_EQ(localSystem->persistenceHelper()->deleteFile(path), DlResult(DL_OK));
  // The server settings saved above switch the feature off on a load;
  // switched on again, it loads the missing file.
  localSystem->loadConfig(startupParam());
  localSystem->enableExperimentalFeatures({"reverse-connections"});
  ASSERT_TRUE(eventually([&] {
    return localClient->browseSync("datalayer/reverse-connections", &ids, "") != DlResult(DL_INVALID_ADDRESS);
  }));
  EXPECT_TRUE(names(ids).empty());
}

TEST_F(PersistenceTest, EmptyConfigurationIsSavedAsEmptyArrays) {
  localSystem->enableExperimentalFeatures({"reverse-connections"});
  localSystem->saveConfig();
  const std::string remotes = readFile(persistenceRoot(localDir) + "datalayer/remotes/remote_config.json");
  const std::string reverse =
      readFile(persistenceRoot(localDir) + "datalayer/reverse-connections/reverse-connections.json");
  EXPECT_NE(remotes.find("\"remotes\": []"), std::string::npos) << remotes;
  EXPECT_NE(reverse.find("\"reverse_connections\": []"), std::string::npos) << reverse;
  // Files that hold credentials are their owner's alone.
  for (const char* file : {"datalayer/remotes/remote_config.json",
                           "datalayer/reverse-connections/reverse-connections.json"}) {
    struct stat info {};
    ASSERT_EQ(::stat((persistenceRoot(localDir) + file).c_str(), &info), 0) << file;
    EXPECT_EQ(info.st_mode & 0777, 0600u) << file;
  }
}

// ---- races -----------------------------------------------------------------------

using RaceTest = TwoSystems;

TEST_F(RaceTest, OverlappingCreatesOfOneNameThroughTheDataLayer) {
  std::atomic<int> answered{0};
  std::mutex lock;
  std::vector<uint32_t> results;
  for (int i = 0; i < 2; ++i) {
    localClient->createAsync("devices/remotes", configItem("same", remoteIpc()), [&](DlResult r, const Variant*) {
      std::lock_guard<std::mutex> guard(lock);
      results.push_back(static_cast<uint32_t>(r));
      ++answered;
    }, "");
  }
  ASSERT_TRUE(eventually([&] { return answered.load() == 2; }));
  std::sort(results.begin(), results.end());
  EXPECT_EQ(results, (std::vector<uint32_t>{static_cast<uint32_t>(DlResult(DL_OK)), static_cast<uint32_t>(DlResult(DL_ALREADY_EXISTS))}));
}

TEST_F(RaceTest, StoppingTheSystemWhileConnectTasksRun) {
  for (int i = 0; i < 8; ++i) {
    localClient->createAsync("devices/remotes", configItem("p" + std::to_string(i), remoteIpc()),
                             [](DlResult, const Variant*) {}, "");
  }
  localClient->removeAsync("devices/remotes/p0", [](DlResult, const Variant*) {}, "");
  stopLocal();
  startLocal();
  Variant listed;
  ASSERT_EQ(localClient->browseSync("devices/remotes", &listed, ""), DlResult(DL_OK));
  EXPECT_TRUE(names(listed).empty()) << "nothing was saved";
}

// The application switches the reverse connections while a client's save
// writes them: the provider that the save uses stays alive until it is done.
TEST_F(RaceTest, ReverseConnectionsSwitchedWhileAClientSavesTheConfiguration) {
  flatbuffers::FlatBufferBuilder builder(64);
  builder.Finish(CreatePersistenceParam(builder, builder.CreateString(""), builder.CreateString("race"),
                                        builder.CreateString("save")));
  std::thread toggler([&] {
    for (int i = 0; i < 40; ++i) {
      localSystem->enableExperimentalFeatures({"reverse-connections"});
      localSystem->enableExperimentalFeatures({});
    }
  });
  for (int i = 0; i < 40; ++i) {
    Variant param;
    param.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
    localClient->createSync("datalayer/admin/cfg/save", &param, "");
  }
  toggler.join();
  Variant listed;
  EXPECT_EQ(localClient->browseSync("devices/remotes", &listed, ""), DlResult(DL_OK)) << "the host still answers";
}

TEST_F(RaceTest, AForwardToItselfAnswersWithinTheTimeOut) {
  addForward("self", localSystem->getBrokerBindNode(BindNode::IPC_FRONTEND));
  Variant value;
  const DlResult read = readThrough("devices/remotes/self/devices/remotes", &value);
  EXPECT_EQ(read, DlResult(DL_OK));
  subtest::Collector collector;
  subtest::Props props;
  props.id = "loop";
  ASSERT_EQ(localClient->createSubscriptionSync(subtest::properties(props), collector.callback(), ""), DlResult(DL_OK));
  const DlResult subscribed = localClient->subscribeSync("loop", "devices/remotes/self/devices/remotes/self/x");
  EXPECT_NE(subscribed, DlResult(DL_WOULD_BLOCK));
  Variant after;
  EXPECT_EQ(localClient->readSync("devices/remotes", &after, ""), DlResult(DL_OK)) << "the provider is not stuck";
}

// "intern" is the factory's shared client: a forward through it reads
// the local tree and leaves the client to the factory when it goes.
TEST_F(RaceTest, AForwardThroughTheSharedClientLeavesItToTheFactory) {
  addForward("shared", "intern");
  Variant value;
  EXPECT_EQ(readThrough("devices/remotes/shared/devices/remotes", &value), DlResult(DL_OK));
  ASSERT_EQ(localClient->removeSync("devices/remotes/shared", ""), DlResult(DL_OK));
  IClient* intern = localSystem->factory()->createClient("intern");
  ASSERT_NE(intern, nullptr);
  Variant again;
  EXPECT_EQ(intern->readSync("devices/remotes", &again, ""), DlResult(DL_OK));
  stopLocal();
}

}  // namespace
}  // namespace comm::datalayer::remotetest
