// The dispatch of devices/remotes and the forward list, against forwards
// whose clients only record what they are asked.

#include "forward_manager.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>

#include "remote_fakes.h"
#include "remote_provider_node.h"
#include "support/wait.h"

// The library starts its connect tasks here: the tests below hold them.
std::future<void> nodebusLaunchConnectTask(std::function<void()> task) {
  return comm::datalayer::remotetest::launchForTest(std::move(task));
}

namespace comm::datalayer::remotetest {
namespace {

using remote::ForwardManager;
using remote::RemoteProviderNode;
using test::eventually;

constexpr const char* kAddress = "tcp://boss:secret@10.0.0.2:2069?publickey=PK&token=T0KEN";

class ForwardManagerTest : public ::testing::Test {
 protected:
  ForwardManagerTest() : manager(&factory), node("devices/remotes", &manager) {}

  DlResult add(const std::string& name, const std::string& address = kAddress) {
    Answer answer;
    const Variant item = configItem(name, address);
    node.onCreate("devices/remotes", &item, answer.callback());
    EXPECT_TRUE(eventually([&] { return answer.done.load(); }));
    return answer.result;
  }
  std::vector<std::string> browseBase() {
    Answer answer;
    node.onBrowse("devices/remotes", answer.callback());
    EXPECT_EQ(answer.result, DlResult(DL_OK));
    std::vector<std::string> names;
    for (size_t i = 0; i < answer.value.getCount(); ++i) names.emplace_back(answer.value.getStringTable()[i]);
    return names;
  }
  remote::RemoteConfigT readBase(bool mask) {
    remote::RemoteConfigT config;
    Answer answer;
    manager.getForward("", mask, answer.callback());
    EXPECT_EQ(answer.result, DlResult(DL_OK));
    flatbuffers::GetRoot<remote::RemoteConfig>(answer.value.getData())->UnPackTo(&config);
    return config;
  }

