/*
 * Exercises KinData through its setters and getters: brake limits, coordinates, the belt record,
 * safe-area names and switches, tracing, and the store of active joint transformations. Most cases
 * run on a fixture that holds one KinData and the error level it is built from; a derived fixture
 * also installs a trace recorder for the length of a case. Three cases set a writer against a
 * concurrent reader and check that what is read belongs to a single write. The last case reaches
 * the data through an ObjKin instead, and follows who owns a stored transformation.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <type_traits>

#include "motion/core/cfg/coord_systems.h"
#include "motion/core/data/kin_data.h"
#include "motion/core/data/kin_data_active_trafo.h"
#include "motion/core/obj_kin.h"
#include "motion/core/testing/write_seams.h"
#include "overlap.h"
#include "test_joint_trafo.h"
#include "testing/fp_guard.h"
#include "trace_recorder.h"

using namespace motion::core;
using namespace motion::core::data;

namespace {

class KinDataTest : public testing_support::FpCleanTest {
 protected:
  // Stands before data because members are built in declaration order and destroyed in reverse:
  // the level must exist when data is constructed from it and still be there when data goes.
  std::atomic<ErrLevel> errLevel{static_cast<ErrLevel>(0)};
  KinData data{errLevel};
};

TEST_F(KinDataTest, DefaultsAndBrakeLimits) {
  EXPECT_EQ(data.getPLCOpenState(), statemachine::GROUP_OUTDATED);
  EXPECT_EQ(data.getActiveCmdCOS(), cmd::kin::CmdTargetCOS::PCS);
  for (std::uint32_t s : {0u, 1u, 2u}) {
    EXPECT_EQ(data.getIVAJBrakeLimit(static_cast<ipo::IVAJBrakeLimitSelector>(s)), ipo::DONT_BRAKE) << s;
  }
  // Selector 3 lies past the three checked above and is answered with COUNT, so it does not read
  // as DONT_BRAKE.
  EXPECT_EQ(data.getIVAJBrakeLimit(static_cast<ipo::IVAJBrakeLimitSelector>(3)), ipo::COUNT);
  // Neither of the next two writes moves the effective limit: it still reads DONT_BRAKE after the
  // cast value 4 went to the abort selector and after a direct write to the effective selector.
  data.setIVAJBrakeLimit(ipo::BRAKE_LIMIT_ABORT, static_cast<ipo::IVAJBrakeLimit>(4));
  data.setIVAJBrakeLimit(ipo::BRAKE_LIMIT_EFFECTIVE, ipo::BRAKE_WITH_COMMANDED_LIMITS);
  EXPECT_EQ(data.getIVAJBrakeLimit(ipo::BRAKE_LIMIT_EFFECTIVE), ipo::DONT_BRAKE);
  // The effective limit is derived from the other selectors: the interrupt limit shows through
  // first, then the abort limit set after it takes its place.
  data.setIVAJBrakeLimit(ipo::BRAKE_LIMIT_INTERRUPT, ipo::BRAKE_WITH_AXS_REDUCED_LIMITS);
  EXPECT_EQ(data.getIVAJBrakeLimit(ipo::BRAKE_LIMIT_EFFECTIVE), ipo::BRAKE_WITH_AXS_REDUCED_LIMITS);
  data.setIVAJBrakeLimit(ipo::BRAKE_LIMIT_ABORT, ipo::BRAKE_WITH_AXS_CFG_LIMITS);
  EXPECT_EQ(data.getIVAJBrakeLimit(ipo::BRAKE_LIMIT_EFFECTIVE), ipo::BRAKE_WITH_AXS_CFG_LIMITS);
  data.setInterruptActive(true);
  EXPECT_EQ(data.getVelOverrideData().getActiveOverrideValue(), 0.0);
}

TEST_F(KinDataTest, CoordinatesAndBeltData) {
  double pos[16];
  // Each slot holds its own index, so slot 15 must read 15.0; the plain ipo position read below
  // must stay 0.0, as the two positions are stored apart.
  for (int i = 0; i < 16; ++i) pos[i] = i;
  data.setIpoPcsPos(pos);
  EXPECT_EQ(data.getIpoPcsPos()[15], 15.0);
  EXPECT_EQ(data.getIpoPos()[15], 0.0);
  BeltSyncData belt;
  // Every field gets a non-default value first, so that the reset is visible in each of them;
  // values[1] is the one field that must survive it.
  belt.state = 2;
  belt.errorState = 3;
  belt.name = "b";
  belt.values[0] = 1;
  belt.values[1] = 2;
  belt.values[2] = 3;
  belt.value = 4.0;
  data.setBeltSyncData(belt);
  data.resetBeltSyncData();
  const BeltSyncData after = data.getBeltSyncData();
  EXPECT_EQ(after.state, 0);
  EXPECT_EQ(after.errorState, 0);
  EXPECT_EQ(after.name, "");
  EXPECT_EQ(after.values[0], 0u);
  EXPECT_EQ(after.values[1], 2u);  // kept
  EXPECT_EQ(after.values[2], 0u);
  EXPECT_EQ(after.value, 0.0);
}

// The belt synchronisation writes the record in the cycle while the data
// layer and the preparation read it: every read gives one whole record, the
// name belonging to the values written with it.
TEST_F(KinDataTest, BeltRecordReadWholeWhileTheCycleWritesIt) {
  // std::is_const_v is false for a reference, even one to const, so this also pins that the getter
  // returns by value.
  static_assert(std::is_const_v<decltype(data.getBeltSyncDataRef())>, "a write through the copy would be lost");
  constexpr int kRounds = 20000;
  // Only the reading lambda touches this, so it needs no atomic.
  int last = 0;
  kernel_test::overlap(
      [&] {
        for (int i = 1; i <= kRounds; ++i) {
          BeltSyncData rec;
          // All fields derive from the round, so a record can be checked against itself: round 5
          // gives state 5, errorState -5 and values 10, 15, 20. Fields of two rounds in one record
          // would break one of these relations.
          rec.state = i;
          rec.errorState = -i;
          // Longer than any in-place text, so each write replaces the name's buffer.
          rec.name = "belt synchronised with the conveyor " + std::to_string(i);
          rec.value = i;
          for (int k = 0; k < 3; ++k) rec.values[k] = static_cast<std::uint64_t>((k + 2) * i);
          data.setBeltSyncData(rec);
        }
      },
      [&] {
        const BeltSyncData rec = data.getBeltSyncDataRef();
        // The rounds start at 1, so state 0 is the record before the first write, whose name
        // follows no round.
        if (rec.state == 0) return;
        ASSERT_EQ(rec.name, "belt synchronised with the conveyor " + std::to_string(rec.state));
        ASSERT_EQ(rec.errorState, -rec.state);
        ASSERT_EQ(rec.value, rec.state);
        for (int k = 0; k < 3; ++k) ASSERT_EQ(rec.values[k], static_cast<std::uint64_t>((k + 2) * rec.state));
        ASSERT_GE(rec.state, last) << "an older record after a newer one";
        last = rec.state;
      });
  EXPECT_EQ(data.getBeltSyncDataRef().state, kRounds);
}

// The state nodes read the 16 coordinates on the provider's thread while the
// cycle writes them: each read is one copy of one cycle's coordinates, never
// a view into the record the cycle is rewriting.
TEST_F(KinDataTest, PositionsReadWholeWhileTheCycleWritesThem) {
  static_assert(std::is_same_v<decltype(data.getIpoPos()), std::array<double, 16>>, "a copy, not a view");
  static_assert(std::is_same_v<decltype(data.getActualPos()), std::array<double, 16>>, "a copy, not a view");
  constexpr int kRounds = 20000;
  kernel_test::overlap(
      [&] {
        for (int i = 1; i <= kRounds; ++i) {
          // All 16 slots carry the round number, so any two slots that differ within one read come
          // from two writes.
          std::array<double, 16> pos;
          pos.fill(static_cast<double>(i));
          data.setIpoPos(pos.data());
          data.setActualPos(pos.data());
        }
      },
      [&] {
        // The two getters are separate reads and may return different rounds; each array is
        // therefore compared only with its own first element.
        for (const std::array<double, 16>& pos : {data.getIpoPos(), data.getActualPos()}) {
          for (const double v : pos) ASSERT_EQ(v, pos[0]) << "coordinates of two cycles in one read";
        }
      });
  EXPECT_EQ(data.getIpoPos()[15], kRounds);
  EXPECT_EQ(data.getActualPos()[0], kRounds);
}

TEST_F(KinDataTest, SafeCheckEnabledStates) {
  IKinSafeAreaData& area = *data.getKinSafeAreaData();
  area.initEnabledState({"A", "C"}, false);
  // With a null zone list the name is taken without a lookup; the later calls with a list show the
  // refusal.
  ASSERT_TRUE(area.setSafeCheckEnabled("A", false, nullptr));
  ASSERT_TRUE(area.setSafeCheckEnabled("C", false, nullptr));
  // With the flag false, a listed zone goes back to enabled, while C, which is not listed, keeps
  // its entry and stays disabled.
  area.initEnabledState({"A"}, false);
  EXPECT_TRUE(area.getSafeCheckEnabledRef("A")->load());
  EXPECT_FALSE(area.getSafeCheckEnabledRef("C")->load());
  cfg::SafeZones zones(nullptr);  // knows no zone: only configured names are taken
  // With the flag true the list is exclusive: the entry of C, which outlived the shorter list
  // above, is dropped now.
  area.initEnabledState({"A"}, true);
  EXPECT_FALSE(data.getKinSafeAreaData() == nullptr);
  EXPECT_FALSE(area.setSafeCheckEnabled("C", true, &zones));  // C left the configured zones
  EXPECT_TRUE(area.setSafeCheckEnabled("A", true, &zones));

  EXPECT_FALSE(area.setSafeCheckEnabled("unknown", false, &zones));
  EXPECT_TRUE(area.setSafeCheckEnabled("unknown", false, nullptr));
  EXPECT_FALSE(area.getSafeCheckEnabledRef("unknown")->load());
  // A reset forgets the disabled state, and asking for a name it no longer holds still yields a
  // flag to load, which reads enabled.
  area.reset();
  EXPECT_TRUE(area.getSafeCheckEnabledRef("unknown")->load());
}

TEST_F(KinDataTest, LastViolatedZoneName) {
  IKinSafeAreaData& area = *data.getKinSafeAreaData();
  const std::string longName(80, 'z');
  area.setLastSafeZoneViolationName(longName.c_str());
  // The 80 characters do not fit: the copy is cut to 63 so that the terminator takes the last of
  // the 64 places.
  char out[64];
  ASSERT_TRUE(area.getLastSafeZoneViolationName(out));
  EXPECT_EQ(std::strlen(out), 63u);
  area.clearLastSafeZoneViolationName();
  // A cleared name is still a successful read with empty text; a false return is kept for a read
  // that meets a write.
  ASSERT_TRUE(area.getLastSafeZoneViolationName(out));
  EXPECT_STREQ(out, "");
  // Starts as true so that the check below also fails if the hook never ran. The hook places the
  // read inside the next text write, which gives the collision without depending on timing.
  bool readInWrite = true;
  motion::core::testing::atNextTextWrite([&] { readInWrite = area.getLastSafeZoneViolationName(out); });
  area.setLastSafeZoneViolationName("zone");
  EXPECT_FALSE(readInWrite);
  ASSERT_TRUE(area.getLastSafeZoneViolationName(out));
  EXPECT_STREQ(out, "zone");
}

// The interrupt flag is traced on every call, also when it does not
// change; the safety operation mode only when it changes, by its name.
class KinDataTraced : public KinDataTest {
 protected:
  void fpSetUp() override {
    DebugTrace::setTraceEnablingState(common::log::trace::EnablingState(true, true, true));
    DebugTrace::setGTrace(&m_trace);
  }
  // The global trace must not keep pointing at m_trace, which is destroyed with the fixture, so
  // the buffered trace is put back.
  void fpTearDown() override { DebugTrace::setGTrace(DebugTrace::getBufferedTrace()); }
  movtest::TraceRecorder m_trace;
};
TEST_F(KinDataTraced, TheInterruptFlagAlwaysAndTheSafetyModeOnAChangeAreTraced) {
  data.setInterruptActive(false);
  EXPECT_EQ(m_trace.count("Set interrupt flag to FALSE"), 1u) << "traced though already false";
  EXPECT_TRUE(m_trace.contains("Set interrupt flag to FALSE", movtest::MSG));
  data.setInterruptActive(true);
  data.setInterruptActive(true);
  EXPECT_EQ(m_trace.count("Set interrupt flag to TRUE"), 2u);
  EXPECT_TRUE(data.getInterruptActive());

  // The rows run in order on one object: previous is the mode the row above left behind, so a row
  // cannot be moved or removed alone. The first row relies on SOM_NORMAL_MODE being the initial
  // mode, and 7 is a mode without a name of its own.
  const struct {
    DriveSafetyOperationMode mode;
    DriveSafetyOperationMode previous;
    const char* trace;  // null: no trace
  } cases[] = {
      {SOM_NORMAL_MODE, SOM_NORMAL_MODE, nullptr},
      {SOM_SAFE_LIMITED_SPEED, SOM_NORMAL_MODE, "Set safety opertation mode to SOM_SAFE_LIMITED_SPEED"},
      {SOM_SAFE_LIMITED_SPEED, SOM_SAFE_LIMITED_SPEED, nullptr},
      {SOM_SAFE_HOLD, SOM_SAFE_LIMITED_SPEED, "Set safety opertation mode to SOM_SAFE_HOLD"},
      {static_cast<DriveSafetyOperationMode>(7), SOM_SAFE_HOLD,
       "Set safety opertation mode to UNDEFINED SAFETY OPERATION MODE"},
  };
  for (const auto& c : cases) {
    // Cleared for each row, so the counts below cover this one call only.
    m_trace.clear();
    EXPECT_EQ(data.setDriveSLSOperationMode(c.mode), c.previous) << c.mode;
    EXPECT_EQ(data.getDriveSLSOperationMode(), c.mode);
    if (c.trace == nullptr) {
      EXPECT_EQ(m_trace.count("Set safety opertation mode"), 0u) << "unchanged " << c.mode;
    } else {
      EXPECT_EQ(m_trace.count(c.trace), 1u) << c.trace;
      EXPECT_TRUE(m_trace.contains(c.trace, movtest::MSG)) << c.trace;
    }
  }
}

TEST_F(KinDataTest, NamesAndMapsWhileAnotherThreadRebuildsThem) {
  IKinSafeAreaData& area = *data.getKinSafeAreaData();
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; !stop.load(); ++i) {
      // The two names differ in length and text, so a mixture of both would match neither.
      area.setLastSafeZoneViolationName(i % 2 == 0 ? "zoneA" : "zoneB_longer");
      area.initEnabledState({"zoneA", "zoneB"}, i % 3 == 0);
    }
  });
  char out[64];
  for (int n = 0; n < 20000; ++n) {
    // A false return means the read met a write, so there is nothing to judge; an empty text is
    // the state before the first write.
    if (area.getLastSafeZoneViolationName(out)) {
      const std::string s(out);
      ASSERT_TRUE(s.empty() || s == "zoneA" || s == "zoneB_longer") << s;
    }
    // The result does not matter here: the call only has to run against the map that the writer is
    // rebuilding.
    area.setSafeCheckEnabled("zoneA", true, nullptr);
  }
  stop = true;
  writer.join();
}

}  // namespace

namespace {

// A transformation a move command set up is kept as the kinematics' active
// one of its point of work; later commands read it from there, and a reader
// holding the one it replaced keeps it.
TEST(KinDataTrafoStore, TheKernelKinematicsKeepsTheTransformationACommandSetUp) {
  ObjKin kin("k1", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  // The store is a different interface from the one getData returns, so it is reached by a
  // cross-cast, which gives null if the object does not implement it.
  auto* store = dynamic_cast<job::IJobKinActiveJointTrafoStore*>(kin.getData());
  ASSERT_NE(store, nullptr) << "the data a kernel kinematics creates answers the store";
  auto* data = dynamic_cast<KinData*>(kin.getData());
  ASSERT_NE(data, nullptr);

  using kernel_test::TestTrafo;
  auto base = std::make_shared<TestTrafo>("base", joint_trafo::JntTrafoType{}, std::vector<joint_trafo::RequiredAxis>{},
                                          std::nullopt);
  auto ori = std::make_shared<TestTrafo>("ori", joint_trafo::JntTrafoType{}, std::vector<joint_trafo::RequiredAxis>{},
                                         std::nullopt);
  store->storeActiveJointTrafo(0, base);
  store->storeActiveJointTrafo(1, ori);
  store->storeActiveJointTrafo(3, base);  // no such point of work: ignored
  // This copy shares ownership of the transformations, which is why it has to be emptied further
  // down before lifetimes can be checked.
  ActiveJointTrafoDataT active = data->getActiveJointTrafoData();
  EXPECT_EQ(active.trafo[0].get(), base.get());
  EXPECT_EQ(active.trafo[1].get(), ori.get());
  EXPECT_EQ(active.trafo[2], nullptr);

  // A later command's transformation replaces the entry as a whole.
  std::weak_ptr<joint_trafo::IJointTrafo> old = base;
  std::shared_ptr<joint_trafo::IJointTrafo> held = active.trafo[0];
  active = {};
  base.reset();
  auto next = std::make_shared<TestTrafo>("next", joint_trafo::JntTrafoType{}, std::vector<joint_trafo::RequiredAxis>{},
                                          std::nullopt);
  store->storeActiveJointTrafo(0, next);
  EXPECT_EQ(data->getActiveJointTrafoData().trafo[0].get(), next.get());
  EXPECT_FALSE(old.expired()) << "the reader still holds the one it read";
  held.reset();
  EXPECT_TRUE(old.expired()) << "and nobody else keeps it";

  // Releasing entry 0 must leave the other points of work alone, so entry 1 still holds ori.
  data->releaseActiveJointTrafo(0);
  EXPECT_EQ(data->getActiveJointTrafoData().trafo[0], nullptr);
  EXPECT_EQ(data->getActiveJointTrafoData().trafo[1].get(), ori.get());
}

}  // namespace
