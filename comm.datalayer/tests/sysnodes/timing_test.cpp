// Response-time histograms of a provider, with an injected clock.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "provider_sysnodes.h"
#include "support/timing_statistics_seam.h"

using namespace comm::datalayer;

namespace {

// The position is the category number passed to stop: create is 0, read is 2, metadata is 5.
// Reordering the names would shift the numbers used in the tests.
const std::vector<std::string> kCategories{"create", "delete", "read", "write", "browse", "metadata"};

// The statistics with a time source of the test in place of the clock.
class SteppedTimingStatistics : public TimingStatistics {
 public:
  SteppedTimingStatistics(const std::string& base, std::function<uint64_t()> now)
      : TimingStatistics(nullptr, base, kCategories) {
    TimingStatisticsClockSeam::set(*this, std::move(now));
  }
  // Undoes the constructor's set. The derived destructor runs first, so the object handed to the
  // seam is still a complete TimingStatistics.
  ~SteppedTimingStatistics() override { TimingStatisticsClockSeam::clear(*this); }
};

class TimingStatisticsTest : public ::testing::Test {
 protected:
  struct Answer {
    DlResult result = DL_FAILED;
    Variant value;
  };
  Answer read(const std::string& address) {
    Answer a;
    m_stats.onRead(address, nullptr, [&](DlResult r, const Variant* v) {
      a.result = r;
      if (v != nullptr) a.value = *v;
    });
    return a;
  }
  // Gives the result of the callback, or DL_FAILED if it was not called before onWrite returned.
  DlResult write(const std::string& address, const Variant& value) {
    DlResult result = DL_FAILED;
    m_stats.onWrite(address, &value, [&](DlResult r, const Variant*) { result = r; });
    return result;
  }
  DlResult activate(bool on) {
    Variant value;
    value.setValue(on);
    return write("t/settings", value);
  }
  // Measures one duration in a category.
  void measure(uint64_t ns, uint64_t category) {
    // Each measurement begins at the same nonzero time, so that the duration alone decides the
    // bucket. For 2500 ns, start sees 1000000 and stop sees 1002500.
    m_now = 1000000;
    const uint64_t begin = m_stats.start();
    m_now += ns;
    m_stats.stop(begin, category);
  }
  // Width and buckets of a category as served.
  std::pair<uint64_t, std::vector<uint64_t>> served(const std::string& name) {
    const Answer a = read("t/categories/" + name);
    EXPECT_EQ(a.result, DL_OK);
    EXPECT_EQ(a.value.getType(), VariantType::FLATBUFFERS);
    if (a.value.getType() != VariantType::FLATBUFFERS) return {};
    // Read through the generic table, without a generated header. In a FlatBuffers vtable, offset
    // 4 is the first field and 6 the second: here the bucket width and the buckets. A missing
    // width reads as 0 and missing buckets leave the vector empty.
    const auto* table = flatbuffers::GetRoot<flatbuffers::Table>(a.value.getData());
    std::pair<uint64_t, std::vector<uint64_t>> out;
    out.first = table->GetField<uint64_t>(4, 0);
    if (const auto* buckets = table->GetPointer<const flatbuffers::Vector<uint64_t>*>(6)) {
      out.second.assign(buckets->begin(), buckets->end());
    }
    return out;
  }

