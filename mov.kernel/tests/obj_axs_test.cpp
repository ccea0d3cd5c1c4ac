// The axis object on its own and on the simulated drive, and the axis
// profile adapter over the drive's C table.

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "motion/common/ext_dep_mgr.h"
#include "motion/core/obj_stopped.h"
#include "motion/core/obj_axs.h"
#include "motion/core/obj_kin.h"
#include "motion/core/state/i_state_machine.h"
#include "recording_jdh.h"
#include "motion/core/job/job_result.h"
#include "motion/core/cmd/axs/axs_cmd.h"
#include "sim_drive.h"
#include "test_axs_cmd.h"
#include "testing/fp_guard.h"
#include "testing/axis_with_factory.h"
#include "trace_recorder.h"

using namespace motion::core;
using kernel_test::makeMove;
using kernel_test::TestAxsCmd;
using kernel_test::TestAxsFactory;
using statemachine::PlcOpenStateAxis;

namespace {

// Checks axes, movers, encoders and their profile adapters by running them against a simulated
// drive and comparing results, diagnosis codes, error levels and states. The usual order is init,
// registering the drive's table with the adapter, prepareForRunning, then cycles of determineState
// followed by execute: the first takes values in from the drive, the second runs commands and
// sends set-points out. A test steers the run by changing fields of the simulated drive or of a
// test command between these calls. Many tests walk a table of cases and build a new drive,
// factory and axis per row, because an error level stays until it is reset.
constexpr MotionResult OK = 0x140000;

// A fixed global state for the axes under test: it answers the same state whenever it is asked, so
// nothing a test observes can come from a change of the global state. The name is the same for
// whatever state id is passed in.
class GlobalState : public state::IStateMachine {
 public:
  state::StateIDType getState() const override { return state::STATE_CONFIGURATION; }
  const char* getStateName(motion::core::state::StateIDType) const override { return "Configuration"; }
};

// Holds one initialised axis that is not yet connected to the drive. A test that wants the drive
// calls connect(); one that wants a virtual axis calls prepareForRunning() itself. The googletest
// framework builds a new fixture per test, so drive and factory start fresh each time, but they
// are shared by the rows inside one test.
struct AxisTest : testing_support::FpCleanTest {
  // Some tests call this again inside a loop to get a new axis. The drive and the factory are not
  // rebuilt here, so settings a row made on the drive carry over to the next one.
  void fpSetUp() override {
    axis = std::make_unique<testing_support::AxisWithFactory<ObjAxs>>("ax1", &global, &factory, nullptr);
    // A failed ASSERT leaves just this function. When a test body calls fpSetUp() itself, the body
    // goes on after such a failure.
    ASSERT_EQ(axis->init({}, nullptr, nullptr, nullptr), OK);
  }
  void fpTearDown() override { axis.reset(); }
  // The table is registered before the preparation because prepareForRunning() already reads the
  // drive once, for the start value of the actual value filter. Settings made on the drive before
  // this call are therefore seen by that first read.
  void connect() {
    axis->getAxisProfileAdapter()->registerAxisProfile(drive.table());
    ASSERT_EQ(axis->prepareForRunning(), OK);
  }
  // Runs n cycles in the order the axis needs: take in the drive's values, then execute. A change
  // made to the drive before cycle(n) is thus seen by all n reads. The results of both calls are
  // dropped; tests that care about them call the two methods directly.
  void cycle(int n = 1) {
    for (int i = 0; i < n; ++i) {
      axis->determineState();
      axis->execute();
    }
  }
  // The factory hands out its own command object for the type, so a test can fetch the same object
  // with factory.get() before or after and look at it. Adding does not start the command; that
  // takes the next cycle. The id returned serves for getCmdState().
  std::uint64_t addNonBuffered(std::uint32_t type) {
    std::uint64_t id = 0;
    EXPECT_EQ(axis->addCommand(src, factory.get(*axis, type), id), OK) << type;
    return id;
  }
  // Gives the command to the axis and prepares it fully, so that the next cycle can make it the
  // active one. Without the prepare loop the command would still wait in the preparation buffer.
  // Pass a newly made command: once added it belongs to the axis.
  std::uint64_t addBuffered(cmd::ICmd* c) {
    std::uint64_t id = 0;
    EXPECT_EQ(axis->addCommand(src, c, id), OK);
    // Preparation goes in portions. The loop ends on whatever result is not OBJ_STS_MORE_PENDING,
    // an error included, so a failed preparation shows up later in the command's state and not
    // here.
    while (axis->prepare() == OBJ_STS_MORE_PENDING) {
    }
    return id;
  }
  dia::CmdSourceInfo src{dia::CmdSourceType::PLC, 12, "task1"};
  // Members are destroyed in reverse order, so the state, the drive and the factory, to which the
  // axis holds pointers, are still there when the axis goes. Keep the axis last when adding
  // members.
  GlobalState global;
  sim::SimDrive drive;
  TestAxsFactory factory;  // outlives the axis: its commands go back to it
  std::unique_ptr<ObjAxs> axis;
};

}  // namespace

// Two ways to leave an axis incomplete: no factory at all, and a factory that cannot supply one of
// the commands. Both must surface in init() with the same result and the same pair of codes.
TEST(ObjAxsConstruction, AMissingCommandFactoryOrCommandIsReportedNotHidden) {
  GlobalState g;
  {
    testing_support::AxisWithFactory<ObjAxs> a("ax", &g, nullptr, nullptr);
    // The half-built axis is refused by its set-up, before anyone runs it.
    EXPECT_EQ(a.init({}, nullptr, nullptr, nullptr), 0xF014000Bu);
    EXPECT_EQ(a.getDiagnosis()->getMainDiagCode(), 0x090F2002u);
    EXPECT_EQ(a.getDiagnosis()->getDetailedDiagCode(), 0x0C560001u);
    EXPECT_EQ(a.getActiveCommand(), nullptr);
  }
  TestAxsFactory f;
  // Type 31 is the E-stop command, which the axis cannot do without. The factory supplies the
  // other types, so this axis gets part of its commands before it fails.
  f.missing = {31};
  {
    testing_support::AxisWithFactory<ObjAxs> a("ax", &g, &f, nullptr);
    EXPECT_EQ(a.init({}, nullptr, nullptr, nullptr), 0xF014000Bu);
    EXPECT_EQ(a.getDiagnosis()->getMainDiagCode(), 0x090F2002u);
    EXPECT_EQ(a.getDiagnosis()->getDetailedDiagCode(), 0x0C560001u);
    EXPECT_EQ(a.getDiagnosis()->getDescription(), "") << "the codes say it; no text of its own";
  }
  // Checked after the inner block, when the axis has been destroyed, so commands given back by the
  // failed set-up and those given back by the destructor are both covered.
  EXPECT_TRUE(f.cmds.empty()) << "what was allocated went back to the factory";
}

// No table is registered here, so no drive supplies actual values. The axis has to feed its own
// set-points back, and it does so one cycle later.
TEST_F(AxisTest, AVirtualAxisCopiesItsSetPointsToItsActualValues) {
  ASSERT_EQ(axis->prepareForRunning(), OK);
  EXPECT_EQ(axis->getObjectURI(), "motion/axs/ax1");
  // The move has to end within the twelve cycles of the loop, since the checks after it expect the
  // target reached and the command done. A longer way or a smaller step needs more cycles.
  const std::uint64_t id = addBuffered(makeMove(*axis, 0.01, 0.001));
  double lastIpo = 0.0;
  for (int i = 0; i < 12; ++i) {
    axis->determineState();
    // determineState() copies the set-point of the previous execute(): in round i the actual
    // position equals what round i - 1 interpolated, and 0 in round 0. The comparison is exact
    // because a copy does not round; the check against the target below allows a tolerance.
    EXPECT_EQ(axis->getData()->getActualPos(), lastIpo) << i;
    axis->execute();
    lastIpo = axis->getData()->getIpoPos();
  }
  EXPECT_NEAR(axis->getData()->getIpoPos(), 0.01, 1e-12);
  EXPECT_EQ(axis->getCmdState(id), cmd::CmdState::DONE);
  EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::UNDEFINED);
}

// Follows one axis through the whole chain: a power command that polls the adapter, then a move
// whose set-points go to the drive and come back as actual values.
TEST_F(AxisTest, OnTheSimulatedDriveAnAxisPowersOnAndReachesItsTarget) {
  connect();
  // This is the object addNonBuffered(4) will add later, as the factory returns the same command
  // for the same type. The hook must be in place before the first cycle executes it.
  TestAxsCmd* power = factory.get(*axis, 4);
  int powerCycles = 0;
  power->onExecute = [this, &powerCycles](kernel_test::TestCmd& self) {
    ++powerCycles;
    // The same call both requests the mode and asks whether it is reached. It answers OK once the
    // drive is there and a different code while it is still on its way, so calling it once per
    // cycle is enough.
    const MotionResult r = axis->getAxisProfileAdapter()->checkAndSetPowerMode(APR_POWER_ON);
    // Everything but OK keeps the command active, a refusal by the drive included. Such a refusal
    // would therefore show as a command that is still not DONE after the cycles below.
    self.setState(r == OK ? cmd::CmdState::DONE : cmd::CmdState::ACTIVE);
    return cmd::CmdResult{0x110000};
  };
  addNonBuffered(4);
  cycle(6);
  EXPECT_EQ(drive.powerMode, APR_POWER_ON);
  EXPECT_EQ(power->getState(), cmd::CmdState::DONE);
  EXPECT_GE(powerCycles, drive.powerCycles) << "power takes the drive's cycles";

  const std::uint64_t id = addBuffered(makeMove(*axis, 0.005, 0.001));
  cycle(6);
  EXPECT_EQ(axis->getCmdState(id), cmd::CmdState::DONE);
  // The pending command is what execute() last wrote to the drive. It is checked before the two
  // extra cycles, while the drive may not yet report this position as its actual one.
  EXPECT_DOUBLE_EQ(drive.pendingCmd.position, 0.005) << "the set-point reached the drive";
  cycle(2);
  EXPECT_DOUBLE_EQ(axis->getData()->getActualPos(), 0.005) << "the drive follows one cycle late";
  EXPECT_DOUBLE_EQ(axis->getData()->getFilteredActualPos(), 0.005);
  // With one read and one write per cycle, the 6 + 6 + 2 = 14 cycles of this test give 14 writes,
  // and 15 reads with the one made by prepareForRunning(). A second read or a left-out write in a
  // cycle breaks the equation.
  EXPECT_EQ(drive.writes + 1, drive.reads) << "plus the read of the filter's start value";
  EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::UNDEFINED);
}

// Whichever way a command becomes the active one (a non-buffered take-over,
// the switch to the next buffered one), the axis data's additional
// interpolation values start again from 0.
TEST_F(AxisTest, ANewlyActiveCommandStartsWithNoAdditionalIpoValues) {
  // Four different values, none of them 0, so a field that is left out of the clearing cannot
  // hide.
  const data::IpoAxsAdditionalDataT stale{1.0, 2.0, 3.0, 4.0};
  const auto zero = [this] {
    const data::IpoAxsAdditionalDataT v = axis->getData()->getIpoAdditionalData();
    return v.distFromStart == 0.0 && v.distToTarget == 0.0 && v.timeFromStart == 0.0 && v.timeToTarget == 0.0;
  };
  // The old values are planted before the command is added. The first check then shows that adding
  // alone leaves them, the second that the take-over in the cycle clears them.
  axis->getData()->setIpoAdditionalData(stale);
  addNonBuffered(4);
  EXPECT_FALSE(zero()) << "not before the cycle takes it over";
  cycle();
  EXPECT_TRUE(zero()) << "non-buffered take-over";
  // Gives the non-buffered command time to end, so that the buffered one can follow it. The old
  // values are then planted a second time, otherwise the zeros of the first take-over would
  // satisfy the last check.
  cycle(4);
  axis->getData()->setIpoAdditionalData(stale);
  const std::uint64_t id = addBuffered(makeMove(*axis, 0.001, 0.001));
  cycle();
  // Makes sure the switch happened in this one cycle. While the command still waited in the
  // buffer, the check on the zeros would say nothing about the switch.
  EXPECT_NE(axis->getCmdState(id), cmd::CmdState::INBUFFER);
  EXPECT_TRUE(zero()) << "switch to the buffered command";
}

