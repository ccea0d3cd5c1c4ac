// The exported C interface and the internal table: the C contract program,
// bulk vectors, JSON through a client, C provider nodes.

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "c_contract.h"
#include "support/system_test_access.h"
#include "comm/datalayer/c/datalayer_c.h"
#include "metadata_generated.h"
#include "persistence_param_generated.h"
#include "sub_properties_generated.h"
#include "providernode.h"
#include "system_fixture.h"

namespace comm::datalayer::test {
namespace {

// Runs the scenario of the C contract program in a directory of its own, with the fast options
// installed as defaults first. The result is taken with EXPECT and not ASSERT, so a failed
// scenario still reaches the last line, which puts plain default options back for the tests that
// follow in the same process. The message buffer is printed when the check fails.
TEST(CInterface, ContractScenarioPassesWithBroker) {
  TempDir dir;
  SystemTestAccess::setDefaultOptions(fastSystemOptions());
  char message[256];
  EXPECT_EQ(c_contract_run(dir.path().c_str(), message, sizeof message), 1) << message;
  SystemTestAccess::setDefaultOptions(DatalayerSystemOptions{});
}

// Walks a system made through the C functions from creation to deletion, with no fixture to clean
// up. The factory handle is null until the system was started, so a C caller has to start first
// and ask for the factory afterwards; a handle fetched earlier cannot be used.
TEST(CInterface, FactoryAndMemoryFunctionsRefuseNullArguments) {
  DLR_SYSTEM system = DLR_systemCreate(nullptr);
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(DLR_systemFactory(system), nullptr);
  SystemTestAccess::setDefaultOptions(fastSystemOptions());
  DLR_systemStart(system, false);
  DLR_FACTORY factory = DLR_systemFactory(system);
  ASSERT_NE(factory, nullptr);
  DLR_MEMORYOWNER owner = nullptr;
  // The two calls leave out one needed pointer each, first the address, then the place for the
  // owner. Size 8 and the shared type stay the same in both, and the missing provider is null in
  // both too, so the answer can be tied to the pointer that changed.
  EXPECT_EQ(DLR_factoryCreateMemorySync(factory, &owner, nullptr, nullptr, 8, MemoryType_Shared), DL_INVALID_HANDLE);
  EXPECT_EQ(DLR_factoryCreateMemorySync(factory, nullptr, "a", nullptr, 8, MemoryType_Shared), DL_INVALID_HANDLE);
  // A failed creation still hands out the holder, which delete frees.
  EXPECT_EQ(DLR_factoryCreateMemorySync(factory, &owner, "rt/a", nullptr, 8, MemoryType_Unknown), DL_FAILED);
  // The holder is not null although the creation failed, so a caller that looks at the pointer
  // alone would take it for a working owner. The result code decides; the holder then answers
  // DL_RT_NOTOPEN and still has to be given to the delete function.
  ASSERT_NE(owner, nullptr);
  DLR_MEMORYTYPE type = MemoryType_Input;
  EXPECT_EQ(DLR_ownerGetType(owner, &type), DL_RT_NOTOPEN);
  EXPECT_EQ(DLR_factoryDeleteMemorySync(factory, owner), DL_OK);
  DLR_MEMORYUSER user = nullptr;
  // Opening succeeds although nobody owns memory at rt/a here: its creation failed and the holder
  // was deleted. A user may therefore be opened before an owner exists, and DL_OK from the open
  // says nothing about data being there.
  EXPECT_EQ(DLR_factoryOpenMemory(factory, &user, "rt/a"), DL_OK);
  EXPECT_EQ(DLR_factoryCloseMemory(factory, user), DL_OK);
  DLR_systemSetBfbsPath(system, "/nowhere");
  EXPECT_EQ(DLR_systemStop(system, false), DL_OK_NO_CONTENT);
  DLR_systemDelete(system);
  SystemTestAccess::setDefaultOptions(DatalayerSystemOptions{});
}

// A second owner of an existing address through the C functions: refused,
// its holder freed by the delete, and the first owner keeps its nodes.
TEST_F(SystemTest, SecondOwnerThroughTheCFunctionsIsRefusedAndTheFirstKeepsItsNodes) {
  m_system->start(true);
  IProvider* provider = m_system->factory()->createProvider("ipc://");
  ASSERT_EQ(provider->start(), DL_OK);
  std::unique_ptr<IClient> client(connectedClient());
  // The C++ factory pointer is passed on as the C handle, so the C functions and the C++ provider
  // and client of this test work on the same running system.
  auto* factory = static_cast<DLR_FACTORY>(m_system->factory());
  DLR_MEMORYOWNER first = nullptr;
  ASSERT_EQ(DLR_factoryCreateMemorySync(factory, &first, "rtcheck/input", provider, 8, MemoryType_Input), DL_OK);
  Variant info;
  // Waits until the nodes of the first owner can be read. Without this the second creation could
  // run before they are registered, and the later read of the same address would test a slow
  // registration instead of nodes that survived.
  ASSERT_EQ(readWhenRegistered(client.get(), "rtcheck/input/info", &info), DL_OK);
  DLR_MEMORYOWNER second = nullptr;
  EXPECT_EQ(DLR_factoryCreateMemorySync(factory, &second, "rtcheck/input", provider, 8, MemoryType_Input),
            DL_ALREADY_EXISTS);
  ASSERT_NE(second, nullptr);
  DLR_MEMORYTYPE type = MemoryType_Unknown;
  EXPECT_EQ(DLR_ownerGetType(second, &type), DL_RT_NOTOPEN);
  EXPECT_EQ(DLR_factoryDeleteMemorySync(factory, second), DL_OK);
  // Read once and without retries, right after the refused holder was deleted. Had that delete
  // removed the nodes by address, the first owner would have lost them and this read would fail.
  EXPECT_EQ(client->readSync("rtcheck/input/info", &info, ""), DL_OK);
  EXPECT_EQ(DLR_ownerGetType(first, &type), DL_OK);
  EXPECT_EQ(type, MemoryType_Input);
  EXPECT_EQ(DLR_factoryDeleteMemorySync(factory, first), DL_OK);
  // Polled, because the client may still reach the node for a moment after the delete returned.
  // The address turning invalid shows that the nodes belonged to the first owner and went with it.
  EXPECT_TRUE(
      eventually([&] { return client->readSync("rtcheck/input/info", &info, "") == DlResult(DL_INVALID_ADDRESS); }));
  // Client and provider are taken down by hand in this order, since both come from the factory of
  // the system, which the fixture still owns when the body ends.
  client.reset();
  provider->stop();
  delete provider;
}

// Converts a number to JSON and back, then goes through the missing arguments. The system is
// created but never started: the converter can be had and used without a factory or a broker.
TEST(CInterface, ConverterStoresTextsAsStringVariants) {
  DLR_SYSTEM system = DLR_systemCreate(nullptr);
  DLR_CONVERTER converter = DLR_systemJsonConverter(system);
  DLR_VARIANT data = DLR_variantCreate();
  DLR_VARIANT text = DLR_variantCreate();
  DLR_VARIANT error = DLR_variantCreate();
  DLR_variantSetINT32(data, 5);
  ASSERT_EQ(DLR_converterGenerateJsonSimple(converter, data, text, 0), DL_OK);
  const std::string json = DLR_variantGetSTRING(text);
  // The size of a string variant counts the closing zero byte. A JSON text of 20 characters, for
  // example, reports 21, so code that copies by size must not add one again.
  EXPECT_EQ(DLR_variantGetSize(text), json.size() + 1);
  // Overwrites the 5 with 0 before parsing the text back. Otherwise the variant would hold 5 even
  // if the parse had written nothing.
  DLR_variantSetINT32(data, 0);
  ASSERT_EQ(DLR_converterParseJsonSimple(converter, json.c_str(), data, error), DL_OK);
  EXPECT_EQ(DLR_variantGetINT32(data), 5);
  EXPECT_STREQ(DLR_variantGetSTRING(error), "");
  EXPECT_EQ(DLR_converterGenerateJsonSimple(converter, nullptr, text, 0), DL_INVALID_HANDLE);
  EXPECT_EQ(DLR_converterParseJsonComplex(converter, "{}", nullptr, data, error), DL_INVALID_HANDLE);
  // The simple parse fills the variant it is given: without one it refuses.
  EXPECT_EQ(DLR_converterParseJsonSimple(converter, json.c_str(), nullptr, error), DL_INVALID_HANDLE);
  EXPECT_EQ(DLR_converterParseJsonSimple(converter, nullptr, data, error), DL_INVALID_HANDLE);
  // A missing output goes to the converter, which refuses it; the error
  // variant is written whatever the result.
  DLR_VARIANT schema = DLR_variantCreate();
  ASSERT_EQ(DLR_converterGetSchema(converter, DLR_SCHEMA_PERSISTENCE_PARAM, schema), DL_OK);
  // Puts a number into the error variant first, so the text read from it after the refused call
  // must have been written by that call and cannot be left from an earlier one.
  DLR_variantSetINT32(error, 1);
  EXPECT_EQ(DLR_converterParseJsonComplex(converter, "{}", schema, nullptr, error), DL_INVALID_HANDLE);
  EXPECT_STREQ(DLR_variantGetSTRING(error), "");
  DLR_variantDelete(schema);
  // The schema call hands its output on as it is: the converter answers a
  // missing output and an unknown number alike.
  EXPECT_EQ(DLR_converterGetSchema(converter, DLR_SCHEMA_METADATA, nullptr), DL_FAILED);
  // A refused schema number does not leave the output as it was before: the type read next is
  // UNKNOWN. Callers that want to keep an old value need a variant of their own for the schema.
  EXPECT_EQ(DLR_converterGetSchema(converter, static_cast<DLR_SCHEMA>(19), data), DL_FAILED);
  EXPECT_EQ(DLR_variantGetType(data), DLR_VARIANT_TYPE_UNKNOWN);
  DLR_variantDelete(data);
  DLR_variantDelete(text);
  DLR_variantDelete(error);
  DLR_systemDelete(system);
}

// Checks the table of function pointers in two stages. Before the start the calls get null handles
// or need a factory that does not exist yet; after the start real clients and providers go through
// the same entries. The stages cannot be swapped, as the null result of createClient depends on
// the system not running.
TEST_F(SystemTest, InternalTableHoldsSystemFunctionsAndReservedSlots) {
  DatalayerCItf* itf = m_system->datalayerCInterface();
  EXPECT_EQ(itf->system, m_system.get());
  for (void* slot : itf->reserved) EXPECT_EQ(slot, nullptr);
  // Looks at the table as a plain array of pointers. This holds as long as the members up to index
  // 56 are pointer-sized and lie one after the other, so inserting, removing or reordering a
  // member moves the entries behind it. A null entry is reported by its index.
  auto** slots = reinterpret_cast<void**>(itf);
  for (int i = 1; i <= 56; ++i) EXPECT_NE(slots[i], nullptr) << i;
  Variant value;
  EXPECT_EQ(itf->readSync(nullptr, "a", &value, ""), DlResult(DL_INVALID_HANDLE));
  EXPECT_FALSE(itf->isConnected(nullptr));
  EXPECT_EQ(itf->getAuthToken(nullptr), "");
  EXPECT_EQ(itf->deleteClient(nullptr), DlResult(DL_INVALID_HANDLE));
  // The handle is tested before the address.
  EXPECT_EQ(itf->registerTypeVariant(nullptr, nullptr, value), DlResult(DL_INVALID_HANDLE));
  EXPECT_EQ(itf->getRegisteredTypeVariant(nullptr, nullptr, value), DlResult(DL_INVALID_HANDLE));
  // No factory before the start.
  EXPECT_EQ(itf->createClient(m_system.get(), "inproc:///tmp/datalayer/frontend"), nullptr);
  EXPECT_EQ(itf->persistNvram(m_system.get()), DlResult(DL_RT_INVALID_RETAIN));
  EXPECT_NE(m_system->flatbuffersCInterface()->verify, nullptr);

  m_system->start(true);
  // The same address gave null before the start and gives a client now. The client is returned
  // without a promise that its connection is up, which is why isConnected is polled before the
  // ping.
  IClient* client = itf->createClient(m_system.get(), "inproc:///tmp/datalayer/frontend");
  ASSERT_NE(client, nullptr);
  EXPECT_TRUE(eventually([&] { return itf->isConnected(client); }));
  EXPECT_EQ(itf->pingSync(client), DlResult(DL_OK));
  EXPECT_EQ(itf->deleteClient(client), DlResult(DL_OK));
  // A null C address would be read as a string; it is refused instead.
  IProvider* provider = itf->createProvider(m_system.get(), "inproc:///tmp/datalayer/backend");
  ASSERT_NE(provider, nullptr);
  // With a valid provider the handle check passes and the address check is reached, so the same
  // null address now gives DL_INVALID_ADDRESS where the null provider gave DL_INVALID_HANDLE
  // above.
  EXPECT_EQ(itf->registerTypeVariant(provider, nullptr, value), DlResult(DL_INVALID_ADDRESS));
  EXPECT_EQ(itf->getRegisteredTypeVariant(provider, nullptr, value), DlResult(DL_INVALID_ADDRESS));
  EXPECT_EQ(itf->deleteProvider(provider), DlResult(DL_OK));
}

// ------------------------------------------------------------ C provider nodes

struct CNodeState {
  // Counts the reads that reached the node, held ones included, since it is raised before the
  // decision to hold. Tests compare it to show whether a request was sent at all.
  std::atomic<int> reads{0};
  std::atomic<int> value{42};
  // Requests kept to be answered later by the test.
  std::mutex lock;
  // Each entry pairs an answer function with the data it was handed out with. The two have to be
  // used together, because the data tells the provider side which request is being answered.
  // Access is guarded by the lock above.
  std::vector<std::pair<DLR_PROVIDER_NODE_CALLBACK, DLR_PROVIDER_NODE_CALLBACKDATA>> held;
  // While set, reads are parked in the list and get no answer from the node function. A test that
  // sets it must answer them itself, or let them run into the node time-out.
  std::atomic<bool> hold{false};
  std::atomic<bool> answerTwice{false};
};

// Read function of the C node. It either parks the request and returns without answering, which
// the interface allows, or answers at once from within the call, and in that case a second time if
// the test asks for it.
void cNodeRead(void* userData, const char*, const DLR_VARIANT, DLR_PROVIDER_NODE_CALLBACK callback,
               DLR_PROVIDER_NODE_CALLBACKDATA callbackData) {
  auto* state = static_cast<CNodeState*>(userData);
  ++state->reads;
  {
    // The lock covers the test of the flag and the append, and is released at the end of the
    // block, so the answer below is given without holding it.
    std::lock_guard<std::mutex> guard(state->lock);
    if (state->hold) {
      state->held.emplace_back(callback, callbackData);
      return;
    }
  }
  Variant value;
  value.setValue(int32_t{state->value.load()});
  callback(callbackData, DL_OK, &value);
  // The extra answer carries -1 and not the 42 of the first, so a client that got the second
  // answer would show a different number.
  if (state->answerTwice) {
    Variant other;
    other.setValue(int32_t{-1});
    callback(callbackData, DL_OK, &other);
  }
}

// Gives each test a running system, a C node with a read function at cnode/value, and a connected
// client that has already read it once. Tests steer the node through the shared state and talk to
// it through the client.
class CProviderNodeTest : public SystemTest {
 protected:
  void SetUp() override {
    SystemTest::SetUp();
    m_system->start(true);
    // The braces set the members to zero, so functions that are not assigned stay null. The test
    // for missing functions depends on this: write, create and remove have nothing to call here.
    DLR_PROVIDER_NODE_CALLBACKS callbacks{};
    callbacks.userData = &m_state;
    callbacks.onRead = &cNodeRead;
    m_node = DLR_providerNodeCreate(callbacks);
    m_provider = DLR_factoryCreateProvider(m_system->factory(), nullptr);
    ASSERT_EQ(DLR_providerRegisterNode(m_provider, "cnode/value", m_node), DL_OK);
    ASSERT_EQ(DLR_providerStart(m_provider), DL_OK);
    m_client = connectedClient();
    Variant value;
    // Registration is seen by the client with some delay, so the setup waits for a first good
    // read. From here on a failing read is a real failure, and the read counter stands at one or
    // more.
    ASSERT_EQ(readWhenRegistered(m_client, "cnode/value", &value), DlResult(DL_OK));
  }
  void TearDown() override {
    // The client goes first, so that no new requests come in; then the provider is stopped and
    // deleted, and the node last, because the provider had it registered. A test that deletes
    // provider or node itself sets the member to null, and the null handle is passed on here.
    delete m_client;
    DLR_providerStop(m_provider);
    DLR_providerDelete(m_provider);
    DLR_providerNodeDelete(m_node);
    SystemTest::TearDown();
  }
  // Answers the parked requests with one status and one number, then forgets them, so a second
  // call does not answer the same requests again. It may run on the test's thread or on another
  // one; the lock keeps new reads from changing the list during the loop.
  void release(DLR_RESULT status, int32_t number) {
    std::lock_guard<std::mutex> guard(m_state.lock);
    for (auto& [callback, data] : m_state.held) {
      Variant value;
      value.setValue(number);
      callback(data, status, &value);
    }
    m_state.held.clear();
  }

