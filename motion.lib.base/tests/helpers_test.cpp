/*
 * Exercises four small helpers of the motion core: the diagnosis collector, the key-value text
 * conversion, the stop watch with its histogram, and the position log, followed by the dynamic
 * limit calculations. The fixtures derive from a base that clears the floating-point flags before
 * a test and checks them afterwards, so a calculation can give the right number and still fail.
 * Timing tests mostly feed scripted clock readings instead of waiting, which makes exact
 * microsecond values possible. The collectors come from factory functions as raw pointers and are
 * owned here by unique_ptr.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <type_traits>

#include "testing/fp_guard.h"
#include "motion/core/diag_collector.h"
#include "motion/core/dynamic_limits_helper.h"
#include "motion/core/kv_pair/key_value_pair.h"
#include "motion/core/pos_log_helper.h"
#include "motion/core/testing/timing_feed.h"
#include "motion/core/timing.h"

using namespace motion::core;
using namespace motion::core::kv_pair;
using testing_support::FpCleanTest;

namespace {

// Diagnosis collector

class MovBaseDiagCollectorTest : public testing_support::FpCleanTest {};

TEST_F(MovBaseDiagCollectorTest, UriIsBasePathFollowedByAddress) {
  std::unique_ptr<IDiagCollector> sut(createDiagCollectorObject());
  // The base path is put in front of the address with no separator added, so it has to bring its
  // own trailing slash.
  sut->setUriBasePath("motion/axs/X/");
  sut->addDiagnosis(0x090F2040, 0x0C560001, "cfg/lim", "limit %d of %s", 3, "vel");
  ASSERT_EQ(sut->getAllDiag().size(), 1u);
  const auto& d = sut->getAllDiag()[0];
  EXPECT_EQ(d.mainCode, 0x090F2040u);
  EXPECT_EQ(d.detailedCode, 0x0C560001u);
  EXPECT_EQ(d.uri, "motion/axs/X/cfg/lim");
  EXPECT_EQ(d.text, "limit 3 of vel");
}

TEST_F(MovBaseDiagCollectorTest, CopyKeepsFullUrisAndStartsWithEmptyBasePath) {
  std::unique_ptr<IDiagCollector> source(createDiagCollectorObject());
  source->setUriBasePath("P/");
  // The percent sign arrives as an argument, not in the format. A copy that ran the finished text
  // through formatting again would read "% d" as a conversion and spoil it. The null format in the
  // next call stands for an empty text.
  source->addDiagnosis(1, 2, "a", "%s", "100% done");
  source->addDiagnosis(3, 4, "b", nullptr);
  std::unique_ptr<IDiagCollector> sut(createDiagCollectorObjectFrom(source.get()));
  ASSERT_EQ(sut->getAllDiag().size(), 2u);
  EXPECT_EQ(sut->getAllDiag()[0].uri, "P/a");
  EXPECT_EQ(sut->getAllDiag()[0].text, "100% done");
  EXPECT_EQ(sut->getAllDiag()[1].uri, "P/b");
  EXPECT_EQ(sut->getAllDiag()[1].text, "");
  // Copied entries hold finished URIs, so the "P/" prefix is already part of them. It is not
  // carried over as a setting, and a new entry in the copy gets the bare address.
  sut->addDiagnosis(5, 6, "c", "x");
  EXPECT_EQ(sut->getAllDiag()[2].uri, "c");
  std::unique_ptr<IDiagCollector> fromNull(createDiagCollectorObjectFrom(nullptr));
  ASSERT_NE(fromNull, nullptr);
  EXPECT_TRUE(fromNull->getAllDiag().empty());
}

TEST_F(MovBaseDiagCollectorTest, ClearEmptiesListAndKeepsBasePath) {
  std::unique_ptr<IDiagCollector> sut(createDiagCollectorObject());
  sut->setUriBasePath("base/");
  sut->addDiagnosis(1, 1, "x", "t");
  sut->clear();
  EXPECT_TRUE(sut->getAllDiag().empty());
  sut->addDiagnosis(1, 1, "y", "t");
  EXPECT_EQ(sut->getAllDiag()[0].uri, "base/y");
}

TEST_F(MovBaseDiagCollectorTest, LongTextIsCutAt511Characters) {
  std::unique_ptr<IDiagCollector> sut(createDiagCollectorObject());
  const std::string longText(2000, 'z');
  // The text is shortened rather than refused: of 2000 characters the first 511 remain and the
  // entry is still added.
  sut->addDiagnosis(1, 1, "", "%s", longText.c_str());
  EXPECT_EQ(sut->getAllDiag()[0].text, std::string(511, 'z'));
}

// Key-value pairs

class MovBaseKeyValuePairTest : public testing_support::FpCleanTest {};

TEST_F(MovBaseKeyValuePairTest, TextFormOfEveryAlternative) {
  struct Case {
    KvpValueVariant value;
    ValueTypeEnum type;
    std::string text;
  };
  const Case cases[] = {
      {std::int64_t{-42}, TYPE_INT64, "-42"},
      {0.5, TYPE_DOUBLE, "0.5"},
      {1e20, TYPE_DOUBLE, "1e+20"},
      {true, TYPE_BOOL, "true"},
      {std::string("ab"), TYPE_STRING, "\"ab\""},
      {ValueTypeDoubleWithUnit{2.5, UNIT_MM}, TYPE_DOUBLE_WITH_UNIT, "2.5"},
      {std::vector<std::int64_t>{1, -2}, TYPE_INT64_LIST, "1, -2"},
      {std::vector<double>{}, TYPE_DOUBLE_LIST, ""},
      {std::vector<double>{0.25, 3.0}, TYPE_DOUBLE_LIST, "0.25, 3"},
      {std::vector<bool>{true, false}, TYPE_BOOL_LIST, "true, false"},
      {std::vector<std::string>{"x", "y"}, TYPE_STRING_LIST, "\"x\", \"y\""},
      {std::vector<ValueTypeDoubleWithUnit>{{1.0, UNIT_S}, {2.0, UNIT_MS}}, TYPE_DOUBLE_WITH_UNIT_LIST, "1, 2"},
  };
  for (const auto& c : cases) {
    // The old content shows that the conversion replaces the text instead of appending to it. This
    // matters most for the empty list, whose result is an empty string.
    std::string text = "old";
    EXPECT_EQ(getValueAsStringInternal(c.value, text), result::KV_PAIR_OK);
    EXPECT_EQ(text, c.text);
    ValueTypeEnum type = TYPE_BOOL;
    EXPECT_EQ(KeyValuePairMap::getType(c.value, type), result::KV_PAIR_OK);
    EXPECT_EQ(type, c.type);
    // List types are numbered after the scalar ones, starting at TYPE_INT64_LIST. A new scalar
    // type placed behind that value would break this comparison.
    EXPECT_EQ(KeyValuePairMap::isVectorType(type), type >= TYPE_INT64_LIST);
  }
}

TEST_F(MovBaseKeyValuePairTest, MapLookupsAndAbsentKey) {
  const KvpValueMap map = {{"limit", 2.0}, {"name", std::string("axis")}};
  EXPECT_TRUE(KeyValuePairMap::hasKey(map, "limit"));
  EXPECT_FALSE(KeyValuePairMap::hasKey(map, "LIMIT"));
  std::string text;
  EXPECT_EQ(KeyValuePairMap::getValueAsString(map, "name", text), result::KV_PAIR_OK);
  EXPECT_EQ(text, "\"axis\"");
  ValueTypeEnum type = TYPE_INT64;
  EXPECT_EQ(KeyValuePairMap::getType(map, "limit", type), result::KV_PAIR_OK);
  EXPECT_EQ(type, TYPE_DOUBLE);

  // The outputs are preset to values the map does not contain, so a lookup that writes to them
  // before it finds the key missing would show.
  text = "untouched";
  type = TYPE_STRING_LIST;
  EXPECT_EQ(KeyValuePairMap::getValueAsString(map, "missing", text), result::KV_PAIR_E_KEY_NOT_FOUND);
  EXPECT_EQ(KeyValuePairMap::getType(map, "missing", type), result::KV_PAIR_E_KEY_NOT_FOUND);
  EXPECT_EQ(text, "untouched");
  EXPECT_EQ(type, TYPE_STRING_LIST);
  KvpValueVariant value = std::int64_t{7};
  EXPECT_EQ(KeyValuePairMap::getValueVariant(map, "missing", value), result::KV_PAIR_E_KEY_NOT_FOUND);
  EXPECT_EQ(std::get<std::int64_t>(value), 7);
}

// Timing

class MovBaseTimingTest : public testing_support::FpCleanTest {};

using motion::core::testing::lastScriptedClock;
using motion::core::testing::measureBetween;
using motion::core::testing::measureUs;

// The measured time comes from the two clock readings alone: whole seconds
// and nanoseconds, truncated to microseconds, never below 0.
TEST_F(MovBaseTimingTest, MeasuredTimeFollowsTheTwoClockReadings) {
  struct Row {
    timespec start, end;
    std::uint64_t us;
  };
  const Row rows[] = {
      {{5, 0}, {5, 0}, 0},
      {{5, 0}, {5, 999}, 0},                     // below one microsecond
      {{5, 0}, {5, 1999}, 1},                    // truncated, not rounded
      {{5, 0}, {7, 250000}, 2000250},            // seconds and nanoseconds
      {{5, 999999000}, {6, 1000}, 2},            // fewer nanoseconds at the end
      {{5, 999999999}, {6, 0}, 0},               // 1 ns across a second
      {{0, 0}, {5000, 1000}, 5000000001},        // beyond 32 bits
      {{5, 1000}, {5, 0}, 0},                    // the clock went back
      {{5, 500}, {5, 0}, 0},
      {{10, 0}, {9, 999000000}, 0},
  };
  for (const Row& r : rows) {
    Timing sut(CLOCK_MONOTONIC);
    ASSERT_TRUE(measureBetween(sut, r.start, r.end));
    char at[64];
    std::snprintf(at, sizeof at, "%lld.%09ld s to %lld.%09ld s", static_cast<long long>(r.start.tv_sec),
                  r.start.tv_nsec, static_cast<long long>(r.end.tv_sec), r.end.tv_nsec);
    // With a single measurement the maximum and the average must both equal it. For 5.999999000 s
    // to 6.000001000 s the difference is 2000 ns, which gives 2 us although the nanosecond field
    // went down.
    EXPECT_EQ(sut.getMaxTimeUs(), r.us) << at;
    EXPECT_DOUBLE_EQ(sut.getAverageTimeUs(), static_cast<double>(r.us)) << at;
    std::uint64_t total = 0;
    for (auto c : sut.getHistogramValues()) {
      total += c;
    }
    // A measurement of 0 us, including one from a clock that went back, still counts as an entry.
    EXPECT_EQ(total, 1u) << at << ": counted once";
  }
}

// The clock is always the creator's choice: there is no watch without one.
static_assert(!std::is_default_constructible_v<Timing>);

// The watch reads the clock it was built with, also after a reset.
TEST_F(MovBaseTimingTest, WatchReadsItsOwnClock) {
  for (clockid_t clock : {CLOCK_MONOTONIC, CLOCK_THREAD_CPUTIME_ID, CLOCK_PROCESS_CPUTIME_ID}) {
    Timing sut(clock);
    ASSERT_TRUE(measureUs(sut, 7));
    EXPECT_EQ(lastScriptedClock(), clock);
    sut.clear();
    ASSERT_TRUE(measureUs(sut, 7));
    EXPECT_EQ(lastScriptedClock(), clock) << "the clock stays";
    EXPECT_EQ(sut.getMaxTimeUs(), 7u);
  }
}

TEST_F(MovBaseTimingTest, HistogramMergesWhenScaleIsExceeded) {
  Timing sut(CLOCK_MONOTONIC);
  ASSERT_TRUE(measureUs(sut, 5));
  ASSERT_TRUE(measureUs(sut, 15));
  EXPECT_EQ(sut.getHistogramScaleUs(), 10u);
  // At a scale of 10 us the value 250 would need index 25, at 20 us index 12, at 40 us index 6,
  // which fits. The earlier 5 and 15 were in separate buckets and now share bucket 0, so no count
  // is lost. The average comes from the real times, (5 + 15 + 250) / 3 = 90, not from the buckets.
  ASSERT_TRUE(measureUs(sut, 250));
  EXPECT_EQ(sut.getHistogramScaleUs(), 40u);
  TimingHistogram expected{};
  expected[0] = 2;
  expected[6] = 1;
  EXPECT_EQ(sut.getHistogramValues(), expected);
  EXPECT_EQ(sut.getMaxTimeUs(), 250u);
  EXPECT_DOUBLE_EQ(sut.getAverageTimeUs(), 90.0);
}

TEST_F(MovBaseTimingTest, HugeTimeGrowsScaleUntilItFits) {
  Timing sut(CLOCK_MONOTONIC);
  ASSERT_TRUE(measureUs(sut, 1000000000ull));
  std::uint64_t total = 0;
  for (auto c : sut.getHistogramValues()) {
    total += c;
  }
  EXPECT_EQ(total, 1u);
  // The integer division gives the bucket index, which must lie inside the histogram. The total
  // above shows that the entry was not dropped on the way.
  EXPECT_LT(1000000000ull / sut.getHistogramScaleUs(), TIMING_HISTOGRAM_SIZE);
}

TEST_F(MovBaseTimingTest, AverageIsZeroBeforeMeasurementAndClearResets) {
  Timing sut(CLOCK_MONOTONIC);
  EXPECT_EQ(sut.getAverageTimeUs(), 0.0);
  sut.startStopWatch();
  sut.endStopWatch();
  // 1000 us makes the scale grow beyond 10, so the check after clear proves that the scale is
  // reset along with the counts.
  ASSERT_TRUE(measureUs(sut, 1000));
  sut.clear();
  EXPECT_EQ(sut.getMaxTimeUs(), 0u);
  EXPECT_EQ(sut.getAverageTimeUs(), 0.0);
  EXPECT_EQ(sut.getHistogramScaleUs(), 10u);
  EXPECT_EQ(sut.getHistogramValues(), TimingHistogram{});
}

TEST_F(MovBaseTimingTest, StopWatchMeasuresOneEntry) {
  Timing sut(CLOCK_MONOTONIC);
  {
    // The measurement ends in the destructor, so the inner block has to close before the histogram
    // is read.
    TimingScope scope(sut);
  }
  std::uint64_t total = 0;
  for (auto c : sut.getHistogramValues()) {
    total += c;
  }
  EXPECT_EQ(total, 1u);
}

// Position log

class MovBasePosLogHelperTest : public testing_support::FpCleanTest {};

TEST_F(MovBasePosLogHelperTest, RendersNewestFirst) {
  PosLogHelper sut;
  sut.addPosToLog(1.0);
  sut.addPosToLog(2.0);
  std::string expected = "posList: 2.00000000; 1.00000000; ";
  // The log has eight places, and those not yet written are rendered as zero.
  for (int i = 0; i < 6; ++i) {
    expected += "0.00000000; ";
  }
  EXPECT_EQ(std::string(sut.getLogString()), expected);
}

TEST_F(MovBasePosLogHelperTest, OverwritesOldestAndCutsLongText) {
  PosLogHelper sut;
  for (int i = 0; i < 9; ++i) {
    sut.addPosToLog(i);
  }
  std::string text = sut.getLogString();
  EXPECT_EQ(text.rfind("posList: 8.00000000; 7.00000000; ", 0), 0u);
  // Nine values go into eight places, so the first one, 0, is gone. The search works because the
  // values stop at 8: a 10 would also contain this text.
  EXPECT_EQ(text.find("0.00000000;"), std::string::npos);
  for (int i = 0; i < 8; ++i) {
    // One such entry takes 24 characters with its separator. Eight of them and the 9 characters of
    // "posList: " make 201, just over the 198 that fit.
    sut.addPosToLog(-123456789012.0);
  }
  text = sut.getLogString();
  EXPECT_LE(text.size(), 198u);
}

// A position whose text alone is longer than the whole log: the log is cut
// at its end and holds only the digits of that position.
TEST_F(MovBasePosLogHelperTest, AHugePositionFillsTheLogWithItsOwnDigits) {
  PosLogHelper sut;
  sut.addPosToLog(-1e300);
  const std::string text = sut.getLogString();
  ASSERT_EQ(text.size(), 198u);
  EXPECT_EQ(text.rfind("posList: -1", 0), 0u);
  // The prefix with sign and first digit takes 11 characters, so the remaining 187 must be digits:
  // neither decimal point nor separator is reached.
  EXPECT_EQ(text.find_first_not_of("0123456789", 11), std::string::npos);
}

// Dynamic limits

class MovBaseDynamicLimitsTest : public FpCleanTest {};

TEST_F(MovBaseDynamicLimitsTest, MeaningfulLimitsReferenceValues) {
  // With 0.5 as the last argument the cap is four times the middle one: 1 gives 4, and 4 gives 16
  // for the jerk. Values below the cap pass unchanged, but a jerk of 0 counts as unset and becomes
  // the cap.
  EXPECT_DOUBLE_EQ(DynamicLimitsHelper::getMeaningfulAccLimit(10.0, 1.0, 0.5), 4.0);
  EXPECT_DOUBLE_EQ(DynamicLimitsHelper::getMeaningfulAccLimit(3.0, 1.0, 0.5), 3.0);
  EXPECT_DOUBLE_EQ(DynamicLimitsHelper::getMeaningfulJrkLimit(0.0, 4.0, 0.5), 16.0);
  EXPECT_DOUBLE_EQ(DynamicLimitsHelper::getMeaningfulJrkLimit(5.0, 4.0, 0.5), 5.0);
}

TEST_F(MovBaseDynamicLimitsTest, TruncToIntegerReferenceValues) {
  struct Case {
    double value, reference, factor, expected;
  };
  const Case cases[] = {
      {123.456, 200.0, 0.01, 123.0},  {12.345, 200.0, 0.01, 12.3}, {12.345, 0.5, 0.01, 12.34},
      {12.345, 0.05, 0.01, 12.345},   {0.5, 3.0, 0.01, 0.5},       {7.77, 7.77, 1e10, 7.77},
      {-123.456, 200.0, 0.01, -123.0},
  };
  for (const auto& c : cases) {
    // The smaller the reference, the more digits stay: 12.345 keeps one decimal with 200, two with
    // 0.5 and all three with 0.05. Negative values go toward zero, so -123.456 gives -123 and not
    // -124.
    EXPECT_DOUBLE_EQ(DynamicLimitsHelper::truncToInteger(c.value, c.reference, c.factor), c.expected) << c.value;
  }
}

TEST_F(MovBaseDynamicLimitsTest, GetMeaningfulLimitsCapsAndRounds) {
  double jrkAcc = 0.0;  // outside the meaningful range
  double jrkDec = 50.0;
  double acc = 10.0;
  double dec = 3.0;
  // The four limits are changed in place, and the order matters: the accelerations are capped
  // first and the jerks follow from the results. Here acc drops from 10 to 4 and jrkAcc becomes 4
  // * 4 = 16; from the uncapped 10 it would be 40. In the same way dec = 3 limits jrkDec to 12.
  DynamicLimitsHelper::getMeaningfulLimits(jrkAcc, jrkDec, acc, dec, 1.0, 0.5, 0.01);
  EXPECT_DOUBLE_EQ(acc, 4.0);
  EXPECT_DOUBLE_EQ(dec, 3.0);
  EXPECT_DOUBLE_EQ(jrkAcc, 16.0);
  EXPECT_DOUBLE_EQ(jrkDec, 12.0);
}

}  // namespace
