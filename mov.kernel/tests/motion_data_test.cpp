// The data C table on a running kernel: values in the axis' user units or
// SI, the RT gate, the command source of the active command into a
// caller's buffer, braking distance and collision guard through the table.

#include <array>
#include "motion_data_access.h"
#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "motion/core/bundle_if/motion_data.h"
#include "motion/core/cmd_buffer/cmd_buffer.h"
#include "motion/core/system/motion_sys.h"
#include "motion/core/data/probe_value.h"
#include "motion/core/orientation/euler_angle.h"
#include "motion/core/orientation/rotation_matrix.h"
#include "motion_cmd_fixture.h"

namespace cmdtest {
namespace {

// What a table call that succeeded returns. The refusals are spelled as literals below: 0xF0100001
// for a null handle, 0xF0100004 for a name that is not found, 0xF010000B for an RT form outside
// "Running", 0xF010000C for an argument that cannot be used.
constexpr MotionResult OK = 0x100000;

// Puts a data object of its own on the base fixture's kernel. Tests change state through
// kernel->motionSys or the axis objects directly, and read it back through the table of `data`.
class DataKernelTest : public CmdKernelTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because the next line already dereferences `kernel`. A failed
    // ASSERT in SetUp keeps the test body from running, so no test sees a table without a system
    // behind it.
    CmdKernelTest::SetUp();
    ASSERT_EQ(data.init(&kernel->system), OK);
  }
  // Fetched anew on each call. The null-handle test relies on this when it writes a slot through
  // one fetch and finds it through another.
  MotionDataIfT* t() { return motion::core::test_access::motionDataIf(data); }
  // The first argument of the table's calls; they refuse a null one before they look at anything
  // else.
  void* dh() { return t()->handle; }
  // Creates an axis whose positions are given in mm and velocities in mm/s, while its data object
  // keeps SI. A stored 0.25 m therefore has to come out of the table as 250.0, and a stored 0.1
  // m/s as 100.0.
  void mmAxis(const char* name) {
    ASSERT_EQ(kernel->motionSys.createAxis(name), SYS_OK);
    // Reads the whole unit configuration, changes entries 0 (position) and 1 (velocity) and writes
    // it back, so the units of the other values stay as the axis was created with them.
    ObjUnitConfig units = axis(name)->cfg().getUnitCfg()->getCfg();
    units[0] = UNIT_MM;
    units[1] = UNIT_MM_PER_S;
    ASSERT_TRUE(axis(name)->cfg().getUnitCfg()->setCfg(units));
  }
  motion::core::MotionSys data;
};

// The truth functions have no result code, so a null handle gives 0: neither "stopped" nor "no
// power" is claimed. An unknown object name is answered the other way, with 1, as the check over
// all objects shows further down.
TEST_F(DataKernelTest, ANullHandleIsRefusedAndTheTruthFunctionsAnswerFalse) {
  double v = 1.5;
  std::uint32_t s = 9;
  EXPECT_EQ(t()->cmd->getOverride(nullptr, "A", &v), 0xF0100001u);
  EXPECT_EQ(t()->cmd->getCmdState(nullptr, "A", 1, &s), 0xF0100001u);
  EXPECT_EQ(t()->axs->getAxisActPos(nullptr, "A", &v), 0xF0100001u);
  // Both the handle and the read handle are null here. The code is the one for the handle, so that
  // one is checked first; a null read handle alone gives 0xF010000E.
  EXPECT_EQ(t()->sys->readDataProviderDouble(nullptr, nullptr, &v), 0xF0100001u);
  EXPECT_EQ(t()->cmd->motionObjectStopped(nullptr, "A"), 0);
  EXPECT_EQ(t()->axs->axisHasNoPower(nullptr, "A"), 0);
  EXPECT_EQ(t()->sys->allMotionObjectsStopped(nullptr), 0);
  EXPECT_EQ(t()->sys->allAxesHaveNoPower(nullptr), 0);
  // The starting values 1.5 and 9 are still there, so the refused calls wrote nothing to their
  // outputs.
  EXPECT_EQ(v, 1.5);
  EXPECT_EQ(s, 9u);
  // The extension slots stay null until an extension writes them itself.
  EXPECT_EQ(t()->axs->reserved48[0], nullptr);
  EXPECT_EQ(*MovDataIfSlotWord(motion::core::test_access::motionDataIf(data), MOV_DATA_IF_AXS, 9), nullptr);
  // The function's address serves only as a recognisable value: it is compared on the next line
  // and never called through the slot.
  MovWriteSlot(MovDataIfSlotWord(t(), MOV_DATA_IF_AXS, 9), reinterpret_cast<void*>(&MOV_KERNEL_AxsPosCmd));
  // The table is fetched again on purpose: finding the word shows that both fetches lead to the
  // same table and not to a fresh copy.
  EXPECT_EQ(*MovDataIfSlotWord(motion::core::test_access::motionDataIf(data), MOV_DATA_IF_AXS, 9), reinterpret_cast<void*>(&MOV_KERNEL_AxsPosCmd));
  EXPECT_EQ(MovDataIfSlotWord(t(), MOV_DATA_IF_AXS, 68), nullptr) << "beyond the axis group";
  EXPECT_EQ(MovDataIfSlotWord(t(), 6, 0), nullptr) << "no such group";
  EXPECT_EQ(MovDataIfSlotWord(nullptr, MOV_DATA_IF_AXS, 9), nullptr);
  // Word 0 of a group is the address of the group's first member, so the index counts slots from
  // the start of the group and not from the start of the table.
  EXPECT_EQ(MovDataIfSlotWord(t(), MOV_DATA_IF_CALC, 0), reinterpret_cast<void**>(&t()->calc->getPCSFromThreePoints));
}