  CNodeState m_state;
  DLR_PROVIDER_NODE m_node = nullptr;
  DLR_PROVIDER m_provider = nullptr;
  IClient* m_client = nullptr;
};

TEST_F(CProviderNodeTest, MissingFunctionsAnswerUnsupported) {
  Variant value;
  EXPECT_EQ(m_client->writeSync("cnode/value", &value, ""), DlResult(DL_UNSUPPORTED));
  EXPECT_EQ(m_client->createSync("cnode/value", &value, ""), DlResult(DL_UNSUPPORTED));
  EXPECT_EQ(m_client->removeSync("cnode/value", ""), DlResult(DL_UNSUPPORTED));
}

TEST_F(CProviderNodeTest, SecondAnswerToOneRequestIsDropped) {
  // The node now answers 42 and then -1 for one request. The client must see 42, and the later
  // read must still work, which shows that the dropped answer did no harm to the requests after
  // it.
  m_state.answerTwice = true;
  Variant value;
  ASSERT_EQ(m_client->readSync("cnode/value", &value, ""), DlResult(DL_OK));
  EXPECT_EQ(value.getInt32(), 42);
  // Answering an id that was never handed out does nothing either.
  Variant other;
  // The callback data is treated as a number and looked up, not followed as a pointer. That is
  // what makes a made-up value harmless: it finds no pending request and the call returns.
  CProviderNode::responseCallbackFunction(reinterpret_cast<void*>(uintptr_t{0xFFFFFFF0u}), DL_OK, &other);
  EXPECT_EQ(m_client->readSync("cnode/value", &value, ""), DlResult(DL_OK));
}

// Sends four reads that stay unanswered together, then answers them from a separate thread. It
// checks two things: the node gets further reads while earlier ones are pending, and an answer may
// come from a thread that never called the read function.
TEST_F(CProviderNodeTest, LaterAnswersFromOtherThreadsAreDeliveredEach) {
  m_state.hold = true;
  constexpr int kReads = 4;
  std::atomic<int> done{0};
  std::atomic<int> ok{0};
  for (int i = 0; i < kReads; ++i) {
    m_client->readAsync("cnode/value", Variant(), [&](DlResult result, const Variant* value) {
      // Raises ok before done. The test waits for done to reach four and reads ok afterwards, so
      // in the other order it could find ok at three while the last callback was still between the
      // two steps.
      if (result == DlResult(DL_OK) && value != nullptr && value->getInt32() == 9) ++ok;
      ++done;
    }, "");
  }
  // Waits until the four requests are parked. Releasing earlier would answer just those that had
  // arrived, and the rest would stay parked with nobody left to answer them.
  ASSERT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> guard(m_state.lock);
    return m_state.held.size() == kReads;
  }));
  std::thread answering([&] { release(DL_OK, 9); });
  answering.join();
  ASSERT_TRUE(eventually([&] { return done.load() == kReads; }));
  EXPECT_EQ(ok.load(), kReads);
}

