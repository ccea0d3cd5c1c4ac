#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "motion/core/cmd_buffer/cmd_buffer.h"
#include "motion/core/debug_trace.h"
#include "test_cmd.h"
#include "trace_recorder.h"

using namespace motion::core;
using namespace motion::core::cmd;

namespace motion::core::cmd {
// What the tests read of a buffer beyond its interface.
struct CmdBufferTestAccess {
  static std::uint64_t execCount(const CmdBuffer& b) { return b.m_execCount.load(std::memory_order_acquire); }
  static std::uint32_t ringCapacity(const CmdBuffer& b) { return b.m_ring.m_capacity; }
  static void setExecCount(CmdBuffer& b, std::uint64_t c) { b.m_execCount.store(c, std::memory_order_release); }
};
}  // namespace motion::core::cmd
using kernel_test::liveTestCmds;
using kernel_test::TestCmd;

namespace {

constexpr CmdResult OK = 0x110000;

struct BufferFixture : ::testing::Test {
  void SetUp() override {
    baseLive = liveTestCmds().load();
    ASSERT_EQ(buf.init(20), OK);
    buf.setGCTrigger([this] { ++triggers; });
  }
  // Queues a buffered command, prepares it and moves it to execution.
  TestCmd* runBuffered() {
    auto* c = new TestCmd();
    EXPECT_EQ(buf.addCommandToPreparation(c), OK);
    c->setState(CmdState::PREPARED);
    EXPECT_EQ(buf.getNextPrepared(), c->getFrame());
    buf.movePreparedToExecList();
    return c;
  }
  // Non-buffered commands stay with their owner; declared before the
  // buffer so they outlive it.
  TestCmd* nonBuffered() {
    owned.push_back(std::make_unique<TestCmd>(false));
    return owned.back().get();
  }
  std::vector<std::unique_ptr<TestCmd>> owned;
  CmdBuffer buf;
  int triggers = 0;
  int baseLive = 0;
};

}  // namespace

TEST(CmdBufferInit, HistorySizeSetsTheRing) {
  struct Case {
    std::uint32_t n;
    CmdResult result;
    std::uint32_t ring;
  };
  const Case cases[] = {{0, 0xF0110004, 32}, {1, 0xF0110004, 32}, {2, 0x110000, 8},
                        {3, 0x110000, 16},   {20, 0x110000, 128}, {33, 0x110000, 256}};
  for (const Case& c : cases) {
    CmdBuffer buf;
    EXPECT_EQ(buf.init(c.n), c.result) << c.n;
    EXPECT_EQ(CmdBufferTestAccess::ringCapacity(buf), c.ring) << c.n;
  }
}

// Before init there is no history size: a collection the size rule runs
// directly takes nothing off the execution list, so the frame just taken
// over stays the active one with its command.
TEST(CmdBufferInit, ACollectionBeforeInitKeepsTheExecutedCommands) {
  const int live = liveTestCmds().load();
  {
    CmdBuffer buf;
    ICmdFrame* active = nullptr;
    for (int i = 0; i < 10; ++i) {
      auto* c = new TestCmd();
      ASSERT_EQ(createFrame(c, {}, false), OK);
      ASSERT_EQ(buf.addCommandToExecutionWithFrame(c, c->getFrame(), false), OK);
      ASSERT_TRUE(buf.applyChanges(active));
      ASSERT_EQ(active, c->getFrame()) << i;
    }
    EXPECT_EQ(CmdBufferTestAccess::execCount(buf), 10u) << "the size rule ran at 10 and took nothing";
    EXPECT_EQ(liveTestCmds().load(), live + 10);
    EXPECT_NE(active->getCommand(), nullptr);
    EXPECT_NE(buf.getCmdByIdx(9), nullptr) << "the oldest is still linked";
  }
  EXPECT_EQ(liveTestCmds().load(), live) << "the buffer frees them when it goes";
}

// A hand-over still pending when init clears it is not left behind: a frame
// of its own goes with its command, a ring frame with the old ring, and a
// non-buffered command stays with its owner.
TEST(CmdBufferInit, InitDropsAPendingHandOverWithoutLeavingItBehind) {
  const int live = liveTestCmds().load();
  TestCmd owned(false);
  {
    CmdBuffer buf;
    auto* queued = new TestCmd();
    ASSERT_EQ(createFrame(queued, {}, false), OK);
    ASSERT_EQ(buf.addCommandToExecutionWithFrame(queued, queued->getFrame(), false), OK);
    ASSERT_EQ(buf.init(20), OK);
    EXPECT_EQ(liveTestCmds().load(), live + 1) << "the pending command and its frame are deleted";
    ICmdFrame* active = nullptr;
    EXPECT_FALSE(buf.applyChanges(active)) << "nothing pending after init";

    ICmdFrame* ring = nullptr;
    ASSERT_EQ(buf.addCommandToExecution(&owned, ring), OK);
    ASSERT_EQ(buf.init(20), OK);
    EXPECT_FALSE(buf.applyChanges(active));
    EXPECT_EQ(CmdBufferTestAccess::ringCapacity(buf), 128u);
  }
  EXPECT_EQ(liveTestCmds().load(), live + 1) << "the non-buffered command stays with its owner";
}

