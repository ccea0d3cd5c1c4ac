// Accepting, preparing and executing commands on the object base, and the
// look-ahead over the object's buffer.

#include <gtest/gtest.h>

#include <atomic>
#include <cfenv>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "motion/core/cmd_buffer/cmd_buffer.h"
#include "motion/core/job/i_job.h"
#include "motion/core/job/job_data_handler.h"
#include "motion/core/obj.h"
#include "motion/core/testing/preparation_pause.h"
#include "obj_test_access.h"
#include "recording_jdh.h"
#include "test_cmd.h"
#include "trace_recorder.h"
#include "testing/fp_guard.h"

using namespace motion::core;
using namespace motion::core::cmd;
using kernel_test::liveTestCmds;
using kernel_test::TestCmd;

namespace {

constexpr CmdResult OK = 0x110000;

class PlainObj : public Obj {
 public:
  explicit PlainObj(ObjectType type = ObjectType::Axis) : Obj(type) {
    m_uri = "motion/axs/ax1";
    m_dia.init("ax1", type);
  }
  IObjAxs* toIObjAxs() override { return nullptr; }
  IObjKin* toIObjKin() override { return nullptr; }
  bool errorReactionFinished() const override { return reactionFinished; }
  double getIpoVel() const override { return ipoVel; }
  void clearIpoVel() override { ipoVel = 0.0; }
  void initActivatedCmd() override { ++activations; }
  using Obj::registerInterfaceOutputs;
  using Obj::errorHandlingAddCmdToAdditionalExecution;

  bool reactionFinished = true;
  double ipoVel = 0.0;
  int activations = 0;
};

struct ObjCmdTest : testing_support::FpCleanTest {
  void fpSetUp() override {
    base = liveTestCmds().load();
    ASSERT_EQ(obj.init({}, nullptr, nullptr, nullptr), OBJ_OK);
  }
  void fpTearDown() override {}
  TestCmd* add(std::uint64_t* id = nullptr) {
    auto* c = new TestCmd();
    std::uint64_t got = 0;
    EXPECT_EQ(obj.addCommand(src, c, got), OBJ_OK);
    if (id != nullptr) *id = got;
    return c;
  }
  void prepareAll() {
    for (int i = 0; i < 20 && obj.prepare() == OBJ_STS_MORE_PENDING; ++i) {
    }
  }
  dia::CmdSourceInfo src{dia::CmdSourceType::DATALAYER, 4, "client"};
  // Non-buffered commands stay with their owner; they outlive the object.
  std::vector<std::unique_ptr<TestCmd>> owned;
  PlainObj obj;
  int base = 0;
};

}  // namespace

TEST_F(ObjCmdTest, RefusedCommandsLeaveTheObjectAsItWas) {
  struct Case {
    const char* name;
    std::function<void(PlainObj&, TestCmd&)> setUp;
    bool nullCmd;
    MotionResult result;
    std::uint32_t detail;
    const char* text;
    ErrLevel levelAfter;
  };
  // A handler that already holds another publication of the object's data.
  static kernel_test::RecordingJdh jdh;
  jdh.refuseAll = true;
  const Case cases[] = {
      {"null command", {}, true, 0xF0140002, 0x0C570109, "add command to preparation failed, error: 4027645969",
       ErrLevel::UNDEFINED},
      {"error state", [](PlainObj& o, TestCmd&) { o.setErrLevel(ErrLevel::LIGHT, false); }, false, 0xF014000A,
       0x0C570105, "only RESET command allowed in ERRORSTOP state", ErrLevel::LIGHT},
      {"error reaction running",
       [](PlainObj& o, TestCmd& c) {
         o.setErrLevel(ErrLevel::SEVERE, false);
         o.reactionFinished = false;
         c.reset = true;
       },
       false, 0xF014000A, 0x0C570105, "add command during error reaction (stopping)", ErrLevel::SEVERE},
      {"init out of memory", [](PlainObj&, TestCmd& c) { c.initResult = 0xF0110010; }, false, 0xF014000B,
       0x0C560001, "add command is out of memory (4027645968)", ErrLevel::LIGHT},
      {"init failed", [](PlainObj&, TestCmd& c) { c.initResult = 0xF0110009; }, false, 0xF0140002, 0x0C570103,
       "add command init failed, error: 4027645961", ErrLevel::LIGHT},
      {"buffer refused", [](PlainObj&, TestCmd& c) { c.inBufferResult = 0xF011000B; }, false, 0xF0140002,
       0x0C570109, "add command to preparation failed, error: 4027645963", ErrLevel::UNDEFINED},
      {"object data refused by the job data", [](PlainObj&, TestCmd& c) { c.jdh = &jdh; }, false, 0xF0140002, 0x0C570102,
       "Register interface error while adding command", ErrLevel::UNDEFINED},
  };
  for (const Case& k : cases) {
    PlainObj o;
    ASSERT_EQ(o.init({}, nullptr, nullptr, nullptr), OBJ_OK);
    auto cmd = std::make_unique<TestCmd>();
    if (k.setUp) k.setUp(o, *cmd);
    std::uint64_t id = 77;
    EXPECT_EQ(o.addCommand(src, k.nullCmd ? nullptr : cmd.get(), id), k.result) << k.name;
    EXPECT_EQ(id, 77u) << k.name;
    EXPECT_EQ(o.getDiagnosis()->getDetailedDiagCode(), k.detail) << k.name;
    EXPECT_EQ(o.getDiagnosis()->getDescription(), k.text) << k.name;
    EXPECT_EQ(o.getErrLevel()->load(), k.levelAfter) << k.name;
    EXPECT_EQ(o.getNumberOfPrepBufferCmds(), 0u) << k.name;
    EXPECT_EQ(cmd->getFrame(), nullptr) << k.name;
    EXPECT_EQ(o.getNewestAddedCmdID(), 0u) << k.name;
  }
}

TEST_F(ObjCmdTest, AResetCommandIsAcceptedAfterTheErrorReaction) {
  obj.setErrLevel(ErrLevel::SEVERE, false);
  auto* c = new TestCmd();
  c->reset = true;
  std::uint64_t id = 0;
  ASSERT_EQ(obj.addCommand(src, c, id), OBJ_OK);
  EXPECT_EQ(id, c->getFrame()->getId());
  EXPECT_EQ(obj.getNewestAddedCmdID(), id);
  EXPECT_STREQ(c->getFrame()->getSourceInfo().name, "client");
  EXPECT_EQ(c->getFrame()->getSourceInfo().number, 4u);
  EXPECT_EQ(obj.getCmdState(id), CmdState::INBUFFER);
}

