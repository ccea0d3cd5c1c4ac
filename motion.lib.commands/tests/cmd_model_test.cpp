/*
 * Drives a command through its life over test doubles: building and initialising it, changing its
 * state, preparing it through its job list and reporting failed jobs. The state lives in the
 * frame, so a command without one reports OUTDATED, and tests force the frame's state before
 * attaching it with setFrame. An object must be published in the job data handler before init,
 * which creates the lists that prepare later runs. Expected outcomes are read from return codes,
 * the recorded trace, the object's diagnosis and the counters of the doubles.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "frame_double.h"
#include "job_doubles.h"
#include "motion/core/cmd/cmd.h"
#include "motion/core/job/section_manager.h"
#include "test_cmd.h"
#include "testing/fp_guard.h"
#include "trace_recorder.h"

using namespace motion::core;
using namespace motion::core::cmd;
using cmdtest::FrameDouble;
using cmdtest::JobListDouble;
using cmdtest::TestCmd;
using motion::core::job::JobResult;

namespace {

// The datum is built from the address of m_obj, so m_obj has to be declared before it. Both are
// fixture members and thus outlive the commands created inside a test body, whose handlers refer
// to the published datum.
class CmdModel : public movtest::TracedTest<testing_support::FpCleanTest> {
 protected:
  // TracedTest's set-up and tear-down hang on the fp hooks, while SetUp and TearDown go straight
  // to FpCleanTest. Both bases define SetUp, so the qualified calls decide which one runs at which
  // point.
  void fpSetUp() override { TracedTest::SetUp(); }
  void fpTearDown() override { TracedTest::TearDown(); }
  void SetUp() override { testing_support::FpCleanTest::SetUp(); }
  void TearDown() override { testing_support::FpCleanTest::TearDown(); }

  // A command initialised over the doubles, in a frame of the given state.
  std::unique_ptr<TestCmd> makeCmd(bool buffered = true) {
    auto cmd = std::make_unique<TestCmd>(buffered);
    // Publishing has to come before init, which looks the object up. Without it init answers
    // ERR_JOB_REGISTER, as InitFailures shows.
    cmdtest::publishObj(cmd->getJobDataHandler(), m_objDatum);
    // ASSERT cannot be used in a function that returns a value, so a failed init is reported and
    // the command is still handed back. No frame is attached yet: the command stays OUTDATED until
    // the test calls setFrame.
    EXPECT_EQ(cmd->init(dia::CmdSourceInfo{}), STS_OK);
    return cmd;
  }
  // The cast yields null if the command has no list or one of another type. The tests use the
  // result without checking it, so call this only after a successful init.
  JobListDouble* prepList(TestCmd& cmd) { return dynamic_cast<JobListDouble*>(cmd.getPrepJobList()); }

  cmdtest::JobEnv m_env;
  cmdtest::ObjDouble m_obj;
  job::IObjDatum m_objDatum{&m_obj};
};

constexpr int kNoFrame = -1;

// Six operations are tried from eight starting points, the seven states and the missing frame,
// which makes 48 cases. Expectations are computed per state, so a new state or transition means
// changing the rules in the first loop and not a long table.
TEST_F(CmdModel, EveryTransitionFromEveryState) {
  enum Op { IN_BUFFER, PREPARED_OP, ACTIVE_OP, DONE_OP, ABORTED_OP };
  struct Case {
    Op op;
    int from;  // a CmdState or kNoFrame
    bool additional;
    CmdResult result;
    CmdState after;
    std::string trace;  // empty: no trace
  };
  std::vector<Case> cases;
  const char* names[] = {"CREATED", "INBUFFER", "PREPARED", "ACTIVE", "DONE", "ABORTED", "OUTDATED"};
  for (int from = kNoFrame; from <= 6; ++from) {
    // Without a frame the command reports OUTDATED, so the expected message uses that name too,
    // for example "CmdState transition failed: OUTDATED -> INBUFFER".
    const CmdState st = from == kNoFrame ? CmdState::OUTDATED : static_cast<CmdState>(from);
    const std::string n = names[static_cast<int>(st)];
    const bool noFrame = from == kNoFrame;
    auto keep = noFrame ? CmdState::OUTDATED : st;
    auto text = [](std::string s) { return s; };
    cases.push_back({IN_BUFFER, from, false, st == CmdState::CREATED && !noFrame ? STS_OK : ERR_INVALID_CMD_STATE,
                     st == CmdState::CREATED && !noFrame ? CmdState::INBUFFER : keep,
                     st == CmdState::CREATED && !noFrame ? "CMD IS INBUFFER"
                                                         : text("CmdState transition failed: " + n + " -> INBUFFER")});
    // A refused preparation has its own wording: it names the expected state, whereas the refused
    // steps to INBUFFER and ACTIVE name the attempted transition.
    cases.push_back({PREPARED_OP, from, false, st == CmdState::INBUFFER ? STS_OK : ERR_INVALID_CMD_STATE,
                     st == CmdState::INBUFFER ? CmdState::PREPARED : keep,
                     st == CmdState::INBUFFER ? "CMD IS PREPARED"
                                              : text("Invalid CmdState (Act: " + n + " Exp: INBUFFER)")});
    cases.push_back({ACTIVE_OP, from, false, st == CmdState::PREPARED ? STS_OK : ERR_INVALID_CMD_STATE,
                     st == CmdState::PREPARED ? CmdState::ACTIVE : keep,
                     st == CmdState::PREPARED ? "CMD IS ACTIVE"
                                              : text("CmdState transition failed: " + n + " -> ACTIVE")});
    // An additional command is activated from any state; without a frame
    // there is no state to write.
    cases.push_back({ACTIVE_OP, from, true, STS_OK, noFrame ? CmdState::OUTDATED : CmdState::ACTIVE,
                     "CMD IS ACTIVE"});
    // DONE is accepted from any state, but repeating it is silent. From DONE the expected trace is
    // empty, which the second loop reads as a demand that nothing at all was recorded. Repeating
    // ABORTED, in contrast, is traced again.
    cases.push_back({DONE_OP, from, false, STS_OK, noFrame ? CmdState::OUTDATED : CmdState::DONE,
                     st == CmdState::DONE ? "" : "CMD IS DONE"});
    cases.push_back({ABORTED_OP, from, false, STS_OK, noFrame ? CmdState::OUTDATED : CmdState::ABORTED,
                     "CMD IS ABORTED"});
  }
  for (const Case& c : cases) {
    TestCmd cmd;
    // The slot value decides whether the command counts as additional: 2 stands for an additional
    // command and 0xFFFFFFFF for a normal one. An additional command skips the PREPARED check on
    // activation.
    cmd.slot = c.additional ? 2 : 0xFFFFFFFFu;
    FrameDouble frame(17, &cmd);
    // In the case without a frame, the frame object exists but is not attached. Otherwise its
    // state is forced first, and neither forcing nor attaching may add to cmd.changes, because the
    // final count allows for the tested operation alone.
    if (c.from != kNoFrame) {
      frame.forceState(static_cast<CmdState>(c.from));
      cmd.setFrame(&frame);
    }
    // Dropping the lines recorded during set-up matters for the cases that expect an empty trace.
    m_trace.clear();
    CmdResult result = 0;
    switch (c.op) {
      case IN_BUFFER: result = cmd.setCmdStateInBuffer(); break;
      case PREPARED_OP: result = cmd.setCmdStatePrepared(); break;
      case ACTIVE_OP: result = cmd.setCmdStateActive(); break;
      case DONE_OP: result = cmd.setCmdStateDone(); break;
      case ABORTED_OP: result = cmd.setCmdStateAborted(); break;
    }
    const std::string where = "op " + std::to_string(c.op) + " from " + std::to_string(c.from);
    EXPECT_EQ(result, c.result) << where;
    EXPECT_EQ(cmd.getState(), c.after) << where;
    if (!c.trace.empty()) {
      EXPECT_TRUE(m_trace.contains(c.trace)) << where << " wants " << c.trace;
      if (c.from != kNoFrame) {
        EXPECT_TRUE(m_trace.contains("ID=17")) << where;
      }
    } else {
      EXPECT_TRUE(m_trace.lines().empty()) << where;
    }
    // The frame told the command of a real change only.
    const bool changed = c.from != kNoFrame && static_cast<CmdState>(c.from) != c.after;
    // From PREPARED to ACTIVE one change is expected. DONE from DONE, a refused step and a command
    // without a frame expect none, although the call itself may have returned STS_OK.
    EXPECT_EQ(cmd.changes.size(), changed ? 1u : 0u) << where;
  }
}

TEST_F(CmdModel, InitBuildsListsPublishesItselfAndFindsTheObject) {
  auto cmd = makeCmd();
  auto* handler = dynamic_cast<job::JobDataHandler*>(cmd->getJobDataHandler());
  ASSERT_NE(handler, nullptr);
  // One publication each, in "CMD_DATA".
  const auto& own = handler->getMap().at(job::ICmdDatum::getMyID());
  ASSERT_EQ(own.size(), 1u);
  EXPECT_EQ(own.begin()->first.sectId, job::SectionNameList::g_cmdData.id);
  EXPECT_STREQ(own.begin()->second.publisher, "Cmd::Cmd()");
  // The published datum leads back to the very command that owns the handler, which is how job
  // objects reach their command.
  EXPECT_EQ(static_cast<const job::ICmdDatum*>(own.begin()->second.readOnly)->get(), cmd.get());
  EXPECT_EQ(handler->getMap().at(job::IInsertCmdHelperDatum::getMyID()).size(), 1u);
  EXPECT_EQ(handler->getMap().at(job::ISplitCmdHelperDatum::getMyID()).size(), 1u);
  EXPECT_NE(cmd->getPrepJobList(), nullptr);
  EXPECT_NE(cmd->getExecJobList(), nullptr);
  EXPECT_EQ(cmd->getObj(), &m_obj);
  EXPECT_EQ(cmd->getDia(), &m_obj.m_dia);
  EXPECT_EQ(cmd->getState(), CmdState::OUTDATED);
}

// The two failures differ in kind. With no datum the registration of inputs cannot be completed,
// while a datum holding null passes registration and is caught by the later pointer check.
TEST_F(CmdModel, InitFailures) {
  {  // No object published: the registration fails.
    TestCmd cmd;
    EXPECT_EQ(cmd.init(dia::CmdSourceInfo{}), ERR_JOB_REGISTER);
    EXPECT_TRUE(m_trace.contains("Job Input/Output registration failed"));
  }
  {  // An object datum holding no object.
    TestCmd cmd;
    job::IObjDatum empty{nullptr};
    cmdtest::publishObj(cmd.getJobDataHandler(), empty);
    EXPECT_EQ(cmd.init(dia::CmdSourceInfo{}), ERR_INVALID_POINTER);
    EXPECT_TRUE(m_trace.contains("m_iObjPtr is nullptr"));
  }
}

TEST_F(CmdModel, MissingFactoryPrototypesAnswerObjFactory) {
  struct Case {
    bool withList;
    bool withHandler;
  } cases[] = {{false, true}, {true, false}, {false, false}};
  for (const Case& c : cases) {
    // The environment must exist before the command, because the handler is already present or
    // absent right after construction, before init is called.
    cmdtest::JobEnv env(c.withList, c.withHandler);
    TestCmd cmd;
    EXPECT_EQ(cmd.getJobDataHandler() != nullptr, c.withHandler);
    if (cmd.getJobDataHandler() != nullptr) cmdtest::publishObj(cmd.getJobDataHandler(), m_objDatum);
    m_trace.clear();
    EXPECT_EQ(cmd.init(dia::CmdSourceInfo{}), ERR_OBJ_FACTORY);
    // This holds in the second row as well, where a list prototype exists but no handler: init
    // then leaves the command without a list.
    EXPECT_EQ(cmd.getPrepJobList(), nullptr);
    // Nothing else touches the missing parts.
    FrameDouble frame(3, &cmd);
    cmd.setFrame(&frame);
    // A fresh frame starts as CREATED, so this step succeeds and brings the command to INBUFFER.
    // From there prepare gets past its state check and fails on the missing list, not with
    // ERR_INVALID_CMD_STATE.
    ASSERT_EQ(cmd.setCmdStateInBuffer(), STS_OK);
    EXPECT_EQ(cmd.prepare(motion::core::cmd::CMD_PREP_LEVEL_LAST_SECTION), ERR_INVALID_POINTER);
    EXPECT_EQ(cmd.getPrepLevel(), 0xFFFFFFFFu);
    EXPECT_EQ(cmd.getPreparationLevel(), nullptr);
  }
}

TEST_F(CmdModel, PrepareByStateAndView) {
  {  // No frame: OUTDATED.
    auto cmd = makeCmd();
    m_trace.clear();
    EXPECT_EQ(cmd->prepare(motion::core::cmd::CMD_PREP_LEVEL_LAST_SECTION), ERR_INVALID_CMD_STATE);
    EXPECT_TRUE(m_trace.contains("Invalid CmdState (Act: OUTDATED Exp: INBUFFER)"));
  }
  {  // PREPARED: no job runs.
    auto cmd = makeCmd();
    FrameDouble frame(1, cmd.get());
    frame.forceState(CmdState::PREPARED);
    cmd->setFrame(&frame);
    EXPECT_EQ(cmd->prepare(motion::core::cmd::CMD_PREP_LEVEL_LAST_SECTION), STS_OK);
    EXPECT_EQ(prepList(*cmd)->runs, 0);
  }
  {  // A non-buffered axis command prepares inside its execution.
    // Both conditions are needed for the refusal, being non-buffered and having an axis view. The
    // block after this one drops the axis view and expects success, where an empty list leads
    // straight to PREPARED.
    auto cmd = makeCmd(false);
    cmd->axisView = true;
    FrameDouble frame(1, cmd.get());
    frame.forceState(CmdState::INBUFFER);
    cmd->setFrame(&frame);
    EXPECT_EQ(cmd->prepare(motion::core::cmd::CMD_PREP_LEVEL_LAST_SECTION), ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(prepList(*cmd)->runs, 0);
  }
  {  // A non-buffered command without axis view prepares normally.
    auto cmd = makeCmd(false);
    FrameDouble frame(1, cmd.get());
    frame.forceState(CmdState::INBUFFER);
    cmd->setFrame(&frame);
    EXPECT_EQ(cmd->prepare(motion::core::cmd::CMD_PREP_LEVEL_LAST_SECTION), STS_OK);
    EXPECT_EQ(cmd->getState(), CmdState::PREPARED);
  }
}

// The return code and the state answer different questions. STS_INSERT_CMD comes back with and
// without a second job, yet the command becomes PREPARED only when no job remains open. A first
// job returning 0 with a second one left gives STS_IN_WORK and stays INBUFFER.
TEST_F(CmdModel, PrepareMapsJobResults) {
  struct Case {
    JobResult first;
    bool secondJob;  // a second job in a later section stays open
    CmdResult result;
    CmdState after;
  } cases[] = {
      {0, false, STS_OK, CmdState::PREPARED},
      {0, true, STS_IN_WORK, CmdState::INBUFFER},
      {job::JOB_LOOKAHEAD_REQUIRED, false, STS_LOOKAHEAD_REQUIRED, CmdState::INBUFFER},
      {job::JOB_MORE_CMDS_REQUIRED, false, STS_MORE_CMDS_REQUIRED, CmdState::INBUFFER},
      {job::JOB_PRE_WAIT_ACTIVE, false, STS_PRE_WAIT_ACTIVE, CmdState::INBUFFER},
      {job::JOB_IN_WORK, false, STS_IN_WORK, CmdState::INBUFFER},
      {job::JOB_INSERT_CMD, false, STS_INSERT_CMD, CmdState::PREPARED},
      {job::JOB_INSERT_CMD, true, STS_INSERT_CMD, CmdState::INBUFFER},
      {job::JOB_E_STEP_FAILED, false, ERR_JOB_PREP_FAILED, CmdState::INBUFFER},
  };
  for (const Case& c : cases) {
    auto cmd = makeCmd();
    JobListDouble* list = prepList(*cmd);
    list->addJob([r = c.first] { return r; }, "first", 1);
    if (c.secondJob) list->addJob([] { return JobResult{0}; }, "second", 3);
    FrameDouble frame(5, cmd.get());
    frame.forceState(CmdState::INBUFFER);
    cmd->setFrame(&frame);
    // Level 2: the job of section 3 is left for later.
    EXPECT_EQ(cmd->prepare(2), c.result) << std::hex << c.first;
    EXPECT_EQ(cmd->getState(), c.after) << std::hex << c.first;
  }
}

// The jobs sit in sections 1 and 3. Preparing up to level 2 runs the first, and the reported level
// is 2, not 1, since the next open job is in section 3. Before any run the level is 0xFFFFFFFF
// with a null name, and after the last job it is -2 stored as unsigned, 0xFFFFFFFE.
TEST_F(CmdModel, PreparationLevelsAndStartSection) {
  auto cmd = makeCmd();
  JobListDouble* list = prepList(*cmd);
  list->addJob([] { return JobResult{0}; }, "a", 1);
  list->addJob([] { return JobResult{0}; }, "b", 3);
  FrameDouble frame(5, cmd.get());
  frame.forceState(CmdState::INBUFFER);
  cmd->setFrame(&frame);
  EXPECT_EQ(cmd->getPreparationLevel(), nullptr);
  EXPECT_EQ(cmd->getPrepLevel(), 0xFFFFFFFFu);
  EXPECT_EQ(cmd->prepare(2), STS_IN_WORK);
  // The list counts every section before its next open job as finished.
  EXPECT_EQ(cmd->getPrepLevel(), 2u);
  EXPECT_STREQ(cmd->getPreparationLevel(), "PRE_WAIT");
  EXPECT_EQ(cmd->prepare(motion::core::cmd::CMD_PREP_LEVEL_LAST_SECTION), STS_OK);
  EXPECT_EQ(cmd->getPrepLevel(), static_cast<std::uint32_t>(-2));
  EXPECT_STREQ(cmd->getPreparationLevel(), "LAST_SECTION_FINISHED");

  m_trace.clear();
  // The two arguments are added to give the section: 3 and 0 start at section 3, while 3 and 1 ask
  // for section 4, beyond the last job. The message prints the list's result as a signed number,
  // so 0xF0000005 appears as -268435451.
  EXPECT_EQ(cmd->setPrepLevel(3, 0), STS_OK);
  EXPECT_EQ(list->getStartSection(), 3u);
  EXPECT_EQ(cmd->setPrepLevel(3, 1), ERR_NOK);  // no job at or after section 4
  EXPECT_TRUE(m_trace.contains("Function setStartSection() returns: -268435451, with section ID: 4"));

  // Once the kernel's sequence is read, a level outside it has no section.
  job::SectionManager* sections = job::SectionManager::getMgr();
  ASSERT_EQ(sections->readSectionSequence(job::SectionNameList::getSectionNameList()), 0u);
  m_trace.clear();
  // Level 99 now fails in the section lookup, before the job list is asked, hence the different
  // message.
  EXPECT_EQ(cmd->setPrepLevel(99, 0), ERR_NOK);
  EXPECT_TRUE(m_trace.contains("Function getSectId() returns: "));
  EXPECT_TRUE(m_trace.contains("with preparation level: 99"));
  EXPECT_EQ(cmd->setPrepLevel(3, 0), STS_OK);
  // The manager is obtained through getMgr and is not part of the fixture, so the sequence is
  // withdrawn here, after the last check that relies on it.
  sections->readSectionSequence(nullptr);
}

// Failures fall into three groups. The FPU codes share one detailed code and add their cause to
// the text, another failing code gives a shorter text, and the operation mode timeout leaves the
// diagnosis empty and is only traced. The result is ERR_JOB_PREP_FAILED each time and the command
// stays INBUFFER.
TEST_F(CmdModel, FailingJobsSetTheirDiagnosis) {
  struct Case {
    JobResult failure;
    std::uint32_t detailed;  // 0: trace only
    std::string text;
  } cases[] = {
      {job::JOB_E_FPU_DIV_BY_ZERO, 0x0C570004, "Preparation of cmd: TestCmd (ID 42); job: jobX; FPU_DIV_BY_ZERO"},
      {job::JOB_E_FPU_INVALID, 0x0C570004, "Preparation of cmd: TestCmd (ID 42); job: jobX; FPU_INVALID"},
      {job::JOB_E_FPU_OVERFLOW, 0x0C570004, "Preparation of cmd: TestCmd (ID 42); job: jobX; FPU_OVERFLOW"},
      {job::JOB_E_FPU_UNKNOWN, 0x0C570004, "Preparation of cmd: TestCmd (ID 42); job: jobX; FPU_UNKNOWN"},
      {0xF0000100u, 0x0C570003, "cmd: TestCmd; job: jobX"},
      {job::JOB_E_OPMODE_TIMEOUT, 0, "Running preparation joblist failed, failing job: jobX"},
  };
  for (const Case& c : cases) {
    // The diagnosis belongs to the fixture's object and is shared by the rows. Without clearing
    // it, the last row would find the codes of the row before it instead of 0.
    m_obj.m_dia.clear();
    m_trace.clear();
    auto cmd = makeCmd();
    prepList(*cmd)->addJob([r = c.failure] { return r; }, "jobX", 1);
    FrameDouble frame(42, cmd.get());
    frame.forceState(CmdState::INBUFFER);
    cmd->setFrame(&frame);
    EXPECT_EQ(cmd->prepare(motion::core::cmd::CMD_PREP_LEVEL_LAST_SECTION), ERR_JOB_PREP_FAILED);
    EXPECT_EQ(cmd->getState(), CmdState::INBUFFER);
    if (c.detailed != 0) {
      EXPECT_EQ(m_obj.m_dia.getMainDiagCode(), 0x090F2001u);
      EXPECT_EQ(m_obj.m_dia.getDetailedDiagCode(), c.detailed);
      EXPECT_EQ(m_obj.m_dia.getDescription(), c.text);
    } else {
      EXPECT_EQ(m_obj.m_dia.getMainDiagCode(), 0u);
      EXPECT_TRUE(m_trace.contains(c.text));
    }
  }
}

// A job object reduced to an id and a text; it adds no jobs and reports success. The id is kept as
// a bare pointer, so the string passed in must outlive the object, as the literals used here do.
// The caller of createNew has to delete the copy.
class NamedJobObject : public job::JobObjectBase {
 public:
  NamedJobObject(const char* name, std::string text) : m_name(name), m_text(std::move(text)) {}
  NamedJobObject* createNew() const override { return new NamedJobObject(m_name, m_text); }
  const char* getID() const override { return m_name; }
  MotionResult addJobsToJoblist(job::IJobList*, job::JobListTypes) override { return 0; }
  std::string getJobString() const override { return m_text; }

 private:
  const char* m_name;
  std::string m_text;
};

// The index counts among objects with the same id, not over the whole list. With ipo, opmode, ipo
// added in that order, index 1 of "ipo" is the third object. Object b has an empty text and is
// left out of the strings, though it still counts in the vector of three.
TEST_F(CmdModel, JobObjectListByTypeNameAndRank) {
  TestCmd cmd;
  NamedJobObject a("ipo", "first"), b("opmode", ""), c("ipo", "third");
  for (auto* o : {&a, &b, &c}) EXPECT_EQ(cmd.addJob(o), STS_OK);
  EXPECT_EQ(cmd.getJobObject("ipo"), &a);
  EXPECT_EQ(cmd.getJobObjectWithIndex("ipo", 1), &c);
  EXPECT_EQ(cmd.getJobObjectWithIndex("opmode", 1), nullptr);
  EXPECT_EQ(cmd.getJobObject("none"), nullptr);
  EXPECT_EQ(cmd.getJobObject(nullptr), nullptr);
  EXPECT_EQ(cmd.getJobObjectStrings(), (std::vector<std::string>{"first", "third"}));
  EXPECT_EQ(cmd.getJobObjectVec().size(), 3u);
}

}  // namespace