TEST(CmdFrame, IdsComeFromOneCounterAndFlaggedFramesCarryBit63) {
  TestCmd a(false);
  TestCmd b(false);
  ICmdFrame* fa = nullptr;
  ICmdFrame* fb = nullptr;
  const dia::CmdSourceInfo src{dia::CmdSourceType::PLC, 7, "task"};
  ASSERT_EQ(createFrame(&a, src, false), OK);
  ASSERT_EQ(createFrame(&b, src, true), OK);
  fa = a.getFrame();
  fb = b.getFrame();
  // Without a command there is nothing to find the frame on.
  EXPECT_EQ(createFrame(nullptr, src, false), CMD_ERR_INVALID_POINTER);
  std::unique_ptr<ICmdFrame> ka(fa), kb(fb);
  EXPECT_GE(fa->getId(), 1u) << "id 0 stands for no command";
  EXPECT_EQ(fa->getId() & CMD_FRAME_FLAGGED_BIT, 0u);
  EXPECT_EQ(fb->getId(), (fa->getId() + 1) | CMD_FRAME_FLAGGED_BIT);
  EXPECT_EQ(a.getFrame(), fa);
  EXPECT_EQ(fa->getCmdState(), CmdState::CREATED);
  EXPECT_EQ(fa->getSourceInfo().type, dia::CmdSourceType::PLC);
  EXPECT_EQ(fa->getSourceInfo().number, 7u);
  EXPECT_STREQ(fa->getSourceInfo().name, "task");
}

TEST(CmdFrame, SourceNameIsCutAndFlagsOutsideTheTwoAreIgnored) {
  CmdFrame f;
  const std::string longName(200, 'x');
  f.setSourceInfo(dia::CmdSourceType::DATALAYER, longName.c_str(), 3);
  EXPECT_EQ(std::string(f.getSourceInfo().name), std::string(127, 'x'));
  f.setSourceInfo(dia::CmdSourceType::PLC, nullptr, 9);
  EXPECT_EQ(f.getSourceInfo().number, 3u) << "without a name the number stays";
  EXPECT_EQ(f.getSourceInfo().type, dia::CmdSourceType::PLC);
  f.setCmdFrameFlag(cmd::CmdFrameFlags::CONTOUR_END, true);
  f.setCmdFrameFlag(static_cast<cmd::CmdFrameFlags>(2), true);
  EXPECT_TRUE(f.getCmdFrameFlag(cmd::CmdFrameFlags::CONTOUR_END));
  EXPECT_FALSE(f.getCmdFrameFlag(cmd::CmdFrameFlags::PRE_WAIT_ACTIVE));
  EXPECT_FALSE(f.getCmdFrameFlag(static_cast<cmd::CmdFrameFlags>(2)));
}

TEST_F(BufferFixture, TheOldestQueuedCommandGatesTheNextPrepared) {
  auto* c1 = new TestCmd();
  auto* c2 = new TestCmd();
  auto* c3 = new TestCmd();
  for (auto* c : {c1, c2, c3}) ASSERT_EQ(buf.addCommandToPreparation(c), OK);
  EXPECT_EQ(buf.getCmdCntInPrepBuffer(), 3u);
  EXPECT_EQ(buf.getNewestPrepCmd(), c3->getFrame());
  EXPECT_EQ(buf.getOldestUnprepared(), c1->getFrame());
  EXPECT_EQ(buf.getNewer(c1->getFrame()), c2->getFrame());
  EXPECT_EQ(buf.getOlder(c2->getFrame()), c1->getFrame());
  EXPECT_EQ(c1->getState(), CmdState::INBUFFER);
  c2->setState(CmdState::PREPARED);
  c3->setState(CmdState::PREPARED);
  EXPECT_EQ(buf.getNextPrepared(), nullptr) << "the oldest is still INBUFFER";
  EXPECT_EQ(buf.getOldestUnprepared(), c1->getFrame());
  c1->setState(CmdState::PREPARED);
  EXPECT_EQ(buf.getOldestUnprepared(), nullptr);
  ASSERT_EQ(buf.getNextPrepared(), c1->getFrame());
  buf.movePreparedToExecList();
  EXPECT_EQ(buf.getCmdCntInPrepBuffer(), 2u);
  EXPECT_EQ(CmdBufferTestAccess::execCount(buf), 1u);
  EXPECT_EQ(buf.getNextPrepared(), c2->getFrame());
  EXPECT_EQ(buf.getCmdByIdx(0), c3->getFrame());
  EXPECT_EQ(buf.getCmdByIdx(2), c1->getFrame());
  EXPECT_EQ(buf.getCmdByIdx(3), nullptr);
}

// An insertion runs right after its parent, with the parent's id; the
// insert helper halves the parent's sub-id range: the parent keeps the
// lower half, the new frame takes the upper one.
TEST_F(BufferFixture, AnInsertedFrameFollowsItsParentAndTakesTheUpperHalfOfItsSubIds) {
  auto* parent = new TestCmd();
  auto* newer = new TestCmd();
  ASSERT_EQ(buf.addCommandToPreparation(parent), OK);
  ASSERT_EQ(buf.addCommandToPreparation(newer), OK);
  ICmdFrame* pf = parent->getFrame();
  auto* first = new TestCmd();
  ASSERT_EQ(buf.insertBefore(pf, first), OK);
  EXPECT_EQ(first->getFrame()->getId(), pf->getId());
  EXPECT_EQ(pf->getSubId(), 0x20000000u);
  EXPECT_EQ(first->getFrame()->getSubId(), 0x60000000u);
  EXPECT_EQ(buf.getNewer(pf), first->getFrame());
  EXPECT_EQ(buf.getNewer(first->getFrame()), newer->getFrame());
  EXPECT_EQ(first->getState(), CmdState::INBUFFER);
  EXPECT_EQ(triggers, 1) << "the insertion wakes the preparation";
  auto* second = new TestCmd();
  ASSERT_EQ(buf.insertBefore(pf, second), OK);
  EXPECT_EQ(pf->getSubId(), 0x10000000u);
  EXPECT_EQ(second->getFrame()->getSubId(), 0x30000000u);
  EXPECT_EQ(buf.getNewer(pf), second->getFrame());
  EXPECT_EQ(buf.getNewer(second->getFrame()), first->getFrame());
  EXPECT_EQ(buf.getCmdCntInPrepBuffer(), 4u);
  // Newest first: the queued command, then the insertions, newest behind
  // the parent last.
  EXPECT_EQ(buf.getCmdByIdx(0), newer->getFrame());
  EXPECT_EQ(buf.getCmdByIdx(1), first->getFrame());
  EXPECT_EQ(buf.getCmdByIdx(2), second->getFrame());
  EXPECT_EQ(buf.getCmdByIdx(3), pf);
}

