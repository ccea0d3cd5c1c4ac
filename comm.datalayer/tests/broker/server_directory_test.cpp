/*
 * Drives a ServerDirectory with hand-made ZeroMQ frames and checks which provider it finds for an
 * address and message kind, how registrations and withdrawals change a provider's record, and
 * which capabilities and scopes that record keeps. A provider is known by the bytes of its
 * identity frame, and the tests compare record pointers to tell who serves an address. Withdrawal
 * by path needs both address and identity, while forgetting a provider needs only the identity.
 * The fixture's directory has no access check; the capabilities and scope tests build their own
 * directory with a TokenScopeCheck.
 */
#include "server_directory.h"
#include "common/trace/trace_test_access.h"
#include "support/broker_access.h"

#include <flatbuffers/flatbuffers.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "capabilities_generated.h"
#include "provider_stats_generated.h"
#include "scopes_generated.h"
#include "token_scope_check.h"
#include "comm/datalayer/variant.h"
#include "fake_registration.h"
#include "trace.h"
#include "support/message_values.h"

namespace comm::datalayer {
namespace {

// An identity frame owned by the test.
struct Identity {
  // Sized by the string's length, not by a NUL, because identities are binary and may contain zero
  // bytes. Pass it by reference: a copy would close the same frame twice.
  explicit Identity(const std::string& bytes) {
    zmq_msg_init_size(&frame, bytes.size());
    std::memcpy(zmq_msg_data(&frame), bytes.data(), bytes.size());
  }
  ~Identity() { zmq_msg_close(&frame); }
  zmq_msg_t frame;
};

// An address frame as a message carries it: the text and its NUL.
struct Address {
  explicit Address(const char* text) {
    // The terminating NUL is part of the frame, so "a/b" takes 4 bytes.
    const size_t size = std::strlen(text) + 1;
    zmq_msg_init_size(&frame, size);
    std::memcpy(zmq_msg_data(&frame), text, size);
  }
  ~Address() { zmq_msg_close(&frame); }
  zmq_msg_t* get() { return &frame; }
  zmq_msg_t frame;
};

class ServerDirectoryTest : public ::testing::Test {
 protected:
  // Registers a node and checks the result here, so callers need to look only at the record. A
  // null address registers the provider without any node. The address frame is closed on return,
  // so the directory cannot lean on it afterwards.
  ServerDirectory::ServerData* add(const char* address, Identity& id, DlResult expected = DL_OK) {
    DlResult result;
    std::unique_ptr<Address> frame = address != nullptr ? std::make_unique<Address>(address) : nullptr;
    ServerDirectory::ServerData* record = sut.addServer(frame ? frame->get() : nullptr, &id.frame, nullptr, result);
    EXPECT_EQ(result, expected) << (address != nullptr ? address : "(none)");
    return record;
  }

