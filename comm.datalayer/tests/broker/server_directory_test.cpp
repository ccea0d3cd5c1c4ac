#include "server_directory.h"
#include "support/broker_access.h"

#include <flatbuffers/flatbuffers.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "capabilities_generated.h"
#include "comm/datalayer/variant.h"

namespace comm::datalayer {
namespace {

// An identity frame owned by the test.
struct Identity {
  explicit Identity(const std::string& bytes) {
    zmq_msg_init_size(&frame, bytes.size());
    std::memcpy(zmq_msg_data(&frame), bytes.data(), bytes.size());
  }
  ~Identity() { zmq_msg_close(&frame); }
  zmq_msg_t frame;
};

class ServerDirectoryTest : public ::testing::Test {
 protected:
  ServerDirectory::ServerData* add(const char* address, Identity& id, DlResult expected = DL_OK) {
    DlResult result;
    ServerDirectory::ServerData* record = sut.addServer(address, &id.frame, nullptr, result);
    EXPECT_EQ(result, expected) << address;
    return record;
  }

  TimeoutHandler handler;
  BrokerTestAccess::Directory sut{&handler, 1000, 1000, [](ServerDirectory::ServerData*) {}, [](ServerDirectory::ServerData*) {}};
};

TEST_F(ServerDirectoryTest, OnlyRequestKindsFindAProvider) {
  Identity p("p");
  auto* record = add("a/b", p);
  for (uint32_t kind = 0; kind <= ZmqMessage::MAX_TYPE; ++kind) {
    const bool routed = kind == 0 || (kind >= 4 && kind <= 9) || kind == 13 || kind == 14 || kind == 16;
    EXPECT_EQ(sut.findServer("a/b", static_cast<ZmqMessage::MessageTypes>(kind)), routed ? record : nullptr)
        << "kind " << kind;
  }
}

TEST_F(ServerDirectoryTest, WildcardsServeBrowseCreateAndReadsBelow) {
  Identity star("star");
  Identity deep("deep");
  auto* starRecord = add("s/*", star);
  auto* deepRecord = add("d/**", deep);
  EXPECT_EQ(sut.findServer("s", ZmqMessage::BROWSE), starRecord);
  EXPECT_EQ(sut.findServer("d", ZmqMessage::BROWSE), deepRecord);
  EXPECT_EQ(sut.findServer("d/x", ZmqMessage::CREATE), deepRecord);
  EXPECT_EQ(sut.findServer("d/x/y", ZmqMessage::READ), deepRecord);
  EXPECT_EQ(sut.findServer("d", ZmqMessage::READ), nullptr);  // ** needs at least one segment
  EXPECT_EQ(sut.findServer("s", ZmqMessage::METADATA), starRecord);
  // The list address of "s/*" is read from that node, but written or
  // removed nowhere; "d/**" has no list.
  EXPECT_EQ(sut.findServer("s", ZmqMessage::READ), starRecord);
  for (const auto kind : {ZmqMessage::READ, ZmqMessage::WRITE, ZmqMessage::DELETE}) {
    if (kind != ZmqMessage::READ) {
      EXPECT_EQ(sut.findServer("s", kind), nullptr) << kind;
    }
    EXPECT_EQ(sut.findServer("d", kind), nullptr) << kind;
  }
  EXPECT_EQ(sut.findServer("s", ZmqMessage::SUBSCRIPTION), nullptr);
}

TEST_F(ServerDirectoryTest, WithdrawingLastNodeForgetsTheProvider) {
  Identity p("p");
  add("a", p);
  add("b", p);
  EXPECT_EQ(sut.removeServerByPath("a", &p.frame), DL_OK);
  EXPECT_NE(sut.findServerByAddr(&p.frame), nullptr);
  EXPECT_EQ(sut.removeServerByPath("b", &p.frame), DL_OK);
  EXPECT_EQ(sut.findServerByAddr(&p.frame), nullptr);
  EXPECT_EQ(sut.removeServerByPath("b", &p.frame), DL_INVALID_ADDRESS);
  EXPECT_EQ(sut.removeServerByAddr(&p.frame), DL_INVALID_ADDRESS);
}

TEST_F(ServerDirectoryTest, ProviderWithOpenRequestsOutlivesItsLastNode) {
  Identity p("p");
  auto* record = add("a", p);
  record->openRequests.emplace_back();
  EXPECT_EQ(sut.removeServerByPath("a", &p.frame), DL_OK);
  EXPECT_EQ(sut.findServerByAddr(&p.frame), record);
  EXPECT_EQ(sut.findServer("a", ZmqMessage::READ), nullptr);
  EXPECT_EQ(sut.removeServerByAddr(&p.frame), DL_OK);
}

TEST_F(ServerDirectoryTest, ForgettingAProviderRemovesAllItsPatterns) {
  Identity p("p");
  Identity q("q");
  add("a/**", p);
  add("b", p);
  add("c", q);
  EXPECT_EQ(sut.removeServerByAddr(&p.frame), DL_OK);
  EXPECT_EQ(sut.getAllNodeNames(), std::vector<std::string>{"c"});
  EXPECT_EQ(sut.size(), 1u);
}

TEST_F(ServerDirectoryTest, RefusedAddressOfNewProviderStillCreatesItsRecord) {
  Identity owner(std::string("\x90" "o", 2));
  Identity other("x");
  auto* ownerRecord = add("a/b", owner);
  auto* otherRecord = add("a/b", other, DL_ALREADY_EXISTS);
  ASSERT_NE(otherRecord, nullptr);
  EXPECT_EQ(otherRecord->rejectedNodes.count("a/b"), 1u);
  EXPECT_EQ(sut.findServer("a/b", ZmqMessage::READ), ownerRecord);
  // The refused provider withdrawing it changes nothing for the owner, and
  // its refusal stays on record.
  EXPECT_EQ(sut.removeServerByPath("a/b", &other.frame), DL_INVALID_ADDRESS);
  EXPECT_EQ(otherRecord->rejectedNodes, std::set<std::string>{"a/b"});
  EXPECT_EQ(sut.findServer("a/b", ZmqMessage::READ), ownerRecord);
}

TEST_F(ServerDirectoryTest, IdentitiesAreListedAsLowercaseHex) {
  Identity p(std::string("\x80\x01\xab\x00\x10", 5));
  add(nullptr, p);
  EXPECT_EQ(sut.getIdentities(), std::vector<std::string>{"8001ab0010"});
}

TEST_F(ServerDirectoryTest, CapabilitiesAreTakenOnlyFromAVerifiedTable) {
  Identity p("p");
  auto* record = add("a", p);
  auto announce = [&](const Variant& data) {
    ZmqMessage message(ZmqMessage::CAPABILITIES, "", 1);
    message.prependFrame(&p.frame);
    message.setData(&data, 0);
    sut.setServerCapabilities(message);
  };
  Variant garbage;
  const uint8_t bytes[] = {1, 2, 3};
  garbage.setFlatbuffers(bytes, sizeof bytes);
  announce(garbage);
  EXPECT_EQ(record->capabilities.bulkMax, 0u);

  flatbuffers::FlatBufferBuilder builder;
  builder.Finish(comm::datalayer::CreateCapabilities(builder, 17, true, 99));
  Variant table;
  table.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  announce(table);
  EXPECT_EQ(record->capabilities.bulkMax, 17u);
  EXPECT_TRUE(record->capabilities.multiRegister);
  EXPECT_EQ(record->capabilities.maximumMessageSize, 99u);
}

}  // namespace
}  // namespace comm::datalayer
