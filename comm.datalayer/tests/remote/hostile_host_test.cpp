// One booted host against peers whose token limits them (TCP) and members
// of its group: forwards back to the host, the rights carried through a
// forward, the host's real-time memories and its retain area shrunk under
// it, and the retain chunks of others. Each attack is refused with its
// code; the host stays up and serves its other clients.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "support/factory_test_access.h"
#include "../security/hostile_host_fixture.h"
#include "../subscriptions/sub_test_util.h"
#include "../realtime/memory_fixture.h"
#include "forwarding_fixture.h"
#include "memory_generated.h"
#include "shared_memory.h"
#include "remote_config_generated.h"
#include "remote_fakes.h"
#include "retain.h"
#include "../realtime/retain_access.h"

namespace comm::datalayer {
namespace {

using namespace testing;
using remotetest::configItem;
using remotetest::reverseConnection;

constexpr const char* kSecret = "host/secret";

// A chunk request as an owner of a shared retain memory makes it.
Variant retainChunk(const std::string& name, uint32_t size) {
  return test::memoryRequest(MemoryType::SharedRetain, name, size);
}

class HostAttackTest : public HostileHostTest {
 protected:
  void SetUp() override {
    HostileHostTest::SetUp();
    IProvider& serving = hostProvider();
    ASSERT_EQ(serving.registerNode(kSecret, &m_secret), DL_OK);
    ASSERT_EQ(serving.registerType("scopes/attack-test",
                                   scopesValue({scope("remotes.all", {}, {}, {}, {"devices/remotes/**"}),
                                                scope("secret.read", {kSecret}),
                                                scope("reverse.make", {}, {}, {},
                                                      {"datalayer/reverse-connections",
                                                       "datalayer/reverse-connections/**"})})),
              DL_OK);
    Client& reader = userClient({"secret.read"});
    Variant value;
    ASSERT_TRUE(eventually([&] { return reader.readSync(kSecret, &value, "") == DlResult(DL_OK); }));
  }

  // The host and a client of its own are still served.
  void expectHostServes() {
    std::string text;
    EXPECT_EQ(hostRead(kSecret, text), DL_OK);
    EXPECT_EQ(text, "secret");
    Client& other = userClient({"secret.read"}, "bystander");
    Variant value;
    EXPECT_EQ(other.readSync(kSecret, &value, ""), DL_OK);
  }
  std::vector<std::string> forwardNames() {
    Variant names;
    EXPECT_EQ(m_host->browseSync("devices/remotes", &names, ""), DL_OK);
    std::vector<std::string> out;
    for (size_t i = 0; names.getType() == VariantType::ARRAY_STRING && i < names.getCount(); ++i) {
      out.emplace_back(names.getStringTable()[i]);
    }
    return out;
  }
  uint32_t port(BindNode node) const {
    const std::string endpoint = m_system->getBrokerBindNode(node);
    return static_cast<uint32_t>(std::stoul(endpoint.substr(endpoint.rfind(':') + 1)));
  }