TEST_F(DataKernelTest, ValuesComeInUserUnitsOrSIAndTheRTFormsNeedRunning) {
  mmAxis("A");
  auto* d = axis("A")->getData();
  // The setters on the data object take SI and bypass the table, so the conversion checked below
  // happens in the table's getters alone.
  d->setIpoPos(0.25);
  d->setIpoVel(0.1);
  d->setActualPos(0.125);
  // -1 is none of the expected answers, so an output that was not written can be told from one
  // that was.
  double p = -1, v = -1, a = -1, j = -1;
  // "Configuration": the RT form refuses and writes nothing, the plain one answers.
  EXPECT_EQ(t()->axs->getAxisIpoValuesRT(dh(), "A", &p, &v, &a, &j), 0xF010000Bu);
  EXPECT_EQ(p, -1.0);
  ASSERT_EQ(t()->axs->getAxisIpoValues(dh(), "A", &p, &v, &a, &j), OK);
  EXPECT_NEAR(p, 250.0, 1e-9);
  EXPECT_NEAR(v, 100.0, 1e-9);
  // The trailing 1 asks for SI. No conversion takes place, which is why the next line can compare
  // exactly while the converted values need a tolerance.
  ASSERT_EQ(t()->axs->getAxisIpoValuesEx(dh(), "A", &p, &v, &a, &j, 1), OK);
  EXPECT_EQ(p, 0.25) << "SI on request";
  double pos = 0;
  ASSERT_EQ(t()->axs->getAxisActPos(dh(), "A", &pos), OK);
  EXPECT_NEAR(pos, 125.0, 1e-9);
  // A failed lookup does write the output here, unlike the RT refusal above, which left p at -1. A
  // caller has to look at the result before using the value.
  EXPECT_EQ(t()->axs->getAxisActPos(dh(), "missing", &pos), 0xF0100004u);
  EXPECT_EQ(pos, 100000.0) << "a failed lookup leaves the marker value";
  EXPECT_EQ(t()->axs->getAxisActPos(dh(), "A", nullptr), 0xF010000Cu);
  EXPECT_EQ(t()->axs->axisHasNoPowerRT(dh(), "A"), 1) << "outside Running no axis has power";

  // The request only starts the change of state; waitState holds the test until "Running" is
  // reached, since the RT forms below would still refuse before that.
  ASSERT_EQ(kernel->motionSys.requestMotionState("Booting"), SYS_OK);
  ASSERT_TRUE(kernel->waitState("Running"));
  // p still holds 0.25 from the SI read, so 250.0 on the next line can only come from this call.
  ASSERT_EQ(t()->axs->getAxisIpoValuesRT(dh(), "A", &p, &v, &a, &j), OK);
  EXPECT_NEAR(p, 250.0, 1e-9);
  double dl = 0, trq = 0;
  ASSERT_EQ(t()->axs->getAxisActValuesRT(dh(), "A", &p, &dl, &v, &a, &trq), OK);
  EXPECT_NEAR(p, 125.0, 1e-9);
}

TEST_F(DataKernelTest, OverridesAreReadAsStored) {
  runWith({"A"});
  std::uint64_t id = 0;
  // Written through the command table and read back through the data table: both work on the same
  // axis.
  ASSERT_EQ(table()->setOverride(h(), &src, "A", 0.4, &id), OK);
  double v = 0;
  ASSERT_EQ(t()->cmd->getOverride(dh(), "A", &v), OK);
  EXPECT_DOUBLE_EQ(v, 0.4);
  // The acceleration override has a value of its own; setting the other one to 0.4 leaves it at
  // 1.0.
  ASSERT_EQ(t()->cmd->getAccOverride(dh(), "A", &v), OK);
  EXPECT_DOUBLE_EQ(v, 1.0);
  EXPECT_EQ(t()->cmd->getOverride(dh(), "none", &v), 0xF0100004u);
}

TEST_F(DataKernelTest, TheActiveCommandSourceFitsTheCallersBuffer) {
  runWith({"A"});
  std::uint64_t id = 5;
  std::uint32_t type = 9;
  std::uint64_t line = 9;
  // Filled with 'x' so that the bytes the call leaves alone can be recognised: with size 1 only
  // buffer[0] may change.
  char buffer[4] = {'x', 'x', 'x', 'x'};
  // Size 1 holds the NUL only.
  ASSERT_EQ(t()->cmd->getActCmdData(dh(), "A", &id, 1, buffer, &type, &line), OK);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(buffer[1], 'x');
  // Sizes below 1 have no room: refused, nothing written.
  char guard[8] = {'g', 'g', 'g', 'g', 'g', 'g', 'g', 'g'};
  // The smallest int32_t is included because size - 1 cannot be represented for it. The size
  // counts only when a name buffer is passed: the call after this loop gives size 0 with a null
  // buffer and succeeds.
  for (std::int32_t size : {0, -1, std::numeric_limits<std::int32_t>::min()}) {
    id = 5;
    // The pointer goes to the middle of `guard`, leaving four bytes on either side to reveal a
    // write before or after it.
    EXPECT_EQ(t()->cmd->getActCmdData(dh(), "A", &id, size, guard + 4, &type, &line), 0xF010000Cu) << size;
    EXPECT_EQ(id, 5u) << size;
  }
  for (char c : guard) EXPECT_EQ(c, 'g');
  // Only the id is asked for.
  EXPECT_EQ(t()->cmd->getActCmdData(dh(), "A", &id, 0, nullptr, nullptr, nullptr), OK);
  EXPECT_EQ(t()->cmd->getActCmdData(dh(), "none", &id, 4, buffer, &type, &line), 0xF0100004u);
}