TEST_F(AxisTest, InvalidTelegramsBecomeAFieldbusErrorFromTheFourthInARow) {
  struct Case {
    int invalid;
    bool nan;
    ErrLevel level;
  };
  // Three in a row is the last tolerated number and four the first that is an error. With ten the
  // axis has been in error for several cycles, and the counter must still go on counting.
  const Case cases[] = {{3, false, ErrLevel::UNDEFINED}, {4, false, ErrLevel::SEVERE}, {10, false, ErrLevel::SEVERE}};
  for (const Case& k : cases) {
    sim::SimDrive d;
    TestAxsFactory f;
    testing_support::AxisWithFactory<ObjAxs> a("ax", &global, &f, nullptr);
    ASSERT_EQ(a.init({}, nullptr, nullptr, nullptr), OK);
    a.getAxisProfileAdapter()->registerAxisProfile(d.table());
    ASSERT_EQ(a.prepareForRunning(), OK);
    // Set after prepareForRunning(), whose own read of the drive would otherwise use up one of the
    // invalid telegrams and shift the border between the rows.
    d.invalidTelegrams = k.invalid;
    // Twelve cycles are more than the longest run of ten, so valid telegrams follow in every row.
    // The level is checked after them: it stays SEVERE although the drive delivers good values
    // again.
    for (int i = 0; i < 12; ++i) {
      a.determineState();
      a.execute();
    }
    EXPECT_EQ(a.getErrLevel()->load(), k.level) << k.invalid;
    // This counter adds up invalid telegrams and is not set back by valid ones. In the first row
    // it still reads 3 after nine good cycles; the rule about four in a row needs a count of its
    // own.
    EXPECT_EQ(a.getData()->getAllAtTelegramErrorsCnt(), static_cast<std::uint32_t>(k.invalid));
    if (k.level == ErrLevel::SEVERE) {
      EXPECT_EQ(a.getDeviceErrorType(), cfg::DeviceErrType::DEVICE_FIELDBUS_ERR);
      EXPECT_EQ(a.getDiagnosis()->getFirstErrorDetailedDiagCode(), 0x0C550001u);
      EXPECT_EQ(a.getDiagnosis()->getFirstErrorDescription(), "more than 3 invalid AT telegrams in a row");
      EXPECT_GE(f.get(a, 31)->executed, 1) << "the E-stop ran";
      EXPECT_EQ(a.getStm()->getState(), PlcOpenStateAxis::ERRORSTOP);
    }
  }
}

TEST_F(AxisTest, NonFiniteActualValuesAreNeverStored) {
  connect();
  // Two good cycles first, so that the position is a real one and the counter is known to be 0
  // before the values turn bad.
  cycle(2);
  ASSERT_EQ(axis->getData()->getAllAtTelegramErrorsCnt(), 0u);
  drive.nanActual = true;
  // Each of the five reads is rejected and counted like an invalid telegram, which gives the 5
  // below. The fourth in a row has already raised the level to SEVERE.
  cycle(5);
  EXPECT_TRUE(std::isfinite(axis->getData()->getActualPos()));
  EXPECT_EQ(axis->getData()->getAllAtTelegramErrorsCnt(), 5u);
  EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::SEVERE);
}

// The record's own flag tells whether its values count: a read that fails
// but hands over a valid record stores them, and the failure is the device's.
TEST_F(AxisTest, AValidRecordOfAFailedReadIsTakenAndTheFailureReported) {
  sim::SimDrive d;
  TestAxsFactory f;
  testing_support::AxisWithFactory<ObjAxs> a("ax", &global, &f, nullptr);
  ASSERT_EQ(a.init({}, nullptr, nullptr, nullptr), OK);
  a.getAxisProfileAdapter()->registerAxisProfile(d.table());
  ASSERT_EQ(a.prepareForRunning(), OK);
  // The negative result appears in the diagnosis as an unsigned 32-bit hexadecimal number: -5
  // becomes 0xfffffffb.
  d.readResult = -5;
  d.validOnFailedRead = true;
  for (int i = 0; i < 5; ++i) {
    a.determineState();
    a.execute();
  }
  // The simulated drive puts 7.5 into the record of a failed read. Finding it here shows that the
  // values were stored in spite of the result.
  EXPECT_DOUBLE_EQ(a.getData()->getActualPos(), 7.5);
  // Five failed reads would pass the limit of three invalid telegrams if they were counted as
  // such. The count of 0 shows that SEVERE comes from the read's result alone.
  EXPECT_EQ(a.getData()->getAllAtTelegramErrorsCnt(), 0u);
  EXPECT_EQ(a.getErrLevel()->load(), ErrLevel::SEVERE);
  EXPECT_EQ(a.getDiagnosis()->getFirstErrorDescription(), "check device status failed (devResult=0xfffffffb)");
}

// Each row lets the drive report one error type and checks how it is stored, which detail code and
// text the diagnosis gets, and that the E-stop command was executed.
TEST_F(AxisTest, EveryDeviceErrorTypeStopsTheAxis) {
  struct Case {
    std::int32_t type;
    std::int32_t code;
    std::int32_t readResult;
    cfg::DeviceErrType stored;
    std::uint32_t detail;
    const char* text;
  };
  // The text shows the error code in hexadecimal without a prefix and keeps its lowest 20 bits,
  // five digits: 0x123 gives 123, and 0x7654321 gives 54321. Types 0 and -1 carry no usable error,
  // so they get a detail code and a text of their own, though the axis stops all the same.
  const Case cases[] = {
      {1, 0x123, 0, cfg::DeviceErrType::DEVICE_LIGHT_ERR, 0x0C550001,
       "Device error type: DEVICE_LIGHT_ERR, Device error code: 123"},
      {2, 0x7654321, 0, cfg::DeviceErrType::DEVICE_FIELDBUS_ERR, 0x0C550001,
       "Device error type: DEVICE_FIELDBUS_ERR, Device error code: 54321"},
      {3, 1, 0, cfg::DeviceErrType::DEVICE_CRITICAL_ERR, 0x0C550001,
       "Device error type: DEVICE_CRITICAL_ERR, Device error code: 1"},
      {4, 2, 0, cfg::DeviceErrType::DEVICE_FATAL_ERR, 0x0C550001,
       "Device error type: DEVICE_FATAL_ERR, Device error code: 2"},
      {5, 3, 0, cfg::DeviceErrType::DEVICE_NOT_DEFINED_ERR, 0x0C550001,
       "Device error type: DEVICE_NOT_DEFINED_ERR, Device error code: 3"},
      {0, 0, 0, cfg::DeviceErrType::NO_ERR, 0x0C550004,
       "Device error code cannot be displayed. Please check if it is mapped in the axis profile."},
      {-1, -1, 0, cfg::DeviceErrType::NO_DEVICE_ERR_INFO, 0x0C550004,
       "Device error code cannot be displayed. Please check if it is mapped in the axis profile."},
      // A type the table does not name is stored as the drive gives it, and
      // its name is empty; one below "no information" does not rise.
      {9, 4, 0, static_cast<cfg::DeviceErrType>(9), 0x0C550001, "Device error type: , Device error code: 4"},
      {-7, 0, -5, cfg::DeviceErrType::NO_DEVICE_ERR_INFO, 0x0C550001,
       "check device status failed (devResult=0xfffffffb)"},
  };
  for (const Case& k : cases) {
    sim::SimDrive d;
    TestAxsFactory f;
    testing_support::AxisWithFactory<ObjAxs> a("ax", &global, &f, nullptr);
    ASSERT_EQ(a.init({}, nullptr, nullptr, nullptr), OK);
    // The profile name has to be set for the check at the end of the loop, which looks for it
    // between bars in the source string of the first error.
    ASSERT_TRUE(a.getAxsCfg()->setAxisProfileName("drive7"));
    a.getAxisProfileAdapter()->registerAxisProfile(d.table());
    ASSERT_EQ(a.prepareForRunning(), OK);
    // A row has one cause of error: either the drive raises its error flag with a read that
    // succeeds, or, in the last row, the read itself fails.
    d.error = k.readResult == 0;
    d.errorType = k.type;
    d.errorCode = k.code;
    d.readResult = k.readResult;
    // Three cycles stay below the four invalid telegrams in a row that are an error by themselves,
    // so SEVERE must come from the device error.
    for (int i = 0; i < 3; ++i) {
      a.determineState();
      a.execute();
    }
    EXPECT_EQ(a.getErrLevel()->load(), ErrLevel::SEVERE) << k.type;
    EXPECT_EQ(a.getDeviceErrorType(), k.stored) << k.type;
    EXPECT_EQ(a.getDiagnosis()->getFirstErrorMainDiagCode(), 0x090F2000u) << k.type;
    EXPECT_EQ(a.getDiagnosis()->getFirstErrorDetailedDiagCode(), k.detail) << k.type;
    EXPECT_EQ(a.getDiagnosis()->getFirstErrorDescription(), k.text) << k.type;
    // A device's problem names the profile that reported it.
    EXPECT_NE(a.getDiagnosis()->getFirstErrorCmdSrcString().find("|drive7|"), std::string::npos) << k.type;
    EXPECT_GE(f.get(a, 31)->executed, 1) << k.type;
  }
}

namespace {
// Sends the kernel's traces to a recorder while it lives.
struct TraceInstalled {
  // Tracing is enabled first and the recorder put in afterwards. The recorder is not owned, so it
  // has to be declared before this object and live longer.
  explicit TraceInstalled(movtest::TraceRecorder* recorder) {
    DebugTrace::setTraceEnablingState(::common::log::trace::EnablingState(true, true, true));
    DebugTrace::setGTrace(recorder);
  }
  // Takes the recorder out again and puts the buffered trace back, so that no trace goes to a
  // recorder that is about to be destroyed.
  ~TraceInstalled() { DebugTrace::setGTrace(DebugTrace::getBufferedTrace()); }
  // A copy would have a destructor of its own and switch the recorder off while the first object
  // still relies on it.
  TraceInstalled(const TraceInstalled&) = delete;
  TraceInstalled& operator=(const TraceInstalled&) = delete;
};
}  // namespace

// The stored device error type only rises; a lower one is refused and
// traced with both names. Reading it again from the profile starts over
// from "no information", so a lower type the drive now reports is taken.
TEST_F(AxisTest, TheDeviceErrorTypeOnlyRisesUntilItIsReadAgain) {
  using T = cfg::DeviceErrType;
  struct Case {
    T from, to;
    bool taken;
    const char* trace;
  };
  // The third row shows that an equal type counts as taken and is traced like a rise. The last row
  // shows that "no error" ranks above "no information", so even this step down is refused.
  const Case cases[] = {
      {T::DEVICE_FIELDBUS_ERR, T::DEVICE_LIGHT_ERR, false,
       "Axis: ax1; Device error type can't set to DEVICE_LIGHT_ERR, current DEVICE_FIELDBUS_ERR."},
      {T::DEVICE_LIGHT_ERR, T::DEVICE_FIELDBUS_ERR, true, "Axis: ax1; Device error type set to DEVICE_FIELDBUS_ERR."},
      {T::DEVICE_CRITICAL_ERR, T::DEVICE_CRITICAL_ERR, true, "Axis: ax1; Device error type set to DEVICE_CRITICAL_ERR."},
      {T::NO_ERR, T::NO_DEVICE_ERR_INFO, false,
       "Axis: ax1; Device error type can't set to NO_DEVICE_ERR_INFO, current NO_ERR."},
  };
  movtest::TraceRecorder trace;
  const TraceInstalled installed(&trace);
  for (const Case& c : cases) {
    axis->updateDeviceErrorType();  // no profile yet: back to "no information"
    ASSERT_EQ(axis->getData()->getDevErrType(), T::NO_DEVICE_ERR_INFO);
    ASSERT_TRUE(axis->setDeviceErrorType(c.from));
    // Setting the first type has left a trace of its own. It is dropped so that the search below
    // can match just the attempt to set the second type.
    trace.clear();
    EXPECT_EQ(axis->setDeviceErrorType(c.to), c.taken) << c.trace;
    const T stored = c.taken ? c.to : c.from;
    EXPECT_EQ(axis->getData()->getDevErrType(), stored) << c.trace;
    EXPECT_TRUE(trace.contains(c.trace, movtest::MSG)) << c.trace;
  }
  // With a profile the type is read from its diagnosis table afresh.
  axis->getAxisProfileAdapter()->registerAxisProfile(drive.table());
  // The stored type is as high as DEVICE_FATAL_ERR before the drive reports type 1, the light
  // error. Had the read gone through the usual rule, the lower type would have been refused.
  ASSERT_TRUE(axis->setDeviceErrorType(T::DEVICE_FATAL_ERR));
  drive.errorType = 1;
  axis->updateDeviceErrorType();
  EXPECT_EQ(axis->getData()->getDevErrType(), T::DEVICE_LIGHT_ERR);
}

