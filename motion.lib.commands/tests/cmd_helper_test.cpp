/*
 * Checks the limit, position, execution and operation-mode helpers of CmdHelperPublic and
 * CmdHelper against doubles for axis, command frame, state machine and drive. The tests judge a
 * helper by its return code together with what it leaves behind: diagnoses, trace lines, axis data
 * and command states. Limits go in as m, m/s and so on, while the expected texts are in mm,
 * because the fixture's unit configuration converts them. Diagnoses are kept in sending order, so
 * a table row can demand an exact list, and the row loops clear that list first. Tests on older
 * commands link frames from newest to oldest with setNext and let the helper walk that chain.
 */
#include <gtest/gtest.h>

#include <set>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "frame_double.h"
#include "job_doubles.h"
#include "motion/core/cfg/obj_unit_cfg.h"
#include "motion/core/cmd/cmd_helper.h"
#include "motion/core/cmd/cmd_helper_public.h"
#include "motion/core/data/axs_data.h"
#include "motion/core/state/obj_stm_axs.h"
#include "test_cmd.h"
#include "axis_fixture.h"
#include "motion/core/job/job_env.h"
#include "testing/fp_guard.h"
#include "trace_recorder.h"

using namespace motion::core;
using namespace motion::core::cmd;
using cmdtest::FrameDouble;
using motion::core::job::JobResult;

namespace {

// Records every diagnosis sent.
class SentDia : public dia::Dia {
 public:
  SentDia() { init("X1", ObjectType::Axis); }
  MotionResult sendDiagnosis(const char* file, const char* function, uint32_t line) override {
    // The getters hold the values of one diagnosis at a time, so they are copied here on each
    // send; a helper that sends several in one call could otherwise be checked for its last one
    // only. The copy is taken before the base class handles the send.
    sent.push_back({getMainDiagCode(), getDetailedDiagCode(), getDescription(), getObjUri()});
    return Dia::sendDiagnosis(file, function, line);
  }
  // One sent diagnosis, with the codes and texts as they stood when it was sent.
  struct Sent {
    uint32_t main, detailed;
    std::string text, uri;
  };
  std::vector<Sent> sent;
};

// Fixture that joins the floating-point check with trace recording. SetUp and TearDown go straight
// to FpCleanTest, and the TracedTest part is started and ended from the fpSetUp and fpTearDown
// hooks, so a new setup step belongs in fpSetUp. A test body that raises a floating-point flag is
// meant to fail, which matters for the rows with NaN, infinity and huge values.
class Helper : public movtest::TracedTest<testing_support::FpCleanTest> {
 protected:
  void SetUp() override { testing_support::FpCleanTest::SetUp(); }
  void TearDown() override { testing_support::FpCleanTest::TearDown(); }
  void fpSetUp() override {
    TracedTest::SetUp();
    // These three units make 0.5 m/s print as 500 mm/s, 2 m/s^2 as 2000 mm/s^2 and a jerk of 1000
    // as 1E+06 mm/s^3; the expected texts in the tests depend on them.
    m_units.setUnit(UnitValueType::VELOCITY, UNIT_MM_PER_S);
    m_units.setUnit(UnitValueType::ACCELERATION, UNIT_MM_PER_S2);
    m_units.setUnit(UnitValueType::JERK, UNIT_MM_PER_S3);
  }
  void fpTearDown() override { TracedTest::TearDown(); }
  // The file named by the first trace line with this text and code (0: any
  // code); empty when there is none.
  std::string fileOf(const std::string& text, std::uint32_t code = 0) const {
    // The first match in recording order wins, so a test that runs several cases has to clear the
    // trace in between or it finds the line of an earlier case.
    for (const auto& l : m_trace.lines()) {
      if (l.text.find(text) != std::string::npos && (code == 0 || l.code == code)) return l.file;
    }
    return "";
  }

  // Limits of the test axis. The two velocity bounds differ on purpose of telling them apart:
  // clamping goes by the larger one, 0.5, while the factor form reports each of them. A jerk of 0
  // stands for an axis without jerk limit. The effective and the configured jerks start out equal,
  // and tests change a single Cfg value to make them disagree.
  cfg::AxsLimT limits(double jerk = 0.0) {
    cfg::AxsLimT l;
    l.posMin = -1;
    l.posMax = 1;
    l.velPos = 0.5;
    l.velNeg = 0.4;
    l.acc = 2;
    l.dec = 3;
    l.jerkAcc = l.jerkDec = l.jerkAccCfg = l.jerkDecCfg = jerk;
    return l;
  }

