/*
 * Covers the provider of the data layer's own lists, type schemas and descriptions at two levels.
 * The first test calls a BrokerProvider directly with two empty directories and looks at what its
 * callback receives. The second starts a system and reads through a connected client, so that
 * registration, served schemas and metadata are checked together. Its steps share one client and
 * one value variable, which later reads overwrite.
 */
#include <gtest/gtest.h>

#include <flatbuffers/reflection.h>

#include <set>
#include <string>
#include <vector>

#include "../system/system_fixture.h"
#include "broker_provider.h"
#include "metadata_generated.h"
#include "server_directory.h"

using namespace comm::datalayer;
using comm::datalayer::test::SystemTest;

namespace {

// The type is tested in the loop condition, so a value that is no string array gives an empty
// list. A caller that expects an empty list has to check the type as well, as the first test below
// does.
std::vector<std::string> stringsOf(const Variant& value) {
  std::vector<std::string> out;
  for (size_t i = 0; value.getType() == VariantType::ARRAY_STRING && i < value.getCount(); ++i) {
    out.emplace_back(value.getStringTable()[i]);
  }
  return out;
}

// The buffer is verified before it is parsed, because GetSchema reads offsets without checking
// them. A buffer that fails gives a marker text that cannot be a table name, and a schema without
// a root table gives the empty text, so the two cases stay apart in a failure message.
std::string rootTableOf(const Variant& schema) {
  flatbuffers::Verifier verifier(static_cast<const uint8_t*>(schema.getData()), schema.getSize());
  if (!reflection::VerifySchemaBuffer(verifier)) return "<not a schema>";
  const reflection::Schema* parsed = reflection::GetSchema(schema.getData());
  return parsed->root_table() != nullptr ? parsed->root_table()->name()->str() : "";
}

using BrokerSystemTest = SystemTest;

}  // namespace

TEST(BrokerProviderTest, NodeListsAndOtherAddresses) {
  ServerDirectory ordinary(nullptr);
  ServerDirectory realtime(nullptr);
  BrokerProvider provider(nullptr, &ordinary, &realtime);
  DlResult result = DL_FAILED;
  Variant answer;
  // A callback without a value empties answer, so that a later check cannot pass on what an
  // earlier call left there.
  auto keep = [&](DlResult r, const Variant* v) {
    result = r;
    answer = v != nullptr ? *v : Variant();
  };
  provider.onRead("datalayer/nodes", nullptr, keep);
  EXPECT_EQ(result, DL_OK);
  EXPECT_EQ(answer.getType(), VariantType::ARRAY_STRING);
  EXPECT_TRUE(stringsOf(answer).empty());
  // An address below the list is not served: the match is on the whole address, not on its
  // beginning.
  provider.onRead("datalayer/nodes/below", nullptr, keep);
  EXPECT_EQ(result, DL_INVALID_ADDRESS);
  provider.onWrite("datalayer/nodes", nullptr, keep);
  EXPECT_EQ(result, DL_UNSUPPORTED);
  provider.onMetadata("datalayer/nodes", keep);
  EXPECT_EQ(result, DL_UNSUPPORTED);  // the database answers instead
}