// A command with job data finds the object in OBJ_DATA and then reads its
// interfaces; one without job data has nothing to read. A handler that holds
// the object's data already (a command registered twice) is refused.
TEST_F(ObjCmdTest, ACommandWithJobDataGetsTheObjectPublished) {
  struct Case {
    const char* name;
    bool withHandler;
    bool publishedBefore;
    CmdResult interfaces;
    MotionResult result;
    int interfacesRead;
  };
  const Case cases[] = {
      {"no job data", false, false, 0xF0110007, OBJ_OK, 0},
      {"job data", true, false, 0x110000, OBJ_OK, 1},
      {"interfaces not found", true, false, 0xF0110007, 0xF0140002, 1},
      {"registered a second time", true, true, 0x110000, 0xF0140002, 0},
  };
  for (const Case& k : cases) {
    PlainObj o;
    ASSERT_EQ(o.init({}, nullptr, nullptr, nullptr), OBJ_OK);
    job::JobDataHandler handler;
    if (k.publishedBefore) {
      TestCmd first;
      first.jdh = &handler;
      ASSERT_EQ(o.registerInterfaceOutputs(&first), OBJ_OK) << k.name;
    }
    TestCmd c;
    c.jdh = k.withHandler ? &handler : nullptr;
    c.interfacesResult = k.interfaces;
    EXPECT_EQ(o.registerInterfaceOutputs(&c), k.result) << k.name;
    EXPECT_EQ(c.interfacesRead, k.interfacesRead) << k.name;
    if (k.withHandler) {
      const IContainer* container = nullptr;
      ASSERT_EQ(handler.readWhenAvailable(job::IObjDatum::getMyID(), &job::SectionNameList::g_objData,
                                          job::SECTION_MATCH_EXACT, container),
                0u)
          << k.name;
      ASSERT_NE(container, nullptr) << k.name;
      EXPECT_EQ(static_cast<const job::IObjDatum*>(container)->get(), static_cast<IObj*>(&o)) << k.name;
    }
  }
  // Through addCommand the object is published into the command's job data.
  job::JobDataHandler handler;
  auto* c = new TestCmd();
  c->jdh = &handler;
  std::uint64_t id = 0;
  ASSERT_EQ(obj.addCommand(src, c, id), OBJ_OK);
  EXPECT_EQ(c->interfacesRead, 1);
}

TEST_F(ObjCmdTest, CommandsRunInOrderAndReportTheirStates) {
  std::uint64_t id1 = 0, id2 = 0, id3 = 0;
  TestCmd* c1 = add(&id1);
  TestCmd* c2 = add(&id2);
  TestCmd* c3 = add(&id3);
  c1->cycles = 2;
  c2->cycles = 1;
  c3->cycles = 3;
  EXPECT_EQ(obj.getCmdState(id1), CmdState::INBUFFER);
  EXPECT_EQ(obj.prepare(), OBJ_STS_MORE_PENDING);
  EXPECT_EQ(obj.getPrepFinishCmdID(), id1);
  EXPECT_EQ(obj.getCmdState(id1), CmdState::PREPARED);
  EXPECT_EQ(obj.getCmdState(id3), CmdState::INBUFFER);
  prepareAll();
  EXPECT_EQ(obj.getPrepFinishCmdID(), id3);

  std::vector<std::uint64_t> running;
  for (int cycle = 0; cycle < 8; ++cycle) {
    EXPECT_FALSE((obj.execute() & 0xF0000000u) == 0xF0000000u) << cycle;
    running.push_back(obj.getExecCmdID());
  }
  // c1 two cycles; c2 one; c3 three; the cycle after a DONE switches.
  EXPECT_EQ(running, (std::vector<std::uint64_t>{id1, id1, id2, id3, id3, id3, id3, id3}));
  EXPECT_EQ(obj.getCmdState(id3), CmdState::DONE);
  EXPECT_EQ(obj.getCmdState(id1), CmdState::DONE);
  EXPECT_EQ(obj.getCmdState(0), CmdState::DONE);
  EXPECT_EQ(obj.activations, 3);
  EXPECT_EQ(obj.getExecTick(), 8u);
}

// A frame inserted between two commands (a rounded corner) carries the
// older one's id and the newer one as its other parent. The newer command
// reads ACTIVE while the inserted frame runs and also in the cycle after
// it finished, before the newer command's own frame takes over; DONE only
// once that frame is done.
TEST_F(ObjCmdTest, TheNewerParentOfAnInsertedFrameIsNotDoneBeforeItsOwnFrame) {
  std::uint64_t older = 0, newer = 0;
  TestCmd* c1 = add(&older);
  TestCmd* c2 = add(&newer);
  c1->cycles = 1;
  c2->cycles = 2;
  auto* corner = new TestCmd();
  corner->cycles = 2;
  ASSERT_EQ(obj.insertBefore(c1->getFrame(), corner), OK);
  ASSERT_NE(corner->getFrame(), nullptr);
  corner->getFrame()->setOtherParentCmdId(newer);
  prepareAll();
  std::vector<std::uint64_t> running;
  std::vector<CmdState> states;
  for (int cycle = 0; cycle < 7; ++cycle) {
    (void)obj.execute();
    running.push_back(obj.getExecCmdID());
    states.push_back(obj.getCmdState(newer));
  }
  // c1 one cycle, the corner two (with c1's id), c2 two; each DONE frame
  // stays active until the next cycle.
  EXPECT_EQ(running, (std::vector<std::uint64_t>{older, older, older, newer, newer, newer, newer}));
  EXPECT_EQ(states, (std::vector<CmdState>{CmdState::PREPARED, CmdState::ACTIVE, CmdState::ACTIVE, CmdState::ACTIVE,
                                           CmdState::DONE, CmdState::DONE, CmdState::DONE}));
  EXPECT_EQ(obj.getCmdState(older), CmdState::DONE);
}

// Id 0 names no command: its state always reads DONE. A command holding id 0
// (the first id a counter starting at 0 would give) is reported DONE while
// it still runs, so ids start at 1.
TEST_F(ObjCmdTest, IdZeroNamesNoCommandSoNoFrameGetsIt) {
  std::uint64_t id = 0;
  TestCmd* c = add(&id);
  c->cycles = 5;
  EXPECT_NE(id, 0u);
  prepareAll();
  (void)obj.execute();
  auto* active = static_cast<CmdFrame*>(obj.getActiveCommand());
  ASSERT_NE(active, nullptr);
  ASSERT_EQ(obj.getCmdState(id), CmdState::ACTIVE);
  active->setId(0);
  EXPECT_EQ(active->getCmdState(), CmdState::ACTIVE);
  EXPECT_EQ(obj.getCmdState(0), CmdState::DONE) << "a running command with id 0 would read DONE";
  active->setId(id);
}

