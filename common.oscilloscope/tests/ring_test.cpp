// Ring buffer and the read of new values: positions, wrap, the search over
// timestamps, and a reader racing a writer that wraps.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "comm/osci/osci_channel_pool.h"
#include "support/osci_test_support.h"

namespace {

using namespace comm::osci;
using comm::datalayer::Variant;
using comm::datalayer::VariantType;

OsciRecValue intValue(uint64_t ts, int32_t v) {
  Variant value;
  value.setValue(v);
  OsciRecValue out;
  out.setTimeRec(ts);
  out.setRecVal(value);
  return out;
}

TEST(RingBuffer, WrapKeepsTheNewestAndIndexesFromTheOldest) {
  auto ring = std::make_unique<OsciRingBuffer>();
  EXPECT_EQ(ring->count(), 0);
  for (int i = 1; i <= 20481; ++i) ring->push(intValue(static_cast<uint64_t>(i), i));
  EXPECT_EQ(ring->count(), 20480);
  EXPECT_EQ(ring->operator[](0).getRecVal().getInt32(), 2);
  EXPECT_EQ(ring->operator[](20479).getRecVal().getInt32(), 20481);
  // At or above the count: the newest.
  EXPECT_EQ(ring->operator[](20480).getRecVal().getInt32(), 20481);
  EXPECT_EQ(ring->operator[](65535).getRecVal().getInt32(), 20481);
}

TEST(RingBuffer, StringsAreCopiedWhole) {
  auto ring = std::make_unique<OsciRingBuffer>();
  Variant text;
  text.setValue(std::string("hello"));
  OsciRecValue textValue;
  textValue.setTimeRec(5);
  textValue.setRecVal(text);
  ring->push(textValue);
  ring->push(intValue(6, 1));
  EXPECT_STREQ(ring->operator[](0).getRecVal().getString(), "hello");
  EXPECT_EQ(ring->operator[](1).getRecVal().getInt32(), 1);
}

// A pool with one non-real-time channel whose ring the test fills itself.
class ReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto cfg = std::make_shared<OsciChannelCfg>("c", "", "node/a", "", CHANNEL_NRT, "");
    channel = std::make_shared<OsciChannel>(cfg);
    channel->incInstCnt();
    channel->createRingBuffer();
    // Filed the way addNRTChan files it, minus the client.
    ASSERT_EQ(injected.addChan("node/a", channel), OSCI_OK);
  }
  std::vector<uint64_t> read(uint64_t lastTime, bool fallback, OsciResult* result = nullptr) {
    std::vector<OsciRecValue> out;
    const OsciResult r = injected.read("node/a", out, lastTime, fallback);
    if (result) *result = r;
    std::vector<uint64_t> times;
    for (auto& v : out) times.push_back(v.getTimeCfg().getTimeVal());
    return times;
  }
  void push(std::initializer_list<uint64_t> times) {
    for (auto t : times) channel->getRingBuffer()->push(intValue(t, static_cast<int32_t>(t)));
  }

  // Files a prepared channel into a pool: the pool offers no public insert,
  // so the probe does.
  struct InjectablePool : OsciChannelPool {
    InjectablePool() : OsciChannelPool(nullptr) {}
    OsciResult addChan(const std::string& source, std::shared_ptr<OsciChannel> channel) {
      return ChanPoolProbe::inject(*this, source, channel);
    }
    OsciResult read(const std::string& source, std::vector<OsciRecValue>& out, uint64_t last, bool fallback) {
      return readDataFromchanRingbuffer(source, out, last, fallback);
    }
  };
  InjectablePool injected;
  std::shared_ptr<OsciChannel> channel;
};