TEST_F(BrokerSystemTest, BuiltinTypesListsAndDatabaseOnTheInternalProvider) {
  m_system->start(true);
  // The test owns the client; being a local, it is destroyed at the end of the test body, before
  // the fixture's TearDown runs.
  std::unique_ptr<IClient> owned(connectedClient());
  IClient* client = owned.get();
  ASSERT_NE(client, nullptr);

  Variant value;
  ASSERT_EQ(readWhenRegistered(client, "datalayer/nodes", &value), DL_OK);
  const auto nodes = stringsOf(value);
  // The list names its own node, which shows that ordinary registrations reach it.
  EXPECT_NE(std::find(nodes.begin(), nodes.end(), "datalayer/nodes"), nodes.end());
  ASSERT_EQ(client->readSync("datalayer/nodesrt", &value, ""), DL_OK);
  EXPECT_EQ(value.getType(), VariantType::ARRAY_STRING);

  // A real-time registration is listed in the real-time list only.
  IProvider* intern = m_system->factory()->createProvider("intern");
  ASSERT_EQ(intern->registerNodeRT("rtmem/area/**"), DL_OK);
  // A read that fails counts as not listed, so the polling below goes on instead of ending at the
  // first error.
  auto listed = [&](const char* list, const char* address) {
    Variant names;
    if (client->readSync(list, &names, "") != DlResult(DL_OK)) return false;
    const auto all = stringsOf(names);
    return std::find(all.begin(), all.end(), address) != all.end();
  };
  // The wait comes first: once the real-time list holds the address, the registration has been
  // processed, and its absence from the ordinary list means something.
  EXPECT_TRUE(comm::datalayer::test::eventually([&] { return listed("datalayer/nodesrt", "rtmem/area/**"); }));
  EXPECT_FALSE(listed("datalayer/nodes", "rtmem/area/**"));
  EXPECT_FALSE(listed("datalayer/nodesrt", "datalayer/nodes"));
  intern->unregisterNodeRT("rtmem/area/**");
  // The write carries a real value, so the refusal is about the node and not about a missing
  // argument.
  value.setValue(int32_t{1});
  EXPECT_EQ(client->writeSync("datalayer/nodes", &value, ""), DL_UNSUPPORTED);

  struct TypeCase {
    const char* address;
    const char* root;
  };
  const TypeCase types[] = {
      {"types/datalayer/persistence_param", "comm.datalayer.PersistenceParam"},
      {"types/datalayer/memory_map", "comm.datalayer.MemoryMap"},
      {"types/datalayer/remoteconfigs", "comm.datalayer.remote.RemoteConfig"},
      {"types/datalayer/remoteconfig", "comm.datalayer.remote.ConfigItem"},
      {"types/datalayer/check-operations", "comm.datalayer.CheckOperations"},
      {"types/datalayer/rt-data", "comm.datalayer.RtData"},
      {"types/datalayer/provider-stats", "comm.datalayer.ProviderStats"},
      {"types/datalayer/float64", "comm.datalayer.Float64"},
      {"types/datalayer/double", "comm.datalayer.Double"},
      {"types/datalayer/array-of-timestamp", "comm.datalayer.ArrayOfTimestamp"},
      {"types/datalayer/uint8", "comm.datalayer.UInt8"},
  };
  // Pairs an address with the root table it has to serve. The name cannot be derived from the
  // address: "remoteconfig" has the root ConfigItem, while "remoteconfigs" has RemoteConfig.
  for (const auto& t : types) {
    SCOPED_TRACE(t.address);
    ASSERT_EQ(readWhenRegistered(client, t.address, &value), DL_OK);
    EXPECT_EQ(rootTableOf(value), t.root);
  }
  // All 62 built-in types are served, each a schema of its own.
  const char* const builtin[] = {
      "metadata", "reflection", "memory", "memory_map", "token", "problem", "diagnosis", "subscription-properties",
      "subscription-data", "subscription-settings", "persistence_param", "subscription", "debug-channel",
      "server-settings", "watchlists", "scopes", "remoteconfigs", "reverse-connection", "reverse-connections",
      "allowed-operations", "check-operations", "retain-stats", "retain-diagnosis", "program-task",
      "program-task-all", "factory-stats", "remoteconfig", "watchlist", "scope", "subscription-statistics",
      "provider-stat", "provider-stats", "rt-data", "bool8", "int8", "uint8", "int16", "uint16", "int32", "uint32",
      "int64", "uint64", "float32", "float64", "double", "string", "array-of-bool8", "array-of-int8",
      "array-of-uint8", "array-of-int16", "array-of-uint16", "array-of-int32", "array-of-uint32", "array-of-int64",
      "array-of-uint64", "array-of-float32", "array-of-float64", "array-of-double", "array-of-string", "raw",
      "timestamp", "array-of-timestamp"};
  // Guards the table itself: a name added or lost by an edit shows here and not as a puzzling
  // count further down.
  ASSERT_EQ(std::size(builtin), 62U);
  std::set<std::string> roots;
  for (const char* name : builtin) {
    const std::string address = std::string("types/datalayer/") + name;
    SCOPED_TRACE(address);
    ASSERT_EQ(readWhenRegistered(client, address.c_str(), &value), DL_OK);
    roots.insert(rootTableOf(value));
  }
  // Two addresses serving the same schema would leave 61 names in the set. One broken schema would
  // still make 62, since its marker text counts as a name, which is why the marker is ruled out
  // separately in the next check.
  EXPECT_EQ(roots.size(), 62U);
  EXPECT_EQ(roots.count("<not a schema>"), 0U);
  // Spelling counts: the served address has an underscore, "persistence_param", and the form with
  // a hyphen is unknown.
  for (const char* missing : {"types/datalayer/persistence-param", "types/datalayer/unknown", "types/datalayer/empty",
                              "types/datalayer/realtime-configs"}) {
    EXPECT_EQ(client->readSync(missing, &value, ""), DL_INVALID_ADDRESS) << missing;
  }

  ASSERT_EQ(client->metadataSync("types/datalayer/int32", &value, ""), DL_OK);
  EXPECT_EQ(GetMetadata(value.getData())->description()->str(), "Type information");

  struct MetaCase {
    const char* address;
    NodeClass nodeClass;
    const char* description;
  };
  const MetaCase metas[] = {
      {"datalayer/nodes", NodeClass_Variable, "Subscribed datalayer nodes"},
      {"datalayer/security/check-operations", NodeClass_Method,
       "Check allowed operations for an address token combination"},
      {"datalayer/retain/sync", NodeClass_Method, "Sync NVRam to physical device"},
      {"datalayer/statistics/broker/backend-in/read", NodeClass_Variable, "Count of read packets"},
      {"datalayer/statistics/broker/frontend-out/register-scope", NodeClass_Variable,
       "Count of register scope packets"},
      {"datalayer/statistics/broker/backend-in", NodeClass_Variable, "Received packets of broker from providers"},
  };
  // A registered node without metadata of its own is described by the
  // database through the broker.
  ASSERT_EQ(client->metadataSync("datalayer/nodes", &value, ""), DL_OK);
  EXPECT_EQ(GetMetadata(value.getData())->description()->str(), "Subscribed datalayer nodes");
  // The factory hands out the IProvider interface; the cast reaches the Provider behind it, whose
  // findMDDB is called directly here instead of through a client's metadata request.
  auto* internal = dynamic_cast<Provider*>(intern);
  ASSERT_NE(internal, nullptr);
  // The table mixes variables and methods, and an inner address such as "backend-in" with one
  // below it, "backend-in/read", so node class and description are both seen to differ by address.
  for (const auto& m : metas) {
    SCOPED_TRACE(m.address);
    ASSERT_EQ(internal->findMDDB(m.address, value), DL_OK);
    const Metadata* metadata = GetMetadata(value.getData());
    EXPECT_EQ(metadata->nodeClass(), m.nodeClass);
    EXPECT_EQ(metadata->description()->str(), m.description);
  }
  ASSERT_EQ(internal->findMDDB("datalayer/server/settings", value), DL_OK);
  const Metadata* settings = GetMetadata(value.getData());
  ASSERT_NE(settings->extensions(), nullptr);
  // LookupByKey is a binary search and returns null when it finds nothing, so these checks also
  // depend on the entries being stored in key order.
  const Extension* autoSave = settings->extensions()->LookupByKey("autoSave");
  ASSERT_NE(autoSave, nullptr);
  EXPECT_EQ(autoSave->value()->str(), "true");
  ASSERT_NE(settings->references()->LookupByKey("writeType"), nullptr);
}
