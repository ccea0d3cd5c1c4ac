#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "axis_fixture.h"
#include "axs_cmd_test_access.h"
#include "frame_double.h"
#include "motion/core/cmd/axs/axs_cmd_factory.h"
#include "motion/core/cmd/axs/axs_cmd_jog.h"
#include "motion/core/cmd/axs/axs_cmd_position.h"
#include "motion/core/cmd/cmd_source.h"
#include "motion/core/job/i_job_object.h"
#include "testing/fp_guard.h"
#include "trace_recorder.h"

using namespace motion::core;
using namespace motion::core::cmd;
using namespace motion::core::cmd::axs;
using cmdtest::FrameDouble;
using statemachine::PlcOpenStateAxis;

namespace {

class Position : public movtest::TracedTest<testing_support::FpCleanTest> {
 protected:
  void SetUp() override { testing_support::FpCleanTest::SetUp(); }
  void TearDown() override { testing_support::FpCleanTest::TearDown(); }
  void fpSetUp() override { TracedTest::SetUp(); }
  void fpTearDown() override { TracedTest::TearDown(); }

  static AxsCmdPosDataT record(double target, double vel = 10.0) {
    AxsCmdPosDataT r;
    r.target = target;
    r.limits = DynamicLimitsT{vel, 100, 100, 0, 0, 0, 0};
    return r;
  }
  // What the kernel does to queue a buffered command: values, interfaces, init, frame.
  std::unique_ptr<AxsCmdPosition> queued(AxsCmdType type, const AxsCmdPosDataT& r, FrameDouble& frame,
                                         CmdResult expectInit = STS_OK) {
    auto cmd = std::make_unique<AxsCmdPosition>(type, true);
    AxsCmdPosDatum datum(r);
    EXPECT_EQ(cmd->setCmdValues(&datum, m_src, &m_axis, true), STS_OK);
    EXPECT_EQ(m_axis.registerInterfaceOutputs(cmd.get()), STS_OK);
    EXPECT_EQ(cmd->init(m_src), expectInit);
    frame.setCommand(cmd.get());
    cmd->setFrame(&frame);
    if (expectInit == STS_OK) {
      EXPECT_EQ(cmd->setCmdStateInBuffer(), STS_OK);
    }
    return cmd;
  }
  // Cycles until DONE, checking the velocity against the limit each cycle.
  int runToDone(AxsCmdPosition& cmd, double velLimit, int maxCycles = 100000) {
    int cycles = 0;
    while (cmd.getState() != CmdState::DONE && cycles < maxCycles) {
      const CmdResult r = cmd.execute();
      EXPECT_FALSE(isCmdFailure(r)) << std::hex << r;
      if (isCmdFailure(r)) break;
      EXPECT_LE(std::fabs(m_axis.m_data.getIpoVel()), velLimit + 1e-9);
      ++cycles;
    }
    return cycles;
  }

