/*
 * Checks the timing statistics against a stepped clock, and the node that publishes them against a
 * provider that only records. In the first half a pass is a start() and a stop() whose distance
 * the test sets beforehand; durations, histogram and drift are then read back in microseconds. In
 * the second half the node's handlers are called directly, without a connection, and answer
 * through a callback that copies result and value into a struct of the test. Measurement begins
 * switched off, so a test that wants numbers calls startHistogram() before its first pass.
 */
#include "timing_node.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "metadata_generated.h"
#include "provider_test_util.h"

namespace comm::datalayer {

struct TimingClockSeam {
  static void set(Timing& timing, Timing::ClockSeam clock) { timing.m_clockSeam = clock; }
};

namespace test {
namespace {

// Durations chosen by the test: each stop sees the clock `next` ns after
// the start.
class SteppedTiming : public Timing {
 public:
  SteppedTiming() : Timing(TIMER_MONOTONIC) { TimingClockSeam::set(*this, &SteppedTiming::stepped); }
  static uint64_t stepped(const Timing& timing) {
    // The cast is unchecked. It holds because the constructor installs this function on its own
    // object; set on a plain Timing it would be undefined behaviour.
    const auto& self = static_cast<const SteppedTiming&>(timing);
    // fetch_add returns the value before the addition, so the step is added once more to give the
    // advanced clock. With a step of 40000 the first two readings are 1040000 and 1080000 ns, 40
    // us apart.
    return self.m_now.fetch_add(self.m_step.load()) + self.m_step.load();
  }
  // Makes one whole pass of the given length. The step is kept in ns, so 40 becomes 40000, and it
  // stays set for later start() and stop() calls.
  void pass(uint64_t micros) {
    m_step = micros * 1000;
    start();
    stop();
  }
  void setStep(uint64_t ns) { m_step = ns; }

