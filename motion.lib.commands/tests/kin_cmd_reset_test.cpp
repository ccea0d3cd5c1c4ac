/*
 * Drives a KinCmdReset by hand, one execute() per cycle, against doubles of a kinematics, its
 * master coupling and three axes. The fixture's issue() takes a command from registration to
 * prepare(). passPreparationWait() then carries it through phase 0, after which a test ends the
 * axis commands and sets the axis states itself before calling execute() again. Nothing in the
 * doubles advances alone, so each expected phase depends on the ticks, frame states and axis
 * states written just before it. One frame and one kinematics serve all cases of a test, so a case
 * has to restore what the previous one changed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frame_double.h"
#include "kin_fixture.h"
#include "motion/commands/ext_dep_mgr.h"
#include "motion/core/cmd/axs/axs_cmd_factory.h"
#include "motion/core/coupling/obj_master_slave.h"
#include "motion/core/state/obj_stm_axs.h"
#include "motion/core/cmd/cmd_factories.h"
#include "motion/core/cmd/cmd_helper.h"
#include "motion/core/cmd/cmd_trace.h"
#include "motion/core/cmd/kin/kin_cmd_reset.h"
#include "testing/fp_guard.h"
#include "trace_recorder.h"

using namespace motion::core;
using namespace motion::core::cmd;
using namespace motion::core::cmd::kin;
using cmdtest::FrameDouble;

namespace {

// These three number the axis states, as StateDouble casts them to PlcOpenStateAxis. The
// kinematics counts its states differently: there ERRORSTOP is 4 and MOVING is 2, so the constants
// must not be passed to setKinState().
constexpr std::int32_t STANDSTILL = 2;
constexpr std::int32_t COORDINATED = 6;
constexpr std::int32_t ERRORSTOP = 10;

// The kinematics with its master coupling as the reset sees it.
// What the reset keeps between its cycles.
struct ResetSeen : KinCmdReset {
  // The member pointer is named through ResetSeen because protected members of a base can only be
  // reached that way. Its type still belongs to the base, so it can be applied to a plain
  // KinCmdReset, and no ResetSeen object is ever created.
  static std::uint32_t phase(const KinCmdReset& c) { return c.*(&ResetSeen::m_phase); }
  static const std::vector<IObjAxs*>& axes(const KinCmdReset& c) { return c.*(&ResetSeen::m_axes); }
};

// The kinematics' master part: what the reset asks of it is counted.
class ResetMaster : public ObjMaster {
 public:
  std::vector<std::string> getSlaveConfig() const override { return saved; }
  // Only counts the call. slaveCount stays as it is, so a test that needs a master without slaves
  // has to set it to 0 itself.
  void removeAllSlaves() override { ++removedAll; }
  std::uint32_t getNumberOfSlaves() override { return slaveCount; }
  void resetStart() override { resetActive = true; }
  void resetFinished() override {
    resetActive = false;
    ++finishedResets;
  }
  // Empties the list that getSlaveConfig() hands out. A reset that runs to its end therefore
  // leaves no names behind, and each further case has to fill saved again before issue().
  void resetSlaveConfig() override { saved.clear(); }

  std::vector<std::string> saved;
  int removedAll = 0;
  std::uint32_t slaveCount = 3;
  bool resetActive = false;
  // Counts calls instead of keeping a flag, so that a test can tell one end of the reset from two.
  // The cases set it back to 0 and expect exactly 1.
  int finishedResets = 0;
};

class ResetKin : public cmdtest::KinDouble {
 public:
  bool errorReactionFinished() const override { return reactionFinished; }
  bool isEnabled() const override { return enabled; }
  std::uint64_t getPrepTick() const override { return prepTick; }
  void triggerCmdGarbargeCollection() override { ++garbage; }
  MotionResult resetFirstStep() override {
    ++objectResets;
    // The answer decides how the reset goes on: with 0x140000 it continues to the axes, with
    // 0xF0140002 the cycle ends with ERR_OBJECT and the phase stays 0.
    return resetAnswer;
  }
  IObjMaster* getMaster() override { return &master; }

  bool reactionFinished = true;
  std::uint64_t prepTick = 5;
  int garbage = 0;
  int objectResets = 0;
  MotionResult resetAnswer = 0x140000;
  ResetMaster master;
  // The master part's counters under their earlier names.
  std::vector<std::string>& saved = master.saved;
  // References and not copies: writing m_kin.removedAll or master.removedAll changes the same int.
  // They are bound to members of master, which is why master is declared before them.
  int& removedAll = master.removedAll;
  std::uint32_t& slaveCount = master.slaveCount;
  bool& resetActive = master.resetActive;
  int& resetFinished = master.finishedResets;
};

// An axis whose state and error level the test sets; the commands it is
// given get a frame whose state the test sets.
// A state machine whose state the test sets.
class StateDouble : public statemachine::axs::IStateAxs {
 public:
  explicit StateDouble(const std::int32_t& state) : m_state(state) {}
  // The events answer with a fixed value and leave the state alone. An axis changes state only
  // when the test writes ResetAxis::state.
  MotionResult iErrorReaction() override { return 0x400000; }
  MotionResult iCmdDone() override { return 0x400000; }
  MotionResult iNewCmd(statemachine::PlcOpenCmdAxis) override { return 0x400000; }
  MotionResult iTestNewCmd(statemachine::PlcOpenCmdAxis) const override { return 0x400000; }
  MotionResult iCheckState() override { return 0x400000; }
  statemachine::PlcOpenStateAxis getState() const override { return static_cast<statemachine::PlcOpenStateAxis>(m_state); }

 private:
  // A reference to the axis's own number, so a value the test assigns is seen at the next
  // getState() without telling this object. The number has to live as long as the double.
  const std::int32_t& m_state;
};

class ResetAxis : public IObj, public IObjAxs {
 public:
  ObjectType getObjectType() const override { return ObjectType::Axis; }
  IObjAxs* toIObjAxs() override { return this; }
  IObjKin* toIObjKin() override { return nullptr; }
  dia::IDia* getDiagnosis() override { return nullptr; }
  const std::atomic<ErrLevel>* getErrLevel() const override { return &errLevel; }
  bool setErrLevel(ErrLevel level, bool) override { errLevel = level; return true; }
  MotionResult addCommand(const dia::CmdSourceInfo&, ICmd* command, std::uint64_t& id) override {
    // A refusing axis leaves no trace of the command: no frame, no entry in commands, and id is
    // not written.
    if (refuseAdd) return 0xF0140002;
    // The frame number is taken before the push and the id after it, so both agree: the first
    // command gets frame 1 and id 1, the second frame 2 and id 2. The frames are held by pointer,
    // so the address given to a command stays valid when the vector grows.
    frames.push_back(std::make_unique<FrameDouble>(frames.size() + 1, command));
    command->setFrame(frames.back().get());
    commands.push_back(command);
    id = frames.size();
    return 0x140000;
  }
  IObj* toIObj() override { return this; }
  data::IAxsData* getData() override { return nullptr; }
  cfg::IAxsCfg* getAxsCfg() override { return nullptr; }
  statemachine::axs::IStateAxs* getStm() override { return &m_stm; }

  // The cycle ends every command the axis was given.
  void finishAll() {
    // Frames of earlier commands are still in the list and are simply set to DONE once more, so
    // this can be called after the resets and again after the add-to-kinematics commands.
    for (auto& f : frames) f->forceState(CmdState::DONE);
  }
  void release() {
    // The commands outlive their frames, since the factory holds them per axis and hands them out
    // again. They must let go of the frames before frames.clear() destroys those, or they would
    // keep dangling pointers.
    for (ICmd* c : commands) c->setFrame(nullptr);
    commands.clear();
    frames.clear();
  }

  std::int32_t state = ERRORSTOP;
  StateDouble m_stm{state};
  std::atomic<ErrLevel> errLevel{ErrLevel::LIGHT};
  bool refuseAdd = false;
  std::vector<std::unique_ptr<FrameDouble>> frames;
  // Not owned: the commands come from the factory's allocation for this axis. The list grows until
  // release(), so its size counts resets and add-to-kinematics commands together.
  std::vector<ICmd*> commands;
};

class KinReset : public movtest::TracedTest<testing_support::FpCleanTest> {
 protected:
  void fpSetUp() override {
    TracedTest::SetUp();
    // The manager is a member of this fixture but is registered in a singleton that outlives it,
    // so the teardown has to set it back to null.
    motion::commands::ExtDepMgr::getInstance().setObjectManager(&m_manager);
    m_factory = CmdFactories::getInstance().getAxsCmdFactory();
    for (ResetAxis* a : axes()) {
      // The reset takes its axis commands from this allocation and does not create them on demand.
      // Without it the command ends with ERR_CREATE_COMMAND, which the failure test provokes by
      // removing one of the two.
      ASSERT_NE(m_factory->allocateNonBuffCmd(axs::AxsCmdType::AXS_CMD_RESET, *a), nullptr);
      ASSERT_NE(m_factory->allocateNonBuffCmd(axs::AxsCmdType::AXS_CMD_ADD_TO_KIN, *a), nullptr);
    }
    m_manager.objects = {{"ax1", &m_ax1}, {"ax2", &m_ax2}, {"ax3", &m_ax3}};
    m_kin.saved = {"ax1", "ghost", "ax2", "ax3"};  // a name no object has is skipped
    m_kin.setKinState(4);                            // ERRORSTOP
    m_kin.errLevel = ErrLevel::LIGHT;
  }
  void fpTearDown() override {
    for (ResetAxis* a : axes()) {
      // Has to come before the deallocation, because release() still writes to the commands that
      // the factory gives up in the next two calls.
      a->release();
      m_factory->deAllocateNonBuffCmd(axs::AxsCmdType::AXS_CMD_RESET, *a);
      m_factory->deAllocateNonBuffCmd(axs::AxsCmdType::AXS_CMD_ADD_TO_KIN, *a);
    }
    // The command is null when a test has dropped it itself, as the one for refusals before
    // queueing does.
    if (m_cmd) m_cmd->setFrame(nullptr);
    motion::commands::ExtDepMgr::getInstance().setObjectManager(nullptr);
    TracedTest::TearDown();
  }
  // Goes straight to FpCleanTest and passes over TracedTest, whose own SetUp() is called from
  // fpSetUp() instead. The teardown is split in the same way.
  void SetUp() override { testing_support::FpCleanTest::SetUp(); }
  void TearDown() override { testing_support::FpCleanTest::TearDown(); }

  std::vector<ResetAxis*> axes() { return {&m_ax1, &m_ax2, &m_ax3}; }

  // What the kernel does with an instant command before it executes it.
  CmdResult issue(cmdtest::KinDouble& kin) {
    // Replaces the command of the previous case, which is destroyed here. The checks below are
    // EXPECT and not ASSERT because a gtest ASSERT needs a function returning void.
    m_cmd = std::make_unique<KinCmdReset>(&m_manager);
    EXPECT_EQ(kin.registerInterfaceOutputs(m_cmd.get()), STS_OK);
    EXPECT_EQ(m_cmd->init(dia::CmdSourceInfo{}), STS_OK);
    const CmdResult allowed = m_cmd->isAllowed();
    // A refused command returns before it gets the frame, so m_frame is untouched and prepare()
    // never runs.
    if (isCmdFailure(allowed)) return allowed;
    m_cmd->setFrame(&m_frame);
    EXPECT_EQ(m_cmd->setCmdStateInBuffer(), STS_OK);
    return m_cmd->prepare(static_cast<std::uint32_t>(-2));
  }
  // Cycles until the object reset has run (phase 0 waits two preparation ticks).
  void passPreparationWait() {
    // The wait is relative to the tick at which the command starts, not to a fixed number. With
    // prepTick at 5 the calls see 5, 6 and 7, and the object reset runs at 7. The next case of the
    // same test starts at 7 and gets there at 9.
    EXPECT_EQ(m_cmd->execute(), STS_IN_WORK);
    ++m_kin.prepTick;
    EXPECT_EQ(m_cmd->execute(), STS_IN_WORK);
    EXPECT_EQ(ResetSeen::phase(*m_cmd), 0u);
    ++m_kin.prepTick;
    EXPECT_EQ(m_cmd->execute(), STS_IN_WORK);
  }
  bool traced(const std::string& text) const {
    // Looks at every line since the last m_trace.clear(), whatever its level, so a test with
    // several cases must clear first if an earlier case could have written the same text.
    for (const auto& l : m_trace.lines()) {
      if (l.text.find(text) != std::string::npos) return true;
    }
    return false;
  }

  // Members are destroyed from the last to the first: m_cmd goes while the frame, the manager, the
  // axes and the kinematics it was given still exist, and m_env goes last.
  cmdtest::KinJobEnv m_env;
  ResetKin m_kin;
  ResetAxis m_ax1, m_ax2, m_ax3;
  cmdtest::ObjectManagerDouble m_manager;
  axs::AxsCmdFactory* m_factory = nullptr;
  FrameDouble m_frame{7};
  std::unique_ptr<KinCmdReset> m_cmd;
};

// A severe kinematics error ends a command from its third check on, but
// not while slave axes follow the kinematics' master.
TEST_F(KinReset, ASevereErrorEndsTheCommandOnlyWithoutSlaveAxes) {
  struct Case {
    std::uint32_t slaves;
    bool forced;
  };
  for (const Case& c : {Case{3, false}, Case{0, true}}) {
    m_kin.slaveCount = c.slaves;
    m_kin.errLevel = ErrLevel::LIGHT;
    // Issued at LIGHT on purpose: the level becomes SEVERE only afterwards, so the error meets a
    // command that is already prepared.
    ASSERT_FALSE(isCmdFailure(issue(m_kin))) << c.slaves;
    m_kin.errLevel = ErrLevel::SEVERE;
    std::uint32_t counter = 0;
    EXPECT_FALSE(CmdHelper::checkForSevereKinError(&m_kin, m_cmd.get(), counter, nullptr));
    EXPECT_FALSE(CmdHelper::checkForSevereKinError(&m_kin, m_cmd.get(), counter, nullptr));
    CmdTrace trace;
    trace.init("Reset", true);
    // Drops what the preparation and the first two checks wrote, so that a matching line found
    // below can only come from the third check.
    m_trace.clear();
    EXPECT_EQ(CmdHelper::checkForSevereKinError(&m_kin, m_cmd.get(), counter, &trace), c.forced) << c.slaves;
    EXPECT_EQ(m_cmd->getState() == CmdState::DONE, c.forced) << c.slaves;
    std::string forcedFile;
    for (const auto& l : m_trace.lines()) {
      if (l.text.find("force cmd to DONE because of severe error") != std::string::npos) forcedFile = l.file;
    }
    EXPECT_EQ(forcedFile, c.forced ? "cmd_helper" : "") << c.slaves;
    // The counter rises with each check even when slaves keep the command alive, so it reads 3 in
    // both cases.
    EXPECT_EQ(counter, 3u);
    m_cmd->setFrame(nullptr);
    // The frame is shared by all cases. Left at DONE, it would make the next command look finished
    // before it had started.
    m_frame.forceState(CmdState::CREATED);
  }
}

TEST_F(KinReset, ResetsAxesCouplesThemAgainAndEnablesAsBefore) {
  struct Case {
    const char* name;
    ErrLevel kinLevel;
    bool enabledBefore;
    std::int32_t start[3];
    std::int32_t end[3];  // after the add-to-kinematics commands
    // Follows from start: only axes in ERRORSTOP get a reset. With {10, 2, 10} that is 2, while
    // adds stays 3 because all three axes stand still afterwards and have to be coupled again.
    std::size_t resets;
    std::size_t adds;
    CmdResult result;
    bool enabledAfter;
    const char* traceText;  // null: none expected
  };
  const Case cases[] = {
      {"three axes in error, enabled before", ErrLevel::LIGHT, true, {ERRORSTOP, ERRORSTOP, ERRORSTOP},
       {COORDINATED, COORDINATED, COORDINATED}, 3, 3, STS_OK, true, nullptr},
      {"one axis already at standstill, disabled before", ErrLevel::UNDEFINED, false,
       {ERRORSTOP, STANDSTILL, ERRORSTOP}, {COORDINATED, COORDINATED, COORDINATED}, 2, 3, STS_OK, false, nullptr},
      {"an axis that does not come back", ErrLevel::LIGHT, true, {ERRORSTOP, ERRORSTOP, ERRORSTOP},
       {COORDINATED, COORDINATED, STANDSTILL}, 3, 3, ERR_INVALID_AXS_STATE, false, "STANDSTILL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_kin.saved = {"ax1", "ghost", "ax2", "ax3"};
    m_kin.errLevel = c.kinLevel;
    m_kin.enabled = c.enabledBefore;
    m_kin.setKinState(4);
    // An older diagnosis is planted so that the check for code 0 at the end proves it was cleared
    // and not merely never set.
    m_kin.m_dia.setNewDiag(0x090F2011u, 0x0C570105u, "f", "g", 1, "earlier error");
    m_kin.resetFinished = 0;
    for (int i = 0; i < 3; ++i) {
      // Empties the command lists of the previous case. The counts below are taken from their
      // sizes and would otherwise include old commands.
      axes()[i]->release();
      axes()[i]->state = c.start[i];
    }
    ASSERT_EQ(issue(m_kin), STS_OK);
    EXPECT_TRUE(m_cmd->isResetCmd());
    // Four names were saved but three axes are found, since "ghost" has no object behind it.
    EXPECT_EQ(ResetSeen::axes(*m_cmd).size(), 3u);
    passPreparationWait();
    EXPECT_EQ(m_kin.objectResets > 0, true);
    EXPECT_GT(m_kin.garbage, 0);

    // Phase 1: one reset command for each axis in ERRORSTOP.
    EXPECT_EQ(m_cmd->execute(), STS_IN_WORK);
    EXPECT_EQ(ResetSeen::phase(*m_cmd), 2u);
    std::size_t issued = 0;
    for (ResetAxis* a : axes()) issued += a->commands.size();
    EXPECT_EQ(issued, c.resets);
    // Still waiting while the resets run.
    EXPECT_EQ(m_cmd->execute(), STS_IN_WORK);
    EXPECT_EQ(ResetSeen::phase(*m_cmd), 2u);
    for (ResetAxis* a : axes()) {
      // Both are needed for the picture of a finished reset: the frames report the commands as
      // DONE, and the state shows that the axis has left ERRORSTOP.
      a->finishAll();
      a->state = STANDSTILL;
    }
    const std::size_t before = issued;
    EXPECT_EQ(m_cmd->execute(), STS_IN_WORK);
    EXPECT_EQ(ResetSeen::phase(*m_cmd), 3u);
    EXPECT_TRUE(m_kin.resetActive);
    EXPECT_FALSE(m_kin.enabled);  // disabled while the axes are added
    issued = 0;
    for (ResetAxis* a : axes()) issued += a->commands.size();
    // The lists still hold the resets, so the new commands are the difference. In the second case
    // 2 resets were there and 5 commands are now, which gives 3 adds.
    EXPECT_EQ(issued - before, c.adds);
    for (int i = 0; i < 3; ++i) {
      axes()[i]->finishAll();
      axes()[i]->state = c.end[i];
    }
    // This cycle judges the axes by their state and not by their finished commands: in the last
    // case all add commands are DONE, yet one axis is at STANDSTILL instead of COORDINATED, and
    // the result is an error with the kinematics left disabled.
    EXPECT_EQ(m_cmd->execute(), c.result);
    EXPECT_EQ(m_frame.getCmdState(), CmdState::DONE);
    EXPECT_EQ(ResetSeen::phase(*m_cmd), 4u);
    EXPECT_EQ(m_kin.enabled, c.enabledAfter);
    EXPECT_FALSE(m_kin.resetActive);
    EXPECT_EQ(m_kin.resetFinished, 1);
    EXPECT_TRUE(m_kin.saved.empty());
    EXPECT_EQ(m_kin.errLevel.load(), ErrLevel::UNDEFINED);
    if (c.traceText == nullptr) {
      EXPECT_EQ(m_kin.m_dia.getMainDiagCode(), 0u);
    } else {
      EXPECT_TRUE(traced(c.traceText));
    }
    // Done stays done.
    EXPECT_EQ(m_cmd->execute(), STS_OK);
    m_cmd->setFrame(nullptr);
    m_frame.forceState(CmdState::CREATED);
  }
}

// A severe error uncouples every axis: nothing is reset or added again, the
// kinematics is left disabled and its diagnosis cleared.
TEST_F(KinReset, SevereErrorRemovesTheSlavesAndAddsNoAxis) {
  m_kin.errLevel = ErrLevel::SEVERE;
  m_kin.enabled = true;
  m_kin.slaveCount = 0;
  ASSERT_EQ(issue(m_kin), STS_OK);
  // The saved names are still there, but at a severe level the preparation takes over none of
  // them, so the later phases have no axis to work on.
  EXPECT_TRUE(ResetSeen::axes(*m_cmd).empty());
  EXPECT_EQ(m_cmd->execute(), STS_IN_WORK);
  // The slaves are removed in the very first cycle, before the two preparation ticks have passed.
  EXPECT_EQ(m_kin.removedAll, 1);
  ++m_kin.prepTick;
  ++m_kin.prepTick;
  EXPECT_EQ(m_cmd->execute(), STS_IN_WORK);
  EXPECT_EQ(m_cmd->execute(), STS_OK);
  for (ResetAxis* a : axes()) EXPECT_TRUE(a->commands.empty());
  EXPECT_FALSE(m_kin.enabled);
  EXPECT_EQ(m_frame.getCmdState(), CmdState::DONE);
}

TEST_F(KinReset, FailuresEndTheResetWithTheirResult) {
  struct Case {
    const char* name;
    MotionResult objectReset;
    bool ax2Refuses;
    // Only read when missingSet is true, because the empty value of the other rows is still a
    // valid AxsCmdType value and cannot mean "none" by itself.
    axs::AxsCmdType missing;  // AXS_CMD_DUMMY-like 0: none missing
    bool missingSet;
    // Skips the resets, so that the missing add-to-kinematics command is the first thing that can
    // fail. With axes in ERRORSTOP the reset would first have to wait for its axis commands.
    bool allAtStandstill;
    CmdResult result;
    std::uint32_t phase;
    const char* traceText;
  };
  const Case cases[] = {
      {"object reset refused", 0xF0140002, false, {}, false, false, ERR_OBJECT, 0,
       "KinObject reset returned error: 0x0f0140002"},
      {"axis refuses its reset command", 0x140000, true, {}, false, false, ERR_OBJECT, 4, "ObjAxs::addCommand()"},
      {"no pre-allocated reset", 0x140000, false, axs::AxsCmdType::AXS_CMD_RESET, true, false, ERR_CREATE_COMMAND, 4,
       "Reset"},
      {"no pre-allocated add-to-kinematics", 0x140000, false, axs::AxsCmdType::AXS_CMD_ADD_TO_KIN, true, true,
       ERR_CREATE_COMMAND, 4, "AddToKin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_trace.clear();
    m_kin.saved = {"ax1", "ax2", "ax3"};
    m_kin.resetAnswer = c.objectReset;
    m_kin.resetFinished = 0;
    m_kin.errLevel = ErrLevel::LIGHT;
    m_kin.setKinState(4);
    // Only the second axis refuses, so the failure comes after the first one has already accepted
    // its reset command.
    m_ax2.refuseAdd = c.ax2Refuses;
    for (ResetAxis* a : axes()) {
      a->release();
      a->state = c.allAtStandstill ? STANDSTILL : ERRORSTOP;
    }
    // Done after release(), so the axis no longer points to the command that is taken away here.
    if (c.missingSet) m_factory->deAllocateNonBuffCmd(c.missing, m_ax1);
    ASSERT_EQ(issue(m_kin), STS_OK);
    EXPECT_EQ(m_cmd->execute(), STS_IN_WORK);
    m_kin.prepTick += 2;
    CmdResult r = m_cmd->execute();
    // A refused object reset already shows in the cycle above. The other failures arise when axis
    // commands are issued, one cycle later.
    if (c.objectReset == 0x140000) {
      EXPECT_EQ(r, STS_IN_WORK);
      r = m_cmd->execute();
    }
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(ResetSeen::phase(*m_cmd), c.phase);
    EXPECT_TRUE(traced(c.traceText));
    EXPECT_FALSE(traced("0x0f0140002 returned error")) << "the object reset's text stands alone";
    // Failures after the object reset still pass through the regular end: phase 4, frame DONE and
    // the master's reset finished once. The refused object reset stays in phase 0 and is not
    // checked for these.
    if (c.phase == 4) {
      EXPECT_EQ(m_frame.getCmdState(), CmdState::DONE);
      EXPECT_EQ(m_kin.resetFinished, 1);
    }
    if (c.missingSet) {
      // Puts the allocation back, since the next case and the teardown both count on each axis
      // having its two commands.
      ASSERT_NE(m_factory->allocateNonBuffCmd(c.missing, m_ax1), nullptr);
    }
    m_ax2.refuseAdd = false;
    m_cmd->setFrame(nullptr);
    m_frame.forceState(CmdState::CREATED);
  }
}

// The end of the reset answers what ending the command answered, with the
// master's saved configuration forgotten and its reset finished.
TEST_F(KinReset, FinishingAnswersTheEndOfTheCommand) {
  ASSERT_EQ(issue(m_kin), STS_OK);
  ASSERT_EQ(m_cmd->execute(), STS_IN_WORK);
  m_kin.resetFinished = 0;
  ASSERT_FALSE(m_kin.saved.empty());
  // Called directly after a single cycle, while the command still waits in phase 0, so the end is
  // shown not to depend on the phases before it.
  EXPECT_EQ(m_cmd->finishCommand(), STS_OK);
  EXPECT_EQ(m_frame.getCmdState(), CmdState::DONE);
  EXPECT_EQ(ResetSeen::phase(*m_cmd), 4u);
  EXPECT_TRUE(m_kin.saved.empty());
  EXPECT_EQ(m_kin.resetFinished, 1);
  m_cmd->setFrame(nullptr);
  m_frame.forceState(CmdState::CREATED);
}

// The state machine's answer to the end of the reset and to the re-enable
// does not steer the reset: a refused event leaves the reset to end as it
// would otherwise, and writes no error.
TEST_F(KinReset, RefusedEndAndEnableEventsLeaveTheResetToEnd) {
  // A state of the kinematics, not of an axis. The value equals STANDSTILL above only by number.
  constexpr std::int32_t MOVING = 2;  // refuses the reset's end and the enable start
  struct Case {
    const char* name;
    std::int32_t stateAtTheEnd;  // -1: left as the reset made it
    std::int32_t kinStateAfter;
  };
  const Case cases[] = {
      {"both events accepted", -1, 1 /* STANDBY */},
      {"both events refused", MOVING, MOVING},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_kin.saved = {"ax1", "ax2", "ax3"};
    m_kin.errLevel = ErrLevel::LIGHT;
    m_kin.enabled = true;
    m_kin.setKinState(4);
    m_kin.resetFinished = 0;
    m_kin.m_dia.setNewDiag(0x090F2011u, 0x0C570105u, "f", "g", 1, "earlier error");
    for (ResetAxis* a : axes()) {
      a->release();
      a->state = COORDINATED;  // nothing to reset or add: the end comes in one cycle
    }
    ASSERT_EQ(issue(m_kin), STS_OK);
    passPreparationWait();
    // Set after the object reset and before the last cycle, so that only the events at the end
    // meet the refusing state.
    if (c.stateAtTheEnd >= 0) m_kin.setKinState(c.stateAtTheEnd);
    m_trace.clear();
    EXPECT_EQ(m_cmd->execute(), STS_OK);
    EXPECT_EQ(m_frame.getCmdState(), CmdState::DONE);
    EXPECT_EQ(ResetSeen::phase(*m_cmd), 4u);
    // With accepted events the kinematics moves from 4 to 1. With refused ones it stays at 2,
    // while the enabling, the cleared diagnosis and the error level below come out the same.
    EXPECT_EQ(m_kin.getKinState(), c.kinStateAfter);
    EXPECT_TRUE(m_kin.enabled) << "enabled again as before";
    EXPECT_EQ(m_kin.m_dia.getMainDiagCode(), 0u) << "diagnosis cleared";
    EXPECT_EQ(m_kin.resetFinished, 1);
    EXPECT_EQ(m_kin.errLevel.load(), ErrLevel::UNDEFINED);
    EXPECT_FALSE(m_trace.contains("", movtest::ERR));
    for (ResetAxis* a : axes()) EXPECT_TRUE(a->commands.empty());
    m_cmd->setFrame(nullptr);
    m_frame.forceState(CmdState::CREATED);
  }
}