  // Declared ahead of m_units, which is handed its address; members are constructed in this order,
  // so the diagnosis object already exists by then.
  SentDia m_dia;
  cfg::ObjUnitCfg m_units{&m_dia, UNIT_OBJ_LINEAR, ObjectType::Axis};
  dia::CmdSourceInfo m_src{dia::CmdSourceType::DATALAYER, 3, "dl"};
};

// Values above the axis' limits are replaced by the limit, and the call still returns STS_OK; the
// diagnosis is the one sign that something changed. For example a velocity of 0.6 becomes 0.5 and
// is reported as 600 mm/s commanded, with both direction bounds in the text. A jerk of 0 means
// unlimited, so on an axis with jerk limit 1000 it counts as too high and becomes 1000, while a
// jerkDec of 5 passes through.
TEST_F(Helper, ClampingPrintsValuesInUserUnits) {
  struct Case {
    const char* what;
    // The values stand in the order velocity, acceleration, deceleration, jerkAcc, jerkDec,
    // jerkAcc2; the rest of the row says what must come out and which detailed codes with which
    // texts must be sent, in that order.
    DynamicLimitsT cmd;
    double jerk;  // of the axis
    DynamicLimitsT out;
    std::vector<std::pair<uint32_t, std::string>> diags;
  } cases[] = {
      {"within", {0.3, 1, 1, 0, 0, 0, 0}, 0, {0.3, 1, 1, 0, 0, 0, 0}, {}},
      {"velocity above the larger bound",
       {0.6, 1, 1, 0, 0, 0, 0},
       0,
       {0.5, 1, 1, 0, 0, 0, 0},
       {{0x0C560100, "pos. limit: 500 mm/s, neg. limit: 400 mm/s, commanded: 600 mm/s"}}},
      {"acceleration and deceleration",
       {0.3, 2.5, 4, 0, 0, 0, 0},
       0,
       {0.3, 2, 3, 0, 0, 0, 0},
       {{0x0C560101, "limit: 2000 mm/s^2, commanded: 2500 mm/s^2"},
        {0x0C560102, "limit: 3000 mm/s^2, commanded: 4000 mm/s^2"}}},
      {"no jerk asked, axis has jerk",
       {0.3, 1, 1, 0, 5, 7, 8},
       1000,
       {0.3, 1, 1, 1000, 5, 7, 8},
       {{0x0C560103, "limit: 1E+06 mm/s^3, commanded: 0 mm/s^3 (no jerk limit)"}}},
      {"infinite limits are clamped",
       {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(), 1, 0, 0, 0, 0},
       0,
       {0.5, 2, 1, 0, 0, 0, 0},
       {{0x0C560100, "pos. limit: 500 mm/s, neg. limit: 400 mm/s, commanded: INF mm/s"},
        {0x0C560101, "limit: 2000 mm/s^2, commanded: INF mm/s^2"}}},
      {"jerk above", {0.3, 1, 1, 2000, 2000, 0, 0}, 1000, {0.3, 1, 1, 1000, 1000, 0, 0},
       {{0x0C560103, "limit: 1E+06 mm/s^3, commanded: 2E+06 mm/s^3"},
        {0x0C560104, "limit: 1E+06 mm/s^3, commanded: 2E+06 mm/s^3"}}},
  };
  for (const Case& c : cases) {
    // The recorder belongs to the fixture and is shared by all rows, so the records of the row
    // before must go.
    m_dia.sent.clear();
    DynamicLimitsDatum out;
    EXPECT_EQ(CmdHelperPublic::checkAndSetDynamicLimits(out, c.cmd, limits(c.jerk), &m_dia, m_src, &m_units), STS_OK);
    const DynamicLimitsT& o = out.get();
    // Exact comparison is right here: a value is either passed through or replaced by the limit,
    // and neither involves arithmetic that could round.
    EXPECT_EQ(o.vel, c.out.vel) << c.what;
    EXPECT_EQ(o.acc, c.out.acc) << c.what;
    EXPECT_EQ(o.dec, c.out.dec) << c.what;
    EXPECT_EQ(o.jerkAcc, c.out.jerkAcc) << c.what;
    EXPECT_EQ(o.jerkDec, c.out.jerkDec) << c.what;
    EXPECT_EQ(o.jerkAcc2, c.out.jerkAcc2) << c.what;
    // Has to stop the test on a mismatch, since the loop below indexes the sent list by the
    // expected count.
    ASSERT_EQ(m_dia.sent.size(), c.diags.size()) << c.what;
    for (std::size_t i = 0; i < c.diags.size(); ++i) {
      EXPECT_EQ(m_dia.sent[i].main, 0x090E0000u) << c.what;
      EXPECT_EQ(m_dia.sent[i].detailed, c.diags[i].first) << c.what;
      EXPECT_EQ(m_dia.sent[i].text, c.diags[i].second) << c.what;
    }
  }
}

TEST_F(Helper, ClampingReportsAJerkFreeConfigurationAndUnconvertibleUnits) {
  cfg::AxsLimT l = limits(1000);
  // The effective jerk stays at 1000 and just the configured one is off. The command asks for 500,
  // below the limit, so no clamping report mixes in and the one diagnosis is the message about the
  // configuration. It prints both configured jerks, 0 and 1E+06 mm/s^3.
  l.jerkAccCfg = 0;
  DynamicLimitsDatum out;
  CmdHelperPublic::checkAndSetDynamicLimits(out, {0.3, 1, 1, 500, 500, 0, 0}, l, &m_dia, m_src, &m_units);
  ASSERT_EQ(m_dia.sent.size(), 1u);
  EXPECT_EQ(m_dia.sent[0].main, 0x090A0012u);
  EXPECT_EQ(m_dia.sent[0].detailed, 0x0C56024Au);
  EXPECT_EQ(m_dia.sent[0].uri, "motion/axs/*/cfg/lim/jrk-acc");
  EXPECT_EQ(m_dia.sent[0].text, "jerk acc: 0 mm/s^3, jerk dec: 1E+06 mm/s^3");

  m_dia.sent.clear();
  // Without a unit configuration the clamping of 2.5 to 2 must still be reported. The text then
  // falls back to the raw numbers, and the space at its end is part of the expected string.
  CmdHelperPublic::checkAndSetDynamicLimits(out, {0.3, 2.5, 1, 0, 0, 0, 0}, limits(), &m_dia, m_src, nullptr);
  ASSERT_EQ(m_dia.sent.size(), 1u);
  EXPECT_EQ(m_dia.sent[0].text, "Can't convert value (unit=193), limit: 2, commanded: 2.5 ");
}

// Commanded limits must be big enough to be of use: zero, negative, NaN and tiny values are
// refused, each with the detailed code of the value at fault. A jerk of 0 is accepted because it
// means no jerk limit, and an infinite acceleration is accepted as well, since the check looks for
// a lower bound only. A NaN compares false with everything, so a bare "value < bound" would let it
// pass; the NaN rows guard against that.
TEST_F(Helper, LimitsThatCannotBeReachedAreRefused) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::nan("");
  struct Case {
    const char* what;
    DynamicLimitsT l;
    bool ok;
    std::vector<uint32_t> detailed;
  } cases[] = {
      {"reasonable", {1, 1, 1, 0, 0, 0, 0}, true, {}},
      {"with jerk", {1, 1, 1, 10, 10, 0, 0}, true, {}},
      {"acceleration too small for a year", {1, 1e-9, 1, 0, 0, 0, 0}, false, {0x0C560101}},
      {"velocity zero", {0, 1, 1, 0, 0, 0, 0}, false, {0x0C560100}},
      {"negative deceleration", {1, 1, -1, 0, 0, 0, 0}, false, {0x0C560102}},
      {"NaN velocity", {nan, 1, 1, 0, 0, 0, 0}, false, {0x0C560100}},
      {"infinite acceleration reaches anything", {1, inf, 1, 0, 0, 0, 0}, true, {}},
      {"NaN jerk", {1, 1, 1, nan, 10, 0, 0}, false, {0x0C560103}},
      {"negative jerk", {1, 1, 1, 10, -10, 0, 0}, false, {0x0C560104}},
      {"one jerk tiny", {1, 1, 1, 10, 5e-5, 0, 0}, false, {0x0C560104}},
  };
  for (const Case& c : cases) {
    m_dia.sent.clear();
    EXPECT_EQ(CmdHelperPublic::checkMeaningfulDynamicLimits(c.l, limits(), &m_dia, m_src, &m_units), c.ok) << c.what;
    ASSERT_EQ(m_dia.sent.size(), c.detailed.size()) << c.what;
    for (std::size_t i = 0; i < c.detailed.size(); ++i) {
      EXPECT_EQ(m_dia.sent[i].main, 0x090F2006u) << c.what;
      EXPECT_EQ(m_dia.sent[i].detailed, c.detailed[i]) << c.what;
      // rfind with position 0 tests for a prefix; the numbers behind it differ from row to row and
      // are checked once, after the loop.
      EXPECT_EQ(m_dia.sent[i].text.rfind("less than lower limit; limit: ", 0), 0u) << m_dia.sent[i].text;
    }
  }
  m_dia.sent.clear();
  CmdHelperPublic::checkMeaningfulDynamicLimits({1, 1e-9, 1, 0, 0, 0, 0}, limits(), &m_dia, m_src, &m_units);
  // The printed bound is 1 m/s divided by the 31,536,000 s of a 365-day year: 3.17098E-08 m/s^2,
  // or 3.17098E-05 mm/s^2. The commanded 1e-9 m/s^2 would need 1e9 s, about 32 years.
  EXPECT_EQ(m_dia.sent.at(0).text, "less than lower limit; limit: 3.17098E-05 mm/s^2, commanded: 1E-06 mm/s^2");
}