// A modulo axis hands its modulo value to the drive; a refusal is
// reported with the drive's text at the modulo value's node and makes the
// axis inconsistent. A non-modulo axis does not ask the drive.
TEST_F(AxisTest, AModuloValueTheDriveRefusesIsReportedWithTheDrivesText) {
  struct Case {
    bool modulo;
    const char* refusal;  // empty: the drive takes it
    bool consistent;
  };
  // The first row gives the drive a refusal although the axis has no modulo. If the axis asked the
  // drive anyway, the row would come out inconsistent, so it proves that the question is not
  // asked.
  for (const Case& c : {Case{false, "no modulo here", true}, Case{true, "", true},
                        Case{true, "modulo value exceeds the position range", false}}) {
    sim::SimDrive d;
    TestAxsFactory f;
    testing_support::AxisWithFactory<ObjAxs> a("ax", &global, &f, nullptr);
    ASSERT_EQ(a.init({}, nullptr, nullptr, nullptr), OK);
    ASSERT_TRUE(a.getAxsCfg()->setAxisType(cfg::AXS_TYPE_ROTATIONAL));
    ASSERT_TRUE(a.getAxsCfg()->setAxisModulo(c.modulo));
    ASSERT_TRUE(a.getAxsCfg()->setAxisModuloValue(360.0));
    a.getAxisProfileAdapter()->registerAxisProfile(d.table());
    d.moduloRefusal = c.refusal;
    // The diagnosis count need not be 0 after the set-up, so the check is on its growth: none when
    // the axis is consistent and exactly one for a refusal.
    const std::uint64_t sentBefore = a.getDiagnosis()->getDiagCount();
    EXPECT_EQ(a.moduloConsistency(), c.consistent) << c.refusal;
    // The drive records the last modulo value it was handed. It is 360 in both modulo rows, the
    // refused one too, and stays at 0 when the axis did not ask.
    EXPECT_EQ(d.lastModulo, c.modulo ? 360.0 : 0.0) << c.refusal;
    if (c.consistent) {
      EXPECT_EQ(a.getDiagnosis()->getDiagCount(), sentBefore) << c.refusal;
      continue;
    }
    EXPECT_EQ(a.getDiagnosis()->getDiagCount(), sentBefore + 1);
    EXPECT_EQ(a.getDiagnosis()->getMainDiagCode(), 0x090F0051u);
    EXPECT_EQ(a.getDiagnosis()->getDetailedDiagCode(), 0x0C56024Du);
    EXPECT_EQ(a.getDiagnosis()->getDescription(), c.refusal);
    EXPECT_EQ(a.getDiagnosis()->getObjUri(), "motion/axs/ax/cfg/properties/modulo-value");
  }
}

TEST_F(AxisTest, CommandsTheAxisCannotTakeAreRefusedWithoutTrace) {
  // A command without axis interface.
  auto plain = std::make_unique<kernel_test::TestCmd>();
  std::uint64_t id = 0;
  // The refusal leaves the command without a frame, which shows that the axis did not take it on.
  // It still belongs to the unique_ptr of the test.
  EXPECT_EQ(axis->addCommand(src, plain.get(), id), 0xF0140003u);
  EXPECT_EQ(plain->getFrame(), nullptr);

  // The preparation buffer holds 30.
  for (int i = 0; i < 30; ++i) ASSERT_EQ(axis->addCommand(src, new TestAxsCmd(1, true), id), OK) << i;
  // The thirty-first command. It is held by a unique_ptr because a refused command stays with the
  // caller, while the thirty accepted ones belong to the axis.
  auto extra = std::make_unique<TestAxsCmd>(1, true);
  EXPECT_EQ(axis->addCommand(src, extra.get(), id), 0xF014000Fu);
  EXPECT_EQ(axis->getDiagnosis()->getMainDiagCode(), 0u) << "both refusals are told by their result only";
  EXPECT_EQ(axis->getNumberOfPrepBufferCmds(), 30u);
  // With an error level the base decides, and refuses.
  Obj* base = axis.get();
  // The qualified name calls the base's version and goes past the axis' override. The level is set
  // without what the axis itself would do on an error.
  base->Obj::setErrLevel(ErrLevel::LIGHT, false);
  // The buffer is still full, yet the answer differs from the one above: the error level is looked
  // at before the buffer's size.
  EXPECT_EQ(axis->addCommand(src, extra.get(), id), 0xF014000Au);
  EXPECT_EQ(extra->getFrame(), nullptr);

  // Additional commands: only the listed types.
  auto wrongType = std::make_unique<TestAxsCmd>(1, true);
  // With a slot the command counts as an additional one. Its result differs again although the
  // error level and the full buffer are unchanged, so the check of the type comes before both.
  wrongType->slot = 0;
  EXPECT_EQ(axis->addCommand(src, wrongType.get(), id), 0xF014000Cu);
}

TEST_F(AxisTest, ADriveNotFollowingIsReportedOnlyOnceAnOperationModeSwitchIsThrough) {
  // Reaction 3 produces a diagnosis, which makes it visible whether the step has reported.
  // Connecting comes after it so that the preparation already sees the configured reaction.
  ASSERT_TRUE(axis->getAxsCfg()->getErrHandleCfg()->setReactionDeviceNotFollowing(3));
  connect();
  // The drive stops following before the first cycle, while the operation mode switch is marked as
  // running. Those three cycles must neither report it nor use up the single report, or the cycle
  // after the switch would stay silent.
  drive.followsControl = false;
  axis->getData()->setOpModeSwitchOngoing(true);
  cycle(3);
  EXPECT_NE(axis->getDiagnosis()->getDetailedDiagCode(), 0x0C57010Fu) << "the switch is still running";
  axis->getData()->setOpModeSwitchOngoing(false);
  cycle();
  EXPECT_EQ(axis->getDiagnosis()->getMainDiagCode(), 0x090E0030u);
  EXPECT_EQ(axis->getDiagnosis()->getDetailedDiagCode(), 0x0C57010Fu);
}

// A reaction the configuration's setter refuses can still come in by a copy.
struct ReactionOf : cfg::AxsErrHandleCfg {
  explicit ReactionOf(cfg::ReactionDeviceNotFollowing r) : cfg::AxsErrHandleCfg(nullptr, nullptr, nullptr), value(r) {}
  // The configuration copies from a const reference to its own type, so the value kept in this
  // derived class can reach it only through this virtual getter. The test asserts after the
  // assignment that the value has arrived.
  cfg::ReactionDeviceNotFollowing getReactionDeviceNotFollowing() const override { return value; }
  cfg::ReactionDeviceNotFollowing value;
};

TEST_F(AxisTest, TheNotFollowingStepsResultReachesTheCallerOfDetermineState) {
  struct Case {
    cfg::ReactionDeviceNotFollowing reaction;
    MotionResult result;
    std::uint32_t mainCode;
    ErrLevel level;
  };
  // Reactions 1 to 4 are valid and go from no report at all to SEVERE, yet determineState()
  // answers OK to each. The value 7 is no known reaction: it stops the axis too, but it comes back
  // as an error result and leaves no main code.
  const Case cases[] = {{1, OK, 0u, ErrLevel::UNDEFINED},
                        {2, OK, 0x090A0030u, ErrLevel::UNDEFINED},
                        {3, OK, 0x090E0030u, ErrLevel::UNDEFINED},
                        {4, OK, 0x090F2002u, ErrLevel::SEVERE},
                        {7, 0xF0140002u, 0u, ErrLevel::SEVERE}};
  for (const Case& k : cases) {
    // A new axis per row, because the report is made once and a raised level stays. The drive is
    // the fixture's and is shared by the rows.
    fpTearDown();
    fpSetUp();
    const ReactionOf reaction(k.reaction);
    *axis->getAxsCfg()->getErrHandleCfg() = reaction;
    ASSERT_EQ(axis->getAxsCfg()->getErrHandleCfg()->getReactionDeviceNotFollowing(), k.reaction);
    connect();
    // The previous row left the drive not following. It is set back so that each row begins with a
    // good cycle and the loss comes as a change in the second one.
    drive.followsControl = true;
    EXPECT_EQ(axis->determineState(), OK) << k.reaction;
    drive.followsControl = false;
    EXPECT_EQ(axis->determineState(), k.result) << k.reaction;
    EXPECT_EQ(axis->getDiagnosis()->getMainDiagCode(), k.mainCode) << k.reaction;
    EXPECT_EQ(axis->getErrLevel()->load(), k.level) << k.reaction;
    // Reported once: the next cycles pass the step.
    EXPECT_EQ(axis->determineState(), OK) << k.reaction;
    // The adapter's question of the same name is the drive's answer.
    EXPECT_FALSE(axis->getAxisProfileAdapter()->deviceFollowsControlValues()) << k.reaction;
  }
}

TEST_F(AxisTest, ANonBufferedRequestDuringTheErrorReactionIsRefusedButTheEStopPasses) {
  connect();
  // A velocity other than 0 means that the axis is still stopping. The diagnosis shows it in the
  // user unit: 0.5 m/s times 1000 mm/m times 60 s/min gives the 30000 mm/min expected below.
  axis->getData()->setIpoVel(0.5);
  axis->setErrLevel(ErrLevel::SEVERE, false);
  std::uint64_t id = 0;
  EXPECT_EQ(axis->addCommand(src, factory.get(*axis, 1), id), 0xF014000Au);
  EXPECT_EQ(axis->getDiagnosis()->getDescription(),
            "add command during error reaction (stopping), newCmd: axs1, vel: 30000.00000 mm/min")
      << "the velocity in the axis' user unit";
  EXPECT_EQ(axis->addCommand(src, factory.get(*axis, 5), id), 0xF014000Au) << "reset only after standstill";
  EXPECT_EQ(axis->addEStopCommand(true), OK);
  // The E-stop is the active command straight after it was added, without a cycle in between. It
  // is the object the factory holds for type 31.
  EXPECT_EQ(axis->getActiveCommand()->getCommand(), factory.get(*axis, 31)->toICmd());
  // At standstill the reset, type 5, is accepted although the level is still SEVERE. It was the
  // remaining velocity and not the level that kept it out above.
  axis->getData()->setIpoVel(0.0);
  EXPECT_EQ(axis->addCommand(src, factory.get(*axis, 5), id), OK);
}

// Asked through the object interface, as an extension asks: the answer
// tells whether the level changed.
TEST_F(AxisTest, SetErrLevelAnswersWhetherTheLevelChanged) {
  struct Row {
    const char* what;
    ErrLevel before;
    ErrLevel requested;
    bool torque;  // the drive runs in torque operation mode
    bool changed;
    ErrLevel after;
  };
  // Two answers are easy to get wrong. NONE reports a change even when there was no level to
  // clear. In torque mode LIGHT is raised to SEVERE before it is compared, so after SEVERE it
  // changes nothing and the answer is false.
  const Row rows[] = {
      {"a first raise", ErrLevel::NONE, ErrLevel::LIGHT, false, true, ErrLevel::LIGHT},
      {"a higher level", ErrLevel::LIGHT, ErrLevel::CRITICAL, false, true, ErrLevel::CRITICAL},
      {"a lower level", ErrLevel::SEVERE, ErrLevel::LIGHT, false, false, ErrLevel::SEVERE},
      {"the same level", ErrLevel::SEVERE, ErrLevel::SEVERE, false, false, ErrLevel::SEVERE},
      {"NONE clears", ErrLevel::CRITICAL, ErrLevel::NONE, false, true, ErrLevel::NONE},
      {"NONE without a level", ErrLevel::NONE, ErrLevel::NONE, false, true, ErrLevel::NONE},
      {"light in torque mode", ErrLevel::NONE, ErrLevel::LIGHT, true, true, ErrLevel::SEVERE},
      {"light in torque mode after severe", ErrLevel::SEVERE, ErrLevel::LIGHT, true, false, ErrLevel::SEVERE},
  };
  for (const Row& r : rows) {
    TestAxsFactory f;
    testing_support::AxisWithFactory<ObjAxs> a("ax", &global, &f, nullptr);
    ASSERT_EQ(a.init({}, nullptr, nullptr, nullptr), OK);
    if (r.torque) {
      // No table is registered on this axis, so its adapter acts as a simple simulated drive and
      // takes the mode at once. With a connected drive this could need more than one call.
      ASSERT_EQ(a.getAxisProfileAdapter()->setAndCheckOperationMode(OPMODE_TORQUE), OK);
    }
    IObj& obj = a;
    if (r.before != ErrLevel::NONE) {
      ASSERT_TRUE(obj.setErrLevel(r.before, false)) << r.what;
    }
    EXPECT_EQ(obj.setErrLevel(r.requested, false), r.changed) << r.what;
    EXPECT_EQ(obj.getErrLevel()->load(), r.after) << r.what;
  }
  // An encoder axis takes no level at all.
  testing_support::AxisWithFactory<ObjAxsEncoder> encoder("enc", &global, &factory, nullptr);
  IObj& enc = encoder;
  // The refusal is more than the answer false: the level stays NONE and the diagnosis names the
  // encoder category.
  EXPECT_FALSE(enc.setErrLevel(ErrLevel::SEVERE, false));
  EXPECT_EQ(enc.getErrLevel()->load(), ErrLevel::NONE);
  EXPECT_EQ(encoder.getDiagnosis()->getDescription(), "set error level is not allowed for ENCODERAXS");
  // A kinematics answers as the base does.
  ObjKin kin("kin", &global, nullptr, nullptr, nullptr, nullptr, nullptr);
  IObj& k = kin;
  EXPECT_TRUE(k.setErrLevel(ErrLevel::LIGHT, false));
  // The same level a second time is no change. The two lines after it show that a higher level and
  // the clearing are changes again.
  EXPECT_FALSE(k.setErrLevel(ErrLevel::LIGHT, false));
  EXPECT_TRUE(k.setErrLevel(ErrLevel::SEVERE, false));
  EXPECT_TRUE(k.setErrLevel(ErrLevel::NONE, false));
  EXPECT_EQ(k.getErrLevel()->load(), ErrLevel::NONE);
}