TEST_F(BufferFixture, ARefusedQueueingLeavesNothingBehind) {
  auto* c = new TestCmd();
  c->inBufferResult = 0xF011000B;
  EXPECT_EQ(buf.addCommandToPreparation(c), 0xF011000B);
  EXPECT_EQ(c->getFrame(), nullptr);
  EXPECT_EQ(buf.getCmdCntInPrepBuffer(), 0u);
  EXPECT_EQ(buf.getNewestPrepCmd(), nullptr);
  EXPECT_EQ(buf.addCommandToPreparation(nullptr), 0xF0110011);
  delete c;
}

TEST_F(BufferFixture, ANonBufferedTakeOverDropsTheQueueAndAbortsIt) {
  TestCmd* running = runBuffered();
  running->setState(CmdState::ACTIVE);
  std::vector<TestCmd*> queued;
  for (int i = 0; i < 3; ++i) {
    queued.push_back(new TestCmd());
    ASSERT_EQ(buf.addCommandToPreparation(queued.back()), OK);
  }
  queued[0]->setState(CmdState::PREPARED);
  TestCmd& first = *nonBuffered();
  TestCmd& second = *nonBuffered();
  ICmdFrame* f1 = nullptr;
  ICmdFrame* f2 = nullptr;
  ASSERT_EQ(buf.addCommandToExecution(&first, f1), OK);
  ASSERT_EQ(buf.addCommandToExecution(&second, f2), OK);
  ICmdFrame* active = nullptr;
  ASSERT_TRUE(buf.applyChanges(active));
  EXPECT_EQ(active, f2) << "only the newer hand-over is taken";
  EXPECT_EQ(second.getFrame(), f2);
  EXPECT_EQ(first.getFrame(), nullptr) << "the displaced command is never executed";
  EXPECT_FALSE(buf.applyChanges(active));
  EXPECT_EQ(running->getState(), CmdState::ABORTED);
  EXPECT_EQ(buf.getCmdCntInPrepBuffer(), 0u);
  EXPECT_TRUE(buf.gotNonBufferedCmd());
  EXPECT_FALSE(buf.gotNonBufferedCmd());
  buf.garbageCollection();
  for (TestCmd* q : queued) EXPECT_EQ(q->getState(), CmdState::ABORTED);
}

// A frame handed over with its own frame (a kinematics reset) and displaced
// by a newer one before the cycle took it is in no list and held by no one:
// it goes with its command, so repeated hand-overs leave nothing behind.
TEST_F(BufferFixture, AHandOverWithItsFrameDisplacedBeforeItIsTakenIsDeleted) {
  const int before = liveTestCmds().load();
  ICmdFrame* frames[2] = {};
  TestCmd* cmds[2] = {};
  for (int i = 0; i < 2; ++i) {
    cmds[i] = new TestCmd();
    ASSERT_EQ(createFrame(cmds[i], {}, false), OK);
    frames[i] = cmds[i]->getFrame();
    ASSERT_EQ(buf.addCommandToExecutionWithFrame(cmds[i], frames[i], false), OK);
  }
  EXPECT_EQ(liveTestCmds().load(), before + 1) << "the displaced command is deleted";
  ICmdFrame* active = nullptr;
  ASSERT_TRUE(buf.applyChanges(active));
  EXPECT_EQ(active, frames[1]);
  EXPECT_EQ(buf.getCmdByIdx(0), frames[1]);
  EXPECT_EQ(buf.getCmdByIdx(1), nullptr) << "the displaced frame is in no list";
}

// Commands queued after the hand-over (a move sent once a reset reported
// done) are newer than the frame taken over and stay queued.
TEST_F(BufferFixture, ATakeOverKeepsCommandsQueuedAfterTheHandOver) {
  std::vector<TestCmd*> before;
  std::vector<TestCmd*> after;
  for (int i = 0; i < 2; ++i) {
    before.push_back(new TestCmd());
    ASSERT_EQ(buf.addCommandToPreparation(before.back()), OK);
  }
  ICmdFrame* f = nullptr;
  ASSERT_EQ(buf.addCommandToExecution(nonBuffered(), f), OK);
  for (int i = 0; i < 2; ++i) {
    after.push_back(new TestCmd());
    ASSERT_EQ(buf.addCommandToPreparation(after.back()), OK);
  }
  ICmdFrame* active = nullptr;
  ASSERT_TRUE(buf.applyChanges(active));
  EXPECT_EQ(active, f);
  EXPECT_EQ(buf.getCmdCntInPrepBuffer(), 2u);
  EXPECT_EQ(buf.getNewestPrepCmd(), after[1]->getFrame());
  EXPECT_EQ(buf.getOldestUnprepared(), after[0]->getFrame());
  EXPECT_EQ(after[0]->getFrame()->getNext(), nullptr) << "the kept queue ends at its oldest";
  buf.garbageCollection();
  for (TestCmd* c : before) EXPECT_EQ(c->getState(), CmdState::ABORTED);
  for (TestCmd* c : after) EXPECT_EQ(c->getState(), CmdState::INBUFFER);
  after[0]->setState(CmdState::PREPARED);
  ASSERT_EQ(buf.getNextPrepared(), after[0]->getFrame());
  buf.movePreparedToExecList();
  EXPECT_EQ(buf.getCmdCntInPrepBuffer(), 1u);
}