// The factor form: factors of the axis' own limits, unset ones filled from
// the one before; each factored limit that cannot be reached in a year is
// reported, and a configured jerk that is off is told as a message.
TEST_F(Helper, FactorsOfTheAxisLimitsThatCannotBeReachedAreRefused) {
  // A factor of 0 or a tiny one such as 1e-9 counts as unset and takes the one before it, so {0.5,
  // 0, 0, 0, 0} acts as 0.5 throughout. The factor 2e-6 is big enough to be kept, and with an axis
  // jerk of 10 it gives 2e-5, which is refused. The velocity factor has nothing before it: 1e-11
  // is used as it is and passed on, so both velocity directions, the acceleration and the
  // deceleration are reported. Jerk codes appear only in rows whose axis has a jerk limit.
  struct Case {
    const char* what;
    DynamicLimitsT f;
    double jerk;  // of the axis
    // With 1e-5 here and a factor of 1e-3 the acceleration comes to 1e-8 m/s^2, which is refused.
    double axisAcc;  // the axis' acceleration and deceleration limits when not 0
    bool jerkCfgOff;
    bool ok;
    std::vector<uint32_t> detailed;
  } cases[] = {
      {"reasonable", {0.5, 0.5, 0.5, 0.5, 0.5, 0, 0}, 0.0, 0.0, false, true, {}},
      {"unset filled from the velocity", {0.5, 0, 0, 0, 0, 0, 0}, 10.0, 0.0, false, true, {}},
      {"tiny factors filled from the one before", {0.5, 1e-9, 1e-9, 1e-9, 1e-9, 0, 0}, 10.0, 0.0, false, true, {}},
      {"velocity factor tiny, the rest filled from it",
       {1e-11, 0, 0, 0, 0, 0, 0}, 0.0, 0.0, false, false, {0x0C560100, 0x0C560100, 0x0C560101, 0x0C560102}},
      {"factored accelerations too small", {0.5, 1e-3, 1e-3, 0.5, 0.5, 0, 0}, 0.0, 1e-5, false, false,
       {0x0C560101, 0x0C560102}},
      {"jerk factor tiny", {0.5, 0.5, 0.5, 2e-6, 0.5, 0, 0}, 10.0, 0.0, false, false, {0x0C560103}},
      {"jerk factor tiny, axis without jerk", {0.5, 0.5, 0.5, 2e-6, 0.5, 0, 0}, 0.0, 0.0, false, true, {}},
      {"jerk dec factor tiny", {0.5, 0.5, 0.5, 0.5, 2e-6, 0, 0}, 10.0, 0.0, false, false, {0x0C560104}},
      {"configured jerk off", {0.5, 0.5, 0.5, 0.5, 0.5, 0, 0}, 10.0, 0.0, true, true, {0x0C56024A}},
      {"NaN factor", {std::nan(""), 0.5, 0.5, 0.5, 0.5, 0, 0}, 0.0, 0.0, false, false, {0x0C560100}},
      {"infinite factor", {HUGE_VAL, 0.5, 0.5, 0.5, 0.5, 0, 0}, 0.0, 0.0, false, false, {0x0C560100}},
      {"zero factors", {0, 0, 0, 0, 0, 0, 0}, 10.0, 0.0, false, false, {0x0C560100}},
      {"negative velocity factor, the rest filled from it", {-0.5, 0, 0, 0, 0, 0, 0}, 10.0, 0.0, false, false,
       {0x0C560100, 0x0C560100, 0x0C560101, 0x0C560102, 0x0C560103, 0x0C560104}},
  };
  for (const Case& c : cases) {
    m_dia.sent.clear();
    cfg::AxsLimT lim = limits(c.jerk);
    if (c.jerkCfgOff) lim.jerkAccCfg = 0.0;
    if (c.axisAcc != 0.0) lim.acc = lim.dec = c.axisAcc;
    EXPECT_EQ(CmdHelperPublic::checkMeaningfulDynamicLimitsAsync(c.f, lim, &m_dia, m_src, &m_units), c.ok) << c.what;
    ASSERT_EQ(m_dia.sent.size(), c.detailed.size()) << c.what;
    for (std::size_t i = 0; i < c.detailed.size(); ++i) {
      // The message about a configured jerk that is off has its own main code and leaves the
      // result true, unlike the limits that cannot be reached.
      const bool message = c.detailed[i] == 0x0C56024Au;
      EXPECT_EQ(m_dia.sent[i].main, message ? 0x090A0012u : 0x090F2006u) << c.what;
      EXPECT_EQ(m_dia.sent[i].detailed, c.detailed[i]) << c.what;
      if (message) {
        EXPECT_EQ(m_dia.sent[i].uri, "motion/axs/*/cfg/lim/jrk-acc") << c.what;
      }
    }
  }
  // A negative factor is reported with its own values.
  m_dia.sent.clear();
  EXPECT_FALSE(
      CmdHelperPublic::checkMeaningfulDynamicLimitsAsync({-0.5, 0, 0, 0, 0, 0, 0}, limits(), &m_dia, m_src, &m_units));
  // Four reports and not the six of the table row with the same factor, because limits() without
  // argument gives an axis without jerk and the two jerk reports fall away.
  ASSERT_EQ(m_dia.sent.size(), 4u);
  // The field "commanded" shows the axis' own bound here, 0.4 or 0.5 m/s, and not the factor or
  // the product. The negative direction comes first.
  EXPECT_EQ(m_dia.sent[0].text, "less than lower limit (vel negative); limit: -2E-07 mm/s, commanded: 400 mm/s");
  EXPECT_EQ(m_dia.sent[1].text, "less than lower limit (vel positive); limit: -2E-07 mm/s, commanded: 500 mm/s");
  m_dia.sent.clear();
  cfg::AxsLimT slow = limits();
  // The factor 1e-3 makes this 1e-8 m/s^2, too small, while the deceleration keeps its normal
  // limit; that leaves a single report. Its text carries no direction in brackets, unlike the
  // velocity texts above.
  slow.acc = 1e-5;
  CmdHelperPublic::checkMeaningfulDynamicLimitsAsync({0.5, 1e-3, 0.5, 0.5, 0.5, 0, 0}, slow, &m_dia, m_src, &m_units);
  ASSERT_EQ(m_dia.sent.size(), 1u);
  EXPECT_EQ(m_dia.sent[0].text.rfind("less than lower limit; limit: ", 0), 0u) << m_dia.sent[0].text;
}