TEST_F(AxisTest, ResetEndsInTheStateThePowerAndHaltOfTheDriveGive) {
  struct Case {
    std::int32_t power;
    bool halted;
    PlcOpenStateAxis state;
  };
  // The halt decides between STOPPED and STANDSTILL while the power is on. Without power the axis
  // ends in DISABLED.
  const Case cases[] = {{APR_POWER_ON, true, PlcOpenStateAxis::STOPPED},
                        {APR_POWER_ON, false, PlcOpenStateAxis::STANDSTILL},
                        {APR_POWER_OFF, false, PlcOpenStateAxis::DISABLED}};
  for (const Case& k : cases) {
    sim::SimDrive d;
    TestAxsFactory f;
    testing_support::AxisWithFactory<ObjAxs> a("ax", &global, &f, nullptr);
    ASSERT_EQ(a.init({}, nullptr, nullptr, nullptr), OK);
    a.getAxisProfileAdapter()->registerAxisProfile(d.table());
    ASSERT_EQ(a.prepareForRunning(), OK);
    // The current and the requested mode are set alike, so the drive is settled in this mode when
    // the reset looks at it and is not on its way to another.
    d.powerMode = k.power;
    d.requestedPower = k.power;
    d.halted = k.halted;
    a.setErrLevel(ErrLevel::SEVERE, false);
    EXPECT_EQ(a.reset(), OK);
    EXPECT_EQ(a.getErrLevel()->load(), ErrLevel::UNDEFINED);
    EXPECT_EQ(a.getStm()->getState(), k.state) << static_cast<int>(k.state);
  }
}

// Flags that commands leave behind in the axis data and the configuration must not survive a
// reset. Each one is set to a value other than its cleared one first, so that the checks can tell
// the difference.
TEST_F(AxisTest, ResetClearsTheCommandFlagsOfTheAxisData) {
  connect();
  axis->getData()->setInterruptActive(true);
  axis->getData()->setSyncMotionState(1);
  ASSERT_TRUE(axis->getAxsCfg()->setIndepMoveAllowed(true));
  axis->getData()->setIpoPos(0.25);
  axis->setErrLevel(ErrLevel::SEVERE, false);
  ASSERT_EQ(axis->reset(), OK);
  EXPECT_FALSE(axis->getData()->getInterruptActive());
  EXPECT_EQ(axis->getData()->getSyncMotionState(), 0u);
  EXPECT_FALSE(axis->getAxsCfg()->getIndepMoveAllowed()) << "independent gantry movement is forbidden again";
}

TEST_F(AxisTest, TheSafetyModeAndTheMaximumValuesAreCycleStepsWhenConfigured) {
  // Not configured: the mode reads 0 however the drive reports.
  drive.safetyMode = 1;
  connect();
  cycle();
  EXPECT_EQ(static_cast<int>(axis->getData()->getDriveSLSOperationMode()), 0);
  // Configured: the drive's mode each cycle, and the largest values reached.
  ASSERT_TRUE(axis->getAxsCfg()->setEnabledForAdaptToDriveSLS(true));
  ASSERT_TRUE(axis->getAxsCfg()->setEnabledForMaxValueMonitoring(true));
  // The steps of the cycle are put together in the preparation. Without this second call the two
  // settings above would be stored but no cycle would act on them.
  ASSERT_EQ(axis->prepareForRunning(), OK);
  // The position is planted directly and no command moves the axis, so the largest value seen in
  // the following cycle is exactly 0.4.
  axis->getData()->setIpoPos(0.4);
  cycle();
  EXPECT_EQ(static_cast<int>(axis->getData()->getDriveSLSOperationMode()), 1);
  EXPECT_DOUBLE_EQ(axis->getData()->getMaxLimitValues().posMax, 0.4);
  // A failing read is reported once and stops the axis.
  drive.safetyResult = static_cast<std::int32_t>(0xF000000Fu);
  // The mode is read in every cycle once it is configured, so a single cycle after the drive
  // begins to fail is enough to stop the axis.
  cycle();
  EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::SEVERE);
  EXPECT_EQ(axis->getDiagnosis()->getFirstErrorMainDiagCode(), 0x090F2041u);
  EXPECT_EQ(axis->getDiagnosis()->getFirstErrorDetailedDiagCode(), 0x0C550281u);
}

namespace {
// The callback is a plain function pointer without captures, so the list it writes to must be
// reachable from everywhere. It lasts as long as the process, which is why the test empties it
// before use.
std::vector<std::string>& resetPatterns() {
  static std::vector<std::string> patterns;
  return patterns;
}
// Stands in the C table as the reset function. The handle is not needed, and the pattern is copied
// into a string, so the caller's text need not outlive the call.
int32_t recordReset(void*, const char* pattern) {
  resetPatterns().emplace_back(pattern);
  return 0;
}
}  // namespace

TEST_F(AxisTest, AResetResetsThePendingDiagnosesOfTheAxis) {
  // Zero-initialised, so the entries that are not filled in below are null. The axis may use no
  // function of this table but the reset.
  PendingDiagnosticsItf table{};
  table.handle = &table;
  table.resetPendingOfEntity = &recordReset;
  motion::common::ExtDepMgr::getInstance().setPendingDiagIF(&table);
  resetPatterns().clear();
  connect();
  axis->setErrLevel(ErrLevel::SEVERE, false);
  EXPECT_EQ(axis->reset(), OK);
  // The manager is one object for the whole process and was given the address of a local table. It
  // is taken out before the test ends; the check above it is an EXPECT, so a failure there does
  // not skip this line.
  motion::common::ExtDepMgr::getInstance().setPendingDiagIF(nullptr);
  // One call with one pattern: the axis' own URI followed by a star, so that entries whose names
  // begin with that URI are meant too.
  EXPECT_EQ(resetPatterns(), std::vector<std::string>{"motion/axs/ax1*"});
}

// A floating-point exception raised in the cycle thread is found by the
// axis' execute: all flags are cleared, the first kind present is named
// (division by zero before invalid before overflow), and the axis goes to
// SEVERE. Already SEVERE, the flags are still cleared but nothing is sent.
TEST_F(AxisTest, ExecuteReportsAFloatingPointExceptionOnceAndClearsTheFlags) {
  struct Row {
    int raised;
    const char* text;
  };
  // The single kinds come first. In the last two rows two kinds are present at once, and the text
  // shows which one wins: division by zero over invalid, and invalid over overflow.
  const Row rows[] = {
      {FE_DIVBYZERO, "Error: division by zero"},
      {FE_INVALID, "Error: invalid number"},
      {FE_OVERFLOW, "Error: overflow"},
      {FE_INVALID | FE_DIVBYZERO, "Error: division by zero"},
      {FE_OVERFLOW | FE_INVALID, "Error: invalid number"},
  };
  for (const Row& r : rows) {
    // Each row needs an axis without an error level, since one that is already SEVERE sends
    // nothing. On the first pass this replaces the axis the fixture has made.
    fpSetUp();
    connect();
    cycle();
    // An axis without an error compares equal to NONE here and to UNDEFINED in other tests of this
    // file; both stand for the absence of a level.
    ASSERT_EQ(axis->getErrLevel()->load(), ErrLevel::NONE);
    // The two halves of the cycle are called one by one so that the exception can be raised
    // between them. It is then execute() that finds it.
    axis->determineState();
    // An underflow is added to every row. It must be cleared with the others, but no text ever
    // names it.
    std::feraiseexcept(r.raised | FE_UNDERFLOW);
    EXPECT_EQ(axis->execute(), OK) << r.text;
    EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW | FE_UNDERFLOW), 0) << r.text;
    EXPECT_EQ(axis->getErrLevel()->load(), ErrLevel::SEVERE) << r.text;
    EXPECT_EQ(axis->getDiagnosis()->getDetailedDiagCode(), 0x0C560279u) << r.text;
    EXPECT_EQ(axis->getDiagnosis()->getDescription(), r.text);
    // The level is SEVERE now: cleared again, no new diagnosis.
    axis->getDiagnosis()->clear();
    std::feraiseexcept(FE_DIVBYZERO);
    (void)axis->execute();
    // The inexact flag is left out of the check because ordinary rounding sets it.
    EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT & ~FE_INEXACT), 0) << r.text;
    EXPECT_NE(axis->getDiagnosis()->getDetailedDiagCode(), 0x0C560279u) << r.text;
    // Leaves no flag behind, the inexact one included, for the next row and for the fixture, which
    // expects a clean floating-point state.
    std::feclearexcept(FE_ALL_EXCEPT);
    fpTearDown();
  }
}

// The axis offers its data, configuration and state machine to a command's
// job data, in this order, before the object's own outputs. Any refusal of
// one of them, a second publication included, fails the registration.
TEST_F(AxisTest, EveryRefusedAxisOutputFailsTheRegistration) {
  // The order of this array is the order expected of the offers. It is used twice: by index in the
  // first block and as the list of outputs to refuse in the second.
  const unsigned long ids[] = {job::ObjAxsDataDatum::getMyID(), job::ObjAxsCfgDatum::getMyID(),
                               job::ObjAxsStmDatum::getMyID()};
  {
    kernel_test::RecordingJdh jdh;
    TestAxsCmd c(1, true);
    c.jdh = &jdh;
    ASSERT_EQ(axis->registerInterfaceOutputs(&c), OK);
    // Three outputs of the axis and at least one of the object itself. The first three places must
    // be the axis', which fixes that the object's come after them.
    ASSERT_GE(jdh.offered.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(jdh.offered[i], ids[i]) << i;
      EXPECT_EQ(jdh.publishers[i], "ObjAxs::addCommand()") << i;
    }
  }
  // Two reasons for a refusal times three outputs makes six runs. The caller gets the same result
  // each time, so the reason given by the job data is not passed on.
  for (const MotionResult refusal : {MotionResult{0xF0000004}, job::JOB_E_SECOND_PUBLICATION}) {
    for (const unsigned long id : ids) {
      kernel_test::RecordingJdh jdh;
      jdh.refused = id;
      jdh.refusedWith = refusal;
      TestAxsCmd c(1, true);
      c.jdh = &jdh;
      EXPECT_EQ(axis->registerInterfaceOutputs(&c), 0xF0140002u) << std::hex << refusal << " " << id;
    }
  }
}

// ---- adapter ----------------------------------------------------------------

TEST(AxisProfileAdapterTest, UnconnectedItIsASimpleSimulatedDrive) {
  dia::Dia dia;
  AxisProfileAdapter a(&dia);
  EXPECT_EQ(a.setAndCheckOperationMode(OPMODE_UNDEFINED), 0xF0140002u);
  EXPECT_EQ(a.setAndCheckOperationMode(OPMODE_VELOCITY), 0x140000u);
  EXPECT_EQ(a.getMotionOperationMode(), OPMODE_VELOCITY);
  EXPECT_EQ(a.checkAndSetPowerMode(APR_POWER_ON), 0x140000u);
  EXPECT_EQ(a.getPowerMode(), APR_POWER_ON);
  EXPECT_TRUE(a.deviceFollowsControlValues());
  EXPECT_EQ(a.getDeviceErrorCode(), -1);
  EXPECT_EQ(a.getReadyToOperateMode(), 3);
  // Starts from a value the call does not return, so the check below proves that the mode was
  // written.
  data::DriveSafetyOperationMode mode = static_cast<data::DriveSafetyOperationMode>(9);
  EXPECT_EQ(a.getDriveSafetyOperationMode(mode), 0x140000u);
  EXPECT_EQ(mode, data::SOM_NORMAL_MODE);
}

