// The broker's own nodes and routing as a client of a started system meets
// them: one system with its broker for every table of this file.

#include <flatbuffers/flatbuffers.h>
#include <flatbuffers/reflection.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../system/system_fixture.h"
#include "metadata_generated.h"
#include "realtime_config_generated.h"

namespace comm::datalayer::test {
namespace {

constexpr const char* kSettings = "datalayer/realtime/broker/settings";
constexpr const char* kKey = "datalayer/curvemq/publickey";

class BrokerHostTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_dir = new TempDir();
    s_system = new DatalayerSystem(s_dir->path(), fastSystemOptions());
    s_system->start(true);
    s_client = s_system->factory()->createClient("ipc://");
    // The broker registers its own nodes after a client can connect: every
    // case starts once they answer.
    s_ready = eventually([] { return s_client->isConnected(); }) && eventually([] {
                Variant value;
                return s_client->readSync(kSettings, &value, "") == DlResult(DL_OK) &&
                       s_client->readSync(kKey, &value, "") == DlResult(DL_OK);
              });
  }
  static void TearDownTestSuite() {
    delete s_client;
    s_system->stop(true);
    delete s_system;
    delete s_dir;
    s_client = nullptr;
    s_system = nullptr;
    s_dir = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(s_ready) << "the client did not connect or the broker's nodes did not appear"; }

  static Variant realtimeConfig(const RealtimeConfigT& config) {
    flatbuffers::FlatBufferBuilder builder;
    builder.Finish(RealtimeConfig::Pack(builder, &config));
    Variant value;
    value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
    return value;
  }
  static std::unique_ptr<RealtimeConfigT> readSettings() {
    Variant value;
    if (s_client->readSync(kSettings, &value, "") != DlResult(DL_OK) || value.getType() != VariantType::FLATBUFFERS) {
      return nullptr;
    }
    return std::unique_ptr<RealtimeConfigT>(GetRealtimeConfig(value.getData())->UnPack());
  }
  static std::vector<std::string> names(const Variant& value) {
    std::vector<std::string> out;
    if (value.getType() != VariantType::ARRAY_STRING) return out;
    for (size_t i = 0; i < value.getCount(); ++i) out.emplace_back(value.getStringTable()[i]);
    return out;
  }

  static inline TempDir* s_dir = nullptr;
  static inline DatalayerSystem* s_system = nullptr;
  static inline IClient* s_client = nullptr;
  static inline bool s_ready = false;
};