TEST_F(CProviderNodeTest, ResetTimeoutKeepsTheRequestForItsFinalAnswer) {
  // Resets every 100 ms for three node time-outs: the request must outlive
  // its first time-out and still take the final answer.
  constexpr uint32_t kTimeoutMs = 400;
  ASSERT_EQ(DLR_providerSetTimeoutNode(m_provider, m_node, kTimeoutMs), DL_OK);
  m_state.hold = true;
  std::atomic<int> done{0};
  // Result and value are plain variables written by the callback's thread. This works because the
  // callback writes them before it raises the atomic counter, and the test reads them after it has
  // seen the counter at 1.
  DlResult seen;
  int32_t seenValue = 0;
  m_client->readAsync("cnode/value", Variant(), [&](DlResult result, const Variant* value) {
    seen = result;
    seenValue = value != nullptr ? value->getInt32() : 0;
    ++done;
  }, "");
  ASSERT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> guard(m_state.lock);
    return m_state.held.size() == 1;
  }));
  // Takes the request out of the list and empties the list under the lock. The loop below can then
  // use it without blocking the node function, and it is no longer among those that release would
  // answer.
  std::pair<DLR_PROVIDER_NODE_CALLBACK, DLR_PROVIDER_NODE_CALLBACKDATA> request;
  {
    std::lock_guard<std::mutex> guard(m_state.lock);
    request = m_state.held.front();
    m_state.held.clear();
  }
  const auto start = std::chrono::steady_clock::now();
  // Runs for 3 times 400 ms, that is 1200 ms, with a reset about every 100 ms. Each pause is a
  // quarter of the time-out, which leaves room for a slow machine. If a reset did not restart the
  // time, the client would be answered at about 400 ms.
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(3 * kTimeoutMs)) {
    request.first(request.second, DL_PROVIDER_RESET_TIMEOUT, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Checked after each reset, because a reset passed on to the client as an answer would raise
    // the counter as well. Only DL_OK with the 5 below may end the request.
    ASSERT_EQ(done.load(), 0) << "answered before the final answer";
  }
  Variant value;
  value.setValue(int32_t{5});
  request.first(request.second, DL_OK, &value);
  ASSERT_TRUE(eventually([&] { return done.load() == 1; }));
  EXPECT_EQ(seen, DlResult(DL_OK));
  EXPECT_EQ(seenValue, 5);
}

TEST_F(CProviderNodeTest, NodeTimeoutAnswersTimeoutAndDropsThePendingEntry) {
  // The shorter time-out of 100 ms applies to this node, and the node holds the request, so the
  // provider has to answer in its place. The client gets DL_TIMEOUT through the same callback as a
  // normal answer.
  ASSERT_EQ(DLR_providerSetTimeoutNode(m_provider, m_node, 100), DL_OK);
  m_state.hold = true;
  std::atomic<int> done{0};
  DlResult seen;
  m_client->readAsync("cnode/value", Variant(), [&](DlResult result, const Variant*) {
    seen = result;
    ++done;
  }, "");
  ASSERT_TRUE(eventually([&] { return done.load() == 1; }));
  EXPECT_EQ(seen, DlResult(DL_TIMEOUT));
  // The late answer reaches nobody: the request was answered already.
  release(DL_OK, 1);
  EXPECT_EQ(done.load(), 1);
  // Holding is switched off so that the next read is answered at once. Its success shows that the
  // time-out ended a single request and left node and provider usable.
  m_state.hold = false;
  Variant value;
  EXPECT_EQ(m_client->readSync("cnode/value", &value, ""), DlResult(DL_OK));
}