TEST(AxisProfileAdapterTest, ValuesFromTheDriveOutsideTheirRangesAreErrors) {
  sim::SimDrive d;
  dia::Dia dia;
  AxisProfileAdapter a(&dia);
  a.registerAxisProfile(d.table());
  struct SafetyCase {
    std::int32_t mode;
    std::int32_t result;
    MotionResult r;
    data::DriveSafetyOperationMode kernelMode;
    std::uint32_t detail;
  };
  constexpr auto undefined = DRIVE_SAFETY_MODE_UNDEFINED;
  // A failed read leaves the caller's value as it was.
  constexpr auto untouched = static_cast<data::DriveSafetyOperationMode>(7);
  // With a successful read, 5 and -3 lie above and below the known modes and become the undefined
  // mode. When the read fails, its result picks the detail code: two results have one of their
  // own, and -2 stands for the rest.
  const SafetyCase cases[] = {{1, 0, 0x140000, data::SOM_SAFE_LIMITED_SPEED, 0},
                              {5, 0, 0xF0140002, undefined, 0x0C550282},
                              {-3, 0, 0xF0140002, undefined, 0x0C550282},
                              {0, static_cast<std::int32_t>(0xF000000F), 0xF0140002, untouched, 0x0C550281},
                              {0, static_cast<std::int32_t>(0xF0000019), 0xF0140002, untouched, 0x0C550280},
                              {0, -2, 0xF0140002, untouched, 0x0C550282}};
  for (const SafetyCase& k : cases) {
    // The diagnosis keeps its last codes, so it is cleared per row. The detail of 0 in the first
    // row would not hold up otherwise if the rows were reordered.
    dia.clear();
    d.safetyMode = k.mode;
    d.safetyResult = k.result;
    data::DriveSafetyOperationMode mode = untouched;
    EXPECT_EQ(a.getDriveSafetyOperationMode(mode), k.r) << k.mode;
    EXPECT_EQ(mode, k.kernelMode) << k.mode;
    EXPECT_EQ(dia.getDetailedDiagCode(), k.detail) << k.mode;
  }
  // The power mode is the drive's as it reports it.
  d.powerModeOverride = 7;
  // The 7 comes back as it is, without a check of its range. The operation mode below is handled
  // differently: 42 is unknown and becomes OPMODE_UNDEFINED.
  EXPECT_EQ(a.getPowerMode(), 7);
  d.opMode = 42;
  EXPECT_EQ(a.getMotionOperationMode(), OPMODE_UNDEFINED);
  using comm::axisprofile::TorqueVelocityLimitStatus;
  // A status of 200 is not known and reads as 0, while the known 2 keeps its number.
  EXPECT_EQ(a.axisprofileToTorqueVelLimitStatus(static_cast<TorqueVelocityLimitStatus>(200)), 0u);
  EXPECT_EQ(a.axisprofileToTorqueVelLimitStatus(static_cast<TorqueVelocityLimitStatus>(2)), 2u);
}

TEST(AxisProfileAdapterTest, DriveRequestsReportProgressAndRefusals) {
  sim::SimDrive d;
  d.supportedModes = {1, 3};  // no velocity mode
  dia::Dia dia;
  AxisProfileAdapter a(&dia);
  a.registerAxisProfile(d.table());
  EXPECT_EQ(a.setAndCheckOperationMode(OPMODE_VELOCITY), 0xF0140002u);
  // The text prints the drive's result as a signed decimal number: -268435440 is 0xF0000010. Other
  // texts of the adapter print results in hexadecimal, so the exact form matters when comparing.
  EXPECT_EQ(dia.getDescription(), "error setOperationMode: -268435440");
  EXPECT_EQ(a.setAndCheckOperationMode(OPMODE_TORQUE), 0x140000u);
  EXPECT_EQ(a.getLastCmdMotionOperationMode(), OPMODE_TORQUE);
  // The drive needs several calls to power on, so the first one answers "in progress" and not OK,
  // unlike an adapter without a table.
  EXPECT_EQ(a.checkAndSetPowerMode(APR_POWER_ON), 0x140001u) << "in progress";
  d.halted = true;
  EXPECT_EQ(a.checkAndSetDriveHaltMode(true), 0x140000u);
  EXPECT_EQ(d.setHaltCalls, 0) << "an already halted drive is not asked again";
  // Asking for the opposite of the drive's present state does reach the drive. The call counter
  // goes from 0 to 1, and the answer is "in progress" because the drive has yet to change.
  EXPECT_EQ(a.checkAndSetDriveHaltMode(false), 0x140001u);
  EXPECT_EQ(d.setHaltCalls, 1);
  std::string reason;
  EXPECT_FALSE(a.checkAndSetModuloValue(0.0, reason));
  EXPECT_EQ(reason, "modulo must be positive");
}

// The drive's refusals leave their codes and texts on the axis' diagnosis
// for the axis to send.
TEST(AxisProfileAdapterTest, DriveRefusalsLeaveTheirTextsOnTheDiagnosis) {
  // The number given to the drive is its address, which has to turn up in the text about the
  // failed clearing below.
  sim::SimDrive d(1007);
  dia::Dia dia;
  AxisProfileAdapter a(&dia);
  a.registerAxisProfile(d.table());
  EXPECT_EQ(a.checkAndSetPowerMode(APR_POWER_OFF_TORQUE_FREE), 0xF0140002u);
  EXPECT_EQ(dia.getMainDiagCode(), 0x090F2000u);
  EXPECT_EQ(dia.getDetailedDiagCode(), 0x0C550001u);
  EXPECT_EQ(dia.getDescription(), "error result of setPowerMode(): 0xF0000011");
  dia.clear();
  d.clearResult = static_cast<std::int32_t>(0xF0000012u);
  EXPECT_EQ(a.clearDeviceError(), 0xF0140002u);
  EXPECT_EQ(dia.getDescription(),
            "clearDeviceError() of device address 1007 failed. AxisProfileResult error code: 0xf0000012");
  // A positive result is no refusal but a clearing that is still running. It becomes the progress
  // code and not an error.
  d.clearResult = 1;
  EXPECT_EQ(a.clearDeviceError(), 0x140001u);
  dia.clear();
  d.safetyMode = 5;
  data::DriveSafetyOperationMode mode = data::SOM_NORMAL_MODE;
  EXPECT_EQ(a.getDriveSafetyOperationMode(mode), 0xF0140002u);
  EXPECT_EQ(mode, DRIVE_SAFETY_MODE_UNDEFINED);
  EXPECT_EQ(dia.getMainDiagCode(), 0x090F2041u);
  EXPECT_EQ(dia.getDescription(), "undefined safety operation mode: 0x00000005");
  dia.clear();
  // The mode is set back to a valid one so that the failing result is the single cause of the next
  // diagnosis. As an unsigned hexadecimal number -2 reads 0xFFFFFFFE.
  d.safetyMode = 0;
  d.safetyResult = -2;
  EXPECT_EQ(a.getDriveSafetyOperationMode(mode), 0xF0140002u);
  EXPECT_EQ(dia.getDescription(), "error result of getSafetyOperationMode(): 0xFFFFFFFE");
}

// The table itself exists but its inner pointers are missing. Every question must then be answered
// with an error or a neutral value, and variables passed by reference must stay as the caller set
// them.
TEST(AxisProfileAdapterTest, ATableWithoutSubTablesIsNotConnectedAndNeverCrashes) {
  sim::SimDrive d;
  dia::Dia dia;
  AxisProfileAdapter a(&dia);
  a.registerAxisProfile(d.tableWithoutSubTables());
  EXPECT_EQ(a.checkAndSetPowerMode(APR_POWER_ON), 0xF0140002u);
  EXPECT_EQ(a.getPowerMode(), APR_POWER_NOT_SET);
  EXPECT_EQ(a.setAndCheckOperationMode(OPMODE_POSITION), 0xF0140002u);
  EXPECT_EQ(a.clearDeviceError(), 0xF0140002u);
  EXPECT_FALSE(a.deviceFollowsControlValues());
  EXPECT_EQ(a.getDeviceErrorCode(), -1);
  bool halt = true;
  EXPECT_EQ(a.getDriveHaltMode(halt), 0xF0140002u);
  data::DriveSafetyOperationMode mode = data::SOM_NORMAL_MODE;
  EXPECT_EQ(a.getDriveSafetyOperationMode(mode), 0xF0140002u);
  EXPECT_EQ(mode, data::SOM_NORMAL_MODE);
  EXPECT_EQ(a.getStatusWord(), 0u);
  // A text of its own shows that the reason is left alone. There was no drive to refuse, so there
  // is no drive text to hand on.
  std::string reason = "untouched";
  EXPECT_FALSE(a.checkAndSetModuloValue(1.0, reason));
  EXPECT_EQ(reason, "untouched");
  // No drive answered: there is no drive diagnosis to set.
  EXPECT_EQ(dia.getDetailedDiagCode(), 0u);
  EXPECT_EQ(dia.getDescription(), "");

  // An axis on such a table counts every cycle as an invalid telegram.
  GlobalState g;
  TestAxsFactory f;
  testing_support::AxisWithFactory<ObjAxs> axis("ax", &g, &f, nullptr);
  ASSERT_EQ(axis.init({}, nullptr, nullptr, nullptr), OK);
  axis.getAxisProfileAdapter()->registerAxisProfile(d.tableWithoutSubTables());
  ASSERT_EQ(axis.prepareForRunning(), OK);
  // A single cycle is enough for SEVERE here, whereas an otherwise working drive may send three
  // invalid telegrams in a row before the axis reacts.
  axis.determineState();
  axis.execute();
  EXPECT_EQ(axis.getErrLevel()->load(), ErrLevel::SEVERE);
}

// Replacing an axis' adapter: a mover takes only a mover adapter, every
// other axis only an ordinary one; a refused adapter leaves the old one and
// stays the caller's.
using AdapterSwapTraced = movtest::TracedTest<::testing::Test>;
TEST_F(AdapterSwapTraced, AnAdapterIsReplacedOnlyByOneOfTheAxisKind) {
  GlobalState g;
  TestAxsFactory f;
  enum class Kind { NONE, ORDINARY, MOVER };
  const struct {
    bool moverAxis;
    Kind given;
    bool taken;
    const char* trace;
  } cases[] = {
      {false, Kind::NONE, false, "newAdapter is null"},
      {true, Kind::NONE, false, "newAdapter is null"},
      {false, Kind::MOVER, false, "One can only assign AxisProfileAdapterMover to mover axes"},
      {true, Kind::ORDINARY, false, "One can only assign AxisProfileAdapterMover to mover axes"},
      {false, Kind::ORDINARY, true, nullptr},
      {true, Kind::MOVER, true, nullptr},
  };
  for (const auto& c : cases) {
    m_trace.clear();
    std::unique_ptr<ObjAxs> axis;
    if (c.moverAxis) {
      axis = std::make_unique<testing_support::AxisWithFactory<ObjAxsMover>>("m1", &g, &f, nullptr);
    } else {
      axis = std::make_unique<testing_support::AxisWithFactory<ObjAxs>>("a1", &g, &f, nullptr);
    }
    dia::Dia dia;
    std::unique_ptr<IAxisProfileAdapter> given;
    if (c.given == Kind::ORDINARY) given = std::make_unique<AxisProfileAdapter>(&dia);
    if (c.given == Kind::MOVER) given = std::make_unique<AxisProfileAdapterMover>();
    IAxisProfileAdapter* const old = axis->getAxisProfileAdapter();
    const std::string what = std::string(c.moverAxis ? "mover axis, " : "axis, ") +
                             (c.given == Kind::NONE ? "null" : c.given == Kind::MOVER ? "mover" : "ordinary");
    // The raw pointer is passed while the unique_ptr still owns the adapter, because ownership
    // depends on the answer. It is given up below when the adapter was taken; after a refusal the
    // unique_ptr frees it.
    EXPECT_EQ(axis->setAxisProfileAdapter(given.get()), c.taken) << what;
    if (c.taken) {
      EXPECT_EQ(axis->getAxisProfileAdapter(), given.release()) << what;  // the axis owns it now
      EXPECT_EQ(m_trace.count("One can only assign"), 0u) << what;
    } else {
      // The pointer noted before the call must still be the current one, so a refusal may not drop
      // the old adapter first.
      EXPECT_EQ(axis->getAxisProfileAdapter(), old) << what;
      EXPECT_TRUE(m_trace.contains(c.trace, movtest::ERR)) << what;
    }
  }
}

// ---- mover ------------------------------------------------------------------------