// A command whose execution fails cycle after cycle and then ends itself
// (as the library's commands do after a severe error) is no success: its
// id reads ABORTED, also from the history; the next one runs and is DONE.
TEST_F(ObjCmdTest, ACommandWhoseExecutionFailedIsNotReportedDone) {
  std::uint64_t failing = 0, next = 0;
  TestCmd* c1 = add(&failing);
  TestCmd* c2 = add(&next);
  c1->onExecute = [](TestCmd& self) -> CmdResult {
    if (self.executed < 3) return 0xF0110001u;  // the job list failed, no diagnosis set
    self.setState(CmdState::DONE);
    return OK;
  };
  c2->cycles = 1;
  prepareAll();
  for (int cycle = 0; cycle < 4; ++cycle) (void)obj.execute();
  EXPECT_EQ(obj.getCmdState(failing), CmdState::ABORTED);
  obj.setErrLevel(ErrLevel::NONE, true);
  for (int cycle = 0; cycle < 3; ++cycle) (void)obj.execute();
  EXPECT_EQ(obj.getExecCmdID(), next);
  EXPECT_EQ(obj.getCmdState(next), CmdState::DONE);
  EXPECT_EQ(obj.getCmdState(failing), CmdState::ABORTED) << "from the executed ones too";
}

TEST_F(ObjCmdTest, AFinishedCommandHandsTheRestOfTheCycleOn) {
  struct Case {
    double remaining;
    bool nextPrepared;
    double ipoVel;
    MotionResult result;
    int nextExecuted;
    ErrLevel level;
  };
  const Case cases[] = {
      {0.001, true, 0.0, 0x140001, 1, ErrLevel::UNDEFINED},     // next runs in the same cycle
      {1e-9, true, 0.0, 0x140000, 0, ErrLevel::UNDEFINED},      // too little time left
      {0.001, false, 0.5, 0xF0140002, 0, ErrLevel::SEVERE},     // stopped while moving
      {0.001, false, 1e-7, 0x140000, 0, ErrLevel::UNDEFINED},   // at rest
  };
  for (const Case& k : cases) {
    PlainObj o;
    ASSERT_EQ(o.init({}, nullptr, nullptr, nullptr), OBJ_OK);
    o.ipoVel = k.ipoVel;
    auto* first = new TestCmd();
    first->onExecute = [&o, &k](TestCmd& c) {
      c.setState(CmdState::DONE);
      o.setRemainingCycleTime(k.remaining);
      return OK;
    };
    std::uint64_t id = 0;
    ASSERT_EQ(o.addCommand(src, first, id), OBJ_OK);
    TestCmd* next = nullptr;
    if (k.nextPrepared) {
      next = new TestCmd();
      next->cycles = 5;
      ASSERT_EQ(o.addCommand(src, next, id), OBJ_OK);
    }
    while (o.prepare() == OBJ_STS_MORE_PENDING) {
    }
    EXPECT_EQ(o.execute(), k.result) << k.remaining << " " << k.ipoVel;
    EXPECT_EQ(next != nullptr ? next->executed : 0, k.nextExecuted) << k.remaining;
    EXPECT_EQ(o.getErrLevel()->load(), k.level) << k.remaining << " " << k.ipoVel;
    if (k.level == ErrLevel::SEVERE) {
      EXPECT_EQ(o.getDiagnosis()->getDetailedDiagCode(), 0x0C570008u);
      EXPECT_EQ(o.ipoVel, 0.0);
    }
  }
}

TEST_F(ObjCmdTest, PreparationResultsSetTheLevelsOfTheirPart) {
  struct Case {
    CmdResult prepResult;
    ErrLevel level;
    bool prepError;
  };
  const Case cases[] = {
      {0xF0110009, ErrLevel::LIGHT, true},       {0x110004, ErrLevel::CRITICAL, false},
      {0x110003, ErrLevel::CRITICAL, false},     {0x110006, ErrLevel::CRITICAL, false},
      {0x110000, ErrLevel::UNDEFINED, false},
  };
  for (const Case& k : cases) {
    PlainObj o;
    ASSERT_EQ(o.init({}, nullptr, nullptr, nullptr), OBJ_OK);
    auto* c = new TestCmd();
    c->onPrepare = [&k](TestCmd& self, std::uint32_t) {
      if (k.prepResult == OK) self.setState(CmdState::PREPARED);
      return k.prepResult;
    };
    std::uint64_t id = 0;
    ASSERT_EQ(o.addCommand(src, c, id), OBJ_OK);
    EXPECT_EQ(o.prepare(), 0x140000u) << std::hex << k.prepResult;
    EXPECT_EQ(o.getErrLevel()->load(), k.level) << std::hex << k.prepResult;
    EXPECT_EQ(ObjTestAccess::prepError(o), k.prepError) << std::hex << k.prepResult;
    EXPECT_EQ(ObjTestAccess::prepStackSize(o), 0u);
  }
}

TEST_F(ObjCmdTest, AfterAPreparationErrorNothingIsPreparedUntilReset) {
  TestCmd* bad = add();
  bad->onPrepare = [](TestCmd&, std::uint32_t) { return CmdResult{0xF0110009}; };
  TestCmd* good = add();
  EXPECT_EQ(obj.prepare(), OBJ_OK);
  ASSERT_TRUE(ObjTestAccess::prepError(obj));
  const int before = good->prepared + bad->prepared;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(obj.prepare(), OBJ_OK);
  EXPECT_EQ(good->prepared + bad->prepared, before);
  EXPECT_EQ(obj.reset(), OBJ_OK);
  obj.setErrLevel(ErrLevel::UNDEFINED, true);
  EXPECT_FALSE(ObjTestAccess::prepError(obj));
  bad->onPrepare = nullptr;
  prepareAll();
  EXPECT_EQ(good->getState(), CmdState::PREPARED);
}

