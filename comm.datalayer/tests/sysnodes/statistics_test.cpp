// Message statistics of the broker and the providers, and the broker's
// directory statistics.

#include <gtest/gtest.h>
#include "support/broker_access.h"
#include <zmq.h>

#include <string>
#include <vector>

#include "support/system_test_access.h"
#include "../system/system_fixture.h"
#include "broker_communication.h"
#include "provider_stats_generated.h"
#include "server_directory.h"
#include "stats_provider.h"
#include "support/raw_dealer.h"
#include "support/stats_count.h"

using namespace comm::datalayer;
using comm::datalayer::test::eventually;
using comm::datalayer::test::SystemTest;

namespace {

// The type is tested in the loop condition, so a Variant of another type, such as that of a failed
// browse, gives an empty list and the string table is not touched.
std::vector<std::string> stringsOf(const Variant& value) {
  std::vector<std::string> out;
  for (size_t i = 0; value.getType() == VariantType::ARRAY_STRING && i < value.getCount(); ++i) {
    out.emplace_back(value.getStringTable()[i]);
  }
  return out;
}

// Starts as DL_FAILED, so a callback that never runs shows up as a failure and not as a default
// success.
struct Answer {
  DlResult result = DL_FAILED;
  Variant value;
};

// The lambda writes to a local by reference and the local is returned straight away. This works
// only because the provider calls back before onRead returns. The value is copied, since the
// pointer is not kept beyond the callback, and a null pointer leaves the Variant in its initial
// state.
Answer readOf(StatsProvider& stats, const std::string& address) {
  Answer answer;
  stats.onRead(address, nullptr, [&](DlResult r, const Variant* v) {
    answer.result = r;
    if (v != nullptr) answer.value = *v;
  });
  return answer;
}

// The counterpart of readOf for browsing, with the same need for a callback that runs within the
// call.
Answer browseOf(StatsProvider& stats, const std::string& address) {
  Answer answer;
  stats.onBrowse(address, [&](DlResult r, const Variant* v) {
    answer.result = r;
    if (v != nullptr) answer.value = *v;
  });
  return answer;
}

TEST(StatsProviderTest, CountsAndTheirNodes) {
  StatsProvider stats(nullptr, "b", false);
  // Two messages of 40 and 2 bytes: the message counters of this socket and type become 2, the
  // byte counter 42.
  stats.count(StatsProvider::FRONTEND_IN, ZmqMessage::READ, 40);
  stats.count(StatsProvider::FRONTEND_IN, ZmqMessage::READ, 2);
  stats.count(StatsProvider::BACKEND_OUT, ZmqMessage::CAPABILITIES, 7);
  // Out of range: nothing changes, not even the totals.
  stats.count(static_cast<StatsProvider::SocketType>(4), ZmqMessage::READ, 1000);
  stats.count(StatsProvider::FRONTEND_IN, static_cast<ZmqMessage::MessageTypes>(25), 1000);

  struct Case {
    std::string address;
    DlResult result;
    VariantType type;
    uint64_t value;
  };
  // A socket name alone reads its total of messages. A trailing slash is tolerated, a further
  // level is not. The base has to match as a whole path segment, so "bb" is not taken for "b". A
  // known type without traffic reads 0, whereas an unknown name is an invalid address.
  for (const Case& c : {
           Case{"b/frontend-in", DL_OK, VariantType::UINT32, 2},
           Case{"b/frontend-in/read", DL_OK, VariantType::UINT32, 2},
           Case{"b/frontend-in/bytes", DL_OK, VariantType::UINT64, 42},
           Case{"b/frontend-in/write", DL_OK, VariantType::UINT32, 0},
           Case{"b/frontend-out", DL_OK, VariantType::UINT32, 0},
           Case{"b/backend-out/capabilities", DL_OK, VariantType::UINT32, 1},
           Case{"b/backend-out/bytes", DL_OK, VariantType::UINT64, 7},
           Case{"b", DL_INVALID_ADDRESS, VariantType::UNKNOWN, 0},
           Case{"b/sideways", DL_INVALID_ADDRESS, VariantType::UNKNOWN, 0},
           Case{"b/sideways/bytes", DL_INVALID_ADDRESS, VariantType::UNKNOWN, 0},
           Case{"b/frontend-in/nothing", DL_INVALID_ADDRESS, VariantType::UNKNOWN, 0},
           Case{"b/frontend-in/", DL_OK, VariantType::UINT32, 2},
           Case{"b/frontend-in/read/more", DL_INVALID_ADDRESS, VariantType::UNKNOWN, 0},
           Case{"bb/frontend-in", DL_INVALID_ADDRESS, VariantType::UNKNOWN, 0},
       }) {
    const Answer a = readOf(stats, c.address);
    EXPECT_EQ(a.result, c.result) << c.address;
    EXPECT_EQ(a.value.getType(), c.type) << c.address;
    // Message counts are served with 32 bits and byte counts with 64, so the getter must follow
    // the type.
    if (c.type == VariantType::UINT32) {
      EXPECT_EQ(a.value.getUint32(), c.value) << c.address;
    }
    if (c.type == VariantType::UINT64) {
      EXPECT_EQ(a.value.getUint64(), c.value) << c.address;
    }
  }

  EXPECT_EQ(stringsOf(browseOf(stats, "b").value),
            (std::vector<std::string>{"backend-in", "backend-out", "frontend-in", "frontend-out"}));
  // Browsing accepts an unknown name on the socket level and lists the types all the same, while
  // the read of "b/sideways" above is refused.
  const Answer types = browseOf(stats, "b/whatever");
  EXPECT_EQ(types.result, DL_OK);
  // The names come in alphabetical order. "bytes" is listed among them although it is a sum and
  // not a message type.
  const std::vector<std::string> expected{"browse", "bulk-browse", "bulk-read", "bulk-write", "bytes",
                                          "capabilities", "create", "delete", "keepalive", "metadata",
                                          "notification", "notification-browse", "notification-event",
                                          "notification-metadata", "ping", "read", "register", "register-rt",
                                          "register-scope", "subscription", "unknown", "unregister",
                                          "unregister-rt", "unsubscription", "write"};
  EXPECT_EQ(stringsOf(types.value), expected);
  EXPECT_EQ(browseOf(stats, "b/frontend-in/read").result, DL_INVALID_ADDRESS);

  // With true as the last argument, the browse leaves out the frontend sockets. They are merely
  // hidden: reading one still succeeds and gives 0.
  StatsProvider providerSide(nullptr, "p", true);
  EXPECT_EQ(stringsOf(browseOf(providerSide, "p").value), (std::vector<std::string>{"backend-in", "backend-out"}));
  EXPECT_EQ(readOf(providerSide, "p/frontend-in").value.getUint32(), 0u);

  // The table ends with a null pointer after four names, so index 4, used above as an out-of-range
  // socket, is the first one past the end.
  const char* const* names = StatsProvider::enumNamesSocketType();
  EXPECT_STREQ(names[0], "frontend-in");
  EXPECT_STREQ(names[3], "backend-out");
  EXPECT_EQ(names[4], nullptr);
}

TEST(StatsProviderTest, CountersWrapAtTheirWidth) {
  StatsProvider stats(nullptr, "b", false);
  // UINT64_MAX / 2 is 2^63 - 1. Three of them make 2^64 + 2^63 - 3, which wraps to 2^63 - 3. The
  // expected value is computed with the same unsigned arithmetic and wraps alike.
  for (int i = 0; i < 3; ++i) stats.count(StatsProvider::BACKEND_IN, ZmqMessage::PING, UINT64_MAX / 2);
  EXPECT_EQ(comm::datalayer::test::countAt(stats, "b", "backend-in/bytes"), (UINT64_MAX / 2) * 3);
}

using BrokerStatisticsTest = SystemTest;

TEST_F(BrokerStatisticsTest, OneReadAddsOneToTheFourReadCounters) {
  m_system->start(true);
  std::unique_ptr<IClient> client(connectedClient());
  Variant value;
  // Waiting for this node first ensures that the statistics are registered before the plain reads
  // below, which do not retry.
  ASSERT_EQ(readWhenRegistered(client.get(), "datalayer/statistics/broker/frontend-in", &value), DL_OK);
  EXPECT_EQ(value.getType(), VariantType::UINT32);
  ASSERT_EQ(client->readSync("datalayer/statistics/broker/frontend-in/bytes", &value, ""), DL_OK);
  EXPECT_EQ(value.getType(), VariantType::UINT64);
  EXPECT_EQ(client->readSync("datalayer/statistics/broker", &value, ""), DL_INVALID_ADDRESS);
  ASSERT_EQ(client->browseSync("datalayer/statistics/broker", &value, ""), DL_OK);
  const std::vector<std::string> browsed = stringsOf(value);
  // The directory statistics hang below the same node as the counters, so "provider" is listed
  // beside the four sockets.
  for (const char* kind : {"backend-in", "backend-out", "frontend-in", "frontend-out", "provider"}) {
    EXPECT_NE(std::find(browsed.begin(), browsed.end(), kind), browsed.end()) << kind;
  }

  // The counters are taken from the object itself. Reading them through the client would send
  // further read messages and change the very numbers being compared.
  const StatsProvider& stats = BrokerTestAccess::statistics(*SystemTestAccess::broker(*m_system));
  using comm::datalayer::test::brokerCount;
  // Ordered along the path of one read: the request enters at the frontend and leaves to the
  // backend, then the answer enters at the backend and leaves at the frontend.
  auto reads = [&] {
    return std::vector<uint64_t>{brokerCount(stats, "frontend-in/read"), brokerCount(stats, "backend-out/read"),
                                 brokerCount(stats, "backend-in/read"), brokerCount(stats, "frontend-out/read")};
  };
  const std::vector<uint64_t> before = reads();
  const uint64_t bytesBefore = brokerCount(stats, "frontend-in/bytes");
  ASSERT_EQ(client->readSync("datalayer/watchlists", &value, ""), DL_OK);
  // Waits on index 3, the last station of the path. The client may hold its answer before the
  // broker's final count is visible here; once it is, the three earlier counters are settled too.
  ASSERT_TRUE(eventually([&] { return reads()[3] == before[3] + 1; }));
  const std::vector<uint64_t> after = reads();
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(after[i], before[i] + 1) << i;
  // At least the parts of the request with 4 bytes each beyond their size.
  EXPECT_GT(brokerCount(stats, "frontend-in/bytes"), bytesBefore + std::string("datalayer/watchlists").size() + 4);
}

TEST_F(BrokerStatisticsTest, PartialAnswerOfABulkIsNotCounted) {
  m_system->start(true);
  std::unique_ptr<IClient> client(connectedClient());
  const std::string counter = "datalayer/statistics/broker/frontend-out/read";
  Variant value;
  ASSERT_EQ(readWhenRegistered(client.get(), counter, &value), DL_OK);
  // A bulk of which the broker answers one entry itself and the provider
  // the other: only the provider's answer counts.
  std::vector<BulkRequest> requests(2);
  // No provider serves this address, so the broker has to answer the entry on its own.
  requests[0].address = "nobody/here";
  requests[1].address = "datalayer/watchlists";
  std::vector<BulkResponse> responses;
  // The whole sequence is repeated until it fits, because another read counted in between would
  // spoil one round. With 10 read first, that read's own answer makes 11 and the provider's bulk
  // answer 12. The second counter read reports 12, as its own answer is not sent yet. A counted
  // partial answer would give 13.
  ASSERT_TRUE(eventually([&] {
    Variant before;
    Variant after;
    if (static_cast<int32_t>(client->readSync(counter, &before, "")) < 0) return false;
    // The size is checked as well, since the entries are indexed after the loop.
    if (static_cast<int32_t>(client->readBulkSync(requests, &responses, "")) < 0 || responses.size() != 2) return false;
    if (static_cast<int32_t>(client->readSync(counter, &after, "")) < 0) return false;
    // The first counter read's own answer and the provider's bulk answer.
    return after.getUint32() == before.getUint32() + 2;
  }));
  EXPECT_EQ(responses[0].result, DL_INVALID_ADDRESS);
  EXPECT_EQ(responses[1].result, DL_OK);
}

TEST_F(BrokerStatisticsTest, DirectoryStatisticsFollowTheProviders) {
  m_system->start(true);
  std::unique_ptr<IClient> client(connectedClient());
  Variant value;
  ASSERT_EQ(readWhenRegistered(client.get(), "datalayer/statistics/broker/provider", &value), DL_OK);

  IProvider* provider = m_system->factory()->createProvider("ipc://");
  comm::datalayer::NodeBase node;
  ASSERT_EQ(provider->registerNode("dirstat/node", &node), DL_OK);
  ASSERT_EQ(provider->start(), DL_OK);

  // Browses anew on each call, so callers see providers come and go.
  auto identities = [&] {
    Variant list;
    EXPECT_EQ(client->browseSync("datalayer/statistics/broker/provider", &list, ""), DL_OK);
    return stringsOf(list);
  };
  // Finds the provider that registered an address by reading the statistics of each listed
  // identity. Returns an empty string if none has it, which the polls below use as "not there yet"
  // or "gone".
  auto ownerOf = [&](const std::string& address) {
    for (const std::string& id : identities()) {
      Variant stat;
      // A provider may disappear between the browse and this read, so a failed read skips the
      // entry instead of failing the test.
      if (client->readSync("datalayer/statistics/broker/provider/" + id, &stat, "") != DlResult(DL_OK)) continue;
      EXPECT_TRUE(static_cast<int32_t>(stat.verifyFlatbuffers([](flatbuffers::Verifier& v) { return VerifyProviderStatBuffer(v); })) >= 0);
      const ProviderStat* s = GetProviderStat(stat.getData());
      EXPECT_EQ(s->identity()->str(), id);
      // The capabilities are left out here; a reader who needs them has to use the list node.
      EXPECT_EQ(s->capabilities(), nullptr);
      // A provider without nodes has no vector at all, so the pointer is tested before the loop.
      if (s->nodes() == nullptr) continue;
      for (const auto* n : *s->nodes()) {
        if (n->str() == address) return id;
      }
    }
    return std::string();
  };
  std::string first;
  // Assigns within the condition, so the identity found by the successful round is kept for the
  // comparisons below.
  ASSERT_TRUE(eventually([&] { return !(first = ownerOf("dirstat/node")).empty(); }));

  // The list node holds the same providers, in the same order.
  ASSERT_EQ(client->readSync("datalayer/statistics/broker/provider", &value, ""), DL_OK);
  ASSERT_TRUE(static_cast<int32_t>(value.verifyFlatbuffers([](flatbuffers::Verifier& v) { return VerifyProviderStatsBuffer(v); })) >= 0);
  std::vector<std::string> listed;
  for (const auto* s : *GetProviderStats(value.getData())->providers()) {
    listed.push_back(s->identity()->str());
    // Unlike a single provider's, each entry of the list carries the
    // capabilities; a library provider announces a bulk maximum of 1000.
    ASSERT_NE(s->capabilities(), nullptr) << listed.back();
    if (listed.back() == first) {
      EXPECT_EQ(s->capabilities()->bulkMax(), 1000u);
    }
  }
  EXPECT_EQ(listed, identities());

  // A provider that comes again comes with a new identity; the old one is
  // gone.
  ASSERT_EQ(provider->stop(), DL_OK);
  delete provider;
  // The old entry has to be gone before the successor registers the same address. Otherwise the
  // search for the second identity could still find the first.
  ASSERT_TRUE(eventually([&] { return ownerOf("dirstat/node").empty(); }));
  provider = m_system->factory()->createProvider("ipc://");
  ASSERT_EQ(provider->registerNode("dirstat/node", &node), DL_OK);
  ASSERT_EQ(provider->start(), DL_OK);
  std::string second;
  ASSERT_TRUE(eventually([&] { return !(second = ownerOf("dirstat/node")).empty(); }));
  EXPECT_NE(second, first);
  EXPECT_EQ(client->readSync("datalayer/statistics/broker/provider/" + first, &value, ""), DL_INVALID_ADDRESS);

  // Variations of a valid identity: one digit less, one digit more, and two digits replaced by
  // letters that are not hex. The short texts follow; "00" is well-formed hex but names no
  // provider.
  for (const std::string& text : {second.substr(1), second + "0", std::string("zz") + second.substr(2),
                                  std::string("0g"), std::string("-1"), std::string("00")}) {
    EXPECT_EQ(client->readSync("datalayer/statistics/broker/provider/" + text, &value, ""), DL_INVALID_ADDRESS) << text;
  }
  std::string upper = second;
  // toupper is defined only for values of unsigned char and EOF, hence the cast before the call.
  // The hex digits are then matched regardless of case.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_EQ(client->readSync("datalayer/statistics/broker/provider/" + upper, &value, ""), DL_OK);
  // The answer names the provider as the request did.
  EXPECT_EQ(GetProviderStat(value.getData())->identity()->str(), upper);
  EXPECT_EQ(client->writeSync("datalayer/statistics/broker/provider/" + second, &value, ""), DL_UNSUPPORTED);
  provider->stop();
  delete provider;
}

TEST_F(BrokerStatisticsTest, ProviderWithoutNodesReadsItsStatisticsWithoutThem) {
  m_system->start(true);
  std::unique_ptr<IClient> client(connectedClient());
  IProvider* provider = m_system->factory()->createProvider("ipc://");
  ASSERT_EQ(provider->start(), DL_OK);
  Variant identity;
  ASSERT_TRUE(eventually([&] {
    // The identity is not available at once, so it is polled. The null check matters because the
    // text is turned into a std::string below.
    return static_cast<int32_t>(provider->getRegisteredType("identityString", identity)) >= 0 && identity.getString() != nullptr;
  }));
  // Each provider serves its own statistics below its identity, apart from the broker's view of
  // it.
  const std::string base = std::string("datalayer/statistics/provider/") + identity.getString();
  Variant value;
  ASSERT_EQ(readWhenRegistered(client.get(), base + "/stats", &value), DL_OK);
  ASSERT_TRUE(
      static_cast<int32_t>(value.verifyFlatbuffers([](flatbuffers::Verifier& v) { return VerifyProviderStatBuffer(v); })) >= 0);
  const ProviderStat* stat = GetProviderStat(value.getData());
  EXPECT_EQ(stat->identity()->str(), identity.getString());
  // Lists without entries are missing from the table, so they read as null and not as vectors of
  // size 0.
  EXPECT_EQ(stat->rejectedNodes(), nullptr);
  EXPECT_EQ(stat->scopes(), nullptr);
  // A provider's own counters: backend kinds only in the browse.
  ASSERT_EQ(client->browseSync(base + "/packets", &value, ""), DL_OK);
  EXPECT_EQ(stringsOf(value), (std::vector<std::string>{"backend-in", "backend-out"}));
  ASSERT_EQ(client->readSync(base + "/packets/frontend-in", &value, ""), DL_OK);
  EXPECT_EQ(value.getUint32(), 0u);
  ASSERT_EQ(client->readSync(base + "/packets/backend-in/read", &value, ""), DL_OK);
  // The reads of this provider's nodes above reached it as read messages. Only a lower bound is
  // checked, as their exact number depends on how often the first one was repeated.
  EXPECT_GE(value.getUint32(), 1u);
  EXPECT_EQ(client->writeSync(base + "/stats", &value, ""), DL_UNSUPPORTED);
  provider->stop();
  delete provider;
}

TEST(ServerDirectoryStatTest, OddAndNonHexTextsNameNoProvider) {
  ServerDirectory directory(nullptr);
  // Covers the empty text, odd lengths, letters that are not hex, a bare "0x" prefix and a byte
  // outside ASCII. Each has to give an empty Variant rather than a table.
  for (const std::string text : {"", "a", "abc", "zz", "0x", "a\xff"}) {
    EXPECT_EQ(directory.getStatOfServer(text).getType(), VariantType::UNKNOWN) << text;
  }
  // An empty directory still gives a complete table. Its provider vector is present with size 0,
  // so a reader can loop over it without a null check.
  const Variant all = directory.getStatAllServers();
  ASSERT_EQ(all.getType(), VariantType::FLATBUFFERS);
  ASSERT_NE(GetProviderStats(all.getData())->providers(), nullptr);
  EXPECT_EQ(GetProviderStats(all.getData())->providers()->size(), 0u);
}

}  // namespace
