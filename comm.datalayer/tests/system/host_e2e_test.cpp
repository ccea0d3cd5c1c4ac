// The stand-alone host as a separate process, reached from this process
// over ipc and over TCP.

#include <mutex>
#include <sstream>

#include "comm/datalayer/node_base.h"
#include "metadata_generated.h"
#include "sub_properties_generated.h"
#include "util.h"
#include "support/host_process.h"
#include "system_fixture.h"
#include "testing/build_path.h"

namespace comm::datalayer::test {
namespace {

// Runs the data layer host as a process of its own and checks what a provider and a client in this
// test process see through it. The small node classes give answers that tell which node a request
// reached. The fixture starts the host, waits until it is ready and only then starts a local
// system, whose factory makes the provider and the client. The tests that send requests register
// nodes, start the provider, wait for the client's connection and poll until the registrations
// have arrived, since both happen in the background. They end by deleting the client and then the
// provider, before the nodes on the stack and the system go away.
class CounterNode : public NodeBase {
 public:
  void onRead(const std::string&, const Variant*, const ResponseCallback& callback) override {
    Variant value;
    // Increments before answering, so the first read gives 101 and a value above 100 proves that
    // this handler ran.
    value.setValue(int32_t{++m_reads});
    callback(DL_OK, &value);
  }

 private:
  // Atomic, so that the count stays right on whichever thread the provider calls onRead.
  std::atomic<int32_t> m_reads{100};
};

// A list of items that only it can name: its own order, and a distinct
// answer at the list address so that a client sees it was reached.
class ListNode : public NodeBase {
 public:
  void onBrowse(const std::string&, const ResponseCallback& callback) override {
    Variant names;
    // Deliberately out of order: the browse test expects a, b, c, so the sorting must happen on
    // the way to the client.
    names.setValue(std::vector<std::string>{"c", "a", "b"});
    callback(DL_OK, &names);
  }
  void onRead(const std::string& address, const Variant*, const ResponseCallback& callback) override {
    Variant value;
    value.setValue("read " + address);
    callback(DL_OK, &value);
  }
  void onRemove(const std::string& address, const ResponseCallback& callback) override {
    // The list address gets a code of its own. The test expects DL_INVALID_ADDRESS for removing
    // rt/list, so a request that wrongly reached this node would show up as DL_INVALID_VALUE.
    callback(address == "rt/list" ? DL_INVALID_VALUE : DL_OK, nullptr);
  }
  // Every item exists.
  void onMetadata(const std::string&, const ResponseCallback& callback) override {
    callback(DL_OK, &Util::getMetadataFolder());
  }
};

// Answers every request with "<tag> <operation> <address>", so that a
// client sees which node a request reached.
class TaggedNode : public NodeBase {
 public:
  explicit TaggedNode(std::string tag) : m_tag(std::move(tag)) {}
  void onCreate(const std::string& address, const Variant*, const ResponseCallback& callback) override {
    answer("create", address, callback);
  }
  void onRemove(const std::string& address, const ResponseCallback& callback) override {
    answer("remove", address, callback);
  }
  void onBrowse(const std::string& address, const ResponseCallback& callback) override {
    answer("browse", address, callback);
  }
  void onRead(const std::string& address, const Variant*, const ResponseCallback& callback) override {
    answer("read", address, callback);
  }
  void onWrite(const std::string& address, const Variant*, const ResponseCallback& callback) override {
    answer("write", address, callback);
  }
  void onMetadata(const std::string& address, const ResponseCallback& callback) override {
    answer("metadata", address, callback);
  }