// A command whose preparation failed ends ABORTED with its diagnosis sent,
// the object in its light error; after the reset the command behind it is
// prepared and runs, the aborted one is passed over.
TEST_F(ObjCmdTest, ACommandWhosePreparationFailedEndsAbortedAndTheNextOneRunsAfterReset) {
  std::uint64_t badId = 0;
  std::uint64_t goodId = 0;
  TestCmd* bad = add(&badId);
  bad->onPrepare = [](TestCmd&, std::uint32_t) { return CmdResult{0xF0110009}; };
  TestCmd* good = add(&goodId);
  EXPECT_EQ(obj.prepare(), OBJ_OK);
  EXPECT_EQ(obj.getCmdState(badId), CmdState::ABORTED) << "not left waiting in the buffer";
  EXPECT_EQ(bad->getState(), CmdState::ABORTED);
  EXPECT_EQ(obj.getErrLevel()->load(), ErrLevel::LIGHT);
  EXPECT_EQ(obj.getCmdState(goodId), CmdState::INBUFFER);
  obj.execute();
  EXPECT_EQ(good->executed, 0) << "nothing runs in the error";

  EXPECT_EQ(obj.reset(), OBJ_OK);
  obj.setErrLevel(ErrLevel::UNDEFINED, true);
  prepareAll();
  ASSERT_EQ(good->getState(), CmdState::PREPARED);
  EXPECT_EQ(bad->prepared, 1) << "the failed command is not prepared again";
  obj.execute();
  EXPECT_GE(good->executed, 1);
  ASSERT_NE(obj.getActiveCommand(), nullptr);
  EXPECT_EQ(obj.getActiveCommand()->getId(), goodId);
  EXPECT_EQ(obj.getCmdState(badId), CmdState::ABORTED);
}

TEST_F(ObjCmdTest, LookAheadPreparesTheFollowingCommandsFirst) {
  std::vector<std::string> order;
  TestCmd* owner = add();
  TestCmd* n1 = add();
  TestCmd* n2 = add();
  TestCmd* n3 = add();
  for (auto [c, name] : {std::pair{n1, "n1"}, std::pair{n2, "n2"}, std::pair{n3, "n3"}}) {
    c->onPrepare = [&order, name = std::string(name)](TestCmd& self, std::uint32_t level) {
      order.push_back(name + "@" + std::to_string(level));
      self.prepLevel = level;  // prepared to the asked level, not complete
      return OK;
    };
  }
  owner->onPrepare = [this, &order](TestCmd& self, std::uint32_t) {
    self.prepLevel = 7;
    LookAhead* la = obj.getLookAhead();
    la->init(&self);
    const std::uint32_t r = la->requireCmds(2, nullptr);
    order.push_back("owner:" + std::to_string(r));
    if (r == LA_CMDS_HANDED_OVER) return CmdResult{0x110002};
    self.setState(CmdState::PREPARED);
    return OK;
  };
  EXPECT_EQ(obj.prepare(), OBJ_STS_MORE_PENDING);
  EXPECT_EQ(order, (std::vector<std::string>{"owner:258", "n1@7", "n2@7", "owner:0"}));
  EXPECT_EQ(owner->getState(), CmdState::PREPARED);
  EXPECT_EQ(n1->getState(), CmdState::INBUFFER) << "look-ahead levels do not finish a command";
  EXPECT_EQ(n3->prepared, 0);
  EXPECT_EQ(obj.getLookAhead()->getPrepCnt(), 2u);
  EXPECT_EQ(obj.getLookAhead()->getNewestCmd(), n2);
}

// A command that waits for the active one (pre-wait): alone on the stack it
// ends the pass with 0x140002 and is prepared again next pass; under
// look-ahead entries the newer ones above it are dropped, then itself, and
// the command below goes on. An entry without a frame has no id to compare:
// it is kept and prepared, never read.
TEST_F(ObjCmdTest, APreWaitingCommandDropsTheNewerLookAheadEntries) {
  constexpr CmdResult PRE_WAIT = 0x110005;
  constexpr CmdResult LOOKAHEAD = 0x110002;
  struct Case {
    const char* what;
    bool lookAhead;
    bool framelessEntry;
    MotionResult first;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {"alone", false, false, OBJ_STS_PRE_WAIT_ONLY, {"owner"}},
      {"under look-ahead", true, false, OBJ_STS_MORE_PENDING, {"owner", "n1", "owner"}},
      {"with a frameless entry", true, true, OBJ_STS_MORE_PENDING, {"owner", "n1", "loose", "owner"}},
  };
  for (const Case& k : cases) {
    PlainObj o;
    ASSERT_EQ(o.init({}, nullptr, nullptr, nullptr), OBJ_OK);
    std::vector<std::string> order;
    auto loose = std::make_unique<TestCmd>();
    auto* owner = new TestCmd();
    auto* n1 = new TestCmd();
    auto* n2 = new TestCmd();
    std::uint64_t id = 0;
    for (TestCmd* c : {owner, n1, n2}) ASSERT_EQ(o.addCommand(src, c, id), OBJ_OK);
    owner->onPrepare = [&](TestCmd& self, std::uint32_t) {
      order.push_back("owner");
      if (!k.lookAhead) return PRE_WAIT;
      if (self.prepared == 1) {
        std::vector<ICmd*> ahead{n2, n1};  // nearest last: n1 on top
        if (k.framelessEntry) ahead.insert(ahead.begin() + 1, loose.get());
        (void)o.addToPrepareList(ahead, 7);
        return LOOKAHEAD;
      }
      self.setState(CmdState::PREPARED);
      return OK;
    };
    n1->onPrepare = [&](TestCmd&, std::uint32_t) {
      order.push_back("n1");
      return PRE_WAIT;
    };
    n2->onPrepare = [&](TestCmd&, std::uint32_t) {
      order.push_back("n2");
      return OK;
    };
    loose->onPrepare = [&](TestCmd&, std::uint32_t) {
      order.push_back("loose");
      return OK;
    };
    EXPECT_EQ(o.prepare(), k.first) << k.what;
    EXPECT_EQ(order, k.order) << k.what;
    EXPECT_EQ(ObjTestAccess::prepStackSize(o), 0u) << k.what;
    EXPECT_EQ(n2->prepared, 0) << k.what << ": dropped before its preparation";
    EXPECT_EQ(o.getErrLevel()->load(), ErrLevel::UNDEFINED) << k.what;
    if (!k.lookAhead) {
      EXPECT_EQ(o.prepare(), OBJ_STS_PRE_WAIT_ONLY) << "the same command again";
      EXPECT_EQ(owner->prepared, 2);
      EXPECT_EQ(owner->getState(), CmdState::INBUFFER);
    } else {
      EXPECT_EQ(owner->getState(), CmdState::PREPARED) << k.what;
    }
  }
}