// A command that publishes its end position in "TARGETPOS_READY".
struct PosCmd {
  // The flag tells whether the published position is final. With false the search still hands back
  // the position but answers STS_LOOKAHEAD_REQUIRED. The datum is filled before its address is
  // registered in the constructor body.
  explicit PosCmd(double pos, bool set) : cmd(true), datum(CmdAxisPositionT{pos, static_cast<uint8_t>(set)}) {
    cmd.getJobDataHandler()->registerPublish(CmdAxisPositionDatum::getMyID(),
                                             &job::SectionNameList::g_targetPosReady, "test", &datum);
  }
  cmdtest::TestCmd cmd;
  CmdAxisPositionDatum datum;
};

// Axis object whose active command and cycle time the test sets directly; the search for the
// previous position falls back on the first and takes the length of its wait from the second.
class ActiveAxis : public cmdtest::ObjDouble {
 public:
  ICmdFrame* getActiveCommand() const override { return active; }
  double getCycleTime() const override { return cycle; }
  ICmdFrame* active = nullptr;
  double cycle = 0.002;
};

// The start position of a command is looked for in a fixed order: the older frames of the chain,
// then the active command, then the interpolated position of the axis. The steps below remove one
// source after the other, and the differing values 12, 20 and 4.5 show which one answered.
TEST_F(Helper, PreviousPositionFromOlderFramesOrTheActiveCommand) {
  cmdtest::JobEnv env;
  std::atomic<ErrLevel> level{ErrLevel::UNDEFINED};
  data::AxsData axis(level);
  axis.setIpoPos(4.5);
  ActiveAxis obj;
  double pos = 0;

  // Without a frame there is no chain to walk, so the interpolated position is the answer.
  EXPECT_EQ(CmdHelperPublic::determinePrevAxsCmdPos(&obj, &axis, nullptr, pos), STS_OK);
  EXPECT_EQ(pos, 4.5);

  cmdtest::TestCmd silent;  // publishes nothing: skipped
  PosCmd ready(12.0, true);
  PosCmd open(20.0, false);
  // The chain runs from the newest frame to the oldest: 3, then 2, then 1. Frame 2 publishes no
  // position, so the search must go on to frame 1 and return 12.
  FrameDouble mine(3), newer(2, &silent), older(1, &ready.cmd);
  mine.setNext(&newer);
  newer.setNext(&older);
  EXPECT_EQ(CmdHelperPublic::determinePrevAxsCmdPos(&obj, &axis, &mine, pos), STS_OK);
  EXPECT_EQ(pos, 12.0);
  FrameDouble openFrame(2, &open.cmd);
  // Relinks the chain to a frame whose position is not final yet.
  mine.setNext(&openFrame);
  EXPECT_EQ(CmdHelperPublic::determinePrevAxsCmdPos(&obj, &axis, &mine, pos), STS_LOOKAHEAD_REQUIRED);
  EXPECT_EQ(pos, 20.0);

  // Nothing older: the active command's position once it is active.
  mine.setNext(nullptr);
  FrameDouble active(9, &ready.cmd);
  // The fallback takes the position of the active command only once that frame reads ACTIVE;
  // otherwise it would wait, as the next test shows.
  active.forceState(CmdState::ACTIVE);
  obj.active = &active;
  EXPECT_EQ(CmdHelperPublic::determinePrevAxsCmdPos(&obj, &axis, &mine, pos), STS_OK);
  EXPECT_EQ(pos, 12.0);
  // No active command: the interpolated position.
  obj.active = nullptr;
  EXPECT_EQ(CmdHelperPublic::determinePrevAxsCmdPos(&obj, &axis, &mine, pos), STS_OK);
  EXPECT_EQ(pos, 4.5);
}

// The wait for the active command lasts 20 cycles, polled once per millisecond. At a cycle of 1 ms
// a command that stays PREPARED ends in ERR_INVALID_CMD_STATE after 20 polls.
TEST_F(Helper, PreviousPositionWaitIsBoundedAndSeesTheCycleActivate) {
  cmdtest::JobEnv env;
  std::atomic<ErrLevel> level{ErrLevel::UNDEFINED};
  data::AxsData axis(level);
  ActiveAxis obj;
  obj.cycle = 0.001;  // 20 polls of 1 ms
  PosCmd running(33.0, true);
  FrameDouble active(9, &running.cmd);
  active.forceState(CmdState::PREPARED);
  obj.active = &active;
  FrameDouble mine(10);
  double pos = 0;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(CmdHelperPublic::determinePrevAxsCmdPos(&obj, &axis, &mine, pos), ERR_INVALID_CMD_STATE);
  const auto waited = std::chrono::steady_clock::now() - start;
  // The lower bound proves that the polls were really spaced out, as a sleep does not return
  // early. The upper bound is wide so that a loaded machine does not fail the test.
  EXPECT_GE(waited, std::chrono::milliseconds(20));
  EXPECT_LT(waited, std::chrono::seconds(2));
  EXPECT_TRUE(m_trace.contains(
      "Got preparation timeout in cmd (ID 10) while waiting for command in execution (ID 9) getting active!"));
  EXPECT_EQ(fileOf("Got preparation timeout"), "cmd_helper_public");

  // The cycle thread activates the command during the wait.
  obj.cycle = 0.05;  // up to 1000 polls
  // The state changes while the main thread is inside the helper, so the wait must read it anew on
  // each poll. 20 cycles of 50 ms leave about a second, far more than the 5 ms until the change.
  std::thread cycle([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    active.setCmdState(CmdState::ACTIVE);
  });
  // Has to stay an EXPECT: an ASSERT that fails would leave the test before join, and destroying a
  // thread that can still be joined terminates the program.
  EXPECT_EQ(CmdHelperPublic::determinePrevAxsCmdPos(&obj, &axis, &mine, pos), STS_OK);
  cycle.join();
  EXPECT_EQ(pos, 33.0);
}