  TextNode m_secret{"secret"};
};

// A limited peer's forward leads only to another controller over TCP.
TEST_F(HostAttackTest, LimitedPeerMakesNoForwardBackToThisHost) {
  Client& peer = userClient({"remotes.all"});
  const std::string front = std::to_string(port(BindNode::TCP_FRONTEND));
  const std::string back = std::to_string(port(BindNode::TCP_BACKEND));
  const std::vector<std::string> home = {
      "inproc:///tmp/datalayer/frontend",
      m_system->getBrokerBindNode(BindNode::IPC_FRONTEND),
      "intern",
      "ipc://",
      "tcp://127.0.0.1:" + front,
      "tcp://localhost:" + back,
      "tcp://[::1]:" + front,
      "tcp://0.0.0.0:" + front,
      "tcp://127.1.2.3:" + front + "?token=mine",
  };
  int n = 0;
  for (const std::string& address : home) {
    SCOPED_TRACE(address);
    Variant item = configItem("me" + std::to_string(++n), address);
    EXPECT_EQ(peer.createSync("devices/remotes", &item, ""), DL_SEC_UNAUTHORIZED);
  }
  EXPECT_TRUE(forwardNames().empty());

  Variant other = configItem("other", "tcp://127.0.0.1:" + std::to_string(freeTcpPort()));
  EXPECT_EQ(peer.createSync("devices/remotes", &other, ""), DL_OK);
  EXPECT_EQ(forwardNames(), std::vector<std::string>{"other"});
  // Nor by changing a forward it may write.
  Variant home1 = configItem("other", "intern");
  EXPECT_EQ(peer.writeSync("devices/remotes/other", &home1, ""), DL_SEC_UNAUTHORIZED);
  EXPECT_TRUE(forwardNames().empty());
  expectHostServes();
}

// Through a forward the host's own process made back to itself, a limited
// peer reaches what its token grants at the address it finally reaches,
// over any number of such forwards, and nothing else.
TEST_F(HostAttackTest, RequestsThroughAForwardToThisHostCarryTheRequestersRights) {
  Variant me = configItem("me", "intern");
  ASSERT_EQ(m_host->createSync("devices/remotes", &me, ""), DL_OK);
  Variant loop = configItem("loop", m_system->getBrokerBindNode(BindNode::IPC_FRONTEND));
  ASSERT_EQ(m_host->createSync("devices/remotes", &loop, ""), DL_OK);
  ASSERT_TRUE(eventually([&] {
    Variant value;
    return m_host->readSync("devices/remotes/loop/host/secret", &value, "") == DlResult(DL_OK);
  }));

  Client& peer = userClient({"remotes.all"});
  Client& reader = userClient({"remotes.all", "secret.read"}, "reader");
  Variant scopes;
  scopes.setValue(std::string("{}"));
  struct Case {
    const char* address;
    ZmqMessage::MessageTypes kind;
    Client* who;
    DlResult expected;
  };
  const std::vector<Case> cases = {
      {"devices/remotes/me/host/secret", ZmqMessage::READ, &peer, DL_SEC_UNAUTHORIZED},
      {"devices/remotes/loop/host/secret", ZmqMessage::READ, &peer, DL_SEC_UNAUTHORIZED},
      {"devices/remotes/me/devices/remotes/loop/host/secret", ZmqMessage::READ, &peer, DL_SEC_UNAUTHORIZED},
      {"devices/remotes/me/datalayer/security/scopes", ZmqMessage::READ, &peer, DL_SEC_UNAUTHORIZED},
      {"devices/remotes/me/datalayer/security/scopes", ZmqMessage::WRITE, &peer, DL_SEC_UNAUTHORIZED},
      {"devices/remotes/loop/datalayer/retain/chunks/x", ZmqMessage::DELETE, &peer, DL_SEC_UNAUTHORIZED},
      {"devices/remotes/me/host/secret", ZmqMessage::METADATA, &peer, DL_SEC_UNAUTHORIZED},
      {"devices/remotes/me/host/secret", ZmqMessage::READ, &reader, DL_OK},
      {"devices/remotes/me/devices/remotes/loop/host/secret", ZmqMessage::READ, &reader, DL_OK},
      {"devices/remotes/me/host/secret", ZmqMessage::WRITE, &reader, DL_SEC_UNAUTHORIZED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.address) + " kind " + std::to_string(c.kind));
    Variant value;
    DlResult result = DL_FAILED;
    switch (c.kind) {
      case ZmqMessage::READ:
        result = c.who->readSync(c.address, &value, "");
        break;
      case ZmqMessage::WRITE:
        result = c.who->writeSync(c.address, &scopes, "");
        break;
      case ZmqMessage::DELETE:
        result = c.who->removeSync(c.address, "");
        break;
      default:
        result = c.who->metadataSync(c.address, &value, "");
        break;
    }
    EXPECT_EQ(result, c.expected);
  }