// What a log reader sees of preparation and execution: each preparation,
// a failed one with its level and result, each switch with the tick and
// both ids, and an execution error that left no diagnosis.
TEST_F(ObjCmdTest, PreparationAndExecutionAreTracedAsWritten) {
  struct Recording {
    Recording() {
      DebugTrace::setTraceEnablingState(common::log::trace::EnablingState(true, true, true));
      DebugTrace::setGTrace(&trace);
    }
    ~Recording() { DebugTrace::setGTrace(DebugTrace::getBufferedTrace()); }
    std::vector<std::string> lines() const {
      std::vector<std::string> out;
      for (const auto& l : trace.lines()) {
        // Only this part's own traces: not those of the level or the diagnosis.
        if (l.text.rfind("Prepare command", 0) != 0 && l.text.rfind("Tick ", 0) != 0) continue;
        out.push_back(std::string(l.code == movtest::ERR ? "ERR " : l.code == movtest::MSG ? "MSG " : "??? ") +
                      l.text);
      }
      return out;
    }
    movtest::TraceRecorder trace;
  };
  {
    Recording rec;
    std::uint64_t badId = 0;
    TestCmd* bad = add(&badId);
    bad->onPrepare = [](TestCmd&, std::uint32_t) { return CmdResult{0xF0110009}; };
    EXPECT_EQ(obj.prepare(), OBJ_OK);
    const std::string prep = "MSG Prepare command with ID=" + std::to_string(badId) + " (0)";
    EXPECT_EQ(rec.lines(), (std::vector<std::string>{prep, prep + " and preparation level=4294967295 returns error " +
                                                               cmd::cmdResultToString(0xF0110009)}));
  }
  PlainObj o;
  ASSERT_EQ(o.init({}, nullptr, nullptr, nullptr), OBJ_OK);
  std::uint64_t ids[3] = {};
  auto* first = new TestCmd();
  auto* early = new TestCmd();
  auto* failing = new TestCmd();
  ASSERT_EQ(o.addCommand(src, first, ids[0]), OBJ_OK);
  ASSERT_EQ(o.addCommand(src, early, ids[1]), OBJ_OK);
  ASSERT_EQ(o.addCommand(src, failing, ids[2]), OBJ_OK);
  const auto id = [&ids](int i) { return std::to_string(ids[i]); };
  first->onExecute = [&o](TestCmd& c) {
    c.setState(CmdState::DONE);
    o.setRemainingCycleTime(0.001);
    return OK;
  };
  early->onExecute = [](TestCmd& c) {
    c.setState(CmdState::ACTIVE);
    return CmdResult{0x110003};  // switch early
  };
  failing->onExecute = [](TestCmd&) { return CmdResult{0xF0110001}; };
  while (o.prepare() == OBJ_STS_MORE_PENDING) {
  }
  Recording rec;
  (void)o.execute();
  (void)o.execute();
  EXPECT_EQ(rec.lines(),
            (std::vector<std::string>{
                "MSG Tick 1: Switch to command with ID=" + id(0) + " because command with ID=0 was already done",
                "MSG Tick 1: Switch to command with ID=" + id(1) + " after command with ID=" + id(0) + " was finished",
                "MSG Tick 1: Switch to command with ID=" + id(2) + " after command with ID=" + id(1) +
                    " because of early command switch",
                "ERR Tick 2: Diagnosis data has not been set! cmdID=" + id(2) +
                    "; cmdRes=0x0f0110001; cmdState PREPARED; cmdType TestCmd"}));
}

// The frame a pass leaves for the next one may meanwhile have been
// prepared by the look-ahead, run and collected: the next pass does not
// take it up again, it starts from what is still unprepared.
TEST_F(ObjCmdTest, AFrameLeftForTheNextPassThatRanAndWasCollectedIsNotTakenUp) {
  constexpr int kFollowers = 25;  // more than the 20 executed frames kept
  TestCmd* owner = add();
  TestCmd* first = add();
  for (int i = 1; i < kFollowers; ++i) add();
  owner->onPrepare = [this](TestCmd& self, std::uint32_t) {
    self.prepLevel = CMD_PREP_LEVEL_LAST_SECTION;  // the followers completely
    LookAhead* la = obj.getLookAhead();
    la->init(&self);
    if (la->requireCmds(kFollowers, nullptr) == LA_CMDS_HANDED_OVER) return CmdResult{0x110002};
    self.setState(CmdState::PREPARED);
    return OK;
  };
  ASSERT_EQ(obj.prepare(), OBJ_STS_MORE_PENDING) << "the first follower is left for the next pass";
  ASSERT_EQ(first->getState(), CmdState::PREPARED);
  ASSERT_EQ(obj.getPrepareCommand(), first->getFrame());
  for (int cycle = 0; cycle < kFollowers + 5; ++cycle) obj.execute();
  const int live = liveTestCmds().load();
  std::uint64_t id = 0;
  TestCmd* late = add(&id);
  EXPECT_EQ(obj.prepare(), OBJ_OK);
  EXPECT_LT(liveTestCmds().load(), live + 1) << "the executed frames were collected in this pass";
  EXPECT_EQ(late->prepared, 1);
  EXPECT_EQ(obj.getCmdState(id), CmdState::PREPARED);
  EXPECT_EQ(obj.getPrepFinishCmdID(), id);
}

TEST_F(ObjCmdTest, TheLoopPausesAfterEvery200Steps) {
  int pauses = 0;
  motion::core::testing::setPreparationPause(obj, [&pauses] { ++pauses; });
  TestCmd* c = add();
  int calls = 0;
  c->onPrepare = [&calls](TestCmd& self, std::uint32_t) {
    if (++calls < 450) return CmdResult{0x110002};
    self.setState(CmdState::PREPARED);
    return OK;
  };
  EXPECT_EQ(obj.prepare(), OBJ_OK);
  motion::core::testing::setPreparationPause(obj, {});
  EXPECT_EQ(calls, 450);
  EXPECT_EQ(pauses, 2);
}

TEST_F(ObjCmdTest, ANonBufferedCommandDiscardsTheQueuedOnes) {
  std::uint64_t id1 = 0, id2 = 0;
  TestCmd* c1 = add(&id1);
  c1->cycles = 100;
  add(&id2);
  prepareAll();
  obj.execute();
  ASSERT_EQ(obj.getExecCmdID(), id1);
  owned.push_back(std::make_unique<TestCmd>(false));
  TestCmd& nb = *owned.back();
  nb.onExecute = [](TestCmd& c) {
    c.setState(CmdState::ACTIVE);
    return OK;
  };
  ICmdFrame* f = nullptr;
  ASSERT_EQ(obj.getCmdBuffer()->addCommandToExecution(&nb, f), OK);
  obj.execute();
  EXPECT_EQ(obj.getExecCmdID(), f->getId());
  EXPECT_EQ(c1->getState(), CmdState::ABORTED);
  EXPECT_EQ(obj.getCmdState(id2), CmdState::ABORTED);
  EXPECT_EQ(obj.getNumberOfPrepBufferCmds(), 0u);
  EXPECT_EQ(nb.executed, 1);
}