 private:
  // Shared by all handlers, so that the answers differ only in tag, operation and address. The
  // operation words must match the operations table of the test that compares them. The value is a
  // local, so the pointer given to the callback is valid only during that call.
  void answer(const char* operation, const std::string& address, const ResponseCallback& callback) const {
    Variant value;
    // For example, a read of wc/items/a at the node tagged items gives "items read wc/items/a".
    value.setValue(m_tag + " " + operation + " " + address);
    callback(DL_OK, &value);
  }
  std::string m_tag;
};

// Gives each test a fresh host process, directory and pair of ports. A failed assertion in SetUp
// skips the test body, but TearDown still runs.
class HostEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Cleared before anything is started, so that a value from the surrounding environment cannot
    // influence the run.
    unsetenv("SNAP_DATA");
    // Every path below starts with this directory; an empty one would turn them into paths at the
    // file system root.
    ASSERT_FALSE(m_dir.path().empty());
    m_frontendPort = freeTcpPort();
    m_backendPort = freeTcpPort();
    // The host gets the same base directory as the local system below, which is how both sides
    // arrive at the same ipc endpoints. The ports are chosen here and passed in, so the tests know
    // what to expect and where to connect. Without the token check, the TCP test can log in with
    // an arbitrary token.
    ASSERT_TRUE(m_host.start(testing_support::buildPath(DATALAYER_HOST_PATH), {"--config", writeHostConfig(m_dir.path(), testing_support::buildPathList(HOST_TEST_BUNDLES)), "--base-dir", m_dir.path(), "--frontend-port", std::to_string(m_frontendPort),
                              "--backend-port", std::to_string(m_backendPort), "--no-token-check"}));
    ASSERT_TRUE(m_host.waitReady());
    m_system = std::make_unique<DatalayerSystem>(m_dir.path(), fastSystemOptions());
    // False, where the load tests pass true: the broker is the one in the host process, and a
    // second one here would let provider and client meet without the host.
    m_system->start(false);
  }
  void TearDown() override {
    // The local system goes first, while the host it is connected to still runs.
    m_system.reset();
    // A host that does not stop with 0 fails the test even if all its own assertions held.
    EXPECT_EQ(m_host.stop(), 0);
  }

  // Declared first and so destroyed last, after the host and the system that were given its path.
  TempDir m_dir;
  int m_frontendPort = 0;
  int m_backendPort = 0;
  HostProcess m_host;
  // A pointer, because the system may only be created once the host is ready, and must be gone
  // before the host is stopped.
  std::unique_ptr<DatalayerSystem> m_system;
};

TEST_F(HostEndToEndTest, HostPrintsItsEndpoints) {
  // The text passed in is the start of a printed line, including the blank at its end, so that the
  // rest is the bare endpoint.
  EXPECT_EQ(m_host.value("listening ipc frontend "), "ipc://" + m_dir.path() + "/.datalayer/frontend/2069");
  EXPECT_EQ(m_host.value("listening tcp frontend "), "tcp://127.0.0.1:" + std::to_string(m_frontendPort));
  EXPECT_EQ(m_host.value("listening tcp backend "), "tcp://127.0.0.1:" + std::to_string(m_backendPort));
}

TEST_F(HostEndToEndTest, ProviderAndClientOverIpcMeetAtTheHost) {
  Factory* factory = m_system->factory();
  IProvider* provider = factory->createProvider("ipc://");
  CounterNode node;
  // The provider gets a plain pointer to a node on the stack. The node has to outlive the
  // provider, which is why the provider is deleted before the test returns.
  ASSERT_EQ(provider->registerNode("e2e/counter", &node), DlResult(DL_OK));
  ASSERT_EQ(provider->start(), DlResult(DL_OK));
  IClient* client = factory->createClient("ipc://");
  ASSERT_TRUE(eventually([&] { return client->isConnected(); }));
  EXPECT_EQ(client->pingSync(), DlResult(DL_OK));

  Variant value;
  DlResult result = DL_INVALID_ADDRESS;
  ASSERT_TRUE(eventually([&] {
    // Until the registration has reached the host, the address is unknown there and the read gives
    // DL_INVALID_ADDRESS. Any other result ends the polling, so a different error is reported by
    // the check below instead of as an expired wait.
    result = client->readSync("e2e/counter", &value, "");
    return result != DlResult(DL_INVALID_ADDRESS);
  }));
  EXPECT_EQ(result, DlResult(DL_OK));
  EXPECT_GT(value.getInt32(), 100);
  // A node of the host's own.
  Variant stats;
  EXPECT_EQ(client->readSync("datalayer/statistics/factory", &stats, ""), DlResult(DL_OK));
  EXPECT_EQ(stats.getType(), VariantType::FLATBUFFERS);

  // The client goes first, then the provider is stopped and deleted, all while the node and the
  // factory's system still exist.
  delete client;
  provider->stop();
  delete provider;
}