  // Past a forward to this host, the forwards' own nodes take nobody for
  // one of the host's own.
  Variant again = configItem("again", "intern");
  EXPECT_EQ(peer.createSync("devices/remotes/me/devices/remotes", &again, ""), DL_SEC_UNAUTHORIZED);
  EXPECT_EQ(reader.removeSync("devices/remotes/me/devices/remotes/loop", ""), DL_SEC_UNAUTHORIZED);
  EXPECT_EQ(forwardNames(), (std::vector<std::string>{"loop", "me"}));

  // A refused browse names nothing (the broker answers it as a node without
  // children).
  Variant names;
  EXPECT_TRUE(static_cast<int32_t>(peer.browseSync("devices/remotes/me/datalayer", &names, "")) < 0);
  EXPECT_EQ(names.getCount(), 0u);
  EXPECT_EQ(reader.browseSync("devices/remotes/me/host", &names, ""), DL_OK) << "reader may browse its own";

  // A subscription is refused the same way: the subscriber is told so, and
  // gets no value.
  subtest::Collector collector;
  subtest::Props props;
  props.id = "through";
  ASSERT_EQ(peer.createSubscriptionSync(subtest::properties(props), collector.callback(), ""), DL_OK);
  const std::string node = "devices/remotes/me/host/secret";
  const DlResult subscribed = peer.subscribeSync("through", node);
  EXPECT_TRUE(subscribed == DlResult(DL_SEC_UNAUTHORIZED) || collector.waitFor([&](const subtest::Seen& s) {
    return s.node == node && s.result == DlResult(DL_SEC_UNAUTHORIZED);
  })) << std::hex << static_cast<uint32_t>(subscribed);
  for (const subtest::Seen& seen : collector.seen()) EXPECT_NE(seen.text, "secret");