  cmdtest::AxisJobEnv m_env;
  cmdtest::AxisDouble m_axis;
  dia::CmdSourceInfo m_src{dia::CmdSourceType::DATALAYER, 1, "test"};
};

TEST_F(Position, BufferedMovesToTheirTargetsOneBehindTheOther) {
  m_axis.m_data.setIpoPos(0.0);
  FrameDouble f1(1), f2(2), f3(3);
  f2.setNext(&f1);
  f3.setNext(&f2);
  auto abs = queued(AxsCmdType::AXS_CMD_POS_ABS, record(0.05), f1);
  auto rel = queued(AxsCmdType::AXS_CMD_POS_REL, record(0.02), f2);
  auto add = queued(AxsCmdType::AXS_CMD_POS_ADD, record(-0.01), f3);
  for (AxsCmdPosition* c : {abs.get(), rel.get(), add.get()}) {
    EXPECT_EQ(c->prepare(motion::core::cmd::CMD_PREP_LEVEL_LAST_SECTION), STS_OK);
    EXPECT_EQ(c->getState(), CmdState::PREPARED);
  }
  EXPECT_DOUBLE_EQ(AxsCmdTestAccess::absTarget(*abs).pos, 0.05);
  EXPECT_DOUBLE_EQ(AxsCmdTestAccess::distance(*abs), 0.05);
  EXPECT_DOUBLE_EQ(AxsCmdTestAccess::absTarget(*rel).pos, 0.07);
  EXPECT_DOUBLE_EQ(AxsCmdTestAccess::distance(*rel), 0.02);
  EXPECT_DOUBLE_EQ(AxsCmdTestAccess::absTarget(*add).pos, 0.06);
  EXPECT_DOUBLE_EQ(AxsCmdTestAccess::distance(*add), -0.01);
  // The job objects find the commanded target (CMD_DATA) and the absolute
  // one (TARGETPOS_READY) under the one position id.
  for (const auto& [section, expected] : {std::pair{&job::SectionNameList::g_cmdData, 0.02},
                                          std::pair{&job::SectionNameList::g_targetPosReady, 0.07}}) {
    const IContainer* datum = nullptr;
    ASSERT_EQ(rel->getJobDataHandler()->readWhenAvailable(CmdAxisPositionDatum::getMyID(), section,
                                                          job::SECTION_MATCH_EXACT, datum),
              0u)
        << section->name;
    ASSERT_NE(datum, nullptr);
    const auto& published = static_cast<const CmdAxisPositionDatum*>(datum)->get();
    EXPECT_DOUBLE_EQ(published.pos, expected) << section->name;
    EXPECT_EQ(published.isSet, 1) << section->name;
  }

  EXPECT_GT(runToDone(*abs, 10.0), 1);
  EXPECT_DOUBLE_EQ(m_axis.m_data.getIpoPos(), 0.05);
  EXPECT_EQ(m_axis.stm.done, 1);
  EXPECT_DOUBLE_EQ(m_axis.m_data.getActiveCmdPos(), 0.05);
  EXPECT_EQ(m_axis.m_data.getActiveCmdLimits().vel, 10.0);
  runToDone(*rel, 10.0);
  EXPECT_NEAR(m_axis.m_data.getIpoPos(), 0.07, 1e-12);
  runToDone(*add, 10.0);
  EXPECT_NEAR(m_axis.m_data.getIpoPos(), 0.06, 1e-12);
  EXPECT_EQ(m_axis.stm.done, 3);
  EXPECT_EQ(add->execute(), STS_OK);  // DONE: nothing more
}

// An option job handed in before init sits beside the command's own jobs;
// the command deletes both kinds once, and its own only once.
using cmdtest::CountedOptionJob;

TEST_F(Position, OptionJobsHandedBeforeInitAreDeletedWithTheCommand) {
  CountedOptionJob::deleted = 0;
  m_axis.m_data.setIpoPos(0.0);
  {
    FrameDouble frame(1);
    auto cmd = std::make_unique<AxsCmdPosition>(AxsCmdType::AXS_CMD_POS_ABS, true);
    AxsCmdPosDatum datum(record(0.01));
    ASSERT_EQ(cmd->setCmdValues(&datum, m_src, &m_axis, true), STS_OK);
    ASSERT_EQ(m_axis.registerInterfaceOutputs(cmd.get()), STS_OK);
    ASSERT_EQ(cmd->addJob(new CountedOptionJob()), STS_OK);
    ASSERT_EQ(cmd->init(m_src), STS_OK);
    EXPECT_EQ(cmd->getJobObjectVec().size(), 3u);  // the option's, the interpolator, the operation mode
    EXPECT_NE(cmd->getJobObject("test::CountedOptionJob"), nullptr);
    frame.setCommand(cmd.get());
    cmd->setFrame(&frame);
    ASSERT_EQ(cmd->setCmdStateInBuffer(), STS_OK);
    ASSERT_EQ(cmd->prepare(motion::core::cmd::CMD_PREP_LEVEL_LAST_SECTION), STS_OK);
    EXPECT_GE(runToDone(*cmd, 10.0), 1);
    EXPECT_EQ(cmd->getState(), CmdState::DONE);
    EXPECT_EQ(CountedOptionJob::deleted, 0);
  }
  EXPECT_EQ(CountedOptionJob::deleted, 1);
}

TEST_F(Position, ModuloAxisTakesTheShortestWay) {
  m_axis.m_cfg.setAxisModulo(true);
  m_axis.m_cfg.setAxisModuloValue(360.0);
  m_axis.m_data.setIpoPos(350.0);
  FrameDouble f(1);
  auto cmd = queued(AxsCmdType::AXS_CMD_POS_ABS, record(10.0, 100.0), f);
  ASSERT_EQ(cmd->prepare(motion::core::cmd::CMD_PREP_LEVEL_LAST_SECTION), STS_OK);
  EXPECT_DOUBLE_EQ(AxsCmdTestAccess::absTarget(*cmd).pos, 10.0);
  EXPECT_DOUBLE_EQ(AxsCmdTestAccess::distance(*cmd), 20.0);
  runToDone(*cmd, 100.0);
  EXPECT_NEAR(m_axis.m_data.getIpoPos(), 10.0, 1e-9);
}

// The direction rule of a modulo axis counts the way the axis needs to stop
// with the limits it will move with: a commanded deceleration above the
// axis' own is cut to it, and the longer braking way decides the turn.
TEST_F(Position, ModuloDirectionCountsTheBrakingWayOfTheLimitsTheAxisAllows) {
  m_axis.m_cfg.setAxisModulo(true);
  m_axis.m_cfg.setAxisModuloValue(360.0);
  ASSERT_TRUE(m_axis.m_cfg.setLimDec(10.0));
  AxsCmdFactory factory;
  IAxsCmd* nb = factory.allocateNonBuffCmd(AxsCmdType::AXS_CMD_POS_ABS, m_axis);
  ASSERT_NE(nb, nullptr);
  ASSERT_EQ(m_axis.registerInterfaceOutputs(nb->toICmd()), STS_OK);
  ASSERT_EQ(nb->toICmd()->init(m_src), STS_OK);
  auto* cmd = static_cast<AxsCmdPosition*>(nb->toICmd());
  m_axis.m_data.setIpoPos(10.0);
  m_axis.m_data.setIpoVel(10.0);
  AxsCmdPosDataT r = record(12.0, 100.0);
  r.limits.dec = 1000.0;
  r.direction = CmdPosAbsDir::POSITIVE_DIRECTION;
  AxsCmdPosDatum datum(r);
  ASSERT_EQ(cmd->setCmdValues(&datum, m_src, &m_axis, false), STS_OK);
  FrameDouble f(0x8000000000000001ull, cmd);
  cmd->setFrame(&f);
  ASSERT_EQ(cmd->resetCmdState(), STS_OK);
  (void)cmd->execute();
  // From 10 at 10 per second with 10 per second squared the axis needs 5 to
  // stop: 12 lies inside that way and is reached one turn later. With the
  // commanded 1000 the way would be 0.05 and the axis would overrun 12.
  EXPECT_NEAR(AxsCmdTestAccess::absTarget(*cmd).pos, 372.0, 1e-9);
  EXPECT_NEAR(AxsCmdTestAccess::distance(*cmd), 362.0, 1e-9);
}

TEST_F(Position, TargetBeyondThePositionLimits) {
  {  // An absolute target: queued, its preparation fails.
    FrameDouble f(1);
    auto cmd = queued(AxsCmdType::AXS_CMD_POS_ABS, record(1000.5), f);
    EXPECT_EQ(cmd->prepare(motion::core::cmd::CMD_PREP_LEVEL_LAST_SECTION), ERR_JOB_PREP_FAILED);
    EXPECT_EQ(cmd->getState(), CmdState::INBUFFER);
    EXPECT_EQ(m_axis.m_dia.getMainDiagCode(), 0x090F2006u);
    EXPECT_EQ(m_axis.m_dia.getDetailedDiagCode(), 0x0C560107u);
    EXPECT_EQ(m_axis.m_dia.getDescription(), "Commanded 1.0005E+06 mm, upper position limit 1E+06 mm");
  }
  m_axis.m_dia.clear();
  {  // A relative one: its preparation fails.
    m_axis.m_data.setIpoPos(-990.0);
    FrameDouble f(2);
    auto cmd = queued(AxsCmdType::AXS_CMD_POS_REL, record(-20.0), f);
    EXPECT_EQ(cmd->prepare(motion::core::cmd::CMD_PREP_LEVEL_LAST_SECTION), ERR_JOB_PREP_FAILED);
    EXPECT_EQ(cmd->getState(), CmdState::INBUFFER);
    EXPECT_EQ(m_axis.m_dia.getDetailedDiagCode(), 0x0C560106u);
    EXPECT_EQ(m_axis.m_dia.getDescription(), "Commanded -1.01E+06 mm, lower position limit -1E+06 mm");
  }
}

// A target a rounding unit above the upper limit is taken, and the target the
// command publishes and hands the axis is the limit itself.
TEST_F(Position, ATargetARoundingUnitAboveTheLimitIsTakenAsTheLimit) {
  const double above = std::nextafter(1000.0, 2000.0);
  FrameDouble f(1);
  auto cmd = queued(AxsCmdType::AXS_CMD_POS_ABS, record(above), f);
  ASSERT_EQ(cmd->prepare(motion::core::cmd::CMD_PREP_LEVEL_LAST_SECTION), STS_OK);
  EXPECT_EQ(cmd->getState(), CmdState::PREPARED);
  EXPECT_EQ(AxsCmdTestAccess::absTarget(*cmd).pos, 1000.0);
  EXPECT_EQ(m_axis.m_data.getAbsTargetPos(), 1000.0);
  EXPECT_EQ(m_axis.m_dia.getDetailedDiagCode(), 0u);
}

// The data-layer frees a request's address text once the request is taken;
// the command reads its source long after (under AddressSanitizer a borrowed
// pointer shows as a use after free here).
TEST_F(Position, KeepsItsOwnCopyOfTheSourceNameAfterTheCallersTextIsFreed) {
  const std::string expected = "motion/axs/X1/cmd/pos-abs from a data-layer client";
  auto name = std::make_unique<std::string>(expected);
  auto cmd = std::make_unique<AxsCmdPosition>(AxsCmdType::AXS_CMD_POS_ABS, true);
  AxsCmdPosDatum datum(record(1000.5));
  ASSERT_EQ(cmd->setCmdValues(&datum, dia::CmdSourceInfo{dia::CmdSourceType::DATALAYER, 4, name->c_str()}, &m_axis,
                              true),
            STS_OK);
  name.reset();
  ASSERT_EQ(m_axis.registerInterfaceOutputs(cmd.get()), STS_OK);
  ASSERT_EQ(cmd->init(m_src), STS_OK);
  FrameDouble frame(1);
  frame.setCommand(cmd.get());
  cmd->setFrame(&frame);
  ASSERT_EQ(cmd->setCmdStateInBuffer(), STS_OK);
  EXPECT_EQ(cmd->prepare(motion::core::cmd::CMD_PREP_LEVEL_LAST_SECTION), ERR_JOB_PREP_FAILED)
      << "beyond the limit: the diagnosis names the source";
  std::uint32_t mainCode = 0, detailed = 0;
  std::string diaName, uri, description;
  dia::CmdSourceInfoInternal source;
  ASSERT_EQ(m_axis.m_dia.getDiagInfo(mainCode, detailed, diaName, uri, source, description), dia::DIA_OK);
  EXPECT_EQ(detailed, 0x0C560107u);
  EXPECT_EQ(source.type, dia::CmdSourceType::DATALAYER);
  EXPECT_EQ(source.number, 4u);
  EXPECT_STREQ(source.name, expected.c_str());
  EXPECT_STREQ(cmd->getCmdSourceInfo().name, expected.c_str());
}

// A request refused in the caller's thread names its own source, not the
// one the command kept from an earlier request.
TEST_F(Position, ARefusedImmediateRequestNamesItsOwnSource) {
  AxsCmdPosition cmd(AxsCmdType::AXS_CMD_POS_ABS, false);
  ASSERT_EQ(m_axis.registerInterfaceOutputs(&cmd), STS_OK);
  auto first = std::make_unique<std::string>("the first request's address text");
  AxsCmdPosDatum good(record(10.0));
  ASSERT_EQ(cmd.setCmdValues(&good, dia::CmdSourceInfo{dia::CmdSourceType::DATALAYER, 1, first->c_str()}, &m_axis,
                             false),
            STS_OK);
  first.reset();
  AxsCmdPosDatum refused(record(10.0, 0.0));  // no velocity: refused limits
  EXPECT_EQ(cmd.setCmdValues(&refused, dia::CmdSourceInfo{dia::CmdSourceType::PLC, 9, "second"}, &m_axis, false),
            ERR_NOK);
  std::uint32_t mainCode = 0, detailed = 0;
  std::string diaName, uri, description;
  dia::CmdSourceInfoInternal source;
  ASSERT_EQ(m_axis.m_dia.getDiagInfo(mainCode, detailed, diaName, uri, source, description), dia::DIA_OK);
  EXPECT_EQ(source.type, dia::CmdSourceType::PLC);
  EXPECT_EQ(source.number, 9u);
  EXPECT_STREQ(source.name, "second");
}

TEST(CmdSourceCopy, OwnsABoundedCopyOfTheName) {
  const std::string longest(dia::CMD_SOURCE_NAME_SIZE - 1, 'a');
  struct Row {
    const char* what;
    const char* name;
    const char* expected;  // null: no name
  };
  const std::string tooLong = longest + "bcd";
  const Row rows[] = {
      {"no name", nullptr, nullptr},
      {"empty", "", ""},
      {"short", "plc", "plc"},
      {"longest that fits", longest.c_str(), longest.c_str()},
      {"too long: cut", tooLong.c_str(), longest.c_str()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    motion::core::cmd::CmdSourceCopy copy(dia::CmdSourceType::SCRIPT, 5, row.name);
    const motion::core::cmd::CmdSourceCopy again = copy;
    const motion::core::cmd::CmdSourceCopy* const both[] = {&copy, &again};
    for (const auto* c : both) {
      const dia::CmdSourceInfo& info = *c;
      EXPECT_EQ(info.type, dia::CmdSourceType::SCRIPT);
      EXPECT_EQ(info.number, 5u);
      if (row.expected == nullptr) {
        EXPECT_EQ(info.name, nullptr);
      } else {
        ASSERT_NE(info.name, nullptr);
        EXPECT_NE(info.name, row.name) << "a copy, not the caller's text";
        EXPECT_STREQ(info.name, row.expected);
      }
    }
    if (row.expected != nullptr) {
      EXPECT_NE(again.info().name, copy.info().name) << "each copy owns its text";
    }
    copy = copy.info();  // its own name as the source
    EXPECT_STREQ(copy.info().name, row.expected == nullptr ? nullptr : row.expected);
  }
}

TEST_F(Position, BadRequestsRefusedBeforeTheyAreQueued) {
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  AxsCmdFactory factory;
  IAxsCmd* nb = factory.allocateNonBuffCmd(AxsCmdType::AXS_CMD_POS_ABS, m_axis);
  ASSERT_NE(nb, nullptr);
  ASSERT_EQ(m_axis.registerInterfaceOutputs(nb->toICmd()), STS_OK);
  ASSERT_EQ(nb->toICmd()->init(m_src), STS_OK);
  auto* cmd = static_cast<AxsCmdPosition*>(nb->toICmd());

  struct Case {
    const char* what;
    AxsCmdPosDataT r;
    CmdResult result;
    bool silent = false;  // refused by the code alone
  };
  auto with = [](AxsCmdPosDataT r, auto change) {
    change(r);
    return r;
  };
  const AxsCmdPosDataT good = record(1.0);
  std::vector<Case> cases = {
      {"NaN target", with(good, [&](auto& r) { r.target = nan; }), ERR_PARAM_ERR_ID, true},
      {"infinite target", with(good, [&](auto& r) { r.target = -inf; }), ERR_PARAM_ERR_ID, true},
      // Taken: the modulo rule moves any other direction the negative way.
      {"direction 4", with(good, [](auto& r) { r.direction = static_cast<CmdPosAbsDir>(4); }), STS_OK},
      // Taken: the target is checked against the limits where its distance is computed.
      {"beyond the upper limit", with(good, [](auto& r) { r.target = 1000.0 + 1e-6; }), STS_OK},
      {"NaN velocity", with(good, [&](auto& r) { r.limits.vel = nan; }), ERR_NOK},
      // Clamped to the axis' deceleration, with a warning.
      {"infinite deceleration", with(good, [&](auto& r) { r.limits.dec = inf; }), STS_OK},
      {"negative acceleration", with(good, [](auto& r) { r.limits.acc = -1; }), ERR_NOK},
      {"velocity 0", with(good, [](auto& r) { r.limits.vel = 0; }), ERR_NOK},
  };
  for (const Case& c : cases) {
    AxsCmdPosDatum datum(c.r);
    m_trace.clear();
    EXPECT_EQ(cmd->setCmdValues(&datum, m_src, &m_axis, false), c.result) << c.what;
    if (c.silent) {
      EXPECT_TRUE(m_trace.lines().empty()) << c.what;
    }
  }
  EXPECT_EQ(cmd->setCmdValues(nullptr, m_src, &m_axis, false), ERR_WRONG_DATA_ID);
  CmdAxisPositionDatum other;
  EXPECT_EQ(cmd->setCmdValues(&other, m_src, &m_axis, false), ERR_WRONG_DATA_ID);
  EXPECT_TRUE(m_trace.contains("PosAbs; non-buffered; Wrong command data (IContainer) ID"));

  // A modulo value of 0 never reaches a command: the configuration refuses it
  // (the arithmetic refuses it as well, see the maths tests).
  EXPECT_FALSE(m_axis.m_cfg.setAxisModuloValue(0.0));
  // Jerk 0 on an axis without jerk limit is a plain acceleration-limited move.
  AxsCmdPosDatum datum(good);
  EXPECT_EQ(cmd->setCmdValues(&datum, m_src, &m_axis, false), STS_OK);
}

TEST_F(Position, NonBufferedReplacesTheRunningMoveAndStagesLaterRequests) {
  AxsCmdFactory factory;
  IAxsCmd* nb = factory.allocateNonBuffCmd(AxsCmdType::AXS_CMD_POS_ABS, m_axis);
  ASSERT_EQ(m_axis.registerInterfaceOutputs(nb->toICmd()), STS_OK);
  ASSERT_EQ(nb->toICmd()->init(m_src), STS_OK);
  auto* cmd = static_cast<AxsCmdPosition*>(nb->toICmd());
  EXPECT_EQ(cmd->prepare(motion::core::cmd::CMD_PREP_LEVEL_LAST_SECTION), ERR_NOT_IMPLEMENTED);

  m_axis.m_data.setIpoPos(0.0);
  AxsCmdPosDatum first(record(0.5));
  ASSERT_EQ(cmd->setCmdValues(&first, m_src, &m_axis, false), STS_OK);
  FrameDouble f1(0x8000000000000001ull, cmd);
  cmd->setFrame(&f1);
  EXPECT_EQ(cmd->resetCmdState(), STS_OK);
  EXPECT_EQ(cmd->execute(), STS_OK);  // CREATED -> PREPARED -> ACTIVE, first step
  EXPECT_EQ(cmd->getState(), CmdState::ACTIVE);
  EXPECT_DOUBLE_EQ(AxsCmdTestAccess::params(*cmd).target, 0.5);
  for (int i = 0; i < 10; ++i) cmd->execute();
  const double reached = m_axis.m_data.getIpoPos();
  EXPECT_GT(reached, 0.0);

  // A new request while the cycle runs this object: staged, not applied.
  AxsCmdPosDatum second(record(0.2));
  ASSERT_EQ(cmd->setCmdValues(&second, m_src, &m_axis, false), STS_OK);
  EXPECT_DOUBLE_EQ(AxsCmdTestAccess::params(*cmd).target, 0.5);
  cmd->execute();
  EXPECT_DOUBLE_EQ(AxsCmdTestAccess::params(*cmd).target, 0.5);

  // Its frame becomes active: the cycle takes the values over.
  FrameDouble f2(0x8000000000000002ull, cmd);
  cmd->setFrame(&f2);
  cmd->resetCmdState();
  EXPECT_EQ(cmd->execute(), STS_OK);
  EXPECT_DOUBLE_EQ(AxsCmdTestAccess::params(*cmd).target, 0.2);
  EXPECT_NEAR(AxsCmdTestAccess::distance(*cmd), 0.2 - (reached + 0.01), 1e-9);
  runToDone(*cmd, 10.0);
  EXPECT_NEAR(m_axis.m_data.getIpoPos(), 0.2, 1e-12);
}

// A preparation job of a non-buffered command that needs a second cycle.
class PrepTwoCycles : public job::JobObjectBase {
 public:
  PrepTwoCycles* createNew() const override { return new PrepTwoCycles(); }
  const char* getID() const override { return "test::PrepTwoCycles"; }
  MotionResult addJobsToJoblist(job::IJobList* list, job::JobListTypes type) override {
    if (type != job::JOBLIST_PREPARATION) {
      return job::JOB_E_NO_JOBS_FOR_LIST;
    }
    return list->addJob([this] { return ++runs < 2 ? job::JOB_IN_WORK : job::JOB_OK; }, "PrepTwoCycles",
                        job::SectionNameList::g_cmdData.id);
  }
  int runs = 0;
};

// The pre-execution finished in a cycle whose preparation did not: the next
// cycle runs both again and activates the command, which interpolates only
// once active.
TEST_F(Position, NonBufferedPreparationOverTwoCyclesActivatesInTheSecond) {
  AxsCmdFactory factory;
  IAxsCmd* nb = factory.allocateNonBuffCmd(AxsCmdType::AXS_CMD_POS_ABS, m_axis);
  ASSERT_EQ(m_axis.registerInterfaceOutputs(nb->toICmd()), STS_OK);
  auto* slow = new PrepTwoCycles();
  ASSERT_EQ(nb->toICmd()->addJob(slow), STS_OK);
  ASSERT_EQ(nb->toICmd()->init(m_src), STS_OK);
  auto* cmd = static_cast<AxsCmdPosition*>(nb->toICmd());
  m_axis.m_data.setIpoPos(0.0);
  AxsCmdPosDatum datum(record(0.5));
  ASSERT_EQ(cmd->setCmdValues(&datum, m_src, &m_axis, false), STS_OK);
  FrameDouble frame(0x8000000000000001ull, cmd);
  cmd->setFrame(&frame);
  ASSERT_EQ(cmd->resetCmdState(), STS_OK);
  EXPECT_EQ(cmd->execute(), STS_OK);
  EXPECT_EQ(cmd->getState(), CmdState::PREPARED) << "its preparation is not finished";
  EXPECT_EQ(m_axis.m_data.getIpoPos(), 0.0);
  EXPECT_EQ(cmd->execute(), STS_OK);
  EXPECT_EQ(cmd->getState(), CmdState::ACTIVE);
  EXPECT_EQ(slow->runs, 2);
  runToDone(*cmd, 10.0);
  EXPECT_NEAR(m_axis.m_data.getIpoPos(), 0.5, 1e-12);
}

TEST_F(Position, AxisStateMachineRefusals) {
  struct Case {
    PlcOpenStateAxis state;
    const char* name;
  } cases[] = {{PlcOpenStateAxis::DISABLED, "DISABLED"}, {PlcOpenStateAxis::ERRORSTOP, "ERRORSTOP"}};
  for (const Case& c : cases) {
    m_axis.m_dia.clear();
    m_axis.stm.state = c.state;
    m_axis.errLevel = ErrLevel::UNDEFINED;
    FrameDouble f(4);
    auto cmd = queued(AxsCmdType::AXS_CMD_POS_ABS, record(0.1), f);
    EXPECT_EQ(cmd->isAllowed(), ERR_INVALID_AXS_STATE);
    EXPECT_EQ(m_axis.m_dia.getMainDiagCode(), 0x090F2002u);
    EXPECT_EQ(m_axis.m_dia.getDetailedDiagCode(), 0x0C570100u);
    EXPECT_EQ(m_axis.m_dia.getDescription(), std::string("cmd: PosAbs, axsState: ") + c.name);
    ASSERT_EQ(cmd->prepare(motion::core::cmd::CMD_PREP_LEVEL_LAST_SECTION), STS_OK);
    m_axis.m_dia.clear();
    EXPECT_EQ(cmd->execute(), ERR_INVALID_AXS_STATE);
    EXPECT_EQ(m_axis.m_dia.getDetailedDiagCode(), 0x0C570100u);
    // With an error level the refusal was reported before: no new diagnosis.
    m_axis.m_dia.clear();
    m_axis.errLevel = ErrLevel::LIGHT;
    EXPECT_EQ(cmd->execute(), ERR_INVALID_AXS_STATE);
    EXPECT_EQ(m_axis.m_dia.getMainDiagCode(), 0u);
    EXPECT_EQ(cmd->getState(), CmdState::PREPARED);
  }
}

TEST_F(Position, UnpoweredDriveOnlyCopiesTheInterpolatorOutputs) {
  m_axis.powerMode = 1;
  FrameDouble f(1);
  auto cmd = queued(AxsCmdType::AXS_CMD_POS_ABS, record(0.1), f);
  ASSERT_EQ(cmd->prepare(motion::core::cmd::CMD_PREP_LEVEL_LAST_SECTION), STS_OK);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(cmd->execute(), STS_OK);
  EXPECT_EQ(cmd->getState(), CmdState::ACTIVE);
  EXPECT_EQ(m_axis.m_data.getIpoPos(), 0.0);
  m_axis.powerMode = 2;
  EXPECT_GT(runToDone(*cmd, 10.0), 5);

  AxsCmdPosition other(AxsCmdType::AXS_CMD_POWER, true);
  EXPECT_EQ(other.getPlcOpenCmdType(), statemachine::PlcOpenCmdAxis::NO_PLCOPEN);
  EXPECT_EQ(cmd->getPlcOpenCmdType(), statemachine::PlcOpenCmdAxis::POS_KIND1);
}

}  // namespace

namespace {

// Without the job objects in the object factory a position or jog command
// cannot be initialised: init answers the factory's code and traces nothing
// of its own about it.
class WithoutJobObjects : public movtest::TracedTest<testing_support::FpCleanTest> {
 protected:
  void SetUp() override { testing_support::FpCleanTest::SetUp(); }
  void TearDown() override { testing_support::FpCleanTest::TearDown(); }
  void fpSetUp() override { TracedTest::SetUp(); }
  void fpTearDown() override { TracedTest::TearDown(); }