// Every request reaches the node that the registrations name, and browse
// answers come in name order.
TEST_F(HostEndToEndTest, RequestsReachTheNodesTheirRegistrationsName) {
  Factory* factory = m_system->factory();
  IProvider* provider = factory->createProvider("ipc://");
  ListNode list;
  // A NodeBase without overrides stands for a node that supports nothing: removing rt/leaf/x
  // reaches it and comes back as DL_UNSUPPORTED, which differs from the DL_INVALID_ADDRESS of an
  // address nobody serves.
  NodeBase refusing;
  ASSERT_EQ(provider->registerNode("rt/list/*", &list), DlResult(DL_OK));
  ASSERT_EQ(provider->registerNode("rt/list/extra", &refusing), DlResult(DL_OK));
  ASSERT_EQ(provider->registerNode("rt/list/*/detail", &refusing), DlResult(DL_OK));
  ASSERT_EQ(provider->registerNode("rt/leaf/*", &refusing), DlResult(DL_OK));
  ASSERT_EQ(provider->registerNode("rt/m/*/leaf", &refusing), DlResult(DL_OK));
  ASSERT_EQ(provider->start(), DlResult(DL_OK));
  IClient* client = factory->createClient("ipc://");
  ASSERT_TRUE(eventually([&] { return client->isConnected(); }));
  ASSERT_TRUE(eventually([&] {
    Variant names;
    // Browses an address of the last registration above, as the sign that the broker has them; the
    // table below relies on all five.
    return client->browseSync("rt/m/x/leaf", &names, "") == DlResult(DL_OK);
  }));
  Variant providers;
  ASSERT_EQ(client->browseSync("datalayer/statistics/broker/provider", &providers, ""), DlResult(DL_OK));
  // Guards the access to entry 0 in the next step.
  ASSERT_GT(providers.getCount(), 0u);
  // The provider's name is not known in advance, so the address is built from whatever the broker
  // lists first.
  const std::string oneProvider = std::string("datalayer/statistics/broker/provider/") + providers.getStringTable()[0];

  using Names = std::vector<std::string>;
  enum Kind { BROWSE, READ, REMOVE };
  struct Case {
    Kind kind;
    std::string address;
    DLR_RESULT expected;
    Names names;        // browse: the answer
    std::string value;  // read: the answer
  };
  const std::vector<Case> cases = {
      // The list of a `*` registration: the node's names and the registered
      // names it did not give, in name order.
      {BROWSE, "rt/list", DL_OK, {"a", "b", "c", "extra"}, ""},
      // An item: its node says whether it exists, the registrations what is
      // below it.
      {BROWSE, "rt/list/x", DL_OK, {"detail"}, ""},
      {BROWSE, "rt/leaf/x", DL_INVALID_ADDRESS, {}, ""},
      {BROWSE, "rt/m/x/leaf", DL_OK, {}, ""},
      {BROWSE, "rt", DL_OK, {"leaf", "list", "m"}, ""},
      {BROWSE, "rt/none", DL_INVALID_ADDRESS, {}, ""},
      // The list address is read from its items' node; nothing removes it.
      {READ, "rt/list", DL_OK, {}, "read rt/list"},
      {READ, "rt/list/x", DL_OK, {}, "read rt/list/x"},
      {READ, "rt/none", DL_INVALID_ADDRESS, {}, ""},
      {READ, "rt/m", DL_INVALID_ADDRESS, {}, ""},
      {REMOVE, "rt/list", DL_INVALID_ADDRESS, {}, ""},
      {REMOVE, "rt/list/x", DL_OK, {}, ""},
      {REMOVE, "rt/leaf", DL_INVALID_ADDRESS, {}, ""},
      {REMOVE, "rt/leaf/x", DL_UNSUPPORTED, {}, ""},
      // The broker's statistics: the counters' node lists the four kinds,
      // the broker adds the provider list registered below it; a provider's
      // entry has nothing below it.
      {BROWSE, "datalayer/statistics/broker", DL_OK,
       {"backend-in", "backend-out", "frontend-in", "frontend-out", "provider"}, ""},
      {BROWSE, oneProvider, DL_OK, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    Variant value;
    DlResult result = DL_OK;
    switch (c.kind) {
      case BROWSE:
        result = client->browseSync(c.address, &value, "");
        break;
      case READ:
        result = client->readSync(c.address, &value, "");
        break;
      case REMOVE:
        result = client->removeSync(c.address, "");
        break;
    }
    EXPECT_EQ(result, DlResult(c.expected));
    // A refused request has no answer to compare, so names and value stay unused in those cases.
    if (c.expected != DL_OK) continue;
    if (c.kind == BROWSE) {
      // Must hold before the string table is read below; a fatal assertion leaves the test here.
      ASSERT_EQ(value.getType(), VariantType::ARRAY_STRING);
      // With a count of 0 the range is empty and gives an empty list, which is what rt/m/x/leaf
      // expects.
      const Names got(value.getStringTable(), value.getStringTable() + value.getCount());
      // Comparing vectors also checks the order, not just the set of names.
      EXPECT_EQ(got, c.names);
    } else if (c.kind == READ) {
      ASSERT_EQ(value.getType(), VariantType::STRING);
      EXPECT_EQ(std::string(value.getString()), c.value);
    }
  }

  delete client;
  provider->stop();
  delete provider;
}

// Single and bulk requests of every kind, and a subscription, reach the
// node whose pattern serves the address: an exact name before `*` before
// `**`; create, browse, metadata and read of a list address reach the
// pattern right below it, a write or remove there none; an address above registered nodes gets folder metadata.
TEST_F(HostEndToEndTest, EveryRequestReachesTheNodeWhosePatternServesIt) {
  Factory* factory = m_system->factory();
  IProvider* provider = factory->createProvider("ipc://");
  TaggedNode items("items");
  TaggedNode deep("deep");
  TaggedNode fixed("fixed");
  ASSERT_EQ(provider->registerNode("wc/items/*", &items), DlResult(DL_OK));
  ASSERT_EQ(provider->registerNode("wc/deep/**", &deep), DlResult(DL_OK));
  ASSERT_EQ(provider->registerNode("wc/deep/fixed", &fixed), DlResult(DL_OK));
  ASSERT_EQ(provider->start(), DlResult(DL_OK));
  IClient* client = factory->createClient("ipc://");
  ASSERT_TRUE(eventually([&] { return client->isConnected(); }));
  ASSERT_TRUE(eventually([&] {
    Variant value;
    return client->readSync("wc/deep/fixed", &value, "") == DlResult(DL_OK);
  }));

  // The values index operations, bulks and bulkCases, and the bulk loop runs from CREATE to
  // BROWSE. A new kind needs a word in operations, a larger size for both vectors and a loop bound
  // that includes it.
  enum Kind { CREATE, READ, WRITE, REMOVE, METADATA, BROWSE };
  const char* const operations[] = {"create", "read", "write", "remove", "metadata", "browse"};
  struct Case {
    Kind kind;
    std::string address;
    const char* node;  // null: answered by the broker with DL_INVALID_ADDRESS
  };
  // The two list addresses differ for reads: wc/items is read from its items' node, while a read
  // of wc/deep, above a `**` pattern, is expected to be refused. Create, metadata and browse reach
  // the node in both cases.
  const std::vector<Case> cases = {
      {READ, "wc/items/a", "items"},       {READ, "wc/items", "items"},
      {READ, "wc/deep/a/b/c", "deep"},     {READ, "wc/deep/fixed", "fixed"},
      {READ, "wc/deep", nullptr},          {READ, "wc/none", nullptr},
      {WRITE, "wc/items/a", "items"},      {WRITE, "wc/deep/x", "deep"},
      {WRITE, "wc/deep/fixed", "fixed"},   {WRITE, "wc/none", nullptr},
      {CREATE, "wc/items", "items"},       {CREATE, "wc/items/n", "items"},
      {CREATE, "wc/deep", "deep"},         {CREATE, "wc/deep/q", "deep"},
      {CREATE, "wc", nullptr},             {REMOVE, "wc/items/a", "items"},
      {REMOVE, "wc/deep/q/r", "deep"},     {REMOVE, "wc/deep/fixed", "fixed"},
      {REMOVE, "wc/items", nullptr},       {REMOVE, "wc/none", nullptr},
      // A list address is read from its items' node, but a write or remove
      // there names no node.
      {WRITE, "wc/items", nullptr},
      {METADATA, "wc/items", "items"},     {METADATA, "wc/items/a", "items"},
      {METADATA, "wc/deep", "deep"},       {METADATA, "wc/deep/a/b", "deep"},
      {METADATA, "wc/deep/fixed", "fixed"}, {METADATA, "wc/none", nullptr},
      {BROWSE, "wc/items", "items"},       {BROWSE, "wc/deep", "deep"},
      {BROWSE, "wc/deep/x", "deep"},
  };
  const auto tagOf = [](const Variant& value) -> std::string {
    if (value.getType() == VariantType::STRING) return value.getString();
    // A browse answer: the node's own names first.
    if (value.getType() == VariantType::ARRAY_STRING && value.getCount() > 0) return value.getStringTable()[0];
    // Makes a missing answer fail the comparison with a readable text.
    return "<none>";
  };

  std::vector<std::vector<BulkRequest>> bulks(6);
  // Entry n of a kind belongs to request n of the same kind in bulks. The pointers stay valid
  // because cases is constant and lives until the end of the test.
  std::vector<std::vector<const Case*>> bulkCases(6);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(operations[c.kind]) + " " + c.address);
    Variant value;
    // Input for create and write. For the other kinds it is a marker: if no answer replaced it,
    // the comparison would see "in" and fail.
    value.setValue(std::string("in"));
    DlResult result = DL_OK;
    switch (c.kind) {
      case CREATE:
        result = client->createSync(c.address, &value, "");
        break;
      case READ:
        result = client->readSync(c.address, &value, "");
        break;
      case WRITE:
        result = client->writeSync(c.address, &value, "");
        break;
      case REMOVE:
        result = client->removeSync(c.address, "");  // no value: the bulk below shows the node
        break;
      case METADATA:
        result = client->metadataSync(c.address, &value, "");
        break;
      case BROWSE:
        result = client->browseSync(c.address, &value, "");
        break;
    }
    if (c.node == nullptr) {
      EXPECT_EQ(result, DlResult(DL_INVALID_ADDRESS));
    } else {
      EXPECT_EQ(result, DlResult(DL_OK));
      if (c.kind != REMOVE) {
        EXPECT_EQ(tagOf(value), std::string(c.node) + " " + operations[c.kind] + " " + c.address);
      }
    }
    Variant data;
    data.setValue(std::string("in"));
    // Every case is collected for a second run as part of a bulk. That works because TaggedNode
    // keeps no state: a create or remove changes nothing that a later request would see.
    bulks[c.kind].push_back(BulkRequest{c.address, data});
    bulkCases[c.kind].push_back(&c);
  }

  for (int kind = CREATE; kind <= BROWSE; ++kind) {
    SCOPED_TRACE(std::string("bulk ") + operations[kind]);
    std::vector<BulkResponse> responses;
    // Starts as a failure, so that a kind without a branch in the switch cannot pass.
    DlResult result = DL_FAILED;
    switch (kind) {
      case CREATE:
        result = client->createBulkSync(bulks[kind], &responses, "");
        break;
      case READ:
        result = client->readBulkSync(bulks[kind], &responses, "");
        break;
      case WRITE:
        result = client->writeBulkSync(bulks[kind], &responses, "");
        break;
      case REMOVE:
        result = client->deleteBulkSync(bulks[kind], &responses, "");
        break;
      case METADATA:
        result = client->metadataBulkSync(bulks[kind], &responses, "");
        break;
      case BROWSE:
        result = client->browseBulkSync(bulks[kind], &responses, "");
        break;
    }
    // The bulks mix served and unserved addresses, yet the call as a whole is expected to succeed;
    // refusals appear only in the single responses.
    ASSERT_EQ(result, DlResult(DL_OK));
    // Equal sizes are needed before responses and cases are paired by index.
    ASSERT_EQ(responses.size(), bulkCases[kind].size());
    for (size_t n = 0; n < responses.size(); ++n) {
      const Case& c = *bulkCases[kind][n];
      SCOPED_TRACE(c.address);
      EXPECT_EQ(responses[n].address, c.address);
      if (c.node == nullptr) {
        EXPECT_EQ(responses[n].result, DlResult(DL_INVALID_ADDRESS));
      } else {
        EXPECT_EQ(responses[n].result, DlResult(DL_OK));
        // Covers remove as well, since a bulk response carries data where removeSync gives back
        // only a result.
        EXPECT_EQ(tagOf(responses[n].data), std::string(c.node) + " " + operations[kind] + " " + c.address);
      }
    }
  }

  // Above registered nodes only: the broker's folder metadata, alone and
  // within a bulk.
  const auto isFolder = [](const Variant& value) {
    if (value.getType() != VariantType::FLATBUFFERS) return false;
    // FlatBuffers reads values in place and expects them aligned, so verifying and reading both
    // use this local copy.
    const Variant aligned(value);
    // GetMetadata follows the offsets in the buffer without checking them, so the buffer has to be
    // verified first.
    if (aligned.verifyFlatbuffers([](flatbuffers::Verifier& v) { return VerifyMetadataBuffer(v); }) != DL_OK) {
      return false;
    }
    return GetMetadata(aligned.getData())->nodeClass() == NodeClass_Folder;
  };
  Variant folder;
  // No pattern matches wc or sits right below it, so no node is asked and the broker answers
  // itself.
  EXPECT_EQ(client->metadataSync("wc", &folder, ""), DlResult(DL_OK));
  EXPECT_TRUE(isFolder(folder));
  std::vector<BulkResponse> responses;
  // One bulk with two sources: the broker answers wc and the items node answers wc/items/z. The
  // responses are expected in the order of the requests.
  ASSERT_EQ(client->metadataBulkSync({BulkRequest{"wc", Variant()}, BulkRequest{"wc/items/z", Variant()}}, &responses, ""),
            DlResult(DL_OK));
  ASSERT_EQ(responses.size(), 2u);
  EXPECT_EQ(responses[0].result, DlResult(DL_OK));
  EXPECT_TRUE(isFolder(responses[0].data));
  EXPECT_EQ(tagOf(responses[1].data), "items metadata wc/items/z");

  // A subscription of an address below `**` is sampled by that node.
  Variant properties;
  {
    flatbuffers::FlatBufferBuilder builder;
    // FlatBuffers needs nested objects written before the table that refers to them: first the
    // sampling, then the property, then the subscription.
    std::vector<flatbuffers::Offset<Property>> rules{
        CreateProperty(builder, Properties_Sampling, CreateSampling(builder, 10000).Union())};
    // The name wcsub ties the steps together; subscribing and unsubscribing below must use the
    // same one.
    builder.Finish(CreateSubscriptionPropertiesDirect(builder, "wcsub", 60000, 20, &rules));
    properties.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  }
  // Guards seen, which the notification callback fills while the test polls it. The callback
  // captures both by reference, so they must outlive the subscription.
  std::mutex lock;
  std::vector<std::string> seen;
  ASSERT_EQ(client->createSubscriptionSync(properties,
                                           [&](DlResult, const std::vector<NotifyItem>& notified) {
                                             std::lock_guard<std::mutex> guard(lock);
                                             for (const NotifyItem& item : notified) {
                                               // Notifications without a string, such as one for a
                                               // failed sample, are skipped.
                                               if (item.data.getType() == VariantType::STRING) {
                                                 seen.emplace_back(item.data.getString());
                                               }
                                             }
                                           }, ""),
            DlResult(DL_OK));
  // Two levels below wc/deep, so only `**` can match it.
  ASSERT_EQ(client->subscribeSync("wcsub", "wc/deep/s/t"), DlResult(DL_OK));
  EXPECT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> guard(lock);
    // The emptiness check comes first because back() on an empty vector is undefined. The word
    // "read" in the text shows that sampling goes through the node's onRead.
    return !seen.empty() && seen.back() == "deep read wc/deep/s/t";
  }));
  EXPECT_EQ(client->unsubscribeSync("wcsub"), DlResult(DL_OK));

  delete client;
  provider->stop();
  delete provider;
}