// An axis whose active command came from a named source.
class SourceAxis : public CmdAxis {
 public:
  SourceAxis(const std::string& name, state::IStateMachine* stm, std::uint32_t category, const std::string& source)
      : CmdAxis(name, stm, category) {
    m_frame.setSourceInfo(dia::CmdSourceType::SCRIPT, source.c_str(), 31);
  }
  cmd::ICmdFrame* getActiveCommand() const override { return &m_frame; }
  // The frame is given no id here, so the 42 the test expects for the active command comes from
  // this override.
  std::uint64_t getExecCmdID() const override { return 42; }

 private:
  // Mutable because getActiveCommand() is const but hands out a non-const pointer to it. The frame
  // belongs to the axis, so the pointer is good only as long as the axis exists.
  mutable cmd::CmdFrame m_frame;
};

// With its NUL this needs exactly 128 bytes: size 127 must cut it to 126 characters, and size 128
// is the first that holds all of it.
const std::string kLongSource(127, 'n');

// The name is cut to size - 1 characters and the NUL; no size leaves room
// for a write before or after the caller's buffer, and a refused size
// writes nothing at all.
TEST_F(DataKernelTest, TheSourceNameIsCutToTheBufferAndNoByteAroundItIsWritten) {
  // The factory has to be in place before runWith creates the axes. Only "L" gets the long source
  // name; any other axis gets "task7".
  systest::useAxes(kernel->motionSys, [](ISystem* sys, const char* name, std::uint32_t category) -> IObj* {
    return new SourceAxis(name, sys->getStateMachine(), category, std::string(name) == "L" ? kLongSource : "task7");
  });
  runWith({"A", "L"});
  constexpr MotionResult REFUSED = 0xF010000C;
  struct Case {
    const char* axis;
    std::int32_t size;
    MotionResult result;
    std::string text;
  };
  // Each pair of sizes around an exact fit is covered: "task7" needs 6 bytes, so size 5 gives
  // "task" and size 6 the full name. Size 3 leaves room for "ta" and the NUL.
  const Case cases[] = {
      {"A", std::numeric_limits<std::int32_t>::min(), REFUSED, ""},
      {"A", -1, REFUSED, ""},
      {"A", 0, REFUSED, ""},
      {"L", 0, REFUSED, ""},
      {"A", 1, OK, ""},
      {"A", 3, OK, "ta"},
      {"A", 5, OK, "task"},
      {"A", 6, OK, "task7"},
      {"A", 64, OK, "task7"},
      {"L", 1, OK, ""},
      {"L", 127, OK, kLongSource.substr(0, 126)},
      {"L", 128, OK, kLongSource},
      {"L", 200, OK, kLongSource},
  };
  constexpr std::size_t GUARD = 16;
  // Has to stay above the largest size in the cases (200), so that a write past the stated size
  // still lands in bytes that are checked and inside the vector.
  constexpr std::size_t ROOM = 256;
  for (const Case& c : cases) {
    const std::string row = std::string(c.axis) + " size " + std::to_string(c.size);
    std::vector<char> area(GUARD + ROOM + GUARD, 'g');
    char* buffer = area.data() + GUARD;
    std::uint64_t id = 5;
    std::uint32_t type = 9;
    std::uint64_t line = 9;
    EXPECT_EQ(t()->cmd->getActCmdData(dh(), c.axis, &id, c.size, buffer, &type, &line), c.result) << row;
    const bool refused = c.result != OK;
    // A refused call is granted no bytes at all, so the count below then covers the whole area,
    // the caller's buffer included.
    const std::size_t size = refused ? 0 : static_cast<std::size_t>(c.size);
    if (refused) {
      EXPECT_EQ(id, 5u) << row;
      EXPECT_EQ(type, 9u) << row;
      EXPECT_EQ(line, 9u) << row;
    } else {
      // The search stops at `size`, so a missing NUL gives n == size and fails the next check
      // instead of reading on through the guard bytes.
      const std::size_t n = strnlen(buffer, size);
      ASSERT_LT(n, size) << row << ": the NUL lies inside the buffer";
      EXPECT_EQ(std::string(buffer, n), c.text) << row;
      EXPECT_EQ(id, 42u) << row;
      EXPECT_EQ(type, static_cast<std::uint32_t>(dia::CmdSourceType::SCRIPT)) << row;
      EXPECT_EQ(line, 31u) << row;
    }
    std::size_t touched = 0;
    for (std::size_t i = 0; i < area.size(); ++i) {
      // For size 3 the bytes 16 to 18 may change; the other 285 of the 288 must still be 'g'.
      const bool inside = i >= GUARD && i < GUARD + size;
      if (!inside && area[i] != 'g') ++touched;
    }
    EXPECT_EQ(touched, 0u) << row << ": bytes written outside the buffer";
    EXPECT_EQ(area[GUARD - 1], 'g') << row << ": the byte just before the buffer";
  }
}