  // The host's own clients are limited by nothing.
  std::string text;
  EXPECT_EQ(hostRead("devices/remotes/me/devices/remotes/loop/host/secret", text), DL_OK);
  EXPECT_EQ(text, "secret");
  expectHostServes();
}

// Reverse connections: a limited peer shows this host to nobody through
// one, and one the host made to itself carries a limited requester's rights
// as a forward does.
TEST_F(HostAttackTest, ReverseConnectionsCarryNobodyPastTheirRights) {
  m_system->enableExperimentalFeatures({"reverse-connections"});
  const std::string base = "datalayer/reverse-connections";
  Variant listed;
  ASSERT_TRUE(eventually([&] { return m_host->browseSync(base, &listed, "") == DlResult(DL_OK); }));
  Client& maker = userClient({"reverse.make"}, "maker");
  const std::vector<std::string> home = {"ipc://", "inproc:///tmp/datalayer/backend",
                                         m_system->getBrokerBindNode(BindNode::IPC_BACKEND),
                                         "tcp://127.0.0.1:" + std::to_string(port(BindNode::TCP_BACKEND))};
  int n = 0;
  for (const std::string& address : home) {
    SCOPED_TRACE(address);
    const std::string id = std::to_string(++n);
    Variant connection = reverseConnection("mine" + id, address, "peer" + id);
    EXPECT_EQ(maker.createSync(base, &connection, ""), DL_SEC_UNAUTHORIZED);
  }
  ASSERT_EQ(m_host->browseSync(base, &listed, ""), DL_OK);
  EXPECT_EQ(listed.getCount(), 0u);
  Variant self = reverseConnection("self", "ipc://", "selfie");
  ASSERT_EQ(m_host->createSync(base, &self, ""), DL_OK);
  // To another controller it may; such a connection lives until the next
  // load, since the file cannot keep its rights.
  Variant other = reverseConnection("other", "tcp://127.0.0.1:" + std::to_string(freeTcpPort()), "peer");
  EXPECT_EQ(maker.createSync(base, &other, ""), DL_OK);
  ASSERT_EQ(m_system->saveConfig(), DL_OK);
  const std::string saved = remotetest::readFile(
      m_dir.path() + "/solutions/activeConfiguration/datalayer/reverse-connections/reverse-connections.json");
  EXPECT_NE(saved.find("\"self\""), std::string::npos) << saved;
  EXPECT_EQ(saved.find("\"other\""), std::string::npos) << saved;
  EXPECT_EQ(maker.removeSync(base + "/other", ""), DL_OK);
  std::string text;
  ASSERT_TRUE(eventually([&] { return hostRead("devices/remotes/selfie/host/secret", text) == DlResult(DL_OK); }));
  Client& peer = userClient({"remotes.all"});
  Client& reader = userClient({"remotes.all", "secret.read"}, "reader");
  Variant value;
  EXPECT_EQ(peer.readSync("devices/remotes/selfie/host/secret", &value, ""), DL_SEC_UNAUTHORIZED);
  EXPECT_EQ(peer.readSync("devices/remotes/selfie/datalayer/security/scopes", &value, ""), DL_SEC_UNAUTHORIZED);
  EXPECT_EQ(reader.readSync("devices/remotes/selfie/host/secret", &value, ""), DL_OK);
  // Nor through chains of it and forwards to this host.
  Variant me = configItem("me", "intern");
  ASSERT_EQ(m_host->createSync("devices/remotes", &me, ""), DL_OK);
  ASSERT_TRUE(eventually([&] { return hostRead("devices/remotes/me/host/secret", text) == DlResult(DL_OK); }));
  EXPECT_EQ(reader.readSync("devices/remotes/me/devices/remotes/selfie/host/secret", &value, ""), DL_SEC_UNAUTHORIZED);
  EXPECT_EQ(reader.readSync("devices/remotes/selfie/devices/remotes/me/host/secret", &value, ""), DL_SEC_UNAUTHORIZED);
  EXPECT_EQ(hostRead("devices/remotes/selfie/devices/remotes/me/host/secret", text), DL_OK);
  EXPECT_EQ(m_host->removeSync(base + "/self", ""), DL_OK);
  expectHostServes();
}

// The shared-memory object of a memory, as its info node names it.
std::string objectOf(IClient& client, const std::string& address) {
  Variant info;
  DlResult result = DL_INVALID_ADDRESS;
  eventually([&] {
    result = client.readSync(address + "/info", &info, "");
    return result != DlResult(DL_INVALID_ADDRESS);
  });
  if (static_cast<int32_t>(result) < 0 || info.getType() != VariantType::FLATBUFFERS) return std::string();
  MemoryT memory;
  flatbuffers::GetRoot<Memory>(info.getData())->UnPackTo(&memory);
  return memory.id;
}

// What a member of the host's group may do to any object of the host.
bool shrink(const std::string& object) {
  const int fd = ::shm_open(object.c_str(), O_RDWR, 0);
  if (fd < 0) return false;
  const bool done = ::ftruncate(fd, 0) == 0;
  ::close(fd);
  return done;
}

// One cycle of the owner: the code of its access.
DlResult ownerCycle(IMemoryOwner& owner, uint32_t word) {
  uint8_t* data = nullptr;
  const DlResult begun = owner.beginAccess(data, 0);
  if (begun == DL_OK) std::memcpy(data, &word, sizeof word);
  const DlResult ended = owner.endAccess();
  return begun == DL_OK ? ended : begun;
}

// A member shrinks one of the host's memories: the memory answers
// DL_RT_INVALIDOBJECT from then on, to its owner's cycle and to a read of
// its data (the first access may meet the missing pages: it goes to zero
// pages). Another memory and the host go on.
TEST_F(HostAttackTest, AMemoryShrunkUnderTheHostIsInvalidAndNothingElseStops) {
  Factory* factory = m_system->factory();
  // The input victim is a triple buffer, one object that the attack shrinks;
  // the system's own configuration chooses the N-element buffer.
  static const RealtimeConfigT triple = [] {
    RealtimeConfigT config;
    config.defaultInputAcessType = AccessType::TripleBuffer;
    return config;
  }();
  factory->setRTConfig(&triple);
  IProvider& provider = hostProvider();
  std::shared_ptr<IMemoryOwner> bystander;
  ASSERT_EQ(factory->createMemorySync(bystander, "host/memory/bystander", &provider, 64, MemoryType::Shared), DL_OK);
  const MemoryType types[] = {MemoryType::Input, MemoryType::Output, MemoryType::Shared};
  int n = 0;
  for (const MemoryType type : types) {
    SCOPED_TRACE(static_cast<int>(type));
    const std::string address = "host/memory/victim" + std::to_string(++n);
    std::shared_ptr<IMemoryOwner> owner;
    ASSERT_EQ(factory->createMemorySync(owner, address, &provider, 64, type), DL_OK);
    // An output's owner reads: nothing written yet.
    ASSERT_NE(ownerCycle(*owner, 1), DL_RT_INVALIDOBJECT);
    const std::string object = objectOf(*m_host, address);
    ASSERT_TRUE(std::regex_match(object, std::regex("/datalayer\\.[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"))) << object;
    ASSERT_TRUE(shrink(object));
    // A read through the data layer asks for the size before it touches
    // the memory; the cycle then knows it as well.
    Variant data;
    EXPECT_EQ(m_host->readSync(address + "/data", &data, ""), DL_RT_INVALIDOBJECT);
    EXPECT_EQ(ownerCycle(*owner, 2), DL_RT_INVALIDOBJECT);
    EXPECT_EQ(objectOf(*m_host, address), object);
    EXPECT_EQ(ownerCycle(*bystander, 4), DL_OK);
    EXPECT_EQ(factory->deleteMemorySync(owner), DL_OK);
    // The provider thread hands (un)registrations to the broker after the
    // call returns: until the broker has withdrawn the old nodes, a read
    // of the new ones would pass through the old registration and the
    // withdrawal would then come after it.
    ASSERT_TRUE(eventually([&] {
      Variant info;
      return m_host->readSync(address + "/info", &info, "") == DlResult(DL_INVALID_ADDRESS);
    }));

    // The cycle meets the missing pages first: it goes on, on zero pages.
    ASSERT_EQ(factory->createMemorySync(owner, address, &provider, 64, type), DL_OK);
    // Its registration, too, reaches the broker after the call returns,
    // node by node.
    ASSERT_TRUE(eventually([&] {
      Variant probe;
      return m_host->readSync(address + "/info", &probe, "") == DlResult(DL_OK) &&
             m_host->readSync(address + "/data", &probe, "") != DlResult(DL_INVALID_ADDRESS);
    }));
    ASSERT_TRUE(shrink(objectOf(*m_host, address)));
    ownerCycle(*owner, 5);
    EXPECT_EQ(ownerCycle(*owner, 6), DL_RT_INVALIDOBJECT);
    EXPECT_EQ(m_host->readSync(address + "/data", &data, ""), DL_RT_INVALIDOBJECT);
    EXPECT_EQ(factory->deleteMemorySync(owner), DL_OK);
  }
  Variant data;
  EXPECT_EQ(m_host->readSync("host/memory/bystander/data", &data, ""), DL_OK);
  EXPECT_EQ(factory->deleteMemorySync(bystander), DL_OK);
  expectHostServes();
}

// The emulated retain area shrunk by a member: the chunk nodes answer
// DL_RT_INVALIDOBJECT instead of the host reading past the object's end,
// and the retain file keeps its last content.
TEST_F(HostAttackTest, AShrunkRetainAreaIsReportedAndItsFileKept) {
  Variant whole;
  ASSERT_EQ(m_host->readSync("datalayer/retain/chunks", &whole, ""), DL_OK);
  const std::string object = objectOf(*m_host, "datalayer/retain/emu");
  if (object.empty()) GTEST_SKIP() << "the retain area is not emulated here";
  // The emulation saves its area as the host's flushes and its stop do.
  Retain* retain = FactoryTestAccess::retain(*m_system->factory());
  ASSERT_NE(retain, nullptr);
  ASSERT_EQ(RetainTestAccess::saveNow(*retain), DL_OK);
  const std::string file = m_dir.path() + "/.datalayer/nvram_emu.bin";
  const std::string saved = remotetest::readFile(file);
  ASSERT_FALSE(saved.empty());

  ASSERT_TRUE(shrink(object));
  EXPECT_EQ(m_host->readSync("datalayer/retain/chunks", &whole, ""), DL_RT_INVALIDOBJECT);
  Variant chunk = retainChunk("plc/retain", 64);
  EXPECT_EQ(m_host->createSync("datalayer/retain/chunks", &chunk, ""), DL_RT_INVALIDOBJECT);
  RetainTestAccess::saveNow(*retain);
  EXPECT_EQ(remotetest::readFile(file), saved);
  expectHostServes();
}

// A peer may create and remove retain chunks (the default create scope
// has it), but removes or takes over only the chunks it made itself: the
// PLC's retained data stay where they are.
TEST_F(HostAttackTest, APeerRemovesOrTakesOverOnlyTheRetainChunksItMade) {
  const std::string folder = "datalayer/retain/chunks";
  const Variant plc = retainChunk("plc/app/retain", 64);
  Variant made = plc;
  ASSERT_EQ(m_host->createSync(folder, &made, ""), DL_OK);
  const std::string where = flatbuffers::GetRoot<Memory>(made.getData())->id()->str();

  Client& peer = userClient({kCreateAll}, "peer");
  Client& other = userClient({kCreateAll}, "other");
  const Variant own = retainChunk("peer/own", 32);
  struct Case {
    Client* who;
    bool remove;
    const Variant* chunk;
    const char* name;
    DlResult expected;
  };
  const std::vector<Case> cases = {
      {&peer, true, nullptr, "plc/app/retain", DL_SEC_UNAUTHORIZED},
      {&peer, false, &plc, "plc/app/retain", DL_SEC_UNAUTHORIZED},
      {&peer, false, &own, "peer/own", DL_OK},
      {&other, true, nullptr, "peer/own", DL_SEC_UNAUTHORIZED},
      {&other, false, &own, "peer/own", DL_SEC_UNAUTHORIZED},
      {&peer, false, &own, "peer/own", DL_OK},
      {&peer, true, nullptr, "peer/own", DL_OK},
      {&peer, true, nullptr, "none/such", DL_INVALID_ADDRESS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.remove ? "remove " : "create ") + c.name);
    Variant value = c.chunk != nullptr ? *c.chunk : Variant();
    const DlResult result = c.remove ? c.who->removeSync(folder + "/" + c.name, "") : c.who->createSync(folder, &value, "");
    EXPECT_EQ(result, c.expected);
  }
  Variant still;
  ASSERT_EQ(m_host->readSync(folder + "/plc/app/retain", &still, ""), DL_OK);
  EXPECT_EQ(flatbuffers::GetRoot<Memory>(still.getData())->id()->str(), where);
  // The host's own components keep their hands on it.
  EXPECT_EQ(m_host->removeSync(folder + "/plc/app/retain", ""), DL_OK);
  expectHostServes();
}