// Counts the polls of its state; from the given poll on it reads active.
class PolledFrame : public FrameDouble {
 public:
  using FrameDouble::FrameDouble;
  CmdState getCmdState() const override {
    const int poll = ++polls;
    // Polls count from 1, as the counter is raised before the comparison. With activeFromPoll = 2
    // the first read gives the forced state and the second gives ACTIVE; 0 turns the switch off.
    return activeFromPoll != 0 && poll >= activeFromPoll ? CmdState::ACTIVE : FrameDouble::getCmdState();
  }
  // Mutable because the state is read through a const method.
  mutable std::atomic<int> polls{0};
  int activeFromPoll = 0;
};

// A cycle time that gives no count of 20 cycles in milliseconds polls once.
// Taken as it is, no number or 0 or below gave no poll at all, so even an
// active command timed out. A cycle beyond the poll counter, infinity
// included, waits on without overflowing the count: the prepared command
// turns active on the second poll and is seen there. No floating-point flag
// may be raised (fixture).
TEST_F(Helper, PreviousPositionWaitWithACycleTimeOutOfRange) {
  cmdtest::JobEnv env;
  std::atomic<ErrLevel> level{ErrLevel::UNDEFINED};
  data::AxsData axis(level);
  PosCmd running(33.0, true);
  FrameDouble mine(10);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* what;
    double cycle;
    bool prepared;  // else active before the first poll
    // The exact number of state reads, so the helper may read the state just once per poll.
    int polls;
    CmdResult result;
  } cases[] = {
      {"no number", nan, true, 1, ERR_INVALID_CMD_STATE},
      {"zero", 0.0, true, 1, ERR_INVALID_CMD_STATE},
      {"negative", -0.001, true, 1, ERR_INVALID_CMD_STATE},
      {"no number, active", nan, false, 1, STS_OK},
      {"zero, active", 0.0, false, 1, STS_OK},
      {"negative, active", -0.001, false, 1, STS_OK},
      {"infinite", inf, true, 2, STS_OK},
      {"infinite, active", inf, false, 1, STS_OK},
      {"beyond the poll counter", 1e306, true, 2, STS_OK},
      {"beyond the poll counter, active", 1e306, false, 1, STS_OK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    m_trace.clear();
    ActiveAxis obj;
    obj.cycle = c.cycle;
    // Made anew for each row so that the count of polls starts at zero.
    PolledFrame active(9, &running.cmd);
    active.forceState(c.prepared ? CmdState::PREPARED : CmdState::ACTIVE);
    // Set in the rows that time out as well: they would turn active on a second poll, so their
    // timeout proves that there was just one.
    active.activeFromPoll = 2;
    obj.active = &active;
    double pos = 0.0;
    const CmdResult r = CmdHelperPublic::determinePrevAxsCmdPos(&obj, &axis, &mine, pos);
    EXPECT_EQ(active.polls.load(), c.polls);
    EXPECT_EQ(r, c.result);
    const bool timedOut = c.result == ERR_INVALID_CMD_STATE;
    EXPECT_EQ(m_trace.count("Got preparation timeout in cmd (ID 10) while waiting for command in execution (ID 9) "
                            "getting active!"),
              timedOut ? 1u : 0u);
    if (!timedOut) {
      EXPECT_EQ(pos, 33.0);
    }
  }
}

// State machine that answers in STANDSTILL and counts the reports of a finished command. The test
// sets doneResult to choose the answer: 0x400000 lets the command become DONE, 0xF0400001 makes
// the execution fail.
class StmDouble : public statemachine::axs::IStateAxs {
 public:
  MotionResult iErrorReaction() override { return 0; }
  MotionResult iCmdDone() override {
    ++done;
    return doneResult;
  }
  MotionResult iNewCmd(statemachine::PlcOpenCmdAxis) override { return 0; }
  MotionResult iTestNewCmd(statemachine::PlcOpenCmdAxis) const override { return 0; }
  MotionResult iCheckState() override { return 0; }
  statemachine::PlcOpenStateAxis getState() const override { return statemachine::PlcOpenStateAxis::STANDSTILL; }
  int done = 0;
  MotionResult doneResult = 0x400000;
};