  // Declared before the directory, which is given its address: members are destroyed in reverse
  // order, so the handler outlives it.
  TimeoutHandler handler;
  BrokerTestAccess::Directory sut{&handler, 1000, 1000, [](ServerDirectory::ServerData*) {}, [](ServerDirectory::ServerData*) {}};
};

TEST_F(ServerDirectoryTest, OnlyRequestKindsFindAProvider) {
  Identity p("p");
  auto* record = add("a/b", p);
  // Walks the kinds by number so that none up to MAX_TYPE is left out: kind 3 must find nobody,
  // kind 4 must find the record. A kind added to the enum is expected to find nobody until it is
  // listed here.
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
  // Browsing the bare parent of a pattern goes to the pattern's provider, although "s" and "d"
  // themselves were not registered.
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
    // READ on "s" is left out because it was just shown to find the provider; on "d" all three
    // kinds must find nobody.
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
  // The temporary Address lives until the end of the full expression, so its frame is still open
  // during the call.
  EXPECT_EQ(sut.removeServerByPath(Address("a").get(), &p.frame), DL_OK);
  // One node, "b", is left, so the provider is still known by its identity.
  EXPECT_NE(sut.findServerByAddr(&p.frame), nullptr);
  EXPECT_EQ(sut.removeServerByPath(Address("b").get(), &p.frame), DL_OK);
  EXPECT_EQ(sut.findServerByAddr(&p.frame), nullptr);
  // With the record gone, both a repeated withdrawal and forgetting by identity report an unknown
  // address.
  EXPECT_EQ(sut.removeServerByPath(Address("b").get(), &p.frame), DL_INVALID_ADDRESS);
  EXPECT_EQ(sut.removeServerByAddr(&p.frame), DL_INVALID_ADDRESS);
}

TEST_F(ServerDirectoryTest, ProviderWithOpenRequestsOutlivesItsLastNode) {
  Identity p("p");
  auto* record = add("a", p);
  // A single open request is enough to keep the record when its last node goes. The provider is
  // then found by identity but no longer by address.
  record->openRequests.emplace_back();
  EXPECT_EQ(sut.removeServerByPath(Address("a").get(), &p.frame), DL_OK);
  EXPECT_EQ(sut.findServerByAddr(&p.frame), record);
  EXPECT_EQ(sut.findServer("a", ZmqMessage::READ), nullptr);
  EXPECT_EQ(sut.removeServerByAddr(&p.frame), DL_OK);
}

// A withdrawal names an address: the requester's own registration of it
// goes, one it serves through its own broader pattern is withdrawn with
// nothing to remove, and one it does not serve is not found.
TEST_F(ServerDirectoryTest, WithdrawalOfAnAddressTheRequesterServesThroughItsPatternRemovesNothing) {
  Identity p("p");
  Identity q("q");
  auto* record = add("a/**", p);
  add("c", q);
  // The enabling state is shared beyond this test, so it is saved here and put back after the
  // service is detached.
  const common::log::trace::EnablingState before =
      ::common::trace::TraceTestAccess::enablingState(trace::SERVERDIRTRACE);
  common::log::testing::FakeRegistration service;
  trace::datalayerTRACEENTITY.attach(&service);
  service.report("comm.datalayer.serverdir", common::log::trace::EnablingState(true, true, true));
  struct Case {
    const char* address;
    Identity* requester;
    DlResult result;
    std::string trace;
  };
  char remaining[64];
  std::snprintf(remaining, sizeof remaining, " %p remaining 1", static_cast<void*>(record));
  const Case cases[] = {
      {"a/b", &p, DL_OK, std::string("Broker:: remove server by path \"a/b\"") + remaining},
      {"a/b", &q, DL_INVALID_ADDRESS, "Broker:: remove server by path \"a/b\" cant find server"},
      {"c", &p, DL_INVALID_ADDRESS, "Broker:: remove server by path \"c\" cant find server"},
  };
  for (const Case& c : cases) {
    // Counting before the call proves that each withdrawal logs exactly one line, and that the
    // last entry is the one it wrote.
    const size_t seen = service.logger("comm.datalayer.serverdir")->loggedCalls().size();
    EXPECT_EQ(sut.removeServerByPath(Address(c.address).get(), &c.requester->frame), c.result) << c.address;
    const auto calls = service.logger("comm.datalayer.serverdir")->loggedCalls();
    ASSERT_EQ(calls.size(), seen + 1) << c.address;
    EXPECT_EQ(calls.back().text, c.trace);
  }
  // The service is a local object, so it is detached before it goes out of scope.
  trace::datalayerTRACEENTITY.detach(&service);
  ::common::trace::TraceTestAccess::enablingState(trace::SERVERDIRTRACE) = before;
  EXPECT_EQ(record->nodes, std::set<std::string>{"a/**"});
  EXPECT_EQ(sut.findServer("a/b", ZmqMessage::READ), record);
  EXPECT_NE(sut.findServer("c", ZmqMessage::READ), nullptr);
}

TEST_F(ServerDirectoryTest, ForgettingAProviderRemovesAllItsPatterns) {
  Identity p("p");
  Identity q("q");
  add("a/**", p);
  add("b", p);
  add("c", q);
  EXPECT_EQ(sut.removeServerByAddr(&p.frame), DL_OK);
  // Both of p's registrations, the pattern and the plain address, go in one call; q's node is
  // untouched.
  EXPECT_EQ(sut.getAllNodeNames(), std::vector<std::string>{"c"});
  EXPECT_EQ(sut.getIdentities().size(), 1u);
}

TEST_F(ServerDirectoryTest, RefusedAddressOfNewProviderStillCreatesItsRecord) {
  Identity owner(std::string("\x90" "o", 2));
  Identity other("x");
  auto* ownerRecord = add("a/b", owner);
  // The result is an error, yet a record comes back: the provider is now known by its identity,
  // and the address goes to rejectedNodes instead of being served by it.
  auto* otherRecord = add("a/b", other, DL_ALREADY_EXISTS);
  ASSERT_NE(otherRecord, nullptr);
  EXPECT_EQ(otherRecord->rejectedNodes.count("a/b"), 1u);
  EXPECT_EQ(sut.findServer("a/b", ZmqMessage::READ), ownerRecord);
  // The refused provider withdrawing it changes nothing for the owner, and
  // its refusal stays on record.
  EXPECT_EQ(sut.removeServerByPath(Address("a/b").get(), &other.frame), DL_INVALID_ADDRESS);
  EXPECT_EQ(otherRecord->rejectedNodes, std::set<std::string>{"a/b"});
  EXPECT_EQ(sut.findServer("a/b", ZmqMessage::READ), ownerRecord);
}

TEST_F(ServerDirectoryTest, IdentitiesAreListedAsLowercaseHex) {
  // The length is given because the fourth byte is zero and would otherwise end the string after
  // three. Each byte gives two digits, so 0x01 is listed as "01".
  Identity p(std::string("\x80\x01\xab\x00\x10", 5));
  add(nullptr, p);
  EXPECT_EQ(sut.getIdentities(), std::vector<std::string>{"8001ab0010"});
}

TEST_F(ServerDirectoryTest, CapabilitiesAreTakenOnlyFromAVerifiedTableByADirectoryWithAccessCheck) {
  TokenScopeCheck check;
  ServerDirectory main(nullptr, &handler, [](ServerDirectory::ServerData*) {}, [](ServerDirectory::ServerData*) {},
                       &check);
  Identity p("p");
  Address a("a");
  DlResult added;
  auto* record = main.addServer(a.get(), &p.frame, nullptr, added);
  ASSERT_NE(record, nullptr);
  // The same identity is registered in the fixture's directory too, giving a separate record to
  // compare with at the end.
  auto* unchecked = add("a", p);
  auto announce = [&](ServerDirectory& directory, const Variant& data) {
    ZmqMessage message(ZmqMessage::CAPABILITIES, "", 1, Variant());
    // The leading identity frame tells the directory whose record the announcement belongs to.
    prependIdentity(message, &p.frame);
    message.setData(&data, 0);
    directory.setServerCapabilities(message);
  };
  auto announceMain = [&](const Variant& data) { announce(main, data); };
  Variant garbage;
  const uint8_t bytes[] = {1, 2, 3};
  garbage.setFlatbuffers(bytes, sizeof bytes);
  // Three bytes cannot hold a valid table, so the record keeps its initial values.
  announceMain(garbage);
  EXPECT_EQ(record->capabilities.bulkMax, 0u);

  flatbuffers::FlatBufferBuilder builder;
  // The values differ from the initial ones, so the expectations below show that each field was
  // really taken over.
  builder.Finish(comm::datalayer::CreateCapabilities(builder, 17, true, 99));
  Variant table;
  table.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
  announceMain(table);
  EXPECT_EQ(record->capabilities.bulkMax, 17u);
  EXPECT_TRUE(record->capabilities.multiRegister);
  EXPECT_EQ(record->capabilities.maximumMessageSize, 99u);
  // A directory without access check (the real-time one) keeps none.
  announce(sut, table);
  EXPECT_EQ(unchecked->capabilities.bulkMax, 0u);
  EXPECT_FALSE(unchecked->capabilities.multiRegister);
}

// A provider's published scopes are kept on its record in the order first
// published, replaced as a whole by each publication as far as the access
// check takes them, and listed in its statistics.
TEST(ServerDirectoryScopes, RecordKeepsTheScopesItsProviderPublished) {
  // The check and the handler are declared before the directory that gets their addresses, so they
  // are destroyed after it.
  TokenScopeCheck check;
  TimeoutHandler handler;
  ServerDirectory sut(nullptr, &handler, [](ServerDirectory::ServerData*) {}, [](ServerDirectory::ServerData*) {},
                      &check);
  Identity p("p");
  DlResult result;
  Address address("a");
  ServerDirectory::ServerData* record = sut.addServer(address.get(), &p.frame, nullptr, result);
  ASSERT_NE(record, nullptr);
  // Packs the id and name pairs into a Scopes table, sends it in the name of the given provider
  // and returns the status that registerScope left in the message.
  const auto publish = [&](Identity& from, const std::vector<std::pair<std::string, std::string>>& scopes) {
    ScopesT list;
    for (const auto& [id, name] : scopes) {
      auto scope = std::make_unique<ScopeT>();
      scope->identifier = id;
      scope->name = name;
      scope->permissionsR = {"a/**"};
      list.scopes.push_back(std::move(scope));
    }
    flatbuffers::FlatBufferBuilder builder;
    builder.Finish(Scopes::Pack(builder, &list));
    Variant value;
    value.setFlatbuffers(builder.GetBufferPointer(), builder.GetSize());
    ZmqMessage message(ZmqMessage::REGISTER_SCOPE, "", 1, Variant());
    prependIdentity(message, &from.frame);
    message.setData(&value, 0);
    sut.registerScope(message);
    return message.getStatusCode(0);
  };
  const auto held = [&] {
    std::vector<std::string> out;
    for (const auto& scope : record->scopes) out.push_back(scope->identifier + "=" + scope->name);
    return out;
  };
  EXPECT_EQ(publish(p, {{"app.s1", "one"}, {"app.s2", "two"}}), DL_OK);
  EXPECT_EQ(held(), (std::vector<std::string>{"app.s1=one", "app.s2=two"}));
  // Replaces the first list: app.s1 is missing and goes, app.s2 takes the new name but keeps its
  // earlier place, and app.s3 follows as newly published, although it came first in this list.
  EXPECT_EQ(publish(p, {{"app.s3", "three"}, {"app.s2", "two again"}}), DL_OK);
  EXPECT_EQ(held(), (std::vector<std::string>{"app.s2=two again", "app.s3=three"}));

  // The server is named by its identity in hex: "p" is the byte 0x70.
  const Variant stat = sut.getStatOfServer("70");
  ASSERT_EQ(stat.getType(), VariantType::FLATBUFFERS);
  // The table points into the buffer of stat, which must therefore outlive the reads below.
  const auto* table = flatbuffers::GetRoot<ProviderStat>(stat.getData());
  ASSERT_NE(table->scopes(), nullptr);
  ASSERT_EQ(table->scopes()->size(), 2u);
  EXPECT_EQ(table->scopes()->Get(0)->identifier()->str(), "app.s2");
  EXPECT_EQ(table->scopes()->Get(1)->identifier()->str(), "app.s3");

  Identity stranger("q");
  // This identity was never added to the directory, so there is no record to hold its scopes.
  EXPECT_EQ(publish(stranger, {{"app.s4", "four"}}), DL_INVALID_ADDRESS);
  // An empty list is a valid publication and clears what was held.
  EXPECT_EQ(publish(p, {}), DL_OK);
  EXPECT_TRUE(record->scopes.empty());
}

}  // namespace
}  // namespace comm::datalayer