  cmdtest::JobEnv m_env;  // job lists and the data handler only
  cmdtest::AxisDouble m_axis;
  dia::CmdSourceInfo m_src{dia::CmdSourceType::DATALAYER, 1, "test"};
};

TEST_F(WithoutJobObjects, InitAnswersTheFactoryCodeWithoutATrace) {
  AxsCmdPosition position(AxsCmdType::AXS_CMD_POS_ABS, true);
  AxsCmdPosDataT p;
  p.target = 0.1;
  p.limits = DynamicLimitsT{1.0, 10.0, 10.0, 0, 0, 0, 0};
  AxsCmdPosDatum pd(p);
  AxsCmdJog jog(AxsCmdType::AXS_CMD_JOG_REL);
  const struct {
    const char* what;
    ICmd* cmd;
  } cases[] = {{"PosAbs", &position}, {"JogRel", &jog}};
  ASSERT_EQ(position.setCmdValues(&pd, m_src, &m_axis, true), STS_OK);
  for (const auto& c : cases) {
    ASSERT_EQ(m_axis.registerInterfaceOutputs(c.cmd), STS_OK) << c.what;
    m_trace.clear();
    EXPECT_EQ(c.cmd->init(m_src), ERR_OBJ_FACTORY) << c.what;
    for (const auto& line : m_trace.lines()) {
      EXPECT_NE(line.code, movtest::ERR) << c.what << ": " << line.text;
    }
  }
}

// A jog runs its interpolation only on a powered drive in position mode; an
// axis without drive adapter never gets there.
TEST_F(WithoutJobObjects, JogRunsOnlyOnAPoweredDriveInPositionMode) {
  AxsCmdJog jog(AxsCmdType::AXS_CMD_JOG_REL);
  ASSERT_EQ(m_axis.registerInterfaceOutputs(&jog), STS_OK);
  // Without job objects the init stops after the command is bound to its axis.
  ASSERT_EQ(jog.init(m_src), ERR_OBJ_FACTORY);
  const struct {
    const char* what;
    std::uint32_t power;
    std::uint32_t mode;
    bool drive;
    bool ready;
  } cases[] = {
      {"powered, position mode", 2, 1, true, true},
      {"powered off", 1, 1, true, false},
      {"velocity mode", 2, 2, true, false},
      {"torque mode", 2, 3, true, false},
      {"no drive adapter", 2, 1, false, false},
  };
  for (const auto& c : cases) {
    m_axis.powerMode = c.power;
    m_axis.opMode = c.mode;
    m_axis.withDrive = c.drive;
    EXPECT_EQ(jog.readyForExecution(), c.ready) << c.what;
  }
  m_axis.withDrive = true;
}

}  // namespace