// One cycle of a motion command: the job list runs, its results are written to the axis, and a
// finished command is reported to the state machine and set to DONE. A job error stops this before
// anything is written. If the state machine refuses, the data has been written already but the
// command stays ACTIVE. With write off, the command is done without touching the axis data or the
// state machine.
TEST_F(Helper, ExecutionCycleOfAnAxisMotionCommand) {
  cmdtest::JobEnv env;
  struct Case {
    JobResult r;
    bool write;
    MotionResult stmDone;
    CmdResult result;
    bool written;
    int stmCalls;
    CmdState after;
    // The end of the diagnosis text, or null when the row expects no diagnosis to be checked.
    const char* diagEnd;
  } cases[] = {
      {0, true, 0x400000, STS_OK, true, 0, CmdState::ACTIVE, nullptr},
      {job::JOB_SWITCH_CMD, true, 0x400000, STS_SWITCH_CMD, true, 0, CmdState::ACTIVE, nullptr},
      {job::JOB_FINISHED, true, 0x400000, STS_OK, true, 1, CmdState::DONE, nullptr},
      {job::JOB_FINISHED, false, 0x400000, STS_OK, false, 0, CmdState::DONE, nullptr},
      {job::JOB_FINISHED, true, 0xF0400001, ERR_INVALID_AXS_STATE, true, 1, CmdState::ACTIVE, nullptr},
      {job::JOB_E_FPU_INVALID, true, 0, ERR_JOB_EXEC_FAILED, false, 0, CmdState::ACTIVE, "FPU_INVALID"},
      {job::JOB_E_FPU_DIV_BY_ZERO, true, 0, ERR_JOB_EXEC_FAILED, false, 0, CmdState::ACTIVE, "FPU_DIV_BY_ZERO"},
      {job::JOB_E_STEP_FAILED, true, 0, ERR_JOB_EXEC_FAILED, false, 0, CmdState::ACTIVE, nullptr},
  };
  for (const Case& c : cases) {
    std::atomic<ErrLevel> level{ErrLevel::UNDEFINED};
    data::AxsData axis(level);
    // A mark that none of the results equals; reading it back later proves that nothing was
    // written.
    axis.setIpoPos(-1);
    StmDouble stm;
    stm.doneResult = c.stmDone;
    SentDia dia;
    cmdtest::TestCmd cmd;
    FrameDouble frame(77, &cmd);
    frame.forceState(CmdState::ACTIVE);
    cmd.setFrame(&frame);
    cmdtest::JobListDouble list;
    // With the modulo value of 360 passed below, 725 is two full turns plus 5. The axis must show
    // 5 as its position and keep 725 as the original one.
    double pos = 725, vel = 1, acc = 2, jrk = 3, trq = 4;
    // The job does nothing but return the result of the row. Its name "ipo" turns up in the
    // diagnosis text.
    list.addJob([&, r = c.r] { return r; }, "ipo", 5);
    m_trace.clear();
    EXPECT_EQ(CmdHelper::executeAxsMotionCmd(&cmd, &list, cmd.getTrace(), &axis, &stm, pos, vel, acc, jrk, trq, true,
                                             360, &dia, c.write),
              c.result)
        << std::hex << c.r;
    // A failure the diagnosis does not carry is traced under the helper's file.
    const bool traced = isCmdFailure(c.result) && c.diagEnd == nullptr;
    EXPECT_EQ(fileOf("ID=77", movtest::ERR), traced ? "cmd_helper" : "") << std::hex << c.r;
    EXPECT_EQ(stm.done, c.stmCalls);
    EXPECT_EQ(cmd.getState(), c.after);
    if (c.written) {
      EXPECT_EQ(axis.getIpoPosOrig(), 725);
      EXPECT_EQ(axis.getIpoPos(), 5);
      EXPECT_EQ(axis.getIpoVel(), 1);
      EXPECT_EQ(axis.getIpoAcc(), 2);
      EXPECT_EQ(axis.getIpoJrk(), 3);
      EXPECT_EQ(axis.getIpoTrq(), 4);
    } else {
      EXPECT_EQ(axis.getIpoPos(), -1);
    }
    if (c.diagEnd != nullptr) {
      EXPECT_EQ(dia.getMainDiagCode(), 0x090F2001u);
      EXPECT_EQ(dia.getDetailedDiagCode(), 0x0C570004u);
      EXPECT_EQ(dia.getDescription(), std::string("Execution of cmd: TestCmd (ID 77); job: ipo; ") + c.diagEnd);
    }
  }
}

TEST_F(Helper, JobObjectsBindingPoseCopiesAndMeanings) {
  // A null job list is passed over, but a null entry among the objects of the first argument
  // counts as a failed allocation.
  EXPECT_EQ(CmdHelper::initJobObjects({}, {{nullptr, job::JOBLIST_EXECUTION}}, nullptr, nullptr), STS_OK);
  EXPECT_EQ(CmdHelper::initJobObjects({nullptr}, {}, nullptr, nullptr), ERR_OUT_OF_MEMORY);

  CmdKinPose src;
  // One more than the 25 pairs a pose may have. The copy must be refused before the target
  // changes, so its count is still 3; with 25 the last pair, index 24, has to arrive.
  src.count = 26;
  CmdKinPose dst;
  dst.count = 3;
  EXPECT_EQ(CmdHelper::copyKinPose(src, dst), ERR_OUT_OF_MEMORY);
  EXPECT_EQ(dst.count, 3u);
  src.count = 25;
  src.pairs[24] = {7.5, 4};
  EXPECT_EQ(CmdHelper::copyKinPose(src, dst), STS_OK);
  EXPECT_EQ(dst.count, 25u);
  EXPECT_EQ(dst.pairs[24].value, 7.5);

  struct Case {
    uint32_t meaning;
    // Place in an array of 16 values, or -1 when the meaning has none. The rows sit at the edges
    // of the ranges: 3 to 18 give 0 to 15, and 22 starts at 3 again.
    int index;
  } meanings[] = {{0, 0}, {2, 2}, {3, 0}, {18, 15}, {19, 3}, {21, 5}, {22, 3}, {33, 5},
                  {34, -1}, {35, 3}, {37, 5}, {38, -1}, {39, -1}, {54, -1}, {55, 0}, {56, -1}};
  for (const Case& c : meanings) EXPECT_EQ(CmdHelper::getKinAxesIndexFromMeaning(c.meaning), c.index) << c.meaning;

  CmdKinPose pose;
  pose.count = 3;
  pose.pairs[0] = {1.0, 0};   // X
  pose.pairs[1] = {2.0, 3};   // AX1 -> index 0 again, later wins
  pose.pairs[2] = {9.0, 34};  // QW: nowhere
  // Zeroed because the copy writes only the places named by the pose; out[1] must keep its 0.
  double out[16] = {};
  CmdHelper::copyCmdPoseToActivCmdTargetPos(pose, out);
  EXPECT_EQ(out[0], 2.0);
  EXPECT_EQ(out[1], 0.0);

  uint32_t m[16];
  CmdHelper::setDefaultMeaning(kin::CmdTargetCOS::ACS, m);
  EXPECT_EQ(m[0], 3u);
  EXPECT_EQ(m[15], 18u);
  CmdHelper::setDefaultMeaning(kin::CmdTargetCOS::PCS, m);
  // These defaults agree with the index mapping above: 22 belongs at place 3, and from place 6 on
  // the meaning is the place plus 3, as 9 and 18 show.
  EXPECT_EQ((std::vector<uint32_t>(m, m + 7)), (std::vector<uint32_t>{0, 1, 2, 22, 23, 24, 9}));
  EXPECT_EQ(m[15], 18u);
}