TEST_F(BufferFixture, ATakeOverAbortsOnlyTheThreeFramesBehindIt) {
  std::vector<TestCmd*> cmds;
  for (int i = 0; i < 4; ++i) {
    cmds.push_back(runBuffered());
    cmds.back()->setState(CmdState::ACTIVE);
  }
  ICmdFrame* f = nullptr;
  ASSERT_EQ(buf.addCommandToExecution(nonBuffered(), f), OK);
  ICmdFrame* active = nullptr;
  ASSERT_TRUE(buf.applyChanges(active));
  // The new frame is first; places 2 to 4 are cmds[3..1], place 5 is cmds[0].
  EXPECT_EQ(cmds[3]->getState(), CmdState::ABORTED);
  EXPECT_EQ(cmds[1]->getState(), CmdState::ABORTED);
  EXPECT_EQ(cmds[0]->getState(), CmdState::ACTIVE);
}

TEST_F(BufferFixture, CollectionKeepsHistoryAndIsTriggeredByTheSizeRule) {
  std::vector<int> triggerAt;
  buf.setGCTrigger([&] { triggerAt.push_back(static_cast<int>(CmdBufferTestAccess::execCount(buf))); });
  std::vector<TestCmd*> nb;
  for (int i = 0; i < 37; ++i) {
    nb.push_back(nonBuffered());
    ICmdFrame* f = nullptr;
    ICmdFrame* active = nullptr;
    ASSERT_EQ(buf.addCommandToExecution(nb[i], f), OK);
    ASSERT_TRUE(buf.applyChanges(active));
  }
  EXPECT_EQ(triggerAt, (std::vector<int>{30, 37}));
  buf.garbageCollection();
  EXPECT_EQ(CmdBufferTestAccess::execCount(buf), 19u);
  EXPECT_EQ(buf.getCmdByIdx(18), nb[36 - 18]->getFrame());
  EXPECT_EQ(buf.getCmdByIdx(19), nullptr);
}

// While a reader (a diagnosis node) walks the frames, the collection deletes
// nothing; it catches up at its next pass.
TEST_F(BufferFixture, ACollectionWaitsForTheReadersOfTheFrames) {
  buf.setGCTrigger([] {});
  std::vector<TestCmd*> nb;
  for (int i = 0; i < 25; ++i) {
    nb.push_back(nonBuffered());
    ICmdFrame* f = nullptr;
    ICmdFrame* active = nullptr;
    ASSERT_EQ(buf.addCommandToExecution(nb[i], f), OK);
    ASSERT_TRUE(buf.applyChanges(active));
  }
  {
    const auto reading = buf.readGuard();
    ICmdFrame* oldest = buf.getCmdByIdx(24);
    ASSERT_NE(oldest, nullptr);
    buf.garbageCollection();
    EXPECT_EQ(CmdBufferTestAccess::execCount(buf), 25u);
    EXPECT_EQ(buf.getCmdByIdx(24), oldest) << "still linked while it is read";
  }
  buf.garbageCollection();
  EXPECT_EQ(CmdBufferTestAccess::execCount(buf), 19u);
}

// A frame of the execution list whose command is gone: the collection
// traces its id and drops the frame. A frame of the ring is not deleted on
// its own (the ring owns it): it is free again for the next hand-over.
TEST_F(BufferFixture, ACollectedFrameWithoutItsCommandIsTracedAndDropped) {
  movtest::TraceRecorder trace;
  DebugTrace::setGTrace(&trace);
  buf.setGCTrigger([] {});
  for (const bool ring : {true, false}) {
    SCOPED_TRACE(ring ? "ring frame" : "queued frame");
    trace.clear();
    ICmdFrame* lost = nullptr;
    if (ring) {
      ICmdFrame* active = nullptr;
      ASSERT_EQ(buf.addCommandToExecution(nonBuffered(), lost), OK);
      ASSERT_TRUE(buf.applyChanges(active));
    } else {
      lost = runBuffered()->getFrame();
    }
    const std::uint64_t id = lost->getId();
    static_cast<CmdFrame*>(lost)->getCommand()->setFrame(nullptr);
    static_cast<CmdFrame*>(lost)->setCmd(nullptr);
    // Enough newer ones to collect it.
    for (int i = 0; i < 24; ++i) {
      ICmdFrame* f = nullptr;
      ICmdFrame* active = nullptr;
      ASSERT_EQ(buf.addCommandToExecution(nonBuffered(), f), OK);
      ASSERT_TRUE(buf.applyChanges(active));
    }
    buf.garbageCollection();
    EXPECT_EQ(CmdBufferTestAccess::execCount(buf), 19u);
    char text[128];
    std::snprintf(text, sizeof text,
                  "Delete command with ID %lu was called but cmd was already deleted without permission!",
                  static_cast<unsigned long>(id));
    EXPECT_TRUE(trace.contains(text));
  }
  // Every ring frame can be handed out again: the collected ones were freed.
  for (int i = 0; i < 128 - 19; ++i) {
    ICmdFrame* f = nullptr;
    ASSERT_EQ(buf.addCommandToExecution(nonBuffered(), f), OK) << i;
    ICmdFrame* active = nullptr;
    ASSERT_TRUE(buf.applyChanges(active));
  }
  DebugTrace::setGTrace(DebugTrace::getBufferedTrace());
}