TEST_F(BrokerHostTest, RealtimeSettingsTakeValidTablesOnlyAndAnswerEachWrite) {
  // Right after the start without a stored file: every field at its default.
  // The broker registers the node after the client can connect, so wait for it.
  Variant value;
  ASSERT_TRUE(eventually([&] { return s_client->readSync(kSettings, &value, "") == DlResult(DL_OK); }))
      << "the real-time settings node did not appear";
  ASSERT_EQ(value.getType(), VariantType::FLATBUFFERS);
  const auto* fresh = GetRealtimeConfig(value.getData());
  EXPECT_FALSE(flatbuffers::IsFieldPresent(fresh, RealtimeConfig::VT_DEFAULTINPUTACESSTYPE));
  EXPECT_EQ(fresh->nTelBufConfig(), nullptr);

  struct Case {
    const char* what;
    int8_t type;  // -1: field left out
    int defaultN;  // -1: no nTelBufConfig, 0: one without defaultN
    DlResult result;
    int8_t typeAfter;
    int nAfter;  // -1: no nTelBufConfig after
  };
  const Case cases[] = {
      {"triple buffer", 2, 4, DL_OK, 2, 4},
      {"raw is refused", 1, -1, DL_INVALID_VALUE, 2, 4},
      {"unknown is refused", 0, -1, DL_INVALID_VALUE, 2, 4},
      {"two buffers are refused", 3, 2, DL_INVALID_VALUE, 2, 4},
      {"three buffers", 3, 3, DL_OK, 3, 3},
      {"no defaultN gives 6", 2, 0, DL_OK, 2, 6},
      {"empty table: defaults, N-element record gone", -1, -1, DL_OK, 3, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    flatbuffers::FlatBufferBuilder builder;
    flatbuffers::Offset<NTelBufferConfig> ntel;
    if (c.defaultN >= 0) {
      NTelBufferConfigBuilder n(builder);
      if (c.defaultN > 0) builder.AddElement<uint16_t>(NTelBufferConfig::VT_DEFAULTN, static_cast<uint16_t>(c.defaultN));
      ntel = n.Finish();
    }
    RealtimeConfigBuilder table(builder);
    // Written even when it equals the schema default: a present 3 is valid,
    // a present 0 is not.
    if (c.type >= 0) builder.AddElement<int8_t>(RealtimeConfig::VT_DEFAULTINPUTACESSTYPE, c.type);
    if (c.defaultN >= 0) table.add_nTelBufConfig(ntel);
    builder.Finish(table.Finish());
    Variant request;
    request.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
    EXPECT_EQ(s_client->writeSync(kSettings, &request, ""), c.result);
    const auto live = readSettings();
    ASSERT_TRUE(live);
    EXPECT_EQ(static_cast<int8_t>(live->defaultInputAcessType), c.typeAfter);
    if (c.nAfter < 0) {
      EXPECT_EQ(live->nTelBufConfig, nullptr);
    } else {
      ASSERT_NE(live->nTelBufConfig, nullptr);
      EXPECT_EQ(live->nTelBufConfig->defaultN, c.nAfter);
    }
  }

  Variant number;
  number.setValue(int32_t{3});
  Variant shortTable;
  const uint8_t bytes[8] = {};
  shortTable.setFlatbuffers(bytes, sizeof bytes);
  EXPECT_EQ(s_client->writeSync(kSettings, nullptr, ""), DL_INVALID_VALUE);
  EXPECT_EQ(s_client->writeSync(kSettings, &number, ""), DL_TYPE_MISMATCH);
  EXPECT_EQ(s_client->writeSync(kSettings, &shortTable, ""), DL_TYPE_MISMATCH);
  // An empty value is a value given, of another type than the table's.
  Variant empty;
  empty.setType(VariantType::EMPTY, 0);
  EXPECT_EQ(s_client->writeSync(kSettings, &empty, ""), DL_TYPE_MISMATCH);
  EXPECT_EQ(s_client->createSync(kSettings, &number, ""), DL_UNSUPPORTED);
  EXPECT_EQ(s_client->removeSync(kSettings, ""), DL_UNSUPPORTED);
  // The node itself serves no metadata; the host answers from its metadata
  // database.
  ASSERT_EQ(s_client->metadataSync(kSettings, &value, ""), DL_OK);
  ASSERT_EQ(value.getType(), VariantType::FLATBUFFERS);
  EXPECT_EQ(GetMetadata(value.getData())->nodeClass(), NodeClass_Variable);
  // The schema is served under its type address.
  ASSERT_EQ(s_client->readSync("types/datalayer/realtime-config", &value, ""), DL_OK);
  EXPECT_EQ(value.getType(), VariantType::FLATBUFFERS);
}

TEST_F(BrokerHostTest, KeyNodeServesTheBrokersPublicKeyAndNothingElse) {
  Variant value;
  ASSERT_EQ(s_client->readSync(kKey, &value, ""), DL_OK);
  ASSERT_EQ(value.getType(), VariantType::STRING);
  const std::string key = value.getString();
  EXPECT_EQ(key.size(), 40u);
  EXPECT_EQ(key, s_system->getServerPublicKey());
  Variant text;
  text.setValue(std::string("other"));
  EXPECT_EQ(s_client->writeSync(kKey, &text, ""), DL_UNSUPPORTED);
  EXPECT_EQ(s_client->createSync(kKey, &text, ""), DL_UNSUPPORTED);
  EXPECT_EQ(s_client->removeSync(kKey, ""), DL_UNSUPPORTED);
  ASSERT_EQ(s_client->metadataSync(kKey, &value, ""), DL_OK);
  ASSERT_EQ(value.getType(), VariantType::FLATBUFFERS);
  EXPECT_EQ(GetMetadata(value.getData())->description()->str(), "Public key of datalayer encrypted communication");
  ASSERT_EQ(s_client->readSync(kKey, &value, ""), DL_OK);
  EXPECT_EQ(std::string(value.getString()), key);
}

// What the broker answers itself from its directory of the host's nodes.
TEST_F(BrokerHostTest, BrokerAnswersBrowseAndFolderMetadataFromItsDirectory) {
  Variant value;
  // Above registered nodes only: browsed from the directory, in name order.
  ASSERT_EQ(s_client->browseSync("datalayer/curvemq", &value, ""), DL_OK);
  EXPECT_EQ(names(value), std::vector<std::string>{"publickey"});
  ASSERT_EQ(s_client->browseSync("datalayer/realtime", &value, ""), DL_OK);
  EXPECT_EQ(names(value), std::vector<std::string>{"broker"});
  // A leaf registered under its full name: an empty list, no provider asked.
  ASSERT_EQ(s_client->browseSync(kKey, &value, ""), DL_OK);
  EXPECT_EQ(value.getType(), VariantType::ARRAY_STRING);
  EXPECT_EQ(value.getCount(), 0u);
  ASSERT_EQ(s_client->browseSync("", &value, ""), DL_OK);
  const std::vector<std::string> root = names(value);
  EXPECT_TRUE(std::is_sorted(root.begin(), root.end()));
  EXPECT_EQ(std::set<std::string>(root.begin(), root.end()).size(), root.size());
  EXPECT_NE(std::find(root.begin(), root.end(), "datalayer"), root.end());

  // Metadata of a folder above registered nodes: the broker's folder record.
  ASSERT_EQ(s_client->metadataSync("datalayer/curvemq", &value, ""), DL_OK);
  ASSERT_EQ(value.getType(), VariantType::FLATBUFFERS);
  EXPECT_EQ(GetMetadata(value.getData())->nodeClass(), NodeClass_Folder);

  // Nobody serves these.
  for (const char* missing : {"no/such/node", "datalayer/curvemq/publickey/below"}) {
    SCOPED_TRACE(missing);
    EXPECT_EQ(s_client->readSync(missing, &value, ""), DL_INVALID_ADDRESS);
    EXPECT_EQ(s_client->browseSync(missing, &value, ""), DL_INVALID_ADDRESS);
  }
  EXPECT_EQ(s_client->metadataSync("no/such/node", &value, ""), DL_INVALID_ADDRESS);
}

// The subscription records' schemas as a client reads them from the host:
// root table, required id, the rules' union and the texts users see.
TEST_F(BrokerHostTest, SubscriptionSchemasAreServedWithTheirRootTablesAndTexts) {
  struct Case {
    const char* address;
    const char* root;
  };
  const Case cases[] = {
      {"types/datalayer/subscription-properties", "comm.datalayer.SubscriptionProperties"},
      {"types/datalayer/subscription", "comm.datalayer.Subscription"},
      {"types/datalayer/subscription-data", "comm.datalayer.SubscriptionData"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    Variant value;
    ASSERT_EQ(s_client->readSync(c.address, &value, ""), DL_OK);
    ASSERT_EQ(value.getType(), VariantType::FLATBUFFERS);
    const auto* bytes = static_cast<const uint8_t*>(value.getData());
    flatbuffers::Verifier verifier(bytes, value.getSize());
    ASSERT_TRUE(reflection::VerifySchemaBuffer(verifier));
    const reflection::Schema* schema = reflection::GetSchema(bytes);
    ASSERT_NE(schema->root_table(), nullptr);
    EXPECT_EQ(schema->root_table()->name()->str(), c.root);

    // Each schema carries its own copy of the properties and their rules.
    const reflection::Object* properties = schema->objects()->LookupByKey("comm.datalayer.SubscriptionProperties");
    ASSERT_NE(properties, nullptr);
    const reflection::Field* id = properties->fields()->LookupByKey("id");
    ASSERT_NE(id, nullptr);
    EXPECT_TRUE(id->required());
    EXPECT_EQ(id->id(), 0);
    const reflection::Field* keepalive = properties->fields()->LookupByKey("keepaliveInterval");
    ASSERT_NE(keepalive, nullptr);
    EXPECT_EQ(keepalive->default_integer(), 60000);
    ASSERT_NE(keepalive->documentation(), nullptr);
    ASSERT_EQ(keepalive->documentation()->size(), 1u);
    EXPECT_EQ(keepalive->documentation()->Get(0)->str(),
              " keepalive in milli seconds for subscription - this time is used to detect life status of providers");
    const reflection::Field* error = properties->fields()->LookupByKey("errorInterval");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->id(), 4);
    EXPECT_EQ(error->default_integer(), 10000);

    const reflection::Enum* rules = schema->enums()->LookupByKey("comm.datalayer.Properties");
    ASSERT_NE(rules, nullptr);
    EXPECT_TRUE(rules->is_union());
    ASSERT_EQ(rules->values()->size(), 7u);
    const char* tags[] = {"NONE", "Sampling", "Queueing", "DataChangeFilter", "ChangeEvents", "Counting",
                          "LosslessRateLimit"};
    for (uint32_t tag = 0; tag < 7; ++tag) {
      EXPECT_EQ(rules->values()->Get(tag)->value(), tag);
      EXPECT_EQ(rules->values()->Get(tag)->name()->str(), tags[tag]);
    }
    const reflection::Object* property = schema->objects()->LookupByKey("comm.datalayer.Property");
    ASSERT_NE(property, nullptr);
    ASSERT_NE(property->documentation(), nullptr);
    ASSERT_EQ(property->documentation()->size(), 2u);
    EXPECT_EQ(property->documentation()->Get(1)->str(),
              " If no Properties are given, default values will be used automatically.");
  }
}

}  // namespace
}  // namespace comm::datalayer::test
