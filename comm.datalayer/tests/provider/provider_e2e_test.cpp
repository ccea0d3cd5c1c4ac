// A provider and a client through the broker, both as modules use them.

#include <gtest/gtest.h>

#include <flatbuffers/flatbuffers.h>

#include "support/provider_holder_access.h"
#include "client.h"
#include "metadata_db_generated.h"
#include "metadata_generated.h"
#include "provider_fixture.h"
#include "support/provider_access.h"

namespace comm::datalayer::test {
namespace {

// Sends requests from a real client through the broker to a provider and checks the answers that
// come back. The tests share one order: start the broker, register the nodes, start the provider,
// connect the client and wait until it reports a connection before the first request. The nodes
// either answer inside the handler or keep the callback for later, which lets the tests cover slow
// and missing answers as well as a provider restart.
class ProviderClientTest : public ProviderTest {
 protected:
  // The client is built on the fixture's context, so it goes before the base class tears its part
  // down.
  void TearDown() override {
    m_client.reset();
    ProviderTest::TearDown();
  }

  // The reference holds until the next call or TearDown, as the fixture owns a single client and a
  // second call replaces it. Only the response time varies between tests.
  Client& connectClient(uint32_t responseMs = 3000) {
    ClientOptions options;
    options.responseMs = responseMs;
    options.reconnectMs = 50;
    options.readyWaitMs = 2000;
    options.disconnectPauseMs = 5;
    m_client = std::make_unique<Client>(m_context, m_config.frontendInproc, nullptr, nullptr, options);
    return *m_client;
  }