// An execution count above the frames the list holds: the collection
// traces it and stops there, the garbage list is left for a later pass.
TEST_F(BufferFixture, ACollectionWithoutTheFramesItCountsStopsAfterItsTrace) {
  movtest::TraceRecorder trace;
  DebugTrace::setGTrace(&trace);
  buf.setGCTrigger([] {});
  std::vector<TestCmd*> queued;
  for (int i = 0; i < 25; ++i) {
    queued.push_back(new TestCmd());
    ASSERT_EQ(buf.addCommandToPreparation(queued.back()), OK);
  }
  ICmdFrame* f = nullptr;
  ICmdFrame* active = nullptr;
  ASSERT_EQ(buf.addCommandToExecution(nonBuffered(), f), OK);
  ASSERT_TRUE(buf.applyChanges(active));
  auto garbageFrames = [&] {
    int count = 0;
    for (ICmdFrame* g = buf.getFirstGarbageCmd(); g != nullptr; g = g->getNext()) ++count;
    return count;
  };
  ASSERT_EQ(garbageFrames(), 26) << "the queue and the list's own frame";
  const int live = liveTestCmds().load();

  CmdBufferTestAccess::setExecCount(buf, 30);
  buf.garbageCollection();
  EXPECT_TRUE(trace.contains("Sanity check - Garbage collection called without any command in execution buffer!"));
  EXPECT_EQ(CmdBufferTestAccess::execCount(buf), 29u) << "the one frame it found is counted off";
  EXPECT_EQ(buf.getCmdByIdx(0), nullptr);
  EXPECT_EQ(garbageFrames(), 26) << "the garbage list is not trimmed";
  EXPECT_EQ(liveTestCmds().load(), live);
  for (TestCmd* q : queued) EXPECT_EQ(q->getFrame()->getCmdState(), CmdState::INBUFFER);

  // Once the count agrees again, the next pass collects the garbage.
  CmdBufferTestAccess::setExecCount(buf, 0);
  trace.clear();
  buf.garbageCollection();
  EXPECT_FALSE(trace.contains("Sanity check"));
  EXPECT_EQ(garbageFrames(), 20);
  EXPECT_EQ(liveTestCmds().load(), live - 5) << "the list's own frame and the five oldest go";
  for (std::size_t i = 5; i < queued.size(); ++i) EXPECT_EQ(queued[i]->getFrame()->getCmdState(), CmdState::ABORTED);
  DebugTrace::setGTrace(DebugTrace::getBufferedTrace());
}

TEST_F(BufferFixture, AFullRingRefusesTheNextNonBufferedCommand) {
  for (int i = 0; i < 128; ++i) {
    ICmdFrame* f = nullptr;
    ICmdFrame* active = nullptr;
    ASSERT_EQ(buf.addCommandToExecution(nonBuffered(), f), OK) << i;
    ASSERT_TRUE(buf.applyChanges(active));
  }
  TestCmd* extra = nonBuffered();
  ICmdFrame* f = buf.getCmdByIdx(0);
  EXPECT_EQ(buf.addCommandToExecution(extra, f), 0xF0110010);
  EXPECT_EQ(f, nullptr);
  buf.garbageCollection();
  EXPECT_EQ(CmdBufferTestAccess::execCount(buf), 19u);
  EXPECT_EQ(buf.addCommandToExecution(extra, f), OK) << "collected ring frames are free again";
}

// A ring frame handed out again starts as a created one: the pre-wait and
// contour-end marks, ids and source of its previous command would steer the
// look-ahead and clean-up of the next.
TEST_F(BufferFixture, AReusedRingFrameStartsWithoutTheMarksOfItsPreviousCommand) {
  const std::uint32_t capacity = CmdBufferTestAccess::ringCapacity(buf);
  for (std::uint32_t i = 0; i < capacity; ++i) {
    ICmdFrame* f = nullptr;
    ICmdFrame* active = nullptr;
    ASSERT_EQ(buf.addCommandToExecution(nonBuffered(), f), OK) << i;
    ASSERT_TRUE(buf.applyChanges(active));
    f->setCmdFrameFlag(cmd::CmdFrameFlags::PRE_WAIT_ACTIVE, true);
    f->setCmdFrameFlag(cmd::CmdFrameFlags::CONTOUR_END, true);
    f->setSubId(7);
    f->setOtherParentCmdId(9);
    f->setSourceInfo(dia::CmdSourceType::DATALAYER, "old caller", 42);
  }
  buf.garbageCollection();
  ICmdFrame* reused = nullptr;
  ASSERT_EQ(buf.addCommandToExecution(nonBuffered(), reused), OK);
  ASSERT_NE(reused, nullptr);
  EXPECT_FALSE(reused->getCmdFrameFlag(cmd::CmdFrameFlags::PRE_WAIT_ACTIVE)) << "pre-wait mark of the previous command";
  EXPECT_FALSE(reused->getCmdFrameFlag(cmd::CmdFrameFlags::CONTOUR_END)) << "contour-end mark of the previous command";
  EXPECT_EQ(reused->getSubId(), 0u);
  EXPECT_EQ(reused->getOtherParentCmdId(), 0u);
  EXPECT_STREQ(reused->getSourceInfo().name, "");
  EXPECT_EQ(reused->getSourceInfo().number, 0u);
  EXPECT_EQ(reused->getCmdState(), CmdState::CREATED);
}

TEST_F(BufferFixture, ASingleExecutedFrameIsNotHandedOutAgain) {
  // A list of one frame has no links, yet its ring frame is taken.
  ICmdFrame* live = nullptr;
  ASSERT_EQ(buf.addCommandToExecution(nonBuffered(), live), OK);
  ICmdFrame* active = nullptr;
  ASSERT_TRUE(buf.applyChanges(active));
  ASSERT_EQ(active, live);
  for (std::uint32_t i = 0; i < 2 * CmdBufferTestAccess::ringCapacity(buf); ++i) {
    ICmdFrame* f = nullptr;
    ASSERT_EQ(buf.addCommandToExecution(nonBuffered(), f), OK) << i;
    ASSERT_NE(f, live) << i;
  }
}

