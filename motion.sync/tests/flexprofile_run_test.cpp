// Running a flex profile's groups on the library's line shaft: the run
// bookkeeping with a group kept in transition, start and stop, the
// calculation, the effective master velocity, the library trace hook and
// the data providers.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "journal_double.h"
#include "motion/core/data_mgr/data_provider_mgr.h"
#include "motion/core/dia/dia.h"
#include "motion/core/unit_helper.h"
#include "motion/sync/debug_trace.h"
#include "motion/sync/diag_collector.h"
#include "motion/sync/flexprofile.h"
#include "motion/sync/frame.h"
#include "test_cmd.h"
#include "testing/fp_guard.h"

namespace motion::sync {
namespace {

using common::log::trace::EnablingState;
using test::JournalDouble;

// Read-only view of the run bookkeeping. It offers no way to force a state, so every change seen
// in these tests comes from the profile's own calls. An index of -1 means that no group is
// running.
class RunFlexprofile : public Flexprofile {
 public:
  std::uint32_t state(unsigned index) const { return m_groups[index].group.accessState.load(); }
  int running() const { return m_runningGroup.load(); }
  int transition() const { return m_transitionGroup.load(); }
};

::FML_SegmentDescriptor poly5(double gain, double range) {
  ::FML_SegmentDescriptor d{};
  d.dGain = gain;
  d.dRange = range;
  d.dLambda = 0.5;
  d.uMaster = 1;
  return d;
}

class FlexprofileRunTest : public testing_support::FpCleanTest {
 protected:
  void fpSetUp() override {
    DebugTrace::setTrace(DebugTrace::getBufferedTrace());
    // Set anew for each test, because the journal checks rely on it and one test switches the
    // third flag, errors, off.
    DebugTrace::setTraceEnablingState(EnablingState(true, true, true));
    // The helper is a member of this fixture while Frame lives on, so fpTearDown must clear the
    // pointer.
    Frame::getInstance().setUnitHelper(&m_units);
    m_dia.init("a1", motion::core::ObjectType::Axis);
    ASSERT_EQ(m_profile.init(&m_dia, "motion/axs/*/state/functions/coupling/sync-motion/flexprofile"), flex_result::OK);
    // All four groups are made VALID, as only a valid group can be locked for a run.
    for (const char* name : {"0", "1", "2", "3"}) {
      FlexprofileGroupData data;
      data.segments = {poly5(90.0, 180.0), poly5(-90.0, 180.0)};
      FlexprofileSegmentAddData add;
      add.law = 1;
      // Law 1 does not need a table: the groups validate although no table of this name is ever
      // added.
      add.pointTableName = std::string("table-") + name;
      data.segmentAddData = {add, add};
      DiagCollector collector;
      ASSERT_EQ(m_profile.setGroup(name, data, kSource, collector), flex_result::OK);
      ASSERT_EQ(m_profile.validate(name, kSource, collector), flex_result::OK) << name;
    }
  }
  void fpTearDown() override { Frame::getInstance().setUnitHelper(nullptr); }