// The usual teardown deletes the provider before the node. A request still
// pending then must not keep an answer function into the deleted provider:
// deleting the node drops it, and the late answer of the C side reaches
// nobody.
TEST_F(CProviderNodeTest, DeletedNodeDropsItsPendingRequests) {
  m_state.hold = true;
  // The counter is shared and captured by value, because the callback may still run after the body
  // has returned, for instance when the fixture deletes the client. A reference to a local
  // variable would be dangling by then.
  auto done = std::make_shared<std::atomic<int>>(0);
  m_client->readAsync("cnode/value", Variant(), [done](DlResult, const Variant*) { ++*done; }, "");
  ASSERT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> guard(m_state.lock);
    return m_state.held.size() == 1;
  }));
  DLR_providerStop(m_provider);
  DLR_providerDelete(m_provider);
  // The fixture tears down the same members after this body. Setting them to null keeps it from
  // deleting provider and node a second time.
  m_provider = nullptr;
  DLR_providerNodeDelete(m_node);
  m_node = nullptr;
  // Under the sanitizers a kept answer function would be a use after free.
  release(DL_OK, 1);
}

// Checks the answers to null handles by the kind of function: those with a result give
// DL_INVALID_HANDLE, the connection test gives false, the token is a null pointer, and the two
// deletes simply return. Note the token: for a null client the C function gives an empty text and
// not null.
TEST_F(CProviderNodeTest, ProviderFunctionsRefuseNullHandles) {
  EXPECT_EQ(DLR_providerStart(nullptr), DL_INVALID_HANDLE);
  EXPECT_EQ(DLR_providerRegisterNode(m_provider, "x/y", nullptr), DL_INVALID_HANDLE);
  EXPECT_FALSE(DLR_providerIsConnected(nullptr));
  EXPECT_EQ(DLR_providerGetToken(nullptr), nullptr);
  DLR_VARIANT paths = DLR_variantCreate();
  ASSERT_EQ(DLR_providerGetRegisteredNodePaths(m_provider, paths), DL_OK);
  EXPECT_GE(DLR_variantGetCount(paths), 1u);
  DLR_variantDelete(paths);
  DLR_providerDelete(nullptr);
  DLR_providerNodeDelete(nullptr);
}

// ------------------------------------------------------------ bulk vectors

class CBulkTest : public CProviderNodeTest {};

// Carries the result of an asynchronous bulk call from the callback to the test. The callback
// stores the vector, and the test that received it has to delete it.
struct BulkAnswer {
  std::atomic<int> calls{0};
  DLR_VEC_BULK_RESPONSE* response = nullptr;
};

void bulkDone(DLR_VEC_BULK_RESPONSE* response, void* userData) {
  auto* answer = static_cast<BulkAnswer*>(userData);
  // The pointer is stored before the counter is raised. A test that has seen the counter change
  // may therefore read the pointer without a lock.
  answer->response = response;
  ++answer->calls;
}

// Reads one address that exists and one that does not in a single call. The call as a whole gives
// DL_OK while the second entry carries DL_INVALID_ADDRESS, so callers have to look at the result
// of each entry and not just at the return value.
TEST_F(CBulkTest, SyncReadFillsOwnCopiesAndAReusedPointerGetsANewVector) {
  DLR_VEC_BULK_REQUEST* request = DLR_createBulkRequest(2);
  // A writable array instead of a literal, so that the test can change the text later. The
  // response must point elsewhere, as its address has to stay readable after the request and this
  // buffer are changed or gone.
  char first[] = "cnode/value";
  request->request[0].address = first;
  request->request[1].address = "nobody/here";
  DLR_VEC_BULK_RESPONSE* response = nullptr;
  ASSERT_EQ(DLR_clientReadBulkSync(m_client, request, &response, nullptr), DL_OK);
  ASSERT_NE(response, nullptr);
  ASSERT_EQ(response->count, 2u);
  EXPECT_NE(response->response[0].address, first);
  EXPECT_STREQ(response->response[0].address, "cnode/value");
  EXPECT_EQ(response->response[0].result, DL_OK);
  EXPECT_EQ(DLR_variantGetINT32(response->response[0].data), 42);
  EXPECT_EQ(response->response[1].result, DL_INVALID_ADDRESS);
  // A second call on the same pointer stores a new vector; the first stays
  // the caller's, intact, until the caller deletes it.
  DLR_VEC_BULK_RESPONSE* kept = response;
  // The pointer still holds the first vector when it is passed in again. The call neither frees
  // nor refills that vector, so without the copy kept above the caller would lose it and leak its
  // memory.
  ASSERT_EQ(DLR_clientReadBulkSync(m_client, request, &response, ""), DL_OK);
  ASSERT_NE(response, kept);
  EXPECT_EQ(DLR_variantGetINT32(kept->response[0].data), 42);
  DLR_deleteBulkResponse(&kept);
  DLR_deleteBulkRequest(&request);
  EXPECT_EQ(request, nullptr);
  // The new text has 11 characters like cnode/value, so with the closing zero it fills the 12
  // bytes of the array exactly. The response still shows the old address, which proves that it
  // holds its own copy.
  std::strcpy(first, "overwritten");
  EXPECT_STREQ(response->response[0].address, "cnode/value");
  DLR_deleteBulkResponse(&response);
  EXPECT_EQ(response, nullptr);
  // Deleting once more is allowed: the first delete set the pointer to null, and a null vector is
  // accepted.
  DLR_deleteBulkResponse(&response);
}

// Goes through the arguments that are refused with no message sent. The read counter is noted
// first and compared at the end; it must not have moved, and the callback must not have been
// called for refused asynchronous calls either.
TEST_F(CBulkTest, UnsetAddressOrNullVectorsAreRefusedBeforeSending) {
  DLR_VEC_BULK_REQUEST* request = DLR_createBulkRequest(1);
  DLR_VEC_BULK_RESPONSE* response = nullptr;
  const int reads = m_state.reads.load();
  EXPECT_EQ(DLR_clientReadBulkSync(m_client, request, &response, nullptr), DL_INVALID_ADDRESS);
  EXPECT_EQ(response, nullptr);
  BulkAnswer answer;
  EXPECT_EQ(DLR_clientReadBulkASync(m_client, request, nullptr, &bulkDone, &answer), DL_INVALID_ADDRESS);
  EXPECT_EQ(DLR_clientReadBulkSync(m_client, nullptr, &response, nullptr), DL_INVALID_HANDLE);
  EXPECT_EQ(DLR_clientReadBulkSync(m_client, request, nullptr, nullptr), DL_INVALID_HANDLE);
  EXPECT_EQ(DLR_clientReadBulkASync(m_client, nullptr, nullptr, &bulkDone, &answer), DL_INVALID_HANDLE);
  // A null client would be called through: every kind refuses it.
  request->request[0].address = "cnode/value";
  using Sync = DLR_RESULT (*)(DLR_CLIENT, const DLR_VEC_BULK_REQUEST*, DLR_VEC_BULK_RESPONSE**, const char*);
  using Async = DLR_RESULT (*)(DLR_CLIENT, const DLR_VEC_BULK_REQUEST*, const char*, DLR_CLIENT_BULK_RESPONSE, void*);
  // Pairs the synchronous and asynchronous form of read, write, create, delete, browse and
  // metadata. The request has a valid address by now, so the null client is what each call
  // refuses. A new kind of bulk call needs a line here to be covered.
  for (const auto& [sync, async] : std::vector<std::pair<Sync, Async>>{
           {&DLR_clientReadBulkSync, &DLR_clientReadBulkASync},
           {&DLR_clientWriteBulkSync, &DLR_clientWriteBulkASync},
           {&DLR_clientCreateBulkSync, &DLR_clientCreateBulkASync},
           {&DLR_clientDeleteBulkSync, &DLR_clientDeleteBulkASync},
           {&DLR_clientBrowseBulkSync, &DLR_clientBrowseBulkASync},
           {&DLR_clientMetadataBulkSync, &DLR_clientMetadataBulkASync}}) {
    EXPECT_EQ(sync(nullptr, request, &response, nullptr), DL_INVALID_HANDLE);
    EXPECT_EQ(response, nullptr);
    EXPECT_EQ(async(nullptr, request, nullptr, &bulkDone, &answer), DL_INVALID_HANDLE);
  }
  EXPECT_EQ(m_state.reads.load(), reads);
  EXPECT_EQ(answer.calls.load(), 0);
  DLR_deleteBulkRequest(&request);
}

