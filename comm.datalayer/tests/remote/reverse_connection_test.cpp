// The answer table of datalayer/reverse-connections, against connections
// whose clients only record.

#include "reverse_connection_provider.h"

#include <gtest/gtest.h>

#include "configuration_helper.h"
#include "remote_fakes.h"
#include "support/wait.h"

namespace comm::datalayer::remote {

struct ReverseConnectionTestAccess {
  static void setLimit(ReverseConnectionProvider& provider, size_t limit) { provider.setLimit(limit); }
};

}  // namespace comm::datalayer::remote

namespace comm::datalayer::remotetest {
namespace {

using remote::ReverseConnectionProvider;
using test::eventually;

constexpr const char* kBase = "datalayer/reverse-connections";
constexpr const char* kAddress = "tcp://boss:secret@10.0.0.9:2070?token=T0KEN";

class ReverseTest : public ::testing::Test {
 protected:
  DlResult create(const Variant& value, const std::string& address = kBase) {
    Answer answer;
    provider.onCreate(address, &value, answer.callback());
    EXPECT_TRUE(eventually([&] { return answer.done.load(); }));
    return answer.result;
  }
  DlResult write(const std::string& id, const Variant& value) {
    Answer answer;
    provider.onWrite(std::string(kBase) + "/" + id, &value, answer.callback());
    EXPECT_TRUE(eventually([&] { return answer.done.load(); }));
    return answer.result;
  }
  std::vector<std::string> ids() {
    Answer answer;
    provider.onBrowse(kBase, answer.callback());
    std::vector<std::string> out;
    for (size_t i = 0; i < answer.value.getCount(); ++i) out.emplace_back(answer.value.getStringTable()[i]);
    return out;
  }