// The value getters and setters of the table beyond the basic ones: each
// slot is filled, converts into the axis' units and keeps the RT gate.
TEST_F(DataKernelTest, FilteredExtrapolatedTorqueAndSetValuesThroughTheTable) {
  mmAxis("A");
  auto* d = axis("A")->getData();
  d->setFilteredActualData({0.5, 0.25, 0.125});
  d->setExtrapolatedActualData({0.75, 0.5, 0.25});
  // The interpolated data is read, changed in one member and written back whole, so that only the
  // torque differs from what the axis had.
  data::IpoAxsDataT ipo = d->getIpoData();
  ipo.trq = 2.5;
  d->setIpoData(ipo);
  using Three = MovResult (*)(void*, const char*, double*, double*, double*);
  using One = MovResult (*)(void*, const char*, double*);
  using OneEx = MovResult (*)(void*, const char*, double*, std::uint8_t);
  double p = -1, v = -1, a = -1;
  // Outside "Running" the RT forms refuse and write nothing.
  EXPECT_EQ(reinterpret_cast<Three>(t()->axs->getAxisFilteredActValuesRT)(dh(), "A", &p, &v, &a), 0xF010000Bu);
  EXPECT_EQ(reinterpret_cast<Three>(t()->axs->getAxisExtrapolatedActValuesRT)(dh(), "A", &p, &v, &a), 0xF010000Bu);
  EXPECT_EQ(reinterpret_cast<One>(t()->axs->getAxisBeltValueRT)(dh(), "A", &p), 0xF010000Bu);
  // One check covers the three refusals above, since all of them were given p as their first
  // output.
  EXPECT_EQ(p, -1.0);
  // These slots are cast to the function's real signature before the call. The compiler cannot
  // check such a cast, so the aliases above have to change together with the functions in the
  // slots.
  ASSERT_EQ(reinterpret_cast<Three>(t()->axs->getAxisExtrapolatedActValues)(dh(), "A", &p, &v, &a), OK);
  EXPECT_NEAR(p, 750.0, 1e-9);
  EXPECT_NEAR(v, 500.0, 1e-9);
  double trq = -1;
  // mmAxis leaves the torque unit as the axis was created with it, so 2.5 comes back unchanged
  // both here and with the SI flag below.
  ASSERT_EQ(reinterpret_cast<One>(t()->axs->getAxisIpoTrqValues)(dh(), "A", &trq), OK);
  EXPECT_DOUBLE_EQ(trq, 2.5);
  ASSERT_EQ(reinterpret_cast<OneEx>(t()->axs->getAxisIpoTrqValuesEx)(dh(), "A", &trq, 1), OK);
  EXPECT_DOUBLE_EQ(trq, 2.5);
  EXPECT_EQ(reinterpret_cast<One>(t()->axs->getAxisIpoTrqValues)(dh(), "none", &trq), 0xF0100004u);

  using SetRt = MovResult (*)(void*, const char*, std::uint8_t);
  ASSERT_EQ(reinterpret_cast<SetRt>(t()->axs->setRTStateProviderEnabled)(dh(), "A", 1), OK);
  EXPECT_TRUE(d->getRTStateProviderEnabled());
  EXPECT_EQ(reinterpret_cast<SetRt>(t()->axs->setRTStateProviderEnabled)(dh(), "none", 1), 0xF0100004u);

  // Actual values from outside: a mover axis only, converted to SI unless asked.
  using SetAct = MovResult (*)(void*, const char*, double, double, double, double, double, std::uint8_t);
  auto setAct = reinterpret_cast<SetAct>(t()->axs->setAxisActValues);
  EXPECT_EQ(setAct(dh(), "A", 100.0, 0.0, 0.0, 0.0, 0.0, 0), 0xF010000Cu) << "a drive axis";
  // From here on the data is fetched again through axis("A"), so nothing depends on `d` still
  // being the axis' data after the change of category.
  ASSERT_EQ(kernel->motionSys.changeAxsCategory("A", cfg::MOVERAXS), SYS_OK);
  // The values come in the order in which getAxisActValuesRT returns them, so the velocity is the
  // third: 50 mm/s is stored as 0.05 m/s. The trailing 0 says user units.
  ASSERT_EQ(setAct(dh(), "A", 100.0, 10.0, 50.0, 0.0, 1.5, 0), OK);
  EXPECT_NEAR(axis("A")->getData()->getActualPos(), 0.1, 1e-12) << "mm into m";
  EXPECT_NEAR(axis("A")->getData()->getActualVel(), 0.05, 1e-12);
  ASSERT_EQ(setAct(dh(), "A", 0.25, 0.0, 0.0, 0.0, 0.0, 1), OK);
  EXPECT_EQ(axis("A")->getData()->getActualPos(), 0.25) << "SI as given";

  // Safe areas of a kinematics: the check needs "Running", the size does not.
  using SetArea = MovResult (*)(void*, const char*, const char*, std::uint8_t);
  using SetSize = MovResult (*)(void*, const char*, double);
  EXPECT_EQ(reinterpret_cast<SetArea>(t()->kin->setSafeAreaInExecutionCheckEnabled)(dh(), "none", "Z", 1),
            0xF0100004u);
  EXPECT_EQ(reinterpret_cast<SetSize>(t()->kin->setSafeAreaInExecutionAddCoordCheckSize)(dh(), "none", 1.0),
            0xF0100004u);
  EXPECT_EQ(reinterpret_cast<SetRt>(t()->axs->setRTStateProviderEnabled)(nullptr, "A", 1), 0xF0100001u);
}