// A command added after a non-buffered command was handed over (a move sent
// once a reset reported done) stays queued behind it: it is not counted
// among the discarded ones, and it runs after it.
TEST_F(ObjCmdTest, ACommandAddedAfterTheHandOverIsNotReportedDiscarded) {
  std::uint64_t before = 0, after = 0;
  TestCmd* c1 = add(&before);
  c1->cycles = 100;
  prepareAll();
  obj.execute();
  ASSERT_EQ(obj.getExecCmdID(), before);
  owned.push_back(std::make_unique<TestCmd>(false));
  TestCmd& nb = *owned.back();
  nb.cycles = 1;
  ICmdFrame* f = nullptr;
  ASSERT_EQ(obj.getCmdBuffer()->addCommandToExecution(&nb, f), OK);
  TestCmd* c2 = add(&after);
  c2->cycles = 1;
  obj.execute();
  ASSERT_EQ(obj.getExecCmdID(), f->getId());
  EXPECT_EQ(obj.getCmdState(before), CmdState::ABORTED);
  EXPECT_NE(obj.getCmdState(after), CmdState::ABORTED) << "still queued";
  prepareAll();
  for (int cycle = 0; cycle < 4; ++cycle) obj.execute();
  EXPECT_GE(c2->executed, 1);
  EXPECT_EQ(obj.getCmdState(after), CmdState::DONE);
}

TEST_F(ObjCmdTest, AdditionalCommandsRunInTheirSlotsAndFpuFlagsAreFatal) {
  std::vector<TestCmd*> cmds;
  for (std::uint32_t slot = 0; slot < 5; ++slot) {
    auto* c = new TestCmd(false, "add" + std::to_string(slot));
    c->slot = slot;
    ICmdFrame* f = nullptr;
    ASSERT_EQ(createFrame(c, src, true), OK);
    f = c->getFrame();
    ASSERT_EQ(obj.getCmdBuffer()->addCommandToAdditionalExecution(slot, c, f), OK);
    cmds.push_back(c);
  }
  EXPECT_EQ(obj.execute(), OBJ_OK);
  for (std::uint32_t slot = 0; slot < 5; ++slot) {
    EXPECT_EQ(obj.getActiveAdditionalExecCmdFromSlot(slot), cmds[slot]->getFrame());
    EXPECT_EQ(cmds[slot]->activated, 1);
  }
  EXPECT_EQ(obj.getActiveAdditionalExecCmdFromSlot(5), nullptr);
  EXPECT_EQ(obj.getCmdState(cmds[3]->getFrame()->getId()), CmdState::ACTIVE);

  int runs[5] = {};
  for (std::uint32_t slot = 0; slot < 5; ++slot) {
    cmds[slot]->onAdditional = [&runs, slot](TestCmd&) {
      ++runs[slot];
      if (slot == 1) {
        volatile double zero = 0.0;
        volatile double r = 1.0 / zero;
        (void)r;
      }
      return OK;
    };
  }
  EXPECT_EQ(obj.execute(), 0xF0140002u);
  EXPECT_EQ(obj.getErrLevel()->load(), ErrLevel::SEVERE);
  EXPECT_EQ(obj.getDiagnosis()->getDetailedDiagCode(), 0x0C570153u);
  EXPECT_EQ(obj.getDiagnosis()->getDescription(), "FPU error during additional command add1, error: division by zero");
  EXPECT_EQ(runs[2], 0) << "the slots after the failing one wait for the next cycle";
  EXPECT_EQ(std::fetestexcept(FE_DIVBYZERO), 0) << "the object clears the flags it reported";
  // Already SEVERE: the next cycle runs every slot without another diagnosis.
  obj.getDiagnosis()->clear();
  EXPECT_EQ(obj.execute(), OBJ_OK);
  EXPECT_EQ(runs[4], 1);
  EXPECT_EQ(obj.getDiagnosis()->getDetailedDiagCode(), 0u);
  // A reset moves them to the garbage list as aborted.
  EXPECT_EQ(obj.reset(), OBJ_OK);
  EXPECT_EQ(cmds[0]->exited, 1);
  EXPECT_EQ(obj.getActiveAdditionalExecCmdFromSlot(0), nullptr);
  EXPECT_EQ(cmds[0]->getState(), CmdState::ABORTED);
}

TEST_F(ObjCmdTest, ARefusedHandOverToAnAdditionalSlotLeavesTheCommandToItsCaller) {
  // The caller of the object deletes the refused command (or keeps it for
  // its factory); the object ends only the frame it made for it.
  auto c = std::make_unique<TestCmd>(false, "probe");
  c->slot = 0;
  ICmdFrame* f = nullptr;
  ASSERT_EQ(createFrame(c.get(), src, true), OK);
  f = c->getFrame();
  c->setFrame(f);
  EXPECT_EQ(obj.errorHandlingAddCmdToAdditionalExecution(c.get(), 0xF0110005u), OBJ_OK);
  EXPECT_EQ(liveTestCmds().load(), base + 1);
  EXPECT_EQ(c->getFrame(), nullptr);
  EXPECT_EQ(obj.getDiagnosis()->getDetailedDiagCode(), 0x0C570150u);
  EXPECT_EQ(obj.getDiagnosis()->getDescription(), "add additional command, error: 0xf0110005");
  c.reset();
  EXPECT_EQ(liveTestCmds().load(), base);
}

TEST_F(ObjCmdTest, DestroyingTheObjectFreesEveryCommandItOwns) {
  {
    PlainObj o;
    ASSERT_EQ(o.init({}, nullptr, nullptr, nullptr), OBJ_OK);
    std::uint64_t id = 0;
    for (int i = 0; i < 4; ++i) ASSERT_EQ(o.addCommand(src, new TestCmd(), id), OBJ_OK);
    while (o.prepare() == OBJ_STS_MORE_PENDING) {
    }
    o.execute();
    auto* a = new TestCmd(false);
    a->slot = 0;
    ICmdFrame* f = nullptr;
    ASSERT_EQ(createFrame(a, src, true), OK);
    f = a->getFrame();
    ASSERT_EQ(o.getCmdBuffer()->addCommandToAdditionalExecution(0, a, f), OK);
    o.execute();
  }
  EXPECT_EQ(liveTestCmds().load(), base);
}

