// Dynamic synchronisation, its values with units, the error reaction and
// the sync-motion table through a real data layer.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>

#include <flatbuffers/reflection.h>

#include "axs_cfg_sync_motion_generated.h"
#include "cfg_nodes_fixture.h"
#include "impl/provider/nodes/cfg/node_cfg_sync_motion.h"
#include "metadata_generated.h"
#include "motion/core/unit_helper.h"

namespace nodes_test {
namespace {

namespace fb = motion::sync::fbtypes;
using motion::core::UnitHelper;
using motion::core::UnitValueType;

// Each address extends an earlier one. Objects of one source file are initialised from top to
// bottom, so DYN has to stay above LIM and REACTION above SLAVE.
const std::string DYN = std::string(AXS) + "/dyn-synchronisation";
const std::string LIM = DYN + "/lim";
const std::string REACTION = std::string(AXS) + "/error-reaction";
const std::string SLAVE = REACTION + "/slave-limits-exceeded";

// Looks a unit up by its abbreviation. An unknown one is reported with EXPECT, since ASSERT cannot
// be used in a function that returns a value, and the caller then gets UNIT_NONE.
motion::core::Unit unitOf(const char* abbreviation) {
  motion::core::Unit u = motion::core::UNIT_NONE;
  EXPECT_TRUE(UnitHelper::stringToEnum(abbreviation, u)) << abbreviation;
  return u;
}

// The value is typed float64 on purpose: the value nodes refuse float32 and int32 even if the
// number would fit.
dl::Variant number(double v) {
  dl::Variant out;
  out.setValue(v);
  return out;
}

// Gives the axis millimetre units for position and velocity but metre units for acceleration and
// jerk. Since values are stored in SI, the first two need a factor of 1000 and the last two a
// factor of 1, which is where the expected numbers of the tests come from.
class SyncMotionNodesTest : public CfgNodesTest {
 protected:
  void SetUp() override {
    CfgNodesTest::SetUp();
    auto* units = axis.cfg.getUnitCfg();
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test runs on an
    // axis with the wrong units.
    ASSERT_TRUE(units->setUnit(UnitValueType::POSITION, unitOf("mm")));
    ASSERT_TRUE(units->setUnit(UnitValueType::VELOCITY, unitOf("mm/s")));
    ASSERT_TRUE(units->setUnit(UnitValueType::ACCELERATION, unitOf("m/s^2")));
    ASSERT_TRUE(units->setUnit(UnitValueType::JERK, unitOf("m/s^3")));
  }
  // Reports a failed read together with its address and text, but goes on and returns what the
  // value holds, because ASSERT is not possible here.
  double readDouble(const std::string& address) {
    const Answer a = read(address);
    EXPECT_EQ(a.result, dl::DL_OK) << address << ": " << a.text();
    return a.value.getFloat64();
  }
};

// Without a unit in the address the axis unit applies: 250 mm/s are stored as 0.25 m/s. With one,
// the address decides: 2 written at m-per-s reads back as 2000 in the axis unit. A slash would
// split the address, so m/s is spelled m-per-s there.
TEST_F(SyncMotionNodesTest, ValuesInTheAxisUnitAndInTheAddressUnitAreStoredInSI) {
  struct Case {
    std::string address;
    double written;
    double si;
    std::string readAt;
    double readBack;
  };
  const std::vector<Case> cases = {
      {LIM + "/vel-pos", 250.0, 0.25, LIM + "/vel-pos/m-per-s", 0.25},
      {LIM + "/vel-neg/m-per-s", 2.0, 2.0, LIM + "/vel-neg", 2000.0},
      {LIM + "/acc", 3.0, 3.0, LIM + "/acc/mm-per-s^2", 3000.0},
      {LIM + "/jrk-dec", 4.0, 4.0, LIM + "/jrk-dec", 4.0},
      {DYN + "/sync-window-modulo", 360.0, 0.36, DYN + "/sync-window-modulo-extended/sync-pos-window-modulo/m", 0.36},
  };
  for (const auto& c : cases) {
    const Answer w = write(c.address, number(c.written));
    ASSERT_EQ(w.result, dl::DL_OK) << c.address << ": " << w.text();
    EXPECT_NEAR(readDouble(c.readAt), c.readBack, 1e-9) << c.readAt;
  }
  // Reading the configuration directly proves the stored SI value; two conversions that cancel
  // each other out could pass the round trip alone.
  EXPECT_NEAR(syncCfg->getDynSyncLimVelPos(), 0.25, 1e-12);
  EXPECT_NEAR(syncCfg->getDynSyncLimVelNeg(), 2.0, 1e-12);
  EXPECT_NEAR(syncCfg->getDynSynchronisationSyncWinModulo(), 0.36, 1e-12);
  // Three views of one value.
  EXPECT_NEAR(readDouble(DYN + "/sync-window-modulo-extended/sync-pos-window-modulo"), 360.0, 1e-9);
  const Answer units = browse(LIM + "/vel-pos");
  ASSERT_EQ(units.result, dl::DL_OK);
  const auto list = units.strings();
  EXPECT_NE(std::find(list.begin(), list.end(), "m-per-s"), list.end());
}

// The unit in the metadata comes from the address if one is given there, otherwise from the axis.
// It is not checked: furlong is repeated as it stands, although a write to such an address is
// refused. The plain sync window and the name nodes report no unit.
TEST_F(SyncMotionNodesTest, ValueAndNameNodesDescribeTheirBasicType) {
  struct Case {
    std::string address;
    std::string type;
    std::string unit;
  };
  const std::vector<Case> cases = {
      {LIM + "/vel-pos", "types/datalayer/float64", "mm/s"},
      {LIM + "/vel-pos/m-per-s", "types/datalayer/float64", "m/s"},
      {LIM + "/jrk-acc/furlong", "types/datalayer/float64", "furlong"},
      {DYN + "/sync-window-modulo", "types/datalayer/float64", ""},
      {DYN + "/method", "types/datalayer/string", ""},
      {SLAVE + "/type", "types/datalayer/string", ""},
      {SLAVE + "/diagnosis", "types/datalayer/string", ""},
  };
  for (const auto& c : cases) {
    const Answer m = metadata(c.address);
    ASSERT_EQ(m.result, dl::DL_OK) << c.address << ": " << m.text();
    const auto* meta = m.table<dl::Metadata>();
    ASSERT_NE(meta, nullptr) << c.address;
    ASSERT_NE(meta->references(), nullptr) << c.address;
    ASSERT_GT(meta->references()->size(), 0u) << c.address;
    // Each reference of the node must point to the same basic type; the size check above keeps
    // this loop from passing on an empty list.
    for (const auto* r : *meta->references()) EXPECT_EQ(r->targetAddress()->str(), c.type) << c.address;
    // A missing unit field is null, not an empty string, and has to be mapped before the
    // comparison.
    EXPECT_EQ(meta->unit() != nullptr ? meta->unit()->str() : std::string(), c.unit) << c.address;
  }
  const Answer missing = metadata("motion/axs/Nope/cfg/functions/coupling/sync-motion/dyn-synchronisation/method");
  EXPECT_EQ(missing.result, dl::DL_INVALID_ADDRESS);
  EXPECT_EQ(missing.text().substr(0, 25), "object Nope does not exis");
}

// The first write stores 100 mm/s, which is 0.1 m/s. Each refused case is followed by a check
// against that 0.1, so the case that changes the value is the one that gets reported.
TEST_F(SyncMotionNodesTest, RefusedValuesKeepTheStoredOne) {
  ASSERT_EQ(write(LIM + "/vel-pos", number(100.0)).result, dl::DL_OK);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  dl::Variant f32;
  f32.setValue(1.0f);
  dl::Variant i32;
  i32.setValue(std::int32_t{1});
  struct Case {
    std::string address;
    dl::Variant value;
    dl::DlResult result;
    std::string text;
  };
  // The numerical limit is applied to the number as given, before conversion: 2e15 mm/s would be
  // only 2e12 m/s, below the limit of 1e15, and is still refused. Units fail in two ways: furlong
  // is an unknown name and makes the address invalid, while mm and deg-per-s are known units that
  // do not suit this velocity.
  const std::vector<Case> cases = {
      {LIM + "/vel-pos", number(-1.0), dl::DL_SUBMODULE_FAILURE, "Negative values are not allowed"},
      {LIM + "/vel-pos", number(nan), dl::DL_SUBMODULE_FAILURE, "invalid value nan given (is not a number)"},
      {LIM + "/vel-pos", number(2e15), dl::DL_SUBMODULE_FAILURE, "invalid value 2000000000000000.000000 given (greater"},
      {LIM + "/vel-pos", number(-std::numeric_limits<double>::infinity()), dl::DL_SUBMODULE_FAILURE,
       "invalid value -inf given (is infinite)"},
      {LIM + "/vel-pos", f32, dl::DL_TYPE_MISMATCH, "Wrong type of data (double expected)"},
      {LIM + "/vel-pos", i32, dl::DL_TYPE_MISMATCH, "Wrong type of data (double expected)"},
      {LIM + "/vel-pos", dl::Variant(), dl::DL_INVALID_HANDLE, "Can not write address: " + LIM + "/vel-pos"},
      {LIM + "/vel-pos/furlong", number(1.0), dl::DL_INVALID_ADDRESS, "unsupported unit furlong in address"},
      {LIM + "/vel-pos/mm", number(1.0), dl::DL_SUBMODULE_FAILURE, "invalid unit millimeter (mm) in address"},
      {LIM + "/vel-pos/deg-per-s", number(1.0), dl::DL_SUBMODULE_FAILURE, "invalid unit"},
      {"motion/axs/K1/cfg/functions/coupling/sync-motion/dyn-synchronisation/lim/vel-pos", number(1.0),
       dl::DL_INVALID_HANDLE, "Invalid external configuration interface"},
  };
  for (const auto& c : cases) {
    const Answer a = write(c.address, c.value);
    EXPECT_EQ(a.result, c.result) << c.text;
    EXPECT_EQ(a.text().substr(0, c.text.size()), c.text) << a.text();
    // Compared with the configuration itself, so a failing read node cannot hide a changed value.
    EXPECT_NEAR(syncCfg->getDynSyncLimVelPos(), 0.1, 1e-12) << c.text;
  }
  // The numerical limit itself passes, the next larger number does not.
  EXPECT_EQ(write(LIM + "/vel-pos/m-per-s", number(1e15)).result, dl::DL_OK);
  EXPECT_EQ(syncCfg->getDynSyncLimVelPos(), 1e15);
  // Near 1e15 neighbouring doubles are 0.125 apart, so this is 1e15 + 0.125. The address names
  // m/s, the stored unit, so no conversion factor can round the difference away.
  EXPECT_EQ(write(LIM + "/vel-pos/m-per-s", number(std::nextafter(1e15, 2e15))).result, dl::DL_SUBMODULE_FAILURE);
  EXPECT_EQ(syncCfg->getDynSyncLimVelPos(), 1e15);
  // Zero of either sign and subnormal numbers are stored as +0.
  for (const double tiny : {-0.0, 4.9e-324}) {
    ASSERT_EQ(write(LIM + "/vel-pos", number(tiny)).result, dl::DL_OK);
    // -0.0 compares equal to 0.0, so only the sign bit shows whether the negative zero was really
    // replaced.
    EXPECT_FALSE(std::signbit(syncCfg->getDynSyncLimVelPos()));
    EXPECT_EQ(syncCfg->getDynSyncLimVelPos(), 0.0);
  }
}

// In the table velMax stands for the positive and velMin for the negative velocity limit. A read
// request is itself a table whose unit fields choose the units of the answer; a unit that is not
// named falls back to the axis unit.
TEST_F(SyncMotionNodesTest, LimitsTableInUnitsOfTheTable) {
  motion::sync::chasing::AxisDynamicLimits lim{0.1, 0.2, 3.0, 4.0, 50.0, 60.0};
  ASSERT_TRUE(syncCfg->setDynSyncLim(lim));
  // A request names the unit of velMax only.
  flatbuffers::FlatBufferBuilder req;
  // The 7 is a velMax value that a read must ignore: the answer carries the stored 0.2.
  req.Finish(fb::CreateAxsCfgDynSynchronisationLimDirect(req, 0, 0, 0, 0, 0, 7, nullptr, nullptr, nullptr, nullptr,
                                                         nullptr, "m/s"));
  const Answer a = readWith(LIM, fbValue(req));
  ASSERT_EQ(a.result, dl::DL_OK) << a.text();
  const auto* t = a.table<fb::AxsCfgDynSynchronisationLim>();
  ASSERT_NE(t, nullptr);
  EXPECT_NEAR(t->velMax(), 0.2, 1e-12);
  EXPECT_EQ(t->velMaxUnit()->str(), "m/s");
  // No unit was requested for velMin, so the stored 0.1 m/s is answered as 100 mm/s.
  EXPECT_NEAR(t->velMin(), 100.0, 1e-9);
  EXPECT_EQ(t->velMinUnit()->str(), "mm/s");
  EXPECT_NEAR(t->jrkDec(), 60.0, 1e-12);

  // One unknown unit fails the whole read, and no partly converted table is answered.
  const Answer bad = readWith(LIM, [] {
    flatbuffers::FlatBufferBuilder b;
    b.Finish(fb::CreateAxsCfgDynSynchronisationLimDirect(b, 0, 0, 0, 0, 0, 0, "parsec"));
    return fbValue(b);
  }());
  EXPECT_EQ(bad.result, dl::DL_SUBMODULE_FAILURE);
  EXPECT_EQ(bad.text().substr(0, 23), "unsupported unit parsec");

  // A write sets all six: an absent value writes 0, a refused one is
  // answered and the others are set.
  flatbuffers::FlatBufferBuilder w;
  // Only acc and velMin carry a value here. FlatBuffers leaves out a number equal to its default,
  // so the zeros are absent fields.
  w.Finish(fb::CreateAxsCfgDynSynchronisationLimDirect(w, 2.0, 0, 0, 0, -1.0, 0, "mm/s^2"));
  const Answer written = write(LIM, fbValue(w));
  EXPECT_EQ(written.result, dl::DL_INVALID_VALUE);
  EXPECT_EQ(written.text().substr(0, 23), "can't set value velMin=");
  // 2 mm/s^2 are stored as 0.002 m/s^2 and the absent dec becomes 0, while the refused -1 leaves
  // the negative velocity limit at 0.1. The write is therefore answered with an error although
  // part of it has taken effect.
  EXPECT_NEAR(syncCfg->getDynSyncLimAcc(), 0.002, 1e-12);
  EXPECT_EQ(syncCfg->getDynSyncLimDec(), 0.0);
  EXPECT_NEAR(syncCfg->getDynSyncLimVelNeg(), 0.1, 1e-12);
  EXPECT_EQ(write(LIM, text("x")).result, dl::DL_TYPE_MISMATCH);

  // Sync window as a table.
  flatbuffers::FlatBufferBuilder neg;
  // No unit is given and the value is negative: it is refused, whereas the 2 m below are stored
  // unchanged.
  neg.Finish(fb::CreateAxsCfgDynSynchronisationSyncWinModDirect(neg, -1.0, nullptr));
  EXPECT_EQ(write(DYN + "/sync-window-modulo-extended", fbValue(neg)).result, dl::DL_INVALID_VALUE);
  flatbuffers::FlatBufferBuilder m;
  m.Finish(fb::CreateAxsCfgDynSynchronisationSyncWinModDirect(m, 2.0, "m"));
  ASSERT_EQ(write(DYN + "/sync-window-modulo-extended", fbValue(m)).result, dl::DL_OK);
  EXPECT_EQ(syncCfg->getDynSynchronisationSyncWinModulo(), 2.0);
}

// The helpers convert in place. With false as the last argument they go from SI to the axis units
// and report the units used; with true they go back.
TEST_F(SyncMotionNodesTest, TranslationsBetweenSIAndTheAxisUnits) {
  using Lim = motion::sync::provider::NodeAxsCfgDynSynchronisationLim;
  motion::sync::chasing::AxisDynamicLimits lim{0.1, 0.2, 3.0, 4.0, 5.0, 6.0};
  motion::sync::chasing::DynamicSyncUnits units;
  ASSERT_TRUE(Lim::translateLimitValues(&axis.cfg, lim, units, false));
  EXPECT_NEAR(lim.velNeg, 100.0, 1e-9);
  EXPECT_NEAR(lim.velPos, 200.0, 1e-9);
  EXPECT_EQ(units.velPos, unitOf("mm/s"));
  // Works on the values that the first call left behind: 100 mm/s become 0.1 m/s again. Converting
  // twice in the same direction would apply the factor twice.
  ASSERT_TRUE(Lim::translateLimitValues(&axis.cfg, lim, units, true));
  EXPECT_NEAR(lim.velNeg, 0.1, 1e-12);
  EXPECT_NEAR(lim.jerkDec, 6.0, 1e-12);
  // Without an axis configuration there are no units to convert with, and the call returns false.
  EXPECT_FALSE(Lim::translateLimitValues(nullptr, lim, units, true));
  motion::core::Unit unit = motion::core::UNIT_NONE;
  double window = 0.36;
  // Here the unit is an output: it starts as UNIT_NONE and comes back as the axis' mm, with 0.36 m
  // turned into 360.
  ASSERT_TRUE(motion::sync::provider::NodeAxsCfgDynSynchronisationSyncWinModulo::translateSyncWinModuloValue(
      axis.cfg, unit, window, false));
  EXPECT_NEAR(window, 360.0, 1e-9);
  EXPECT_EQ(unit, unitOf("mm"));
}

// The method is written by its exact name; the lower-case spelling is refused as an unknown enum
// value and a number as a wrong type. Reading the parent address gives the method, the limits and
// the window in one table.
TEST_F(SyncMotionNodesTest, MethodAndDynamicSynchronisationTable) {
  ASSERT_EQ(write(DYN + "/method", text("ONE_STEP")).result, dl::DL_OK);
  EXPECT_EQ(read(DYN + "/method").value.getString(), std::string("ONE_STEP"));
  const Answer lower = write(DYN + "/method", text("one_step"));
  EXPECT_EQ(lower.result, dl::DL_TYPE_MISMATCH);
  EXPECT_EQ(lower.text().substr(0, 28), "Unknown enum value: one_step");
  EXPECT_EQ(write(DYN + "/method", number(1.0)).result, dl::DL_TYPE_MISMATCH);

  const Answer all = read(DYN);
  ASSERT_EQ(all.result, dl::DL_OK) << all.text();
  const auto* t = all.table<fb::AxsCfgDynSynchronisation>();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->method(), fb::DynSynchronisationMethod_ONE_STEP);
  ASSERT_NE(t->lim(), nullptr);
  ASSERT_NE(t->syncWindowModuloExtended(), nullptr);
  EXPECT_EQ(t->syncWindowModuloExtended()->unit()->str(), "mm");