// A light error by object type reaches only the active objects: an
// interpolated velocity (or an active command not done) makes one active.
TEST_F(DataKernelTest, ALightErrorByTypeReachesTheAxesThatMove) {
  struct Case {
    const char* axis;
    double vel;
    ErrLevel after;
  };
  // The sign does not matter, only the magnitude against 1e-9: 1e-6 and minus infinity count as
  // moving, 0.0 does not. UNDEFINED stands for an axis the error did not reach.
  const Case cases[] = {
      {"A", 1e-6, ErrLevel::LIGHT},
      {"B", 0.0, ErrLevel::UNDEFINED},  // standing still
      {"C", std::numeric_limits<double>::quiet_NaN(), ErrLevel::UNDEFINED},  // no velocity above 1e-9
      {"D", -std::numeric_limits<double>::infinity(), ErrLevel::LIGHT},
  };
  runWith({"A", "B", "C", "D"});
  for (const Case& c : cases) axis(c.axis)->getData()->setIpoVel(c.vel);
  // Cleared directly before the call because the flags are sticky: an earlier operation could
  // otherwise have left FE_INVALID set. An ordered comparison such as < or > with a NaN raises it.
  // The flags belong to the thread, so this watches only what runs on the test's own.
  std::feclearexcept(FE_ALL_EXCEPT);
  EXPECT_EQ(kernel->motionSys.setErrorLevelInternal(ObjectType::Axis, ErrLevel::LIGHT), OK);
  EXPECT_EQ(std::fetestexcept(FE_INVALID), 0) << "a velocity that is not a number is not compared";
  for (const Case& c : cases) EXPECT_EQ(axis(c.axis)->getErrLevel()->load(), c.after) << c.axis;
  for (const Case& c : cases) axis(c.axis)->getData()->setIpoVel(0.0);
}

TEST_F(DataKernelTest, ComponentListsHoldTheBuiltInEntriesAfterTheRegisteredBundles) {
  const char* const names[] = {"motion.lib.base",     "motion.lib.common",   "motion.lib.math",
                               "motion.lib.kinematics", "motion.lib.jobs",   "motion.lib.commands",
                               "zozari.vuz.idudaroz", "mov.kernel",          "comm.axisprofile"};
  using First = MotionResult (*)(void*, std::vector<ComponentVersion>&);
  using Second = MotionResult (*)(void*, std::vector<ComponentVersion2>&);
  // Starts with three entries so that the size of nine below shows that the call replaces the list
  // instead of appending to it.
  std::vector<ComponentVersion> first(3);
  ASSERT_EQ(reinterpret_cast<First>(t()->sys->getAllMotionComponents)(dh(), first), OK);
  ASSERT_EQ(first.size(), 9u);
  for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(first[i].name, names[i]);
  EXPECT_EQ(first[7].type, 0) << "the kernel";
  EXPECT_EQ(first[0].type, 1);
  EXPECT_EQ(first[8].type, 4);
  ComponentVersionAdd bundle;
  bundle.bundleName = "com.velorkelvane.motion.sync";
  // Added only after the first list was read, so the nine names and types in `first` can serve as
  // the reference for the tail of the second list.
  ASSERT_TRUE(kernel->system.getBundleMgr()->addBundle(bundle));
  std::vector<ComponentVersion2> second(1);
  ASSERT_EQ(reinterpret_cast<Second>(t()->sys->getAllMotionComponents2)(dh(), second), OK);
  ASSERT_GE(second.size(), 10u);
  // Counted back from the end because other bundles may already be registered. With ten entries
  // this is 1: index 0 is the bundle added above, and the built-in ones follow at 1 to 9.
  const std::size_t registered = second.size() - 9;
  EXPECT_EQ(second[registered - 1].bundleName, "com.velorkelvane.motion.sync");
  EXPECT_EQ(second[registered - 1].type, 2) << "an extension of the system's own list";
  for (std::size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(second[registered + i].bundleName, names[i]);
    EXPECT_EQ(second[registered + i].type, first[i].type);
    EXPECT_EQ(second[registered + i].application, "app.motion");
  }
}

TEST_F(DataKernelTest, BrakingDistanceCollisionGuardAndProvidersThroughTheTable) {
  runWith({"A"});
  double dist = -1;
  ASSERT_EQ(t()->axs->getBrakingDistance(dh(), "A", &dist), OK) << "standstill";
  EXPECT_EQ(dist, 0.0);
  const std::uint32_t types[] = {1, 2};
  std::uint32_t used = 0;
  ASSERT_EQ(t()->axs->getBrakingDistanceEx(dh(), "A", types, 2, &dist, &used), OK);
  EXPECT_EQ(used, 2u);
  // Type 3 is refused although the axis stands still, so the list is checked even when the
  // distance would be zero.
  const std::uint32_t bad[] = {3};
  EXPECT_EQ(t()->axs->getBrakingDistanceEx(dh(), "A", bad, 1, &dist, &used), 0xF010000Cu);

  MovCollisionGuardParams p{1.0, 2.0, 4.0, 3.0, 0.0, 0.5, 0.2, 1.4, 1.4, -0.3, 0.5, 0};
  std::uint32_t state = 99;
  ASSERT_EQ(t()->sys->getCollisionGuardState(dh(), &p, &state), OK);
  EXPECT_EQ(state, 5u);
  EXPECT_EQ(t()->sys->getCollisionGuardState(dh(), nullptr, &state), 0xF010000Cu);

  double value = 0;
  std::uint64_t count = 0;
  // The handle is valid this time, so the null read handle is what gets refused, with a code of
  // its own and a line in the trace.
  EXPECT_EQ(t()->sys->readDataProviderDouble(dh(), nullptr, &value), 0xF010000Eu);
  EXPECT_EQ(t()->sys->readDataProviderInt(dh(), nullptr, &count), 0xF010000Eu);
  EXPECT_TRUE(trace.contains("readHandle is nullptr"));
}