// The mover's adapter answers from what the track side set; values it
// cannot translate are traced as errors and read as 0.
using MoverAdapterTraced = movtest::TracedTest<::testing::Test>;
// One adapter seen from two sides: the axis asks for modes through the ordinary interface, and the
// track confirms them through the mover interface. A request is answered with "in progress" until
// the track has set the matching mode.
TEST_F(MoverAdapterTraced, TheTrackSideDecidesAndUnknownModesAreTraced) {
  AxisProfileAdapterMover a;
  IAxisProfileAdapterMover* track = a.toIAxisProfileAdapterMover();
  ASSERT_EQ(track, static_cast<IAxisProfileAdapterMover*>(&a));
  EXPECT_TRUE(a.isAxisProfileAdapterMover());
  EXPECT_EQ(a.getPowerMode(), APR_POWER_OFF);
  EXPECT_EQ(a.checkAndSetPowerMode(APR_POWER_OFF), 0x140000u);
  EXPECT_FALSE(track->isPowerModeInFlux());
  // Power on is refused until the track allows it. The refused request is not remembered: the
  // requested mode below is still 1, which is power off.
  EXPECT_EQ(a.checkAndSetPowerMode(APR_POWER_ON), 0xF014000Au);
  EXPECT_TRUE(m_trace.contains("Cannot power on the mover while the track is not powered on.", movtest::ERR));
  EXPECT_EQ(track->getRequestedPowerMode(), 1u);
  track->enablePowerOn(true);
  EXPECT_EQ(a.checkAndSetPowerMode(APR_POWER_ON), 0x140001u);
  EXPECT_TRUE(track->isPowerModeInFlux());
  EXPECT_EQ(track->getRequestedPowerMode(), 2u);
  EXPECT_EQ(a.getPowerMode(), APR_POWER_OFF) << "only the track side changes the current mode";
  // The track reports mode 2, power on. The same request as before now finds the current mode
  // equal to the wanted one, so it answers OK and the change is no longer pending.
  track->setPowerMode(static_cast<MoverPowerMode>(2));
  EXPECT_EQ(a.checkAndSetPowerMode(APR_POWER_ON), 0x140000u);
  EXPECT_FALSE(track->isPowerModeInFlux());
  track->setPowerMode(static_cast<MoverPowerMode>(5));
  EXPECT_EQ(a.getPowerMode(), APR_POWER_NOT_SET);
  EXPECT_TRUE(m_trace.contains(
      "Don't know how to translate power mode 5 to comm::axisprofile::AxisProfilePowerMode", movtest::ERR));
  EXPECT_EQ(a.getMotionOperationMode(), OPMODE_UNDEFINED);
  // The same pattern for the operation mode: the request is in progress until the track reports
  // mode 1, which translates to OPMODE_POSITION.
  EXPECT_EQ(a.setAndCheckOperationMode(OPMODE_POSITION), 0x140001u);
  track->setMoverOperationMode(static_cast<MoverOperationMode>(1));
  EXPECT_EQ(a.setAndCheckOperationMode(OPMODE_POSITION), 0x140000u);
  EXPECT_EQ(a.getLastCmdMotionOperationMode(), OPMODE_POSITION);
  track->setMoverOperationMode(static_cast<MoverOperationMode>(3));
  EXPECT_EQ(a.getMotionOperationMode(), OPMODE_UNDEFINED);
  EXPECT_TRUE(m_trace.contains("Don't know how to translate operation mode 3 to MotionAxsOperationMode",
                               movtest::ERR));
  EXPECT_FALSE(a.deviceFollowsControlValues());
  track->setMoverFollowsControlValues(true);
  EXPECT_TRUE(a.deviceFollowsControlValues());
  track->setAsyncErrorState(true);
  EXPECT_TRUE(track->getAsyncErrorState());
  bool halt = true;
  EXPECT_EQ(a.getDriveHaltMode(halt), 0x140000u);
  EXPECT_TRUE(halt) << "not written";
  data::DriveSafetyOperationMode mode = data::SOM_SAFE_HOLD;
  // The mover's adapter has no safety mode to give, so the call is an error and the caller's value
  // stays. The halt mode above is different: it answers OK, though it leaves the variable alone
  // too.
  EXPECT_EQ(a.getDriveSafetyOperationMode(mode), 0xF0140002u);
  EXPECT_EQ(mode, data::SOM_SAFE_HOLD) << "not written";
  EXPECT_EQ(a.getReadyToOperateMode(), -1);
  EXPECT_EQ(a.getDeviceErrorCode(), 0);
  std::string reason;
  EXPECT_FALSE(a.checkAndSetModuloValue(1.0, reason));
  // There is no C table behind a mover's adapter, so code that asks for the profile has to expect
  // null here.
  EXPECT_EQ(a.getProfile(), nullptr);
}

TEST(ObjAxsMoverTest, AMoverTakesOnlyItsCommandSet) {
  GlobalState g;
  TestAxsFactory f;
  testing_support::AxisWithFactory<ObjAxsMover> m("mover1", &g, &f, nullptr);
  ASSERT_EQ(m.init({}, nullptr, nullptr, nullptr), OK);
  ASSERT_EQ(m.prepareForRunning(), OK);
  EXPECT_TRUE(m.getAxisProfileAdapter()->isAxisProfileAdapterMover());
  struct Case {
    std::uint32_t type;
    MotionResult result;
  };
  struct Refused {
    std::uint32_t type;
    const char* name;
  };
  // Refused types first, then three the mover accepts. The accepted ones need no entry in the
  // table of names below.
  const Case cases[] = {{15, 0xF014000A}, {18, 0xF014000A}, {19, 0xF014000A}, {20, 0xF014000A}, {25, 0xF014000A},
                        {40, 0xF014000A}, {36, 0x140000},   {1, 0x140000},    {4, 0x140000}};
  const Refused names[] = {{15, "Velocity"}, {18, "Homing"}, {19, "Stop"}, {20, "Torque"}, {25, "undef"}, {40, "undef"}};
  for (const Case& k : cases) {
    // The unique_ptr keeps the command for the rows that are refused. When the mover takes it,
    // ownership has to be released, or the command would be freed twice.
    auto c = std::make_unique<TestAxsCmd>(k.type, true);
    std::uint64_t id = 0;
    const MotionResult r = m.addCommand({}, c.get(), id);
    EXPECT_EQ(r, k.result) << k.type;
    if (r == OK) {
      c.release();  // the buffer owns it now
    } else {
      std::string name;
      // Looks up the name expected in the text. A refused type that is missing from the table
      // leaves the name empty and makes the comparison fail, so both tables must be kept in step.
      for (const Refused& n : names) {
        if (n.type == k.type) name = n.name;
      }
      EXPECT_EQ(m.getDiagnosis()->getDescription(),
                "command type: " + name + "; couldn't execute in category of MOVERAXS.");
    }
  }
  // Type 1 was accepted a moment ago. With the axis type changed to rotational the same type is
  // refused, so the axis type is checked in addition to the command type.
  ASSERT_TRUE(m.getAxsCfg()->setAxisType(cfg::AXS_TYPE_ROTATIONAL));
  auto c = std::make_unique<TestAxsCmd>(1, true);
  std::uint64_t id = 0;
  EXPECT_EQ(m.addCommand({}, c.get(), id), 0xF014000Au);
  EXPECT_EQ(m.getDiagnosis()->getDescription(), "command cannot be executed for movers with axistype ROTATIONAL");
}

TEST(ObjAxsMoverTest, AMoverJoinsNoGantryAndNoKinematics) {
  GlobalState g;
  TestAxsFactory f;
  testing_support::AxisWithFactory<ObjAxsMover> m("mover1", &g, &f, nullptr);
  testing_support::AxisWithFactory<ObjAxs> master("master1", &g, &f, nullptr);
  ASSERT_EQ(m.init({}, nullptr, nullptr, nullptr), OK);
  ASSERT_EQ(master.init({}, nullptr, nullptr, nullptr), OK);
  // The calls go through the base class on purpose: code that knows the object just as an axis
  // must get the mover's refusal too.
  ObjAxs& asAxis = m;
  EXPECT_EQ(asAxis.addToGantryMaster(&master, "master1", nullptr, false), 0xF0140002u);
  EXPECT_EQ(asAxis.addToGantryMaster(&master, "master1", nullptr, true), 0xF0140002u);
  EXPECT_EQ(asAxis.addGantrySlaveCommand(nullptr), 0xF0140002u);
  EXPECT_EQ(asAxis.addKinSlaveCommand(), 0xF0140002u);
  // A refused coupling must leave no trace on the other axis either, so the master still counts no
  // slave.
  EXPECT_EQ(master.getData()->getSyncSlavesCnt(), 0u);
}

// Each refused coupling says which one it was; the category is the mover's
// however the axis is reached.
using MoverTraced = movtest::TracedTest<::testing::Test>;
TEST_F(MoverTraced, RefusedCouplingsAreTracedAndTheCategoryIsTheMovers) {
  GlobalState g;
  TestAxsFactory f;
  testing_support::AxisWithFactory<ObjAxsMover> m("mover1", &g, &f, nullptr);
  testing_support::AxisWithFactory<ObjAxs> master("master1", &g, &f, nullptr);
  ASSERT_EQ(m.init({}, nullptr, nullptr, nullptr), OK);
  ObjAxs& asAxis = m;
  const IObj& asObj = m;
  EXPECT_EQ(asAxis.getAxsCategory(), cfg::AxsCategory::MOVERAXS);
  EXPECT_EQ(asObj.toIObjAxs()->getAxsCategory(), cfg::AxsCategory::MOVERAXS);
  // The calls are kept as functions so that one loop can run them all. They capture the axes by
  // reference, so they may run only while both axes exist.
  const struct {
    const char* trace;
    std::function<MotionResult()> call;
  } cases[] = {
      {"Command addToKinMaster is not allowed", [&] { return asAxis.addToKinMaster(nullptr, "mover1", "kin1", true); }},
      {"Command addToGantryMaster is not allowed",
       [&] { return asAxis.addToGantryMaster(&master, "master1", nullptr, true); }},
      {"Command addKinSlaveCommand is not allowed", [&] { return asAxis.addKinSlaveCommand(); }},
      {"Command addGantrySlaveCommand is not allowed", [&] { return asAxis.addGantrySlaveCommand(nullptr); }},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.call(), 0xF0140002u) << c.trace;
    EXPECT_TRUE(m_trace.contains(c.trace, movtest::ERR)) << c.trace;
  }
  EXPECT_FALSE(m.getSlave()->hasMaster());
}

namespace {
// The numbers of the determine-state steps, in their order.
struct MoverSteps : ObjAxsMover {
  using ObjAxsMover::ObjAxsMover;
  // Derived from the mover to reach its protected list of steps. The numbers are collected in the
  // order in which the list is walked.
  std::vector<std::uint32_t> steps() const {
    std::vector<std::uint32_t> ids;
    for (const auto& s : m_steps) ids.push_back(s.first);
    return ids;
  }
};
}  // namespace

TEST(ObjAxsMoverTest, AMoverExtrapolatesItsActualValuesWhenConfigured) {
  GlobalState g;
  TestAxsFactory f;
  for (const bool extrapolate : {false, true}) {
    testing_support::AxisWithFactory<MoverSteps> m("mover1", &g, &f, nullptr);
    ASSERT_EQ(m.init({}, nullptr, nullptr, nullptr), OK);
    // Must come before the preparation, which builds the list of steps from the configuration.
    m.getAxsCfg()->getFlatItems().setItem(cfg::AxsCfgFlatItemsEnum::EXTRAPOLATE_ACTUAL, extrapolate);
    ASSERT_EQ(m.prepareForRunning(), OK);
    // Extrapolation adds step 4 between 2 and 5 and leaves the others and their order alone.
    EXPECT_EQ(m.steps(), extrapolate ? std::vector<std::uint32_t>({2, 4, 5, 9}) : std::vector<std::uint32_t>({2, 5, 9}));
  }
}