TEST_F(CBulkTest, EmptyRequestGivesEmptyResponse) {
  DLR_VEC_BULK_REQUEST* request = DLR_createBulkRequest(0);
  DLR_VEC_BULK_RESPONSE* response = nullptr;
  const DLR_RESULT result = DLR_clientReadBulkSync(m_client, request, &response, nullptr);
  // Accepts any result that is not negative, as error codes are below zero. The vector is created
  // even with no entries, so the caller has to delete it as usual.
  EXPECT_GE(result, 0);
  ASSERT_NE(response, nullptr);
  EXPECT_EQ(response->count, 0u);
  DLR_deleteBulkResponse(&response);
  DLR_deleteBulkRequest(&request);
}

TEST_F(CBulkTest, AsyncReadHandsTheFilledVectorToTheCallback) {
  DLR_VEC_BULK_REQUEST* request = DLR_createBulkRequest(2);
  request->request[0].address = "cnode/value";
  request->request[1].address = "cnode/value";
  BulkAnswer answer;
  ASSERT_EQ(DLR_clientReadBulkASync(m_client, request, nullptr, &bulkDone, &answer), DL_OK);
  // The request is deleted while the answer may still be on its way. The caller needs to keep it
  // just until the asynchronous call returns.
  DLR_deleteBulkRequest(&request);
  ASSERT_TRUE(eventually([&] { return answer.calls.load() == 1; }));
  ASSERT_NE(answer.response, nullptr);
  EXPECT_EQ(answer.response->count, 2u);
  // Both entries ask for the same address. Looking at the second one shows that a repeated address
  // is not merged and gets its own data and result.
  EXPECT_EQ(DLR_variantGetINT32(answer.response->response[1].data), 42);
  EXPECT_EQ(answer.response->response[1].result, DL_OK);
  DLR_deleteBulkResponse(&answer.response);
}

TEST_F(CBulkTest, RecordCallsReachTheClientBulkFunctions) {
  DLR_BULK bulk = DLR_bulkCreate(1);
  DLR_bulkSetRequestAddress(bulk, 0, "cnode/value");
  ASSERT_EQ(DLR_clientBulkReadSync(m_client, bulk, nullptr), DL_OK);
  EXPECT_EQ(DLR_bulkGetResponseResult(bulk, 0), DL_OK);
  EXPECT_EQ(DLR_variantGetINT32(DLR_bulkGetResponseData(bulk, 0)), 42);
  // The same record is read a second time without being reset or created anew. Its response data
  // is not deleted by the test; deleting the record is enough.
  ASSERT_EQ(DLR_clientBulkReadSync(m_client, bulk, nullptr), DL_OK);
  DLR_bulkDelete(bulk);
}

// A null callback would be called on the client's thread and end the whole
// process; the answer then reaches nobody and the client goes on.
TEST_F(CBulkTest, AnswersToNullCallbacksReachNobodyAndTheClientGoesOn) {
  DLR_CLIENT client = m_client;
  EXPECT_EQ(DLR_clientReadASync(client, "cnode/value", nullptr, nullptr, nullptr, nullptr), DL_OK);
  DLR_VEC_BULK_REQUEST* request = DLR_createBulkRequest(1);
  request->request[0].address = "cnode/value";
  EXPECT_EQ(DLR_clientReadBulkASync(client, request, nullptr, nullptr, nullptr), DL_OK);
  DLR_deleteBulkRequest(&request);
  // Both calls were sent without a callback, so the counter of the node is the way to see that
  // they arrived. The setup accounts for at least one read, the single read and the bulk read add
  // two, which makes three.
  ASSERT_TRUE(eventually([&] { return m_state.reads.load() >= 3; }));
  DLR_VARIANT value = DLR_variantCreate();
  EXPECT_EQ(DLR_clientReadSync(client, "cnode/value", value, nullptr), DL_OK);
  EXPECT_EQ(DLR_variantGetINT32(value), 42);
  DLR_variantDelete(value);
}

// A null client, address, subscription id or address in a list would be
// read by the C layer and end the process; each call is refused instead and
// the client goes on.
TEST_F(CBulkTest, NullHandlesAndTextsAreRefusedAndTheClientGoesOn) {
  DLR_CLIENT client = m_client;
  DLR_VARIANT value = DLR_variantCreate();
  EXPECT_EQ(DLR_clientReadSync(nullptr, "cnode/value", value, nullptr), DL_INVALID_HANDLE);
  EXPECT_EQ(DLR_clientReadSync(client, nullptr, value, nullptr), DL_INVALID_HANDLE);
  EXPECT_EQ(DLR_clientRemoveSync(client, nullptr, nullptr), DL_INVALID_HANDLE);
  EXPECT_EQ(DLR_clientWriteASync(client, nullptr, value, nullptr, nullptr, nullptr), DL_INVALID_HANDLE);
  EXPECT_EQ(DLR_clientSubscribeSync(client, nullptr, "cnode/value"), DL_INVALID_HANDLE);
  const char* addresses[] = {"cnode/value", nullptr};
  EXPECT_EQ(DLR_clientSubscribeMultiSync(client, "s", addresses, 2), DL_INVALID_HANDLE);
  EXPECT_EQ(DLR_clientUnsubscribeMultiAsync(client, "s", nullptr, 1, nullptr, nullptr), DL_INVALID_HANDLE);
  EXPECT_EQ(DLR_clientCreateSubscriptionSync(client, nullptr, nullptr, nullptr, nullptr), DL_INVALID_HANDLE);
  EXPECT_EQ(DLR_clientPingSync(nullptr), DL_INVALID_HANDLE);
  EXPECT_FALSE(DLR_clientIsConnected(nullptr));
  EXPECT_STREQ(DLR_clientGetAuthToken(nullptr), "");
  DLR_clientSetAuthToken(nullptr, "t");
  DLR_clientDelete(nullptr);
  EXPECT_EQ(DLR_clientReadSync(client, "cnode/value", value, nullptr), DL_OK);
  EXPECT_EQ(DLR_variantGetINT32(value), 42);
  DLR_variantDelete(value);
}

// ------------------------------------------------------------ JSON

struct JsonNodeState {
  std::atomic<int> writes{0};
  // Chooses what the node answers to a read: the plain number 17, or a PersistenceParam table. A
  // table carries no field names or types, so the client needs a schema to turn it into text.
  std::atomic<bool> readTable{false};
  Variant written;
  // Metadata the node hands out. While it is still UNKNOWN the node answers DL_UNSUPPORTED, which
  // is how tests get a node with no type reference.
  Variant metadata;
  std::mutex lock;
};

void jsonNodeRead(void* userData, const char*, const DLR_VARIANT, DLR_PROVIDER_NODE_CALLBACK callback,
                  DLR_PROVIDER_NODE_CALLBACKDATA data) {
  auto* state = static_cast<JsonNodeState*>(userData);
  Variant value;
  if (state->readTable) {
    flatbuffers::FlatBufferBuilder builder;
    builder.Finish(CreatePersistenceParam(builder, builder.CreateString("solutions/read")));
    value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  } else {
    value.setValue(int32_t{17});
  }
  callback(data, DL_OK, &value);
}

void jsonNodeWrite(void* userData, const char*, const DLR_VARIANT value, DLR_PROVIDER_NODE_CALLBACK callback,
                   DLR_PROVIDER_NODE_CALLBACKDATA data) {
  auto* state = static_cast<JsonNodeState*>(userData);
  {
    std::lock_guard<std::mutex> guard(state->lock);
    // The value is copied under the lock, and the counter is raised afterwards. A test that finds
    // the counter at 1 can rely on the copy being complete.
    state->written = *static_cast<const Variant*>(value);
  }
  ++state->writes;
  callback(data, DL_OK, value);
}

