/*
 * Checks the state an axis shares between threads (set-points, history, extremes, overrides and
 * probe values) together with the critical section helper and the manager of external data parts.
 * The single-threaded cases pin down values after a sequence of calls, so the order of their
 * statements matters. The set-point and probe cases with a writer thread fill a record with one
 * number, so that a mix of two writes shows up as unequal fields. Cases that look at traces put a
 * recorder behind the global trace pointer and hand the buffered trace back when they are done.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>

#include "motion/core/critical_section_helper.h"
#include "motion/core/data/axs_data.h"
#include "motion/core/testing/write_seams.h"
#include "overlap.h"
#include "testing/fp_guard.h"
#include "trace_recorder.h"

using namespace motion::core;
using namespace motion::core::data;

namespace {

class AxsDataTest : public testing_support::FpCleanTest {
 protected:
  // Stands before data because members are built in declaration order and data is constructed from
  // it. The level must be zero here: a raised level pulls the velocity override down to 0.0, and
  // NewDataDefaults expects 1.0.
  std::atomic<ErrLevel> errLevel{static_cast<ErrLevel>(0)};
  AxsData data{errLevel};
};

TEST_F(AxsDataTest, NewDataDefaults) {
  EXPECT_EQ(data.getDevErrType(), cfg::NO_DEVICE_ERR_INFO);
  EXPECT_FALSE(data.isHomed());
  ActualProbeValueT probe;
  ASSERT_TRUE(data.getProbeValue(cmd::probe::probe1)->getValue(probe));
  // A probe that was never written already reads as valid, with zero values. Invalid means that a
  // read met a write, not that no measurement exists.
  EXPECT_TRUE(probe.valid);
  EXPECT_EQ(probe.values[0], 0.0);
  const cfg::AxsLimT max = data.getMaxLimitValues();
  // These are start values, not measured extremes. The first update replaces them even where they
  // are larger: in MaximumValues velPos goes from 0.1 to 0.0 and trqNeg from 10.0 to 2.0.
  EXPECT_EQ(max.posMin, -1.0);
  EXPECT_EQ(max.velPos, 0.1);
  EXPECT_EQ(max.trqNeg, 10.0);
  EXPECT_EQ(data.getProbeValue(static_cast<cmd::probe::ProbeIndex>(2)), nullptr);
  EXPECT_DOUBLE_EQ(data.getVelOverrideData().getActiveOverrideValue(), 1.0);
}

TEST_F(AxsDataTest, HistoryCountersAndDerivatives) {
  data.setActualPos(1.0);
  data.setActualPos(2.0);
  // Offset 0 is the newest position and negative offsets go back in time. After writing 1.0 and
  // 2.0, offset -2 reaches an entry that was not written yet and reads 0.0.
  EXPECT_EQ(data.getOldActualPosition(0), 2.0);
  EXPECT_EQ(data.getOldActualPosition(-1), 1.0);
  EXPECT_EQ(data.getOldActualPosition(-2), 0.0);
  data.setActualData(ActualAxsDataT{5.0, 0, 0, 0, 0});  // does not write the history
  EXPECT_EQ(data.getOldActualPosition(0), 2.0);

  // Removing a slave when there are none leaves the unsigned count at 0 instead of wrapping round
  // to a huge number.
  data.removeSyncSlave();
  EXPECT_EQ(data.getSyncSlavesCnt(), 0u);
  // Three bad telegrams followed by a good one: the good one ends the current run of errors, so
  // that counter returns to 0, while the total keeps its 3.
  for (int i = 0; i < 3; ++i) {
    data.newATTelegram(false);
  }
  data.newATTelegram(true);
  EXPECT_EQ(data.getCurrentAtTelegramErrorsCnt(), 0u);
  EXPECT_EQ(data.getAllAtTelegramErrorsCnt(), 3u);

  // The position at the derivatives reads as the set-point position until it gets a value of its
  // own. Here it follows 4.0, is set apart to 3.0, and returns to 4.0 after the reset.
  data.setIpoPos(4.0);
  EXPECT_EQ(data.getIpoPosAtDerivatives(), 4.0);
  data.setIpoPosAtDerivatives(3.0);
  EXPECT_EQ(data.getIpoPosAtDerivatives(), 3.0);
  data.resetIpoPosAtDerivatives();
  EXPECT_EQ(data.getIpoPosAtDerivatives(), 4.0);

  data.setAxisBeltValue(1.5);
  data.setAxisBeltValue(2.5);
  EXPECT_EQ(data.getAxisBeltValuePre(), 1.5);
  // The setter answers with the mode that was in force before the call, so the first call gives
  // the normal mode and the repeated one gives the mode just set.
  EXPECT_EQ(data.setDriveSLSOperationMode(SOM_SAFE_HOLD), SOM_NORMAL_MODE);
  EXPECT_EQ(data.setDriveSLSOperationMode(SOM_SAFE_HOLD), SOM_SAFE_HOLD);
}

TEST_F(AxsDataTest, RestoreCallbacksByNameOfFifteenCharacters) {
  int which = 0;
  // Both names agree in their first 15 characters, "slave_axis_0123", and the stored name is cut
  // there. The second call therefore replaces the first entry instead of adding one. Each lambda
  // records its number in which and still returns true.
  data.addRestoreGantrySlaveCallback("slave_axis_0123456", [&](IObjAxs*, const char*) { return (which = 1) > 0; });
  data.addRestoreGantrySlaveCallback("slave_axis_0123456789", [&](IObjAxs*, const char*) { return (which = 2) > 0; });
  auto callbacks = data.getRestoreGantrySlaveCallbacks();
  ASSERT_EQ(callbacks.size(), 1u);
  EXPECT_STREQ(callbacks[0].name, "slave_axis_0123");
  // The size alone would not show which of the two callbacks survived; calling it does.
  callbacks[0].callback(nullptr, "");
  EXPECT_EQ(which, 2);
  data.addRestoreGantrySlaveCallback("other", [](IObjAxs*, const char*) { return true; });
  // An unknown name removes nothing. The name in the next call is cut in the same way as on
  // adding, so the long form finds the shortened entry and leaves "other" as the last one.
  data.removeRestoreGantrySlaveCallback("nothing");
  data.removeRestoreGantrySlaveCallback("slave_axis_0123456");
  callbacks = data.getRestoreGantrySlaveCallbacks();
  ASSERT_EQ(callbacks.size(), 1u);
  EXPECT_STREQ(callbacks[0].name, "other");
  // A slave without a name is kept under the empty name.
  data.addRestoreGantrySlaveCallback(nullptr, [](IObjAxs*, const char*) { return true; });
  callbacks = data.getRestoreGantrySlaveCallbacks();
  ASSERT_EQ(callbacks.size(), 2u);
  EXPECT_STREQ(callbacks[1].name, "");
  // Null on removal matches the entry with the empty name, so a slave added without a name can
  // leave again.
  data.removeRestoreGantrySlaveCallback(nullptr);
  EXPECT_EQ(data.getRestoreGantrySlaveCallbacks().size(), 1u);
}

// Gantry slaves join and leave the master while its reset or a homing
// command walks the callbacks in another thread: each walk calls whole
// callbacks of slaves that were there.
TEST_F(AxsDataTest, RestoreCallbacksWalkedWhileSlavesJoinAndLeave) {
  constexpr int kRounds = 4000;
  std::size_t most = 0;
  kernel_test::overlap(
      [&] {
        for (int i = 0; i < kRounds; ++i) {
          // Nine names go round. Removal happens when i modulo 9 is 2, 5 or 8 and then hits
          // slave6, slave0 or slave3, so these three come and go while the other six are only
          // added again under a name already present.
          const std::string name = "slave" + std::to_string(i % 9);
          data.addRestoreGantrySlaveCallback(name.c_str(), [](IObjAxs*, const char* n) { return n != nullptr; });
          if (i % 3 == 2) data.removeRestoreGantrySlaveCallback(("slave" + std::to_string((i + 4) % 9)).c_str());
        }
      },
      [&] {
        // The walker goes through a copy of its own, so a slave that leaves during the loop does
        // not take away the entry being called.
        const auto callbacks = data.getRestoreGantrySlaveCallbacks();
        for (const RestoreGantryElementT& e : callbacks) {
          // Searching backwards from position 0 can match only at the start, which makes this a
          // prefix test. A name caught half written would fail it.
          ASSERT_EQ(std::string(e.name).rfind("slave", 0), 0u) << e.name;
          ASSERT_TRUE(e.callback && e.callback(nullptr, e.name));
        }
        most = std::max(most, callbacks.size());
      });
  // Nine distinct names give at most nine entries. A larger list would mean that adding a known
  // name had made a duplicate.
  EXPECT_LE(most, 9u);
}

// A probe index outside the two channels is traced and answered with null;
// the drive safety operation mode is traced by its name, only on a change.
class AxsDataTraced : public AxsDataTest {
 protected:
  void fpSetUp() override {
    DebugTrace::setTraceEnablingState(common::log::trace::EnablingState(true, true, true));
    DebugTrace::setGTrace(&m_trace);
  }
  // The recorder is a member of the fixture, so the global pointer must leave it before the
  // fixture is destroyed.
  void fpTearDown() override { DebugTrace::setGTrace(DebugTrace::getBufferedTrace()); }
  movtest::TraceRecorder m_trace;
};

TEST_F(AxsDataTraced, ABadProbeIndexAndASafetyModeChangeAreTraced) {
  // The index is held as a plain unsigned number so that values outside the enumeration can be
  // listed. The largest one also shows that the trace prints it unsigned, as 4294967295 and not as
  // -1.
  const struct {
    std::uint32_t index;
    bool found;
    const char* trace;  // null: no trace
  } probes[] = {
      {0, true, nullptr},
      {1, true, nullptr},
      {2, false, "Invalid probe index given: 2"},
      {0xFFFFFFFFu, false, "Invalid probe index given: 4294967295"},
  };
  // The reference to const selects the const overload, so the loop covers both ways to the probe
  // and can demand the same pointer from each.
  const AxsData& constData = data;
  for (const auto& c : probes) {
    const auto index = static_cast<cmd::probe::ProbeIndex>(c.index);
    m_trace.clear();
    const IProbeValue* probe = data.getProbeValue(index);
    const IProbeValue* constProbe = constData.getProbeValue(index);
    EXPECT_EQ(probe != nullptr, c.found) << c.index;
    EXPECT_EQ(constProbe, probe) << c.index;
    if (c.trace == nullptr) {
      EXPECT_EQ(m_trace.count("Invalid probe index"), 0u) << c.index;
    } else {
      // Two traces are expected because the index is looked up twice per row, once through each
      // overload.
      EXPECT_EQ(m_trace.count(c.trace), 2u) << c.trace;
      EXPECT_TRUE(m_trace.contains(c.trace, movtest::MSG)) << c.trace;
    }
  }
  EXPECT_NE(data.getProbeValue(cmd::probe::probe1), data.getProbeValue(cmd::probe::probe2));

  // The rows build on each other: previous is the mode set by the row before, starting from the
  // normal mode of new data. Moving a row means adapting its neighbours.
  const struct {
    DriveSafetyOperationMode mode;
    DriveSafetyOperationMode previous;
    const char* trace;  // null: no trace
  } modes[] = {
      {SOM_NORMAL_MODE, SOM_NORMAL_MODE, nullptr},
      {SOM_SAFE_LIMITED_SPEED, SOM_NORMAL_MODE, "Set drive safety operation mode to SOM_SAFE_LIMITED_SPEED"},
      {SOM_SAFE_LIMITED_SPEED, SOM_SAFE_LIMITED_SPEED, nullptr},
      {SOM_SAFE_HOLD, SOM_SAFE_LIMITED_SPEED, "Set drive safety operation mode to SOM_SAFE_HOLD"},
      {static_cast<DriveSafetyOperationMode>(7), SOM_SAFE_HOLD,
       "Set drive safety operation mode to UNDEFINED SAFETY OPERATION MODE"},
      {SOM_NORMAL_MODE, static_cast<DriveSafetyOperationMode>(7), "Set drive safety operation mode to SOM_NORMAL_MODE"},
  };
  // Clearing the recorder first limits the counts to one call. The row with the value 7 shows that
  // a mode without a name is still stored and returned as it is; only its trace text falls back to
  // the undefined wording.
  for (const auto& c : modes) {
    m_trace.clear();
    EXPECT_EQ(data.setDriveSLSOperationMode(c.mode), c.previous) << c.mode;
    EXPECT_EQ(data.getDriveSLSOperationMode(), c.mode);
    if (c.trace == nullptr) {
      EXPECT_EQ(m_trace.count("Set drive safety operation mode"), 0u) << "unchanged " << c.mode;
    } else {
      EXPECT_EQ(m_trace.count("Set drive safety operation mode"), 1u) << c.trace;
      EXPECT_TRUE(m_trace.contains(c.trace, movtest::MSG)) << c.trace;
    }
  }
}

TEST_F(AxsDataTest, MaximumValues) {
  // Velocity -3.0 and acceleration 1.0 have opposite signs, so the axis is braking: 1.0 and the
  // jerk 7.0 count for deceleration, and acc stays 0.0. Negative directions are kept as
  // magnitudes, which turns velocity -3.0 into velNeg 3.0 and torque -2.0 into trqNeg 2.0.
  data.setIpoData(IpoAxsDataT{0.5, -3.0, 1.0, 7.0, 0, 0, 0, false, -2.0});
  data.updateMaxLimitValues();
  cfg::AxsLimT max = data.getMaxLimitValues();
  EXPECT_EQ(max.posMin, 0.5);
  EXPECT_EQ(max.velNeg, 3.0);
  EXPECT_EQ(max.velPos, 0.0);
  EXPECT_EQ(max.dec, 1.0);  // braking
  EXPECT_EQ(max.jerkDec, 7.0);
  EXPECT_EQ(max.acc, 0.0);
  EXPECT_EQ(max.trqNeg, 2.0);
  // Now the extremes accumulate: position -0.5 lowers posMin, while posMax keeps the earlier 0.5.
  // With velocity 0.0 there is nothing to brake, so acceleration -2.0 counts as acc 2.0.
  data.setIpoData(IpoAxsDataT{-0.5, 0.0, -2.0, 0, 0, 0, 0, false, 1.0});
  data.updateMaxLimitValues();
  max = data.getMaxLimitValues();
  EXPECT_EQ(max.posMin, -0.5);
  EXPECT_EQ(max.posMax, 0.5);
  EXPECT_EQ(max.acc, 2.0);
  // After a reset the next update starts afresh from the current set-point. That is why posMax
  // becomes -0.5, below its former 0.5, and velNeg falls from 3.0 to 0.0.
  data.resetMaxLimitValues();
  data.updateMaxLimitValues();
  max = data.getMaxLimitValues();
  EXPECT_EQ(max.posMax, -0.5);
  EXPECT_EQ(max.velNeg, 0.0);
}

TEST(OverrideData, VelocityOverrideDropsToZeroAndBack) {
  std::atomic<bool> interrupt{false};
  std::atomic<ErrLevel> level{static_cast<ErrLevel>(0)};
  // The override keeps watching both atomics: the cases below change them after construction and
  // expect the next read to follow.
  OverrideDataVel vel(interrupt, level);
  vel.setOverrideValueUser(0.5);
  EXPECT_EQ(vel.getActiveOverrideValue(), 0.5);
  // Forcing covers the user's value without overwriting it. The active value is 1.0 while the
  // stored 0.5 stays readable and comes back after the reset.
  vel.force100PercentUserOverride(true);
  EXPECT_EQ(vel.getActiveOverrideValue(), 1.0);
  EXPECT_EQ(vel.getOverrideValueUser(), 0.5);

  struct Case {
    const char* what;
    std::function<void()> raise, clear;
  } cases[] = {
      {"error level", [&] { level = ErrLevel::LIGHT; }, [&] { level = static_cast<ErrLevel>(0); }},
      {"interrupt", [&] { interrupt = true; }, [&] { interrupt = false; }},
      {"stop condition", [&] { vel.setInternalStopCondition(KIN_ABORT, true); },
       [&] { vel.setInternalStopCondition(KIN_ABORT, false); }},
      {"belt sync waits", [&] { vel.setInternalStopCondition(BELT_SYNC_WAIT_FOR_START, true); },
       [&] { vel.setInternalStopCondition(BELT_SYNC_WAIT_FOR_START, false); }},
  };
  // The bits the state nodes and the belt synchronisation pass.
  static_assert(KIN_ABORT == 1 && BELT_SYNC_WAIT_FOR_START == 2);
  // The 100 percent force is still on during these cases. Each one therefore shows that a stop
  // reason wins over the force, and that the value returns to 1.0, not to the user's 0.5, once the
  // reason is gone.
  for (const Case& c : cases) {
    c.raise();
    EXPECT_EQ(vel.getActiveOverrideValue(), 0.0) << c.what;
    c.clear();
    EXPECT_EQ(vel.getActiveOverrideValue(), 1.0) << c.what;
  }

  // Stop conditions are independent bits. With 1 and 2 set, clearing 1 leaves 2, and one remaining
  // bit is enough to hold the override at 0.0.
  vel.setInternalStopCondition(std::uint64_t{1}, true);
  vel.setInternalStopCondition(std::uint64_t{2}, true);
  vel.setInternalStopCondition(std::uint64_t{1}, false);
  EXPECT_FALSE(vel.getInternalStopCondition(KIN_ABORT));
  EXPECT_TRUE(vel.getInternalStopCondition(BELT_SYNC_WAIT_FOR_START));
  EXPECT_EQ(vel.getActiveOverrideValue(), 0.0);
  // The reset drops the stop bits and the force but keeps the user's value, so the active override
  // is 0.5 and not 1.0.
  vel.reset();
  EXPECT_FALSE(vel.getInternalStopCondition(BELT_SYNC_WAIT_FOR_START));
  EXPECT_FALSE(vel.getForce100PercentUserOverride());
  EXPECT_EQ(vel.getActiveOverrideValue(), 0.5);

  // The acceleration override is built without an interrupt flag or error level, and a stop
  // condition does not lower it: it stays at 1.0 where the velocity override would drop to 0.0.
  OverrideDataAcc acc;
  acc.setInternalStopCondition(KIN_ABORT, true);
  EXPECT_EQ(acc.getActiveOverrideValue(), 1.0);
}

// The cycle's reads of a master's set-point and of single set-point fields
// while the master's job writes whole set-points and single fields: the
// record always comes from one write, a single field is one written value.
TEST_F(AxsDataTest, SetPointReadsWhileWritten) {
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 1; !stop.load(std::memory_order_relaxed); ++i) {
      IpoAxsDataT d;
      // One whole number goes into each of these fields, and the flag tells whether it is odd. The
      // single write that follows adds a half to the velocity, so a reader can tell which of the
      // two writes it met.
      d.pos = d.vel = d.acc = d.jrk = d.posOrig = d.distToTarget = d.posAtDerivatives = d.trq = i;
      d.derivIsNumerical = (i & 1) != 0;
      data.setIpoData(d);
      data.setIpoVel(i + 0.5);
    }
  });
  for (int n = 0; n < 100000; ++n) {
    const IpoAxsDataT r = data.getIpoData();
    ASSERT_EQ(r.pos, std::floor(r.pos));
    // For round 7 the velocity may be 7, from the whole record, or 7.5, from the single write
    // after it. A 6.5 beside position 7 would be a leftover of the round before.
    ASSERT_TRUE(r.vel == r.pos || r.vel == r.pos + 0.5) << r.pos << " " << r.vel;
    ASSERT_EQ(r.acc, r.pos);
    ASSERT_EQ(r.jrk, r.pos);
    ASSERT_EQ(r.posOrig, r.pos);
    ASSERT_EQ(r.posAtDerivatives, r.pos);
    ASSERT_EQ(r.trq, r.pos);
    ASSERT_EQ(r.derivIsNumerical, (static_cast<long long>(r.pos) & 1) != 0);
    // The single getter is checked on its own. The writer stores only whole accelerations, so a
    // fraction would be a value that was never written.
    const double acc = data.getIpoAcc();
    ASSERT_EQ(acc, std::floor(acc));
  }
  stop = true;
  writer.join();
  // With the writer joined nothing changes any more, so the whole record and the single getters
  // must agree exactly.
  IpoAxsDataT last = data.getIpoData();
  const IpoAxsDataT dyn = data.getIpoData();
  EXPECT_EQ(dyn.pos, last.pos);
  EXPECT_EQ(dyn.vel, last.vel);
  EXPECT_EQ(dyn.acc, last.acc);
  EXPECT_EQ(dyn.jrk, last.jrk);
  EXPECT_EQ(data.getIpoTrq(), last.trq);
  EXPECT_EQ(data.getFlagIpoDerivIsNumerical(), last.derivIsNumerical);
  EXPECT_EQ(data.getIpoPosOrig(), last.posOrig);
}

TEST(ProbeValue, ReaderBetweenTheWritersHalvesSeesInvalid) {
  ProbeValue probe;
  ActualProbeValueT out;
  out.valid = true;
  // The hook runs inside the write, between its two halves, and reads the same probe there. Since
  // out.valid was set to true beforehand, a false afterwards can only come from that read.
  motion::core::testing::atNextProbeWrite([&](const ProbeValue& p, std::uint16_t) { p.getValue(out); });
  probe.setValue(ActualProbeValueT{});
  EXPECT_FALSE(out.valid);
  probe.getValue(out);
  EXPECT_TRUE(out.valid);
  EXPECT_EQ(out.leading, 100u);  // not written by the reader
}

TEST(ProbeValue, CounterRestartsAfterSixThousand) {
  ProbeValue probe;
  ActualProbeValueT v;
  std::uint16_t inWrite = 0;  // the odd counter of the last write
  motion::core::testing::atEveryProbeWrite([&](const ProbeValue&, std::uint16_t counter) { inWrite = counter; });
  // Each write moves the counter on by two and is odd in between, so write n shows 2n - 1. Write
  // 3000 ends at exactly 6000, which does not restart it yet; write 3001 shows 6001 and ends at
  // 6002, and the next one begins again from 0.
  for (int i = 0; i < 3001; ++i) {
    probe.setValue(v);
  }
  EXPECT_EQ(inWrite, 6001u);  // 6002 once written
  probe.setValue(v);
  EXPECT_EQ(inWrite, 1u);  // restarted at 0 before the increment
  // The hook refers to the local inWrite, so it has to be taken out before the test returns.
  motion::core::testing::atEveryProbeWrite({});
}

TEST(ProbeValue, ReadsConsistentlyWhileWritten) {
  ProbeValue probe;
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    ActualProbeValueT v;
    for (std::uint32_t i = 1; !stop.load(); ++i) {
      // The same number goes into the values and the info words, so a read that mixed two writes
      // would show two different numbers.
      for (double& x : v.values) x = i;
      for (std::uint32_t& x : v.info) x = i;
      probe.setValue(v);
      // On a loaded machine a writer that never yields can starve every read.
      std::this_thread::yield();
    }
  });
  int consistent = 0;
  for (int n = 0; n < 200000; ++n) {
    ActualProbeValueT out;
    probe.getValue(out);
    // An invalid read is an allowed answer when a write is in progress, so it is skipped. The
    // count of valid reads is checked at the end, since otherwise a probe that always answered
    // invalid would pass.
    if (!out.valid) {
      continue;
    }
    ++consistent;
    for (int i = 1; i < 3; ++i) ASSERT_EQ(out.values[i], out.values[0]);
    for (int i = 0; i < 5; ++i) ASSERT_EQ(static_cast<double>(out.info[i]), out.values[0]);
  }
  stop = true;
  writer.join();
  EXPECT_GT(consistent, 0);
}

TEST(CriticalSectionHelper, ShutEnterLeave) {
  CriticalSectionHelper cs(0x10, 0x1, 0x10);
  // A new section is shut: entering fails until it has been enabled.
  EXPECT_FALSE(cs.enterCriticalSection());
  cs.enableCriticalSection();
  EXPECT_TRUE(cs.enterCriticalSection());
  EXPECT_TRUE(cs.enterCriticalSection());  // the state is E both times
  cs.exitCriticalSection();
  // One exit leaves nobody inside (the state is 0, not a count): shutting
  // succeeds at the first look.
  EXPECT_TRUE(cs.requestDisableAndBlockUntilWeAreNotInTheCriticalSectionAnymore(1));
  cs.enableCriticalSection();
  // With zero looks allowed the request cannot confirm that nobody is inside, so it answers false
  // even though the section is empty. It has shut the section all the same.
  EXPECT_FALSE(cs.requestDisableAndBlockUntilWeAreNotInTheCriticalSectionAnymore(0));
  EXPECT_FALSE(cs.isCriticalSectionEnabled());
  cs.enableCriticalSection();
  EXPECT_TRUE(cs.enterCriticalSection());
  // Never left: the wait gives up and the section stays shut.
  EXPECT_FALSE(cs.requestDisableAndBlockUntilWeAreNotInTheCriticalSectionAnymore(3));
  EXPECT_FALSE(cs.isCriticalSectionEnabled());
  // Leaving works while the section is shut. Once the late exit is made, the repeated request
  // succeeds without the section being enabled in between.
  cs.exitCriticalSection();
  EXPECT_TRUE(cs.requestDisableAndBlockUntilWeAreNotInTheCriticalSectionAnymore(3));
}

TEST(CriticalSectionHelper, RealTimeThreadNeverInsideWhileShut) {
  CriticalSectionHelper cs(0x10, 0x1, 0x10);
  cs.enableCriticalSection();
  std::atomic<bool> stop{false};
  std::atomic<int> inside{0};
  std::atomic<int> violations{0};
  std::atomic<bool> shut{false};
  std::thread rt([&] {
    while (!stop.load()) {
      if (cs.enterCriticalSection()) {
        // The flag is raised after entering and lowered before leaving, so it lies wholly within
        // the stay. When the request reports that nobody is inside, the flag must already be 0.
        inside.store(1);
        if (shut.load()) {
          violations.fetch_add(1);
        }
        inside.store(0);
        cs.exitCriticalSection();
      }
    }
  });
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(cs.requestDisableAndBlockUntilWeAreNotInTheCriticalSectionAnymore(1000));
    // The order matters: shut is raised only after the request has succeeded and lowered before
    // enabling. If it were still up when the section opens, a proper entry would be counted as a
    // violation.
    shut.store(true);
    EXPECT_EQ(inside.load(), 0);
    shut.store(false);
    cs.enableCriticalSection();
  }
  stop = true;
  rt.join();
  EXPECT_EQ(violations.load(), 0);
}

}  // namespace

#include "motion/core/data/ext_data_mgr.h"
#include "motion/core/debug_trace.h"
#include "motion/core/i_obj.h"

namespace {

// The id tells which creator made the part, and resets counts the calls that the data passes on to
// it.
struct CountingPart : motion::core::data::IExtDataPart {
  explicit CountingPart(int id) : id(id) {}
  void reset(motion::core::IObj*) override { ++resets; }
  int id;
  int resets = 0;
};

class KinStub : public motion::core::IObj {
 public:
  motion::core::ObjectType getObjectType() const override { return motion::core::ObjectType::Kinematics; }
  motion::core::IObjAxs* toIObjAxs() override { return nullptr; }
  motion::core::IObjKin* toIObjKin() override { return nullptr; }
  motion::core::dia::IDia* getDiagnosis() override { return nullptr; }
  const std::atomic<motion::core::ErrLevel>* getErrLevel() const override {
    // Static because the caller gets a pointer to it, which must stay valid beyond this call.
    static const std::atomic<motion::core::ErrLevel> level{static_cast<motion::core::ErrLevel>(0)};
    return &level;
  }
  bool setErrLevel(motion::core::ErrLevel, bool) override { return false; }
};

TEST(ExtDataMgr, SlotsStayWithTheirHandles) {
  using namespace motion::core::data;
  ExtDataMgr mgr;
  auto creator = [](int id) {
    return ExtObjDataCreatorFct([id](motion::core::IObj*) { return std::make_unique<CountingPart>(id); });
  };
  EXPECT_EQ(mgr.registerDataCreator(motion::core::ObjectType::Kinematics, creator(0)), 0u);
  EXPECT_EQ(mgr.registerDataCreator(motion::core::ObjectType::Kinematics, creator(1)), 1u);
  // Unregistering empties the slot without moving the others up. The second attempt on the same
  // handle is refused.
  EXPECT_TRUE(mgr.unregisterDataCreator(motion::core::ObjectType::Kinematics, 0));
  EXPECT_FALSE(mgr.unregisterDataCreator(motion::core::ObjectType::Kinematics, 0));
  KinStub kin;
  auto data = mgr.createExtData(&kin);
  EXPECT_EQ(data->get(0), nullptr);
  ASSERT_NE(data->get(1), nullptr);
  // Handle 1 still leads to the part of creator 1, although slot 0 is empty. Had the slots closed
  // up, the part would have moved to 0 and callers would hold wrong handles.
  EXPECT_EQ(static_cast<CountingPart*>(data->get(1))->id, 1);
  data->reset(&kin);
  EXPECT_EQ(static_cast<CountingPart*>(data->get(1))->resets, 1);
  // Without an object there is no kind: data without parts.
  auto none = mgr.createExtData(static_cast<motion::core::IObj*>(nullptr));
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->get(0), nullptr);
  EXPECT_EQ(none->get(1), nullptr);
  // System-wide creators are numbered in a list of their own, so these two get handles 0 and 1
  // whatever the object kinds hold. Handle 5 is out of range.
  mgr.registerDataCreator(ExtSysDataCreatorFct([](motion::core::ISystem*) { return nullptr; }));
  mgr.registerDataCreator(ExtSysDataCreatorFct([](motion::core::ISystem*) { return nullptr; }));
  EXPECT_FALSE(mgr.unregisterDataCreator(5));
  EXPECT_TRUE(mgr.unregisterDataCreator(1));
}

// A refused unregistration traces an error naming why, an accepted one a
// message; the range names the last handle of the kind's list.
TEST(ExtDataMgr, UnregistrationsTraceTheirOutcome) {
  using namespace motion::core;
  using namespace motion::core::data;
  movtest::TraceRecorder trace;
  DebugTrace::setTraceEnablingState(common::log::trace::EnablingState(true, true, true));
  DebugTrace::setGTrace(&trace);
  ExtDataMgr mgr;
  auto none = [](ISystem*) { return std::unique_ptr<IExtDataPart>(); };
  mgr.registerDataCreator(ExtSysDataCreatorFct(none));
  mgr.registerDataCreator(ExtSysDataCreatorFct(none));
  mgr.registerDataCreator(ObjectType::Axis, ExtObjDataCreatorFct([](IObj*) { return std::unique_ptr<IExtDataPart>(); }));
  // The rows run in order and change the manager: handle 1 is accepted once and then refused as
  // already unregistered. It still counts as in range, because an emptied slot stays in the list.
  // Two system creators give the range 0..1, the one axis creator 0..0.
  const struct {
    std::function<bool()> call;
    bool accepted;
    const char* text;
  } cases[] = {
      {[&] { return mgr.unregisterDataCreator(5); }, false,
       "Unregister external data creator for system wide data, handle 5, failed: handle out of range (0..1)"},
      {[&] { return mgr.unregisterDataCreator(1); }, true, "Unregister external data creator for system wide data, handle 1"},
      {[&] { return mgr.unregisterDataCreator(1); }, false,
       "Unregister external data creator for system wide data, handle 1, failed: already unregistered"},
      {[&] { return mgr.unregisterDataCreator(ObjectType::Axis, 2); }, false,
       "Unregister external data creator for object type Axis, handle 2, failed: handle out of range (0..0)"},
      {[&] { return mgr.unregisterDataCreator(ObjectType::Axis, 0); }, true,
       "Unregister external data creator for object type Axis, handle 0"},
      {[&] { return mgr.unregisterDataCreator(ObjectType::Axis, 0); }, false,
       "Unregister external data creator for object type Axis, handle 0, failed: already unregistered"},
  };
  for (const auto& c : cases) {
    trace.clear();
    EXPECT_EQ(c.call(), c.accepted) << c.text;
    const auto lines = trace.lines();
    // Exactly one line per call, so a refusal cannot also leave the message of an accepted call
    // behind.
    ASSERT_EQ(lines.size(), 1u) << c.text;
    EXPECT_EQ(lines[0].text, c.text);
    EXPECT_EQ(lines[0].code, c.accepted ? movtest::MSG : movtest::ERR) << c.text;
  }
  trace.clear();
  mgr.registerDataCreator(ExtSysDataCreatorFct(none));
  EXPECT_TRUE(trace.lines().empty()) << "a registration traces nothing";
  DebugTrace::setGTrace(DebugTrace::getBufferedTrace());
}

}  // namespace