TEST_F(HostEndToEndTest, ClientOverTcpReadsNodeOfIpcProvider) {
  const std::string key = m_host.value("server public key ");
  // Stops the test here if the host printed no key or a cut one, before the key is used for the
  // connection.
  ASSERT_EQ(key.size(), 40u);
  // Key and token are set before the client is created, because its TCP connection needs both.
  ASSERT_EQ(m_system->setRemotePublicKey(key), DlResult(DL_OK));
  // The host checks no tokens; the client still needs one to log in.
  ASSERT_EQ(m_system->setRemoteToken("e2e"), DlResult(DL_OK));
  Factory* factory = m_system->factory();
  IProvider* provider = factory->createProvider("ipc://");
  CounterNode node;
  ASSERT_EQ(provider->registerNode("e2e/counter", &node), DlResult(DL_OK));
  ASSERT_EQ(provider->start(), DlResult(DL_OK));

  // Only the client uses TCP; the provider stays on ipc, so the host has to pass the request from
  // one transport to the other.
  IClient* client = factory->createClient("tcp://127.0.0.1:" + std::to_string(m_frontendPort));
  ASSERT_TRUE(eventually([&] { return client->isConnected(); }));
  Variant value;
  DlResult result = DL_INVALID_ADDRESS;
  // Client and provider connect independently, so the client may be ready before the host knows
  // the node; an unknown address is therefore tried again.
  ASSERT_TRUE(eventually([&] {
    result = client->readSync("e2e/counter", &value, "");
    return result != DlResult(DL_INVALID_ADDRESS);
  }));
  EXPECT_EQ(result, DlResult(DL_OK));
  EXPECT_GT(value.getInt32(), 100);

  delete client;
  provider->stop();
  delete provider;
}

}  // namespace
}  // namespace comm::datalayer::test