void jsonNodeMetadata(void* userData, const char*, DLR_PROVIDER_NODE_CALLBACK callback,
                      DLR_PROVIDER_NODE_CALLBACKDATA data) {
  auto* state = static_cast<JsonNodeState*>(userData);
  // Stays locked during the answer because a pointer to the metadata in the state is passed on.
  // Released earlier, the test could replace the variant while it is being read.
  std::lock_guard<std::mutex> guard(state->lock);
  if (state->metadata.getType() == VariantType::UNKNOWN) {
    callback(data, DL_UNSUPPORTED, nullptr);
  } else {
    callback(data, DL_OK, &state->metadata);
  }
}

// Sets up a node with read, write and metadata functions at json/node and registers the schema of
// PersistenceParam as a type. JSON calls find that schema in steps: node metadata, then the
// reference in it, then the type address.
class CJsonTest : public SystemTest {
 protected:
  void SetUp() override {
    SystemTest::SetUp();
    m_system->start(true);
    DLR_PROVIDER_NODE_CALLBACKS callbacks{};
    callbacks.userData = &m_state;
    callbacks.onRead = &jsonNodeRead;
    callbacks.onWrite = &jsonNodeWrite;
    callbacks.onMetadata = &jsonNodeMetadata;
    m_node = DLR_providerNodeCreate(callbacks);
    m_provider = DLR_factoryCreateProvider(m_system->factory(), nullptr);
    ASSERT_EQ(DLR_providerRegisterNode(m_provider, "json/node", m_node), DL_OK);
    Variant schema;
    ASSERT_EQ(m_system->jsonConverter()->getType(IFlatbufferJson::SCHEMA_PERSISTENCE_PARAM, &schema),
              DlResult(DL_OK));
    // The type is registered at the very address that referenceType names in its metadata. If one
    // of them is changed alone, the reference leads nowhere and the table tests fail.
    ASSERT_EQ(DLR_providerRegisterTypeVariant(m_provider, "types/jsontest/param", &schema), DL_OK);
    ASSERT_EQ(DLR_providerStart(m_provider), DL_OK);
    m_client = connectedClient();
    Variant value;
    ASSERT_EQ(readWhenRegistered(m_client, "json/node", &value), DlResult(DL_OK));
  }
  void TearDown() override {
    delete m_client;
    DLR_providerStop(m_provider);
    DLR_providerDelete(m_provider);
    DLR_providerNodeDelete(m_node);
    SystemTest::TearDown();
  }
  // Builds metadata with a single reference from the given key, readType or writeType, to the
  // registered schema, and stores it for the metadata function. Tests call it before the JSON call
  // that needs the type; without it the node has no metadata at all.
  void referenceType(const char* referenceType) {
    flatbuffers::FlatBufferBuilder builder;
    // The strings are created as arguments, so they are finished before CreateReference starts its
    // table. FlatBuffers does not allow a string to be created while a table is open.
    std::vector<flatbuffers::Offset<Reference>> references{
        CreateReference(builder, builder.CreateString(referenceType), builder.CreateString("types/jsontest/param"))};
    auto refs = builder.CreateVectorOfSortedTables(&references);
    auto operations = CreateAllowedOperations(builder, true, true);
    auto root = CreateMetadata(builder, NodeClass_Variable, operations, builder.CreateString("node"),
                               builder.CreateString(""), 0, DisplayFormat_Auto, 0, 0, refs);
    builder.Finish(root);
    std::lock_guard<std::mutex> guard(m_state.lock);
    m_state.metadata.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  }

  JsonNodeState m_state;
  DLR_PROVIDER_NODE m_node = nullptr;
  DLR_PROVIDER m_provider = nullptr;
  IClient* m_client = nullptr;
};

// The node has no metadata here, and the read works all the same: the variant itself knows that it
// holds an int32 with the value 17, and both appear in the text.
TEST_F(CJsonTest, ReadOfPlainValueNeedsNoMetadata) {
  DLR_VARIANT json = DLR_variantCreate();
  ASSERT_EQ(DLR_clientReadJsonSync(m_client, m_system->jsonConverter(), "json/node", json, 0, nullptr), DL_OK);
  const std::string text = DLR_variantGetSTRING(json);
  EXPECT_NE(text.find("17"), std::string::npos);
  EXPECT_NE(text.find("int32"), std::string::npos);
  DLR_variantDelete(json);
}

TEST_F(CJsonTest, ReadOfTableUsesTheReadTypeReference) {
  referenceType("readType");
  m_state.readTable = true;
  DLR_VARIANT json = DLR_variantCreate();
  ASSERT_EQ(DLR_clientReadJsonSync(m_client, m_system->jsonConverter(), "json/node", json, 2, nullptr), DL_OK);
  ASSERT_EQ(DLR_variantGetType(json), DLR_VARIANT_TYPE_STRING);
  EXPECT_NE(std::string(DLR_variantGetSTRING(json)).find("solutions/read"), std::string::npos);
  DLR_variantDelete(json);
}

// The references of a metadata table are sorted by their key and looked up
// by bisection: a provider that did not sort them gets no schema, and the
// text stays as it was.
TEST_F(CJsonTest, ReadOfTableWithUnsortedReferencesFindsNoSchema) {
  {
    flatbuffers::FlatBufferBuilder builder;
    // The keys stand in the reverse of their sorted order. A search for readType starts at the
    // middle, writeInType, goes left because readType sorts before it, and meets writeType there.
    // It ends without a match although readType is present as the last entry.
    std::vector<flatbuffers::Offset<Reference>> references{
        CreateReference(builder, builder.CreateString("writeType"), builder.CreateString("types/none")),
        CreateReference(builder, builder.CreateString("writeInType"), builder.CreateString("types/none")),
        CreateReference(builder, builder.CreateString("readType"), builder.CreateString("types/jsontest/param"))};
    // CreateVector keeps the order as given, while the fixture uses CreateVectorOfSortedTables,
    // which sorts by key. The address and type of the readType entry are the same as in the
    // working case, so the order makes the difference.
    auto refs = builder.CreateVector(references);
    auto operations = CreateAllowedOperations(builder, true, true);
    auto root = CreateMetadata(builder, NodeClass_Variable, operations, builder.CreateString("node"),
                               builder.CreateString(""), 0, DisplayFormat_Auto, 0, 0, refs);
    builder.Finish(root);
    std::lock_guard<std::mutex> guard(m_state.lock);
    m_state.metadata.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  }
  m_state.readTable = true;
  DLR_VARIANT json = DLR_variantCreate();
  DLR_variantSetSTRING(json, "");
  EXPECT_EQ(DLR_clientReadJsonSync(m_client, m_system->jsonConverter(), "json/node", json, -1, nullptr),
            DL_INVALID_ADDRESS);
  EXPECT_STREQ(DLR_variantGetSTRING(json), "");
  DLR_variantDelete(json);
}

// The node sends a table but has no metadata, so there is no schema to read it with. The call
// gives an error, and the variant of the caller is not touched, so its content must not be taken
// for a result.
TEST_F(CJsonTest, ReadOfTableWithoutReferenceFailsAndLeavesTheText) {
  m_state.readTable = true;
  DLR_VARIANT json = DLR_variantCreate();
  DLR_variantSetSTRING(json, "");
  EXPECT_LT(DLR_clientReadJsonSync(m_client, m_system->jsonConverter(), "json/node", json, 0, nullptr), 0);
  EXPECT_STREQ(DLR_variantGetSTRING(json), "");
  DLR_variantDelete(json);
}