TEST_F(ReadTest, SearchCases) {
  push({10, 20, 20, 30});
  struct Case {
    uint64_t last;
    bool fallback;
    OsciResult result;
    std::vector<uint64_t> times;
  };
  const Case cases[] = {
      {20, false, OSCI_OK, {30}},                // equal timestamps count as held
      {30, false, OSCI_OK, {}},                  // the newest: nothing new
      {5, false, OSCI_OK, {10, 20, 20, 30}},     // before the oldest: everything
      {10, false, OSCI_OK, {20, 20, 30}},
      {15, false, OSCI_OK, {20, 20, 30}},
      {30 + 50000, true, OSCI_OK, {30}},         // 5 ms after the newest, with fallback
      {30 + 110000, true, ERR_NOT_RECORDED, {}}, // 11 ms after it
      {30 + 50000, false, ERR_NOT_RECORDED, {}},
      {0, true, ERR_CHANNEL_LAST_TIME_ZERO, {}},
  };
  for (const auto& c : cases) {
    OsciResult result = OSCI_OK;
    EXPECT_EQ(read(c.last, c.fallback, &result), c.times) << c.last;
    EXPECT_EQ(result, c.result) << c.last;
  }
}

TEST_F(ReadTest, ErrorsAndAppending) {
  std::vector<OsciRecValue> out;
  EXPECT_EQ(injected.read("node/none", out, 1, true), ERR_CHANNEL_NOT_EXIST);
  EXPECT_EQ(injected.read("node/a", out, 1, true), ERR_NOT_RECORDED);  // empty ring
  push({10, 20});
  out.push_back(intValue(1, 1));
  EXPECT_EQ(injected.read("node/a", out, 5, false), OSCI_OK);
  ASSERT_EQ(out.size(), 3u);  // appended, never cleared
  EXPECT_EQ(out[0].getTimeCfg().getTimeVal(), 1u);
}

TEST_F(ReadTest, OutOfOrderTimestampsEndTheSearch) {
  push({50, 10, 40, 0, 0, 30, 20, 5});
  for (uint64_t last : {1u, 7u, 25u, 45u, 60u}) {
    OsciResult result = OSCI_OK;
    auto times = read(last, true, &result);
    EXPECT_LE(times.size(), 8u);
  }
}

// A reader follows a writer that wraps the ring several times: every value
// it gets is whole, in push order, never doubled, and once caught up it
// misses none.
TEST_F(ReadTest, ReaderWhileWriterWraps) {
  std::atomic<bool> done{false};
  constexpr uint64_t total = 100000;
  std::thread writer([&] {
    auto ring = channel->getRingBuffer();
    for (uint64_t t = 1; t <= total; ++t) ring->push(intValue(t, static_cast<int32_t>(t)));
    done.store(true);
  });
  uint64_t last = 1;
  uint64_t received = 0;
  while (true) {
    const bool finished = done.load();
    std::vector<OsciRecValue> out;
    injected.read("node/a", out, last, true);
    for (auto& v : out) {
      ASSERT_GT(v.getTimeCfg().getTimeVal(), last);
      ASSERT_EQ(static_cast<uint64_t>(v.getRecVal().getInt32()), v.getTimeCfg().getTimeVal());
      last = v.getTimeCfg().getTimeVal();
      ++received;
    }
    if (finished && out.empty()) break;
  }
  writer.join();
  EXPECT_EQ(last, total);
  EXPECT_GT(received, 0u);
}

// One instance reads a shared channel's ring while another's removal and a
// new entry drop and replace it: each reader holds a share of its own, so
// the ring it reads stays whole until it lets go.
TEST(ChannelRing, ReadersKeepTheirShareWhileTheRingIsReplaced) {
  auto channel =
      std::make_shared<OsciChannel>(std::make_shared<OsciChannelCfg>("c", "", "node/c", "", CHANNEL_RT, ""));
  channel->createRingBuffer();
  std::atomic<bool> done{false};
  std::thread replacer([&] {
    for (int i = 0; i < 200; ++i) {
      channel->deleteRingBuffer();
      channel->createRingBuffer();
    }
    done.store(true);
  });
  // Counted by pushes, not by tries: under load every try of a run may fall
  // between a removal and the next entry.
  uint64_t seen = 0;
  for (uint64_t t = 1; !done.load() || seen < 100;) {
    std::shared_ptr<OsciRingBuffer> ring = channel->getRingBuffer();
    if (!ring) continue;
    ++t;
    ring->push(intValue(t, static_cast<int32_t>(t)));
    ASSERT_GE(ring->count(), 1);
    ASSERT_EQ(static_cast<uint64_t>(ring->operator[](ring->count() - 1).getRecVal().getInt32()), t);
    ++seen;
  }
  replacer.join();
  EXPECT_GT(seen, 0u);
}

}  // namespace