  // A direct write without the method keeps it; field 2 wins over field 1.
  flatbuffers::FlatBufferBuilder b;
  // The two fields carry different lengths to show which one counts: 360 mm would be stored as
  // 0.36, 5 m as 5.0. The nested table is finished before the outer builder starts, since
  // FlatBuffers cannot nest open tables.
  const auto win = fb::CreateAxsCfgDynSynchronisationSyncWinModDirect(b, 5.0, "m");
  fb::AxsCfgDynSynchronisationBuilder tb(b);
  tb.add_syncWindowModulo(360.0);
  tb.add_syncWindowModuloExtended(win);
  b.Finish(tb.Finish());
  ASSERT_EQ(write(DYN, fbValue(b)).result, dl::DL_OK);
  EXPECT_EQ(syncCfg->getDynSynchronisationSyncWinModulo(), 5.0);
  // ONE_STEP survives because the buffer has no method field. The same omission inside the whole
  // sync-motion table sets TWO_STEP, as a later test shows.
  EXPECT_EQ(syncCfg->getDynSynchronisationMethod(), motion::sync::ONE_STEP);
  EXPECT_EQ(write(DYN, text("x")).result, dl::DL_TYPE_MISMATCH);
}

// The reaction and its message type can be set by name or as a table, and the two ways differ in
// strictness: a name must be a known one, while the table also stores a number that has no name.
TEST_F(SyncMotionNodesTest, ErrorReactionByTableAndByName) {
  EXPECT_EQ(read(SLAVE + "/type").value.getString(), std::string("TRY_TO_RESYNC"));
  EXPECT_EQ(read(SLAVE + "/diagnosis").value.getString(), std::string("WARNING"));
  struct Case {
    std::string address;
    std::string name;
    dl::DlResult result;
  };
  // Names must match in full: other case, a trailing blank or a mere beginning are refused. The
  // refused writes come after the accepted ones, so the two checks below also show that they
  // changed nothing.
  const std::vector<Case> names = {
      {SLAVE + "/type", "KEEP_SYNCHRONIZED", dl::DL_OK},
      {SLAVE + "/type", "keep_synchronized", dl::DL_TYPE_MISMATCH},
      {SLAVE + "/type", "KEEP_SYNCHRONIZED ", dl::DL_TYPE_MISMATCH},
      {SLAVE + "/type", "KEEP", dl::DL_TYPE_MISMATCH},
      {SLAVE + "/diagnosis", "MESSAGE", dl::DL_OK},
      {SLAVE + "/diagnosis", "Message", dl::DL_TYPE_MISMATCH},
  };
  for (const auto& c : names) EXPECT_EQ(write(c.address, text(c.name)).result, c.result) << c.name;
  EXPECT_EQ(syncCfg->getSlaveCantFollowErrorReaction(), motion::sync::KEEP_SYNCHRONIZED);
  EXPECT_EQ(syncCfg->getSlaveCantFollowMessageType(), motion::sync::MESSAGE);
  dl::Variant i32;
  i32.setValue(std::int32_t{1});
  EXPECT_EQ(write(SLAVE + "/type", i32).text().substr(0, 18), "Wrong type of data");

  // An empty slave-limits table sets the defaults; a table of type 7 is stored.
  flatbuffers::FlatBufferBuilder empty;
  empty.Finish(fb::CreateAxsCfgErrReactionSlaveLimExceeded(empty));
  dl::Variant emptyValue = fbValue(empty);
  // The builder left both fields out: absent means the defaults 1 and 2.
  ASSERT_EQ(write(SLAVE, emptyValue).result, dl::DL_OK);
  EXPECT_EQ(syncCfg->getSlaveCantFollowErrorReaction(), motion::sync::TRY_TO_RESYNC);
  EXPECT_EQ(syncCfg->getSlaveCantFollowMessageType(), motion::sync::WARNING);
  flatbuffers::FlatBufferBuilder seven;
  // Forces fields into the buffer even if they equal the schema default, so the message type is
  // carried along with the 7.
  seven.ForceDefaults(true);
  seven.Finish(fb::CreateAxsCfgErrReactionSlaveLimExceeded(seven, static_cast<fb::SlaveCantFollowErrorReaction>(7)));
  ASSERT_EQ(write(SLAVE, fbValue(seven)).result, dl::DL_OK);
  // The same stored 7 has two views: the name node finds no name and answers an empty string,
  // while the table node returns the number.
  EXPECT_EQ(read(SLAVE + "/type").value.getString(), std::string(""));
  EXPECT_EQ(read(SLAVE).table<fb::AxsCfgErrReactionSlaveLimExceeded>()->reaction(), 7);

  // An error reaction without its nested table is refused, nothing changed.
  flatbuffers::FlatBufferBuilder bare;
  bare.Finish(fb::CreateAxsCfgErrReaction(bare));
  const Answer refused = write(REACTION, fbValue(bare));
  EXPECT_EQ(refused.result, dl::DL_INVALID_VALUE);
  EXPECT_EQ(refused.text().substr(0, 15), "Invalid data in");
  // The 7 from the earlier write is still there, so the refusal came before anything was set.
  EXPECT_EQ(static_cast<int>(syncCfg->getSlaveCantFollowErrorReaction()), 7);
  // Eight loose bytes do not form a valid table. The outer and the nested node each answer with a
  // detail code of their own, which tells them apart.
  const Answer short8 = write(REACTION, rawBytes({1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(short8.result, dl::DL_INVALID_VALUE);
  EXPECT_EQ(short8.detailCode(), 0x0C570101u);
  EXPECT_EQ(write(SLAVE, rawBytes({1, 2, 3, 4, 5, 6, 7, 8})).detailCode(), 0x0C550501u);
}

// The cases build on each other. The window starts at 0.5, stays there for the empty table,
// becomes 0.36, then 0, and must remain 0 through the refused requests that follow. Inserting or
// moving a case changes the expected window of those after it.
TEST_F(SyncMotionNodesTest, TableNodesAnswerEachRequestForm) {
  const std::string WIN = DYN + "/sync-window-modulo-extended";
  const std::string PATTERN = "motion/axs/*/cfg/functions/coupling/sync-motion/error-reaction";
  // Takes a function that builds a table in the given builder, finishes the buffer with the result
  // and wraps it as a value.
  auto table = [](auto build) {
    flatbuffers::FlatBufferBuilder b;
    b.Finish(build(b));
    return fbValue(b);
  };
  syncCfg->setDynSynchronisationSyncWinModulo(0.5);
  syncCfg->setDynSynchronisationMethod(motion::sync::ONE_STEP);
  struct Case {
    std::string what;
    // Held as a function so that the request is sent when its turn comes in the loop. Sent while
    // the list is being built, the requests would all be done before the first window check.
    std::function<Answer()> run;
    dl::DlResult result;
    std::string text;
    double window;  // the sync window afterwards, in SI
  };
  const std::vector<Case> cases = {
      {"an empty dynamic synchronisation table changes nothing",
       [&] { return write(DYN, table([](auto& b) { return fb::CreateAxsCfgDynSynchronisation(b); })); }, dl::DL_OK,
       "", 0.5},
      {"field 1 alone is taken in the axis' position unit",
       [&] {
         // 360 is taken as millimetres, the axis' position unit, and stored as 0.36 m. Only this
         // field is added, so nothing else can set the window.
         return write(DYN, table([](auto& b) {
                        fb::AxsCfgDynSynchronisationBuilder t(b);
                        t.add_syncWindowModulo(360.0);
                        return t.Finish();
                      }));
       },
       dl::DL_OK, "", 0.36},
      {"field 2 with a unit but no value writes 0",
       [&] {
         // A 0.0 equals the default and is not written to the buffer. The presence of the nested
         // table decides: it is applied with the value 0, unlike the first case, where the nested
         // table is missing and the window is kept.
         return write(DYN, table([](auto& b) {
                        const auto win = fb::CreateAxsCfgDynSynchronisationSyncWinModDirect(b, 0.0, "m");
                        fb::AxsCfgDynSynchronisationBuilder t(b);
                        t.add_syncWindowModuloExtended(win);
                        return t.Finish();
                      }));
       },
       dl::DL_OK, "", 0.0},
      {"a read request that is no table", [&] { return readWith(DYN, text("x")); }, dl::DL_TYPE_MISMATCH,
       "Invalid axis limit configuration data", 0.0},
      {"a limits write that is no table", [&] { return write(LIM, text("x")); }, dl::DL_TYPE_MISMATCH,
       "Invalid axis limit data.", 0.0},
      {"a sync-window write that is no table", [&] { return write(WIN, text("x")); }, dl::DL_TYPE_MISMATCH,
       "Invalid axis position mode configuration data.", 0.0},
      {"a sync-window read request that is no table", [&] { return readWith(WIN, text("x")); },
       dl::DL_TYPE_MISMATCH, "Invalid axis properties configuration request data.", 0.0},
      {"an error reaction write without data", [&] { return write(REACTION, dl::Variant()); },
       dl::DL_INVALID_VALUE, "Invalid data in " + REACTION, 0.0},
      {"an error reaction write of another type", [&] { return write(REACTION, text("x")); },
       dl::DL_TYPE_MISMATCH, "Invalid type in " + REACTION, 0.0},
      {"metadata of the error reaction pattern", [&] { return metadata(PATTERN); }, dl::DL_INVALID_ADDRESS,
       "object * does not exist", 0.0},
      {"metadata of the reaction name pattern", [&] { return metadata(PATTERN + "/slave-limits-exceeded/type"); },
       dl::DL_OK, "", 0.0},
      {"a create of a value node", [&] { return create(LIM + "/vel-pos", number(1.0)); }, dl::DL_UNSUPPORTED,
       "not implemented", 0.0},
  };
  for (const auto& c : cases) {
    const Answer a = c.run();
    EXPECT_EQ(a.result, c.result) << c.what << ": " << a.text();
    // An empty expected text compares an empty prefix and so accepts whatever text comes; such
    // cases check the result and the window only.
    EXPECT_EQ(a.text().substr(0, c.text.size()), c.text) << c.what;
    EXPECT_NEAR(syncCfg->getDynSynchronisationSyncWinModulo(), c.window, 1e-12) << c.what;
  }
  // None of the tables above carried a method, so the one set at the start must still be in place.
  EXPECT_EQ(syncCfg->getDynSynchronisationMethod(), motion::sync::ONE_STEP);

  // Every answer of the limits node carries all twelve fields.
  motion::sync::chasing::AxisDynamicLimits zero{};
  ASSERT_TRUE(syncCfg->setDynSyncLim(zero));
  const Answer lim = read(LIM);
  const auto* raw = reinterpret_cast<const flatbuffers::Table*>(lim.table<fb::AxsCfgDynSynchronisationLim>());
  ASSERT_NE(raw, nullptr);
  // FlatBuffers numbers the fields of a table by vtable offset, from 4 in steps of 2, so 4 to 26
  // covers twelve fields. CheckField tests that a field is present, which the plain accessors
  // would not show for a zero.
  for (flatbuffers::voffset_t field = 4; field <= 26; field += 2) EXPECT_TRUE(raw->CheckField(field)) << field;
  // A method the names do not know reads as no name.
  syncCfg->setDynSynchronisationMethod(static_cast<motion::sync::DynSynchronisationMethod>(5));
  EXPECT_EQ(read(DYN + "/method").value.getString(), std::string(""));
  // The unit view lists the velocity units of the axis, read at the value's
  // own address (a unit element itself is browsed by the broker's rule).
  const std::vector<std::string> units = browse(LIM + "/vel-pos").strings();
  EXPECT_NE(std::find(units.begin(), units.end(), "m-per-s"), units.end());
  // Units of the other axis type are left out of the list, in line with the refusal of deg-per-s
  // in a write.
  EXPECT_EQ(std::find(units.begin(), units.end(), "deg-per-s"), units.end());
}

// The stored schema's default of the reaction is KEEP_SYNCHRONIZED, not the
// configuration's TRY_TO_RESYNC: a table built without forced defaults still
// carries both values, or a reader would take the schema's default.
TEST_F(SyncMotionNodesTest, ASlaveLimitsTableWithoutForcedDefaultsReadsBackTheConfiguration) {
  motion::sync::provider::NodeAxsCfgErrorReactionSlaveLimitsExceeded node(*mgr);
  // Both reactions are tried because one of them equals the schema default and would silently
  // vanish from the buffer, while the other is kept by an ordinary builder.
  for (const auto reaction : {motion::sync::TRY_TO_RESYNC, motion::sync::KEEP_SYNCHRONIZED}) {
    syncCfg->setSlaveCantFollowErrorReaction(reaction);
    syncCfg->setSlaveCantFollowMessageType(motion::sync::WARNING);
    flatbuffers::FlatBufferBuilder b;
    flatbuffers::Offset<fb::AxsCfgErrReactionSlaveLimExceeded> root;
    // buildFB only adds the table and hands back its offset; the caller finishes the buffer. Each
    // pass has its own builder, since a finished one cannot be built on further.
    ASSERT_EQ(node.buildFB(b, syncCfg, root), dl::DL_OK);
    b.Finish(root);
    const auto* t = flatbuffers::GetRoot<fb::AxsCfgErrReactionSlaveLimExceeded>(b.GetBufferPointer());
    EXPECT_EQ(static_cast<int>(t->reaction()), static_cast<int>(reaction));
    EXPECT_EQ(t->messageType(), fb::SlaveCantFollowMessageType_WARNING);
  }
}

// The whole table is read and written at the axis' sync-motion address. A part missing from a
// write is left alone, but a part that is present is applied with its own rules for missing
// fields.
TEST_F(SyncMotionNodesTest, SyncMotionTableInOneRequest) {
  const Answer r = read(AXS);
  ASSERT_EQ(r.result, dl::DL_OK) << r.text();
  const auto* t = r.table<fb::AxsCfgSyncMotion>();
  ASSERT_NE(t, nullptr);
  ASSERT_NE(t->errorReaction(), nullptr);
  ASSERT_NE(t->dynSynchronisation(), nullptr);
  EXPECT_EQ(t->errorReaction()->slaveLimitsExceeded()->reaction(), fb::SlaveCantFollowErrorReaction_TRY_TO_RESYNC);

  // Only the error reaction: the dynamic synchronisation stays.
  ASSERT_TRUE(syncCfg->setDynSyncLimAcc(9.0));
  flatbuffers::FlatBufferBuilder b;
  const auto slave = fb::CreateAxsCfgErrReactionSlaveLimExceeded(b, fb::SlaveCantFollowErrorReaction_CREATE_ERROR,
                                                                 fb::SlaveCantFollowMessageType_NONE);
  b.Finish(fb::CreateAxsCfgSyncMotion(b, fb::CreateAxsCfgErrReaction(b, slave)));
  ASSERT_EQ(write(AXS, fbValue(b)).result, dl::DL_OK);
  EXPECT_EQ(syncCfg->getSlaveCantFollowErrorReaction(), motion::sync::CREATE_ERROR);
  EXPECT_EQ(syncCfg->getDynSyncLimAcc(), 9.0);

  // Through the sync-motion table a dynamic synchronisation without method
  // sets the first method.
  syncCfg->setDynSynchronisationMethod(motion::sync::ONE_STEP);
  flatbuffers::FlatBufferBuilder d;
  // The 0 is a null offset: the table has no error reaction and an empty dynamic synchronisation.
  d.Finish(fb::CreateAxsCfgSyncMotion(d, 0, fb::CreateAxsCfgDynSynchronisation(d)));
  ASSERT_EQ(write(AXS, fbValue(d)).result, dl::DL_OK);
  EXPECT_EQ(syncCfg->getDynSynchronisationMethod(), motion::sync::TWO_STEP);

  // A bare error reaction inside the table is refused before anything changes.
  flatbuffers::FlatBufferBuilder bare;
  bare.Finish(fb::CreateAxsCfgSyncMotion(bare, fb::CreateAxsCfgErrReaction(bare)));
  EXPECT_EQ(write(AXS, fbValue(bare)).result, dl::DL_INVALID_VALUE);
  // CREATE_ERROR from the earlier write is still there, so the incomplete table was refused as a
  // whole.
  EXPECT_EQ(syncCfg->getSlaveCantFollowErrorReaction(), motion::sync::CREATE_ERROR);
  EXPECT_EQ(write(AXS, number(1.0)).result, dl::DL_TYPE_MISMATCH);
  // A value without data gets a different result from a value of the wrong type in the line above.
  EXPECT_EQ(write(AXS, dl::Variant()).result, dl::DL_INVALID_HANDLE);
  EXPECT_EQ(create(AXS, text("x")).result, dl::DL_UNSUPPORTED);
  EXPECT_EQ(metadata(AXS).result, dl::DL_OK);
  EXPECT_EQ(metadata("motion/axs/Nope/cfg/functions/coupling/sync-motion").result, dl::DL_INVALID_ADDRESS);
}


// The table's pipelines are verified with the rest of the table and then
// left alone: neither applied nor answered.
TEST_F(SyncMotionNodesTest, PipelinesOfTheSyncMotionTableAreVerifiedAndIgnored) {
  const char* mark = "PipeOfTheTable";
  // Builds from the inside out: strings, vectors and inner tables must be complete before the
  // table that refers to them. The mark is the pipeline's name, and it is also what the damaged
  // copy is searched for.
  auto build = [mark](flatbuffers::FlatBufferBuilder& b) {
    const auto slave = fb::CreateAxsCfgErrReactionSlaveLimExceeded(b, fb::SlaveCantFollowErrorReaction_CREATE_ERROR,
                                                                   fb::SlaveCantFollowMessageType_NONE);
    const auto reaction = fb::CreateAxsCfgErrReaction(b, slave);
    const auto steps = fb::CreateAxsCfgCalcStepAll(b, b.CreateVector(std::vector<flatbuffers::Offset<fb::AxsCfgCalcStep>>{}));
    const std::vector<flatbuffers::Offset<fb::AxsCfgCalcPipeline>> pipes = {
        fb::CreateAxsCfgCalcPipeline(b, b.CreateString(mark), steps)};
    b.Finish(fb::CreateAxsCfgSyncMotion(b, reaction, 0, b.CreateVector(pipes)));
  };
  flatbuffers::FlatBufferBuilder good;
  build(good);
  ASSERT_EQ(write(AXS, fbValue(good)).result, dl::DL_OK);
  EXPECT_EQ(syncCfg->getSlaveCantFollowErrorReaction(), motion::sync::CREATE_ERROR);
  // The reaction was applied from the same buffer, so the missing pipeline is not the result of a
  // refused write.
  EXPECT_EQ(syncCfg->getPipelineMgr().findPipeline(mark), nullptr);
  const Answer r = read(AXS);
  ASSERT_EQ(r.result, dl::DL_OK) << r.text();
  ASSERT_NE(r.table<fb::AxsCfgSyncMotion>(), nullptr);
  EXPECT_EQ(r.table<fb::AxsCfgSyncMotion>()->pipelines(), nullptr);

  // A pipeline entry whose name runs past the buffer fails the whole table.
  syncCfg->setSlaveCantFollowErrorReaction(motion::sync::TRY_TO_RESYNC);
  flatbuffers::FlatBufferBuilder bad;
  build(bad);
  std::vector<std::uint8_t> bytes(bad.GetBufferPointer(), bad.GetBufferPointer() + bad.GetSize());
  const auto at = std::search(bytes.begin(), bytes.end(), mark, mark + std::strlen(mark));
  // Must hold before the four bytes in front of the match are addressed.
  ASSERT_NE(at, bytes.end());
  const std::uint32_t huge = 0x7FFFFFF0u;
  // FlatBuffers stores the length of a string in the four bytes directly before its characters.
  // The new length of over two thousand million bytes points far past the buffer. memcpy writes it
  // without relying on the alignment of the byte vector.
  std::memcpy(&*(at - 4), &huge, sizeof(huge));
  dl::Variant broken;
  ASSERT_EQ(broken.setFlatbuffers(bytes.data(), bytes.size()), dl::DL_OK);
  const Answer refused = write(AXS, broken);
  EXPECT_EQ(refused.result, dl::DL_TYPE_MISMATCH);
  EXPECT_NE(refused.text().find("Invalid axis sync. motion configuration data."), std::string::npos) << refused.text();
  // The reaction part of the buffer is intact, yet it is not applied: verification covers the
  // whole table before the first value is set.
  EXPECT_EQ(syncCfg->getSlaveCantFollowErrorReaction(), motion::sync::TRY_TO_RESYNC);

  // Clients read the field from the registered schema.
  std::ifstream in(std::string(testing_support::buildPath(SYNC_NODE_BFBS_DIR)) + "/axsCfgSyncMotion.bfbs",
                   std::ios::binary);
  const std::vector<std::uint8_t> schemaBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  flatbuffers::Verifier verifier(schemaBytes.data(), schemaBytes.size());
  // The schema is verified before it is walked, so damaged content ends the test here.
  ASSERT_TRUE(reflection::VerifySchemaBuffer(verifier));
  const reflection::Object* root = reflection::GetSchema(schemaBytes.data())->root_table();
  ASSERT_NE(root, nullptr);
  // LookupByKey is a binary search by name, which works because a binary schema keeps its fields
  // sorted by name. The order in that list is therefore not the field number, which is checked
  // through id().
  const reflection::Field* field = root->fields()->LookupByKey("pipelines");
  ASSERT_NE(field, nullptr);
  // Id 2 is the third field, in line with the third value passed to CreateAxsCfgSyncMotion above.
  // The id fixes the place in the buffer, so changing it would break existing readers.
  EXPECT_EQ(field->id(), 2);
  EXPECT_EQ(field->type()->base_type(), reflection::Vector);
}

}  // namespace
}  // namespace nodes_test

namespace nodes_test {
namespace {

// Resolvers that the state nodes of the provider use.
TEST_F(SyncMotionNodesTest, StepTypeAndFlexDataResolvers) {
  motion::sync::provider::NodeAxsCfgDynSynchronisationMethod node(*mgr);
  struct Answered {
    int count = 0;
    Answer last;
  };
  Answered answered;
  // Counts the answers and keeps the last one. A null value clears the stored one, so the text of
  // an earlier answer cannot satisfy a later check.
  const motion::sync::provider::ResponseCallback cb = [&answered](dl::DlResult r, const dl::Variant* v) {
    ++answered.count;
    answered.last.result = r;
    answered.last.value = v != nullptr ? *v : dl::Variant();
  };
  const motion::sync::ICalculationStep* type = nullptr;
  std::string name;
  // The step name is the address element after calculation-steps; what follows, here inputs, does
  // not matter. Both the name and the step type are filled in.
  EXPECT_EQ(node.getCalcStepCalcStepNameByAddress("motion/state/calculation-steps/Factor_REF_POS/inputs", name, type,
                                                  cb),
            dl::DL_OK);
  EXPECT_EQ(name, "Factor_REF_POS");
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(answered.count, 0);
  EXPECT_EQ(node.getSystemCalcStepByName("Nope", type, cb), dl::DL_INVALID_ADDRESS);
  EXPECT_EQ(answered.last.text().substr(0, 15), "Invalid Address");
  // The address ends before a step name, so there is nothing to look up.
  EXPECT_EQ(node.getCalcStepCalcStepNameByAddress("motion/state/calculation-steps", name, type, cb),
            dl::DL_INVALID_ADDRESS);
  EXPECT_EQ(answered.last.mainCode(), 0x090F0505u);

  motion::sync::data::IAxsFlexData* flex = nullptr;
  struct Case {
    std::string address;
    dl::DlResult result;
    std::string text;
  };
  // X1 and K1 are answered with an invalid handle because they offer no external data interface,
  // whereas the unknown Nope makes the address itself invalid and is repeated in the text.
  const std::vector<Case> cases = {
      {"motion/axs/X1/state/functions/coupling/sync-motion", dl::DL_INVALID_HANDLE, "Invalid external data interface"},
      {"motion/axs/K1/state/functions/coupling/sync-motion", dl::DL_INVALID_HANDLE, "Invalid external data interface"},
      {"motion/axs/Nope/state/functions/coupling/sync-motion", dl::DL_INVALID_ADDRESS,
       "object not found at address motion/axs/Nope/state/functions/coupling/sync-motion"},
  };
  for (const auto& c : cases) {
    // The counter starts anew for each case, so exactly one answer per failed call is checked.
    answered.count = 0;
    EXPECT_EQ(node.getAxisFlexprofileDataByAddress(c.address, flex, cb), c.result) << c.address;
    EXPECT_EQ(answered.count, 1) << c.address;
    EXPECT_EQ(answered.last.text().substr(0, c.text.size()), c.text) << c.address;
  }
}

}  // namespace
}  // namespace nodes_test

namespace nodes_test {
namespace {

// The axis type limits which units may be used, both in a request table and in the address. A
// velocity in mm/s or m/s is refused for a rotational axis, even though the same requests work in
// the other tests.
TEST_F(SyncMotionNodesTest, ARotationalAxisTakesOnlyRotationalUnits) {
  ASSERT_TRUE(axis.cfg.setAxisType(motion::core::cfg::AXS_TYPE_ROTATIONAL));
  auto* units = axis.cfg.getUnitCfg();
  ASSERT_TRUE(units->setUnit(UnitValueType::VELOCITY, unitOf("deg/s")));
  ASSERT_TRUE(syncCfg->setDynSyncLimVelPos(2.0));
  flatbuffers::FlatBufferBuilder req;
  // Asks for velMax in mm/s, a known unit that does not suit this axis; that one field fails the
  // whole read.
  req.Finish(fb::CreateAxsCfgDynSynchronisationLimDirect(req, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr,
                                                         nullptr, "mm/s"));
  const Answer linear = readWith(LIM, fbValue(req));
  EXPECT_EQ(linear.result, dl::DL_SUBMODULE_FAILURE);
  EXPECT_NE(linear.text().find("(mm/s) given"), std::string::npos) << linear.text();
  EXPECT_EQ(read(LIM + "/vel-pos/m-per-s").result, dl::DL_SUBMODULE_FAILURE);
  // rad/s is accepted although the axis itself uses deg/s: the unit only has to be a rotational
  // velocity, not the configured one.
  EXPECT_EQ(read(LIM + "/vel-pos/rad-per-s").result, dl::DL_OK);
}

}  // namespace
}  // namespace nodes_test