TEST_F(BufferFixture, AdditionalSlotsHandOverReplaceAndRefuseSlotFive) {
  auto makeAdditional = [](std::uint32_t slot, ICmdFrame*& f) {
    auto* c = new TestCmd(false);
    c->slot = slot;
    EXPECT_EQ(createFrame(c, {}, true), OK);
    f = c->getFrame();
    return c;
  };
  ICmdFrame* f = nullptr;
  TestCmd* refused = makeAdditional(5, f);
  EXPECT_EQ(buf.addCommandToAdditionalExecution(5, refused, f), 0xF0110010);
  EXPECT_EQ(buf.getAdditionalCmdPrep(5), nullptr);
  EXPECT_EQ(buf.addCommandToAdditionalExecution(0, refused, nullptr), 0xF0110010);
  refused->setFrame(nullptr);
  delete f;
  delete refused;

  const int before = liveTestCmds().load();
  ICmdFrame* fa = nullptr;
  TestCmd* a = makeAdditional(2, fa);
  ASSERT_EQ(buf.addCommandToAdditionalExecution(2, a, fa), OK);
  EXPECT_NE(fa->getId() & CMD_FRAME_FLAGGED_BIT, 0u);
  ICmdFrame* fb = nullptr;
  TestCmd* b = makeAdditional(2, fb);
  ASSERT_EQ(buf.addCommandToAdditionalExecution(2, b, fb), OK);
  EXPECT_EQ(liveTestCmds().load(), before + 1) << "a frame still pending is dropped with its command";
  EXPECT_EQ(buf.getAdditionalCmdPrep(2), b);

  ICmdFrame* slotFrame = nullptr;
  EXPECT_EQ(buf.applyAdditionalChanges(2, slotFrame), OK);
  EXPECT_EQ(slotFrame, fb);
  EXPECT_EQ(b->activated, 1);
  EXPECT_EQ(b->getState(), CmdState::ACTIVE);

  ICmdFrame* fc = nullptr;
  TestCmd* c = makeAdditional(2, fc);
  ASSERT_EQ(buf.addCommandToAdditionalExecution(2, c, fc), OK);
  EXPECT_EQ(buf.applyAdditionalChanges(2, slotFrame), OK);
  EXPECT_EQ(slotFrame, fc);
  EXPECT_EQ(b->exited, 1);
  EXPECT_EQ(b->getState(), CmdState::ABORTED);
  EXPECT_EQ(buf.getFirstGarbageCmd(), fb);
  // c is active in its slot; the object would own it from here.
  c->setFrame(nullptr);
  delete fc;
  delete c;
}

TEST(CmdBufferLifetime, DestructionDeletesWhatItOwnsAndLeavesNonBufferedCommands) {
  const int base = liveTestCmds().load();
  TestCmd keeper(false);
  {
    CmdBuffer buf;
    ASSERT_EQ(buf.init(20), OK);
    for (int i = 0; i < 5; ++i) ASSERT_EQ(buf.addCommandToPreparation(new TestCmd()), OK);
    ICmdFrame* f = nullptr;
    ASSERT_EQ(buf.addCommandToExecution(&keeper, f), OK);
    ICmdFrame* active = nullptr;
    ASSERT_TRUE(buf.applyChanges(active));  // queue goes to the garbage list
    ASSERT_EQ(buf.addCommandToPreparation(new TestCmd()), OK);
  }
  EXPECT_EQ(liveTestCmds().load(), base + 1);
  EXPECT_EQ(keeper.getFrame(), nullptr);
}

TEST(CmdBufferThreads, CallerPreparationAndCycleShareOneBuffer) {
  const int base = liveTestCmds().load();
  constexpr int kCmds = 400;
  std::atomic<int> executed{0};
  {
    CmdBuffer buf;
    ASSERT_EQ(buf.init(20), OK);
    std::atomic<bool> wake{false};
    buf.setGCTrigger([&] { wake.store(true); });
    std::atomic<bool> addingDone{false};
    std::thread caller([&] {
      for (int i = 0; i < kCmds; ++i) {
        while (buf.getCmdCntInPrepBuffer() > 30) std::this_thread::yield();
        ASSERT_EQ(buf.addCommandToPreparation(new TestCmd()), OK);
      }
      addingDone.store(true);
    });
    std::thread prep([&] {
      while (executed.load() < kCmds) {
        buf.garbageCollection();
        if (ICmdFrame* f = buf.getOldestUnprepared()) f->getCommand()->prepare(CMD_PREP_LEVEL_LAST_SECTION);
        std::this_thread::yield();
      }
    });
    while (executed.load() < kCmds) {
      if (ICmdFrame* f = buf.getNextPrepared()) {
        buf.movePreparedToExecList();
        f->setCmdState(CmdState::DONE);
        executed.fetch_add(1);
      } else {
        std::this_thread::yield();
      }
    }
    caller.join();
    prep.join();
    EXPECT_TRUE(addingDone.load());
    EXPECT_EQ(buf.getCmdCntInPrepBuffer(), 0u);
    buf.garbageCollection();
    EXPECT_EQ(CmdBufferTestAccess::execCount(buf), 19u);
  }
  EXPECT_EQ(liveTestCmds().load(), base);
}

// The preparation and the cycle may take a frame as soon as it is queued or
// handed over, and their diagnoses carry the frame's source: the first
// thread that can see the frame sees the caller's source with it.
TEST_F(BufferFixture, AFrameCarriesItsCallersSourceFromTheMomentItCanBeTaken) {
  const dia::CmdSourceInfo source{dia::CmdSourceType::PLC, 7, "task1"};
  auto* queued = new TestCmd();
  ASSERT_EQ(buf.addCommandToPreparation(queued, source), OK);
  ICmdFrame* seen = buf.getOldestUnprepared();
  ASSERT_EQ(seen, queued->getFrame());
  EXPECT_STREQ(seen->getSourceInfo().name, "task1");
  EXPECT_EQ(seen->getSourceInfo().number, 7u);
  EXPECT_EQ(seen->getSourceInfo().type, dia::CmdSourceType::PLC);
  TestCmd& handed = *nonBuffered();
  ICmdFrame* frame = nullptr;
  ASSERT_EQ(buf.addCommandToExecution(&handed, source, frame), OK);
  ICmdFrame* active = nullptr;
  ASSERT_TRUE(buf.applyChanges(active));
  ASSERT_EQ(active, frame);
  EXPECT_STREQ(active->getSourceInfo().name, "task1");
  EXPECT_EQ(active->getSourceInfo().number, 7u);
}