TEST_F(DataKernelTest, ChecksOverAllObjectsNameTheFirstThatMoves) {
  runWith({"A", "B"});
  EXPECT_EQ(t()->sys->allMotionObjectsStopped(dh()), 1);
  // Only B is given a target, so the diagnosis must name B although A is checked as well.
  axis("B")->targetPos.store(1.0);  // the test axis moves toward it
  EXPECT_EQ(t()->sys->allMotionObjectsStopped(dh()), 0);
  EXPECT_TRUE(sentDiag(0x090F2040, 0x0C560272, "object B is still moving"));
  // An object that does not exist counts as stopped, and further down as without power. These
  // functions cannot report a failed lookup, so 1 does not prove that the name is known.
  EXPECT_EQ(t()->cmd->motionObjectStopped(dh(), "nobody"), 1);
  axis("A")->power.store(true);
  EXPECT_EQ(t()->sys->allAxesHaveNoPower(dh()), 0);
  EXPECT_TRUE(sentDiag(0x090F2040, 0x0C560273, "axis A has still power"));
  EXPECT_EQ(t()->axs->axisHasNoPower(dh(), "nobody"), 1);
}

// An object that is not the kernel's own answers the command state and its
// power through its interfaces: the object's own state, its adapter's mode.
TEST_F(DataKernelTest, CommandStateAndPowerOfAnyObjectComeFromItsInterfaces) {
  runWith({"A"});
  for (const cmd::CmdState state : {cmd::CmdState::INBUFFER, cmd::CmdState::ACTIVE, cmd::CmdState::ABORTED}) {
    // Set on the object itself; no command with id 7 was ever added. The answer therefore has to
    // come from the object and not from a command buffer.
    axis("A")->cmdState.store(state);
    std::uint32_t s = 99;
    ASSERT_EQ(t()->cmd->getCmdState(dh(), "A", 7, &s), OK);
    EXPECT_EQ(s, static_cast<std::uint32_t>(state));
    // Reset so that the RT form has to write the state itself and cannot pass on the value left by
    // the plain one.
    s = 99;
    ASSERT_EQ(t()->cmd->getCmdStateRT(dh(), "A", 7, &s), OK);
    EXPECT_EQ(s, static_cast<std::uint32_t>(state));
  }
  std::uint32_t s = 99;
  EXPECT_EQ(t()->cmd->getCmdState(dh(), "none", 7, &s), 0xF0100004u);
  // Unlike getAxisActPos, a failed lookup leaves the output alone here and writes no marker value.
  EXPECT_EQ(s, 99u);
  // The functions ask for "no power", so the expected answer is the inverse of the flag. The RT
  // form follows the axis here, whereas outside "Running" it answers 1 whatever the axis does.
  for (const bool powered : {false, true}) {
    axis("A")->power.store(powered);
    EXPECT_EQ(t()->axs->axisHasNoPower(dh(), "A"), powered ? 0 : 1) << powered;
    EXPECT_EQ(t()->axs->axisHasNoPowerRT(dh(), "A"), powered ? 0 : 1) << powered;
  }
}