  RecordingFactory factory;
  ReverseConnectionProvider provider{&factory, kBase};
};

TEST_F(ReverseTest, CreateRefusesBadRecordsWithTheirCodes) {
  ASSERT_EQ(create(reverseConnection("id1", kAddress, "plcA")), DlResult(DL_OK));
  Variant text;
  text.setValue(std::string("id2"));
  Variant emptyTyped;
  emptyTyped.setType(VariantType::EMPTY);
  struct Case {
    std::string what;
    Variant value;
    std::string address;
    DlResult answer;
  };
  const std::vector<Case> cases = {
      {"string", text, kBase, DL_TYPE_MISMATCH},
      {"empty variant", Variant(), kBase, DL_TYPE_MISMATCH},
      {"value of type EMPTY", emptyTyped, kBase, DL_TYPE_MISMATCH},
      {"empty id", reverseConnection("", kAddress, "n"), kBase, DL_INVALID_VALUE},
      {"empty name", reverseConnection("id2", kAddress, ""), kBase, DL_INVALID_VALUE},
      {"name with slash", reverseConnection("id2", kAddress, "n/m"), kBase, DL_INVALID_VALUE},
      {"id in the table", reverseConnection("id1", kAddress, "n"), kBase, DL_ALREADY_EXISTS},
      {"overlong address", reverseConnection("id2", "tcp://h:1/" + std::string(3000, 'x'), "n"), kBase,
       DL_INVALID_VALUE},
      {"below the base path", reverseConnection("id2", kAddress, "n"), std::string(kBase) + "/id1", DL_UNSUPPORTED},
  };
  for (const Case& c : cases) EXPECT_EQ(create(c.value, c.address), DlResult(c.answer)) << c.what;
  EXPECT_EQ(create(reverseConnection("id0", "", "plcB")), DlResult(DL_OK)) << "an empty address is accepted";
  // An id with a slash is taken and listed; only its own node is not served.
  EXPECT_EQ(create(reverseConnection("a/b", kAddress, "plcC")), DlResult(DL_OK));
  EXPECT_EQ(ids(), (std::vector<std::string>{"a/b", "id0", "id1"}));
  // Why a name with a slash is refused: the remote's request for node x
  // below the name "n/m" would reach the local node "m/x".
  EXPECT_EQ(remote::ConfigurationHelper::getForwardAddress("devices/remotes", "devices/remotes/n/m/x"), "m/x");
}

TEST_F(ReverseTest, ReadsAreMaskedAndOtherOperationsAnswerTheirCodes) {
  Answer empty;
  provider.onRead(kBase, nullptr, empty.callback());
  ASSERT_EQ(empty.result, DlResult(DL_OK));
  remote::ReverseConnectionsT none;
  flatbuffers::GetRoot<remote::ReverseConnections>(empty.value.getData())->UnPackTo(&none);
  EXPECT_TRUE(none.reverse_connections.empty());

  ASSERT_EQ(create(reverseConnection("id1", kAddress, "plcA")), DlResult(DL_OK));
  Answer one;
  provider.onRead(std::string(kBase) + "/id1", nullptr, one.callback());
  ASSERT_EQ(one.result, DlResult(DL_OK));
  remote::ReverseConnectionT record;
  flatbuffers::GetRoot<remote::ReverseConnection>(one.value.getData())->UnPackTo(&record);
  EXPECT_EQ(record.connectionAddress, "tcp://***:***@10.0.0.9:2070?token=***");
  EXPECT_EQ(record.name, "plcA");

  struct Case {
    std::string what;
    std::function<void(const IProviderNode::ResponseCallback&)> call;
    DlResult answer;
  };
  const std::string idAddress = std::string(kBase) + "/id1";
  const std::vector<Case> cases = {
      {"read unknown", [&](auto cb) { provider.onRead(std::string(kBase) + "/nope", nullptr, cb); }, DL_INVALID_ADDRESS},
      {"write base", [&](auto cb) { provider.onWrite(kBase, nullptr, cb); }, DL_UNSUPPORTED},
      {"remove base", [&](auto cb) { provider.onRemove(kBase, cb); }, DL_UNSUPPORTED},
      {"remove unknown", [&](auto cb) { provider.onRemove(std::string(kBase) + "/nope", cb); }, DL_INVALID_ADDRESS},
      {"browse id", [&](auto cb) { provider.onBrowse(idAddress, cb); }, DL_UNSUPPORTED},
      {"metadata", [&](auto cb) { provider.onMetadata(kBase, cb); }, DL_UNSUPPORTED},
      {"write unknown", [&](auto cb) {
         const Variant v = reverseConnection("x", kAddress, "n");
         provider.onWrite(std::string(kBase) + "/nope", &v, cb);
       }, DL_INVALID_ADDRESS},
  };
  for (const Case& c : cases) {
    Answer answer;
    c.call(answer.callback());
    EXPECT_EQ(answer.result, DlResult(c.answer)) << c.what;
  }
  Answer removed;
  provider.onRemove(idAddress, removed.callback());
  EXPECT_EQ(removed.result, DlResult(DL_OK));
  EXPECT_TRUE(ids().empty());
}

TEST_F(ReverseTest, RefusedWritesKeepTheOldConnection) {
  ASSERT_EQ(create(reverseConnection("id1", kAddress, "plcA")), DlResult(DL_OK));
  ASSERT_EQ(create(reverseConnection("id2", kAddress, "plcB")), DlResult(DL_OK));
  const auto nameOf = [&](const std::string& id) {
    Answer answer;
    provider.onRead(std::string(kBase) + "/" + id, nullptr, answer.callback());
    remote::ReverseConnectionT record;
    if (answer.result == DlResult(DL_OK)) {
      flatbuffers::GetRoot<remote::ReverseConnection>(answer.value.getData())->UnPackTo(&record);
    }
    return record.name;
  };
  const int made = factory.created.load();
  const int closed = factory.deleted.load();
  Variant garbage;
  const uint8_t bytes[12] = {0xff, 0xff, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  garbage.setFlatbuffers(bytes, sizeof bytes);
  EXPECT_EQ(write("id1", garbage), DlResult(DL_TYPE_MISMATCH));
  EXPECT_EQ(write("id1", reverseConnection("id2", kAddress, "x")), DlResult(DL_ALREADY_EXISTS));
  EXPECT_EQ(write("id1", reverseConnection("", kAddress, "x")), DlResult(DL_INVALID_VALUE));
  EXPECT_EQ(write("id1", reverseConnection("id1", kAddress, "")), DlResult(DL_INVALID_VALUE));
  EXPECT_EQ(factory.created.load(), made) << "no connection was made anew";
  EXPECT_EQ(factory.deleted.load(), closed) << "the old connection stays open";
  EXPECT_EQ(nameOf("id1"), "plcA");

  EXPECT_EQ(write("id1", reverseConnection("id3", "ipc:///other", "plcC")), DlResult(DL_OK));
  EXPECT_EQ(ids(), (std::vector<std::string>{"id2", "id3"}));
  EXPECT_EQ(nameOf("id3"), "plcC");
}

TEST_F(ReverseTest, ClearingWhileConnectTasksRunAnswersThem) {
  Gate gate;
  LaunchThrough held(gate.launcher());
  Answer a;
  Answer b;
  const Variant one = reverseConnection("a", kAddress, "n");
  const Variant two = reverseConnection("b", kAddress, "m");
  provider.onCreate(kBase, &one, a.callback());
  provider.onCreate(kBase, &two, b.callback());
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    gate.release();
  });
  provider.clearAllConnections();
  opener.join();
  EXPECT_TRUE(a.done.load() && b.done.load());
  EXPECT_EQ(a.result, DlResult(DL_CREATION_FAILED));
  EXPECT_EQ(factory.created.load(), factory.deleted.load());
  // Nothing of the cleared creations stays: they take no place at the bound.
  remote::ReverseConnectionTestAccess::setLimit(provider, 1);
  EXPECT_EQ(create(reverseConnection("a", kAddress, "n")), DlResult(DL_OK));
}

// Each connection holds a client and a provider: bounded as forwards are.
TEST_F(ReverseTest, ConnectionsAreBoundedWithARefusalAtTheBound) {
  remote::ReverseConnectionTestAccess::setLimit(provider, 2);
  EXPECT_EQ(create(reverseConnection("r1", "ipc:///peer", "a")), DlResult(DL_OK));
  EXPECT_EQ(create(reverseConnection("r2", "ipc:///peer", "b")), DlResult(DL_OK));
  EXPECT_EQ(create(reverseConnection("r3", "ipc:///peer", "c")), DlResult(DL_TOO_MANY_OPERATIONS));
  EXPECT_EQ(write("r2", reverseConnection("r4", "ipc:///peer", "d")), DlResult(DL_OK)) << "a replacement fits";
  EXPECT_EQ(ids(), (std::vector<std::string>{"r1", "r4"}));
}

}  // namespace
}  // namespace comm::datalayer::remotetest