  RecordingFactory factory;
  ForwardManager manager;
  RemoteProviderNode node;
};

// ---- dispatch table of devices/remotes --------------------------------------

struct DispatchCase {
  std::string op;  // create, remove, browse, read, write, metadata
  std::string address;
  std::string call;  // kind the client sees; empty: none
  std::string remote;
  DlResult answer;
};

// The case as CTest names it: without it the name shows the object's bytes,
// cut short, and two cases can get the same name.
void PrintTo(const DispatchCase& c, std::ostream* out) { *out << c.op << " " << c.address; }

class RemoteDispatch : public ForwardManagerTest, public ::testing::WithParamInterface<DispatchCase> {};

TEST_P(RemoteDispatch, GoesToTheRemoteOrIsAnsweredHere) {
  ASSERT_EQ(add("plc1"), DlResult(DL_OK));
  const DispatchCase& c = GetParam();
  Answer answer;
  const Variant value = configItem("plc1", kAddress);
  if (c.op == "create") node.onCreate(c.address, &value, answer.callback());
  if (c.op == "remove") node.onRemove(c.address, answer.callback());
  if (c.op == "browse") node.onBrowse(c.address, answer.callback());
  if (c.op == "read") node.onRead(c.address, &value, answer.callback());
  if (c.op == "write") node.onWrite(c.address, &value, answer.callback());
  if (c.op == "metadata") node.onMetadata(c.address, answer.callback());
  ASSERT_TRUE(answer.done.load());
  EXPECT_EQ(answer.result, DlResult(c.answer)) << c.op << " " << c.address;
  const std::vector<Call> calls = factory.client(kAddress)->calls();
  if (c.call.empty()) {
    EXPECT_TRUE(calls.empty()) << c.op << " " << c.address << " reached the remote";
  } else {
    ASSERT_EQ(calls.size(), 1u) << c.op << " " << c.address;
    EXPECT_EQ(calls[0].kind, c.call);
    EXPECT_EQ(calls[0].address, c.remote);
    EXPECT_EQ(calls[0].token, "") << "the requester's token stays local";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RemoteDispatch,
    ::testing::Values(
        DispatchCase{"read", "devices/remotes/plc1/motion/axs/x", "read", "motion/axs/x", DL_OK},
        DispatchCase{"write", "devices/remotes/plc1/a", "write", "a", DL_OK},
        DispatchCase{"create", "devices/remotes/plc1/a/b", "create", "a/b", DL_OK},
        DispatchCase{"create", "devices/remotes/plc1", "create", "", DL_OK},
        DispatchCase{"remove", "devices/remotes/plc1/a", "remove", "a", DL_OK},
        DispatchCase{"browse", "devices/remotes/plc1", "browse", "", DL_OK},
        DispatchCase{"browse", "devices/remotes/plc1/", "browse", "", DL_OK},
        DispatchCase{"browse", "devices/remotes/plc1/a", "browse", "a", DL_OK},
        DispatchCase{"metadata", "devices/remotes/plc1/a", "metadata", "a", DL_INVALID_VALUE},
        DispatchCase{"metadata", "devices/remotes/plc1", "", "", DL_INVALID_ADDRESS},
        DispatchCase{"metadata", "devices/remotes/plc1/", "", "", DL_INVALID_ADDRESS},
        DispatchCase{"metadata", "devices/remotes", "", "", DL_INVALID_ADDRESS},
        DispatchCase{"read", "devices/remotes/plc1", "", "", DL_OK},
        DispatchCase{"read", "devices/remotes/plc1/", "", "", DL_OK},
        DispatchCase{"read", "devices/remotes", "", "", DL_OK},
        DispatchCase{"read", "devices/remotes/other/a", "", "", DL_INVALID_ADDRESS},
        DispatchCase{"read", "devices/remotes//a", "", "", DL_INVALID_ADDRESS},
        DispatchCase{"read", "devices/remotes/other", "", "", DL_INVALID_ADDRESS},
        DispatchCase{"remove", "devices/remotes", "", "", DL_INVALID_ADDRESS},
        DispatchCase{"write", "devices/remotes", "", "", DL_INVALID_ADDRESS},
        DispatchCase{"create", "devices/remotes/other/a", "", "", DL_INVALID_ADDRESS}));

TEST_F(ForwardManagerTest, RequestsToADisconnectedRemoteAreRefusedHere) {
  ASSERT_EQ(add("plc1"), DlResult(DL_OK));
  RecordingClient* client = factory.client(kAddress);
  client->connected = false;
  Answer answer;
  node.onRead("devices/remotes/plc1/motion/axs", nullptr, answer.callback());
  EXPECT_EQ(answer.result, DlResult(DL_CLIENT_NOT_CONNECTED));
  for (const std::string address : {"devices/remotes/plc1", "devices/remotes/plc1/motion/axs"}) {
    Answer browse;
    node.onBrowse(address, browse.callback());
    EXPECT_EQ(browse.result, DlResult(DL_CLIENT_NOT_CONNECTED)) << address;
    Answer metadata;
    node.onMetadata(address + "/x", metadata.callback());
    EXPECT_EQ(metadata.result, DlResult(DL_CLIENT_NOT_CONNECTED)) << address;
  }
  FakeSubscription sub("s");
  EXPECT_EQ(node.onSubscription(&sub, "devices/remotes/plc1/a"), DlResult(DL_CLIENT_NOT_CONNECTED));
  EXPECT_EQ(node.onUnsubscription(&sub, "devices/remotes/plc1/a"), DlResult(DL_CLIENT_NOT_CONNECTED));
  EXPECT_TRUE(client->calls().empty());
  // The configuration of the forward stays readable.
  Answer config;
  node.onRead("devices/remotes/plc1", nullptr, config.callback());
  EXPECT_EQ(config.result, DlResult(DL_OK));
}

// ---- the list -----------------------------------------------------------------

TEST_F(ForwardManagerTest, CreateRefusesBadValuesAndCreatesNothing) {
  ASSERT_EQ(add("taken"), DlResult(DL_OK));
  Variant text;
  text.setValue(std::string("plc2"));
  Variant garbage;
  const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  garbage.setFlatbuffers(bytes, sizeof bytes);
  const std::vector<std::pair<std::string, Variant>> values = {
      {"string", text},
      {"empty variant", Variant()},
      {"not verifying", garbage},
      {"item without address", configItemWithoutAddress("plc2")},
      {"empty name", configItem("", kAddress)},
      {"name with slash", configItem("a/b", kAddress)},
      {"overlong address", configItem("plc2", "tcp://h:1/" + std::string(3000, 'x'))},
  };
  for (const auto& [what, value] : values) {
    Answer answer;
    node.onCreate("devices/remotes", &value, answer.callback());
    ASSERT_TRUE(answer.done.load()) << what << " must be answered at once";
    EXPECT_EQ(answer.result, DlResult(DL_INVALID_VALUE)) << what;
  }
  Answer null;
  manager.addForward(nullptr, null.callback());
  EXPECT_EQ(null.result, DlResult(DL_INVALID_VALUE));
  EXPECT_EQ(add("taken"), DlResult(DL_ALREADY_EXISTS));
  EXPECT_EQ(factory.created.load(), 1);
  EXPECT_EQ(browseBase(), std::vector<std::string>{"taken"});
}

// A user or password that the login could not send as JSON text, or a user
// with control characters, is refused as a forward; the rest are taken.
TEST_F(ForwardManagerTest, CredentialsThatAreNoTextAreRefusedAsAForward) {
  struct Case {
    const char* address;
    DlResult expected;
  };
  const Case cases[] = {
      {"tcp://%FF:pw@127.0.0.1:1", DL_INVALID_VALUE},
      {"tcp://user:%FF@127.0.0.1:1", DL_INVALID_VALUE},
      {"tcp://%C0%AF:pw@127.0.0.1:1", DL_INVALID_VALUE},
      {"tcp://%ED%A0%80:pw@127.0.0.1:1", DL_INVALID_VALUE},
      {"tcp://%uD800:pw@127.0.0.1:1", DL_INVALID_VALUE},  // a surrogate by its code
      {"tcp://us%00er:pw@127.0.0.1:1", DL_INVALID_VALUE},
      {"tcp://us%0Aer:pw@127.0.0.1:1", DL_INVALID_VALUE},
      {"tcp://gr%C3%BC%C3%9Fe:pw%0A@127.0.0.1:1", DL_OK},  // a password may hold a line break
      {"tcp://boss:secret@127.0.0.1:1", DL_OK},
  };
  int taken = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const std::string name = "plc" + std::to_string(&c - cases);
    EXPECT_EQ(add(name, c.address), c.expected);
    if (c.expected == DlResult(DL_OK)) ++taken;
  }
  EXPECT_EQ(factory.created.load(), taken);
}

TEST_F(ForwardManagerTest, ListingsAreSortedByteWiseAndMaskedForReading) {
  ASSERT_EQ(add("b"), DlResult(DL_OK));
  ASSERT_EQ(add("a"), DlResult(DL_OK));
  ASSERT_EQ(add("B"), DlResult(DL_OK));
  EXPECT_EQ(browseBase(), (std::vector<std::string>{"B", "a", "b"}));

  Answer read;
  node.onRead("devices/remotes", nullptr, read.callback());
  ASSERT_EQ(read.result, DlResult(DL_OK));
  remote::RemoteConfigT masked;
  flatbuffers::GetRoot<remote::RemoteConfig>(read.value.getData())->UnPackTo(&masked);
  ASSERT_EQ(masked.remotes.size(), 3u);
  EXPECT_EQ(masked.remotes[0]->name, "B");
  EXPECT_EQ(masked.remotes[1]->name, "a");
  for (const auto& item : masked.remotes) {
    EXPECT_EQ(item->address, "tcp://***:***@10.0.0.2:2069?publickey=PK&token=***");
  }
  Answer one;
  node.onRead("devices/remotes/a/", nullptr, one.callback());
  remote::ConfigItemT item;
  flatbuffers::GetRoot<remote::ConfigItem>(one.value.getData())->UnPackTo(&item);
  EXPECT_EQ(item.name, "a");
  EXPECT_EQ(item.address.find("secret"), std::string::npos);
  EXPECT_EQ(item.address.find("T0KEN"), std::string::npos);

  const remote::RemoteConfigT clear = readBase(false);
  ASSERT_EQ(clear.remotes.size(), 3u);
  EXPECT_EQ(clear.remotes[2]->address, kAddress);
}

TEST_F(ForwardManagerTest, EmptyListReadsAsEmptyRemotesAndEmptyBrowse) {
  EXPECT_TRUE(browseBase().empty());
  EXPECT_TRUE(readBase(true).remotes.empty());
}

TEST_F(ForwardManagerTest, RemoveOnTheForwardAddressClosesItsClient) {
  ASSERT_EQ(add("plc1"), DlResult(DL_OK));
  Answer removed;
  node.onRemove("devices/remotes/plc1/", removed.callback());
  EXPECT_EQ(removed.result, DlResult(DL_OK));
  EXPECT_EQ(factory.client(kAddress), nullptr);
  EXPECT_TRUE(browseBase().empty());
  Answer again;
  node.onRemove("devices/remotes/plc1", again.callback());
  EXPECT_EQ(again.result, DlResult(DL_INVALID_ADDRESS));
}

struct ChangeCase {
  std::string what;
  std::string target;  // name the write goes to
  Variant value;
  DlResult answer;
  std::vector<std::string> listed;  // afterwards
};

TEST_F(ForwardManagerTest, ChangeReplacesOrRefusesWithoutLosingTheOldForward) {
  const std::vector<ChangeCase> cases = {
      {"rename to a free name", "plc1", configItem("plc3", "ipc:///x"), DL_OK, {"plc2", "plc3"}},
      {"rename to a taken name", "plc2", configItem("plc3", "ipc:///y"), DL_ALREADY_EXISTS, {"plc2", "plc3"}},
      {"name with slash", "plc2", configItem("p/q", "ipc:///y"), DL_INVALID_VALUE, {"plc2", "plc3"}},
      {"not a ConfigItem", "plc2", Variant(), DL_INVALID_VALUE, {"plc2", "plc3"}},
      {"unknown old name", "nope", configItem("plc9", "ipc:///z"), DL_INVALID_ADDRESS, {"plc2", "plc3"}},
      {"same name, new address", "plc2", configItem("plc2", "ipc:///new"), DL_OK, {"plc2", "plc3"}},
  };
  ASSERT_EQ(add("plc1"), DlResult(DL_OK));
  ASSERT_EQ(add("plc2", "ipc:///plc2"), DlResult(DL_OK));
  for (const ChangeCase& c : cases) {
    Answer answer;
    node.onWrite("devices/remotes/" + c.target, &c.value, answer.callback());
    ASSERT_TRUE(eventually([&] { return answer.done.load(); })) << c.what;
    EXPECT_EQ(answer.result, DlResult(c.answer)) << c.what;
    EXPECT_EQ(browseBase(), c.listed) << c.what;
  }
  ASSERT_NE(manager.getForward("plc2"), nullptr);
  EXPECT_EQ(manager.getForward("plc2")->getAddress(), "ipc:///new");
  EXPECT_EQ(manager.getForward("plc3")->getAddress(), "ipc:///x");
}

TEST_F(ForwardManagerTest, CreateForwardsKeepsPresentForwardsAndNeedsEveryItemValid) {
  ASSERT_EQ(add("keep", "ipc:///first"), DlResult(DL_OK));
  auto config = [](const std::vector<std::pair<std::string, std::string>>& items, bool badItem) {
    flatbuffers::FlatBufferBuilder builder(512);
    std::vector<flatbuffers::Offset<remote::ConfigItem>> offsets;
    for (const auto& [name, address] : items) {
      offsets.push_back(remote::CreateConfigItem(builder, builder.CreateString(name), builder.CreateString(address)));
    }
    if (badItem) {
      const auto start = builder.StartTable();  // no name, no address
      offsets.push_back(flatbuffers::Offset<remote::ConfigItem>(builder.EndTable(start)));
    }
    builder.Finish(remote::CreateRemoteConfig(builder, builder.CreateVector(offsets)));
    Variant value;
    value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
    return value;
  };
  const Variant withBad = config({{"x", "ipc:///x"}}, true);
  manager.createForwards(&withBad);
  const Variant good = config({{"keep", "ipc:///second"}, {"dup", "ipc:///d1"}, {"dup", "ipc:///d2"}}, false);
  manager.createForwards(&good);
  ASSERT_TRUE(eventually([&] { return browseBase().size() == 2; }));
  EXPECT_EQ(browseBase(), (std::vector<std::string>{"dup", "keep"}));
  EXPECT_EQ(manager.getForward("keep")->getAddress(), "ipc:///first");
  Variant text;
  text.setValue(std::string("x"));
  manager.createForwards(&text);
  manager.createForwards(nullptr);
  EXPECT_EQ(browseBase().size(), 2u);
}

// ---- connect tasks --------------------------------------------------------------

TEST_F(ForwardManagerTest, OverlappingCreatesOfOneNameGiveOneOkAndOneAlreadyExists) {
  Gate gate;
  LaunchThrough held(gate.launcher());
  Answer first;
  Answer second;
  const Variant a = configItem("plc", "ipc:///a");
  const Variant b = configItem("plc", "ipc:///b");
  node.onCreate("devices/remotes", &a, first.callback());
  node.onCreate("devices/remotes", &b, second.callback());
  EXPECT_FALSE(first.done.load());
  EXPECT_TRUE(browseBase().empty()) << "a starting forward is not listed";
  gate.release();
  ASSERT_TRUE(eventually([&] { return first.done.load() && second.done.load(); }));
  const std::set<uint32_t> results{static_cast<uint32_t>(first.result), static_cast<uint32_t>(second.result)};
  EXPECT_EQ(results, (std::set<uint32_t>{static_cast<uint32_t>(DlResult(DL_OK)), static_cast<uint32_t>(DlResult(DL_ALREADY_EXISTS))}));
  EXPECT_EQ(browseBase(), std::vector<std::string>{"plc"});
  // The loser is closed by the next change of the list, not by its task.
  ASSERT_EQ(add("other"), DlResult(DL_OK));
  EXPECT_EQ(factory.deleted.load(), 1);
}

TEST_F(ForwardManagerTest, RemoveAllWhileConnectTasksRunAnswersThemAndClosesEverything) {
  ASSERT_EQ(add("listed"), DlResult(DL_OK));
  Gate gate;
  LaunchThrough held(gate.launcher());
  std::vector<std::unique_ptr<Answer>> answers;
  for (int i = 0; i < 4; ++i) {
    answers.push_back(std::make_unique<Answer>());
    const Variant item = configItem("p" + std::to_string(i), "ipc:///p");
    node.onCreate("devices/remotes", &item, answers.back()->callback());
  }
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    gate.release();
  });
  manager.removeAll();
  opener.join();
  for (const auto& answer : answers) {
    ASSERT_TRUE(answer->done.load()) << "removeAll returns after the tasks";
    EXPECT_EQ(answer->result, DlResult(DL_CREATION_FAILED));
  }
  EXPECT_TRUE(browseBase().empty());
  EXPECT_EQ(factory.created.load(), factory.deleted.load());
}