// ---- the hand-over of non-buffered kinematics commands -------------------------

// The caller sets a frame's source after the frame is queued, while the
// preparation's jobs may already read it for their diagnoses: a reader
// sees one whole source, never a name with another source's number.
TEST(CmdBufferThreads, ASourceSetWhileTheJobsReadItIsSeenWhole) {
  CmdFrame frame;
  frame.setSourceInfo(dia::CmdSourceType::NOT_INIT, "client", 4);
  std::atomic<bool> stop{false};
  std::thread caller([&] {
    for (int i = 0; !stop.load(); ++i) {
      if (i % 2 == 0) {
        frame.setSourceInfo(dia::CmdSourceType::NOT_INIT, "another-client-name", 9);
      } else {
        frame.setSourceInfo(dia::CmdSourceType::NOT_INIT, "client", 4);
      }
    }
  });
  int torn = 0;
  for (int i = 0; i < 20000; ++i) {
    const dia::CmdSourceInfoInternal s = frame.getSourceInfo();
    const std::string name = s.name;
    const bool whole = (name == "client" && s.number == 4) || (name == "another-client-name" && s.number == 9);
    torn += whole ? 0 : 1;
  }
  stop.store(true);
  caller.join();
  EXPECT_EQ(torn, 0);
}

#include "motion/core/cmd_buffer/cmd_triple_slot.h"

TEST(CmdTripleSlotTest, OnlyTheNewestFrameIsPreparedAndHandedOver) {
  const int base = liveTestCmds().load();
  {
    CmdBuffer buf;
    ASSERT_EQ(buf.init(20), OK);
    CmdTripleSlot slot(&buf);
    auto frameFor = [](TestCmd* c) {
      ICmdFrame* f = nullptr;
      EXPECT_EQ(createFrame(c, {}, false), OK);
      f = c->getFrame();
      return f;
    };
    auto* first = new TestCmd();
    auto* second = new TestCmd();
    ASSERT_EQ(slot.addNewCommand(frameFor(first)), OK);
    ASSERT_EQ(slot.addNewCommand(frameFor(second)), OK);
    EXPECT_EQ(liveTestCmds().load(), base + 1) << "the replaced frame went with its command";
    ASSERT_EQ(slot.prepare(), OK);
    EXPECT_EQ(second->prepared, 1);
    EXPECT_EQ(slot.getLastPreparedCmdID(), second->getFrame()->getId());
    ICmdFrame* active = nullptr;
    ASSERT_TRUE(buf.applyChanges(active));
    EXPECT_EQ(active->getCommand(), second);
    EXPECT_EQ(slot.prepare(), OK) << "nothing waiting";

    struct Case {
      CmdResult prep;
      CmdResult result;
    };
    const Case cases[] = {{0xF0110009, 0xF0110009}, {0x110002, 0xF011000B}, {0x110001, 0xF011000B}};
    for (const Case& k : cases) {
      auto* c = new TestCmd();
      c->onPrepare = [&k](TestCmd&, std::uint32_t) { return k.prep; };
      ASSERT_EQ(slot.addNewCommand(frameFor(c)), OK);
      EXPECT_EQ(slot.prepare(), k.result) << std::hex << k.prep;
      EXPECT_EQ(buf.applyChanges(active), false) << "a failed preparation hands nothing over";
    }
    // A frame without command has nothing to prepare: refused, freed, and
    // nothing handed over.
    ASSERT_EQ(slot.addNewCommand(new CmdFrame()), OK);
    EXPECT_EQ(slot.prepare(), 0xF0110011u);
    EXPECT_EQ(buf.applyChanges(active), false);
    EXPECT_EQ(slot.prepare(), OK) << "the slot was emptied";
    auto* pending = new TestCmd();
    ASSERT_EQ(slot.addNewCommand(frameFor(pending)), OK);
  }
  EXPECT_EQ(liveTestCmds().load(), base) << "destruction frees what still waits";
}