// The track reports whether the mover follows; the configured reaction is
// applied once, while the active command needs the mover to follow.
TEST(ObjAxsMoverTest, AMoverNotFollowingIsReportedOnceByTheConfiguredReaction) {
  struct Case {
    cfg::ReactionDeviceNotFollowing reaction;
    MotionResult result;
    std::uint32_t mainCode;
    ErrLevel level;
  };
  // Reactions 1 to 3 answer OK as they do for an ordinary axis. Reaction 4 differs: here the
  // method itself, called directly, returns an error in addition to raising SEVERE.
  const Case cases[] = {{1, OK, 0u, ErrLevel::UNDEFINED},
                        {2, OK, 0x090A0030u, ErrLevel::UNDEFINED},
                        {3, OK, 0x090E0030u, ErrLevel::UNDEFINED},
                        {4, 0xF0140002u, 0x090F2002u, ErrLevel::SEVERE}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.reaction);
    GlobalState g;
    TestAxsFactory f;
    testing_support::AxisWithFactory<ObjAxsMover> m("mover1", &g, &f, nullptr);
    ASSERT_EQ(m.init({}, nullptr, nullptr, nullptr), OK);
    const ReactionOf reaction(k.reaction);
    *m.getAxsCfg()->getErrHandleCfg() = reaction;
    ASSERT_EQ(m.prepareForRunning(), OK);
    auto* a = static_cast<AxisProfileAdapterMover*>(m.getAxisProfileAdapter());
    a->setMoverFollowsControlValues(false);
    auto* c = new TestAxsCmd(1, true);
    // Long enough for the command to stay active through the direct calls below. If it ended
    // earlier, there would be no active command that needs the mover to follow.
    c->cycles = 100;
    std::uint64_t id = 0;
    ASSERT_EQ(m.addCommand({}, c, id), OK);
    while (m.prepare() == OBJ_STS_MORE_PENDING) {
    }
    // execute() makes the command active. determineState() is left out on purpose, since the mover
    // does not follow yet and the cycle could use up the one report this test wants to see.
    m.execute();
    ASSERT_NE(m.getActiveCommand(), nullptr);
    // The mover is not following at this point, yet nothing is reported, because the active
    // command does not ask for it.
    c->followRequired = false;
    EXPECT_EQ(m.moverFollowsControlValues(), OK) << "the command does not need it";
    EXPECT_EQ(m.getDiagnosis()->getDetailedDiagCode(), 0u);
    c->followRequired = true;
    // A good state in between, so that the loss two lines on comes as a change.
    a->setMoverFollowsControlValues(true);
    EXPECT_EQ(m.moverFollowsControlValues(), OK) << "the mover follows";
    a->setMoverFollowsControlValues(false);
    EXPECT_EQ(m.moverFollowsControlValues(), k.result);
    EXPECT_EQ(m.getDiagnosis()->getMainDiagCode(), k.mainCode);
    // The detail code is the same for every reaction that reports. The main code tells how serious
    // it is, and reaction 1 leaves both at 0.
    EXPECT_EQ(m.getDiagnosis()->getDetailedDiagCode(), k.mainCode != 0u ? 0x0C57010Fu : 0u);
    EXPECT_EQ(m.getErrLevel()->load(), k.level);
    EXPECT_EQ(m.moverFollowsControlValues(), OK) << "reported once";
  }
}

TEST(ObjAxsMoverTest, TheTrackDecidesPowerAndAnAsyncErrorBlocksTheReset) {
  GlobalState g;
  TestAxsFactory f;
  testing_support::AxisWithFactory<ObjAxsMover> m("mover1", &g, &f, nullptr);
  ASSERT_EQ(m.init({}, nullptr, nullptr, nullptr), OK);
  auto* a = static_cast<AxisProfileAdapterMover*>(m.getAxisProfileAdapter());
  EXPECT_EQ(a->checkAndSetPowerMode(APR_POWER_ON), 0xF014000Au) << "track not powered";
  a->enablePowerOn(true);
  EXPECT_EQ(a->checkAndSetPowerMode(APR_POWER_ON), 0x140001u);
  EXPECT_TRUE(a->isPowerModeInFlux());
  EXPECT_EQ(a->getRequestedPowerMode(), 2u);
  a->setPowerMode(static_cast<MoverPowerMode>(2));
  EXPECT_EQ(a->checkAndSetPowerMode(APR_POWER_ON), 0x140000u);
  EXPECT_FALSE(a->isPowerModeInFlux());
  // A number with no translation. The mode must read as "not set" and must not be taken for on or
  // off.
  a->setPowerMode(static_cast<MoverPowerMode>(9));
  EXPECT_EQ(a->getPowerMode(), APR_POWER_NOT_SET) << "an unknown mode never passes as one";
  a->setMoverOperationMode(static_cast<MoverOperationMode>(3));
  EXPECT_EQ(a->getMotionOperationMode(), OPMODE_UNDEFINED);

  m.setErrLevel(ErrLevel::SEVERE, false);
  // While the asynchronous error is present, the reset is refused as a whole and the level stays
  // SEVERE.
  a->setAsyncErrorState(true);
  EXPECT_EQ(m.reset(), 0xF014000Au);
  EXPECT_EQ(m.getErrLevel()->load(), ErrLevel::SEVERE);
  a->setAsyncErrorState(false);
  // Mode 1 is power off. It replaces the number without a translation set above, so that the reset
  // finds a mode the adapter can translate.
  a->setPowerMode(static_cast<MoverPowerMode>(1));
  EXPECT_EQ(m.reset(), OK);
  EXPECT_EQ(m.getErrLevel()->load(), ErrLevel::UNDEFINED);
}

// ---- encoder ------------------------------------------------------------------------

namespace {
// The encoder's own state machine, as the axis answers it.
statemachine::axs::ObjStmAxsEncoder* encoderStm(ObjAxsEncoder& enc) {
  // getStm() answers with the general type; the cast gives access to the encoder's own states. It
  // holds for an encoder axis, hence the parameter type.
  return static_cast<statemachine::axs::ObjStmAxsEncoder*>(enc.getStm());
}

// An encoder with 4096 increments per turn and a gear of 1:1, so 1024 increments are a quarter
// turn or 90 degrees. The axis is a member declared after the drive and the factory, so it is
// destroyed before them.
struct EncoderTest : testing_support::FpCleanTest {
  void fpSetUp() override {
    // Axis type, resolution and gear are set before init() and prepareForRunning(), so both run
    // with the complete scaling.
    auto* cfg = enc.getAxsCfg();
    ASSERT_TRUE(cfg->setAxisType(cfg::AXS_TYPE_ROTATIONAL));
    ASSERT_TRUE(cfg->getAxsEncoderCfg()->setResolution(4096));
    ASSERT_TRUE(cfg->getAxsEncoderCfg()->setInRevLoadGear(1));
    ASSERT_TRUE(cfg->getAxsEncoderCfg()->setOutRevLoadGear(1));
    ASSERT_EQ(enc.init({}, nullptr, nullptr, nullptr), OK);
    enc.getAxisProfileAdapter()->registerAxisProfile(drive.table());
    ASSERT_EQ(enc.prepareForRunning(), OK);
  }
  // The drive reports the raw count in the next two reads.
  void count(double increments) {
    drive.lastCmd.position = increments;
    drive.pendingCmd.position = increments;
    enc.determineState();
    enc.execute();
  }
  GlobalState g;
  sim::SimDrive drive;
  TestAxsFactory f;
  testing_support::AxisWithFactory<ObjAxsEncoder> enc{"enc1", &g, &f, nullptr};
};
}  // namespace

TEST_F(EncoderTest, IncrementsBecomeAContinuousPosition) {
  count(1024);
  EXPECT_NEAR(enc.getData()->getActualPos(), 90.0, 1e-9);
  // From 4095 back to 0 the raw count drops by almost a full turn, but the shorter way is one
  // increment forwards. The position therefore goes on from about 359.9 to 360 and reaches 450 at
  // count 1024.
  const double steps[] = {2048, 3072, 4095, 0, 1024};
  const double expected[] = {180.0, 270.0, 360.0 * 4095 / 4096, 360.0, 450.0};
  for (int i = 0; i < 5; ++i) {
    count(steps[i]);
    EXPECT_NEAR(enc.getData()->getActualPos(), expected[i], 1e-9) << i;
  }
  EXPECT_EQ(encoderStm(enc)->getState(), PlcOpenStateAxis::CONTINUOUS_MOTION);
}

// The scaled record holds position and velocity only; the encoder reports
// itself at rest whatever it measures.
TEST_F(EncoderTest, ScaledRecordCarriesPositionAndVelocityOnly) {
  count(0);
  // After count(0) this is a quarter turn within one cycle, so the velocity is 90 degrees divided
  // by the cycle time.
  const data::ActualAxsDataT scaled = enc.calculateScaledData(1024);
  EXPECT_NEAR(scaled.pos, 90.0, 1e-9);
  EXPECT_NEAR(scaled.vel, 90.0 / enc.getCycleTime(), 1e-6);
  EXPECT_EQ(scaled.distLeft, 0.0);
  EXPECT_EQ(scaled.acc, 0.0);
  EXPECT_EQ(scaled.trq, 0.0);
  count(2048);
  // The encoder has just moved on to count 2048, and still it has to call itself stopped.
  EXPECT_TRUE(enc.axisStopped());
}

// A linear encoder without feed constant has no length per turn: its
// position stays 0, whatever offset it carries, and the scaling raises no
// floating-point flag (the cycle's own check would clear it).
TEST_F(EncoderTest, ALinearEncoderWithoutFeedConstantStaysAtZero) {
  ASSERT_TRUE(enc.getAxsCfg()->setAxisType(cfg::AXS_TYPE_LINEAR));
  ASSERT_TRUE(enc.getAxsCfg()->getAxsEncoderCfg()->setFeedConst(0.0));
  // The second offset is not 0, so a position that is just offset plus nothing would be noticed.
  // The two counts differ, so a velocity would be noticed as well.
  for (const double offset : {0.0, 0.25}) {
    enc.getData()->getAxsEncoderData()->setPosOffset(offset);
    for (const double increments : {1024.0, 2048.0}) {
      const data::ActualAxsDataT scaled = enc.calculateScaledData(increments);
      EXPECT_EQ(std::fetestexcept(testing_support::kFatalFpFlags), 0) << offset << " " << increments;
      EXPECT_EQ(scaled.pos, 0.0) << offset << " " << increments;
      EXPECT_EQ(scaled.vel, 0.0) << offset << " " << increments;
      count(increments);
      EXPECT_EQ(enc.getData()->getActualPos(), 0.0) << offset << " " << increments;
    }
  }
}

// A raw position that is not a number is an invalid telegram even when the
// drive calls it valid: the position stays the last good one.
TEST_F(EncoderTest, ANonNumericRawPositionLeavesThePosition) {
  count(1024);
  ASSERT_NEAR(enc.getData()->getActualPos(), 90.0, 1e-9);
  // Taken as a difference so that the check does not depend on how many errors earlier cycles have
  // counted.
  const std::uint32_t errorsBefore = enc.getData()->getAllAtTelegramErrorsCnt();
  drive.nanActual = true;
  // The drive is moved to 2048 but reports no number. The position must stay at the 90 degrees of
  // count 1024, and a single bad telegram must not change the state.
  count(2048);
  EXPECT_NEAR(enc.getData()->getActualPos(), 90.0, 1e-9);
  EXPECT_TRUE(std::isfinite(enc.getData()->getActualData().vel));
  EXPECT_EQ(enc.getData()->getAllAtTelegramErrorsCnt(), errorsBefore + 1);
  EXPECT_EQ(encoderStm(enc)->getState(), PlcOpenStateAxis::CONTINUOUS_MOTION);
  drive.nanActual = false;
  count(2048);
  EXPECT_NEAR(enc.getData()->getActualPos(), 180.0, 1e-9) << "the next valid count is taken";
}

TEST_F(EncoderTest, OnlyMeasuringCommandsAndNoErrorLevel) {
  struct Case {
    std::uint32_t type;
    MotionResult result;
  };
  // Types 16 and 30 are the measuring commands. Power (4) and the E-stop (31), which other axes
  // need, are refused here.
  const Case cases[] = {{1, 0xF014000A}, {4, 0xF014000A}, {31, 0xF014000A}, {16, OK}, {30, OK}};
  for (const Case& k : cases) {
    auto c = std::make_unique<TestAxsCmd>(k.type, true);
    std::uint64_t id = 0;
    const MotionResult r = enc.addCommand({}, c.get(), id);
    EXPECT_EQ(r, k.result) << k.type;
    if (r == OK) {
      c.release();
    } else {
      EXPECT_EQ(enc.getDiagnosis()->getDetailedDiagCode(), 0x0C550271u);
      EXPECT_EQ(enc.getDiagnosis()->getDescription(),
                "command type: axs" + std::to_string(k.type) + "; couldn't execute in category of ENCODERAXS.");
    }
  }
  // Six invalid telegrams in a row are more than the tolerated three. The device error type is
  // recorded as for other axes, but the encoder refuses the error level that would follow.
  drive.invalidTelegrams = 6;
  for (int i = 0; i < 6; ++i) count(0);
  EXPECT_EQ(enc.getErrLevel()->load(), ErrLevel::UNDEFINED);
  EXPECT_EQ(enc.getDiagnosis()->getDescription(), "set error level is not allowed for ENCODERAXS");
  EXPECT_EQ(enc.getDeviceErrorType(), cfg::DeviceErrType::DEVICE_FIELDBUS_ERR);
}