 private:
  // Mutable because the clock function gets a const Timing and still has to move the time on. It
  // begins above 0, so even with a step of 0 no reading equals a cleared start time.
  mutable std::atomic<uint64_t> m_now{1000000};
  std::atomic<uint64_t> m_step{0};
};

// The start-to-stop step of SteppedTiming also lies between passes, so the
// idle time equals the duration.

TEST(TimingTest, SwitchedOffChangesNothing) {
  SteppedTiming timing;
  timing.pass(40);
  TimerDuration d;
  timing.getDurations(d);
  // The largest uint64 divided by 1000 with the remainder dropped: a minimum that no pass has
  // lowered yet, given in microseconds.
  EXPECT_EQ(d.minimum, 18446744073709551ull);
  EXPECT_EQ(d.maximum, 0u);
  EXPECT_EQ(d.average, 0);
  EXPECT_FALSE(d.active);
}

// A pass whose start fell before the switch has no start time (cleared by
// the switch): measured from 0 it would count the whole clock reading as
// one pass.
TEST(TimingTest, PassStartedBeforeTheSwitchIsNotCounted) {
  SteppedTiming timing;
  timing.setStep(40000);
  timing.start();
  timing.startHistogram();
  // The clock stands at 1040000 ns or later here. Counted from 0, this stop would give a maximum
  // of at least 1040 us and widen the histogram, so the checks below look at both.
  timing.stop();
  TimerDuration d;
  timing.getDurations(d);
  EXPECT_EQ(d.maximum, 0u);
  EXPECT_EQ(d.minimum, 18446744073709551ull);
  const auto histogram = timing.getHistogram();
  EXPECT_EQ(histogram.first, 1u);
  for (uint64_t count : histogram.second) EXPECT_EQ(count, 0u);
  // The switch drops only the pass it cut in two; the next whole one counts.
  timing.pass(40);
  timing.getDurations(d);
  EXPECT_EQ(d.maximum, 40u);
}

// The bucket count stays at 110 and the width doubles until the value fits. 50 fits width 1 (110
// us), 150 needs width 2 (220 us) and 250 needs width 4 (440 us). Dividing by the final width
// gives the buckets: 50/4 = 12, 150/4 = 37, 250/4 = 62. The total of 3 shows that merging neither
// loses nor doubles a count.
TEST(TimingTest, HistogramWidensByMergingBuckets) {
  SteppedTiming timing;
  timing.startHistogram();
  for (uint64_t us : {50, 150, 250}) timing.pass(us);
  const auto histogram = timing.getHistogram();
  EXPECT_EQ(histogram.first, 4u);
  ASSERT_EQ(histogram.second.size(), 110u);
  uint64_t total = 0;
  for (size_t i = 0; i < histogram.second.size(); ++i) {
    total += histogram.second[i];
    if (i == 12 || i == 37 || i == 62) {
      EXPECT_EQ(histogram.second[i], 1u) << i;
    }
  }
  EXPECT_EQ(total, 3u);
}

TEST(TimingTest, StatisticsOfPasses) {
  SteppedTiming timing;
  timing.startHistogram();
  timing.pass(0);
  EXPECT_EQ(timing.getHistogram().second[0], 1u);
  // Clears at once. If the pass of 0 us stayed in, the minimum would be 0 and the average 13
  // instead of 20. The measurement itself stays switched on.
  timing.reset(false);
  timing.pass(10);
  timing.pass(30);
  TimerDuration d;
  timing.getDurations(d);
  EXPECT_EQ(d.minimum, 10u);
  EXPECT_EQ(d.maximum, 30u);
  EXPECT_EQ(d.average, 20);
  EXPECT_TRUE(d.active);
  // The elapsed time is that of the latest pass, 30 us, not a mean over the passes.
  uint64_t last = 0;
  timing.getActElapsedTime(last);
  EXPECT_EQ(last, 30u);
}

TEST(TimingTest, DeferredResetClearsRightAfterNextPass) {
  SteppedTiming timing;
  timing.startHistogram();
  timing.pass(10);
  // The request only marks the reset; the next stop() carries it out. The 99 us pass is therefore
  // wiped together with the 10 us one, and the 5 us pass is the first of the new statistics.
  timing.reset(true);
  timing.pass(99);
  TimerDuration d;
  timing.getDurations(d);
  EXPECT_EQ(d.maximum, 0u);
  timing.pass(5);
  timing.getDurations(d);
  EXPECT_EQ(d.maximum, 5u);
  EXPECT_EQ(d.minimum, 5u);
}

// A cycle is the idle time plus the duration, here 3 s + 3 s = 6000000000 ns. That is above
// 4294967295, so a 32-bit intermediate value would wrap and show up as drift.
TEST(TimingTest, DriftOfCycleLongerThanThirtyTwoBitNanoseconds) {
  SteppedTiming timing;
  timing.startHistogram();
  // Expected 6 s, every pass 3 s long with 3 s in between: no drift.
  timing.startDeviationCalculation(6000000);
  for (int i = 0; i < 4; ++i) timing.pass(3000000);
  TimerDuration drift;
  timing.getDeviationDurations(drift);
  EXPECT_TRUE(drift.active);
  EXPECT_EQ(drift.minimum, 0u);
  // The first pass has no idle time before it: 3 s behind, then steady.
  EXPECT_EQ(drift.maximum, 3000000u);
}

// One thread makes passes of 7 us while this one reads, resets and switches. As every pass has the
// same length, minimum, maximum and average must be all untouched or all 7; any mixture means that
// a read fell into the middle of an update.
TEST(TimingTest, ReaderNeverSeesHalfAPassWhileWriterRuns) {
  SteppedTiming timing;
  timing.setStep(7000);
  timing.startHistogram();
  std::atomic<bool> done{false};
  std::thread writer([&] {
    while (!done.load()) {
      timing.start();
      timing.stop();
    }
  });
  bool consistent = true;
  for (int i = 0; i < 20000 && consistent; ++i) {
    TimerDuration d;
    timing.getDurations(d);
    const bool empty = d.minimum == 18446744073709551ull && d.maximum == 0 && d.average == 0;
    const bool full = d.minimum == 7 && d.maximum == 7 && d.average == 7;
    consistent = empty || full;
    // EXPECT rather than ASSERT: a return from here would destroy a joinable std::thread, which
    // ends the process. The loop condition stops at the first mixture instead.
    EXPECT_TRUE(consistent) << d.minimum << " " << d.maximum << " " << d.average;
    if (i % 1000 == 0) timing.reset(false);
    if (i % 1500 == 0) {
      timing.stopHistogram();
      timing.startHistogram();
    }
  }
  done = true;
  writer.join();
  EXPECT_TRUE(consistent);
}

// ---- node ------------------------------------------------------------------

class RecordingProvider : public IProvider {
 public:
  std::vector<std::string> registered, unregistered;
  DlResult registerType(const std::string&, const std::string&) override { return DL_UNSUPPORTED; }
  DlResult registerType(const std::string&, const Variant&) override { return DL_UNSUPPORTED; }
  DlResult getRegisteredType(const std::string&, Variant&) override { return DL_UNSUPPORTED; }
  DlResult unregisterType(const std::string&) override { return DL_UNSUPPORTED; }
  DlResult registerNode(const std::string& a, IProviderNode*) override {
    registered.push_back(a);
    return DL_OK;
  }
  DlResult registerNode(const char* a, IProviderNode* n) override { return registerNode(std::string(a), n); }
  DlResult unregisterNode(const std::string& a) override {
    unregistered.push_back(a);
    return DL_OK;
  }
  DlResult unregisterNode(const char* a) override { return unregisterNode(std::string(a)); }
  DlResult setTimeoutNode(IProviderNode*, uint32_t) override { return DL_UNSUPPORTED; }
  DlResult start() override { return DL_UNSUPPORTED; }
  DlResult stop() override { return DL_UNSUPPORTED; }
  bool isConnected() const override { return false; }
  const Variant* getToken() override { return nullptr; }
  DlResult registerSubscriptionNode(const std::string&, ISubscriptionNode*) override { return DL_UNSUPPORTED; }
  DlResult unregisterSubscriptionNode(const std::string&) override { return DL_UNSUPPORTED; }
  DlResult getRegisteredNodePaths(Variant&) override { return DL_UNSUPPORTED; }
  DlResult publishEvent(const Variant&, const Variant&) override { return DL_UNSUPPORTED; }
  DlResult registerNodeRT(const std::string&) override { return DL_UNSUPPORTED; }
  DlResult unregisterNodeRT(const std::string&) override { return DL_UNSUPPORTED; }
  DlResult getRejectedNodePaths(Variant&) override { return DL_UNSUPPORTED; }
};

// Starts as DL_FAILED with no calls, so a callback that never ran cannot pass for a success.
struct Answer {
  DlResult result = DL_FAILED;
  Variant value;
  int calls = 0;
};

// The callback holds a reference, so the Answer must outlive it. A null value is stored as an
// empty Variant, which overwrites what an earlier answer left there.
IProviderNode::ResponseCallback into(Answer& answer) {
  return [&answer](DlResult result, const Variant* value) {
    answer.result = result;
    answer.value = value != nullptr ? *value : Variant();
    ++answer.calls;
  };
}

TEST(TimingNodeTest, RegistersFourNodesAndUnregistersThemInOrder) {
  RecordingProvider provider;
  {
    // The inner scope ends the node's life while the provider still exists, so the unregistrations
    // made by its destructor can be compared.
    TimingNode node(&provider, "rt/mem");
    const std::vector<std::string> expected{"rt/mem/histogram", "rt/mem/histogram/active", "rt/mem/histogram/stats",
                                            "rt/mem/histogram/values"};
    EXPECT_EQ(provider.registered, expected);
  }
  EXPECT_EQ(provider.unregistered, provider.registered);
}

TEST(TimingNodeTest, ReadsOfEachNode) {
  RecordingProvider provider;
  TimingNode node(&provider, "rt/mem");
  Answer a;
  node.onRead("rt/mem/histogram/active", nullptr, into(a));
  EXPECT_EQ(a.result, DL_OK);
  EXPECT_EQ(a.value.getType(), VariantType::BOOL8);
  EXPECT_FALSE(a.value.getBool8());

  node.onRead("rt/mem/histogram", nullptr, into(a));
  EXPECT_EQ(a.result, DL_UNSUPPORTED);

  node.onRead("rt/mem/histogram/stats", nullptr, into(a));
  ASSERT_EQ(a.result, DL_OK);
  ASSERT_EQ(a.value.getType(), VariantType::FLATBUFFERS);
  // Read without the generated type, by FlatBuffers vtable offset: the first field is at 4 and
  // each further one 2 higher, so 10 is the fourth. A field that is not stored yields the given
  // default 0. The table points into a.value, so it must be fetched again after the next read.
  const auto* table = flatbuffers::GetRoot<flatbuffers::Table>(a.value.getData());
  EXPECT_EQ(table->GetField<uint64_t>(4, 0), 18446744073709551ull);
  EXPECT_EQ(table->GetField<uint64_t>(6, 0), 0u);
  EXPECT_EQ(table->GetField<uint8_t>(10, 0), 0u);

  node.onRead("rt/mem/histogram/values", nullptr, into(a));
  ASSERT_EQ(a.result, DL_OK);
  table = flatbuffers::GetRoot<flatbuffers::Table>(a.value.getData());
  EXPECT_EQ(table->GetField<uint64_t>(4, 0), 1u);
  const auto* counts = table->GetPointer<const flatbuffers::Vector<uint64_t>*>(6);
  ASSERT_NE(counts, nullptr);
  EXPECT_EQ(counts->size(), 110u);
  // The Answer was reused for four reads, so 4 means that each was answered exactly once.
  EXPECT_EQ(a.calls, 4);
}

TEST(TimingNodeTest, WritesSwitchTheMeasurement) {
  RecordingProvider provider;
  TimingNode node(&provider, "rt/mem");
  struct Case {
    const char* name;
    std::function<void(Variant&)> set;
    DlResult result;
    bool active;
  };
  // One node serves all rows, so each starts from the state the row before it left. The string row
  // follows an active one and expects inactive: a write refused for its type also switches the
  // measurement off. For numbers anything other than zero switches on, including NaN and the
  // smallest subnormals, which must not be flushed to zero.
  const Case cases[] = {
      {"true", [](Variant& v) { v.setValue(true); }, DL_OK, true},
      {"float 0.0", [](Variant& v) { v.setValue(0.0f); }, DL_OK, false},
      {"double 0.5", [](Variant& v) { v.setValue(0.5); }, DL_OK, true},
      {"string", [](Variant& v) { v.setValue(std::string("on")); }, DL_TYPE_MISMATCH, false},
      {"uint64 7", [](Variant& v) { v.setValue(uint64_t{7}); }, DL_OK, true},
      {"nan", [](Variant& v) { v.setValue(std::numeric_limits<double>::quiet_NaN()); }, DL_OK, true},
      {"double 0.0", [](Variant& v) { v.setValue(0.0); }, DL_OK, false},
      {"subnormal double", [](Variant& v) { v.setValue(std::numeric_limits<double>::denorm_min()); }, DL_OK, true},
      {"subnormal float", [](Variant& v) { v.setValue(std::numeric_limits<float>::denorm_min()); }, DL_OK, true},
      {"array", [](Variant& v) { v.setValue(std::vector<std::string>{"a"}); }, DL_TYPE_MISMATCH, false},
  };
  for (const Case& c : cases) {
    Variant v;
    c.set(v);
    Answer a;
    node.onWrite("rt/mem/histogram/active", &v, into(a));
    EXPECT_EQ(a.result, c.result) << c.name;
    Answer active;
    node.onRead("rt/mem/histogram/active", nullptr, into(active));
    EXPECT_EQ(active.value.getBool8(), c.active) << c.name;
    EXPECT_EQ(a.value.getType(), VariantType::UNKNOWN);
  }
  Variant on;
  on.setValue(true);
  Answer a;
  node.onWrite("rt/mem/histogram/values", &on, into(a));
  EXPECT_EQ(a.result, DL_UNSUPPORTED);
  node.onWrite("rt/mem/histogram", &on, into(a));
  EXPECT_EQ(a.result, DL_UNSUPPORTED);
  // The stats node accepts a write, unlike the values node and the folder.
  node.onWrite("rt/mem/histogram/stats", &on, into(a));
  EXPECT_EQ(a.result, DL_OK);
  node.onCreate("rt/mem/histogram", &on, into(a));
  EXPECT_EQ(a.result, DL_UNSUPPORTED);
}

TEST(TimingNodeTest, MetadataOfFolderAndResources) {
  RecordingProvider provider;
  TimingNode node(&provider, "rt/mem");
  Answer a;
  node.onMetadata("rt/mem/histogram", into(a));
  ASSERT_EQ(a.result, DL_OK);
  const Metadata* m = GetMetadata(a.value.getData());
  EXPECT_EQ(m->nodeClass(), NodeClass_Folder);
  EXPECT_TRUE(m->operations()->browse());
  EXPECT_FALSE(m->operations()->read());
  EXPECT_EQ(m->description()->str(), "RT Access times histogram");

  node.onMetadata("rt/mem/histogram/stats", into(a));
  m = GetMetadata(a.value.getData());
  EXPECT_EQ(m->nodeClass(), NodeClass_Resource);
  EXPECT_TRUE(m->operations()->read());
  EXPECT_FALSE(m->operations()->browse());
  ASSERT_NE(m->references(), nullptr);
  EXPECT_EQ(m->references()->Get(0)->targetAddress()->str(), "types/scheduler/duration");

  node.onMetadata("rt/mem/histogram/active", into(a));
  m = GetMetadata(a.value.getData());
  EXPECT_TRUE(m->operations()->write());

  // An unknown address is answered with DL_OK and no value. The type is UNKNOWN only because the
  // callback replaced the metadata of the read before.
  node.onMetadata("rt/mem/other", into(a));
  EXPECT_EQ(a.result, DL_OK);
  EXPECT_EQ(a.value.getType(), VariantType::UNKNOWN);
}

}  // namespace
}  // namespace test
}  // namespace comm::datalayer