// What a log reader finds of the buffer's own traces: the refused slot in
// each of the three slot operations, the collection run without a trigger
// and the wake-up of an insertion; each at its level, none without its cause.
TEST(CmdBufferTraces, SlotRefusalsDirectCollectionAndInsertionWakeUp) {
  movtest::TraceRecorder trace;
  DebugTrace::setTraceEnablingState(common::log::trace::EnablingState(true, true, true));
  DebugTrace::setGTrace(&trace);
  const std::string slotText = "Slot Id of should less than maximum number of slot: 5";
  auto count = [&](const std::string& text, std::uint32_t code) {
    int n = 0;
    for (const auto& l : trace.lines()) {
      if (l.text == text && l.code == code) ++n;
    }
    return n;
  };
  {
    CmdBuffer buf;
    ASSERT_EQ(buf.init(20), OK);
    TestCmd additional(false);
    ASSERT_EQ(createFrame(&additional, {}, true), OK);
    std::unique_ptr<ICmdFrame> keep(additional.getFrame());
    ICmdFrame* slotFrame = nullptr;
    struct Case {
      const char* what;
      std::function<void()> call;
    };
    const Case cases[] = {
        {"add", [&] { EXPECT_EQ(buf.addCommandToAdditionalExecution(5, &additional, keep.get()), 0xF0110010); }},
        {"apply", [&] { buf.applyAdditionalChanges(5, slotFrame); EXPECT_EQ(slotFrame, nullptr); }},
        {"prep", [&] { EXPECT_EQ(buf.getAdditionalCmdPrep(5), nullptr); }},
        {"slot 4", [&] { EXPECT_EQ(buf.getAdditionalCmdPrep(4), nullptr); }},
    };
    int expected = 0;
    for (const Case& c : cases) {
      c.call();
      if (std::string(c.what) != "slot 4") ++expected;
      EXPECT_EQ(count(slotText, movtest::ERR), expected) << c.what;
    }
    additional.setFrame(nullptr);
  }

  // No trigger set: at the 30th executed frame (n = 20) the take-over runs
  // the collection itself, once, and says so.
  trace.clear();
  const std::string direct = "Run garbage collection directly (test mode)";
  {
    CmdBuffer buf;
    ASSERT_EQ(buf.init(20), OK);
    for (int i = 1; i <= 30; ++i) {
      auto* c = new TestCmd();
      ASSERT_EQ(createFrame(c, {}, false), OK);
      ASSERT_EQ(buf.addCommandToExecutionWithFrame(c, c->getFrame(), false), OK);
      ICmdFrame* active = nullptr;
      ASSERT_TRUE(buf.applyChanges(active));
      EXPECT_EQ(count(direct, movtest::MSG), i < 30 ? 0 : 1) << i;
    }
    EXPECT_EQ(CmdBufferTestAccess::execCount(buf), 19u);
  }

  // An insertion wakes the preparation only through a trigger, and traces
  // only when it calls one.
  const std::string wake = "trigger garbage collector in insertBefore() to wakeup preparation task";
  for (const bool withTrigger : {false, true}) {
    SCOPED_TRACE(withTrigger ? "with trigger" : "without trigger");
    trace.clear();
    CmdBuffer buf;
    ASSERT_EQ(buf.init(20), OK);
    int woken = 0;
    if (withTrigger) buf.setGCTrigger([&] { ++woken; });
    auto* parent = new TestCmd();
    ASSERT_EQ(buf.addCommandToPreparation(parent), OK);
    ASSERT_EQ(buf.insertBefore(parent->getFrame(), new TestCmd()), OK);
    EXPECT_EQ(woken, withTrigger ? 1 : 0);
    EXPECT_EQ(count(wake, movtest::MSG), withTrigger ? 1 : 0);
    EXPECT_EQ(buf.getCmdCntInPrepBuffer(), 2u);
  }
  DebugTrace::setGTrace(DebugTrace::getBufferedTrace());
}

// An insertion needs the frame it follows and its command; without either
// nothing is linked and nothing is counted.
TEST_F(BufferFixture, AnInsertionWithoutItsFrameOrCommandIsRefused) {
  auto* parent = new TestCmd();
  ASSERT_EQ(buf.addCommandToPreparation(parent), OK);
  TestCmd spare;
  struct Case {
    const char* what;
    ICmdFrame* frame;
    ICmd* cmd;
  };
  const Case cases[] = {{"no frame", nullptr, &spare}, {"no command", parent->getFrame(), nullptr}};
  for (const Case& c : cases) {
    EXPECT_EQ(buf.insertBefore(c.frame, c.cmd), 0xF0110011) << c.what;
    EXPECT_EQ(buf.getCmdCntInPrepBuffer(), 1u) << c.what;
    EXPECT_EQ(buf.getNewestPrepCmd(), parent->getFrame()) << c.what;
    EXPECT_EQ(buf.getNewer(parent->getFrame()), nullptr) << c.what;
  }
  EXPECT_EQ(spare.getFrame(), nullptr);
  EXPECT_EQ(triggers, 0);
}

// Hand-overs of a frame that carries no command: the buffer takes them over
// without calling a command, and the collection later traces the frame.
TEST_F(BufferFixture, HandOversOfAFrameWithoutCommandCallNoCommand) {
  auto* bare = new CmdFrame();
  ASSERT_EQ(buf.addCommandToExecutionWithFrame(nullptr, bare, false), OK);
  ICmdFrame* active = nullptr;
  ASSERT_TRUE(buf.applyChanges(active));
  EXPECT_EQ(active, bare);
  EXPECT_EQ(active->getCommand(), nullptr);
  EXPECT_NE(active->getId(), CMD_FRAME_NO_ID) << "it got an id of the counter";

  auto* slotBare = new CmdFrame();
  slotBare->setId(CMD_FRAME_FLAGGED_BIT);
  ASSERT_EQ(buf.addCommandToAdditionalExecution(1, nullptr, slotBare), OK);
  EXPECT_NE(slotBare->getId() & CMD_FRAME_FLAGGED_BIT, 0u);
  EXPECT_EQ(buf.getAdditionalCmdPrep(1), nullptr);
  ICmdFrame* slotFrame = nullptr;
  EXPECT_EQ(buf.applyAdditionalChanges(1, slotFrame), OK);
  EXPECT_EQ(slotFrame, slotBare);
  // Replacing it: the old one goes to the garbage list without a command to exit.
  auto* next = new TestCmd(false);
  ASSERT_EQ(createFrame(next, {}, true), OK);
  ICmdFrame* nf = next->getFrame();
  ASSERT_EQ(buf.addCommandToAdditionalExecution(1, next, nf), OK);
  EXPECT_EQ(buf.applyAdditionalChanges(1, slotFrame), OK);
  EXPECT_EQ(slotFrame, nf);
  EXPECT_EQ(buf.getFirstGarbageCmd(), slotBare);
  EXPECT_EQ(next->activated, 1);
  next->setFrame(nullptr);
  delete nf;
  delete next;
}