// A reset whose preparation never ran has no kinematics to reset: the cycle
// gets its code and nothing is touched (no object handle to use).
TEST_F(KinReset, ExecutedWithoutItsPreparationAnswersByItsCode) {
  m_cmd = std::make_unique<KinCmdReset>(&m_manager);
  ASSERT_EQ(m_kin.registerInterfaceOutputs(m_cmd.get()), STS_OK);
  ASSERT_EQ(m_cmd->init(dia::CmdSourceInfo{}), STS_OK);
  m_cmd->setFrame(&m_frame);
  // Set by hand in place of prepare(), so the command looks ready to execute although it never
  // took over its kinematics.
  m_frame.forceState(CmdState::PREPARED);
  m_kin.enabled = true;
  m_trace.clear();
  EXPECT_EQ(m_cmd->execute(), ERR_INVALID_POINTER);
  EXPECT_TRUE(m_kin.enabled) << "the kinematics is left as it was";
  EXPECT_FALSE(m_trace.contains("", movtest::ERR));
}

// Goes through the ways a reset is turned away before its first cycle: by isAllowed() during the
// error reaction, then by prepare() for a missing master, for an object that is no kinematics and
// for no object at all. The last part checks the command the factory builds.
TEST_F(KinReset, RefusedBeforeItIsQueued) {
  // During the error reaction: the diagnosis names the velocity.
  m_kin.reactionFinished = false;
  EXPECT_EQ(issue(m_kin), ERR_INVALID_KIN_STATE);
  EXPECT_EQ(m_kin.m_dia.getMainDiagCode(), 0x090F2011u);
  EXPECT_EQ(m_kin.m_dia.getDetailedDiagCode(), 0x0C570105u);
  EXPECT_NE(m_kin.m_dia.getDescription().find("add command reset during error reaction, vel: 0 m/s"),
            std::string::npos)
      << m_kin.m_dia.getDescription();
  m_cmd.reset();

  // A kinematics without master coupling cannot be reset.
  cmdtest::KinDouble plain;
  plain.withMaster = false;
  plain.setKinState(4);
  auto cmd = std::make_unique<KinCmdReset>(&m_manager);
  ASSERT_EQ(plain.registerInterfaceOutputs(cmd.get()), STS_OK);
  ASSERT_EQ(cmd->init(dia::CmdSourceInfo{}), STS_OK);
  FrameDouble frame(9, cmd.get());
  cmd->setFrame(&frame);
  EXPECT_EQ(cmd->prepare(0), ERR_INVALID_POINTER);
  EXPECT_TRUE(traced("master"));
  // The frame is declared after the command and so is destroyed before it. The command has to let
  // go of it first, and the same holds for the other two local pairs below.
  cmd->setFrame(nullptr);

  // An object that is no kinematics has nothing to reset: refused before
  // anything is touched, naming the missing kinematics.
  {
    auto other = std::make_unique<KinCmdReset>(&m_manager);
    // The axis answers null to toIObjKin(), so the command does get an object, but no kinematics
    // from it. This must be set before registerInterfaceOutputs(), which hands the object over.
    m_kin.publishObjAs(&m_ax1);
    ASSERT_EQ(m_kin.registerInterfaceOutputs(other.get()), STS_OK);
    ASSERT_EQ(other->init(dia::CmdSourceInfo{}), STS_OK);
    FrameDouble otherFrame(11, other.get());
    other->setFrame(&otherFrame);
    m_trace.clear();
    EXPECT_EQ(other->prepare(0), ERR_INVALID_POINTER);
    EXPECT_TRUE(m_trace.contains("m_kinObj", movtest::ERR));
    other->setFrame(nullptr);
    m_kin.publishObjAs(nullptr);
  }

  // Without the object reference at all: the plain pointer error, not the
  // missing kinematics.
  KinCmdReset bare(&m_manager);
  FrameDouble bareFrame(10, &bare);
  bare.setFrame(&bareFrame);
  const std::size_t before = m_trace.lines().size();
  EXPECT_EQ(bare.prepare(0), ERR_INVALID_POINTER);
  const auto lines = m_trace.lines();
  // Makes sure that prepare() wrote a line of its own. Otherwise back() could show an older line,
  // or be called on an empty list.
  ASSERT_GT(lines.size(), before);
  EXPECT_EQ(lines.back().text.find("m_kinObj"), std::string::npos) << lines.back().text;
  bare.setFrame(nullptr);

  // The factory builds it with the object manager, as the reset group.
  KinCmdFactory factory;
  IKinCmd* built = factory.createCommand(KinCmdType::RESET, true);
  ASSERT_NE(built, nullptr);
  EXPECT_TRUE(built->toICmd()->isResetCmd());
  EXPECT_EQ(static_cast<std::int32_t>(dynamic_cast<KinCmdReset*>(built)->getPlcOpenCmdType()), 0x1000);
  // The command was created by the factory and goes back to it, so it is not held in a unique_ptr
  // like the others.
  factory.deleteCommand(built);
}

}  // namespace