TEST_F(DataKernelTest, AdditionalIpoDataSyncStateAndOptionTextsThroughBothTables) {
  mmAxis("A");
  // Two distances in m, then two times in s. Only the distances go through the axis' units: 0.1 m
  // becomes 100 mm, while 1.5 s stays 1.5.
  axis("A")->getData()->setIpoAdditionalData({0.1, 0.2, 1.5, 2.5});
  axis("A")->getData()->setSyncMotionState(3);
  // The component hands the system table its data table.
  void** words = kernel->motionSys.getMotionSysIf()->words;
  using AddFn = MovResult (*)(void*, const char*, double*, double*, double*, double*);
  using SyncFn = MovResult (*)(void*, const char*, std::uint32_t*);
  using TextFn = MovResult (*)(void*, const char*, std::string&);
  struct Path {
    const char* what;
    void* handle;
    AddFn add;
    SyncFn sync;
    TextFn preselected;
    TextFn active;
  };
  // The second row takes everything from the system table's words: word 0 is the handle, the
  // others are the functions. The indices are fixed positions, so moving a word there breaks this
  // row and leaves the first one passing.
  const Path paths[] = {
      {"data table", dh(), reinterpret_cast<AddFn>(t()->axs->getAxsAdditionalIpoData),
       reinterpret_cast<SyncFn>(t()->axs->getAxisSyncMotionState),
       reinterpret_cast<TextFn>(t()->cmd->getPreselectedCmdOptString),
       reinterpret_cast<TextFn>(t()->cmd->getActiveCmdOptString)},
      {"system words", words[0], reinterpret_cast<AddFn>(words[38]), reinterpret_cast<SyncFn>(words[53]),
       reinterpret_cast<TextFn>(words[44]), reinterpret_cast<TextFn>(words[45])},
  };
  for (const Path& p : paths) {
    ASSERT_NE(p.add, nullptr) << p.what;
    double ds = 0, dt = 0, ts = 0, tt = 0;
    ASSERT_EQ(p.add(p.handle, "A", &ds, &dt, &ts, &tt), OK) << p.what;
    EXPECT_NEAR(ds, 100.0, 1e-9) << p.what << ": distances in the axis' mm";
    EXPECT_NEAR(dt, 200.0, 1e-9) << p.what;
    EXPECT_NEAR(ts, 1.5, 1e-12) << p.what << ": times in s";
    EXPECT_NEAR(tt, 2.5, 1e-12) << p.what;
    EXPECT_EQ(p.add(p.handle, "missing", &ds, &dt, &ts, &tt), 0xF0100004u) << p.what;
    EXPECT_EQ(p.add(p.handle, "A", &ds, nullptr, &ts, &tt), 0xF010000Cu) << p.what;
    EXPECT_EQ(p.add(nullptr, "A", &ds, &dt, &ts, &tt), 0xF0100001u) << p.what;

    std::uint32_t state = 0;
    ASSERT_EQ(p.sync(p.handle, "A", &state), OK) << p.what;
    EXPECT_EQ(state, 3u) << p.what;
    EXPECT_EQ(p.sync(p.handle, "missing", &state), 0xF0100004u) << p.what;
    EXPECT_EQ(p.sync(p.handle, "A", nullptr), 0xF010000Cu) << p.what;

    // A text that is already filled shows that "no options" is written as an empty string and
    // reported as success, not skipped.
    std::string text = "stale";
    EXPECT_EQ(p.preselected(p.handle, "A", text), OK) << p.what;
    EXPECT_EQ(text, "") << p.what << ": an axis without an option handler has no options";
    text = "stale";
    EXPECT_EQ(p.active(p.handle, "A", text), OK) << p.what;
    EXPECT_EQ(text, "") << p.what << ": no active command";
    EXPECT_EQ(p.active(p.handle, "missing", text), 0xF0100004u) << p.what;
  }
  double ds = 0, dt = 0, ts = 0, tt = 0;
  runWith({}, {"K"});
  EXPECT_EQ(reinterpret_cast<AddFn>(t()->kin->getKinAdditionalIpoData)(dh(), "K", &ds, &dt, &ts, &tt), 0xF0100004u)
      << "a kinematics without data";
  // Word 39 is the kinematics counterpart of word 38. The axis "A" exists, but this function does
  // not accept it, so the answer is the same as for an unknown name.
  EXPECT_EQ(reinterpret_cast<AddFn>(words[39])(words[0], "A", &ds, &dt, &ts, &tt), 0xF0100004u)
      << "an axis is no kinematics";
}

TEST_F(DataKernelTest, ProbeValuesArriveInTheAxisUnitsAndKeepTheCallersLeadingField) {
  mmAxis("A");
  data::IProbeValue* probe = axis("A")->getData()->getProbeValue(cmd::probe::probe1);
  ASSERT_NE(probe, nullptr);
  data::ActualProbeValueT stored{};
  stored.valid = true;
  stored.values[0] = 0.1;
  stored.values[1] = 0.2;
  stored.values[2] = -0.3;
  for (std::uint32_t i = 0; i < 5; ++i) stored.info[i] = i + 1;
  probe->setValue(stored);
  // The unit type decides how the stored values are converted: as POSITION they follow the axis'
  // mm, so 0.1 becomes 100.0 and -0.3 becomes -300.0.
  probe->setUnitType(UnitValueType::POSITION);
  using ProbeFn = MovResult (*)(void*, const char*, std::int32_t, data::ActualProbeValueT*);
  void** words = kernel->motionSys.getMotionSysIf()->words;
  const std::pair<ProbeFn, void*> paths[] = {{reinterpret_cast<ProbeFn>(t()->axs->getAxisProbeValues), dh()},
                                             {reinterpret_cast<ProbeFn>(words[58]), words[0]}};
  for (const auto& [fn, handle] : paths) {
    ASSERT_NE(fn, nullptr);
    data::ActualProbeValueT out{};
    // The stored record has 0 in this field, so a 7 after the call shows that the getter does not
    // copy the record over the caller's as a whole.
    out.leading = 7;
    ASSERT_EQ(fn(handle, "A", 0, &out), OK);
    EXPECT_EQ(out.leading, 7u) << "the caller's leading field stays";
    EXPECT_TRUE(out.valid);
    EXPECT_NEAR(out.values[0], 100.0, 1e-9);
    EXPECT_NEAR(out.values[2], -300.0, 1e-9);
    EXPECT_EQ(out.info[4], 5u);
    struct Bad {
      const char* name;
      std::int32_t index;
      data::ActualProbeValueT* value;
      MotionResult result;
    };
    data::ActualProbeValueT untouched{};
    untouched.leading = 9;
    // Index 0 is the probe filled above; -1 and 2 lie outside the accepted range on either side.
    // All rows but the one with the null pointer share `untouched`, which is checked once after
    // the loop.
    for (const Bad& b : {Bad{"missing", 0, &untouched, 0xF0100004u}, Bad{"A", 2, &untouched, 0xF010000Cu},
                         Bad{"A", -1, &untouched, 0xF010000Cu}, Bad{"A", 0, nullptr, 0xF010000Cu}}) {
      EXPECT_EQ(fn(handle, b.name, b.index, b.value), b.result) << b.name << " " << b.index;
    }
    EXPECT_FALSE(untouched.valid) << "nothing written on a refusal";
    EXPECT_EQ(untouched.leading, 9u);
  }
  // A unit type outside the value types: the values as they were measured.
  probe->setUnitType(static_cast<UnitValueType>(9));
  data::ActualProbeValueT raw{};
  ASSERT_EQ(reinterpret_cast<ProbeFn>(t()->axs->getAxisProbeValues)(dh(), "A", 0, &raw), OK);
  // 0.2 and not 200.0: without a known value type there is no factor, so the stored number comes
  // through exactly.
  EXPECT_EQ(raw.values[1], 0.2);
}