TEST_F(Helper, CircleCopyBoundedAndPoseToArray) {
  cmd::CmdCircleData src;
  // A circle holds at most 8 pairs. As with the pose, a count above that leaves the target as it
  // was, and at 8 the last pair is copied too.
  src.count = 9;
  cmd::CmdCircleData dst;
  dst.count = 2;
  EXPECT_EQ(CmdHelper::copyCircleData(src, dst), ERR_OUT_OF_MEMORY);
  EXPECT_EQ(dst.count, 2u);
  src.count = 8;
  src.pairs[7].value = 4.5;
  EXPECT_EQ(CmdHelper::copyCircleData(src, dst), STS_OK);
  EXPECT_EQ(dst.count, 8u);
  EXPECT_EQ(dst.pairs[7].value, 4.5);

  KinPose pose;
  pose.pos = Eigen::Vector3d(1.0, 2.0, 3.0);
  pose.ori = Eigen::Quaterniond(Eigen::AngleAxisd(0.5, Eigen::Vector3d::UnitZ()));
  // Each additional axis gets a value that tells its index, so a shift by one place would show.
  for (std::size_t i = 0; i < 16; ++i) pose.addAxes[i] = 10.0 + static_cast<double>(i);
  struct Case {
    const char* what;
    bool orientation;
    double out3, out5;
  } cases[] = {{"no coordinate system with an orientation", false, 0.0, 0.0},
               {"one with an orientation", true, 0.0, 0.5 * 180.0 / M_PI}};  // the angles in degrees
  for (const Case& c : cases) {
    job::JobNamedType<job::CapabilitiesAll, JointTrafoCapabilities___t> caps;
    // An orientation in a single coordinate system is enough to have the angles filled in. A turn
    // of 0.5 rad about Z then gives about 28.65 degrees in out[5]; otherwise the three angles stay
    // 0.
    if (c.orientation) caps.getRef().work[1].bwdOri = OriCap::ORI_3D;
    double out[16];
    CmdHelper::patchPose(out, pose, caps);
    EXPECT_EQ(out[0], 1.0) << c.what;
    EXPECT_EQ(out[2], 3.0) << c.what;
    EXPECT_NEAR(out[3], c.out3, 1e-12) << c.what;
    EXPECT_NEAR(out[4], 0.0, 1e-12) << c.what;
    EXPECT_NEAR(out[5], c.out5, 1e-12) << c.what;
    // The additional axes keep their own index: place 6 takes addAxes[6], which is 16, and not
    // addAxes[0].
    EXPECT_EQ(out[6], 16.0) << c.what;
    EXPECT_EQ(out[15], 25.0) << c.what;
  }
}

// Aborting starts behind the given frame and goes towards the older ones for at most the given
// number of frames. A frame that is not active uses up the count but keeps its state: with 2,
// frame 3 is aborted, frame 2 stays DONE and frame 1 is not reached. A count longer than the chain
// ends with the chain, and a null frame is accepted.
TEST_F(Helper, OlderActiveCommandsAborted) {
  FrameDouble f0(4), f1(3), f2(2), f3(1);
  f0.setNext(&f1);
  f1.setNext(&f2);
  f2.setNext(&f3);
  for (FrameDouble* f : {&f0, &f1, &f2, &f3}) f->forceState(CmdState::ACTIVE);
  f2.forceState(CmdState::DONE);
  CmdHelper::setCmdsToAborted(&f0, 0);
  EXPECT_EQ(f1.getCmdState(), CmdState::ACTIVE);
  CmdHelper::setCmdsToAborted(&f0, 2);
  EXPECT_EQ(f0.getCmdState(), CmdState::ACTIVE);
  EXPECT_EQ(f1.getCmdState(), CmdState::ABORTED);
  EXPECT_EQ(f2.getCmdState(), CmdState::DONE);
  EXPECT_EQ(f3.getCmdState(), CmdState::ACTIVE);  // count used up
  CmdHelper::setCmdsToAborted(&f0, 10);
  EXPECT_EQ(f3.getCmdState(), CmdState::ABORTED);
  CmdHelper::setCmdsToAborted(nullptr, 10);
}

// The same clamping for the path of a kinematics, which has one velocity limit instead of one per
// direction, so the text names a single limit. The main codes differ from those of the axis as
// well.
TEST_F(Helper, KinematicsLimitsClampedToThePathLimits) {
  cfg::KinLimPathT path;
  path.vel = 0.5;
  path.acc = 2;
  path.dec = 3;
  path.jerkAcc = path.jerkDec = 1000;
  path.jerkAccCfg = 1000;
  // The effective jerkDec is still 1000, so the commanded 500 is kept and only the message about
  // the configuration is sent.
  path.jerkDecCfg = 0;  // configured without jerk at deceleration
  DynamicLimitsDatum out;
  EXPECT_EQ(CmdHelperPublic::checkAndSetDynamicLimits(out, {0.6, 2.5, 1, 2000, 500, 0, 0}, path, &m_dia, m_src,
                                                      &m_units),
            STS_OK);
  EXPECT_EQ(out.get().vel, 0.5);
  EXPECT_EQ(out.get().acc, 2.0);
  EXPECT_EQ(out.get().dec, 1.0);
  EXPECT_EQ(out.get().jerkAcc, 1000.0);
  EXPECT_EQ(out.get().jerkDec, 500.0);
  // The order is fixed: velocity, acceleration, the message about the configured jerk, then the
  // clamped jerk from 2000 to 1000.
  ASSERT_EQ(m_dia.sent.size(), 4u);
  EXPECT_EQ(m_dia.sent[0].main, 0x090E0001u);
  EXPECT_EQ(m_dia.sent[0].text, "limit: 500 mm/s, commanded: 600 mm/s");
  EXPECT_EQ(m_dia.sent[1].detailed, 0x0C560101u);
  EXPECT_EQ(m_dia.sent[2].main, 0x090A0013u);
  EXPECT_EQ(m_dia.sent[2].detailed, 0x0C560262u);
  EXPECT_EQ(m_dia.sent[2].uri, "motion/kin/*/cfg/lim/jrk-dec");
  EXPECT_EQ(m_dia.sent[3].detailed, 0x0C560103u);

  // Limits that cannot be reached, with the kinematics' main code.
  m_dia.sent.clear();
  EXPECT_FALSE(CmdHelperPublic::checkMeaningfulDynamicLimits(DynamicLimitsT{1e-11, 1, 1, 0, 0, 0, 0}, path, &m_dia,
                                                             m_src, &m_units));
  ASSERT_FALSE(m_dia.sent.empty());
  EXPECT_EQ(m_dia.sent[0].main, 0x090F2012u);
  EXPECT_EQ(m_dia.sent[0].detailed, 0x0C560100u);
  EXPECT_TRUE(CmdHelperPublic::checkMeaningfulDynamicLimits(DynamicLimitsT{0.1, 1, 1, 0, 0, 0, 0}, path, &m_dia,
                                                            m_src, &m_units));
  // Both forms are offered to libraries that do not link this one.
  CmdHelperPublicT table;
  EXPECT_NE(table.checkAndSetDynamicLimitsKinImpl, nullptr);
  EXPECT_NE(table.checkMeaningfulDynamicLimitsKinImpl, nullptr);
  EXPECT_EQ(table.checkMeaningfulDynamicLimitsAsync, &CmdHelperPublic::checkMeaningfulDynamicLimitsAsync);
}