  static constexpr const char* kSource = "motion/axs/a1/cmd/flex";
  motion::core::UnitHelperT m_units;
  motion::core::dia::Dia m_dia;
  RunFlexprofile m_profile;
  DiagDataRT m_diag;
};

TEST_F(FlexprofileRunTest, RunLocksKeepTheGroupInTransitionWhileASwitchWaits) {
  ASSERT_EQ(m_profile.lockForRun(0, m_diag, false), flex_result::OK);
  EXPECT_EQ(m_profile.state(0), data::LOCKED_FOR_RUN);
  // Locking the running group again succeeds and changes nothing, although its state is no longer
  // VALID.
  EXPECT_EQ(m_profile.lockForRun(0, m_diag, false), flex_result::OK);  // the same group again

  // Without switch on position the old group is released at once.
  ASSERT_EQ(m_profile.lockForRun(1, m_diag, false), flex_result::OK);
  EXPECT_EQ(m_profile.state(0), data::VALID);
  EXPECT_EQ(m_profile.state(1), data::LOCKED_FOR_RUN);

  // With it, the old group stays locked in transition.
  ASSERT_EQ(m_profile.lockForRun(2, m_diag, true), flex_result::OK);
  EXPECT_EQ(m_profile.running(), 2);
  EXPECT_EQ(m_profile.transition(), 1);
  EXPECT_EQ(m_profile.state(1), data::LOCKED_FOR_RUN);

  // A third switch while one waits: the running group goes, the transition stays.
  JournalDouble journal;
  // There is room for one group in transition. Group 1 keeps that place, so group 2, which was
  // running but had not yet taken over, goes back to VALID and group 3 runs.
  ASSERT_EQ(m_profile.lockForRun(3, m_diag, true), flex_result::OK);
  EXPECT_EQ(journal.count("Special Case: There is already a flexCmd in transistion."), 1u);
  EXPECT_EQ(m_profile.state(2), data::VALID);
  EXPECT_EQ(m_profile.transition(), 1);

  // Frees only the group in transition, here 1. A second call finds none, returns GROUP_INVALID
  // and writes to the journal.
  ASSERT_EQ(m_profile.releaseAfterTransition(m_diag), flex_result::OK);
  EXPECT_EQ(m_profile.state(1), data::VALID);
  EXPECT_EQ(m_profile.releaseAfterTransition(m_diag), flex_result::GROUP_INVALID);
  EXPECT_EQ(journal.count("Error: No group was locked/inTransition."), 1u);
}

TEST_F(FlexprofileRunTest, AGroupThatIsNotValidLeavesTheRunAsItWas) {
  ASSERT_EQ(m_profile.lockForRun(0, m_diag, false), flex_result::OK);
  // Any edit of this kind takes a VALID group back to UNVALIDATED, which is enough to make it
  // unfit to run.
  ASSERT_EQ(m_profile.setCurveSmithProfileData("1", "edited", kSource, m_diag), flex_result::OK);  // UNVALIDATED
  // The new group is checked before the old one is released. In the other order a refused switch
  // would leave the axis with no locked group.
  EXPECT_EQ(m_profile.lockForRun(1, m_diag, false), 0xF0990003u);
  EXPECT_EQ(m_profile.running(), 0);
  EXPECT_EQ(m_profile.state(0), data::LOCKED_FOR_RUN);
  EXPECT_EQ(m_profile.lockForRun(9, m_diag, false), flex_result::GROUP_INVALID);
  EXPECT_EQ(m_diag.detailDiag, 0x0C550606u);
}

TEST_F(FlexprofileRunTest, StartCalculateAndStop) {
  FML_ElsStart start{};
  start.uGearNumerator = 1;
  // A gear ratio with denominator 0 is refused before any group is locked, so running() is still
  // -1.
  start.uGearDenominator = 0;
  EXPECT_EQ(m_profile.startEls(start, m_diag), flex_result::FAILED);
  EXPECT_EQ(m_diag.mainDiag, 0x090F2505u);
  EXPECT_EQ(m_diag.detailDiag, 0x0C550628u);
  EXPECT_EQ(m_profile.running(), -1);

  start.uGearDenominator = 1;
  // startEls() locks the group named here by itself; no lockForRun() call is needed first.
  start.uProfileGroup = 1;
  m_profile.setCycleTime(1000);
  ASSERT_EQ(m_profile.startEls(start, m_diag), flex_result::OK) << std::hex << m_diag.detailDiag;
  EXPECT_EQ(m_profile.state(1), data::LOCKED_FOR_RUN);
  double master = 0.0;
  double increment = 0.0;
  for (int cycle = 0; cycle < 50; ++cycle) {
    master += 1.0;
    // The master position goes in first and calculate() then works on it. Fifty steps of 1.0 stay
    // inside the first segment, whose range is 180.
    m_profile.updateMasterPosition(master);
    double out1 = 0, out2 = 0, out3 = 0;
    unsigned status = 0;
    ASSERT_EQ(m_profile.calculate(out1, out2, out3, status, m_diag), flex_result::OK) << cycle;
    EXPECT_TRUE(std::isfinite(out1) && std::isfinite(out2) && std::isfinite(out3));
    // Keeps the first output of the last cycle, which is the increment the velocity below is
    // derived from.
    increment = out1;
  }
  // The last master increment per cycle time, from deg per 1 ms into rpm.
  m_profile.setMasterPosUnit(static_cast<motion::core::Unit>(23));  // deg
  m_profile.setMasterVelUnit(static_cast<motion::core::Unit>(72));  // rpm
  // Without this check an increment of 0 would let the velocity comparison pass as 0 against 0.
  EXPECT_NE(increment, 0.0);
  // An increment of 1 deg in 1 ms is 1000 deg/s. One rpm is 360 deg in 60 s, or 6 deg/s, so that
  // gives about 166.67 rpm.
  EXPECT_NEAR(m_profile.getEffMasterVelocity(), increment * 1000.0 / 6.0, 1e-9);
  EXPECT_EQ(m_profile.stopEls(m_diag), flex_result::OK);
  EXPECT_EQ(m_profile.state(1), data::VALID);
  JournalDouble journal;
  // The first stop released the group, so a second one has nothing to unlock and returns
  // GROUP_INVALID.
  EXPECT_EQ(m_profile.stopEls(m_diag), flex_result::GROUP_INVALID);
  EXPECT_EQ(journal.count("Error: No group was locked. That is why you cannot unlock a group!"), 1u);
}

// The aborted frame's previous frame is the newer one whose command takes
// over: a command of the same kind keeps the line shaft, any other stops it.
TEST_F(FlexprofileRunTest, AbortStopsTheLineShaftUnlessTheNextCommandIsOfTheSameKind) {
  struct Case {
    const char* aborted;
    const char* next;  // nullptr: no newer frame
    bool stops;
  };
  // Stops are expected only where a flex command is followed by one of another kind. An aborted
  // gear_in_pos does not own the line shaft and leaves it running, as does an abort with no newer
  // frame.
  const Case cases[] = {
      {"flexprofile", "flexprofile", false}, {"cam_in", "cam_in", false},   {"flexprofile", "gear_in_pos", true},
      {"flexprofile", "cam_in", true},       {"cam_in", "flexprofile", true}, {"gear_in_pos", "flexprofile", false},
      {"flexprofile", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.aborted) + " then " + (c.next != nullptr ? c.next : "none"));
    FML_ElsStart start{};
    start.uGearNumerator = 1;
    start.uGearDenominator = 1;
    start.uProfileGroup = 0;
    ASSERT_EQ(m_profile.startEls(start, m_diag), flex_result::OK);
    kernel_test::TestCmd abortedCmd(true, c.aborted);
    kernel_test::TestCmd nextCmd(true, c.next != nullptr ? c.next : "");
    motion::core::cmd::CmdFrame older(&abortedCmd);
    motion::core::cmd::CmdFrame newer(&nextCmd);
    // An older neighbour of the other kind plays no part.
    kernel_test::TestCmd beforeCmd(true, "gear_in_vel");
    motion::core::cmd::CmdFrame oldest(&beforeCmd);
    older.setNext(&oldest);
    // Links the newer frame on the prev side. For the case without a successor the link is left
    // out, and nextCmd with its empty name is never reached.
    if (c.next != nullptr) older.setPrev(&newer);
    m_profile.abortFlexprofile(&older);
    EXPECT_EQ(m_profile.running(), c.stops ? -1 : 0);
    EXPECT_EQ(m_profile.state(0), c.stops ? data::VALID : data::LOCKED_FOR_RUN);
    // Where the abort kept the shaft running, it is stopped here so that the next case starts with
    // group 0 unlocked.
    if (!c.stops) {
      ASSERT_EQ(m_profile.stopEls(m_diag), flex_result::OK);
    }
  }
}

TEST_F(FlexprofileRunTest, TheEffectiveMasterVelocityNeedsACycleTime) {
  JournalDouble journal;
  m_profile.setMasterPosUnit(static_cast<motion::core::Unit>(23));  // deg
  m_profile.setMasterVelUnit(static_cast<motion::core::Unit>(72));  // rpm
  // No cycle time has been set yet, so it is 0 and would be the divisor. The result is 0.0 with a
  // journal line in place of a division by zero.
  EXPECT_EQ(m_profile.getEffMasterVelocity(), 0.0);
  EXPECT_EQ(journal.count("Flexprofile cycle time is set to 0."), 1u);
  m_profile.setMasterPosUnit(static_cast<motion::core::Unit>(9999));
  m_profile.setCycleTime(1000);
  EXPECT_EQ(m_profile.getEffMasterVelocity(), 0.0);
  EXPECT_EQ(journal.count("Flexprofile master pos unit is invalid: 9999."), 1u);
  // The position unit is still the invalid 9999 at this point, and the missing helper is reported
  // all the same.
  Frame::getInstance().setUnitHelper(nullptr);
  EXPECT_EQ(m_profile.getEffMasterVelocity(), 0.0);
  EXPECT_EQ(journal.count("Flexprofile unit helper is nullpointer."), 1u);
}

TEST_F(FlexprofileRunTest, LibraryTracesBecomeOneLineAndLongOnesAreDropped) {
  JournalDouble journal;
  // The arguments are formatted in and the line break becomes a space, which gives a single
  // journal line.
  FML_traceToHook(0, 0xFFFFFFFFu, "first line\nsecond line %d", 7);
  EXPECT_EQ(journal.count("first line second line 7"), 1u);
  const std::string longText(300, 'x');
  FML_traceToHook(0, 0xFFFFFFFFu, "%s", longText.c_str());
  // Looks for only 200 of the 300 characters, to show that the text is not cut short and logged
  // either.
  EXPECT_EQ(journal.count(std::string(200, 'x')), 0u);
  // Even a short message that would otherwise fit must now stay out of the journal.
  DebugTrace::setTraceEnablingState(EnablingState(true, true, false));  // errors off
  FML_traceToHook(0, 0xFFFFFFFFu, "an error while errors are off");
  EXPECT_EQ(journal.count("an error while errors are off"), 0u);
}

TEST_F(FlexprofileRunTest, DataProvidersLieUnderTheProfilesStateAddress) {
  motion::core::data_mgr::DataProviderMgr providers;
  // Must be in place before the profile registers its providers, since the profile gets no other
  // reference to this manager.
  Frame::getInstance().setDataProviderIF(&providers);
  m_profile.registerFlexprofileDataProviders();
  // The address given to init() with "*" now carries the name from the Dia, "a1".
  const std::string base = "motion/axs/a1/state/functions/coupling/sync-motion/flexprofile";
  for (const char* suffix : {"/event-condition/state", "/execution-info/active-profile", "/execution-info/active-segment",
                             "/cam-table-access-angle", "/effective-master-velocity"}) {
    const void* handle = nullptr;
    EXPECT_EQ(providers.getReadHandle(base + suffix, handle), 0x00100000u) << suffix;
  }
  const void* handle = nullptr;
  ASSERT_EQ(providers.getReadHandle(base + "/execution-info/active-profile", handle), 0x00100000u);
  // Starts at 99 so that the 0 checked below must have come from the provider.
  std::uint64_t value = 99;
  EXPECT_EQ(providers.readNRT(handle, value), 0x00100000u);
  EXPECT_EQ(value, 0u);  // group "0" is the library's current one before any run
  m_profile.unregisterFlexprofileDataProviders();
  EXPECT_NE(providers.getReadHandle(base + "/execution-info/active-profile", handle), 0x00100000u);
  // The provider manager is local to this test, so Frame must let go of it before the test ends.
  Frame::getInstance().setDataProviderIF(nullptr);
}

}  // namespace
}  // namespace motion::sync