TEST_F(CJsonTest, WriteOfPlainJsonIsSent) {
  DLR_VARIANT error = DLR_variantCreate();
  ASSERT_EQ(DLR_clientWriteJsonSync(m_client, m_system->jsonConverter(), "json/node",
                                    "{\"type\": \"int32\", \"value\": 3}", error, nullptr),
            DL_OK);
  // Checked without waiting: the synchronous call returns after the node has answered, and the
  // node counts the write before it answers.
  EXPECT_EQ(m_state.writes.load(), 1);
  std::lock_guard<std::mutex> guard(m_state.lock);
  EXPECT_EQ(m_state.written.getInt32(), 3);
  DLR_variantDelete(error);
}

// The text is not of the form with type and value, so it needs a schema, and the node has none to
// offer. The reason is put into the error variant and the node sees no write.
TEST_F(CJsonTest, WriteWithoutTypeReferenceSendsNothing) {
  DLR_VARIANT error = DLR_variantCreate();
  const DLR_RESULT result = DLR_clientWriteJsonSync(m_client, m_system->jsonConverter(), "json/node",
                                                    "{\"configurationPath\": \"x\"}", error, nullptr);
  EXPECT_LT(result, 0);
  EXPECT_STREQ(DLR_variantGetSTRING(error), "can't read type");
  EXPECT_EQ(m_state.writes.load(), 0);
  DLR_variantDelete(error);
}

TEST_F(CJsonTest, WriteBySchemaSendsTableAndRefusesTextThatDoesNotFit) {
  referenceType("writeType");
  {
    // Reads the metadata through the client first and verifies it as a table. If this step fails,
    // the cause lies in the metadata or its transport and not in the JSON conversion tested below.
    Variant metadata;
    ASSERT_EQ(m_client->metadataSync("json/node", &metadata, ""), DlResult(DL_OK));
    ASSERT_EQ(metadata.getType(), VariantType::FLATBUFFERS) << static_cast<int>(metadata.getType());
    flatbuffers::Verifier verifier(static_cast<const uint8_t*>(metadata.getData()), metadata.getSize());
    EXPECT_TRUE(VerifyMetadataBuffer(verifier));
  }
  DLR_VARIANT error = DLR_variantCreate();
  ASSERT_EQ(DLR_clientWriteJsonSync(m_client, m_system->jsonConverter(), "json/node",
                                    "{\"configurationPath\": \"solutions/x\"}", error, nullptr),
            DL_OK);
  ASSERT_EQ(m_state.writes.load(), 1);
  {
    std::lock_guard<std::mutex> guard(m_state.lock);
    ASSERT_EQ(m_state.written.getType(), VariantType::FLATBUFFERS);
    // The root points into the buffer of the stored variant and is no copy. The lock is held until
    // the last check, so a further write cannot replace that buffer in between.
    const auto* param = flatbuffers::GetRoot<PersistenceParam>(m_state.written.getData());
    ASSERT_NE(param->configurationPath(), nullptr);
    EXPECT_EQ(param->configurationPath()->str(), "solutions/x");
  }
  // The text names a field the schema does not have and also breaks off before its closing brace.
  // The counter staying at 1 shows that it was refused before anything was sent.
  const DLR_RESULT refused = DLR_clientWriteJsonSync(m_client, m_system->jsonConverter(), "json/node",
                                                     "{\"noSuchField\": 1, ", error, nullptr);
  EXPECT_LT(refused, 0);
  EXPECT_GT(std::strlen(DLR_variantGetSTRING(error)), 0u);
  EXPECT_EQ(m_state.writes.load(), 1);
  DLR_variantDelete(error);
}

TEST_F(CJsonTest, ReadWithArgumentThatFitsNoFormSendsNothing) {
  referenceType("readType");
  DLR_VARIANT json = DLR_variantCreate();
  // The variant works in both directions: it carries an argument for the read on the way in and
  // the JSON text on the way out. A text that cannot be converted makes the call fail, and the
  // caller finds the argument unchanged.
  DLR_variantSetSTRING(json, "{ not json");
  EXPECT_LT(DLR_clientReadJsonSync(m_client, m_system->jsonConverter(), "json/node", json, 0, nullptr), 0);
  EXPECT_STREQ(DLR_variantGetSTRING(json), "{ not json");
  DLR_variantDelete(json);
}

// Leaves out the address, the JSON text and the error variant in turn. The error variant is needed
// even by a caller who does not care about the message.
TEST_F(CJsonTest, NullArgumentsAreRefused) {
  DLR_VARIANT json = DLR_variantCreate();
  EXPECT_EQ(DLR_clientReadJsonSync(m_client, m_system->jsonConverter(), nullptr, json, 0, nullptr),
            DL_INVALID_HANDLE);
  EXPECT_EQ(DLR_clientWriteJsonSync(m_client, m_system->jsonConverter(), "json/node", nullptr, json, nullptr),
            DL_INVALID_HANDLE);
  EXPECT_EQ(DLR_clientWriteJsonSync(m_client, m_system->jsonConverter(), "json/node", "{}", nullptr, nullptr),
            DL_INVALID_HANDLE);
  DLR_variantDelete(json);
}

}  // namespace
}  // namespace comm::datalayer::test