// A product coordinate system taught by three points: origin at the first,
// x towards the second, z the normal of the plane; the angles rebuild the
// frame's rotation.
TEST_F(DataKernelTest, APcsFromThreePointsHasItsOriginXAxisAndNormalFromThePoints) {
  using Fn = MotionResult (*)(void*, const double*, const double*, const double*, cfg::PCSSet*, const char*,
                              const char*);
  auto fn = reinterpret_cast<Fn>(t()->calc->getPCSFromThreePoints);
  ASSERT_NE(fn, nullptr);
  namespace ori = motion::core::orientation;
  struct Case {
    const char* what;
    // The three points one after another as x, y, z; the call below passes the addresses of
    // elements 0, 3 and 6.
    std::array<double, 9> points;
    const char* in;
    const char* out;
    MotionResult result;
    std::array<double, 3> offset;
    Unit unit;
    std::array<double, 3> x, z;
  };
  // The normal is the cross product of the directions from the first point to the second and to
  // the third. In "turned and tilted" these are (0,1,0) and (0,0,1), which gives (1,0,0). For the
  // collinear points it is zero, so there is no plane. A null and an empty unit name both mean mm.
  const Case cases[] = {
      {"identity", {0, 0, 0, 1, 0, 0, 0, 1, 0}, nullptr, nullptr, OK, {0, 0, 0}, UNIT_MM, {1, 0, 0}, {0, 0, 1}},
      {"mm to m", {1000, 0, 0, 1001, 0, 0, 1000, 1, 0}, "mm", "m", OK, {1, 0, 0}, UNIT_M, {1, 0, 0}, {0, 0, 1}},
      {"turned and tilted", {5, 6, 7, 5, 7, 7, 5, 6, 8}, "", "", OK, {5, 6, 7}, UNIT_MM, {0, 1, 0}, {1, 0, 0}},
      {"clockwise points flip the normal", {0, 0, 0, 1, 0, 0, 0, -1, 0}, nullptr, nullptr, OK, {0, 0, 0}, UNIT_MM,
       {1, 0, 0}, {0, 0, -1}},
      {"collinear", {0, 0, 0, 1, 1, 1, 2, 2, 2}, nullptr, nullptr, 0xF010000C, {}, UNIT_MM, {}, {}},
      {"not finite", {0, 0, 0, 1, 0, 0, 0, std::nan(""), 0}, nullptr, nullptr, 0xF010000C, {}, UNIT_MM, {}, {}},
      {"unknown input unit", {0, 0, 0, 1, 0, 0, 0, 1, 0}, "parsec", nullptr, 0xF010000C, {}, UNIT_MM, {}, {}},
      {"output unit not a length", {0, 0, 0, 1, 0, 0, 0, 1, 0}, nullptr, "deg", 0xF010000C, {}, UNIT_MM, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cfg::PCSSet set;
    // A marker in a member the function does not compute, to show that it fills in the offset and
    // rotation only and does not reset the whole set.
    set.addOffset[0].value = 42.0;
    const MotionResult r = fn(dh(), &c.points[0], &c.points[3], &c.points[6], &set, c.in, c.out);
    EXPECT_EQ(r, c.result) << std::hex << r;
    if (c.result != OK) {
      EXPECT_EQ(set.offsetXyz[0].value, 0.0) << "nothing written";
      continue;
    }
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(set.offsetXyz[i].value, c.offset[i], 1e-12);
      EXPECT_EQ(set.offsetXyz[i].unit, c.unit);
      EXPECT_EQ(set.rotationZyz[i].unit, UNIT_DEG);
    }
    EXPECT_EQ(set.addOffset[0].value, 42.0) << "the other members keep their values";
    ori::EulerAngles angles;
    // The rotation is compared as a matrix because ZYZ angles are not unique: with a middle angle
    // of 0 only the sum of the other two matters, so equal frames may come with different angles.
    ASSERT_EQ(angles.initFromEulerAngles(ori::EulerConvention::ZYZ_I, set.rotationZyz[0].value,
                                         set.rotationZyz[1].value, set.rotationZyz[2].value),
              motion::core::joint_trafo::JNT_TRAFO_OK);
    const Eigen::Matrix3d m = ori::RotationMatrix::fromOrientation(angles.toOrientation()).getMatrix();
    // Columns 0 and 2 of the matrix are the frame's x and z axes. The y axis needs no check of its
    // own, as in a rotation it follows from these two.
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(m(i, 0), c.x[i], 1e-9) << "x axis " << i;
      EXPECT_NEAR(m(i, 2), c.z[i], 1e-9) << "normal " << i;
    }
  }
  const double p[3] = {0, 0, 0};
  cfg::PCSSet set;
  // A missing point has a different code from a missing result set on the next line, so a caller
  // can tell the two apart.
  EXPECT_EQ(fn(dh(), p, nullptr, p, &set, nullptr, nullptr), 0xF010000Eu);
  EXPECT_EQ(fn(dh(), p, p, p, nullptr, nullptr, nullptr), 0xF010000Cu);
  // The handle is checked before the points: these three coincide and span no plane, yet the
  // answer is the one for the null handle.
  EXPECT_EQ(fn(nullptr, p, p, p, &set, nullptr, nullptr), 0xF0100001u);
}

}  // namespace
}  // namespace cmdtest