  // Must stay declared before m_stats, whose clock reads it: members are constructed in this order
  // and destroyed in reverse.
  std::atomic<uint64_t> m_now{0};
  SteppedTimingStatistics m_stats{"t", [this] { return m_now.load(); }};
};

TEST_F(TimingStatisticsTest, InactiveUntilTrueIsWritten) {
  Answer settings = read("t/settings");
  EXPECT_EQ(settings.result, DL_OK);
  EXPECT_EQ(settings.value.getType(), VariantType::BOOL8);
  EXPECT_FALSE(settings.value.getBool8());
  // Measured while inactive, so it must leave no trace, neither now nor after the activation
  // below.
  measure(2500, 2);
  const auto empty = served("read");
  EXPECT_EQ(empty.first, 0u);
  EXPECT_TRUE(empty.second.empty());

  ASSERT_EQ(activate(true), DL_OK);
  EXPECT_TRUE(read("t/settings").value.getBool8());
  const auto fresh = served("read");
  EXPECT_EQ(fresh.first, 1000u);
  EXPECT_EQ(fresh.second, std::vector<uint64_t>(100, 0));
}

TEST_F(TimingStatisticsTest, DurationsLandInTheirBucketsAndWidenTheHistogram) {
  ASSERT_EQ(activate(true), DL_OK);
  measure(2500, 2);
  auto h = served("read");
  EXPECT_EQ(h.first, 1000u);
  std::vector<uint64_t> expected(100, 0);
  // 2500 ns / 1000 ns per bucket gives index 2.
  expected[2] = 1;
  EXPECT_EQ(h.second, expected);

  measure(99999, 2);  // last bucket at width 1000
  // 100 buckets of 1000 ns end at 100000 ns. Doubling the width to 2000 reaches 200000, still too
  // little; 4000 reaches 400000, and 250000 / 4000 gives bucket 62. Counts already taken are
  // folded pairwise at each doubling.
  measure(250000, 2);
  h = served("read");
  EXPECT_EQ(h.first, 4000u);
  expected.assign(100, 0);
  expected[0] = 1;   // 2.5 us folded twice: 2 -> 1 -> 0
  expected[24] = 1;  // 99.999 us folded twice: 99 -> 49 -> 24
  expected[62] = 1;
  EXPECT_EQ(h.second, expected);
  // Other categories are untouched; a category past the last is dropped.
  EXPECT_EQ(served("write").second, std::vector<uint64_t>(100, 0));
  measure(1000, 6);
  measure(1000, ~uint64_t{0});
}

TEST_F(TimingStatisticsTest, TrueKeepsFalseDropsTheCounters) {
  ASSERT_EQ(activate(true), DL_OK);
  // 500 ns lies below the first width of 1000, so it counts in bucket 0.
  measure(500, 0);
  ASSERT_EQ(activate(true), DL_OK);
  EXPECT_EQ(served("create").second[0], 1u);
  ASSERT_EQ(activate(false), DL_OK);
  EXPECT_FALSE(read("t/settings").value.getBool8());
  // Taken while switched off. The zeros after the next activation show that neither this duration
  // nor the earlier one has survived.
  measure(500, 0);
  ASSERT_EQ(activate(true), DL_OK);
  const auto h = served("create");
  EXPECT_EQ(h.first, 1000u);
  EXPECT_EQ(h.second, std::vector<uint64_t>(100, 0));
}

TEST_F(TimingStatisticsTest, RefusedRequestsChangeNothing) {
  ASSERT_EQ(activate(true), DL_OK);
  Variant one;
  // Only a real boolean switches the statistics; neither the number 1 nor the text "true" is
  // converted.
  one.setValue(int32_t{1});
  EXPECT_EQ(write("t/settings", one), DL_INVALID_VALUE);
  Variant text;
  text.setValue(std::string("true"));
  EXPECT_EQ(write("t/settings", text), DL_INVALID_VALUE);
  DlResult none = DL_FAILED;
  m_stats.onWrite("t/settings", nullptr, [&](DlResult r, const Variant*) { none = r; });
  EXPECT_EQ(none, DL_INVALID_VALUE);
  Variant off;
  off.setValue(false);
  EXPECT_EQ(write("t/categories/read", off), DL_INVALID_ADDRESS);
  // Still on, so none of the refused writes has switched it off.
  EXPECT_TRUE(read("t/settings").value.getBool8());

  for (const char* address : {"t/categories/", "t/categories", "t/categories/nothing", "t/categories/read/x", "t"}) {
    EXPECT_EQ(read(address).result, DL_INVALID_ADDRESS) << address;
  }
  Answer list;
  m_stats.onBrowse("t/categories", [&](DlResult r, const Variant* v) {
    list.result = r;
    if (v != nullptr) list.value = *v;
  });
  ASSERT_EQ(list.result, DL_OK);
  std::vector<std::string> names;
  for (size_t i = 0; i < list.value.getCount(); ++i) names.emplace_back(list.value.getStringTable()[i]);
  // The browse keeps the order given to the constructor and does not sort: "read" comes before
  // "browse".
  EXPECT_EQ(names, kCategories);
  DlResult other = DL_FAILED;
  m_stats.onBrowse("t/settings", [&](DlResult r, const Variant*) { other = r; });
  EXPECT_EQ(other, DL_INVALID_ADDRESS);
  m_stats.onCreate("t/settings", nullptr, [&](DlResult r, const Variant*) { other = r; });
  EXPECT_EQ(other, DL_UNSUPPORTED);
}

// No counts are checked, since they depend on the interleaving. The point is that start and stop
// may straddle a switch, for example begin while on and end while off, as histograms are served at
// the same time.
TEST_F(TimingStatisticsTest, MeasurementsWhileSwitchedOnAndOff) {
  std::atomic<bool> done{false};
  std::thread measuring([&] {
    while (!done.load()) m_stats.stop(m_stats.start(), 2);
  });
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(activate(i % 2 == 0), DL_OK);
    served("read");
  }
  done = true;
  measuring.join();
}

// Uses the plain class without an injected clock. Equal times are allowed, since two calls may
// fall into the same tick.
TEST(TimingStatisticsClockTest, MonotonicClockByDefault) {
  TimingStatistics stats(nullptr, "t", kCategories);
  const uint64_t a = stats.start();
  const uint64_t b = stats.start();
  EXPECT_GE(b, a);
  EXPECT_GT(a, 0u);
}

}  // namespace