namespace comm::datalayer::test {
namespace {

// Filled by the subscribe function on a thread of the library and read by the test. The members
// are atomic, and the subscribed counter is raised last, so the others are set once it is above
// zero.
struct SubNodeState {
  std::atomic<int> subscribed{0};
  std::atomic<bool> propsSeen{false};
  std::atomic<uint64_t> nodes{0};
  // What the subscription's publish answered inside onSubscription: with no
  // item, and with an item whose info is no notify info.
  std::atomic<uint32_t> publishedNothing{0};
  std::atomic<uint32_t> publishedBadInfo{0};
};

void subNodeRead(void*, const char*, const DLR_VARIANT, DLR_PROVIDER_NODE_CALLBACK callback,
                 DLR_PROVIDER_NODE_CALLBACKDATA data) {
  Variant value;
  value.setValue(int32_t{1});
  callback(data, DL_OK, &value);
}

DLR_RESULT subNodeSubscribe(void* userData, DLR_SUBSCRIPTION subscription, const char*) {
  auto* state = static_cast<SubNodeState*>(userData);
  DLR_VARIANT props = DLR_SubscriptionGetProps(subscription);
  // The type is checked before the data is read as a table, because GetRoot does no checking of
  // its own and would read any other content as if it were one.
  if (props != nullptr && DLR_variantGetType(props) == DLR_VARIANT_TYPE_FLATBUFFERS) {
    const auto* table = flatbuffers::GetRoot<SubscriptionProperties>(DLR_variantGetData(props));
    // The id and the interval of 50 are the ones the test puts into the properties. A match shows
    // that the node sees the settings of this client's subscription and not some defaults.
    state->propsSeen = table->id() != nullptr && table->id()->str() == "subnode" && table->publishInterval() == 50;
  }
  DLR_VARIANT nodes = DLR_variantCreate();
  DLR_SubscriptionGetNodes(subscription, nodes);
  state->nodes = DLR_variantGetCount(nodes);
  DLR_variantDelete(nodes);
  // Publishes during the first call alone, so that a repeated subscribe does not overwrite the two
  // stored results.
  if (state->subscribed.load() == 0) {
    state->publishedNothing = DLR_SubscriptionPublish(subscription, DL_OK, nullptr, 0);
    Variant data;
    data.setValue(int32_t{3});
    Variant info;
    // The info is a plain int32 where a notify info table is expected. The item is refused with
    // DL_TYPE_MISMATCH, while publishing a null list with a count of 0 above gives DL_OK.
    info.setValue(int32_t{4});
    ::NotifyItem item{&data, &info};
    state->publishedBadInfo = DLR_SubscriptionPublish(subscription, DL_OK, &item, 1);
  }
  ++state->subscribed;
  // The provider samples the node as any other.
  return DL_PROVIDER_SUB_HANDLING;
}

DLR_RESULT subNodeUnsubscribe(void*, DLR_SUBSCRIPTION, const char*) { return DL_OK; }

TEST_F(SystemTest, SubscriptionNodeSeesPropertiesOfTheSubscription) {
  m_system->start(true);
  // The callbacks keep a pointer to this local state, so provider and node are stopped and deleted
  // at the end of the body, before it goes out of scope.
  SubNodeState state;
  DLR_PROVIDER_NODE_CALLBACKS callbacks{};
  callbacks.userData = &state;
  callbacks.onRead = &subNodeRead;
  callbacks.onSubscription = &subNodeSubscribe;
  callbacks.onUnsubscription = &subNodeUnsubscribe;
  DLR_PROVIDER_NODE node = DLR_providerNodeCreate(callbacks);
  DLR_PROVIDER provider = DLR_factoryCreateProvider(m_system->factory(), nullptr);
  ASSERT_EQ(DLR_providerRegisterNode(provider, "subnode/value", node), DL_OK);
  ASSERT_EQ(DLR_providerStart(provider), DL_OK);
  IClient* client = connectedClient();
  Variant value;
  ASSERT_EQ(readWhenRegistered(client, "subnode/value", &value), DlResult(DL_OK));

  Variant schema;
  ASSERT_EQ(m_system->jsonConverter()->getType(IFlatbufferJson::SCHEMA_SUB_PROPERTIES, &schema), DlResult(DL_OK));
  Variant properties;
  // The properties are written as JSON and converted with the schema, which gives the binary table
  // that createSubscriptionSync takes. Id and interval have to match what the subscribe function
  // compares.
  ASSERT_EQ(m_system->jsonConverter()->parseJson("{\"id\": \"subnode\", \"publishInterval\": 50}", schema,
                                                 &properties),
            DlResult(DL_OK));
  const DlResult created = client->createSubscriptionSync(properties, [](DlResult, const std::vector<NotifyItem>&) {}, "");
  if (created == DlResult(DL_OK)) {
    EXPECT_EQ(client->subscribeSync("subnode", "subnode/value"), DlResult(DL_OK));
    // Waits for the counter and not for the result of the subscribe call, as the node function may
    // run later. The stored values are compared after that.
    ASSERT_TRUE(eventually([&] { return state.subscribed.load() > 0; }));
    EXPECT_TRUE(state.propsSeen.load());
    EXPECT_GE(state.nodes.load(), 1u);
    EXPECT_EQ(state.publishedNothing.load(), static_cast<uint32_t>(DL_OK));
    EXPECT_EQ(state.publishedBadInfo.load(), static_cast<uint32_t>(DL_TYPE_MISMATCH));
    client->unsubscribeSync("subnode");
  } else {
    // Without subscriptions in the library they are refused clearly.
    EXPECT_EQ(created, DlResult(DL_UNSUPPORTED));
  }
  delete client;
  DLR_providerStop(provider);
  DLR_providerDelete(provider);
  DLR_providerNodeDelete(node);
}

// Serves as either of the two subscription functions, as both have the same signature. The test
// needs them to be present; what they answer is not checked.
DLR_RESULT subNodeAnswerHandled(void*, DLR_SUBSCRIPTION, const char*) { return DL_PROVIDER_SUB_HANDLING; }

// A node serves subscriptions only with both subscription functions; with
// one of them it registers as a plain node. Unregistering removes a node of
// either kind from its address, as a client sees it.
struct SubscriptionNodeCase {
  // Used three times: as the ending of the test name, as the last part of the node address and in
  // failure output. It must be unique and made of letters, digits or underscores, as GoogleTest
  // demands of test names.
  const char* name;
  bool onSubscription;
  bool onUnsubscription;
  // The expected kind of node, which is true just when both functions are set.
  bool subscriptionNode;
};

// Found by GoogleTest through its name and namespace. Without it a failing case would be printed
// as raw bytes of the struct.
void PrintTo(const SubscriptionNodeCase& c, std::ostream* out) { *out << c.name; }

class CSubscriptionNodeTest : public SystemTest, public ::testing::WithParamInterface<SubscriptionNodeCase> {};

TEST_P(CSubscriptionNodeTest, RegistersByItsFunctionsAndUnregistersAlike) {
  const SubscriptionNodeCase& c = GetParam();
  DLR_PROVIDER_NODE_CALLBACKS callbacks{};
  callbacks.onRead = &subNodeRead;
  if (c.onSubscription) callbacks.onSubscription = &subNodeAnswerHandled;
  if (c.onUnsubscription) callbacks.onUnsubscription = &subNodeAnswerHandled;
  DLR_PROVIDER_NODE node = DLR_providerNodeCreate(callbacks);
  ASSERT_NE(node, nullptr);
  // The handle is the node object itself, so it can be cast back to CProviderNode to ask for its
  // kind. This is decided at creation, before the node is registered anywhere.
  EXPECT_EQ(static_cast<CProviderNode*>(node)->isSubscriptionNode(), c.subscriptionNode);

  m_system->start(true);
  DLR_PROVIDER provider = DLR_factoryCreateProvider(m_system->factory(), nullptr);
  const std::string address = std::string("cnodekind/") + c.name;
  ASSERT_EQ(DLR_providerRegisterNode(provider, address.c_str(), node), DL_OK);
  ASSERT_EQ(DLR_providerStart(provider), DL_OK);
  IClient* client = connectedClient();
  Variant value;
  ASSERT_EQ(readWhenRegistered(client, address, &value), DlResult(DL_OK));
  EXPECT_EQ(value.getInt32(), 1);

  // Unregisters while the provider is running and checks the effect from two sides: the client
  // gets DL_INVALID_ADDRESS after a while, and the provider no longer lists the path. A provider
  // that handled the two kinds of node differently could pass one check and fail the other.
  EXPECT_EQ(DLR_providerUnregisterNode(provider, address.c_str()), DL_OK);
  EXPECT_TRUE(eventually([&] { return client->readSync(address, &value, "") == DlResult(DL_INVALID_ADDRESS); }));
  DLR_VARIANT paths = DLR_variantCreate();
  ASSERT_EQ(DLR_providerGetRegisteredNodePaths(provider, paths), DL_OK);
  for (uint32_t i = 0; i < DLR_variantGetCount(paths); ++i) {
    EXPECT_STRNE(DLR_variantGetArrayOfSTRING(paths)[i], address.c_str());
  }
  DLR_variantDelete(paths);
  delete client;
  DLR_providerStop(provider);
  DLR_providerDelete(provider);
  DLR_providerNodeDelete(node);
}

// Covers the four combinations of the two functions. A half-equipped node, with one of them, must
// behave like the one with none.
INSTANTIATE_TEST_SUITE_P(
    Table, CSubscriptionNodeTest,
    ::testing::Values(SubscriptionNodeCase{"none", false, false, false},
                      SubscriptionNodeCase{"subscribeOnly", true, false, false},
                      SubscriptionNodeCase{"unsubscribeOnly", false, true, false},
                      SubscriptionNodeCase{"both", true, true, true}),
    [](const ::testing::TestParamInfo<SubscriptionNodeCase>& info) { return std::string(info.param.name); });

// A subscription of another implementation than the library's own.
class OwnSubscription : public ISubscription {
 public:
  DlResult publish(DlResult, const std::vector<NotifyItem>&) override { return DL_OK; }
  // Hands out the address of its own member, so the pointer is good for as long as the
  // subscription lives, and the caller must not delete it.
  const Variant* getProps() const override { return &props; }
  Variant getNodes() const override { return Variant(); }
  uint64_t getTimestamp() const override { return 0; }
  Variant props;
};

TEST(CSubscriptionTest, PropertiesComeFromTheInterfaceOfAnySubscription) {
  OwnSubscription own;
  own.props.setValue(std::string("props"));
  // The handle is made from a pointer to the interface, as the C function knows nothing of
  // OwnSubscription. Comparing the result with the address of props shows that getProps was asked
  // and that its pointer came back as it is.
  ISubscription* subscription = &own;
  EXPECT_EQ(DLR_SubscriptionGetProps(subscription), static_cast<DLR_VARIANT>(&own.props));
  EXPECT_EQ(DLR_SubscriptionGetProps(nullptr), nullptr);
}

}  // namespace
}  // namespace comm::datalayer::test