TEST_F(ForwardManagerTest, ChangeAndRemoveWhileTheNewForwardConnects) {
  ASSERT_EQ(add("old", "ipc:///old"), DlResult(DL_OK));
  Gate gate;
  LaunchThrough held(gate.launcher());
  Answer changed;
  const Variant item = configItem("new", "ipc:///new");
  node.onWrite("devices/remotes/old", &item, changed.callback());
  // The old forward is gone, the new one not listed yet.
  EXPECT_TRUE(browseBase().empty());
  Answer removed;
  node.onRemove("devices/remotes/new", removed.callback());
  EXPECT_EQ(removed.result, DlResult(DL_INVALID_ADDRESS));
  gate.release();
  ASSERT_TRUE(eventually([&] { return changed.done.load(); }));
  EXPECT_EQ(changed.result, DlResult(DL_OK));
  EXPECT_EQ(browseBase(), std::vector<std::string>{"new"});
}

// A remove runs in the provider's thread, which holds the registry lock for
// the whole call; a connect task that has just listed its forward registers
// the name under that same lock. The remove must not wait for that task.
TEST_F(ForwardManagerTest, ARemoveDoesNotWaitForAConnectTaskThatWaitsForTheRegistry) {
  std::recursive_mutex registry;
  std::atomic<bool> taskWaits{false};
  const std::thread::id providerThreadUnset{};
  std::atomic<std::thread::id> providerThread{providerThreadUnset};
  manager.setRegistrar([&](const std::string&, bool) {
    if (std::this_thread::get_id() != providerThread.load()) taskWaits.store(true);
    // Bounded, so that a remove that waits for the task fails the test
    // instead of hanging it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      if (registry.try_lock()) {
        registry.unlock();
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  Gate gate;
  LaunchThrough held(gate.launcher());
  Answer created;
  std::promise<void> holding;
  std::promise<void> proceed;
  std::atomic<bool> removed{false};
  Answer answer;
  std::thread provider([&] {
    providerThread.store(std::this_thread::get_id());
    std::lock_guard<std::recursive_mutex> lock(registry);
    holding.set_value();
    proceed.get_future().wait();
    node.onRemove("devices/remotes/p", answer.callback());
    removed.store(true);
  });
  holding.get_future().wait();
  const Variant item = configItem("p", "ipc:///p");
  node.onCreate("devices/remotes", &item, created.callback());
  gate.release();
  ASSERT_TRUE(eventually([&] { return taskWaits.load(); }));
  proceed.set_value();
  EXPECT_TRUE(eventually([&] { return removed.load(); }, 5000)) << "the remove waited for the connect task";
  provider.join();
  EXPECT_EQ(answer.result, DlResult(DL_OK));
  ASSERT_TRUE(eventually([&] { return created.done.load(); }));
  EXPECT_TRUE(browseBase().empty());
  // The forward is closed once its task has ended, at the latest by removeAll.
  manager.removeAll();
  EXPECT_EQ(factory.created.load(), factory.deleted.load());
}

TEST_F(ForwardManagerTest, DestroyingTheManagerWaitsForItsConnectTasks) {
  RecordingFactory local;
  Gate gate;
  Answer answer;
  std::thread opener;
  {
    ForwardManager owned(&local);
    owned.setBasePath("devices/remotes");
    LaunchThrough held(gate.launcher());
    const Variant item = configItem("p", "ipc:///p");
    owned.addForward(&item, answer.callback());
    opener = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      gate.release();
    });
  }
  opener.join();
  EXPECT_TRUE(answer.done.load());
  EXPECT_EQ(local.created.load(), local.deleted.load());
}