TEST_F(EncoderTest, ItAnswersWithItsOwnStateMachineAndIsAlwaysAtRest) {
  ObjAxs& asAxis = enc;
  // Asked through the base class, so the state must come from the encoder's state machine and not
  // from the one of an ordinary axis.
  EXPECT_EQ(asAxis.getStm()->getState(), PlcOpenStateAxis::CONTINUOUS_MOTION);
  EXPECT_EQ(asAxis.getStateString(), "CONTINUOUS_MOTION");
  EXPECT_TRUE(objectStopped(enc));
  // The encoder's ERROR is shown to the outside as ERRORSTOP. It is forced here so that the reset
  // has something to leave.
  encoderStm(enc)->setState(statemachine::axs::StateEncoderAxis::ERROR);
  EXPECT_EQ(asAxis.getStm()->getState(), PlcOpenStateAxis::ERRORSTOP);
  EXPECT_EQ(enc.reset(), OK);
  EXPECT_EQ(asAxis.getStm()->getState(), PlcOpenStateAxis::CONTINUOUS_MOTION);
}

TEST_F(EncoderTest, AnUndefinedAxisTypeIsReported) {
  // The check may report on the axis: it is not a const operation.
  static_assert(std::is_same_v<decltype(&IObjAxs::checkAxisType), MotionResult (IObjAxs::*)()>);
  EXPECT_EQ(enc.checkAxisType(), OK);
  // The setter accepts the number 2 without complaint, so it is left to checkAxisType() to notice
  // that it names no axis type.
  ASSERT_TRUE(enc.getAxsCfg()->setAxisType(static_cast<cfg::AxsType>(2)));
  EXPECT_EQ(enc.checkAxisType(), 0xF0140002u);
  EXPECT_EQ(enc.getDiagnosis()->getMainDiagCode(), 0x090F0051u);
  EXPECT_EQ(enc.getDiagnosis()->getDetailedDiagCode(), 0x0C560200u);
  EXPECT_EQ(enc.getDiagnosis()->getDescription(), "axis type is undefined.");
}

TEST_F(EncoderTest, CouplingsAndTheEStopAreRefusedByName) {
  testing_support::AxisWithFactory<ObjAxs> master("master1", &g, &f, nullptr);
  ASSERT_EQ(master.init({}, nullptr, nullptr, nullptr), OK);
  ObjAxs& asAxis = enc;
  struct Case {
    const char* operation;
    std::function<MotionResult()> call;
  };
  const Case cases[] = {
      {"addToKinMaster", [&] { return asAxis.addToKinMaster(nullptr, "enc1", "kin1", true); }},
      {"addToGantryMaster", [&] { return asAxis.addToGantryMaster(&master, "master1", nullptr, true); }},
      {"addToSyncMaster", [&] { return asAxis.addToSyncMaster(&master, "master1", true); }},
      {"addKinSlaveCommand", [&] { return asAxis.addKinSlaveCommand(); }},
      {"addGantrySlaveCommand", [&] { return asAxis.addGantrySlaveCommand(nullptr); }},
      {"addEStopCommand", [&] { return asAxis.addEStopCommand(true); }},
  };
  for (const Case& k : cases) {
    // An encoder refuses a coupling with a different result than a mover does, and the diagnosis
    // names the operation and the axis. The E-stop is refused in the same way.
    EXPECT_EQ(k.call(), 0xF0140009u) << k.operation;
    EXPECT_EQ(enc.getDiagnosis()->getDetailedDiagCode(), 0x0C550271u) << k.operation;
    EXPECT_EQ(enc.getDiagnosis()->getDescription(),
              std::string("Command ") + k.operation + " not allowed for ENCODERAXS on enc1.");
  }
  EXPECT_EQ(master.getData()->getSyncSlavesCnt(), 0u);
}

// A full-speed reversal within one cycle is a linearisation refusal: the
// encoder goes to ERRORSTOP, where even its own commands are refused, the
// category check coming first; the reset brings it back.
TEST_F(EncoderTest, ALinearisationRefusalStopsItsCommandsUntilTheReset) {
  count(0);
  // 1229 / 4096 is 0.3 turns forwards, which is still accepted. The way back is just as long, so
  // it is the sudden reversal that is refused and not the size of the step.
  count(1229);  // 0.3 turns in one cycle
  EXPECT_EQ(encoderStm(enc)->getState(), PlcOpenStateAxis::CONTINUOUS_MOTION);
  count(0);  // and back
  ASSERT_EQ(encoderStm(enc)->getState(), PlcOpenStateAxis::ERRORSTOP);
  EXPECT_NEAR(enc.getData()->getActualPos(), 0.0, 1e-9) << "the unwrapped value is used all the same";
  struct Case {
    std::uint32_t type;
    std::uint32_t detailed;
    std::string text;
  };
  // Types 16 and 30 are normally allowed, so their text names the state. Type 1 is wrong for both
  // reasons and gets the category text, which shows the order of the two checks.
  const Case cases[] = {
      {16, 0x0C550270u, "command type: axs16; couldn't be executed during ERRORSTOP of the category ENCODERAXS."},
      {30, 0x0C550270u, "command type: axs30; couldn't be executed during ERRORSTOP of the category ENCODERAXS."},
      {1, 0x0C550271u, "command type: axs1; couldn't execute in category of ENCODERAXS."},
  };
  for (const Case& k : cases) {
    // The command can live on the stack because it is refused and so stays with the test. The
    // accepted one after the reset is allocated and released to the axis.
    TestAxsCmd c(k.type, true);
    std::uint64_t id = 0;
    EXPECT_EQ(enc.addCommand({}, &c, id), 0xF014000Au) << k.type;
    EXPECT_EQ(enc.getDiagnosis()->getMainDiagCode(), 0x090F2002u) << k.type;
    EXPECT_EQ(enc.getDiagnosis()->getDetailedDiagCode(), k.detailed) << k.type;
    EXPECT_EQ(enc.getDiagnosis()->getDescription(), k.text) << k.type;
  }
  ASSERT_EQ(enc.reset(), OK);
  EXPECT_EQ(encoderStm(enc)->getState(), PlcOpenStateAxis::CONTINUOUS_MOTION);
  auto probe = std::make_unique<TestAxsCmd>(16, true);
  std::uint64_t id = 0;
  EXPECT_EQ(enc.addCommand({}, probe.get(), id), OK);
  probe.release();
}

// The record's own flag says whether a telegram is valid, as for every
// axis: a read that fails but hands over a valid record is taken, one that
// fails without it counts as invalid.
TEST_F(EncoderTest, ATelegramIsValidAsItsRecordSays) {
  count(0);
  struct Case {
    bool validRecord;
    double position;
    std::uint32_t newErrors;
  };
  // The failed read hands over a raw count of 7.5, which is 360 * 7.5 / 4096, about 0.66 degrees.
  // The second row expects the same position because the rejected telegram leaves the last one
  // standing, while the error count grows by 1.
  const Case cases[] = {{true, 360.0 * 7.5 / 4096, 0u}, {false, 360.0 * 7.5 / 4096, 1u}};
  for (const Case& k : cases) {
    const std::uint32_t before = enc.getData()->getAllAtTelegramErrorsCnt();
    drive.readResult = -1;
    drive.validOnFailedRead = k.validRecord;
    // Only the first half of the cycle is run: reading, counting and scaling are all done in
    // determineState().
    enc.determineState();
    EXPECT_NEAR(enc.getData()->getActualPos(), k.position, 1e-9) << k.validRecord;
    EXPECT_EQ(enc.getData()->getAllAtTelegramErrorsCnt(), before + k.newErrors) << k.validRecord;
  }
}

// A linear modulo encoder reduces its position into [0, modulo value),
// whichever way its feed constant counts.
TEST_F(EncoderTest, ALinearModuloPositionStaysInItsRangeWithEitherFeedDirection) {
  auto* cfg = enc.getAxsCfg();
  ASSERT_TRUE(cfg->setAxisType(cfg::AXS_TYPE_LINEAR));
  ASSERT_TRUE(cfg->setAxisModulo(true));
  ASSERT_TRUE(cfg->setAxisModuloValue(25.0));
  struct Case {
    double feed;
    double increments;
    double position;
  };
  // 512 increments are 1/8 turn; 10 per turn forwards, then 10 per turn backwards.
  const Case cases[] = {{10.0, 512, 1.25}, {10.0, 1024, 2.5}, {-10.0, 1536, 21.25}, {-10.0, 2048, 20.0}};
  for (const Case& k : cases) {
    // The feed constant changes between rows without a new preparation, so the next count must
    // already be scaled with the new value.
    ASSERT_TRUE(cfg->getAxsEncoderCfg()->setFeedConst(k.feed));
    count(k.increments);
    // Backwards, 1536 increments are 0.375 turns times -10, which is -3.75; adding the modulo
    // value 25 gives 21.25. In the same way 2048 gives -5 and then 20. A plain remainder would
    // keep the negative sign and leave the range.
    EXPECT_NEAR(enc.getData()->getActualPos(), k.position, 1e-9) << k.feed << " " << k.increments;
    EXPECT_EQ(std::fetestexcept(testing_support::kFatalFpFlags), 0) << k.feed << " " << k.increments;
  }
}

// A new preparation for running unwraps afresh from 0 turns: the velocity
// is measured from that fresh start, not from the last run's continuous
// position, also when the preparation read no number to start from.
TEST_F(EncoderTest, APreparationAgainMeasuresTheVelocityFromTheFreshStart) {
  // Four quarter turns make a full one, and the list goes round twice: 2 * 360 = 720 degrees.
  for (const double increments : {1024.0, 2048.0, 3072.0, 0.0, 1024.0, 2048.0, 3072.0, 0.0}) {
    count(increments);
  }
  ASSERT_NEAR(enc.getData()->getActualPos(), 720.0, 1e-9);
  // The preparation finds no number in the drive's record, so it has no raw count to start from
  // and must fall back to a fresh start by itself.
  drive.nanActual = true;
  ASSERT_EQ(enc.prepareForRunning(), OK);
  drive.nanActual = false;
  count(1024);
  EXPECT_NEAR(enc.getData()->getActualPos(), 90.0, 1e-9);
  // From the fresh start the way is 90 degrees. Measured from the old position it would be 90 -
  // 720 = -630 degrees in one cycle, which this check rules out.
  EXPECT_NEAR(enc.getData()->getActualData().vel, 90.0 / enc.getCycleTime(), 1e-6);
  EXPECT_EQ(encoderStm(enc)->getState(), PlcOpenStateAxis::CONTINUOUS_MOTION);
}

// The scaling of a rotational encoder: the load gear (output over input
// revolutions), the position offset in SI and the modulo range.
TEST_F(EncoderTest, GearOffsetAndModuloScaleTheRawCount) {
  struct Case {
    std::uint32_t in;
    std::uint32_t out;
    double offset;
    double moduloValue;  // 0: no modulo axis
    double increments;
    double position;
  };
  // 1024 increments are 90 degrees before the gear: 2 in and 1 out halves them to 45, 1 in and 3
  // out makes 270. The offset is added before the modulo reduction: 90 + 300 = 390, less 360, is
  // 30. In the last row 270 less 180 leaves 90.
  const Case cases[] = {
      {1, 1, 0.0, 0.0, 1024, 90.0},     {2, 1, 0.0, 0.0, 1024, 45.0},   {1, 3, 0.0, 0.0, 1024, 270.0},
      {1, 1, 90.0, 0.0, 1024, 180.0},   {1, 1, 300.0, 360.0, 1024, 30.0}, {1, 1, 0.0, 180.0, 3072, 90.0},
  };
  auto* cfg = enc.getAxsCfg();
  for (const Case& k : cases) {
    ASSERT_TRUE(cfg->getAxsEncoderCfg()->setInRevLoadGear(k.in));
    ASSERT_TRUE(cfg->getAxsEncoderCfg()->setOutRevLoadGear(k.out));
    ASSERT_TRUE(cfg->setAxisModulo(k.moduloValue > 0.0));
    // Rows without modulo carry 0 as their value, which is a mark in this table and is not passed
    // to the setter.
    if (k.moduloValue > 0.0) {
      ASSERT_TRUE(cfg->setAxisModuloValue(k.moduloValue));
    }
    enc.getData()->getAxsEncoderData()->setPosOffset(k.offset);
    // Starts the unwrapping anew for each row. Otherwise the turns and the last count of the row
    // before would enter into the position of this one.
    enc.initializeLinearizeHelper();
    EXPECT_NEAR(enc.calculateScaledData(k.increments).pos, k.position, 1e-9)
        << k.in << ":" << k.out << " offset " << k.offset << " modulo " << k.moduloValue;
  }
}