  std::unique_ptr<Client> m_client;
};

// Lists two children for every browse.
class FolderNode : public NodeBase {
 public:
  // The callback gets the address of a local, so the list is valid only until the callback
  // returns.
  void onBrowse(const std::string&, const ResponseCallback& callback) override {
    Variant names;
    names.setValue(std::vector<std::string>{"one", "two"});
    callback(DL_OK, &names);
  }
};

// Builds the tree "" > "e2e" > "fixed", so the entry's place spells the node's address, e2e/fixed.
// FlatBuffers needs children finished before their parent, hence the order from leaf to root.
Variant metadataDatabase() {
  flatbuffers::FlatBufferBuilder builder;
  const auto ops = CreateAllowedOperations(builder, true, true, false, false, false);
  const auto meta = CreateMetadataDirect(builder, NodeClass_Variable, ops, "A fixed value", "");
  std::vector<flatbuffers::Offset<MetadataDB>> leaves{CreateMetadataDBDirect(builder, "fixed", nullptr, 0, meta)};
  std::vector<flatbuffers::Offset<MetadataDB>> top{
      CreateMetadataDB(builder, builder.CreateString("e2e"), builder.CreateVectorOfSortedTables(&leaves))};
  builder.Finish(CreateMetadataDB(builder, builder.CreateString(""), builder.CreateVectorOfSortedTables(&top)),
                 MetadataDBIdentifier());
  Variant out;
  out.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  return out;
}

TEST_F(ProviderClientTest, ClientReadsWritesBrowsesAndAsksMetadataOfPatternNodes) {
  startBroker();
  Provider& prov = provider();
  EchoNode& axes = node<EchoNode>("axes");
  EchoNode& deep = node<EchoNode>("deep");
  EchoNode& fixed = node<EchoNode>("fixed");
  FolderNode& folder = node<FolderNode>();
  // "*" stands for exactly one level and "**" for several: e2e/cfg/a/b/c finds its node, while
  // e2e/axes/x/too/deep finds none and is an invalid address.
  ASSERT_EQ(prov.registerNode("e2e/axes/*", &axes), DL_OK);
  ASSERT_EQ(prov.registerNode("e2e/cfg/**", &deep), DL_OK);
  ASSERT_EQ(prov.registerNode("e2e/fixed", &fixed), DL_OK);
  ASSERT_EQ(prov.registerNode("e2e/list/*", &folder), DL_OK);
  ASSERT_EQ(prov.registerType("e2e-metadata", metadataDatabase()), DL_OK);
  ASSERT_EQ(prov.start(), DL_OK);

  Client& cli = connectClient();
  ASSERT_TRUE(eventually([&] { return cli.isConnected(); }));

  struct ReadCase {
    const char* address;
    const char* value;
  };
  // The part after the colon is the name given to the node, so each value shows which node
  // answered as well as which address it was asked for.
  const ReadCase reads[] = {
      {"e2e/axes/x", "e2e/axes/x:axes"},
      {"e2e/axes/y", "e2e/axes/y:axes"},
      {"e2e/cfg/a/b/c", "e2e/cfg/a/b/c:deep"},
      {"e2e/fixed", "e2e/fixed:fixed"},
  };
  for (const ReadCase& c : reads) {
    Variant value;
    ASSERT_EQ(cli.readSync(c.address, &value, ""), DL_OK) << c.address;
    EXPECT_EQ(stringOf(value), c.value);
  }
  Variant missing;
  EXPECT_EQ(cli.readSync("e2e/axes/x/too/deep", &missing, ""), DL_INVALID_ADDRESS);

  Variant written;
  written.setValue(3.5);
  ASSERT_EQ(cli.writeSync("e2e/fixed", &written, ""), DL_OK);
  EXPECT_EQ(written.getFloat64(), 3.5);
  EXPECT_EQ(fixed.writes.load(), 1);

  Variant children;
  ASSERT_EQ(cli.browseSync("e2e/list", &children, ""), DL_OK);
  ASSERT_EQ(children.getType(), VariantType::ARRAY_STRING);
  ASSERT_EQ(children.getCount(), 2u);
  EXPECT_STREQ(children.getStringTable()[0], "one");

  Variant metadata;
  ASSERT_EQ(cli.metadataSync("e2e/fixed", &metadata, ""), DL_OK);
  ASSERT_EQ(metadata.getType(), VariantType::FLATBUFFERS);
  const Metadata* m = GetMetadata(metadata.getData());
  EXPECT_EQ(m->description()->str(), "A fixed value");
  EXPECT_EQ(m->nodeClass(), NodeClass_Variable);
}

TEST_F(ProviderClientTest, SlowHandlerAnsweredFromAnotherThreadOutlivesClientResponseTime) {
  startBroker();
  Provider& prov = provider();
  LaterNode& slow = node<LaterNode>();
  ASSERT_EQ(prov.registerNode("e2e/slow", &slow), DL_OK);
  ASSERT_EQ(prov.start(), DL_OK);
  // The client gives up after 300 ms of silence; the provider's keep-alives
  // every 50 ms keep the request alive past that.
  Client& cli = connectClient(300);
  ASSERT_TRUE(eventually([&] { return cli.isConnected(); }));
  // readSync blocks the test's thread, so the answer has to come from another one. It waits until
  // the request has reached the node, then 700 ms more, over twice the client's limit of 300 ms.
  std::thread answerer([&] {
    ASSERT_TRUE(eventually([&] { return slow.count() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    Variant value;
    value.setValue(std::string("worth the wait"));
    slow.take(0)(DL_OK, &value);
  });
  Variant value;
  const DlResult result = cli.readSync("e2e/slow", &value, "");
  // Joined before the results are checked, since the thread uses locals of this test.
  answerer.join();
  EXPECT_EQ(result, DL_OK);
  EXPECT_EQ(stringOf(value), "worth the wait");
}

TEST_F(ProviderClientTest, HandlerThatNeverAnswersIsTimedOutByProvider) {
  startBroker();
  Provider& prov = provider();
  LaterNode& silent = node<LaterNode>();
  ASSERT_EQ(prov.registerNode("e2e/silent", &silent), DL_OK);
  // Far below the client's own 3000 ms, so the timeout that arrives is the provider's.
  ASSERT_EQ(prov.setTimeoutNode(&silent, 250), DL_OK);
  ASSERT_EQ(prov.start(), DL_OK);
  Client& cli = connectClient();
  ASSERT_TRUE(eventually([&] { return cli.isConnected(); }));
  Variant value;
  EXPECT_EQ(cli.readSync("e2e/silent", &value, ""), DL_TIMEOUT);
  EXPECT_EQ(silent.count(), 1u);
  // The timed-out request must also be dropped from the provider's list, not just answered.
  EXPECT_EQ(ProviderHolderTestAccess::pendingCount(ProviderTestAccess::holder(prov)), 0u);
}

TEST_F(ProviderClientTest, ProviderRestartWhileClientConnected) {
  startBroker();
  Provider& prov = provider();
  EchoNode& echo = node<EchoNode>("again");
  ASSERT_EQ(prov.registerNode("e2e/restart", &echo), DL_OK);
  ASSERT_EQ(prov.start(), DL_OK);
  Client& cli = connectClient();
  ASSERT_TRUE(eventually([&] { return cli.isConnected(); }));
  Variant value;
  ASSERT_EQ(cli.readSync("e2e/restart", &value, ""), DL_OK);

  ASSERT_EQ(prov.stop(), DL_OK);
  // With the provider stopped its address is unknown, but the client's connection to the broker
  // stays up.
  EXPECT_EQ(cli.readSync("e2e/restart", &value, ""), DL_INVALID_ADDRESS);
  ASSERT_EQ(prov.start(), DL_OK);
  // The node is not registered again, so its registration has to survive the stop. The read is
  // repeated because the address need not be reachable the moment start returns.
  ASSERT_TRUE(eventually([&] { return cli.readSync("e2e/restart", &value, "") == DL_OK; }));
  EXPECT_EQ(stringOf(value), "e2e/restart:again");
  EXPECT_TRUE(cli.isConnected());
}

}  // namespace
}  // namespace comm::datalayer::test