TEST_F(ForwardManagerTest, AThreadThatCannotBeMadeIsAnErrorCode) {
  {
    LaunchThrough failing([](std::function<void()>) -> std::future<void> {
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    Answer answer;
    const Variant item = configItem("p", "ipc:///p");
    node.onCreate("devices/remotes", &item, answer.callback());
    ASSERT_TRUE(answer.done.load());
    EXPECT_EQ(answer.result, DlResult(DL_CREATION_FAILED));
    EXPECT_TRUE(browseBase().empty());
    EXPECT_EQ(factory.created.load(), 0);
  }
  // Nothing of the refused forward stays: it takes no place at the bound.
  manager.setLimit(1);
  EXPECT_EQ(add("p"), DlResult(DL_OK));
  EXPECT_EQ(browseBase(), std::vector<std::string>{"p"});
}

// Each forward holds a client with its sockets and threads: the list is
// bounded, with a clear refusal at the bound; a change does not count twice
// and a removed forward makes room again.
TEST_F(ForwardManagerTest, ForwardsAreBoundedWithARefusalAtTheBound) {
  manager.setLimit(3);
  EXPECT_EQ(add("a"), DlResult(DL_OK));
  EXPECT_EQ(add("b"), DlResult(DL_OK));
  EXPECT_EQ(add("c"), DlResult(DL_OK));
  EXPECT_EQ(add("d"), DlResult(DL_TOO_MANY_OPERATIONS));
  EXPECT_EQ(browseBase(), (std::vector<std::string>{"a", "b", "c"}));
  Answer changed;
  const Variant item = configItem("e", kAddress);
  node.onWrite("devices/remotes/c", &item, changed.callback());
  ASSERT_TRUE(eventually([&] { return changed.done.load(); }));
  EXPECT_EQ(changed.result, DlResult(DL_OK));
  EXPECT_EQ(manager.removeForward("a"), DlResult(DL_OK));
  EXPECT_EQ(add("d"), DlResult(DL_OK));
  EXPECT_EQ(browseBase(), (std::vector<std::string>{"b", "d", "e"}));
  // A loaded list makes no forward for the items it has no room for.
  flatbuffers::FlatBufferBuilder builder(512);
  std::vector<flatbuffers::Offset<remote::ConfigItem>> offsets;
  for (const char* name : {"b", "f", "g"}) {
    offsets.push_back(remote::CreateConfigItem(builder, builder.CreateString(name), builder.CreateString(kAddress)));
  }
  builder.Finish(remote::CreateRemoteConfig(builder, builder.CreateVector(offsets)));
  Variant loaded;
  loaded.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  manager.createForwards(&loaded);
  EXPECT_TRUE(manager.loadingItems().empty());
  EXPECT_EQ(browseBase(), (std::vector<std::string>{"b", "d", "e"}));
}

}  // namespace
}  // namespace comm::datalayer::remotetest