// The two steps of a reader of another thread, taken apart: it takes the
// active frame, the cycle runs on through more commands than the history
// keeps, then it reads the frame's source. Under the read guard the frame
// is the one it took; without it the collection has freed that frame.
TEST_F(ObjCmdTest, TheReadGuardKeepsTheActiveFrameAReaderFollowsWhileTheCycleRunsOn) {
  PlainObj o;
  ASSERT_EQ(o.init({}, nullptr, nullptr, nullptr), OBJ_OK);
  auto run = [&o](int n, const dia::CmdSourceInfo& source) {
    for (int i = 0; i < n; ++i) {
      auto* c = new TestCmd();
      c->onExecute = [](TestCmd& self) {
        self.setState(CmdState::DONE);
        return OK;
      };
      std::uint64_t id = 0;
      ASSERT_EQ(o.addCommand(source, c, id), OBJ_OK);
      while (o.prepare() == OBJ_STS_MORE_PENDING) {
      }
      for (int k = 0; k < 3; ++k) o.execute();
    }
  };
  const dia::CmdSourceInfo first{dia::CmdSourceType::PLC, 1, "first-source"};
  const dia::CmdSourceInfo later{dia::CmdSourceType::DATALAYER, 2, "later"};
  run(1, first);
  const auto* buffer = static_cast<const cmd::CmdBuffer*>(o.getCmdBuffer());
  {
    const auto guard = buffer->readGuard();
    ICmdFrame* frame = o.getActiveCommand();
    ASSERT_NE(frame, nullptr);
    run(60, later);
    const dia::CmdSourceInfoInternal source = frame->getSourceInfo();
    EXPECT_STREQ(source.name, "first-source");
    EXPECT_EQ(source.number, 1u);
  }
  EXPECT_GT(liveTestCmds().load(), base + 60) << "nothing collected while the guard was held";
  run(60, later);
  EXPECT_LT(liveTestCmds().load(), base + 60) << "without the guard those frames are freed";
  EXPECT_STREQ(o.getExecCmdSrcName(), "later");
}

// ---- look-ahead over a real buffer ----------------------------------------

namespace {

struct LookAheadTest : ::testing::Test {
  struct RecordingObj : PlainObj {
    MotionResult addToPrepareList(const std::vector<ICmd*>& cmds, std::uint32_t level) override {
      handed = cmds;
      handedLevel = level;
      return OBJ_OK;
    }
    std::vector<ICmd*> handed;
    std::uint32_t handedLevel = 0;
  };
  void SetUp() override { ASSERT_EQ(buf->init(20), OK); }
  // Owner first, then the followers with the given states and levels.
  void build(const std::vector<std::pair<CmdState, std::uint32_t>>& followers) {
    owner = new TestCmd();
    owner->prepLevel = 5;
    ASSERT_EQ(buf->addCommandToPreparation(owner), OK);
    for (const auto& [state, level] : followers) {
      auto* c = new TestCmd();
      c->prepLevel = level;
      ASSERT_EQ(buf->addCommandToPreparation(c), OK);
      c->setState(state);
      next.push_back(c);
    }
    la.init(owner);
  }
  RecordingObj obj;
  std::unique_ptr<CmdBuffer> buf = std::make_unique<CmdBuffer>();
  LookAhead la{&obj};
  TestCmd* owner = nullptr;
  std::vector<TestCmd*> next;
};

}  // namespace

TEST_F(LookAheadTest, RequireCmdsCountsTheLeadingRunAndHandsOverTheRest) {
  struct Case {
    const char* name;
    std::vector<std::pair<CmdState, std::uint32_t>> followers;
    std::uint64_t count;
    std::uint32_t result;
    std::uint64_t prepCnt;
    std::vector<int> handed;  // indices into the followers, in handed order
  };
  const std::uint32_t NONE = 0xFFFFFFFFu;
  const std::vector<Case> cases = {
      {"zero", {{CmdState::PREPARED, NONE}}, 0, 0, 0, {}},
      {"all prepared", {{CmdState::PREPARED, NONE}, {CmdState::PREPARED, NONE}, {CmdState::ACTIVE, NONE}}, 3, 0, 3, {}},
      {"hole in the middle",
       {{CmdState::PREPARED, NONE}, {CmdState::INBUFFER, NONE}, {CmdState::PREPARED, NONE}}, 3, 0x102, 1, {1}},
      {"two unprepared, farther first", {{CmdState::INBUFFER, NONE}, {CmdState::INBUFFER, 2}}, 2, 0x102, 0, {1, 0}},
      {"level reached counts", {{CmdState::INBUFFER, 5}, {CmdState::INBUFFER, 9}}, 2, 0, 2, {}},
      {"level 0xFFFFFFFF never counts", {{CmdState::INBUFFER, NONE}}, 1, 0x102, 0, {0}},
      {"too few, some handed", {{CmdState::INBUFFER, NONE}}, 3, 0x102, 0, {0}},
      {"none at all", {}, 1, 0xF000000C, 0, {}},
  };
  for (const Case& k : cases) {
    buf = std::make_unique<CmdBuffer>();
    ASSERT_EQ(buf->init(20), OK);
    next.clear();
    obj.handed.clear();
    build(k.followers);
    EXPECT_EQ(la.requireCmds(k.count, nullptr), k.result) << k.name;
    EXPECT_EQ(la.getPrepCnt(), k.prepCnt) << k.name;
    std::vector<ICmd*> expected;
    for (int i : k.handed) expected.push_back(next[i]);
    EXPECT_EQ(obj.handed, expected) << k.name;
    if (!expected.empty()) {
      EXPECT_EQ(obj.handedLevel, 5u) << k.name;
    }
  }
}

TEST_F(LookAheadTest, StreamingAndEndFrameStopTheSearch) {
  build({});
  EXPECT_EQ(la.requireCmds(1, nullptr), 0xF000000Cu) << "no flag given";
  std::atomic<bool> streaming{true};
  la.setStreaming(&streaming);
  EXPECT_EQ(la.requireCmds(1, nullptr), 0x10Bu);
  streaming.store(false);
  EXPECT_EQ(la.requireCmds(1, nullptr), 0xF000000Cu);

  auto* end = new TestCmd();
  ASSERT_EQ(buf->addCommandToPreparation(end), OK);
  end->getFrame()->setCmdFrameFlag(cmd::CmdFrameFlags::PRE_WAIT_ACTIVE, true);
  EXPECT_EQ(la.requireCmds(2, nullptr), 0x104u);
  job::IJobDataHandler* out = nullptr;
  EXPECT_EQ(la.getNextData(out, nullptr), 0x104u);
}