// An axis with a drive adapter and a capability table for the
// operation-mode helpers.
class DriveModeAxis : public IObj, public IObjAxs {
 public:
  DriveModeAxis() { m_dia.init("X2", ObjectType::Axis); }
  ObjectType getObjectType() const override { return ObjectType::Axis; }
  IObjAxs* toIObjAxs() override { return this; }
  IObjKin* toIObjKin() override { return nullptr; }
  dia::IDia* getDiagnosis() override { return &m_dia; }
  const std::atomic<ErrLevel>* getErrLevel() const override {
    static const std::atomic<ErrLevel> level{ErrLevel::UNDEFINED};
    return &level;
  }
  bool setErrLevel(ErrLevel, bool) override { return false; }
  IObj* toIObj() override { return this; }
  data::IAxsData* getData() override { return &m_data; }
  cfg::IAxsCfg* getAxsCfg() override { return nullptr; }
  IAxisProfileAdapter* getAxisProfileAdapter() override { return &m_adapter; }
  const AxsCapabilityMgr* getCapabilityMgr() const override { return withCapabilities ? &m_capabilities : nullptr; }
  MotionResult extrapolateOpModeSwitch(bool) override { return 0; }
  // Entries add up: a capability marked here stays missing for the rest of the test.
  void setMissing(std::uint32_t capability) {
    m_capabilities.missing[capability] = CapabilityError{0x0C550199u, "", 0, "missing", {}};
  }
  dia::Dia m_dia;
  std::atomic<ErrLevel> m_level{ErrLevel::UNDEFINED};
  // Built from m_level, which therefore has to be declared before it.
  data::AxsData m_data{m_level};
  bool withCapabilities = true;
  // The drive's operation-mode requests.
  std::vector<MotionAxsOperationMode> requested;

 private:
  class Adapter final : public cmdtest::DriveAdapterDouble {
   public:
    explicit Adapter(DriveModeAxis& axis)
        : DriveAdapterDouble(m_none, m_listAll, m_follows, m_opMode, m_power), m_axis(axis) {}
    MotionResult setAndCheckOperationMode(MotionAxsOperationMode mode) override {
      m_axis.requested.push_back(mode);
      return 0x140001;
    }

   private:
    DriveModeAxis& m_axis;
    int m_none = 0;
    std::int32_t m_listAll = 0;
    bool m_follows = true;
    std::uint32_t m_opMode = 1;
    std::uint32_t m_power = 2;
  };
  cmdtest::CapabilityDouble m_capabilities;
  Adapter m_adapter{*this};
};

// An axis is positioned by default and run by velocity when its drive is open loop. When the
// capability needed is missing, or there is no capability table or no axis, the answer is
// UNDEFINED instead of a guess.
TEST_F(Helper, DefaultOperationModeAndSwitchRefusedWhileMoving) {
  DriveModeAxis axis;
  EXPECT_EQ(CmdHelper::getDefaultAxisOperationMode(&axis), MOTION_AXS_OPMODE_POSITIONING);
  axis.m_data.setOpenLoopDrive(true);
  EXPECT_EQ(CmdHelper::getDefaultAxisOperationMode(&axis), MOTION_AXS_OPMODE_VELOCITY) << "open loop";
  axis.setMissing(0);
  EXPECT_EQ(CmdHelper::getDefaultAxisOperationMode(&axis), MOTION_AXS_OPMODE_UNDEFINED);
  axis.m_data.setOpenLoopDrive(false);
  // Capability 0 is still missing from the step above, so both are missing in this check.
  axis.setMissing(1);
  EXPECT_EQ(CmdHelper::getDefaultAxisOperationMode(&axis), MOTION_AXS_OPMODE_UNDEFINED);
  axis.withCapabilities = false;  // no capability table: nothing can be said
  EXPECT_EQ(CmdHelper::getDefaultAxisOperationMode(&axis), MOTION_AXS_OPMODE_UNDEFINED);
  axis.withCapabilities = true;
  EXPECT_EQ(CmdHelper::getDefaultAxisOperationMode(nullptr), MOTION_AXS_OPMODE_UNDEFINED);

  cmdtest::TestCmd cmd(true);
  FrameDouble frame(3, &cmd);
  // The source of the command must find its way into the diagnosis; the search for "task" below
  // relies on this name.
  frame.setSourceInfo(dia::CmdSourceType::PLC, "task", 4);
  cmd.setFrame(&frame);
  // Any movement of the axis is meant to block the switch; 0.01 shows that a slow one is enough.
  axis.m_data.setIpoVel(0.01);
  opmode::OpModeSwitchHelper::Context context;
  // The caller passes the main code and the helper adds the detailed one, the requested mode as
  // text and the source of the command. The refusal must come before the drive gets the request.
  EXPECT_EQ(CmdHelper::opModeSwitchWithCheck(&axis, MOTION_AXS_OPMODE_VELOCITY, context, 0x090F2003u, &cmd, true),
            ERR_OBJ_MOVING);
  EXPECT_EQ(axis.m_dia.getMainDiagCode(), 0x090F2003u);
  EXPECT_EQ(axis.m_dia.getDetailedDiagCode(), 0x0C550181u);
  EXPECT_EQ(axis.m_dia.getDescription(), "Requested opMode: VELOCITY");
  EXPECT_NE(axis.m_dia.getCmdSrcString().find("task"), std::string::npos);
  EXPECT_TRUE(m_trace.contains("OpMode switch failed; axis velocity=0.01"));
  EXPECT_EQ(fileOf("OpMode switch failed"), "cmd_helper");
  EXPECT_TRUE(axis.requested.empty());  // the drive was not asked
  // Locals are destroyed in reverse order, so the frame goes before the command; without this the
  // command would hold a pointer to a dead frame while it is destroyed itself.
  cmd.setFrame(nullptr);
}

}  // namespace