// A token may hold no more of the retain area than its quota (a setting):
// one chunk the size of the area is refused, and the PLC still gets its
// chunk. The owners are kept across a restart: the token still removes its
// own chunk, no other token does, and the administrator removes any.
TEST_F(HostAttackTest, RetainChunksOfATokenAreBoundedAndTheirOwnerKept) {
  const std::string folder = "datalayer/retain/chunks";
  Client& peer = userClient({kCreateAll}, "peer");
  Client& other = userClient({kCreateAll}, "other");
  Variant whole;
  ASSERT_EQ(m_host->readSync(folder, &whole, ""), DL_OK);
  const uint32_t area = static_cast<uint32_t>(whole.getSize());
  ASSERT_GT(area, 65536u * 2);

  struct Case {
    const char* what;
    Client* who;
    const char* name;
    uint32_t size;
    DlResult expected;
  };
  const std::vector<Case> cases = {
      {"the whole area in one chunk", &peer, "peer/fill", area - 1024, DL_TOO_MANY_OPERATIONS},
      {"one byte beyond the quota", &peer, "peer/fill", 65537, DL_TOO_MANY_OPERATIONS},
      {"the quota less 64 bytes", &peer, "peer/main", 65536 - 64, DL_OK},
      {"64 bytes more", &peer, "peer/rest", 64, DL_OK},
      {"one more byte", &peer, "peer/more", 8, DL_TOO_MANY_OPERATIONS},
      {"its own chunk grown beyond", &peer, "peer/rest", 72, DL_TOO_MANY_OPERATIONS},
      {"another token has its own quota", &other, "other/main", 65536, DL_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Variant chunk = retainChunk(c.name, c.size);
    EXPECT_EQ(c.who->createSync(folder, &chunk, ""), c.expected);
  }
  // The PLC (a process of the host) is not bound by the quota.
  Variant plc = retainChunk("plc/app/retain", 65536 * 4);
  ASSERT_EQ(m_host->createSync(folder, &plc, ""), DL_OK);
  Client& admin = userClient({kEverything}, "admin");
  EXPECT_EQ(admin.removeSync(folder + "/other/main", ""), DL_OK);
  expectHostServes();

  Retain* retain = FactoryTestAccess::retain(*m_system->factory());
  ASSERT_NE(retain, nullptr);
  ASSERT_EQ(RetainTestAccess::saveNow(*retain), DL_OK);
  restartHost();
  Variant found;
  ASSERT_EQ(m_host->readSync(folder + "/peer/main", &found, ""), DL_OK);
  Client& peerAgain = userClient({kCreateAll}, "peer");
  Client& otherAgain = userClient({kCreateAll}, "other");
  Client& adminAgain = userClient({kEverything}, "admin");
  Variant more = retainChunk("peer/more", 8);
  EXPECT_EQ(peerAgain.createSync(folder, &more, ""), DL_TOO_MANY_OPERATIONS);
  EXPECT_EQ(otherAgain.removeSync(folder + "/peer/main", ""), DL_SEC_UNAUTHORIZED);
  EXPECT_EQ(otherAgain.removeSync(folder + "/plc/app/retain", ""), DL_SEC_UNAUTHORIZED);
  EXPECT_EQ(peerAgain.removeSync(folder + "/peer/main", ""), DL_OK);
  EXPECT_EQ(adminAgain.removeSync(folder + "/peer/rest", ""), DL_OK);
  EXPECT_EQ(m_host->readSync(folder + "/plc/app/retain", &found, ""), DL_OK);
  // Its quota is free again.
  Variant again = retainChunk("peer/main", 65536);
  EXPECT_EQ(peerAgain.createSync(folder, &again, ""), DL_OK);
  // The administrator also removes the PLC's chunk (as the host's own
  // processes do).
  EXPECT_EQ(adminAgain.removeSync(folder + "/plc/app/retain", ""), DL_OK);
}

// The quota is a setting of the host.
class RetainQuotaTest : public HostAttackTest {
 protected:
  void tweak(DatalayerSystemOptions& options) override { options.retainMaxBytesPerOwner = 1024; }
};

TEST_F(RetainQuotaTest, TheQuotaIsTheHostsSetting) {
  Client& peer = userClient({kCreateAll}, "peer");
  Variant chunk = retainChunk("peer/a", 1024);
  EXPECT_EQ(peer.createSync("datalayer/retain/chunks", &chunk, ""), DL_OK);
  chunk = retainChunk("peer/b", 8);
  EXPECT_EQ(peer.createSync("datalayer/retain/chunks", &chunk, ""), DL_TOO_MANY_OPERATIONS);
}

}  // namespace
}  // namespace comm::datalayer