// The kinematics hands over its streaming flag, which the command interface's
// thread writes while the preparation reads it: an atomic flag, each answer
// follows the flag as it is (ThreadSanitizer keeps watch).
TEST_F(LookAheadTest, TheKinematicsStreamingFlagIsReadAsItIsNow) {
  build({});
  std::atomic<bool> streaming{true};
  la.setStreaming(&streaming);
  EXPECT_EQ(la.requireCmds(1, nullptr), 0x10Bu);
  streaming.store(false);
  EXPECT_EQ(la.requireCmds(1, nullptr), 0xF000000Cu);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; i < 2000 && !stop.load(); ++i) streaming.store(i % 2 == 0);
  });
  int other = 0;
  for (int i = 0; i < 2000; ++i) {
    const std::uint32_t r = la.requireCmds(1, nullptr);
    if (r != 0x10Bu && r != 0xF000000Cu) ++other;
  }
  stop.store(true);
  writer.join();
  EXPECT_EQ(other, 0);
  streaming.store(true);
  EXPECT_EQ(la.requireCmds(1, nullptr), 0x10Bu);
}

TEST_F(LookAheadTest, DataComesOnlyFromCommandsPreparedEnough) {
  build({{CmdState::PREPARED, 0xFFFFFFFFu}, {CmdState::INBUFFER, 0xFFFFFFFFu}});
  std::vector<job::IJobDataHandler*> out;
  EXPECT_EQ(la.getData(out, 2, nullptr), 0xF000000Bu);
  EXPECT_EQ(out.size(), 1u) << "what was found before the failure stays";
  EXPECT_EQ(la.requireAndGetData(out, 2, nullptr), 0x102u);
  EXPECT_EQ(out.size(), 1u);
  job::IJobDataHandler* one = reinterpret_cast<job::IJobDataHandler*>(0x1);
  EXPECT_EQ(la.getNextData(one, next[0]), 0xF000000Bu);
  EXPECT_EQ(one, reinterpret_cast<job::IJobDataHandler*>(0x1)) << "not written on failure";
  EXPECT_EQ(la.requireAndGetNextData(one, nullptr), 0u);
  EXPECT_EQ(one, nullptr);
}

// ---- three threads on one object ---------------------------------------------

TEST(ObjCmdThreads, CallerPreparationAndCycleLoseNoCommand) {
  PlainObj o;
  std::atomic<bool> wake{false};
  ASSERT_EQ(o.init([&wake] { wake.store(true); }, nullptr, nullptr, nullptr), OBJ_OK);
  constexpr int kCmds = 300;
  std::atomic<int> done{0};
  std::atomic<bool> stop{false};
  std::thread caller([&] {
    const dia::CmdSourceInfo src{dia::CmdSourceType::PLC, 1, "task"};
    for (int i = 0; i < kCmds; ++i) {
      while (o.getNumberOfPrepBufferCmds() >= 30 && !stop.load()) std::this_thread::yield();
      if (stop.load()) return;
      auto* c = new TestCmd();
      c->onExecute = [&done](TestCmd& self) {
        self.setState(CmdState::DONE);
        if (self.executed == 1) done.fetch_add(1);
        return OK;
      };
      std::uint64_t id = 0;
      ASSERT_EQ(o.addCommand(src, c, id), OBJ_OK);
    }
  });
  std::thread prep([&] {
    while (!stop.load()) {
      o.prepare();
      std::this_thread::yield();
    }
  });
  // Bounded by time, not by a cycle count a loaded machine may not reach; the
  // caller gives up on stop, so a shortfall fails the checks instead of hanging.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (done.load() < kCmds && std::chrono::steady_clock::now() < deadline) {
    o.execute();
    std::this_thread::yield();
  }
  stop.store(true);
  caller.join();
  prep.join();
  EXPECT_EQ(done.load(), kCmds);
  EXPECT_EQ(o.getErrLevel()->load(), ErrLevel::UNDEFINED);
}

// The node of the executing command's source reads it from its own thread
// while the cycle moves on and the preparation collects and reuses the
// frames: each read is a source that was sent, or none. The data table
// follows the active frame itself, under the buffer's read guard: without
// the guard the cycle's collection frees the frame while it is read.
TEST(ObjCmdThreads, TheExecutingCommandsSourceIsReadWholeWhileFramesAreReused) {
  PlainObj o;
  ASSERT_EQ(o.init({}, nullptr, nullptr, nullptr), OBJ_OK);
  constexpr int kCmds = 400;
  std::atomic<int> done{0};
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::atomic<int> reads{0};
  std::thread caller([&] {
    const dia::CmdSourceInfo first{dia::CmdSourceType::PLC, 1, "first-source"};
    const dia::CmdSourceInfo second{dia::CmdSourceType::DATALAYER, 2, "second"};
    for (int i = 0; i < kCmds; ++i) {
      while (o.getNumberOfPrepBufferCmds() >= 30 && !stop.load()) std::this_thread::yield();
      if (stop.load()) return;
      auto* c = new TestCmd();
      c->onExecute = [&done](TestCmd& self) {
        self.setState(CmdState::DONE);
        if (self.executed == 1) done.fetch_add(1);
        return OK;
      };
      std::uint64_t id = 0;
      ASSERT_EQ(o.addCommand(i % 2 == 0 ? first : second, c, id), OBJ_OK);
    }
  });
  std::thread prep([&] {
    while (!stop.load()) {
      o.prepare();
      std::this_thread::yield();
    }
  });
  std::thread reader([&] {
    while (!stop.load()) {
      const std::string name = o.getExecCmdSrcName();
      const std::uint32_t line = o.getExecCmdSrcLine();
      const dia::CmdSourceType type = o.getExecCmdSrcType();
      dia::CmdSourceInfoInternal source{};
      {
        const auto guard = static_cast<const cmd::CmdBuffer*>(o.getCmdBuffer())->readGuard();
        if (cmd::ICmdFrame* frame = o.getActiveCommand()) source = frame->getSourceInfo();
      }
      const std::string n(source.name, strnlen(source.name, sizeof source.name));
      if (!((n == "first-source" && source.number == 1) || (n == "second" && source.number == 2) ||
            source.type == dia::CmdSourceType::NOT_INIT || n.empty())) {
        bad.fetch_add(1);
      }
      if (name != "NO_CMD" && name != "first-source" && name != "second" && !name.empty()) bad.fetch_add(1);
      if (line > 2) bad.fetch_add(1);
      if (type != dia::CmdSourceType::NOT_INIT && type != dia::CmdSourceType::PLC &&
          type != dia::CmdSourceType::DATALAYER && type != dia::CmdSourceType::KERNEL) {
        bad.fetch_add(1);
      }
      reads.fetch_add(1);
    }
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (done.load() < kCmds && std::chrono::steady_clock::now() < deadline) {
    o.execute();
    std::this_thread::yield();
  }
  while (reads.load() < 10) std::this_thread::yield();
  stop.store(true);
  caller.join();
  prep.join();
  reader.join();
  EXPECT_EQ(done.load(), kCmds);
  EXPECT_EQ(bad.load(), 0);
}
